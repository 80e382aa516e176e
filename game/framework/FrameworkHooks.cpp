/*
 * Builds the start-up hook set for both the global and its reset; the unlock lambda fetches the
 * achievement holder when called, not during static initialisation.
 */
#include "game/framework/FrameworkHooks.h"

#include "game/framework/SteamAchievement.h"

namespace Tavrin {

stcFrameworkHooks defaultFrameworkHooks() {
  stcFrameworkHooks hooks;
  hooks.unlockSteamAchievement = [](int index) { getSteamAchievements().unlockSteamAchievement(index); };
  return hooks;
}

stcFrameworkHooks g_frameworkHooks = defaultFrameworkHooks();

void resetFrameworkHooks() { g_frameworkHooks = defaultFrameworkHooks(); }

}  // namespace Tavrin
