/*
 * Drops the target's references on its shared memory blocks at destruction; the last one out frees
 * block and holder.
 */
#include "source/Gra/Renderer/GraRenderTargetBase.h"

#include "source/Core/Memory/Corvel/cvMemory.h"

namespace Dovk::Gra::Renderer {

CGraRenderTargetBase::~CGraRenderTargetBase() {
  for (SMemoryHolder*& holder : holders_) {
    if (holder == nullptr) continue;
    if (--holder->count <= 0) {
      cv::memory::free(holder->block);
      delete holder;
    }
    holder = nullptr;
  }
}

}  // namespace Dovk::Gra::Renderer
