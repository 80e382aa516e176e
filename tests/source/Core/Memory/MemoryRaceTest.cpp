/*
 * Runs the block heap and the asynchronous memory worker from four threads at once. Both tests
 * join their threads before looking at the result, so the final checks see a state that no
 * requester still changes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "source/Core/Memory/AsyncMemory.h"
#include "source/Core/Memory/FreeListThreadSafe.h"
#include "source/Core/Memory/LinkBlockHeap.h"

namespace {

TEST(MemoryRace, HeapAndNodePoolSurviveConcurrentAllocAndFree) {
  alignas(16) static std::uint8_t memory[1 << 20];
  Dovk::Core::Memory::CLinkBlockHeap heap;
  heap.init(memory, sizeof memory);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&heap, t] {
      std::vector<void*> blocks;
      for (int round = 0; round < 2000; ++round) {
        // Sizes run from 16 to 215 bytes: round 0 of thread 0 asks for 16, round 28 of thread 3
        // for 16 + 199. The memset below writes 16 bytes, which fits even the smallest.
        void* block = heap.alloc(static_cast<std::uint32_t>(16 + (round * 7 + t) % 200), 16);
        if (block != nullptr) {
          std::memset(block, t, 16);
          blocks.push_back(block);
        }
        // Each thread keeps about 20 blocks and frees its oldest first, so frees and merges happen
        // among blocks of other threads.
        if (blocks.size() > 20) {
          heap.free(blocks.front());
          blocks.erase(blocks.begin());
        }
      }
      for (void* block : blocks) heap.free(block);
    });
  }
  for (auto& thread : threads) thread.join();
  Dovk::Core::Memory::SHeapInfo info{};
  heap.getInfo(info);
  // One free block of the full size means that every block came back and all neighbours merged.
  EXPECT_EQ(info.freeBlocks, 1u);
  EXPECT_EQ(info.freeTotal, sizeof memory);
  EXPECT_EQ(heap.blocksInUse(), 0);
}

TEST(MemoryRace, AsyncWorkerAndRequestersShareTheListSafely) {
  using Dovk::Core::Memory::CAsyncMemory;
  CAsyncMemory::create();
  std::vector<std::vector<std::uint8_t>> targets(4, std::vector<std::uint8_t>(256));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread fills only its own target, with a value from 1 to 4 that differs from the
        // initial zeros.
        CAsyncMemory::s_singleton->requestFill(targets[t].data(), static_cast<std::uint8_t>(t + 1), 256, true);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  CAsyncMemory::s_singleton->waitAll();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(targets[t][255], t + 1);
  CAsyncMemory::release();
}

}  // namespace
