// Feeds any bytes to the IMY texture decoder; every byte it reports as decoded is read back.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzQuiet.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Gra/decoder/ImgDecoderImy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  Dovk::Gra::CImgDecoderImy decoder(data, size, "fuzz");
  void* pixels = nullptr;
  std::uint32_t* palette = nullptr;
  if (decoder.decode(pixels, palette)) {
    volatile std::uint8_t sum = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    for (std::uint32_t i = 0; i < decoder.pixelBytes(); ++i) sum = sum + bytes[i];
    for (std::uint32_t i = 0; i < decoder.paletteCount(); ++i) sum = sum + static_cast<std::uint8_t>(palette[i]);
  }
  cv::memory::free(pixels);
  cv::memory::free(palette);
  return 0;
}
