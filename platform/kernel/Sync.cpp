/*
 * Provides named mutexes, events and semaphores as heap objects behind plain pointers, built on
 * the standard library. A create function hands out a handle that the matching close function
 * deletes, so a handle must no longer be in use by any thread when it is closed. Events and
 * semaphores each guard their state with their own mutex and wait on a condition variable with a
 * predicate, so a wake-up without cause does not end a wait.
 */
#include "platform/kernel/Sync.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

namespace platform {

namespace {
std::atomic<bool> g_failCreation{false};
}

// The mutex is recursive: the thread that holds it may lock it again, and must unlock it as many
// times before another thread gets in.
struct MutexHandle {
  std::string name;
  std::recursive_mutex mutex;
};

// A manual-reset event stays set until resetEvent and lets every waiter through; otherwise one
// wait uses up the signal.
struct EventHandle {
  std::string name;
  bool manualReset = true;
  bool set = false;
  std::mutex mutex;
  std::condition_variable changed;
};

struct SemaphoreHandle {
  std::string name;
  std::int32_t count = 0;
  std::int32_t maximum = 1;
  std::mutex mutex;
  std::condition_variable changed;
};

void failObjectCreationForTesting(bool fail) { g_failCreation = fail; }

const char* objectName(const MutexHandle* mutex) { return mutex != nullptr ? mutex->name.c_str() : ""; }
const char* objectName(const EventHandle* event) { return event != nullptr ? event->name.c_str() : ""; }
const char* objectName(const SemaphoreHandle* semaphore) { return semaphore != nullptr ? semaphore->name.c_str() : ""; }

MutexHandle* createMutex(const char* name) {
  if (g_failCreation) return nullptr;
  auto* handle = new MutexHandle;
  handle->name = name != nullptr ? name : "";
  return handle;
}

void lockMutex(MutexHandle* mutex) { mutex->mutex.lock(); }
bool tryLockMutex(MutexHandle* mutex) { return mutex->mutex.try_lock(); }
void unlockMutex(MutexHandle* mutex) { mutex->mutex.unlock(); }
void closeMutex(MutexHandle* mutex) { delete mutex; }

EventHandle* createEvent(const char* name, bool manualReset, bool initiallySet) {
  if (g_failCreation) return nullptr;
  auto* handle = new EventHandle;
  handle->name = name != nullptr ? name : "";
  handle->manualReset = manualReset;
  handle->set = initiallySet;
  return handle;
}

void setEvent(EventHandle* event) {
  {
    std::lock_guard lock(event->mutex);
    // The flag is not a counter: setting an auto-reset event twice before anyone waits still lets
    // only one wait through.
    event->set = true;
  }
  if (event->manualReset) {
    event->changed.notify_all();
  } else {
    event->changed.notify_one();
  }
}

void resetEvent(EventHandle* event) {
  std::lock_guard lock(event->mutex);
  event->set = false;
}

void waitEvent(EventHandle* event) {
  std::unique_lock lock(event->mutex);
  event->changed.wait(lock, [event] { return event->set; });
  // Cleared under the same lock that saw it set, so two waiters cannot both take one signal.
  if (!event->manualReset) event->set = false;
}

bool waitEventFor(EventHandle* event, std::uint32_t milliseconds) {
  std::unique_lock lock(event->mutex);
  // The predicate is tested before sleeping, so 0 milliseconds just polls, and a signal present at
  // the deadline still counts.
  if (!event->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [event] { return event->set; })) {
    return false;
  }
  if (!event->manualReset) event->set = false;
  return true;
}

void closeEvent(EventHandle* event) { delete event; }

SemaphoreHandle* createSemaphore(const char* name, std::int32_t initialCount, std::int32_t maximumCount) {
  // These checks establish 0 <= count <= maximum, which the other semaphore functions keep.
  if (g_failCreation || maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) return nullptr;
  auto* handle = new SemaphoreHandle;
  handle->name = name != nullptr ? name : "";
  handle->count = initialCount;
  handle->maximum = maximumCount;
  return handle;
}

void waitSemaphore(SemaphoreHandle* semaphore) {
  std::unique_lock lock(semaphore->mutex);
  semaphore->changed.wait(lock, [semaphore] { return semaphore->count > 0; });
  --semaphore->count;
}

bool tryWaitSemaphore(SemaphoreHandle* semaphore) {
  std::lock_guard lock(semaphore->mutex);
  if (semaphore->count == 0) return false;
  --semaphore->count;
  return true;
}

bool releaseSemaphore(SemaphoreHandle* semaphore, std::int32_t count) {
  {
    std::lock_guard lock(semaphore->mutex);
    // Compares with the room left, since adding first could overflow. With maximum 5 and count 3,
    // releasing 2 works, while releasing 3 is refused whole and changes nothing.
    if (count <= 0 || count > semaphore->maximum - semaphore->count) return false;
    semaphore->count += count;
  }
  // Several units may have been added, so all waiters wake; those that find the count at 0 again
  // go back to sleep.
  semaphore->changed.notify_all();
  return true;
}

void closeSemaphore(SemaphoreHandle* semaphore) { delete semaphore; }

}  // namespace platform
