#pragma once
// The processor time of the calling thread: what its own work has cost, which other programs on a
// busy machine do not lengthen (unlike the performance counter, which also counts the time the
// thread waited for a core). Tests can replace it.
#include <cstdint>

namespace platform {

// Processor time the calling thread has used, in ticks of 100 ns (the performance counter's
// kPerformanceFrequency a second). Reads the test source when set.
std::uint64_t threadProcessorTicks();

using ProcessorTimeSource = std::uint64_t (*)();
// Replaces it for every thread; null brings back the real one.
void setThreadProcessorTimeSource(ProcessorTimeSource source);

}  // namespace platform
