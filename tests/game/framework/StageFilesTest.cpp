#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/LoadManager.h"
#include "tests/game/framework/DatabaseTestSupport.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/DatabaseWriter.h"

using namespace Tavrin;

namespace {

using databasetest::idsOf;
using databasetest::makeRecords;
using databasetest::runLoads;
using databasetest::sameBytes;

// The girl's entry record of entry e of stage s.
int girlEntryId(int stage, int entry) { return (stage * 5000 + entry) * 2 + 2; }

struct StageFilesFixture : testing::Test {
  StageFilesFixture() {
    frameworktest::resetFrameworkGlobals();
    g_dbTables.clear();
  }
  ~StageFilesFixture() override {
    g_dbTables.clear();
    frameworktest::resetFrameworkGlobals();
  }
  // Writes the stage's file with records of the given ids (seeded by the stage).
  std::vector<stcMapGimmick> writeStage(int stage, const std::vector<int>& ids, bool compressed = false) {
    std::vector<stcMapGimmick> records = makeRecords<stcMapGimmick>(ids, stage);
    EXPECT_TRUE(tools::writeStageFile(".", stage, records, compressed));
    return records;
  }
  frameworktest::ScratchDirectory scratch;
  databasetest::FileModule files;
};

TEST(StageFileName, AreaAndNumberWithoutLeadingZeros) {
  struct Case {
    int stage;
    const char* name;
  };
  for (const Case c : {Case{101, "data/stage/1-1.dat"}, Case{912, "data/stage/9-12.dat"}, Case{5, "data/stage/0-5.dat"},
                       Case{1000, "data/stage/10-0.dat"}, Case{407, "data/stage/4-7.dat"}}) {
    EXPECT_EQ(stageFileName(c.stage), c.name);
  }
  std::string text;
  intToString(text, INT_MIN);
  EXPECT_EQ(text, "-2147483648");
}

TEST_F(StageFilesFixture, AStageLoadsIntoItsSlotThroughOneDatabaseItemRawOrCompressed) {
  for (const bool compressed : {false, true}) {
    const auto records = writeStage(912, {9120002, 9120003, 9120010}, compressed);
    loadStageGimmicks(912, compressed);
    ASSERT_EQ(getLoadManager().queueSize(1), 1u);
    testsupport::DebugCapture capture;
    ASSERT_TRUE(runLoads());
    EXPECT_EQ(capture.text(), "");
    const int slot = compressed ? 1 : 0;
    EXPECT_TRUE(sameBytes(*g_dbTables.mapGimmicks[slot], records)) << compressed;
  }
  EXPECT_TRUE(sameBytes(*g_dbTables.mapGimmicks[0], *g_dbTables.mapGimmicks[1]));
  EXPECT_EQ(dbFindMapGimmick(9120010), &(*g_dbTables.mapGimmicks[0])[2]);
}

TEST_F(StageFilesFixture, LoadingAStageTwiceLeavesOneCopy) {
  const auto records = writeStage(101, {1010002, 1010003});
  // Once after the other, and twice queued before either ran.
  loadStageGimmicks(101, false);
  ASSERT_TRUE(runLoads());
  loadStageGimmicks(101, false);
  ASSERT_TRUE(runLoads());
  EXPECT_TRUE(sameBytes(*g_dbTables.mapGimmicks[0], records));
  loadStageGimmicks(101, false);
  loadStageGimmicks(101, false);
  ASSERT_TRUE(runLoads());
  EXPECT_TRUE(sameBytes(*g_dbTables.mapGimmicks[0], records));
}

TEST_F(StageFilesFixture, TheMemorySceneSlotLeavesTheRunningStageUntouched) {
  const auto stage = writeStage(201, {2010002, 2010010});
  const auto memory = writeStage(305, {3050002, 3050010});
  loadStageGimmicks(201, false);
  ASSERT_TRUE(runLoads());
  const auto held = dbHoldStageGimmicks(0);
  const stcMapGimmick* record = dbFindMapGimmick(2010010);
  loadStageGimmicks(305, true);
  ASSERT_TRUE(runLoads());
  EXPECT_EQ(g_dbTables.mapGimmicks[0], held);
  EXPECT_TRUE(sameBytes(*g_dbTables.mapGimmicks[0], stage));
  EXPECT_TRUE(sameBytes(*g_dbTables.mapGimmicks[1], memory));
  EXPECT_EQ(dbFindMapGimmick(2010010), record);
}

// A retry queues the same stage into slot 0 while the old map still lives: the old map's records
// stay where they are, unchanged, until it lets go of its hold.
TEST_F(StageFilesFixture, RefillingASlotKeepsTheOldMapsRecordsAliveUntilItLetsGo) {
  const auto first = writeStage(101, {1010002, 1010003, 1010010});
  loadStageGimmicks(101, false);
  ASSERT_TRUE(runLoads());
  auto mapHold = dbHoldStageGimmicks(0);
  const stcMapGimmick* entry = dbFindMapGimmick(girlEntryId(101, 0));
  ASSERT_NE(entry, nullptr);
  const std::weak_ptr<const stcMapGimmickTable> oldTable = mapHold;

  const auto second = writeStage(101, {1010002, 1010003, 1010010, 1010020, 1010030});
  loadStageGimmicks(101, false);
  // The slot is empty at once for new readers; the old map's records are not.
  EXPECT_TRUE(g_dbTables.mapGimmicks[0]->empty());
  ASSERT_TRUE(runLoads());
  EXPECT_EQ(std::memcmp(entry, &first[0], sizeof *entry), 0);
  EXPECT_TRUE(sameBytes(*mapHold, first));
  EXPECT_TRUE(sameBytes(*g_dbTables.mapGimmicks[0], second));
  EXPECT_NE(dbFindMapGimmick(girlEntryId(101, 0)), entry);

  mapHold.reset();
  EXPECT_TRUE(oldTable.expired());
}

TEST_F(StageFilesFixture, AMissingStageFileGivesAnEmptySlotAndReportedEntryMisses) {
  loadStageGimmicks(777, false);
  testsupport::DebugCapture capture;
  ASSERT_TRUE(runLoads());
  EXPECT_TRUE(g_dbTables.mapGimmicks[0]->empty());
  EXPECT_EQ(dbFindMapGimmick(girlEntryId(777, 0)), nullptr);
  EXPECT_EQ(capture.text(),
            "ファイル準備できなかった---------------!!!!(./data/stage/7-77.dat)\n"
            "Database: data/stage/7-77.dat: cannot be opened\n"
            "Assertion failed: 0, file Database, line 87\n"
            "Database: the stage's records has no record 7770002\n");
}

// Shutdown deletes queued items unfinished; a read already running on the checker thread must not
// land in a freed buffer (the address sanitizer sees it if it does).
TEST_F(StageFilesFixture, AnItemDeletedWhileItsReadRunsLetsTheReadFinishFirst) {
  std::vector<int> ids(600);
  for (int i = 0; i < 600; ++i) ids[i] = 1010010 + i;
  writeStage(101, ids);
  for (int round = 0; round < 5; ++round) {
    loadStageGimmicks(101, false);
    getLoadManager().update();  // started: open and read queued
    getLoadManager().clear();
  }
  // The file thread may finish a read before the update polls it; that item then fills its table
  // once and is gone before the clear. An item cut short leaves its table empty.
  const stcMapGimmickTable& table = *g_dbTables.mapGimmicks[0];
  EXPECT_TRUE(table.empty() || idsOf(table) == ids);
}

TEST_F(StageFilesFixture, AnUnknownSlotHoldsAnEmptyTable) {
  writeStage(101, {1010002});
  loadStageGimmicks(101, false);
  ASSERT_TRUE(runLoads());
  testsupport::DebugCapture capture;
  for (int slot : {-1, 2}) EXPECT_TRUE(dbHoldStageGimmicks(slot)->empty());
  EXPECT_NE(capture.text().find("no stage slot 2"), std::string::npos);
  EXPECT_EQ(idsOf(*dbHoldStageGimmicks(0)), std::vector<int>{1010002});
}

}  // namespace
