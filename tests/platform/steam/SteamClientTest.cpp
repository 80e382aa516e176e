/*
 * Drives the Steam client of the platform layer through a whole life: start, request of the
 * statistics, achievements set and stored, callback runs, shutdown and restart. Requests and
 * stores are only queued by their calls; the next callback run carries them out, reads or writes
 * achievements.txt and delivers the results to the registered handlers. The tests therefore look
 * at the log and the file both before and after a run. Failing file calls, damaged files and full
 * stores show what the client keeps, what it reports and what it retries.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/steam/SteamClient.h"
#include "tests/platform/steam/SteamTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/AchievementStoreWriter.h"

namespace {

namespace steam = platform::steam;
using steamtest::fileExists;
using steamtest::readFile;
using steamtest::writeFile;
using testing::HasSubstr;

// Everything the client delivers, in order, as short texts ("1101 480 1", "1103 480 TROPHY_CAT").
class CallbackLog {
 public:
  // The handlers capture this object, so a log has to stay where it was built for as long as they
  // are registered. Build it before the run whose messages it should see.
  CallbackLog() {
    handles_.push_back(steam::registerCallback<steam::UserStatsReceived>([this](const steam::UserStatsReceived& m) {
      seen.push_back("1101 " + std::to_string(m.gameId) + " " + std::to_string(m.result));
    }));
    handles_.push_back(steam::registerCallback<steam::UserStatsStored>([this](const steam::UserStatsStored& m) {
      seen.push_back("1102 " + std::to_string(m.gameId) + " " + std::to_string(m.result));
    }));
    handles_.push_back(
        steam::registerCallback<steam::UserAchievementStored>([this](const steam::UserAchievementStored& m) {
          seen.push_back("1103 " + std::to_string(m.gameId) + " " + m.achievementName);
        }));
  }
  ~CallbackLog() {
    // Without this a later callback run would call handlers that point to a destroyed log.
    for (steam::CallbackHandle handle : handles_) steam::unregisterCallback(handle);
  }
  // Hands over what has been seen and leaves the log empty, so each expectation covers only the
  // messages since the take before it.
  std::vector<std::string> take() { return std::exchange(seen, {}); }
  std::vector<std::string> seen;

 private:
  std::vector<steam::CallbackHandle> handles_;
};

// Starts the client and lets the statistics arrive.
void startWithStats(CallbackLog& log) {
  // The assertions end only this helper when they fail, and they need a function that returns
  // void.
  ASSERT_TRUE(steam::init());
  ASSERT_TRUE(steam::userStats()->requestCurrentStats());
  steam::runCallbacks();
  // Checks that the statistics were the only message, and also clears it, so the tests that call
  // this start from an empty log. 480 is the app id and 1 the result for success.
  ASSERT_EQ(log.take(), std::vector<std::string>{"1101 480 1"});
}

// The call must succeed even for a name the store does not hold, which then counts as not
// achieved. It fails for an invalid name or before the statistics have arrived, so use this only
// after they have.
bool achievedInClient(const std::string& name) {
  bool achieved = false;
  EXPECT_TRUE(steam::userStats()->getAchievement(name, achieved));
  return achieved;
}

TEST(SteamClient, InterfacesExistOnlyWhileTheClientRuns) {
  steamtest::ScopedStoreFolder folder;
  EXPECT_EQ(steam::utils(), nullptr);
  EXPECT_EQ(steam::userStats(), nullptr);
  ASSERT_TRUE(steam::init());
  ASSERT_NE(steam::utils(), nullptr);
  ASSERT_NE(steam::user(), nullptr);
  ASSERT_NE(steam::userStats(), nullptr);
  ASSERT_NE(steam::controller(), nullptr);
  EXPECT_EQ(steam::utils()->appId(), 480u);
  EXPECT_TRUE(steam::user()->loggedOn());
  steam::shutdown();
  EXPECT_EQ(steam::controller(), nullptr);

  // The client was shut down just before, so a start that fails must leave it as it is when
  // stopped: not running and without interfaces.
  steam::failInitForTesting(true);
  EXPECT_FALSE(steam::init());
  EXPECT_FALSE(steam::isRunning());
  EXPECT_EQ(steam::userStats(), nullptr);
}

TEST(SteamClient, StatsArriveOnTheFirstRunAfterTheRequest) {
  steamtest::ScopedStoreFolder folder;
  writeFile("achievements.txt", tools::writeAchievementStore({{"TROPHY_CAT", true, "", ""}}));
  CallbackLog log;
  ASSERT_TRUE(steam::init());
  steam::runCallbacks();  // nothing asked yet
  EXPECT_TRUE(log.take().empty());

  ASSERT_TRUE(steam::userStats()->requestCurrentStats());
  bool achieved = false;
  // Between the request and the run the client knows no achievements yet. Reading, setting and
  // storing all fail, and a display attribute is empty instead of falling back to the API name.
  EXPECT_FALSE(steam::userStats()->getAchievement("TROPHY_CAT", achieved));  // still on its way
  EXPECT_FALSE(steam::userStats()->setAchievement("TROPHY_CAT"));
  EXPECT_FALSE(steam::userStats()->storeStats());
  EXPECT_EQ(steam::userStats()->getAchievementDisplayAttribute("TROPHY_CAT", "name"), "");
  EXPECT_TRUE(log.take().empty());

  steam::runCallbacks();
  EXPECT_EQ(log.take(), std::vector<std::string>{"1101 480 1"});
  EXPECT_TRUE(achievedInClient("TROPHY_CAT"));
  // Not in the file, but a valid name: the query succeeds and answers false.
  EXPECT_FALSE(achievedInClient("TROPHY_HIGHEST"));
  steam::runCallbacks();
  EXPECT_TRUE(log.take().empty());  // delivered once
}

TEST(SteamClient, StoredAchievementsReachTheFileOnTheRunAndANewClientReadsThem) {
  steamtest::ScopedStoreFolder folder;
  CallbackLog log;
  startWithStats(log);
  ASSERT_TRUE(steam::userStats()->setAchievement("TROPHY_DEATH_100"));
  ASSERT_TRUE(steam::userStats()->storeStats());
  EXPECT_FALSE(fileExists("achievements.txt"));  // the store waits for the callback run

  steam::runCallbacks();
  // The result of the store comes first, then one message for each achievement that is new in it.
  EXPECT_EQ(log.take(), (std::vector<std::string>{"1102 480 1", "1103 480 TROPHY_DEATH_100"}));
  EXPECT_EQ(readFile("achievements.txt"), "DovkAchievements 1\nTROPHY_DEATH_100\t1\t\t\n");

  // Setting it again stores the statistics but reports no newly stored achievement.
  ASSERT_TRUE(steam::userStats()->setAchievement("TROPHY_DEATH_100"));
  ASSERT_TRUE(steam::userStats()->storeStats());
  steam::runCallbacks();
  EXPECT_EQ(log.take(), std::vector<std::string>{"1102 480 1"});

  steam::shutdown();
  // The log was registered before the shutdown and still receives the message of the new start, so
  // handlers outlive the client. The achievement can now come only from the file.
  startWithStats(log);
  EXPECT_TRUE(achievedInClient("TROPHY_DEATH_100"));
  EXPECT_FALSE(achievedInClient("TROPHY_DEATH_30"));
}

TEST(SteamClient, InvalidApiNamesAreRefusedAndNeverWritten) {
  steamtest::ScopedStoreFolder folder;
  CallbackLog log;
  startWithStats(log);
  for (const std::string& name :
       {std::string(""), std::string("TAB\tNAME"), std::string("LINE\nFEED"), std::string(128, 'A')}) {
    // A tab would split the name into two fields and a line feed would split its line, so the file
    // could not be read back. The length limit is the parser's: 128 bytes is one too many.
    EXPECT_FALSE(steam::userStats()->setAchievement(name));
    bool achieved = false;
    EXPECT_FALSE(steam::userStats()->getAchievement(name, achieved));
  }
  ASSERT_TRUE(steam::userStats()->storeStats());
  steam::runCallbacks();
  // A store without any entries is still written, as the header alone.
  EXPECT_EQ(readFile("achievements.txt"), "DovkAchievements 1\n");
}

TEST(SteamClient, AFullStoreRefusesNewNamesButKeepsItsOwn) {
  steamtest::ScopedStoreFolder folder;
  std::vector<tools::AchievementLine> lines;
  // Fills the store to its limit of 1024 with A0 to A1023, none of them achieved.
  for (int i = 0; i < 1024; ++i) lines.push_back({"A" + std::to_string(i), false, "", ""});
  writeFile("achievements.txt", tools::writeAchievementStore(lines));
  CallbackLog log;
  startWithStats(log);
  EXPECT_FALSE(steam::userStats()->setAchievement("TROPHY_CAT"));
  // Changing an entry that is already there needs no new place, so the limit does not stop it.
  EXPECT_TRUE(steam::userStats()->setAchievement("A1023"));
  ASSERT_TRUE(steam::userStats()->storeStats());
  steam::runCallbacks();
  const std::vector<steam::AchievementEntry> stored = steamtest::storedEntries();
  // The count is unchanged: the refused name did not get in and no entry was pushed out for it.
  ASSERT_EQ(stored.size(), 1024u);
  EXPECT_TRUE(achievedInClient("A1023"));
}

TEST(SteamClient, DisplayAttributesComeFromTheStoreOrAreTheApiName) {
  steamtest::ScopedStoreFolder folder;
  writeFile("achievements.txt", tools::writeAchievementStore({{"TROPHY_CAT", false, "Cat Lover", "Find the cat."}}));
  CallbackLog log;
  startWithStats(log);
  steam::UserStats& stats = *steam::userStats();
  EXPECT_EQ(stats.getAchievementDisplayAttribute("TROPHY_CAT", "name"), "Cat Lover");
  EXPECT_EQ(stats.getAchievementDisplayAttribute("TROPHY_CAT", "desc"), "Find the cat.");
  // Besides the two texts, "hidden" answers "0" and "icon" an empty string.
  EXPECT_EQ(stats.getAchievementDisplayAttribute("TROPHY_CAT", "hidden"), "0");
  EXPECT_EQ(stats.getAchievementDisplayAttribute("TROPHY_CAT", "icon"), "");
  // For a name the store does not hold, both the name and the description fall back to the API
  // name.
  EXPECT_EQ(stats.getAchievementDisplayAttribute("TROPHY_HIGHEST", "name"), "TROPHY_HIGHEST");
  EXPECT_EQ(stats.getAchievementDisplayAttribute("TROPHY_HIGHEST", "desc"), "TROPHY_HIGHEST");

  // Display texts read from the file are written back with the store.
  ASSERT_TRUE(stats.setAchievement("TROPHY_CAT"));
  ASSERT_TRUE(stats.storeStats());
  steam::runCallbacks();
  // Only the state went from 0 to 1.
  EXPECT_EQ(readFile("achievements.txt"), "DovkAchievements 1\nTROPHY_CAT\t1\tCat Lover\tFind the cat.\n");
}

TEST(SteamClient, MissingStoreStartsEmptyWithANote) {
  steamtest::ScopedStoreFolder folder;
  // Has to exist before the start, because the note is written while the statistics are being
  // loaded.
  testsupport::DebugCapture capture;
  CallbackLog log;
  startWithStats(log);
  EXPECT_EQ(capture.text(), "achievement store \"achievements.txt\" not found; the achievements start empty\n");
  EXPECT_FALSE(achievedInClient("TROPHY_CAT"));
}

TEST(SteamClient, DamagedStoreStartsEmptyAndIsKeptAsideWhenReplaced) {
  steamtest::ScopedStoreFolder folder;
  const std::string damaged = "DovkAchievements 1\nTROPHY_CAT\t1\t\t\nTROPHY_HIGHEST\t7\t\t\n";
  writeFile("achievements.txt", damaged);
  testsupport::DebugCapture capture;
  CallbackLog log;
  startWithStats(log);  // the statistics still arrive, empty
  EXPECT_EQ(capture.text(),
            "achievement store \"achievements.txt\" is damaged (line 3: the state is neither 0 nor 1); the "
            "achievements start empty and the file is kept as \"achievements.txt.damaged\" at the next store\n");
  // The valid line before the damage is not used either: a damaged file contributes no entries.
  EXPECT_FALSE(achievedInClient("TROPHY_CAT"));
  EXPECT_EQ(readFile("achievements.txt"), damaged);  // untouched until something is stored

  ASSERT_TRUE(steam::userStats()->setAchievement("TROPHY_RED_MOON"));
  ASSERT_TRUE(steam::userStats()->storeStats());
  steam::runCallbacks();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"1102 480 1", "1103 480 TROPHY_RED_MOON"}));
  EXPECT_EQ(readFile("achievements.txt.damaged"), damaged);
  // The new store holds just what was set since the start; TROPHY_CAT survives only in the copy
  // kept aside.
  EXPECT_EQ(readFile("achievements.txt"), "DovkAchievements 1\nTROPHY_RED_MOON\t1\t\t\n");

  // Only the damaged file is kept aside, and only once.
  writeFile("achievements.txt.damaged", "older copy");
  ASSERT_TRUE(steam::userStats()->setAchievement("TROPHY_CAT"));
  ASSERT_TRUE(steam::userStats()->storeStats());
  steam::runCallbacks();
  EXPECT_EQ(readFile("achievements.txt.damaged"), "older copy");
}

TEST(SteamClient, EachDamagedStoreIsKeptAsideUnderANameOfItsOwn) {
  steamtest::ScopedStoreFolder folder;
  const char* const asideNames[] = {"achievements.txt.damaged", "achievements.txt.damaged.1",
                                    "achievements.txt.damaged.2"};
  // The folder stays the same over the runs, so each one finds the copies of those before it: run
  // 0 takes the plain name, run 1 the suffix .1 and run 2 the suffix .2.
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const std::string damaged = "DovkAchievements 1\nRUN_" + std::to_string(run) + "\t7\t\t\n";
    writeFile("achievements.txt", damaged);
    testsupport::DebugCapture capture;
    CallbackLog log;
    startWithStats(log);
    // The name is settled when the file is loaded, before anything has been stored.
    EXPECT_THAT(capture.text(), HasSubstr(std::string("the file is kept as \"") + asideNames[run] + "\""));
    ASSERT_TRUE(steam::userStats()->setAchievement("TROPHY_CAT"));
    ASSERT_TRUE(steam::userStats()->storeStats());
    steam::runCallbacks();
    // The client must stop here so that the next round starts anew and reads the next damaged
    // file.
    steam::shutdown();
    EXPECT_EQ(readFile(asideNames[run]), damaged);
  }
  // The earlier copies are still there, each as it was.
  for (int run = 0; run < 3; ++run) {
    EXPECT_EQ(readFile(asideNames[run]), "DovkAchievements 1\nRUN_" + std::to_string(run) + "\t7\t\t\n");
  }
  EXPECT_EQ(readFile("achievements.txt"), "DovkAchievements 1\nTROPHY_CAT\t1\t\t\n");
}

TEST(SteamClient, FailedWriteKeepsThePreviousStoreAndReportsFailure) {
  steamtest::ScopedStoreFolder folder;
  const std::string before = tools::writeAchievementStore({{"TROPHY_CAT", true, "", ""}});
  writeFile("achievements.txt", before);
  CallbackLog log;
  startWithStats(log);
  testsupport::DebugCapture capture;
  ASSERT_TRUE(steam::userStats()->setAchievement("TROPHY_HIGHEST"));
  ASSERT_TRUE(steam::userStats()->storeStats());
  // The store is only queued so far, so a failure set now still meets its write in the run below.
  steamtest::failFileCalls(platform::EFileOp::kSync, EIO);
  steam::runCallbacks();
  // Result 2 reports the failure, and no achievement is announced as stored.
  EXPECT_EQ(log.take(), std::vector<std::string>{"1102 480 2"});
  EXPECT_THAT(capture.text(), HasSubstr("achievement store \"achievements.txt\" not written (flushing failed: "));
  EXPECT_EQ(readFile("achievements.txt"), before);
  // A failed flush leaves no temporary file next to the untouched store.
  EXPECT_FALSE(fileExists("achievements.txt.tmp"));

  // The next store writes what the failed one could not, and reports it then.
  steamtest::stopFailingFileCalls();
  // Nothing is set again here: the client still holds TROPHY_HIGHEST as achieved but not yet
  // reported.
  ASSERT_TRUE(steam::userStats()->storeStats());
  steam::runCallbacks();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"1102 480 1", "1103 480 TROPHY_HIGHEST"}));
  EXPECT_EQ(readFile("achievements.txt"), "DovkAchievements 1\nTROPHY_CAT\t1\t\t\nTROPHY_HIGHEST\t1\t\t\n");
}

TEST(SteamClient, ShutdownWritesAStoreThatHasNotRunYet) {
  struct Case {
    const char* what;
    bool failFirstWrite;
  };
  // In the first case no callback run follows the store, so the shutdown is the first to write it.
  // In the second a run has tried and failed at the rename, and the shutdown has to try again.
  for (const Case c : {Case{"queued store", false}, Case{"failed store", true}}) {
    steamtest::ScopedStoreFolder folder;
    CallbackLog log;
    startWithStats(log);
    ASSERT_TRUE(steam::userStats()->setAchievement("TROPHY_CAT"));
    ASSERT_TRUE(steam::userStats()->storeStats());
    if (c.failFirstWrite) {
      steamtest::failFileCalls(platform::EFileOp::kRename, EXDEV);
      steam::runCallbacks();
      steamtest::stopFailingFileCalls();
    }
    // Drops what the failed run reported, so that the check after the shutdown sees only what came
    // later.
    log.take();
    steam::shutdown();
    EXPECT_TRUE(log.take().empty()) << c.what;  // no callbacks after the client stopped
    EXPECT_EQ(readFile("achievements.txt"), "DovkAchievements 1\nTROPHY_CAT\t1\t\t\n") << c.what;
  }
}

TEST(SteamClient, SetWithoutStoreIsNotWritten) {
  steamtest::ScopedStoreFolder folder;
  CallbackLog log;
  startWithStats(log);
  ASSERT_TRUE(steam::userStats()->setAchievement("TROPHY_CAT"));
  // Neither the run nor the shutdown writes the change, because only storeStats queues a write.
  steam::runCallbacks();
  steam::shutdown();
  EXPECT_FALSE(fileExists("achievements.txt"));
}

TEST(SteamClient, HandlersRunOnlyWhileRegistered) {
  steamtest::ScopedStoreFolder folder;
  std::vector<std::string> calls;
  // The first handler reads this variable when it is called, not when it is registered, so it sees
  // the handle assigned further down. Handle 0 stands for none.
  steam::CallbackHandle second = 0;
  const steam::CallbackHandle first =
      steam::registerCallback<steam::UserStatsReceived>([&](const steam::UserStatsReceived&) {
        calls.push_back("first");
        steam::unregisterCallback(second);  // a handler may drop another before its turn
      });
  second = steam::registerCallback<steam::UserStatsReceived>(
      [&](const steam::UserStatsReceived&) { calls.push_back("second"); });
  const steam::CallbackHandle stored = steam::registerCallback<steam::UserStatsStored>(
      [&](const steam::UserStatsStored&) { calls.push_back("stored"); });
  EXPECT_NE(first, 0u);
  EXPECT_TRUE(steam::isCallbackRegistered(second));

  ASSERT_TRUE(steam::init());
  steam::userStats()->requestCurrentStats();
  steam::runCallbacks();
  EXPECT_EQ(calls, std::vector<std::string>{"first"});  // only 1101 handlers, and not the dropped one
  EXPECT_FALSE(steam::isCallbackRegistered(second));

  steam::unregisterCallback(first);
  steam::unregisterCallback(0);  // nothing
  // The statistics are asked for once more, now with no handler left for them, so the list of
  // calls must not grow.
  steam::userStats()->requestCurrentStats();
  steam::runCallbacks();
  EXPECT_EQ(calls, std::vector<std::string>{"first"});
  // This handler refers to the local list of calls and must not outlive it; the other two are
  // already gone.
  steam::unregisterCallback(stored);
}

TEST(SteamClient, WorkQueuedByAHandlerWaitsForTheNextRun) {
  steamtest::ScopedStoreFolder folder;
  CallbackLog log;
  const steam::CallbackHandle sender =
      steam::registerCallback<steam::UserStatsReceived>([](const steam::UserStatsReceived&) {
        steam::userStats()->setAchievement("TROPHY_CAT");
        steam::userStats()->storeStats();
      });
  // The sender queues its store while this run delivers the statistics. The helper expects that
  // one message alone, so a store carried out in the same run would fail there.
  startWithStats(log);
  EXPECT_FALSE(fileExists("achievements.txt"));
  steam::runCallbacks();
  EXPECT_EQ(log.take(), (std::vector<std::string>{"1102 480 1", "1103 480 TROPHY_CAT"}));
  EXPECT_TRUE(fileExists("achievements.txt"));
  steam::unregisterCallback(sender);
}

TEST(SteamClient, OverlayPositionStartsBottomRight) {
  steamtest::ScopedStoreFolder folder;
  ASSERT_TRUE(steam::init());
  EXPECT_EQ(steam::utils()->overlayNotificationPosition(), 3);
  steam::utils()->setOverlayNotificationPosition(1);
  EXPECT_EQ(steam::utils()->overlayNotificationPosition(), 1);
  steam::shutdown();
  ASSERT_TRUE(steam::init());
  // The position set before the shutdown is not carried over; a new start returns it to 3.
  EXPECT_EQ(steam::utils()->overlayNotificationPosition(), 3);
}

}  // namespace
