// Textures and the texture manager on the recording device: the pool and its figures, creation
// from memory, images and render targets, palette rows expanded on demand, the delayed free and
// the "GraTex Info" page; and the file layer's IMY expansion once graphics is up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxFault.h"
#include "platform/gfx/RecordingDevice.h"
#include "source/Core/Core.h"
#include "source/Core/Debug/DeveMenu.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/File/PackedData.h"
#include "source/Gra/Gra.h"
#include "source/Gra/GraTexInfoMenu.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/TextureFormat.h"
#include "tests/source/Gra/GraFixture.h"
#include "tools/lib/DdsWriter.h"
#include "tools/lib/ImyWriter.h"
#include "tools/lib/PackedWriter.h"
#include "tools/lib/TgaWriter.h"

namespace {

using namespace Dovk::Gra;
using platform::gfx::Format;
using Bytes = std::vector<std::uint8_t>;

// A colour-mapped TGA of three pixels, 8-bit indices into two 24-bit entries.
Bytes mappedTgaFile() {
  tools::TgaImage mapped;
  mapped.imageType = 1;
  mapped.pixelDepth = 8;
  mapped.width = 3;
  mapped.height = 1;
  mapped.colorMapLength = 2;
  mapped.colorMapEntrySize = 24;
  mapped.colorMap = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60};
  mapped.rows = {1, 0, 1};
  return tools::writeTga(mapped);
}

struct TexTest : gratest::GraFixture {
  TexTest() { start(); }
  CGraTexMgr& textures() { return *CGraTexMgr::s_singleton; }
  // One frame of the engine: tasks (the delayed releases) and the graphics step.
  void frame() {
    Dovk::Core::update();
    Dovk::Gra::update();
  }
  CGraTexWin* rgba(const std::vector<std::uint32_t>& words, std::uint32_t width, std::uint32_t height,
                   const char* name = "rgba") {
    CGraTexWin* out = nullptr;
    textures().createTexture(out, const_cast<std::uint32_t*>(words.data()), width, height,
                             static_cast<std::uint32_t>(words.size() * 4), kTextureFormatBgra8888, 0, name, 0, false, 0,
                             0);
    return out;
  }
  // An 8-bit palette texture copied from the caller's memory.
  CGraTexWin* paletted(const Bytes& indices, const std::vector<std::uint32_t>& palette, std::uint32_t width,
                       std::uint32_t height, const char* name, std::int32_t format = I8_CLUT_FORMAT) {
    CGraTexWin* out = nullptr;
    textures().createTexture(out, const_cast<std::uint8_t*>(indices.data()), const_cast<std::uint32_t*>(palette.data()),
                             static_cast<std::uint32_t>(palette.size()), width, height,
                             static_cast<std::uint32_t>(indices.size()), format, 0, name, 0, false, 0, 0);
    return out;
  }
  // The bytes the device's texture was made with.
  static Bytes uploaded(const CGraTexWin* texture) {
    return platform::gfx::RecordingBackend::uploadedBytes(texture->view_ ? texture->view_->texture() : nullptr);
  }
  static bool uploadedStartsWith(const CGraTexWin* texture, const Bytes& want) {
    const Bytes bytes = uploaded(texture);
    return bytes.size() >= want.size() && std::equal(want.begin(), want.end(), bytes.begin());
  }
  // The 32-bit words the device's texture was made with, one a pixel.
  static std::vector<std::uint32_t> words(const CGraTexWin* texture) {
    const Bytes bytes = uploaded(texture);
    std::vector<std::uint32_t> out(std::size_t{texture->width_} * texture->height_);
    if (bytes.size() < out.size() * 4) return {};
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
  }
};

TEST_F(TexTest, PoolOf16384RefusesTheNextUntilAReleasedTextureIsFreedTenFramesLater) {
  const std::vector<std::uint32_t> pixel = {0xFF0000FFu};
  std::vector<CGraTexWin*> made;
  for (std::int32_t i = 0; i < CGraTexMgr::kPoolSize; ++i) {
    made.push_back(rgba(pixel, 1, 1));
    ASSERT_NE(made.back(), nullptr) << i;
  }
  EXPECT_EQ(textures().inUse(), 16384);
  EXPECT_EQ(textures().highWater(), 16384);
  capture.clear();
  EXPECT_EQ(rgba(pixel, 1, 1), nullptr);
  EXPECT_NE(capture.text().find("GraTexMgr.cpp(82) :bad route!"), std::string::npos) << capture.text();

  EXPECT_EQ(CGraTexWin::release(made[7]), 0);
  for (int f = 0; f < 9; ++f) frame();
  EXPECT_EQ(textures().inUse(), 16384) << "still counting down";
  EXPECT_NE(made[7]->pMem_, nullptr);
  frame();
  EXPECT_EQ(textures().inUse(), 16383);
  EXPECT_EQ(made[7]->pMem_, nullptr);
  CGraTexWin* again = rgba(pixel, 1, 1, "again");
  ASSERT_EQ(again, made[7]) << "the freed object is handed out first";
  EXPECT_STREQ(again->name_, "again");
  EXPECT_EQ(textures().highWater(), 16384);
  for (CGraTexWin* texture : made) {
    texture->releaseAtOnce_ = true;
    CGraTexWin::release(texture);
  }
  EXPECT_EQ(textures().inUse(), 0);
  EXPECT_EQ(textures().highWater(), 16384);
}

TEST_F(TexTest, SizesRowPitchAndNativeFormatFollowTheFormatCode) {
  struct Case {
    std::int32_t format;
    std::uint32_t width, height;
    std::uint32_t memorySize, rowPitch;
    Format native;
    std::uint8_t mode;
  };
  const Case cases[] = {
      {kTextureFormatDxt5, 100, 60, 8192, 400, Format::BC3_UNORM, 2},  // sized as 128 x 64
      {kTextureFormatDxt1, 64, 64, 2048, 128, Format::BC1_UNORM, 2},
      {kTextureFormatDxt3, 3, 5, 32, 16, Format::BC2_UNORM, 2},  // 4 x 8 at 8 bits; one block across
      {kTextureFormatDxt5, 2, 2, 16, 16, Format::BC3_UNORM, 2},  // one whole block, not 2 x 2 pixels
      {kTextureFormatBgra8888, 3, 2, 24, 12, Format::B8G8R8A8_UNORM, 7},
      {kTextureFormatBgr565, 5, 3, 30, 10, Format::B5G6R5_UNORM, 7},
      {makeTextureFormat(32, 6), 2, 2, 16, 8, Format::R11G11B10_FLOAT, 7},
      {makeTextureFormat(64, 2), 2, 2, 32, 16, Format::R16G16B16A16_FLOAT, 7},
      {makeTextureFormat(128, 1), 1, 1, 16, 16, Format::R32G32B32A32_FLOAT, 7},
      {makeTextureFormat(8, 4), 6, 1, 6, 6, Format::A8_UNORM, 7},
      {makeTextureFormat(16, 0), 2, 2, 8, 4, Format::Unknown, 7},  // kind 0: no native format
  };
  backend.clearLog();
  for (const Case& c : cases) {
    Bytes source(c.memorySize, 0xAB);
    CGraTexWin* out = nullptr;
    textures().createTexture(out, source.data(), c.width, c.height, 0, c.format, 7, "sized", 0, false, 0, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->memorySize_, c.memorySize) << std::hex << c.format;
    EXPECT_EQ(out->rowPitch_, c.rowPitch) << std::hex << c.format;
    EXPECT_EQ(out->nativeFormat_, c.native) << std::hex << c.format;
    EXPECT_EQ(out->mode_, c.mode) << std::hex << c.format;
    EXPECT_EQ(out->view_ != nullptr, c.native != Format::Unknown) << std::hex << c.format;
    EXPECT_NE(out->pMem_, source.data()) << "copied";
    EXPECT_EQ(std::memcmp(out->pMem_, source.data(), c.memorySize), 0);
    EXPECT_EQ(out->created_, 1);
    EXPECT_EQ(out->refCount_, 1);
    out->releaseAtOnce_ = true;
    CGraTexWin::release(out);
  }
  EXPECT_EQ(backend.count("createTexture2D"), 10u) << "none for kind 0";
}

TEST_F(TexTest, BitsOutsideTheSixSizesAreABadRouteAndGiveNoNativeTexture) {
  Bytes source(48, 1);
  CGraTexWin* out = nullptr;
  capture.clear();
  textures().createTexture(out, source.data(), 4, 4, 48, makeTextureFormat(24, 1), 0, "odd", 0, false, 0, 0);
  ASSERT_NE(out, nullptr);
  EXPECT_NE(capture.text().find("GraTexWin.cpp(221) :bad route!"), std::string::npos) << capture.text();
  EXPECT_EQ(out->nativeFormat_, Format::Unknown);
  EXPECT_EQ(out->nativeTexture(), nullptr);
  out->releaseAtOnce_ = true;
  CGraTexWin::release(out);
}

TEST_F(TexTest, AdoptedAndOwnedMemoryIsUsedInPlaceAndFreedOnlyWhenOwned) {
  struct Case {
    std::uint32_t ownership;
    bool adopt;
    bool inPlace;
    bool owned;
  };
  for (const Case c : {Case{0, false, false, true}, Case{3, true, true, true}, Case{1, true, true, false}}) {
    auto* memory = static_cast<std::uint32_t*>(cv::memory::alloc(16, 16));
    std::memset(memory, 0x11, 16);
    CGraTexWin* out = nullptr;
    textures().createTexture(out, memory, 2, 2, 16, kTextureFormatBgra8888, 0, "adopt", c.ownership, c.adopt, 0, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->pMem_ == memory, c.inPlace) << c.ownership;
    EXPECT_EQ(out->ownsPixels_ != 0, c.owned) << c.ownership;
    const bool textureFrees = c.inPlace && c.owned;
    out->releaseAtOnce_ = true;
    CGraTexWin::release(out);
    if (!textureFrees) cv::memory::free(memory);  // a double free or a leak shows under the sanitizer
  }
}

TEST_F(TexTest, PaletteRowIsExpandedOnDemandAndLivesSixHundredUpdatesAfterItsLastSelection) {
  // 40 entries: row 2 reaches entries 32 to 47, of which 40 onwards do not exist.
  std::vector<std::uint32_t> palette(40);
  for (std::uint32_t i = 0; i < palette.size(); ++i) palette[i] = 0xFF000000u | i;
  const Bytes indices = {0, 1, 2, 3, 7, 8, 9, 15};
  CGraTexWin* tree = paletted(indices, palette, 4, 2, "tree");
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->nativeFormat_, Format::R8_UNORM);

  tree->setClutIndex(2);
  ASSERT_EQ(tree->clutIdxTex_.count(2), 1u);
  CGraTexWin* row = tree->clutIdxTex_[2].texture;
  EXPECT_STREQ(row->name_, "tree_pltt_02x16");
  EXPECT_EQ(row->fmt_, makeTextureFormat(32, 2));
  EXPECT_EQ(row->nativeFormat_, Format::R8G8B8A8_UNORM);
  EXPECT_EQ(row->pMem_, nullptr) << "the device holds the row; no copy is kept";
  EXPECT_NE(tree->pMem_, nullptr) << "the indices rows are expanded from";
  EXPECT_EQ(words(row),
            (std::vector<std::uint32_t>{0xFF000020u, 0xFF000021u, 0xFF000022u, 0xFF000023u, 0xFF000027u, 0, 0, 0}));
  EXPECT_EQ(tree->nativeTexture(), row->nativeTexture());
  EXPECT_NE(tree->nativeTexture(), nullptr);
  const std::int32_t inUse = textures().inUse();

  for (int u = 0; u < 300; ++u) textures().update();
  tree->setClutIndex(2);  // reuses the expansion and restarts its countdown
  EXPECT_EQ(tree->clutIdxTex_[2].texture, row);
  EXPECT_EQ(textures().inUse(), inUse);
  tree->setClutIndex(0);
  for (int u = 0; u < 600; ++u) textures().update();
  EXPECT_EQ(tree->clutIdxTex_.count(2), 1u) << "600 updates after the last selection";
  textures().update();
  EXPECT_EQ(tree->clutIdxTex_.count(2), 0u) << "erased by the 601st";
  EXPECT_EQ(tree->clutIdxTex_.count(0), 0u);
  EXPECT_EQ(row->refCount_, 0);
  for (int f = 0; f < 10; ++f) frame();
  EXPECT_EQ(textures().inUse(), inUse - 1) << "both expansions (rows 2 and 0) freed";
  tree->releaseAtOnce_ = true;
  CGraTexWin::release(tree);
}

TEST_F(TexTest, FourBitIndicesExpandLowNibbleFirstAndAnUnselectedRowBindsNothing) {
  std::vector<std::uint32_t> palette(16);
  for (std::uint32_t i = 0; i < 16; ++i) palette[i] = 0x01010101u * i;
  const Bytes indices = {0x21, 0x43, 0x0F, 0x50};
  CGraTexWin* nibbles = paletted(indices, palette, 4, 2, "nib", I4_CLUT_FORMAT);
  ASSERT_NE(nibbles, nullptr);
  nibbles->setClutIndex(0);
  EXPECT_EQ(
      words(nibbles->clutIdxTex_[0].texture),
      (std::vector<std::uint32_t>{0x01010101u, 0x02020202u, 0x03030303u, 0x04040404u, 0x0F0F0F0Fu, 0, 0, 0x05050505u}));
  // A row never selected: the assertion, and nothing to bind.
  nibbles->clutIndex_ = 5;
  capture.clear();
  EXPECT_EQ(nibbles->nativeTexture(), nullptr);
  EXPECT_NE(capture.text().find("ite != clutIdxTex_.end()"), std::string::npos);
  nibbles->releaseAtOnce_ = true;
  CGraTexWin::release(nibbles);
}

// 65535 x 16385 indices expand to more than 4 GiB of words, past what one allocation can hold.
TEST_F(TexTest, PaletteRowTooLargeForOneBlockIsNotExpanded) {
  void* indices = cv::memory::alloc(16, 16);
  auto* palette = static_cast<std::uint32_t*>(cv::memory::alloc(64, 16));
  ASSERT_NE(indices, nullptr);
  ASSERT_NE(palette, nullptr);
  std::memset(indices, 0, 16);
  std::memset(palette, 0, 64);
  CGraTexWin* huge = nullptr;
  // Adopted memory: the texture takes both blocks without copying them.
  textures().createTexture(huge, indices, palette, 16, 65535, 16385, 16, I8_CLUT_FORMAT, 0, "huge", 3, true, 0, 0);
  ASSERT_NE(huge, nullptr);
  const std::int32_t inUse = textures().inUse();
  capture.clear();
  huge->setClutIndex(0);
  EXPECT_TRUE(huge->clutIdxTex_.empty());
  EXPECT_EQ(textures().inUse(), inUse);
  EXPECT_NE(capture.text().find("huge : palette row 0 not expanded"), std::string::npos) << capture.text();
  huge->releaseAtOnce_ = true;
  CGraTexWin::release(huge);
}

TEST_F(TexTest, ImagesBecomeTexturesAndNothingDecodedIsLeftBehindOnFailure) {
  tools::TgaImage truecolour;
  truecolour.width = 2;
  truecolour.height = 2;
  truecolour.rows = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const Bytes tga = tools::writeTga(truecolour);
  CGraTexWin* out = nullptr;
  textures().createTextureFromImage(out, tga.data(), tga.size(), "photo.tga");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->fmt_, kTextureFormatBgra8888);
  EXPECT_EQ(out->width_, 2);
  EXPECT_TRUE(uploadedStartsWith(out, truecolour.rows));
  EXPECT_STREQ(out->name_, "photo.tga");
  out->releaseAtOnce_ = true;
  CGraTexWin::release(out);

  const Bytes mappedTga = mappedTgaFile();
  textures().createTextureFromImage(out, mappedTga.data(), mappedTga.size(), "map");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(out->hasPalette());
  EXPECT_EQ(out->ownsPalette_, 1);
  out->setClutIndex(0);
  EXPECT_EQ(words(out->clutIdxTex_[0].texture), (std::vector<std::uint32_t>{0xFF405060u, 0xFF102030u, 0xFF405060u}));
  out->releaseAtOnce_ = true;
  CGraTexWin::release(out);

  // A DDS of 100 x 60 holds 25 x 15 blocks; the texture copies no more than that.
  tools::DdsImage dds;
  dds.width = 100;
  dds.height = 60;
  dds.fourCc = "DXT5";
  dds.data.assign(25 * 15 * 16, 0x3C);
  const Bytes ddsFile = tools::writeDds(dds);
  textures().createTextureFromImage(out, ddsFile.data(), ddsFile.size(), "blocks");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(uploaded(out).size(), 6000u) << "every row of blocks went to the device";
  EXPECT_EQ(out->memorySize_, 0u) << "made in bands: no pixel memory is kept";
  EXPECT_EQ(out->rowPitch_, 400u);
  out->releaseAtOnce_ = true;
  CGraTexWin::release(out);

  const std::int32_t inUse = textures().inUse();
  const Bytes garbage = {'I', 'M', 'Y', 0, 9, 9};
  for (const Bytes* bad : {&garbage, &tga}) {
    const std::size_t size = bad == &tga ? tga.size() - 1 : bad->size();  // a TGA cut short
    out = reinterpret_cast<CGraTexWin*>(1);
    textures().createTextureFromImage(out, bad->data(), size, "bad");
    EXPECT_EQ(out, nullptr);
  }
  textures().createTextureFromImage(out, nullptr, 10, "null");
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(textures().inUse(), inUse);
}

// Once the device holds a texture's pixels, nothing reads a copy of them: a texture read from a
// file keeps none (the largest part of the memory the game's textures took), whatever its kind. A
// palette image keeps its indices, which its rows are expanded from, and an image the device could
// not take keeps its pixels.
TEST_F(TexTest, ATextureReadFromAFileKeepsNoCopyOfThePixelsTheDeviceHolds) {
  tools::TgaImage truecolour;
  truecolour.width = 2;
  truecolour.height = 1;
  truecolour.rows = {1, 2, 3, 4, 5, 6, 7, 8};
  tools::ImyImage imy;
  imy.bitsPerPixel = 32;
  imy.rowBytes = 8;
  imy.height = 2;
  imy.pixels.assign(16, 0x5A);
  tools::DdsImage dds;
  dds.width = 4;
  dds.height = 4;
  dds.fourCc = "DXT1";
  dds.data.assign(8, 0x3C);
  struct Case {
    const char* name;
    Bytes file;
    Bytes pixels;
  };
  const Case cases[] = {
      {"tga", tools::writeTga(truecolour), truecolour.rows},
      {"imy", tools::writeImy(imy), imy.pixels},
      {"dds", tools::writeDds(dds), dds.data},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CGraTexWin* out = nullptr;
    textures().createTextureFromImage(out, c.file.data(), c.file.size(), c.name);
    ASSERT_NE(out, nullptr);
    ASSERT_NE(out->view_, nullptr);
    EXPECT_EQ(out->pMem_, nullptr) << "a copy of the pixels is kept";
    EXPECT_EQ(out->ownsPixels_, 0);
    EXPECT_TRUE(uploadedStartsWith(out, c.pixels));
    out->releaseAtOnce_ = true;
    CGraTexWin::release(out);
  }

  const Bytes mappedTga = mappedTgaFile();
  CGraTexWin* out = nullptr;
  textures().createTextureFromImage(out, mappedTga.data(), mappedTga.size(), "map");
  ASSERT_NE(out, nullptr);
  EXPECT_NE(out->pMem_, nullptr) << "the indices the rows are expanded from";
  out->releaseAtOnce_ = true;
  CGraTexWin::release(out);

  platform::gfx::injectFault(platform::gfx::FaultPoint::CreateTexture, platform::gfx::kErrorFail);
  const Bytes tga = tools::writeTga(truecolour);
  textures().createTextureFromImage(out, tga.data(), tga.size(), "refused");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->view_, nullptr);
  // The picture goes to the device as it is decoded: a refused texture leaves nothing decoded.
  EXPECT_EQ(out->pMem_, nullptr);
  EXPECT_EQ(out->ownsPixels_, 0);
  platform::gfx::clearFaults();
  out->releaseAtOnce_ = true;
  CGraTexWin::release(out);
}

// IMY images of sizes between the texture formats are stored in the format's pixels: a 24-bit
// image has rows of 32-bit pixels. The texture must hold, and upload, the whole rows.
TEST_F(TexTest, ImyImagesBetweenTheFormatSizesKeepTheirWholeRows) {
  struct Case {
    std::uint8_t bits;
    std::uint16_t rowBytes;
    std::int32_t format;
  };
  const Case cases[] = {
      {12, 8, kTextureFormatBgra4444},  {15, 8, kTextureFormatBgra5551},  {16, 8, kTextureFormatBgr565},
      {24, 16, kTextureFormatBgra8888}, {32, 16, kTextureFormatBgra8888},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.bits));
    tools::ImyImage image;
    image.bitsPerPixel = c.bits;
    image.rowBytes = c.rowBytes;
    image.height = 3;
    for (std::size_t i = 0; i < std::size_t{c.rowBytes} * image.height; ++i) {
      image.pixels.push_back(static_cast<std::uint8_t>(0x40 + i));
    }
    const Bytes file = tools::writeImy(image);
    CGraTexWin* out = nullptr;
    textures().createTextureFromImage(out, file.data(), file.size(), "between");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->fmt_, c.format);
    EXPECT_EQ(uploaded(out).size(), image.pixels.size()) << "the whole rows went to the device";
    EXPECT_EQ(out->rowPitch_ * out->height_, image.pixels.size());
    EXPECT_EQ(out->pMem_, nullptr) << "made in bands: no pixel memory is kept";
    EXPECT_NE(out->view_, nullptr);
    EXPECT_TRUE(uploadedStartsWith(out, image.pixels));
    out->releaseAtOnce_ = true;
    CGraTexWin::release(out);
  }
}

// A 1-bit IMY of one row: height x bits x width / 8 is 0, which would leave the texture to size
// its memory from the format (none here); it must still copy no more than the decoded byte.
TEST_F(TexTest, ImageWhoseComputedSizeIsZeroCopiesOnlyWhatWasDecoded) {
  tools::ImyImage image;
  image.bitsPerPixel = 1;
  image.rowBytes = 1;
  image.height = 1;
  image.pixels = {0xA5};
  const Bytes file = tools::writeImy(image);
  CGraTexWin* out = nullptr;
  textures().createTextureFromImage(out, file.data(), file.size(), "bit");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->view_, nullptr) << "no texture format";
  EXPECT_EQ(out->memorySize_, 1u);
  EXPECT_EQ(*static_cast<const std::uint8_t*>(out->pMem_), 0xA5);
  out->releaseAtOnce_ = true;
  CGraTexWin::release(out);
}

// Block images hold whole 4 x 4 blocks; sides that are not multiples of 4 (or below 4) must still
// give the texture every block, or the upload is short and the image loses its edge blocks.
TEST_F(TexTest, BlockImagesOfAnySizeKeepAndUploadEveryBlock) {
  struct Case {
    const char* fourCc;
    std::uint32_t width, height;
    std::uint32_t blockBytes;
  };
  const Case cases[] = {
      {"DXT1", 6, 6, 8}, {"DXT1", 1, 1, 8}, {"DXT5", 2, 2, 16}, {"DXT3", 5, 9, 16}, {"DXT1", 64, 64, 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fourCc) + " " + std::to_string(c.width) + "x" + std::to_string(c.height));
    const std::uint32_t across = (c.width + 3) / 4;
    const std::uint32_t down = (c.height + 3) / 4;
    tools::DdsImage dds;
    dds.width = c.width;
    dds.height = c.height;
    dds.fourCc = c.fourCc;
    for (std::uint32_t i = 0; i < across * down * c.blockBytes; ++i)
      dds.data.push_back(static_cast<std::uint8_t>(0x11 + i));
    const Bytes file = tools::writeDds(dds);
    CGraTexWin* out = nullptr;
    textures().createTextureFromImage(out, file.data(), file.size(), "blocks");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->rowPitch_, across * c.blockBytes);
    EXPECT_EQ(uploaded(out).size(), std::size_t{out->rowPitch_} * down) << "every row of blocks went to the device";
    EXPECT_TRUE(uploadedStartsWith(out, dds.data));
    out->releaseAtOnce_ = true;
    CGraTexWin::release(out);
  }
}

// A large picture goes to the device a band at a time as it is decoded: the device is given the
// rows in bands of about a quarter of a megabyte, and no copy of the whole decoded picture is made
// on the way (nor kept).
TEST_F(TexTest, ALargePictureGoesToTheDeviceInBands) {
  tools::TgaImage page;
  page.width = 512;
  page.height = 300;
  page.pixelDepth = 32;
  for (std::size_t i = 0; i < std::size_t{page.width} * page.height * 4; ++i) {
    page.rows.push_back(static_cast<std::uint8_t>(i * 7));
  }
  const Bytes file = tools::writeTga(page);
  backend.clearLog();
  CGraTexWin* out = nullptr;
  textures().createTextureFromImage(out, file.data(), file.size(), "page");
  ASSERT_NE(out, nullptr);
  EXPECT_TRUE(uploadedStartsWith(out, page.rows));
  EXPECT_EQ(uploaded(out).size(), page.rows.size());
  const std::size_t bands = backend.count("updateTextureRows");
  EXPECT_EQ(bands, (page.rows.size() + (256u << 10) - 1) / (256u << 10));
  EXPECT_EQ(lastDetail("createTexture2D"), "512x300 B8G8R8A8_UNORM bind=8");
  EXPECT_EQ(out->pMem_, nullptr);
  out->releaseAtOnce_ = true;
  CGraTexWin::release(out);
}

// A texture made on use has its size and format at once but goes to the device only when a draw
// first samples it; it gives its picture back after kUnsampledFrames frames without a draw that
// samples it, makes it again at the next, and lets go of its image file when it goes.
TEST_F(TexTest, ATextureMadeOnUseIsOnTheDeviceOnlyWhileDrawsSampleIt) {
  tools::ImyImage icons;
  icons.bitsPerPixel = 32;
  icons.rowBytes = 4 * 64;
  icons.height = 32;
  icons.storage = tools::ImyStorage::Compressed32;
  for (std::size_t i = 0; i < std::size_t{icons.rowBytes} * icons.height; ++i) {
    icons.pixels.push_back(static_cast<std::uint8_t>(i % 5 == 0 ? 0xFF : i / 64));
  }
  auto file = std::make_shared<Bytes>(tools::writeImy(icons));
  std::weak_ptr<Bytes> watched = file;
  backend.clearLog();
  CGraTexWin* out = nullptr;
  textures().createTextureFromImageOnUse(out, file->data(), file->size(), "icons", file);
  file.reset();
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->width_, 64);
  EXPECT_EQ(out->height_, 32);
  EXPECT_EQ(out->fmt_, kTextureFormatBgra8888);
  EXPECT_EQ(backend.count("createTexture2D"), 0u) << "nothing on the device before a draw samples it";
  EXPECT_FALSE(watched.expired()) << "the texture holds its image file";

  ASSERT_NE(out->nativeTexture(), nullptr);  // a draw samples it
  EXPECT_EQ(backend.count("createTexture2D"), 1u);
  EXPECT_TRUE(uploadedStartsWith(out, icons.pixels));
  for (int k = 0; k < CGraTexMgr::kUnsampledFrames - 1; ++k) frame();
  EXPECT_NE(out->view_, nullptr) << "sampled within the last kUnsampledFrames frames";
  out->nativeTexture();  // sampled again: the count starts over
  for (int k = 0; k < CGraTexMgr::kUnsampledFrames - 1; ++k) frame();
  EXPECT_NE(out->view_, nullptr);
  frame();
  EXPECT_EQ(out->view_, nullptr) << "given back after kUnsampledFrames frames unsampled";
  EXPECT_EQ(out->width_, 64) << "the texture itself stays";

  ASSERT_NE(out->nativeTexture(), nullptr);
  EXPECT_EQ(backend.count("createTexture2D"), 2u);
  EXPECT_TRUE(uploadedStartsWith(out, icons.pixels));
  out->releaseAtOnce_ = true;
  CGraTexWin::release(out);
  EXPECT_TRUE(watched.expired()) << "the image file is let go with the texture";
}

TEST_F(TexTest, RenderTargetTextureTakesTheTargetsSizeAndItsViews) {
  Renderer::CGraRenderTarget colour;
  ASSERT_EQ(colour.createColorTarget(1, 64, 32, 0, 0), 0);
  // Held, so that the new view cannot take the old one's freed address.
  const platform::gfx::Ref<platform::gfx::RenderTargetView> oldView(colour.colorView());
  CGraTexWin* out = nullptr;
  textures().createTextureFromRenderTarget(out, &colour, 0, 0, "slime");
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->width_, 64);
  EXPECT_EQ(out->height_, 32);
  EXPECT_EQ(out->fmt_, -1);
  EXPECT_EQ(out->nativeFormat_, Format::R8G8_UNORM);
  EXPECT_STREQ(out->name_, "slime");
  ASSERT_NE(out->nativeTexture(), nullptr);
  EXPECT_NE(colour.colorView(), oldView.get());
  EXPECT_EQ(colour.colorView()->texture(), out->nativeTexture()->texture()) << "draws into what the texture samples";
  EXPECT_EQ(colour.kind_, Renderer::CGraRenderTarget::KIND_COLOR);
  EXPECT_EQ(out->refCount_, 1);

  Renderer::CGraRenderTarget depth;
  ASSERT_EQ(depth.createDepthTarget(0, 16, 16, 0, 0), 0);
  CGraTexWin* depthTexture = nullptr;
  textures().createTextureFromRenderTarget(depthTexture, &depth, 8, 4, "depth");
  ASSERT_NE(depthTexture, nullptr);
  EXPECT_EQ(depthTexture->width_, 8);
  EXPECT_EQ(depthTexture->nativeFormat_, Format::R24_UNORM_X8_TYPELESS);
  EXPECT_EQ(depth.depthView()->format(), Format::D24_UNORM_S8_UINT);
  EXPECT_EQ(depth.depthTexture()->desc().format, Format::R24G8_TYPELESS);
  for (CGraTexWin* t : {out, depthTexture}) {
    t->releaseAtOnce_ = true;
    CGraTexWin::release(t);
  }
}

TEST_F(TexTest, TexturesStillCountingDownAtShutdownAreDroppedWithTheManager) {
  const std::vector<std::uint32_t> pixel = {1};
  CGraTexWin::release(rgba(pixel, 1, 1));
  CGraTexWin::release(rgba(pixel, 1, 1));
  frame();
  // The fixture stops graphics now: the two pending releases go with the pool (the sanitizer
  // would report them as leaked or as touching freed memory otherwise).
}

struct TexInfoPage : TexTest {
  CGraTexInfoMenu& page() {
    for (auto* candidate : Dovk::Core::Debug::CDeveMenuMgr::s_singleton->pages()) {
      if (auto* found = dynamic_cast<CGraTexInfoMenu*>(candidate)) return *found;
    }
    throw std::runtime_error("no GraTex Info page");
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& item : page().drawItems()) out.push_back(item.text != nullptr ? item.text : "<texture>");
    return out;
  }
  void press(int button) {
    Dovk::Core::Debug::SDeveInput input;
    input.buttons[button] = 1;
    input.buttons[40] = 1;
    page().beginFrame();
    page().update(&input);
    EXPECT_TRUE(input.consumed);
    for (std::uint8_t b : input.buttons) EXPECT_EQ(b, 0);
  }
  void show() {
    page().beginFrame();
    page().draw();
  }
};

TEST_F(TexInfoPage, ShowsTheSelectedTextureWithThePoolFigures) {
  const std::vector<std::uint32_t> pixels(6, 0);
  CGraTexWin* first = rgba(pixels, 3, 2, "first");
  CGraTexWin* second = rgba(pixels, 2, 3, "second");  // the used list is newest first
  show();
  ASSERT_EQ(texts().size(), 3u);
  EXPECT_EQ(page().shownTexture(), second);
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "GraTex Info(000/002) 2x3 fast:-1 name:second addr:0x%08x [useGraTex (   2/   2)] bpp:32",
                static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(second->pMem_)));
  EXPECT_EQ(texts()[1], expected);
  EXPECT_EQ(texts()[2], "Squware:Ranged/All Switch");
  EXPECT_EQ(page().drawItems()[0].y, 50);
  EXPECT_EQ(*static_cast<CGraTexWin**>(page().drawItems()[0].texture), second);
  EXPECT_EQ(second->refCount_, 2) << "held by the page";

  press(17);  // +1
  show();
  EXPECT_EQ(page().shownTexture(), first);
  press(19);  // +10: past the end wraps to 0
  show();
  EXPECT_EQ(page().position(), 0);
  press(16);  // -1 below 0 wraps to the last
  show();
  EXPECT_EQ(page().position(), 1);
  EXPECT_EQ(second->refCount_, 1) << "let go";
  for (CGraTexWin* t : {first, second}) {
    t->releaseAtOnce_ = true;
    CGraTexWin::release(t);
  }
}

TEST_F(TexInfoPage, FilterWithNoCreatedTextureShowsNothingAndKeepsThePositionInRange) {
  CGraTexWin* bare = textures().allocTexture();  // taken but never created
  CGraTexWin::retain(bare);
  press(23);
  EXPECT_TRUE(page().createdOnly());
  press(18);  // -10
  show();
  EXPECT_TRUE(page().drawItems().empty());
  EXPECT_EQ(page().position(), 0);
  press(23);
  show();
  EXPECT_EQ(page().shownTexture(), bare);
  bare->releaseAtOnce_ = true;
  CGraTexWin::release(bare);
}

TEST_F(TexTest, PackedImyMemberIsExpandedOnceGraphicsIsUp) {
  tools::ImyImage image;
  image.bitsPerPixel = 32;
  image.rowBytes = 8;
  image.height = 2;
  image.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  image.storage = tools::ImyStorage::Compressed16;
  const Bytes packed = tools::packBlocks(16, tools::kPackedOneBlock, {tools::writeImy(image)});
  auto expand = [&] {
    Bytes destination(16, 0xEE);
    Dovk::File::SDecodeRecord record{
        destination.data(), 16, packed.data(), static_cast<std::uint32_t>(packed.size()), 0, 16, nullptr};
    EXPECT_TRUE(Dovk::File::decodeLoaded(record));
    return destination;
  };
  EXPECT_EQ(expand(), image.pixels);
  Dovk::Gra::terminate();
  started = false;
  EXPECT_EQ(expand(), Bytes(16, 0xEE)) << "without graphics the member is left alone";
}

}  // namespace
