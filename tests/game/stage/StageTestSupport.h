#pragma once
// A stage in memory for the stage-task tests: the map record of stage 101 (and 102 in another
// area), the gimmick records of slot 0 with the entry records of entries 0 and 1, and a scratch
// folder for the saves a retry queues. Globals the stage task touches are put back afterwards.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/Database.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/SoundManager.h"
#include "game/framework/Task.h"
#include "game/script/ScriptStage.h"
#include "game/stage/StageHooks.h"
#include "game/stage/StageScriptBridge.h"
#include "game/stage/Task_MainGame.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/Slime.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/game/world/MapTestSupport.h"

namespace Tavrin::stagetest {

inline stcMapGimmick entryRecord(int stage, int entry, bool giant, int x, int y, bool enabled) {
  stcMapGimmick r = maptest::makeGimmickRecord((stage * 5000 + entry) * 2 + (giant ? 3 : 2), stage);
  r.posX = -x;
  r.posY = -y;
  r.layer = 3;
  r.color = giant ? 0 : 2;
  r.scaleX = 100;
  r.startEnabled = enabled ? 1 : 0;
  return r;
}

class StageFixture : public maptest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    // The particle and slime managers fill the framework's hooks when first used.
    savedHooks_ = g_frameworkHooks;
    scratch_ = std::make_unique<frameworktest::ScratchDirectory>();
    stcMapData other = g_dbTables.mapData[0];
    other.id = 203;
    g_dbTables.mapData.push_back(other);
    records = {entryRecord(101, 0, false, 300, 200, true), entryRecord(101, 0, true, 200, 200, false),
               entryRecord(101, 1, false, 700, 250, true), entryRecord(101, 1, true, 600, 250, true),
               entryRecord(203, 0, false, 100, 100, true), entryRecord(203, 0, true, 50, 100, false)};
    savedUnloads_ = clsSoundManager::getInstance().pendingUnloads;
    savedHolds_.swap(clsSoundManager::getInstance().holds);
    savedEvent_ = g_soundCurrentEvent;
  }
  void TearDown() override {
    resetStageState();
    getSlimeManager().clear();
    getSlimeManager().map = nullptr;
    getParticleManager().clear();
    g_frameworkHooks = savedHooks_;
    clsSoundManager::getInstance().pendingUnloads = savedUnloads_;
    clsSoundManager::getInstance().holds = savedHolds_;
    g_soundCurrentEvent = savedEvent_;
    scratch_.reset();
    MapFixture::TearDown();
  }

  // A stage task set up and started as the scheduler would, on the records above; the file load
  // its construction queued is dropped (the records are in memory already).
  std::unique_ptr<clsTask_MainGame> startStage(int stage, int entry, bool retry) {
    auto task = std::make_unique<clsTask_MainGame>(0, stage, entry, 0, 0, retry, nullptr);
    adopt(*task);
    return task;
  }
  void adopt(clsTask_MainGame& task) {
    g_dbTables.mapGimmicks[0] = std::make_shared<stcMapGimmickTable>(records);
    resetLoadManagerState();
    task.setup(0);
    // The animation files the set-up asks for are not there: their loads are dropped too.
    resetLoadManagerState();
    task.start();
  }
  static void finish(std::unique_ptr<clsTask_MainGame>& task) {
    task->exit();
    task.reset();
  }

  std::vector<stcMapGimmick> records;

 private:
  std::unique_ptr<frameworktest::ScratchDirectory> scratch_;
  std::list<stcPendingUnload> savedUnloads_;
  std::map<std::string, int> savedHolds_;
  std::string savedEvent_;
  stcFrameworkHooks savedHooks_;
};

// The stage task's side of the script host installed for the scope, as the main function does.
struct ScriptBridgeInstalled {
  ScriptBridgeInstalled() { installStageScriptBridge(); }
  ~ScriptBridgeInstalled() { setScriptStage(nullptr); }
  ScriptBridgeInstalled(const ScriptBridgeInstalled&) = delete;
  ScriptBridgeInstalled& operator=(const ScriptBridgeInstalled&) = delete;
};

}  // namespace Tavrin::stagetest
