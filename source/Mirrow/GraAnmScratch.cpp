/*
 * Serves a request by moving the calling thread's own cursor, without a lock, and enters the
 * shared once heap under a mutex when the current chunk is missing or too full.
 */
#include "source/Mirrow/GraAnmScratch.h"

#include <cstddef>

#include "source/Core/Thread.h"
#include "source/Gra/base/GraOnceHeap.h"

namespace Dovk::Mirrow {

namespace {

struct SArena {
  std::uintptr_t current = 0;
  std::uintptr_t end = 0;
};

thread_local SArena t_arenaS;
thread_local SArena t_arenaV;

Core::CMutex& mutexS() {
  static Core::CMutex mutex("CS_NO_NAME");
  return mutex;
}
Core::CMutex& mutexV() {
  static Core::CMutex mutex("CS_NO_NAME");
  return mutex;
}

void* take(SArena& arena, std::uint32_t size, std::uint32_t alignment, bool vertices) {
  // These limits ensure a fresh chunk, itself aligned to 128, fits the request without padding, so
  // two attempts are enough.
  if (size >= kScratchChunk || alignment == 0 || alignment > 128) return nullptr;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (arena.current != 0) {
      // The mask needs a power-of-two alignment: 0x1004 aligned to 16 becomes 0x1010.
      const std::uintptr_t aligned = (arena.current + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
      if (aligned + size <= arena.end) {
        arena.current = aligned + size;
        return reinterpret_cast<void*>(aligned);
      }
    }
    Gra::CGraOnceHeap* heap = Gra::CGraOnceHeap::s_singleton;
    if (heap == nullptr) return nullptr;
    void* chunk = nullptr;
    {
      Core::CMutexLock lock(vertices ? &mutexV() : &mutexS());
      chunk = vertices ? heap->memalign(128, kScratchChunk) : heap->memalignSys(128, kScratchChunk);
    }
    if (chunk == nullptr) return nullptr;
    // The old chunk's unused tail is abandoned.
    arena.current = reinterpret_cast<std::uintptr_t>(chunk);
    arena.end = arena.current + kScratchChunk;
  }
  return nullptr;
}

}  // namespace

void resetScratch() {
  // A zero cursor makes take fetch a new chunk instead of writing on into one the heap may have
  // recycled.
  t_arenaS = SArena{};
  t_arenaV = SArena{};
}

void* scratchS(std::uint32_t size, std::uint32_t alignment) { return take(t_arenaS, size, alignment, false); }
void* scratchV(std::uint32_t size, std::uint32_t alignment) { return take(t_arenaV, size, alignment, true); }

}  // namespace Dovk::Mirrow
