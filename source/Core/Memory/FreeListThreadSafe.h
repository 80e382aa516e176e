#pragma once
// A pool of fixed-size nodes for objects that may be freed on another thread. Nodes come in
// blocks of 256; blocks are never returned. A node has a 32-bit index in its pool (block number
// x 256 + slot), which lets records that must stay small refer to a node.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "source/Core/Thread.h"

namespace Dovk::Core::Memory {

template <std::size_t NodeSize>
class FreeListThreadSafe {
  static_assert(NodeSize >= sizeof(void*) && NodeSize % alignof(std::max_align_t) == 0);

 public:
  static constexpr std::uint32_t kNodesPerBlock = 256;
  static constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

  FreeListThreadSafe() : mutex_("FreeListThreadSafe_Mutex") {
    initBlock(first_);
    blocks_.push_back(&first_);
  }
  ~FreeListThreadSafe() {
    for (std::size_t i = 1; i < blocks_.size(); ++i) delete blocks_[i];
  }
  FreeListThreadSafe(const FreeListThreadSafe&) = delete;
  FreeListThreadSafe& operator=(const FreeListThreadSafe&) = delete;

  void* alloc() {
    CMutexLock lock(&mutex_);
    Block* block = nullptr;
    for (Block* candidate : blocks_) {
      if (candidate->freeHead != nullptr) {
        block = candidate;
        break;
      }
    }
    if (block == nullptr) {
      block = new Block;
      initBlock(*block);
      blocks_.back()->next = block;
      blocks_.push_back(block);
    }
    void* node = block->freeHead;
    std::memcpy(&block->freeHead, node, sizeof(void*));
    ++block->used;
    return node;
  }

  // A node that lies in no block of this pool is left alone.
  void free(void* node) {
    if (node == nullptr) return;
    CMutexLock lock(&mutex_);
    for (Block* block : blocks_) {
      if (contains(*block, node)) {
        std::memcpy(node, &block->freeHead, sizeof(void*));
        block->freeHead = node;
        --block->used;
        return;
      }
    }
  }

  std::uint32_t indexOf(const void* node) {
    CMutexLock lock(&mutex_);
    for (std::size_t b = 0; b < blocks_.size(); ++b) {
      if (contains(*blocks_[b], node)) {
        const auto offset = static_cast<std::size_t>(static_cast<const std::uint8_t*>(node) - blocks_[b]->nodes);
        if (offset % NodeSize != 0) return kNoIndex;
        return static_cast<std::uint32_t>(b * kNodesPerBlock + offset / NodeSize);
      }
    }
    return kNoIndex;
  }

  void* nodeAt(std::uint32_t index) {
    CMutexLock lock(&mutex_);
    const std::size_t block = index / kNodesPerBlock;
    if (index == kNoIndex || block >= blocks_.size()) return nullptr;
    return blocks_[block]->nodes + static_cast<std::size_t>(index % kNodesPerBlock) * NodeSize;
  }

  std::size_t blockCount() {
    CMutexLock lock(&mutex_);
    return blocks_.size();
  }
  std::uint32_t usedInBlock(std::size_t block) {
    CMutexLock lock(&mutex_);
    return block < blocks_.size() ? blocks_[block]->used : 0;
  }
  bool noLock() const { return mutex_.noLock(); }

 private:
  struct Block {
    alignas(std::max_align_t) std::uint8_t nodes[kNodesPerBlock * NodeSize];
    std::uint32_t used = 0;
    void* freeHead = nullptr;
    Block* next = nullptr;
  };

  static void initBlock(Block& block) {
    // Thread the nodes in address order: the lowest node is handed out first.
    block.freeHead = block.nodes;
    for (std::uint32_t i = 0; i < kNodesPerBlock; ++i) {
      void* next = i + 1 < kNodesPerBlock ? block.nodes + (i + 1) * NodeSize : nullptr;
      std::memcpy(block.nodes + i * NodeSize, &next, sizeof(void*));
    }
    block.used = 0;
    block.next = nullptr;
  }
  static bool contains(const Block& block, const void* node) {
    const auto* p = static_cast<const std::uint8_t*>(node);
    return p >= block.nodes && p < block.nodes + sizeof block.nodes;
  }

  Block first_;
  std::vector<Block*> blocks_;
  CMutex mutex_;
};

// The pool of small nodes shared by the heap nodes and the renderer's deferred holds.
using SmallNodePool = FreeListThreadSafe<32>;
SmallNodePool& smallNodePool();

}  // namespace Dovk::Core::Memory
