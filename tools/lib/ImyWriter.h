#pragma once
// Writer of IMY images: raw or compressed (16- or 32-bit units), with or without a palette, any
// bits per pixel from 1 to 32. The pixel rows are given as stored; the writer does not convert them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tools {

enum class ImyStorage { Raw, Compressed16, Compressed32 };

struct ImyImage {
  std::uint8_t bitsPerPixel = 32;
  std::uint16_t rowBytes = 0;
  std::uint16_t height = 0;
  std::vector<std::uint32_t> palette;  // entries as stored (red in the lowest byte)
  std::vector<std::uint8_t> pixels;    // rowBytes x height bytes, top row first
  bool mode = false;                   // the mode flag handed on to the texture
  ImyStorage storage = ImyStorage::Raw;
  bool longOffset = false;  // compressed: write the 32-bit offset form even when short
};

// The whole file. Throws std::invalid_argument when pixels does not hold rowBytes x height bytes
// or the palette has more than 65535 entries.
std::vector<std::uint8_t> writeImy(const ImyImage& image);

// The compressed stream alone (offset header, control bytes, literal pool) for size bytes of
// pixels in units of unitBytes (2 or 4). The stream uses every control kind where it fits: runs
// copied from the left, above, above left and above right, references back into the literal pool,
// and literal runs.
std::vector<std::uint8_t> compressImyPixels(const std::uint8_t* pixels, std::size_t size, std::size_t unitBytes,
                                            std::size_t rowBytes, bool longOffset = false);

}  // namespace tools
