/*
 * Common ground of the image decoders: output allocation, failure messages, clean-up and the
 * packing of decoded fields into a record. The helpers that report failure return false, so a
 * decoder can end with their result directly.
 */
#include "source/Gra/decoder/ImgDecoder.h"

#include <cstdarg>
#include <cstdio>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"

namespace Dovk::Gra {

namespace {
constexpr std::uint32_t kOutputAlignment = 128;
// The allocator takes 32-bit lengths.
constexpr std::size_t kLargestOutput = 0xFFFF0000u;
}  // namespace

// Clears the pointers and the byte count but leaves size and format as they were.
void freeDecodedImage(SDecodedImage& image) {
  cv::memory::free(image.pixels);
  cv::memory::free(image.palette);
  image.pixels = nullptr;
  image.palette = nullptr;
  image.pixelBytes = 0;
}

// Null data forces the size to 0, so bounds checks against size_ refuse any read.
CImgDecoder::CImgDecoder(const char* type, const void* data, std::size_t size, const char* name)
    : type_(type),
      name_(name != nullptr ? name : ""),
      data_(static_cast<const std::uint8_t*>(data)),
      size_(data != nullptr ? size : 0) {}

// Copies the fields as they stand, so it belongs after a successful decode; the record then
// carries the ownership of both blocks.
SDecodedImage CImgDecoder::result(void* pixels, std::uint32_t* palette) const {
  SDecodedImage image;
  image.pixels = pixels;
  image.pixelBytes = pixelBytes_;
  image.palette = palette;
  image.paletteCount = paletteCount_;
  image.width = width_;
  image.height = height_;
  image.bitsPerPixel = bitsPerPixel_;
  image.rowBytes = rowBytes_;
  image.mode = mode_;
  image.format = format_;
  image.dataSize = dataSize_;
  return image;
}

void* CImgDecoder::allocOutput(std::size_t bytes) {
  void* block = nullptr;
  // The check precedes the cast, which would otherwise turn 0x100000010 bytes into a 16-byte
  // block.
  if (bytes <= kLargestOutput) block = cv::memory::alloc(static_cast<std::uint32_t>(bytes), kOutputAlignment);
  if (block == nullptr) Core::debugPrintf("%s : %s画像の展開でメモリが足りなかった\n", name_.c_str(), type_);
  return block;
}

bool CImgDecoder::refuse(const char* format, ...) {
  char reason[256];
  std::va_list arguments;
  va_start(arguments, format);
  // Reasons longer than 255 characters are cut.
  std::vsnprintf(reason, sizeof reason, format, arguments);
  va_end(arguments);
  Core::debugPrintf("%s : %s image refused: %s\n", name_.c_str(), type_, reason);
  return false;
}

// Takes the pointers by reference so that the caller's own variables become null and cannot be
// freed twice.
bool CImgDecoder::failAndFree(void*& pixels, std::uint32_t*& palette) {
  cv::memory::free(pixels);
  cv::memory::free(palette);
  pixels = nullptr;
  palette = nullptr;
  return false;
}

}  // namespace Dovk::Gra
