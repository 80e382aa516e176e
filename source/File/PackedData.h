#pragma once
// The after-load step for packed file data and the IMY expansion hook.
//
// Packed data (little-endian): a 32-bit word (not read; the writers put the unpacked size
// there), a 32-bit block size and a table of 32-bit block offsets from the start of the packed
// data. Block size 0xFFFFFFFF: one block, at the first offset. Block size 1 to 131072: block k
// holds unpacked bytes [k * block size, (k + 1) * block size) and starts at offset k. A larger
// block size: nothing is expanded. A block is an IMY image (expanded through the hook below) or a
// "MOBRU_V1" block; anything else is left alone.
//
// Packed data comes from files that may be damaged: every table entry and offset is checked
// against the real packed size, and nothing is written outside the destination's size.
#include <cstdint>

namespace Dovk::File {

class CFile;

struct SDecodeRecord {
  void* destination;
  std::uint32_t destinationSize;  // bytes the destination holds
  const void* packed;
  std::uint32_t packedSize;  // real bytes of packed data
  std::uint32_t offset;      // unpacked range wanted
  std::uint32_t size;
  CFile* file;  // gets status -1 when the data is damaged; may be null
};

constexpr std::uint32_t kPackedSingleBlock = 0xFFFFFFFFu;
constexpr std::uint32_t kPackedScratchSize = 131072;

// Expands the record's range. True when every byte of the range was produced; false (and the
// message "packed data damaged\n") when the data is damaged, false too (with "packed data: no
// memory to expand a block\n") when a block's expansion does not fit in memory. Any thread;
// works in its own scratch memory.
bool decodeLoaded(const SDecodeRecord& record);

// The direct callback queued behind a packed read: the argument is a record from cv::memory.
// Runs decodeLoaded, then hands the packed buffer and the record to the delayed free.
void decodeLoadedCallback(void* record);

// The IMY functions of the image decoders, installed by the graphics module when it starts (the
// file layer sits below it and cannot call it directly). Both take the real size of the image
// data. getInfo answers 1 and fills the outs (each may be null) for an IMY image whose data can
// hold it, else 0, before any memory is taken for the image: a block with the IMY magic that
// getInfo refuses is damaged. expand writes rowBytes x rows bytes into the destination and
// answers rows, or 0 when the data is not such an image. Without hooks an IMY block is left alone.
using ImyGetInfoHook = int (*)(const void* data, std::uint32_t dataSize, std::uint32_t* width, std::uint32_t* height,
                               std::uint32_t* bitsPerPixel, std::uint32_t* paletteCount);
using ImyExpandHook = int (*)(void* destination, const void* data, std::uint32_t dataSize, std::uint32_t rowBytes,
                              std::uint32_t rows);
// Any thread; null hooks switch the expansion off.
void setImyHooks(ImyGetInfoHook getInfo, ImyExpandHook expand);

// The bits a stored IMY pixel takes for a bits-per-pixel value: 1, 2, 4, 8, 16, 24 or 32.
std::uint32_t imyStoredBits(std::uint32_t bitsPerPixel);

}  // namespace Dovk::File
