#pragma once
// Writes "MOBRU_V1" compressed blocks of every encoding, for test fixtures, fuzz seeds and the
// dovk-mobru command. The encoders aim for correctness and readability, not for the best ratio.
#include <cstdint>
#include <vector>

namespace tools {

using Bytes = std::vector<std::uint8_t>;

// A block holding data in the given encoding (1 run-length, 2 window LZ, 3 Huffman,
// 4 distance LZ, 7 zlib). Any other type gives an empty vector.
Bytes encodeMobru(std::uint32_t type, const Bytes& data);

// A block assembled from the given header fields and payload as they are, for hand-made and
// deliberately damaged blocks.
Bytes mobruBlock(std::uint32_t type, std::uint32_t packedSize, std::uint32_t unpackedSize, const Bytes& payload);

// The single encodings' payloads (what follows the header).
Bytes encodeRunLength(const Bytes& data);
Bytes encodeWindowLz(const Bytes& data);
Bytes encodeDistanceLz(const Bytes& data);

}  // namespace tools
