// The stage task on a stage held in memory: where the characters start, what a retry restores,
// the colour mode, that a task's map keeps reading its own records while the next task refills
// the stage slot, and what the play frames do with the slimes, the particles and the marker.
#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "game/framework/Cursor.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SoundManager.h"
#include "game/script/DemoController.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptStage.h"
#include "game/stage/StageScriptBridge.h"
#include "game/stage/StageSound.h"
#include "game/stage/Task_MemoryFlagment.h"
#include "game/stage/TimeAttack.h"
#include "game/world/Anime.h"
#include "game/world/Box2DWorld.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/ParticleSystem.h"
#include "game/world/particle/Slime.h"
#include "source/File/FileMgr.h"
#include "source/Input/Pad.h"
#include "tests/game/framework/DatabaseTestSupport.h"
#include "tests/game/stage/StageTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using stagetest::StageFixture;

class StageTaskTest : public StageFixture {};

// Events on the real stage task through the real script bridge: event scripts in a scratch data
// tree, their records in the event table, the demo controller made as the game start makes it.
class StageEventTest : public StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    files_ = std::make_unique<databasetest::FileModule>();
    writeScript("wait.lua", "function Main() Yield() end");
    writeScript("forever.lua", "function Main() while true do Yield() end end");
    writeScript("slow.lua", "function Main() CharAnmSpeed(0, 0.25) CharAnmSpeed(1, 3) Yield() Yield() end");
    g_dbTables.demoData = {event(kForever, "forever.lua"),  event(kSlow, "slow.lua"),
                           event(kWait, "wait.lua"),        event(kMakes, "makes.lua"),
                           event(kRepeats, "repeats.lua"),  event(kSwitches, "switches.lua"),
                           event(kMissEventId, "none.lua"), event(201001, "wait.lua")};
    getDemoController().init();
    bridge_ = std::make_unique<stagetest::ScriptBridgeInstalled>();
  }
  void TearDown() override {
    bridge_.reset();
    getDemoController().deleteScript();
    files_.reset();
    StageFixture::TearDown();
  }

  static void writeScript(const std::string& name, const std::string& text) {
    const std::string disk = Dovk::File::CFileMgr::s_singleton->makeRoutePath(
        Dovk::File::CFileMgr::kDefaultRouteRequest, ("data/script/" + name).c_str());
    std::filesystem::create_directories(std::filesystem::path(disk).parent_path());
    std::ofstream(disk, std::ios::binary) << text;
  }
  static stcDemoData event(int id, const std::string& script) {
    stcDemoData record{};
    record.id = id;
    std::snprintf(record.scriptName, sizeof record.scriptName, "script/%s", script.c_str());
    return record;
  }
  static bool startEvent(int id) {
    stcDemoRequest request{};
    request.eventId = id;
    return getDemoController().start(request);
  }
  // Stage frames until the event has ended; the count, or -1 when it still runs after limit.
  static int framesUntilIdle(clsTask_MainGame& task, int limit) {
    for (int n = 1; n <= limit; ++n) {
      task.update();
      if (!getDemoController().isScriptRunning()) return n;
    }
    return -1;
  }

  static constexpr int kForever = 5001;
  static constexpr int kSlow = 5002;
  static constexpr int kWait = 5003;
  static constexpr int kMakes = 5004;
  static constexpr int kRepeats = 5005;
  static constexpr int kSwitches = 5006;

 private:
  std::unique_ptr<databasetest::FileModule> files_;
  std::unique_ptr<stagetest::ScriptBridgeInstalled> bridge_;
};

TEST_F(StageEventTest, TheBridgeGivesScriptsTheStageTasksOwnMembersAndOperations) {
  auto task = startStage(101, 0, false);
  clsScriptStage& stage = getScriptStage();
  EXPECT_EQ(stage.character(task.get(), CHARA_TYPE_GIRL), &task->girl);
  EXPECT_EQ(stage.character(task.get(), CHARA_TYPE_GIANT), &task->giant);
  EXPECT_EQ(stage.map(task.get()), &task->map);
  EXPECT_EQ(stage.camera(task.get()), &task->camera);
  EXPECT_EQ(stage.stageId(task.get()), 101);
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    stage.setPauseAllowed(task.get(), on);
    EXPECT_EQ(task->pauseMenu.pauseAllowed_, on ? 1 : 0);
    stage.setHudDimmed(task.get(), on);
    EXPECT_EQ(task->colourMode, on);
    stage.setMissFlag(&task->map, on);
    EXPECT_EQ(task->map.missFlag_, on ? 1 : 0);
    task->camera.zoomOverride_ = true;
    stage.clearFollowOverride(&task->camera);
    EXPECT_FALSE(task->camera.zoomOverride_);
    stage.setAnimeSpeed(&task->girl, on ? 2.0f : 0.5f);
    EXPECT_EQ(task->girl.mainAnime()->getSpeed(), on ? 2.0f : 0.5f);
  }
  // Without a stage task there is nothing to hand out.
  EXPECT_EQ(stage.character(nullptr, CHARA_TYPE_GIRL), nullptr);
  EXPECT_EQ(stage.map(nullptr), nullptr);
  EXPECT_EQ(stage.camera(nullptr), nullptr);
  EXPECT_EQ(stage.stageId(nullptr), -1);
  finish(task);
}

TEST_F(StageEventTest, TheEndOfAnEventGivesBothCharactersTheirNormalAnimationSpeedBack) {
  auto task = startStage(101, 0, false);
  ASSERT_TRUE(startEvent(kSlow));
  task->update();
  ASSERT_TRUE(getDemoController().isScriptRunning());
  EXPECT_EQ(task->girl.mainAnime()->getSpeed(), 0.25f);
  EXPECT_EQ(task->giant.mainAnime()->getSpeed(), 3.0f);
  EXPECT_GT(framesUntilIdle(*task, 10), 0);
  EXPECT_EQ(task->girl.mainAnime()->getSpeed(), 1.0f);
  EXPECT_EQ(task->giant.mainAnime()->getSpeed(), 1.0f);
  finish(task);
}

TEST_F(StageEventTest, TheEndOfAMissEventDropsTheCamerasDepthOverrideAndRetriesTheStage) {
  auto task = startStage(101, 0, false);
  task->camera.zoomOverride_ = true;
  task->camera.zoomOverrideZ_ = -80.0f;
  requestDemo201000(&task->girl, nullptr, 0);
  ASSERT_EQ(getDemoController().kind_, DEMO_KIND_MISS);
  EXPECT_GT(framesUntilIdle(*task, 10), 0);
  EXPECT_FALSE(task->camera.zoomOverride_);
  ASSERT_NE(g_nextTask, nullptr);  // the retry
  std::unique_ptr<clsTask> retry(g_nextTask);
  g_nextTask = nullptr;
  finish(task);
}

TEST_F(StageEventTest, ARequestReservedDuringAnEventDoesNotOutliveItsStage) {
  auto first = startStage(101, 0, false);
  ASSERT_TRUE(startEvent(kForever));
  first->update();
  requestDemo201000(&first->girl, nullptr, 0);
  clsDemoController& controller = getDemoController();
  ASSERT_TRUE(controller.hasPending_);
  finish(first);
  EXPECT_FALSE(controller.isScriptRunning());
  EXPECT_FALSE(controller.hasPending_);
  EXPECT_EQ(controller.pending_.objectA.get(), nullptr);
  EXPECT_EQ(controller.script_->args_.objectA.get(), nullptr);
  EXPECT_EQ(controller.game_, nullptr);

  // The next stage's first event ends without starting the old stage's miss.
  auto second = startStage(101, 0, false);
  ASSERT_TRUE(startEvent(kWait));
  EXPECT_GT(framesUntilIdle(*second, 10), 0);
  EXPECT_FALSE(controller.isScriptRunning());
  EXPECT_EQ(controller.kind_, DEMO_KIND_NONE);
  EXPECT_EQ(g_nextTask, nullptr) << "no retry of a miss";
  finish(second);
}

TEST_F(StageEventTest, AStageTaskThatNeverRanLeavesTheRunningEventAlone) {
  auto task = startStage(101, 0, false);
  ASSERT_TRUE(startEvent(kForever));
  requestDemo201000(&task->girl, nullptr, 0);
  auto waiting = std::make_unique<clsTask_MainGame>(1, 101, 0, 0, 0, false, nullptr);
  finish(waiting);
  EXPECT_TRUE(getDemoController().isScriptRunning());
  EXPECT_TRUE(getDemoController().hasPending_);
  finish(task);
  EXPECT_FALSE(getDemoController().hasPending_);
}

// Three stage switches asked in one frame: each replaces the task waiting for its switch, which was
// never set up and gives back only what it holds itself. The running stage keeps its event, the
// emitter the event makes and the slime manager's map, and its block flag; the last task asked for
// waits for its switch.
TEST_F(StageEventTest, SwitchesAskedInOneFrameLeaveTheRunningStageAlone) {
  writeScript("switches.lua",
              "function Main()\n"
              "  ParticleEntry(1, 8, 0, 0, 0) ParticleStart(1, 0, 0, 0, 0, 8, 1000, 0, 0)\n"
              "  NextStage(102, 0) NextStage(102, 1) NextStage(101, 0)\n"
              "  while true do ParticleSetBlend(1, 3) Yield() end\n"
              "end\n");
  clsParticleManager& particles = getParticleManager();
  particles.clear();
  auto task = startStage(101, 0, false);
  setFlag(915, 1);
  testsupport::DebugCapture output;
  ASSERT_TRUE(startEvent(kSwitches));
  for (int frame = 0; frame < 3; ++frame) task->update();
  EXPECT_TRUE(getDemoController().isScriptRunning());
  ASSERT_NE(particles.findEmitter(0), nullptr);
  EXPECT_EQ(particles.findEmitter(0)->activeCount(), 8);
  EXPECT_EQ(particles.findEmitter(0)->param.blend, 3);
  EXPECT_EQ(output.text().find("not found"), std::string::npos) << output.text();
  EXPECT_EQ(getSlimeManager().map, &task->map);
  EXPECT_EQ(getFlag(915), 1);
  ASSERT_NE(g_nextTask, nullptr);
  std::unique_ptr<clsTask_MainGame> next(static_cast<clsTask_MainGame*>(g_nextTask));
  g_nextTask = nullptr;
  EXPECT_EQ(next->stageId, 101);
  next->exit();
  next.reset();
  EXPECT_TRUE(getDemoController().isScriptRunning());
  EXPECT_EQ(particles.emitterCount(), 1u);
  finish(task);
  EXPECT_EQ(particles.emitterCount(), 0u);
}

// An event that reserves itself runs again and again, and each run makes an emitter of 1,000 slots
// and a generator of one particle, both of brief particles. What the runs before made is given back
// once nothing can show it: every run, the hundredth too, makes them whole, and the stage's end
// frees the rest.
TEST_F(StageEventTest, AnEventRunAHundredTimesMakesWhatItMakesWholeEveryTime) {
  writeScript("repeats.lua",
              "function Main()\n"
              "  ParticleEntry(1, 1000, 0, 0, 0) ParticleStart(1, 0, 0, 0, 0, 1000, 5, 0, 0)\n"
              "  ParticleStartBox2D(0, 0, 0, 0, 0, 0, 0, 0, 100, 12, 0, 0, 0, 255, 0, 0, 255, 2, 1, 10, 0)\n"
              "  runs = (runs or 0) + 1\n"
              "  if runs < 100 then ReserveDemo(5005) end\n"
              "  Yield()\n"
              "end\n");
  clsParticleManager& particles = getParticleManager();
  particles.clear();
  auto task = startStage(101, 0, false);
  testsupport::DebugCapture output;
  ASSERT_TRUE(startEvent(kRepeats));
  std::size_t mostEmitters = 0;
  std::size_t mostGenerators = 0;
  int frames = 0;
  for (; frames < 400 && getDemoController().isScriptRunning(); ++frames) {
    task->update();
    mostEmitters = std::max(mostEmitters, particles.emitterCount());
    mostGenerators = std::max(mostGenerators, particles.generators().size());
  }
  ASSERT_FALSE(getDemoController().isScriptRunning()) << "the runs never ended";
  lua_State* L = getDemoController().script_->mainFunction_->luaState_;
  lua_getglobal(L, "runs");
  EXPECT_EQ(lua_tointeger(L, -1), 100);
  lua_pop(L, 1);
  EXPECT_EQ(output.text().find("nothing made"), std::string::npos) << output.text();
  EXPECT_LE(mostEmitters, 6u);
  EXPECT_LE(mostGenerators, 7u);
  // The last runs' emitters and generators stay while their particles fly, and go after them.
  EXPECT_GE(particles.emitterCount(), 1u);
  EXPECT_GE(particles.generators().size(), 1u);
  for (int frame = 0; frame < 12; ++frame) task->update();
  EXPECT_EQ(particles.emitterCount(), 0u);
  EXPECT_TRUE(particles.generators().empty());
  // The stage's end frees what is left of the one it makes last.
  ASSERT_TRUE(startEvent(kRepeats));
  task->update();
  EXPECT_EQ(particles.emitterCount(), 1u);
  EXPECT_EQ(particles.generators().size(), 1u);
  finish(task);
  EXPECT_EQ(particles.emitterCount(), 0u);
  EXPECT_TRUE(particles.generators().empty());
}

// What an event makes lives where it lives, not with the event: its emitter (with its particles) and
// its generator in the particle manager, its drops, its liquid and its joint in the stage's world,
// after the event's end, until the stage ends and frees them.
TEST_F(StageEventTest, WhatAnEventMakesOutlivesItUntilTheStageEnds) {
  // Two bodied gimmicks (local ids 20 and 21) far from the characters and from each other.
  for (const int local : {20, 21}) {
    stcMapGimmick record = maptest::makeGimmickRecord(1010000 + local, 101);
    record.posX = -(1000 + 400 * (local - 20));
    records.push_back(record);
  }
  writeScript("makes.lua",
              "function Main()\n"
              "  SetObject(4, 20) SetObject(5, 21)\n"
              "  ParticleEntry(1, 8, 0, 0, 0) ParticleStart(1, 4, 0, 0, 0, 8, 1000, 0, 0)\n"
              "  ParticleStartBox2D(4, 0, 0, 0, 0, 0, 0, 0, 100, 12, 0, 0, 0, 255, 0, 0, 255, 2, 5, 100000, 4)\n"
              "  CreateBlood(4, 3, 0) CreateLiquid(5, 0, 0, 0, 0, 1, 2, 3, 255, 0)\n"
              "  CreateJoint(4, 0, 0, 5, 0, 0, 100)\n"
              "  Yield()\n"
              "end\n");
  // Emitter handles count from 0 again once the manager is cleared, as at every stage's end.
  clsParticleManager& particles = getParticleManager();
  particles.clear();
  auto task = startStage(101, 0, false);
  clsBox2DWorld& world = *task->map.getLayerWorld(3);
  const int jointsBefore = world.world().GetJointCount();
  ASSERT_TRUE(startEvent(kMakes));
  ASSERT_GT(framesUntilIdle(*task, 10), 0);
  for (int frame = 0; frame <= 30; frame += 30) {
    SCOPED_TRACE(frame);
    for (int i = 0; i < frame; ++i) task->update();
    ASSERT_EQ(particles.emitterCount(), 1u);
    ASSERT_NE(particles.findEmitter(0), nullptr);
    EXPECT_EQ(particles.findEmitter(0)->activeCount(), 8);
    ASSERT_EQ(particles.generators().size(), 1u);
    ASSERT_NE(particles.generators().front()->group(), nullptr);
    EXPECT_EQ(particles.generators().front()->group()->getParticleCount(), 5);
    ASSERT_TRUE(world.hasParticleSystem());
    EXPECT_EQ(world.getParticleSystem()->getLiveParticleCount(), 3 + 1);
    EXPECT_EQ(world.world().GetJointCount(), jointsBefore + 1);
  }
  finish(task);
  EXPECT_EQ(particles.emitterCount(), 0u);
  EXPECT_TRUE(particles.generators().empty());
}

TEST_F(StageTaskTest, EntryRecordsPlaceAndChooseTheControlledCharacter) {
  struct Case {
    int entry;
    float girlX, girlY, giantX;
    bool girlControlled, giantControlled, giantEnabled;
    int giantState;
  };
  const Case cases[] = {
      // Entry 0: the giant's record is not start-enabled and flag 1000 is clear: he stays out,
      // standing as his set-up left him.
      {0, 300.0f, 200.0f, 200.0f, true, false, false, 6},
      // Entry 1: both enabled; the girl leads and the giant waits in state 15.
      {1, 700.0f, 250.0f, 600.0f, true, false, true, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    auto task = startStage(101, c.entry, false);
    EXPECT_EQ(task->girl.getPosition().x, c.girlX);
    EXPECT_EQ(task->girl.getPosition().y, c.girlY);
    EXPECT_EQ(task->girl.getPosition().z, g_mapLayerDepths[3]);
    EXPECT_EQ(task->giant.getPosition().x, c.giantX);
    EXPECT_EQ(task->girl.controllable_, c.girlControlled);
    EXPECT_EQ(task->giant.controllable_, c.giantControlled);
    EXPECT_EQ(task->giant.isEnable(), c.giantEnabled);
    EXPECT_EQ(task->giant.state_, c.giantState);
    if (c.giantState == 15) {
      // The waiting giant stands in his wait motion, well into it.
      EXPECT_EQ(task->giant.getAnimeMotion(), 400);
      EXPECT_EQ(task->giant.getAnimeFrame(), 48.0f);
    }
    EXPECT_EQ(task->girl.getColor(), 2);  // the record's starting colour
    // The stage start asked for the play state, which the first update enters.
    EXPECT_EQ(task->pendingStateId, kMainGameStatePlay);
    task->update();
    ASSERT_NE(task->current, nullptr);
    EXPECT_EQ(task->current->id, kMainGameStatePlay);
    finish(task);
  }
}

// A stage file's entry may put the characters at the very end of its int fields (2^31 pixels as a
// float): they start at the farthest place any stage has, and their frames, which read their place
// in whole pixels, stay defined.
TEST_F(StageTaskTest, AnEntryAtTheEndOfTheIntRangeStartsTheCharactersAtTheFarthestPlace) {
  records = {stagetest::entryRecord(101, 0, false, INT32_MAX, INT32_MAX, true),
             stagetest::entryRecord(101, 0, true, -INT32_MAX, 0, true)};
  setFlag(1000, 1);  // the giant comes in too
  auto task = startStage(101, 0, false);
  EXPECT_EQ(task->girl.getPosition().x, 1.0e7f);
  EXPECT_EQ(task->girl.getPosition().y, 1.0e7f);
  EXPECT_EQ(task->giant.getPosition().x, -1.0e7f);
  for (int i = 0; i < 5; ++i) task->update();
  EXPECT_LE(std::fabs(task->girl.getPosition().x), 1.0e7f);
  EXPECT_LE(std::fabs(task->giant.getPosition().x), 1.0e7f);
  finish(task);
}

TEST_F(StageTaskTest, EventsResetBothCharactersToTheDefaultActionOnlyOnce) {
  auto task = startStage(101, 1, false);
  stagetest::ScriptBridgeInstalled bridge;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    getScriptStage().resetPlayerActions(task.get());
    for (clsPlayerCharacter* who : {&task->girl, &task->giant}) {
      ASSERT_TRUE(who->action_);
      EXPECT_EQ(who->currentActionId(), ACTION_DEFAULT);
      EXPECT_FALSE(who->action_->getNextAction()) << "a pending default action is not started again";
    }
  }
  finish(task);
}

TEST_F(StageTaskTest, TheStagesCameraIsLiveWithTheMapsZoomBoundsUntilTheStageEnds) {
  auto task = startStage(101, 0, false);
  EXPECT_EQ(g_mapCamera, &task->camera);
  for (int list = 0; list < clsMapCamera::kListCount; ++list) {
    EXPECT_EQ(task->camera.zoomMin_[list], 0.5f);  // the stage record's 50 and 150 percent
    EXPECT_EQ(task->camera.zoomMax_[list], 1.5f);
  }
  task->update();
  EXPECT_EQ(g_mapCamera, &task->camera);
  finish(task);
  EXPECT_EQ(g_mapCamera, nullptr);
}

TEST_F(StageTaskTest, RetryKeepsTheEventFlagsAndRestartsAtTheSavePoint) {
  auto first = startStage(101, 0, false);
  setFlag(250, 1);
  setFlag(310, 1);
  setFlag(150, 1);
  g_saveData.continueStage = 101;
  g_saveData.savePointStage = 101;
  g_saveData.savePoint = 2;
  g_saveData.girlColorState = 3;
  g_saveData.restart[0] = {900.0f, 400.0f, 17.0f, 1.0f};
  g_saveData.restart[1] = {850.0f, 410.0f, 99.0f, 1.0f};
  const int retries = g_saveData.retryCount;

  first->retryStage();
  ASSERT_NE(g_nextTask, nullptr);
  std::unique_ptr<clsTask_MainGame> retry(static_cast<clsTask_MainGame*>(g_nextTask));
  g_nextTask = nullptr;
  EXPECT_EQ(g_saveData.retryCount, retries + 1);
  EXPECT_TRUE(retry->retry);
  EXPECT_EQ(retry->stageId, 101);
  finish(first);
  adopt(*retry);

  EXPECT_EQ(getFlag(250), 1);
  EXPECT_EQ(getFlag(310), 1);
  EXPECT_EQ(getFlag(150), 0);  // 100 to 199 are cleared by every set-up
  EXPECT_EQ(g_saveData.savePoint, 2);
  EXPECT_EQ(retry->girl.getPosition().x, 900.0f);
  EXPECT_EQ(retry->girl.getPosition().y, 400.0f);
  EXPECT_EQ(retry->girl.getPosition().z, 17.0f);
  EXPECT_EQ(retry->giant.getPosition().x, 850.0f);
  EXPECT_EQ(retry->giant.getPosition().y, 410.0f);
  EXPECT_EQ(retry->giant.getPosition().z, 17.0f);  // the depth of the first position
  EXPECT_EQ(retry->girl.getColor(), 3);            // the colour she had at the save point
  finish(retry);

  // A fresh start of the stage forgets all of it.
  auto fresh = startStage(101, 0, false);
  EXPECT_EQ(getFlag(250), 0);
  EXPECT_EQ(getFlag(310), 0);
  EXPECT_EQ(g_saveData.savePoint, 0);
  EXPECT_EQ(g_saveData.girlColorState, 1);
  EXPECT_EQ(fresh->girl.getPosition().x, 300.0f);
  finish(fresh);
}

TEST_F(StageTaskTest, RetryCountsSetTheirAchievementFlagsOnlyAtTheMilestone) {
  struct Case {
    std::int16_t before;
    int flag;  // set by this retry; 0 none
  };
  const Case cases[] = {{8, 0}, {9, 6028}, {10, 0}, {29, 6017}, {99, 6004}, {100, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    auto task = startStage(101, 0, false);
    for (const int flag : {6028, 6017, 6004}) setFlag(flag, 0);
    g_saveData.retryCount = c.before;
    task->retryStage();
    delete g_nextTask;
    g_nextTask = nullptr;
    for (const int flag : {6028, 6017, 6004}) EXPECT_EQ(getFlag(flag), flag == c.flag ? 1 : 0) << flag;
    finish(task);
  }
}

TEST_F(StageTaskTest, ColourModeSlowsTheWorldTwelveTimesAndDarkensTheScreen) {
  auto task = startStage(101, 0, false);
  task->update();  // enters play
  EXPECT_EQ(task->tint.current >> 24, 0u);

  task->setColourMode(true);
  EXPECT_TRUE(task->colourMode);
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_GAME].factor, kColourModeSlowness);
  EXPECT_EQ(calcTimeScale(&g_timeChannels[TIME_CHANNEL_A]), 12.0f);
  std::vector<std::uint32_t> alphas;
  for (int frame = 0; frame < 10; ++frame) {
    task->update();
    alphas.push_back(task->tint.current >> 24);
  }
  // The fade starts at the first slowed frame and reaches black at alpha 0x40 over 8 frames.
  EXPECT_EQ(alphas[0], 0u);
  EXPECT_GT(alphas[4], 0u);
  EXPECT_LT(alphas[4], 0x40u);
  EXPECT_EQ(alphas[8], 0x40u);
  EXPECT_EQ(alphas[9], 0x40u);
  EXPECT_EQ(task->tint.current & 0xffffffu, 0u);

  task->setColourMode(false);
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_GAME].factor, 1.0f);
  std::vector<std::uint32_t> clearing;
  for (int frame = 0; frame < 9; ++frame) {
    task->update();
    clearing.push_back(task->tint.current >> 24);
  }
  EXPECT_EQ(clearing[0], 0x40u);
  EXPECT_EQ(clearing[4], 0x20u);
  EXPECT_EQ(clearing[8], 0u);
  finish(task);
}

// A gimmick that reads its record at every update, as the real ones do.
class clsRecordReader : public maptest::clsTestGimmick {
 public:
  void update() override {
    idsRead += record_->id;
    maptest::clsTestGimmick::update();
  }
  static inline long long idsRead = 0;
};

TEST_F(StageTaskTest, TheOldMapKeepsItsRecordsWhileTheNextStageRefillsTheSlot) {
  g_mapGimmickFactory = [](const stcMapGimmick* record, clsMap* map, void*) -> clsMapGimmick* {
    auto* g = new clsRecordReader();
    g->init(map);
    g->record_ = record;
    g->stageMask_ = record->linkGroup;
    return g;
  };
  records.push_back(maptest::makeGimmickRecord(1010010, 101));
  clsRecordReader::idsRead = 0;
  auto old = startStage(101, 0, false);
  old->update();
  EXPECT_EQ(clsRecordReader::idsRead, 1010010);

  // The next task (a stage change) empties slot 0 at its construction; the load it queues fills
  // it afresh. The old task runs on until the switch, then exits.
  auto next = std::make_unique<clsTask_MainGame>(0, 203, 0, 0, 0, false, nullptr);
  EXPECT_TRUE(g_dbTables.mapGimmicks[0]->empty());
  g_dbTables.mapGimmicks[0] = std::make_shared<stcMapGimmickTable>(records);
  for (int frame = 0; frame < 3; ++frame) old->update();
  EXPECT_EQ(clsRecordReader::idsRead, 4 * 1010010LL);
  finish(old);

  resetLoadManagerState();
  next->setup(0);
  next->start();
  next->update();
  EXPECT_EQ(next->girl.getPosition().x, 100.0f);
  finish(next);
}

TEST_F(StageTaskTest, StartButtonOpensThePauseMenuUnlessABlockingFlagIsSet) {
  struct Case {
    int flag;  // set before the press; 0 none
    bool opens;
  };
  const Case cases[] = {{0, true}, {910, false}, {912, false}, {915, false}, {-1, false}};
  // The note picked up, item 7, lies on the collection board.
  stcCollectionTableData board{};
  board.cells[4] = 7;
  g_dbTables.collectionTableData = {board};
  stcCollectionData note{};
  note.id = 7;
  note.kind = kCollectionItemNote;
  note.param = 3;
  g_dbTables.collectionData = {note};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    auto task = startStage(101, 0, false);
    task->update();
    if (c.flag > 0) setFlag(c.flag, 1);
    // -1: a load is queued.
    if (c.flag == -1) getLoadManager().enqueue(1, std::make_unique<clsLoadQueue>());
    getLoadManager().setLoadMode(LOAD_MODE_BACKGROUND);
    task->noticeId = 7;
    task->noticeTimer = 100;
    g_inputEnabled = 1;
    g_activePlayer = 0;
    g_keyBindings.controller[BUTTON_START].code = 0x80;
    Dovk::Input::g_pads[0].m_pressed = static_cast<std::uint32_t>(g_keyBindings.controller[BUTTON_START].code);
    task->update();
    Dovk::Input::g_pads[0].m_pressed = 0;
    EXPECT_EQ(task->pauseMenu.isOpen_ != 0, c.opens);
    // The notice goes to the menu when it opens: the menu opens on the collection's note viewer.
    EXPECT_EQ(task->pauseMenu.tab_, c.opens ? kMenuTabCollection : kMenuTabPause);
    EXPECT_EQ(task->pauseMenu.subState_, c.opens ? kMenuSubStateNoteViewer : 0);
    EXPECT_EQ(task->noticeId, c.opens ? -1 : 7);
    resetLoadManagerState();
    finish(task);
  }
}

TEST_F(StageTaskTest, EventsSuspendTheStageSoundAndItsMusicComesBackAfterwards) {
  stcSeString stop;
  std::memset(&stop, 0, sizeof stop);
  stop.id = kSeMusicStop;
  std::strcpy(stop.eventName, "Stop_BGM");
  g_dbTables.seStrings = {stop};
  g_soundCurrentEvent.clear();
  auto& unloads = clsSoundManager::getInstance().pendingUnloads;
  unloads.clear();
  auto task = startStage(101, 0, false);
  EXPECT_EQ(task->musicEvent, "BGM_Stage_1");
  EXPECT_EQ(soundGetCurrentEvent(), "BGM_Stage_1");
  EXPECT_EQ(g_stageBank, "Stage_1.bnk");

  task->suspendStageSound();
  EXPECT_EQ(soundGetCurrentEvent(), "");
  ASSERT_EQ(unloads.size(), 1u);
  EXPECT_EQ(unloads.front().name, "Stage_1.bnk");
  EXPECT_EQ(unloads.front().frames, 30);
  EXPECT_EQ(g_stageBank, "Stage_1.bnk");  // remembered for the resume

  task->resumeStageSound();
  EXPECT_TRUE(unloads.empty());  // the reload cancels the timed unload
  EXPECT_EQ(soundGetCurrentEvent(), "BGM_Stage_1");
  EXPECT_EQ(task->musicEvent, "BGM_Stage_1");
  finish(task);
}

// Events may pause and resume the stage's sound more than once in a row: the stage gives back and
// takes its own hold only, so that a script holding the same bank keeps it, and the bank goes once
// both have let go.
TEST_F(StageTaskTest, PausingAndResumingTheStageSoundTwiceMovesOnlyTheStagesHold) {
  auto& unloads = clsSoundManager::getInstance().pendingUnloads;
  unloads.clear();
  auto task = startStage(101, 0, false);
  ASSERT_EQ(g_stageBank, "Stage_1.bnk");
  static_cast<void>(clsSoundManager::getInstance().loadBank("Stage_1.bnk"));  // a script's
  task->suspendStageSound();
  task->suspendStageSound();
  EXPECT_TRUE(unloads.empty());
  task->resumeStageSound();
  task->resumeStageSound();
  clsSoundManager::getInstance().unloadBank("Stage_1.bnk", 30);  // the script lets go
  EXPECT_TRUE(unloads.empty());
  unloadStageBank();
  ASSERT_EQ(unloads.size(), 1u);
  EXPECT_EQ(unloads.front().name, "Stage_1.bnk");
  finish(task);
}

TEST_F(StageTaskTest, TheAreaCaptionShowsOnlyWhenItDiffersFromTheLastOneShown) {
  struct Case {
    int remembered;
    bool shown;
    int rememberedAfter;
  };
  // The fixture's stage has caption motion 0; give it 1100.
  g_dbTables.mapData[0].captionMotion = 1100;
  const Case cases[] = {{kNoAreaTitle, false, 0}, {0, true, 1100}, {1100, false, 1100}, {1200, true, 1100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.remembered);
    g_saveData.areaTitle = c.remembered;
    auto task = startStage(101, 0, false);
    EXPECT_EQ(task->captionShown, c.shown);
    if (c.shown) {
      EXPECT_EQ(task->screenAnimes[4]->getMotion(), 1100);
    }
    EXPECT_EQ(g_saveData.areaTitle, c.rememberedAfter);
    finish(task);
  }
}

TEST_F(StageTaskTest, TheLoadingOverlayHoldsTheStageUntilAPressDismissesIt) {
  struct Case {
    bool noDismissFlag;
    int counterAfterPress;
  };
  const Case cases[] = {{false, 29}, {true, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.noDismissFlag);
    auto task = startStage(101, 0, false);
    setFlag(918, c.noDismissFlag ? 1 : 0);
    setFlag(kFlagTimeAttackTimed, 1);
    g_saveData.timeAttackTimer = 0;
    clsLoadManager& loads = getLoadManager();
    loads.overlayCounter = 30;
    loads.overlay().setMotion(300);
    for (int frame = 0; frame < 5; ++frame) task->update();
    EXPECT_EQ(g_saveData.timeAttackTimer, 0);  // nothing of the stage runs
    loads.overlay().setMotion(1000);
    task->update();
    EXPECT_EQ(loads.overlayCounter, 30);  // waits for a press
    g_mouseBits = kMouseLeftReleased;
    task->update();
    g_mouseBits = 0;
    EXPECT_EQ(loads.overlayCounter, c.counterAfterPress);
    if (!c.noDismissFlag) {
      // Once below 30 it runs out by itself.
      for (int frame = 0; frame < 29; ++frame) task->update();
      EXPECT_EQ(loads.overlayCounter, 0);
    }
    EXPECT_GT(g_saveData.timeAttackTimer, 0);
    loads.overlayCounter = 0;
    finish(task);
  }
}

TEST_F(StageTaskTest, PlayFramesDriveTheSlimesAndParticlesAndTheStageEndClearsThem) {
  auto task = startStage(101, 0, false);
  task->update();  // enters play
  clsSlimeManager& slimes = getSlimeManager();
  clsParticleManager& particles = getParticleManager();
  ASSERT_EQ(slimes.map, &task->map) << "slimes are made on the stage's map";

  // A slime that stays and one destroyed now: the destroyed one goes ten stage updates later.
  const int staying = slimes.createSlime(stcSlimeDef{0, clsVector3{300.0f, 300.0f, 0.0f, 1.0f}, 4, 2});
  const int leaving = slimes.createSlime(stcSlimeDef{0, clsVector3{600.0f, 300.0f, 0.0f, 1.0f}, 4, 3});
  slimes.destroySlime(leaving);
  ASSERT_EQ(slimes.slimes().size(), 2u);
  // A particle living 2 x 2 frames, and one that outlives the stage.
  const int brief = particles.createEmitter(1);
  const int lasting = particles.createEmitter(1);
  for (const int handle : {brief, lasting}) {
    clsParticleEmitter* emitter = particles.findEmitter(handle);
    ASSERT_NE(emitter, nullptr);
    emitter->param.life = handle == brief ? 2 : 10000;
    emitter->emit(clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
    ASSERT_EQ(emitter->activeCount(), 1);
  }

  for (int frame = 0; frame < clsSlimeManager::kRemovalUpdates; ++frame) task->update();
  // Nobody holds the emitters: the one whose particle aged out went with it.
  EXPECT_EQ(particles.findEmitter(brief), nullptr) << "the particle did not age out in the stage's updates";
  ASSERT_NE(particles.findEmitter(lasting), nullptr);
  EXPECT_EQ(particles.findEmitter(lasting)->activeCount(), 1);
  ASSERT_EQ(slimes.slimes().size(), 1u);
  clsSlime* slime = slimes.findSlime(staying);
  ASSERT_NE(slime, nullptr);

  // The world pass gives the slime the colour its particles now have.
  clsParticleGroup* group = slime->group();
  ASSERT_NE(group, nullptr);
  ASSERT_GT(group->getParticleCount(), 0);
  group->system()->getColorBuffer()[group->getBufferIndex()] = stcParticleColor{0x12, 0x34, 0x56, 0xFF};
  slime->drawColour = 0;
  task->draw3D();
  EXPECT_EQ(slime->drawColour, 0x80563412u);

  finish(task);
  EXPECT_TRUE(slimes.slimes().empty());
  EXPECT_EQ(particles.emitterCount(), 0u);
  EXPECT_EQ(slimes.map, nullptr) << "the stage's map is gone";
}

TEST_F(StageTaskTest, TheColourModeMarkerShowsAtOnceAndFadesOutOverSixFrames) {
  g_frameworkHooks.createLoadIndicator = [] { return std::make_unique<frameworktest::FakeIndicator>("screen"); };
  auto task = startStage(101, 0, false);
  task->update();
  for (auto& anime : task->screenAnimes) static_cast<frameworktest::FakeIndicator&>(*anime).log.clear();
  task->setColourMode(true);
  task->setColourMode(false);
  for (int i = 0; i < kScreenAnimeCount; ++i) {
    const auto& indicator = static_cast<frameworktest::FakeIndicator&>(*task->screenAnimes[i]);
    std::vector<std::string> fades;
    for (const std::string& line : indicator.log) {
      if (line.rfind("fade", 0) == 0) fades.push_back(line);
    }
    // Only the marker: tinted at once with its fade stopped, then faded to alpha 0.
    const std::vector<std::string> expected =
        i == 2 ? std::vector<std::string>{"fade ff808080 0", "fade 808080 6"} : std::vector<std::string>{};
    EXPECT_EQ(fades, expected) << i;
  }
  finish(task);
}

// Through the real script bridge, as events and the demo controller reach it: the curtain plays
// the motion asked for from its first frame, becomes skippable only at frame 170 of motion 1002
// (the sign counts), shows only while visible and takes the depth it is given.
TEST_F(StageTaskTest, TheCurtainBecomesSkippableAtFrame170OfMotion1002ThroughTheBridge) {
  g_frameworkHooks.createLoadIndicator = [] { return std::make_unique<frameworktest::FakeIndicator>("screen"); };
  auto task = startStage(101, 0, false);
  const stagetest::ScriptBridgeInstalled bridge;
  clsScriptStage& host = getScriptStage();
  auto& curtain = static_cast<frameworktest::FakeIndicator&>(*task->curtain);
  curtain.advanceStep = 1.0f;
  task->update();

  struct Case {
    int motion;
    int frames;
    bool skippable;
  };
  const Case cases[] = {
      {1002, 169, false}, {1002, 170, true}, {-1002, 400, false}, {1003, 400, false}, {1002, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.motion << " after " << c.frames);
    curtain.frame = 300.0f;  // a motion asked for again starts over as well
    host.setCurtainSequence(task.get(), c.motion);
    EXPECT_EQ(curtain.motion, std::abs(c.motion));
    EXPECT_EQ(curtain.frame, 0.0f);
    for (int i = 0; i < c.frames; ++i) task->update();
    EXPECT_EQ(host.isCurtainSkippable(task.get()), c.skippable);
  }

  curtain.marks = 0;
  task->draw2D();
  EXPECT_EQ(curtain.marks, 0) << "hidden until an event shows it";
  host.setCurtainVisible(task.get(), true);
  host.setCurtainDepth(task.get(), -2.5f);
  EXPECT_EQ(curtain.log.back(), "position 0 0 -2.5");
  task->draw2D();
  EXPECT_EQ(curtain.marks, 1);
  host.hideCurtain(task.get());
  task->draw2D();
  EXPECT_EQ(curtain.marks, 1);

  EXPECT_EQ(task->collectionReplay, 0);
  host.setCollectionReplay(task.get(), true);
  EXPECT_EQ(task->collectionReplay, 1);
  host.setCollectionReplay(task.get(), false);
  EXPECT_EQ(task->collectionReplay, 0);
  task->exit();
  EXPECT_EQ(curtain.log.back(), "release");
  task.reset();
}

// A memory scene of stage 203 called through the real bridge, as CallStage calls it: it plays on
// the records of slot 1 with its own map and camera at normal speed, and at its end the stage
// gets back its time factors, layer depths, camera, map and records, and scripts let go of it.
TEST_F(StageTaskTest, AMemorySceneRunsOnItsOwnRecordsAtNormalSpeedAndGivesEverythingBackAtItsEnd) {
  g_frameworkHooks.createLoadIndicator = [] { return std::make_unique<frameworktest::FakeIndicator>("overlay"); };
  for (stcMapData& record : g_dbTables.mapData) {
    if (record.id == 203) {
      for (int i = 0; i < kMapLayerCount; ++i) record.layerDepths[i] = 7 * i;
    }
  }
  records.push_back(maptest::makeGimmickRecord(1010020, 101));
  auto task = startStage(101, 0, false);
  const stagetest::ScriptBridgeInstalled bridge;
  clsScriptStage& host = getScriptStage();
  task->update();
  const std::shared_ptr<const stcMapGimmickTable> stageRecords = g_dbTables.mapGimmicks[0];
  const std::vector<clsMapGimmick*> stageGimmicks = task->map.gimmicks();
  float stageDepths[kMapLayerCount];
  std::copy(std::begin(g_mapLayerDepths), std::end(g_mapLayerDepths), std::begin(stageDepths));
  g_timeChannels[TIME_CHANNEL_B].factor = 4.0f;
  g_timeChannels[TIME_CHANNEL_GAME].factor = 2.0f;

  clsTask_MemoryFlagment* scene = host.callStage(task.get(), 203);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(host.callStage(task.get(), 204), nullptr) << "one scene at a time";
  EXPECT_EQ(host.calledStage(task.get()), scene);
  // The file load the scene queued is replaced by the records in memory.
  resetLoadManagerState();
  g_dbTables.mapGimmicks[1] = std::make_shared<stcMapGimmickTable>(
      stcMapGimmickTable{maptest::makeGimmickRecord(2030010, 203), maptest::makeGimmickRecord(2030011, 203)});
  task->update();  // the memory-scene state: the scene is set up behind the loads
  EXPECT_EQ(host.calledStageRunStatus(scene), kRunStatusLoading);
  for (int i = 0; i < 16 && !getLoadManager().isIdle(); ++i) getLoadManager().update();
  ASSERT_TRUE(scene->active);
  EXPECT_EQ(host.calledStageRunStatus(scene), kRunStatusRunning) << "CallStageLoadEnd answers true from now";

  EXPECT_EQ(host.calledStageMap(scene), &scene->map);
  EXPECT_EQ(host.calledStageCamera(scene), &scene->camera);
  EXPECT_EQ(g_mapCamera, &scene->camera);
  EXPECT_EQ(getDemoController().map_, &scene->map);
  ASSERT_EQ(scene->map.gimmicks().size(), 2u);
  EXPECT_EQ(scene->map.gimmicks()[0]->record_->id, 2030010);
  EXPECT_EQ(scene->map.girl(), nullptr) << "no characters";
  EXPECT_EQ(task->map.gimmicks(), stageGimmicks) << "the stage's map is untouched";
  EXPECT_EQ(g_mapLayerDepths[2], 14.0f);
  for (int channel = 0; channel < TIME_CHANNEL_COUNT; ++channel) EXPECT_EQ(g_timeChannels[channel].factor, 1.0f);
  auto& overlayA = static_cast<frameworktest::FakeIndicator&>(*scene->overlayA);
  auto& overlayB = static_cast<frameworktest::FakeIndicator&>(*scene->overlayB);
  EXPECT_EQ(overlayA.motion, 1100);
  EXPECT_EQ(overlayB.motion, 1000);
  EXPECT_EQ(overlayA.log.back(), "position 0 0 -0.2");
  EXPECT_EQ(overlayB.log.back(), "position 0 0 -0.21");

  // A script that played in the scene, with a gimmick of each map bound.
  clsScript script;
  script.setup(stcDemoRequest{}, task.get());
  script.calledStage_ = scene;
  script.camera_ = &scene->camera;
  script.objectIds_[4] = scene->map.gimmicks()[0];
  script.objectIds_[5] = stageGimmicks[0];

  task->update();
  task->draw2D();
  EXPECT_EQ(overlayA.marks, 1);
  EXPECT_EQ(overlayB.marks, 1);
  host.finishCalledStage(scene);
  task->update();  // the scene sees its end asked for
  ASSERT_NE(task->subTask, nullptr);
  task->update();  // back to play: the scene is gone
  EXPECT_EQ(task->subTask, nullptr);
  ASSERT_NE(task->current, nullptr);
  EXPECT_EQ(task->current->id, kMainGameStatePlay);
  EXPECT_EQ(host.calledStage(task.get()), nullptr);
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_B].factor, 4.0f);
  EXPECT_EQ(g_timeChannels[TIME_CHANNEL_GAME].factor, 2.0f);
  EXPECT_TRUE(std::equal(std::begin(stageDepths), std::end(stageDepths), std::begin(g_mapLayerDepths)));
  EXPECT_EQ(g_mapCamera, &task->camera);
  EXPECT_EQ(getDemoController().map_, &task->map);
  EXPECT_EQ(g_dbTables.mapGimmicks[0], stageRecords) << "the stage's records stay in place";
  EXPECT_EQ(script.calledStage_, nullptr);
  EXPECT_EQ(script.camera_, &task->camera);
  EXPECT_EQ(script.findObject(4), nullptr) << "the scene's gimmick is gone";
  EXPECT_EQ(script.findObject(5), stageGimmicks[0]);
  script.stop();
  resetTimeChannels();
  finish(task);
}

// A memory scene that ends at its first update.
class clsShortScene : public clsTask {
 public:
  int getKind() const override { return kTaskKindMemoryFlagment; }
  void setup(int) override {}
  void init() override {}
  void update() override { runStatus = 3; }
};

TEST_F(StageTaskTest, TheEndOfAMemorySceneUnloadsItsAnimationBank) {
  auto task = startStage(101, 0, false);
  task->update();
  std::map<int, int>& banks = constructAnimeRegistry().bankContents;
  const std::map<int, int> savedBanks = banks;
  banks[3] = 190901;
  banks[6] = 10000;
  task->subTask = std::make_unique<clsShortScene>();
  task->pendingStateId = kMainGameStateSubTask;
  task->update();  // the scene's start is queued
  for (int i = 0; i < 16 && !getLoadManager().isIdle(); ++i) getLoadManager().update();
  ASSERT_TRUE(task->subTask->active);
  task->update();  // the scene ends
  EXPECT_EQ(banks.count(3), 1u) << "kept while the scene runs";
  task->update();  // back to play
  ASSERT_NE(task->current, nullptr);
  EXPECT_EQ(task->current->id, kMainGameStatePlay);
  EXPECT_EQ(task->subTask, nullptr);
  EXPECT_EQ(banks.count(3), 0u) << "the scene's bank is unloaded";
  EXPECT_EQ(banks.at(6), 10000) << "the stage's own bank stays";
  banks = savedBanks;
  finish(task);
}

}  // namespace
}  // namespace Tavrin
