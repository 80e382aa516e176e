// A text sound of any content, as a caller hands it to the engine's sound player: rendered with a
// bound of 256 KiB so that long tunes are refused quickly; whatever renders stays within the bound
// and holds whole samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "source/Sound/SndText.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  constexpr std::uint32_t kBound = 1u << 18;
  std::vector<std::int16_t> samples;
  const bool rendered = Dovk::Sound::renderTextSound(text.c_str(), kBound, samples);
  if (samples.size() * sizeof(std::int16_t) > kBound) std::abort();
  if (!rendered && !samples.empty()) std::abort();
  return 0;
}
