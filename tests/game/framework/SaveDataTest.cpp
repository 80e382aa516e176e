#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/SaveDataQueue.h"
#include "game/framework/Settings.h"
#include "platform/kernel/DebugOutput.h"
#include "platform/kernel/File.h"
#include "source/Core/Debug/LogBudget.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/SaveDataWriter.h"

using namespace Tavrin;

namespace {

namespace fs = std::filesystem;
using frameworktest::FakeIndicator;

// Every byte of the image different from its neighbours, so that any misplaced field shows.
void fillPattern(stcSaveData& image) {
  auto* bytes = reinterpret_cast<std::uint8_t*>(&image);
  for (std::size_t i = 0; i < sizeof image; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  // The fields a load holds to their ranges get values inside them, each its own.
  image.continueStage = 305;
  image.savePointStage = 304;
  image.continueEntry = 3;
  image.restart[0] = {123.5f, -45.25f, 7.0f, 1.0f};
  image.restart[1] = {-9.75f, 1000.0f, -3.0f, 1.0f};
  for (int id = 0; id <= kTimeAttackIdLast; ++id) image.bestTimes[id] = id * 1009 + 7;
  image.timeAttackId = 12;
  image.timeAttackTimer = 4321;
}

std::vector<std::uint8_t> bytesOf(const stcSaveData& image) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&image);
  return {bytes, bytes + sizeof image};
}

struct SaveDataFixture : testing::Test {
  SaveDataFixture() { frameworktest::resetFrameworkGlobals(); }
  ~SaveDataFixture() override { frameworktest::resetFrameworkGlobals(); }
};

TEST_F(SaveDataFixture, TheRecordHasTheFileLayoutFieldForField) {
  auto image = std::make_unique<stcSaveData>();
  fillPattern(*image);
  std::memset(image->padding0, 0, sizeof image->padding0);
  std::memset(image->padding1, 0, sizeof image->padding1);
  // The writer places every field by its file offset, without the record.
  EXPECT_EQ(tools::encodeSaveImage(*image), bytesOf(*image));
}

TEST_F(SaveDataFixture, TheFullResetSetsEveryResetValueAndKeepsTheCarriedFields) {
  fillPattern(g_saveData);
  const auto before = std::make_unique<stcSaveData>(g_saveData);
  resetSaveData();
  for (int id : {0, 151, 99999}) EXPECT_EQ(g_saveData.flags[id], 0);
  EXPECT_EQ(g_saveData.continueStage, 101);
  EXPECT_EQ(g_saveData.savePointStage, 101);
  EXPECT_EQ(g_saveData.continueEntry, 0);
  EXPECT_EQ(g_saveData.savePoint, 0);
  EXPECT_EQ(g_saveData.girlColorState, 1);
  EXPECT_EQ(g_saveData.areaTitle, -1);
  EXPECT_EQ(g_saveData.bgmVolume, 3);
  EXPECT_EQ(g_saveData.seVolume, 3);
  EXPECT_EQ(g_saveData.menuValue, 0);
  EXPECT_EQ(g_saveData.retryCount, 0);
  for (int id = 1; id <= 40; ++id) EXPECT_EQ(g_saveData.bestTimes[id], 0);
  EXPECT_EQ(g_saveData.bestTimes[0], before->bestTimes[0]);
  EXPECT_EQ(g_saveData.timeAttackId, 0);
  EXPECT_EQ(g_saveData.timeAttackTimer, 0);
  EXPECT_EQ(g_saveData.throwCount, 0);
  EXPECT_EQ(std::memcmp(g_saveData.carried0, before->carried0, sizeof g_saveData.carried0), 0);
  EXPECT_EQ(std::memcmp(g_saveData.carried1, before->carried1, sizeof g_saveData.carried1), 0);
  EXPECT_EQ(std::memcmp(g_saveData.carried2, before->carried2, sizeof g_saveData.carried2), 0);
  EXPECT_EQ(std::memcmp(g_saveData.restart, before->restart, sizeof g_saveData.restart), 0);
}

TEST_F(SaveDataFixture, Flag151ReadsSetUntilFlag445IsSet) {
  EXPECT_EQ(getFlag(151), 1);
  setFlag(151, 0);
  EXPECT_EQ(g_saveData.flags[151], 1);  // stored as 1 while 445 is clear
  g_saveData.flags[151] = 0;
  setFlag(445, 1);
  EXPECT_EQ(getFlag(151), 0);
  setFlag(151, 1);
  EXPECT_EQ(getFlag(151), 1);
  setFlag(151, 0);
  EXPECT_EQ(getFlag(151), 0);
}

struct FlagHooks {
  FlagHooks() {
    g_frameworkHooks.collectionKind = [](int id) { return id == 12 || id == 305 ? 2 : 1; };
    g_frameworkHooks.collectionIds = [this] { return collectionIds; };
    g_frameworkHooks.showCollectionNotice = [this](int item, int frames) {
      notices.push_back(item);
      noticeFrames = frames;
    };
    g_frameworkHooks.checkTimeAttackTrophies = [this] { ++trophyChecks; };
    g_frameworkHooks.unlockSteamAchievement = [this](int index) { unlocks.push_back(index); };
  }
  std::vector<int> collectionIds{1, 12, 305, 306};
  std::vector<int> notices;
  int noticeFrames = 0;
  int trophyChecks = 0;
  std::vector<int> unlocks;
};

TEST_F(SaveDataFixture, ACollectionItemShowsItsNoticeOnlyWhenFirstSet) {
  FlagHooks hooks;
  setFlag(3012, 1);
  setFlag(3012, 1);
  setFlag(3001, 1);  // kind 1: no notice
  EXPECT_EQ(hooks.notices, std::vector<int>{12});
  EXPECT_EQ(hooks.noticeFrames, 180);
  EXPECT_EQ(g_saveData.flags[3012], 1);
}

TEST_F(SaveDataFixture, TheAllItemsAchievementWaitsForEveryItemButItem306) {
  FlagHooks hooks;
  setFlag(3001, 1);
  setFlag(3012, 1);
  EXPECT_EQ(g_saveData.flags[6005], 0);
  setFlag(3305, 1);  // the last one counted; 306 stays clear
  EXPECT_EQ(g_saveData.flags[6005], 1);
  EXPECT_EQ(hooks.unlocks, std::vector<int>{4});
  // Setting an item again runs the check again, but unlocks nothing again.
  setFlag(3001, 1);
  EXPECT_EQ(hooks.unlocks, std::vector<int>{4});
}

// Collection ids come from a data file: one whose flag would lie outside the image is reported
// and skipped, however large, and the others still decide.
TEST_F(SaveDataFixture, CollectionIdsWithoutAFlagAreSkippedByTheAllItemsCheck) {
  FlagHooks hooks;
  hooks.collectionIds = {1, -3001, 96999, 97000, INT_MAX - 2999, INT_MAX, INT_MIN, 306};
  setFlag(99999, 1);  // the flag of item 96999
  testsupport::DebugCapture capture;
  setFlag(3001, 1);
  EXPECT_EQ(g_saveData.flags[6005], 1);
  for (const int id : {-3001, 97000, INT_MAX - 2999, INT_MAX, INT_MIN}) {
    EXPECT_NE(capture.text().find("collection record " + std::to_string(id) + " has no flag\n"), std::string::npos)
        << id;
  }
}

// A collection table without a counted item (Collection.dat missing or damaged) cannot be
// complete: collecting an item must not earn the all-items achievement.
TEST_F(SaveDataFixture, AnEmptyCollectionTableCompletesNothing) {
  const std::vector<std::vector<int>> tables = {{}, {306}, {-1, 97000}};
  for (const std::vector<int>& table : tables) {
    SCOPED_TRACE(testing::PrintToString(table));
    frameworktest::resetFrameworkGlobals();
    FlagHooks hooks;
    hooks.collectionIds = table;
    setFlag(3001, 1);
    EXPECT_EQ(g_saveData.flags[3001], 1);
    EXPECT_EQ(g_saveData.flags[6005], 0);
    EXPECT_TRUE(hooks.unlocks.empty());
  }
}

TEST_F(SaveDataFixture, Flag3305RunsTheTrophyCheckOnEverySetInsteadOfAnUnlock) {
  FlagHooks hooks;
  setFlag(3305, 1);
  setFlag(3305, 1);
  setFlag(3305, 0);
  EXPECT_EQ(hooks.trophyChecks, 2);
  EXPECT_EQ(hooks.notices, std::vector<int>{305});
}

TEST_F(SaveDataFixture, AnAchievementUnlocksOnceAndTheLastOneSetsFlags6000And6100) {
  FlagHooks hooks;
  for (int id = 6001; id <= 6027; ++id) setFlag(id, 1);
  setFlag(6001, 1);
  EXPECT_EQ(hooks.unlocks.size(), 27u);
  EXPECT_EQ(hooks.unlocks.front(), 0);
  EXPECT_EQ(g_saveData.flags[6000], 0);
  setFlag(6028, 1);
  EXPECT_EQ(g_saveData.flags[6000], 1);
  EXPECT_EQ(g_saveData.flags[6100], 1);
  // 6028 -> 27, then 6000's own unlock (index -1, no record behind it); 6100 has none.
  EXPECT_EQ(std::vector<int>(hooks.unlocks.end() - 2, hooks.unlocks.end()), (std::vector<int>{27, -1}));
}

TEST_F(SaveDataFixture, Setting6000Or6100DirectlyRunsNoCompletionCheck) {
  FlagHooks hooks;
  for (int id = 6001; id <= 6028; ++id) g_saveData.flags[id] = 1;  // direct writes have no side effects
  setFlag(6000, 1);
  EXPECT_EQ(g_saveData.flags[6100], 0);
  setFlag(6100, 1);
  g_saveData.flags[6000] = 0;
  setFlag(6100, 1);
  EXPECT_EQ(g_saveData.flags[6000], 0);
  // Any other flag set to 1 runs the check.
  setFlag(42, 1);
  EXPECT_EQ(g_saveData.flags[6000], 1);
}

TEST_F(SaveDataFixture, ClearingEveryFlagKeeps151AndUnlocksNothing) {
  FlagHooks hooks;
  std::memset(g_saveData.flags, 1, sizeof g_saveData.flags);
  g_saveData.flags[445] = 0;
  setFlagRange(0, 99999, 0);
  for (int id = 0; id < kFlagCount; ++id) {
    if (g_saveData.flags[id] != (id == 151 ? 1 : 0)) FAIL() << "flag " << id;
  }
  EXPECT_TRUE(hooks.unlocks.empty());
  EXPECT_TRUE(hooks.notices.empty());
  EXPECT_EQ(hooks.trophyChecks, 0);
}

TEST_F(SaveDataFixture, FlagNumbersOutsideTheImageAreReportedAndTouchNothing) {
  testsupport::DebugCapture capture;
  const auto before = std::make_unique<stcSaveData>(g_saveData);
  EXPECT_EQ(getFlag(-1), 0);
  EXPECT_EQ(getFlag(100000), 0);
  setFlag(100000, 1);
  setFlag(-5, 1);
  EXPECT_EQ(bytesOf(g_saveData), bytesOf(*before));
  setFlagRange(99998, 100003, 1);
  setFlagRange(-3, 1, 1);
  EXPECT_EQ(g_saveData.flags[99998] + g_saveData.flags[99999] + g_saveData.flags[0] + g_saveData.flags[1], 4);
  EXPECT_EQ(g_saveData.continueStage, 101);
  EXPECT_NE(capture.text().find("flag 100000 is outside"), std::string::npos);
  setFlagRange(5, 4, 1);
  EXPECT_EQ(g_saveData.flags[4] + g_saveData.flags[5], 0);
}

TEST(SplitFrameTime, FramesBecomeMinutesSecondsAndHundredths) {
  struct Case {
    int frames, minutes, seconds, hundredths;
  };
  const Case cases[] = {{0, 0, 0, 0},  {3, 0, 0, 5},      {30, 0, 0, 50},  {59, 0, 0, 98},
                        {60, 0, 1, 0}, {3599, 0, 59, 98}, {3600, 1, 0, 0}, {217443, 60, 24, 5}};
  for (const Case& c : cases) {
    int minutes = -1, seconds = -1, hundredths = -1;
    splitFrameTime(c.frames, minutes, seconds, hundredths);
    EXPECT_EQ(minutes, c.minutes) << c.frames;
    EXPECT_EQ(seconds, c.seconds) << c.frames;
    EXPECT_EQ(hundredths, c.hundredths) << c.frames;
  }
}

// The save and load items, on a scratch folder as the current directory.
struct SaveFileFixture : SaveDataFixture {
  SaveFileFixture() {
    g_settings.bgmVolume = 4;
    g_settings.seVolume = 1;
  }
  // Runs the load manager until the queues are empty, the saving mark advancing one frame per
  // step as the animation does; returns the frames it took.
  int runQueues(int limit = 200) {
    for (int frame = 1; frame <= limit; ++frame) {
      getLoadManager().update();
      if (getLoadManager().isIdle()) return frame;
    }
    return -1;
  }
  frameworktest::ScratchDirectory scratch;
  testsupport::MessageBoxRecorder boxes;
};

TEST_F(SaveFileFixture, ASaveRoundTripWritesTheWholeImageAndReadsItBackEqual) {
  fillPattern(g_saveData);
  auto expected = std::make_unique<stcSaveData>();
  makeSaveCopy(g_saveData, *expected);
  FakeIndicator mark("saving");
  mark.advanceStep = 1.0f;
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData, &mark));
  // Changes after the item was made are not in this save.
  g_saveData.flags[77] ^= 1;
  int frames = 0;
  for (; frames < 100 && !getLoadManager().isIdle(); ++frames) {
    const bool written = fs::exists(kSaveDataPath);
    getLoadManager().update();
    mark.advance();
    EXPECT_EQ(written, frames > 16) << frames;
  }
  // The mark shows frame 15 at step 16, the write follows at the next step; done at frame 32.
  EXPECT_EQ(frames, 33);
  ASSERT_EQ(fs::file_size(kSaveDataPath), kSaveDataSize);
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(platform::readWholeFile(kSaveDataPath, file));
  EXPECT_EQ(file, tools::encodeSaveImage(*expected));
  EXPECT_FALSE(fs::exists(std::string(kSaveDataPath) + ".tmp"));

  auto loaded = std::make_unique<stcSaveData>();
  getLoadManager().enqueue(3, std::make_unique<clsLoadQueueLoadSaveData>(loaded.get()));
  EXPECT_EQ(runQueues(), 3);
  EXPECT_EQ(bytesOf(*loaded), bytesOf(*expected));
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(SaveFileFixture, TheSavedCopyForcesWToOneAndZeroesThePadding) {
  fillPattern(g_saveData);
  g_saveData.restart[0].w = 7.0f;
  g_saveData.restart[1].w = 0.0f;
  auto copy = std::make_unique<stcSaveData>();
  makeSaveCopy(g_saveData, *copy);
  EXPECT_EQ(copy->restart[0].w, 1.0f);
  EXPECT_EQ(copy->restart[1].w, 1.0f);
  EXPECT_EQ(copy->restart[0].x, g_saveData.restart[0].x);
  for (std::uint8_t byte : copy->padding0) EXPECT_EQ(byte, 0);
  for (std::uint8_t byte : copy->padding1) EXPECT_EQ(byte, 0);
}

TEST_F(SaveFileFixture, AFailedSaveKeepsTheOldFileAndAsksToTryAgain) {
  struct Case {
    const char* name;
    platform::EFileOp op;
    int failOnCall;
  };
  const Case cases[] = {
      {"half-way through the data", platform::EFileOp::kWrite, 2},
      {"flush", platform::EFileOp::kSync, 1},
      {"rename", platform::EFileOp::kRename, 1},
      {"folder", platform::EFileOp::kMakeDirectory, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stcSaveData* old = new stcSaveData(tools::freshSaveImage());
    old->flags[1003] = 1;
    fs::create_directory(kSaveDataFolder);
    ASSERT_TRUE(tools::writeSaveImageFile(kSaveDataPath, *old));
    const std::vector<std::uint8_t> oldBytes = tools::encodeSaveImage(*old);
    delete old;

    testsupport::MessageBoxRecorder recorder;
    recorder.queueAnswer(platform::kAnswerYes);  // the second attempt fails too
    recorder.queueAnswer(platform::kAnswerNo);
    // Every failOnCall-th call of that kind fails, so each attempt fails at the same point (a save
    // is written in two pieces: the second write fails after the first has gone out).
    int calls = 0;
    platform::setFileFaultHookForTesting(
        [&](platform::EFileOp op, const std::string&) { return op == c.op && ++calls % c.failOnCall == 0 ? EIO : 0; });
    fillPattern(g_saveData);
    FakeIndicator mark("saving");
    mark.frame = 15.0f;
    getLoadManager().enqueue(1, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData, &mark));
    for (int frame = 0; frame < 6; ++frame) getLoadManager().update();
    platform::setFileFaultHookForTesting({});

    ASSERT_EQ(recorder.shown().size(), 2u);
    const platform::MessageBoxRequest box = recorder.shown()[0];
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.text, "Failed to save.\nWould you like to try again?");
    EXPECT_EQ(box.buttons, platform::MessageBoxButtons::YesNo);
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Information);
    EXPECT_EQ(box.owner, nullptr);
    std::vector<std::uint8_t> file;
    ASSERT_TRUE(platform::readWholeFile(kSaveDataPath, file));
    EXPECT_EQ(file, oldBytes);
    EXPECT_FALSE(fs::exists(std::string(kSaveDataPath) + ".tmp"));
    // Given up: the item still completes once the mark reaches frame 32.
    EXPECT_FALSE(getLoadManager().isIdle());
    mark.frame = 32.0f;
    getLoadManager().update();
    EXPECT_TRUE(getLoadManager().isIdle());
  }
}

TEST_F(SaveFileFixture, YesInTheRetryBoxWritesTheSaveWhenTheFaultIsGone) {
  g_languageId = 1;
  boxes.queueAnswer(platform::kAnswerYes);
  int writes = 0;
  platform::setFileFaultHookForTesting([&](platform::EFileOp op, const std::string&) {
    return op == platform::EFileOp::kWrite && ++writes == 1 ? ENOSPC : 0;
  });
  FakeIndicator mark("saving");
  mark.frame = 40.0f;
  g_saveData.flags[1003] = 1;
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData, &mark));
  EXPECT_EQ(runQueues(), 5);  // start, write fails, box, write again, done
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "セーブデータの保存に失敗しました。\n再度セーブデータの保存を行いますか？");
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(platform::readWholeFile(kSaveDataPath, file));
  ASSERT_EQ(file.size(), kSaveDataSize);
  EXPECT_EQ(file[1003], 1);
}

// Where nobody can answer the retry box (no display, no sink: a run without anybody at the screen),
// a save that keeps failing is given up as a player's No gives it up: the box is shown once, the old
// file stays, the item completes and the queue goes on.
TEST_F(SaveDataFixture, AFailingSaveNobodyCanAnswerForIsGivenUpAfterOneBox) {
  frameworktest::ScratchDirectory scratch;
  fs::create_directory(kSaveDataFolder);
  { std::ofstream(kSaveDataPath, std::ios::binary) << "old"; }
  platform::setFileFaultHookForTesting(
      [](platform::EFileOp op, const std::string&) { return op == platform::EFileOp::kWrite ? ENOSPC : 0; });
  testsupport::DebugCapture output;
  FakeIndicator mark("saving");
  mark.frame = 40.0f;
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData, &mark));
  int frames = 0;
  while (!getLoadManager().isIdle() && frames < 200) {
    getLoadManager().update();
    ++frames;
  }
  platform::setFileFaultHookForTesting({});
  EXPECT_TRUE(getLoadManager().isIdle()) << "still asking after " << frames << " frames";
  EXPECT_EQ(output.text(),
            "savedata/savedata.sav: cannot write the save data: writing failed: " + std::string(std::strerror(ENOSPC)) +
                "\n[Error] Failed to save.\nWould you like to try again?\n(answered No)\n");
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(platform::readWholeFile(kSaveDataPath, file));
  EXPECT_EQ(std::string(file.begin(), file.end()), "old");
  flushSaveDataReports();
}

// What a save writes about its work counts against the log bound of whoever queued it (a script's,
// the thread's shared gate when it asked), also when the work comes frames later: a bound with room
// for the first line holds back the box's text that follows and counts its lines.
TEST_F(SaveDataFixture, ASavesLinesCountAgainstTheBoundOfWhoeverQueuedIt) {
  frameworktest::ScratchDirectory scratch;
  platform::setFileFaultHookForTesting(
      [](platform::EFileOp op, const std::string&) { return op == platform::EFileOp::kOpen ? EACCES : 0; });
  auto bound = std::make_shared<Dovk::Core::CLogBudget>(200, 0, 64);
  FakeIndicator mark("saving");
  mark.frame = 40.0f;
  platform::DebugOutputGate* const before =
      platform::setThreadDebugOutputGate(std::shared_ptr<platform::DebugOutputGate>(bound, bound.get()));
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData, &mark));
  platform::setThreadDebugOutputGate(before);
  testsupport::DebugCapture output;
  for (int frame = 0; frame < 200 && !getLoadManager().isIdle(); ++frame) getLoadManager().update();
  platform::setFileFaultHookForTesting({});
  EXPECT_TRUE(getLoadManager().isIdle());
  EXPECT_EQ(output.text(),
            "savedata/savedata.sav: cannot write the save data: creating a temporary file beside "
            "\"savedata/savedata.sav\" failed: " +
                std::string(std::strerror(EACCES)) + "\n");
  EXPECT_EQ(bound->heldLines(), 3u) << "the retry box's three lines";
  flushSaveDataReports();
}

// The game quits while the saving mark shows: the load manager deletes its items unfinished.
TEST_F(SaveFileFixture, ASaveStillQueuedWhenTheGameQuitsIsWrittenUnlessGivenUp) {
  struct Case {
    const char* name;
    float markFrame;
    bool writesFail;  // every write fails, and the retry box is answered No
    int steps;
    bool written;
  };
  const Case cases[] = {
      {"waiting for the mark", 0.0f, false, 3, true},
      {"about to write", 15.0f, false, 1, true},
      {"write failed, box not yet shown", 15.0f, true, 2, true},
      {"given up in the retry box", 15.0f, true, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(kSaveDataFolder);
    testsupport::MessageBoxRecorder recorder;
    recorder.queueAnswer(platform::kAnswerNo);
    bool failing = c.writesFail;
    platform::setFileFaultHookForTesting(
        [&](platform::EFileOp op, const std::string&) { return failing && op == platform::EFileOp::kWrite ? EIO : 0; });
    fillPattern(g_saveData);
    auto expected = std::make_unique<stcSaveData>();
    makeSaveCopy(g_saveData, *expected);
    FakeIndicator mark("saving");
    mark.frame = c.markFrame;
    getLoadManager().enqueue(1, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData, &mark));
    for (int step = 0; step < c.steps; ++step) getLoadManager().update();
    ASSERT_FALSE(getLoadManager().isIdle());
    ASSERT_FALSE(fs::exists(kSaveDataPath));
    failing = false;
    getLoadManager().clear();
    platform::setFileFaultHookForTesting({});
    EXPECT_EQ(recorder.shown().size(), c.writesFail && !c.written ? 1u : 0u);
    ASSERT_EQ(fs::exists(kSaveDataPath), c.written);
    if (c.written) {
      std::vector<std::uint8_t> file;
      ASSERT_TRUE(platform::readWholeFile(kSaveDataPath, file));
      EXPECT_EQ(file, tools::encodeSaveImage(*expected));
    }
  }
}

TEST_F(SaveFileFixture, TheSaveMakesTheFolderWhenItIsMissing) {
  ASSERT_FALSE(fs::exists(kSaveDataFolder));
  FakeIndicator mark("saving");
  mark.frame = 40.0f;
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData, &mark));
  runQueues();
  EXPECT_EQ(fs::file_size(kSaveDataPath), kSaveDataSize);
}

// A save that is a link to a file elsewhere: only that file is written, and a file of the
// user's beside it, under the name a temporary file would take, is kept as it was.
TEST_F(SaveFileFixture, ALinkedSaveChangesNothingButItsTarget) {
  fs::create_directory(kSaveDataFolder);
  fs::create_directory("outside");
  ASSERT_TRUE(tools::writeSaveImageFile("outside/mine.sav", tools::freshSaveImage()));
  {
    std::ofstream beside("outside/mine.sav.tmp", std::ios::binary);
    beside << "not the game's";
  }
  fs::create_symlink("../outside/mine.sav", kSaveDataPath);
  fillPattern(g_saveData);
  ASSERT_TRUE(writeSaveDataFile(kSaveDataFolder, kSaveDataPath, g_saveData));
  EXPECT_TRUE(fs::is_symlink(kSaveDataPath));
  std::vector<std::uint8_t> file;
  ASSERT_TRUE(platform::readWholeFile("outside/mine.sav", file));
  EXPECT_EQ(file, bytesOf(g_saveData));
  std::vector<std::uint8_t> beside;
  ASSERT_TRUE(platform::readWholeFile("outside/mine.sav.tmp", beside));
  EXPECT_EQ(std::string(beside.begin(), beside.end()), "not the game's");
  EXPECT_EQ(std::distance(fs::directory_iterator("outside"), fs::directory_iterator{}), 2);
}

TEST_F(SaveFileFixture, TheLoadingMarkTimingUsesTheManagersSavingMarkByDefault) {
  // The stand-in saving mark counts one frame per step while a save is handled.
  getLoadManager().savingMark().setFrame(0.0f);
  getLoadManager().enqueue(1, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData));
  // Frame 15 is seen at step 16 (each step polls, then advances the mark); frame 32 at step 33.
  EXPECT_EQ(runQueues(), 33);
  EXPECT_EQ(fs::file_size(kSaveDataPath), kSaveDataSize);
}

TEST_F(SaveFileFixture, AMissingSaveFileGivesThePartialResetAndTheSettingsVolumes) {
  fillPattern(g_saveData);
  const auto before = std::make_unique<stcSaveData>(g_saveData);
  getLoadManager().enqueue(3, std::make_unique<clsLoadQueueLoadSaveData>(&g_saveData));
  runQueues();
  for (int id : {0, 500, 99999}) EXPECT_EQ(g_saveData.flags[id], 0);
  EXPECT_EQ(g_saveData.continueStage, 101);
  EXPECT_EQ(g_saveData.areaTitle, -1);
  EXPECT_EQ(g_saveData.menuValue, 0);
  EXPECT_EQ(g_saveData.retryCount, 0);
  EXPECT_EQ(g_saveData.bgmVolume, 4);
  EXPECT_EQ(g_saveData.seVolume, 1);
  // Left as they were.
  EXPECT_EQ(g_saveData.savePointStage, before->savePointStage);
  EXPECT_EQ(g_saveData.girlColorState, before->girlColorState);
  EXPECT_EQ(g_saveData.throwCount, before->throwCount);
}

TEST_F(SaveFileFixture, AShortSaveFileFillsOnlyTheBytesItHasAndTheVolumesFollowTheSettings) {
  stcSaveData* image = new stcSaveData(tools::freshSaveImage());
  image->flags[10] = 1;
  image->bgmVolume = 0;
  std::vector<std::uint8_t> bytes = tools::encodeSaveImage(*image);
  delete image;
  bytes.resize(100004);  // the flags and the stage number
  fs::create_directory(kSaveDataFolder);
  {
    std::FILE* file = std::fopen(kSaveDataPath, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  }
  fillPattern(g_saveData);
  const auto before = std::make_unique<stcSaveData>(g_saveData);
  testsupport::DebugCapture capture;
  getLoadManager().enqueue(3, std::make_unique<clsLoadQueueLoadSaveData>(&g_saveData));
  runQueues();
  EXPECT_EQ(g_saveData.flags[10], 1);
  EXPECT_EQ(g_saveData.flags[11], 0);
  EXPECT_EQ(g_saveData.continueStage, 101);
  EXPECT_EQ(g_saveData.savePointStage, before->savePointStage);
  EXPECT_EQ(g_saveData.bgmVolume, 4);
  EXPECT_EQ(g_saveData.seVolume, 1);
  EXPECT_NE(capture.text().find("100004 of 100640 bytes"), std::string::npos);
}

// A save file longer or shorter than the image was not written as it is by this game: it is said,
// what the image holds of it is read, and the file is kept under a second name that the next save
// (which replaces it) leaves as it was.
TEST_F(SaveFileFixture, ASaveFileOfAnotherSizeIsReportedReadAndKeptAsideFromTheNextSave) {
  struct Case {
    std::size_t size;
    const char* report;
  };
  const Case cases[] = {
      {kSaveDataSize + 1, "savedata/savedata.sav: longer than the 100640 bytes of a save; the first 100640 are read"},
      {kSaveDataSize + 70000, "savedata/savedata.sav: longer than the 100640 bytes of a save"},
      {kSaveDataSize - 1, "savedata/savedata.sav: 100639 of 100640 bytes; the rest keeps its values"},
  };
  const std::string aside = std::string(kSaveDataPath) + ".damaged";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    fs::remove_all(kSaveDataFolder);
    fs::create_directory(kSaveDataFolder);
    auto image = std::make_unique<stcSaveData>(tools::freshSaveImage());
    image->flags[4242] = 1;
    image->continueStage = 203;
    std::vector<std::uint8_t> bytes = tools::encodeSaveImage(*image);
    bytes.resize(c.size, 0xAB);
    {
      std::FILE* file = std::fopen(kSaveDataPath, "wb");
      ASSERT_NE(file, nullptr);
      std::fwrite(bytes.data(), 1, bytes.size(), file);
      std::fclose(file);
    }
    testsupport::DebugCapture capture;
    getLoadManager().enqueue(3, std::make_unique<clsLoadQueueLoadSaveData>(&g_saveData));
    runQueues();
    EXPECT_EQ(g_saveData.flags[4242], 1);
    EXPECT_EQ(g_saveData.continueStage, 203);
    EXPECT_NE(capture.text().find(c.report), std::string::npos) << capture.text();
    EXPECT_NE(capture.text().find("savedata/savedata.sav: the file is kept as it was as " + aside), std::string::npos)
        << capture.text();
    ASSERT_TRUE(writeSaveDataFile(kSaveDataFolder, kSaveDataPath, g_saveData));
    EXPECT_EQ(fs::file_size(kSaveDataPath), kSaveDataSize);
    std::vector<std::uint8_t> kept;
    ASSERT_TRUE(platform::readWholeFile(aside, kept));
    EXPECT_EQ(kept, bytes);
  }
}

// The game starts again and again with a damaged save it has not replaced yet: the file keeps the
// one second name the first start gave it. A damaged file that came after a save has its own, and
// whatever already has a name it might take (a link leading nowhere too) is left as it is.
TEST_F(SaveFileFixture, EachDamagedSaveIsKeptAsideOnceUnderANameOfItsOwn) {
  const std::string aside = std::string(kSaveDataPath) + ".damaged";
  const auto placeDamaged = [](std::uint8_t fill) {
    std::vector<std::uint8_t> bytes(kSaveDataSize - 1, fill);
    std::FILE* file = std::fopen(kSaveDataPath, "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return bytes;
  };
  const auto start = [this] {
    testsupport::DebugCapture capture;
    getLoadManager().enqueue(3, std::make_unique<clsLoadQueueLoadSaveData>(&g_saveData));
    runQueues();
    return capture.text();
  };
  const auto asideNames = [] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kSaveDataFolder)) {
      const std::string name = entry.path().filename().string();
      if (name.find(".damaged") != std::string::npos) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  };
  fs::create_directory(kSaveDataFolder);
  // Taken by a link that leads nowhere: the first copy gets the next name.
  fs::create_symlink("nowhere", aside);
  const std::vector<std::uint8_t> first = placeDamaged(0x11);
  for (int run = 1; run <= 3; ++run) {
    SCOPED_TRACE(run);
    const std::string log = start();
    const std::string kept = "savedata/savedata.sav: the file is kept as it was as " + aside + ".1";
    EXPECT_NE(log.find(run == 1 ? kept + "\n" : kept + " already\n"), std::string::npos) << log;
    EXPECT_EQ(asideNames(), (std::vector<std::string>{"savedata.sav.damaged", "savedata.sav.damaged.1"}));
  }
  EXPECT_TRUE(fs::is_symlink(aside));
  EXPECT_EQ(fs::read_symlink(aside), "nowhere");

  // A save replaces the file; a new damaged file later is another file, kept under another name.
  ASSERT_TRUE(writeSaveDataFile(kSaveDataFolder, kSaveDataPath, g_saveData));
  const std::vector<std::uint8_t> second = placeDamaged(0x22);
  for (int run = 1; run <= 2; ++run) start();
  EXPECT_EQ(asideNames(),
            (std::vector<std::string>{"savedata.sav.damaged", "savedata.sav.damaged.1", "savedata.sav.damaged.2"}));
  std::vector<std::uint8_t> kept;
  ASSERT_TRUE(platform::readWholeFile(aside + ".1", kept));
  EXPECT_EQ(kept, first);
  ASSERT_TRUE(platform::readWholeFile(aside + ".2", kept));
  EXPECT_EQ(kept, second);
}

// A save folder the game may not write in makes every save point and every retry fail the same
// way: the failure is said once, and how often it came again when a save is written again or the
// game ends.
TEST_F(SaveFileFixture, ASaveThatKeepsFailingIsSaidOnceAndItsRepeatsAreCounted) {
  struct Case {
    const char* what;
    platform::EFileOp op;
    std::string line;
  };
  const Case cases[] = {
      {"the folder cannot be made", platform::EFileOp::kMakeDirectory,
       "savedata: cannot make the folder: Permission denied"},
      {"the file cannot be written", platform::EFileOp::kOpen,
       "savedata/savedata.sav: cannot write the save data: creating a temporary file beside "
       "\"savedata/savedata.sav\" failed: Permission denied"},
  };
  for (const Case& c : cases) {
    for (const bool writtenAgain : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (writtenAgain ? ", then written" : ", until the end"));
      testsupport::DebugCapture capture;
      platform::setFileFaultHookForTesting(
          [&](platform::EFileOp op, const std::string&) { return op == c.op ? EACCES : 0; });
      for (int attempt = 0; attempt < 47; ++attempt) {
        EXPECT_FALSE(writeSaveDataFile(kSaveDataFolder, kSaveDataPath, g_saveData));
      }
      platform::setFileFaultHookForTesting({});
      EXPECT_EQ(capture.text(), c.line + "\n");
      if (writtenAgain) {
        EXPECT_TRUE(writeSaveDataFile(kSaveDataFolder, kSaveDataPath, g_saveData));
      } else {
        flushSaveDataReports();
      }
      EXPECT_EQ(capture.text(), c.line + "\n" + c.line + " (repeated 46 times)\n");
      // Said and counted: nothing more to say.
      flushSaveDataReports();
      EXPECT_EQ(capture.text(), c.line + "\n" + c.line + " (repeated 46 times)\n");
    }
  }
}

// A save file edited or damaged outside the game: each field the start and the menu compute with
// is held to what the game writes, reported, and the rest of the save (its flags) is kept.
TEST_F(SaveFileFixture, FieldsOutsideWhatTheGameWritesAreReportedAndSetAsANewGameHasThem) {
  struct Case {
    const char* what;
    void (*spoil)(stcSaveData&);
    void (*check)(const stcSaveData&);
    const char* report;
  };
  const Case cases[] = {
      {"the highest stage number", [](stcSaveData& s) { s.continueStage = INT_MAX; },
       [](const stcSaveData& s) {
         EXPECT_EQ(s.continueStage, kNewGameStage);
         EXPECT_EQ(s.continueEntry, 0);
         EXPECT_EQ(s.savePoint, 0);
       },
       "stage 2147483647, entry 3 is no place to continue from; the game continues from stage 101"},
      {"a negative stage", [](stcSaveData& s) { s.continueStage = -5; },
       [](const stcSaveData& s) { EXPECT_EQ(s.continueStage, kNewGameStage); }, "stage -5, entry 3 is no place"},
      {"an entry beyond the records", [](stcSaveData& s) { s.continueEntry = 1 << 30; },
       [](const stcSaveData& s) {
         EXPECT_EQ(s.continueStage, kNewGameStage);
         EXPECT_EQ(s.continueEntry, 0);
       },
       "entry 1073741824 is no place"},
      {"a save point stage out of range", [](stcSaveData& s) { s.savePointStage = INT_MIN; },
       [](const stcSaveData& s) {
         EXPECT_EQ(s.savePointStage, 305);
         EXPECT_EQ(s.savePoint, 0);
       },
       "save point stage -2147483648 is no stage"},
      {"a restart position that is not a number",
       [](stcSaveData& s) { s.restart[1].y = std::numeric_limits<float>::quiet_NaN(); },
       [](const stcSaveData& s) {
         EXPECT_EQ(s.savePoint, 0);
         EXPECT_EQ(s.restart[1].y, 0.0f);
         EXPECT_EQ(s.restart[0].x, 123.5f);
         EXPECT_EQ(s.continueStage, 305);
       },
       "restart position 2 is no place"},
      {"a restart position far out", [](stcSaveData& s) { s.restart[0].x = 3.0e38f; },
       [](const stcSaveData& s) { EXPECT_EQ(s.restart[0].x, 0.0f); }, "restart position 1 is no place"},
      {"a negative best time", [](stcSaveData& s) { s.bestTimes[7] = -1; },
       [](const stcSaveData& s) {
         EXPECT_EQ(s.bestTimes[7], 0);
         EXPECT_EQ(s.bestTimes[8], 8 * 1009 + 7);
       },
       "best time -1 of time attack 7 is dropped"},
      {"a time attack beyond the records", [](stcSaveData& s) { s.timeAttackId = 41; },
       [](const stcSaveData& s) { EXPECT_EQ(s.timeAttackId, 0); }, "time attack 41 is none"},
      {"a negative timer", [](stcSaveData& s) { s.timeAttackTimer = INT_MIN; },
       [](const stcSaveData& s) { EXPECT_EQ(s.timeAttackTimer, 0); }, "timer -2147483648 starts again at 0"},
  };
  fs::create_directory(kSaveDataFolder);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto image = std::make_unique<stcSaveData>();
    fillPattern(*image);
    image->savePoint = 2;
    image->flags[4242] = 1;
    c.spoil(*image);
    ASSERT_TRUE(writeSaveDataFile(kSaveDataFolder, kSaveDataPath, *image));
    testsupport::DebugCapture capture;
    getLoadManager().enqueue(3, std::make_unique<clsLoadQueueLoadSaveData>(&g_saveData));
    runQueues();
    c.check(g_saveData);
    EXPECT_EQ(g_saveData.flags[4242], 1);
    EXPECT_NE(capture.text().find(std::string(kSaveDataPath) + ": "), std::string::npos) << capture.text();
    EXPECT_NE(capture.text().find(c.report), std::string::npos) << capture.text();
  }
  // A save the game wrote itself is read as it is, without a word.
  auto written = std::make_unique<stcSaveData>();
  fillPattern(*written);
  auto image = std::make_unique<stcSaveData>();
  makeSaveCopy(*written, *image);
  ASSERT_TRUE(writeSaveDataFile(kSaveDataFolder, kSaveDataPath, *image));
  testsupport::DebugCapture capture;
  getLoadManager().enqueue(3, std::make_unique<clsLoadQueueLoadSaveData>(&g_saveData));
  runQueues();
  // The volumes follow the settings, whatever the save holds.
  image->bgmVolume = g_saveData.bgmVolume;
  image->seVolume = g_saveData.seVolume;
  EXPECT_EQ(bytesOf(g_saveData), bytesOf(*image));
  EXPECT_EQ(capture.text(), "");
}

// A FIFO under the save's name (or at the end of its link) holding a whole save, with a writer
// keeping it open: a load that opened it would wait for it or read it. The game starts new at once,
// says why, and a save leaves the FIFO a FIFO.
TEST_F(SaveFileFixture, ASaveFileThatIsNotARegularFileIsNeitherWaitedOnNorReplaced) {
  struct Case {
    const char* what;
    const char* fifo;
    bool link;
  };
  const Case cases[] = {{"a FIFO", kSaveDataPath, false}, {"a link to a FIFO", "elsewhere.fifo", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::create_directory(kSaveDataFolder);
    ASSERT_EQ(mkfifo(c.fifo, 0600), 0);
    if (c.link) fs::create_symlink(fs::absolute(c.fifo), kSaveDataPath);
    const int writer = open(c.fifo, O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_GE(fcntl(writer, F_SETPIPE_SZ, 1 << 18), static_cast<int>(kSaveDataSize));
    stcSaveData* image = new stcSaveData(tools::freshSaveImage());
    image->flags[10] = 1;
    image->continueStage = 305;
    const std::vector<std::uint8_t> bytes = tools::encodeSaveImage(*image);
    delete image;
    ASSERT_EQ(write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));

    fillPattern(g_saveData);
    testsupport::DebugCapture capture;
    getLoadManager().enqueue(3, std::make_unique<clsLoadQueueLoadSaveData>(&g_saveData));
    runQueues();
    EXPECT_EQ(g_saveData.flags[10], 0);
    EXPECT_EQ(g_saveData.continueStage, 101);
    EXPECT_EQ(capture.text(), std::string(kSaveDataPath) + ": not a regular file; the save data starts new\n");

    EXPECT_FALSE(writeSaveDataFile(kSaveDataFolder, kSaveDataPath, g_saveData));
    EXPECT_TRUE(fs::is_fifo(c.fifo));
    EXPECT_EQ(fs::is_symlink(kSaveDataPath), c.link);
    close(writer);
    fs::remove(kSaveDataPath);
    fs::remove(c.fifo);
  }
}

}  // namespace
