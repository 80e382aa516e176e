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
};

TEST_F(GameStartTest, TheContinueFlagChoosesBetweenANewGameAndTheSave) {
  struct Case {
    bool continueFlag;
    int stage, entry;
  };
  const Case cases[] = {{false, 101, 0}, {true, 305, 2}};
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

TEST_F(GameStartTest, AMenuRunLeftUnfinishedIsEndedWithItsFlagsRestored) {
  stcTimeAttack record;
  std::memset(&record, 0, sizeof record);
  record.id = 6;
  record.startStage = 101;
  record.setFlags[0] = 700;
  g_dbTables.timeAttack = {record};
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
