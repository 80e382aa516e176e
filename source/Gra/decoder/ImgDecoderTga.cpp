/*
 * Converts TGA data to rows stored from the top down, either as 32-bit pixels or as 8-bit indices
 * with a palette. accepts looks only at the kind of image in the header; readFields repeats that
 * test and adds the size checks, and must succeed before writeRow may be used. decode and nextRows
 * both make their rows with writeRow, so the two routes give the same pixels. Colour-mapped images
 * can only go through decode.
 */
#include "source/Gra/decoder/ImgDecoderTga.h"

#include <cstring>

namespace Dovk::Gra {

namespace {

bool readHeader(const void* data, std::size_t size, STgaHeader& header) {
  if (data == nullptr || size < sizeof header) return false;
  std::memcpy(&header, data, sizeof header);
  return true;
}

// Where no colour map is used, pixels are read directly behind the header. A map of nonzero length
// and entry size there would be taken for pixels, so 32-bit images that have one are refused; if
// either value is 0 the map holds no bytes.
bool acceptsHeader(const STgaHeader& header) {
  const bool hasLength = header.colorMapLength != 0;
  const bool hasEntrySize = header.colorMapEntrySize != 0;
  if (header.pixelDepth == 32) return !hasLength || !hasEntrySize;
  if (header.pixelDepth != 8) return false;
  if (header.imageType == kTgaTypeGrey) return !hasLength && !hasEntrySize;
  return hasLength && hasEntrySize;
}

}  // namespace

CImgDecoderTga::CImgDecoderTga(const void* data, std::size_t size, const char* name)
    : CImgDecoder("tga", data, size, name) {}

// True does not promise that decode succeeds: empty sizes, 16-bit map entries and short data are
// found only by readFields.
bool CImgDecoderTga::accepts(const void* data, std::size_t size) {
  STgaHeader header;
  return readHeader(data, size, header) && acceptsHeader(header);
}

bool CImgDecoderTga::readFields() {
  if (!readHeader(data_, size_, header_)) return refuse("the header is cut short (%zu bytes)", size_);
  if (!acceptsHeader(header_)) {
    return refuse("%u bits per pixel of type %u with a colour map of %u entries of %u bits is not decoded",
                  header_.pixelDepth, header_.imageType, header_.colorMapLength, header_.colorMapEntrySize);
  }
  const std::uint32_t width = header_.width;
  const std::uint32_t height = header_.height;
  if (width == 0 || height == 0) return refuse("%u x %u pixels is empty", width, height);

  mapped_ = header_.pixelDepth == 8 && header_.imageType != kTgaTypeGrey;
  const std::uint32_t entryBytes = header_.colorMapEntrySize / 8;
  if (mapped_ && header_.colorMapEntrySize != 24 && header_.colorMapEntrySize != 32) {
    return refuse("colour-map entries of %u bits are not decoded", header_.colorMapEntrySize);
  }
  mapBytes_ = mapped_ ? static_cast<std::size_t>(header_.colorMapLength) * entryBytes : 0;
  const std::size_t sourcePixelBytes = header_.pixelDepth / 8;
  sourceRowBytes_ = width * sourcePixelBytes;
  // For 20 x 10 indices with 256 map entries of 24 bits this is 18 + 768 + 200 = 986 bytes.
  // writeRow and the palette loop make no checks of their own and depend on this one.
  const std::size_t needed = sizeof header_ + mapBytes_ + sourceRowBytes_ * height;
  if (needed > size_) return refuse("the image needs %zu bytes, the data has %zu", needed, size_);

  // Grey pixels widen to 32-bit words.
  const std::uint32_t rowBytes = mapped_ ? width : width * 4;
  // The limit is on the decoded row: 65535 pixels for indices, 16383 for 32-bit output.
  if (rowBytes > 0xFFFF) return refuse("rows of %u bytes are too long", rowBytes);
  width_ = static_cast<std::uint16_t>(width);
  height_ = static_cast<std::uint16_t>(height);
  rowBytes_ = static_cast<std::uint16_t>(rowBytes);
  bitsPerPixel_ = mapped_ ? 8 : 32;
  format_ = mapped_ ? I8_CLUT_FORMAT : kTextureFormatBgra8888;
  paletteCount_ = mapped_ ? header_.colorMapLength : 0;
  mode_ = 0;
  return true;
}

void CImgDecoderTga::writeRow(std::uint32_t y, std::uint8_t* target) const {
  const std::uint8_t* source = data_ + sizeof header_ + mapBytes_;
  // With 10 rows, y = 0 reads stored row 9 and y = 9 reads row 0. y must be below the height, or
  // the subtraction wraps.
  const std::uint8_t* row = source + (header_.height - 1 - y) * sourceRowBytes_;
  if (header_.pixelDepth == 8 && !mapped_) {
    for (std::uint32_t x = 0; x < header_.width; ++x) {
      const std::uint32_t grey = row[x];
      // A grey of 0x80 becomes 0x00808080.
      const std::uint32_t word = grey | grey << 8 | grey << 16;
      std::memcpy(target + 4 * x, &word, 4);
    }
  } else {
    // Indices and 32-bit pixels keep their size, so here sourceRowBytes_ equals rowBytes_.
    std::memcpy(target, row, sourceRowBytes_);
  }
}

bool CImgDecoderTga::decode(void*& pixels, std::uint32_t*& palette) {
  pixels = nullptr;
  palette = nullptr;
  if (!readFields()) return false;
  if (mapped_) {
    const std::uint32_t entryBytes = header_.colorMapEntrySize / 8;
    const std::uint8_t* map = data_ + sizeof header_;
    palette = static_cast<std::uint32_t*>(allocOutput(4u * paletteCount_));
    if (palette == nullptr) return failAndFree(pixels, palette);
    for (std::uint32_t i = 0; i < paletteCount_; ++i) {
      const std::uint8_t* entry = map + i * entryBytes;
      const std::uint32_t alpha = entryBytes == 4 ? entry[3] : 0xFF;
      // Map entries are stored blue first. The bytes 10 20 30 (hex) of a 24-bit entry become
      // 0xFF102030, which lies in memory as 30 20 10 FF.
      palette[i] = entry[2] | entry[1] << 8 | entry[0] << 16 | alpha << 24;
    }
  }
  const std::size_t imageBytes = static_cast<std::size_t>(rowBytes_) * height_;
  pixels = allocOutput(imageBytes);
  if (pixels == nullptr) return failAndFree(pixels, palette);
  pixelBytes_ = static_cast<std::uint32_t>(imageBytes);
  auto* out = static_cast<std::uint8_t*>(pixels);
  for (std::uint32_t y = 0; y < height_; ++y) writeRow(y, out + static_cast<std::size_t>(y) * rowBytes_);
  return true;
}

CImgDecoder::ERows CImgDecoderTga::beginRows() {
  if (!readFields()) return ROWS_REFUSED;
  // Bands have no place for the palette, so the caller has to use decode.
  if (mapped_) return ROWS_PALETTE;
  pixelBytes_ = static_cast<std::uint32_t>(std::size_t{rowBytes_} * height_);
  uploadRows_ = height_;
  uploadRowBytes_ = rowBytes_;
  nextRow_ = 0;
  return ROWS_READY;
}

// k counts rows within the band and nextRow_ rows within the image, so each band starts at the
// beginning of out. Past the last row nothing is written.
void CImgDecoderTga::nextRows(std::uint8_t* out, std::uint32_t count) {
  for (std::uint32_t k = 0; k < count && nextRow_ < uploadRows_; ++k, ++nextRow_) {
    writeRow(nextRow_, out + std::size_t{k} * rowBytes_);
  }
}

}  // namespace Dovk::Gra
