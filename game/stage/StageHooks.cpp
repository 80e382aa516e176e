/*
 * Fills the framework, menu, gimmick and map hook tables with small functions that lead to the
 * stage tasks, the player characters and the particle managers. None of them captures a stage:
 * those that need one ask runningStage at each call, so the hooks stay valid while tasks come and
 * go. When no stage task is current they do nothing or give a fixed answer. resetStageState clears
 * the state that outlives a single stage, including the demo controller.
 */
#include "game/stage/StageHooks.h"

#include "game/character/CharacterAnimeActor.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/FrameworkHooks.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/menu/MenuHooks.h"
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

// The kind is compared before the static_cast, which checks nothing itself; during another kind of
// task, or before the first one, the result is null.
clsTask_MainGame* runningStage() {
  return g_currentTask != nullptr && g_currentTask->getKind() == kTaskKindMainGame
             ? static_cast<clsTask_MainGame*>(g_currentTask)
             : nullptr;
}

}  // namespace

void installStageHooks() {
  useCharacterAnimeActors();
  g_frameworkHooks.releaseCharacterAnimes = releaseCharacterAnimes;
  // The cast makes the lambda return the base pointer the hook deals in, not the derived type.
  g_frameworkHooks.createStartTask = [] { return static_cast<clsTask*>(new clsTask_GameStart); };
  g_frameworkHooks.createStageTask = [](int kind, int stageId, int entry) {
    return static_cast<clsTask*>(new clsTask_MainGame(kind, stageId, entry, 0, 0, false, nullptr));
  };
  g_frameworkHooks.showCollectionNotice = [](int item, int frames) {
    // A notice that arrives while no stage runs is dropped, not kept for the next stage.
    if (clsTask_MainGame* stage = runningStage()) {
      stage->noticeId = item;
      stage->noticeTimer = frames;
      // The next visit of the collection page selects the note collected last.
      stage->pauseMenu.lastNoteItemId_ = item;
    }
  };
  // What the pause menu asks of the running stage task.
  g_menuHooks.runningStageId = [] {
    const clsTask_MainGame* stage = runningStage();
    // -1 tells the menu that no stage is running.
    return stage != nullptr ? stage->stageId : -1;
  };
  g_menuHooks.leaveStage = [](int stage) {
    if (clsTask_MainGame* running = runningStage()) running->checkTimeAttackStage(stage, true, true);
  };
  g_menuHooks.startStage = [](int stage, const stcTimeAttack* record) {
    // The scheduler owns the task from the switch request on.
    auto* task = new clsTask_MainGame(1, stage, 0, 0, 0, false, record);
    task->requestSwitch();
  };
  g_menuHooks.updateHeadLayers = [] {
    if (clsTask_MainGame* stage = runningStage()) {
      stage->girl.updateHeadLayers();
      stage->giant.updateHeadLayers();
    }
  };
  g_frameworkHooks.checkTimeAttackTrophies = checkTimeAttackTrophies;
  // Built in their start-up rows; the frame loop's calls are handed over again, since a manager
  // built before (its first use) fills them only once.
  g_frameworkHooks.startParticleManager = [] {
    // The call is made for its effect alone: the first use builds the manager, and the result is
    // not needed.
    getParticleManager();
    installParticleManagerHooks();
  };
  g_frameworkHooks.startSlimeManager = [] {
    getSlimeManager();
    installSlimeManagerHooks();
  };
  // What the gimmick actions ask of the characters and of the running stage task.
  g_gimmickHooks.startPlayerAction = [](clsCharacter* character, int id, int arg, clsObject* target,
                                        const std::int32_t* values) {
    // The cast gives null for a null pointer and for a character that is not a player, so both
    // answer false and start nothing.
    auto* player = dynamic_cast<clsPlayerCharacter*>(character);
    return player != nullptr && player->startAction(id, arg, target, values);
  };
  g_gimmickHooks.waterAmount = [](const clsCharacter* character) {
    const auto* player = dynamic_cast<const clsPlayerCharacter*>(character);
    // A character that is not a player reads as holding 0, the same as an empty one.
    return player != nullptr ? player->waterAmount_ : 0;
  };
  g_gimmickHooks.setWaterAmount = [](clsCharacter* character, int amount) {
    if (auto* player = dynamic_cast<clsPlayerCharacter*>(character)) player->setWaterAmount(amount);
  };
  g_gimmickHooks.claimStageTrophy = [] {
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr) return true;
    // The flag lives in the stage task, so the first claim gets true and later ones in that stage
    // get false. Without a stage there is nowhere to note it, and each claim gets true.
    const bool first = !stage->trophyTaken;
    stage->trophyTaken = true;
    return first;
  };
  g_gimmickHooks.clearTimeAttackQuest = [](clsGimmickAction_ClearQuest* action) {
    if (clsTask_MainGame* stage = runningStage()) stage->clearTimeAttackQuest(action);
  };
  g_gimmickHooks.clearTimeAttack = [] {
    if (clsTask_MainGame* stage = runningStage()) stage->clearTimeAttack();
  };
  // The function itself is stored, with no check for a running stage made here.
  g_mapHooks.eventScriptRunning = clsTask_MainGame::eventScriptRunning;
  g_mapHooks.colourModeOn = [] {
    const clsTask_MainGame* stage = runningStage();
    return stage != nullptr && stage->colourMode;
  };
}

void resetStageState() {
  resetMenuState();
  setCharacterAnimes(nullptr, nullptr);
  resetStageSoundState();
  delete g_demoController;
  // The script hooks test this pointer against null before they use the controller, so it must not
  // keep the deleted address.
  g_demoController = nullptr;
}

}  // namespace Tavrin
