/*
 * Tests the memory layers from the bottom up: the aligned allocator with a header before each
 * block, the pool of fixed-size nodes, the heap that cuts blocks from a given range and keeps its
 * records in such nodes, the heap reports and the asynchronous fill and copy worker. The node pool
 * is shared between heaps, so the tests compare its use before and after instead of expecting
 * fixed counts. Switches that force failures or page allocation also reach beyond one object, so
 * each is turned off again right after the call it is meant for.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/kernel/Sync.h"
#include "source/Core/Memory/AsyncMemory.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Memory/FreeListThreadSafe.h"
#include "source/Core/Memory/HeapInfo.h"
#include "source/Core/Memory/LinkBlockHeap.h"
#include "tests/support/TestSupport.h"

namespace {

using Dovk::Core::Memory::CLinkBlockHeap;
using Dovk::Core::Memory::SHeapInfo;

TEST(CvMemory, BlocksAreAlignedWithTheHeaderBeforeThem) {
  for (std::uint32_t alignment : {4u, 16u, 64u, 256u}) {
    void* block = cv::memory::alloc(100, alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u);
    cv::memory::BlockHeader header;
    // The header ends exactly where the block begins, so stepping back by its size finds it. It is
    // copied out rather than read in place.
    std::memcpy(&header, static_cast<std::uint8_t*>(block) - sizeof header, sizeof header);
    EXPECT_EQ(header.length, 100);
    EXPECT_EQ(header.alignment, static_cast<std::int32_t>(alignment));
    EXPECT_GE(header.rawOffset, 16u);
    EXPECT_EQ(header.mapped, 0);
    std::memset(block, 0xAB, 100);
    cv::memory::free(block);
  }
  cv::memory::free(nullptr);
}

TEST(CvMemory, FailedAllocationReportsAndGivesNull) {
  testsupport::DebugCapture capture;
  cv::memory::failAllocationsForTesting(true);
  void* block = cv::memory::alloc(16, 16);
  cv::memory::failAllocationsForTesting(false);
  EXPECT_EQ(block, nullptr);
}

// True while the page holding the address is mapped into the process.
bool pageIsMapped(const void* address) {
  const auto pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  // mincore accepts only the start of a page, so the address is rounded down: with pages of 4096
  // bytes, 0x12345 becomes 0x12000.
  auto* page = reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(address) & ~(pageSize - 1));
  unsigned char resident = 0;
  // ENOMEM is how mincore says that the page is not mapped. Any other failure counts as mapped.
  return mincore(page, 1, &resident) == 0 || errno != ENOMEM;
}

TEST(CvMemory, PageAllocatorBlocksAreGivenBackWhole) {
  // From 2 GiB on the length no longer fits the header's signed field.
  for (std::uint32_t length : {100u, 0x80000000u}) {
    SCOPED_TRACE(length);
    cv::memory::usePageAllocatorForTesting(true);
    void* block = cv::memory::alloc(length, 16);
    // The switch is off again before free runs, so free cannot learn from it where the block came
    // from. The header's mapped field, 1 here and 0 for ordinary blocks, records that.
    cv::memory::usePageAllocatorForTesting(false);
    ASSERT_NE(block, nullptr);
    cv::memory::BlockHeader header;
    std::memcpy(&header, static_cast<std::uint8_t*>(block) - sizeof header, sizeof header);
    EXPECT_EQ(header.mapped, 1);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % 16, 0u);
    // Touches a single byte, so the 2 GiB case does not need that much physical memory.
    static_cast<std::uint8_t*>(block)[0] = 1;
    ASSERT_TRUE(pageIsMapped(block));
    cv::memory::free(block);
    // Checked directly after free, before another mapping could take over the address.
    EXPECT_FALSE(pageIsMapped(block));
  }
}

// Nodes are numbered across blocks of 256, so number 256 is the first node of the second block. A
// freed node is the next one handed out, which is why the same pointer comes back.
TEST(FreeListThreadSafe, TheTwoHundredFiftySeventhNodeComesFromASecondBlock) {
  Dovk::Core::Memory::FreeListThreadSafe<32> pool;
  std::vector<void*> nodes;
  for (int i = 0; i < 256; ++i) nodes.push_back(pool.alloc());
  EXPECT_EQ(pool.blockCount(), 1u);
  EXPECT_EQ(pool.usedInBlock(0), 256u);
  void* extra = pool.alloc();
  EXPECT_EQ(pool.blockCount(), 2u);
  EXPECT_EQ(pool.indexOf(extra), 256u);
  pool.free(extra);
  EXPECT_EQ(pool.usedInBlock(1), 0u);
  EXPECT_EQ(pool.alloc(), extra);
  EXPECT_EQ(pool.nodeAt(256), extra);
  EXPECT_EQ(pool.indexOf(nodes[3]), 3u);
  int outside = 0;
  pool.free(&outside);  // not a node of this pool: left alone
  EXPECT_EQ(pool.usedInBlock(0), 256u);
}

TEST(FreeListThreadSafe, WorksWithoutLockWhenItsMutexCouldNotBeMade) {
  // Creation fails only while the pool is built; the pool then notes that it has no lock and must
  // go on handing out and reusing nodes.
  platform::failObjectCreationForTesting(true);
  Dovk::Core::Memory::FreeListThreadSafe<32> pool;
  platform::failObjectCreationForTesting(false);
  EXPECT_TRUE(pool.noLock());
  void* node = pool.alloc();
  EXPECT_NE(node, nullptr);
  pool.free(node);
  EXPECT_EQ(pool.alloc(), node);
}

// A heap over 1000 bytes, small enough to work out each expected number by hand. The memory is
// declared before the heap, so it still exists when the heap is destroyed.
struct HeapFixture : testing::Test {
  alignas(16) std::uint8_t memory[1000];
  CLinkBlockHeap heap;
  HeapFixture() { heap.init(memory, sizeof memory); }
  std::uint8_t* end() { return memory + sizeof memory; }
  // Not a pure query: getInfo also updates the lowest and highest values seen, so the moments at
  // which a test calls this affect what later calls report.
  SHeapInfo info() {
    SHeapInfo out{};
    heap.getInfo(out);
    return out;
  }
};

TEST_F(HeapFixture, FreshHeapReportsOneFreeBlockOfTheWholeRange) {
  const SHeapInfo i = info();
  EXPECT_EQ(i.freeBlocks, 1u);
  EXPECT_EQ(i.freeTotal, 1000u);
  EXPECT_EQ(i.largestFree, 1000u);
  EXPECT_EQ(i.lowestFreeTotal, 1000u);
  EXPECT_EQ(i.lowestLargestFree, 1000u);
  EXPECT_EQ(i.highestFreeBlocks, 1u);
}

// The 10 bytes are rounded up to 12 and 4 more hold the block's index, so 16 bytes leave the top
// end: the block starts 12 bytes before it and 1000 - 16 = 984 stay free.
TEST_F(HeapFixture, SmallBlockIsCutFromTheTopEnd) {
  void* block = heap.alloc(10, 4);
  EXPECT_EQ(block, end() - 12);
  EXPECT_TRUE(heap.contains(block));
  EXPECT_EQ(heap.freeTop().size, 984u);
  EXPECT_EQ(heap.blocksInUse(), 1);
  EXPECT_EQ(heap.bytesInUse(), 16u);
}

TEST_F(HeapFixture, AlignedBlocksAreAlignedAndKeepTheirIndexInside) {
  void* a = heap.alloc(10, 4);
  void* b = heap.alloc(100, 64);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b) % 64, 0u);
  // Blocks are handed out from the top down, so the later one has to end before the earlier one
  // begins.
  EXPECT_LE(static_cast<std::uint8_t*>(b) + 100, static_cast<std::uint8_t*>(a));
  std::memset(b, 0xCD, 100);  // writing the whole block leaves the heap sound
  heap.free(b);
  heap.free(a);
  EXPECT_EQ(info().freeBlocks, 1u);
  EXPECT_EQ(info().freeTotal, 1000u);
}

// Freeing the lower block first joins it to the free rest below, and the upper one follows.
// Freeing the upper one first leaves a hole, and the lower one then has to merge on both sides.
// The second pass also needs the first to have restored the heap.
TEST_F(HeapFixture, FreeingInEitherOrderMergesBackToOneBlock) {
  for (bool lowerFirst : {true, false}) {
    void* upper = heap.alloc(100, 4);
    void* lower = heap.alloc(100, 4);
    ASSERT_LT(lower, upper);
    heap.free(lowerFirst ? lower : upper);
    heap.free(lowerFirst ? upper : lower);
    const SHeapInfo i = info();
    EXPECT_EQ(i.freeBlocks, 1u) << lowerFirst;
    EXPECT_EQ(i.freeTotal, 1000u) << lowerFirst;
    EXPECT_EQ(heap.blocksInUse(), 0);
    EXPECT_EQ(heap.bytesInUse(), 0u);
  }
}

TEST_F(HeapFixture, MiddleFreeMakesAHoleThatBestFitUsesAndNeighboursMerge) {
  void* a = heap.alloc(96, 4);  // 100-byte blocks from the top down
  void* b = heap.alloc(96, 4);
  void* c = heap.alloc(96, 4);
  heap.free(b);
  SHeapInfo i = info();
  // The three blocks fill 700 to 1000, so freeing the middle one leaves a hole of 100 beside the
  // 700 bytes at the bottom.
  EXPECT_EQ(i.freeBlocks, 2u);
  EXPECT_EQ(i.freeTotal, 800u);
  EXPECT_EQ(i.largestFree, 700u);
  // A block that fits the hole goes there, not into the larger free block.
  void* d = heap.alloc(60, 4);
  EXPECT_GT(d, c);
  EXPECT_LT(d, a);
  heap.free(d);
  heap.free(a);
  heap.free(c);
  i = info();
  EXPECT_EQ(i.freeBlocks, 1u);
  EXPECT_EQ(i.freeTotal, 1000u);
  // Only 700 bytes were free with all three blocks taken, and 736 with d in the hole, but nothing
  // called getInfo at those moments, so 800 remains the lowest.
  EXPECT_EQ(i.lowestFreeTotal, 800u);  // the low-water marks only move when getInfo looks
  EXPECT_EQ(i.lowestLargestFree, 700u);
  EXPECT_EQ(i.highestFreeBlocks, 2u);
}

// Adds up the nodes in use over all blocks of the shared pool. Other heaps may hold nodes too, so
// only differences between two calls mean something.
std::uint64_t smallNodesInUse() {
  auto& pool = Dovk::Core::Memory::smallNodePool();
  std::uint64_t used = 0;
  for (std::size_t b = 0; b < pool.blockCount(); ++b) used += pool.usedInBlock(b);
  return used;
}

TEST_F(HeapFixture, SettingUpAgainGivesEveryOldNodeBack) {
  // Three holes between four blocks: three free-list nodes besides the one inside the heap, and
  // three nodes of blocks still in use.
  void* blocks[7];
  for (void*& block : blocks) block = heap.alloc(96, 4);
  // Block 6 is the lowest and merges with the free rest under it, while 0, 2 and 4 stay separate
  // holes because 1, 3 and 5 are still in use. That makes four free blocks.
  for (int i : {0, 2, 4, 6}) heap.free(blocks[i]);
  ASSERT_EQ(info().freeBlocks, 4u);
  const std::uint64_t before = smallNodesInUse();
  heap.init(memory, sizeof memory);
  EXPECT_EQ(smallNodesInUse(), before - 6);
  EXPECT_EQ(info().freeBlocks, 1u);
  EXPECT_EQ(info().freeTotal, 1000u);
  EXPECT_EQ(heap.blocksInUse(), 0);
  // A block of the old set-up freed now is refused and leaves the new one whole.
  {
    // Takes in the report that the refused free may write.
    testsupport::DebugCapture capture;
    heap.free(blocks[3]);
  }
  EXPECT_EQ(info().freeTotal, 1000u);
  void* fresh = heap.alloc(96, 4);
  ASSERT_NE(fresh, nullptr);
  heap.free(fresh);
  EXPECT_EQ(info().freeTotal, 1000u);
}

TEST(LinkBlockHeap, ADestroyedHeapGivesBackTheNodesOfBlocksStillInUse) {
  alignas(16) std::uint8_t memory[1000];
  const std::uint64_t before = smallNodesInUse();
  {
    CLinkBlockHeap heap;
    heap.init(memory, sizeof memory);
    // Blocks freed out of order so that the free list and the blocks in use both keep nodes.
    void* blocks[5];
    for (void*& block : blocks) block = heap.alloc(64, 16);
    heap.free(blocks[1]);
    heap.free(blocks[3]);
    // Makes sure that the heap really held nodes; otherwise the comparison after its destruction
    // would prove nothing.
    ASSERT_GT(smallNodesInUse(), before);
  }
  EXPECT_EQ(smallNodesInUse(), before);
}

// 996 bytes plus 4 for the index use up the range exactly. The heap must cope with having no free
// block at all and build one again when the block returns.
TEST_F(HeapFixture, WholeRangeCanBeTakenAndGivenBack) {
  void* whole = heap.alloc(996, 4);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(heap.freeTop().size, 0u);
  heap.free(whole);
  EXPECT_EQ(info().freeTotal, 1000u);
  EXPECT_EQ(info().freeBlocks, 1u);
}

// A request that cannot be met fails an assertion, which only reports, and then gives null.
// Callers have to check the result.
TEST_F(HeapFixture, TooLargeRequestReportsAndLeavesTheHeapUnchanged) {
  testsupport::DebugCapture capture;
  EXPECT_EQ(heap.alloc(2000, 4), nullptr);
  EXPECT_NE(capture.text().find("pFree != NULL"), std::string::npos);
  EXPECT_EQ(heap.freeTop().size, 1000u);
  EXPECT_EQ(heap.blocksInUse(), 0);
}

TEST_F(HeapFixture, FreeingTwiceIsReportedAndIgnored) {
  void* block = heap.alloc(10, 4);
  heap.free(block);
  testsupport::DebugCapture capture;
  heap.free(block);
  EXPECT_NE(capture.text().find("assert >"), std::string::npos);
  // The block's 16 bytes must not be added a second time, which would push the total above 1000.
  EXPECT_EQ(info().freeTotal, 1000u);
  heap.free(nullptr);
}

TEST_F(HeapFixture, PointerFreedAgainAfterItsNodeWasTakenByAnotherBlockLeavesThatBlockAlone) {
  void* first = heap.alloc(10, 4);
  heap.free(first);
  void* second = heap.alloc(40, 4);  // takes the node the first block had
  ASSERT_NE(second, first);
  testsupport::DebugCapture capture;
  heap.free(first);
  EXPECT_NE(capture.text().find("pMem->id == CLinkBlockHeapHeader::ID_MLC"), std::string::npos) << capture.text();
  EXPECT_EQ(heap.blocksInUse(), 1);
  // The second block takes 40 + 4 bytes, from 956 to the end, and so covers offset 988 where the
  // first one began. Had the stale pointer been accepted, these 44 bytes would have been given
  // back while in use.
  EXPECT_EQ(info().freeTotal, 1000u - 44u);
  heap.free(second);
  EXPECT_EQ(info().freeTotal, 1000u);
}

TEST_F(HeapFixture, EveryBlockHandedOutLiesInsideTheRangeAndGoesBack) {
  struct Case {
    std::uint32_t size, alignment, expectedAlignment;
  };
  const Case cases[] = {
      {0, 4, 4},                 // no bytes: still a block of its own, inside the range
      {0, 16, 16},  {10, 6, 8},  // not a power of two: the next one up
      {10, 12, 16}, {10, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.size << " bytes at " << c.alignment);
    void* block = heap.alloc(c.size, c.alignment);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(heap.contains(block));
    // The end of the block may touch the end of the range but not pass it. The next check leaves
    // at least 4 bytes before the block for its index.
    EXPECT_LT(static_cast<std::uint8_t*>(block) + c.size, end() + 1);
    EXPECT_GE(static_cast<std::uint8_t*>(block), memory + 4);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % c.expectedAlignment, 0u);
    testsupport::DebugCapture capture;
    heap.free(block);
    // An empty capture shows that free recognised the block without an assertion. Each case leaves
    // the heap whole, so the cases do not depend on their order.
    EXPECT_EQ(capture.text(), "");
    EXPECT_EQ(heap.blocksInUse(), 0);
    EXPECT_EQ(info().freeTotal, 1000u);
  }
}

// With nothing in the pools, the report still prints both lines with zeros, and the address of a
// local variable is not taken for a pool pointer.
TEST(HeapInfo, OptionalPoolsAreEmptyAndReportZero) {
  SHeapInfo large{};
  Dovk::Core::Memory::getLargeHeapInfo(large);
  EXPECT_EQ(large.freeTotal, 0u);
  EXPECT_EQ(Dovk::Core::Memory::getSmallHeapSize(), 0u);
  int value = 0;
  EXPECT_FALSE(Dovk::Core::Memory::isPoolPointer(&value));
  testsupport::DebugCapture capture;
  Dovk::Core::Memory::printHeapInfo();
  EXPECT_NE(capture.text().find("[Large Memory] 0 allocations(0.00 free)\n"), std::string::npos);
  EXPECT_NE(capture.text().find("[Small Memory] 0 allocations(0.00 free)\n"), std::string::npos);
}

TEST(AsyncMemory, FillsAndCopiesOffTheMainThreadAndWaitAllWaitsForCountedOnes) {
  using Dovk::Core::Memory::CAsyncMemory;
  CAsyncMemory::create();
  std::vector<std::uint8_t> target(4096, 0);
  // Allocated with cv::memory because the copy request hands the block to the worker, which frees
  // it. Memory owned by a vector could not be given away like this.
  auto* source = static_cast<std::uint8_t*>(cv::memory::alloc(4096, 16));
  for (int i = 0; i < 4096; ++i) source[i] = static_cast<std::uint8_t>(i);
  std::vector<std::uint8_t> filled(1000, 0);
  CAsyncMemory::s_singleton->requestFill(filled.data(), 0x5A, 1000, true);
  CAsyncMemory::s_singleton->requestCopy(target.data(), source, 4096, true, true);
  // The results may be read only after this returns; until then the worker may still be writing to
  // both targets, which also have to stay alive.
  CAsyncMemory::s_singleton->waitAll();
  EXPECT_EQ(CAsyncMemory::s_singleton->countedPending(), 0);
  EXPECT_EQ(filled[999], 0x5A);
  EXPECT_EQ(target[4095], static_cast<std::uint8_t>(4095));
  CAsyncMemory::release();  // stops the worker; the source was freed by it (the leak check sees)
}

}  // namespace
