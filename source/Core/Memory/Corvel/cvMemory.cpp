/*
 * Hands out aligned blocks from the C heap, falling back to anonymous pages when malloc gives
 * nothing. alloc writes a 16-byte header straight before each block, and free needs only that
 * header to find the raw allocation and the matching release call. One process-wide lock covers
 * the malloc, mmap, free and munmap calls, while the header work and the failure report run
 * outside it.
 */
#include "source/Core/Memory/Corvel/cvMemory.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "source/Core/Debug/cvPrint.h"

namespace cv::memory {

namespace {
std::mutex& allocatorLock() {
  static std::mutex lock;
  return lock;
}
std::atomic<bool> g_failAllocations{false};
std::atomic<bool> g_pageAllocatorOnly{false};

// The whole length of a block's raw allocation. The header keeps the requested length in a signed
// 32-bit field, so lengths from 2 GiB on read back negative: the field is taken as unsigned.
std::size_t rawLengthOf(const BlockHeader& header) {
  return static_cast<std::size_t>(static_cast<std::uint32_t>(header.length)) + kAllocationOverhead;
}

void* mapPages(std::size_t length) {
  void* pages = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return pages == MAP_FAILED ? nullptr : pages;
}
}  // namespace

void failAllocationsForTesting(bool fail) { g_failAllocations = fail; }
void usePageAllocatorForTesting(bool use) { g_pageAllocatorOnly = use; }

void* alloc(std::uint32_t length, std::uint32_t alignment) {
  // Zero, 24 and 512 all become 16. The limit of 256 keeps the largest shift, 256 + 15 = 271
  // bytes, inside the 272 bytes of overhead.
  if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment > 256) alignment = 16;
  const std::size_t rawLength = static_cast<std::size_t>(length) + kAllocationOverhead;
  std::uint8_t* raw = nullptr;
  bool mapped = false;
  {
    std::lock_guard lock(allocatorLock());
    if (!g_failAllocations) {
      if (!g_pageAllocatorOnly) raw = static_cast<std::uint8_t*>(std::malloc(rawLength));
      if (raw == nullptr) {
        raw = static_cast<std::uint8_t*>(mapPages(rawLength));
        mapped = raw != nullptr;
      }
    }
  }
  if (raw == nullptr) {
    cv::base::print(2, "source\\Core\\Memory\\Corvel\\cvMemory", 98, "cv::memory::alloc", "alloc failed!", true);
    return nullptr;
  }
  const auto rawAddress = reinterpret_cast<std::uintptr_t>(raw);
  // Adding alignment + 15 before rounding down leaves at least 16 bytes for the header: with raw
  // at 0x1008 and alignment 16, 0x1027 rounds down to 0x1020, an offset of 24.
  const std::uintptr_t block = (rawAddress + alignment + 15) & ~static_cast<std::uintptr_t>(alignment - 1);
  BlockHeader header{};
  header.rawOffset = static_cast<std::uint32_t>(block - rawAddress);
  header.length = static_cast<std::int32_t>(length);
  header.alignment = static_cast<std::int32_t>(alignment);
  header.mapped = mapped ? 1 : 0;
  std::memcpy(reinterpret_cast<void*>(block - sizeof(BlockHeader)), &header, sizeof header);
  return reinterpret_cast<void*>(block);
}

void free(void* pointer) {
  if (pointer == nullptr) return;
  BlockHeader header;
  // The header is copied out first because it lies inside the allocation about to be released.
  std::memcpy(&header, static_cast<std::uint8_t*>(pointer) - sizeof(BlockHeader), sizeof header);
  std::uint8_t* raw = static_cast<std::uint8_t*>(pointer) - header.rawOffset;
  std::lock_guard lock(allocatorLock());
  if (header.mapped != 0) {
    munmap(raw, rawLengthOf(header));
  } else {
    std::free(raw);
  }
}

}  // namespace cv::memory
