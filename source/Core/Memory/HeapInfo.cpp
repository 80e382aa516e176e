/*
 * Answers size, range and usage queries for two memory pools and prints them through debugPrintf.
 * Both pools are constant and keep null bounds, so the sizes come from subtracting equal pointers
 * and the info getters simply clear their output. printHeapInfo fills its table row from the large
 * pool's getters, then prints one allocation line per pool.
 */
#include "source/Core/Memory/HeapInfo.h"

#include "source/Core/Debug/DebugPrint.h"

namespace Dovk::Core::Memory {

namespace {
struct SPool {
  std::uint8_t* start = nullptr;
  std::uint8_t* end = nullptr;
  std::int32_t allocations = 0;
};
const SPool g_largePool;
const SPool g_smallPool;

// Nothing is ever allocated from a pool that is not set up: its free share is reported as 0.
void printPool(const char* label, const SPool& pool) {
  debugPrintf("[%s Memory] %d allocations(%.2f free)\n", label, pool.allocations, 0.0);
}
}  // namespace

void getLargeHeapInfo(SHeapInfo& out) { out = {}; }
void getSmallHeapInfo(SHeapInfo& out) { out = {}; }
std::uint64_t getLargeHeapSize() { return static_cast<std::uint64_t>(g_largePool.end - g_largePool.start); }
std::uint64_t getSmallHeapSize() { return static_cast<std::uint64_t>(g_smallPool.end - g_smallPool.start); }

bool isPoolPointer(const void* pointer) {
  const auto* p = static_cast<const std::uint8_t*>(pointer);
  // The end is exclusive, so with start equal to end no address matches, null included.
  return (p >= g_largePool.start && p < g_largePool.end) || (p >= g_smallPool.start && p < g_smallPool.end);
}

void printHeapRanges() {
  debugPrintf("LargeHeap : %p - %p\n", static_cast<void*>(g_largePool.start), static_cast<void*>(g_largePool.end));
  debugPrintf("SmallHeap : %p - %p\n", static_cast<void*>(g_smallPool.start), static_cast<void*>(g_smallPool.end));
}

void printHeapInfo() {
  SHeapInfo large{};
  getLargeHeapInfo(large);
  debugPrintf("\n\n[heapメモリ情報(MEM)]\n");
  debugPrintf("       サイズ  空き合計　　　   連続空メモリ　   分割数\n");
  // The row gives size, free total (lowest), largest free block (lowest) and block count
  // (highest). The casts match the 32-bit %x and %d, which a 64-bit argument would not.
  debugPrintf("lagre: %7x %7x(%7x) %7x(%7x) %3d(%3d)\n", static_cast<unsigned>(getLargeHeapSize()),
              static_cast<unsigned>(large.freeTotal), static_cast<unsigned>(large.lowestFreeTotal),
              static_cast<unsigned>(large.largestFree), static_cast<unsigned>(large.lowestLargestFree),
              static_cast<int>(large.freeBlocks), static_cast<int>(large.highestFreeBlocks));
  debugPrintf("\n");
  debugPrintf("largeヒープの使用状態\n");
  printPool("Large", g_largePool);
  debugPrintf("\n");
  debugPrintf("smallヒープの使用状態\n");
  printPool("Small", g_smallPool);
}

}  // namespace Dovk::Core::Memory
