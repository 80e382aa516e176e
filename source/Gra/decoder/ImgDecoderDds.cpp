/*
 * Turns DDS data into an uploadable image by copying its first level as stored; no pixel is
 * converted or decompressed. Both routes start with readFields, which checks the data and fills
 * the size and format fields the rest relies on. decode then copies the whole image into one
 * allocated block, while beginRows and nextRows hand it out in bands read straight from data_,
 * which must therefore stay alive until the last band.
 */
#include "source/Gra/decoder/ImgDecoderDds.h"

#include <algorithm>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"

namespace Dovk::Gra {

CImgDecoderDds::CImgDecoderDds(const void* data, std::size_t size, const char* name)
    : CImgDecoder("dds", data, size, name) {}

bool CImgDecoderDds::readFields() {
  if (data_ == nullptr || size_ < 4 || std::memcmp(data_, "DDS ", 4) != 0) {
    DOVK_BAD_ROUTE();
    return false;
  }
  // Past this test size_ - kDdsImageOffset cannot wrap, which the size check further down relies
  // on.
  if (size_ < kDdsImageOffset) return refuse("the header is cut short (%zu bytes)", size_);
  SDdsHeader header;
  std::memcpy(&header, data_ + 4, sizeof header);

  const std::uint32_t width = header.width & 0xFFFF;
  const std::uint32_t height = header.height & 0xFFFF;
  DOVK_ASSERT_TEXT(header.depth == 0, "header->Depth==0");
  if (width == 0 || height == 0) return refuse("%u x %u pixels is empty", width, height);

  // The starting value of 8 bits also serves DXT3 and DXT5, whose 16-byte blocks hold 16 pixels.
  std::uint32_t bits = 8;
  blockBytes_ = 0;
  format_ = kTextureFormatNone;
  if ((header.pixelFormat.flags & kDdsPixelFourCc) != 0) {
    const std::uint32_t code = header.pixelFormat.fourCc;
    if (code == ddsFourCc("DXT1")) {
      bits = 4;
      blockBytes_ = 8;
      format_ = kTextureFormatDxt1;
    } else if (code == ddsFourCc("DXT3")) {
      blockBytes_ = 16;
      format_ = kTextureFormatDxt3;
    } else if (code == ddsFourCc("DXT5")) {
      blockBytes_ = 16;
      format_ = kTextureFormatDxt5;
    } else {
      Core::reportBadRoute(__FILE__, 254);
      return refuse("the four-character code 0x%08x is not DXT1, DXT3 or DXT5", code);
    }
  } else if (header.pixelFormat.rgbBitCount == 32) {
    bits = 32;
    format_ = kTextureFormatBgra8888;
  }

  const std::uint32_t rowBytes = width * bits / 8;
  // rowBytes_ has 16 bits: 16383 pixels of 32 bits give 65532 bytes and pass, 16384 give 65536 and
  // are refused.
  if (rowBytes > 0xFFFF) return refuse("rows of %u bytes are too long", rowBytes);
  // Block formats hold whole 4 x 4 blocks even where the image ends inside one.
  imageBytes_ = blockBytes_ != 0 ? static_cast<std::size_t>((width + 3) / 4) * ((height + 3) / 4) * blockBytes_
                                 : static_cast<std::size_t>(rowBytes) * height;
  if (imageBytes_ > size_ - kDdsImageOffset) {
    return refuse("the image needs %zu bytes, %zu are left", imageBytes_, size_ - kDdsImageOffset);
  }
  width_ = static_cast<std::uint16_t>(width);
  height_ = static_cast<std::uint16_t>(height);
  bitsPerPixel_ = static_cast<std::uint8_t>(bits);
  rowBytes_ = static_cast<std::uint16_t>(rowBytes);
  mode_ = 0;
  paletteCount_ = 0;
  // The texture sizes its memory as height x bits x width / 8, which falls short of the whole
  // blocks when a side is not a multiple of 4: such images give their size themselves.
  if (static_cast<std::size_t>(height) * bits * width / 8 < imageBytes_) {
    dataSize_ = static_cast<std::uint32_t>(imageBytes_);
  }
  return true;
}

bool CImgDecoderDds::decode(void*& pixels, std::uint32_t*& palette) {
  pixels = nullptr;
  palette = nullptr;
  if (!readFields()) return false;
  pixels = allocOutput(imageBytes_);
  if (pixels == nullptr) return failAndFree(pixels, palette);
  std::memcpy(pixels, data_ + kDdsImageOffset, imageBytes_);
  pixelBytes_ = static_cast<std::uint32_t>(imageBytes_);
  return true;
}

CImgDecoder::ERows CImgDecoderDds::beginRows() {
  if (!readFields()) return ROWS_REFUSED;
  pixelBytes_ = static_cast<std::uint32_t>(imageBytes_);
  // For block formats an upload row is a row of blocks: 6 x 6 pixels in DXT1 make 2 rows of 16
  // bytes, although rowBytes_ is 3.
  uploadRows_ = blockBytes_ != 0 ? (height_ + 3u) / 4u : height_;
  uploadRowBytes_ = blockBytes_ != 0 ? (width_ + 3u) / 4u * blockBytes_ : rowBytes_;
  nextRow_ = 0;
  return ROWS_READY;
}

// Call only after beginRows has answered ROWS_READY. The count is cut to the rows left, so the
// last band may be shorter than asked and a call after it copies nothing.
void CImgDecoderDds::nextRows(std::uint8_t* out, std::uint32_t count) {
  count = std::min(count, uploadRows_ - nextRow_);
  std::memcpy(out, data_ + kDdsImageOffset + std::size_t{nextRow_} * uploadRowBytes_,
              std::size_t{count} * uploadRowBytes_);
  nextRow_ += count;
}

}  // namespace Dovk::Gra
