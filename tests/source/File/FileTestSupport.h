#pragma once
// Shared set-up of the file tests: a scratch folder (lower case, so that every route finds it)
// in the test working directory, files written into it, and a bounded wait that keeps the main
// thread's per-frame update running while other threads work.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "source/File/FileModule.h"
#include "tests/support/TestSupport.h"

namespace filetest {

using Bytes = std::vector<std::uint8_t>;

inline Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class ScratchFolder {
 public:
  ScratchFolder() {
    // Short: the file cache keeps names of up to 63 characters.
    static int counter = 0;
    path_ = "ft" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    mkdir(path_.c_str(), 0755);
  }
  ~ScratchFolder() {
    for (const std::string& file : files_) unlink(file.c_str());
    rmdir(path_.c_str());
  }
  // Writes a file into the folder; returns its path relative to the working directory.
  std::string write(const std::string& name, const Bytes& data) {
    const std::string file = path_ + "/" + name;
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    files_.push_back(file);
    return file;
  }
  std::string pathOf(const std::string& name) const { return path_ + "/" + name; }
  void remember(const std::string& file) { files_.push_back(file); }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Runs the File update on this (the main) thread until the condition holds; false after
// testsupport::kHangBackstop, which only a hang reaches.
inline bool updateUntil(const std::function<bool()>& condition) {
  const auto limit = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    Dovk::File::update();
    std::this_thread::yield();
  }
  return true;
}

inline Bytes pattern(std::size_t size, std::uint32_t seed) {
  Bytes data(size);
  std::uint32_t value = seed * 2654435761u + 1;
  for (auto& b : data) {
    value = value * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(value >> 16);
  }
  return data;
}

}  // namespace filetest
