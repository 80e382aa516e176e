/*
 * Runs the TGA decoder on small images, their bytes either spelled out by hand or made by
 * tools::writeTga. An image goes through decodeWith, which gathers the result, pixels, palette and
 * log in one Decoded, or straight into CImgDecoderTga where a test also needs the decoder's own
 * fields. Accepted images must give exact bytes, with the stored rows in reverse order. Refused
 * ones must leave the outputs null, and the damage test also looks for the reason in the log.
 */
#include <gtest/gtest.h>

#include "source/Gra/decoder/ImgDecoderTga.h"
#include "tests/source/Gra/decoder/DecodeHelper.h"
#include "tools/lib/TgaWriter.h"

namespace {

using namespace decodertest;
using Dovk::Gra::CImgDecoderTga;
using tools::TgaImage;

TEST(ImgDecoderTga, ThirtyTwoBitRowsComeOutLastStoredRowFirst) {
  // 2 x 2, type 2, 32 bits; stored rows: (1 2 3 4)(5 6 7 8), then (9 ...)(13 ...).
  const Bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0,  0,  2,  0,  2,  0,  32,
                      8, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  CImgDecoderTga decoder(file.data(), file.size(), "box");
  void* pixels = nullptr;
  std::uint32_t* palette = nullptr;
  ASSERT_TRUE(decoder.decode(pixels, palette));
  EXPECT_EQ(palette, nullptr);
  EXPECT_EQ(decoder.width(), 2);
  EXPECT_EQ(decoder.height(), 2);
  EXPECT_EQ(decoder.bitsPerPixel(), 32);
  // Two pixels of four bytes, with no padding after the row.
  EXPECT_EQ(decoder.rowBytes(), 8);
  EXPECT_EQ(decoder.format(), 0x2000001);
  EXPECT_EQ(decoder.mode(), 0);
  const auto* bytes = static_cast<const std::uint8_t*>(pixels);
  EXPECT_EQ(Bytes(bytes, bytes + decoder.pixelBytes()), (Bytes{9, 10, 11, 12, 13, 14, 15, 16, 1, 2, 3, 4, 5, 6, 7, 8}));
  // The pixel buffer belongs to the caller once decode() succeeds and goes back through
  // cv::memory::free.
  cv::memory::free(pixels);
}

// Each grey byte g becomes the four bytes g, g, g, 0, so 40 gives 40 40 40 0. The fourth byte is
// 0, not 255.
TEST(ImgDecoderTga, GreyBecomesWordsWithoutAlpha) {
  // 3 x 2, type 3; stored rows (10 20 30)(40 50 60).
  const Bytes file = {0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0, 10, 20, 30, 40, 50, 60};
  const Decoded decoded = decodeWith<CImgDecoderTga>(file);
  ASSERT_TRUE(decoded.ok) << decoded.log;
  EXPECT_EQ(decoded.pixels, (Bytes{40, 40, 40, 0, 50, 50, 50, 0, 60, 60, 60, 0,  //
                                   10, 10, 10, 0, 20, 20, 20, 0, 30, 30, 30, 0}));
  EXPECT_TRUE(decoded.palette.empty());
}

TEST(ImgDecoderTga, ColourMapEntriesBecomeRedGreenBlueAlphaWords) {
  struct Case {
    std::uint8_t entrySize;
    Bytes colorMap;
    std::vector<std::uint32_t> palette;
  };
  const Case cases[] = {
      // Stored blue 0x10, green 0x20, red 0x30: red lands in the lowest byte; 24-bit entries get alpha 255.
      {24, {0x10, 0x20, 0x30, 0x01, 0x02, 0x03}, {0xFF102030u, 0xFF010203u}},
      {32, {0x10, 0x20, 0x30, 0x40, 0x01, 0x02, 0x03, 0x04}, {0x40102030u, 0x04010203u}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.entrySize));
    TgaImage image;
    image.imageType = 1;
    image.pixelDepth = 8;
    image.width = 3;
    image.height = 2;
    image.colorMapLength = 2;
    image.colorMapEntrySize = c.entrySize;
    image.colorMap = c.colorMap;
    // The two rows, 0 1 1 and 1 0 0, differ, so output in the wrong row order would be noticed.
    image.rows = {0, 1, 1, 1, 0, 0};
    const Decoded decoded = decodeWith<CImgDecoderTga>(tools::writeTga(image));
    ASSERT_TRUE(decoded.ok) << decoded.log;
    EXPECT_EQ(decoded.palette, c.palette);
    EXPECT_EQ(decoded.pixels, image.rows);
    const Bytes file = tools::writeTga(image);
    // A second decode, done directly, because the format, row size and palette count are read from
    // the decoder object itself.
    CImgDecoderTga fields(file.data(), file.size(), "map");
    void* pixels = nullptr;
    std::uint32_t* palette = nullptr;
    ASSERT_TRUE(fields.decode(pixels, palette));
    EXPECT_EQ(fields.format(), 0x800001);
    EXPECT_EQ(fields.bitsPerPixel(), 8);
    EXPECT_EQ(fields.paletteCount(), 2);
    EXPECT_EQ(fields.rowBytes(), 3);
    cv::memory::free(pixels);
    cv::memory::free(palette);
  }
}

// accepts() judges the header alone. Type 2 needs 32 bits and fails only when map length and entry
// size are both set, type 3 needs both to be 0, and type 1 needs both to be set.
TEST(ImgDecoderTga, OnlyTheDecodedKindsAreAccepted) {
  struct Case {
    std::uint8_t type;
    std::uint8_t depth;
    std::uint16_t mapLength;
    std::uint8_t entrySize;
    bool accepted;
  };
  const Case cases[] = {
      {2, 32, 0, 0, true},  {2, 32, 5, 0, true}, {2, 32, 0, 24, true}, {2, 32, 5, 24, false},
      {3, 8, 0, 0, true},   {3, 8, 1, 0, false}, {3, 8, 0, 24, false}, {1, 8, 2, 24, true},
      {1, 8, 0, 24, false}, {1, 8, 2, 0, false}, {2, 24, 0, 0, false}, {2, 16, 0, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.type) << "/" << int(c.depth) << "/" << c.mapLength << "/"
                                    << int(c.entrySize));
    // A bare 18-byte header of a 1 x 1 image. The map length goes into its low byte at offset 5,
    // which is enough for the lengths used here.
    Bytes header = {0, 0, c.type, 0, 0, 0, 0, c.entrySize, 0, 0, 0, 0, 1, 0, 1, 0, c.depth, 0};
    header[5] = static_cast<std::uint8_t>(c.mapLength);
    EXPECT_EQ(CImgDecoderTga::accepts(header.data(), header.size()), c.accepted);
    // Even an accepted kind must fail here, since accepts() does not look at whether the data is
    // complete.
    const Decoded decoded = decodeWith<CImgDecoderTga>(header);  // no pixels follow
    EXPECT_FALSE(decoded.ok);
    EXPECT_TRUE(decoded.outsNullAfterFailure);
  }
  const Bytes shortHeader(17, 0);
  EXPECT_FALSE(CImgDecoderTga::accepts(shortHeader.data(), shortHeader.size()));
}

TEST(ImgDecoderTga, DamagedImagesAreRefused) {
  TgaImage mapped;
  mapped.imageType = 1;
  mapped.pixelDepth = 8;
  mapped.width = 4;
  mapped.height = 2;
  mapped.colorMapLength = 3;
  mapped.colorMapEntrySize = 24;
  mapped.colorMap = Bytes(9, 0x55);
  mapped.rows = Bytes(8, 1);
  // 18 header bytes, 3 map entries of 3 bytes and 4 x 2 indices make 35 bytes. It has to decode,
  // so that each refusal below comes from the one change made to it.
  const Bytes good = tools::writeTga(mapped);
  ASSERT_TRUE(decodeWith<CImgDecoderTga>(good).ok);

  Bytes lyingLength = good;
  // 200 entries of 3 bytes take 600 bytes, far beyond the 35 present.
  lyingLength[5] = 200;  // the map would swallow the pixels and more
  Bytes tallImage = good;
  // A third row raises the need to 18 + 9 + 12 = 39 bytes, still with 35 present.
  tallImage[14] = 3;
  Bytes entries16 = good;
  entries16[7] = 16;
  Bytes zeroWidth = good;
  zeroWidth[12] = 0;
  TgaImage wide;
  // 16384 pixels of 4 bytes are 65536 bytes, one more than the longest row allowed; 16383 pixels
  // would give 65532.
  wide.width = 16384;
  wide.height = 1;
  wide.rows = Bytes(16384 * 4, 0);
  struct Case {
    const char* what;
    Bytes file;
    const char* reason;
  };
  const Case cases[] = {
      {"header cut short", Bytes(good.begin(), good.begin() + 17), "the header is cut short"},
      {"pixels cut short", Bytes(good.begin(), good.end() - 1), "the image needs 35 bytes, the data has 34"},
      {"colour map longer than the data", lyingLength, "the image needs"},
      {"more rows than stored", tallImage, "the image needs"},
      {"16-bit map entries", entries16, "entries of 16 bits"},
      {"zero width", zeroWidth, "empty"},
      {"rows longer than 65535 bytes", tools::writeTga(wide), "too long"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = decodeWith<CImgDecoderTga>(c.file, "broken");
    EXPECT_FALSE(decoded.ok);
    EXPECT_TRUE(decoded.outsNullAfterFailure);
    // The log line starts with the name handed to decodeWith, so a refusal can be traced to its
    // image.
    EXPECT_NE(decoded.log.find("broken : tga image refused: "), std::string::npos) << decoded.log;
    EXPECT_NE(decoded.log.find(c.reason), std::string::npos) << decoded.log;
  }
}

}  // namespace
