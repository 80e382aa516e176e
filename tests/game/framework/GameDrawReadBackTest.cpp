// The game's 2D drawing through OpenGL (offscreen driver), read back at the pixels the layout
// computes: rotated and mirrored quads and the game shaders. The pictures are also written to PNG
// files in the working directory for a reviewer to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/DrawBuffers.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/GameShaders.h"
#include "game/framework/GameText.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/Settings.h"
#include "game/framework/TextureManager.h"
#include "platform/image/PngWriter.h"
#include "source/File/FileModule.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/TextureFormat.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraShaderLibrary.h"
#include "source/GraUtil/GraUtil.h"
#include "tests/game/framework/DatabaseTestSupport.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/source/Gra/GraFixture.h"
#include "tools/lib/GameFontWriter.h"

namespace Tavrin {
namespace {

using Dovk::Framework::GraUtil::CGraOrthoCameraMgr;
using Dovk::Framework::GraUtil::CGraShaderLibrary;
using Dovk::Framework::GraUtil::SVertexVCT;
using Dovk::Gra::CGraTexMgr;
using Dovk::Gra::CGraTexWin;
using Dovk::Gra::Renderer::CGraRenderer;

constexpr std::uint32_t kWidth = 320;
constexpr std::uint32_t kHeight = 180;
constexpr float kPi = std::numbers::pi_v<float>;

// Texel words are 0xAARRGGBB (the bytes blue, green, red, alpha).
constexpr std::uint32_t kRedTexel = 0xFFFF0000u;
constexpr std::uint32_t kGreenTexel = 0xFF00FF00u;
constexpr std::uint32_t kBlueTexel = 0xFF0000FFu;
constexpr std::uint32_t kWhiteTexel = 0xFFFFFFFFu;

using Colour = std::vector<int>;
const Colour kRed = {255, 0, 0, 255};
const Colour kGreen = {0, 255, 0, 255};
const Colour kBlue = {0, 0, 255, 255};
const Colour kWhite = {255, 255, 255, 255};
const Colour kGrey = {128, 128, 128, 255};

struct GameDrawReadBack : gratest::GraFixture {
  GameDrawReadBack() : GraFixture(false), pictureFolder(std::filesystem::current_path()) {
    start();
    Dovk::Framework::GraUtil::initialize();
    renderer = std::make_unique<CGraRenderer>();
  }
  ~GameDrawReadBack() override {
    Dovk::Framework::GraUtil::g_graUtilRenderer = nullptr;
    renderer.reset();
    for (CGraTexWin*& texture : textures) CGraTexWin::release(texture);
    releaseGameShaders();
    Dovk::Framework::GraUtil::terminate();
  }

  // A texture of width x height texels given row by row; released with the fixture.
  CGraTexWin* makeTexture(std::vector<std::uint32_t> texels, std::uint32_t width, std::uint32_t height) {
    CGraTexWin* texture = nullptr;
    CGraTexMgr::s_singleton->createTexture(texture, texels.data(), width, height, width * height * 4,
                                           Dovk::Gra::kTextureFormatBgra8888, 0, "readback", 0, false, 0, 0);
    textures.push_back(texture);
    return texture;
  }

  Colour pixel(std::uint32_t x, std::uint32_t y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 4;
    return {picture[at], picture[at + 1], picture[at + 2], picture[at + 3]};
  }
  void expectColour(std::uint32_t x, std::uint32_t y, const Colour& want, const std::string& what) const {
    const Colour got = pixel(x, y);
    for (int c = 0; c < 4; ++c) {
      EXPECT_LE(std::abs(got[static_cast<std::size_t>(c)] - want[static_cast<std::size_t>(c)]), 2)
          << what << " at " << x << "," << y << ": " << got[0] << " " << got[1] << " " << got[2] << " " << got[3];
    }
  }

  // Clears, records what draw() records in one scene, flushes, reads the picture back and writes
  // it to png.
  template <class Draw>
  void render(const char* png, std::uint32_t clearColour, Draw draw) {
    CGraOrthoCameraMgr::s_singleton->setOrtho(0, 0, kWidth, 0, kHeight, -100, 100);
    CGraOrthoCameraMgr::s_singleton->selectCamera(0);
    CGraRenderer& r = *renderer;
    r.reset();
    manager().bindDefaultTargets(&r);
    r.projection_ = CGraOrthoCameraMgr::s_singleton->currentCamera()->projection_;
    Dovk::Core::getIdentityMatrix(r.view_);
    r.matricesChanged_ = true;
    r.clearColor_ = clearColour;
    r.clearScene(true, true);
    r.renderState_.setDepthFunction(7);
    r.beginScene();
    Dovk::Framework::GraUtil::g_graUtilRenderer = &r;
    draw(r);
    r.endScene();
    r.flushAndRender();
    ASSERT_EQ(manager().device()->readPixels(manager().backBufferTarget_->colorView()->texture(), 0, 0, kWidth, kHeight,
                                             picture),
              platform::gfx::kOk);
    std::string error;
    EXPECT_TRUE(platform::writePngRgba((pictureFolder / png).string(), kWidth, kHeight, picture, error)) << error;
  }

  // The working directory at the start: the pictures go there even when a test moves to a
  // scratch folder.
  std::filesystem::path pictureFolder;
  std::unique_ptr<CGraRenderer> renderer;
  std::vector<CGraTexWin*> textures;
  std::vector<std::uint8_t> picture;
};

// A 4 x 4 texture of four 2 x 2 quadrants: red top left, green top right, blue bottom left,
// white bottom right; a quad shows each quadrant's colour in its matching quarter.
std::vector<std::uint32_t> quadrantTexels() {
  std::vector<std::uint32_t> texels(16);
  for (std::uint32_t y = 0; y < 4; ++y) {
    for (std::uint32_t x = 0; x < 4; ++x) {
      texels[y * 4 + x] = y < 2 ? (x < 2 ? kRedTexel : kGreenTexel) : (x < 2 ? kBlueTexel : kWhiteTexel);
    }
  }
  return texels;
}

TEST_F(GameDrawReadBack, RotatedAndMirroredQuadsLandWhereTheirPivotAndAngleTakeThem) {
  ASSERT_NE(manager().device(), nullptr);
  CGraTexWin* texture = makeTexture(quadrantTexels(), 4, 4);
  ASSERT_NE(texture, nullptr);
  struct Case {
    const char* what;
    stcSpriteVector position;
    float angle;
    float width;
    float height;
    float pivotX;
    float pivotY;
    // Pixels inside the quarters that show the texture's red, green, blue and white quadrant.
    std::uint32_t red[2];
    std::uint32_t green[2];
    std::uint32_t blue[2];
    std::uint32_t white[2];
  };
  // Each quad is 40 x 20 before it turns.
  const Case cases[] = {
      {"plain", {20, 20, 0, 1}, 0.0f, 40, 20, 0, 0, {30, 25}, {50, 25}, {30, 35}, {50, 35}},
      {"mirrored left to right", {80, 20, 0, 1}, 0.0f, -40, 20, 0, 0, {110, 25}, {90, 25}, {110, 35}, {90, 35}},
      {"mirrored top to bottom", {140, 20, 0, 1}, 0.0f, 40, -20, 0, 0, {150, 35}, {170, 35}, {150, 25}, {170, 25}},
      // A quarter turn about the top-left corner: the width runs down, the height to the left.
      {"quarter turn", {220, 20, 0, 1}, kPi / 2, 40, 20, 0, 0, {215, 25}, {215, 55}, {205, 25}, {205, 55}},
      {"quarter turn, mirrored", {280, 20, 0, 1}, kPi / 2, -40, 20, 0, 0, {275, 55}, {275, 25}, {265, 55}, {265, 25}},
      // A half turn about the centre (20, 10): the same rectangle, upside down.
      {"half turn about the centre", {60, 120, 0, 1}, kPi, 40, 20, 20, 10, {75, 125}, {45, 125}, {75, 115}, {45, 115}},
  };
  render("gameQuads.png", 0xFF000000u, [&](CGraRenderer&) {
    for (const Case& c : cases) {
      drawRotatedQuad(c.position, c.angle, c.width, texture, c.height, 0, 0, 1, 1, c.pivotX, c.pivotY);
    }
  });
  if (HasFatalFailure()) return;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expectColour(c.red[0], c.red[1], kRed, "red quadrant");
    expectColour(c.green[0], c.green[1], kGreen, "green quadrant");
    expectColour(c.blue[0], c.blue[1], kBlue, "blue quadrant");
    expectColour(c.white[0], c.white[1], kWhite, "white quadrant");
  }
  // The half-turned quad covers 40..80 x 110..130 and nothing around it.
  expectColour(38, 120, {0, 0, 0, 255}, "left of the half-turned quad");
  expectColour(82, 120, {0, 0, 0, 255}, "right of the half-turned quad");
  expectColour(60, 132, {0, 0, 0, 255}, "below the half-turned quad");
  renderer->reset();
  EXPECT_EQ(texture->refCount_, 1) << "the call holds the texture only while it draws";
}

// One quad per texel, each sampling the centre of its texel, drawn with a game shader slot.
void drawTexelQuads(CGraRenderer& r, const std::shared_ptr<Dovk::Gra::CGraShaderWin>& shader, CGraTexWin* texture,
                    std::uint32_t count, std::uint32_t colour, std::vector<SVertexVCT>& quads) {
  quads.clear();
  for (std::uint32_t i = 0; i < count; ++i) {
    const float x = 10.0f + 30.0f * static_cast<float>(i);
    const float u = (static_cast<float>(i) + 0.5f) / static_cast<float>(count);
    for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, {20.0f, 0.0f}, {0.0f, 20.0f}, {20.0f, 20.0f}}) {
      quads.push_back({x + dx, 10.0f + dy, 0.0f, colour, u, 0.5f});
    }
  }
  const std::int32_t format = CGraShaderLibrary::s_singleton->formatId(Dovk::Framework::GraUtil::PROGRAM_TEXTURE_COLOR);
  for (std::uint32_t i = 0; i < count; ++i) {
    r.shaderForRenderVertex_ = shader;
    r.vertexFormat_ = format;
    CGraTexWin::assignRetainedHandle(r.textureUnits_[0], texture);
    Dovk::Core::getIdentityMatrix(r.world_);
    r.matricesChanged_ = true;
    r.renderVertex(0.0f, 0.0f, &quads[4 * i], sizeof(SVertexVCT), 4, Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_STRIP);
  }
}

TEST_F(GameDrawReadBack, GameShadersCutOutBelowATenthAndSumFaintlyDiscardingOnlyAlphaZero) {
  ASSERT_NE(manager().device(), nullptr);
  createGameShaders();
  for (std::int32_t slot = 0; slot < kGameShaderSlots; ++slot) {
    ASSERT_TRUE(g_gameShaders[slot]) << slot;
    const auto& want = Dovk::Gra::kBlendPresets[slot % kGameShaderPresets];
    EXPECT_EQ(std::memcmp(&g_gameShaders[slot]->blendDesc(), &want, sizeof want), 0) << "slot " << slot;
  }

  struct Case {
    std::uint32_t texel;
    Colour want;  // over a grey background
  };
  // Kind 0 with alpha blending: the texel at alpha 1 where its alpha is at least 0.1, whatever
  // the vertex colour (half-transparent magenta here).
  const Case cutOut[] = {
      {0x0CFF0000u, kGrey},   // alpha 0.047: discarded
      {0x1A00FF00u, kGreen},  // alpha 0.102: drawn opaque
      {0x800000FFu, kBlue},   // alpha 0.5: drawn opaque, not blended with the grey
      {0xFFFFFFFFu, kWhite},
  };
  // Kind 1, opaque: 0.0025 of the texel (white gives 0.63 of 255); only a sum of alpha exactly 0
  // is discarded, however faint the rest is.
  const Case faintSum[] = {
      {0x00FFFFFFu, kGrey},         // alpha 0: discarded
      {0xFFFFFFFFu, {1, 1, 1, 1}},  // white: the weights' sum of it
      {0x01000000u, {0, 0, 0, 0}},  // black of alpha 1/255: faint, still drawn
  };
  struct Kind {
    std::int32_t slot;
    const Case* cases;
    std::uint32_t count;
    const char* png;
  };
  const Kind kinds[] = {{1, cutOut, 4, "gameShaderCutOut.png"}, {6, faintSum, 3, "gameShaderFaintSum.png"}};
  std::vector<SVertexVCT> quads;
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.png);
    std::vector<std::uint32_t> texels;
    for (std::uint32_t i = 0; i < kind.count; ++i) texels.push_back(kind.cases[i].texel);
    CGraTexWin* texture = makeTexture(texels, kind.count, 1);
    ASSERT_NE(texture, nullptr);
    render(kind.png, 0xFF808080u, [&](CGraRenderer& r) {
      drawTexelQuads(r, g_gameShaders[kind.slot], texture, kind.count, 0x80FF00FFu, quads);
    });
    if (HasFatalFailure()) return;
    for (std::uint32_t i = 0; i < kind.count; ++i) {
      expectColour(20 + 30 * i, 20, kind.cases[i].want, "texel " + std::to_string(i));
    }
    renderer->reset();
  }
}

// Font 0 from a written font file, the icon sheet as texture 801 (cell 0 red, cell 1 green), the
// key "2" (cell 1) bound to "Circle", and font record 0 with spacing 2 and line gap 4. Cells are
// 32 x 32, so text at scale 1 has glyphs 16 wide and lines 16 high.
struct TextReadBack : GameDrawReadBack {
  TextReadBack() {
    Dovk::File::initialize(nullptr);
    tools::GameFont font;
    font.glyphs = {{"A", 32}, {"1", 16}, {"\xEF\xBC\x91", 32}, {"\xE3\x80\x80", 0}};
    EXPECT_TRUE(tools::writeGameFontFile(folder.path(), 0, font));
    loadFontFiles();
    EXPECT_TRUE(databasetest::runLoads());
    buildCharacterTable();
    setTextRenderer(renderer.get());

    std::vector<std::uint32_t> sheet(256 * 128);
    for (std::uint32_t y = 0; y < 128; ++y) {
      for (std::uint32_t x = 0; x < 256; ++x) sheet[y * 256 + x] = x < 128 ? kRedTexel : kGreenTexel;
    }
    CGraTexWin* icons = makeTexture(sheet, 256, 128);
    stcTextureData record{};
    record.id = 5;
    record.textureNumber = 801;
    g_dbTables.textureData = {record};
    CGraTexWin::retain(icons);
    getTextureManager().entry(5).texture = icons;
    g_keyBindings.keyboard[8] = {1, 0x03};
    g_controllerPresent = false;
    g_dbTables.fontData = {{0, 2, 4}};
  }
  ~TextReadBack() override {
    getTextureManager().releaseAll();
    releaseFontFiles();
    g_dbTables.clear();
    g_settings = stcSettings{};
    g_keyBindings = stcKeyBindings{};
    g_frameworkHooks.mapCameraPosition = nullptr;
    Dovk::File::terminate();
  }
  frameworktest::ScratchDirectory folder;
};

TEST_F(TextReadBack, ALineWithAButtonIconLeavesTheIconItsRoomInEachLanguage) {
  ASSERT_NE(manager().device(), nullptr);
  ASSERT_NE(g_fontSlots[0].draw, nullptr);
  struct Case {
    std::int16_t language;
    const char* text;
    const char* png;
    // Columns (at row 28) of: inside the first glyph, the gap after it, inside the icon, inside
    // the second glyph.
    std::uint32_t first, gap, icon, second;
  };
  const Case cases[] = {
      // "A" advances 34 x 0.5 = 17 by the table; the room (an ideographic space) 16 + spacing 2.
      {0,
       "A\xE2\x91\xA0"
       "A",
       "gameTextEnglish.png", 28, 36, 45, 63},
      // "1" becomes the full-width one, a whole cell wide: it fills column 32, which the narrow
      // ASCII glyph leaves empty; full-width characters advance 16 + 2.
      {1,
       "1\xE2\x91\xA0"
       "1",
       "gameTextJapanese.png", 32, 37, 46, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    g_languageId = c.language;
    render(c.png, 0xFF000000u, [&](CGraRenderer&) { textDraw({c.text}, 0, 20, 20, 0, 1.0f, 0xFFFFFFFFu, 3, 3, 0); });
    if (HasFatalFailure()) return;
    expectColour(c.first, 28, kWhite, "first glyph");
    expectColour(c.gap, 28, {0, 0, 0, 255}, "between the first glyph and the icon");
    expectColour(c.icon, 28, kGreen, "icon of the key bound to Circle");
    expectColour(c.second, 28, kWhite, "second glyph");
    expectColour(c.first, 37, {0, 0, 0, 255}, "below the line");
    renderer->reset();
  }
}

TEST_F(TextReadBack, AlignmentsPlaceTheBlockAroundTheAnchor) {
  ASSERT_NE(manager().device(), nullptr);
  g_languageId = 0;
  g_frameworkHooks.mapCameraPosition = [](float& x, float& y) {
    x = 100.0f;
    y = 50.0f;
  };
  struct Case {
    const char* what;
    float x, y;
    std::int32_t lines, horizontal, vertical, world;
    std::uint32_t left, top;  // of the first glyph
  };
  // "A": 17 wide by the table, glyphs 16 x 16, lines 16 + 4 apart.
  const Case cases[] = {
      {"first cell centred on the anchor", 160, 90, 1, 0, 0, 0, 152, 82},
      {"centred", 160, 90, 1, 1, 1, 0, 151, 82},
      {"ending at the anchor", 160, 90, 1, 2, 2, 0, 143, 66},
      {"two lines centred", 160, 90, 2, 1, 1, 0, 151, 72},
      {"two lines from the first line's centre", 160, 90, 2, 0, 0, 0, 152, 82},
      {"two lines ending half a line above", 160, 90, 2, 0, 2, 0, 152, 46},
      {"no shift", 160, 90, 1, 3, 3, 0, 160, 90},
      {"a world point against the camera", -60, -40, 1, 3, 3, 1, 160, 90},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> lines(static_cast<std::size_t>(c.lines), "A");
    render("gameTextAlign.png", 0xFF000000u, [&](CGraRenderer&) {
      textDraw(lines, 0, c.x, c.y, 0, 1.0f, 0xFFFFFFFFu, c.horizontal, c.vertical, c.world);
    });
    if (HasFatalFailure()) return;
    const Colour black = {0, 0, 0, 255};
    expectColour(c.left + 1, c.top + 1, kWhite, "top left of the first glyph");
    expectColour(c.left + 14, c.top + 14, kWhite, "bottom right of the first glyph");
    expectColour(c.left - 1, c.top + 8, black, "left of it");
    expectColour(c.left + 8, c.top - 1, black, "above it");
    expectColour(c.left + 8, c.top + 17, black, "below it");
    if (c.lines == 2) expectColour(c.left + 8, c.top + 21, kWhite, "the second line, 20 lower");
    renderer->reset();
  }
}

}  // namespace
}  // namespace Tavrin
