/*
 * Drives the file manager through its requests on real files in a scratch folder and checks file
 * state, ring and pool counts, callback logs and captured debug text. Requests become commands on
 * rings: queued ring-1 commands (FILE_RING_SYNC) wait for the update that a test calls as its
 * frame, while rings 0 and 2 are served by the checker thread or by passes that requests run on
 * the calling thread. A callback either runs directly or is forwarded and waits for the main
 * thread's update. One fixture starts the whole module, another a manager without a checker
 * thread, so that single passes can be observed. The tests share the manager singleton, so file
 * references have to go before it is released.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "source/Core/Core.h"
#include "source/Core/Debug/DeveMenu.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/File/FileDelayFreeMgr.h"
#include "source/File/FileMgr.h"
#include "source/File/FileMgrInfoMenu.h"
#include "tests/source/File/FileTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using Dovk::File::CFile;
using Dovk::File::CFileMgr;
using Dovk::File::CFileRef;
using filetest::Bytes;
using filetest::text;

// Every test gets a newly initialised module with its checker thread running. References local to
// a test body are destroyed before TearDown, so they are returned while the manager still exists.
class FileMgr : public ::testing::Test {
 protected:
  void SetUp() override { Dovk::File::initialize(nullptr); }
  void TearDown() override { Dovk::File::terminate(); }
  // Looked up at each call instead of kept, because one test terminates and initialises the module
  // again, and a stored reference would then point to the old manager.
  CFileMgr& manager() { return *CFileMgr::s_singleton; }
  // As a member the folder is destroyed after TearDown, so the module has already been terminated
  // when the folder goes.
  filetest::ScratchFolder folder;
};

// What recordCallback saw. Only the count is atomic: it is raised last, so a thread that reads a
// nonzero count also sees the other two fields. A log must stay alive until its callback has run
// or been cancelled.
struct SCallbackLog {
  std::atomic<int> calls{0};
  std::thread::id thread;
  bool duringUpdate = false;
};
// One flag per thread, so a callback run by the checker thread during the main thread's update
// reads false. A shared flag would make it look like a main-thread callback.
thread_local bool t_inUpdate = false;

// The increment has to stay the last statement, since it publishes the two plain fields to a test
// that polls the count from another thread.
void recordCallback(void* argument) {
  auto* log = static_cast<SCallbackLog*>(argument);
  log->thread = std::this_thread::get_id();
  log->duringUpdate = t_inUpdate;
  ++log->calls;
}

// Only updates made through here set the flag. A test that checks duringUpdate has to run its
// frames with this function and not with Dovk::File::update().
void frameUpdate() {
  t_inUpdate = true;
  Dovk::File::update();
  t_inUpdate = false;
}

TEST_F(FileMgr, SynchronousLoadReturnsWithDataAndItsCallbackRunOnTheCallingThread) {
  const Bytes data = filetest::pattern(5000, 1);
  const std::string path = folder.write("sync.bin", data);
  CFileRef file;
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->state(), CFile::STATE_OPEN);
  EXPECT_EQ(file->size(), 5000u);
  EXPECT_GE(file->descriptor(), 0);

  SCallbackLog log;
  // No update is run in this test, so the load has to do the work and call back before it returns.
  // With a null last argument the data lands in the file's own buffer, which is read just below.
  EXPECT_TRUE(file->load(Dovk::File::FILE_RING_SYNC, true, recordCallback, &log, nullptr));
  EXPECT_EQ(log.calls.load(), 1);
  EXPECT_EQ(log.thread, std::this_thread::get_id());
  ASSERT_NE(file->buffer(), nullptr);
  EXPECT_EQ(std::memcmp(file->buffer(), data.data(), data.size()), 0);
  EXPECT_FALSE(file->isBusy());

  char part[4];
  // The arguments are destination, offset and length: bytes 100 to 103 of the file are copied,
  // whatever the load before it did to the file position.
  EXPECT_TRUE(file->read(part, 100, 4, Dovk::File::FILE_RING_SYNC, nullptr, nullptr));
  EXPECT_EQ(std::memcmp(part, data.data() + 100, 4), 0);
}

TEST_F(FileMgr, AsynchronousLoadCallbackRunsOnTheMainThreadInsideThePerFrameUpdate) {
  const Bytes data = filetest::pattern(70000, 2);
  const std::string path = folder.write("async.bin", data);
  SCallbackLog log;
  CFileRef file;
  // The request comes from another thread; the main thread only runs its frames.
  std::thread requester([&] {
    manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_ASYNC, 2);
    // ASSERT_TRUE leaves only this lambda when it fails, so the main thread tests the reference
    // again after the join.
    ASSERT_TRUE(file);
    file->load(Dovk::File::FILE_RING_ASYNC, true, recordCallback, &log, nullptr);
  });
  // The join comes before the first frame, so the open and the load have to return without one; a
  // request that waited for the update would hang here. It also ends the sharing of the reference
  // before the main thread uses it.
  requester.join();
  ASSERT_TRUE(file);
  // The checker thread reads; the callback waits for a frame of the main thread.
  const auto limit = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  while (log.calls.load() == 0 && std::chrono::steady_clock::now() < limit) frameUpdate();
  // The loop above also ends at the time limit, so this check turns a callback that never came
  // into a failure instead of a hang.
  ASSERT_EQ(log.calls.load(), 1);
  EXPECT_EQ(log.thread, std::this_thread::get_id());
  EXPECT_TRUE(log.duringUpdate);
  EXPECT_FALSE(file->isBusy());
  EXPECT_EQ(file->status(), 0);
  EXPECT_EQ(std::memcmp(file->buffer(), data.data(), data.size()), 0);
}

// Splits delivery into its two stages: the command leaves the ring first, and the callback runs
// later in a frame. The last argument false of callbackRegistRq asks for this forwarding; with
// true the callback may run in the pass itself.
TEST_F(FileMgr, ForwardedCallbackWaitsForTheFrameUpdate) {
  const std::string path = folder.write("frame.bin", text("frame"));
  CFileRef file;
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(file);
  SCallbackLog log;
  std::thread requester(
      [&] { manager().callbackRegistRq(file, Dovk::File::FILE_RING_ASYNC, recordCallback, &log, false); });
  requester.join();
  // The callback command runs on the checker thread; its callback stays queued for the main thread.
  const auto limit = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  // Yields instead of running frames, because a frame would deliver the callback and the waiting
  // stage could not be seen.
  while (manager().queuedCount(Dovk::File::FILE_RING_ASYNC) != 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::yield();
  }
  EXPECT_EQ(log.calls.load(), 0);
  EXPECT_TRUE(file->isBusy());  // the forwarded callback still counts
  // One frame is enough, as the callback has already been forwarded when it starts.
  frameUpdate();
  EXPECT_EQ(log.calls.load(), 1);
  EXPECT_TRUE(log.duringUpdate);
  EXPECT_EQ(log.thread, std::this_thread::get_id());
  EXPECT_FALSE(file->isBusy());
}

// By the time of the close the callback's command has left its ring, so clearing the rings alone
// would not stop it; the close must also reach the callbacks forwarded to the main thread.
TEST_F(FileMgr, CloseRqDropsACallbackStillWaitingForTheMainThread) {
  const std::string path = folder.write("dropped.bin", text("dropped"));
  CFileRef file;
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(file);
  SCallbackLog log;
  std::thread requester(
      [&] { manager().callbackRegistRq(file, Dovk::File::FILE_RING_ASYNC, recordCallback, &log, false); });
  requester.join();
  const auto limit = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  while (manager().queuedCount(Dovk::File::FILE_RING_ASYNC) != 0 && std::chrono::steady_clock::now() < limit) {
    std::this_thread::yield();
  }
  ASSERT_TRUE(file->isBusy());  // its callback waits for the frame
  // Taken while the callback is still waiting, so the count includes the hold it has on the file.
  // The test's own reference stays, which is why the count drops by exactly one and the object is
  // not recycled.
  const std::int32_t references = file->referenceCount();
  EXPECT_TRUE(manager().closeRq(file));
  ASSERT_TRUE(filetest::updateUntil([&] { return file->state() == CFile::STATE_CLOSED && !file->isBusy(); }));
  EXPECT_EQ(log.calls.load(), 0);
  EXPECT_EQ(manager().totalCommands(), 0);
  EXPECT_EQ(file->referenceCount(), references - 1);  // the forwarded callback's hold is gone
}

TEST_F(FileMgr, MissingFileGivesTheMessageAndANullReference) {
  const std::int32_t freeBefore = manager().freeCount();
  testsupport::DebugCapture capture;
  CFileRef file;
  manager().open(file, folder.pathOf("Nothing.BIN").c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  EXPECT_FALSE(file);
  // The message shows the path with its capitals behind "./", the name form of the path as
  // written, and not the lower-cased one that route 5 tries first.
  EXPECT_EQ(capture.text(), "ファイル準備できなかった---------------!!!!(./" + folder.pathOf("Nothing.BIN") + ")\n");
  // Objects go back to the pool in the update, so the free count is compared only after one has
  // run.
  Dovk::File::update();
  EXPECT_EQ(manager().freeCount(), freeBefore);
}

TEST_F(FileMgr, PathsTooLongForTheRouteBufferAreMissingNotCutToAnotherFile) {
  const std::string existing = folder.write("cut.bin", text("wrong file"));
  struct Case {
    std::int32_t route;
    std::size_t kept;  // characters of the path that the route buffer holds after its prefix
  };
  // Route 4 uses the path unprefixed, so the buffer keeps all but the terminating null, kPathSize
  // - 1 characters. Route 1 puts "./" in front, which takes two more and leaves kPathSize - 3.
  const Case cases[] = {{4, CFileMgr::kPathSize - 1}, {1, CFileMgr::kPathSize - 3}};
  for (const Case& c : cases) {
    // "./" steps lead to the existing file in exactly the characters the buffer keeps; the rest
    // of the path is cut off by a buffer that is too short.
    std::string path = existing;
    while (path.size() + 2 <= c.kept) path.insert(0, "./");
    // The steps add two characters each, so the path may end up one short; a doubled slash fills
    // that without changing the file it names. With 20 to keep and a path of 11, four steps give
    // 19 and the slash gives 20.
    if (path.size() < c.kept) path.insert(path.find('/'), "/");
    ASSERT_EQ(path.size(), c.kept);
    path += "/more.bin";
    testsupport::DebugCapture capture;
    CFileRef file;
    manager().open(file, path.c_str(), c.route, 1, Dovk::File::FILE_RING_SYNC, 2);
    EXPECT_FALSE(file) << "route " << c.route;
    EXPECT_NE(capture.text().find("ファイル準備できなかった---------------!!!!("), std::string::npos) << c.route;
  }
}

// Route 5 lets the open choose: it tries the lower-cased path first and then the path as written.
// The second case needs a file system that tells capitals apart, or "mixed.bin" would already be
// found on the first try.
TEST_F(FileMgr, CapitalisedNameFallsBackToThePathAsWritten) {
  struct Case {
    const char* stored;  // name on disk
    const char* asked;   // name given to open
    std::int32_t route;  // route the file ends on
    const char* prefix;  // what the file's name starts with
  };
  const Case cases[] = {
      {"lower.bin", "LOWER.bin", 1, ""},    // found lower-cased on the first try
      {"Mixed.BIN", "Mixed.BIN", 4, "./"},  // only the path as written exists
  };
  for (const Case& c : cases) {
    // The content is the name on disk, so the comparison at the end shows which file was really
    // opened.
    const Bytes data = text(c.stored);
    folder.write(c.stored, data);
    const std::string asked = folder.pathOf(c.asked);
    CFileRef file;
    manager().open(file, asked.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
    ASSERT_TRUE(file) << c.stored;
    EXPECT_EQ(file->route(), c.route) << c.stored;
    // The name keeps the spelling that was asked for: LOWER.bin is reported as such although
    // lower.bin was opened. Only the file found on route 4 gets "./" in front.
    EXPECT_EQ(std::string(file->name()), std::string(c.prefix) + asked);
    ASSERT_TRUE(file->load(Dovk::File::FILE_RING_SYNC, true, nullptr, nullptr, nullptr)) << c.stored;
    EXPECT_EQ(std::memcmp(file->buffer(), data.data(), data.size()), 0) << c.stored;
  }
}

TEST_F(FileMgr, ReleasedFilesAreClosedAndRecycledAtTheNextFrame) {
  const std::string path = folder.write("recycle.bin", text("recycle me"));
  const std::int32_t freeBefore = manager().freeCount();
  {
    CFileRef file;
    manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->load(Dovk::File::FILE_RING_SYNC, true, nullptr, nullptr, nullptr));
    EXPECT_EQ(manager().freeCount(), freeBefore - 1);
    // The copy refers to the same object, so the free count does not move. When the scope ends,
    // only the second of the two releases is the last one and queues the close.
    CFileRef second = file;
    EXPECT_EQ(file->referenceCount(), 2);
  }
  // The last release of an open file queued its close; the object waits for it.
  EXPECT_EQ(manager().freeCount(), freeBefore - 1);
  // The close is a queued command and recycling follows it, so the number of frames is left open.
  ASSERT_TRUE(filetest::updateUntil([&] { return manager().freeCount() == freeBefore; }));
  // Objects that have been made stay in the pool after use, so they can be inspected here: a
  // recycled one must hold neither a descriptor nor a reference.
  for (std::int32_t i = 0; i < manager().madeCount(); ++i) {
    EXPECT_EQ(manager().fileAt(i).descriptor(), -1);
    EXPECT_EQ(manager().fileAt(i).referenceCount(), 0);
  }

  // A file in memory has nothing to close: recycled by the next per-frame update.
  {
    CFileRef memory;
    const char data[] = "in memory";
    // sizeof counts the terminating null, so the file is 10 bytes long. The read of 3 bytes at
    // offset 3 gives "mem"; the one at offset 8 would end at 11, past the 10, and has to fail.
    manager().openMemory(memory, data, sizeof data);
    ASSERT_TRUE(memory);
    EXPECT_EQ(memory->state(), CFile::STATE_IN_MEMORY);
    char copy[3];
    EXPECT_TRUE(memory->read(copy, 3, 3, Dovk::File::FILE_RING_SYNC, nullptr, nullptr));
    EXPECT_EQ(std::string(copy, 3), "mem");
    EXPECT_FALSE(memory->read(copy, 8, 3, Dovk::File::FILE_RING_SYNC, nullptr, nullptr));  // past its end
  }
  // The reference is gone but no update has run, so the object is still missing from the free
  // count.
  EXPECT_EQ(manager().freeCount(), freeBefore - 1);
  Dovk::File::update();
  EXPECT_EQ(manager().freeCount(), freeBefore);
}

// The busy query also repairs: when the total is zero, a nonzero count of the file must be left
// over, so it is set to zero and the file is not busy. The test fixes both counts by hand to reach
// that state.
TEST_F(FileMgr, AFileCountLeftOverWhenNothingIsQueuedIsClearedByTheBusyQuery) {
  const std::string path = folder.write("counts.bin", text("counts"));
  CFileRef file;
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(file);
  struct Case {
    std::int32_t fileCount;
    std::int32_t total;
    bool busy;
    std::int32_t fileCountAfter;
  };
  // With 2 of 0 the leftover 2 is cleared to 0. With 2 of 3 and 1 of 1 the file is busy and its
  // count stays. With 0 of 1 the only command belongs to another file, so this one is not busy.
  const Case cases[] = {{2, 0, false, 0}, {2, 3, true, 2}, {0, 1, false, 0}, {1, 1, true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.fileCount) + " of " + std::to_string(c.total));
    manager().setCommandCountsForTesting(file.get(), c.fileCount, c.total);
    EXPECT_EQ(file->isBusy(), c.busy);
    EXPECT_EQ(manager().fileCommands(file.get()), c.fileCountAfter);
    EXPECT_EQ(manager().totalCommands(), c.total);
  }
  // The counts were made up. They are put back to zero, matching the empty rings, before the file
  // is released and the module ends.
  manager().setCommandCountsForTesting(file.get(), 0, 0);
}

TEST_F(FileMgr, CloseRqCancelsTheQueuedCommandsOfTheFile) {
  const std::string path = folder.write("cancel.bin", text("0123456789"));
  CFileRef file;
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(file);
  // Ring 1 is only served by the update: these commands stay queued.
  char destination[10];
  // The file has no '#', so a read that ran would show. Run in order, the seek to 2 and the read
  // of 4 would have put "2345" at the front.
  std::memset(destination, '#', sizeof destination);
  SCallbackLog log;
  manager().seekRq(file, 2, Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false, true);
  manager().readRq(file, 4, destination, Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false);
  manager().callbackRegistRq(file, Dovk::File::FILE_RING_SYNC, recordCallback, &log, false);
  EXPECT_EQ(manager().queuedCount(Dovk::File::FILE_RING_SYNC), 3u);
  manager().closeRq(file);
  // Either state is accepted, because the close may still be waiting or may already have run when
  // the state is read.
  EXPECT_EQ(file->state() == CFile::STATE_CLOSE_REQUESTED || file->state() == CFile::STATE_CLOSED, true);
  ASSERT_TRUE(filetest::updateUntil(
      [&] { return manager().queuedCount(Dovk::File::FILE_RING_SYNC) == 0 && file->state() == CFile::STATE_CLOSED; }));
  EXPECT_EQ(log.calls.load(), 0);
  EXPECT_EQ(std::string(destination, 10), "##########");
  EXPECT_EQ(file->descriptor(), -1);
  EXPECT_FALSE(file->isBusy());
}

// Argument of closeFromReadCompletion. It lives on the test's stack, and its reference keeps the
// file object from being recycled while the test waits for the close.
struct SCloseWhileReading {
  CFileRef file;
  char* first;
};
// Calls back into the manager from inside a pass, so closeRq has to accept a request while a
// command of the same file is still being executed.
void closeFromReadCompletion(void* argument) {
  auto* context = static_cast<SCloseWhileReading*>(argument);
  // Runs while the first read is still the executing command.
  CFileMgr::s_singleton->closeRq(context->file);
}

// The close may cancel what is queued behind the running read but not the read itself: "abcd"
// arrives in first, while second keeps its '#' instead of receiving "efgh" and the last callback
// is not called.
TEST_F(FileMgr, CloseRqDuringAnExecutingReadCancelsOnlyTheCommandsBehindIt) {
  const std::string path = folder.write("behind.bin", text("abcdefgh"));
  SCloseWhileReading context;
  manager().open(context.file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(context.file);
  char first[4] = {};
  char second[4] = {'#', '#', '#', '#'};
  SCallbackLog log;
  manager().seekRq(context.file, 0, Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false, false);
  manager().readRq(context.file, 4, first, Dovk::File::FILE_RING_SYNC, closeFromReadCompletion, &context, true);
  manager().readRq(context.file, 4, second, Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false);
  manager().callbackRegistRq(context.file, Dovk::File::FILE_RING_SYNC, recordCallback, &log, false);
  // Waits for the closed state, after which no command can still write to the arrays or use the
  // context on this stack.
  ASSERT_TRUE(filetest::updateUntil([&] { return context.file->state() == CFile::STATE_CLOSED; }));
  EXPECT_EQ(std::string(first, 4), "abcd");
  EXPECT_EQ(std::string(second, 4), "####");
  EXPECT_EQ(log.calls.load(), 0);
}

// Follows the hold through its whole life. The seek to 3 limits service to ring 1, a ring-0
// request has to wait, and the read, as ring 1's next command, opens the other rings again.
// Nothing from ring 0 can thus come between the seek and the read that relies on its position.
TEST_F(FileMgr, ExclusiveSeekServesOnlyItsRingUntilTheRingsNextCommand) {
  const std::string path = folder.write("exclusive.bin", text("exclusive"));
  CFileRef file;
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(file);
  manager().seekRq(file, 3, Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false, true);
  // A frame that meets the checker inside its pass skips ring 1; a later one serves it.
  ASSERT_TRUE(filetest::updateUntil([&] { return manager().queuedCount(Dovk::File::FILE_RING_SYNC) == 0; }));
  // The mask has one bit for each ring: 2 is bit 1, so ring 1 alone is served. The 7 expected
  // after the read is bits 0, 1 and 2, all rings.
  EXPECT_EQ(manager().ringMask(), 2);
  // Ring 0 waits meanwhile: neither this request's own pass nor the checker may serve it.
  SCallbackLog log;
  manager().callbackRegistRq(file, Dovk::File::FILE_RING_ASYNC, recordCallback, &log, true);
  EXPECT_EQ(manager().queuedCount(Dovk::File::FILE_RING_ASYNC), 1u);
  EXPECT_EQ(log.calls.load(), 0);
  char read[3];
  // Carries no offset of its own and continues where the seek left the file: in "exclusive" the
  // three characters from index 3 are "lus".
  manager().readRq(file, 3, read, Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false);
  ASSERT_TRUE(filetest::updateUntil([&] { return manager().queuedCount(Dovk::File::FILE_RING_SYNC) == 0; }));
  EXPECT_EQ(std::string(read, 3), "lus");
  EXPECT_EQ(manager().ringMask(), 7);
  ASSERT_TRUE(filetest::updateUntil([&] { return log.calls.load() == 1; }));
}

TEST_F(FileMgr, RingCountsStayBelowTheRingSizeAndAFullRingRefuses) {
  const std::string path = folder.write("counts.bin", text("counts"));
  CFileRef file;
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(file);
  SCallbackLog log;
  // Sends many commands through one ring to show that its write and read counts wrap below
  // kRingSize and do not grow with the number of commands.
  for (int i = 0; i < 5000; ++i) {
    manager().callbackRegistRq(file, Dovk::File::FILE_RING_SYNC, recordCallback, &log, false);
    Dovk::File::update();
    ASSERT_LT(manager().ringWriteCount(Dovk::File::FILE_RING_SYNC), CFileMgr::kRingSize);
    ASSERT_LT(manager().ringReadCount(Dovk::File::FILE_RING_SYNC), CFileMgr::kRingSize);
  }
  // A frame whose update met the checker inside a pass skipped its ring-1 pass; the next serves it.
  ASSERT_TRUE(filetest::updateUntil([&] { return log.calls.load() == 5000; }));

  // A ring takes kRingSize - 1 commands. With both counts kept below kRingSize, equal counts stand
  // for an empty ring, so the last slot has to stay free. No update runs in this loop, so nothing
  // leaves the ring; the wait above made sure that it started empty.
  for (std::uint32_t i = 0; i < CFileMgr::kRingSize - 1; ++i) {
    ASSERT_TRUE(manager().callbackRegistRq(file, Dovk::File::FILE_RING_SYNC, recordCallback, &log, false));
  }
  testsupport::DebugCapture capture;
  // A refusal shows in three places: the return value, the debug message and the file's status of
  // -1. The refused callback must not run later, which is why the final total is 5000 + kRingSize
  // - 1.
  EXPECT_FALSE(manager().callbackRegistRq(file, Dovk::File::FILE_RING_SYNC, recordCallback, &log, false));
  EXPECT_EQ(capture.text(), "コマンドリングバッファ不足");
  EXPECT_EQ(file->status(), -1);
  ASSERT_TRUE(
      filetest::updateUntil([&] { return log.calls.load() == 5000 + static_cast<int>(CFileMgr::kRingSize) - 1; }));
}

TEST_F(FileMgr, AnOpenRefusedByAFullRingGivesItsObjectBackToThePool) {
  const std::string path = folder.write("full.bin", text("full"));
  CFileRef file;
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(file);
  // An exclusive seek on ring 1 keeps ring 0 unserved, so ring 0 fills up.
  manager().seekRq(file, 0, Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false, true);
  // The hold begins when the seek runs, not when it is queued. Filling ring 0 before that would
  // let the checker thread empty it again.
  ASSERT_TRUE(filetest::updateUntil([&] { return manager().queuedCount(Dovk::File::FILE_RING_SYNC) == 0; }));
  SCallbackLog log;
  for (std::uint32_t i = 0; i < CFileMgr::kRingSize - 1; ++i) {
    ASSERT_TRUE(manager().callbackRegistRq(file, Dovk::File::FILE_RING_ASYNC, recordCallback, &log, true));
  }
  // Counted after the ring is full and right before the refused open, so that open is the only
  // thing that can change the number.
  const std::int32_t freeBefore = manager().freeCount();
  {
    testsupport::DebugCapture capture;
    CFileRef refused;
    manager().open(refused, path.c_str(), 5, 1, Dovk::File::FILE_RING_ASYNC, 2);
    EXPECT_FALSE(refused);
    EXPECT_EQ(capture.text(), "コマンドリングバッファ不足");
  }
  // The reference is null at once, but the object taken for the open returns to the pool with the
  // next update.
  Dovk::File::update();
  EXPECT_EQ(manager().freeCount(), freeBefore);
  // Ring 1's next command lifts the exclusive hold and ring 0 drains.
  manager().callbackRegistRq(file, Dovk::File::FILE_RING_SYNC, recordCallback, &log, false);
  ASSERT_TRUE(filetest::updateUntil([&] { return manager().queuedCount(Dovk::File::FILE_RING_ASYNC) == 0; }));
  // kRingSize - 1 callbacks came from ring 0 and one from ring 1, the command that lifted the
  // hold, which makes kRingSize in total.
  ASSERT_TRUE(filetest::updateUntil([&] { return log.calls.load() == static_cast<int>(CFileMgr::kRingSize); }));
}

// A last release normally queues a close on ring 0. When that ring is full, the release has to
// close the file itself, or the descriptor would stay open and the object would not return to the
// pool.
TEST_F(FileMgr, ALastReleaseWhoseCloseRing0RefusesStillClosesAndRecyclesTheFile) {
  const std::string path = folder.write("refused.bin", text("refused close"));
  CFileRef file;
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  CFileRef victim;
  manager().open(victim, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(file && victim);
  // A plain pointer adds no reference, so the reset below is still the last release. The object
  // belongs to the pool and can be read after it.
  CFile* object = victim.get();
  ASSERT_GE(object->descriptor(), 0);
  // An exclusive seek on ring 1 keeps ring 0 unserved, so ring 0 fills up.
  manager().seekRq(file, 0, Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false, true);
  ASSERT_TRUE(filetest::updateUntil([&] { return manager().queuedCount(Dovk::File::FILE_RING_SYNC) == 0; }));
  SCallbackLog log;
  for (std::uint32_t i = 0; i < CFileMgr::kRingSize - 1; ++i) {
    ASSERT_TRUE(manager().callbackRegistRq(file, Dovk::File::FILE_RING_ASYNC, recordCallback, &log, true));
  }
  const std::int32_t freeBefore = manager().freeCount();
  {
    testsupport::DebugCapture capture;
    victim.reset();  // its close cannot be queued
    EXPECT_EQ(capture.text(), "コマンドリングバッファ不足");
  }
  // Checked before any update: the file was closed within the reset and not by a later pass.
  EXPECT_EQ(object->descriptor(), -1);
  EXPECT_EQ(object->state(), CFile::STATE_CLOSED);
  Dovk::File::update();
  // One more than before, because the victim was still in use when the free count was taken.
  EXPECT_EQ(manager().freeCount(), freeBefore + 1);
  // Ring 1's next command lifts the exclusive hold and ring 0 drains.
  manager().callbackRegistRq(file, Dovk::File::FILE_RING_SYNC, recordCallback, &log, false);
  ASSERT_TRUE(filetest::updateUntil([&] { return manager().queuedCount(Dovk::File::FILE_RING_ASYNC) == 0; }));
  ASSERT_TRUE(filetest::updateUntil([&] { return log.calls.load() == static_cast<int>(CFileMgr::kRingSize); }));
}

// A read-cache request holds up its whole ring until the announced number of further requests for
// its file has come. Closing the file must end that wait, or commands of other files behind it
// would be stuck.
TEST_F(FileMgr, AReadCacheHoldEndsWhenItsFileIsClosedBeforeTheRestCame) {
  const std::string path = folder.write("held.bin", text("held"));
  CFileRef held;
  manager().open(held, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  CFileRef other;
  manager().open(other, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(held && other);
  char destination[4];
  // The read-cache request waits for two more requests of its file, which never come.
  manager().readCacheRq(held, 0, 4, destination, Dovk::File::FILE_RING_ASYNC, 2);
  SCallbackLog log;
  manager().callbackRegistRq(other, Dovk::File::FILE_RING_ASYNC, recordCallback, &log, true);
  // The other file's callback is first in line for nobody: the held request sits in front of it,
  // so both are still queued although that callback may run directly in a pass.
  EXPECT_EQ(manager().queuedCount(Dovk::File::FILE_RING_ASYNC), 2u);
  manager().closeRq(held);
  EXPECT_TRUE(filetest::updateUntil([&] {
    return held->state() == CFile::STATE_CLOSED && log.calls.load() == 1 &&
           manager().queuedCount(Dovk::File::FILE_RING_ASYNC) == 0;
  }));
}

TEST_F(FileMgr, ReadOfAFileThatShrankFailsInsteadOfSucceedingShort) {
  const std::string path = folder.write("shrink.bin", filetest::pattern(100, 3));
  CFileRef file;
  manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(file);
  // Rewritten while open. The size was taken at the open, so the load wants 100 bytes and finds
  // 40; a short read has to count as a failure.
  folder.write("shrink.bin", filetest::pattern(40, 3));
  EXPECT_FALSE(file->load(Dovk::File::FILE_RING_SYNC, true, nullptr, nullptr, nullptr));
  EXPECT_EQ(file->status(), -1);
}

TEST_F(FileMgr, WriteModeCreatesTheFile) {
  const std::string path = folder.pathOf("created.bin");
  // The manager creates this file and not folder.write, so the folder has to be told of the path.
  folder.remember(path);
  CFileRef file;
  manager().open(file, path.c_str(), 5, 2, Dovk::File::FILE_RING_SYNC, 2);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->size(), 0u);
  EXPECT_GE(file->descriptor(), 0);
  struct stat status {};
  ASSERT_EQ(stat(path.c_str(), &status), 0);
  // Looks only at the bits of 0644, so further permissions do not matter. A process umask that
  // takes one of these bits away would make the test fail.
  EXPECT_EQ(status.st_mode & 0644, 0644u);
}

TEST_F(FileMgr, RoutePathsKeepBackslashesAndLowerCaseAsTheRouteSays) {
  struct Case {
    std::int32_t route;
    const char* expected;
  };
  // Routes 0, 1, 2 and 5 give the lower-cased path behind "./", route 3 lower-cases without the
  // prefix, and route 4 leaves the path as it is. Backslashes are not turned into slashes on any
  // of them.
  const Case cases[] = {{0, "./data\\tex\\a.dat"}, {1, "./data\\tex\\a.dat"}, {2, "./data\\tex\\a.dat"},
                        {3, "data\\tex\\a.dat"},   {4, "Data\\Tex\\A.dat"},   {5, "./data\\tex\\a.dat"}};
  for (const Case& c : cases) EXPECT_STREQ(manager().makeRoutePath(c.route, "Data\\Tex\\A.dat"), c.expected) << c.route;
}

TEST_F(FileMgr, NameHashOfOneLetter) {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  CFileMgr::nameHash("a", &low, &high);
  // Built byte by byte from the lowest up; the shifts bind tighter than the ors. The letter's own
  // 0x61 enters only the lowest byte of low. Worked out, low is 0x2A8BA234 and high is 0xEEDF7137.
  EXPECT_EQ(low, (0x01u ^ 0x54u ^ 0x61u) | (0x01u ^ 0xA3u) << 8 | (0x01u ^ 0x8Au) << 16 | (0x01u ^ 0x2Bu) << 24);
  EXPECT_EQ(high, (0x01u ^ 0x36u) | (0x01u ^ 0x70u) << 8 | (0x01u ^ 0xDEu) << 16 | (0x01u ^ 0xEFu) << 24);
}

TEST_F(FileMgr, ModuleBannerAndSingletonsInOrder) {
  // The fixture has already started the module. It is ended before the capture begins, so these
  // release messages do not shift the line numbers checked below.
  Dovk::File::terminate();
  testsupport::DebugCapture capture;
  Dovk::File::initialize(nullptr);
  const auto lines = testsupport::splitLines(capture.text());
  // Stops the test if the output is too short, since the checks that follow index into the lines.
  ASSERT_GE(lines.size(), 12u);
  EXPECT_NE(lines[1].find("* Module     : File "), std::string::npos);
  EXPECT_NE(lines[6].find("initialize"), std::string::npos);
  EXPECT_EQ(lines[7], "Create Singleton [CFileDelayFreeMgr] ");
  EXPECT_EQ(lines[8], "Create Singleton [CFileMgr] ");
  EXPECT_EQ(lines[9], "Create Singleton [CFileCacheMgr] ");
  EXPECT_TRUE(manager().checkerRunning());
  capture.clear();
  Dovk::File::terminate();
  // The singletons are released in the reverse of the order in which they were created.
  EXPECT_EQ(testsupport::splitLines(capture.text()),
            (std::vector<std::string>{"Release Singleton [CFileCacheMgr] ", "Release Singleton [CFileMgr] ",
                                      "Release Singleton [CFileDelayFreeMgr] "}));
  // Starts the module again so that the fixture's TearDown has one to terminate.
  Dovk::File::initialize(nullptr);
}

TEST_F(FileMgr, DelayedFreeKeepsABlockForOneMoreFrame) {
  auto& delay = *Dovk::File::CFileDelayFreeMgr::s_singleton;
  // Run before the push so that the two updates below are the only ones the block goes through. It
  // is kept by the first, count 1, and let go by the second, count 0; the test does not free it
  // itself.
  Dovk::File::update();
  delay.push(cv::memory::alloc(64, 16));
  EXPECT_EQ(delay.pendingCount(), 1u);
  Dovk::File::update();
  EXPECT_EQ(delay.pendingCount(), 1u);
  Dovk::File::update();
  EXPECT_EQ(delay.pendingCount(), 0u);
}

// The number the next engine mutex gets: each takes the next of a running count for its name.
int fileNextMutexNumber() {
  // The probe takes a number too, so every call of this function uses one up, and callers have to
  // subtract the probes when they compare two results.
  Dovk::Core::CMutex probe("probe");
  int number = -1;
  std::sscanf(probe.name(), "DovkMutex%d_", &number);
  return number + 1;
}

// The pool makes its file objects, each with its mutex, a chunk at a time as files are opened: a
// manager of 1,024 objects that has opened none made the handful of mutexes of its rings and
// lists, and the first file opened makes one chunk of them.
TEST(FileMgrPool, FileObjectsAreMadeAsFilesAreOpened) {
  // Made before the file manager and released after it, the same order that the module's own start
  // and end follow.
  Dovk::File::CFileDelayFreeMgr::create();
  const int before = fileNextMutexNumber();
  CFileMgr::create(1024);
  // Subtracts the second probe. If before is 10 and the manager makes 5 mutexes, they get 10 to
  // 14, the probe gets 15 and the call returns 16: 16 - 10 - 1 = 5.
  const int made = fileNextMutexNumber() - before - 1;
  EXPECT_LT(made, 16);
  CFileRef memory;
  const char data[] = "in memory";
  CFileMgr::s_singleton->openMemory(memory, data, sizeof data);
  ASSERT_TRUE(memory);
  // Two probes have run since before was taken, hence the 2. Continuing with 5 made and a chunk of
  // 8, the objects get 16 to 23, the probe 24 and the call returns 25: 25 - 10 - 2 - 5 = 8.
  EXPECT_EQ(fileNextMutexNumber() - before - 2 - made, CFileMgr::kFileChunk);
  // The free count goes by the size of the pool, 1,024, and not by the objects made so far, so one
  // file in use leaves 1,023.
  EXPECT_EQ(CFileMgr::s_singleton->freeCount(), 1023);
  memory.reset();
  Dovk::File::update();
  EXPECT_EQ(CFileMgr::s_singleton->freeCount(), 1024);
  CFileMgr::release();
  Dovk::File::CFileDelayFreeMgr::release();
}

// A manager without its checker thread: asynchronous commands run only in the passes that
// requests and updates run on this thread, so each pass can be watched.
class FileMgrPasses : public ::testing::Test {
 protected:
  void SetUp() override {
    Dovk::File::CFileDelayFreeMgr::create();
    CFileMgr::create(16);
  }
  void TearDown() override {
    CFileMgr::release();
    Dovk::File::CFileDelayFreeMgr::release();
  }
  CFileMgr& manager() { return *CFileMgr::s_singleton; }
  // Runs passes (through ring-2 requests of the file) until ring 0 is empty.
  void drainRingZero(const CFileRef& file) {
    // Each request runs a pass on this thread, which stands in for the checker thread. The limit
    // of 100 makes a ring that does not empty end in the check below and not in an endless loop.
    for (int i = 0; i < 100 && manager().queuedCount(Dovk::File::FILE_RING_ASYNC) > 0; ++i) {
      manager().callbackRegistRq(file, Dovk::File::FILE_RING_ASYNC_HIGH, ignoreCallback, nullptr, true);
    }
    EXPECT_EQ(manager().queuedCount(Dovk::File::FILE_RING_ASYNC), 0u);
  }
  static void ignoreCallback(void*) {}
  // Uses EXPECT_TRUE because googletest's fatal assertions need a function that returns void.
  // Callers have to check the returned reference themselves.
  CFileRef openNow(const std::string& path) {
    CFileRef file;
    manager().open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
    EXPECT_TRUE(file) << path;
    return file;
  }
  filetest::ScratchFolder folder;
};

// Reading 10 of 10 bytes succeeds, and the same pass goes on to ring 0. Asking for 11 fails with
// status -1 and ends the pass, so the ring-0 callback is still queued and has not been called.
TEST_F(FileMgrPasses, AFailedRingTwoReadStopsThePassBeforeRingZero) {
  struct Case {
    std::uint32_t size;  // of the ring-2 read; the file holds 10 bytes
    bool failed;
  };
  for (const Case& c : {Case{10, false}, Case{11, true}}) {
    SCOPED_TRACE(c.size);
    const std::string path = folder.write("stop.bin", text("0123456789"));
    CFileRef file = openNow(path);
    ASSERT_TRUE(file);
    char destination[16] = {};
    // Queued without a pass of its own; the ring-0 request's pass meets it first.
    ASSERT_TRUE(manager().readRq(file, c.size, destination, Dovk::File::FILE_RING_ASYNC_HIGH, nullptr, nullptr, false));
    SCallbackLog log;
    testsupport::DebugCapture capture;
    ASSERT_TRUE(manager().callbackRegistRq(file, Dovk::File::FILE_RING_ASYNC, recordCallback, &log, true));
    EXPECT_EQ(manager().queuedCount(Dovk::File::FILE_RING_ASYNC_HIGH), 0u);
    EXPECT_EQ(file->status(), c.failed ? -1 : 0);
    EXPECT_EQ(capture.text(), c.failed ? "Ioライブラリの関数に失敗\n" : "");
    EXPECT_EQ(log.calls.load(), c.failed ? 0 : 1) << "ring 0 served in the same pass";
    EXPECT_EQ(manager().queuedCount(Dovk::File::FILE_RING_ASYNC), c.failed ? 1u : 0u);
    // The next pass serves ring 0.
    ASSERT_TRUE(manager().callbackRegistRq(file, Dovk::File::FILE_RING_ASYNC, recordCallback, &log, true));
    // In the failed case two callbacks are queued by now, yet the count is 1: this pass ran the
    // older one and left the newer to drainRingZero.
    EXPECT_EQ(log.calls.load(), c.failed ? 1 : 2);
    drainRingZero(file);
    EXPECT_EQ(log.calls.load(), 2);
    // The file has to be idle before its reference and the local buffers go out of scope for the
    // next case.
    ASSERT_TRUE(filetest::updateUntil([&] { return !file->isBusy(); }));
  }
}

TEST_F(FileMgrPasses, CancelCallbacksClearsOnlyThatCallbackQueuedOrWaitingForTheMainThread) {
  const std::string path = folder.write("cancel.bin", text("cancel"));
  CFileRef file = openNow(path);
  CFileRef other = openNow(path);
  ASSERT_TRUE(file && other);
  SCallbackLog cancelled;
  SCallbackLog kept;
  SCallbackLog otherFile;
  // Ring 1 waits for the update; a ring-0 callback not marked direct has run its command and
  // waits for the main thread.
  manager().callbackRegistRq(file, Dovk::File::FILE_RING_SYNC, recordCallback, &cancelled, false);
  manager().callbackRegistRq(file, Dovk::File::FILE_RING_SYNC, recordCallback, &cancelled, false);
  manager().callbackRegistRq(file, Dovk::File::FILE_RING_ASYNC, recordCallback, &cancelled, false);
  // The ring-0 command has already run in its request's own pass, so what is left of it is the
  // callback waiting for the main thread. The two ring-1 commands are still queued, which puts
  // both kinds in front of the cancel.
  EXPECT_EQ(manager().queuedCount(Dovk::File::FILE_RING_ASYNC), 0u);
  manager().callbackRegistRq(other, Dovk::File::FILE_RING_SYNC, recordCallback, &otherFile, false);
  // Matches on file and function together. The other file uses the same function and keeps its
  // callback, and one registered for this file afterwards is not affected.
  manager().cancelCallbacks(file, recordCallback);
  manager().callbackRegistRq(file, Dovk::File::FILE_RING_SYNC, recordCallback, &kept, false);
  EXPECT_TRUE(file->isBusy()) << "cleared commands still run";
  ASSERT_TRUE(filetest::updateUntil([&] { return !file->isBusy() && !other->isBusy(); }));
  EXPECT_EQ(cancelled.calls.load(), 0);
  EXPECT_EQ(kept.calls.load(), 1);
  EXPECT_EQ(otherFile.calls.load(), 1);
}

TEST_F(FileMgrPasses, MemoryFilesCopyTheirDataOrBorrowTheCallersBuffer) {
  struct Case {
    std::uint32_t length;
    bool borrowed;
  };
  // A length of 0 does not mean an empty file here: the file uses the caller's buffer directly,
  // and a read of one byte still succeeds. With 8 it gets a copy of its own.
  for (const Case& c : {Case{0, true}, Case{8, false}}) {
    SCOPED_TRACE(c.length);
    char data[9] = "borrowed";
    const std::int32_t freeBefore = manager().freeCount();
    {
      CFileRef memory;
      manager().openMemory(memory, data, c.length);
      ASSERT_TRUE(memory);
      EXPECT_EQ(memory->state(), CFile::STATE_IN_MEMORY);
      EXPECT_EQ(memory->buffer() == data, c.borrowed);
      // Changed after the open to tell the two apart: a borrowed buffer shows the new 'B', a copy
      // still has the old 'b'.
      data[0] = 'B';
      char first = 0;
      EXPECT_TRUE(memory->read(&first, 0, 1, Dovk::File::FILE_RING_SYNC, nullptr, nullptr));
      EXPECT_EQ(first, c.borrowed ? 'B' : 'b');
    }
    // Recycling frees only a copy: the sanitizer build reports a free of the caller's array.
    Dovk::File::update();
    EXPECT_EQ(manager().freeCount(), freeBefore);
    // The capital is the test's own change; the rest of the array has to be untouched after
    // recycling in both cases.
    EXPECT_STREQ(data, "Borrowed");
  }
}

TEST_F(FileMgrPasses, AnOpenThatFailsWhenItRunsLeavesNoDescriptorAndFailedReads) {
  const std::string path = folder.write("held.bin", text("held"));
  const std::string vanishing = folder.write("vanish.bin", text("vanishes"));
  CFileRef holder = openNow(path);
  ASSERT_TRUE(holder);
  // An exclusive seek on ring 1 keeps ring 0 unserved: the open waits while the file goes.
  manager().seekRq(holder, 0, Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false, true);
  // A single update is enough to run the seek, because without a checker thread there is no other
  // pass it could meet.
  Dovk::File::update();
  ASSERT_EQ(manager().ringMask(), 2);
  CFileRef file;
  manager().open(file, vanishing.c_str(), 5, 1, Dovk::File::FILE_RING_ASYNC, 2);
  // The file was still there when the open was requested, so a reference is given out; the failure
  // can only come later, when the command runs.
  ASSERT_TRUE(file);
  EXPECT_EQ(file->state(), CFile::STATE_OPEN_REQUESTED);
  ASSERT_EQ(std::remove(vanishing.c_str()), 0);
  // Ring 1's next command lifts the hold; the next pass runs the open.
  manager().callbackRegistRq(holder, Dovk::File::FILE_RING_SYNC, ignoreCallback, nullptr, false);
  // The condition makes a ring-2 request on every try because nothing else runs passes for ring 0
  // here. The state becomes STATE_OPEN although the open failed, so the descriptor and the status
  // have to be checked to learn that.
  ASSERT_TRUE(filetest::updateUntil([&] {
    manager().callbackRegistRq(holder, Dovk::File::FILE_RING_ASYNC_HIGH, ignoreCallback, nullptr, true);
    return file->state() == CFile::STATE_OPEN;
  }));
  EXPECT_EQ(file->descriptor(), -1);
  EXPECT_EQ(file->status(), -1);
  char destination[8] = {};
  EXPECT_FALSE(file->load(Dovk::File::FILE_RING_SYNC, false, nullptr, nullptr, destination));
  EXPECT_EQ(file->status(), -1);
}

TEST(FileMgrInfo, PageCountsCommandsAndListsOpenFiles) {
  // Exists before the File module starts and is released after it has ended. The page searched for
  // below is in its list without the test adding one.
  Dovk::Core::Debug::CDeveMenuMgr::create();
  Dovk::File::initialize(nullptr);
  filetest::ScratchFolder folder;
  const std::string path = folder.write("listed.bin", Bytes(2048, 7));
  {
    CFileRef file;
    CFileMgr::s_singleton->open(file, path.c_str(), 5, 1, Dovk::File::FILE_RING_SYNC, 2);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->load(Dovk::File::FILE_RING_SYNC, true, nullptr, nullptr, nullptr));
    // Stays queued because no update runs before the page is drawn; it is the one command that the
    // page counts as "sync high commands 1".
    CFileMgr::s_singleton->seekRq(file, 0, Dovk::File::FILE_RING_SYNC, nullptr, nullptr, false, false);

    auto* menus = Dovk::Core::Debug::CDeveMenuMgr::s_singleton;
    Dovk::File::CFileMgrInfoMenu* page = nullptr;
    for (auto* candidate : menus->pages()) {
      if (auto* info = dynamic_cast<Dovk::File::CFileMgrInfoMenu*>(candidate)) page = info;
    }
    ASSERT_NE(page, nullptr);
    menus->setCurrentPage(page);
    Dovk::Core::Debug::SDeveInput input;
    // The two buttons pressed together turn the file list on. Handling them marks the input as
    // consumed and clears the press.
    input.buttons[46] = 1;
    input.buttons[56] = 1;
    menus->update(&input);
    EXPECT_TRUE(page->listShown());
    EXPECT_TRUE(input.consumed);
    EXPECT_EQ(input.buttons[46], 0);
    menus->collectDrawItems();
    std::vector<std::string> texts;
    // Building a std::string from a null pointer is undefined, so an item without text gets a
    // placeholder.
    for (const auto& item : page->drawItems()) texts.emplace_back(item.text != nullptr ? item.text : "(null)");
    ASSERT_GE(texts.size(), 7u);
    EXPECT_EQ(texts[0], "File Mgr Info (START+L Btn To FileList On/Off)");
    EXPECT_EQ(page->drawItems()[0].colour, 0xFFFFFF00u);
    EXPECT_EQ(texts[1], "async commands 0");
    EXPECT_EQ(texts[2], "async high commands 0");
    EXPECT_EQ(texts[3], "sync high commands 1");
    EXPECT_EQ(texts[4], "OnMemory 2.00KB");
    char total[128];
    // Written with the full column widths so that the padding is compared as well. The loaded file
    // has 2048 bytes, and 2048 / 1024 gives the 2.00KB.
    std::snprintf(total, sizeof total, "%-48s sz:%10.2fKB csz:%10.2fKB P_Open:%d", "total", 2.0, 0.0, 3);
    EXPECT_EQ(texts[5], total);
    char line[256];
    std::snprintf(line, sizeof line, "P*%-48s sz:%10.2fKB csz:%10.2fKB", path.c_str(), 2.0, 0.0);
    EXPECT_EQ(texts[6], line);
    EXPECT_EQ(page->drawItems()[6].y, 128);
    // Runs the waiting seek while the file is still referenced. The reference then goes at the end
    // of the scope, before the module is terminated.
    Dovk::File::update();
  }
  Dovk::File::terminate();
  Dovk::Core::Debug::CDeveMenuMgr::release();
}

}  // namespace
