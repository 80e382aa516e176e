#pragma once
// Decoder of the TGA subset the game ships: 32-bit, 8-bit grey and 8-bit colour-mapped images.
#include <bit>

#include "source/Gra/decoder/ImgDecoder.h"

namespace Dovk::Gra {

static_assert(std::endian::native == std::endian::little, "TGA records are read in place");

#pragma pack(push, 1)
struct STgaHeader {
  std::uint8_t idLength;  // not read: the colour map follows the header directly
  std::uint8_t colorMapType;
  std::uint8_t imageType;  // 3: grey
  std::uint16_t colorMapFirst;
  std::uint16_t colorMapLength;
  std::uint8_t colorMapEntrySize;  // bits of one colour-map entry: 24 or 32
  std::uint16_t xOrigin;
  std::uint16_t yOrigin;
  std::uint16_t width;
  std::uint16_t height;
  std::uint8_t pixelDepth;
  std::uint8_t descriptor;  // not read: rows are always taken as stored bottom-up
};
#pragma pack(pop)
static_assert(sizeof(STgaHeader) == 18);

constexpr std::uint8_t kTgaTypeGrey = 3;

class CImgDecoderTga : public CImgDecoder {
 public:
  CImgDecoderTga(const void* data, std::size_t size, const char* name);

  // True for the kinds decoded: 32 bits with no colour map (length or entry size 0); 8-bit grey
  // without a colour map; 8 bits of another type with a colour map (length and entry size nonzero).
  static bool accepts(const void* data, std::size_t size);

  // Rows come out in reverse stored order. 32 bits: B8G8R8A8 as stored. Grey: 32-bit words with the
  // value in the three low bytes and alpha 0. Colour-mapped: 8-bit indices and a palette of words
  // holding red, green, blue, alpha from the lowest byte up (alpha 255 for 24-bit entries).
  bool decode(void*& pixels, std::uint32_t*& palette) override;
  ERows beginRows() override;
  void nextRows(std::uint8_t* out, std::uint32_t count) override;

 private:
  // The header's fields and the checks of the data; false, with the line saying why, when decode
  // must refuse.
  bool readFields();
  // Decoded row y (from the top) into target.
  void writeRow(std::uint32_t y, std::uint8_t* target) const;

  STgaHeader header_{};
  bool mapped_ = false;
  std::size_t mapBytes_ = 0;
  std::size_t sourceRowBytes_ = 0;
};

}  // namespace Dovk::Gra
