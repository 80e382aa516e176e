#pragma once
// The engine's aligned allocator. Any thread may call it; one lock serialises the calls.
#include <cstdint>

namespace cv::memory {

// Returns length bytes aligned to alignment (a power of two, at most 256), or null after
// reporting "alloc failed!". A 16-byte header lies directly before the returned block.
void* alloc(std::uint32_t length, std::uint32_t alignment);
// Returns a block of alloc; null is ignored.
void free(void* pointer);

// The header before every block. The raw allocation is kept as its distance from the block, so
// that the header keeps 16 bytes with 64-bit pointers.
struct BlockHeader {
  std::uint32_t rawOffset;  // block address minus raw allocation
  std::int32_t length;      // requested length
  std::int32_t alignment;   // requested alignment
  std::uint8_t mapped;      // 1: the raw allocation came from the page allocator
  std::uint8_t reserved[3];
};
static_assert(sizeof(BlockHeader) == 16);

constexpr std::uint32_t kAllocationOverhead = 272;

// Makes the next allocations fail (tests of the failure path); false restores.
void failAllocationsForTesting(bool fail);
// Makes the C heap refuse the next allocations, so they come from the page allocator (tests of
// that path); false restores.
void usePageAllocatorForTesting(bool use);

}  // namespace cv::memory
