#include "source/Gra/decoder/ImgDecoderImy.h"

#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Gra/decoder/ImyFormat.h"

namespace Dovk::Gra {

namespace {
constexpr std::uint32_t kLargestSide = 4096;
}

CImgDecoderImy::CImgDecoderImy(const void* data, std::size_t size, const char* name)
    : CImgDecoder("imy", data, size, name) {}

std::uint32_t CImgDecoderImy::widthFromRowBytes(std::uint32_t rowBytes, std::uint32_t bitsPerPixel) {
  if (bitsPerPixel <= 4) return rowBytes * 2;
  if (bitsPerPixel <= 8) return rowBytes;
  if (bitsPerPixel <= 16) return rowBytes / 2;
  return rowBytes / 4;
}

std::int32_t CImgDecoderImy::formatForBits(std::uint32_t bitsPerPixel) {
  if (bitsPerPixel > 16) return kTextureFormatBgra8888;
  if (bitsPerPixel == 16) return kTextureFormatBgr565;
  if (bitsPerPixel == 15) return kTextureFormatBgra5551;
  if (bitsPerPixel >= 9) return kTextureFormatBgra4444;
  return kTextureFormatNone;
}

bool CImgDecoderImy::decode(void*& pixels, std::uint32_t*& palette) {
  pixels = nullptr;
  palette = nullptr;
  if (!imyCheckMagic(data_, size_)) {
    Core::reportBadRoute(__FILE__, 69);
    return false;
  }
  SImyHeader header;
  if (!imyReadHeader(data_, size_, header)) return refuse("the header is cut short (%zu bytes)", size_);

  const std::uint32_t bits = header.bitsPerPixel;
  const std::uint32_t width = widthFromRowBytes(header.rowBytes, bits);
  if (width < 1 || width > kLargestSide || header.height < 1 || header.height > kLargestSide || bits < 1 || bits > 32) {
    return refuse("%u x %u pixels of %u bits is out of range", width, header.height, bits);
  }
  height_ = header.height;
  bitsPerPixel_ = static_cast<std::uint8_t>(bits);
  width_ = static_cast<std::uint16_t>(width);
  format_ = formatForBits(bits);
  paletteCount_ = header.paletteCount;
  mode_ = (header.flags & kImyFlagMode) != 0 ? 1 : 0;
  rowBytes_ = header.rowBytes;

  const std::size_t paletteBytes = 4u * header.paletteCount;
  const std::size_t pixelsAt = sizeof header + paletteBytes;
  if (pixelsAt > size_) return refuse("the palette of %u entries runs past the end of the data", paletteCount_);
  const std::size_t imageBytes = static_cast<std::size_t>(rowBytes_) * height_;
  const bool raw = (header.flags & kImyFlagRaw) != 0;
  if (raw && imageBytes > size_ - pixelsAt) {
    return refuse("the pixel rows need %zu bytes, %zu are left", imageBytes, size_ - pixelsAt);
  }
  if (!raw && bits == 24) {
    // No compressed stream of 24-bit pixels is decoded; the image must not pass as decoded.
    Core::reportBadRoute(__FILE__, 133);
    return refuse("compressed images of 24 bits per pixel are not decoded");
  }

  const std::size_t unit = (header.flags & kImyFlagUnit32) != 0 ? 4 : 2;
  // A damaged stream is refused before a header that lies about the size can cost memory.
  if (!raw) {
    if (const char* fault = imyCheckStream(imageBytes, data_ + pixelsAt, size_ - pixelsAt, unit, rowBytes_)) {
      return refuse("%s", fault);
    }
  }

  if (paletteCount_ != 0) {
    palette = static_cast<std::uint32_t*>(allocOutput(paletteBytes));
    if (palette == nullptr) return failAndFree(pixels, palette);
    std::memcpy(palette, data_ + sizeof header, paletteBytes);
  }
  pixels = allocOutput(imageBytes);
  if (pixels == nullptr) return failAndFree(pixels, palette);
  pixelBytes_ = static_cast<std::uint32_t>(imageBytes);
  // The texture sizes its memory as height x bits x width / 8. Sizes between the texture formats
  // (9 to 15 bits stored as 16, 17 to 31 as 32) would come out short of the stored rows, and the
  // device would refuse the upload: such images give their size themselves.
  const std::size_t computed = std::size_t{height_} * bits * width_ / 8;
  if (format_ != kTextureFormatNone && computed < imageBytes) dataSize_ = pixelBytes_;
  if (raw) {
    std::memcpy(pixels, data_ + pixelsAt, imageBytes);
    return true;
  }
  if (const char* fault = imyDecompress(static_cast<std::uint8_t*>(pixels), imageBytes, data_ + pixelsAt,
                                        size_ - pixelsAt, unit, rowBytes_)) {
    pixelBytes_ = 0;
    refuse("%s", fault);
    return failAndFree(pixels, palette);
  }
  return true;
}

}  // namespace Dovk::Gra
