/*
 * Keeps blocks in a ring of slots so that a stored block is freed on the kSlots-th step after its
 * add: add fills the current slot, and step moves on to the next and empties what was left there a
 * round ago.
 */
#include "source/Gra/base/GraDelayFreeMgr.h"

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Singleton.h"

namespace Dovk::Gra {

CGraDelayFreeMgr* CGraDelayFreeMgr::s_singleton = nullptr;

void CGraDelayFreeMgr::create() { Core::createSingleton(s_singleton, "CGraDelayFreeMgr", DOVK_HERE); }

// Blocks still waiting are freed with the manager.
void CGraDelayFreeMgr::release() {
  if (s_singleton != nullptr) {
    // One full round of steps reaches every slot, the current one last.
    for (int i = 0; i < kSlots; ++i) s_singleton->step();
  }
  Core::releaseSingleton(s_singleton, "CGraDelayFreeMgr", DOVK_HERE);
}

void CGraDelayFreeMgr::add(void* block) {
  if (block == nullptr) return;
  std::uint16_t& count = counts_[current_];
  if (count >= kEntries) {
    DOVK_ASSERT(count < kEntries);
    cv::memory::free(block);
    return;
  }
  blocks_[current_][count] = block;
  kinds_[current_][count] = 2;
  ++count;
}

void CGraDelayFreeMgr::step() {
  current_ = static_cast<std::uint16_t>((current_ + 1) % kSlots);
  for (int i = 0; i < counts_[current_]; ++i) {
    if (kinds_[current_][i] <= 2) cv::memory::free(blocks_[current_][i]);
    blocks_[current_][i] = nullptr;
  }
  counts_[current_] = 0;
}

}  // namespace Dovk::Gra
