#pragma once
// The two graphics heaps ("GpuLocal" and "GpuIoMap"). Nothing is allocated from them on this
// platform: their ranges are reserved and reported by the developer heap page. Main thread only;
// each heap carries its own mutex.
#include <cstdint>

#include "source/Core/Memory/LinkBlockHeap.h"

namespace Dovk::Gra {

class CGraMemMgr {
 public:
  static constexpr std::uint64_t kUnitBytes = 0x300000;  // one heap unit: 3 MiB
  static CGraMemMgr* s_singleton;
  static void create(std::uint32_t gpuLocalUnits, std::uint32_t gpuIoMapUnits);
  static void release();

  CGraMemMgr(std::uint32_t gpuLocalUnits, std::uint32_t gpuIoMapUnits);
  ~CGraMemMgr();
  CGraMemMgr(const CGraMemMgr&) = delete;
  CGraMemMgr& operator=(const CGraMemMgr&) = delete;

  Core::Memory::CLinkBlockHeap& gpuLocalHeap() { return heaps_[0]; }
  Core::Memory::CLinkBlockHeap& gpuIoMapHeap() { return heaps_[1]; }
  std::uint64_t heapSize(int index) const { return sizes_[index]; }
  void* heapBase(int index) const { return bases_[index]; }

  // The free hook installed into the asynchronous-memory service: every block is freed with the
  // engine allocator, whichever heap (if any) contains it.
  static void freeHook(void* block);

 private:
  Core::Memory::CLinkBlockHeap heaps_[2];
  std::uint64_t sizes_[2] = {0, 0};
  void* bases_[2] = {nullptr, nullptr};
};

}  // namespace Dovk::Gra
