#include "source/Gra/base/GraMemMgr.h"

#include <cstdlib>

#include "source/Core/Memory/AsyncMemory.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Singleton.h"

namespace Dovk::Gra {

CGraMemMgr* CGraMemMgr::s_singleton = nullptr;

void CGraMemMgr::create(std::uint32_t gpuLocalUnits, std::uint32_t gpuIoMapUnits) {
  Core::createSingleton(s_singleton, "CGraMemMgr", DOVK_HERE, gpuLocalUnits, gpuIoMapUnits);
}

void CGraMemMgr::release() { Core::releaseSingleton(s_singleton, "CGraMemMgr", DOVK_HERE); }

CGraMemMgr::CGraMemMgr(std::uint32_t gpuLocalUnits, std::uint32_t gpuIoMapUnits) {
  const std::uint64_t units[2] = {gpuLocalUnits, gpuIoMapUnits};
  for (int i = 0; i < 2; ++i) {
    // A heap's range is addressed with 32-bit sizes; larger requests are cut to what fits.
    std::uint64_t size = units[i] * kUnitBytes;
    if (size > 0xFFFFFFF0u) size = 0xFFFFFFF0u;
    // The range is only reserved: the pages stay untouched until something is placed there.
    bases_[i] = size != 0 ? std::malloc(size) : nullptr;
    sizes_[i] = bases_[i] != nullptr ? size : 0;
    if (bases_[i] != nullptr) heaps_[i].init(bases_[i], static_cast<std::uint32_t>(size));
  }
  if (Core::Memory::CAsyncMemory::s_singleton != nullptr) {
    Core::Memory::CAsyncMemory::s_singleton->setFreeFunction(freeHook);
  }
}

// The free hook stays installed: after the release it frees with the engine allocator alone.
CGraMemMgr::~CGraMemMgr() {
  for (void*& base : bases_) {
    std::free(base);
    base = nullptr;
  }
}

void CGraMemMgr::freeHook(void* block) {
  if (s_singleton != nullptr && !s_singleton->heaps_[0].contains(block)) s_singleton->heaps_[1].contains(block);
  cv::memory::free(block);
}

}  // namespace Dovk::Gra
