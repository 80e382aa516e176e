#include "platform/image/PngWriter.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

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
  const std::string temporary = path + ".tmp";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    error = temporary + ": " + std::strerror(errno);
    return false;
  }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  image.format = PNG_FORMAT_RGBA;
  const bool written = png_image_write_to_stdio(&image, file, 0, rgba.data(), 0, nullptr) != 0;
  if (!written) error = std::string("png: ") + image.message;
  png_image_free(&image);
  const bool flushed = std::fflush(file) == 0 && fsync(fileno(file)) == 0;
  const bool closed = std::fclose(file) == 0;
  if (!written || !flushed || !closed) {
    if (written) error = temporary + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = path + ": " + std::strerror(errno);
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace platform
