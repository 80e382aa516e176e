#pragma once
// Writer of single-level DDS images: block-compressed (a four-character code) or uncompressed
// with an RGB bit count.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct DdsImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t depth = 0;
  std::string fourCc;              // "DXT1", "DXT3", "DXT5"; empty: uncompressed
  std::uint32_t rgbBitCount = 32;  // uncompressed only; 32 gets the B8G8R8A8 masks
  std::vector<std::uint8_t> data;  // the first level as stored
};

// The whole file: "DDS ", the 124-byte header and the data at byte 128.
std::vector<std::uint8_t> writeDds(const DdsImage& image);

}  // namespace tools
