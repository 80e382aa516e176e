/*
 * Passes the requests of scripts and events on to the stage task or memory scene given with each
 * call; the bridge keeps no state of its own. A null task or scene is answered with a neutral
 * value (null, false, -1 or the loading status) or ignored, so callers need no check of their own.
 * The pointers handed out lead into the task or the scene and are good only as long as it lives.
 * startNextStage() is the exception that takes no task: it builds a new one.
 */
#include "game/stage/StageScriptBridge.h"

#include "game/script/ScriptStage.h"
#include "game/stage/Task_MainGame.h"
#include "game/stage/Task_MemoryFlagment.h"

namespace Tavrin {

namespace {

// Every operation the stage task has; the rest stays with the base class (the world's own
// operations, and reports for the pieces the stage task does not have yet).
class clsStageScriptBridge final : public clsScriptStage {
 public:
  clsCharacter* character(clsTask_MainGame* game, int type) override {
    if (game == nullptr) return nullptr;
    // Any type other than CHARA_TYPE_GIANT yields the girl, so an unknown number is not reported.
    return type == CHARA_TYPE_GIANT ? &game->giant : &game->girl;
  }
  clsMap* map(clsTask_MainGame* game) override { return game != nullptr ? &game->map : nullptr; }
  clsMapCamera* camera(clsTask_MainGame* game) override { return game != nullptr ? &game->camera : nullptr; }
  void setHudDimmed(clsTask_MainGame* game, bool dimmed) override {
    if (game != nullptr) game->setColourMode(dimmed);
  }
  void resetPlayerActions(clsTask_MainGame* game) override {
    if (game != nullptr) game->resetPlayerActions();
  }
  void retryStage(clsTask_MainGame* game) override {
    if (game != nullptr) game->retryStage();
  }
  void resumeStageSound(clsTask_MainGame* game) override {
    if (game != nullptr) game->resumeStageSound();
  }
  void setPauseAllowed(clsTask_MainGame* game, bool allowed) override {
    if (game != nullptr) game->pauseMenu.pauseAllowed_ = allowed ? 1 : 0;
  }
  void suspendStageSound(clsTask_MainGame* game) override {
    if (game != nullptr) game->suspendStageSound();
  }
  void checkTimeAttackStage(clsTask_MainGame* game, int stage, bool atGoal) override {
    if (game != nullptr) game->checkTimeAttackStage(stage, false, atGoal);
  }
  void clearTimeAttack(clsTask_MainGame* game) override {
    if (game != nullptr) game->clearTimeAttack();
  }
  void setHudMotion(clsTask_MainGame* game, int motion) override {
    if (game != nullptr) game->setHudMotion(motion);
  }
  void setCurtainSequence(clsTask_MainGame* game, int motion) override {
    if (game != nullptr) game->setCurtainSequence(motion);
  }
  bool isCurtainSkippable(clsTask_MainGame* game) override { return game != nullptr && game->isCurtainSkippable(); }
  void hideCurtain(clsTask_MainGame* game) override {
    if (game != nullptr) game->setCurtainVisible(false);
  }
  void setCurtainVisible(clsTask_MainGame* game, bool visible) override {
    if (game != nullptr) game->setCurtainVisible(visible);
  }
  void setCurtainDepth(clsTask_MainGame* game, float depth) override {
    if (game != nullptr) game->setCurtainDepth(depth);
  }
  void setCollectionReplay(clsTask_MainGame* game, bool on) override {
    if (game != nullptr) game->collectionReplay = on ? 1 : 0;
  }
  int stageId(clsTask_MainGame* game) override { return game != nullptr ? game->stageId : -1; }
  clsTask_MemoryFlagment* calledStage(clsTask_MainGame* game) override {
    return game != nullptr ? game->calledStage() : nullptr;
  }
  clsTask_MemoryFlagment* callStage(clsTask_MainGame* game, int stage) override {
    // Null also comes back when a scene is already there, since the stage task holds one at a
    // time; the scene stays owned by the stage task.
    return game != nullptr ? game->callStage(stage) : nullptr;
  }
  clsMap* calledStageMap(clsTask_MemoryFlagment* scene) override { return scene != nullptr ? &scene->map : nullptr; }
  clsMapCamera* calledStageCamera(clsTask_MemoryFlagment* scene) override {
    return scene != nullptr ? &scene->camera : nullptr;
  }
  int calledStageRunStatus(clsTask_MemoryFlagment* scene) override {
    // A missing scene reads as still loading, not as finished.
    return scene != nullptr ? scene->runStatus : kRunStatusLoading;
  }
  void finishCalledStage(clsTask_MemoryFlagment* scene) override {
    // This only marks the scene. The stage task sees the mark after the scene's next update, goes
    // back to its play state and destroys the scene on the way, so the pointer outlives this call.
    if (scene != nullptr) scene->runStatus = kRunStatusFinish;
  }
  // Starts the stage as a fresh one, not a retry: its set-up drops the save point and clears flags
  // 200 to 320.
  void startNextStage(int stage, int entry) override {
    // The scheduler owns the task from the switch request on.
    auto* task = new clsTask_MainGame(1, stage, entry, 0, 0, false, nullptr);
    task->requestSwitch();
  }
};

}  // namespace

void installStageScriptBridge() {
  // The static object lives until the program ends, so the pointer handed over stays valid, and a
  // second call hands over the same object.
  static clsStageScriptBridge bridge;
  setScriptStage(&bridge);
}

}  // namespace Tavrin
