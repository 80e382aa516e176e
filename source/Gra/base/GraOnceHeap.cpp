/*
 * Hands out short-lived memory by moving a cursor through the current frame set's Iomap or Sys
 * area. memalign and memalignSys both go through take, which aligns, advances and checks the
 * limit. flip closes the frame's refusal counts, records the peaks and resets both cursors, so
 * nothing is freed singly. The areas themselves live from constructor to destructor.
 */
#include "source/Gra/base/GraOnceHeap.h"

#include <algorithm>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Singleton.h"

namespace Dovk::Gra {

CGraOnceHeap* CGraOnceHeap::s_singleton = nullptr;

void CGraOnceHeap::create(std::uint32_t iomapMiB, std::uint32_t sysMiB) {
  Core::createSingleton(s_singleton, "CGraOnceHeap", DOVK_HERE, iomapMiB, sysMiB);
}

void CGraOnceHeap::release() { Core::releaseSingleton(s_singleton, "CGraOnceHeap", DOVK_HERE); }

namespace {
// The engine allocator takes 32-bit lengths: an area is at most what it can hand out.
std::uint64_t areaBytes(std::uint32_t mib) {
  // Shifted in 64 bits, as 4096 MiB is 0x100000000 and is then cut to 0xFFFFF000; 0 MiB still asks
  // the allocator for 16 bytes.
  const std::uint64_t bytes = std::uint64_t{mib} << 20;
  return std::clamp<std::uint64_t>(bytes, 16, 0xFFFFF000u);
}
}  // namespace

CGraOnceHeap::CGraOnceHeap(std::uint32_t iomapMiB, std::uint32_t sysMiB)
    : heapSize_(std::uint64_t{iomapMiB} << 20), heapSizeSys_(std::uint64_t{sysMiB} << 20) {
  for (int i = 0; i < kFrameSets; ++i) {
    const std::uint64_t iomapBytes = areaBytes(iomapMiB);
    const std::uint64_t sysBytes = areaBytes(sysMiB);
    iomap_[i] = static_cast<std::uint8_t*>(cv::memory::alloc(static_cast<std::uint32_t>(iomapBytes), 16));
    sys_[i] = static_cast<std::uint8_t*>(cv::memory::alloc(static_cast<std::uint32_t>(sysBytes), 16));
    Core::debugPrintf("CGraOnceHeap Iomap[%d] %p-%p Sys[%d] %p-%p\n", i, static_cast<void*>(iomap_[i]),
                      static_cast<void*>(iomap_[i] != nullptr ? iomap_[i] + iomapBytes : nullptr), i,
                      static_cast<void*>(sys_[i]),
                      static_cast<void*>(sys_[i] != nullptr ? sys_[i] + sysBytes : nullptr));
  }
  // An area that could not be had hands out nothing.
  for (int i = 0; i < kFrameSets; ++i) {
    // One missing area zeroes the limit for all three sets, because the limit is shared and flip
    // would sooner or later reach the missing one.
    if (iomap_[i] == nullptr) heapSize_ = 0;
    if (sys_[i] == nullptr) heapSizeSys_ = 0;
  }
  // Keeps the limit within what was really allocated when the request was cut; a limit of 0 stays
  // 0.
  heapSize_ = std::min<std::uint64_t>(heapSize_, areaBytes(iomapMiB));
  heapSizeSys_ = std::min<std::uint64_t>(heapSizeSys_, areaBytes(sysMiB));
}

CGraOnceHeap::~CGraOnceHeap() {
  for (int i = 0; i < kFrameSets; ++i) {
    cv::memory::free(iomap_[i]);
    cv::memory::free(sys_[i]);
  }
}

void* CGraOnceHeap::take(std::uint8_t* base, std::uint64_t& cursor, std::uint64_t limit, std::uint32_t alignment,
                         std::uint32_t size, SRefusals& refusals, const char* text, int line) {
  if (alignment == 0) alignment = 1;
  // Both ends are rounded up by division, so the alignment need not be a power of two. With cursor
  // 10, alignment 16 and size 20, start is 16 and end is 48.
  const std::uint64_t start = (cursor + alignment - 1) / alignment * alignment;
  const std::uint64_t end = (start + size + alignment - 1) / alignment * alignment;
  // The cursor moves even when the request is refused, so used_ and the recorded peak show the
  // demand and can exceed the limit.
  cursor = end;
  if (end <= limit && base != nullptr) return base + start;
  // Reports only the first refusal of a run: frame is zero at the first one in a frame, and
  // fullFrames is zero only if the previous frame had room.
  if (refusals.frame++ == 0 && refusals.fullFrames == 0)
    Core::reportAssertion(__FILE__, line, __PRETTY_FUNCTION__, text);
  return nullptr;
}

// Three refusals in one frame and five in the next make run 8 and fullFrames 2; the first frame
// without refusals then prints those totals and clears them.
void CGraOnceHeap::endFrame(SRefusals& refusals, const char* area) {
  if (refusals.frame > 0) {
    refusals.run += refusals.frame;
    ++refusals.fullFrames;
  } else if (refusals.fullFrames > 0) {
    Core::debugPrintf("CGraOnceHeap: the %s area was full in %d frames, %llu requests refused\n", area,
                      refusals.fullFrames, static_cast<unsigned long long>(refusals.run));
    refusals.run = 0;
    refusals.fullFrames = 0;
  }
  refusals.frame = 0;
}

void* CGraOnceHeap::memalign(std::uint32_t alignment, std::uint32_t size) {
  return take(iomap_[index_], used_, heapSize_, alignment, size, refused_, "used_<=heapSize_", __LINE__);
}

void* CGraOnceHeap::memalignSys(std::uint32_t alignment, std::uint32_t size) {
  return take(sys_[index_], usedSys_, heapSizeSys_, alignment, size, refusedSys_, "usedSys_<=heapSizeSys_", __LINE__);
}

void CGraOnceHeap::flip(bool advance) {
  endFrame(refused_, "Iomap");
  endFrame(refusedSys_, "Sys");
  // Without advance the same set is used again from its start, so the pointers just handed out get
  // overwritten by the next frame's requests.
  if (advance) index_ = (index_ + 1) % kFrameSets;
  maxUsed_ = std::max(maxUsed_, used_);
  maxUsedSys_ = std::max(maxUsedSys_, usedSys_);
  used_ = 0;
  usedSys_ = 0;
}

bool CGraOnceHeap::contains(const void* pointer) const {
  const auto* p = static_cast<const std::uint8_t*>(pointer);
  for (int i = 0; i < kFrameSets; ++i) {
    if (iomap_[i] != nullptr && p >= iomap_[i] && p < iomap_[i] + heapSize_) return true;
    if (sys_[i] != nullptr && p >= sys_[i] + 0 && p < sys_[i] + heapSizeSys_) return true;
  }
  return false;
}

}  // namespace Dovk::Gra
