#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/kernel/Clock.h"
#include "source/Core/Core.h"
#include "source/Core/system/VirtualVBlank.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Dovk::Core::System;

// Several threads waiting at once: each returns after a period the thread counted, and the ones
// still waiting when the thread is closed return then instead of waiting for ever.
TEST(VirtualVBlankRace, WaitersReturnAfterAPeriodOrWhenTheThreadCloses) {
  g_vblankRate = 60;
  testsupport::FakeCounter clock(5000);
  startVirtualVBlank();
  while (virtualVBlankBase() != 5000) platform::yieldProcessor();

  constexpr int kWaiters = 4;
  std::atomic<int> returned{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      waitVBlank();
      returned.fetch_add(1);
    });
  }
  // Periods until every waiter has seen one (a waiter may start looking only after a period).
  EXPECT_TRUE(testsupport::waitUntil(
      [&] {
        if (returned.load() >= kWaiters) return true;
        clock.advance(166'667);
        return false;
      },
      std::chrono::milliseconds(2)));
  EXPECT_EQ(returned.load(), kWaiters);
  for (std::thread& waiter : waiters) waiter.join();

  // Without another period, waiters return when the thread is closed.
  returned = 0;
  waiters.clear();
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      waitVBlank();
      returned.fetch_add(1);
    });
  }
  platform::sleepMilliseconds(20);
  closeVirtualVBlank();
  for (std::thread& waiter : waiters) waiter.join();
  EXPECT_EQ(returned.load(), kWaiters);
}

}  // namespace
