#pragma once
// Time of the platform layer: a monotonic 10 MHz performance counter that tests can replace,
// sleeping and yielding.
#include <chrono>
#include <cstdint>

namespace platform {

constexpr std::uint64_t kPerformanceFrequency = 10'000'000;

// Ticks of 100 ns since an arbitrary start; never goes back. Reads the test source when set.
std::uint64_t queryPerformanceCounter();
// Always kPerformanceFrequency.
std::uint64_t queryPerformanceFrequency();

using CounterSource = std::uint64_t (*)();
// Replaces the counter for every thread; null brings back the real one.
void setPerformanceCounterSource(CounterSource source);

// The instant of the monotonic clock (std::chrono::steady_clock, which reads the same clock as the
// counter) at which the counter reaches ticks, for waits that end at an absolute time. While a test
// source replaces the counter, its time does not pass by itself: the answer is then one millisecond
// from now, so that the waiter wakes and reads the replaced counter again.
std::chrono::steady_clock::time_point counterDeadline(std::uint64_t ticks);

// Milliseconds of wall time since an arbitrary start (the runtime's millisecond clock).
std::uint64_t monotonicMilliseconds();

// Gives up the rest of the time slice.
void yieldProcessor();
void sleepMilliseconds(std::uint32_t milliseconds);

}  // namespace platform
