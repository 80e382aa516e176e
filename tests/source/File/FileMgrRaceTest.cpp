// The file manager's rings, forwarded callbacks and recycling, driven from several threads at
// once while the main thread runs its frames. Also built under ThreadSanitizer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "source/File/FileCacheMgr.h"
#include "source/File/FileMgr.h"
#include "tests/source/File/FileTestSupport.h"
#include "tests/support/NameSwap.h"
#include "tests/support/TestSupport.h"

namespace {

using Dovk::File::CFileMgr;
using Dovk::File::CFileRef;
using filetest::Bytes;

// Runs frames on the main thread until the condition holds; false after a minute.
bool framesUntil(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    Dovk::File::update();
    std::this_thread::yield();
  }
  return true;
}

struct SLoadCheck {
  std::atomic<int>* done;
  std::atomic<int>* offMain;
  std::atomic<int>* chained;
  std::thread::id mainThread;
  CFileRef file;
  bool chain;
};

void chainedCallback(void* argument) { static_cast<std::atomic<int>*>(argument)->fetch_add(1); }

void loadDone(void* argument) {
  auto* check = static_cast<SLoadCheck*>(argument);
  if (std::this_thread::get_id() != check->mainThread) check->offMain->fetch_add(1);
  // A request made from inside a callback on the main thread, while rings are being served.
  if (check->chain) {
    CFileMgr::s_singleton->callbackRegistRq(check->file, Dovk::File::FILE_RING_ASYNC, chainedCallback, check->chained,
                                            false);
  }
  check->done->fetch_add(1);
}

TEST(FileMgrRace, LoadsOnEveryRingFromManyThreadsCompleteWithTheirCallbacks) {
  Dovk::File::initialize(nullptr);
  filetest::ScratchFolder folder;
  constexpr int kFiles = 6;
  std::vector<std::string> paths;
  std::vector<Bytes> contents;
  for (int i = 0; i < kFiles; ++i) {
    contents.push_back(filetest::pattern(3000 + static_cast<std::size_t>(i) * 700, static_cast<std::uint32_t>(i)));
    paths.push_back(folder.write("race" + std::to_string(i) + ".bin", contents.back()));
  }
  const std::int32_t freeBefore = CFileMgr::s_singleton->freeCount();

  constexpr int kThreads = 4;
  constexpr int kLoadsPerThread = 30;
  std::atomic<int> asyncDone{0};
  std::atomic<int> asyncOffMain{0};
  std::atomic<int> chained{0};
  std::atomic<int> syncFailures{0};
  std::atomic<int> dataErrors{0};
  std::atomic<int> threadsFinished{0};
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::vector<SLoadCheck>> checks(kThreads);
  for (auto& list : checks) list.reserve(kLoadsPerThread);

  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kLoadsPerThread; ++i) {
        const int which = (t * 7 + i) % kFiles;
        const std::int32_t ring = (t + i) % 3;
        CFileRef file;
        CFileMgr::s_singleton->open(file, paths[static_cast<std::size_t>(which)].c_str(), 5, 1, ring, 2);
        if (!file) {
          ++syncFailures;
          continue;
        }
        if (ring == Dovk::File::FILE_RING_SYNC) {
          std::atomic<int> done{0};
          if (!file->load(ring, true, chainedCallback, &done, nullptr) || done.load() != 1 ||
              std::memcmp(file->buffer(), contents[static_cast<std::size_t>(which)].data(),
                          contents[static_cast<std::size_t>(which)].size()) != 0) {
            ++syncFailures;
          }
          continue;  // the last reference goes: close and recycle follow
        }
        checks[static_cast<std::size_t>(t)].push_back(
            SLoadCheck{&asyncDone, &asyncOffMain, &chained, mainThread, file, i % 4 == 0});
        file->load(ring, true, loadDone, &checks[static_cast<std::size_t>(t)].back(), nullptr);
      }
      ++threadsFinished;
    });
  }
  int asyncLoads = 0;
  int chainedLoads = 0;
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kLoadsPerThread; ++i) {
      if ((t + i) % 3 != Dovk::File::FILE_RING_SYNC) {
        ++asyncLoads;
        if (i % 4 == 0) ++chainedLoads;
      }
    }
  }
  ASSERT_TRUE(framesUntil([&] { return threadsFinished.load() == kThreads; }));
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(framesUntil([&] { return asyncDone.load() == asyncLoads && chained.load() == chainedLoads; }));
  EXPECT_EQ(syncFailures.load(), 0);
  EXPECT_EQ(asyncOffMain.load(), 0);
  for (int t = 0; t < kThreads; ++t) {
    for (SLoadCheck& check : checks[static_cast<std::size_t>(t)]) {
      const auto& file = check.file;
      bool match = false;
      for (std::size_t which = 0; which < contents.size(); ++which) {
        if (file->size() == contents[which].size()) {
          match = std::memcmp(file->buffer(), contents[which].data(), contents[which].size()) == 0;
        }
      }
      if (!match) ++dataErrors;
    }
  }
  EXPECT_EQ(dataErrors.load(), 0);
  checks.clear();
  ASSERT_TRUE(framesUntil([&] { return CFileMgr::s_singleton->freeCount() == freeBefore; }));
  EXPECT_EQ(CFileMgr::s_singleton->totalCommands(), 0);
  Dovk::File::terminate();
}

TEST(FileMgrRace, ClosesFromManyThreadsCancelQueuedWorkAndRecycleEveryObject) {
  Dovk::File::initialize(nullptr);
  filetest::ScratchFolder folder;
  const std::string path = folder.write("close.bin", filetest::pattern(20000, 77));
  const std::int32_t freeBefore = CFileMgr::s_singleton->freeCount();
  std::atomic<int> threadsFinished{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      std::vector<std::uint8_t> sink(20000);
      for (int i = 0; i < 40; ++i) {
        CFileRef file;
        const std::int32_t ring = (t + i) % 2 == 0 ? Dovk::File::FILE_RING_ASYNC : Dovk::File::FILE_RING_ASYNC_HIGH;
        CFileMgr::s_singleton->open(file, path.c_str(), 5, 1, ring, 2);
        if (!file) continue;
        CFileMgr::s_singleton->seekRq(file, 0, ring, nullptr, nullptr, false, true);
        CFileMgr::s_singleton->readRq(file, 20000, sink.data(), ring, nullptr, nullptr, false);
        if (i % 3 == 0) CFileMgr::s_singleton->closeRq(file);
        // Dropping the reference of a still-open file queues its close.
        if (i % 3 == 1) file.reset();
        if (file) file->wait();
      }
      ++threadsFinished;
    });
  }
  ASSERT_TRUE(framesUntil([&] { return threadsFinished.load() == 4; }));
  for (auto& thread : threads) thread.join();
  ASSERT_TRUE(framesUntil([&] { return CFileMgr::s_singleton->freeCount() == freeBefore; }));
  EXPECT_EQ(CFileMgr::s_singleton->totalCommands(), 0);
  for (std::int32_t i = 0; i < CFileMgr::s_singleton->madeCount(); ++i) {
    EXPECT_EQ(CFileMgr::s_singleton->fileAt(i).descriptor(), -1);
  }
  Dovk::File::terminate();
}

}  // namespace

namespace {

void countDirect(void* argument) { static_cast<std::atomic<int>*>(argument)->fetch_add(1); }

TEST(FileMgrRace, ReadCacheHitsCancelTheirDiskReadsWhileOtherRingsAreBusy) {
  // The busy thread's callbacks may still be queued when the scratch block ends: what they count
  // lives until the file module has run them all.
  std::atomic<int> busyCalls{0};
  Dovk::File::initialize(nullptr);
  {
    filetest::ScratchFolder folder;
    const Bytes cached = filetest::pattern(256, 5);
    const std::string path = folder.write("held.bin", cached);
    {
      CFileRef entry;
      CFileMgr::s_singleton->open(entry, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 0);
      ASSERT_TRUE(entry);
    }
    ASSERT_TRUE(framesUntil([&] { return Dovk::File::CFileCacheMgr::s_singleton->entryLoaded(path.c_str(), 1); }));
    // From now on the disk holds other bytes: a read that reaches the disk is seen.
    folder.write("held.bin", Bytes(256, 0xD1));

    std::atomic<bool> stop{false};
    std::atomic<int> diskReads{0};
    std::atomic<int> finished{0};
    CFileRef other;
    CFileMgr::s_singleton->open(other, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
    ASSERT_TRUE(other);
    // Keeps the checker's passes going over ring 2 while ring 0 is often empty.
    std::thread busy([&] {
      while (!stop.load()) {
        CFileMgr::s_singleton->callbackRegistRq(other, Dovk::File::FILE_RING_ASYNC_HIGH, countDirect, &busyCalls, true);
        std::this_thread::yield();
      }
    });
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t) {
      readers.emplace_back([&] {
        CFileRef file;
        CFileMgr::s_singleton->open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_ASYNC, 1);
        if (!file) return;
        file->wait();
        for (int i = 0; i < 400; ++i) {
          Bytes fromCache(32, 0);
          Bytes fromDisk(32, 0);
          CFileMgr::s_singleton->readCacheRq(file, 16, 32, fromCache.data(), Dovk::File::FILE_RING_ASYNC, 2);
          CFileMgr::s_singleton->seekRq(file, 16, Dovk::File::FILE_RING_ASYNC, nullptr, nullptr, false, true);
          CFileMgr::s_singleton->readRq(file, 32, fromDisk.data(), Dovk::File::FILE_RING_ASYNC, nullptr, nullptr,
                                        false);
          file->wait();
          if (fromDisk != Bytes(32, 0)) ++diskReads;
        }
        ++finished;
      });
    }
    const bool done = framesUntil([&] { return finished.load() == 2; });
    stop = true;
    busy.join();
    for (auto& reader : readers) reader.join();
    // Callbacks still queued hold &busyCalls: they run before it goes out of scope.
    const bool drained = framesUntil([&] { return CFileMgr::s_singleton->totalCommands() == 0; });
    ASSERT_TRUE(done);
    ASSERT_TRUE(drained);
    EXPECT_EQ(diskReads.load(), 0);
  }
  ASSERT_TRUE(framesUntil([&] { return CFileMgr::s_singleton->totalCommands() == 0; }));
  Dovk::File::terminate();
}

// Another process swaps a name between a regular file, a FIFO and a link to a FIFO outside the
// folder while the main thread opens it and reads it again and again: whichever the name holds when
// the open runs, the open never waits for the FIFO's other end (the main thread would freeze
// there), and what is read is the file's bytes or nothing.
TEST(FileMgrRace, ANameSwappedForAFifoNeverHoldsTheOpen) {
  Dovk::File::initialize(nullptr);
  {
    filetest::ScratchFolder folder;
    filetest::ScratchFolder elsewhere;
    const Bytes data = filetest::pattern(3000, 7);
    const std::string file = folder.write("file.bin", data);
    const std::string fifo = folder.pathOf("fifo");
    const std::string outside = elsewhere.pathOf("fifo");
    for (const std::string& made : {fifo, outside}) {
      ASSERT_EQ(mkfifo(made.c_str(), 0600), 0);
    }
    folder.remember(fifo);
    elsewhere.remember(outside);
    const std::string target = folder.pathOf("swapped.bin");
    folder.remember(target);
    char* absolute = realpath(outside.c_str(), nullptr);
    ASSERT_NE(absolute, nullptr);
    const std::string outsideLink = absolute;
    std::free(absolute);

    testsupport::DebugCapture refusals;
    testsupport::FifoWaitBackstop backstop({fifo, outside});
    int wrong = 0;
    int read = 0;
    {
      testsupport::NameSwapper swapper(target, {{file}, {fifo}, {outsideLink, true}});
      // At least 3,000 reads, and on until the swaps have gone round several times and one read
      // found the file: a busy machine may leave the swapping thread waiting for a long time.
      const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
      for (int i = 0; (i < 3000 || read == 0 || swapper.swaps() < 30) && !backstop.released() &&
                      std::chrono::steady_clock::now() < deadline;
           ++i) {
        {
          CFileRef opened;
          CFileMgr::s_singleton->open(opened, target.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
          Bytes got(data.size(), 0);
          if (opened && opened->status() >= 0 && opened->size() == data.size() &&
              opened->read(got.data(), 0, static_cast<std::uint32_t>(got.size()), Dovk::File::FILE_RING_SYNC, nullptr,
                           nullptr) &&
              opened->status() >= 0) {
            ++read;
            if (got != data) ++wrong;
          }
        }
        // The frame's update recycles the file objects given back.
        Dovk::File::update();
        backstop.step();
      }
    }
    EXPECT_FALSE(backstop.released()) << "an open waited for the other end of a FIFO";
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(read, 0);
    ASSERT_TRUE(framesUntil([&] { return CFileMgr::s_singleton->totalCommands() == 0; }));
  }
  Dovk::File::terminate();
}

}  // namespace
