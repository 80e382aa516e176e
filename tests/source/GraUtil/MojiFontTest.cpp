// The bitmap font and its text context on the recording device, with a small fixture font made by
// the font writer: file checks, measurements, line breaks, wrapping and what each draw records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/win/GraShaderParameterBufferWin.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraShaderLibrary.h"
#include "source/GraUtil/GraUtil.h"
#include "source/GraUtil/font/MojiFont.h"
#include "source/GraUtil/font/MojiFontDraw.h"
#include "tests/source/Gra/GraFixture.h"
#include "tools/lib/MojiFontWriter.h"
#include "tools/lib/TgaWriter.h"

namespace {

using namespace Dovk::Framework::GraUtil;
using Bytes = std::vector<std::uint8_t>;
using Dovk::Gra::Renderer::CGraRenderCommand;

// 64 x 32 image of 8 x 16 cells: 8 columns, 2 rows, one page. Glyph 1 is the space (the
// fallback); A is 6 texels wide from texel 1 of cell 1; the long-vowel mark sits in cell 9.
tools::MojiFontFile fixtureFont(bool shiftJis) {
  tools::MojiFontFile font;
  font.imageWidth = 64;
  font.imageHeight = 32;
  font.cellWidth = 8;
  font.cellHeight = 16;
  font.encoding = shiftJis ? 1 : 0;
  // The fields are cell, code, left offset and a width byte that is one less than the width in
  // texels: A's 5 means 6 texels. Codes must ascend; the refusal test swaps two entries to break
  // this.
  font.glyphs = {{0, ' ', 0, 3}, {1, 'A', 1, 5}, {2, 'B', 0, 6}, {3, 'a', 0, 3},
                 {4, 'b', 0, 4}, {5, 'c', 0, 2}, {6, 'd', 0, 3}};
  // The code is the mark's bytes read as one number, first byte highest, in the chosen encoding.
  // Both values are above the ASCII codes, so appending keeps the order.
  font.glyphs.push_back({9, shiftJis ? 0x815Bu : 0xE383BCu, 0, 5});
  tools::TgaImage image;
  image.width = 64;
  image.height = 32;
  image.rows.assign(64 * 32 * 4, 0xFF);
  font.image = tools::writeTga(image);
  return font;
}

// Runs the graphics module for one test, with a renderer whose scene stays open so that drawn text
// collects in its command list. Tests get a text context from context() and read the result
// through draws() and quads(). The list isn't reset between draws, so a test has to count draws or
// take the last one.
struct FontTest : gratest::GraFixture {
  FontTest() {
    start();
    initialize();
    renderer = std::make_unique<Dovk::Gra::Renderer::CGraRenderer>();
    renderer->reset();
    renderer->beginScene();
  }
  ~FontTest() override {
    // Contexts hold raw pointers to their font and the renderer, so they go first; fonts and
    // renderer go before terminate() shuts the module down.
    contexts.clear();
    fonts.clear();
    renderer.reset();
    terminate();
  }
  // Makes a new font and context on each call. Both sit behind unique_ptr, so a returned reference
  // stays valid when a later call makes the vectors grow.
  CMojiFontDraw& context(bool shiftJis = false, bool proportional = false) {
    auto& font = fonts.emplace_back(std::make_unique<CMojiFont>());
    const Bytes file = tools::writeMojiFont(fixtureFont(shiftJis));
    EXPECT_TRUE(font->setFontData(file.data(), file.size()));
    auto& made = contexts.emplace_back(std::make_unique<CMojiFontDraw>(font.get()));
    made->renderer_ = renderer.get();
    made->proportional_ = proportional ? 1 : 0;
    return *made;
  }
  // The pointers lead into the renderer's own list, so fetch them again after more drawing instead
  // of keeping them.
  std::vector<const CGraRenderCommand*> draws() const {
    std::vector<const CGraRenderCommand*> out;
    for (const CGraRenderCommand& command : renderer->commandList().commands) {
      if (command.cmd_ == Dovk::Gra::Renderer::RENDER_COMMAND_DRAW_PRIMITIVE) out.push_back(&command);
    }
    return out;
  }
  // Left, top, right of each glyph quad of a draw (vertices 0 and 1 of its six).
  static std::vector<std::vector<float>> quads(const CGraRenderCommand& command) {
    const auto* v = static_cast<const SVertexVCT*>(command.payload.draw.vertices);
    std::vector<std::vector<float>> out;
    for (std::int32_t g = 0; g < command.payload.draw.vertexCount / 6; ++g) {
      // Vertex 2 adds the bottom edge, so an entry holds left, top, right and bottom.
      out.push_back({v[6 * g].x, v[6 * g].y, v[6 * g + 1].x, v[6 * g + 2].y});
    }
    return out;
  }

  std::unique_ptr<Dovk::Gra::Renderer::CGraRenderer> renderer;
  std::vector<std::unique_ptr<CMojiFont>> fonts;
  std::vector<std::unique_ptr<CMojiFontDraw>> contexts;
};

TEST_F(FontTest, DamagedFontFilesAreRefusedAndLeaveTheFontUnloaded) {
  const Bytes good = tools::writeMojiFont(fixtureFont(false));
  auto withWord16 = [&](std::size_t offset, std::uint16_t value) {
    Bytes bad = good;
    std::memcpy(bad.data() + offset, &value, 2);
    return bad;
  };
  auto withWord32 = [&](std::size_t offset, std::uint32_t value) {
    Bytes bad = good;
    std::memcpy(bad.data() + offset, &value, 4);
    return bad;
  };
  tools::MojiFontFile unsorted = fixtureFont(false);
  std::swap(unsorted.glyphs[1], unsorted.glyphs[2]);
  tools::MojiFontFile noImage = fixtureFont(false);
  // Three bytes are no TGA image, so this file gets through the layout checks and fails at the
  // texture.
  noImage.image = {1, 2, 3};
  // Both the label of the case and a piece of the log text the refusal must print, so a file
  // refused for another reason fails the test.
  struct Case {
    const char* what;
    Bytes file;
  };
  // The 16-bit word at 2 is the image height, where 8 is less than one 16-texel cell. The 32-bit
  // word at 12 is an offset, tried far beyond the file and at 8, inside the 16-byte header. A
  // count of 9 is one more than the eight glyphs. The last case keeps the header, nine 24-byte
  // records and 8 more bytes, 240 in all, which cuts the file short.
  const Case cases[] = {
      {"shorter than its header", Bytes(good.begin(), good.begin() + 10)},
      {"a glyph cell is empty", withWord16(4, 0)},
      {"no whole cell", withWord16(2, 8)},
      {"past the end", withWord32(12, 0x10000000u)},
      {"no count record", withWord32(12, 8)},
      {"glyph count runs past", withWord32(16 + 8, 9)},
      {"not in ascending order", tools::writeMojiFont(unsorted)},
      {"gives no texture", tools::writeMojiFont(noImage)},
      {"past the end", Bytes(good.begin(), good.begin() + 16 + 24 * 9 + 8)},
  };
  for (const Case& c : cases) {
    capture.clear();
    CMojiFont font;
    EXPECT_FALSE(font.setFontData(c.file.data(), c.file.size())) << c.what;
    EXPECT_FALSE(font.loaded()) << c.what;
    EXPECT_NE(capture.text().find(c.what), std::string::npos) << c.what << ": " << capture.text();
    CMojiFontDraw unset(&font);
    capture.clear();
    unset.draw(0, 0, 0, 0xFFFFFFFFu, "A");
    EXPECT_NE(capture.text().find("ファイルの設定ができてない！\n"), std::string::npos);
  }
  CMojiFont font;
  ASSERT_TRUE(font.setFontData(good.data(), good.size()));
  EXPECT_EQ(font.glyphCount(), 8u);
  EXPECT_EQ(font.columns(), 8);
  EXPECT_EQ(font.rows(), 2);
  // Glyph numbers start at 1: B is third in the table and gives 3, which leaves 0 to mean that the
  // code is absent.
  EXPECT_EQ(font.findGlyph('B'), 3u);
  EXPECT_EQ(font.findGlyph('Z'), 0u);
  EXPECT_STREQ(font.pageTexture(0)->name_, "font.tga");
  EXPECT_TRUE(draws().empty());
}

TEST_F(FontTest, FixedLayoutBreaksLinesAndMeasuresTheTextHeight) {
  CMojiFontDraw& text = context();
  EXPECT_EQ(text.lineHeight_, 17);
  text.draw(10.5f, 20.0f, 3.0f, 0xFF00FF00u, "A\nB");
  auto recorded = draws();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]->payload.draw.primitive, Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_LIST);
  EXPECT_EQ(recorded[0]->payload.draw.sortKeyZ, 3.0f);
  EXPECT_EQ(recorded[0]->parameterBuffer->shader(), CGraShaderLibrary::s_singleton->shader(PROGRAM_TEXT, 1));
  // Left and top truncated to whole pixels; each quad as wide as a cell and a cell high.
  EXPECT_EQ(quads(*recorded[0]), (std::vector<std::vector<float>>{{10, 20, 18, 36}, {10, 37, 18, 53}}));
  const auto* v = static_cast<const SVertexVCT*>(recorded[0]->payload.draw.vertices);
  // The fixed layout takes the full cell, texels 8 to 16 of 64, and ignores A's left offset of 1.
  EXPECT_EQ(v[0].u, 8.0f / 64.0f);  // cell 1
  EXPECT_EQ(v[1].u, 16.0f / 64.0f);
  EXPECT_EQ(v[2].v, 16.0f / 32.0f);
  EXPECT_EQ(v[0].colour, 0xFF00FF00u);
  // The height counts lines, not glyphs: two lines of 17 give 34, and the empty text below still
  // gives 17.
  EXPECT_EQ(text.textHeight_, 34);

  text.draw(0, 0, 0, 0xFFFFFFFFu, "");
  EXPECT_EQ(draws().size(), 1u) << "an empty text records nothing";
  EXPECT_EQ(text.textHeight_, 17);
}

TEST_F(FontTest, WrapModeTwoLaysOutPastTheLimitOnTheNextLineButDrawsNothingThere) {
  // A one-byte character without a width-table entry advances half a cell: 4 pixels.
  const std::string thirty(30, 'a');
  struct Case {
    std::int32_t mode;
    std::size_t drawn;
  };
  // At 4 pixels per character, index 23 starts at 92 and ends at 100, while index 24 would end at
  // 104, so 24 fit. Mode 1 draws the other six on the next line; mode 2 moves the pen for them but
  // leaves them out of the draw.
  for (const Case c : {Case{2, 24}, Case{1, 30}}) {
    CMojiFontDraw& text = context();
    text.wrapMode_ = c.mode;
    text.wrapLimit_ = 100;
    // The first round's draw is still in the list during the second, so the count is taken
    // relative to this one.
    const std::size_t before = draws().size();
    text.draw(0, 0, 0, 0xFFFFFFFFu, thirty.c_str());
    ASSERT_EQ(draws().size(), before + 1);
    const auto placed = quads(*draws().back());
    ASSERT_EQ(placed.size(), c.drawn) << c.mode;
    EXPECT_EQ(placed[23][0], 92.0f);  // the last that fits: 92 + 8 <= 100
    if (c.mode == 1) {
      EXPECT_EQ(placed[24], (std::vector<float>{0, 17, 8, 33}));
    }
    EXPECT_EQ(text.penX_, 24.0f) << "six characters on the second line";
    EXPECT_EQ(text.penY_, 17.0f);
    EXPECT_EQ(text.textHeight_, 34);
  }
}

TEST_F(FontTest, TwoLongVowelMarksInARowJoin) {
  CMojiFontDraw& text = context(true);
  text.draw(0, 0, 0, 0xFFFFFFFFu, "\x81\x5B\x81\x5B");
  const auto placed = quads(*draws().back());
  ASSERT_EQ(placed.size(), 2u);
  EXPECT_EQ(placed[0][0], 0.0f);
  // Pen after the first mark 8; pulled back by 8 - 2 - 5 (its glyph's width byte): 7.
  EXPECT_EQ(placed[1][0], 7.0f);

  CMojiFontDraw& utf8 = context(false);
  // The literal is split because a hex escape swallows any hex digits that follow, and A is one.
  // The second mark starts at 7 and advances by the full 8, which puts A at 15.
  utf8.draw(0, 0, 0, 0xFFFFFFFFu,
            "\xE3\x83\xBC\xE3\x83\xBC"
            "A");
  const auto joined = quads(*draws().back());
  ASSERT_EQ(joined.size(), 3u);
  EXPECT_EQ(joined[1][0], 7.0f);
  EXPECT_EQ(joined[2][0], 15.0f);
}

TEST_F(FontTest, FixedAdvancesComeFromTheWidthTableOrHalfACell) {
  CMojiFontDraw& text = context();
  EXPECT_EQ(text.findWidthIndex('a'), -1) << "empty table";
  text.spacing_ = 2;
  EXPECT_EQ(text.measureText("A"), 5.0f) << "(spacing + character width) / 2";
  const std::uint64_t codes[] = {'A', 'c', 'x'};
  const float widths[] = {6, 3, 9};
  const float offsets[] = {2, 0, 0};
  text.setWidthTable(3, codes, widths, offsets);
  EXPECT_EQ(text.getWidthCount(), 3);
  EXPECT_EQ(text.findWidthIndex('c'), 1);
  EXPECT_EQ(text.findWidthIndex('b'), -1) << "inside the range, absent";
  EXPECT_EQ(text.findWidthIndex('z'), -1) << "past the last code";
  text.charWidth_ = 16;  // twice the cell: widths and offsets scale with it
  text.charHeight_ = 32;
  // The table widths 6 and 3 double to 12 and 6; a sum of 18 shows that spacing isn't added to
  // table entries.
  EXPECT_EQ(text.measureText("Ac"), 18.0f);
  EXPECT_EQ(text.measureText("\xE3\x83\xBC"), 18.0f) << "a longer code: character width + spacing";
  text.draw(0, 0, 0, 0xFFFFFFFFu, "AB");
  // A's offset of 2 doubles to 4 and moves its quad down, not sideways. Its width of 6 doubles to
  // an advance of 12, where B starts, but the quads keep the full 16 by 32 size.
  EXPECT_EQ(quads(*draws().back()), (std::vector<std::vector<float>>{{0, 4, 16, 36}, {12, 0, 28, 32}}));
}

TEST_F(FontTest, MeasureTakesTheWidestLineInBothLayouts) {
  for (bool proportional : {false, true}) {
    CMojiFontDraw& text = context(false, proportional);
    text.spacing_ = 1;
    EXPECT_EQ(text.measureText("ab\nabcd"), text.measureText("abcd")) << proportional;
    EXPECT_GT(text.measureText("abcd"), text.measureText("ab"));
  }
  CMojiFontDraw& proportional = context(false, true);
  // (width byte + 1) + 1 per glyph: a 5, b 6, c 4, d 5; a missing Z takes the space's 5.
  EXPECT_EQ(proportional.measureText("abcd"), 20.0f);
  EXPECT_EQ(proportional.measureText("Z"), 5.0f);
}

TEST_F(FontTest, ProportionalLayoutTakesEachGlyphsOwnWidthAndSkipsMissingOnes) {
  CMojiFontDraw& text = context(false, true);
  text.draw(0, 0, 0, 0xFFFFFFFFu, "AZB");
  const auto* command = draws().back();
  const auto placed = quads(*command);
  // A: 6 wide; pen 7. Z: missing, advances by the space (4 + 1), draws nothing; pen 12. B: 7 wide.
  EXPECT_EQ(placed, (std::vector<std::vector<float>>{{0, 0, 6, 16}, {12, 0, 19, 16}}));
  const auto* v = static_cast<const SVertexVCT*>(command->payload.draw.vertices);
  EXPECT_EQ(v[0].u, 9.0f / 64.0f) << "cell 1 from its left offset";
  // The right edge is the left one plus the six-texel width, 9 + 6 = 15, not the end of the cell
  // at 16.
  EXPECT_EQ(v[1].u, 15.0f / 64.0f);
  EXPECT_EQ(text.penX_, 20.0f);
}

TEST_F(FontTest, LongTextsAreRecordedInFullBatchesWithoutOverflow) {
  CMojiFontDraw& text = context();
  const std::string thousand(1000, 'B');
  text.draw(0, 0, 0, 0xFFFFFFFFu, thousand.c_str());
  const auto recorded = draws();
  // One draw takes at most 384 glyphs, so 1000 split into 384 + 384 + 232. The pen carries on
  // across the split: the last glyph starts at 999 * 4 = 3996.
  ASSERT_EQ(recorded.size(), 3u);
  EXPECT_EQ(recorded[0]->payload.draw.vertexCount, 6 * 384);
  EXPECT_EQ(recorded[1]->payload.draw.vertexCount, 6 * 384);
  EXPECT_EQ(recorded[2]->payload.draw.vertexCount, 6 * 232);
  EXPECT_EQ(quads(*recorded[2]).back()[0], 999 * 4.0f);
}

TEST_F(FontTest, FormattedTextIsBoundedAndANullFormatDrawsNothing) {
  CMojiFontDraw& text = context();
  const std::string long3000(3000, 'a');
  text.drawf(0, 0, 0, 0xFFFFFFFFu, "%s", long3000.c_str());
  ASSERT_EQ(draws().size(), 6u) << "2047 characters: five full batches and 127";
  EXPECT_EQ(draws()[5]->payload.draw.vertexCount, 6 * 127);
  capture.clear();
  text.drawf(0, 0, 0, 0xFFFFFFFFu, nullptr);
  // The match includes the number inside the message, so that text has to stay the same even when
  // the source around it moves.
  EXPECT_NE(capture.text().find("MojiFontDraw.cpp(992) :bad route!"), std::string::npos);
  EXPECT_EQ(draws().size(), 6u);
}

// Shared by iconHook and its test, which zeroes the counter before drawing. The modulo keeps
// writes inside the eight slots; a ninth call would overwrite the first code.
int g_hookCalls = 0;
std::uint32_t g_hookCodes[8] = {};
// The caller takes a nonzero result as a pen advance in pixels; 0 declines the code and leaves it
// to the normal layout.
int iconHook(std::uint32_t code, std::uint32_t, float*, float*, float, bool, std::int32_t*) {
  g_hookCodes[g_hookCalls++ % 8] = code;
  return code == 0x0B07 ? 30 : 0;
}

TEST_F(FontTest, EscapeHandsTheNextByteToTheHookWhichMayAdvanceThePen) {
  CMojiFontDraw& text = context();
  text.hook_ = iconHook;
  g_hookCalls = 0;
  text.draw(0, 0, 0, 0xFFFFFFFFu,
            "A\x0b\x07"
            "B\x0b\x01");
  // The hook is asked about plain characters too: A, 0x0B07, B and 0x0B01 make four calls. The
  // escape byte and the byte after it arrive as one code.
  EXPECT_EQ(g_hookCalls, 4);
  EXPECT_EQ(g_hookCodes[1], 0x0B07u);
  EXPECT_EQ(g_hookCodes[3], 0x0B01u);
  // B starts at 4 + 30 = 34, and the declined 0x0B01 leaves no quad. Measuring asks the hook as
  // well: 4 + 30 + 4 = 38.
  EXPECT_EQ(quads(*draws().back()), (std::vector<std::vector<float>>{{0, 0, 8, 16}, {34, 0, 42, 16}}));
  EXPECT_EQ(text.measureText("A\x0b\x07"
                             "B"),
            38.0f);
}

TEST_F(FontTest, EdgeDrawsWithTheEdgeProgramAndItsConstants) {
  CMojiFontDraw& text = context();
  text.setEdge(true, 0.3f);
  text.edgeRed_ = 255;
  text.edgeGreen_ = 51;
  text.edgeBlue_ = 0;
  text.draw(0, 0, 0, 0xFFFFFFFFu, "A");
  const auto* command = draws().back();
  const auto& buffer = command->parameterBuffer;
  EXPECT_EQ(buffer->shader(), CGraShaderLibrary::s_singleton->shader(PROGRAM_TEXT_EDGE, 1));
  // Four floats: the edge colour as bytes divided by 255, so 51 gives 0.2, then the number passed
  // to setEdge().
  const auto* constants = static_cast<const float*>(buffer->fpData());
  EXPECT_FLOAT_EQ(constants[0], 1.0f);
  EXPECT_FLOAT_EQ(constants[1], 0.2f);
  EXPECT_FLOAT_EQ(constants[2], 0.0f);
  EXPECT_FLOAT_EQ(constants[3], 0.3f);
  EXPECT_EQ(buffer->unit(0).texture, fonts.back()->pageTexture(0));
  EXPECT_FALSE(renderer->explicitParameterBuffer_) << "cleared after the draw";
}

}  // namespace
