#include "game/stage/Task_GameStart.h"

#include <algorithm>
#include <boost/bind/bind.hpp>
#include <memory>

#include "game/Database.h"
#include "game/framework/GameText.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/SaveDataQueue.h"
#include "game/framework/TextureManager.h"
#include "game/stage/Task_MainGame.h"
#include "game/stage/TimeAttack.h"
#include "game/world/Character.h"
#include "game/world/EffectManager.h"
#include "game/world/particle/ParticleManager.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

namespace {

constexpr int kFlagContinue = 1003;
constexpr int kFlagVisitedBase = 2000;
constexpr int kFlagAttack20Cleared = 5120;
constexpr int kFlagAttack20Given = 41458;
constexpr int kAttack20Time = 360000;

// Asked quietly: the start reports a stage the table lacks in its own words.
bool isTableStage(int stageId) {
  return std::any_of(g_dbTables.mapData.begin(), g_dbTables.mapData.end(),
                     [stageId](const stcMapData& record) { return record.id == stageId; });
}

void enqueueCallBack(boost::function<void()> function) {
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueCallBack>(std::move(function)));
}

}  // namespace

void clsTask_GameStart::setup(int) {
  stcTaskState state;
  state.id = 0;
  state.onUpdate = boost::bind(&clsTask_GameStart::onUpdate, this);
  registerStates(&state, 1);

  loadDatabase();
  initCharacterAnimes();
  enqueueCallBack(boost::bind(&clsTask_GameStart::loadsQueued, this));
  enqueueCallBack(loadFontFiles);
  enqueueCallBack([] { getEffectManager().loadCommonAnimes(); });
  enqueueCallBack([] { getTextureManager().requestResidentTextures(); });
  enqueueCallBack([] { getParticleManager().requestTextures(); });
  getLoadManager().enqueue(3, std::make_unique<clsLoadQueueLoadSaveData>(&g_saveData));
  pendingStateId = 0;
  runStatus = 1;
}

void clsTask_GameStart::init() {
  resetCharacterAnimes();
  buildCharacterTable();
  getParticleManager().loadTextures();
}

void chooseStartStage(int& stageId, int& entry) {
  if (getFlag(kFlagContinue) == 0) {
    setFlagRange(0, kFlagCount - 1, 0);
    setFlag(2101, 1);
    setFlag(918, 1);
    stageId = kNewGameStage;
    entry = 0;
  } else {
    stageId = g_saveData.continueStage;
    entry = g_saveData.continueEntry;
  }
  // The save file's fields are held to the numbers when it is read; a script's save call is not,
  // and only the map table knows which stages there are (a stage it lacks has no map to start).
  if (!isStageNumber(stageId) || !isEntryNumber(entry) || !isTableStage(stageId)) {
    Dovk::Core::debugPrintf("stage %d, entry %d is no place to continue from; the game continues from stage %d\n",
                            stageId, entry, kNewGameStage);
    stageId = kNewGameStage;
    entry = 0;
  }
}

clsTask_MainGame* createStartStageTask() {
  int stageId = 0;
  int entry = 0;
  chooseStartStage(stageId, entry);
  setFlag(kFlagVisitedBase + stageId, 1);
  auto* task = new clsTask_MainGame(0, stageId, entry, 0, 0, false, nullptr);
  if (getFlag(kFlagTimeAttackMenuRun) != 0) {
    // The game was left during a menu run: its flags go back as the run found them.
    setFlag(kFlagTimeAttackTimed, 0);
    setFlag(kFlagTimeAttackMenuRun, 0);
    setFlagRange(kFlagTimeAttackRunBase, kFlagTimeAttackRunBase + 99, 0);
    if (const stcTimeAttack* record = runningTimeAttack()) task->restoreTimeAttackFlags(*record);
    g_saveData.timeAttackId = 0;
  }
  if (getFlag(kFlagAttack20Given) != 0 && getFlag(kFlagAttack20Cleared) == 0) {
    setFlag(kFlagAttack20Cleared, 1);
    setTimeAttackBestTime(20, kAttack20Time);
  }
  return task;
}

void clsTask_GameStart::onUpdate() {
  if (!getLoadManager().isIdle()) return;
  createStartStageTask()->requestSwitch();
  g_taskSwitchState = kTaskSwitchPending;
}

}  // namespace Tavrin
