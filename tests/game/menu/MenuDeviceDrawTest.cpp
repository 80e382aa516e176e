// What the menu's page drawings hand to the graphics device, read back from the recording device:
// the icon cells of the key configuration with their colours, the lines of the resolution list,
// the texts of the pause page in both languages, the pictures of the map and the collection at
// zoom 1.0 and 0.5, and the fade of a page as the menu opens.
//
// A text line is read back by its glyphs: every glyph of the fixture fonts has a cell of its own,
// so the cell a glyph quad samples names its character. Where a line is placed is compared with
// the same line drawn by the text function at the place, depth, colour and layout expected.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "game/Database.h"
#include "game/framework/ButtonIcons.h"
#include "game/framework/GameText.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/framework/TextureManager.h"
#include "game/framework/TimeAttackRecords.h"
#include "game/menu/MenuHooks.h"
#include "game/menu/MenuInternal.h"
#include "platform/gfx/RecordingDevice.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/TextureFormat.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraUtil.h"
#include "source/GraUtil/font/MojiFont.h"
#include "tests/game/framework/DatabaseTestSupport.h"
#include "tests/game/menu/MenuTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/GameFontWriter.h"

namespace Tavrin {
namespace {

using Dovk::Framework::GraUtil::SVertexVCT;
using Dovk::Gra::CGraTexWin;
using menutest::MenuFixture;

// One textured quad the device was given (a picture, an icon, a mark). For the icon sheet, cell
// is the sheet cell its texture rectangle covers; -1 for the other textures.
struct stcDrawnQuad {
  // The name textureNames gives the texture view, such as "icons" or "30010"; a view without a
  // name there reads as "other".
  std::string texture;
  // Screen pixels taken from the quad's first corner; width and height are the last corner less
  // the first, so a mirrored quad has a negative size.
  float x = 0, y = 0, z = 0, width = 0, height = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
  std::uint32_t colour = 0;
  int cell = -1;
  // Ties the fields by reference, so the tuple may be used only while the quad lives. Both
  // comparisons go through it: a field added to the struct but not here would be neither compared
  // nor sorted by. The floats are compared exactly, which is why the tests use numbers that floats
  // hold without rounding.
  auto key() const { return std::tie(texture, x, y, z, width, height, u0, v0, u1, v1, colour, cell); }
  bool operator==(const stcDrawnQuad& other) const { return key() == other.key(); }
  // An order over the same fields as equality, so two lists with the same quads sort into the same
  // sequence whatever order they were drawn in.
  bool operator<(const stcDrawnQuad& other) const { return key() < other.key(); }
};

// googletest finds this function through the namespace of its argument and prints a failed
// comparison with it, in place of the raw bytes. The colour is written in hexadecimal and the
// stream is set back to decimal for the cell that follows.
void PrintTo(const stcDrawnQuad& q, std::ostream* out) {
  *out << "{" << q.texture << " at " << q.x << "," << q.y << " z " << q.z << " size " << q.width << "x" << q.height
       << " uv " << q.u0 << "," << q.v0 << "-" << q.u1 << "," << q.v1 << " colour " << std::hex << q.colour << std::dec
       << (q.cell >= 0 ? " cell " + std::to_string(q.cell) : std::string()) << "}";
}

// One line of text the device was given: its characters, the corner of its first glyph, its
// depth and colour.
struct stcDrawnText {
  // The font slot whose page the glyphs were sampled from. The default of -1 matches no slot, so
  // an empty line returned after a failure is not taken for a real one.
  int font = -1;
  std::string text;
  float x = 0, y = 0, z = 0;
  std::uint32_t colour = 0;
  // The same rule as for quads: one tuple of references serves equality and order, and a new field
  // must be added here to be compared.
  auto key() const { return std::tie(font, text, x, y, z, colour); }
  bool operator==(const stcDrawnText& other) const { return key() == other.key(); }
  bool operator<(const stcDrawnText& other) const { return key() < other.key(); }
};

// Used by googletest for failed comparisons of text lines. Full-width characters come out as their
// UTF-8 bytes.
void PrintTo(const stcDrawnText& t, std::ostream* out) {
  *out << "{font " << t.font << " \"" << t.text << "\" at " << t.x << "," << t.y << " z " << t.z << " colour "
       << std::hex << t.colour << std::dec << "}";
}

// The decoded result of one recorded scene. Both lists keep the order of the draws, and the sorted
// copies below are what the tests compare, so a change in drawing order alone does not fail them.
struct stcDrawnFrame {
  std::vector<stcDrawnQuad> quads;
  std::vector<stcDrawnText> texts;
  // The quads of one texture, sorted.
  std::vector<stcDrawnQuad> quadsOf(const std::string& texture) const {
    std::vector<stcDrawnQuad> out;
    for (const stcDrawnQuad& q : quads) {
      if (q.texture == texture) out.push_back(q);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Returns a copy, so the draw order in texts stays as it was. The expected lines have to be
  // sorted in the same way before they are compared.
  std::vector<stcDrawnText> sortedTexts() const {
    std::vector<stcDrawnText> out = texts;
    std::sort(out.begin(), out.end());
    return out;
  }
};

// The characters of the fixture fonts (UTF-8): ASCII capitals, digits and marks, their
// full-width forms, the ideographic space and the star.
std::vector<std::string> fontCharacters() {
  // The order of this list decides which cell a character gets in the font file, and writeFonts
  // reads the cells back from the loaded font. A text in a test may use only characters listed
  // here.
  std::vector<std::string> out;
  for (char c = 'A'; c <= 'Z'; ++c) out.emplace_back(1, c);
  for (char c = '0'; c <= '9'; ++c) out.emplace_back(1, c);
  // The lower-case x is the one small letter the fixture has; the resolution list writes its modes
  // with it, as in 640x360.
  for (const char* mark : {" ", "x", "%", ":", ".", "-"}) out.emplace_back(mark);
  // The full-width digits are U+FF10 to U+FF19, whose UTF-8 bytes are EF BC 90 to EF BC 99, so the
  // digit is simply added to the last byte: 5 becomes EF BC 95.
  for (int d = 0; d < 10; ++d) out.push_back(std::string("\xEF\xBC") + static_cast<char>(0x90 + d));
  // The ideographic space, the full-width colon and full stop, the minus sign U+2212 and the star
  // U+2605.
  for (const char* mark : {"\xE3\x80\x80", "\xEF\xBC\x9A", "\xEF\xBC\x8E", "\xE2\x88\x92", "\xE2\x98\x85"}) {
    out.emplace_back(mark);
  }
  return out;
}

// Packs the UTF-8 bytes into one number, the first byte highest: "A" gives 0x41 and the star (E2
// 98 85) gives 0xE29885. This is the code findGlyph is asked for.
std::uint64_t characterCode(const std::string& character) {
  std::uint64_t code = 0;
  // Without the cast to an unsigned byte, a byte such as 0xE2 would be sign-extended where char is
  // signed and would set the bits of the bytes before it.
  for (const char c : character) code = (code << 8) | static_cast<std::uint8_t>(c);
  return code;
}

// Sixteen cells of 128 pixels make the sheet 2048 wide; the ten rows below make it 1280 high, room
// for cells 0 to 159. The highest cell the tests name is 127, in row 7.
constexpr int kIconSheetWidth = kIconCellPixels * kIconCellsPerRow;
constexpr int kIconSheetHeight = kIconCellPixels * 10;

// Sizes of the menu's picture sheets in the fixture bank.
struct stcSheetSize {
  // The texture's name in the sprite bank, which is also the name takeMenuSheet is asked for and
  // the one used in expected quads.
  const char* name;
  int width, height;
};
// The sizes are powers of two, so a texel divided by a size is exact in a float and texture
// coordinates can be compared without a tolerance. Each sheet also has to hold the source
// rectangles used below; the largest reach into 30010 is 170 by 58 texels.
constexpr stcSheetSize kSheets[] = {{"30010", 256, 128}, {"30011", 512, 128}, {"30002", 32, 16}, {"30030", 128, 64}};

// The highlight motions of the map (ordinary rooms) and of the board's item of texture 1301.
constexpr int kMapHighlightMotion = 680;
// The board test plays this motion on the highlight of item 2 as well, although that item's own
// texture is 1302.
constexpr int kItemHighlightMotion = 1401;

// The base of the drawing tests. The constructor prepares a renderer, a sprite bank, fonts and
// icon textures; a test then opens a menu, sets its fields, and passes one drawing call to
// drawFrame, which returns what reached the device. Expected text lines come from lineAt or
// textAt, which run a scene of their own.
class MenuDeviceDrawTest : public MenuFixture {
 protected:
  // The graphics utilities must be up before the renderer is made and the textures are created,
  // and the files must be written before a test makes its menu. The helpers hold the assertions
  // because a fatal assertion returns from its function, which a constructor does not allow;
  // googletest skips the test body after such a failure.
  MenuDeviceDrawTest() {
    // The pad layout is a global, so its value is kept for the destructor and set to a known one;
    // the expected pad icon cells depend on it.
    savedXbox_ = g_xboxLayout;
    g_xboxLayout = false;
    Dovk::Framework::GraUtil::initialize();
    renderer_ = std::make_unique<Dovk::Gra::Renderer::CGraRenderer>();
    writeMenuBank();
    writeFonts();
    makeTextureTable();
  }
  // Undoes the constructor from the users to what they use: the menu first, then the renderer,
  // then the textures and fonts, and the graphics utilities last.
  ~MenuDeviceDrawTest() override {
    // The menu belongs to the base class, which is destroyed after this body. Without the reset
    // here it would outlive the textures, fonts and tables released below.
    menu.reset();
    resetMenuState();
    // Both globals were pointed at renderer_ by drawFrame. They are cleared before the renderer is
    // deleted so that nothing is left holding a dangling pointer.
    Dovk::Framework::GraUtil::g_graUtilRenderer = nullptr;
    setTextRenderer(nullptr);
    renderer_.reset();
    // The texture manager's entries hold references of their own, taken in makeTextureTable; the
    // loop after this gives back the ones the fixture got from createTexture.
    getTextureManager().releaseAll();
    for (CGraTexWin*& texture : ownTextures_) CGraTexWin::release(texture);
    releaseFontFiles();
    g_dbTables.clear();
    g_xboxLayout = savedXbox_;
    Dovk::Framework::GraUtil::terminate();
  }

  // The menu's sprite file with the highlight motions (41 frames: in to 20, out to 40) and the
  // picture sheets, each a texture of its own size.
  void writeMenuBank() {
    animetest::MrwSet set = menutest::menuSpriteSet();
    for (int motion : {kMapHighlightMotion, kItemHighlightMotion}) {
      set.sequences.push_back(animetest::sequence(static_cast<std::uint16_t>(motion), {{0, 0}, {40, 8}}));
    }
    // The two highlight motions were appended at the end, so the list is put back in order of id
    // before it goes into the bank.
    std::sort(set.sequences.begin(), set.sequences.end(),
              [](const animetest::MrwSequence& a, const animetest::MrwSequence& b) { return a.id < b.id; });
    tools::MrwBank bank;
    bank.add(set);
    for (const stcSheetSize& sheet : kSheets) {
      tools::MrwTexture texture;
      texture.name = sheet.name;
      texture.width = static_cast<std::uint16_t>(sheet.width);
      texture.height = static_cast<std::uint16_t>(sheet.height);
      // Four bytes a texel, all 0xFF, which makes every sheet opaque white: 30010 takes 256 x 128
      // x 4 = 131072 bytes. The tests read coordinates and vertex colours, so the pictures
      // themselves need no content.
      texture.data.assign(static_cast<std::size_t>(sheet.width) * static_cast<std::size_t>(sheet.height) * 4, 0xFF);
      bank.addTexture(texture);
    }
    writeAnimeFile(clsPauseMenu::kAnimeFile, bank);
  }

  // The three game fonts, each with every fixture character in a cell of its own; spacing 2 and
  // line gap 4.
  void writeFonts() {
    // One font description is written to every slot. That is what lets a single glyphCells_ map
    // serve the three fonts.
    tools::GameFont font;
    for (const std::string& character : fontCharacters()) font.glyphs.push_back({character, 16});
    for (int slot = 0; slot < kGameFontCount; ++slot) {
      ASSERT_TRUE(tools::writeGameFontFile(".", slot, font));
      // The row goes into the font table before loadFontFiles runs below, so each slot has its
      // spacing and line gap when its file is loaded.
      g_dbTables.fontData.push_back({slot, 2, 4});
    }
    loadFontFiles();
    // The loads have to finish before the character table is built and the slots are asked for
    // their fonts.
    ASSERT_TRUE(databasetest::runLoads());
    buildCharacterTable();
    for (int slot = 0; slot < kGameFontCount; ++slot) {
      // A slot whose font failed to load stops the set-up here, before its font is dereferenced on
      // the next line.
      ASSERT_NE(g_fontSlots[slot].draw, nullptr) << "font " << slot;
      const Dovk::Framework::GraUtil::CMojiFont& moji = *g_fontSlots[slot].font;
      for (const std::string& character : fontCharacters()) {
        const auto* glyph = moji.glyph(moji.findGlyph(characterCode(character)));
        ASSERT_NE(glyph, nullptr) << character;
        // The page is fetched because glyphPlace reports it, but it is not kept: decodeText and
        // decode look at page 0 alone, so the fixture's 57 characters are expected to fit on that
        // page.
        std::uint64_t page = 0;
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        moji.glyphPlace(*glyph, page, x, y);
        // The glyph's pixel corner divided by the cell size gives its column and row, the key
        // decodeText looks up. Later slots write the same character to the same key.
        glyphCells_[{x / moji.cellWidth(), y / moji.cellHeight()}] = character;
      }
    }
  }

  // Creates a white texture and records it in ownTextures_, which owns the reference from
  // createTexture until the destructor releases it.
  CGraTexWin* makeTexture(const char* name, int width, int height) {
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0xFFFFFFFFu);
    CGraTexWin* texture = nullptr;
    // The size in bytes is four for each BGRA texel: 128 x 128 texels make 65536 bytes.
    Dovk::Gra::CGraTexMgr::s_singleton->createTexture(
        texture, texels.data(), static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
        static_cast<std::uint32_t>(texels.size() * 4), Dovk::Gra::kTextureFormatBgra8888, 0, name, 0, false, 0, 0);
    ownTextures_.push_back(texture);
    return texture;
  }

  // Texture 800 (the unseen mark, 128 x 128) and 801 (the icon sheet, 16 cells of 128 a row).
  void makeTextureTable() {
    // The entries of a braced list are evaluated from left to right, so the mark becomes
    // ownTextures_[0] and the icon sheet ownTextures_[1]. textureNames relies on these places.
    const std::pair<int, CGraTexWin*> textures[] = {{800, makeTexture("unseen", 128, 128)},
                                                    {801, makeTexture("icons", kIconSheetWidth, kIconSheetHeight)}};
    for (const auto& [number, texture] : textures) {
      ASSERT_NE(texture, nullptr);
      stcTextureData record{};
      // The record's id and its texture number differ: number 800 has record 8000, and the
      // manager's entry is found by the record's id.
      record.id = number * 10;
      record.textureNumber = number;
      g_dbTables.textureData.push_back(record);
      // The entry stores a bare pointer that the manager will release, so it needs a reference
      // besides the one in ownTextures_; without it the texture would be released twice on one
      // count.
      CGraTexWin::retain(texture);
      getTextureManager().entry(record.id).texture = texture;
    }
  }

  // The name a texture view is known by in the decoded frames.
  std::map<const void*, std::string> textureNames() const {
    // Built anew for each decoded frame, since the sheets belong to the menu's bank and a test may
    // have made another menu since the last one.
    std::map<const void*, std::string> names;
    // The mark was created as "unseen"; decoded frames call it "mark", the name the collection
    // tests ask for.
    names[ownTextures_[0]->nativeTexture()] = "mark";
    names[ownTextures_[1]->nativeTexture()] = "icons";
    for (const stcSheetSize& sheet : kSheets) {
      // Hands over a reference, given back below once the view's address has been noted. The
      // address is used as a key alone and is not dereferenced. A sheet that cannot be had is left
      // out, and its draws would read as "other".
      CGraTexWin* texture = menuinternal::takeMenuSheet(sheet.name);
      if (texture == nullptr) continue;
      names[texture->nativeTexture()] = sheet.name;
      CGraTexWin::release(texture);
    }
    return names;
  }

  // One scene on the 960 x 544 screen with what draw records; the quads and text lines the
  // device was given.
  stcDrawnFrame drawFrame(const std::function<void()>& draw) {
    // Starts a fresh scene. The steps up to clearLog set the targets, matrices and global renderer
    // the drawing code uses, so draw can be one page method or one text call. The result is
    // returned by value, and a later call, which clears the log, leaves it untouched.
    Dovk::Gra::CGraOnceHeap::s_singleton->flip(true);
    auto& cameras = *Dovk::Framework::GraUtil::CGraOrthoCameraMgr::s_singleton;
    // One unit is one pixel, with x from 0 to 960 and y from 0 to 544. The depth range of -100 to
    // 100 holds the depths the tests expect, from -7 to -0.5.
    cameras.setOrtho(0, 0, 960, 0, 544, -100, 100);
    cameras.selectCamera(0);
    Dovk::Gra::Renderer::CGraRenderer& r = *renderer_;
    r.reset();
    manager().bindDefaultTargets(&r);
    // With the view set to identity on the next line, recorded vertices can be read directly as
    // screen positions. Both matrices are written past the renderer's own calls, so
    // matricesChanged_ has to be raised by hand.
    r.projection_ = cameras.currentCamera()->projection_;
    Dovk::Core::getIdentityMatrix(r.view_);
    r.matricesChanged_ = true;
    r.beginScene();
    Dovk::Framework::GraUtil::g_graUtilRenderer = &r;
    setTextRenderer(&r);
    // Cleared just before the drawing, so that what the set-up above gave the device is not
    // decoded with the page.
    backend.clearLog();
    draw();
    r.endScene();
    // The draws are read after the flush, which hands the queued work to the recording device;
    // decoding before it could miss them.
    r.flushAndRender();
    return decode(backend.draws());
  }

  // The lines the text function draws for lines at (x, y) with the font, depth, scale, colour and
  // layout, as the device is given them.
  std::vector<stcDrawnText> textAt(const std::vector<std::string>& lines, int font, float x, float y, float z,
                                   float scale, std::uint32_t colour, int horizontal, int vertical) {
    // The expected line goes through the same text function as the page's own text. The comparison
    // therefore checks the words, font, place, depth and colour the page chose, while the spacing
    // of glyphs is the same on both sides. The scene's quads are dropped.
    return drawFrame([&] { textDraw(lines, font, x, y, z, scale, colour, horizontal, vertical, 0); }).texts;
  }
  // One line, scale 1.
  stcDrawnText lineAt(const std::string& text, int font, float x, float y, float z, std::uint32_t colour,
                      int horizontal, int vertical = 1) {
    // The layout numbers are used as follows: horizontal 0 puts x at the left end, 1 at the middle
    // and 2 at the right end. The vertical default of 1 is for single lines, and 0 lets several
    // lines go down from y.
    const std::vector<stcDrawnText> lines = textAt({text}, font, x, y, z, 1.0f, colour, horizontal, vertical);
    EXPECT_EQ(lines.size(), 1u) << text;
    // With no line drawn, an empty text with font -1 is returned, which makes the caller's
    // comparison fail as well instead of reading front() of an empty vector.
    return lines.empty() ? stcDrawnText{} : lines.front();
  }

  // Sorts each recorded draw into text or quads by the texture it samples. A triangle list on a
  // font page is one text line, while other lists and strips are cut into quads; the rest is
  // skipped.
  stcDrawnFrame decode(const std::vector<platform::gfx::RecordedDraw>& draws) const {
    const std::map<const void*, std::string> names = textureNames();
    std::map<const void*, int> fonts;
    for (int slot = 0; slot < kGameFontCount; ++slot) {
      // The font is recognised by the view of its first page. A slot without a font adds no key.
      if (g_fontSlots[slot].font) fonts[g_fontSlots[slot].font->pageTexture(0)->nativeTexture()] = slot;
    }
    stcDrawnFrame frame;
    for (const platform::gfx::RecordedDraw& d : draws) {
      // Draws in another vertex format cannot be read as SVertexVCT, and a draw with fewer bytes
      // than its count needs would make the copy below read past the end.
      if (d.stride != sizeof(SVertexVCT) || d.vertexBytes.size() < std::size_t{d.count} * d.stride) continue;
      std::vector<SVertexVCT> v(d.count);
      // Copied out of the byte buffer, because the bytes need not be aligned for a vertex.
      std::memcpy(v.data(), d.vertexBytes.data(), v.size() * sizeof(SVertexVCT));
      const auto font = fonts.find(d.resources[0]);
      // A whole draw becomes one text entry, so a line of words drawn in a single call is compared
      // as a single string.
      if (font != fonts.end() && d.topology == platform::gfx::Topology::TriangleList) {
        frame.texts.push_back(decodeText(font->second, v));
        continue;
      }
      const bool strip = d.topology == platform::gfx::Topology::TriangleStrip;
      if (!strip && d.topology != platform::gfx::Topology::TriangleList) continue;
      // Lists and strips are brought into one corner order here, with corner 0 and corner 3
      // opposite each other. Position, size and texture coordinates are all read from these two.
      for (const auto& corners : testsupport::quadsAsStrips(strip, v)) {
        stcDrawnQuad q;
        const auto name = names.find(d.resources[0]);
        q.texture = name != names.end() ? name->second : "other";
        q.x = corners[0].x;
        q.y = corners[0].y;
        q.z = corners[0].z;
        q.width = corners[3].x - corners[0].x;
        q.height = corners[3].y - corners[0].y;
        q.u0 = corners[0].u;
        q.v0 = corners[0].v;
        q.u1 = corners[3].u;
        q.v1 = corners[3].v;
        q.colour = corners[0].colour;
        for (const SVertexVCT& corner : corners) {
          // The quad keeps one colour, so a gradient between corners must fail here instead of
          // going unseen.
          EXPECT_EQ(corner.colour, q.colour) << "every corner of a quad in one colour";
        }
        if (q.texture == "icons") {
          // Turns texture coordinates back into a cell number. Cell 101 is column 5 of row 6: u0 =
          // 5/16 gives 5, v0 = 6/10 gives 6, and 5 + 16 * 6 = 101. Rounding is needed because 0.6
          // is not exact in a float and cutting it off could yield row 5.
          q.cell = static_cast<int>(std::lround(q.u0 * kIconSheetWidth / kIconCellPixels)) +
                   kIconCellsPerRow * static_cast<int>(std::lround(q.v0 * kIconSheetHeight / kIconCellPixels));
          EXPECT_NEAR(q.u1 - q.u0, static_cast<float>(kIconCellPixels) / kIconSheetWidth, 1e-6f) << "one cell wide";
          EXPECT_NEAR(q.v1 - q.v0, static_cast<float>(kIconCellPixels) / kIconSheetHeight, 1e-6f) << "one cell high";
          // The cell now stands for the coordinates. Clearing them lets an expected icon leave
          // them at 0 and keeps their rounding out of the exact comparison.
          q.u0 = q.v0 = q.u1 = q.v1 = 0;
        }
        frame.quads.push_back(q);
      }
    }
    return frame;
  }

  // Reads a line back from its glyph quads. Place, depth and colour come from the first vertex, so
  // a colour change further along the line would not be noticed here.
  stcDrawnText decodeText(int font, const std::vector<SVertexVCT>& v) const {
    const Dovk::Framework::GraUtil::CMojiFont& moji = *g_fontSlots[font].font;
    const CGraTexWin* page = moji.pageTexture(0);
    stcDrawnText text;
    text.font = font;
    // A draw without vertices has no first vertex to read; it comes back as an empty text that
    // still names its font.
    if (v.empty()) return text;
    text.x = v[0].x;
    text.y = v[0].y;
    text.z = v[0].z;
    text.colour = v[0].colour;
    // Each glyph is two triangles, six vertices. The bound leaves out an incomplete group at the
    // end.
    for (std::size_t g = 0; g + 6 <= v.size(); g += 6) {
      // The column is cut down to a whole number after 0.001 is added, so a product such as 2.9999
      // still counts as column 3. The row is rounded.
      const auto column = static_cast<std::uint32_t>(v[g].u * page->width_ / moji.cellWidth() + 0.001f);
      const auto row = static_cast<std::uint32_t>(std::lround(v[g].v * page->height_ / moji.cellHeight()));
      const auto found = glyphCells_.find({column, row});
      // A cell that holds no fixture character reads as "?", which is not among the characters of
      // the fixture fonts and so stands out in a failure.
      text.text += found != glyphCells_.end() ? found->second : "?";
    }
    return text;
  }

  // A menu open on the page of state, its page faded in.
  void openOnState(int state) {
    // The menu first opens on the page its save flags choose, and setState is called just when
    // that is another page. The assertion returns from this helper alone, so a caller goes on
    // after a failure here.
    makeMenu();
    openToPage();
    if (state != menu->state_) menu->setState(state);
    ASSERT_EQ(menu->state_, state);
  }

  // The text is passed as an argument of the format, so a percent sign in it is copied as it is; a
  // text longer than the record's field is cut and still ends in a null.
  static stcString menuString(int id, const std::string& text, int font = 0) {
    stcString record{};
    record.id = id;
    std::snprintf(record.text, sizeof record.text, "%s", text.c_str());
    record.font = font;
    return record;
  }
  // The same string in the English table and, marked "J", in the Japanese one.
  static void addString(int id, const std::string& text, int font = 0) {
    // "TABS" is stored as "TABS" for English and "JTABS" for Japanese, so a drawn line shows which
    // table it was read from.
    g_dbTables.stringsEn.push_back(menuString(id, text, font));
    g_dbTables.strings.push_back(menuString(id, "J" + text, font));
  }

  // Alpha is the top byte: white(0x80) is 0x80FFFFFF. The alpha has to be at most 255, since
  // higher bits would be shifted out.
  static std::uint32_t white(std::uint32_t alpha) { return (alpha << 24) | 0xFFFFFFu; }
  // Red is the lowest byte of a colour: red(255) is 0xFF0000FF, and the yellow of the resolution
  // list, red with green, is 0xFF00FFFF.
  static std::uint32_t red(std::uint32_t alpha) { return (alpha << 24) | 0xFFu; }

  std::unique_ptr<Dovk::Gra::Renderer::CGraRenderer> renderer_;
  // One reference to each texture made by makeTexture, in order of creation: 0 is the mark, 1 the
  // icon sheet.
  std::vector<CGraTexWin*> ownTextures_;
  // Maps a cell's column and row on a font page to its character; filled once in writeFonts and
  // shared by the three fonts.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::string> glyphCells_;
  bool savedXbox_ = false;
};

// The cells of the key configuration page: row, column, game button, row y.
struct stcKeyCell {
  // The row and column are those of the page's cursor. The row's y is listed because the rows are
  // not evenly spaced: most steps are 26, but row 8 lies 52 below row 7.
  int row, column, button;
  float y;
};
// Twenty cells in twelve rows. A cell's x is 670 + 36 * column, so the fourth direction of a stick
// row stands at 778. Rows 3 and 4, the stick directions, are shown on the keyboard page alone.
constexpr stcKeyCell kKeyCells[] = {
    {0, 0, BUTTON_UP, 100},     {1, 0, BUTTON_LEFT, 126},    {1, 1, BUTTON_RIGHT, 126},   {2, 0, BUTTON_DOWN, 152},
    {3, 0, BUTTON_LS_UP, 178},  {3, 1, BUTTON_LS_LEFT, 178}, {3, 2, BUTTON_LS_DOWN, 178}, {3, 3, BUTTON_LS_RIGHT, 178},
    {4, 0, BUTTON_RS_UP, 204},  {4, 1, BUTTON_RS_LEFT, 204}, {4, 2, BUTTON_RS_DOWN, 204}, {4, 3, BUTTON_RS_RIGHT, 204},
    {5, 0, BUTTON_CIRCLE, 230}, {6, 0, BUTTON_CROSS, 256},   {7, 0, BUTTON_SQUARE, 295},  {8, 0, BUTTON_TRIANGLE, 347},
    {9, 0, BUTTON_L, 386},      {9, 1, BUTTON_R, 386},       {10, 0, BUTTON_START, 412},  {11, 0, BUTTON_SELECT, 438},
};

// For each case the page is opened by way of the pause page, a binding may be changed through the
// capture step, and the page is drawn once. The expected icons are then built from kKeyCells and
// compared as a sorted list, so a missing, extra or moved icon fails.
TEST_F(MenuDeviceDrawTest, KeyCellsShowTheWorkingBindingOfThePageWithTheCursorCellRed) {
  addString(2016, "TABS");
  addString(2017, "DECIDE");
  addString(2028, "CHANGE");
  addString(2031, "BACK");
  addString(2027, "APPLY");
  addString(2029, "DEFAULTS");
  struct Case {
    const char* name;
    int page;
    int row, column;  // the cursor
    std::uint8_t alpha;
    // Bindings that differ from the defaults (the working copy), by game button.
    std::vector<std::pair<int, std::uint32_t>> edits;
  };
  const Case cases[] = {
      {"keyboard page, defaults", kKeyPageKeyboard, 0, 0, 255, {}},
      {"keyboard page, the right stick's down under the cursor", kKeyPageKeyboard, 4, 2, 255, {}},
      {"pad page, R under the cursor", kKeyPagePad, 9, 1, 255, {}},
      {"keyboard page half faded", kKeyPageKeyboard, 6, 0, 0x80, {}},
      // J taken by Square while Cross had it: the swap shows before it is applied.
      {"keyboard page, J swapped onto Square",
       kKeyPageKeyboard,
       7,
       0,
       255,
       {{BUTTON_SQUARE, 0x24}, {BUTTON_CROSS, 0x25}}},
      {"pad page, Cross's button swapped onto Circle",
       kKeyPagePad,
       5,
       0,
       255,
       {{BUTTON_CIRCLE, 0x1}, {BUTTON_CROSS, 0x2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The device used last decides which page the key configuration opens on, so it has to be set
    // before the state is entered; the assertion below confirms it.
    g_lastInputDevice = c.page == kKeyPageKeyboard ? kInputDeviceKeyboard : kInputDeviceController;
    openOnState(MENU_STATE_PAUSE);
    menu->setState(MENU_STATE_KEYCONFIG);
    ASSERT_EQ(menu->keyDevicePage_, c.page);
    const bool keyboard = c.page == kKeyPageKeyboard;
    // The first edit is the binding that is pressed. The second is not entered anywhere: it is
    // what the page itself must give the other button when the binding is swapped.
    if (!c.edits.empty()) {
      // Through the page: Cross on the cell, then the new binding.
      menu->keyRow_ = static_cast<std::int8_t>(c.row);
      menu->keyColumn_ = static_cast<std::int8_t>(c.column);
      press(BUTTON_CROSS);
      frame();
      ASSERT_EQ(menu->subState_, kKeySubCapture);
      // A key is marked in the pressed array under its code, while the pad's buttons are bits of
      // one mask, so the same number field of the case is used in two ways.
      if (keyboard) {
        Dovk::Input::g_keyboard.m_pressed[c.edits[0].second] = 0x80;
      } else {
        Dovk::Input::g_pads[0].m_pressed = c.edits[0].second;
      }
      frame();
      // One frame is enough for the capture to take the binding and go back to the plain page,
      // which the drawing below needs.
      ASSERT_EQ(menu->subState_, 0);
      ASSERT_TRUE(menu->hasKeyChanges()) << "not applied";
    }
    // Set for every case, since the cases without edits skip the block above.
    menu->keyRow_ = static_cast<std::int8_t>(c.row);
    menu->keyColumn_ = static_cast<std::int8_t>(c.column);
    // Written directly, so that the half-faded case needs no frames of fading. Icons and guide
    // lines must both carry this alpha.
    menu->pageAlpha_ = c.alpha;
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawKeyConfigPage(); });

    std::vector<stcDrawnQuad> want;
    // Builds an expected icon the way decode leaves one: 36 pixels square at depth -4, named by
    // its cell, with the texture coordinates at 0.
    const auto icon = [&want](int cell, float x, float y, std::uint32_t colour) {
      stcDrawnQuad q;
      q.texture = "icons";
      q.x = x;
      q.y = y;
      q.z = -4.0f;
      q.width = q.height = 36.0f;
      q.colour = colour;
      q.cell = cell;
      want.push_back(q);
    };
    for (const stcKeyCell& cell : kKeyCells) {
      // On the pad page a stick is not bound by direction; one icon for each stick takes the place
      // of its four cells and is added after the loop.
      if (!keyboard && (cell.row == 3 || cell.row == 4)) continue;
      // Starts from the default binding, which a matching edit then replaces. For Square in the
      // swap case 0x24 is expected, and for Cross 0x25.
      std::uint32_t binding = keyboard ? static_cast<std::uint32_t>(kDefaultKeyboardCodes[cell.button])
                                       : kDefaultControllerMasks[cell.button];
      for (const auto& [button, edit] : c.edits) {
        if (button == cell.button) binding = edit;
      }
      const int sheetCell =
          keyboard ? keyIconCell(static_cast<std::int32_t>(binding)) : padButtonIconCell(binding, false);
      const bool cursor = cell.row == c.row && cell.column == c.column;
      // The cursor changes the colour and not the alpha: in the half-faded case its cell is
      // 0x800000FF and its neighbours are 0x80FFFFFF.
      icon(sheetCell, 670.0f + 36.0f * static_cast<float>(cell.column), cell.y, cursor ? red(c.alpha) : white(c.alpha));
    }
    if (!keyboard) {
      icon(114, 670.0f, 178.0f, white(c.alpha));  // the left stick
      icon(115, 670.0f, 204.0f, white(c.alpha));  // the right stick
    }
    // The hints of the other pad layout: the right mouse button, Select's and Cross's buttons
    // in the other layout, the wheel.
    icon(101, 830.0f, 230.0f, white(c.alpha));
    icon(119, 830.0f, 295.0f, white(c.alpha));
    icon(116, 830.0f, 126.0f, white(c.alpha));
    icon(106, 830.0f, 256.0f, white(c.alpha));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn.quadsOf("icons"), want);
    // The comparison above looks at the icon sheet alone; equal counts show that the page gave the
    // device no quad of another texture.
    EXPECT_EQ(drawn.quads.size(), want.size()) << "no other picture";

    // Both guide lines, right-aligned at 930.
    std::vector<stcDrawnText> texts = {lineAt("TABS DECIDE CHANGE BACK", 0, 930.0f, 514.0f, -4.0f, white(c.alpha), 2),
                                       lineAt("APPLY DEFAULTS", 0, 930.0f, 480.0f, -4.0f, white(c.alpha), 2)};
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(drawn.sortedTexts(), texts);
    // The next case makes a menu of its own, so the captured but unapplied bindings of this one
    // end here.
    menu.reset();
  }
}

// The sub-states are written straight into the menu, and each drawing is checked for its text
// lines and for the dialog behind a question. While a key is awaited the guides must be gone, but
// the cells stay.
TEST_F(MenuDeviceDrawTest, KeyPageGuidesHideWhileAKeyIsAwaitedAndItsQuestionsShowWithTheirChoice) {
  addString(2016, "TABS");
  addString(2017, "DECIDE");
  addString(2028, "CHANGE");
  addString(2031, "BACK");
  addString(2027, "APPLY");
  addString(2029, "DEFAULTS");
  addString(2025, "LEAVE UNAPPLIED");
  addString(2030, "RESTORE DEFAULTS");
  addString(2010, "YES");
  addString(2011, "NO");
  struct Case {
    int subState;
    const char* question;  // null: none
    bool guides;
  };
  const Case cases[] = {
      {0, nullptr, true},
      {kKeySubCapture, nullptr, false},
      {kKeySubLeaveAsk, "LEAVE UNAPPLIED", true},
      {kKeySubCloseAsk, "LEAVE UNAPPLIED", true},
      {kKeySubDefaultsAsk, "RESTORE DEFAULTS", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subState);
    g_lastInputDevice = kInputDeviceKeyboard;
    openOnState(MENU_STATE_PAUSE);
    menu->setState(MENU_STATE_KEYCONFIG);
    menu->subState_ = c.subState;
    // Frame 12 of a sub-state is the point at which its dialog is fully faded in, so the texts are
    // expected at alpha 255.
    menu->subFrame_ = 12;
    menu->choice_ = 0;
    // The request may still stand from an earlier frame. Cleared here, it shows below whether this
    // drawing asked for the dialog.
    menu->dialog_.drawRequest_ = false;
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawKeyConfigPage(); });
    std::vector<stcDrawnText> want;
    if (c.guides) {
      want.push_back(lineAt("TABS DECIDE CHANGE BACK", 0, 930.0f, 514.0f, -4.0f, 0xFFFFFFFFu, 2));
      want.push_back(lineAt("APPLY DEFAULTS", 0, 930.0f, 480.0f, -4.0f, 0xFFFFFFFFu, 2));
    }
    if (c.question != nullptr) {
      // The question and its choices lie at depth -6, apart from the guides at -4. The choice
      // under the cursor is red and the other one grey; choice 0 is yes.
      want.push_back(lineAt(c.question, 0, 480.0f, 250.0f, -6.0f, 0xFFFFFFFFu, 1));
      want.push_back(lineAt("YES", 0, 400.0f, 320.0f, -6.0f, 0xFF0000FFu, 1));
      want.push_back(lineAt("NO", 0, 560.0f, 320.0f, -6.0f, 0xFF808080u, 1));
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn.sortedTexts(), want);
    EXPECT_EQ(menu->dialog_.drawRequest_, c.question != nullptr);
    // The cells are drawn all the same: 20 icons and the 4 hints.
    EXPECT_EQ(drawn.quadsOf("icons").size(), 24u);
    menu.reset();
  }
}

// A picture of a sheet: its rectangle given in texels of the sheet.
stcDrawnQuad picture(const std::string& sheet, float x, float y, float z, float width, float height, float srcX,
                     float srcY, float srcWidth, float srcHeight, std::uint32_t colour) {
  // The sheet has to be one of kSheets: for an unknown name the sizes stay 0 and the divisions
  // below give no usable coordinates.
  float sheetWidth = 0.0f;
  float sheetHeight = 0.0f;
  for (const stcSheetSize& size : kSheets) {
    if (sheet == size.name) {
      sheetWidth = static_cast<float>(size.width);
      sheetHeight = static_cast<float>(size.height);
    }
  }
  stcDrawnQuad q;
  q.texture = sheet;
  q.x = x;
  q.y = y;
  q.z = z;
  q.width = width;
  q.height = height;
  // On sheet 30010 (256 x 128) the source 4, 8 of 52 x 40 gives u from 4/256 = 0.015625 to 56/256
  // = 0.21875 and v from 8/128 = 0.0625 to 48/128 = 0.375.
  q.u0 = srcX / sheetWidth;
  q.v0 = srcY / sheetHeight;
  q.u1 = (srcX + srcWidth) / sheetWidth;
  q.v1 = (srcY + srcHeight) / sheetHeight;
  q.colour = colour;
  return q;
}

// The digits of a text in their full-width forms.
std::string fullWidthDigits(const std::string& text) {
  // The resolution list writes its numbers with these digits in both languages. The input is plain
  // ASCII, and what is not a digit is kept: in 640x360 the x stays the small ASCII letter.
  std::string out;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      out += std::string("\xEF\xBC") + static_cast<char>(0x90 + (c - '0'));
    } else {
      out += c;
    }
  }
  return out;
}

// The list is filled by hand, drawn by drawModeList or, while the menu closes, by drawClosing, and
// compared line by line. Closing keeps the modes and the guide but drops the question and its
// dialog.
TEST_F(MenuDeviceDrawTest, TheResolutionListShowsTenModesAColumnTheCursorRedAndTheCurrentModeYellow) {
  addString(2025, "KEEP THIS MODE");
  addString(2010, "YES");
  addString(2011, "NO");
  addString(2016, "TABS");
  addString(2032, "CHOOSE");
  addString(2031, "BACK");
  struct Case {
    const char* name;
    std::int16_t language;
    bool closing;
    int count, cursor, current;
  };
  const Case cases[] = {
      {"25 modes in three columns", 0, false, 25, 3, 12},
      {"Japanese: the same digits", 1, false, 25, 12, 12},
      {"closing: the list without its question", 0, true, 25, 24, 0},
      {"one column, no current mode", 0, false, 7, 6, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_languageId = c.language;
    openOnState(MENU_STATE_DISPLAY);
    menu->setSubState(kDisplaySubModeList);
    menu->guideKind_ = 2;
    menu->modeCount_ = static_cast<std::int8_t>(c.count);
    // The modes differ in both numbers, so a line in the wrong place cannot pass for another:
    // number 0 is 640x360, number 12 is 1408x792 and number 24 is 2176x1224. Written by hand, they
    // do not hang on the display the test runs on.
    for (int i = 0; i < c.count; ++i) {
      menu->modes_[i][0] = 640 + 64 * i;
      menu->modes_[i][1] = 360 + 36 * i;
    }
    menu->modeCursor_ = static_cast<std::int8_t>(c.cursor);
    menu->modeCurrent_ = static_cast<std::int8_t>(c.current);
    menu->choice_ = 1;
    // The sub-state is complete at this frame, so the list and the question are expected without a
    // fade.
    menu->subFrame_ = 12;
    menu->resolutionMarker_.drawRequest_ = false;
    // The state is written directly instead of through setState, which leaves the sub-state and
    // its frame as prepared above.
    if (c.closing) menu->state_ = MENU_STATE_CLOSING;
    const stcDrawnFrame drawn = drawFrame([&] {
      if (c.closing) {
        menu->drawClosing();
      } else {
        menu->drawModeList();
      }
    });

    // The columns spread over the screen: 1160 / (columns + 1) apart, each line ending there.
    const float columnWidth = c.count > 10 ? 290.0f : 580.0f;
    std::vector<stcDrawnText> want;
    for (int i = 0; i < c.count; ++i) {
      const std::string mode = std::to_string(640 + 64 * i) + "x" + std::to_string(360 + 36 * i);
      // The cursor is asked first, so a mode that is both chosen and current is red and not
      // yellow, as in the second case where both are 12.
      const std::uint32_t colour = i == c.cursor ? 0xFF0000FFu : i == c.current ? 0xFF00FFFFu : 0xFFFFFFFFu;
      // Ten modes fill a column: number 12 is in the second column and third row, so its line ends
      // at x 580 and stands at y 150 + 33 * 2 = 216.
      want.push_back(lineAt(fullWidthDigits(mode), 2, columnWidth * static_cast<float>(i / 10 + 1),
                            static_cast<float>(150 + 33 * (i % 10)), -4.0f, colour, 2));
    }
    const std::string j = c.language == 1 ? "J" : "";
    if (!c.closing) {
      want.push_back(lineAt(j + "KEEP THIS MODE", 0, 480.0f, 250.0f, -6.0f, 0xFFFFFFFFu, 1));
      want.push_back(lineAt(j + "YES", 0, 400.0f, 320.0f, -6.0f, 0xFF808080u, 1));
      want.push_back(lineAt(j + "NO", 0, 560.0f, 320.0f, -6.0f, 0xFF0000FFu, 1));
    }
    want.push_back(lineAt(j + "TABS " + j + "CHOOSE " + j + "BACK", 0, 930.0f, 514.0f, -4.0f, 0xFFFFFFFFu, 2));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn.sortedTexts(), want);
    // The marker belongs to the current mode, so with none (-1) it must not be requested; its
    // request was cleared before the drawing.
    EXPECT_EQ(menu->resolutionMarker_.drawRequest_, c.current >= 0);
    EXPECT_EQ(menu->dialog_.drawRequest_, !c.closing);
    menu.reset();
  }
  // The Part's corners of 25 modes: mode 0 ends at (290, 150), 9 at (290, 447), 10 at (580, 150)
  // and 24 at (870, 282); the places above are the same lines.
}

// Checks one drawing of the pause page for its guide and questions, the icons of the tab bar and
// the sprites of the volume rows. The language picks the string table and the value sprite, and
// the device used last picks the icons.
TEST_F(MenuDeviceDrawTest, ThePausePageDrawsItsGuideItsQuestionsAndTheTabIconsInTheLanguageShown) {
  addString(2012, "DELETE THE DATA");
  addString(2013, "REALLY DELETE IT");
  addString(2014, "DELETED 1 FILE");
  addString(2026, "QUIT THE GAME");
  addString(2010, "YES");
  addString(2011, "NO");
  addString(2016, "TABS");
  addString(2017, "DECIDE");
  addString(2031, "BACK");
  struct Case {
    const char* name;
    std::int16_t language;
    int subState;
    int choice;
    int subFrame;
    const char* question;  // null: no dialog
    bool okOnly;
    bool pad;  // the guide icons of the pad (a controller used last)
  };
  const Case cases[] = {
      {"rows only", 0, 0, 1, 0, nullptr, false, false},
      {"rows only, Japanese, pad icons", 1, 0, 1, 0, nullptr, false, true},
      {"delete: first question fading in", 0, kPauseSubDeleteAsk, 1, 6, "DELETE THE DATA", false, false},
      {"delete: second question, yes chosen", 0, kPauseSubDeleteConfirm, 0, 12, "REALLY DELETE IT", false, false},
      {"deleted: the message with its one choice", 1, kPauseSubDeleted, 1, 18, "DELETED 1 FILE", true, false},
      {"quit: the question", 0, kPauseSubQuitAsk, 1, 12, "QUIT THE GAME", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_languageId = c.language;
    g_controllerPresent = c.pad;
    g_lastInputDevice = c.pad ? kInputDeviceController : kInputDeviceKeyboard;
    openOnState(MENU_STATE_PAUSE);
    // Set directly, so that the frame given below is the one drawn; three of the cases catch a
    // dialog partly or fully faded.
    menu->subState_ = c.subState;
    menu->choice_ = static_cast<std::int8_t>(c.choice);
    menu->subFrame_ = c.subFrame;
    menu->pauseRow_ = 1;
    menu->bgmLevel_ = 2;
    menu->seLevel_ = 4;
    // Carries the two levels over to the gauges and knobs; the sprite frames checked at the end
    // follow from this call.
    menu->syncVolumeGauges();
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawPausePage(); });

    const std::string j = c.language == 1 ? "J" : "";
    std::vector<stcDrawnText> want = {
        lineAt(j + "TABS " + j + "DECIDE " + j + "BACK", 0, 930.0f, 514.0f, -4.0f, 0xFFFFFFFFu, 2)};
    if (c.question != nullptr) {
      // Half way in, at frame 6, the alpha is 127; at 12 it is 255; half way out, at 18, it is 129
      // and not 127, so the two halves of the fade do not mirror each other exactly.
      const std::uint32_t alpha = c.subFrame == 6 ? 127u : c.subFrame == 18 ? 129u : 255u;
      want.push_back(lineAt(j + c.question, 0, 480.0f, 250.0f, -6.0f, white(alpha), 1));
      // A message with one choice shows YES in the middle at 480, and in red although choice_ is 1
      // in that case.
      if (c.okOnly) {
        want.push_back(lineAt(j + "YES", 0, 480.0f, 320.0f, -6.0f, red(alpha), 1));
      } else {
        want.push_back(
            lineAt(j + "YES", 0, 400.0f, 320.0f, -6.0f, c.choice == 0 ? red(alpha) : (alpha << 24) | 0x808080u, 1));
        want.push_back(
            lineAt(j + "NO", 0, 560.0f, 320.0f, -6.0f, c.choice == 1 ? red(alpha) : (alpha << 24) | 0x808080u, 1));
      }
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn.sortedTexts(), want);

    // The L and R icons of the tab bar, in the frame's tint.
    const std::uint32_t frameTint = menu->frame_.currentPlayer()->colour_;
    // The tab icons are compared with this grey and not with white: they take over the frame
    // sprite's colour and so fade together with it.
    EXPECT_EQ(frameTint, 0xFF808080u);
    std::vector<stcDrawnQuad> icons(2);
    // With a pad the icons are fixed cells; with the keyboard they are found from the key codes by
    // the same keyIconCell the key page uses.
    const int cells[2] = {c.pad ? 126 : keyIconCell(0x10), c.pad ? 127 : keyIconCell(0x12)};
    const float xs[2] = {81.0f, 845.0f};
    for (int i = 0; i < 2; ++i) {
      icons[i].texture = "icons";
      icons[i].x = xs[i];
      icons[i].y = 33.0f;
      icons[i].z = -4.0f;
      icons[i].width = icons[i].height = 32.0f;
      icons[i].colour = frameTint;
      icons[i].cell = cells[i];
    }
    std::sort(icons.begin(), icons.end());
    EXPECT_EQ(drawn.quadsOf("icons"), icons);

    // The volumes show on the gauges; the knobs take their rows' highlight (row 1 has the cursor).
    EXPECT_EQ(menu->bgmGauge_.getFrame(), 2.0f);
    EXPECT_EQ(menu->seGauge_.getFrame(), 4.0f);
    EXPECT_EQ(menu->seKnob_.getFrame(), 4.0f);
    EXPECT_EQ(alphaOf(menu->seKnob_), 255u);
    EXPECT_EQ(alphaOf(menu->bgmKnob_), 0u);
    // The knob shares the alpha of its row's sprite, so the highlight of a row and its knob cannot
    // come apart.
    EXPECT_EQ(alphaOf(menu->seKnob_), alphaOf(menu->pauseRows_[1].anime));
    for (clsAnime* sprite :
         {&menu->bgmGauge_, &menu->seGauge_, &menu->bgmKnob_, &menu->seKnob_, &menu->languageValue_}) {
      EXPECT_TRUE(sprite->drawRequest_);
    }
    // The language value is one sprite with a motion for each language.
    EXPECT_EQ(menu->languageValue_.getMotion(), c.language == 1 ? 346 : 345);
    menu.reset();
  }
  // The controller flag is a global that the last case may have changed, so it goes back to false
  // for the tests that follow.
  g_controllerPresent = false;
}

// The record holds its offsets right after the id, while this helper takes them last. The
// initialiser follows the order of the record's fields and would have to change with it.
stcMapTexture mapPicture(int id, int srcX, int srcY, int width, int height, int originX, int originY, int offsetX,
                         int offsetY) {
  return {id, offsetX, offsetY, srcX, srcY, width, height, originX, originY};
}

// The castle map of the map tests, by rows: stage 101 (visited, with a collected marker), a
// corridor and stage 102 (not visited); two vertical corridors, one below stage 101 and one below
// stage 102; stage 1 (the large room), a corridor and stage 103 on two cells. Every picture group
// has one shape, so that the page's random pick among 610 to 612 (and 620..., 630...) draws the
// same.
class MenuDeviceMapTest : public MenuDeviceDrawTest {
 protected:
  // Builds the tables the map is drawn from and the save flags that decide what is shown. The menu
  // is made later, by openMap, so a test can still change the tables first, as the test of extreme
  // numbers does.
  MenuDeviceMapTest() {
    // A cell of 0 is empty, a positive number is a stage, -1 is a corridor running down and -2 one
    // running across.
    stcMapTableData rows[3]{};
    for (int r = 0; r < 3; ++r) rows[r].id = r + 1;
    rows[0].cells[1] = 101;
    rows[0].cells[2] = -2;
    rows[0].cells[3] = 102;
    rows[1].cells[1] = -1;
    rows[1].cells[3] = -1;
    rows[2].cells[1] = 1;
    rows[2].cells[2] = -2;
    rows[2].cells[3] = 103;
    rows[2].cells[4] = 103;
    g_dbTables.mapTableData = {rows[0], rows[1], rows[2]};
    for (int id : {610, 611, 612}) g_dbTables.mapTexture.push_back(mapPicture(id, 4, 8, 52, 40, 26, 20, 3, 5));
    // Picture 613 is the large room of stage 1. It is cut from sheet 30011 in the expected quads,
    // while ordinary rooms and corridors come from 30010.
    g_dbTables.mapTexture.push_back(mapPicture(613, 0, 0, 94, 72, 40, 30, 7, 9));
    for (int id : {620, 621, 622}) g_dbTables.mapTexture.push_back(mapPicture(id, 160, 0, 10, 46, 5, 23, 1, 2));
    for (int id : {630, 631, 632}) g_dbTables.mapTexture.push_back(mapPicture(id, 0, 48, 57, 10, 28, 5, -2, 1));
    // The two marker pictures have one shape and differ in their source: 695 starts at texel 0 and
    // 696 at 12. The test expects the second for an item already collected.
    g_dbTables.mapTexture.push_back(mapPicture(695, 0, 0, 12, 12, 6, 6, 18, -12));
    g_dbTables.mapTexture.push_back(mapPicture(696, 12, 0, 12, 12, 6, 6, 18, -12));
    stcMapData stage{};
    stage.id = 101;
    stage.collectionId = 5;
    g_dbTables.mapData = {stage};
    // Stage 102 is left out, and with it go its room and both corridors that touch it. The
    // corridors between 101 and 1 and between 1 and 103 join visited stages and are drawn.
    for (int stageId : {101, 1, 103}) g_saveData.flags[kFlagStageVisitedBase + stageId] = 1;
    g_saveData.flags[950] = 1;                       // area 1's map item found: markers show
    g_saveData.flags[kFlagCollectionFirst + 5] = 1;  // the item of stage 101 collected
    addString(2016, "TABS");
    addString(2021, "MOVE");
    addString(2017, "DECIDE");
    addString(2031, "BACK");
    addString(2018, "ATTACK");
    addString(2022, "RESET");
    addString(2019, "RECORDS");
    // The entry has font 1, and the records under a highlight are expected in that font.
    addString(2003, "RECORD", 1);
    addString(2004, "TOTAL");
    // A stage's short name is the string whose id is the stage's own number.
    addString(103, "HALL");
  }
  // The menu on the map page with the cursor, the zoom and the page's alpha.
  void openMap(float cursorX, float cursorY, float zoom, std::uint32_t alpha) {
    // Goes by way of the pause page and then enters the map, so no save flag is needed to choose
    // the opening page.
    openOnState(MENU_STATE_PAUSE);
    menu->tab_ = kMenuTabMap;
    menu->setState(MENU_STATE_MAP);
    // Written after the state is entered, because entering the map puts the cursor on the running
    // stage.
    menu->mapCursorX_ = cursorX;
    menu->mapCursorY_ = cursorY;
    menu->mapZoom_ = zoom;
    // With no stage hovered the guide leaves out DECIDE. Tests that need a hovered stage set it
    // after this call.
    menu->hoverStageId_ = 0;
    // Gives the page's sprites the tint a fade would, so a test can look at a single alpha without
    // stepping through frames.
    menu->setMapPageTint(menuTint(alpha));
  }
};

// Draws one map at zoom 1.0 and 0.5 and compares pictures, sprites and texts. Stage 103 fills two
// cells, but its picture is drawn once, about the first cell, while its highlight sits at the mean
// column 3.5.
TEST_F(MenuDeviceMapTest, RoomsCorridorsAndMarkersArePlacedAboutTheCursorAtTheZoom) {
  struct Case {
    float zoom;
    std::vector<stcDrawnQuad> quads;
    // The frame's depth follows the zoom, -1 at 1.0 and -0.5 at 0.5, unlike the rooms, which stay
    // at -1.
    float frameX, frameY, frameZ;  // the frame around the current stage (101)
    // Column 3.5 is 199.5 on the map, 142.5 right of the cursor, which gives 480 + 142.5 = 622.5
    // at full zoom and 480 + 71.25 = 551.25 at half. Row 2 is 46 below the cursor: 318 or 295.
    float highlightX, highlightY;  // the highlight of stage 103 (column 3.5, row 2)
  };
  // The corridor at (480, 272) has its corner at its point less origin plus offset: 480 - 5 + 1 =
  // 476 and 272 - 23 + 2 = 251. For an ordinary room the horizontal offset goes the other way: 480
  // - 26 - 3 = 451 and 226 - 20 + 5 = 211. At half zoom, sizes, origins and offsets are halved
  // too: 480 - 13 - 1.5 = 465.5.
  constexpr std::uint32_t c = 0xC0FFFFFFu;
  // The cursor on (57, 46): column 1, row 1 lies at the screen centre.
  const Case cases[] = {
      {1.0f,
       {picture("30010", 451, 211, -1, 52, 40, 4, 8, 52, 40, c),      // stage 101 at (480, 226)
        picture("30002", 492, 208, -0.5f, 12, 12, 12, 0, 12, 12, c),  // its marker, collected
        picture("30010", 476, 251, -1, 10, 46, 160, 0, 10, 46, c),    // the corridor below it
        picture("30011", 433, 282, -1, 94, 72, 0, 0, 94, 72, c),      // stage 1 at (480, 318)
        picture("30010", 507, 314, -1, 57, 10, 0, 48, 57, 10, c),     // the corridor to 103
        picture("30010", 565, 303, -1, 52, 40, 4, 8, 52, 40, c)},     // stage 103, once
       480,
       226,
       -1,
       622.5f,
       318},
      {0.5f,
       {picture("30010", 465.5f, 241.5f, -1, 26, 20, 4, 8, 52, 40, c),  // stage 101 at (960, 498)
        picture("30002", 486, 240, -0.5f, 6, 6, 12, 0, 12, 12, c),
        picture("30010", 478, 261.5f, -1, 5, 23, 160, 0, 10, 46, c),
        picture("30011", 456.5f, 277, -1, 47, 36, 0, 0, 94, 72, c),
        picture("30010", 493.5f, 293, -1, 28.5f, 5, 0, 48, 57, 10, c),
        picture("30010", 522.5f, 287.5f, -1, 26, 20, 4, 8, 52, 40, c)},
       480,
       249,
       -0.5f,
       551.25f,
       295},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.zoom);
    openMap(57.0f, 46.0f, k.zoom, 0xC0);
    // The place of the current stage is set by hand, since the frame's expected position is that
    // of stage 101 at column 1, row 0.
    menu->currentCol_ = 1.0f;
    menu->currentRow_ = 0.0f;
    stcMenuHighlight& highlight = menu->mapHighlights_[0];
    highlight.stageId = 103;
    highlight.col = 3.5f;
    highlight.row = 2.0f;
    highlight.anime.setMotion(kMapHighlightMotion);
    // Frame 20 ends the way in, where the highlight's text carries the page's full alpha of 0xC0.
    highlight.anime.setFrameValue(20.0f);
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawMapPage(); });

    std::vector<stcDrawnQuad> want = k.quads;
    std::sort(want.begin(), want.end());
    std::vector<stcDrawnQuad> got;
    // Gathers the three map sheets alone; the tab icons that may be drawn as well are not part of
    // this comparison.
    for (const char* sheet : {"30010", "30011", "30002"}) {
      for (const stcDrawnQuad& q : drawn.quadsOf(sheet)) got.push_back(q);
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    // The sprites: the cursor at the centre, the frame of the current stage and the highlight
    // scaled by the zoom on the screen.
    EXPECT_EQ(menu->mapCursor_.getPosition().x, 480.0f);
    EXPECT_EQ(menu->mapCursor_.getPosition().y, 272.0f);
    EXPECT_EQ(menu->mapFrame_.getPosition().x, k.frameX);
    EXPECT_EQ(menu->mapFrame_.getPosition().y, k.frameY);
    EXPECT_EQ(menu->mapFrame_.getPosition().z, k.frameZ);
    EXPECT_EQ(menu->mapFrame_.currentPlayer()->scaleX_, k.zoom);
    EXPECT_EQ(menu->mapFrame_.coordinateMode_, kAnimeCoordScreen);
    EXPECT_EQ(highlight.anime.getPosition().x, k.highlightX);
    EXPECT_EQ(highlight.anime.getPosition().y, k.highlightY);
    EXPECT_EQ(highlight.anime.getPosition().z, -0.5f);
    EXPECT_EQ(highlight.anime.currentPlayer()->scaleY_, k.zoom);
    for (clsAnime* sprite : {&menu->mapCursor_, &menu->mapFrame_, &highlight.anime}) EXPECT_TRUE(sprite->drawRequest_);

    // The highlight's stage name 6 above its point at the page's alpha (frame 20: all of it), at
    // full size at every zoom.
    std::vector<stcDrawnText> texts = {lineAt("HALL", 0, k.highlightX, k.highlightY - 6.0f, -3.0f, 0xC0FFFFFFu, 1),
                                       lineAt("TABS MOVE BACK", 0, 930.0f, 514.0f, -4.0f, 0xC0FFFFFFu, 2)};
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(drawn.sortedTexts(), texts);
    menu.reset();
  }
}

// A room picture whose numbers are the table's extremes is drawn where floats put it, without the
// sums of its numbers wrapping.
TEST_F(MenuDeviceMapTest, RoomPicturesAtTheEndsOfTheIntRangeDrawWithoutWrapping) {
  // Replaces the three ordinary room pictures alone. Corridors and the large room keep their
  // numbers, and the page can pick whichever of the three it likes.
  for (stcMapTexture& picture : g_dbTables.mapTexture) {
    if (picture.id < 610 || picture.id > 612) continue;
    // Source and width are both INT_MIN: added as ints they would overflow, which is undefined and
    // commonly wraps to 0, while as floats they give about -4.29e9.
    picture = mapPicture(picture.id, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MAX, INT_MIN, INT_MAX, INT_MAX);
  }
  openMap(57.0f, 46.0f, 1.0f, 0xC0);
  const stcDrawnFrame drawn = drawFrame([&] { menu->drawMapPage(); });
  const std::vector<stcDrawnQuad> rooms = drawn.quadsOf("30010");
  ASSERT_FALSE(rooms.empty());
  // The places themselves are not checked, as huge values are expected here; NaN would mean that
  // the arithmetic broke down.
  for (const stcDrawnQuad& q : rooms) {
    EXPECT_FALSE(std::isnan(q.x) || std::isnan(q.y) || std::isnan(q.u1) || std::isnan(q.v1));
  }
  menu.reset();
}

// The other fields stay zero, so the attack is of kind 0, which the record view does not number.
stcTimeAttack attackOf(int id, int start) {
  stcTimeAttack record{};
  record.id = id;
  record.startStage = start;
  return record;
}

// Draws a highlight with two records and checks name, records, total and both guide lines in each
// language, with and without a hovered stage. The total takes in the attack of stage 101 too,
// although that stage has no highlight here.
TEST_F(MenuDeviceMapTest, AHighlightListsItsStagesRecordsAndThePageTheTotalOnceEveryAttackIsOpen) {
  g_dbTables.timeAttack = {attackOf(1, 103), attackOf(2, 103), attackOf(3, 101)};
  for (int id = 1; id <= 3; ++id) g_saveData.flags[kFlagTimeAttackClearedBase + id] = 1;
  // Tests on this page that leave flag 3305 unset expect no second guide line.
  g_saveData.flags[3305] = 1;
  // 3723 frames at 60 a second are 62 seconds and 3 frames; the 3 frames make 5 hundredths.
  setTimeAttackBestTime(1, 3723);                 // 01:02:05
  setTimeAttackBestTime(2, kTimeAttackNoRecord);  // 99:59:99
  setTimeAttackBestTime(3, 120);
  struct Case {
    std::int16_t language;
    int hovered;
    float cursorY;
    float nameY, recordsY;
    // The space between the star and the number is there in English and missing in Japanese. The
    // Japanese name also stands on the highlight's point, at 318, and not 6 above it.
    std::vector<std::string> records;
    std::string total;
    // With no stage hovered, ATTACK and RESET drop out, but the space before RECORDS stays in the
    // line, hence the leading blank in the expected text.
    std::string firstGuide, secondGuide;
  };
  // 3723 + 360000 + 120 frames: 1 hour, 41 minutes, 4 seconds and 3 frames (5 hundredths). The
  // highlight's point lies at y 318 with the cursor on 46, 74 higher with it on 120; its texts go
  // with the point wherever the cursor stands, whether or not its stage is hovered.
  const Case cases[] = {
      {0,
       0,
       46,
       312,
       341,
       {"\xE2\x98\x85 1 01:02:05", "\xE2\x98\x85 2 99:59:99"},
       "TOTAL 01:41:04:05",
       "TABS MOVE BACK",
       " RECORDS"},
      {0,
       103,
       46,
       312,
       341,
       {"\xE2\x98\x85 1 01:02:05", "\xE2\x98\x85 2 99:59:99"},
       "TOTAL 01:41:04:05",
       "TABS MOVE DECIDE BACK",
       "ATTACK RESET RECORDS"},
      {0,
       103,
       120,
       238,
       267,
       {"\xE2\x98\x85 1 01:02:05", "\xE2\x98\x85 2 99:59:99"},
       "TOTAL 01:41:04:05",
       "TABS MOVE DECIDE BACK",
       "ATTACK RESET RECORDS"},
      {1,
       0,
       46,
       318,
       341,
       {"\xE2\x98\x85"
        "1 01:02:05",
        "\xE2\x98\x85"
        "2 99:59:99"},
       "JTOTAL 01:41:04:05",
       "JTABS JMOVE JBACK",
       " JRECORDS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << " hovering " << c.hovered << " cursor "
                                    << c.cursorY);
    g_languageId = c.language;
    openMap(57.0f, c.cursorY, 1.0f, 0xFF);
    menu->hoverStageId_ = c.hovered;
    // The third slot is used here and the first in the placement test; the texts follow the slot's
    // own stage and place.
    stcMenuHighlight& highlight = menu->mapHighlights_[2];
    highlight.stageId = 103;
    highlight.col = 3.5f;
    highlight.row = 2.0f;
    highlight.anime.setMotion(kMapHighlightMotion);
    highlight.anime.setFrameValue(30.0f);  // half way out: half the page's alpha
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawMapPage(); });

    const std::string j = c.language == 1 ? "J" : "";
    std::vector<stcDrawnText> want = {lineAt(j + "HALL", 0, 622.5f, c.nameY, -3.0f, 0x7FFFFFFFu, 1),
                                      lineAt(c.total, 0, 480.0f, 434.0f, -4.0f, 0xFFFFFFFFu, 1),
                                      lineAt(c.firstGuide, 0, 930.0f, 514.0f, -4.0f, 0xFFFFFFFFu, 2),
                                      lineAt(c.secondGuide, 0, 930.0f, 480.0f, -4.0f, 0xFFFFFFFFu, 2)};
    // The records below the name, half size, the first line's centre 23 below the point.
    for (const stcDrawnText& line :
         textAt({c.records[0], c.records[1], ""}, 1, 622.5f, c.recordsY, -4.0f, 0.5f, 0x7FFFFFFFu, 1, 0)) {
      want.push_back(line);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn.sortedTexts(), want);
    menu.reset();
  }
}

// Both guide lines of the map, and the record view's, are written in the font of the tabs' entry
// (string 2016), whichever entries they hold.
TEST_F(MenuDeviceMapTest, TheMapsGuideLinesAreWrittenInTheFontOfTheTabsEntry) {
  // Only the tabs' entry is moved to font 1. The other entries keep font 0, so a line that took
  // its font from one of them would be decoded as font 0 and fail.
  for (std::vector<stcString>* table : {&g_dbTables.stringsEn, &g_dbTables.strings}) {
    for (stcString& string : *table) {
      if (string.id == 2016) string.font = 1;
    }
  }
  g_dbTables.timeAttack = {attackOf(1, 103)};
  g_saveData.flags[kFlagTimeAttackClearedBase + 1] = 1;
  g_saveData.flags[3305] = 1;
  struct Case {
    int hovered;
    int subState;
    std::vector<std::pair<std::string, float>> lines;
  };
  const Case cases[] = {
      {103, 0, {{"TABS MOVE DECIDE BACK", 514.0f}, {"ATTACK RESET RECORDS", 480.0f}}},
      {0, 0, {{"TABS MOVE BACK", 514.0f}, {" RECORDS", 480.0f}}},
      {0, kMapSubRecords, {{" BACK", 514.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "hovering " << c.hovered << " in sub-state " << c.subState);
    openMap(57.0f, 46.0f, 1.0f, 0xFF);
    menu->hoverStageId_ = c.hovered;
    menu->subState_ = c.subState;
    // Calls the guide's own drawing instead of the whole page, so the rooms, the dialogs and the
    // record list add no texts to compare.
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawMapGuide(); });
    std::vector<stcDrawnText> want;
    for (const auto& [text, y] : c.lines) want.push_back(lineAt(text, 1, 930.0f, y, -4.0f, 0xFFFFFFFFu, 2));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn.sortedTexts(), want);
    menu.reset();
  }
}

// The board of the collection tests: items 1 (collected and opened) and 2 (collected, never
// opened) in row 0 at columns 1 and 2, item 3 (not collected) in row 1.
class MenuDeviceCollectionTest : public MenuDeviceDrawTest {
 protected:
  // Lays out the board and its tables. Item n has name 40 + n, texture 1300 + n and its picture at
  // texel 36 * (n - 1) of sheet 30030, so the source of a drawn quad tells which item it is.
  MenuDeviceCollectionTest() {
    stcCollectionTableData rows[2]{};
    rows[1].id = 1;
    rows[0].cells[1] = 1;
    rows[0].cells[2] = 2;
    rows[1].cells[1] = 3;
    g_dbTables.collectionTableData = {rows[0], rows[1]};
    for (int id = 1; id <= 3; ++id) {
      stcCollectionData data{};
      data.id = id;
      data.nameId = 40 + id;
      data.textureId = 1300 + id;
      data.kind = 3;
      g_dbTables.collectionData.push_back(data);
      stcCollectionTexture texture{};
      // The picture fields are in the base part of the record, so that part alone is assigned and
      // the derived record's own fields stay zero.
      static_cast<stcMapTexture&>(texture) = mapPicture(1300 + id, 36 * (id - 1), 0, 32, 32, 16, 16, 2, -3);
      g_dbTables.collectionTexture.push_back(texture);
      stcCollectionString name{};
      name.id = 40 + id;
      std::snprintf(name.text, sizeof name.text, "ITEM %d", id);
      g_dbTables.collectionStringsEn.push_back(name);
    }
    // Items 1 and 2 are collected and item 1 is opened as well. That leaves item 2 as the one to
    // carry the mark, and item 3, without a flag, is not drawn.
    g_saveData.flags[kFlagCollectionFirst + 1] = 1;
    g_saveData.flags[kFlagCollectionFirst + 2] = 1;
    g_saveData.flags[kFlagItemOpenedBase + 1] = 1;
    addString(2016, "TABS");
    addString(2021, "MOVE");
    addString(2017, "DECIDE");
    addString(2031, "BACK");
  }
};

// A picture row with its source and size at the table's extremes (srcX and width of INT_MIN) maps
// to texture coordinates in floats, without the sum wrapping.
TEST_F(MenuDeviceCollectionTest, APictureAtTheEndsOfTheIntRangeMapsItsCoordinatesWithoutWrapping) {
  static_cast<stcMapTexture&>(g_dbTables.collectionTexture[0]) =
      mapPicture(1301, INT_MIN, INT_MAX, INT_MIN, INT_MAX, 0, 0, 0, 0);
  openOnState(MENU_STATE_PAUSE);
  menu->tab_ = kMenuTabCollection;
  menu->setState(MENU_STATE_COLLECTION);
  const stcDrawnFrame drawn = drawFrame([&] { menu->drawCollectionPage(); });
  const std::vector<stcDrawnQuad> items = drawn.quadsOf("30030");
  ASSERT_EQ(items.size(), 2u);
  // Finds the extreme item by its coordinates, since draw order is no guide. Its width is
  // negative, which may swap left and right, so the smaller of the two is compared.
  const auto first = std::min_element(items.begin(), items.end(), [](const stcDrawnQuad& a, const stcDrawnQuad& b) {
    return std::min(a.u0, a.u1) < std::min(b.u0, b.u1);
  });
  // The left edge at INT_MIN and the right at twice that (the width is INT_MIN too), not wrapped to 0.
  const float left = std::max(first->u0, first->u1);
  // The edge further out is the smaller number, as both are negative: on the 128 wide sheet about
  // -33554432 against -16777216, a ratio of 2.
  const float right = std::min(first->u0, first->u1);
  EXPECT_LT(left, 0.0f);
  EXPECT_FLOAT_EQ(right / left, 2.0f);
  menu.reset();
}

// Draws the board at two zooms and compares items, mark, highlight and texts. Item 1's corner is
// its point less origin plus offset: 480 - 16 + 2 = 466 and 272 - 16 - 3 = 253.
TEST_F(MenuDeviceCollectionTest, CollectedItemsArePlacedAboutTheCursorAtTheZoomWithTheMarkOnTheUnopenedOne) {
  struct Case {
    float zoom;
    std::vector<stcDrawnQuad> quads;
    float highlightX, highlightY;  // item 2's point on the screen
  };
  constexpr std::uint32_t c = 0xC0FFFFFFu;
  // The mark covers 56 x 48 texels at the lower left of its 128 x 128 texture: 56/128 = 0.4375
  // across, and 80/128 = 0.625 to 1 down. At full zoom it begins 44 left of the item's point and
  // 49 above it.
  auto mark = [](float x, float y, float width, float height) {
    stcDrawnQuad q;
    q.texture = "mark";
    q.x = x;
    q.y = y;
    q.z = -1.0f;
    q.width = width;
    q.height = height;
    q.u0 = 0.0f;
    q.v0 = 0.625f;
    q.u1 = 0.4375f;
    q.v1 = 1.0f;
    q.colour = c;
    return q;
  };
  // The cursor on (42, 0): the item at column 1, row 0 lies at the screen centre.
  const Case cases[] = {
      {1.0f,
       {picture("30030", 466, 253, -1, 32, 32, 0, 0, 32, 32, c),   // item 1 at (480, 272)
        picture("30030", 508, 253, -1, 32, 32, 36, 0, 32, 32, c),  // item 2 at (522, 272)
        mark(478, 223, 56, 48)},
       522,
       272},
      {0.5f,
       {picture("30030", 473, 262.5f, -1, 16, 16, 0, 0, 32, 32, c),   // item 1 at (960, 544)
        picture("30030", 494, 262.5f, -1, 16, 16, 36, 0, 32, 32, c),  // item 2 at (1002, 544)
        mark(479, 247.5f, 28, 24)},
       501,
       272},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.zoom);
    openOnState(MENU_STATE_PAUSE);
    menu->tab_ = kMenuTabCollection;
    menu->setState(MENU_STATE_COLLECTION);
    menu->collCursorX_ = 42.0f;
    menu->collCursorY_ = 0.0f;
    menu->collZoom_ = k.zoom;
    menu->setCollectionPageTint(menuTint(0xC0));
    stcMenuCollectionItem* second = menu->collectionItems_[1].get();
    ASSERT_EQ(second->itemId, 2);
    menu->selectedItem_ = second;
    // Entering the page may have filled highlight slots. They are emptied so that item 2's name is
    // the only one drawn.
    for (stcMenuHighlight& other : menu->collectionHighlights_) other.item = nullptr;
    stcMenuHighlight& highlight = menu->collectionHighlights_[1];
    highlight.item = second;
    highlight.anime.setMotion(kItemHighlightMotion);
    // Half of the page's alpha of 0xC0 is 0x60, the alpha expected for the name.
    highlight.anime.setFrameValue(10.0f);  // half way in: half the page's alpha
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawCollectionPage(); });

    std::vector<stcDrawnQuad> want = k.quads;
    std::sort(want.begin(), want.end());
    std::vector<stcDrawnQuad> got = drawn.quadsOf("30030");
    for (const stcDrawnQuad& q : drawn.quadsOf("mark")) got.push_back(q);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);

    EXPECT_EQ(menu->collectionCursor_.getPosition().x, 480.0f);
    EXPECT_EQ(menu->collectionCursor_.getPosition().y, 272.0f);
    // The board's cursor is scaled with the zoom while its place stays at the middle of the
    // screen.
    EXPECT_EQ(menu->collectionCursor_.currentPlayer()->scaleX_, k.zoom);
    EXPECT_EQ(highlight.anime.getPosition().x, k.highlightX);
    EXPECT_EQ(highlight.anime.getPosition().y, k.highlightY);
    EXPECT_EQ(highlight.anime.getPosition().z, -0.5f);
    EXPECT_EQ(highlight.anime.currentPlayer()->scaleX_, k.zoom);

    std::vector<stcDrawnText> texts = {lineAt("ITEM 2", 0, k.highlightX, k.highlightY + 23.0f, -3.0f, 0x60FFFFFFu, 1),
                                       lineAt("TABS MOVE DECIDE BACK", 0, 930.0f, 514.0f, -4.0f, c, 2)};
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(drawn.sortedTexts(), texts);
    menu.reset();
  }
}

// Steps one menu through its opening and draws it at chosen frames. The texts, icons, rooms and
// sprites must show the same alpha at each, so no part of a page appears ahead of the others.
TEST_F(MenuDeviceMapTest, APageFadesInWithTheOpeningTextsIconsAndPicturesAlike) {
  // Frames of the opening (30 frames of 8.5 each), then the page in its active frame.
  struct Case {
    int frame;
    std::uint32_t alpha;
  };
  // The alpha is 8.5 times the frame with the fraction dropped: frame 1 gives 8, frame 15 gives
  // 127 (127.5) and frame 29 gives 246 (246.5). It reaches 255 at frame 30 and stays there.
  const Case cases[] = {{1, 8}, {2, 17}, {10, 85}, {15, 127}, {29, 246}, {30, 255}, {31, 255}};
  struct Page {
    const char* name;
    bool map;
  };
  for (const Page page : {Page{"pause page", false}, Page{"map page", true}}) {
    SCOPED_TRACE(page.name);
    g_saveData.flags[5101] = page.map ? 1 : 0;  // the menu opens on the map
    makeMenu();
    menu->open(0);
    ASSERT_EQ(menu->tab_, page.map ? kMenuTabMap : kMenuTabPause);
    // Placed after the menu has opened, so that the visited rooms lie around the middle of the
    // screen.
    menu->mapCursorX_ = 57.0f;
    menu->mapCursorY_ = 46.0f;
    // Counts on across the cases, which therefore have to be listed by rising frame: from frame 2
    // to 10 the loop below runs eight more.
    int frameCount = 0;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.frame);
      while (frameCount < c.frame) {
        frame();
        ++frameCount;
      }
      // Frame 30 is the first on the page's own state, with the alpha already full, so no jump
      // shows where the opening ends.
      EXPECT_EQ(menu->state_, c.frame < 30 ? MENU_STATE_OPENING : (page.map ? MENU_STATE_MAP : MENU_STATE_PAUSE));
      const stcDrawnFrame drawn = drawFrame([&] { menu->draw(); });
      ASSERT_FALSE(drawn.texts.empty());
      for (const stcDrawnText& text : drawn.texts) {
        EXPECT_EQ(text.colour, white(c.alpha)) << text.text;
      }
      const std::vector<stcDrawnQuad> icons = drawn.quadsOf("icons");
      ASSERT_EQ(icons.size(), 2u) << "the L and R icons";
      // The icons keep the grey of the frame sprite, with only the alpha moving; texts and rooms
      // are white.
      for (const stcDrawnQuad& icon : icons) EXPECT_EQ(icon.colour, (c.alpha << 24) | 0x808080u);
      if (page.map) {
        const std::vector<stcDrawnQuad> rooms = drawn.quadsOf("30010");
        ASSERT_FALSE(rooms.empty());
        for (const stcDrawnQuad& room : rooms) EXPECT_EQ(room.colour, white(c.alpha));
      }
      for (const clsAnime* sprite : {&menu->dimmer_, &menu->frame_, &menu->tabLabelPause_, &menu->tabBar_}) {
        EXPECT_EQ(alphaOf(*sprite), c.alpha);
      }
    }
    menu.reset();
  }
}

// The id is the row's own number, while noteId and page are what a note's text is found by. Pages
// count from 1.
stcNoteString noteText(int id, int noteId, int page, const std::string& text) {
  stcNoteString record{};
  record.id = id;
  record.noteId = noteId;
  record.page = page;
  // Copied through "%s", which keeps the %d of "PAGE %d OF %d" in the record for the menu to fill
  // in later.
  std::snprintf(record.text, sizeof record.text, "%s", text.c_str());
  return record;
}

// The page texts of the paged views: 9000 back, 9001 on, 9002 the page number.
void addPageTexts() {
  // The two tables get the same ids, and the "J" tells them apart in the drawn text. Note 0 and
  // page 0 keep these rows from being read as a page of a note.
  for (auto* table : {&g_dbTables.noteStringsEn, &g_dbTables.noteStrings}) {
    const std::string j = table == &g_dbTables.noteStrings ? "J" : "";
    table->push_back(noteText(9000, 0, 0, j + "BACK A PAGE"));
    table->push_back(noteText(9001, 0, 0, j + "NEXT PAGE"));
    table->push_back(noteText(9002, 0, 0, j + "PAGE %d OF %d"));
  }
}

// Seventeen attacks at eight a page make pages of 8, 8 and 1. Page 0 lists attacks 1 to 8, page 1
// attacks 9 to 16 and page 2 attack 17; since a time is the attack's id in seconds, the times show
// which attacks were listed.
TEST_F(MenuDeviceMapTest, TheRecordViewListsEightRecordsAPageInPlaceOfTheMap) {
  // Attacks 1 and 2 start at stage 103 (a quest's two: numbered), 3 to 17 at stage 101 (not quests:
  // not numbered); each attack's best time is its id in seconds.
  for (int id = 1; id <= 17; ++id) {
    stcTimeAttack record = attackOf(id, id <= 2 ? 103 : 101);
    record.goalType = id <= 2 ? 2 : 0;
    g_dbTables.timeAttack.push_back(record);
    g_saveData.flags[kFlagTimeAttackClearedBase + id] = 1;
    setTimeAttackBestTime(id, 60 * id);
  }
  g_saveData.flags[3305] = 1;
  // The record view takes the stage names from the map strings and not from the string whose id is
  // the stage, which is HALL for stage 103. The different names here show which table was used.
  for (auto* table : {&g_dbTables.mapStringsEn, &g_dbTables.mapStrings}) {
    const std::string j = table == &g_dbTables.mapStrings ? "J" : "";
    for (const auto& [id, name] : {std::pair<int, const char*>{101, "FIRST HALL"}, {103, "THIRD HALL"}}) {
      stcMapString record{};
      record.id = id;
      std::snprintf(record.text, sizeof record.text, "%s%s", j.c_str(), name);
      table->push_back(record);
    }
  }
  addPageTexts();
  struct Case {
    std::int16_t language;
    int page;
    std::vector<std::pair<std::string, std::string>> lines;  // name and time, from y 150, 20 apart
    // The right end of the time column, which lies further left in Japanese.
    float timeX;
    std::string pageNumber;
    std::vector<std::string> turns;  // the page-turn texts, both at (480, 516)
  };
  const std::string star = "\xE2\x98\x85";
  const Case cases[] = {
      {0,
       1,
       {{"FIRST HALL", "00:09:00"},
        {"FIRST HALL", "00:10:00"},
        {"FIRST HALL", "00:11:00"},
        {"FIRST HALL", "00:12:00"},
        {"FIRST HALL", "00:13:00"},
        {"FIRST HALL", "00:14:00"},
        {"FIRST HALL", "00:15:00"},
        {"FIRST HALL", "00:16:00"}},
       768,
       "PAGE 2 OF 3",
       {"BACK A PAGE", "NEXT PAGE"}},
      {1,
       0,
       {{"JTHIRD HALL", star + "1 00:01:00"},
        {"JTHIRD HALL", star + "2 00:02:00"},
        {"JFIRST HALL", "00:03:00"},
        {"JFIRST HALL", "00:04:00"},
        {"JFIRST HALL", "00:05:00"},
        {"JFIRST HALL", "00:06:00"},
        {"JFIRST HALL", "00:07:00"},
        {"JFIRST HALL", "00:08:00"}},
       720,
       "JPAGE 1 OF 3",
       {"JNEXT PAGE"}},
      {0, 2, {{"FIRST HALL", "00:17:00"}}, 768, "PAGE 3 OF 3", {"BACK A PAGE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "language " << c.language << " page " << c.page);
    g_languageId = c.language;
    openMap(57.0f, 46.0f, 1.0f, 0xFF);
    // The lines are built by hand, because the sub-state is entered directly and not through the
    // button that opens the records.
    menu->buildRecordLines();
    ASSERT_EQ(menu->recordPageCount_, 3);
    // The page is counted from 0 here and from 1 on the screen: 1 is shown as PAGE 2 OF 3.
    menu->recordScroll_ = c.page;
    menu->setSubState(kMapSubRecords);
    menu->subFrame_ = 12;
    // Cleared so that the checks after the drawing show that this page asks for neither the cursor
    // nor the frame.
    for (clsAnime* sprite : {&menu->mapCursor_, &menu->mapFrame_}) sprite->drawRequest_ = false;
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawMapPage(); });

    const std::string j = c.language == 1 ? "J" : "";
    std::vector<stcDrawnText> want = {lineAt(" " + j + "BACK", 0, 930.0f, 514.0f, -4.0f, 0xFFFFFFFFu, 2),
                                      lineAt(c.pageNumber, 0, 480.0f, 488.0f, -7.0f, 0xFFFFFFFFu, 1)};
    // The texts for both directions are expected at one point; which of them appear depends on
    // whether there is a page before or after this one.
    for (const std::string& turn : c.turns) want.push_back(lineAt(turn, 0, 480.0f, 516.0f, -7.0f, 0xFFFFFFFFu, 1));
    float y = 150.0f;
    for (const auto& [name, time] : c.lines) {
      want.push_back(lineAt(name, 0, 240.0f, y, -6.0f, 0xFFFFFFFFu, 0));
      want.push_back(lineAt(time, 1, c.timeX, y, -6.0f, 0xFFFFFFFFu, 2));
      y += 20.0f;  // line gap 4 and half the cell height of the record font
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn.sortedTexts(), want);
    EXPECT_TRUE(drawn.quadsOf("30010").empty()) << "no room";
    EXPECT_FALSE(menu->mapCursor_.drawRequest_);
    EXPECT_FALSE(menu->mapFrame_.drawRequest_);
    // The tab bar's L and R, and Left and Right beside the page guide (three pages).
    const std::vector<stcDrawnQuad> icons = drawn.quadsOf("icons");
    ASSERT_EQ(icons.size(), 4u);
    const std::uint32_t guideTint = menu->pageGuide_.currentPlayer()->colour_;
    // The depth and the height are left out; x, y, width, cell and colour are enough to tell the
    // four icons apart.
    std::vector<std::tuple<float, float, float, int, std::uint32_t>> got;
    for (const stcDrawnQuad& icon : icons) got.emplace_back(icon.x, icon.y, icon.width, icon.cell, icon.colour);
    std::sort(got.begin(), got.end());
    // The tab icons follow the frame's colour and the page-turn icons that of the page guide, two
    // sprites that can be tinted apart.
    const std::uint32_t frameTint = menu->frame_.currentPlayer()->colour_;
    std::vector<std::tuple<float, float, float, int, std::uint32_t>> icon = {
        {81.0f, 33.0f, 32.0f, keyIconCell(0x10), frameTint},
        {845.0f, 33.0f, 32.0f, keyIconCell(0x12), frameTint},
        {442.0f, 492.0f, 48.0f, keyIconCell(0x17), guideTint},
        {470.0f, 492.0f, 48.0f, keyIconCell(0x18), guideTint}};
    std::sort(icon.begin(), icon.end());
    EXPECT_EQ(got, icon);
    menu.reset();
  }
}

// Puts the viewer on a chosen page and frame and checks the page's lines, its number and the turns
// offered. The button guide stays at full alpha while the note fades.
TEST_F(MenuDeviceCollectionTest, TheNoteViewerFadesItsPageAndShowsOnlyThePageTurnsThereAre) {
  g_dbTables.collectionData[1].kind = kCollectionItemNote;
  g_dbTables.collectionData[1].param = 7;
  // The row of note 8 lies between those of note 7 and has page 2, so a search by page alone would
  // show OTHER NOTE where MIDDLE is expected. The slash in the first text separates its two lines.
  g_dbTables.noteStringsEn = {noteText(1, 7, 1, "FIRST PAGE/SECOND LINE"), noteText(2, 8, 2, "OTHER NOTE"),
                              noteText(3, 7, 2, "MIDDLE"), noteText(4, 7, 3, "LAST")};
  addPageTexts();
  struct Case {
    const char* name;
    int subState, subFrame;
    int page, pageCount;
    std::uint32_t alpha;
    std::vector<std::string> lines;
    std::string number;
    std::vector<std::string> turns;
  };
  const Case cases[] = {
      {"first of three, fading in",
       kMenuSubStateNoteViewer,
       6,
       0,
       3,
       127,
       {"FIRST PAGE", "SECOND LINE"},
       "PAGE 1 OF 3",
       {"NEXT PAGE"}},
      {"a page turning", kCollectionSubPageTurn, 3, 1, 3, 255, {"MIDDLE"}, "PAGE 2 OF 3", {"BACK A PAGE", "NEXT PAGE"}},
      {"last of three, fading out", kMenuSubStateNoteViewer, 18, 2, 3, 129, {"LAST"}, "PAGE 3 OF 3", {"BACK A PAGE"}},
      {"a page without its text", kMenuSubStateNoteViewer, 12, 3, 4, 255, {}, "PAGE 4 OF 4", {"BACK A PAGE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openOnState(MENU_STATE_PAUSE);
    menu->tab_ = kMenuTabCollection;
    menu->setState(MENU_STATE_COLLECTION);
    for (stcMenuHighlight& highlight : menu->collectionHighlights_) highlight.item = nullptr;
    menu->selectedItem_ = menu->collectionItems_[1].get();
    // State, frame and page are set directly. notePage_ counts from 0, so page 1 looks for the
    // text with page number 2.
    menu->subState_ = c.subState;
    menu->subFrame_ = c.subFrame;
    menu->notePage_ = c.page;
    menu->notePageCount_ = c.pageCount;
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawCollectionPage(); });

    const std::uint32_t w = white(c.alpha);
    std::vector<stcDrawnText> want = {lineAt("TABS MOVE DECIDE BACK", 0, 930.0f, 514.0f, -4.0f, 0xFFFFFFFFu, 2),
                                      lineAt(c.number, 0, 480.0f, 488.0f, -7.0f, w, 1)};
    for (const std::string& turn : c.turns) want.push_back(lineAt(turn, 0, 480.0f, 516.0f, -7.0f, w, 1));
    // A page number without a text row draws no lines, but the number and the way back are still
    // expected.
    if (!c.lines.empty()) {
      // Centred, the lines going down from y 150.
      for (const stcDrawnText& line : textAt(c.lines, 0, 480.0f, 150.0f, -6.0f, 1.0f, w, 1, 0)) want.push_back(line);
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn.sortedTexts(), want);
    menu.reset();
  }
}

// A note's page turns (the texts of the turns there are and the icons of their keys beside them)
// stand at the middle of the lowest line, however far left the button guide that the line ends
// with reaches: the data's texts, not the drawing, keep the two apart.
TEST_F(MenuDeviceCollectionTest, ANotesPageTurnsStandAtTheMiddleOfTheLowestLineWhateverTheGuide) {
  g_dbTables.collectionData[1].kind = kCollectionItemNote;
  g_dbTables.collectionData[1].param = 7;
  g_dbTables.noteStringsEn = {noteText(1, 7, 1, "FIRST"), noteText(2, 7, 2, "SECOND"), noteText(3, 7, 3, "THIRD")};
  addPageTexts();
  // The guide's entry of the cursor's keys.
  for (const char* move : {"MOVE", "MOVE THE CURSOR ABOUT THE BOARD"}) {
    SCOPED_TRACE(move);
    // Changes one entry of the guide in the English table, the one in use, for the menu opened
    // below.
    for (stcString& string : g_dbTables.stringsEn) {
      if (string.id == 2021) std::snprintf(string.text, sizeof string.text, "%s", move);
    }
    openOnState(MENU_STATE_PAUSE);
    menu->tab_ = kMenuTabCollection;
    menu->setState(MENU_STATE_COLLECTION);
    for (stcMenuHighlight& highlight : menu->collectionHighlights_) highlight.item = nullptr;
    menu->selectedItem_ = menu->collectionItems_[1].get();
    menu->subState_ = kCollectionSubPageTurn;
    menu->subFrame_ = 3;
    menu->notePage_ = 1;
    menu->notePageCount_ = 3;
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawCollectionPage(); });

    const std::vector<stcDrawnText> texts = drawn.sortedTexts();
    // Looks for single lines instead of comparing the whole list, as this test is about the place
    // of the guide and the turns and not the rest of the page.
    const auto shown = [&texts](const stcDrawnText& line) {
      return std::find(texts.begin(), texts.end(), line) != texts.end();
    };
    // The longer guide still ends at 930, so it grows to the left towards the page turns, whose
    // expected places are the same in both rounds.
    const std::string guide = std::string("TABS ") + move + " DECIDE BACK";
    EXPECT_TRUE(shown(lineAt(guide, 0, 930.0f, 514.0f, -4.0f, 0xFFFFFFFFu, 2))) << guide;
    EXPECT_EQ(menu->pageGuide_.getPosition().x, 480.0f);
    EXPECT_EQ(menu->pageGuide_.getPosition().y, 516.0f);
    // The icons of Left and Right (the tab bar's L and R stand at the top), 48 wide, from 38 and
    // 10 left of the middle.
    std::vector<float> iconsX;
    for (const stcDrawnQuad& icon : drawn.quadsOf("icons")) {
      // Splits the icons by height: the tab bar's stand at y 33, those of the page turns at 492.
      if (icon.y > 400.0f) iconsX.push_back(icon.x);
    }
    std::sort(iconsX.begin(), iconsX.end());
    EXPECT_EQ(iconsX, (std::vector<float>{442.0f, 470.0f}));
    for (const std::string turn : {"BACK A PAGE", "NEXT PAGE"}) {
      EXPECT_TRUE(shown(lineAt(turn, 0, 480.0f, 516.0f, -7.0f, 0xFFFFFFFFu, 1))) << turn;
    }
    menu.reset();
  }
}

// Writes each sub-state into the menu and checks the question string and the choices it brings.
// Yes/no questions follow choice_ and the choosing ones follow listChoice_; both are 1, so the
// second choice is red in either kind.
TEST_F(MenuDeviceMapTest, EachMapQuestionShowsItsTextAndItsChoices) {
  // Two attacks start at stage 103, so two places are offered and the string THIRD is not expected
  // in any case.
  g_dbTables.timeAttack = {attackOf(1, 103), attackOf(2, 103)};
  for (const auto& [id, text] : {std::pair<int, const char*>{2001, "RESTART HERE"},
                                 {2002, "TRAVEL THERE"},
                                 {2005, "START THE ATTACK"},
                                 {2006, "CHOOSE THE ATTACK"},
                                 {2007, "FIRST"},
                                 {2008, "SECOND"},
                                 {2009, "THIRD"},
                                 {2010, "YES"},
                                 {2011, "NO"},
                                 {2015, "NOT NOW"},
                                 {2023, "RESET IT"},
                                 {2024, "CHOOSE THE RECORD"}}) {
    addString(id, text);
  }
  constexpr std::uint32_t kGrey = 0xFF808080u;
  constexpr std::uint32_t kRed = 0xFF0000FFu;
  struct Case {
    int subState;
    int travelStage;
    const char* question;
    std::vector<std::tuple<const char*, float, std::uint32_t>> choices;  // text, x, colour
  };
  // choice_ 1 (no) and listChoice_ 1 (the second attack) are chosen.
  const Case cases[] = {
      {kMapSubTravelAsk, 103, "TRAVEL THERE", {{"YES", 400, kGrey}, {"NO", 560, kRed}}},
      {kMapSubRestartAsk, 103, "RESTART HERE", {{"YES", 400, kGrey}, {"NO", 560, kRed}}},
      {kMapSubTimeAttackAsk, 103, "START THE ATTACK", {{"YES", 400, kGrey}, {"NO", 560, kRed}}},
      {kMapSubResetAsk, 103, "RESET IT", {{"YES", 400, kGrey}, {"NO", 560, kRed}}},
      {kMapSubBlocked, 103, "NOT NOW", {{"YES", 480, kRed}}},
      {kMapSubTimeAttackChoose, 103, "CHOOSE THE ATTACK", {{"FIRST", 400, kGrey}, {"SECOND", 560, kRed}}},
      {kMapSubResetChoose, 103, "CHOOSE THE RECORD", {{"FIRST", 400, kGrey}, {"SECOND", 560, kRed}}},
      {kMapSubTimeAttackChoose, 102, "CHOOSE THE ATTACK", {}},  // a stage not visited: no choices
      {kMapSubTravelling, 103, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subState);
    openMap(57.0f, 46.0f, 1.0f, 0xFF);
    menu->subState_ = c.subState;
    menu->subFrame_ = 12;
    menu->choice_ = 1;
    menu->listChoice_ = 1;
    // The choices of an attack or a record depend on this stage and not on the hovered one, which
    // openMap leaves at 0.
    menu->travelStageId_ = c.travelStage;
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawMapPage(); });
    std::vector<stcDrawnText> want = {lineAt("TABS MOVE BACK", 0, 930.0f, 514.0f, -4.0f, 0xFFFFFFFFu, 2)};
    if (c.question != nullptr) want.push_back(lineAt(c.question, 0, 480.0f, 250.0f, -6.0f, 0xFFFFFFFFu, 1));
    for (const auto& [text, x, colour] : c.choices) want.push_back(lineAt(text, 0, x, 320.0f, -6.0f, colour, 1));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn.sortedTexts(), want);
    // Holds for the travelling case too: it shows no question or choice, but the dialog stays up
    // while the page leaves.
    EXPECT_TRUE(menu->dialog_.drawRequest_);
    menu.reset();
  }
}

// The question on replaying uses a fixed entry of the collection strings, while the message and
// the decoration question use the entry named by the selected item's param, 60 here. The choices
// YES and NO come from the menu's common strings.
TEST_F(MenuDeviceCollectionTest, EachCollectionQuestionShowsItsTextFromTheCollectionStrings) {
  g_dbTables.collectionData[1].param = 60;
  // Id 2001 also stands for a question in the map's test, there in the common strings; here it is
  // added to the collection strings alone.
  for (const auto& [id, text] : {std::pair<int, const char*>{2001, "WATCH IT"}, {60, "THE ITEM SPEAKS"}}) {
    stcCollectionString record{};
    record.id = id;
    std::snprintf(record.text, sizeof record.text, "%s", text);
    g_dbTables.collectionStringsEn.push_back(record);
  }
  addString(2010, "YES");
  addString(2011, "NO");
  struct Case {
    int subState;
    const char* text;
    bool choices;
  };
  const Case cases[] = {
      {kCollectionSubReplayAsk, "WATCH IT", true},
      {kCollectionSubMessage, "THE ITEM SPEAKS", false},
      {kCollectionSubDecorationAsk, "THE ITEM SPEAKS", true},
      {kCollectionSubReplaying, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subState);
    openOnState(MENU_STATE_PAUSE);
    menu->tab_ = kMenuTabCollection;
    menu->setState(MENU_STATE_COLLECTION);
    for (stcMenuHighlight& highlight : menu->collectionHighlights_) highlight.item = nullptr;
    menu->selectedItem_ = menu->collectionItems_[1].get();
    menu->subState_ = c.subState;
    // Half way into the fade, so question and choices are expected at alpha 127 while the guide is
    // at 255.
    menu->subFrame_ = 6;
    menu->choice_ = 0;
    const stcDrawnFrame drawn = drawFrame([&] { menu->drawCollectionPage(); });
    std::vector<stcDrawnText> want = {lineAt("TABS MOVE DECIDE BACK", 0, 930.0f, 514.0f, -4.0f, 0xFFFFFFFFu, 2)};
    if (c.text != nullptr) want.push_back(lineAt(c.text, 0, 480.0f, 250.0f, -6.0f, white(127), 1));
    // The message sub-state has neither YES nor NO, unlike the one-choice messages of the pause
    // and map pages, which show YES.
    if (c.choices) {
      want.push_back(lineAt("YES", 0, 400.0f, 320.0f, -6.0f, red(127), 1));
      want.push_back(lineAt("NO", 0, 560.0f, 320.0f, -6.0f, 0x7F808080u, 1));
    }
    std::sort(want.begin(), want.end());
    EXPECT_EQ(drawn.sortedTexts(), want);
    menu.reset();
  }
}
}  // namespace
}  // namespace Tavrin
