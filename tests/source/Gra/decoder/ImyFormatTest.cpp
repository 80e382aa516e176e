/*
 * Checks the IMY functions on images built by imageOf and serialised by tools::writeImy, so that
 * the expected pixels are known before anything is expanded. The tests go from the magic, through
 * the header query imyGetInfo, to imyExpand, where the caller states row bytes and rows, and
 * imyExpandBlock, which takes both from the file. All of them signal refusal by a zero result.
 * Destinations are mostly prefilled with 0xEE, which shows that a refused image has written
 * nothing and that a good one stays within its size.
 */
#include <gtest/gtest.h>

#include "source/Gra/decoder/ImyFormat.h"
#include "tests/source/Gra/decoder/DecodeHelper.h"
#include "tools/lib/ImyWriter.h"

namespace {

using namespace decodertest;
using Dovk::Gra::imyCheckMagic;
using Dovk::Gra::imyExpand;
using Dovk::Gra::imyExpandBlock;
using Dovk::Gra::imyGetInfo;
using tools::ImyImage;
using tools::ImyStorage;

// Neighbouring bytes differ by 1 or 2 (0, 1, 3, 5, 6, 8, 10, 11, ...), so a shifted or swapped row
// does not compare equal. Values wrap at 256, first at index 154.
Bytes imySequence(std::size_t size) {
  Bytes bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 5 / 3);
  return bytes;
}

// The size is given in row bytes, not in pixels; the width only follows from it and the bit depth.
// The cast comes before the product so that two large 16-bit values cannot overflow an int.
ImyImage imageOf(std::uint8_t bits, std::uint16_t rowBytes, std::uint16_t height, ImyStorage storage) {
  ImyImage image;
  image.bitsPerPixel = bits;
  image.rowBytes = rowBytes;
  image.height = height;
  image.pixels = imySequence(static_cast<std::size_t>(rowBytes) * height);
  image.storage = storage;
  return image;
}

TEST(ImyFormat, MagicIsImyAndAZeroByte) {
  const std::uint8_t imy[] = {'I', 'M', 'Y', 0};
  const std::uint8_t spaced[] = {'I', 'M', 'Y', ' '};
  EXPECT_TRUE(imyCheckMagic(imy, 4));
  EXPECT_FALSE(imyCheckMagic(imy, 3));
  EXPECT_FALSE(imyCheckMagic(spaced, 4));
  EXPECT_FALSE(imyCheckMagic(nullptr, 4));
}

// The width is the row bytes times 8 over the depth, with odd depths counted as the next larger
// one: 3 bits count as 4, 9 as 16 and 17 as 24. Four row bytes at 3 bits are thus 32 / 4 = 8
// pixels.
TEST(ImyFormat, InfoUsesTheFileLayersWidthRule) {
  struct Case {
    std::uint8_t bits;
    std::uint16_t rowBytes;
    std::uint32_t width;
  };
  // A 2-bit image of 4 row bytes is 16 pixels wide here (8 for the texture decoder).
  const Case cases[] = {{1, 4, 32}, {2, 4, 16}, {3, 4, 8},  {4, 4, 8},  {8, 4, 4},
                        {9, 4, 2},  {16, 4, 2}, {17, 6, 2}, {24, 6, 2}, {32, 8, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bits));
    ImyImage image = imageOf(c.bits, c.rowBytes, 3, ImyStorage::Raw);
    image.palette = {7, 8};
    const Bytes file = tools::writeImy(image);
    std::uint32_t width = 0, height = 0, bits = 0, count = 0;
    ASSERT_EQ(imyGetInfo(file.data(), file.size(), &width, &height, &bits, &count), 1);
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, 3u);
    // The depth is reported as stored, 3 for example, not as the rounded value used for the width.
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(count, 2u);
    // Every output pointer may be null when the caller only wants the verdict.
    EXPECT_EQ(imyGetInfo(file.data(), file.size(), nullptr, nullptr, nullptr, nullptr), 1);
  }
  const Bytes notImy(40, 0);
  EXPECT_EQ(imyGetInfo(notImy.data(), notImy.size(), nullptr, nullptr, nullptr, nullptr), 0);
  const Bytes cut = tools::writeImy(imageOf(8, 4, 1, ImyStorage::Raw));
  // One byte less than the 32-byte header; the magic itself is still intact.
  EXPECT_EQ(imyGetInfo(cut.data(), 31, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST(ImyFormat, InfoRefusesDataThatCannotHoldTheAnnouncedImage) {
  // The file layer sizes its memory by this answer: a header may claim up to 4 GiB of pixels.
  ImyImage paletted = imageOf(8, 4, 2, ImyStorage::Raw);
  paletted.palette = {1, 2, 3};
  const Bytes raw = tools::writeImy(paletted);
  const Bytes compressed = tools::writeImy(imageOf(16, 20, 6, ImyStorage::Compressed16));
  Bytes tall = compressed;
  // Offsets 12 and 13 hold the height, low byte first: 0xFF04 is 65284.
  tall[12] = 0x04;  // 65284 rows of 20 bytes
  tall[13] = 0xFF;
  struct Case {
    const char* what;
    Bytes file;
  };
  const Case cases[] = {
      {"palette cut short", Bytes(raw.begin(), raw.begin() + 32 + 11)},
      {"raw rows cut short", Bytes(raw.begin(), raw.end() - 1)},
      {"compressed stream cut short", Bytes(compressed.begin(), compressed.end() - 1)},
      {"far more rows than the stream holds", tall},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::DebugCapture capture;
    std::uint32_t width = 0;
    EXPECT_EQ(imyGetInfo(c.file.data(), c.file.size(), &width, nullptr, nullptr, nullptr), 0);
    // A refused query leaves the caller's variable as it was.
    EXPECT_EQ(width, 0u);
    EXPECT_NE(capture.text().find("IMY image refused"), std::string::npos);
  }
  // The uncut files pass, so the refusals above are due to the damage alone.
  EXPECT_EQ(imyGetInfo(raw.data(), raw.size(), nullptr, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(imyGetInfo(compressed.data(), compressed.size(), nullptr, nullptr, nullptr, nullptr), 1);
}

TEST(ImyFormat, ExpandCopiesOrDecompressesTheWholeImage) {
  for (ImyStorage storage : {ImyStorage::Raw, ImyStorage::Compressed16, ImyStorage::Compressed32}) {
    const ImyImage image = imageOf(16, 20, 6, storage);
    const Bytes file = tools::writeImy(image);
    // 20 x 6 = 120 bytes, so the destination fits exactly; the result counts rows, not bytes.
    Bytes destination(120, 0xEE);
    EXPECT_EQ(imyExpand(destination.data(), destination.size(), file.data(), file.size(), 20, 6), 6u);
    EXPECT_EQ(destination, image.pixels);
  }
}

TEST(ImyFormat, ExpandRefusalsLeaveTheDestinationUntouched) {
  const ImyImage image = imageOf(16, 20, 6, ImyStorage::Compressed16);
  const Bytes file = tools::writeImy(image);
  Bytes damaged = file;
  // The damage sits at the very end of the stream, so it must be found before any of the earlier
  // rows reaches the destination.
  damaged.resize(file.size() - 1);  // the last literal is cut
  struct Case {
    const char* what;
    const Bytes* file;
    std::size_t destinationSize;
    std::uint32_t rowBytes;
    std::uint32_t rows;
  };
  const Case cases[] = {
      {"row bytes differ", &file, 200, 22, 6},
      {"fewer rows than the image", &file, 200, 20, 5},
      {"destination too small", &file, 119, 20, 6},
      {"stream cut short", &damaged, 200, 20, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::DebugCapture capture;
    // The buffer really has 200 bytes even where the case announces 119, so a write past the
    // announced size would show up in the comparison instead of corrupting memory.
    Bytes destination(200, 0xEE);
    EXPECT_EQ(imyExpand(destination.data(), c.destinationSize, c.file->data(), c.file->size(), c.rowBytes, c.rows), 0u);
    EXPECT_EQ(destination, Bytes(200, 0xEE));
    EXPECT_NE(capture.text().find("IMY image refused"), std::string::npos);
  }
  Bytes destination(200, 0xEE);
  const Bytes notImy(64, 0);
  EXPECT_EQ(imyExpand(destination.data(), 200, notImy.data(), notImy.size(), 20, 6), 0u);
  EXPECT_EQ(destination, Bytes(200, 0xEE));
}

// The caller's row count decides how much is read, not the height in the header. Three rows of 4
// bytes need 12 bytes of pixels while the file holds 8, so the first call fails; with four bytes
// appended the same call succeeds and returns them as the third row.
TEST(ImyFormat, ExpandWithMoreRowsThanTheImageReadsThatManyRows) {
  const ImyImage image = imageOf(8, 4, 2, ImyStorage::Raw);
  Bytes file = tools::writeImy(image);
  Bytes destination(12, 0);
  testsupport::DebugCapture capture;
  EXPECT_EQ(imyExpand(destination.data(), destination.size(), file.data(), file.size(), 4, 3), 0u);  // no third row
  file.insert(file.end(), {9, 9, 9, 9});
  EXPECT_EQ(imyExpand(destination.data(), destination.size(), file.data(), file.size(), 4, 3), 3u);
  EXPECT_EQ(destination, (Bytes{0, 1, 3, 5, 6, 8, 10, 11, 9, 9, 9, 9}));
}

TEST(ImyFormat, ExpandBlockIsTheFileLayersWholeStep) {
  // 24-bit images of row bytes divisible by 3 expand here, compressed too (the texture decoder
  // refuses compressed 24-bit images); 16-bit images of odd row bytes do not match the file layer's
  // row bytes and are left alone.
  struct Case {
    std::uint8_t bits;
    std::uint16_t rowBytes;
    ImyStorage storage;
    // Bytes, not rows: row bytes times the 3 rows, or 0 for a refusal. In the refused cases 5 row
    // bytes hold two 16-bit pixels and one byte over, and 8 hold two 24-bit pixels and two over.
    std::size_t written;
  };
  const Case cases[] = {
      {24, 6, ImyStorage::Compressed32, 18}, {24, 9, ImyStorage::Raw, 27}, {32, 8, ImyStorage::Compressed16, 24},
      {2, 3, ImyStorage::Compressed16, 9},   {16, 5, ImyStorage::Raw, 0},  {24, 8, ImyStorage::Raw, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.bits) << " bits, row bytes " << c.rowBytes);
    const ImyImage image = imageOf(c.bits, c.rowBytes, 3, c.storage);
    const Bytes file = tools::writeImy(image);
    testsupport::DebugCapture capture;
    Bytes destination(64, 0xEE);
    ASSERT_EQ(imyExpandBlock(destination.data(), destination.size(), file.data(), file.size()), c.written);
    if (c.written != 0) {
      EXPECT_EQ(Bytes(destination.begin(), destination.begin() + c.written), image.pixels);
      // The bytes behind the image must survive, as the destination may be larger than needed.
      EXPECT_EQ(Bytes(destination.begin() + c.written, destination.end()), Bytes(64 - c.written, 0xEE));
    } else {
      EXPECT_EQ(destination, Bytes(64, 0xEE));
    }
  }
  // 64 x 2 = 128 bytes do not fit into 100, and not even the first row may be written.
  const Bytes large = tools::writeImy(imageOf(32, 64, 2, ImyStorage::Raw));
  Bytes small(100, 0xEE);
  EXPECT_EQ(imyExpandBlock(small.data(), small.size(), large.data(), large.size()), 0u);
  EXPECT_EQ(small, Bytes(100, 0xEE));
}

}  // namespace
