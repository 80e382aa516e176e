#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/kernel/Clock.h"
#include "source/Core/Core.h"
#include "source/Core/system/VirtualVBlank.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Dovk::Core::System;

std::atomic<int> g_callbackCalls{0};
void countCallback() { g_callbackCalls.fetch_add(1); }

struct VBlankFixture : testing::Test {
  VBlankFixture() {
    g_vblankRate = 60;
    g_virtualVBlank.m_vblankCount[0] = 0;
    g_virtualVBlank.m_vblankCount[1] = 0;
    g_virtualVBlank.m_vblankRequests = 0;
    g_vblankCallback = nullptr;
    g_callbackCalls = 0;
    g_engineQuitFlag = false;
  }
  // The rate, the callback and the counts are the whole engine's: the next test (a frame that waits
  // for a period at 30 per second) must find them as the engine starts.
  ~VBlankFixture() override {
    g_vblankRate = 60;
    g_vblankCallback = nullptr;
    g_virtualVBlank.m_vblankCount[0] = 0;
    g_virtualVBlank.m_vblankCount[1] = 0;
    g_virtualVBlank.m_vblankRequests = 0;
    g_engineQuitFlag = false;
  }
  // Runs passes as the thread would, with the clock at now, until no period is due.
  static int runUntilIdle(std::uint64_t now, std::uint64_t& base) {
    int counted = 0;
    while (runVirtualVBlankPass(now, base)) ++counted;
    return counted;
  }
};

TEST_F(VBlankFixture, SixtyPeriodsPerTenMillionTicks) {
  std::uint64_t base = 0;
  int counted = 0;
  // The thread polls often; step the clock in 1 ms slices over one second.
  for (std::uint64_t now = 0; now <= 10'000'000; now += 10'000) counted += runUntilIdle(now, base);
  EXPECT_EQ(counted, 60);
  EXPECT_EQ(g_virtualVBlank.m_vblankCount[0].load(), 60u);
  EXPECT_EQ(g_virtualVBlank.m_vblankCount[1].load(), 60u);
  EXPECT_EQ(base, 60u * 166'666u);  // integer period
}

TEST_F(VBlankFixture, LostPeriodsAreCaughtUpOnePerPass) {
  std::uint64_t base = 0;
  EXPECT_EQ(runUntilIdle(166'666, base), 1);
  // Held up for 100 ms: six more periods are due and each pass counts one.
  const std::uint64_t late = 166'666 + 1'000'000;
  EXPECT_TRUE(runVirtualVBlankPass(late, base));
  EXPECT_EQ(g_virtualVBlank.m_vblankCount[0].load(), 2u);
  EXPECT_EQ(runUntilIdle(late, base), 5);
  EXPECT_EQ(g_virtualVBlank.m_vblankCount[0].load(), 7u);
}

TEST_F(VBlankFixture, OwedCallbacksAreCalledOncePerPeriod) {
  g_vblankCallback = countCallback;
  g_virtualVBlank.m_vblankRequests = 3;
  std::uint64_t base = 0;
  EXPECT_EQ(runUntilIdle(10 * 166'666, base), 10);
  EXPECT_EQ(g_callbackCalls.load(), 3);
  EXPECT_EQ(g_virtualVBlank.m_vblankRequests.load(), 0);
}

TEST_F(VBlankFixture, RateChangeTakesEffectAtOnce) {
  std::uint64_t base = 0;
  g_vblankRate = 30;
  EXPECT_EQ(runUntilIdle(10'000'000, base), 30);
}

TEST_F(VBlankFixture, QueuedCopiesRunAtTheNextPeriodUnlessQuitting) {
  char source[8] = "vblank";
  char target[8] = {};
  std::uint64_t base = 0;
  ASSERT_TRUE(queueVBlankCopy(target, source, 7));
  EXPECT_STREQ(target, "");
  runUntilIdle(166'666, base);
  EXPECT_STREQ(target, "vblank");

  for (int i = 0; i < 8; ++i) EXPECT_TRUE(queueVBlankCopy(target, source, 1));
  EXPECT_FALSE(queueVBlankCopy(target, source, 1));  // the ring holds 8
  g_engineQuitFlag = true;
  runUntilIdle(2 * 166'666, base);
  EXPECT_FALSE(queueVBlankCopy(target, source, 1));  // not run while quitting
  g_engineQuitFlag = false;
  runUntilIdle(3 * 166'666, base);
  EXPECT_TRUE(queueVBlankCopy(target, source, 1));
  // The copy names this test's own arrays: it must run before they go, not in a later test.
  runUntilIdle(4 * 166'666, base);
}

TEST_F(VBlankFixture, CopiesWithANegativeLengthOrAMissingBufferAreRefused) {
  char buffer[4] = {};
  EXPECT_FALSE(queueVBlankCopy(buffer, buffer + 2, -1));
  EXPECT_FALSE(queueVBlankCopy(nullptr, buffer, 2));
  EXPECT_FALSE(queueVBlankCopy(buffer, nullptr, 0));
}

TEST_F(VBlankFixture, ThreadCountsOnTheFakeClockAndWaitVBlankReturnsAfterTheNextPeriod) {
  testsupport::FakeCounter clock(1000);
  startVirtualVBlank();
  while (virtualVBlankBase() != 1000) platform::yieldProcessor();  // the thread has read its start
  clock.advance(10'000'000);
  testsupport::waitUntil([] { return g_virtualVBlank.m_vblankCount[0].load() >= 60; });
  EXPECT_EQ(g_virtualVBlank.m_vblankCount[0].load(), 60u);

  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    waitVBlank();
    returned = true;
  });
  platform::sleepMilliseconds(20);
  EXPECT_FALSE(returned.load());  // no period has passed on the fake clock
  // The waiter may not have looked at the count yet: give it periods until it returns.
  while (!returned.load()) {
    clock.advance(166'667);
    for (int i = 0; i < 100 && !returned.load(); ++i) platform::sleepMilliseconds(1);
  }
  waiter.join();
  EXPECT_GE(g_virtualVBlank.m_vblankCount[0].load(), 61u);
  closeVirtualVBlank();
}

TEST_F(VBlankFixture, WaitVBlankReturnsAtOnceWithoutARunningThread) {
  // Once closed, no period will ever be counted: a waiter must not wait for one.
  testsupport::FakeCounter clock(1000);
  startVirtualVBlank();
  closeVirtualVBlank();
  std::atomic<bool> returned{false};
  std::thread waiter([&] {
    waitVBlank();
    returned = true;
  });
  const bool returnedAtOnce = testsupport::waitUntil([&returned] { return returned.load(); });
  // A waiter that is still there is let go by a period counted by hand, so the test can end.
  while (!returned.load()) {
    g_virtualVBlank.m_vblankCount[0].fetch_add(1);
    std::uint64_t base = 0;
    runVirtualVBlankPass(10'000'000, base);
    platform::sleepMilliseconds(1);
  }
  waiter.join();
  EXPECT_TRUE(returnedAtOnce);
}

}  // namespace
