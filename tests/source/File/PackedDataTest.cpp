/*
 * Checks how packed data is expanded, at two levels. The first tests build packed bytes with the
 * writer tools and hand them straight to decodeLoaded through decodeRange, which compares the
 * wanted range and watches the bytes around it. The later ones put the same kind of data into an
 * archive on disk, mount it and go through open, load and read, with and without the file cache.
 * The Imy hooks, the allocation failure switch and the File singletons are shared by the whole
 * process, so whatever a test changes there has to be put back before the next one runs.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/File/FileCacheMgr.h"
#include "source/File/FileDelayFreeMgr.h"
#include "source/File/FileMgr.h"
#include "source/File/PackedData.h"
#include "tests/source/File/FileTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/PackedWriter.h"

namespace {

using Dovk::File::SDecodeRecord;
using filetest::Bytes;

// Decodes a range into a buffer with guard bytes on both sides, which must survive.
struct SRangeResult {
  bool ok;
  Bytes data;
  bool guardsIntact;
};
// The record asks for exactly as many bytes as the destination holds. The buffer starts as 0xEE
// throughout, so a range that still reads 0xEE afterwards shows that the decoder left it alone.
SRangeResult decodeRange(const Bytes& packed, std::uint32_t offset, std::uint32_t size) {
  Bytes buffer(size + 32, 0xEE);
  SDecodeRecord record{
      buffer.data() + 16, size, packed.data(), static_cast<std::uint32_t>(packed.size()), offset, size, nullptr};
  // A braced list is evaluated from left to right, so decodeLoaded has run before the range is
  // copied out of the buffer. Moving data ahead of ok in SRangeResult would copy the range before
  // it is decoded.
  SRangeResult result{Dovk::File::decodeLoaded(record), Bytes(buffer.begin() + 16, buffer.begin() + 16 + size), true};
  // Walks inwards from both ends at once: i = 0 checks the outermost two bytes, i = 15 the two
  // that touch the range.
  for (std::size_t i = 0; i < 16; ++i) {
    result.guardsIntact = result.guardsIntact && buffer[i] == 0xEE && buffer[buffer.size() - 1 - i] == 0xEE;
  }
  return result;
}

Bytes slice(const Bytes& data, std::size_t offset, std::size_t size) {
  return Bytes(data.begin() + static_cast<std::ptrdiff_t>(offset),
               data.begin() + static_cast<std::ptrdiff_t>(offset + size));
}

TEST(PackedData, SingleAndMultiBlockDataExpandTheWantedRange) {
  const Bytes data = filetest::pattern(300, 5);
  struct Case {
    const char* name;
    Bytes packed;
    std::uint32_t offset;
    std::uint32_t size;
  };
  const Bytes single = tools::packData(data, tools::kPackedOneBlock, 4);
  // 300 bytes in blocks of 64 give four full blocks and a last one of 44 bytes.
  const Bytes blocks = tools::packData(data, 64, 1);
  // Offset 10 with size 150 ends at byte 159 and so touches blocks 0, 1 and 2. Offset 250 with
  // size 50 takes 6 bytes from block 3 and then the whole short block 4.
  const Case cases[] = {
      {"one block, whole", single, 0, 300},    {"one block, middle", single, 100, 50},
      {"blocks, whole", blocks, 0, 300},       {"blocks, across three", blocks, 10, 150},
      {"blocks, exactly one", blocks, 64, 64}, {"blocks, last short block", blocks, 250, 50},
  };
  for (const Case& c : cases) {
    const SRangeResult result = decodeRange(c.packed, c.offset, c.size);
    EXPECT_TRUE(result.ok) << c.name;
    EXPECT_TRUE(result.guardsIntact) << c.name;
    EXPECT_EQ(result.data, slice(data, c.offset, c.size)) << c.name;
  }
}

TEST(PackedData, DamagedPackedDataIsReportedAndNothingIsWrittenOutside) {
  const Bytes data = filetest::pattern(300, 6);
  const Bytes blocks = tools::packData(data, 64, 4);
  Bytes offsetOutside = blocks;
  // The offset table follows the 8 header bytes with 4 bytes per block, so the entry of block 1
  // starts at byte 12. Two bytes of 0xFF make that offset at least 65535, far more than the packed
  // size.
  offsetOutside[8 + 4] = 0xFF;  // block 1 starts far past the end
  offsetOutside[8 + 5] = 0xFF;
  // The last block's first token refers to bytes before its output start.
  const Bytes damagedBlock =
      tools::packBlocks(300, 64,
                        {tools::encodeMobru(4, slice(data, 0, 64)), tools::encodeMobru(4, slice(data, 64, 64)),
                         tools::encodeMobru(4, slice(data, 128, 64)), tools::encodeMobru(4, slice(data, 192, 64)),
                         tools::mobruBlock(4, 1, 44, {0xA2})});
  // 14 bytes keep the header, the entry of block 0 and only half of the entry of block 1.
  const Bytes tableCut(blocks.begin(), blocks.begin() + 14);
  // Block 1 stands for 64 bytes but expands to 10. The range 60 to 99 needs its first 36, so the
  // shortage shows only once the block is expanded.
  const Bytes shortBlock = tools::packBlocks(
      300, 64, {tools::encodeMobru(4, slice(data, 0, 64)), tools::encodeMobru(4, slice(data, 64, 10))});
  struct Case {
    const char* name;
    Bytes packed;
    std::uint32_t offset;
    std::uint32_t size;
  };
  // Each range is chosen to reach the damage: 0 to 199 needs blocks 0 to 3 and so the spoilt entry
  // of block 1, while 256 to 299 is exactly the last block, with the sound ones left out.
  const Case cases[] = {
      {"shorter than its header", Bytes{1, 0, 0, 0, 0xFF, 0xFF}, 0, 10},
      {"single block past the end", tools::packBlocks(10, tools::kPackedOneBlock, {}), 0, 10},
      {"block size 0", tools::packBlocks(10, 0, {tools::encodeMobru(4, slice(data, 0, 10))}), 0, 10},
      {"table cut short", tableCut, 0, 200},
      {"block offset past the end", offsetOutside, 0, 200},
      {"damaged block", damagedBlock, 256, 44},
      {"block shorter than the range needs", shortBlock, 60, 40},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so that the message found below was printed by this case and
    // not by an earlier one.
    testsupport::DebugCapture capture;
    const SRangeResult result = decodeRange(c.packed, c.offset, c.size);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_TRUE(result.guardsIntact) << c.name;
    EXPECT_NE(capture.text().find("packed data damaged\n"), std::string::npos) << c.name;
  }
}

// Neither a block of unknown content nor an oversized block size counts as an error here: decoding
// reports success and writes nothing, so callers cannot take success to mean that the range was
// filled.
TEST(PackedData, OtherBlocksAndHugeBlockSizesLeaveTheDestinationAlone) {
  const Bytes plain = tools::packBlocks(8, tools::kPackedOneBlock, {filetest::text("not a block")});
  const Bytes huge = tools::packBlocks(8, 131073, {tools::encodeMobru(4, filetest::text("12345678"))});
  for (const Bytes& packed : {plain, huge}) {
    const SRangeResult result = decodeRange(packed, 0, 8);
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.data, Bytes(8, 0xEE));
  }
}

struct SImyCall {
  std::uint32_t rowBytes = 0;
  std::uint32_t rows = 0;
  std::uint32_t dataSize = 0;
};
// The hooks are plain function pointers and cannot capture anything, so the fake leaves its
// arguments here for the test to check.
SImyCall g_imyCall;

// Describes an image of 10 x 3 pixels. At 4 stored bits a row takes 5 bytes, so the image expands
// to 15 bytes, the size the tests below give their blocks. An output pointer may be null, which
// skips that value.
int fakeImyGetInfo(const void*, std::uint32_t, std::uint32_t* width, std::uint32_t* height, std::uint32_t* bits,
                   std::uint32_t* palette) {
  if (width != nullptr) *width = 10;
  if (height != nullptr) *height = 3;
  if (bits != nullptr) *bits = 3;  // stored in 4 bits
  if (palette != nullptr) *palette = 0;
  return 1;
}
// Fills rowBytes x rows bytes, so a wrong row size would show both in the recorded call and in the
// expanded data.
int fakeImyExpand(void* destination, const void*, std::uint32_t dataSize, std::uint32_t rowBytes, std::uint32_t rows) {
  g_imyCall = {rowBytes, rows, dataSize};
  std::memset(destination, 0x5A, static_cast<std::size_t>(rowBytes) * rows);
  return static_cast<int>(rows);
}

TEST(PackedData, ImyBlocksGoThroughTheInstalledHooks) {
  const Bytes image = {'I', 'M', 'Y', 0, 1, 2, 3, 4, 5, 6};
  const Bytes packed = tools::packBlocks(15, tools::kPackedOneBlock, {image});

  // Has to come before the hooks are installed: without them an Imy block is treated like unknown
  // content, successful but not written.
  SRangeResult withoutHooks = decodeRange(packed, 0, 15);
  EXPECT_TRUE(withoutHooks.ok);
  EXPECT_EQ(withoutHooks.data, Bytes(15, 0xEE));

  Dovk::File::setImyHooks(fakeImyGetInfo, fakeImyExpand);
  const SRangeResult expanded = decodeRange(packed, 0, 15);
  EXPECT_TRUE(expanded.ok);
  EXPECT_TRUE(expanded.guardsIntact);
  EXPECT_EQ(expanded.data, Bytes(15, 0x5A));
  EXPECT_EQ(g_imyCall.rowBytes, 5u);  // (4 stored bits x 10 pixels + 7) / 8
  EXPECT_EQ(g_imyCall.rows, 3u);
  EXPECT_EQ(g_imyCall.dataSize, image.size());

  // An image larger than the block size it stands for is damaged.
  testsupport::DebugCapture capture;
  // Each image expands to 15 bytes but its block stands for only 8.
  const Bytes tooBig = tools::packBlocks(16, 8, {image, image});
  EXPECT_FALSE(decodeRange(tooBig, 0, 16).ok);
  // The hooks outlive the test, and other tests count on starting without them.
  Dovk::File::setImyHooks(nullptr, nullptr);
}

int refusingImyGetInfo(const void*, std::uint32_t, std::uint32_t*, std::uint32_t*, std::uint32_t*, std::uint32_t*) {
  return 0;
}

// Two different failures, a refused image and missing memory, must both fail the read, unlike the
// case without hooks, which succeeds.
TEST(PackedData, AnImyBlockThatCannotBeExpandedFailsTheRead) {
  const Bytes image = {'I', 'M', 'Y', 0, 1, 2, 3, 4, 5, 6};
  const Bytes packed = tools::packBlocks(15, tools::kPackedOneBlock, {image});
  const Bytes blocks = tools::packBlocks(30, 15, {image, image});
  testsupport::DebugCapture capture;
  // The graphics layer does not accept the image (its data cannot hold it, say).
  Dovk::File::setImyHooks(refusingImyGetInfo, fakeImyExpand);
  // The single block and the block table are both tried. In the second, the range 0 to 14 is
  // exactly block 0.
  for (const Bytes* data : {&packed, &blocks}) {
    const SRangeResult refused = decodeRange(*data, 0, 15);
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.data, Bytes(15, 0xEE));
  }
  EXPECT_NE(capture.text().find("packed data damaged\n"), std::string::npos);
  // A sound image whose memory cannot be had.
  Dovk::File::setImyHooks(fakeImyGetInfo, fakeImyExpand);
  cv::memory::failAllocationsForTesting(true);
  const SRangeResult noMemory = decodeRange(packed, 0, 15);
  // Switched off before the checks, so that only the decode itself runs without memory.
  cv::memory::failAllocationsForTesting(false);
  EXPECT_FALSE(noMemory.ok);
  EXPECT_NE(capture.text().find("packed data: no memory to expand a block\n"), std::string::npos);
  Dovk::File::setImyHooks(nullptr, nullptr);
}

// The range is the whole block, and expanding it still needs memory of its own. The two messages
// must stay apart, since a shortage says nothing about the data.
TEST(PackedData, ACompressedBlockWithoutMemoryIsReportedAsSuchNotAsDamage) {
  const Bytes data = filetest::pattern(300, 5);
  const Bytes packed = tools::packData(data, tools::kPackedOneBlock, 4);
  testsupport::DebugCapture capture;
  cv::memory::failAllocationsForTesting(true);
  const SRangeResult noMemory = decodeRange(packed, 0, 300);
  cv::memory::failAllocationsForTesting(false);
  EXPECT_FALSE(noMemory.ok);
  EXPECT_NE(capture.text().find("packed data: no memory to expand a block\n"), std::string::npos) << capture.text();
  EXPECT_EQ(capture.text().find("packed data damaged"), std::string::npos) << capture.text();
}

// Fixture with a mounted archive's contents: 8 filler bytes, the packed member, then the plain
// one. The scratch folder is a member, so the archive is deleted only after TearDown has ended the
// File module.
class MountedArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    Dovk::File::initialize(nullptr);
    packed = tools::packData(data, 64, 4);
    Bytes archive = filetest::text("HEADER..");
    // Each position is the archive size just before the member is appended, so the packed member
    // starts at byte 8 and the plain one right behind it.
    packedAt = archive.size();
    archive.insert(archive.end(), packed.begin(), packed.end());
    plainAt = archive.size();
    archive.insert(archive.end(), plain.begin(), plain.end());
    path = folder.write("mount.pak", archive);
  }
  void TearDown() override { Dovk::File::terminate(); }

  // Positions count from the start of the archive. The packed entry carries two different sizes,
  // the bytes in the archive and the 500 they expand to; for the plain one both are 14. The mixed
  // case in the name lets the tests look it up in other spellings.
  std::vector<Dovk::File::SMountEntry> entries() const {
    Dovk::File::SMountEntry packedEntry{};
    std::snprintf(packedEntry.name, sizeof packedEntry.name, "Tex/Packed.BIN");
    packedEntry.storedSize = static_cast<std::uint32_t>(packed.size());
    packedEntry.unpackedSize = static_cast<std::uint32_t>(data.size());
    packedEntry.position = packedAt;
    Dovk::File::SMountEntry plainEntry{};
    std::snprintf(plainEntry.name, sizeof plainEntry.name, "plain.txt");
    plainEntry.storedSize = plainEntry.unpackedSize = static_cast<std::uint32_t>(plain.size());
    plainEntry.position = plainAt;
    return {packedEntry, plainEntry};
  }

  filetest::ScratchFolder folder;
  const Bytes data = filetest::pattern(500, 9);
  const Bytes plain = filetest::text("a plain member");
  Bytes packed;
  std::size_t packedAt = 0;
  std::size_t plainAt = 0;
  std::string path;
};

TEST_F(MountedArchive, MembersOpenWithoutCommandsAndPackedOnesExpandAfterTheRead) {
  for (bool hashed : {false, true}) {
    if (hashed) {  // a fresh manager, so that the second mount is again mount 0
      Dovk::File::terminate();
      Dovk::File::initialize(nullptr);
    }
    // Fetched again in each round, because the restart above replaces the manager.
    auto& manager = *Dovk::File::CFileMgr::s_singleton;
    const std::int32_t mount = manager.mountArchive(path.c_str(), entries(), hashed);
    ASSERT_GE(mount, 0);
    // Named tables sort "plain.txt" before "tex/packed.bin"; hashed ones by hash.
    EXPECT_EQ(mount, 0);
    EXPECT_GE(manager.findMounted("TEX/PACKED.BIN", 5), 0);
    EXPECT_EQ(manager.findMounted("missing.bin", 5), -1);
    EXPECT_EQ(manager.findMounted("plain.txt", 4), -1);  // another route than the mounted one

    Dovk::File::CFileRef file;
    manager.open(file, "tex/packed.bin", 5, 1, Dovk::File::FILE_RING_ASYNC, 2);
    ASSERT_TRUE(file);
    // The open was asked for on the asynchronous ring, yet the file is ready with no wait or
    // update in between: the mount table already holds what an open needs.
    EXPECT_EQ(file->state(), Dovk::File::CFile::STATE_OPEN);
    EXPECT_FALSE(file->isBusy());
    EXPECT_TRUE(file->packed());
    // The size callers see is the expanded one, not the number of bytes stored in the archive.
    EXPECT_EQ(file->size(), data.size());
    ASSERT_TRUE(file->load(Dovk::File::FILE_RING_SYNC, true, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::memcmp(file->buffer(), data.data(), data.size()), 0);
    // The packed buffer and the decode record wait for the delayed free.
    EXPECT_EQ(Dovk::File::CFileDelayFreeMgr::s_singleton->pendingCount(), 2u);

    Bytes part(70);
    // Bytes 100 to 169 start inside block 1 and end inside block 2, so neither block is used
    // whole.
    ASSERT_TRUE(file->read(part.data(), 100, 70, Dovk::File::FILE_RING_SYNC, nullptr, nullptr));
    EXPECT_EQ(part, slice(data, 100, 70));

    Dovk::File::CFileRef member;
    manager.open(member, "Plain.TXT", 5, 1, Dovk::File::FILE_RING_SYNC, 2);
    ASSERT_TRUE(member);
    ASSERT_TRUE(member->load(Dovk::File::FILE_RING_SYNC, true, nullptr, nullptr, nullptr));
    EXPECT_EQ(std::memcmp(member->buffer(), plain.data(), plain.size()), 0);
    manager.closeRq(member);
    EXPECT_EQ(member->state(), Dovk::File::CFile::STATE_CLOSED);
  }
}

}  // namespace

namespace {

// The first open only brings the member into the cache, and its reference is gone before the
// second open. Bytes 200 to 289 then cross from block 3 into block 4.
TEST_F(MountedArchive, CachedPackedMembersAreStoredRawAndExpandedOnEachRead) {
  auto& manager = *Dovk::File::CFileMgr::s_singleton;
  ASSERT_EQ(manager.mountArchive(path.c_str(), entries(), false), 0);
  {
    Dovk::File::CFileRef first;
    manager.open(first, "tex/packed.bin", 5, 1, Dovk::File::FILE_RING_SYNC, 0);
    ASSERT_TRUE(first);
  }
  auto& cache = *Dovk::File::CFileCacheMgr::s_singleton;
  // Loading into the cache goes on after the open returns, so the updates have to keep running
  // until the entry is there.
  ASSERT_TRUE(filetest::updateUntil([&] { return cache.entryLoaded("tex/packed.bin", 1); }));
  EXPECT_EQ(cache.totalSize(), packed.size());  // stored as packed

  Dovk::File::CFileRef file;
  manager.open(file, "tex/packed.bin", 5, 1, Dovk::File::FILE_RING_SYNC, 1);
  ASSERT_TRUE(file);
  Bytes part(90);
  ASSERT_TRUE(file->read(part.data(), 200, 90, Dovk::File::FILE_RING_SYNC, nullptr, nullptr));
  EXPECT_EQ(part, slice(data, 200, 90));
}

}  // namespace

namespace {

int g_ringCallbacks = 0;
void countRingCallback(void*) { ++g_ringCallbacks; }

TEST_F(MountedArchive, PackedReadWithoutMemoryFailsAndLeavesTheRingServed) {
  auto& manager = *Dovk::File::CFileMgr::s_singleton;
  ASSERT_EQ(manager.mountArchive(path.c_str(), entries(), false), 0);
  Dovk::File::CFileRef file;
  manager.open(file, "tex/packed.bin", 5, 1, Dovk::File::FILE_RING_ASYNC, 1);
  ASSERT_TRUE(file);
  Bytes part(16);
  {
    testsupport::DebugCapture quiet;
    cv::memory::failAllocationsForTesting(true);
    // The result is kept in a variable so that allocations work again before the check.
    const bool read = file->read(part.data(), 0, 16, Dovk::File::FILE_RING_ASYNC, nullptr, nullptr);
    cv::memory::failAllocationsForTesting(false);
    EXPECT_FALSE(read);
  }
  EXPECT_EQ(file->status(), -1);
  // A ring left held for requests that never come would not run the next caller's command.
  g_ringCallbacks = 0;
  // Uses the same ring as the failed read, so the callback runs only if that read gave the ring
  // back.
  manager.callbackRegistRq(file, Dovk::File::FILE_RING_ASYNC, countRingCallback, nullptr, true);
  EXPECT_TRUE(filetest::updateUntil([] { return g_ringCallbacks == 1; }));
}

}  // namespace
