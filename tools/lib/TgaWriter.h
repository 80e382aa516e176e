#pragma once
// Writer of uncompressed TGA images (what the engine's TGA decoder reads): any pixel depth, an
// optional colour map given as stored entries.
#include <cstdint>
#include <vector>

namespace tools {

struct TgaImage {
  std::uint8_t imageType = 2;  // 1 colour-mapped, 2 true colour, 3 grey
  std::uint8_t pixelDepth = 32;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint16_t colorMapLength = 0;
  std::uint8_t colorMapEntrySize = 0;  // bits of one entry
  std::vector<std::uint8_t> colorMap;  // entries as stored: blue, green, red (, alpha)
  std::vector<std::uint8_t> rows;      // pixel rows as stored, top row first
};

// The whole file: the 18-byte header, the colour map, then the rows bottom row first (the TGA
// default origin). Throws std::invalid_argument when rows does not hold width x height pixels.
std::vector<std::uint8_t> writeTga(const TgaImage& image);

}  // namespace tools
