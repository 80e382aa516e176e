/*
 * Builds packed data, a small header and an offset table with the blocks behind them, from plain
 * data that it cuts and encodes or from ready-made blocks.
 */
#include "tools/lib/PackedWriter.h"

#include <algorithm>

namespace tools {

namespace {
void putPackedU32(Bytes& out, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace

Bytes packBlocks(std::uint32_t unpackedSize, std::uint32_t blockSize, const std::vector<Bytes>& blocks) {
  Bytes out(8 + 4 * blocks.size(), 0);
  putPackedU32(out, 0, unpackedSize);
  putPackedU32(out, 4, blockSize);
  for (std::size_t k = 0; k < blocks.size(); ++k) {
    // The block starts where the output ends now, counted from the first header byte: with two
    // blocks the first offset is 8 + 4 * 2 = 16.
    putPackedU32(out, 8 + 4 * k, static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), blocks[k].begin(), blocks[k].end());
  }
  return out;
}

Bytes packData(const Bytes& data, std::uint32_t blockSize, std::uint32_t encodeType) {
  std::vector<Bytes> blocks;
  // A block size of 0 would keep the loop below from advancing, so it also means one block.
  if (blockSize == kPackedOneBlock || blockSize == 0) {
    blocks.push_back(encodeMobru(encodeType, data));
    blockSize = kPackedOneBlock;
  } else {
    // 2500 bytes at 1024 give blocks of 1024, 1024 and 452; empty data gives none.
    for (std::size_t start = 0; start < data.size(); start += blockSize) {
      const std::size_t end = std::min<std::size_t>(data.size(), start + blockSize);
      blocks.push_back(encodeMobru(encodeType, Bytes(data.begin() + static_cast<std::ptrdiff_t>(start),
                                                     data.begin() + static_cast<std::ptrdiff_t>(end))));
    }
  }
  return packBlocks(static_cast<std::uint32_t>(data.size()), blockSize, blocks);
}

}  // namespace tools
