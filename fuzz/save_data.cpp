// "savedata/savedata.sav" of any size and content: the reader copies at most the image's size and
// the flag functions stay inside the image whatever the bytes say.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/framework/SaveData.h"

using namespace Tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* path = "fuzz_savedata.sav";
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  auto image = std::make_unique<stcSaveData>();
  std::memset(image.get(), 0xA5, sizeof *image);
  const long got = readSaveDataFile(path, *image);
  const std::size_t expected = size < kSaveDataSize ? size : kSaveDataSize;
  if (got != static_cast<long>(expected)) std::abort();
  if (expected > 0 && std::memcmp(image.get(), data, expected) != 0) std::abort();
  // Numbers taken from the image, as scripts and gimmicks take them, go through the checks.
  g_saveData = *image;
  setFlag(g_saveData.continueStage, 1);
  getFlag(g_saveData.savePoint > INT_MAX - 300 ? INT_MAX : g_saveData.savePoint + 300);
  const int first = g_saveData.carried0[0];
  const int last = first > INT_MAX - 7 ? INT_MAX : first + (g_saveData.carried0[1] & 7);
  setFlagRange(first, last, 0);
  return 0;
}
