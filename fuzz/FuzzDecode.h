#pragma once
// What every image decoder target does with a decoder: decode, read back each byte of the pixels
// and the palette it reports as decoded (so that the sanitizers catch a count larger than what it
// wrote) and give its memory back.
#include <cstdint>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Gra/decoder/ImgDecoder.h"

inline void decodeAndReadBack(Dovk::Gra::CImgDecoder& decoder) {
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
}
