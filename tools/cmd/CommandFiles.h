#pragma once
// Reading the commands' input files and writing their output, with the system's reason on failure.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/File.h"

namespace tools {

// Reads a whole regular file; false, with "<tool>: <why>" on the standard error, otherwise.
inline bool readInputFile(const char* tool, const std::string& path, std::vector<std::uint8_t>& out) {
  std::string error;
  if (platform::readWholeFile(path, out, SIZE_MAX, &error)) return true;
  std::fprintf(stderr, "%s: %s\n", tool, error.c_str());
  return false;
}

// Writes bytes to path (created or emptied) and closes it, every step checked: a full disk may
// only say so when the file is closed. False, with "<tool>: <path>: <why>", when any step fails.
inline bool writeOutputFile(const char* tool, const std::string& path, const std::vector<std::uint8_t>& bytes) {
  const int descriptor = platform::openCommandOutput(path);
  bool written = descriptor >= 0 && platform::writeFile(descriptor, bytes.data(), bytes.size());
  int error = written ? 0 : platform::lastFileError();
  if (descriptor >= 0 && !platform::closeFile(descriptor) && written) {
    written = false;
    error = platform::lastFileError();
  }
  if (written) return true;
  std::fprintf(stderr, "%s: %s: %s\n", tool, path.c_str(), std::strerror(error));
  return false;
}

}  // namespace tools
