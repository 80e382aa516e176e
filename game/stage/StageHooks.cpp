#include "game/stage/StageHooks.h"

#include "game/character/CharacterAnimeActor.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/FrameworkHooks.h"
#include "game/script/DemoController.h"
#include "game/stage/StageSound.h"
#include "game/stage/Task_GameStart.h"
#include "game/stage/Task_MainGame.h"
#include "game/stage/TimeAttack.h"
#include "game/world/Map.h"
#include "game/world/particle/ParticleHooks.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/Slime.h"

namespace Tavrin {

namespace {

clsTask_MainGame* runningStage() {
  return g_currentTask != nullptr && g_currentTask->getKind() == kTaskKindMainGame
             ? static_cast<clsTask_MainGame*>(g_currentTask)
             : nullptr;
}

}  // namespace

void installStageHooks() {
  useCharacterAnimeActors();
  g_frameworkHooks.releaseCharacterAnimes = releaseCharacterAnimes;
  g_frameworkHooks.createStartTask = [] { return static_cast<clsTask*>(new clsTask_GameStart); };
  g_frameworkHooks.createStageTask = [](int kind, int stageId, int entry) {
    return static_cast<clsTask*>(new clsTask_MainGame(kind, stageId, entry, 0, 0, false, nullptr));
  };
  g_frameworkHooks.showCollectionNotice = [](int item, int frames) {
    if (clsTask_MainGame* stage = runningStage()) {
      stage->noticeId = item;
      stage->noticeTimer = frames;
    }
  };
  g_frameworkHooks.checkTimeAttackTrophies = checkTimeAttackTrophies;
  // Built in their start-up rows; the frame loop's calls are handed over again, since a manager
  // built before (its first use) fills them only once.
  g_frameworkHooks.startParticleManager = [] {
    getParticleManager();
    installParticleManagerHooks();
  };
  g_frameworkHooks.startSlimeManager = [] {
    getSlimeManager();
    installSlimeManagerHooks();
  };
  g_mapHooks.eventScriptRunning = clsTask_MainGame::eventScriptRunning;
  g_mapHooks.colourModeOn = [] {
    const clsTask_MainGame* stage = runningStage();
    return stage != nullptr && stage->colourMode;
  };
}

void resetStageState() {
  setCharacterAnimes(nullptr, nullptr);
  g_stageBank.clear();
  delete g_demoController;
  g_demoController = nullptr;
}

}  // namespace Tavrin
