#pragma once
// The memory the Lua states of one script are given, as the library's allocator asks for it.
// Small blocks come from the C library as they are asked for. A large block (kLargeBytes or more:
// a long text, the array of a large table) is given room up to the next step of an eighth of its
// power of two, and when the library frees it, it is kept for the next block of the same room
// (the few last ones, up to kSpareBytes, and no more than its owner leaves room for: keepAtMost).
// A text grown piece by piece makes a new, slightly longer block at each step and frees the one
// before: kept blocks serve the next steps, instead of the system mapping fresh pages for every
// step (which the address checker's allocator does for every large block, at many times the time
// of the copy itself). What the blocks hold is the library's business; their room past what it
// asked for is never read.
//
// Main thread only, as the states are. No allocation of the host's own happens here: the allocator
// runs inside the library, where a C++ exception must not be thrown.
#include <array>
#include <cstddef>

namespace Tavrin {

class clsScriptBlocks {
 public:
  static constexpr std::size_t kLargeBytes = std::size_t{4} << 10;
  static constexpr std::size_t kSpareBytes = std::size_t{32} << 20;
  static constexpr std::size_t kMostSpares = 32;

  clsScriptBlocks() = default;
  ~clsScriptBlocks();
  clsScriptBlocks(const clsScriptBlocks&) = delete;
  clsScriptBlocks& operator=(const clsScriptBlocks&) = delete;

  // As the library's allocator: block (null for a new one) of held bytes made size bytes, its
  // first bytes up to the smaller of the two kept; a size of 0 frees it and gives null. Null also
  // when the system has no memory for it, the block then staying as it was.
  void* resize(void* block, std::size_t held, std::size_t size);

  // Gives the kept blocks back to the system.
  void release();
  // Gives the oldest kept blocks back to the system until those kept hold at most `most` bytes: the
  // owner keeps what the states hold and what is kept for them within one bound.
  void keepAtMost(std::size_t most);

  // The room a large block of size bytes is given.
  static std::size_t roomFor(std::size_t size);
  // The blocks kept for reuse, and their bytes.
  std::size_t spareCount() const { return spareCount_; }
  std::size_t spareBytes() const { return spareBytes_; }

 private:
  struct stcSpare {
    void* start = nullptr;
    std::size_t room = 0;
  };
  // A large block of that room: a kept one, else a new one; null when there is no memory.
  void* takeLarge(std::size_t room);
  // Keeps a large block for reuse, the oldest kept one going when there is no place for it.
  void keepLarge(void* block);
  // Gives the count oldest kept blocks back to the system.
  void dropOldest(std::size_t count);

  std::array<stcSpare, kMostSpares> spares_{};
  std::size_t spareCount_ = 0;
  std::size_t spareBytes_ = 0;
};

}  // namespace Tavrin
