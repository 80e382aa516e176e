/*
 * Reads the calling thread's CPU clock, or a replacement function held in an atomic pointer that
 * all threads share.
 */
#include "platform/kernel/ProcessorTime.h"

#include <time.h>

#include <atomic>

namespace platform {

namespace {
std::atomic<ProcessorTimeSource> g_processorTimeSource{nullptr};
}  // namespace

std::uint64_t threadProcessorTicks() {
  if (ProcessorTimeSource source = g_processorTimeSource.load(std::memory_order_acquire)) return source();
  timespec used{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  // Whole seconds and nanoseconds are scaled apart, the remainder dropped: 2 s and 345 ns give
  // 20000003 ticks.
  return static_cast<std::uint64_t>(used.tv_sec) * 10'000'000u + static_cast<std::uint64_t>(used.tv_nsec) / 100u;
}

void setThreadProcessorTimeSource(ProcessorTimeSource source) {
  g_processorTimeSource.store(source, std::memory_order_release);
}

}  // namespace platform
