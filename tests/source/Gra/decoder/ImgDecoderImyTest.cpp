/*
 * Checks the IMY decoder on raw and compressed images. Files come either from the tools' writer or
 * from imyFile, which also builds headers that contradict their data. Streams written out by hand
 * fix the meaning of the control bytes independently of the writer; the round trips then cover
 * larger pictures. The remaining tests check that bad input and failed allocations end with null
 * results and a message naming the image.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Gra/decoder/ImgDecoderImy.h"
#include "source/Gra/decoder/ImyFormat.h"
#include "tests/source/Gra/decoder/DecodeHelper.h"
#include "tools/lib/ImyWriter.h"

namespace {

using namespace decodertest;
using Dovk::Gra::CImgDecoderImy;
using tools::ImyImage;
using tools::ImyStorage;

// A header written out field by field, followed by the given bytes (palette and pixel data).
Bytes imyFile(std::uint16_t rowBytes, std::uint8_t flags, std::uint8_t bits, std::uint16_t height,
              std::uint16_t paletteCount, const Bytes& tail) {
  // The row bytes land at offset 8, flags at 10, bits at 11, height at 12 and the palette count at
  // 14. Zeros fill the header up to 32 bytes, where the tail begins.
  Bytes file = {'I', 'M', 'Y', 0, 0, 0, 0, 0};
  put16(file, rowBytes);
  file.push_back(flags);
  file.push_back(bits);
  put16(file, height);
  put16(file, paletteCount);
  file.resize(32, 0);
  file.insert(file.end(), tail.begin(), tail.end());
  return file;
}

// Flag values for the header. With kRaw clear the pixels are a compressed stream, and the kUnit32
// bit selects units of four bytes instead of two.
constexpr std::uint8_t kRaw = 0x01;
constexpr std::uint8_t kUnit16 = 0x00;
constexpr std::uint8_t kUnit32 = 0x02;

Bytes pattern(std::size_t size, std::uint8_t seed = 1) {
  Bytes bytes(size);
  // The i / 13 term shifts the values from one run of 256 bytes to the next, so misplaced rows do
  // not compare equal.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7 + i / 13);
  return bytes;
}

TEST(ImgDecoderImy, RawThirtyTwoBitImageIsTheBytesAfterTheHeader) {
  ImyImage image;
  image.bitsPerPixel = 32;
  image.rowBytes = 1024;
  image.height = 2;
  image.pixels = pattern(2048);
  const Bytes file = tools::writeImy(image);
  ASSERT_EQ(file.size(), 32u + 2048u);

  CImgDecoderImy decoder(file.data(), file.size(), "raw32");
  void* pixels = nullptr;
  std::uint32_t* palette = nullptr;
  ASSERT_TRUE(decoder.decode(pixels, palette));
  EXPECT_EQ(palette, nullptr);
  // 1024 row bytes x 8 / 32 bits = 256 pixels.
  EXPECT_EQ(decoder.width(), 256);
  EXPECT_EQ(decoder.height(), 2);
  EXPECT_EQ(decoder.rowBytes(), 1024);
  EXPECT_EQ(decoder.format(), 0x2000001);
  EXPECT_EQ(decoder.paletteCount(), 0);
  EXPECT_EQ(decoder.dataSize(), 0u);
  EXPECT_EQ(decoder.pixelBytes(), 2048u);
  // The pixel buffer must start on a 128-byte boundary.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pixels) % 128, 0u);
  EXPECT_EQ(std::memcmp(pixels, file.data() + 32, 2048), 0);
  cv::memory::free(pixels);
}

TEST(ImgDecoderImy, WidthAndFormatFollowTheBitsPerPixel) {
  struct Case {
    std::uint8_t bits;
    std::uint16_t rowBytes;
    std::uint16_t width;
    std::int32_t format;
  };
  // The width comes from the storage size of a pixel, not from its exact bit count. Depths 1, 2
  // and 4 take half a byte, 5 and 8 one byte, 9 to 16 two bytes and 17 to 32 four. So 12 row bytes
  // at 24 bits are 3 pixels, not 4.
  const Case cases[] = {
      {1, 4, 8, -1},          {2, 4, 8, -1},         {4, 4, 8, -1},          {5, 6, 6, -1},
      {8, 6, 6, -1},          {9, 8, 4, 0x1000003},  {12, 8, 4, 0x1000003},  {14, 8, 4, 0x1000003},
      {15, 8, 4, 0x1000002},  {16, 8, 4, 0x1000001}, {17, 12, 3, 0x2000001}, {24, 12, 3, 0x2000001},
      {32, 12, 3, 0x2000001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bits));
    ImyImage image;
    image.bitsPerPixel = c.bits;
    image.rowBytes = c.rowBytes;
    image.height = 3;
    image.pixels = pattern(c.rowBytes * 3u);
    const Bytes file = tools::writeImy(image);
    CImgDecoderImy decoder(file.data(), file.size(), "bits");
    void* pixels = nullptr;
    std::uint32_t* palette = nullptr;
    ASSERT_TRUE(decoder.decode(pixels, palette));
    EXPECT_EQ(decoder.width(), c.width);
    EXPECT_EQ(decoder.format(), c.format);
    EXPECT_EQ(decoder.bitsPerPixel(), c.bits);
    EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(pixels), static_cast<std::uint8_t*>(pixels) + decoder.pixelBytes()),
              image.pixels);
    cv::memory::free(pixels);
  }
}

TEST(ImgDecoderImy, PaletteIsCopiedAsStoredAndModeBitIsHandedOn) {
  ImyImage image;
  image.bitsPerPixel = 8;
  image.rowBytes = 4;
  image.height = 2;
  // The high bytes 0xFF, 0x80 and 0x00 differ, so a palette whose alpha or byte order was changed
  // on the way would not compare equal.
  image.palette = {0xFF0000FFu, 0x8000FF00u, 0x00FF0000u};
  image.pixels = {0, 1, 2, 1, 2, 2, 0, 0};
  image.mode = true;
  image.storage = ImyStorage::Compressed16;
  const Bytes file = tools::writeImy(image);

  CImgDecoderImy decoder(file.data(), file.size(), "pal");
  void* pixels = nullptr;
  std::uint32_t* palette = nullptr;
  ASSERT_TRUE(decoder.decode(pixels, palette));
  ASSERT_NE(palette, nullptr);
  EXPECT_EQ(decoder.paletteCount(), 3);
  EXPECT_EQ(std::vector<std::uint32_t>(palette, palette + 3), image.palette);
  EXPECT_EQ(decoder.mode(), 1);
  EXPECT_EQ(decoder.format(), -1);
  EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(pixels), static_cast<std::uint8_t*>(pixels) + 8), image.pixels);
  // Pixels and palette are separate allocations, and the caller frees both.
  cv::memory::free(pixels);
  cv::memory::free(palette);
}

// Literal streams, one per kind of control byte. Pixels are 16-bit units A=0x1111, B=0x2222 ...
TEST(ImgDecoderImy, CompressedControlBytesProduceTheirUnits) {
  // A stream starts with a 16-bit count of control bytes; the literal pool follows them. A control
  // byte below 0x10 takes its value plus one literals. From 0x10 to 0xBF it repeats one earlier
  // literal. From 0xC0 on, the high nibble picks the copy source (C left, D above, E above left, F
  // above right) and the low nibble plus one is the number of units.
  struct Case {
    const char* what;
    std::uint8_t flags;
    std::uint16_t rowBytes;
    std::uint16_t height;
    Bytes stream;
    Bytes expected;
  };
  // In the first case the count 2 puts the pool at byte 4. 0x01 takes A and B, then 0xC2 copies
  // the unit to the left three times, giving A B B B B in 10 bytes. In the second, the image is
  // full after A B B, so the last control byte and the third literal go unused. In the cut run,
  // 0xCF asks for 16 units but only 3 bytes are missing.
  const Case cases[] = {
      {"two literals then three copies from the left",
       kUnit16,
       10,
       1,
       {0x02, 0x00, 0x01, 0xC2, 0x11, 0x11, 0x22, 0x22},
       {0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22}},
      {"0x10 repeats the last literal taken",
       kUnit16,
       6,
       1,
       {0x03, 0x00, 0x01, 0x10, 0x00, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33},
       {0x11, 0x11, 0x22, 0x22, 0x22, 0x22}},
      {"a zero offset word is followed by a 32-bit offset",
       kUnit16,
       4,
       1,
       {0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0xAA, 0xBB, 0xCC, 0xDD},
       {0xAA, 0xBB, 0xCC, 0xDD}},
      // 3 x 3 pixels of 32-bit units A B C; row 1 takes above, above right, above left; row 2 left
      // (the last unit of row 1) and then two units from above.
      {"copies from above, above right, above left and left",
       kUnit32,
       12,
       3,
       {0x06, 0x00, 0x02, 0xD0, 0xF0, 0xE0, 0xC0, 0xD1, 'A', 'A', 'A', 'A', 'B', 'B', 'B', 'B', 'C', 'C', 'C', 'C'},
       {'A', 'A', 'A', 'A', 'B', 'B', 'B', 'B', 'C', 'C', 'C', 'C',  //
        'A', 'A', 'A', 'A', 'C', 'C', 'C', 'C', 'B', 'B', 'B', 'B',  //
        'B', 'B', 'B', 'B', 'C', 'C', 'C', 'C', 'B', 'B', 'B', 'B'}},
      {"a run past the end of the image is cut there",
       kUnit16,
       5,
       1,
       {0x02, 0x00, 0x00, 0xCF, 0x11, 0x22},
       {0x11, 0x22, 0x11, 0x22, 0x11}},
      {"an odd last unit takes only the bytes still missing",
       kUnit32,
       3,
       1,
       {0x01, 0x00, 0x00, 0x11, 0x22, 0x33, 0x44},
       {0x11, 0x22, 0x33}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The depth is 16 bits in each case, even with 32-bit units: the unit size comes from the
    // flag, not from the pixel size.
    const Decoded decoded = decodeWith<CImgDecoderImy>(imyFile(c.rowBytes, c.flags, 16, c.height, 0, c.stream));
    ASSERT_TRUE(decoded.ok) << decoded.log;
    EXPECT_EQ(decoded.pixels, c.expected);
  }
}

TEST(ImgDecoderImy, PoolReferenceReachesOneHundredSeventySixUnitsBack) {
  // 176 literals in eleven runs of 16, then 0xBF (176 back: the first) and 0x10 (the last).
  Bytes control(11, 0x0F);
  // The distance back is the control byte minus 0x0F: 0xBF gives 176 and 0x10 gives 1. A reference
  // does not take a literal from the pool, so 0x10 still means the last of the 176.
  control.push_back(0xBF);
  control.push_back(0x10);
  Bytes stream;
  put16(stream, static_cast<std::uint16_t>(control.size()));
  stream.insert(stream.end(), control.begin(), control.end());
  Bytes expected;
  for (std::uint16_t unit = 0; unit < 176; ++unit) put16(stream, static_cast<std::uint16_t>(0x100 + unit));
  // The 176 literals fill the last 352 bytes of the stream and are also the first 352 bytes of the
  // image. The two references add 0x100 and 0x1AF.
  expected.assign(stream.end() - 352, stream.end());
  put16(expected, 0x100);
  put16(expected, 0x100 + 175);

  // 176 literals and two references are 178 units, or 356 bytes, in a single row.
  const Decoded decoded = decodeWith<CImgDecoderImy>(imyFile(356, kUnit16, 16, 1, 0, stream));
  ASSERT_TRUE(decoded.ok) << decoded.log;
  EXPECT_EQ(decoded.pixels, expected);
}

TEST(ImgDecoderImy, WrittenCompressedImagesDecodeToTheirPixels) {
  // Stripes, repeated rows and a few lone values, so that every control kind is used.
  auto picture = [](std::size_t rowBytes, std::size_t height) {
    Bytes bytes(rowBytes * height);
    for (std::size_t y = 0; y < height; ++y) {
      for (std::size_t x = 0; x < rowBytes; ++x) {
        std::uint8_t value = static_cast<std::uint8_t>((x / 8) * 40 + (y / 3) * 5);
        if ((x * 31 + y * 17) % 23 == 0) value = static_cast<std::uint8_t>(x ^ y);
        // Comes last so that each fifth row overrides both the stripes and the lone values, and
        // breaks up the repeated rows.
        if (y % 5 == 4) value = static_cast<std::uint8_t>(x * 3 + y);
        bytes[y * rowBytes + x] = value;
      }
    }
    return bytes;
  };
  struct Case {
    ImyStorage storage;
    std::uint8_t bits;
    std::uint16_t rowBytes;
    std::uint16_t height;
    bool longOffset;
  };
  // Several sizes do not fit their unit: rows of 13 bytes in 16-bit units, rows of 6 bytes in
  // 32-bit units, and 3 x 5 = 15 bytes with the long offset. There units cross row ends and the
  // last one is partial. Rows of 4 bytes in 32-bit units hold a single unit, where a copy from
  // above right has no valid source.
  const Case cases[] = {
      {ImyStorage::Compressed16, 16, 64, 20, false},   {ImyStorage::Compressed32, 32, 128, 20, false},
      {ImyStorage::Compressed16, 8, 13, 7, false},     {ImyStorage::Compressed32, 8, 6, 9, false},
      {ImyStorage::Compressed16, 4, 3, 5, true},       {ImyStorage::Compressed32, 32, 4, 8, false},
      {ImyStorage::Compressed32, 16, 1024, 80, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row bytes " << c.rowBytes << " height " << c.height);
    ImyImage image;
    image.bitsPerPixel = c.bits;
    image.rowBytes = c.rowBytes;
    image.height = c.height;
    image.pixels = picture(c.rowBytes, c.height);
    image.storage = c.storage;
    image.longOffset = c.longOffset;
    const Decoded decoded = decodeWith<CImgDecoderImy>(tools::writeImy(image));
    ASSERT_TRUE(decoded.ok) << decoded.log;
    EXPECT_EQ(decoded.pixels, image.pixels);
  }
}

TEST(ImgDecoderImy, CompressedTwentyFourBitImageIsRefusedNotLeftUnfilled) {
  ImyImage image;
  // Raw images of 24 bits do decode, as the width test shows; the refusal depends on depth and
  // compression together.
  image.bitsPerPixel = 24;
  image.rowBytes = 12;
  image.height = 2;
  image.pixels = pattern(24);
  image.storage = ImyStorage::Compressed32;
  const Decoded decoded = decodeWith<CImgDecoderImy>(tools::writeImy(image), "tree");
  EXPECT_FALSE(decoded.ok);
  EXPECT_TRUE(decoded.outsNullAfterFailure);
  // Two messages are expected: this one with its exact number, and below it the reason with the
  // image's name.
  EXPECT_NE(decoded.log.find("ImgDecoderImy.cpp(133) :bad route!\n"), std::string::npos) << decoded.log;
  EXPECT_NE(decoded.log.find("tree : imy image refused: compressed images of 24 bits"), std::string::npos);
}

TEST(ImgDecoderImy, WrongMagicIsABadRoute) {
  Bytes file = imyFile(4, kRaw, 32, 1, 0, {1, 2, 3, 4});
  // The fourth magic byte must be zero. The rest of the file is a valid raw image of one pixel, so
  // the magic alone causes the refusal.
  file[3] = ' ';
  const Decoded decoded = decodeWith<CImgDecoderImy>(file);
  EXPECT_FALSE(decoded.ok);
  EXPECT_TRUE(decoded.outsNullAfterFailure);
  EXPECT_NE(decoded.log.find("ImgDecoderImy.cpp(69) :bad route!\n"), std::string::npos) << decoded.log;
}

TEST(ImgDecoderImy, DamagedImagesAreRefused) {
  const Bytes validStream = {0x02, 0x00, 0x01, 0xC0, 0x11, 0x11, 0x22, 0x22};  // A B B on 6 row bytes
  // Three palette entries take 12 bytes and the row 4. Dropping the last byte leaves the palette
  // whole and the row one byte short.
  Bytes longPalette = imyFile(4, kRaw, 8, 1, 3, Bytes(12 + 4, 0));
  longPalette.pop_back();
  const Bytes shortHeader = imyFile(4, kRaw, 32, 1, 0, {});
  struct Case {
    const char* what;
    Bytes file;
    const char* reason;
  };
  // The size cases sit one step outside the limits: 16388 row bytes at 32 bits are 4097 pixels. In
  // the stream cases, a count of 9 puts the pool at byte 11 of a 3-byte stream, and 0x11 reaches 2
  // literals back when one was taken. With one-unit rows, the unit above right is the very unit
  // being written. The last case needs 8 bytes, but A B B gives 6.
  const Case cases[] = {
      {"header cut short", Bytes(shortHeader.begin(), shortHeader.begin() + 20), "the header is cut short"},
      {"row bytes 0", imyFile(0, kRaw, 32, 1, 0, {}), "out of range"},
      {"height 0", imyFile(4, kRaw, 32, 0, 0, {}), "out of range"},
      {"height 4097", imyFile(4, kRaw, 32, 4097, 0, Bytes(4 * 4097)), "out of range"},
      {"width 4097", imyFile(16388, kRaw, 32, 1, 0, Bytes(16388)), "out of range"},
      {"0 bits per pixel", imyFile(4, kRaw, 0, 1, 0, Bytes(4)), "out of range"},
      {"33 bits per pixel", imyFile(4, kRaw, 33, 1, 0, Bytes(4)), "out of range"},
      {"palette past the end", imyFile(4, kRaw, 8, 1, 200, Bytes(100)), "palette"},
      {"raw rows cut short", longPalette, "pixel rows need 4 bytes, 3 are left"},
      {"no stream header", imyFile(6, kUnit16, 16, 1, 0, {0x02}), "no header"},
      {"long offset cut short", imyFile(6, kUnit16, 16, 1, 0, {0x00, 0x00, 0x01}), "long offset"},
      {"pool past the end", imyFile(6, kUnit16, 16, 1, 0, {0x09, 0x00, 0x00}), "pool starts past the end"},
      {"control bytes run out", imyFile(6, kUnit16, 16, 1, 0, {0x01, 0x00, 0x00, 0x11, 0x11}), "control bytes end"},
      {"literal past the end", imyFile(6, kUnit16, 16, 1, 0, {0x01, 0x00, 0x02, 0x11, 0x11, 0x22, 0x22}),
       "literal runs past"},
      {"pool reference before the pool", imyFile(6, kUnit16, 16, 1, 0, {0x02, 0x00, 0x00, 0x11, 0x11, 0x11}),
       "before the literal pool"},
      {"copy from the left at the start", imyFile(6, kUnit16, 16, 1, 0, {0x01, 0x00, 0xC2}), "before the start"},
      {"copy from above in the first row", imyFile(6, kUnit16, 16, 2, 0, {0x02, 0x00, 0x00, 0xD0, 0x11, 0x11}),
       "before the start"},
      {"copy from above right with one-unit rows", imyFile(2, kUnit16, 16, 2, 0, {0x02, 0x00, 0x00, 0xF0, 0x11, 0x11}),
       "above right"},
      {"stream valid but one unit short", imyFile(8, kUnit16, 16, 1, 0, validStream), "control bytes end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Decoded decoded = decodeWith<CImgDecoderImy>(c.file, "broken");
    EXPECT_FALSE(decoded.ok);
    EXPECT_TRUE(decoded.outsNullAfterFailure);
    EXPECT_NE(decoded.log.find("broken : imy image refused: "), std::string::npos) << decoded.log;
    // Checking the reason as well as the failure shows that the intended check refused the file,
    // not an earlier one.
    EXPECT_NE(decoded.log.find(c.reason), std::string::npos) << decoded.log;
  }
  // The same stream with the right size decodes.
  EXPECT_TRUE(decodeWith<CImgDecoderImy>(imyFile(6, kUnit16, 16, 1, 0, validStream)).ok);
}

TEST(ImgDecoderImy, OutOfMemoryPrintsTheNameAndTypeAndFails) {
  ImyImage image;
  image.bitsPerPixel = 8;
  image.rowBytes = 4;
  image.height = 1;
  image.palette = {1, 2};
  image.pixels = {0, 1, 0, 1};
  const Bytes file = tools::writeImy(image);
  // The switch outlives this test, so it goes on after the file is built and off again before the
  // checks. Left on, it would make later decodes fail.
  cv::memory::failAllocationsForTesting(true);
  const Decoded decoded = decodeWith<CImgDecoderImy>(file, "leaf");
  cv::memory::failAllocationsForTesting(false);
  EXPECT_FALSE(decoded.ok);
  EXPECT_TRUE(decoded.outsNullAfterFailure);
  // The text is compared byte by byte, so this file's encoding must yield the same bytes as the
  // decoder's message.
  EXPECT_NE(decoded.log.find("leaf : imy画像の展開でメモリが足りなかった\n"), std::string::npos) << decoded.log;
}

}  // namespace
