#pragma once
// Writes packed file data as the file manager's after-load step reads it: the unpacked size, the
// block size (0xFFFFFFFF for one block) and a table of 32-bit block offsets, then the blocks,
// each a "MOBRU_V1" block of the given encoding.
#include <cstdint>

#include "tools/lib/MobruWriter.h"

namespace tools {

constexpr std::uint32_t kPackedOneBlock = 0xFFFFFFFFu;

Bytes packData(const Bytes& data, std::uint32_t blockSize, std::uint32_t encodeType);

// Packed data around blocks given as they are (IMY images, damaged blocks, ...).
Bytes packBlocks(std::uint32_t unpackedSize, std::uint32_t blockSize, const std::vector<Bytes>& blocks);

}  // namespace tools
