// Where the start task sends the player: a new game, the continue save, and what it mends of a
// time attack left in the middle of a menu run.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/stage/Task_GameStart.h"
#include "game/stage/TimeAttack.h"
#include "tests/game/stage/StageTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

class GameStartTest : public stagetest::StageFixture {
 protected:
  std::unique_ptr<clsTask_MainGame> startTask() {
    std::unique_ptr<clsTask_MainGame> task(createStartStageTask());
    resetLoadManagerState();
    return task;
  }
  // The time-attack table: attack 6 starts at stage 101 and sets flag 700.
  static void tableWithAttack6() {
    stcTimeAttack record;
    std::memset(&record, 0, sizeof record);
    record.id = 6;
    record.startStage = 101;
    record.setFlags[0] = 700;
    g_dbTables.timeAttack = {record};
  }
  // A record of the map table for stage id, like the first one.
  static void addStage(int id) {
    stcMapData record = g_dbTables.mapData[0];
    record.id = id;
    g_dbTables.mapData.push_back(record);
  }
};

TEST_F(GameStartTest, TheContinueFlagChoosesBetweenANewGameAndTheSave) {
  struct Case {
    bool continueFlag;
    int stage, entry;
  };
  const Case cases[] = {{false, 101, 0}, {true, 305, 2}};
  addStage(305);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.continueFlag);
    resetSaveData();
    setFlag(1003, c.continueFlag ? 1 : 0);
    setFlag(777, 1);
    g_saveData.continueStage = 305;
    g_saveData.continueEntry = 2;
    auto task = startTask();
    EXPECT_EQ(task->stageId, c.stage);
    EXPECT_EQ(task->entry, c.entry);
    EXPECT_FALSE(task->retry);
    EXPECT_EQ(getFlag(2000 + c.stage), 1);
    // A new game starts from clear flags with 918 and 2101 set.
    EXPECT_EQ(getFlag(777), c.continueFlag ? 1 : 0);
    EXPECT_EQ(getFlag(918), c.continueFlag ? 0 : 1);
    EXPECT_EQ(getFlag(2101), c.continueFlag ? 0 : 1);
  }
}

// A continue place no stage has (written by a script's save call; a save file's is held when it is
// read) starts the new game's stage, said, with the save's flags kept.
TEST_F(GameStartTest, AContinuePlaceOutsideTheStageNumbersStartsTheFirstStage) {
  struct Case {
    int stage, entry;
  };
  const Case cases[] = {{2147483647, 0}, {-2147483647 - 1, 0}, {305, 2147483647}, {305, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.stage << " " << c.entry);
    resetSaveData();
    setFlag(1003, 1);
    setFlag(777, 1);
    g_saveData.continueStage = c.stage;
    g_saveData.continueEntry = c.entry;
    testsupport::DebugCapture capture;
    auto task = startTask();
    EXPECT_EQ(task->stageId, 101);
    EXPECT_EQ(task->entry, 0);
    EXPECT_EQ(getFlag(777), 1);
    EXPECT_EQ(getFlag(2101), 1);
    EXPECT_NE(capture.text().find("is no place to continue from"), std::string::npos);
  }
}

// A stage number inside the range that the map table has no record of (and so no map, nor, as
// here, a stage file) is no place to continue from either.
TEST_F(GameStartTest, AContinueStageTheMapTableLacksStartsTheFirstStage) {
  resetSaveData();
  setFlag(1003, 1);
  setFlag(777, 1);
  g_saveData.continueStage = 97999;
  g_saveData.continueEntry = 1;
  testsupport::DebugCapture capture;
  auto task = startTask();
  EXPECT_EQ(task->stageId, 101);
  EXPECT_EQ(task->entry, 0);
  EXPECT_EQ(getFlag(777), 1);
  EXPECT_EQ(getFlag(2000 + 97999), 0);  // the stage is not marked visited
  EXPECT_NE(capture.text().find("stage 97999, entry 1 is no place to continue from; the game continues from stage 101"),
            std::string::npos)
      << capture.text();
}

// A save whose flags are all set has a menu run going with no time attack (id 0), or names one the
// table lacks: either is no time attack, ended without a lookup of a record that cannot be there.
TEST_F(GameStartTest, AMenuRunWithoutARecordedTimeAttackEndsAsNone) {
  tableWithAttack6();
  struct Case {
    int timeAttackId;
    const char* report;  // null: nothing said
  };
  const Case cases[] = {{0, nullptr}, {9, "Database: TimeAttack.dat has no record 9"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.timeAttackId);
    g_dbTables.reportedMisses.clear();
    std::memset(g_saveData.flags, 1, sizeof g_saveData.flags);
    g_saveData.continueStage = 101;
    g_saveData.continueEntry = 0;
    g_saveData.timeAttackId = c.timeAttackId;
    testsupport::DebugCapture capture;
    auto task = startTask();
    EXPECT_EQ(task->stageId, 101);
    EXPECT_EQ(getFlag(kFlagTimeAttackMenuRun), 0);
    EXPECT_EQ(getFlag(kFlagTimeAttackTimed), 0);
    EXPECT_EQ(getFlag(700), 1);  // no record's flags were restored
    EXPECT_EQ(g_saveData.timeAttackId, 0);
    if (c.report == nullptr) {
      EXPECT_EQ(capture.text().find("has no record"), std::string::npos) << capture.text();
    } else {
      EXPECT_NE(capture.text().find(c.report), std::string::npos) << capture.text();
    }
  }
}

TEST_F(GameStartTest, AMenuRunLeftUnfinishedIsEndedWithItsFlagsRestored) {
  tableWithAttack6();
  setFlag(1003, 1);
  g_saveData.continueStage = 101;
  g_saveData.continueEntry = 0;
  setFlag(kFlagTimeAttackMenuRun, 1);
  setFlag(kFlagTimeAttackTimed, 1);
  setFlag(5406, 1);
  g_saveData.timeAttackId = 6;
  setFlag(700, 1);                        // set by the run
  setFlag(kFlagTimeAttackSetBackup, 0);   // as it was before
  setFlag(kFlagStageBlockBackup + 5, 1);  // stage 101's flag 11005 before the run
  auto task = startTask();
  EXPECT_EQ(getFlag(kFlagTimeAttackMenuRun), 0);
  EXPECT_EQ(getFlag(kFlagTimeAttackTimed), 0);
  EXPECT_EQ(getFlag(5406), 0);
  EXPECT_EQ(getFlag(700), 0);
  EXPECT_EQ(getFlag(11005), 1);
  EXPECT_EQ(g_saveData.timeAttackId, 0);
}

TEST_F(GameStartTest, TheGivenTwentiethAttackIsClearedWithAnHourAsItsBest) {
  setFlag(1003, 1);  // a new game would clear the flag first
  g_saveData.continueStage = 101;
  setFlag(41458, 1);
  auto task = startTask();
  EXPECT_EQ(getFlag(5120), 1);
  EXPECT_EQ(g_saveData.bestTimes[20], 360000);
  // Only once: a later best time stays.
  g_saveData.bestTimes[20] = 5000;
  auto again = startTask();
  EXPECT_EQ(g_saveData.bestTimes[20], 5000);
}

}  // namespace
}  // namespace Tavrin
