#pragma once
// What every image decoder target does with a decoder: decode, read back each byte of the pixels
// and the palette it reports as decoded (so that the sanitizers catch a count larger than what it
// wrote) and give its memory back; and decode the same bytes band after band of rows, which must
// be refused where the whole decode is and give the rows the whole decode gives.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Gra/decoder/ImgDecoder.h"

// The most bytes of rows decoded band after band: larger pictures are the whole decode's alone
// (its memory is what they would cost, and walking them would slow the run).
constexpr std::size_t kMostBandedBytes = std::size_t{4} << 20;

// Decodes the bytes whole with one decoder and in bands of a few rows with another, and stops the
// run where the two disagree.
template <class Decoder>
void decodeWholeAndInBands(const std::uint8_t* data, std::size_t size) {
  Decoder whole(data, size, "fuzz");
  void* pixels = nullptr;
  std::uint32_t* palette = nullptr;
  const bool decoded = whole.decode(pixels, palette);
  if (decoded) {
    volatile std::uint8_t sum = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    for (std::uint32_t i = 0; i < whole.pixelBytes(); ++i) sum = sum + bytes[i];
    for (std::uint32_t i = 0; i < whole.paletteCount(); ++i) sum = sum + static_cast<std::uint8_t>(palette[i]);
  }
  Decoder banded(data, size, "fuzz");
  const Dovk::Gra::CImgDecoder::ERows rows = banded.beginRows();
  const std::size_t bandedBytes = std::size_t{banded.uploadRows()} * banded.uploadRowBytes();
  if (rows == Dovk::Gra::CImgDecoder::ROWS_READY && bandedBytes <= kMostBandedBytes) {
    if (!decoded || bandedBytes != whole.pixelBytes()) __builtin_trap();
    // A band's height from the data, so that bands of every size meet the picture's edges.
    const std::uint32_t bandRows = size > 0 ? 1u + data[size - 1] % 7u : 1u;
    std::vector<std::uint8_t> band(std::size_t{bandRows} * banded.uploadRowBytes());
    const auto* expected = static_cast<const std::uint8_t*>(pixels);
    for (std::uint32_t row = 0; row < banded.uploadRows(); row += bandRows) {
      const std::uint32_t count = std::min(bandRows, banded.uploadRows() - row);
      banded.nextRows(band.data(), count);
      const std::size_t bytes = std::size_t{count} * banded.uploadRowBytes();
      if (std::memcmp(band.data(), expected + std::size_t{row} * banded.uploadRowBytes(), bytes) != 0) {
        __builtin_trap();
      }
    }
  }
  cv::memory::free(pixels);
  cv::memory::free(palette);
}
