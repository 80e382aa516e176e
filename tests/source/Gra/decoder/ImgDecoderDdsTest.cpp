/*
 * Checks the DDS decoder against files built in memory: what it reports from the header, which
 * bytes it hands out, and how it refuses bad input. Tests that need the accessors drive a decoder
 * directly and free its pixels themselves. Those that look at the debug text or at failures go
 * through decodeWith, which copies and frees.
 */
#include <gtest/gtest.h>

#include "source/Gra/decoder/ImgDecoderDds.h"
#include "tests/source/Gra/decoder/DecodeHelper.h"
#include "tools/lib/DdsWriter.h"

namespace {

using namespace decodertest;
using Dovk::Gra::CImgDecoderDds;
using tools::DdsImage;

// The i / 256 term keeps the bytes from repeating every 256: byte 0 is 0, but byte 256 is 2816 +
// 1, which is 1 as a byte. A copy from the wrong offset therefore shows.
Bytes sequence(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 11 + i / 256);
  return bytes;
}

TEST(ImgDecoderDds, FormatsAndSizesFollowTheHeader) {
  struct Case {
    const char* fourCc;
    std::uint32_t rgbBitCount;
    std::uint32_t width;
    std::uint32_t height;
    std::uint8_t bits;
    std::int32_t format;
    std::uint16_t rowBytes;
    std::size_t bytes;
  };
  // The last two columns are counted differently. Row bytes are width x bits / 8, while the total
  // for block formats counts 4 x 4 blocks rounded up. DXT1 at 3 x 5 has 3 x 4 / 8 = 1 row byte,
  // but 1 x 2 blocks of 8 bytes give 16.
  const Case cases[] = {
      {"DXT1", 0, 64, 64, 4, 0x400002, 32, 2048},
      {"DXT3", 0, 8, 4, 8, 0x800002, 8, 32},
      {"DXT5", 0, 100, 60, 8, 0x800003, 100, 6000},
      {"", 32, 3, 2, 32, 0x2000001, 12, 24},
      {"", 16, 3, 2, 8, -1, 3, 6},
      // Block formats copy whole blocks where the image ends inside one.
      {"DXT1", 0, 3, 5, 4, 0x400002, 1, 16},
      {"DXT5", 0, 1, 1, 8, 0x800003, 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fourCc << c.rgbBitCount << " " << c.width << "x" << c.height);
    DdsImage image;
    image.width = c.width;
    image.height = c.height;
    image.fourCc = c.fourCc;
    image.rgbBitCount = c.rgbBitCount;
    image.data = sequence(c.bytes + 16);  // a further level behind the first is not read
    const Bytes file = tools::writeDds(image);
    CImgDecoderDds decoder(file.data(), file.size(), "dds");
    void* pixels = nullptr;
    std::uint32_t* palette = nullptr;
    ASSERT_TRUE(decoder.decode(pixels, palette));
    EXPECT_EQ(palette, nullptr);
    EXPECT_EQ(decoder.width(), c.width);
    EXPECT_EQ(decoder.height(), c.height);
    EXPECT_EQ(decoder.bitsPerPixel(), c.bits);
    EXPECT_EQ(decoder.format(), c.format);
    EXPECT_EQ(decoder.rowBytes(), c.rowBytes);
    EXPECT_EQ(decoder.mode(), 0);
    // Must hold before the comparison below, which reads c.bytes bytes from the decoder's buffer.
    ASSERT_EQ(decoder.pixelBytes(), c.bytes);
    const auto* bytes = static_cast<const std::uint8_t*>(pixels);
    EXPECT_EQ(Bytes(bytes, bytes + c.bytes), Bytes(image.data.begin(), image.data.begin() + c.bytes));
    cv::memory::free(pixels);
  }
}

TEST(ImgDecoderDds, OnlyTheLowSixteenBitsOfTheSizesCount) {
  DdsImage image;
  // The low halves are 4 and 2, and 4 x 2 pixels of four bytes take the 32 bytes given. With the
  // full values the data would be far too short.
  image.width = 0x10004;
  image.height = 0x20002;
  image.data = sequence(32);
  const Bytes file = tools::writeDds(image);
  CImgDecoderDds decoder(file.data(), file.size(), "dds");
  void* pixels = nullptr;
  std::uint32_t* palette = nullptr;
  ASSERT_TRUE(decoder.decode(pixels, palette));
  EXPECT_EQ(decoder.width(), 4);
  EXPECT_EQ(decoder.height(), 2);
  cv::memory::free(pixels);
}

TEST(ImgDecoderDds, DepthIsReportedAndTheImageStillDecodes) {
  DdsImage image;
  image.width = 4;
  image.height = 4;
  image.depth = 2;
  image.fourCc = "DXT1";
  image.data = sequence(8);
  const Decoded decoded = decodeWith<CImgDecoderDds>(tools::writeDds(image));
  EXPECT_TRUE(decoded.ok);
  // The depth is logged as a failed check, yet decoding goes on and returns the one 8-byte block.
  EXPECT_NE(decoded.log.find("header->Depth==0\n... is false.\n"), std::string::npos) << decoded.log;
  EXPECT_EQ(decoded.pixels, image.data);
}

TEST(ImgDecoderDds, UnknownFourCharacterCodeIsABadRoute) {
  DdsImage image;
  image.width = 4;
  image.height = 4;
  image.fourCc = "DXT2";
  image.data = sequence(16);
  const Decoded decoded = decodeWith<CImgDecoderDds>(tools::writeDds(image));
  EXPECT_FALSE(decoded.ok);
  EXPECT_TRUE(decoded.outsNullAfterFailure);
  // The number in parentheses is part of the expected text, so the decoder must log exactly this
  // one.
  EXPECT_NE(decoded.log.find("ImgDecoderDds.cpp(254) :bad route!\n"), std::string::npos) << decoded.log;
}

TEST(ImgDecoderDds, DamagedImagesAreRefused) {
  DdsImage dxt5;
  dxt5.width = 8;
  dxt5.height = 8;
  dxt5.fourCc = "DXT5";
  dxt5.data = sequence(64);
  const Bytes good = tools::writeDds(dxt5);
  // Shows that the undamaged file decodes, so the refusals of its altered copies below come from
  // the alteration.
  ASSERT_TRUE(decodeWith<CImgDecoderDds>(good).ok);
  Bytes taller = good;
  // Byte 12 is the low byte of the height. Three rows of two 16-byte blocks need 96 bytes, against
  // the 64 present.
  taller[12] = 12;  // height 12: three block rows, the data holds two
  Bytes zeroWidth = good;
  // Byte 16 is the low byte of the width. Clearing it makes the width 0, as 8 fits in that byte.
  zeroWidth[16] = 0;
  DdsImage wide;
  wide.width = 16384;
  wide.height = 1;
  // 16384 pixels of four bytes make a row of 65536 bytes, one more than 16 bits can hold.
  wide.data = Bytes(16384 * 4, 0);
  Bytes badMagic = good;
  badMagic[3] = 'X';

  struct Case {
    const char* what;
    Bytes file;
    const char* log;
  };
  const Case cases[] = {
      {"header cut short", Bytes(good.begin(), good.begin() + 127), "dds image refused: the header is cut short"},
      {"data cut short", Bytes(good.begin(), good.end() - 1), "the image needs 64 bytes, 63 are left"},
      {"height larger than the data", taller, "the image needs 96 bytes, 64 are left"},
      {"zero width", zeroWidth, "empty"},
      {"rows longer than 65535 bytes", tools::writeDds(wide), "too long"},
      {"wrong magic", badMagic, ":bad route!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = decodeWith<CImgDecoderDds>(c.file);
    EXPECT_FALSE(decoded.ok);
    EXPECT_TRUE(decoded.outsNullAfterFailure);
    EXPECT_NE(decoded.log.find(c.log), std::string::npos) << decoded.log;
  }
}

}  // namespace
