#pragma once
// Decoder of the DDS subset the game ships: DXT1, DXT3, DXT5 and 32-bit B8G8R8A8, first mip level.
#include <bit>

#include "source/Gra/decoder/ImgDecoder.h"

namespace Dovk::Gra {

static_assert(std::endian::native == std::endian::little, "DDS records are read in place");

#pragma pack(push, 1)
struct SDdsPixelFormat {
  std::uint32_t size;
  std::uint32_t flags;  // kDdsPixelFourCc: fourCc names the format
  std::uint32_t fourCc;
  std::uint32_t rgbBitCount;
  std::uint32_t redMask;
  std::uint32_t greenMask;
  std::uint32_t blueMask;
  std::uint32_t alphaMask;
};
// The standard header after the four magic bytes "DDS "; the image follows at byte 128 of the file.
struct SDdsHeader {
  std::uint32_t size;
  std::uint32_t flags;
  std::uint32_t height;
  std::uint32_t width;
  std::uint32_t pitchOrLinearSize;
  std::uint32_t depth;
  std::uint32_t mipMapCount;
  std::uint32_t reserved1[11];
  SDdsPixelFormat pixelFormat;
  std::uint32_t caps;
  std::uint32_t caps2;
  std::uint32_t caps3;
  std::uint32_t caps4;
  std::uint32_t reserved2;
};
#pragma pack(pop)
static_assert(sizeof(SDdsPixelFormat) == 32);
static_assert(sizeof(SDdsHeader) == 124);

constexpr std::uint32_t kDdsPixelFourCc = 0x4;
constexpr std::size_t kDdsImageOffset = 4 + sizeof(SDdsHeader);

constexpr std::uint32_t ddsFourCc(const char (&code)[5]) {
  return static_cast<std::uint8_t>(code[0]) | static_cast<std::uint8_t>(code[1]) << 8 |
         static_cast<std::uint8_t>(code[2]) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(code[3])) << 24;
}

class CImgDecoderDds : public CImgDecoder {
 public:
  CImgDecoderDds(const void* data, std::size_t size, const char* name);

  // Width and height are the low 16 bits of the header's. "DXT1" gives 4 bits, "DXT3" and "DXT5"
  // 8 bits of their block formats; without a four-character code an RGB bit count of 32 is taken
  // as B8G8R8A8 and any other count as 8 bits without a format. Row bytes are width x bits / 8;
  // the block formats copy whole 4 x 4 blocks (and give that size as the explicit data size when
  // it passes height x bits x width / 8), the others row bytes x height.
  bool decode(void*& pixels, std::uint32_t*& palette) override;
  ERows beginRows() override;
  void nextRows(std::uint8_t* out, std::uint32_t count) override;

 private:
  // The header's fields and the checks of the data; false, with the line saying why, when decode
  // must refuse.
  bool readFields();

  std::size_t imageBytes_ = 0;
  std::uint32_t blockBytes_ = 0;
};

}  // namespace Dovk::Gra
