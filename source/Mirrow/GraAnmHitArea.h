#pragma once
// Hit areas of players: nodes of 128 bytes from one pool of 2048 shared by every player. A node
// belongs to the pool's free list or to exactly one player's list. The pool is guarded by its own
// mutex: the workers take and give back nodes in parallel during calcEnd; nothing else is locked
// while it is held.
#include <cstdint>

namespace Dovk::Mirrow {

class CGraAnmHitArea {
 public:
  static constexpr std::uint32_t kPoolSize = 2048;
  // Creates the pool and links every node into the free list (module start).
  static void initPool();
  // Drops the pool (module end); nodes still on players' lists must not be used afterwards.
  static void termPool();
  // A cleared node, or null with the assertion "p!=NULL" when the pool is empty.
  static CGraAnmHitArea* popHitArea();
  // Gives a node back at the head of the free list; null is ignored.
  static void pushHitArea(CGraAnmHitArea* node);
  // Gives back a whole chain linked by next (null: nothing), under one lock.
  static void pushHitAreas(CGraAnmHitArea* first);
  // Nodes on the free list now, and nodes taken since module start.
  static std::uint32_t freeCount();
  static std::uint64_t popCount();

  CGraAnmHitArea* prev;
  CGraAnmHitArea* next;
  std::uint8_t reserved[16];
  // Corners relative to the player's root: top-left, top-right, bottom-left, bottom-right.
  float corners[4][2];
  std::uint8_t bit;
  std::uint8_t type;   // 2 circle (corner 0 is the centre offset, width = height = radius), else box
  std::uint16_t mask;  // anchor only: bit b set when a node of hit bit b < 16 is on the list
  std::uint8_t rest[128 - 16 - 16 - 32 - 4];

  float x() const { return corners[0][0]; }
  float y() const { return corners[0][1]; }
  float width() const { return corners[1][0] - corners[0][0]; }
  float height() const { return corners[2][1] - corners[0][1]; }
};
static_assert(sizeof(CGraAnmHitArea) == 128);

}  // namespace Dovk::Mirrow
