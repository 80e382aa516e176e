// The game texture table: packs written by the pack writer, loaded through the load manager, and
// textures handed out by texture number with the pixels of their images.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/ButtonIcons.h"
#include "game/framework/LoadManager.h"
#include "game/framework/TextureManager.h"
#include "platform/gfx/RecordingDevice.h"
#include "source/File/FileModule.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/win/GraTexWin.h"
#include "tests/game/framework/DatabaseTestSupport.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/source/Gra/GraFixture.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/DdsWriter.h"
#include "tools/lib/ImyWriter.h"
#include "tools/lib/TexturePackWriter.h"
#include "tools/lib/TgaWriter.h"

namespace Tavrin {
namespace {

using Dovk::Gra::CGraTexWin;
using tools::Bytes;

// The graphics module on the recording device, the file module, and a scratch data folder; the
// table, the packs and the records are emptied again whatever the test left.
struct TextureTable : gratest::GraFixture {
  TextureTable() {
    start();
    Dovk::File::initialize(nullptr);
    g_dbTables.clear();
  }
  ~TextureTable() override {
    getLoadManager().clear();
    getTextureManager().releaseAll();
    texturePacksRelease();
    g_dbTables.clear();
    Dovk::File::terminate();
  }
  frameworktest::ScratchDirectory folder;
};

Bytes imyBytes(const std::vector<std::uint8_t>& pixels, std::uint16_t rowBytes) {
  tools::ImyImage image;
  image.bitsPerPixel = 32;
  image.rowBytes = rowBytes;
  image.height = static_cast<std::uint16_t>(pixels.size() / rowBytes);
  image.pixels = pixels;
  return tools::writeImy(image);
}

const std::vector<std::uint8_t> kImyPixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const std::vector<std::uint8_t> kTgaRows = {0x10, 0x20, 0x30, 0xFF, 0x40, 0x50, 0x60, 0xFF};

Bytes tgaBytes() {
  tools::TgaImage image;
  image.width = 2;
  image.height = 1;
  image.rows = kTgaRows;
  return tools::writeTga(image);
}

tools::DdsImage ddsImage() {
  tools::DdsImage dds;
  dds.width = 4;
  dds.height = 4;
  dds.fourCc = "DXT1";
  for (std::uint8_t i = 0; i < 8; ++i) dds.data.push_back(static_cast<std::uint8_t>(0xA0 + i));
  return dds;
}

// The device's texture, as a draw that samples the texture gets it, was made from these pixels (a
// texture read from a file keeps no copy).
bool samePixels(CGraTexWin* texture, const std::vector<std::uint8_t>& want) {
  if (texture == nullptr || texture->nativeTexture() == nullptr || texture->pMem_ != nullptr) return false;
  const std::vector<std::uint8_t> uploaded = platform::gfx::RecordingBackend::uploadedBytes(texture->view_->texture());
  return uploaded.size() >= want.size() && std::memcmp(uploaded.data(), want.data(), want.size()) == 0;
}

TEST_F(TextureTable, ResidentTexturesOfEveryImageKindComeBackByNumberWithTheirPixels) {
  ASSERT_TRUE(tools::writeTexturePackFile(
      folder.path(), "chara", {{"girl.imy", imyBytes(kImyPixels, 8)}, {"water.dds", tools::writeDds(ddsImage())}}));
  ASSERT_TRUE(tools::writeTexturePackFile(folder.path(), "ui", {{"Icons.tga", tgaBytes()}}));
  g_dbTables.textureData = {
      tools::textureRecord(10, 0, 300, "chara", "girl.imy"),
      // The archive stores names lower-cased; the member is found whatever its case.
      tools::textureRecord(11, 0, 801, "ui", "Icons.tga"),
      tools::textureRecord(12, 1, 900, "chara", "water.dds"),  // not resident
      tools::textureRecord(13, 0, 901, "chara", "water.dds"),
  };

  clsTextureManager& table = getTextureManager();
  table.requestResidentTextures();
  EXPECT_EQ(getLoadManager().queueSize(1), 3u);
  ASSERT_TRUE(databasetest::runLoads());
  EXPECT_EQ(texturePackCount(), 2) << "each pack is opened once";

  CGraTexWin* girl = table.getTexture(300);
  CGraTexWin* icons = table.getTexture(801);
  CGraTexWin* water = table.getTexture(901);
  // Resident pictures serve the whole game: each goes to the device when a draw first samples it,
  // but for the icon sheet, which a menu or a prompt can show at any frame: it is there at once.
  for (CGraTexWin* resident : {girl, icons, water}) {
    ASSERT_NE(resident, nullptr);
    EXPECT_EQ(resident->view_ != nullptr, resident == icons) << resident->name_;
  }
  EXPECT_EQ(icons->width_, 2) << "the size is known at once";
  EXPECT_TRUE(samePixels(girl, kImyPixels));
  EXPECT_TRUE(samePixels(icons, kTgaRows));
  EXPECT_TRUE(samePixels(water, ddsImage().data));
  ASSERT_NE(icons, nullptr);
  EXPECT_STREQ(icons->name_, "Icons.tga");
  EXPECT_EQ(icons->refCount_, 2) << "the entry's and the caller's";
  CGraTexWin::release(girl);
  CGraTexWin::release(icons);
  CGraTexWin::release(water);

  // Only resident records answer to their number; a number without one asks record 0.
  EXPECT_EQ(textureResolveId(900), 0);
  EXPECT_EQ(table.getTexture(900), nullptr);
  table.requestTexture(12);
  ASSERT_TRUE(databasetest::runLoads());
  ASSERT_NE(table.findEntry(12)->texture, nullptr);
  EXPECT_NE(table.findEntry(12)->texture->view_, nullptr) << "a stage's texture is on the device once loaded";
  EXPECT_TRUE(samePixels(table.findEntry(12)->texture, ddsImage().data));
  EXPECT_EQ(table.getTexture(900), nullptr);
}

// A menu or a prompt can open at any frame: what it draws is on the device before any draw samples
// it and stays there through any number of frames unsampled, so that the frame that shows it makes
// no texture. Every other resident texture leaves the device while no draw samples it.
TEST_F(TextureTable, WhatAMenuOrAPromptDrawsStaysOnTheDeviceThroughFramesUnsampled) {
  struct Case {
    std::int32_t number;
    bool kept;
  };
  const Case cases[] = {{kIconSheetTexture, true}, {kUnseenMarkTexture, true}, {300, false}, {1000, false}};
  ASSERT_TRUE(tools::writeTexturePackFile(folder.path(), "common", {{"page.imy", imyBytes(kImyPixels, 8)}}));
  for (const Case& c : cases)
    g_dbTables.textureData.push_back(tools::textureRecord(c.number, 0, c.number, "common", "page.imy"));
  clsTextureManager& table = getTextureManager();
  const std::size_t atStart = backend.count("createTexture2D");
  table.requestResidentTextures();
  ASSERT_TRUE(databasetest::runLoads());
  std::vector<CGraTexWin*> textures;
  for (const Case& c : cases) {
    textures.push_back(table.getTexture(c.number));
    ASSERT_NE(textures.back(), nullptr);
    textures.back()->nativeTexture();  // drawn once
  }
  const std::size_t made = backend.count("createTexture2D") - atStart;
  for (int f = 0; f < Dovk::Gra::CGraTexMgr::kUnsampledFrames; ++f) Dovk::Gra::update();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].number);
    EXPECT_EQ(textures[i]->view_ != nullptr, cases[i].kept);
    const std::size_t before = backend.count("createTexture2D");
    // The picture drawn is the image's, as a texture made afresh shows it.
    EXPECT_TRUE(samePixels(textures[i], kImyPixels));
    EXPECT_EQ(backend.count("createTexture2D") - before, cases[i].kept ? 0u : 1u) << "textures made by the draw";
    CGraTexWin::release(textures[i]);
  }
  EXPECT_EQ(made, std::size(cases)) << "each made once before";
}

TEST_F(TextureTable, RequestsCountUsesAndTheLastReleaseDropsTheTexture) {
  ASSERT_TRUE(tools::writeTexturePackFile(folder.path(), "chara", {{"girl.imy", imyBytes(kImyPixels, 8)}}));
  g_dbTables.textureData = {tools::textureRecord(10, 0, 300, "chara", "girl.imy")};
  clsTextureManager& table = getTextureManager();
  table.requestTexture(10);
  table.requestTexture(10);
  EXPECT_EQ(getLoadManager().queueSize(1), 1u) << "the second request only counts";
  EXPECT_EQ(table.findEntry(10)->useCount, 2);
  ASSERT_TRUE(databasetest::runLoads());
  CGraTexWin* loaded = table.findEntry(10)->texture;
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->refCount_, 1);

  table.releaseTexture(10);
  EXPECT_EQ(table.findEntry(10)->texture, loaded) << "one user is left";
  table.releaseTexture(10);
  EXPECT_EQ(table.findEntry(10)->texture, nullptr);
  EXPECT_EQ(table.findEntry(10)->useCount, 0);
  table.releaseTexture(10);
  EXPECT_EQ(table.findEntry(10)->useCount, 0) << "never below 0";

  // A new period of use loads it again.
  table.requestTexture(10);
  EXPECT_EQ(getLoadManager().queueSize(1), 1u);
  ASSERT_TRUE(databasetest::runLoads());
  EXPECT_TRUE(samePixels(table.findEntry(10)->texture, kImyPixels));
}

// Every fault completes its load item (the queue goes on) and leaves the entry without a texture,
// with the reason on the debug output.
TEST_F(TextureTable, MissingOrDamagedPacksAndMembersLeaveTheEntryEmptyAndTheQueueMoving) {
  Bytes damaged = tools::writeTexturePack({{"girl.imy", imyBytes(kImyPixels, 8)}});
  damaged[8] = 0x7F;  // an entry count far beyond the file
  ASSERT_TRUE(tools::writeBytesFile(folder.path() + "/data/texture/damaged.dat", damaged));
  ASSERT_TRUE(tools::writeBytesFile(folder.path() + "/data/texture/empty.dat", {}));
  ASSERT_TRUE(tools::writeTexturePackFile(folder.path(), "chara",
                                          {{"girl.imy", imyBytes(kImyPixels, 8)}, {"bad.imy", {'I', 'M', 'Y', 0, 1}}}));
  ASSERT_TRUE(tools::writeTexturePackFile(folder.path(), "../outside", {{"girl.imy", imyBytes(kImyPixels, 8)}}));
  struct Case {
    const char* pack;
    const char* member;
    const char* report;
  };
  const Case cases[] = {
      {"absent", "girl.imy", "cannot be opened"},
      {"damaged", "girl.imy", "no member"},
      {"empty", "girl.imy", "no member"},
      {"chara", "boy.imy", "no member"},
      {"chara", "bad.imy", "gives no texture"},
      // Pack names from the database stay in data/texture/, even where a pack lies outside.
      {"../outside", "girl.imy", "leads out of data/texture/"},
      {"sub/../../outside", "girl.imy", "leads out of data/texture/"},
      {"/abs", "girl.imy", "leads out of data/texture/"},
  };
  int id = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pack) + "-" + c.member);
    g_dbTables.textureData = {tools::textureRecord(id, 0, 300, c.pack, c.member)};
    capture.clear();
    getTextureManager().requestTexture(id);
    ASSERT_TRUE(databasetest::runLoads());
    EXPECT_EQ(getTextureManager().findEntry(id)->texture, nullptr);
    EXPECT_EQ(getTextureManager().findEntry(id)->useCount, 1);
    EXPECT_NE(capture.text().find(c.report), std::string::npos) << capture.text();
    ++id;
  }
}

TEST_F(TextureTable, NamesJoinTheRecordFieldsAndSplitAtTheFirstDash) {
  struct Case {
    const char* pack;
    const char* member;
    const char* name;
    const char* packPath;
    const char* memberName;
  };
  const Case cases[] = {
      {"chara", "girl.imy", "chara-girl.imy", "data/texture/chara.dat", "girl.imy"},
      {"map-01", "sky.dds", "map-01-sky.dds", "data/texture/map.dat", "01-sky.dds"},
      {"ui", "", "ui-", "data/texture/ui.dat", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = textureName(tools::textureRecord(1, 0, 1, c.pack, c.member));
    EXPECT_EQ(name, c.name);
    std::string packPath;
    std::string member;
    EXPECT_TRUE(textureNameSplit(name, packPath, member));
    EXPECT_EQ(packPath, c.packPath);
    EXPECT_EQ(member, c.memberName);
  }

  // Fields filled to the last byte: each is read up to its own end, not into the next field.
  stcTextureData full{};
  std::memset(full.packName, 'p', sizeof full.packName);
  std::memset(full.memberName, 'm', sizeof full.memberName);
  std::memset(full.memberSuffix, 's', sizeof full.memberSuffix);
  EXPECT_EQ(textureName(full), std::string(128, 'p') + "-" + std::string(128, 'm') + std::string(32, 's'));

  std::string packPath = "x";
  std::string member = "y";
  EXPECT_FALSE(textureNameSplit("nodash", packPath, member));
  EXPECT_TRUE(packPath.empty() && member.empty());
}

TEST_F(TextureTable, PacksOpenOnceEachAndTheListGrowsPastItsReservedThirty) {
  std::vector<std::string> paths;
  for (int i = 0; i < 31; ++i) {
    const std::string pack = "pack" + std::to_string(i);
    ASSERT_TRUE(tools::writeTexturePackFile(folder.path(), pack, {{"a.imy", imyBytes(kImyPixels, 8)}}));
    paths.push_back("data/texture/" + pack + ".dat");
  }
  for (int i = 0; i < 31; ++i) EXPECT_EQ(texturePackFind(paths[static_cast<std::size_t>(i)]), i);
  EXPECT_EQ(texturePackFind(paths[30]), 30) << "found, not opened again";
  EXPECT_EQ(texturePackCount(), 31);
  EXPECT_EQ(texturePackFind("data/texture/none.dat"), -1);
  EXPECT_TRUE(static_cast<bool>(texturePackGet(30)));
  EXPECT_FALSE(static_cast<bool>(texturePackGet(31)));
  EXPECT_FALSE(static_cast<bool>(texturePackGet(-1)));
}

}  // namespace
}  // namespace Tavrin
