#pragma once
// A best-fit heap over a memory range given by its owner. Free blocks form a list in rising
// address order starting at m_freeTop, which always describes the lowest free block (its size may
// be 0). Blocks are cut from the end of the chosen free block; neighbouring free blocks merge.
// Every operation holds the heap's mutex; node traffic then also holds the node pool's mutex.
#include <cstdint>

#include "source/Core/Thread.h"

namespace Dovk::Core::Memory {

struct CLinkBlockHeapHeader {
  static constexpr std::uint32_t ID_MLC = 204;   // block in use
  static constexpr std::uint32_t ID_FREE = 238;  // free block
  void* p;
  std::uint32_t size;
  std::uint32_t id;
  // Free block: the next free block up. Block in use: the next block in use of the same heap.
  CLinkBlockHeapHeader* next;
  // For a block in use, where the address handed out for it lies past p: a pointer freed again
  // after its node went to another block is told apart by it.
  std::uint32_t handedOutOffset;
  // For a block in use, the pool index of the previous block in use (none for the first), so that
  // a heap set up again or destroyed can give back the nodes of blocks still in use.
  std::uint32_t previousInUse;
};

struct SHeapInfo {
  std::uint64_t lowestLargestFree;
  std::uint64_t lowestFreeTotal;
  std::uint64_t highestFreeBlocks;
  std::uint64_t largestFree;
  std::uint64_t freeTotal;
  std::uint64_t freeBlocks;
};

class CLinkBlockHeap {
 public:
  CLinkBlockHeap();
  ~CLinkBlockHeap();
  CLinkBlockHeap(const CLinkBlockHeap&) = delete;
  CLinkBlockHeap& operator=(const CLinkBlockHeap&) = delete;

  // The whole range becomes one free block. The range is narrowed to 4-byte bounds, so that the
  // 4 bytes before every block handed out stay inside that block.
  void init(void* top, std::uint32_t size);
  void* alloc(std::uint32_t size, std::uint32_t alignment);
  void free(void* pointer);
  bool getInfo(SHeapInfo& out);
  bool contains(const void* pointer) const;

  std::int32_t blocksInUse() const { return m_blocksInUse; }
  std::uint64_t bytesInUse() const { return m_bytesInUse; }
  const CLinkBlockHeapHeader& freeTop() const { return m_freeTop; }

 private:
  void absorbNext(CLinkBlockHeapHeader* block);
  void unlinkInUse(CLinkBlockHeapHeader* node);
  // Gives every node back to the pool: those of the free list and those of blocks still in use.
  void dropNodes();

  CLinkBlockHeapHeader m_freeTop{};
  CLinkBlockHeapHeader* m_inUse = nullptr;  // blocks in use, newest first
  std::uint8_t* m_pTop = nullptr;
  std::uint8_t* m_pEnd = nullptr;
  std::int32_t m_blocksInUse = 0;
  std::uint64_t m_lowestFreeTotal = 4294967295u;
  std::uint64_t m_highestFreeBlocks = 0;
  std::uint64_t m_lowestLargestFree = 4294967295u;
  std::uint64_t m_bytesInUse = 0;
  CMutex m_mutex;
};

}  // namespace Dovk::Core::Memory
