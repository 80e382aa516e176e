// Any command line: the bytes split at zero bytes into arguments (the first is the program). A
// refused line gives a reason and leaves the options as they were; an accepted one never holds a
// negative frame count.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/framework/GameOptions.h"

using namespace Tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> arguments(1);
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      arguments.emplace_back();
    } else {
      arguments.back() += static_cast<char>(data[i]);
    }
  }
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  g_gameOptions = stcGameOptions{};
  g_gameOptions.frames = 7;
  std::string error;
  if (!parseGameOptions(static_cast<int>(arguments.size()), argv.data(), error)) {
    if (error.empty() || g_gameOptions.frames != 7 || !g_gameOptions.screenshotPath.empty()) std::abort();
    return 0;
  }
  if (g_gameOptions.frames < 0) std::abort();
  return 0;
}
