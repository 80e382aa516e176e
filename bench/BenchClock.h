#pragma once
// The clocks the benchmarks read: wall time, the calling thread's processor time and the whole
// process's (every thread's, the workers and the driver's threads with the caller's), in seconds.
#include <time.h>

namespace bench {

namespace clock_detail {
inline double secondsOf(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}
}  // namespace clock_detail

inline double wallSeconds() { return clock_detail::secondsOf(CLOCK_MONOTONIC); }
inline double threadCpuSeconds() { return clock_detail::secondsOf(CLOCK_THREAD_CPUTIME_ID); }
inline double processCpuSeconds() { return clock_detail::secondsOf(CLOCK_PROCESS_CPUTIME_ID); }

}  // namespace bench
