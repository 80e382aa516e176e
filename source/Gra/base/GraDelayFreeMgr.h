#pragma once
// Blocks of the engine allocator freed three frames after they were handed over, when the
// device can no longer be reading them. Main thread only.
#include <cstdint>

namespace Dovk::Gra {

class CGraDelayFreeMgr {
 public:
  static constexpr int kSlots = 3;
  static constexpr int kEntries = 4096;
  static CGraDelayFreeMgr* s_singleton;
  static void create();
  static void release();

  // A null block is ignored. A full slot frees the block at once (with an assertion report)
  // rather than drop it.
  void add(void* block);
  // Moves to the next slot and frees what it holds.
  void step();

  std::uint16_t count(int slot) const { return counts_[slot]; }
  std::uint16_t currentSlot() const { return current_; }

 private:
  void* blocks_[kSlots][kEntries] = {};
  std::uint8_t kinds_[kSlots][kEntries] = {};
  std::uint16_t counts_[kSlots] = {};
  std::uint16_t current_ = 0;
};

}  // namespace Dovk::Gra
