#pragma once
// Decoder of the engine's own IMY images (raw or compressed pixel rows, optional palette).
#include <memory>

#include "source/Gra/decoder/ImgDecoder.h"
#include "source/Gra/decoder/ImyFormat.h"

namespace Dovk::Gra {

class CImgDecoderImy : public CImgDecoder {
 public:
  CImgDecoderImy(const void* data, std::size_t size, const char* name);

  // Width from the row bytes (x 2 up to 4 bits, as is up to 8, / 2 up to 16, / 4 above); sizes of
  // 1 to 4096 and 1 to 32 bits per pixel are decoded. Formats: above 16 bits B8G8R8A8, 16 B5G6R5,
  // 15 B5G5R5A1, 9 to 14 B4G4R4A4, 8 or fewer none. The palette is copied as it is stored. An
  // image with a format whose rows hold more than bits x width / 8 bytes (24 bits are stored in
  // 32-bit pixels) gives its decoded size as the explicit data size.
  bool decode(void*& pixels, std::uint32_t*& palette) override;
  ERows beginRows() override;
  void nextRows(std::uint8_t* out, std::uint32_t count) override;

  // The decoder's width rule (the file layer has its own, see imyGetInfo).
  static std::uint32_t widthFromRowBytes(std::uint32_t rowBytes, std::uint32_t bitsPerPixel);
  static std::int32_t formatForBits(std::uint32_t bitsPerPixel);

 private:
  // The header's fields and the checks of the data (the whole compressed stream included); false,
  // with the line saying why, when decode must refuse.
  bool readFields();

  SImyHeader header_{};
  std::size_t pixelsAt_ = 0;  // where the pixel data starts
  bool raw_ = false;
  std::size_t unit_ = 2;
  std::unique_ptr<CImyBandStream> stream_;  // of a compressed image being decoded in bands
};

}  // namespace Dovk::Gra
