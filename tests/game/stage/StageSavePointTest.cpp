// A retry at a save point finds the save point's action by the number it stored, greets the
// restart with its event and shows its lamp lit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "game/character/CharacterHooks.h"
#include "game/gimmick/GimmickActionsFlow.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/script/DemoController.h"
#include "game/script/Script.h"
#include "game/script/ScriptHooks.h"
#include "game/stage/StageHooks.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/game/script/ScriptTestSupport.h"
#include "tests/game/stage/StageTestSupport.h"

namespace Tavrin {
namespace {

// Checks how a stage started from save data finds and lights its save point, and what the
// installed hooks do to the running stage and its events. SetUp has to put the factories, two save
// point records and event 200001 in place before a test calls startStage, which builds from them.
// A retry goes through retryAtSavePoint, and the task that comes back is handed to finish once the
// checks are done. Hooks, current task and demo controller are globals, so the tests that replace
// the first two save them and put them back.
class StageSavePointTest : public stagetest::StageFixture {
 protected:
  void SetUp() override {
    StageFixture::SetUp();
    g_mapGimmickFactory = buildMapGimmick;
    // Kept before the fake replaces it, so that TearDown can hand later tests the factory they
    // had.
    savedActorFactory_ = g_gimmickActorFactory;
    g_gimmickActorFactory = [] { return std::make_unique<gimmicktest::clsFakeActor>(); };
    // Two animated save points, numbered 1 and 2 in build order.
    for (const int localId : {20, 30}) {
      stcMapGimmick r = gimmicktest::switchRecord(localId, 0, 0);
      r.actions[0] = tools::actionSlot(36, {});
      records.push_back(r);
    }
    stcDemoData event{};
    event.id = 200001;
    // The name is relative to the data folder: the tests write the script itself to
    // data/script/restart.lua.
    std::strcpy(event.scriptName, "script/restart.lua");
    g_dbTables.demoData.push_back(event);
  }
  void TearDown() override {
    g_gimmickActorFactory = savedActorFactory_;
    StageFixture::TearDown();
  }
  // The number is stored unchecked, so a test can ask for one that no record has.
  std::unique_ptr<clsTask_MainGame> retryAtSavePoint(int savePoint) {
    g_saveData.continueStage = 101;
    g_saveData.savePointStage = 101;
    g_saveData.savePoint = savePoint;
    // Entry 0 places the girl and entry 1 the giant; the tests read back their x as 900 and 850.
    g_saveData.restart[0] = {900.0f, 400.0f, 17.0f, 1.0f};
    g_saveData.restart[1] = {850.0f, 410.0f, 99.0f, 1.0f};
    return startStage(101, 0, true);
  }
  static clsMapGimmick_Anime* anime(clsTask_MainGame& task, int localId) {
    // Gimmick ids are the stage times 10000 plus the local id: 101 and 30 give 1010030.
    return dynamic_cast<clsMapGimmick_Anime*>(task.map.findGimmick(1010000 + localId));
  }

 private:
  GimmickActorFactory savedActorFactory_;
};

TEST_F(StageSavePointTest, ARetryLightsTheLampOfItsSavePointAndStartsTheRestartEvent) {
  struct Case {
    const char* name;
    bool eventsOff;  // flag 1060
  };
  // One script folder for both cases: its end puts the game state (and the tables) back.
  scripttest::ScriptFiles files;
  // The endless loop keeps the script running until it is deleted; one that returned could be over
  // before the checks.
  scripttest::ScriptFiles::write("data/script/restart.lua", "function Main() while true do Yield() end end");
  for (const Case& c : {Case{"with its event", false}, Case{"flag 1060: no event", true}}) {
    SCOPED_TRACE(c.name);
    getDemoController().init();
    // Set before the stage starts, because the start decides whether the event runs.
    setFlag(1060, c.eventsOff ? 1 : 0);
    auto task = retryAtSavePoint(2);
    ASSERT_NE(anime(*task, 30), nullptr);
    // Local id 30 was the second record added, hence number 2.
    EXPECT_EQ(dynamic_cast<clsGimmickAction_SavePoint&>(*anime(*task, 30)->actions()[0]).pointIndex, 2);
    // Sequence 2010 at frame 80 is the lit lamp. The other save point must stay out of it, which
    // shows that the stored number picks just one.
    EXPECT_EQ(anime(*task, 30)->sequence, 2010);
    EXPECT_EQ(anime(*task, 30)->getAnimeFrame(), 80.0f);
    EXPECT_NE(anime(*task, 20)->sequence, 2010);
    EXPECT_EQ(task->girl.getPosition().x, 900.0f);
    EXPECT_EQ(g_demoController->isScriptRunning(), !c.eventsOff);
    if (!c.eventsOff) {
      EXPECT_EQ(g_demoController->script_->args_.eventId, 200001);
      EXPECT_EQ(g_demoController->script_->args_.objectA.get(), anime(*task, 30));
    }
    finish(task);
    // The script would loop on, so it is dropped before the next case, which expects none running.
    g_demoController->deleteScript();
  }
}

TEST_F(StageSavePointTest, ARetryAtANumberNoActionHasOnlyPlacesTheCharacters) {
  // Only numbers 1 and 2 exist. The positions come from the restart entries and not from the
  // gimmick, so both characters are still placed.
  auto task = retryAtSavePoint(5);
  ASSERT_NE(anime(*task, 20), nullptr);
  ASSERT_NE(anime(*task, 30), nullptr);
  EXPECT_EQ(task->girl.getPosition().x, 900.0f);
  EXPECT_EQ(task->giant.getPosition().x, 850.0f);
  EXPECT_NE(anime(*task, 20)->sequence, 2010);
  EXPECT_NE(anime(*task, 30)->sequence, 2010);
  finish(task);
}

TEST_F(StageSavePointTest, TheGimmickHooksReachTheRunningStageAndItsCharacters) {
  const stcGimmickHooks savedHooks = g_gimmickHooks;
  clsTask* const savedTask = g_currentTask;
  installStageHooks();
  auto task = startStage(101, 0, false);
  // The hooks reach the stage through this global, so it is set before the first call.
  g_currentTask = task.get();
  EXPECT_TRUE(g_gimmickHooks.claimStageTrophy());
  EXPECT_FALSE(g_gimmickHooks.claimStageTrophy());
  EXPECT_TRUE(task->trophyTaken);

  // The amount is capped: 900 goes in and 500 comes back.
  g_gimmickHooks.setWaterAmount(&task->girl, 900);
  EXPECT_EQ(g_gimmickHooks.waterAmount(&task->girl), 500);
  EXPECT_EQ(task->girl.waterAmount_, 500);

  std::int32_t values[18];
  std::fill(std::begin(values), std::end(values), ARG_NULL_VALUE);
  EXPECT_TRUE(g_gimmickHooks.startPlayerAction(&task->girl, ACTION_KEEP_FACING, 0, nullptr, values));
  EXPECT_EQ(task->girl.currentActionId(), ACTION_KEEP_FACING);
  // An action id that is not known is turned down with false.
  EXPECT_FALSE(g_gimmickHooks.startPlayerAction(&task->girl, 12345, 0, nullptr, values));

  // A boss's defeat ends the running stage's timed attack.
  setFlag(5000, 1);
  g_saveData.timeAttackId = 7;
  g_gimmickHooks.clearTimeAttack();
  EXPECT_EQ(getFlag(5000), 0);
  EXPECT_EQ(g_saveData.timeAttackId, 0);

  // With no current task there is no stage to act on, so clearTimeAttack leaves flag 5000 at 1 and
  // the test resets it by hand.
  g_currentTask = nullptr;
  EXPECT_TRUE(g_gimmickHooks.claimStageTrophy());  // nothing remembers it without a stage
  setFlag(5000, 1);
  g_gimmickHooks.clearTimeAttack();
  EXPECT_EQ(getFlag(5000), 1);
  setFlag(5000, 0);
  g_currentTask = savedTask;
  finish(task);
  g_gimmickHooks = savedHooks;
}

TEST_F(StageSavePointTest, TheEventHookHandsTheWordsAndTheSubjectToTheEvent) {
  const stcGimmickHooks savedHooks = g_gimmickHooks;
  const stcCharacterHooks savedCharacterHooks = g_characterHooks;
  installScriptHooks();
  scripttest::ScriptFiles files;
  scripttest::ScriptFiles::write("data/script/restart.lua", "function Main() while true do Yield() end end");
  getDemoController().init();
  objecttest::clsTestObject subject;
  // The words all differ and the last is negative, so a swapped, dropped or unsigned copy would
  // show.
  const std::int32_t words[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, -10};
  EXPECT_EQ(g_gimmickHooks.startEvent(200001, words, &subject), GIMMICK_EVENT_STARTED);
  const stcDemoRequest& args = g_demoController->script_->args_;
  EXPECT_EQ(args.eventId, 200001);
  EXPECT_TRUE(std::equal(std::begin(words), std::end(words), std::begin(args.values)));
  EXPECT_EQ(args.objectA.get(), &subject);
  EXPECT_EQ(args.objectB.get(), nullptr);
  EXPECT_EQ(args.stageOpening, 0);
  // One event at a time: worth asking again.
  EXPECT_EQ(g_gimmickHooks.startEvent(200001, words, &subject), GIMMICK_EVENT_BUSY);
  g_demoController->finishEvent();
  // With the controller free, an event without its record or its script cannot start however
  // often it is asked for.
  stcDemoData scriptless{};
  scriptless.id = 200003;
  std::strcpy(scriptless.scriptName, "script/missing.lua");
  g_dbTables.demoData.push_back(scriptless);
  // 200002 has no record; 200003 has one, but its script file was never written.
  for (const std::int32_t id : {200002, 200003}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(g_gimmickHooks.startEvent(id, words, &subject), GIMMICK_EVENT_REFUSED);
    EXPECT_FALSE(g_demoController->isScriptRunning());
  }
  // The refusals left the controller free, so a good event still starts.
  EXPECT_EQ(g_gimmickHooks.startEvent(200001, words, &subject), GIMMICK_EVENT_STARTED);
  g_demoController->finishEvent();
  g_demoController->deleteScript();
  g_characterHooks = savedCharacterHooks;
  g_gimmickHooks = savedHooks;
}

}  // namespace
}  // namespace Tavrin
