#pragma once
// Engine threads and named kernel objects. Object names are generated from a running number per
// kind and the owner's label ("DovkMutex%d_%s", "DovkEv%d_%s", "DovkSema%d_%s").
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/kernel/Sync.h"
#include "platform/kernel/Thread.h"

namespace Dovk::Core {

extern std::atomic<std::int32_t> g_mutexNameCounter;
extern std::atomic<std::int32_t> g_eventNameCounter;
extern std::atomic<std::int32_t> g_semaphoreNameCounter;

// A wait below 1000 only yields the processor; from 1000 on it sleeps that many milliseconds.
void sleep(std::uint32_t count);

// Holds a thread's handle, not the thread: closing the holder lets the thread run on.
class CThread {
 public:
  using Entry = unsigned (*)(void* argument);
  // Starts entry(argument) suspended and resumes it when resume is set. A stack size of 0 takes
  // the default. The name labels the thread for debuggers. Null when the thread cannot start.
  static CThread* start(Entry entry, void* argument, std::size_t stackSize, bool resume, const char* name);
  ~CThread();

  void resume();
  // Waits until the thread has returned.
  void wait();
  bool hasEnded() const;
  // Releases the handle; the thread is not stopped.
  void close();

 private:
  explicit CThread(platform::ThreadHandle* handle) : handle_(handle) {}
  platform::ThreadHandle* handle_;
};

// A named mutex that the holding thread may take again. When creation failed, every operation
// does nothing and the guarded code runs unguarded.
class CMutex {
 public:
  explicit CMutex(const char* label);
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  void lock();
  void unlock();
  void close();
  bool noLock() const { return noLock_; }
  const char* name() const { return platform::objectName(handle_); }

 private:
  platform::MutexHandle* handle_;
  bool noLock_;
};

// Takes a mutex for a scope; released on the thread that took it.
class CMutexLock {
 public:
  explicit CMutexLock(CMutex* mutex) : mutex_(mutex) {
    if (mutex_ != nullptr) mutex_->lock();
  }
  ~CMutexLock() {
    if (mutex_ != nullptr) mutex_->unlock();
  }
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

 private:
  CMutex* mutex_;
};

// A named manual-reset event, created clear. The side that waits clears it once its work is done.
class CEvent {
 public:
  explicit CEvent(const char* label);
  ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  void set();
  void clear();
  void wait();
  // Waits at most the given milliseconds; true when the event was set.
  bool waitFor(std::uint32_t milliseconds);
  void close();
  bool valid() const { return handle_ != nullptr; }
  const char* name() const { return platform::objectName(handle_); }

 private:
  platform::EventHandle* handle_;
};

// A named counting semaphore. When creation failed, waits and posts do nothing.
class CSemaphore {
 public:
  CSemaphore(const char* label, std::int32_t initialCount, std::int32_t maximumCount);
  ~CSemaphore();
  CSemaphore(const CSemaphore&) = delete;
  CSemaphore& operator=(const CSemaphore&) = delete;

  void wait();
  bool tryWait();
  // Adds one; false when the count is already at its maximum.
  bool post();
  void close();
  bool noWait() const { return noWait_; }
  const char* name() const { return platform::objectName(handle_); }

 private:
  platform::SemaphoreHandle* handle_;
  bool noWait_;
};

}  // namespace Dovk::Core
