#pragma once
// The emulated vertical blank: a thread ("VirtualVBlankIntr") counts periods of 1/g_vblankRate
// seconds on the performance counter, sleeping until each period boundary, calls the graphics
// manager's handler once per period while presents are owed, and runs a small ring of deferred
// copies. The main thread paces frames on the period count through waitVBlank, which sleeps until
// the thread signals a new period.
#include <atomic>
#include <cstdint>

namespace Dovk::Core::System {

// Ticks per second of getCounter, read once before main.
extern const std::uint64_t g_performanceFrequency;

// The current performance-counter reading; every engine time measurement goes through it.
std::uint64_t getCounter();

struct SVirtualVBlank {
  // A: watched by waitVBlank. B: periods since the last vertical-blank callback (the graphics
  // manager clears it). Both advance by one per period.
  std::atomic<std::uint64_t> m_vblankCount[2] = {0, 0};
  // Callback calls still owed: the graphics flip adds one per present, the thread takes one per call.
  std::atomic<std::int32_t> m_vblankRequests{0};
};
extern SVirtualVBlank g_virtualVBlank;

using VBlankCallback = void (*)();
extern std::atomic<VBlankCallback> g_vblankCallback;

void startVirtualVBlank();
// Stops the thread and waits for it, so nothing runs on after the Core module has ended.
void closeVirtualVBlank();
// Sleeps until count A changes: returns right after the next period boundary. Without a running
// thread (before startVirtualVBlank, after closeVirtualVBlank, or while closing) no period will
// come, so it returns at once.
void waitVBlank();

// Queues a copy for the next period; false when 8 copies are already waiting, and for a negative
// length or a missing buffer.
bool queueVBlankCopy(void* destination, const void* source, std::int32_t length);

// Where the running thread's current period began (0 before it has started).
std::uint64_t virtualVBlankBase();

// One pass of the thread: counts a period when one is due at now and moves base past it.
// Returns true when a period was counted. Tests drive it with their own clock values.
bool runVirtualVBlankPass(std::uint64_t now, std::uint64_t& base);

}  // namespace Dovk::Core::System

// Periods per second of the vertical blank; 60 at start.
extern std::atomic<std::int32_t> g_vblankRate;
