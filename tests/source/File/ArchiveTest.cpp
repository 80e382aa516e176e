/*
 * Builds small VELKA archives with the tools' writer and checks how CArchive reads them back. The
 * first tests hand the bytes straight to the constructor and fix the sort order, the lookup by
 * name and the reaction to damage. The later ones write the bytes to a scratch folder and open
 * them through the file manager, where a synchronous open returns a parsed archive and an
 * asynchronous one needs updates before its parse callback runs. Both halves share members() and
 * dataOf().
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "source/File/Archive.h"
#include "source/File/FileMgr.h"
#include "tests/source/File/FileTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/VelkaWriter.h"

namespace {

using Dovk::File::CArchive;
using Dovk::File::CArchiveRef;
using filetest::Bytes;
using filetest::text;

// Members in file order; the names show the word order (the fourth character weighs most in
// the first word, the fifth character starts the second word).
std::vector<tools::VelkaMember> members() {
  // The numbers 40 to 44 are indices that only an archive written with an index table carries.
  // They lie outside the file positions 0 to 4, so the two kinds of index cannot be mistaken for
  // each other.
  return {{"axx2", text("first"), 40},
          {"bxx1", text("second"), 41},
          {"aaaaz", text("third"), 42},
          {"aaaab", text("fourth"), 43},
          {"zz", text("fifth"), 44}};
}

// find returns a bare pointer without a length, so the caller passes the size, which must not
// exceed the member's own. A missing name becomes "(none)", which makes a failed comparison print
// something readable instead of reading through null.
std::string dataOf(const CArchive& archive, const char* name, std::uint32_t size) {
  const void* data = archive.find(name);
  return data != nullptr ? std::string(static_cast<const char*>(data), size) : std::string("(none)");
}

// Read as little-endian words, "zz" has a zero fourth byte and comes first, then '1' in "bxx1"
// sorts before '2' in "axx2". The two names starting with "aaaa" tie on the first word, so 'b'
// before 'z' in the second decides.
TEST(Archive, PlainArchiveSortsByNameWordsAndKeepsFilePositionsInItsIndexTable) {
  const Bytes file = tools::writeVelka(members(), false);
  CArchive* archive = new CArchive(file.data(), static_cast<std::uint32_t>(file.size()));
  CArchiveRef ref(archive);
  ASSERT_TRUE(archive->isReady());
  ASSERT_EQ(archive->count(), 5u);
  const char* sorted[] = {"zz", "bxx1", "axx2", "aaaab", "aaaaz"};
  // Without a stored table, getIndex gives the place the member had in the file: "zz" sorts first
  // but was written fifth, hence 4.
  const std::uint16_t positions[] = {4, 1, 0, 3, 2};
  for (std::uint32_t i = 0; i < 5; ++i) {
    EXPECT_STREQ(archive->getName(i), sorted[i]) << i;
    EXPECT_EQ(archive->getIndex(i), positions[i]) << i;
  }
  EXPECT_EQ(archive->getSize(3), 6u);
  EXPECT_EQ(std::string(static_cast<const char*>(archive->getData(3)), 6), "fourth");
  // Every member is found, in any letter case.
  EXPECT_EQ(dataOf(*archive, "axx2", 5), "first");
  EXPECT_EQ(dataOf(*archive, "BXX1", 6), "second");
  EXPECT_EQ(dataOf(*archive, "AaAaZ", 5), "third");
  EXPECT_EQ(dataOf(*archive, "aaaab", 6), "fourth");
  EXPECT_EQ(dataOf(*archive, "ZZ", 5), "fifth");
  // Lookup needs the whole name: "aaaa" is only a prefix of two members, and "zzz" only begins
  // with one.
  EXPECT_EQ(archive->find("aaaa"), nullptr);
  EXPECT_EQ(archive->find("zzz"), nullptr);
  // Five members have indices 0 to 4, so an index equal to the count gives null.
  EXPECT_EQ(archive->getData(5), nullptr);
}

TEST(Archive, IndexedArchiveWithAnOddCountHasItsTableTwoBytesFurther) {
  std::vector<tools::VelkaMember> three = {{"c.imy", text("C"), 7}, {"a.imy", text("A"), 9}, {"b.imy", text("B"), 8}};
  const Bytes file = tools::writeVelka(three, true);
  // 16 + 2 x 3 = 22, padded to 24: the first entry's name starts there.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data() + 24)), "c.imy");
  CArchiveRef ref(new CArchive(file.data(), static_cast<std::uint32_t>(file.size())));
  ASSERT_TRUE(ref->isReady());
  EXPECT_STREQ(ref->getName(0), "a.imy");
  // With a stored table, getIndex returns the numbers given to the writer, and they follow their
  // names through the sort: a, b, c yield 9, 8, 7 although the file order was c, a, b.
  EXPECT_EQ(ref->getIndex(0), 9);
  EXPECT_EQ(ref->getIndex(1), 8);
  EXPECT_EQ(ref->getIndex(2), 7);
  EXPECT_EQ(dataOf(*ref.get(), "B.IMY", 1), "B");
}

// Forty characters fill the name field completely, leaving no room for a terminator inside it. The
// 41-character name shares all forty stored characters, so it must be refused rather than cut to
// fit and matched.
TEST(Archive, NamesOfFortyCharactersAreFoundLongerOnesNever) {
  const std::string forty(40, 'q');
  const Bytes file = tools::writeVelka({{forty, text("full"), 0}, {"short", text("s"), 0}}, false);
  CArchiveRef ref(new CArchive(file.data(), static_cast<std::uint32_t>(file.size())));
  ASSERT_TRUE(ref->isReady());
  EXPECT_EQ(dataOf(*ref.get(), forty.c_str(), 4), "full");
  EXPECT_EQ(ref->find((forty + "q").c_str()), nullptr);
}

TEST(Archive, DamagedArchivesNeverBecomeReady) {
  Bytes countTooLarge = tools::writeVelka(members(), false);
  // Byte 8 is the low byte of the count, which turns 5 members into 200.
  countTooLarge[8] = 200;
  Bytes memberOutside = tools::writeVelka(members(), false);
  // After the 16-byte header, an entry holds 40 name bytes, its size at 40 and its position at 44.
  // Adding 3 reaches the position's highest byte, so the value becomes at least 0x7F000000.
  memberOutside[16 + 44 + 3] = 0x7F;  // the first member's position far past the end
  Bytes sizeOutside = tools::writeVelka(members(), true);
  // The index table takes 5 x 2 = 10 bytes and 2 of padding, so the first entry starts at 28. Its
  // size field begins 40 bytes later, and the top byte makes it at least 0x10000000.
  sizeOutside[16 + 10 + 2 + 40 + 3] = 0x10;  // the first member's size
  Bytes wrongMagic = tools::writeVelka(members(), false);
  wrongMagic[5] = 'X';
  const Bytes empty = tools::writeVelka({}, false);
  // The reported flag separates files that announce an archive but contradict themselves, which
  // print a message, from those that are silently not ready: a wrong magic, no entries or too few
  // bytes for a header.
  struct Case {
    const char* name;
    Bytes file;
    bool reported;
  };
  const Case cases[] = {
      {"count past the data", countTooLarge, true},
      {"member position past the end", memberOutside, true},
      {"member size past the end", sizeOutside, true},
      {"wrong magic", wrongMagic, false},
      {"no entries", empty, false},
      {"shorter than the header", Bytes(10, 'V'), false},
  };
  for (const Case& c : cases) {
    testsupport::DebugCapture capture;
    CArchiveRef ref(new CArchive(c.file.data(), static_cast<std::uint32_t>(c.file.size())));
    EXPECT_FALSE(ref->isReady()) << c.name;
    EXPECT_EQ(ref->count(), 0u) << c.name;
    // Equality with the whole captured text means a reported case prints the message once and
    // nothing else.
    EXPECT_EQ(capture.text() == "VELKA archive damaged\n", c.reported) << c.name;
  }
}

// The scratch folder is a fixture member, so it is destroyed only after TearDown has ended the
// file module. References local to a test body are gone before TearDown runs.
class ArchiveFile : public ::testing::Test {
 protected:
  void SetUp() override { Dovk::File::initialize(nullptr); }
  void TearDown() override { Dovk::File::terminate(); }
  filetest::ScratchFolder folder;
};

TEST_F(ArchiveFile, ArchivesLoadThroughTheFileManagerOnEveryRing) {
  const std::string path = folder.write("pack.dat", tools::writeVelka(members(), false));
  auto& manager = *Dovk::File::CFileMgr::s_singleton;
  {
    CArchiveRef sync;
    manager.openArchive(sync, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC);
    ASSERT_TRUE(sync);
    ASSERT_TRUE(sync->isReady());
    EXPECT_EQ(dataOf(*sync.get(), "BXX1", 6), "second");
    sync->close();
    EXPECT_EQ(dataOf(*sync.get(), "zz", 5), "fifth");  // the data stays after the close
  }
  CArchiveRef async;
  manager.openArchive(async, path.c_str(), 5, 1, Dovk::File::FILE_RING_ASYNC);
  ASSERT_TRUE(async);
  // Parsed by a callback on the main thread during a later update.
  ASSERT_TRUE(filetest::updateUntil([&] { return async->isReady(); }));
  EXPECT_EQ(dataOf(*async.get(), "aaaaz", 5), "third");

  CArchiveRef missing;
  // A file that cannot be opened leaves the reference empty, unlike a damaged one, which gives an
  // archive that never becomes ready.
  manager.openArchive(missing, folder.pathOf("none.dat").c_str(), 5, 1, Dovk::File::FILE_RING_SYNC);
  EXPECT_FALSE(missing);
}

// Waiters stop on isSettled: a good archive settles when it is ready; a damaged or empty one
// settles once its read is over although it never becomes ready.
TEST_F(ArchiveFile, EveryArchiveSettlesOnceItsReadIsOverReadyOrNot) {
  Bytes damaged = tools::writeVelka(members(), false);
  damaged[8] = 0x7F;
  struct Case {
    const char* name;
    Bytes file;
    bool ready;
  };
  const Case cases[] = {{"good.dat", tools::writeVelka(members(), false), true},
                        {"damaged.dat", damaged, false},
                        {"empty.dat", {}, false},
                        {"short.dat", text("VELKA"), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.write(c.name, c.file);
    CArchiveRef archive;
    // The reference is filled at once even for the empty and short files, because their content is
    // judged only after the read.
    Dovk::File::CFileMgr::s_singleton->openArchive(archive, path.c_str(), 5, 1, Dovk::File::FILE_RING_ASYNC);
    ASSERT_TRUE(archive);
    ASSERT_TRUE(filetest::updateUntil([&] { return archive->isSettled(); }));
    EXPECT_EQ(archive->isReady(), c.ready);
    if (c.ready) {
      const std::int32_t index = archive->findIndex("AAAAB");
      ASSERT_GE(index, 0);
      EXPECT_EQ(archive->getSize(static_cast<std::uint32_t>(index)), 6u);
      // Both ways to a member must end at the same address, not merely at equal bytes.
      EXPECT_EQ(archive->getData(static_cast<std::uint32_t>(index)), archive->find("aaaab"));
    }
    // This runs for the unready archives too: searching them gives -1, just as an unknown name
    // does in a good one.
    EXPECT_EQ(archive->findIndex("aaaa"), -1);
  }
}

TEST_F(ArchiveFile, ReleasingTheLastReferenceWhileTheReadIsQueuedWaitsForIt) {
  const std::string path = folder.write("early.dat", tools::writeVelka(members(), true));
  // Taken before any open, so the count returns to this value only when both file objects have
  // been given back.
  const std::int32_t freeBefore = Dovk::File::CFileMgr::s_singleton->freeCount();
  for (std::int32_t ring : {Dovk::File::FILE_RING_ASYNC, Dovk::File::FILE_RING_ASYNC_HIGH}) {
    CArchiveRef archive;
    Dovk::File::CFileMgr::s_singleton->openArchive(archive, path.c_str(), 5, 1, ring);
    ASSERT_TRUE(archive);
    // No update has run since the open, so the callback is still outstanding when the last
    // reference goes.
    archive.reset();  // the parse callback must not outlive the archive
  }
  ASSERT_TRUE(filetest::updateUntil([&] { return Dovk::File::CFileMgr::s_singleton->freeCount() == freeBefore; }));
}

}  // namespace
