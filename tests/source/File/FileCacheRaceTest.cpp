/*
 * Proves that releasing the file cache waits for a read already in progress on another thread. A
 * packed IMY image is mounted and cached, then a reader thread is stopped inside the cache by a
 * hook while a second thread calls release. Events fix the order: the reader reports that it is
 * inside, the release is given time to finish wrongly, and only then may the reader go on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/kernel/Sync.h"
#include "source/File/FileCacheMgr.h"
#include "source/File/FileMgr.h"
#include "source/File/PackedData.h"
#include "tests/source/File/FileTestSupport.h"
#include "tools/lib/PackedWriter.h"

namespace {

using filetest::Bytes;

// The IMY hook of the read below: it tells the test the read is inside the cache and waits for
// the test's go (bounded, so that a fault cannot hang the suite).
platform::EventHandle* g_inside = nullptr;
platform::EventHandle* g_go = nullptr;

// The answers describe 4 x 2 pixels of 8 bits, which is 4 bytes a row and 8 in total, matching the
// unpackedSize of the mounted entry.
int pausingImyGetInfo(const void*, std::uint32_t, std::uint32_t* width, std::uint32_t* height, std::uint32_t* bits,
                      std::uint32_t* palette) {
  platform::setEvent(g_inside);
  platform::waitEventFor(g_go, 10000);
  if (width != nullptr) *width = 4;
  if (height != nullptr) *height = 2;
  if (bits != nullptr) *bits = 8;
  if (palette != nullptr) *palette = 0;
  return 1;
}
int fillImyExpand(void* destination, const void*, std::uint32_t, std::uint32_t rowBytes, std::uint32_t rows) {
  // Widening before the multiplication keeps the product from wrapping at 32 bits.
  std::memset(destination, 0x3C, static_cast<std::size_t>(rowBytes) * rows);
  return static_cast<int>(rows);
}

TEST(FileCacheRace, ReleasingTheCacheWaitsForAReadInsideIt) {
  Dovk::File::initialize(nullptr);
  filetest::ScratchFolder folder;
  const Bytes image = {'I', 'M', 'Y', 0, 9, 8, 7, 6};
  const Bytes packed = tools::packBlocks(8, tools::kPackedOneBlock, {image});
  Bytes archive = filetest::text("HEADER..");
  archive.insert(archive.end(), packed.begin(), packed.end());
  const std::string path = folder.write("cache.pak", archive);
  Dovk::File::SMountEntry entry{};
  std::snprintf(entry.name, sizeof entry.name, "image.bin");
  entry.storedSize = static_cast<std::uint32_t>(packed.size());
  entry.unpackedSize = 8;
  // The packed block follows the 8 characters of "HEADER..", so it starts at offset 8.
  entry.position = 8;
  auto& manager = *Dovk::File::CFileMgr::s_singleton;
  ASSERT_EQ(manager.mountArchive(path.c_str(), {entry}, false), 0);
  {
    Dovk::File::CFileRef file;
    manager.open(file, "image.bin", 5, 1, Dovk::File::FILE_RING_SYNC, 0);
    ASSERT_TRUE(file);
  }
  Dovk::File::CFileCacheMgr* cache = Dovk::File::CFileCacheMgr::s_singleton;
  ASSERT_TRUE(filetest::updateUntil([&] { return cache->entryLoaded("image.bin", 1); }));

  g_inside = platform::createEvent("inside", true, false);
  g_go = platform::createEvent("go", true, false);
  platform::EventHandle* released = platform::createEvent("released", true, false);
  // The events must exist before the hooks that use them, and the entry is already loaded, so the
  // pause catches the read started below.
  Dovk::File::setImyHooks(pausingImyGetInfo, fillImyExpand);
  Bytes destination(8, 0);
  bool served = false;
  std::thread reader([&] { served = cache->read("image.bin", 1, 0, 8, destination.data()); });
  // Without this wait the release could run first and the read would find no entry. The result is
  // kept and checked after the joins, because an early return would destroy a joinable thread and
  // end the process.
  const bool readerInside = platform::waitEventFor(g_inside, 10000);
  std::thread releaser([&] {
    Dovk::File::CFileCacheMgr::release();
    platform::setEvent(released);
  });
  // While the read is inside, the release must not take the entry and its memory away.
  const bool releasedDuringRead = platform::waitEventFor(released, 200);
  platform::setEvent(g_go);
  reader.join();
  releaser.join();
  Dovk::File::setImyHooks(nullptr, nullptr);
  EXPECT_TRUE(readerInside);
  EXPECT_FALSE(releasedDuringRead);
  EXPECT_TRUE(served);
  // The fill value shows that the bytes came through the expand hook.
  EXPECT_EQ(destination, Bytes(8, 0x3C));
  for (platform::EventHandle* event : {g_inside, g_go, released}) platform::closeEvent(event);
  // terminate releases the cache as well.
  Dovk::File::CFileCacheMgr::create();
  Dovk::File::terminate();
}

}  // namespace
