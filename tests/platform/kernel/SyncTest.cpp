/*
 * Checks the platform layer's mutexes, events, semaphores and threads through their handle
 * functions, using real threads as the other owners and waiters. A try call or a zero timeout
 * polls an object's state at once, so most checks need no delay. Results written by a helper
 * thread are read only after that thread is joined or waited for, or through an atomic flag.
 */
#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/Clock.h"
#include "platform/kernel/Sync.h"
#include "platform/kernel/Thread.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(PlatformMutex, OwnerTakesItAgainAndOthersWaitUntilFullyUnlocked) {
  platform::MutexHandle* mutex = platform::createMutex("m");
  ASSERT_NE(mutex, nullptr);
  platform::lockMutex(mutex);
  platform::lockMutex(mutex);  // recursive
  // Starts as true so that the first EXPECT_FALSE also proves the helper thread ran and stored its
  // result.
  bool otherGotIt = true;
  // The attempt needs another thread: the mutex is recursive, so the owner itself would get it
  // again.
  std::thread([&] { otherGotIt = platform::tryLockMutex(mutex); }).join();
  EXPECT_FALSE(otherGotIt);
  // Two locks need two unlocks; after this one the owner still holds the mutex once, and others
  // are refused.
  platform::unlockMutex(mutex);
  std::thread([&] { otherGotIt = platform::tryLockMutex(mutex); }).join();
  EXPECT_FALSE(otherGotIt);
  platform::unlockMutex(mutex);
  std::thread([&] {
    otherGotIt = platform::tryLockMutex(mutex);
    // Unlocked by the thread that took it, so the mutex is free again before it is closed.
    if (otherGotIt) platform::unlockMutex(mutex);
  }).join();
  EXPECT_TRUE(otherGotIt);
  platform::closeMutex(mutex);
}

TEST(PlatformEvent, ManualResetStaysSetAutoResetLetsOneThrough) {
  platform::EventHandle* manual = platform::createEvent("manual", true, false);
  platform::EventHandle* automatic = platform::createEvent("auto", false, false);
  EXPECT_FALSE(platform::waitEventFor(manual, 0));
  platform::setEvent(manual);
  EXPECT_TRUE(platform::waitEventFor(manual, 0));
  EXPECT_TRUE(platform::waitEventFor(manual, 0));
  platform::resetEvent(manual);
  EXPECT_FALSE(platform::waitEventFor(manual, 0));

  platform::setEvent(automatic);
  EXPECT_TRUE(platform::waitEventFor(automatic, 0));
  // The successful wait above used up the signal, with no resetEvent call.
  EXPECT_FALSE(platform::waitEventFor(automatic, 0));
  platform::closeEvent(manual);
  platform::closeEvent(automatic);
}

TEST(PlatformEvent, WaiterWakesWhenAnotherThreadSets) {
  platform::EventHandle* event = platform::createEvent("e", true, false);
  // The set may land before or after the wait begins; a manual-reset event stays set, so either
  // order wakes the waiter.
  std::thread setter([&] { platform::setEvent(event); });
  // Bounded: a set that never reaches the waiter fails here instead of hanging the suite.
  const bool woke = platform::waitEventFor(event, 10000);
  setter.join();
  EXPECT_TRUE(woke);
  platform::closeEvent(event);
}

TEST(PlatformSemaphore, CountsUpToItsMaximumOnly) {
  platform::SemaphoreHandle* semaphore = platform::createSemaphore("s", 0, 1);
  ASSERT_NE(semaphore, nullptr);
  EXPECT_FALSE(platform::tryWaitSemaphore(semaphore));
  EXPECT_TRUE(platform::releaseSemaphore(semaphore, 1));
  EXPECT_FALSE(platform::releaseSemaphore(semaphore, 1));  // already at the maximum
  // The refused release left the count at 1: one wait succeeds and the next finds 0.
  EXPECT_TRUE(platform::tryWaitSemaphore(semaphore));
  EXPECT_FALSE(platform::tryWaitSemaphore(semaphore));
  platform::closeSemaphore(semaphore);
}

TEST(PlatformSemaphore, RefusesAnInitialCountAboveTheMaximum) {
  EXPECT_EQ(platform::createSemaphore("bad", 2, 1), nullptr);
}

TEST(PlatformObjects, CreationFailureCanBeForcedAndNamesAreKept) {
  platform::failObjectCreationForTesting(true);
  EXPECT_EQ(platform::createMutex("x"), nullptr);
  EXPECT_EQ(platform::createEvent("x", true, false), nullptr);
  EXPECT_EQ(platform::createSemaphore("x", 0, 1), nullptr);
  // Switched back before the next creation. The checks above are EXPECTs, so this line is reached
  // even when one fails.
  platform::failObjectCreationForTesting(false);
  platform::MutexHandle* mutex = platform::createMutex("label");
  EXPECT_STREQ(platform::objectName(mutex), "label");
  platform::closeMutex(mutex);
}

// Thread entry; flag must point to a std::atomic<bool> that outlives the thread's store.
unsigned markRan(void* flag) {
  static_cast<std::atomic<bool>*>(flag)->store(true);
  return 0;
}

TEST(PlatformThread, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  platform::ThreadHandle* thread = platform::createThread(markRan, &ran, 1024, true);
  ASSERT_NE(thread, nullptr);
  // Gives a thread that wrongly started at once time to set the flag.
  platform::sleepMilliseconds(20);
  EXPECT_FALSE(ran.load());
  platform::resumeThread(thread);
  platform::waitThread(thread);
  EXPECT_TRUE(ran.load());
  EXPECT_TRUE(platform::hasThreadEnded(thread));
  platform::closeThread(thread);
}

TEST(PlatformThread, ClosedHandleLetsTheThreadFinishOnItsOwn) {
  std::atomic<bool> ran{false};
  platform::ThreadHandle* thread = platform::createThread(markRan, &ran, 0, false);
  platform::closeThread(thread);
  // With the handle closed there is nothing left to wait on, so the flag is polled.
  EXPECT_TRUE(testsupport::waitUntil([&ran] { return ran.load(); }));
}

// A process pinned to fewer processors than the machine has counts only those. The thread that
// narrows its own affinity is a fresh one, so the test thread keeps its mask.
TEST(PlatformThread, UsableProcessorsFollowTheAffinity) {
  // Holds the count under the full mask, then under one processor, then under two if available,
  // and last the size of the full mask: 8 processors give {8, 1, 2, 8}, a single one gives {1, 1,
  // 1}.
  std::vector<unsigned> counts;
  std::thread pinned([&counts] {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    counts.push_back(platform::usableProcessorCount());
    cpu_set_t narrowed;
    CPU_ZERO(&narrowed);
    for (int cpu = 0; cpu < CPU_SETSIZE && CPU_COUNT(&narrowed) < 2; ++cpu) {
      if (!CPU_ISSET(cpu, &all)) continue;
      CPU_SET(cpu, &narrowed);
      ASSERT_EQ(sched_setaffinity(0, sizeof narrowed, &narrowed), 0);
      counts.push_back(platform::usableProcessorCount());
    }
    counts.push_back(static_cast<unsigned>(CPU_COUNT(&all)));
  });
  pinned.join();
  // A failed ASSERT in the lambda leaves only the lambda, so a short list is caught here before it
  // is indexed.
  ASSERT_GE(counts.size(), 3u);
  EXPECT_EQ(counts.front(), counts.back());
  EXPECT_EQ(counts[1], 1u);
  if (counts.size() == 4) {
    EXPECT_EQ(counts[2], 2u);
  }
}

}  // namespace
