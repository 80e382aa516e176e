// Feeds any bytes to the TGA decoder (as the factory would: only kinds it accepts) and reads back
// everything it reports as decoded.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzQuiet.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Gra/decoder/ImgDecoderTga.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  Dovk::Gra::CImgDecoderTga::accepts(data, size);
  Dovk::Gra::CImgDecoderTga decoder(data, size, "fuzz");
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
