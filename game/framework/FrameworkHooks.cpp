#include "game/framework/FrameworkHooks.h"

#include "game/framework/SteamAchievement.h"

stcFrameworkHooks g_frameworkHooks = [] {
  stcFrameworkHooks hooks;
  hooks.unlockSteamAchievement = [](int index) { getSteamAchievements().unlockSteamAchievement(index); };
  return hooks;
}();
