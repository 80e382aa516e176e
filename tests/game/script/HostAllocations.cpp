// The test program's own operator new and delete: the C library's malloc and free, each block
// counted by the size the C library gives it (the same at its allocation and its release), on the
// thread that allocates or releases it. Every form but the aligned ones, which the library pairs
// among themselves, is replaced, so that no block goes from one allocator to the other.
#include "tests/game/script/HostAllocations.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <new>

namespace {

thread_local std::int64_t t_held = 0;
thread_local std::int64_t t_peak = 0;

void* countedNew(std::size_t size) noexcept {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) return nullptr;
  t_held += static_cast<std::int64_t>(malloc_usable_size(block));
  t_peak = std::max(t_peak, t_held);
  return block;
}

void countedDelete(void* block) noexcept {
  if (block == nullptr) return;
  t_held -= static_cast<std::int64_t>(malloc_usable_size(block));
  std::free(block);
}

void* countedNewOrThrow(std::size_t size) {
  void* block = countedNew(size);
  if (block == nullptr) throw std::bad_alloc();
  return block;
}

}  // namespace

namespace scripttest {

clsHostPeak::clsHostPeak() : start_(t_held) { t_peak = t_held; }

std::int64_t clsHostPeak::rise() const { return t_peak - start_; }

}  // namespace scripttest

void* operator new(std::size_t size) { return countedNewOrThrow(size); }
void* operator new[](std::size_t size) { return countedNewOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return countedNew(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return countedNew(size); }
void operator delete(void* block) noexcept { countedDelete(block); }
void operator delete[](void* block) noexcept { countedDelete(block); }
void operator delete(void* block, std::size_t) noexcept { countedDelete(block); }
void operator delete[](void* block, std::size_t) noexcept { countedDelete(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { countedDelete(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { countedDelete(block); }
