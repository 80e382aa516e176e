/*
 * Decodes IMY images, whose header and optional palette are followed by raw or compressed pixel
 * rows. readFields checks everything, including a full dry run of a compressed stream, before
 * memory is allocated or a row is given out. decode then produces palette and pixels in one go;
 * beginRows and nextRows produce bands without holding the whole image, but only for images
 * without a palette. Both routes read data_ in place.
 */
#include "source/Gra/decoder/ImgDecoderImy.h"

#include <algorithm>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Gra/decoder/ImyFormat.h"

namespace Dovk::Gra {

namespace {
constexpr std::uint32_t kLargestSide = 4096;
}

CImgDecoderImy::CImgDecoderImy(const void* data, std::size_t size, const char* name)
    : CImgDecoder("imy", data, size, name) {}

// The bits are rounded up to a stored size of 4, 8, 16 or 32: 64 row bytes are 128 pixels at 4
// bits, 32 at 16 bits and 16 at 24 bits.
std::uint32_t CImgDecoderImy::widthFromRowBytes(std::uint32_t rowBytes, std::uint32_t bitsPerPixel) {
  if (bitsPerPixel <= 4) return rowBytes * 2;
  if (bitsPerPixel <= 8) return rowBytes;
  if (bitsPerPixel <= 16) return rowBytes / 2;
  return rowBytes / 4;
}

// The ranges are tested from the top down, so 15 must be caught before the test for 9 and more.
std::int32_t CImgDecoderImy::formatForBits(std::uint32_t bitsPerPixel) {
  if (bitsPerPixel > 16) return kTextureFormatBgra8888;
  if (bitsPerPixel == 16) return kTextureFormatBgr565;
  if (bitsPerPixel == 15) return kTextureFormatBgra5551;
  if (bitsPerPixel >= 9) return kTextureFormatBgra4444;
  return kTextureFormatNone;
}

bool CImgDecoderImy::readFields() {
  if (!imyCheckMagic(data_, size_)) {
    Core::reportBadRoute(__FILE__, 69);
    return false;
  }
  if (!imyReadHeader(data_, size_, header_)) return refuse("the header is cut short (%zu bytes)", size_);

  const std::uint32_t bits = header_.bitsPerPixel;
  const std::uint32_t width = widthFromRowBytes(header_.rowBytes, bits);
  // The width can be 0 although the row bytes are not: 3 row bytes at 32 bits give 3 / 4 = 0.
  if (width < 1 || width > kLargestSide || header_.height < 1 || header_.height > kLargestSide || bits < 1 ||
      bits > 32) {
    return refuse("%u x %u pixels of %u bits is out of range", width, header_.height, bits);
  }
  height_ = header_.height;
  bitsPerPixel_ = static_cast<std::uint8_t>(bits);
  width_ = static_cast<std::uint16_t>(width);
  format_ = formatForBits(bits);
  paletteCount_ = header_.paletteCount;
  mode_ = (header_.flags & kImyFlagMode) != 0 ? 1 : 0;
  rowBytes_ = header_.rowBytes;

  const std::size_t paletteBytes = 4u * header_.paletteCount;
  pixelsAt_ = sizeof header_ + paletteBytes;
  // This must come before the checks below, where size_ - pixelsAt_ would wrap if the palette ran
  // past the end.
  if (pixelsAt_ > size_) return refuse("the palette of %u entries runs past the end of the data", paletteCount_);
  const std::size_t imageBytes = static_cast<std::size_t>(rowBytes_) * height_;
  raw_ = (header_.flags & kImyFlagRaw) != 0;
  if (raw_ && imageBytes > size_ - pixelsAt_) {
    return refuse("the pixel rows need %zu bytes, %zu are left", imageBytes, size_ - pixelsAt_);
  }
  if (!raw_ && bits == 24) {
    // No compressed stream of 24-bit pixels is decoded; the image must not pass as decoded.
    Core::reportBadRoute(__FILE__, 133);
    return refuse("compressed images of 24 bits per pixel are not decoded");
  }

  unit_ = (header_.flags & kImyFlagUnit32) != 0 ? 4 : 2;
  // A damaged stream is refused before a header that lies about the size can cost memory.
  if (!raw_) {
    if (const char* fault = imyCheckStream(imageBytes, data_ + pixelsAt_, size_ - pixelsAt_, unit_, rowBytes_)) {
      return refuse("%s", fault);
    }
  }
  // The texture sizes its memory as height x bits x width / 8. Sizes between the texture formats
  // (9 to 15 bits stored as 16, 17 to 31 as 32) would come out short of the stored rows, and the
  // device would refuse the upload: such images give their size themselves.
  const std::size_t computed = std::size_t{height_} * bits * width_ / 8;
  // For 100 x 10 pixels of 12 bits the computed size is 10 x 12 x 100 / 8 = 1500 bytes, but the
  // rows hold 200 x 10 = 2000, so 2000 is given. Images without a texture format are left out.
  if (format_ != kTextureFormatNone && computed < imageBytes) dataSize_ = static_cast<std::uint32_t>(imageBytes);
  return true;
}

bool CImgDecoderImy::decode(void*& pixels, std::uint32_t*& palette) {
  pixels = nullptr;
  palette = nullptr;
  if (!readFields()) return false;
  const std::size_t paletteBytes = 4u * header_.paletteCount;
  const std::size_t imageBytes = static_cast<std::size_t>(rowBytes_) * height_;
  // Without palette entries the palette stays null and nothing is allocated for it.
  if (paletteCount_ != 0) {
    palette = static_cast<std::uint32_t*>(allocOutput(paletteBytes));
    if (palette == nullptr) return failAndFree(pixels, palette);
    std::memcpy(palette, data_ + sizeof header_, paletteBytes);
  }
  pixels = allocOutput(imageBytes);
  if (pixels == nullptr) return failAndFree(pixels, palette);
  pixelBytes_ = static_cast<std::uint32_t>(imageBytes);
  if (raw_) {
    std::memcpy(pixels, data_ + pixelsAt_, imageBytes);
    return true;
  }
  // imyDecompress repeats the dry run on its own before it writes, so a fault reported here leaves
  // the pixels unwritten. pixelBytes_ goes back to 0 because the buffer is given up.
  if (const char* fault = imyDecompress(static_cast<std::uint8_t*>(pixels), imageBytes, data_ + pixelsAt_,
                                        size_ - pixelsAt_, unit_, rowBytes_)) {
    pixelBytes_ = 0;
    refuse("%s", fault);
    return failAndFree(pixels, palette);
  }
  return true;
}

CImgDecoder::ERows CImgDecoderImy::beginRows() {
  if (!readFields()) return ROWS_REFUSED;
  // Bands carry pixel rows only, so an image with a palette is turned away here and needs decode.
  if (paletteCount_ != 0) return ROWS_PALETTE;
  const std::size_t imageBytes = static_cast<std::size_t>(rowBytes_) * height_;
  pixelBytes_ = static_cast<std::uint32_t>(imageBytes);
  uploadRows_ = height_;
  uploadRowBytes_ = rowBytes_;
  nextRow_ = 0;
  if (!raw_) {
    // A new stream for each beginRows, so the bands start again at the first row. CImyBandStream
    // reports no faults, which is why the check in readFields has to come first.
    stream_ = std::make_unique<CImyBandStream>(data_ + pixelsAt_, size_ - pixelsAt_, unit_, rowBytes_, imageBytes);
  }
  return ROWS_READY;
}

// Raw rows are located by nextRow_, but a compressed stream only moves forward and keeps its own
// position. Bands must therefore be taken in order, and out must hold count x rowBytes_ bytes.
void CImgDecoderImy::nextRows(std::uint8_t* out, std::uint32_t count) {
  count = std::min(count, uploadRows_ - nextRow_);
  const std::size_t bytes = std::size_t{count} * rowBytes_;
  if (raw_) {
    std::memcpy(out, data_ + pixelsAt_ + std::size_t{nextRow_} * rowBytes_, bytes);
  } else if (stream_) {
    stream_->next(out, bytes);
  }
  nextRow_ += count;
}

}  // namespace Dovk::Gra
