/*
 * Gives the decoder tests one call that decodes, copies the results out, frees the decoder's
 * buffers and gathers the debug text. Checks can then run on a plain value with nothing left to
 * free, whether decoding worked or not.
 */
#pragma once
// Runs one decoder over a byte vector and keeps what it produced as plain vectors.
#include <cstdint>
#include <string>
#include <vector>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Gra/decoder/ImgDecoder.h"
#include "tests/support/TestSupport.h"

namespace decodertest {

using Bytes = std::vector<std::uint8_t>;

struct Decoded {
  bool ok = false;
  bool outsNullAfterFailure = true;
  Bytes pixels;
  std::vector<std::uint32_t> palette;
  std::string log;
};

template <class Decoder>
Decoded decodeWith(const Bytes& file, const char* name = "fixture") {
  testsupport::DebugCapture capture;
  Decoder decoder(file.data(), file.size(), name);
  // Both pointers start as non-null markers, so a failing decode that leaves them untouched is
  // seen as such. They are neither read nor freed after a failure.
  void* pixels = reinterpret_cast<void*>(1);
  std::uint32_t* palette = reinterpret_cast<std::uint32_t*>(1);
  Decoded result;
  result.ok = decoder.decode(pixels, palette);
  if (result.ok) {
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    result.pixels.assign(bytes, bytes + decoder.pixelBytes());
    if (palette != nullptr) result.palette.assign(palette, palette + decoder.paletteCount());
  } else {
    result.outsNullAfterFailure = pixels == nullptr && palette == nullptr;
  }
  // The copies are made by now. After a failure null is passed, as the pointers may still hold the
  // markers.
  cv::memory::free(result.ok ? pixels : nullptr);
  cv::memory::free(result.ok ? palette : nullptr);
  result.log = capture.text();
  return result;
}

// Little-endian helpers for literal fixtures.
inline void put16(Bytes& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
// Low half first: 0x11223344 becomes 44 33 22 11.
inline void put32(Bytes& out, std::uint32_t value) {
  put16(out, static_cast<std::uint16_t>(value));
  put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace decodertest
