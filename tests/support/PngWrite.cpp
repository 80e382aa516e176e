/*
 * Encodes a pixel buffer as an 8-bit RGBA PNG through libpng, returning false on a short buffer, a
 * failed open or a libpng error.
 */
#include "tests/support/PngWrite.h"

#include <png.h>

#include <cstdio>

namespace testsupport {

bool writePng(const std::string& path, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba) {
  // Four bytes a pixel: 2 by 3 pixels need 24, and bytes beyond that are ignored.
  if (rgba.size() < static_cast<std::size_t>(width) * height * 4) return false;
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  bool ok = false;
  // A libpng error jumps back here with a nonzero value, skipping the block with ok still false,
  // so the cleanup below runs either way.
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (std::uint32_t row = 0; row < height; ++row) {
      png_write_row(png, rgba.data() + static_cast<std::size_t>(row) * width * 4);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
  return ok;
}

}  // namespace testsupport
