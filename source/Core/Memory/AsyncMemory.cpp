/*
 * Runs memory fills and copies on a worker thread, one at a time in the order they were queued.
 * Callers append heap-allocated requests to a linked list and set an event; the worker takes them
 * from the head, carries them out and deletes them. One mutex guards the list and both counters.
 * Memory named in a request must stay valid until the worker has finished with it.
 */
#include "source/Core/Memory/AsyncMemory.h"

#include <cstring>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Singleton.h"

namespace Dovk::Core::Memory {

CAsyncMemory* CAsyncMemory::s_singleton = nullptr;

void CAsyncMemory::create() { createSingleton(s_singleton, "CAsyncMemory", DOVK_HERE); }
void CAsyncMemory::release() { releaseSingleton(s_singleton, "CAsyncMemory", DOVK_HERE); }

namespace {
void freeWithEngineAllocator(void* pointer) { cv::memory::free(pointer); }
}  // namespace

CAsyncMemory::CAsyncMemory()
    : m_freeFunction(freeWithEngineAllocator), m_event("EVTFLG_NO_NAME"), m_mutex("LW_NO_NAME") {
  m_event.clear();
  // The thread starts last, as it uses the event, the mutex and the list straight away.
  m_thread = CThread::start(threadMain, this, 1024, true, "AsyncMemoryThread");
}

CAsyncMemory::~CAsyncMemory() {
  // The worker is stopped and joined before the list and the objects it uses go away.
  m_stop = true;
  m_event.set();
  if (m_thread != nullptr) {
    m_thread->wait();
    delete m_thread;
  }
  // Requests left in the list when the worker saw m_stop are deleted without being carried out;
  // call waitAll first if counted ones must finish.
  for (Request* request = m_head; request != nullptr;) {
    Request* next = request->next;
    delete request;
    request = next;
  }
}

unsigned CAsyncMemory::threadMain(void* self) {
  static_cast<CAsyncMemory*>(self)->work();
  return 0;
}

void CAsyncMemory::work() {
  for (;;) {
    m_event.wait();
    if (m_stop) return;
    for (;;) {
      Request* request = nullptr;
      {
        // The lock covers only the unlinking, so a long copy does not block threads that queue
        // more work.
        CMutexLock lock(&m_mutex);
        request = m_head;
        if (request == nullptr) break;
        m_head = request->next;
        if (m_head != nullptr) {
          m_head->previous = nullptr;
        } else {
          m_tail = nullptr;
        }
        // This count drops before the work is done, so a queuedCount of 0 does not mean that the
        // memory has been written.
        --m_queued;
      }
      if (request->kind == 0) {
        // For a fill, source holds the byte value itself and not an address: requestFill with 0xAB
        // stores the pointer value 0xAB, and the mask gets 0xAB back.
        std::memset(request->destination, static_cast<int>(reinterpret_cast<std::uintptr_t>(request->source) & 0xFF),
                    request->length);
      } else if (request->kind == 1) {
        std::memcpy(request->destination, request->source, request->length);
        // With freeSource set, the block must come from cv::memory, and it belongs to the worker
        // from the moment it is queued.
        if (request->freeSource != 0) cv::memory::free(const_cast<void*>(request->source));
      }
      // Counting down after the copy and the free is what lets waitAll promise finished work.
      if (request->counted != 0) {
        CMutexLock lock(&m_mutex);
        --m_countedPending;
      }
      delete request;
    }
    CMutexLock lock(&m_mutex);
    m_event.clear();
    // A request or a stop may arrive after the list was found empty but before the clear, which
    // would wipe out its signal. Looking again after the clear sets the event anew, so the worker
    // does not sleep on pending work.
    if (m_queued > 0 || m_stop) m_event.set();
  }
}

void CAsyncMemory::enqueue(const Request& request) {
  auto* copy = new Request(request);
  copy->previous = nullptr;
  copy->next = nullptr;
  {
    CMutexLock lock(&m_mutex);
    copy->previous = m_tail;
    if (m_tail != nullptr) {
      m_tail->next = copy;
    } else {
      m_head = copy;
    }
    m_tail = copy;
    ++m_queued;
    if (copy->counted != 0) ++m_countedPending;
    // Setting the event under the mutex keeps it from falling between the worker's clear and its
    // second look.
    m_event.set();
  }
}

void CAsyncMemory::requestFill(void* destination, std::uint8_t value, std::uint32_t length, bool counted) {
  enqueue({0, length, destination, reinterpret_cast<const void*>(static_cast<std::uintptr_t>(value)), 0,
           static_cast<std::uint8_t>(counted ? 1 : 0), nullptr, nullptr});
}

void CAsyncMemory::requestCopy(void* destination, const void* source, std::uint32_t length, bool freeSource,
                               bool counted) {
  enqueue({1, length, destination, source, static_cast<std::uint8_t>(freeSource ? 1 : 0),
           static_cast<std::uint8_t>(counted ? 1 : 0), nullptr, nullptr});
}

std::int32_t CAsyncMemory::queuedCount() {
  CMutexLock lock(&m_mutex);
  return m_queued;
}

std::int32_t CAsyncMemory::countedPending() {
  CMutexLock lock(&m_mutex);
  return m_countedPending;
}

// Polls once per sleep until no counted request is pending. Uncounted requests are not waited for,
// and counted ones queued meanwhile by other threads prolong the wait.
void CAsyncMemory::waitAll() {
  while (countedPending() != 0) sleep(1);
}

}  // namespace Dovk::Core::Memory
