#pragma once
// Writes RGBA pixels (top row first) to a PNG file, so that a reviewer can look at what a
// read-back test drew.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

bool writePng(const std::string& path, std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba);

}  // namespace testsupport
