#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "game/MapGimmickRecord.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/GimmickRecordWriter.h"

namespace Tavrin {
namespace {

const std::string kIndexReport =
    "Assertion failed: index >= 0 && index < stcMapGimmick::ARG_MAX, file MapGimmick, line 62\n";
const std::string kValueReport = "Assertion failed: value != ARG_NULL_VALUE, file MapGimmick, line 66\n";

TEST(GimmickRecord, ArgumentsOutsideTheRecordGiveNoValueAfterAReport) {
  stcMapGimmick record = tools::gimmickRecord(101, 10, 0);
  for (int i = 0; i < stcMapGimmick::ARG_MAX; ++i) record.args[i] = 100 + i;
  // The fields around the arguments hold values that a read past either end would return.
  record.argType = 77;
  record.attachType = 88;
  struct Case {
    int index;
    std::int32_t value;
    bool reported;
  };
  for (const Case c :
       {Case{0, 100, false}, Case{19, 119, false}, Case{-1, ARG_NULL_VALUE, true}, Case{20, ARG_NULL_VALUE, true},
        Case{INT_MIN, ARG_NULL_VALUE, true}, Case{INT_MAX, ARG_NULL_VALUE, true}}) {
    SCOPED_TRACE(c.index);
    testsupport::DebugCapture capture;
    EXPECT_EQ(record.getArg(c.index), c.value);
    EXPECT_EQ(capture.text(), c.reported ? kIndexReport : "");
  }
}

TEST(GimmickRecord, SlotArgumentsAreCheckedAgainstTheirOwnCounts) {
  stcGimmickInvokerData trigger = tools::invokerSlot(1);
  trigger.args[18] = 5;
  trigger.targetId = 99;
  stcGimmickActionData action = tools::actionSlot(0, {});
  action.args[19] = 6;
  testsupport::DebugCapture capture;
  EXPECT_EQ(trigger.getArg(18), 5);
  EXPECT_EQ(trigger.getArg(19), ARG_NULL_VALUE);  // would be targetId
  EXPECT_EQ(+action.getArg(19), 6);
  EXPECT_EQ(+action.getArg(20), ARG_NULL_VALUE);
  EXPECT_EQ(capture.text(),
            "Assertion failed: index >= 0 && index < stcGimmickInvokerData::ARG_MAX, file MapGimmick, line 62\n"
            "Assertion failed: index >= 0 && index < stcGimmickActionData::ARG_MAX, file MapGimmick, line 62\n");
}

TEST(GimmickRecord, ARequiredArgumentThatIsUnsetIsReportedAndStillReturned) {
  stcMapGimmick record = tools::gimmickRecord(101, 10, 0);
  record.args[3] = 42;
  testsupport::DebugCapture capture;
  EXPECT_EQ(record.getRequiredArg(3), 42);
  EXPECT_EQ(capture.text(), "");
  EXPECT_EQ(record.getRequiredArg(4), ARG_NULL_VALUE);
  EXPECT_EQ(capture.text(), kValueReport);
  capture.clear();
  // A bad index reports the index and then the missing value.
  EXPECT_EQ(record.getRequiredArg(25), ARG_NULL_VALUE);
  EXPECT_EQ(capture.text(), kIndexReport + kValueReport);
}

TEST(GimmickRecord, LocalReferencesBecomeFullIdsOfTheStage) {
  struct Case {
    std::int32_t id;
    std::int32_t stage;
    std::int32_t full;
  };
  for (const Case c : {Case{12, 3, 30012}, Case{30012, 3, 30012}, Case{1010012, 3, 30012}, Case{9999, 101, 1019999},
                       Case{5, 300000, ARG_NULL_VALUE}, Case{5, INT_MAX, ARG_NULL_VALUE}}) {
    EXPECT_EQ(gimmickFullId(c.id, c.stage), c.full) << c.id << " in " << c.stage;
  }
}

TEST(GimmickRecord, StartPointsOfTheCharactersHaveTheirLocalIds) {
  EXPECT_EQ(characterStartLocalId(0, 0), 2);
  EXPECT_EQ(characterStartLocalId(0, 1), 3);
  EXPECT_EQ(characterStartLocalId(3, 0), 8);
  EXPECT_EQ(characterStartLocalId(3, 1), 9);
  EXPECT_EQ(characterStartLocalId(4, 0), -1);
  EXPECT_EQ(characterStartLocalId(-1, 1), -1);
  EXPECT_EQ(characterStartLocalId(0, 2), -1);
}

TEST(GimmickRecordWriter, NewRecordsLeaveEveryOptionalValueUnsetAndEverySlotEmpty) {
  const stcMapGimmick r = tools::gimmickRecord(103, 430, 1, 250, -40);
  EXPECT_EQ(+r.id, 1030430);
  EXPECT_EQ(+r.stageId, 103);
  EXPECT_EQ(+r.posX, -250);  // stored negated
  EXPECT_EQ(+r.posY, 40);
  EXPECT_EQ(+r.placementKey, -1);
  for (int i = 0; i < stcMapGimmick::ARG_MAX; ++i) EXPECT_EQ(+r.args[i], ARG_NULL_VALUE);
  for (const stcGimmickInvokerData& t : r.invokers) EXPECT_EQ(+t.type, ARG_NULL_VALUE);
  for (const stcGimmickActionData& a : r.actions) {
    EXPECT_EQ(+a.type, ARG_NULL_VALUE);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(+a.invokerIndex[i], ARG_NULL_VALUE);
    EXPECT_EQ(+a.state, ARG_NULL_VALUE);
    EXPECT_EQ(+a.setFlags[0], 0);
  }
  stcGimmickActionData action = tools::actionSlot(12, {0, 3});
  EXPECT_EQ(+action.invokerIndex[0], 0);
  EXPECT_EQ(+action.invokerIndex[1], 3);
  EXPECT_EQ(+action.invokerIndex[2], ARG_NULL_VALUE);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(tools::addFlag(action.setFlags, 500 + i));
  EXPECT_FALSE(tools::addFlag(action.setFlags, 600));
  EXPECT_EQ(+action.setFlags[9], 509);
}

// A record is 8 KB: gcc 12 at -O2 drops the stores into such a record returned by value and
// changed in a loop over a table before it is copied into a vector (the build turns off the pass
// that does it). The stage files of the tests are written from records built this way.
stcMapGimmick animatedRecord(int localId, int x) {
  stcMapGimmick r = tools::gimmickRecord(101, localId, 1, x, 0);
  r.animeId = 161500;
  r.animeSeq = 100;
  r.animeSpeed = 100;
  return r;
}

// Takes the records by value, as the fixtures' stage builders do, and is not inlined, as they are not.
[[gnu::noinline]] void checkAnimated(std::vector<stcMapGimmick> records, int x) {
  ASSERT_EQ(records.size(), x != 0 ? 1u : 0u);
  if (records.empty()) return;
  EXPECT_EQ(+records[0].id, 1010022);
  EXPECT_EQ(+records[0].animeId, 161500);
  EXPECT_EQ(+records[0].animeSeq, 100);
  EXPECT_EQ(+records[0].animeSpeed, 100);
  EXPECT_EQ(+records[0].posX, -75);
}

TEST(GimmickRecordWriter, RecordsChangedAfterTheyAreMadeKeepTheirChangesWhenCopied) {
  struct Case {
    const char* name;
    int x;  // 0: no record
  };
  const Case cases[] = {{"none", 0}, {"one", 75}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<stcMapGimmick> records;
    if (c.x != 0) {
      stcMapGimmick r = animatedRecord(22, c.x);
      r.animeSeq = 100;
      records.push_back(r);
    }
    checkAnimated(records, c.x);
  }
}

}  // namespace
}  // namespace Tavrin
