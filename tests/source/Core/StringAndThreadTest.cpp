/*
 * Checks held and borrowed texts, named mutexes, events and semaphores, the thread starter and the
 * engine's sleep. The string cases tell copies from borrowed text by pointer and content, above
 * all when the new text lies inside the old. The named objects share counters and a failure switch
 * across the process, so those cases compare with counts read beforehand and switch failure off
 * before checking. The last cases use a real thread and real time.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Sync.h"
#include "source/Core/CString.h"
#include "source/Core/Thread.h"

namespace {

using Dovk::Core::CString;

TEST(CString, OwnedCopiesAreAlignedBorrowedTextsAreNot) {
  char text[] = "hello";
  CString borrowed(text, true);
  CString owned(text, false);
  // Both strings exist by now, so this write tells them apart: the borrowed one reads the array
  // itself and shows "jello", the owned one has its own bytes and stays "hello".
  text[0] = 'j';
  EXPECT_STREQ(borrowed.c_str(), "jello");
  EXPECT_STREQ(owned.c_str(), "hello");
  EXPECT_FALSE(borrowed.owned());
  EXPECT_TRUE(owned.owned());
  EXPECT_EQ(owned.length(), 5);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(owned.data()) % 16, 0u);
}

TEST(CString, MoveTakesOwnershipAndTheSourceKeepsOnlyThePointer) {
  CString source("text", false);
  CString target;
  target.moveFrom(source);
  EXPECT_TRUE(target.owned());
  EXPECT_FALSE(source.owned());
  // Both still point at the same bytes, but only the target answers for them, so they are not
  // freed twice.
  EXPECT_EQ(source.data(), target.data());
  target.assign("other");
  EXPECT_STREQ(target.c_str(), "other");
  target.setView("view");
  EXPECT_FALSE(target.owned());
  EXPECT_EQ(target.length(), 4);
}

TEST(CString, AssigningTheHeldTextKeepsACopyOfIt) {
  CString text("window title", false);
  // The argument points into the string's own storage, so assign() has to copy it before letting
  // the old storage go.
  text.assign(text.c_str());
  EXPECT_TRUE(text.owned());
  EXPECT_STREQ(text.c_str(), "window title");
  EXPECT_EQ(text.length(), 12);
  text.assign(text.c_str() + 7);
  EXPECT_STREQ(text.c_str(), "title");
}

TEST(CString, ViewOfTheHeldOwnedTextKeepsThatTextReadable) {
  struct Case {
    int from;  // where in the held text the view starts
    const char* expected;
  };
  // Offset 12 is the terminator of the 12-character title, so the view there is empty yet still
  // inside the held storage.
  for (const Case& c : {Case{0, "window title"}, Case{7, "title"}, Case{12, ""}}) {
    SCOPED_TRACE(c.from);
    CString text("window title", false);
    text.setView(text.c_str() + c.from);
    // The sanitizer build reports a read of the freed text here; every build compares it.
    EXPECT_STREQ(text.c_str(), c.expected);
    EXPECT_EQ(text.length(), static_cast<std::int32_t>(std::strlen(c.expected)));
    // owned() staying true is the difference from setView() with outside text, which gives
    // ownership up.
    EXPECT_TRUE(text.owned());
  }
}

// Name counters are process-wide, so each test reads where they stand before creating objects.
TEST(NamedObjects, NamesCountPerKindFromTheOwnersLabel) {
  const int mutexBase = Dovk::Core::g_mutexNameCounter.load();
  const int eventBase = Dovk::Core::g_eventNameCounter.load();
  const int semaphoreBase = Dovk::Core::g_semaphoreNameCounter.load();
  Dovk::Core::CMutex first("TaskMgr");
  Dovk::Core::CMutex second("LW_NO_NAME");
  Dovk::Core::CEvent event("FileMgr_EvtFlag");
  Dovk::Core::CSemaphore semaphore("file trans req sema", 0, 1);
  EXPECT_EQ(std::string(first.name()), "DovkMutex" + std::to_string(mutexBase) + "_TaskMgr");
  EXPECT_EQ(std::string(second.name()), "DovkMutex" + std::to_string(mutexBase + 1) + "_LW_NO_NAME");
  EXPECT_EQ(std::string(event.name()), "DovkEv" + std::to_string(eventBase) + "_FileMgr_EvtFlag");
  EXPECT_EQ(std::string(semaphore.name()), "DovkSema" + std::to_string(semaphoreBase) + "_file trans req sema");
}

TEST(NamedObjects, FirstMutexOfTheProcessIsNumberZero) {
  if (Dovk::Core::g_mutexNameCounter.load() != 0) GTEST_SKIP() << "needs a process of its own (ctest runs it so)";
  Dovk::Core::CMutex first("first");
  EXPECT_STREQ(first.name(), "DovkMutex0_first");
}

TEST(NamedObjects, FailedCreationMakesEveryOperationANoOpButStillCounts) {
  const int before = Dovk::Core::g_mutexNameCounter.load();
  platform::failObjectCreationForTesting(true);
  Dovk::Core::CMutex mutex("broken");
  Dovk::Core::CSemaphore semaphore("broken", 0, 1);
  platform::failObjectCreationForTesting(false);
  // A failed creation still uses up a number, so later names do not depend on whether it worked.
  EXPECT_EQ(Dovk::Core::g_mutexNameCounter.load(), before + 1);
  EXPECT_TRUE(mutex.noLock());
  EXPECT_TRUE(semaphore.noWait());
  int guarded = 0;
  {
    Dovk::Core::CMutexLock lock(&mutex);
    ++guarded;
  }
  mutex.close();
  // With a working semaphore the start count of 0 would block here for ever, as nobody posts.
  semaphore.wait();  // returns at once
  EXPECT_FALSE(semaphore.post());
  EXPECT_EQ(guarded, 1);
}

TEST(NamedObjects, EngineMutexMayBeTakenAgainByItsHolder) {
  // The mutex lives on the heap and the holder on a thread of its own: should the second take
  // block, the test reports it after a bounded wait and leaves that thread behind.
  auto* mutex = new Dovk::Core::CMutex("m");
  platform::EventHandle* done = platform::createEvent("done", true, false);
  // A std::thread destroyed while joinable ends the program, so it too is on the heap: a failing
  // ASSERT below returns before join() and must not destroy it.
  auto* holder = new std::thread([mutex, done] {
    Dovk::Core::CMutexLock outer(mutex);
    Dovk::Core::CMutexLock inner(mutex);
    platform::setEvent(done);
  });
  const bool tookItTwice = platform::waitEventFor(done, 10000);
  ASSERT_TRUE(tookItTwice) << "the holder blocked on its own mutex";
  holder->join();
  delete holder;
  platform::closeEvent(done);
  delete mutex;
}

TEST(NamedObjects, SemaphoreKeepsItsMaximum) {
  // The count starts at its maximum of 1: a post is refused, one take brings it to 0, the next
  // take fails, and then a post fits again.
  Dovk::Core::CSemaphore semaphore("file trans res sema", 1, 1);
  EXPECT_FALSE(semaphore.post());
  EXPECT_TRUE(semaphore.tryWait());
  EXPECT_FALSE(semaphore.tryWait());
  EXPECT_TRUE(semaphore.post());
}

TEST(NamedObjects, EventIsManualResetAndStartsClear) {
  Dovk::Core::CEvent event("EVTFLG_NO_NAME");
  EXPECT_FALSE(event.waitFor(0));
  event.set();
  EXPECT_TRUE(event.waitFor(0));
  // The second success shows that a wait does not use the signal up; it stays until clear().
  EXPECT_TRUE(event.waitFor(0));
  event.clear();
  EXPECT_FALSE(event.waitFor(0));
}

unsigned countUp(void* counter) {
  static_cast<std::atomic<int>*>(counter)->fetch_add(1);
  return 0;
}

TEST(EngineThread, SmallStackRequestStillRunsAndCanBeWaitedFor) {
  std::atomic<int> counter{0};
  Dovk::Core::CThread* thread = Dovk::Core::CThread::start(countUp, &counter, 1024, true, "AsyncMemoryThread");
  ASSERT_NE(thread, nullptr);
  thread->wait();
  EXPECT_EQ(counter.load(), 1);
  EXPECT_TRUE(thread->hasEnded());
  delete thread;
}

// How often the calling thread has given up the processor to wait: a sleep does, a yield (which
// leaves the thread ready to run) does not, however long the thread waits for a core.
long waitsOfThisThread() {
  rusage usage{};
  // RUSAGE_THREAD limits the figures to the calling thread, so waits in other threads do not
  // disturb the comparison.
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

TEST(EngineSleep, BelowOneThousandOnlyYieldsFromOneThousandItSleeps) {
  const long before = waitsOfThisThread();
  Dovk::Core::sleep(999);
  EXPECT_EQ(waitsOfThisThread(), before) << "a wait below 1000 slept";
  const std::uint64_t start = platform::monotonicMilliseconds();
  Dovk::Core::sleep(1000);
  EXPECT_GT(waitsOfThisThread(), before) << "a wait of 1000 did not sleep";
  EXPECT_GE(platform::monotonicMilliseconds() - start, 1000u);
}

}  // namespace
