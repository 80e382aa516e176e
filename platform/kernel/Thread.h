#pragma once
// Threads of the platform layer: created suspended or running, joined or released.
#include <cstddef>

namespace platform {

struct ThreadHandle;
using ThreadEntry = unsigned (*)(void* argument);

// The smallest stack this layer gives a thread: smaller requests (the engine asks for 1024 bytes
// for some workers) are raised to it, since library calls and sanitizers need more than that.
constexpr std::size_t kMinimumStackSize = 256 * 1024;

// Creates a thread running entry(argument). A stack size of 0 takes the system default.
// A suspended thread starts running only at resumeThread. Returns null when the thread
// cannot be created.
ThreadHandle* createThread(ThreadEntry entry, void* argument, std::size_t stackSize, bool suspended);
// Lets a suspended thread run; does nothing for a running one.
void resumeThread(ThreadHandle* thread);
// Waits until the thread has returned. Returns false when the handle is null.
bool waitThread(ThreadHandle* thread);
// True once the thread's entry function has returned.
bool hasThreadEnded(const ThreadHandle* thread);
// Releases the handle. A thread still running goes on running on its own.
void closeThread(ThreadHandle* thread);
// Labels a thread for debuggers (at most 15 characters are kept).
void setThreadName(ThreadHandle* thread, const char* name);
// Labels the calling thread for debuggers (at most 15 characters are kept).
void setCurrentThreadName(const char* name);

// The processors the calling process may run on (its affinity, e.g. under taskset), at least 1.
unsigned usableProcessorCount();

// Tells the processor that the calling thread is looking at a value in a loop, which spares the
// other hardware thread of the core and the memory bus while it waits.
inline void relaxWhileLooking() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace platform
