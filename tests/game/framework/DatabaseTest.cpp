/*
 * Checks the game's tables from file bytes to lookup. Files are made with the writer tools from
 * generated records, then either parsed directly with dbParseTable or written under data/database
 * and loaded through loadDatabase and the load queue; the result is compared byte for byte with
 * the records that went in. Further tests cover damaged files, the place where a second file's
 * records go, lookups and their reports of a miss, the choice of language, and the collection
 * flags that read a table through hooks. The tables are one global object, which the fixture
 * empties before and after each test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/DatabaseFile.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/Settings.h"
#include "tests/game/framework/DatabaseTestSupport.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/MobruWriter.h"

using namespace Tavrin;

namespace {

using databasetest::idsOf;
using databasetest::makeRecords;
using databasetest::runLoads;
using databasetest::sameBytes;
using tools::Bytes;

// The first line of a miss report; a second line with the table and the id follows it. Several
// tests compare the captured text exactly, so this must match what the lookups print to the
// letter.
constexpr const char* kMissReport = "Assertion failed: 0, file Database, line 87\n";

// Calls f(member, file name) for every table that loadDatabase fills, in its queue order.
template <class F>
void forEachDatabaseFile(F&& f) {
  // The members have different record types, so f must be generic and can get the type back with
  // RecordOf. A table added to loadDatabase needs a line here, and the queue size of 32 expected
  // below must grow with it.
  f(&stcDbTables::mapData, "Map.dat");
  f(&stcDbTables::textureData, "Texture.dat");
  f(&stcDbTables::strings, "StringList.dat");
  f(&stcDbTables::stringsEn, "StringList_En.dat");
  f(&stcDbTables::charaData, "Chara.dat");
  f(&stcDbTables::demoData, "Demo.dat");
  f(&stcDbTables::mapTableData, "MapTable.dat");
  f(&stcDbTables::mapTexture, "MapTexture.dat");
  f(&stcDbTables::collectionTableData, "CollectionTable.dat");
  f(&stcDbTables::collectionData, "Collection.dat");
  f(&stcDbTables::collectionTexture, "CollectionTexture.dat");
  f(&stcDbTables::blanAttackPattern, "BlanAttackPattern.dat");
  f(&stcDbTables::blanAttackList, "BlanAttackList.dat");
  f(&stcDbTables::blanAttackThorn, "BlanAttackThorn.dat");
  f(&stcDbTables::violaAttackPattern, "ViolaAttackPattern.dat");
  f(&stcDbTables::violaAttackList, "ViolaAttackList.dat");
  f(&stcDbTables::violaAttackThorn, "ViolaAttackThorn.dat");
  f(&stcDbTables::violaAttackThornPattern, "ViolaAttackThornPattern.dat");
  f(&stcDbTables::violaAttackBat, "ViolaAttackBat.dat");
  f(&stcDbTables::violaAttackKnife, "ViolaAttackKnife.dat");
  f(&stcDbTables::violaAttackKnifePattern, "ViolaAttackKnifePattern.dat");
  f(&stcDbTables::violaChangeBg, "ViolaChangeBg.dat");
  f(&stcDbTables::mapStrings, "StringListMap.dat");
  f(&stcDbTables::collectionStrings, "StringListCollection.dat");
  f(&stcDbTables::noteStrings, "StringListNote.dat");
  f(&stcDbTables::mapStringsEn, "StringListMap_En.dat");
  f(&stcDbTables::collectionStringsEn, "StringListCollection_En.dat");
  f(&stcDbTables::noteStringsEn, "StringListNote_En.dat");
  f(&stcDbTables::seStrings, "StringListSe.dat");
  f(&stcDbTables::fontData, "Font.dat");
  f(&stcDbTables::timeAttack, "TimeAttack.dat");
  f(&stcDbTables::timeAttackTrophy, "TimeAttackTrophy.dat");
}

// Applies the member pointer to a table set that is never built, as all of this is unevaluated.
// The result is a reference to a vector, so the reference has to come off before value_type can be
// named: &stcDbTables::fontData gives stcFontData.
template <class Member>
using RecordOf =
    typename std::remove_reference_t<decltype(std::declval<stcDbTables&>().*std::declval<Member>())>::value_type;

// The scratch directory and the file module are members, so they exist before the constructor body
// runs and are still there when the destructor body clears the tables. They are destroyed after it
// in reverse order, the file module first.
struct DatabaseFixture : testing::Test {
  DatabaseFixture() {
    frameworktest::resetFrameworkGlobals();
    g_dbTables.clear();
  }
  ~DatabaseFixture() override {
    g_dbTables.clear();
    frameworktest::resetFrameworkGlobals();
  }
  frameworktest::ScratchDirectory scratch;
  databasetest::FileModule files;
};

// Through the load items and the file manager: the same records from raw and compressed files.
TEST_F(DatabaseFixture, EveryTableLoadsEqualRecordsFromARawAndACompressedFile) {
  for (const bool compressed : {false, true}) {
    // Loading inserts into whatever a table already holds, so without this the compressed pass
    // would add its records to those of the raw pass.
    g_dbTables.clear();
    int seed = 0;
    forEachDatabaseFile([&](auto member, const char* name) {
      using T = RecordOf<decltype(member)>;
      // The seed differs for each file, so records that ended up in another table of the same type
      // would not compare equal. The repeated id 7 checks that duplicates are kept, and in their
      // order.
      ASSERT_TRUE(tools::writeBytesFile(std::string("data/database/") + name,
                                        tools::databaseTable(makeRecords<T>({2, 7, 7, 40}, ++seed), compressed)));
    });
    loadDatabase();
    // One queued load for each file; nothing has been read into the tables until runLoads works
    // through the queue.
    EXPECT_EQ(getLoadManager().queueSize(1), 32u);
    testsupport::DebugCapture capture;
    ASSERT_TRUE(runLoads());
    // Problems with a file are reported as debug text, so empty text means that all 32 files were
    // accepted.
    EXPECT_EQ(capture.text(), "");
    // Starting the seed again makes the second walk produce the same records as the first: 1 for
    // Map.dat up to 32 for TimeAttackTrophy.dat. This relies on both walks having the same order.
    seed = 0;
    forEachDatabaseFile([&](auto member, const char* name) {
      using T = RecordOf<decltype(member)>;
      EXPECT_TRUE(sameBytes(g_dbTables.*member, makeRecords<T>({2, 7, 7, 40}, ++seed)))
          << name << (compressed ? " compressed" : " raw");
    });
  }
}

// Parses the bytes directly, without files or the load queue, so a failure here lies in the
// writer, the parser or the decoder.
template <class T>
void checkRawAndCompressed(const char* name) {
  const std::vector<T> records = makeRecords<T>({1, 4, 4, 9, 300});
  const Bytes raw = tools::databaseTable(records, false);
  const Bytes compressed = tools::databaseTable(records, true);
  // If the two forms were equal, the compressed path would not be tested at all.
  ASSERT_NE(raw, compressed);
  std::vector<T> fromRaw;
  std::vector<T> fromCompressed;
  EXPECT_TRUE(dbParseTable(raw.data(), raw.size(), fromRaw, kDbBlockDecoder)) << name;
  EXPECT_TRUE(dbParseTable(compressed.data(), compressed.size(), fromCompressed, kDbBlockDecoder)) << name;
  EXPECT_TRUE(sameBytes(fromRaw, records)) << name;
  EXPECT_TRUE(sameBytes(fromCompressed, records)) << name;
}

TEST_F(DatabaseFixture, RawAndCompressedFilesOfEveryKindGiveEqualRecords) {
  forEachDatabaseFile([](auto member, const char* name) { checkRawAndCompressed<RecordOf<decltype(member)>>(name); });
  // Stage files hold their own kind of record and are not among the files of loadDatabase, so the
  // walk above does not reach them.
  checkRawAndCompressed<stcMapGimmick>("stage file");
}

// Every lookup finds the first record with its id, in the table it names.
TEST_F(DatabaseFixture, LookupsReturnTheFirstRecordWithTheIdAndReportAMiss) {
  struct Case {
    const char* name;
    std::function<void()> fill;  // ids 5, 8, 8 with seeds 1, 2, 3
    std::function<const void*(int)> find;
    std::function<const void*(std::size_t)> at;  // the record at that table position
  };
  // The tables have different record types; wrapping the work in lambdas lets one list of cases
  // hold them all. The table is captured by reference, and g_dbTables outlives the list.
  auto fillOf = [](auto& table) {
    return [&table] {
      using T = typename std::remove_reference_t<decltype(table)>::value_type;
      table = makeRecords<T>({5, 8, 8});
    };
  };
  // The address is taken when the function is called, not when it is made, because filling the
  // table replaces its contents and may move them.
  auto atOf = [](auto& table) { return [&table](std::size_t i) -> const void* { return &table[i]; }; };
  stcDbTables& t = g_dbTables;
  // The text lookups take the table as an argument, so the cases use a mix of the plain and the En
  // tables. The others find their table themselves, and the last one reads the stage records in
  // slot 0.
  std::vector<Case> cases = {
      {"MapData", fillOf(t.mapData), [](int id) { return dbFindMapData(id); }, atOf(t.mapData)},
      {"TextureData", fillOf(t.textureData), [](int id) { return dbFindTextureData(id); }, atOf(t.textureData)},
      {"String", fillOf(t.stringsEn), [&](int id) { return dbFindString(t.stringsEn, id); }, atOf(t.stringsEn)},
      {"MapString", fillOf(t.mapStrings), [&](int id) { return dbFindString(t.mapStrings, id); }, atOf(t.mapStrings)},
      {"CollectionString", fillOf(t.collectionStringsEn),
       [&](int id) { return dbFindString(t.collectionStringsEn, id); }, atOf(t.collectionStringsEn)},
      {"NoteString", fillOf(t.noteStrings), [&](int id) { return dbFindNoteString(t.noteStrings, id); },
       atOf(t.noteStrings)},
      {"MapTexture", fillOf(t.mapTexture), [](int id) { return dbFindMapTexture(id); }, atOf(t.mapTexture)},
      {"CollectionData", fillOf(t.collectionData), [](int id) { return dbFindCollectionData(id); },
       atOf(t.collectionData)},
      {"CollectionTexture", fillOf(t.collectionTexture), [](int id) { return dbFindCollectionTexture(id); },
       atOf(t.collectionTexture)},
      {"ViolaAttackBat", fillOf(t.violaAttackBat), [](int id) { return dbFindViolaAttackBat(id); },
       atOf(t.violaAttackBat)},
      {"ViolaAttackKnife", fillOf(t.violaAttackKnife), [](int id) { return dbFindViolaAttackKnife(id); },
       atOf(t.violaAttackKnife)},
      {"ViolaChangeBg", fillOf(t.violaChangeBg), [](int id) { return dbFindViolaChangeBg(id); }, atOf(t.violaChangeBg)},
      {"SeString", fillOf(t.seStrings), [](int id) { return dbFindSeString(id); }, atOf(t.seStrings)},
      {"FontData", fillOf(t.fontData), [](int id) { return dbFindFontData(id); }, atOf(t.fontData)},
      {"TimeAttack", fillOf(t.timeAttack), [](int id) { return dbFindTimeAttack(id); }, atOf(t.timeAttack)},
      {"MapGimmick", fillOf(*t.mapGimmicks[0]), [](int id) { return dbFindMapGimmick(id); }, atOf(*t.mapGimmicks[0])},
  };
  for (const Case& c : cases) {
    c.fill();
    // Forgets the misses already reported, since a miss that was reported once stays silent and a
    // case must not depend on those before it.
    g_dbTables.reportedMisses.clear();
    testsupport::DebugCapture capture;
    EXPECT_EQ(c.find(5), c.at(0)) << c.name;
    EXPECT_EQ(c.find(8), c.at(1)) << c.name;  // the first of the two
    EXPECT_EQ(capture.text(), "") << c.name;
    // 6 lies between the ids 5 and 8, so a search that took the nearest following record without
    // comparing its id would wrongly return the first 8.
    EXPECT_EQ(c.find(6), nullptr) << c.name;
    EXPECT_THAT(capture.text(), testing::StartsWith(kMissReport)) << c.name;
    // Only the end of the line is checked here, as the table names differ from the names of the
    // cases.
    EXPECT_THAT(capture.text(), testing::HasSubstr(" has no record 6\n")) << c.name;
  }
}

// A miss names the table and the id, once for each pair however often it is asked: a lookup asked
// every frame (a menu page drawing a picture it lacks) would fill the log.
TEST_F(DatabaseFixture, AMissNamesTheTableAndTheIdOnceForEachPair) {
  g_dbTables.mapTexture = makeRecords<stcMapTexture>({5});
  testsupport::DebugCapture capture;
  // 300 lookups must leave just three reports. Id 7 is missing in two tables and is reported for
  // both, so neither the id nor the table alone decides whether a miss is known.
  for (int frame = 0; frame < 100; ++frame) {
    EXPECT_EQ(dbFindMapTexture(7), nullptr);
    EXPECT_EQ(dbFindSeString(7), nullptr);
    EXPECT_EQ(dbFindMapTexture(8), nullptr);
  }
  EXPECT_EQ(capture.text(), std::string(kMissReport) + "Database: MapTexture.dat has no record 7\n" + kMissReport +
                                "Database: StringListSe.dat has no record 7\n" + kMissReport +
                                "Database: MapTexture.dat has no record 8\n");
  // A stage file's record names the stage's records; tables loaded again report again.
  capture.clear();
  EXPECT_EQ(dbFindMapGimmick(1010012), nullptr);
  // Emptying the tables also forgets the reported misses, so MapTexture.dat and id 7, already
  // reported above, are reported once more.
  g_dbTables.clear();
  EXPECT_EQ(dbFindMapTexture(7), nullptr);
  EXPECT_EQ(capture.text(), std::string(kMissReport) + "Database: the stage's records has no record 1010012\n" +
                                kMissReport + "Database: MapTexture.dat has no record 7\n");
}

// With no records there is nothing to compare an id with, for a database table as well as for the
// stage's records; the lookup must end in null and the usual report.
TEST_F(DatabaseFixture, AMissInAnEmptyTableReportsOnceAndGivesNull) {
  testsupport::DebugCapture capture;
  EXPECT_EQ(dbFindSeString(0), nullptr);
  EXPECT_EQ(dbFindMapGimmick(1010012), nullptr);
  EXPECT_EQ(capture.text(), std::string(kMissReport) + "Database: StringListSe.dat has no record 0\n" + kMissReport +
                                "Database: the stage's records has no record 1010012\n");
}

// The header is checked against the bytes that are really there; a refused file leaves the table
// exactly as it was.
TEST_F(DatabaseFixture, ShortAndDamagedFilesAreRefusedAndLeaveTheTableUnchanged) {
  using R = stcFontData;  // 12-byte records
  // Three records of 12 bytes make 36 bytes, the size that the cases below fall short of or go
  // beyond.
  const Bytes three = tools::recordBytes(makeRecords<R>({1, 2, 3}));
  // Builds a compressed file whose block header can lie. It takes the header of an empty block,
  // overwrites the type at byte 8, the packed size at 12 and the unpacked size at 16, and puts the
  // payload behind it.
  auto withBlockHeader = [](std::int32_t count, std::uint32_t type, std::uint32_t packed, std::uint32_t unpacked,
                            Bytes payload) {
    Bytes file = tools::databaseFile(12, count, {});
    Bytes block = tools::distanceLzBlock({});
    std::memcpy(block.data() + 8, &type, 4);
    std::memcpy(block.data() + 12, &packed, 4);
    std::memcpy(block.data() + 16, &unpacked, 4);
    block.insert(block.end(), payload.begin(), payload.end());
    file.insert(file.end(), block.begin(), block.end());
    return file;
  };
  const Bytes good = tools::databaseFileCompressed(12, 3, three);
  Bytes cutBlock(good.begin(), good.end() - 1);
  // Keeps the 8 bytes of the file header and 19 of the block header, one byte too few.
  Bytes cutHeader(good.begin(), good.begin() + 8 + 19);
  struct Case {
    const char* name;
    Bytes file;
    eDbFileError error;
  };
  // Each case breaks one rule. A count of 4 needs 48 bytes where 36 exist. The huge count times 12
  // is 25769803764, which wraps to -12 in 32 bits, so the size must be worked out in a wider type.
  // An unpacked size of 35 is one below the 36 needed. One payload byte claiming 1200000 bytes is
  // refused as a damaged block, while the same byte claiming 36 is decoded and then found too
  // short.
  const std::vector<Case> cases = {
      {"empty", {}, eDbFileError::kShortHeader},
      {"seven bytes", Bytes(7, 0), eDbFileError::kShortHeader},
      {"negative count", tools::databaseFile(12, -1, three), eDbFileError::kBadCount},
      {"count past the end", tools::databaseFile(12, 4, three), eDbFileError::kShortRecords},
      {"one byte short", tools::databaseFile(12, 3, Bytes(three.begin(), three.end() - 1)),
       eDbFileError::kShortRecords},
      {"huge count", tools::databaseFile(12, 0x7FFFFFFF, three), eDbFileError::kShortRecords},
      {"compressed, record size 0", tools::databaseFileCompressed(0, 3, three), eDbFileError::kBadRecordSize},
      {"compressed, negative record size", tools::databaseFileCompressed(-12, 3, three), eDbFileError::kBadRecordSize},
      {"compressed, record size below the kind's", tools::databaseFileCompressed(8, 3, three),
       eDbFileError::kBadRecordSize},
      {"compressed, block header cut", cutHeader, eDbFileError::kDamagedBlock},
      {"compressed, payload cut", cutBlock, eDbFileError::kDamagedBlock},
      {"compressed, decodes to fewer bytes than announced", tools::databaseFileCompressed(12, 4, three),
       eDbFileError::kShortDecoded},
      {"compressed, unpacked size below the records", withBlockHeader(3, 4, 0, 35, {}), eDbFileError::kShortDecoded},
      {"compressed, one payload byte claims 1.2 MB", withBlockHeader(100000, 4, 1, 1200000, {0x7F}),
       eDbFileError::kDamagedBlock},
      {"compressed, literal run past the payload", withBlockHeader(3, 4, 1, 36, {0x7F}), eDbFileError::kShortDecoded},
      {"compressed, zlib block", withBlockHeader(3, 7, 0, 36, {}), eDbFileError::kWrongEncodeType},
  };
  for (const Case& c : cases) {
    // The table starts with a record of its own, so a parser that cleared it or inserted part of a
    // file before refusing would be noticed.
    std::vector<R> table = makeRecords<R>({9}, 5);
    const std::vector<R> before = table;
    // The decoder prints its message about a wrong block type to standard output and not as debug
    // text; the other errors must print nothing there.
    testing::internal::CaptureStdout();
    const stcDbFileResult result = dbParseTable(c.file.data(), c.file.size(), table, kDbBlockDecoder);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(result.error, c.error) << c.name << ": " << result.message;
    EXPECT_FALSE(result.message.empty()) << c.name;
    EXPECT_TRUE(sameBytes(table, before)) << c.name;
    EXPECT_EQ(printed, c.error == eDbFileError::kWrongEncodeType ? "エンコードタイプが違う" : "") << c.name;
  }
}

TEST_F(DatabaseFixture, TheHeaderRecordSizeOnlySizesTheDecode) {
  using R = stcFontData;
  const std::vector<R> records = makeRecords<R>({1, 2});
  const Bytes bytes = tools::recordBytes(records);
  struct Case {
    const char* name;
    Bytes file;
  };
  // Raw files are read at the kind's size whatever the header says; a compressed file whose
  // header counts larger records decodes more than the records and takes the first ones.
  Bytes longerDecode = bytes;
  // Two records of 20 bytes: the 24 bytes of the real records followed by 16 filler bytes. The
  // parser steps by 12, not 20, so the filler is left over at the end.
  longerDecode.resize(2 * 20, 0xEE);
  // In the raw cases the sizes 7 and -3 play no part and surplus bytes are ignored. The compressed
  // case decodes 20 x 2 = 40 bytes and uses the first 24.
  const std::vector<Case> cases = {
      {"raw, header says 7", tools::databaseFile(7, 2, bytes)},
      {"raw, header says -3", tools::databaseFile(-3, 2, bytes)},
      {"raw, trailing bytes", tools::databaseFile(12, 2, longerDecode)},
      {"compressed, header says 20", tools::databaseFileCompressed(20, 2, longerDecode)},
  };
  for (const Case& c : cases) {
    std::vector<R> table;
    EXPECT_TRUE(dbParseTable(c.file.data(), c.file.size(), table, kDbBlockDecoder)) << c.name;
    EXPECT_TRUE(sameBytes(table, records)) << c.name;
  }
}

// The block decoder of the table files: type 4 only, and never past the caller's capacity.
TEST_F(DatabaseFixture, DecodeMobruBlockCutsAtTheCapacityAndRefusesOtherTypes) {
  // A pattern that repeats every 7 bytes gives the encoder something to shorten, and a byte out of
  // place is easy to tell from its neighbours.
  Bytes data(300);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 7);
  const Bytes block = tools::encodeMobru(4, data);
  struct Case {
    std::uint32_t capacity;
    std::uint32_t decoded;
  };
  // Exact room, more room than needed, and too little. The last still returns true with 100 bytes
  // decoded, so a caller has to compare the decoded size with what it needs; the return value does
  // not show the cut.
  for (const Case c : {Case{300, 300}, Case{512, 300}, Case{100, 100}}) {
    // The 16 bytes after the capacity keep their 0xEE unless the decoder writes too far.
    Bytes out(c.capacity + 16, 0xEE);
    std::uint32_t decoded = 1;
    EXPECT_TRUE(decodeMobruBlock(out.data(), &decoded, c.capacity, block.data(),
                                 static_cast<std::uint32_t>(block.size()), kDbBlockDecoder));
    EXPECT_EQ(decoded, c.decoded);
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + decoded, out.begin())) << c.capacity;
    EXPECT_EQ(out[c.capacity], 0xEE) << c.capacity;  // nothing written past the capacity
  }
  // These blocks are properly encoded, only with other types, so it is the type alone that gets
  // them refused.
  for (const std::uint32_t type : {1u, 2u, 7u}) {
    const Bytes other = tools::encodeMobru(type, data);
    Bytes out(300);
    // Starts at 1 so that the 0 expected below proves that the decoder sets the size even when it
    // refuses.
    std::uint32_t decoded = 1;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(decodeMobruBlock(out.data(), &decoded, 300, other.data(), static_cast<std::uint32_t>(other.size()),
                                  kDbBlockDecoder));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "エンコードタイプが違う") << type;
    EXPECT_EQ(decoded, 0u);
  }
}

// Only compressed files need a decoder; the raw files of the next test are parsed with a null one.
TEST_F(DatabaseFixture, ACompressedFileWithoutADecoderIsRefused) {
  const Bytes file = tools::databaseTable(makeRecords<stcFontData>({1}), true);
  std::vector<stcFontData> table;
  EXPECT_EQ(dbParseTable(file.data(), file.size(), table, nullptr).error, eDbFileError::kNoDecoder);
  EXPECT_TRUE(table.empty());
}

// A second file goes in as one block before the first record whose id is not below its first id;
// nothing is re-sorted.
TEST_F(DatabaseFixture, FilesInsertAsOneBlockAtTheLowerBoundOfTheirFirstId) {
  struct Case {
    const char* name;
    std::vector<int> table;
    std::vector<int> file;
    std::vector<int> expected;
  };
  // In the interleaving case the file starts with 3, and the first record not below it is 5, so 3
  // and 7 both go in front of 5 and the table is no longer in order. With an equal first id the
  // new 5 stands ahead of the old one. The first case shows that a file's own order is kept even
  // when it is not ascending.
  const std::vector<Case> cases = {
      {"into empty", {}, {4, 2, 9}, {4, 2, 9}},
      {"count 0", {1, 5}, {}, {1, 5}},
      {"after all", {1, 5}, {6, 7}, {1, 5, 6, 7}},
      {"before all", {5, 8}, {1, 2}, {1, 2, 5, 8}},
      {"interleaving ids stay a block", {1, 5, 9}, {3, 7}, {1, 3, 7, 5, 9}},
      {"equal first id goes before", {1, 5, 9}, {5, 6}, {1, 5, 6, 5, 9}},
  };
  for (const Case& c : cases) {
    std::vector<stcMapTexture> table = makeRecords<stcMapTexture>(c.table);
    // The null decoder below is enough because the file is raw.
    const Bytes file = tools::databaseTable(makeRecords<stcMapTexture>(c.file, 3), false);
    EXPECT_TRUE(dbParseTable(file.data(), file.size(), table, nullptr)) << c.name;
    EXPECT_EQ(idsOf(table), c.expected) << c.name;
  }
}

TEST_F(DatabaseFixture, DemoLowerBoundFindsTheFirstRecordNotBelowTheId) {
  g_dbTables.demoData = makeRecords<stcDemoData>({10, 20, 20, 30});
  const auto& table = g_dbTables.demoData;
  struct Case {
    int id;
    std::ptrdiff_t position;
  };
  // 20 gives the first of its two records at position 1, 11 gives the next higher id, and 31 is
  // above all ids and gives the end, position 4. A caller must therefore check for the end and
  // compare the id before using the record.
  for (const Case c : {Case{5, 0}, Case{10, 0}, Case{11, 1}, Case{20, 1}, Case{30, 3}, Case{31, 4}}) {
    EXPECT_EQ(dbLowerBoundDemoData(table.begin(), table.end(), c.id) - table.begin(), c.position) << c.id;
  }
  // The search keeps to the range it is given: id 10 stands at position 0, but the answer is the
  // start of the range, 2.
  EXPECT_EQ(dbLowerBoundDemoData(table.begin() + 2, table.end(), 10) - table.begin(), 2);
}

TEST_F(DatabaseFixture, TheLanguageChoosesTheTextTablesAndBothStayLoaded) {
  stcDbTables& t = g_dbTables;
  t.strings = makeRecords<stcString>({1});
  t.stringsEn = makeRecords<stcString>({2});
  t.mapStrings = makeRecords<stcMapString>({3});
  t.mapStringsEn = makeRecords<stcMapString>({4});
  t.collectionStrings = makeRecords<stcCollectionString>({5});
  t.collectionStringsEn = makeRecords<stcCollectionString>({6});
  t.noteStrings = makeRecords<stcNoteString>({7});
  t.noteStringsEn = makeRecords<stcNoteString>({8});
  struct Case {
    std::int16_t language;
    bool japanese;
  };
  // Only 1 selects the Japanese tables; 0, 2 and -1 all fall to the En tables. Going back to 1 at
  // the end shows that a change of language needs no new load.
  for (const Case c : {Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}, Case{1, true}}) {
    g_languageId = c.language;
    // The addresses are compared because the functions must hand out the loaded table itself, not
    // a copy.
    EXPECT_EQ(&dbStringTable(), c.japanese ? &t.strings : &t.stringsEn) << c.language;
    EXPECT_EQ(&dbMapStringTable(), c.japanese ? &t.mapStrings : &t.mapStringsEn) << c.language;
    EXPECT_EQ(&dbCollectionStringTable(), c.japanese ? &t.collectionStrings : &t.collectionStringsEn) << c.language;
    EXPECT_EQ(&dbNoteStringTable(), c.japanese ? &t.noteStrings : &t.noteStringsEn) << c.language;
  }
  EXPECT_EQ(t.strings.size() + t.stringsEn.size(), 2u);
}

TEST_F(DatabaseFixture, AMissingOrDamagedFileLeavesItsTableEmptyAndTheOthersLoad) {
  const auto map = makeRecords<stcMapData>({101, 102});
  const auto font = makeRecords<stcFontData>({0, 1, 2});
  ASSERT_TRUE(tools::writeBytesFile("data/database/Map.dat", tools::databaseTable(map, false)));
  // Five records are announced, which at 300 bytes each need 1500 bytes, but only 600 follow. The
  // file must be refused as a whole, although two full records are there.
  ASSERT_TRUE(tools::writeBytesFile("data/database/Texture.dat", tools::databaseFile(300, 5, Bytes(600, 0))));
  ASSERT_TRUE(tools::writeBytesFile("data/database/Font.dat", tools::databaseTable(font, false)));
  testsupport::DebugCapture capture;
  loadDatabase();
  // A refused or absent file does not make the run fail; the debug text and the empty table are
  // the signs of it.
  ASSERT_TRUE(runLoads());
  EXPECT_TRUE(sameBytes(g_dbTables.mapData, map));
  EXPECT_TRUE(sameBytes(g_dbTables.fontData, font));
  EXPECT_TRUE(g_dbTables.textureData.empty());
  EXPECT_TRUE(g_dbTables.demoData.empty());
  // The files that were not written are reported too, so the text is searched for single lines and
  // not compared as a whole.
  const std::string text = capture.text();
  EXPECT_NE(text.find("Database: data/database/Texture.dat: 1500 record bytes announced, 600 present\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Database: data/database/Demo.dat: cannot be opened\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("database/Map.dat"), std::string::npos) << text;
}

// The save image's collection flags read the collection table through the framework hooks.
TEST_F(DatabaseFixture, CollectionFlagsSeeTheCollectionTable) {
  // The loads that loadDatabase queues are dropped at once, so the collection table holds just the
  // records placed below.
  loadDatabase();
  getLoadManager().clear();
  std::vector<stcCollectionData> records = makeRecords<stcCollectionData>({12, 40, 306});
  // Items 12 and 306 get kind 1 and item 40 gets kind 2. Only kind 2 brings up a notice, which is
  // why setting both flags below records 40 alone.
  for (auto& record : records) record.kind = 1;
  records[1].kind = 2;
  g_dbTables.collectionData = records;
  std::vector<int> notices;
  g_frameworkHooks.showCollectionNotice = [&](int item, int) { notices.push_back(item); };

  EXPECT_EQ(g_frameworkHooks.collectionIds(), (std::vector<int>{12, 40, 306}));
  EXPECT_EQ(g_frameworkHooks.collectionKind(40), 2);
  testsupport::DebugCapture capture;
  // A missing item gives -1 as its kind, and the lookup behind it reports the miss like any other.
  EXPECT_EQ(g_frameworkHooks.collectionKind(41), -1);
  EXPECT_EQ(capture.text(), std::string(kMissReport) + "Database: Collection.dat has no record 41\n");

  setFlag(kFlagCollectionFirst + 12, 1);
  setFlag(kFlagCollectionFirst + 40, 1);
  EXPECT_EQ(notices, std::vector<int>{40});
  // Every item but 306 collected: the all-items flag.
  EXPECT_EQ(getFlag(kFlagAllItems), 1);
}

// Tables put in place without loadDatabase (a tool, a test, another loader) count the same.
TEST_F(DatabaseFixture, CollectionFlagsSeeATableLoadedWithoutLoadDatabase) {
  std::vector<stcCollectionData> records = makeRecords<stcCollectionData>({12, 40, 306});
  // All items are of kind 2 here, so each newly set flag must bring a notice, first 12 and then
  // 40.
  for (auto& record : records) record.kind = 2;
  g_dbTables.collectionData = records;
  std::vector<int> notices;
  g_frameworkHooks.showCollectionNotice = [&](int item, int) { notices.push_back(item); };
  setFlag(kFlagCollectionFirst + 12, 1);
  // With 40 still open the flag must be 0. If the hooks saw an empty table, there would be no item
  // left to wait for, so this check and the notices show that the records are really read.
  EXPECT_EQ(getFlag(kFlagAllItems), 0);
  setFlag(kFlagCollectionFirst + 40, 1);
  EXPECT_EQ(notices, (std::vector<int>{12, 40}));
  // Item 306 is still not collected, and the flag is set all the same because that item does not
  // count.
  EXPECT_EQ(getFlag(kFlagAllItems), 1);
}

}  // namespace
