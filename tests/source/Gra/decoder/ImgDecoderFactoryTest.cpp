/*
 * Checks how a decoder is picked from the first bytes of the data, and how decodeImage passes a
 * result to its caller in one structure. Small images from the tools' writers feed both tests. The
 * caller owns a successful result until freeDecodedImage, while a failed call leaves the structure
 * cleared.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "source/Gra/decoder/ImgDecoderFactory.h"
#include "tests/source/Gra/decoder/DecodeHelper.h"
#include "tools/lib/DdsWriter.h"
#include "tools/lib/ImyWriter.h"
#include "tools/lib/TgaWriter.h"

namespace {

using namespace decodertest;
using Dovk::Gra::CImgDecoderFactory;
using Dovk::Gra::SDecodedImage;

Bytes smallImy() {
  tools::ImyImage image;
  image.bitsPerPixel = 16;
  image.rowBytes = 4;
  image.height = 1;
  image.pixels = {1, 2, 3, 4};
  image.mode = true;
  return tools::writeImy(image);
}

Bytes smallTga(std::uint8_t depth) {
  tools::TgaImage image;
  image.imageType = 2;
  image.pixelDepth = depth;
  image.width = 1;
  image.height = 1;
  image.rows = Bytes(depth / 8, 7);
  return tools::writeTga(image);
}

TEST(ImgDecoderFactory, DecoderIsChosenByContent) {
  tools::DdsImage dds;
  dds.width = 1;
  dds.height = 1;
  dds.data = {1, 2, 3, 4};
  struct Case {
    const char* what;
    Bytes data;
    const char* type;
  };
  // Four bytes of IMY magic are enough to be picked, so damage further on is left to the decoder
  // to refuse. The entry with a blank is 18 bytes long, the size of a TGA header, and must not be
  // taken for a TGA either.
  const Case cases[] = {
      {"IMY magic", smallImy(), "imy"},
      {"IMY magic alone", {'I', 'M', 'Y', 0}, "imy"},
      {"DDS magic", tools::writeDds(dds), "dds"},
      {"32-bit TGA", smallTga(32), "tga"},
      {"24-bit TGA", smallTga(24), nullptr},
      {"IMY with a blank", {'I', 'M', 'Y', ' ', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, nullptr},
      {"three bytes", {'I', 'M', 'Y'}, nullptr},
      {"nothing", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto decoder = CImgDecoderFactory::create(c.data.data(), c.data.size(), "pick");
    if (c.type == nullptr) {
      EXPECT_EQ(decoder, nullptr);
    } else {
      ASSERT_NE(decoder, nullptr);
      EXPECT_STREQ(decoder->type(), c.type);
      EXPECT_STREQ(decoder->name(), "pick");
    }
  }
  // A null pointer is turned down even when the size claims 100 bytes.
  EXPECT_EQ(CImgDecoderFactory::create(nullptr, 100, "none"), nullptr);
}

TEST(ImgDecoderFactory, DecodeImageHandsOverTheWholeResult) {
  const Bytes file = smallImy();
  SDecodedImage image;
  ASSERT_TRUE(Dovk::Gra::decodeImage(file.data(), file.size(), "chip", image));
  // 4 row bytes at 16 bits per pixel make 2 pixels.
  EXPECT_EQ(image.width, 2);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(image.bitsPerPixel, 16);
  EXPECT_EQ(image.rowBytes, 4);
  EXPECT_EQ(image.format, 0x1000001);
  EXPECT_EQ(image.mode, 1);
  EXPECT_EQ(image.dataSize, 0u);
  EXPECT_EQ(image.palette, nullptr);
  ASSERT_EQ(image.pixelBytes, 4u);
  EXPECT_EQ(std::memcmp(image.pixels, "\1\2\3\4", 4), 0);
  Dovk::Gra::freeDecodedImage(image);
  EXPECT_EQ(image.pixels, nullptr);

  testsupport::DebugCapture capture;
  // Leaves 3 of the 4 pixel bytes, so a decoder is picked but its decode fails.
  const Bytes cut(file.begin(), file.end() - 1);
  SDecodedImage failed;
  // A stale value, to show that a failing call resets the fields.
  failed.width = 9;
  EXPECT_FALSE(Dovk::Gra::decodeImage(cut.data(), cut.size(), "chip", failed));
  EXPECT_EQ(failed.pixels, nullptr);
  EXPECT_EQ(failed.width, 0);
  // The temporary vector lives until the call has returned.
  EXPECT_FALSE(Dovk::Gra::decodeImage(smallTga(24).data(), 19, "chip", failed));
}

}  // namespace
