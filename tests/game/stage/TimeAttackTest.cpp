// Time attacks: the stage's flag block, trophies by their thresholds, the timer's display, a run in
// normal play that leaves its route, and a menu run that reaches its goal slower than the best.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "game/framework/SaveData.h"
#include "game/stage/TimeAttack.h"
#include "tests/game/stage/StageTestSupport.h"

namespace Tavrin {
namespace {

stcTimeAttack attackRecord(int id, int start, int route, int goalType, int goalStage) {
  stcTimeAttack r;
  std::memset(&r, 0, sizeof r);
  r.id = id;
  r.startStage = start;
  r.routeStages[0] = route;
  r.goalType = goalType;
  r.goalStage = goalStage;
  return r;
}

stcTimeAttackTrophy trophyRecord(int flag, int attack, int h, int m, int s, int hs) {
  return stcTimeAttackTrophy{1, flag, attack, h, m, s, hs};
}

class TimeAttackTest : public stagetest::StageFixture {};

TEST_F(TimeAttackTest, EachStageOwnsABlockOfAThousandFlags) {
  const int cases[][2] = {{101, 11000}, {203, 23000}, {109, 19000}, {901, 91000}};
  for (const auto& c : cases) EXPECT_EQ(stageFlagBlock(c[0]), c[1]) << c[0];
}

TEST_F(TimeAttackTest, TimerShowsMinutesSecondsAndHundredths) {
  struct Case {
    int frames;
    const char* shown;
  };
  const Case cases[] = {
      {0, "00:00:00"},      {59, "00:00:98"},     {3600, "01:00:00"},   {215999, "59:59:98"},
      {216000, "60:00:00"}, {359999, "99:59:98"}, {360000, "99:59:99"}, {kTimeAttackTimerMax, "99:59:99"}};
  for (const Case& c : cases) {
    char shown[16];
    formatTimeAttackTimer(c.frames, shown);
    EXPECT_STREQ(shown, c.shown) << c.frames;
  }
}

TEST_F(TimeAttackTest, TrophyThresholdIsMetByEqualTimeOnly) {
  g_dbTables.timeAttack = {attackRecord(1, 101, 0, 0, 102), attackRecord(2, 201, 0, 0, 202)};
  // 0:05:00.00 for attack 1; 0:10:00.00 for the total of both.
  g_dbTables.timeAttackTrophy = {trophyRecord(6010, 1, 0, 5, 0, 0), trophyRecord(6011, 0, 0, 10, 0, 0)};
  struct Case {
    int best1, best2;
    bool cleared2;
    bool trophy1, trophyTotal;
  };
  const Case cases[] = {
      {18000, 18000, true, true, true},    // exactly 5:00.00 each, 10:00.00 together
      {18001, 17999, true, false, true},   // attack 1 a frame late; the total still in time
      {18000, 18001, true, true, false},   // the total a frame late
      {17000, 10000, false, true, false},  // the total needs every attack cleared
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.best1 * 10 + c.best2);
    setFlag(6010, 0);
    setFlag(6011, 0);
    setFlag(5101, 1);
    setFlag(5102, c.cleared2 ? 1 : 0);
    g_saveData.bestTimes[1] = c.best1;
    g_saveData.bestTimes[2] = c.best2;
    checkTimeAttackTrophies();
    EXPECT_EQ(getFlag(6010), c.trophy1 ? 1 : 0);
    EXPECT_EQ(getFlag(6011), c.trophyTotal ? 1 : 0);
  }
}

TEST_F(TimeAttackTest, LeavingTheRouteKeepsTheTimeSoFarAndTheNextEntryContinuesIt) {
  g_dbTables.timeAttack = {attackRecord(3, 101, 102, 0, 203)};
  auto task = startStage(101, 0, false);
  EXPECT_EQ(getFlag(kFlagTimeAttackTimed), 1);
  EXPECT_EQ(g_saveData.timeAttackId, 3);
  EXPECT_EQ(g_saveData.timeAttackTimer, 0);
  for (int frame = 0; frame < 120; ++frame) task->update();
  EXPECT_EQ(g_saveData.timeAttackTimer, 120);

  task->checkTimeAttackStage(301, false, false);
  EXPECT_EQ(g_saveData.bestTimes[3], 120);
  EXPECT_EQ(getFlag(5103), 0);
  EXPECT_EQ(getFlag(kFlagTimeAttackTimed), 0);
  EXPECT_EQ(g_saveData.timeAttackId, 0);
  finish(task);

  // Back at the start stage the attack is armed with that time and goes on from it.
  auto again = startStage(101, 0, false);
  EXPECT_EQ(getFlag(kFlagTimeAttackTimed), 1);
  EXPECT_EQ(g_saveData.timeAttackTimer, 120);
  for (int frame = 0; frame < 11; ++frame) again->update();
  again->checkTimeAttackStage(203, false, true);
  EXPECT_EQ(getFlag(5103), 1);
  EXPECT_EQ(g_saveData.bestTimes[3], 131);
  finish(again);
}

TEST_F(TimeAttackTest, SlowerMenuRunKeepsTheBestTimeAndRestoresTheStageFlags) {
  stcTimeAttack record = attackRecord(4, 101, 102, 0, 102);
  record.setFlags[0] = 700;
  record.clearFlags[0] = 701;
  g_dbTables.timeAttack = {record};
  g_saveData.bestTimes[4] = 50;
  setFlag(11005, 1);  // a flag of stage 101's block
  setFlag(700, 0);
  setFlag(701, 1);

  auto task = std::make_unique<clsTask_MainGame>(0, 101, 0, 0, 0, false, &g_dbTables.timeAttack[0]);
  adopt(*task);
  EXPECT_EQ(getFlag(kFlagTimeAttackMenuRun), 1);
  EXPECT_EQ(getFlag(5404), 1);
  EXPECT_TRUE(task->timeAttackShown);
  EXPECT_EQ(getFlag(11005), 0);  // the block starts cleared
  EXPECT_EQ(getFlag(700), 1);
  EXPECT_EQ(getFlag(701), 0);
  for (int frame = 0; frame < 81; ++frame) task->update();
  EXPECT_EQ(g_saveData.timeAttackTimer, 81);

  task->checkTimeAttackStage(102, false, true);
  EXPECT_EQ(g_saveData.bestTimes[4], 50);
  EXPECT_EQ(getFlag(5104), 0);
  EXPECT_EQ(getFlag(kFlagTimeAttackMenuRun), 0);
  EXPECT_EQ(getFlag(5404), 0);
  EXPECT_EQ(getFlag(11005), 1);
  EXPECT_EQ(getFlag(700), 0);
  EXPECT_EQ(getFlag(701), 1);
  finish(task);
}

TEST_F(TimeAttackTest, AnAttackWhoseFlagsLieBeyondTheIntRangeIsNeverClearedRunOrRewarded) {
  const int id = INT_MAX - 20;
  g_dbTables.timeAttack = {attackRecord(id, 101, 0, 1, 0)};
  g_dbTables.timeAttackTrophy = {trophyRecord(6010, id, 99, 0, 0, 0), trophyRecord(6011, 0, 99, 0, 0, 0)};
  setFlag(kFlagTimeAttackTrophy, 1);

  // Played from the stage: timed, then ended by the boss; it stays the attack not yet cleared.
  auto task = startStage(101, 0, false);
  EXPECT_EQ(getFlag(kFlagTimeAttackTimed), 1);
  EXPECT_EQ(g_saveData.timeAttackId, id);
  task->clearTimeAttack();
  EXPECT_EQ(getFlag(kFlagTimeAttackTimed), 0);
  EXPECT_EQ(g_saveData.timeAttackId, 0);
  EXPECT_EQ(findTimeAttack(101, true), &g_dbTables.timeAttack[0]);
  finish(task);

  // Run from the menu: no run flag of its own, and the run ends as any other.
  auto run = std::make_unique<clsTask_MainGame>(0, 101, 0, 0, 0, false, &g_dbTables.timeAttack[0]);
  adopt(*run);
  EXPECT_EQ(getFlag(kFlagTimeAttackMenuRun), 1);
  EXPECT_EQ(g_saveData.timeAttackId, id);
  run->clearTimeAttack();
  EXPECT_EQ(getFlag(kFlagTimeAttackMenuRun), 0);
  finish(run);

  checkTimeAttackTrophies();
  EXPECT_EQ(getFlag(6010), 0);
  EXPECT_EQ(getFlag(6011), 0);
}

TEST_F(TimeAttackTest, BestTimeIdsOutsideTheSaveImageAreRefused) {
  g_saveData.bestTimes[40] = 7;
  setTimeAttackBestTime(41, 99);
  setTimeAttackBestTime(-1, 99);
  EXPECT_EQ(timeAttackBestTime(41), 0);
  EXPECT_EQ(timeAttackBestTime(40), 7);
  EXPECT_EQ(g_saveData.timeAttackId, 0);  // the field after the array is untouched
}

}  // namespace
}  // namespace Tavrin
