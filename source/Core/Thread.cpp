/*
 * Wraps the platform layer's threads, mutexes, events and semaphores in small owner classes whose
 * destructors close the handle. The mutex, event and semaphore constructors build an object name
 * from an atomic counter per kind and pass it to the platform. A failed creation leaves a null
 * handle; later calls test for that, mutexes and semaphores through a flag, and then do nothing or
 * return false.
 */
#include "source/Core/Thread.h"

#include <cstdio>

#include "platform/kernel/Clock.h"

namespace Dovk::Core {

std::atomic<std::int32_t> g_mutexNameCounter{0};
std::atomic<std::int32_t> g_eventNameCounter{0};
std::atomic<std::int32_t> g_semaphoreNameCounter{0};

namespace {
// fetch_add returns the old count, so the first mutex labelled "Pad" is DovkMutex0_Pad and two
// owners with one label still get different names. snprintf cuts a long name to 255 characters,
// and a null label counts as empty.
void formatName(char (&buffer)[256], const char* format, std::atomic<std::int32_t>& counter, const char* label) {
  std::snprintf(buffer, sizeof buffer, format, counter.fetch_add(1), label != nullptr ? label : "");
}
}  // namespace

void sleep(std::uint32_t count) {
  if (count < 1000) {
    platform::yieldProcessor();
  } else {
    platform::sleepMilliseconds(count);
  }
}

CThread* CThread::start(Entry entry, void* argument, std::size_t stackSize, bool resume, const char* name) {
  // Created suspended whatever resume says, so the name is set before entry begins to run.
  platform::ThreadHandle* handle = platform::createThread(entry, argument, stackSize, true);
  if (handle == nullptr) return nullptr;
  platform::setThreadName(handle, name);
  auto* holder = new CThread(handle);
  if (resume) holder->resume();
  return holder;
}

CThread::~CThread() { close(); }

void CThread::resume() { platform::resumeThread(handle_); }

void CThread::wait() { platform::waitThread(handle_); }

bool CThread::hasEnded() const { return platform::hasThreadEnded(handle_); }

void CThread::close() {
  platform::closeThread(handle_);
  handle_ = nullptr;
}

CMutex::CMutex(const char* label) {
  char name[256];
  formatName(name, "DovkMutex%d_%s", g_mutexNameCounter, label);
  handle_ = platform::createMutex(name);
  noLock_ = handle_ == nullptr;
}

CMutex::~CMutex() { close(); }

void CMutex::lock() {
  if (!noLock_) platform::lockMutex(handle_);
}

void CMutex::unlock() {
  if (!noLock_) platform::unlockMutex(handle_);
}

void CMutex::close() {
  if (!noLock_ && handle_ != nullptr) platform::closeMutex(handle_);
  handle_ = nullptr;
  // Turns later lock and unlock calls into no-ops and makes a second close, such as the
  // destructor's, harmless.
  noLock_ = true;
}

CEvent::CEvent(const char* label) {
  char name[256];
  formatName(name, "DovkEv%d_%s", g_eventNameCounter, label);
  handle_ = platform::createEvent(name, true, false);
}

CEvent::~CEvent() { close(); }

void CEvent::set() {
  if (handle_ != nullptr) platform::setEvent(handle_);
}

void CEvent::clear() {
  if (handle_ != nullptr) platform::resetEvent(handle_);
}

void CEvent::wait() {
  if (handle_ != nullptr) platform::waitEvent(handle_);
}

bool CEvent::waitFor(std::uint32_t milliseconds) {
  // False means either a timeout or an event that was not created.
  return handle_ != nullptr && platform::waitEventFor(handle_, milliseconds);
}

void CEvent::close() {
  if (handle_ != nullptr) platform::closeEvent(handle_);
  handle_ = nullptr;
}

CSemaphore::CSemaphore(const char* label, std::int32_t initialCount, std::int32_t maximumCount) {
  char name[256];
  formatName(name, "DovkSema%d_%s", g_semaphoreNameCounter, label);
  handle_ = platform::createSemaphore(name, initialCount, maximumCount);
  noWait_ = handle_ == nullptr;
}

CSemaphore::~CSemaphore() { close(); }

void CSemaphore::wait() {
  if (!noWait_) platform::waitSemaphore(handle_);
}

// False means either a count of zero or a semaphore that was not created.
bool CSemaphore::tryWait() { return !noWait_ && platform::tryWaitSemaphore(handle_); }

bool CSemaphore::post() { return !noWait_ && platform::releaseSemaphore(handle_, 1); }

void CSemaphore::close() {
  if (!noWait_ && handle_ != nullptr) platform::closeSemaphore(handle_);
  handle_ = nullptr;
  noWait_ = true;
}

}  // namespace Dovk::Core
