// Feeds any bytes to the font file reader; every glyph record it accepts is read back.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzQuiet.h"
#include "source/GraUtil/font/MojiFont.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  Dovk::Framework::GraUtil::SMojiFontLayout layout;
  if (Dovk::Framework::GraUtil::parseMojiFontFile(data, size, layout) == nullptr) {
    volatile std::uint64_t sum = layout.imageSize;
    for (const auto& glyph : layout.table) sum = sum + glyph.code + glyph.cell + glyph.width;
    if (layout.imageOffset + layout.imageSize != size) __builtin_trap();
  }
  return 0;
}
