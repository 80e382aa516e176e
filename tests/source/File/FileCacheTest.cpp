/*
 * Exercises the file cache through the file manager: what a cached file's reads return, how a hit
 * cancels queued disk work, which entry is evicted on overflow and what the debug page prints.
 * Tests tell cache from disk by making the two differ, either by rewriting the file after it was
 * cached or by filling the disk buffer with a marker. Entries load during updates, so a test waits
 * for entryLoaded before it relies on one.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "source/Core/Debug/DeveMenu.h"
#include "source/File/FileCacheMgr.h"
#include "source/File/FileMgr.h"
#include "tests/source/File/FileTestSupport.h"

namespace {

using Dovk::File::CFileCacheMgr;
using Dovk::File::CFileMgr;
using Dovk::File::CFileRef;
using filetest::Bytes;

class FileCache : public ::testing::Test {
 protected:
  void SetUp() override { Dovk::File::initialize(nullptr); }
  void TearDown() override { Dovk::File::terminate(); }
  CFileMgr& manager() { return *CFileMgr::s_singleton; }
  CFileCacheMgr& cache() { return *CFileCacheMgr::s_singleton; }
  // Opens with cache mode 0, which enters the file into the cache, and waits for the entry.
  void cacheFile(const std::string& path) {
    CFileRef file;
    manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 0);
    // A failed ASSERT leaves only this helper. The calling test continues, with the failure
    // recorded.
    ASSERT_TRUE(file);
    ASSERT_TRUE(filetest::updateUntil([&] { return cache().entryLoaded(path.c_str(), 1); })) << path;
  }
  filetest::ScratchFolder folder;
};

// Shared between tests, so each one sets it to zero just before the requests it counts.
int g_callbacks = 0;
void countCallback(void*) { ++g_callbacks; }

TEST_F(FileCache, ReadsOfACachedFileAreServedFromTheCache) {
  const Bytes original = filetest::pattern(1000, 11);
  const std::string path = folder.write("cached.bin", original);
  cacheFile(path);
  // The disk changes; the cache still answers with what it loaded.
  folder.write("cached.bin", filetest::pattern(1000, 12));
  CFileRef file;
  // Mode 1 lets the load use the entry made earlier, so the buffer must hold the first pattern
  // although the disk now holds the second.
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 1);
  ASSERT_TRUE(file);
  g_callbacks = 0;
  ASSERT_TRUE(file->load(Dovk::File::FILE_RING_SYNC, true, countCallback, nullptr, nullptr));
  EXPECT_EQ(std::memcmp(file->buffer(), original.data(), original.size()), 0);
  // The callback has already run when the synchronous load returns, so no update is needed here.
  EXPECT_EQ(g_callbacks, 1);
  // Cache mode 2 bypasses it.
  CFileRef bypass;
  manager().open(bypass, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(bypass->load(Dovk::File::FILE_RING_SYNC, true, nullptr, nullptr, nullptr));
  // The bypassing load sees the rewritten file, which also proves that the rewrite reached the
  // disk and the earlier match came from the cache.
  EXPECT_NE(std::memcmp(bypass->buffer(), original.data(), original.size()), 0);
}

TEST_F(FileCache, ReadCacheHitCancelsTheSeekAndReadButNotTheCallback) {
  const Bytes original = filetest::pattern(64, 13);
  const std::string path = folder.write("hit.bin", original);
  cacheFile(path);
  CFileRef file;
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 1);
  ASSERT_TRUE(file);
  Bytes fromCache(16, 0);
  // The marker value would be overwritten if the disk read ran after all.
  Bytes fromDisk(16, 0xEE);
  g_callbacks = 0;
  // The final 2 is the number of following requests that a hit cancels: the seek and the read. The
  // callback is third in line and still runs. The order of these four calls therefore matters, and
  // a request inserted between them would shift what is cancelled.
  manager().readCacheRq(file, 8, 16, fromCache.data(), Dovk::File::FILE_RING_SYNC, 2);
  manager().seekRq(file, 8, Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false, true);
  manager().readRq(file, 16, fromDisk.data(), Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false);
  manager().callbackRegistRq(file, Dovk::File::FILE_RING_SYNC, countCallback, nullptr, false);
  ASSERT_TRUE(filetest::updateUntil([&] { return !file->isBusy(); }));
  // Offset 8 and length 16 select bytes 8 to 23 of the original.
  EXPECT_EQ(fromCache, Bytes(original.begin() + 8, original.begin() + 24));
  EXPECT_EQ(fromDisk, Bytes(16, 0xEE));
  EXPECT_EQ(g_callbacks, 1);
  EXPECT_EQ(manager().ringMask(), 7);  // the cancelled exclusive seek left no ring waiting
}

// Sixteen files of the largest size fit and the seventeenth forces one out. File 0 is the oldest
// but pinned, and file 1 is refreshed by a read, so file 2 is the one to go.
TEST_F(FileCache, OverflowEvictsTheLeastRecentlyReadEntryButNeverAPinnedOne) {
  const Bytes block = filetest::pattern(CFileCacheMgr::kMaxFileSize, 14);
  std::vector<std::string> paths;
  for (int i = 0; i < 17; ++i) paths.push_back(folder.write("big" + std::to_string(i) + ".bin", block));
  // The setting applies to entries made while it is on, so it is switched off again before file 1
  // is cached.
  cache().setPinNewEntries(true);
  cacheFile(paths[0]);
  cache().setPinNewEntries(false);
  for (int i = 1; i < 16; ++i) cacheFile(paths[static_cast<std::size_t>(i)]);
  EXPECT_EQ(cache().totalSize(), 16 * CFileCacheMgr::kMaxFileSize);
  // Reading entry 1 makes entry 2 the least recently used.
  Bytes part(4);
  ASSERT_TRUE(cache().read(paths[1].c_str(), 1, 0, 4, part.data()));
  cacheFile(paths[16]);
  // One came in and one went out: 16 + 1 - 1.
  EXPECT_EQ(cache().entryCount(), 16);
  EXPECT_TRUE(cache().contains(paths[0].c_str(), 1));
  EXPECT_EQ(cache().entryAge(paths[0].c_str(), 1), CFileCacheMgr::kPinned);
  EXPECT_TRUE(cache().contains(paths[1].c_str(), 1));
  EXPECT_FALSE(cache().contains(paths[2].c_str(), 1));
  EXPECT_TRUE(cache().contains(paths[16].c_str(), 1));
  EXPECT_LE(cache().totalSize(), CFileCacheMgr::kMaxTotal);
}

}  // namespace

namespace {

// The menu manager is created before the file module and released after it, so it exists for as
// long as the module can use its pages. The inner block ends first, dropping the file reference
// before terminate.
TEST(FileCacheInfo, PageListsEntriesWithSizeAndAge) {
  Dovk::Core::Debug::CDeveMenuMgr::create();
  Dovk::File::initialize(nullptr);
  {
    filetest::ScratchFolder folder;
    const std::string path = folder.write("page.bin", Bytes(3072, 1));
    CFileRef file;
    CFileMgr::s_singleton->open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 0);
    ASSERT_TRUE(filetest::updateUntil([&] { return CFileCacheMgr::s_singleton->entryLoaded(path.c_str(), 1); }));

    auto* menus = Dovk::Core::Debug::CDeveMenuMgr::s_singleton;
    std::vector<std::string> texts;
    for (auto* page : menus->pages()) {
      // The page list can contain null slots. The rest are all shown, which spares the test from
      // having to find the cache page.
      if (page == nullptr) continue;
      page->setState(Dovk::Core::Debug::CDeveMenu::STATE_SHOWN);
    }
    Dovk::Core::Debug::SDeveInput input;
    menus->update(&input);
    EXPECT_TRUE(input.consumed);  // the cache page takes the input every frame it runs
    menus->collectDrawItems();
    for (const auto& item : menus->drawItems()) texts.emplace_back(item.text != nullptr ? item.text : "(null)");
    // Other pages may draw as well, so the title is searched for and the entry's texts are checked
    // relative to it.
    const auto title = std::find(texts.begin(), texts.end(), "File Cache Info(1 files)");
    ASSERT_NE(title, texts.end());
    // 3072 bytes are 0xC00 in hexadecimal and 3072 / 1024 = 3.00 KB in the size column.
    EXPECT_EQ(*(title + 1), " sz:0x000C00 onEdram:0x000C00");
    EXPECT_EQ(*(title + 2), "  00 " + path);
    EXPECT_EQ(*(title + 3), "   3.00KB");
    EXPECT_EQ(*(title + 4), "pr:   0");
    file.reset();
  }
  Dovk::File::terminate();
  Dovk::Core::Debug::CDeveMenuMgr::release();
}

}  // namespace
