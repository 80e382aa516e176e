#include "source/Core/system/VirtualVBlank.h"

#include <condition_variable>
#include <cstring>
#include <mutex>

#include "platform/kernel/Clock.h"
#include "source/Core/Core.h"
#include "source/Core/Thread.h"

std::atomic<std::int32_t> g_vblankRate{60};

namespace Dovk::Core::System {

const std::uint64_t g_performanceFrequency = platform::queryPerformanceFrequency();
SVirtualVBlank g_virtualVBlank;
std::atomic<VBlankCallback> g_vblankCallback{nullptr};

namespace {

struct SCopyEntry {
  void* destination;
  const void* source;
  std::int32_t length;
};

// Indices only grow; an entry's slot is its index modulo 8.
struct SCopyRing {
  SCopyEntry entries[8];
  std::atomic<std::uint32_t> writeIndex{0};
  std::atomic<std::uint32_t> readIndex{0};
  std::mutex producers;
};
SCopyRing g_copyRing;

CThread* g_vblankThread = nullptr;
std::atomic<std::uint64_t> g_publishedBase{0};

// Guards the two flags below; the thread sleeps on g_threadWake until its next period is due or it
// is stopped, and waitVBlank sleeps on g_periodSignal until count A moves or the thread is gone.
std::mutex g_periodMutex;
std::condition_variable g_threadWake;
std::condition_variable g_periodSignal;
bool g_stopVBlank = false;
bool g_threadRunning = false;

std::uint64_t periodTicks() {
  const std::int32_t rate = g_vblankRate.load(std::memory_order_relaxed);
  // A rate of 0 or less would divide by zero; it counts as one period per second.
  return g_performanceFrequency / static_cast<std::uint64_t>(rate > 0 ? rate : 1);
}

void runCopyRing() {
  const std::uint32_t write = g_copyRing.writeIndex.load(std::memory_order_acquire);
  std::uint32_t read = g_copyRing.readIndex.load(std::memory_order_relaxed);
  for (; read != write; ++read) {
    const SCopyEntry& entry = g_copyRing.entries[read % 8];
    std::memcpy(entry.destination, entry.source, static_cast<std::size_t>(entry.length));
  }
  g_copyRing.readIndex.store(read, std::memory_order_release);
}

// Sleeps until the period after base is due (an absolute time, so the pacing does not drift by the
// time a pass takes), or less when stopped; periods found due count one per pass without sleeping,
// which catches up time the thread was not scheduled.
unsigned vblankThreadMain(void*) {
  std::uint64_t base = getCounter();
  g_publishedBase = base;
  std::unique_lock lock(g_periodMutex);
  while (!g_stopVBlank) {
    lock.unlock();
    const bool counted = runVirtualVBlankPass(getCounter(), base);
    if (counted) g_publishedBase = base;
    lock.lock();
    if (counted || g_stopVBlank) continue;
    g_threadWake.wait_until(lock, platform::counterDeadline(base + periodTicks()), [] { return g_stopVBlank; });
  }
  return 0;
}

}  // namespace

std::uint64_t virtualVBlankBase() { return g_publishedBase.load(); }

std::uint64_t getCounter() { return platform::queryPerformanceCounter(); }

bool runVirtualVBlankPass(std::uint64_t now, std::uint64_t& base) {
  if (now < base + periodTicks()) return false;
  g_virtualVBlank.m_vblankCount[0].fetch_add(1);
  g_virtualVBlank.m_vblankCount[1].fetch_add(1);
  VBlankCallback callback = g_vblankCallback.load();
  if (g_virtualVBlank.m_vblankRequests.load() > 0 && callback != nullptr) {
    callback();
    g_virtualVBlank.m_vblankRequests.fetch_sub(1);
  }
  if (!g_engineQuitFlag.load()) runCopyRing();
  base += periodTicks();
  // Taken before notifying: a waiter between its look at the count and its sleep would miss it.
  { std::lock_guard lock(g_periodMutex); }
  g_periodSignal.notify_all();
  return true;
}

void startVirtualVBlank() {
  g_virtualVBlank.m_vblankCount[0] = 0;
  g_virtualVBlank.m_vblankCount[1] = 0;
  g_copyRing.writeIndex = 0;
  g_copyRing.readIndex = 0;
  {
    std::lock_guard lock(g_periodMutex);
    g_stopVBlank = false;
  }
  g_publishedBase = 0;
  g_vblankThread = CThread::start(vblankThreadMain, nullptr, 0, true, "VirtualVBlankIntr");
  {
    std::lock_guard lock(g_periodMutex);
    g_threadRunning = g_vblankThread != nullptr;
  }
  g_vblankCallback = nullptr;
}

void closeVirtualVBlank() {
  if (g_vblankThread == nullptr) return;
  {
    std::lock_guard lock(g_periodMutex);
    g_stopVBlank = true;
    g_threadRunning = false;
  }
  g_threadWake.notify_all();
  // Waiters would otherwise wait for a period that no thread will count.
  g_periodSignal.notify_all();
  g_vblankThread->wait();
  delete g_vblankThread;
  g_vblankThread = nullptr;
}

void waitVBlank() {
  const std::uint64_t remembered = g_virtualVBlank.m_vblankCount[0].load();
  std::unique_lock lock(g_periodMutex);
  g_periodSignal.wait(
      lock, [remembered] { return !g_threadRunning || g_virtualVBlank.m_vblankCount[0].load() != remembered; });
}

bool queueVBlankCopy(void* destination, const void* source, std::int32_t length) {
  // The thread copies without looking: a negative length or a missing buffer never enters.
  if (length < 0 || destination == nullptr || source == nullptr) return false;
  std::lock_guard lock(g_copyRing.producers);
  const std::uint32_t write = g_copyRing.writeIndex.load(std::memory_order_relaxed);
  if (write - g_copyRing.readIndex.load(std::memory_order_acquire) >= 8) return false;
  g_copyRing.entries[write % 8] = {destination, source, length};
  g_copyRing.writeIndex.store(write + 1, std::memory_order_release);
  return true;
}

}  // namespace Dovk::Core::System
