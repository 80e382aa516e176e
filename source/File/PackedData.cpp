#include "source/File/PackedData.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <optional>

#include "source/Core/ByteReader.h"
#include "source/Core/Compress/Compress.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/File/File.h"
#include "source/File/FileDelayFreeMgr.h"

namespace Dovk::File {

namespace {

std::atomic<ImyGetInfoHook> g_imyGetInfo{nullptr};
std::atomic<ImyExpandHook> g_imyExpand{nullptr};

bool isImy(const std::uint8_t* block, std::uint32_t length) {
  return length >= 4 && block[0] == 'I' && block[1] == 'M' && block[2] == 'Y' && block[3] == 0;
}

// One expanded block: owned memory of size bytes, or nothing.
struct SExpanded {
  std::uint8_t* data = nullptr;
  std::uint32_t size = 0;
  bool damaged = false;
  bool noMemory = false;  // a sound block that could not be expanded: the read fails all the same
  ~SExpanded() { cv::memory::free(data); }
};

// Expands a block of length bytes into new memory of at most limit bytes.
void expandBlock(const std::uint8_t* block, std::uint32_t length, std::uint32_t limit, SExpanded& out) {
  if (isImy(block, length)) {
    const ImyGetInfoHook getInfo = g_imyGetInfo.load();
    const ImyExpandHook expand = g_imyExpand.load();
    if (getInfo == nullptr || expand == nullptr) return;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t bits = 0;
    // The block says it is IMY: one the graphics layer cannot read is damaged, not left alone.
    if (getInfo(block, length, &width, &height, &bits, nullptr) == 0) {
      out.damaged = true;
      return;
    }
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(imyStoredBits(bits)) * width + 7) / 8;
    const std::uint64_t total = rowBytes * height;
    if (total > limit) {
      out.damaged = true;
      return;
    }
    out.data = static_cast<std::uint8_t*>(cv::memory::alloc(static_cast<std::uint32_t>(total), 16));
    if (out.data == nullptr) {
      out.noMemory = true;
      return;
    }
    if (expand(out.data, block, length, static_cast<std::uint32_t>(rowBytes), height) == 0) {
      out.damaged = true;
      return;
    }
    out.size = static_cast<std::uint32_t>(total);
    return;
  }
  if (Core::CCompress::hasMagic(block, length)) {
    Core::CCompress compress(block, length, Core::CCompress::ESource::kBorrow);
    if (!compress.decode(nullptr, 0)) {
      out.noMemory = compress.lackedMemory();
      out.damaged = !out.noMemory;
      return;
    }
    if (compress.resultSize() > limit) {
      out.damaged = true;
      return;
    }
    // The decoded buffer itself is taken over: the data is copied once, into the destination.
    out.size = compress.resultSize();
    out.data = compress.releaseResult();
  }
}

// Copies the part of an expanded block (holding unpacked bytes from blockStart on) that the
// wanted range needs from the span [spanStart, spanEnd) this block stands for. False when the
// block is too short for that part.
bool copyOverlap(const SDecodeRecord& record, const SExpanded& block, std::uint64_t spanStart, std::uint64_t spanEnd) {
  const std::uint64_t wantedEnd =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(record.offset) + record.size,
                              static_cast<std::uint64_t>(record.offset) + record.destinationSize);
  const std::uint64_t from = std::max<std::uint64_t>(record.offset, spanStart);
  const std::uint64_t to = std::min(wantedEnd, spanEnd);
  if (from >= to) return true;
  if (to > spanStart + block.size) return false;
  std::memcpy(static_cast<std::uint8_t*>(record.destination) + (from - record.offset), block.data + (from - spanStart),
              to - from);
  return true;
}

bool damaged(const SDecodeRecord& record) {
  Core::debugPrintf("packed data damaged\n");
  if (record.file != nullptr) record.file->markFailed();
  return false;
}

// The data is sound but its expansion did not fit in memory: the destination is incomplete.
bool noMemory(const SDecodeRecord& record) {
  Core::debugPrintf("packed data: no memory to expand a block\n");
  if (record.file != nullptr) record.file->markFailed();
  return false;
}

}  // namespace

std::uint32_t imyStoredBits(std::uint32_t bitsPerPixel) {
  if (bitsPerPixel <= 1) return 1;
  if (bitsPerPixel == 2) return 2;
  if (bitsPerPixel <= 4) return 4;
  if (bitsPerPixel <= 8) return 8;
  if (bitsPerPixel <= 16) return 16;
  if (bitsPerPixel <= 24) return 24;
  return 32;
}

void setImyHooks(ImyGetInfoHook getInfo, ImyExpandHook expand) {
  g_imyGetInfo = getInfo;
  g_imyExpand = expand;
}

bool decodeLoaded(const SDecodeRecord& record) {
  const auto* packed = static_cast<const std::uint8_t*>(record.packed);
  const Core::CByteReader data(packed, record.packedSize);
  if (!data.contains(0, 12) || record.destination == nullptr) return damaged(record);
  const std::uint32_t blockSize = *data.u32(4);
  if (record.size == 0) return true;

  if (blockSize == kPackedSingleBlock) {
    const std::uint32_t start = *data.u32(8);
    if (start >= record.packedSize) return damaged(record);
    SExpanded block;
    expandBlock(packed + start, record.packedSize - start, 0xFFFFFFF0u, block);
    if (block.damaged) return damaged(record);
    if (block.noMemory) return noMemory(record);
    // Neither IMY (with hooks) nor a block: the destination stays as it is.
    if (block.data == nullptr) return true;
    if (!copyOverlap(record, block, 0, UINT64_MAX)) return damaged(record);
    return true;
  }
  if (blockSize == 0) return damaged(record);
  if (blockSize > kPackedScratchSize) return true;

  const std::uint64_t last = (static_cast<std::uint64_t>(record.offset) + record.size - 1) / blockSize;
  for (std::uint64_t k = record.offset / blockSize; k <= last; ++k) {
    const std::optional<std::uint32_t> start = data.u32(8 + 4 * k);
    if (!start || *start >= record.packedSize) return damaged(record);
    SExpanded block;
    expandBlock(packed + *start, record.packedSize - *start, blockSize, block);
    if (block.damaged) return damaged(record);
    if (block.noMemory) return noMemory(record);
    if (block.data == nullptr) continue;
    if (!copyOverlap(record, block, k * blockSize, (k + 1) * blockSize)) return damaged(record);
  }
  return true;
}

void decodeLoadedCallback(void* argument) {
  auto* record = static_cast<SDecodeRecord*>(argument);
  if (record == nullptr) return;
  decodeLoaded(*record);
  delayFree(const_cast<void*>(record->packed));
  delayFree(record);
}

}  // namespace Dovk::File
