#pragma once
// A worker thread ("AsyncMemoryThread") that fills and copies memory off the main thread.
// The request list and counters change only under the mutex; the work runs outside it.
#include <cstdint>

#include "source/Core/Thread.h"

namespace Dovk::Core::Memory {

class CAsyncMemory {
 public:
  static CAsyncMemory* s_singleton;
  static void create();
  static void release();

  using FreeFunction = void (*)(void*);

  CAsyncMemory();
  ~CAsyncMemory();

  // Queue a fill of length bytes with value, or a copy (freeing the source with the engine
  // allocator afterwards when freeSource is set). Counted requests are waited for by waitAll.
  void requestFill(void* destination, std::uint8_t value, std::uint32_t length, bool counted);
  void requestCopy(void* destination, const void* source, std::uint32_t length, bool freeSource, bool counted);
  // Yields until every counted request is done.
  void waitAll();

  std::int32_t queuedCount();
  std::int32_t countedPending();
  void setFreeFunction(FreeFunction function) { m_freeFunction = function; }
  FreeFunction freeFunction() const { return m_freeFunction; }

 private:
  struct Request {
    std::int32_t kind;  // 0 fill, 1 copy
    std::uint32_t length;
    void* destination;
    const void* source;  // for a fill, the low byte is the value
    std::uint8_t freeSource;
    std::uint8_t counted;
    Request* previous;
    Request* next;
  };

  static unsigned threadMain(void* self);
  void work();
  void enqueue(const Request& request);

  FreeFunction m_freeFunction;
  CEvent m_event;
  CMutex m_mutex;
  Request* m_head = nullptr;
  Request* m_tail = nullptr;
  std::int32_t m_queued = 0;
  CThread* m_thread = nullptr;
  std::int32_t m_countedPending = 0;
  std::atomic<bool> m_stop{false};
};

}  // namespace Dovk::Core::Memory
