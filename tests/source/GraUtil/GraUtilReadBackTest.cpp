// A 2D scene drawn through OpenGL (offscreen driver) with the 2D utilities and the bitmap font,
// read back at chosen points; the picture is also written to "graUtilScene.png" in the working
// directory for a reviewer to look at.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/image/PngWriter.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/TextureFormat.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraShaderLibrary.h"
#include "source/GraUtil/GraUtil.h"
#include "source/GraUtil/font/MojiFont.h"
#include "source/GraUtil/font/MojiFontDraw.h"
#include "tests/source/Gra/GraFixture.h"
#include "tools/lib/MojiFontWriter.h"
#include "tools/lib/TgaWriter.h"

namespace {

using namespace Dovk::Framework::GraUtil;
using Dovk::Gra::CGraTexMgr;
using Dovk::Gra::CGraTexWin;

constexpr std::uint32_t kRed = 0xFF0000FFu;  // red in the lowest byte
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
constexpr std::uint32_t kYellow = 0xFF00FFFFu;

struct SceneReadBack : gratest::GraFixture {
  SceneReadBack() : GraFixture(false) {
    start();
    initialize();
    renderer = std::make_unique<Dovk::Gra::Renderer::CGraRenderer>();
  }
  ~SceneReadBack() override {
    g_graUtilRenderer = nullptr;
    renderer.reset();
    terminate();
  }
  std::vector<int> pixel(std::uint32_t x, std::uint32_t y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * 320 + x) * 4;
    return {picture[at], picture[at + 1], picture[at + 2], picture[at + 3]};
  }
  void expectColour(std::uint32_t x, std::uint32_t y, const std::vector<int>& want, const char* what) const {
    const std::vector<int> got = pixel(x, y);
    for (int c = 0; c < 4; ++c) EXPECT_LE(std::abs(got[c] - want[c]), 2) << what << " at " << x << "," << y;
  }

  // Clears to black, records what draw() records in one scene, flushes and reads the picture.
  template <class Draw>
  void render(Draw draw) {
    CGraOrthoCameraMgr::s_singleton->setOrtho(0, 0, 320, 0, 180, -100, 100);
    CGraOrthoCameraMgr::s_singleton->selectCamera(0);
    Dovk::Gra::Renderer::CGraRenderer& r = *renderer;
    r.reset();
    manager().bindDefaultTargets(&r);
    r.projection_ = CGraOrthoCameraMgr::s_singleton->currentCamera()->projection_;
    r.matricesChanged_ = true;
    r.clearColor_ = 0xFF000000u;
    r.clearScene(true, true);
    r.renderState_.setDepthFunction(7);
    r.beginScene();
    g_graUtilRenderer = &r;
    draw(r);
    r.endScene();
    r.flushAndRender();
    ASSERT_EQ(
        manager().device()->readPixels(manager().backBufferTarget_->colorView()->texture(), 0, 0, 320, 180, picture),
        platform::gfx::kOk);
  }

  std::unique_ptr<Dovk::Gra::Renderer::CGraRenderer> renderer;
  std::vector<std::uint8_t> picture;
};

TEST_F(SceneReadBack, BoxSpritesLineAndTextLandWhereTheLayoutPutsThem) {
  ASSERT_NE(manager().device(), nullptr);
  // The sprite texture: two texels, green then blue (B, G, R, A bytes).
  std::vector<std::uint32_t> texels = {0xFF00FF00u, 0xFF0000FFu};
  CGraTexWin* sprite = nullptr;
  CGraTexMgr::s_singleton->createTexture(sprite, texels.data(), 2, 1, 8, Dovk::Gra::kTextureFormatBgra8888, 0, "sprite",
                                         0, false, 0, 0);
  ASSERT_NE(sprite, nullptr);

  // A font whose cell 1 (the glyph A) is opaque and everything else transparent.
  tools::MojiFontFile fontFile;
  fontFile.imageWidth = 64;
  fontFile.imageHeight = 32;
  fontFile.cellWidth = 8;
  fontFile.cellHeight = 16;
  fontFile.glyphs = {{0, ' ', 0, 3}, {1, 'A', 1, 5}};
  tools::TgaImage image;
  image.width = 64;
  image.height = 32;
  image.rows.assign(64 * 32 * 4, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 8; x < 16; ++x) image.rows[static_cast<std::size_t>(y * 64 + x) * 4 + 3] = 0xFF;
  }
  fontFile.image = tools::writeTga(image);
  const auto fontBytes = tools::writeMojiFont(fontFile);
  CMojiFont font;
  ASSERT_TRUE(font.setFontData(fontBytes.data(), fontBytes.size()));
  CMojiFontDraw fixed(&font);
  CMojiFontDraw proportional(&font);
  proportional.proportional_ = 1;
  fixed.renderer_ = proportional.renderer_ = renderer.get();

  render([&](Dovk::Gra::Renderer::CGraRenderer&) {
    drawBox(10, 10, 0, 40, 20, kRed, 0);
    // Mirrored: the same rectangle with the texels exchanged, blue left and green right.
    drawSprite(sprite, 60, 10, 0, -40, 20, 0, 0, 1, 1, nullptr, 0);
    // A quarter turn about the centre (140, 20): the left texel (green) ends up on top.
    drawSpriteRot(sprite, 120, 10, 0, 40, 20, 0, 0, 1, 1, std::numbers::pi_v<float> / 2.0f, 0, 0, nullptr, 0);
    drawLine(0.5f, 100.5f, 0, 319.5f, 100.5f, kWhite, 0);
    fixed.draw(200, 120, 0, kYellow, "AA");
    proportional.draw(200, 150, 0, kYellow, "AA");
  });
  if (HasFatalFailure()) return;
  std::string error;
  EXPECT_TRUE(platform::writePngRgba("graUtilScene.png", 320, 180, picture, error)) << error;

  expectColour(30, 20, {255, 0, 0, 255}, "box");
  expectColour(52, 20, {0, 0, 0, 255}, "right of the box");
  expectColour(70, 20, {0, 0, 255, 255}, "mirrored sprite, left half");
  expectColour(90, 20, {0, 255, 0, 255}, "mirrored sprite, right half");
  expectColour(140, 10, {0, 255, 0, 255}, "turned sprite, top half");
  expectColour(140, 30, {0, 0, 255, 255}, "turned sprite, bottom half");
  expectColour(125, 20, {0, 0, 0, 255}, "turned sprite no longer reaches its old left end");
  expectColour(145, 38, {0, 0, 255, 255}, "turned sprite reaches below its old bottom");
  expectColour(50, 100, {255, 255, 255, 255}, "line");
  expectColour(50, 102, {0, 0, 0, 255}, "below the line");
  // Fixed: cells 8 wide, one-byte characters advance half a cell: glyphs at 200 and 204.
  expectColour(202, 128, {255, 255, 0, 255}, "fixed text, first glyph");
  expectColour(211, 128, {255, 255, 0, 255}, "fixed text, second glyph");
  expectColour(213, 128, {0, 0, 0, 255}, "after the fixed text");
  // Proportional: 6 pixels a glyph and one between: glyphs at 200 to 206 and 207 to 213.
  expectColour(203, 158, {255, 255, 0, 255}, "proportional text, first glyph");
  expectColour(209, 158, {255, 255, 0, 255}, "proportional text, second glyph");
  expectColour(214, 158, {0, 0, 0, 255}, "after the proportional text");

  renderer->reset();
  CGraTexWin::release(sprite);
}

// The neutral-grey tint of a texture: texture x 2 min(c, 0.5) + 2 max(c - 0.5, 0). Grey 0.5 keeps
// the texel, less darkens it, more lifts it towards white (black included); the cut variant is the
// same where the alpha is not 0.
TEST_F(SceneReadBack, TextureTintKeepsTheTexelAtHalfGreyAndLiftsItTowardsWhiteAbove) {
  ASSERT_NE(manager().device(), nullptr);
  struct Case {
    std::uint8_t texel;   // grey level of the texel
    std::uint8_t colour;  // grey level of the vertex colour
    int want;             // grey level drawn
  };
  const Case cases[] = {
      {64, 0x80, 64},    // 0.5: unchanged
      {128, 0x40, 64},   // 0.25: half as bright
      {64, 0xFF, 255},   // 1: 0.25 + 1, white
      {0, 0xC0, 129},    // 0.75 lifts black to 0.5
      {128, 0xC0, 255},  // 0.5 + 0.5
  };
  constexpr std::uint32_t kCases = std::size(cases);
  std::vector<std::uint32_t> texels;
  for (const Case& c : cases) texels.push_back(0xFF000000u | c.texel * 0x010101u);
  CGraTexWin* texture = nullptr;
  CGraTexMgr::s_singleton->createTexture(texture, texels.data(), kCases, 1, kCases * 4,
                                         Dovk::Gra::kTextureFormatBgra8888, 0, "tint", 0, false, 0, 0);
  ASSERT_NE(texture, nullptr);

  for (const std::int32_t program : {PROGRAM_TEXTURE_TINT, PROGRAM_TEXTURE_TINT_CUT}) {
    SCOPED_TRACE(program);
    std::vector<SVertexVCT> quads;
    for (std::uint32_t i = 0; i < kCases; ++i) {
      const float x = 10.0f + 30.0f * static_cast<float>(i);
      const std::uint32_t colour = 0xFF000000u | cases[i].colour * 0x010101u;
      const float u = (static_cast<float>(i) + 0.5f) / kCases;
      for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, {20.0f, 0.0f}, {0.0f, 20.0f}, {20.0f, 20.0f}}) {
        quads.push_back({x + dx, 10.0f + dy, 0.0f, colour, u, 0.5f});
      }
    }
    render([&](Dovk::Gra::Renderer::CGraRenderer& r) {
      const CGraShaderLibrary& library = *CGraShaderLibrary::s_singleton;
      for (std::uint32_t i = 0; i < kCases; ++i) {
        r.shaderForRenderVertex_ = library.shader(program, 0);
        r.vertexFormat_ = library.formatId(program);
        CGraTexWin::assignRetainedHandle(r.textureUnits_[0], texture);
        r.renderVertex(0.0f, 0.0f, &quads[4 * i], sizeof(SVertexVCT), 4, Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_STRIP);
      }
    });
    for (std::uint32_t i = 0; i < kCases; ++i) {
      const int g = cases[i].want;
      expectColour(20 + 30 * i, 20, {g, g, g, 255}, "tinted texel");
    }
    renderer->reset();
  }
  CGraTexWin::release(texture);
}

}  // namespace
