#include "game/stage/StageScriptBridge.h"

#include "game/script/ScriptStage.h"
#include "game/stage/Task_MainGame.h"

namespace Tavrin {

namespace {

// Every operation the stage task has; the rest stays with the base class (the world's own
// operations, and reports for the pieces the stage task does not have yet).
class clsStageScriptBridge final : public clsScriptStage {
 public:
  clsCharacter* character(clsTask_MainGame* game, int type) override {
    if (game == nullptr) return nullptr;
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
  int stageId(clsTask_MainGame* game) override { return game != nullptr ? game->stageId : -1; }
  void startNextStage(int stage, int entry) override {
    // The scheduler owns the task from the switch request on.
    auto* task = new clsTask_MainGame(1, stage, entry, 0, 0, false, nullptr);
    task->requestSwitch();
  }
};

}  // namespace

void installStageScriptBridge() {
  static clsStageScriptBridge bridge;
  setScriptStage(&bridge);
}

}  // namespace Tavrin
