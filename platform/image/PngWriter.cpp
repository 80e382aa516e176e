#include "platform/image/PngWriter.h"

#include <png.h>

#include "platform/kernel/File.h"

namespace platform {

bool writePngRgba(const std::string& path, std::uint32_t width, std::uint32_t height,
                  const std::vector<std::uint8_t>& rgba, std::string& error) {
  // libpng's own limit on each side.
  constexpr std::uint32_t kMaxSide = 1000000;
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
    error = "picture size " + std::to_string(width) + "x" + std::to_string(height) + " cannot be written";
    return false;
  }
  if (rgba.size() != std::size_t{width} * height * 4) {
    error = "the pixels do not fill " + std::to_string(width) + "x" + std::to_string(height);
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  // Encoded in memory first, so the file goes through the same replacement as every user file:
  // a read-only file stays, a link stays a link, nothing is written through a planted temporary.
  png_alloc_size_t size = 0;
  std::vector<std::uint8_t> encoded;
  bool written = png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr) != 0;
  if (written) {
    encoded.resize(size);
    written = png_image_write_to_memory(&image, encoded.data(), &size, 0, rgba.data(), 0, nullptr) != 0;
  }
  if (!written) {
    error = std::string("png: ") + image.message;
    png_image_free(&image);
    return false;
  }
  png_image_free(&image);
  std::string reason;
  if (!replaceFile(path, encoded.data(), size, &reason)) {
    error = path + ": " + reason;
    return false;
  }
  return true;
}

}  // namespace platform
