#pragma once
// A scratch data tree made the current folder, with the file module running, for the script
// benchmarks: scripts are loaded from its data/script folder. Debug output is dropped, so that the
// scripts' reports cost nothing in the measured parts. One per program, kept for its whole run
// (a function-local static).
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/kernel/DebugOutput.h"
#include "source/Core/Core.h"
#include "source/File/FileModule.h"

namespace bench {

struct SScriptFolder {
  SScriptFolder() {
    platform::setDebugOutputSink([](std::string_view) {});
    folder = std::filesystem::temp_directory_path() / ("dovk-scriptbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "data" / "script");
    std::filesystem::current_path(folder);
    Dovk::Core::initialize();
    Dovk::File::initialize(nullptr);
  }
  ~SScriptFolder() {
    Dovk::File::terminate();
    Dovk::Core::terminate();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  SScriptFolder(const SScriptFolder&) = delete;
  SScriptFolder& operator=(const SScriptFolder&) = delete;
  std::filesystem::path folder;
};

}  // namespace bench
