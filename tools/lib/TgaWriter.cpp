/*
 * Checks the pixel data's size, then lays out header, colour map and rows, turning the top-first
 * rows into bottom-first order.
 */
#include "tools/lib/TgaWriter.h"

#include <cstring>
#include <stdexcept>

#include "source/Gra/decoder/ImgDecoderTga.h"

namespace tools {

std::vector<std::uint8_t> writeTga(const TgaImage& image) {
  // Bytes in one row: 3 pixels at 24 bits give 9. Rows are packed with no padding between them.
  const std::size_t rowBytes = static_cast<std::size_t>(image.width) * image.pixelDepth / 8;
  if (image.rows.size() != rowBytes * image.height) {
    throw std::invalid_argument("TGA rows must hold width x height pixels");
  }
  Dovk::Gra::STgaHeader header{};
  header.colorMapType = image.colorMapLength != 0 ? 1 : 0;
  header.imageType = image.imageType;
  header.colorMapLength = image.colorMapLength;
  header.colorMapEntrySize = image.colorMapEntrySize;
  header.width = image.width;
  header.height = image.height;
  header.pixelDepth = image.pixelDepth;
  header.descriptor = image.pixelDepth == 32 ? 8 : 0;  // alpha bits

  std::vector<std::uint8_t> file(sizeof header);
  std::memcpy(file.data(), &header, sizeof header);
  // Copied as given, so the caller keeps the map's length and entry size in step with these bytes.
  file.insert(file.end(), image.colorMap.begin(), image.colorMap.end());
  // Testing before the decrement lets the unsigned counter end at row 0; a height of 2 writes rows
  // 1 and 0, a height of 0 none.
  for (std::size_t y = image.height; y-- > 0;) {
    const auto row = image.rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes);
    file.insert(file.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
  }
  return file;
}

}  // namespace tools
