/*
 * Turns an image description into the bytes of a DDS file held in memory. An empty or filled
 * fourCc decides the branch: it sets the pixel format and whether the size field holds the whole
 * data size or the bytes of one row. The pixel data is copied as given, so the caller must supply
 * it in the layout the header announces.
 */
#include "tools/lib/DdsWriter.h"

#include <cstring>
#include <stdexcept>

#include "source/Gra/decoder/ImgDecoderDds.h"

namespace tools {

namespace {
constexpr std::uint32_t kCaps = 0x1, kHeight = 0x2, kWidth = 0x4, kPixelFormat = 0x1000, kLinearSize = 0x80000;
constexpr std::uint32_t kPitch = 0x8, kDepth = 0x800000;
constexpr std::uint32_t kAlphaPixels = 0x1, kRgb = 0x40;
constexpr std::uint32_t kCapsTexture = 0x1000;
}  // namespace

std::vector<std::uint8_t> writeDds(const DdsImage& image) {
  if (!image.fourCc.empty() && image.fourCc.size() != 4) throw std::invalid_argument("a DDS code has four characters");
  Dovk::Gra::SDdsHeader header{};
  header.size = sizeof header;
  header.flags = kCaps | kHeight | kWidth | kPixelFormat | (image.depth != 0 ? kDepth : 0);
  header.height = image.height;
  header.width = image.width;
  header.depth = image.depth;
  header.pixelFormat.size = sizeof header.pixelFormat;
  if (!image.fourCc.empty()) {
    header.flags |= kLinearSize;
    header.pitchOrLinearSize = static_cast<std::uint32_t>(image.data.size());
    header.pixelFormat.flags = Dovk::Gra::kDdsPixelFourCc;
    std::memcpy(&header.pixelFormat.fourCc, image.fourCc.data(), 4);
  } else {
    header.flags |= kPitch;
    // Bytes in one row without padding: 10 texels of 24 bits give 30.
    header.pitchOrLinearSize = image.width * image.rgbBitCount / 8;
    header.pixelFormat.flags = kRgb;
    header.pixelFormat.rgbBitCount = image.rgbBitCount;
    if (image.rgbBitCount == 32) {
      header.pixelFormat.flags |= kAlphaPixels;
      // In little-endian storage these masks put blue in a texel's first byte, then green, red and
      // alpha.
      header.pixelFormat.redMask = 0x00FF0000;
      header.pixelFormat.greenMask = 0x0000FF00;
      header.pixelFormat.blueMask = 0x000000FF;
      header.pixelFormat.alphaMask = 0xFF000000;
    }
  }
  header.caps = kCapsTexture;

  // Sized once and copied into: gcc 12 takes a vector's insert after its end for a write out of
  // bounds (-Warray-bounds) in some builds and not others.
  std::vector<std::uint8_t> file(Dovk::Gra::kDdsImageOffset + image.data.size());
  // Four bytes only, leaving out the literal's terminator; the header follows at byte 4 and ends
  // at 128.
  std::memcpy(file.data(), "DDS ", 4);
  std::memcpy(file.data() + 4, &header, sizeof header);
  // The data pointer of an empty vector may be null, which memcpy must not be given even for zero
  // bytes.
  if (!image.data.empty()) std::memcpy(file.data() + Dovk::Gra::kDdsImageOffset, image.data.data(), image.data.size());
  return file;
}

}  // namespace tools
