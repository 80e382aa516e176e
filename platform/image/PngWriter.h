#pragma once
// Writes pictures as PNG files (libpng), for screenshots.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Writes width x height RGBA pixels (4 bytes each, top row first) to path the way user files are
// replaced (see replaceFile): an earlier file is never left half written, a read-only one is kept
// and a link keeps leading to the file written. False with the reason in error when the pixels do
// not match the size or the file cannot be written.
[[nodiscard]] bool writePngRgba(const std::string& path, std::uint32_t width, std::uint32_t height,
                                const std::vector<std::uint8_t>& rgba, std::string& error);

}  // namespace platform
