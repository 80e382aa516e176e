#include "game/framework/FrameworkHooks.h"

#include "game/framework/SteamAchievement.h"

namespace Tavrin {

stcFrameworkHooks g_frameworkHooks = [] {
  stcFrameworkHooks hooks;
  hooks.unlockSteamAchievement = [](int index) { getSteamAchievements().unlockSteamAchievement(index); };
  return hooks;
}();

}  // namespace Tavrin
