/*
 * Derives ticks and milliseconds from a CLOCK_MONOTONIC reading in nanoseconds. An atomic function
 * pointer shared by all threads can replace the tick counter. counterDeadline checks it too, while
 * monotonicMilliseconds and the sleeps stay on real time.
 */
#include "platform/kernel/Clock.h"

#include <sched.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace platform {

namespace {
std::atomic<CounterSource> g_counterSource{nullptr};

std::uint64_t monotonicNanoseconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(now.tv_nsec);
}
}  // namespace

std::uint64_t queryPerformanceCounter() {
  // Loaded once, so a reset to null on another thread cannot fall between the test and the call.
  if (CounterSource source = g_counterSource.load(std::memory_order_acquire)) return source();
  return monotonicNanoseconds() / 100;
}

std::uint64_t queryPerformanceFrequency() { return kPerformanceFrequency; }

void setPerformanceCounterSource(CounterSource source) { g_counterSource.store(source, std::memory_order_release); }

std::chrono::steady_clock::time_point counterDeadline(std::uint64_t ticks) {
  if (g_counterSource.load(std::memory_order_acquire) != nullptr) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
  }
  // Both clocks count from the same origin (CLOCK_MONOTONIC); a tick is 100 ns.
  constexpr std::uint64_t kMaxTicks = static_cast<std::uint64_t>(INT64_MAX / 100);
  // Capped before multiplying, so the product fits a signed 64-bit count; 10,000,000 ticks become
  // 1,000,000,000 ns, one second.
  const auto nanoseconds = static_cast<std::int64_t>(std::min(ticks, kMaxTicks)) * 100;
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(nanoseconds));
}

std::uint64_t monotonicMilliseconds() { return monotonicNanoseconds() / 1'000'000; }

void yieldProcessor() { sched_yield(); }

void sleepMilliseconds(std::uint32_t milliseconds) {
  timespec wait{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1'000'000L};
  // A signal ends nanosleep early with the unslept rest in wait, so the next round sleeps only
  // that.
  while (nanosleep(&wait, &wait) != 0) {
  }
}

}  // namespace platform
