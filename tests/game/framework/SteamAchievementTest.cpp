/*
 * Drives the Steam achievement object through its holder and judges it by two outputs: the
 * captured debug text and the contents of achievements.txt in a scratch folder. After
 * steamStartup, statistics arrive on a callback run; an unlock made after that is written to the
 * file by the next run, or by the shutdown if no run comes between. An unlock made before the
 * statistics is kept pending, so it takes two runs to reach the file. Tests therefore often run
 * the callbacks once and clear the capture before the step they check. A last test follows the
 * same path from a save flag through the game's own holder.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/framework/GameState.h"
#include "game/framework/SaveData.h"
#include "game/framework/SteamAchievement.h"
#include "platform/kernel/DebugOutput.h"
#include "source/Core/Debug/LogBudget.h"
#include "tests/platform/steam/SteamTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/AchievementStoreWriter.h"

using namespace Tavrin;

namespace {

namespace steam = platform::steam;
using steamtest::fileExists;
using steamtest::readFile;
using steamtest::writeFile;

// The position in this table is the achievement index that the tests pass as a bare number: index
// 3 is TROPHY_DEATH_100, 22 is TROPHY_CAT. Reordering it breaks the record test and the meaning of
// those numbers.
const char* const kExpectedNames[28] = {
    "TROPHY_TIME_ATTACK_TOTAL_1",
    "TROPHY_DEFEAT_VIOLA",
    "TROPHY_BLOOD_MEMORY_ALL",
    "TROPHY_DEATH_100",
    "TROPHY_COLLECTION_COMPLETE",
    "TROPHY_TIME_ATTACK_TOTAL_2",
    "TROPHY_DEFEAT_BLAN",
    "TROPHY_BLOOD_MEMORY_10",
    "TROPHY_TIME_ATTACK_BLAN",
    "TROPHY_HIGHEST",
    "TROPHY_RESCUE_TAVRIN",
    "TROPHY_CLEAR_LAST_AREA",
    "TROPHY_AIR_RIDE",
    "TROPHY_CLEAR_CLOCK_TOWER",
    "TROPHY_CLEAR_LIBRARY",
    "TROPHY_RED_MOON",
    "TROPHY_DEATH_30",
    "TROPHY_TIME_ATTACK_TOTAL_3",
    "TROPHY_BLOOD_MEMORY_5",
    "TROPHY_TIME_ATTACK_LAST_AREA_2",
    "TROPHY_THROW_100",
    "TROPHY_THROW_DEATH",
    "TROPHY_CAT",
    "TROPHY_SHOOT_TAVRIN",
    "TROPHY_CLEAR_COURTYARD",
    "TROPHY_CLEAR_ARMORY",
    "TROPHY_CLEAR_JAIL",
    "TROPHY_DEATH_10",
};

// Printed once when the statistics arrive. kStored is the output of a store that carries one new
// achievement: one line for the store itself, then one for the achievement.
constexpr const char* kReceived = "Received stats and achievements from Steam\n";
constexpr const char* kStored = "Stored stats for Steam\nStored Achievement for Steam\n";

// A fresh folder with an empty store (so the client adds no notes to the debug output), the game's
// own holder, and the debug output captured.
class SteamAchievementTest : public testing::Test {
 protected:
  // Members are constructed before this body runs, so the scratch folder and the capture are
  // already in place when the empty store is written.
  SteamAchievementTest() {
    resetGameState();
    writeFile("achievements.txt", "DovkAchievements 1\n");
  }
  // Tests that shut the holder down themselves leave the pointer null and skip this call. The body
  // runs before the members are destroyed, so a store written by the shutdown still finds the
  // folder.
  ~SteamAchievementTest() override {
    if (holder.achievements != nullptr) steamShutdown(holder);
    resetGameState();
  }

  // Reads the store file, not the object's records. A name without an entry gives false, just like
  // a locked one, which is what an empty store answers for every name.
  bool storedAchieved(const std::string& name) {
    for (const steam::AchievementEntry& entry : steamtest::storedEntries()) {
      if (entry.apiName == name) return entry.achieved;
    }
    return false;
  }

  steamtest::ScopedStoreFolder folder;
  testsupport::DebugCapture capture;
  stcSteamHolder holder;
};

TEST_F(SteamAchievementTest, RecordsHoldTheTwentyEightApiNamesInIndexOrder) {
  steamStartup(holder);
  const clsSteamAchievement& object = *holder.achievements;
  ASSERT_EQ(object.recordCount(), 28);
  // No callback run has happened yet, so the API names are there from construction while the
  // display texts are empty and nothing counts as achieved.
  for (int i = 0; i < 28; ++i) {
    const stcSteamAchievementRecord& record = object.records()[i];
    EXPECT_EQ(record.index, i);
    EXPECT_STREQ(record.apiName, kExpectedNames[i]) << i;
    EXPECT_STREQ(record.name, "") << i;
    EXPECT_STREQ(record.description, "") << i;
    EXPECT_FALSE(record.achieved) << i;
  }
  EXPECT_EQ(object.gameId(), steam::kAppId);
  EXPECT_FALSE(object.statsReceived());
}

TEST_F(SteamAchievementTest, StartupAndShutdownFillAndClearTheHolder) {
  steamStartup(holder);
  EXPECT_EQ(holder.started, 1);
  EXPECT_EQ(holder.controllerStarted, 1);
  EXPECT_EQ(holder.shutDown, 0);
  ASSERT_NE(holder.achievements, nullptr);
  EXPECT_TRUE(steam::isRunning());
  EXPECT_EQ(steam::utils()->overlayNotificationPosition(), 1);  // top right

  clsSteamAchievement* const object = holder.achievements;
  steamStartup(holder);  // a second start keeps the object
  EXPECT_EQ(holder.achievements, object);

  steamShutdown(holder);
  EXPECT_EQ(holder.started, 0);
  EXPECT_EQ(holder.controllerStarted, 0);
  EXPECT_EQ(holder.shutDown, 1);
  EXPECT_EQ(holder.achievements, nullptr);
  EXPECT_FALSE(steam::isRunning());

  // The deleted object's handlers are gone: statistics delivered now reach nobody.
  ASSERT_TRUE(steam::init());
  // Steam has to be started again for this request, since the shutdown ended it. A handler still
  // registered would print the received line during the callback run, so empty output proves that
  // the handlers were removed.
  steam::userStats()->requestCurrentStats();
  steam::runCallbacks();
  EXPECT_EQ(capture.text(), "");
}

TEST_F(SteamAchievementTest, StatsArriveOnACallbackRunWithStatesAndDisplayTexts) {
  writeFile("achievements.txt", tools::writeAchievementStore({
                                    {"TROPHY_DEATH_100", true, "Never Give Up", "Retry 100 times."},
                                    {"TROPHY_CAT", false, "Cat", ""},
                                }));
  steamStartup(holder);
  clsSteamAchievement& object = *holder.achievements;
  EXPECT_FALSE(object.statsReceived());
  // Starting up asks for the statistics but prints nothing; the answer waits for a callback run.
  EXPECT_EQ(capture.text(), "");

  steamRunCallbacks(holder);
  EXPECT_EQ(capture.text(), kReceived);
  EXPECT_TRUE(object.statsReceived());
  const stcSteamAchievementRecord* records = object.records();
  EXPECT_TRUE(records[3].achieved);
  EXPECT_STREQ(records[3].name, "Never Give Up");
  EXPECT_STREQ(records[3].description, "Retry 100 times.");
  EXPECT_FALSE(records[22].achieved);
  EXPECT_STREQ(records[22].name, "Cat");
  EXPECT_STREQ(records[22].description, "TROPHY_CAT");  // the stand-in answers the API name
  // This achievement has no entry in the file, so its API name serves as its display name.
  EXPECT_STREQ(records[0].name, "TROPHY_TIME_ATTACK_TOTAL_1");
}

TEST_F(SteamAchievementTest, LongDisplayTextsAreCutToTheirBuffers) {
  // Texts of the store limits: 127 and 255 bytes fill the 128 and 256 byte buffers exactly.
  writeFile("achievements.txt",
            tools::writeAchievementStore({{"TROPHY_CAT", false, std::string(127, 'n'), std::string(255, 'd')}}));
  steamStartup(holder);
  steamRunCallbacks(holder);
  const stcSteamAchievementRecord& cat = holder.achievements->records()[22];
  // With the terminating null the texts take 127 + 1 = 128 and 255 + 1 = 256 bytes. A copy that
  // stopped one byte early would give 126 and 254 here.
  EXPECT_EQ(std::strlen(cat.name), 127u);
  EXPECT_EQ(std::strlen(cat.description), 255u);
}

TEST_F(SteamAchievementTest, UnlockAfterTheStatsStoresTheAchievementOnTheNextRun) {
  struct Case {
    int index;
    const char* apiName;
  };
  // Indexes 0 and 27 are the two ends of the table, 3 an ordinary one between them.
  for (const Case c :
       {Case{3, "TROPHY_DEATH_100"}, Case{0, "TROPHY_TIME_ATTACK_TOTAL_1"}, Case{27, "TROPHY_DEATH_10"}}) {
    steamStartup(holder);
    steamRunCallbacks(holder);
    capture.clear();
    holder.unlockSteamAchievement(c.index);
    EXPECT_FALSE(storedAchieved(c.apiName)) << c.apiName;  // stored by the callback run
    steamRunCallbacks(holder);
    EXPECT_TRUE(storedAchieved(c.apiName)) << c.apiName;
    EXPECT_EQ(capture.text(), kStored) << c.apiName;
    steamShutdown(holder);
    // Emptied after the shutdown, so the next round's client starts without the achievement stored
    // in this one.
    writeFile("achievements.txt", "DovkAchievements 1\n");
  }
}

// A store asked for through a log bound (a script's: its flags may be set, cleared and set again on
// every frame) is said under that bound at the callback run that writes it, frames later: past its
// room the lines are held back and counted. Stores the game asks for itself pass no bound.
TEST_F(SteamAchievementTest, AStoresLinesPassTheBoundOfWhoeverAskedForIt) {
  steamStartup(holder);
  steamRunCallbacks(holder);
  capture.clear();
  auto bound = std::make_shared<Dovk::Core::CLogBudget>(100, 0, 64);
  for (int round = 0; round < 20; ++round) {
    // The gate shares ownership with bound and is in place just for the unlock. It is taken off
    // before the callback run, so the lines can be held back there only if the store request
    // remembered the bound it was made under.
    platform::DebugOutputGate* const before =
        platform::setThreadDebugOutputGate(std::shared_ptr<platform::DebugOutputGate>(bound, bound.get()));
    // The indexes cycle through 0, 1 and 2, so new achievements come in the first three rounds,
    // while each of the 20 rounds asks for a store. That makes 20 + 3 = 23 lines: one is printed
    // and 22 are held.
    holder.unlockSteamAchievement(round % 3);
    platform::setThreadDebugOutputGate(before);
    steamRunCallbacks(holder);
  }
  EXPECT_EQ(capture.text(), "Stored stats for Steam\n");
  EXPECT_EQ(bound->heldLines(), 22u) << "nineteen more stores and the three achievements stored";
  // Asked for without a gate, so both lines appear although the bound is used up. Index 5 was not
  // unlocked in the loop, which is why an achievement line follows the store line.
  holder.unlockSteamAchievement(5);
  steamRunCallbacks(holder);
  EXPECT_EQ(capture.text(), "Stored stats for Steam\n" + std::string(kStored));
}

TEST_F(SteamAchievementTest, IndexesWithoutARecordDoNothing) {
  steamStartup(holder);
  steamRunCallbacks(holder);
  capture.clear();
  // Valid indexes run from 0 to 27, so -1 and 28 are the nearest misses on either side. The others
  // lie far outside, where an unchecked array access would leave the table.
  for (int index : {-1, -6001, 28, 98, 1 << 30}) holder.unlockSteamAchievement(index);
  steamRunCallbacks(holder);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(readFile("achievements.txt"), "DovkAchievements 1\n");
}

TEST_F(SteamAchievementTest, UnlockWithoutTheObjectDoesNothing) {
  holder.unlockSteamAchievement(3);  // before start-up
  EXPECT_EQ(holder.achievements, nullptr);
  steamRunCallbacks(holder);  // no object: no callback run
  EXPECT_EQ(capture.text(), "");
}

TEST_F(SteamAchievementTest, AchievementEarnedBeforeTheStatsIsSentOnceTheyArrive) {
  steamStartup(holder);
  holder.unlockSteamAchievement(3);
  holder.unlockSteamAchievement(22);
  EXPECT_TRUE(holder.achievements->isPending(3));

  steamRunCallbacks(holder);  // the statistics arrive; the kept achievements are sent
  // This run hands the kept achievements on but does not write them yet, hence no stored line and
  // no entry in the file.
  EXPECT_EQ(capture.text(), kReceived);
  EXPECT_FALSE(holder.achievements->isPending(3));
  EXPECT_FALSE(storedAchieved("TROPHY_DEATH_100"));

  steamRunCallbacks(holder);  // and stored
  // Both achievements go out in a single store: one statistics line, then one line for each of
  // them.
  EXPECT_EQ(capture.text(), std::string(kReceived) +
                                "Stored stats for Steam\nStored Achievement for Steam\nStored Achievement for Steam\n");
  EXPECT_TRUE(storedAchieved("TROPHY_DEATH_100"));
  EXPECT_TRUE(storedAchieved("TROPHY_CAT"));
}

TEST_F(SteamAchievementTest, ANewClientReadsTheStoredAchievementsBack) {
  steamStartup(holder);
  steamRunCallbacks(holder);
  holder.unlockSteamAchievement(20);
  steamRunCallbacks(holder);
  steamShutdown(holder);

  stcSteamHolder next;
  steamStartup(next);
  steamRunCallbacks(next);
  EXPECT_TRUE(next.achievements->records()[20].achieved);
  // The neighbouring index stays locked, so the client read back the one stored entry and did not
  // mark records at large.
  EXPECT_FALSE(next.achievements->records()[21].achieved);
  steamShutdown(next);
}

TEST_F(SteamAchievementTest, ShutdownRightAfterAnUnlockStillStoresIt) {
  steamStartup(holder);
  steamRunCallbacks(holder);
  holder.unlockSteamAchievement(15);
  // No callback run comes between the unlock and this call, so the shutdown itself has to write
  // the waiting store.
  steamShutdown(holder);
  EXPECT_TRUE(storedAchieved("TROPHY_RED_MOON"));
}

TEST_F(SteamAchievementTest, CallbacksReportFailuresAndIgnoreOtherGames) {
  steamStartup(holder);
  clsSteamAchievement& object = *holder.achievements;
  // Any id other than the game's own will do; the handlers compare it and drop the event without
  // output.
  const std::uint64_t other = steam::kAppId + 1;
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* output;
  };
  // The handlers are called directly, without a callback run, so foreign ids and chosen result
  // codes can be fed in. A failure line ends with the code it was given: kResultFail prints 2, and
  // the 3 is passed through as it is.
  const std::vector<Case> cases = {
      {"stats of another game",
       [&] {
         object.onUserStatsReceived({other, steam::kResultOk});
       },
       ""},
      {"stats failed",
       [&] {
         object.onUserStatsReceived({steam::kAppId, steam::kResultFail});
       },
       "RequestStats - failed, 2\n"},
      {"stats failed, other code",
       [&] {
         object.onUserStatsReceived({steam::kAppId, 3});
       },
       "RequestStats - failed, 3\n"},
      {"stored of another game",
       [&] {
         object.onUserStatsStored({other, steam::kResultOk});
       },
       ""},
      {"stored",
       [&] {
         object.onUserStatsStored({steam::kAppId, steam::kResultOk});
       },
       "Stored stats for Steam\n"},
      {"store failed",
       [&] {
         object.onUserStatsStored({steam::kAppId, steam::kResultFail});
       },
       "StatsStored - failed, 2\n"},
      {"achievement of another game",
       [&] {
         object.onAchievementStored({other, "TROPHY_CAT"});
       },
       ""},
      {"achievement",
       [&] {
         object.onAchievementStored({steam::kAppId, "TROPHY_CAT"});
       },
       "Stored Achievement for Steam\n"},
  };
  for (const Case& c : cases) {
    capture.clear();
    c.call();
    EXPECT_EQ(capture.text(), c.output) << c.what;
  }
  EXPECT_FALSE(object.statsReceived());  // neither the foreign nor the failed statistics count
  // As no valid statistics were accepted, the unlock is kept pending instead of being sent.
  holder.unlockSteamAchievement(3);
  EXPECT_TRUE(object.isPending(3));
}

TEST_F(SteamAchievementTest, AFailedStoreIsReportedAndThePreviousFileKept) {
  steamStartup(holder);
  steamRunCallbacks(holder);
  capture.clear();
  // Armed after the statistics have arrived, so the failing write is the one for the store.
  steamtest::failFileCalls(platform::EFileOp::kWrite, ENOSPC);
  holder.unlockSteamAchievement(9);
  steamRunCallbacks(holder);
  // Only the end of the output is compared, which leaves room for other lines ahead of the failure
  // report.
  EXPECT_THAT(capture.text(), testing::EndsWith("StatsStored - failed, 2\n"));
  EXPECT_EQ(readFile("achievements.txt"), "DovkAchievements 1\n");
  // The half-written temporary file is gone too, and the old store above is unchanged, so a failed
  // write costs nothing that was already saved.
  EXPECT_FALSE(fileExists("achievements.txt.tmp"));
}

TEST_F(SteamAchievementTest, WithoutSteamTheGameRunsOnAndReportsNothing) {
  steam::failInitForTesting(true);
  steamStartup(holder);
  EXPECT_EQ(holder.started, 0);
  EXPECT_EQ(holder.controllerStarted, 0);
  // The object exists even without Steam, with game id 0, so the calls below go through it and not
  // past a null holder entry.
  ASSERT_NE(holder.achievements, nullptr);
  EXPECT_EQ(holder.achievements->gameId(), 0u);
  EXPECT_EQ(capture.text(), "Steam could not be started; achievements are not reported\n");

  holder.unlockSteamAchievement(3);
  steamRunCallbacks(holder);
  steamShutdown(holder);
  // The shutdown is recorded although started was never set to 1.
  EXPECT_EQ(holder.shutDown, 1);
  EXPECT_EQ(holder.achievements, nullptr);
  EXPECT_EQ(readFile("achievements.txt"), "DovkAchievements 1\n");
}

TEST(SteamHolder, TheGameHolderStartsEmpty) {
  resetGameState();  // as the process starts
  stcSteamHolder& holder = getSteamAchievements();
  EXPECT_EQ(&holder, &getSteamAchievements());
  EXPECT_EQ(holder.started, 0);
  EXPECT_EQ(holder.controllerStarted, 0);
  EXPECT_EQ(holder.shutDown, 0);
  EXPECT_EQ(holder.achievements, nullptr);
}

TEST_F(SteamAchievementTest, SettingAnAchievementFlagUnlocksItThroughTheHolder) {
  // Clears the save flags first, so that setting the flag below is a real change.
  resetSaveData();
  stcSteamHolder& gameHolder = getSteamAchievements();
  steamStartup(gameHolder);
  steamRunCallbacks(gameHolder);  // the stats arrive
  // Achievement flags start at 6001, so flag 6005 unlocks index 6005 - 6001 = 4,
  // TROPHY_COLLECTION_COMPLETE. The call goes to the game's holder, which the fixture does not
  // shut down; the test does that itself.
  setFlag(6001 + 4, 1);
  steamRunCallbacks(gameHolder);  // the store is written
  steamShutdown(gameHolder);
  std::vector<steam::AchievementEntry> entries;
  std::string error;
  ASSERT_EQ(steam::loadAchievementStore("achievements.txt", entries, error), steam::StoreLoadResult::Loaded);
  // The store began empty, so a single entry shows that the flag unlocked its own achievement and
  // no other.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].apiName, "TROPHY_COLLECTION_COMPLETE");
  EXPECT_TRUE(entries[0].achieved);
}

}  // namespace
