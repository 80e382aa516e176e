/*
 * Serves the Lua allocator through resize, which leaves small blocks to the C library and passes
 * large ones through takeLarge and keepLarge. Spares lie oldest first in one array, so eviction
 * cuts from the front and reuse searches from the back. spareBytes_ stays the sum of the rooms
 * kept. The held size decides how a block is freed, so it must be the size last asked for.
 */
#include "game/script/ScriptBlocks.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>

namespace Tavrin {

namespace {

// A large block starts with its room, in a header that keeps the library's part aligned as the C
// library aligns its blocks.
constexpr std::size_t kLargeHeaderBytes = 16;

std::size_t& roomOfLarge(void* block) {
  return *reinterpret_cast<std::size_t*>(static_cast<unsigned char*>(block) - kLargeHeaderBytes);
}

void freeLarge(void* block) { std::free(static_cast<unsigned char*>(block) - kLargeHeaderBytes); }

}  // namespace

clsScriptBlocks::~clsScriptBlocks() { release(); }

void clsScriptBlocks::release() { dropOldest(spareCount_); }

void clsScriptBlocks::keepAtMost(std::size_t most) {
  std::size_t count = 0;
  // Ends at the latest when count reaches spareCount_, as the rooms add up to spareBytes_.
  for (std::size_t bytes = spareBytes_; bytes > most; ++count) bytes -= spares_[count].room;
  dropOldest(count);
}

void clsScriptBlocks::dropOldest(std::size_t count) {
  if (count == 0) return;
  for (std::size_t i = 0; i < count; ++i) {
    freeLarge(spares_[i].start);
    spareBytes_ -= spares_[i].room;
  }
  std::copy(spares_.begin() + static_cast<std::ptrdiff_t>(count),
            spares_.begin() + static_cast<std::ptrdiff_t>(spareCount_), spares_.begin());
  spareCount_ -= count;
}

std::size_t clsScriptBlocks::roomFor(std::size_t size) {
  // For 5000 bytes bit_floor gives 4096 and the step is 512, so the room is 5120; the minimum of 1
  // avoids dividing by zero for sizes under 8.
  const std::size_t step = std::max<std::size_t>(std::bit_floor(size) / 8, 1);
  return (size + step - 1) / step * step;
}

void* clsScriptBlocks::takeLarge(std::size_t room) {
  // The newest kept block of that room: it is the likeliest to be in the processor's caches.
  for (std::size_t i = spareCount_; i-- > 0;) {
    if (spares_[i].room != room) continue;
    void* block = spares_[i].start;
    std::copy(spares_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
              spares_.begin() + static_cast<std::ptrdiff_t>(spareCount_),
              spares_.begin() + static_cast<std::ptrdiff_t>(i));
    --spareCount_;
    spareBytes_ -= room;
    return block;
  }
  auto* start = static_cast<unsigned char*>(std::malloc(kLargeHeaderBytes + room));
  if (start == nullptr) return nullptr;
  void* block = start + kLargeHeaderBytes;
  roomOfLarge(block) = room;
  return block;
}

void clsScriptBlocks::keepLarge(void* block) {
  const std::size_t room = roomOfLarge(block);
  if (room > kSpareBytes) {
    freeLarge(block);
    return;
  }
  if (spareCount_ == kMostSpares) dropOldest(1);
  // The size check above keeps this subtraction from wrapping around.
  keepAtMost(kSpareBytes - room);
  spares_[spareCount_++] = {block, room};
  spareBytes_ += room;
}

void* clsScriptBlocks::resize(void* block, std::size_t held, std::size_t size) {
  // For a new block Lua may pass a type tag in held instead of a size, so null is ruled out first.
  const bool wasLarge = block != nullptr && held >= kLargeBytes;
  if (size == 0) {
    if (wasLarge) {
      keepLarge(block);
    } else {
      std::free(block);
    }
    return nullptr;
  }
  const bool large = size >= kLargeBytes;
  if (!wasLarge && !large) return std::realloc(block, size);
  // Within the room of its step a large block stays where it is, grown or shrunk.
  if (wasLarge && large && roomFor(size) == roomOfLarge(block)) return block;
  // The old block is given up only once the new one is had, so a failed allocation leaves it
  // untouched.
  void* moved = large ? takeLarge(roomFor(size)) : std::malloc(size);
  if (moved == nullptr) return nullptr;
  if (block != nullptr) {
    std::memcpy(moved, block, std::min(held, size));
    if (wasLarge) {
      keepLarge(block);
    } else {
      std::free(block);
    }
  }
  return moved;
}

}  // namespace Tavrin
