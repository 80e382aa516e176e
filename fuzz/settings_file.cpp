// "settings.ini" of any content: every value read is a default or one that passed its check.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "game/framework/Settings.h"

using namespace Tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = "fuzz_settings.ini";
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  if (!settingsLoadFrom(path)) std::abort();
  const stcSettings& s = g_settings;
  if (s.windowWidth <= 0 || s.windowHeight <= 0 || s.windowMode < 0 || s.windowMode > 2) std::abort();
  if (s.bgmVolume < 0 || s.bgmVolume > 5 || s.seVolume < 0 || s.seVolume > 5) std::abort();
  if (s.padType != 0 && s.padType != 1) std::abort();
  for (int button = 0; button < kGameButtonCount; ++button) {
    if (s.keyboardCodes[button] < 0 || s.keyboardCodes[button] > 255) std::abort();
    const auto mask = static_cast<std::uint32_t>(s.controllerMasks[button]);
    if ((mask & (mask - 1)) != 0) std::abort();  // at most one bit
  }
  return 0;
}
