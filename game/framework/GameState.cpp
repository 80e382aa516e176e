/*
 * Returns the framework's global state to its starting point by calling one reset or release
 * function per module.
 */
#include "game/framework/GameState.h"

#include "game/Database.h"
#include "game/framework/Cursor.h"
#include "game/framework/DrawBuffers.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/GameOptions.h"
#include "game/framework/GameRandom.h"
#include "game/framework/GameWindowProc.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/MissingHook.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/framework/SteamAchievement.h"
#include "game/framework/Task.h"

namespace Tavrin {

void resetGameState() {
  resetTaskState();
  resetLoadManagerState();
  resetSteamState();
  resetDatabaseState();
  resetSaveDataState();
  resetSettingsState();
  resetKeyBindingsState();
  resetCursorState();
  resetScreenInfoState();
  screenFadeReset();
  releaseDrawBuffers();
  resetWindowProcState();
  // Drops parsed options too (frames back to 0, no screenshot path), so parseGameOptions has to
  // run after this call for its result to last.
  resetGameOptions();
  resetFrameworkHooks();
  resetMissingHookObserver();
  // With the state back at 1, the next gameRand gives 16838: 1103527590 shifted right by 16.
  resetGameRandom();
}

}  // namespace Tavrin
