// Decoding in bands of rows: every decoder gives, band after band, exactly the rows its whole decode
// gives, whatever the band size; images with a palette and damaged data are told apart.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "source/Gra/decoder/ImgDecoderFactory.h"
#include "source/Gra/decoder/ImyFormat.h"
#include "tests/source/Gra/decoder/DecodeHelper.h"
#include "tools/lib/DdsWriter.h"
#include "tools/lib/ImyWriter.h"
#include "tools/lib/TgaWriter.h"

namespace {

using decodertest::Bytes;
using Dovk::Gra::CImgDecoder;
using Dovk::Gra::CImgDecoderFactory;

// Pixels with runs, repeats from the row above (as it is, and moved a unit to either side) and
// noise, so that a compressed stream uses every kind of control byte, and copies cross the bands'
// edges.
Bytes bandPixels(std::size_t rowBytes, std::size_t rows) {
  Bytes pixels(rowBytes * rows);
  std::uint32_t noise = 12345;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    noise = noise * 1103515245u + 12345u;
    const std::size_t row = i / rowBytes;
    const std::size_t column = i % rowBytes;
    if (row % 4 == 1) {
      pixels[i] = pixels[i - rowBytes];  // as the row above
    } else if (row % 4 == 2 && column >= 4) {
      pixels[i] = pixels[i - rowBytes - 4];  // the row above, moved right
    } else if (row % 4 == 3 && column + 4 < rowBytes) {
      pixels[i] = pixels[i - rowBytes + 4];  // the row above, moved left
    } else if ((i / 8) % 4 == 0) {
      pixels[i] = 0x5A;  // a run
    } else {
      pixels[i] = static_cast<std::uint8_t>(noise >> 16);
    }
  }
  return pixels;
}

// The whole decode's pixels, and the same decoded band after band of bandRows rows.
Bytes wholeRows(const Bytes& file) {
  std::unique_ptr<CImgDecoder> decoder = CImgDecoderFactory::create(file.data(), file.size(), "whole");
  void* pixels = nullptr;
  std::uint32_t* palette = nullptr;
  if (!decoder || !decoder->decode(pixels, palette)) return {};
  const auto* bytes = static_cast<const std::uint8_t*>(pixels);
  Bytes out(bytes, bytes + decoder->pixelBytes());
  cv::memory::free(pixels);
  cv::memory::free(palette);
  return out;
}
Bytes bandedRows(const Bytes& file, std::uint32_t bandRows) {
  std::unique_ptr<CImgDecoder> decoder = CImgDecoderFactory::create(file.data(), file.size(), "banded");
  if (!decoder || decoder->beginRows() != CImgDecoder::ROWS_READY) return {};
  Bytes out;
  Bytes band(std::size_t{bandRows} * decoder->uploadRowBytes());
  for (std::uint32_t row = 0; row < decoder->uploadRows(); row += bandRows) {
    const std::uint32_t rows = std::min(bandRows, decoder->uploadRows() - row);
    decoder->nextRows(band.data(), rows);
    out.insert(out.end(), band.begin(), band.begin() + static_cast<std::ptrdiff_t>(rows * decoder->uploadRowBytes()));
  }
  return out;
}

TEST(ImgDecoderBands, BandAfterBandGivesTheRowsOfTheWholeDecode) {
  struct Case {
    const char* name;
    Bytes file;
  };
  std::vector<Case> cases;
  for (const auto storage :
       {tools::ImyStorage::Raw, tools::ImyStorage::Compressed16, tools::ImyStorage::Compressed32}) {
    tools::ImyImage imy;
    imy.bitsPerPixel = 32;
    imy.rowBytes = 4 * 37;
    imy.height = 23;
    imy.pixels = bandPixels(imy.rowBytes, imy.height);
    imy.storage = storage;
    cases.push_back({storage == tools::ImyStorage::Raw ? "imy raw" : "imy compressed", tools::writeImy(imy)});
  }
  tools::ImyImage odd;  // 16-bit pixels in rows of an odd number of bytes
  odd.bitsPerPixel = 16;
  odd.rowBytes = 2 * 19 + 1;
  odd.height = 17;
  odd.pixels = bandPixels(odd.rowBytes, odd.height);
  odd.storage = tools::ImyStorage::Compressed16;
  cases.push_back({"imy odd rows", tools::writeImy(odd)});
  // Rows of 6 bytes in units of 4: a copy from above right reaches 2 bytes back, into the unit it
  // makes. Two literal units, two copies from above right, the last 2 bytes from the pool.
  Bytes near(sizeof(Dovk::Gra::SImyHeader), 0);
  Dovk::Gra::SImyHeader header{};
  std::memcpy(header.magic, "IMY", 4);
  header.rowBytes = 6;
  header.flags = Dovk::Gra::kImyFlagUnit32;
  header.bitsPerPixel = 16;
  header.height = 3;
  std::memcpy(near.data(), &header, sizeof header);
  const Bytes stream = {3, 0, 0x01, Dovk::Gra::kImyCopyAboveRight | 1, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  near.insert(near.end(), stream.begin(), stream.end());
  cases.push_back({"imy copies from above right nearer than a unit", near});
  tools::TgaImage truecolour;
  truecolour.width = 29;
  truecolour.height = 11;
  truecolour.pixelDepth = 32;
  truecolour.rows = bandPixels(4 * 29, 11);
  cases.push_back({"tga 32 bits", tools::writeTga(truecolour)});
  tools::TgaImage grey;
  grey.width = 13;
  grey.height = 9;
  grey.pixelDepth = 8;
  grey.imageType = 3;
  grey.rows = bandPixels(13, 9);
  cases.push_back({"tga grey", tools::writeTga(grey)});
  tools::DdsImage blocks;
  blocks.width = 30;
  blocks.height = 22;
  blocks.fourCc = "DXT5";
  blocks.data = bandPixels(8 * 16, 6);
  cases.push_back({"dds blocks", tools::writeDds(blocks)});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes whole = wholeRows(c.file);
    ASSERT_FALSE(whole.empty());
    for (const std::uint32_t bandRows : {1u, 2u, 5u, 1000u}) {
      SCOPED_TRACE(bandRows);
      EXPECT_EQ(bandedRows(c.file, bandRows), whole);
    }
  }
}

TEST(ImgDecoderBands, PalettesAndDamagedDataAreToldApart) {
  tools::ImyImage paletted;
  paletted.bitsPerPixel = 8;
  paletted.rowBytes = 4;
  paletted.height = 2;
  paletted.palette = {0xFF0000FFu, 0xFF00FF00u};
  paletted.pixels = {0, 1, 0, 1, 1, 0, 1, 0};
  tools::ImyImage cut = paletted;
  cut.palette.clear();
  cut.storage = tools::ImyStorage::Compressed16;
  Bytes damaged = tools::writeImy(cut);
  damaged.resize(damaged.size() - 3);
  struct Case {
    const char* name;
    Bytes file;
    CImgDecoder::ERows answer;
  };
  const Case cases[] = {
      {"a palette", tools::writeImy(paletted), CImgDecoder::ROWS_PALETTE},
      {"a stream cut short", damaged, CImgDecoder::ROWS_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::DebugCapture capture;
    std::unique_ptr<CImgDecoder> decoder = CImgDecoderFactory::create(c.file.data(), c.file.size(), "told");
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->beginRows(), c.answer);
    EXPECT_EQ(capture.text().empty(), c.answer != CImgDecoder::ROWS_REFUSED) << capture.text();
  }
}

}  // namespace
