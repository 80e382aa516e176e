// Game text layout: the language forms, splitting, the icon placeholders' room for each device,
// the icon cells, the font slots loaded from files and the measures of the proportional table.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "game/Database.h"
#include "game/framework/ButtonIcons.h"
#include "game/framework/GameText.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/LoadQueueFile.h"
#include "game/framework/Settings.h"
#include "source/File/FileMgr.h"
#include "source/File/FileModule.h"
#include "tests/game/framework/DatabaseTestSupport.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/source/Gra/GraFixture.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/GameFontWriter.h"

namespace Tavrin {
namespace {

// UTF-8 of the characters the tests use.
const std::string kSpace3000 = "\xE3\x80\x80";
// Circled numbers stand in game text for input icons. All of them share the first two bytes, and
// the last is 0x9F plus the number, so 14 ends in 0xAD and 20 in 0xB3. Number 10 is here because
// it is not a placeholder and has to pass through unchanged.
const std::string kCircled1 = "\xE2\x91\xA0";
const std::string kCircled7 = "\xE2\x91\xA6";
const std::string kCircled8 = "\xE2\x91\xA7";
const std::string kCircled10 = "\xE2\x91\xA9";
const std::string kCircled14 = "\xE2\x91\xAD";
const std::string kCircled16 = "\xE2\x91\xAF";
const std::string kCircled17 = "\xE2\x91\xB0";
const std::string kCircled20 = "\xE2\x91\xB3";

// The text functions read the language and the input device from globals, so the destructor puts
// the settings and device state back after each test, even one that stopped at a failed assertion.
struct TextState : testing::Test {
  ~TextState() override {
    g_settings = stcSettings{};
    g_controllerPresent = false;
    g_lastInputDevice = 0;
  }
};

TEST_F(TextState, LanguageFormsReplaceOnlyTheirOwnCharacters) {
  struct Case {
    const char* what;
    std::string text;
    std::int32_t language;
    std::string want;
  };
  // Comma and full stop both become the same Japanese character, so the conversion cannot be
  // undone. The marks "^" and "#" stand for a comma and a quotation mark in English only.
  const Case cases[] = {
      {"Japanese digits and punctuation", "0123456789.,-+: ", 1,
       "\xEF\xBC\x90\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x93\xEF\xBC\x94\xEF\xBC\x95\xEF\xBC\x96\xEF\xBC\x97"
       "\xEF\xBC\x98\xEF\xBC\x99"
       "\xEF\xBC\x8E\xEF\xBC\x8E\xE2\x88\x92\xEF\xBC\x8B\xEF\xBC\x9A\xE3\x80\x80"},
      {"Japanese keeps letters, the English marks and other text", "Ab^#" + kCircled1, 1, "Ab^#" + kCircled1},
      {"English marks", "a^b#c", 0, "a,b\"c"},
      {"English keeps digits", "1.5 - 2", 0, "1.5 - 2"},
      {"another language is unchanged", "^#1 ", 2, "^#1 "},
      {"empty", "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(textToFullWidth(c.text, c.language), c.want);
  }
  // The loop above passes the language outright; from here on the argument is -1, so the result
  // has to change with the global alone.
  g_languageId = 1;
  EXPECT_EQ(textToFullWidth("7", -1), "\xEF\xBC\x97") << "-1 follows the chosen language";
  g_languageId = 0;
  EXPECT_EQ(textToFullWidth("7^", -1), "7,");
}

// Text with n separators gives n + 1 pieces: "a//b" has two and gives "a", "" and "b", and empty
// text gives one empty piece rather than none.
TEST_F(TextState, SplittingKeepsEveryPieceTheLastOneEvenWhenEmpty) {
  struct Case {
    std::string text;
    std::vector<std::string> pieces;
  };
  const Case cases[] = {
      {"a/b/c", {"a", "b", "c"}}, {"abc", {"abc"}},  {"", {""}},
      {"a/", {"a", ""}},          {"/a", {"", "a"}}, {"a//b", {"a", "", "b"}},
  };
  // The vector starts with an entry and is reused for every case, so a split that appended to its
  // output instead of replacing it would fail at once.
  std::vector<std::string> out = {"left over"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    textSplit(c.text, out, '/');
    EXPECT_EQ(out, c.pieces);
  }
}

TEST_F(TextState, PlaceholdersLeaveRoomForTheIconsOfTheDeviceInUse) {
  struct Case {
    const char* what;
    std::string text;
    std::string keyboard;
    std::string controller;
  };
  const std::string room1 = kSpace3000;
  const std::string room2 = kSpace3000 + kSpace3000;
  const std::string room4 = room2 + room2;
  // The room depends on the device as well as on the placeholder. With the keyboard, the
  // left-stick keys take four wide spaces; with the controller, the placeholder itself stays.
  // Right-stick up and down turns into the plain right-stick placeholder, and mouse placeholders
  // vanish. The last case ends two bytes into a three-byte character, and those bytes have to come
  // out as they went in.
  const Case cases[] = {
      {"one button", "A" + kCircled1 + "B", "A" + room1 + "B", "A" + room1 + "B"},
      {"left-stick keys", kCircled7, room4, kCircled7},
      {"right-stick keys", kCircled8, room4, kCircled8},
      {"left and right", kCircled14, room2, room2},
      {"right-stick up and down", kCircled16, room2, kCircled8},
      {"mouse button", "x" + kCircled17 + "y", "x" + room1 + "y", "xy"},
      {"mouse wheel", kCircled20, room1, ""},
      {"not a placeholder", kCircled10, kCircled10, kCircled10},
      {"a character cut short at the end", "ab\xE2\x91", "ab\xE2\x91", "ab\xE2\x91"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_controllerPresent = false;
    EXPECT_EQ(textExpandIcons(c.text), c.keyboard) << "keyboard";
    // A controller that is merely connected does not change the layout: it must also be the device
    // used last, as the third check shows. The device set there carries over into the next case's
    // first check.
    g_controllerPresent = true;
    g_lastInputDevice = kInputDeviceController;
    EXPECT_EQ(textExpandIcons(c.text), c.controller) << "controller";
    g_lastInputDevice = kInputDeviceKeyboard;
    EXPECT_EQ(textExpandIcons(c.text), c.keyboard) << "controller present, keyboard used last";
  }
}

TEST_F(TextState, IconCellsFollowTheSheetLayout) {
  struct PadCase {
    std::uint32_t mask;
    bool xbox;
    std::int32_t cell;
  };
  // Cells run on with the bit number within a group: without the xbox flag, bit 0 gives 122 and
  // bit 11 gives 133, while bit 16 starts again at 134 and bit 23 gives 141. The xbox cells are
  // not all in bit order, since 0x40 gives 119 and 0x80 gives 118. No button, two buttons at once
  // or an unlisted bit gives cell 75.
  const PadCase pads[] = {
      {0x1, false, 122},      {0x800, false, 133},    {0x1000, false, 102}, {0x8000, false, 105}, {0x10000, false, 134},
      {0x800000, false, 141}, {0x1000000, false, 75}, {0, false, 75},       {0x3, false, 75},     {0x1, true, 106},
      {0x20, true, 111},      {0x40, true, 119},      {0x80, true, 118},    {0x100, true, 120},   {0x200, true, 121},
      {0x400, true, 112},     {0x800, true, 113},     {0x1000, true, 102},  {0x8000, true, 105},  {0x10000, true, 134},
      {0x3, true, 75},
  };
  for (const PadCase& c : pads) {
    EXPECT_EQ(padButtonIconCell(c.mask, c.xbox), c.cell) << std::hex << c.mask << " xbox " << c.xbox;
  }
  struct KeyCase {
    std::int32_t code;
    std::int32_t cell;
  };
  // Codes without an icon share the fallback cell 75 with the pad buttons. Codes need not fit in a
  // byte: 0x123 has to reach the fallback too.
  const KeyCase keys[] = {
      {0x02, 0},  {0x0C, 10}, {0x90, 11},  {0x10, 13},  {0x1A, 24}, {0x01, 50}, {0x1C, 74},
      {0xC8, 76}, {0x4E, 99}, {0x9C, 142}, {0x53, 143}, {0x00, 75}, {0x64, 75}, {0x123, 75},
  };
  for (const KeyCase& c : keys) EXPECT_EQ(keyIconCell(c.code), c.cell) << std::hex << c.code;
  struct MouseCase {
    std::uint32_t bits;
    std::int32_t cell;
  };
  // Unlike keys and pad buttons, a mouse mask without an icon gives -1, which is no cell, so a
  // caller has to test for it. Two buttons together (0x3) count as no icon, although each alone
  // gives 100.
  const MouseCase mice[] = {{0x1, 100},   {0x2, 100}, {0x8, 101}, {0x40, 117}, {0x80, 116},
                            {0x100, 116}, {0x10, -1}, {0x3, -1},  {0, -1}};
  for (const MouseCase& c : mice) EXPECT_EQ(mouseIconCell(c.bits), c.cell) << std::hex << c.bits;
}

// Fonts loaded from files through the load manager (graphics on the recording device).
struct FontSlots : gratest::GraFixture {
  FontSlots() {
    start();
    Dovk::File::initialize(nullptr);
    g_dbTables.clear();
  }
  // Pending loads are dropped before the fonts they would fill, and the file layer ends last
  // because both may still hold files. The base fixture is destroyed after this body, so graphics
  // are still up while the fonts are released.
  ~FontSlots() override {
    getLoadManager().clear();
    releaseFontFiles();
    g_dbTables.clear();
    g_settings = stcSettings{};
    Dovk::File::terminate();
  }
  static tools::GameFont font() {
    tools::GameFont f;
    f.glyphs = {{"A", 32}, {"1", 16}, {"\xEF\xBC\x91", 32}, {"\xE3\x80\x80", 0}};
    return f;
  }
  // As a member, the folder exists before the constructor body starts the file layer and is
  // destroyed only after the destructor body has ended it.
  frameworktest::ScratchDirectory folder;
};

TEST_F(FontSlots, LoadedFontsMeasureWithTheirWidthTableAndAMissingOneHasNoContext) {
  ASSERT_TRUE(tools::writeGameFontFile(folder.path(), 0, font()));
  ASSERT_TRUE(tools::writeGameFontFile(folder.path(), 1, font()));
  loadFontFiles();
  // Six entries are two for each of three slots, so the slot whose file is missing is queued like
  // the others.
  EXPECT_EQ(getLoadManager().queueSize(1), 6u) << "each file, and the making of its font";
  ASSERT_TRUE(databasetest::runLoads());
  buildCharacterTable();
  ASSERT_NE(g_fontSlots[0].draw, nullptr);
  ASSERT_NE(g_fontSlots[1].draw, nullptr);
  EXPECT_EQ(g_fontSlots[2].draw, nullptr) << "font2.bin is missing";
  EXPECT_EQ(g_fontSlots[0].cellWidth, 32);
  EXPECT_EQ(g_fontSlots[0].draw->charHeight_, 32.0f) << "glyph height set to the cell width";
  EXPECT_EQ(g_fontSlots[0].draw->getWidthCount(), kFontWidthTableSize);

  struct Case {
    std::int32_t font;
    std::string text;
    std::int32_t language;
    float scale;
    float width;
  };
  // Widths come from the font's table, not from the numbers in font(): "A" is 32 there but
  // measures 34 in font 0. The text takes its language form first, so "11" is 2 x 30 x 0.5 = 30 in
  // English at half scale, but two full-width cells, 64, in Japanese. "A?" is 34 + 28, and "Q" is
  // 38 doubled.
  const Case cases[] = {
      {0, "AA", 0, 1.0f, 68.0f},                                                      // 34 each in font 0
      {1, "AA", 0, 1.0f, 72.0f},                                                      // 36 each in font 1
      {0, "11", 0, 0.5f, 30.0f},                                                      // 30 each, halved
      {0, "11", 1, 1.0f, 64.0f},                                                      // full-width: a cell each
      {0, "I^", 0, 1.0f, 18.0f},                                                      // "^" is a "," in English: 6 + 12
      {0, "A?", 0, 1.0f, 62.0f}, {0, "Q", 0, 2.0f, 76.0f}, {2, "AA", 0, 1.0f, 0.0f},  // no font
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " font " + std::to_string(c.font));
    // textMeasure has no language argument and follows this global, so it is set anew for each
    // case.
    g_languageId = static_cast<std::int16_t>(c.language);
    EXPECT_FLOAT_EQ(textMeasure(c.font, c.text, c.scale), c.width);
  }

  // The slot of a missing file still has a font object, only not a loaded one. Whether a slot can
  // draw is told by its draw pointer, not by its font pointer.
  ASSERT_NE(g_fontSlots[2].font, nullptr);
  EXPECT_FALSE(g_fontSlots[2].font->loaded());
  // Each font has its own column of the table.
  const std::int32_t g = g_fontSlots[1].draw->findWidthIndex('g');
  // This has to stop the test on failure, because the next line uses the index to read the width
  // array.
  ASSERT_GE(g, 0);
  EXPECT_EQ(g_fontSlots[1].draw->getWidths()[g], 30.0f);

  // Nothing is drawn for a font without a context, and nothing breaks.
  textDraw({"AA"}, 2, 10, 10, 0, 1.0f, 0xFFFFFFFFu, 1, 1, 0);
  textDrawString(2, "AA", 10, 10, 0, 0xFFFFFFFFu);
  // Slot 7 is beyond the three slots, so the number has to be turned away before it is used as an
  // index.
  textDraw({"AA"}, 7, 10, 10, 0, 1.0f, 0xFFFFFFFFu, 1, 1, 0);

  releaseFontFiles();
  EXPECT_EQ(g_fontSlots[0].draw, nullptr);
  EXPECT_FALSE(static_cast<bool>(g_fontSlots[0].file));
}

// A font keeps its glyph table and its texture: the file it was made from goes back to the file
// manager, whose next update frees its memory, and the font draws on without it. Each font is made
// as soon as its file is read, so the files are never held at once: at no step of the loads does
// more than one slot hold its file.
TEST_F(FontSlots, AFontLetsItsFileGoOnceItIsMadeFromIt) {
  for (std::int32_t slot = 0; slot < kGameFontCount; ++slot) {
    ASSERT_TRUE(tools::writeGameFontFile(folder.path(), slot, font()));
  }
  Dovk::File::CFileMgr& files = *Dovk::File::CFileMgr::s_singleton;
  const std::int32_t freeFiles = files.freeCount();
  loadFontFiles();
  std::size_t mostHeld = 0;
  // The time limit turns a load that never ends into a failed assertion below instead of a hung
  // test.
  const auto limit = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  while (!getLoadManager().isIdle() && std::chrono::steady_clock::now() < limit) {
    // The file layer goes first, so that a read it finishes can be picked up by the load manager
    // in the same turn.
    Dovk::File::update();
    getLoadManager().update();
    std::size_t held = 0;
    for (const stcFontSlot& slot : g_fontSlots) held += slot.file ? 1 : 0;
    mostHeld = std::max(mostHeld, held);
    std::this_thread::yield();
  }
  ASSERT_TRUE(getLoadManager().isIdle());
  // Exactly one, not at most one: zero would mean that the loop never saw a file held and had
  // proved nothing.
  EXPECT_EQ(mostHeld, 1u);
  for (const stcFontSlot& slot : g_fontSlots) EXPECT_FALSE(static_cast<bool>(slot.file)) << "the slot keeps the file";

  buildCharacterTable();
  ASSERT_NE(g_fontSlots[0].draw, nullptr);
  Dovk::File::update();
  EXPECT_EQ(files.freeCount(), freeFiles) << "the font file and its memory are kept";
  EXPECT_FLOAT_EQ(textMeasure(0, "AA", 1.0f), 68.0f);
  EXPECT_NE(g_fontSlots[0].font->findGlyph('A'), 0u);
  EXPECT_NE(g_fontSlots[0].font->pageTexture(0), nullptr);
}

TEST_F(FontSlots, FileItemsFillTheirHolderWithTheWholeFileAndCompleteAtOnceWithoutOne) {
  ASSERT_TRUE(tools::writeBytesFile(folder.path() + "/data/font/a.bin", {'h', 'e', 'l', 'l', 'o'}));
  Dovk::File::CFileRef holder;
  // The item keeps the holder's address and fills it on start, so the holder is declared first and
  // outlives the item. The holder is set at once, but its buffer is read only after the item is
  // complete.
  clsLoadQueueFile item("data/font/a.bin", &holder);
  EXPECT_EQ(item.getKind(), kLoadKindFile);
  item.start();
  ASSERT_TRUE(holder);
  const auto limit = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  while (!item.isComplete() && std::chrono::steady_clock::now() < limit) Dovk::File::update();
  ASSERT_TRUE(item.isComplete());
  ASSERT_NE(holder->buffer(), nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(holder->buffer()), holder->size()), "hello");

  // A path that cannot be opened: what the holder had is let go, and there is nothing to wait for.
  clsLoadQueueFile missing("data/font/none.bin", &holder);
  missing.start();
  EXPECT_FALSE(holder);
  EXPECT_TRUE(missing.isComplete());
}

TEST_F(FontSlots, DrawingLeavesTheContextAsItFoundIt) {
  ASSERT_TRUE(tools::writeGameFontFile(folder.path(), 0, font()));
  loadFontFiles();
  ASSERT_TRUE(databasetest::runLoads());
  buildCharacterTable();
  g_dbTables.fontData = {{0, 3, 5}};
  Dovk::Framework::GraUtil::CMojiFontDraw& draw = *g_fontSlots[0].draw;
  // An unusual spacing shows up a draw that resets the context to a default instead of restoring
  // what it found.
  draw.spacing_ = 1.5f;
  const auto kept = [&draw] { return std::vector<float>{draw.spacing_, draw.charWidth_, draw.charHeight_}; };
  const std::vector<float> before = kept();
  // Drawing no lines is checked apart from the real draw, since a way out taken early must leave
  // the context unchanged as well.
  textDraw({}, 0, 10, 10, 0, 2.0f, 0xFFFFFFFFu, 1, 1, 0);
  EXPECT_EQ(kept(), before) << "no lines";
  // Scale 2, an icon placeholder and a second line give the draw reasons to change the sizes. The
  // comparison is exact, so the old values have to be put back, not worked out again by dividing.
  textDraw({"A" + kCircled1, "1"}, 0, 10, 10, 0, 2.0f, 0xFFFFFFFFu, 1, 1, 1);
  EXPECT_EQ(kept(), before);
}

}  // namespace
}  // namespace Tavrin
