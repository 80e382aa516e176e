/*
 * Runs threads on pthreads, with one heap record shared by the caller's handle and the running
 * thread. The new thread starts in threadMain at once but waits at a gate in the record until
 * released is set, at creation or by resumeThread. Each side gives up its share once, the thread
 * after its entry returns and the caller in closeThread, so a handle must not be used after
 * closeThread.
 */
#include "platform/kernel/Thread.h"

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace platform {

struct ThreadHandle {
  ThreadEntry entry = nullptr;
  void* argument = nullptr;
  pthread_t thread{};
  std::mutex gateMutex;
  std::condition_variable gate;
  bool released = false;  // the suspended start is over
  std::atomic<bool> ended{false};
  // The handle and the running thread share this record; the last of the two frees it.
  std::atomic<int> owners{2};
  bool joined = false;
};

namespace {

void dropOwner(ThreadHandle* handle) {
  // fetch_sub gives the old count: the first side sees 2 and leaves the record, the last sees 1
  // and deletes it.
  if (handle->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) delete handle;
}

void* threadMain(void* raw) {
  auto* handle = static_cast<ThreadHandle*>(raw);
  {
    std::unique_lock lock(handle->gateMutex);
    handle->gate.wait(lock, [handle] { return handle->released; });
  }
  handle->entry(handle->argument);
  // Must come before dropOwner, which may free the record.
  handle->ended.store(true, std::memory_order_release);
  dropOwner(handle);
  return nullptr;
}

}  // namespace

ThreadHandle* createThread(ThreadEntry entry, void* argument, std::size_t stackSize, bool suspended) {
  auto* handle = new ThreadHandle;
  handle->entry = entry;
  handle->argument = argument;
  handle->released = !suspended;

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  if (stackSize != 0) {
    pthread_attr_setstacksize(&attributes, stackSize < kMinimumStackSize ? kMinimumStackSize : stackSize);
  }
  const int result = pthread_create(&handle->thread, &attributes, threadMain, handle);
  pthread_attr_destroy(&attributes);
  if (result != 0) {
    // No thread started, so nobody else will drop the second share.
    delete handle;
    return nullptr;
  }
  return handle;
}

void resumeThread(ThreadHandle* thread) {
  if (thread == nullptr) return;
  {
    std::lock_guard lock(thread->gateMutex);
    // Set under the gate's mutex, or the wake-up could fall between the thread's check and its
    // sleep.
    thread->released = true;
  }
  thread->gate.notify_all();
}

bool waitThread(ThreadHandle* thread) {
  if (thread == nullptr) return false;
  if (!thread->joined) {
    // Joining a thread still held at the gate would never return.
    resumeThread(thread);
    pthread_join(thread->thread, nullptr);
    thread->joined = true;
  }
  return true;
}

bool hasThreadEnded(const ThreadHandle* thread) {
  return thread != nullptr && thread->ended.load(std::memory_order_acquire);
}

void closeThread(ThreadHandle* thread) {
  if (thread == nullptr) return;
  if (!thread->joined) pthread_detach(thread->thread);
  dropOwner(thread);
}

void setThreadName(ThreadHandle* thread, const char* name) {
  if (thread == nullptr || name == nullptr) return;
  char shortName[16] = {};
  // Copying at most 15 characters keeps the final zero; Linux refuses longer names.
  std::strncpy(shortName, name, sizeof shortName - 1);
  pthread_setname_np(thread->thread, shortName);
}

void setCurrentThreadName(const char* name) {
  char shortName[16] = {};
  std::strncpy(shortName, name, sizeof shortName - 1);
  pthread_setname_np(pthread_self(), shortName);
}

unsigned usableProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  // The library may answer 0 when the count is unknown.
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace platform
