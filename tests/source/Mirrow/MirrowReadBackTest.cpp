// A two-layer animation with a stencil mask drawn through OpenGL (offscreen driver) and read
// back: the mask layer writes only the stencil, the fill layer shows only where the mask is. The
// picture is also written to "mirrowStencil.png" for a reviewer to look at. And the bright
// program's colour filling targets of several formats, as the flush may make it a clear.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <memory>
#include <vector>

#include "platform/image/PngWriter.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/TextureFormat.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraUtil.h"
#include "source/Mirrow/GraAnmShader.h"
#include "tests/source/Gra/TestShaders.h"
#include "tests/source/Mirrow/MirrowFixture.h"

namespace {

using namespace mirrowtest;
using Dovk::Framework::GraUtil::CGraOrthoCameraMgr;

// Resource 0: the set; resource 1: a white 2 x 2 texture. "mask" (priority 0) covers
// (100, 50)-(140, 90) and writes stencil 1 without colour; "fill" (priority 1) is a red quad over
// (80, 40)-(200, 120) that passes only where the stencil equals 1.
tools::Bytes stencilBank() {
  tools::MrwBank bank;
  tools::MrwPart mask;
  mask.tag = "mask";
  mask.sibling = 1;
  tools::MrwKey m = quadKey(0, 100, 50, 2, 2);
  m.resource = 1;
  m.scaleX = m.scaleY = 2000;  // 2 texels drawn 40 pixels wide
  m.stencilWrite = 2;
  m.stencilRef = 1;
  mask.keys = {m};
  tools::MrwPart fill;
  fill.tag = "fill";
  tools::MrwKey f = quadKey(0, 80, 40, 2, 2);
  f.resource = 1;
  f.scaleX = 6000;
  f.scaleY = 4000;
  f.priority = 1;
  f.stencilFunc = 1;  // equal
  f.stencilRef = 1;
  f.colourAll(0xFF0000FFu);
  fill.keys = {f};
  bank.add(oneSequenceSet("masked", {mask, fill}, {{0, 0}, {9, 8}}));
  tools::MrwTexture white;
  white.name = "white";
  white.width = white.height = 2;
  white.data.assign(16, 255);
  bank.addTexture(white);
  return tools::writeMrw(bank);
}

struct MirrowFixtureOnOpenGl : MirrowFixture {
  MirrowFixtureOnOpenGl() : MirrowFixture(false) {}
};

struct AnmReadBack : MirrowFixture {
  AnmReadBack() : MirrowFixture(false) {
    Dovk::Framework::GraUtil::initialize();
    renderer = std::make_unique<Dovk::Gra::Renderer::CGraRenderer>();
  }
  ~AnmReadBack() override {
    mgr().renderer_ = nullptr;
    renderer.reset();
    Dovk::Framework::GraUtil::terminate();
  }
  std::vector<int> pixel(std::uint32_t x, std::uint32_t y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * 320 + x) * 4;
    return {picture[at], picture[at + 1], picture[at + 2], picture[at + 3]};
  }
  void expectColour(std::uint32_t x, std::uint32_t y, const std::vector<int>& want, const char* what) const {
    const std::vector<int> got = pixel(x, y);
    for (int c = 0; c < 4; ++c) EXPECT_LE(std::abs(got[c] - want[c]), 2) << what << " at " << x << "," << y;
  }
  // One frame: the workers' phases, then the manager's draw in one scene, flushed and read back.
  void render() {
    frame();
    CGraOrthoCameraMgr::s_singleton->setOrtho(0, 0, 320, 0, 180, -100, 100);
    CGraOrthoCameraMgr::s_singleton->selectCamera(0);
    Dovk::Gra::Renderer::CGraRenderer& r = *renderer;
    r.reset();
    manager().bindDefaultTargets(&r);
    r.projection_ = CGraOrthoCameraMgr::s_singleton->currentCamera()->projection_;
    r.matricesChanged_ = true;
    r.clearColor_ = 0xFF000000u;
    r.clearStencil_ = 0;
    r.clearScene(true, true);
    r.renderState_.setDepthFunction(7);
    r.beginScene();
    mgr().renderer_ = &r;
    mgr().draw(-1);
    r.endScene();
    r.flushAndRender();
    ASSERT_EQ(
        manager().device()->readPixels(manager().backBufferTarget_->colorView()->texture(), 0, 0, 320, 180, picture),
        platform::gfx::kOk);
  }

  std::unique_ptr<Dovk::Gra::Renderer::CGraRenderer> renderer;
  std::vector<std::uint8_t> picture;
};

TEST_F(AnmReadBack, FillShowsOnlyInsideTheStencilMask) {
  ASSERT_NE(manager().device(), nullptr);
  ASSERT_TRUE(load(1, stencilBank()));
  CGraAnmPlayerRef p = player(1, "masked", 1);
  p->filterDefault_ = 0;
  render();
  if (HasFatalFailure()) return;
  std::string error;
  EXPECT_TRUE(platform::writePngRgba("mirrowStencil.png", 320, 180, picture, error)) << error;
  expectColour(120, 70, {255, 0, 0, 255}, "fill inside the mask");
  expectColour(102, 52, {255, 0, 0, 255}, "fill at the mask's corner");
  expectColour(90, 45, {0, 0, 0, 255}, "fill outside the mask");
  expectColour(170, 100, {0, 0, 0, 255}, "fill outside the mask");
  expectColour(60, 20, {0, 0, 0, 255}, "background");

  // Without the fill the mask itself leaves no colour; without the mask the fill shows whole.
  p->layerHidden_[Dovk::Mirrow::makeTag("fill", 4)] = 1;
  render();
  expectColour(120, 70, {0, 0, 0, 255}, "mask alone");
  p->layerHidden_.clear();
  p->layerHidden_[Dovk::Mirrow::makeTag("mask", 4)] = 1;
  render();
  expectColour(120, 70, {0, 0, 0, 255}, "no mask: the stencil stays 0, equal 1 fails everywhere");
  p->layerHidden_.clear();
  render();
  expectColour(120, 70, {255, 0, 0, 255}, "mask again");
}

// The bright program's quad of a white texture over the whole target writes twice its vertex
// colour: more than 1 where the colour is above one half. A first draw of one colour that fills the
// viewport may go as a clear of the target, but only where the target holds the draw's colour as
// the clear's (within 0 to 1): on a float target the draw's 1.6 stays 1.6. A multiplying quad of
// about one half over it then brings every value within the bytes read back. Each frame is drawn
// twice, with the fill first in its scene and after a small draw (which keeps it a draw), and the
// pictures are compared (the drawn one first: a draw with the texture makes the vertex layout that
// the flush's untextured twin then draws with).
TEST_F(MirrowFixtureOnOpenGl, ABrightFillOfAFloatTargetKeepsWhatItsShaderWrites) {
  using Dovk::Gra::Renderer::CGraRenderer;
  using Dovk::Gra::Renderer::CGraRenderTarget;
  using Dovk::Mirrow::MIRROW_SHADER_BRIGHT;
  using Dovk::Mirrow::MIRROW_SHADER_NORMAL;
  using Dovk::Mirrow::MIRROW_SHADER_UNTEXTURED;
  using gratest::packRgba;
  ASSERT_NE(manager().device(), nullptr);
  const Dovk::Mirrow::CMirrowShaderSet& shaders = *mgr().shaders();
  const auto bright = shaders.shader(MIRROW_SHADER_BRIGHT, 1);  // alpha blending
  const auto multiply = shaders.shader(MIRROW_SHADER_NORMAL, 4);
  ASSERT_TRUE(bright && multiply);
  Dovk::Gra::CGraTexWin* white = nullptr;
  std::vector<std::uint32_t> texels(4, 0xFFFFFFFFu);
  Dovk::Gra::CGraTexMgr::s_singleton->createTexture(white, texels.data(), 2, 2, 16, Dovk::Gra::kTextureFormatBgra8888,
                                                    0, "white", 0, false, 0, 0);
  ASSERT_NE(white, nullptr);
  CGraRenderer renderer;
  gratest::usePixelProjection(renderer, 320.0f, 180.0f);
  std::deque<std::vector<gratest::VctVertex>> vertices;
  const auto quad = [&](const std::shared_ptr<Dovk::Gra::CGraShaderWin>& shader, float x, float y, float w, float h,
                        std::uint32_t colour) {
    renderer.shaderForRenderVertex_ = shader;
    renderer.vertexFormat_ = shaders.formatId();
    Dovk::Gra::CGraTexWin::assignRetainedHandle(renderer.textureUnits_[0], white);
    auto& v = vertices.emplace_back(std::vector<gratest::VctVertex>{{x, y, 0.5f, colour, 0, 0},
                                                                    {x + w, y, 0.5f, colour, 1, 0},
                                                                    {x, y + h, 0.5f, colour, 0, 1},
                                                                    {x + w, y + h, 0.5f, colour, 1, 1}});
    renderer.renderVertex(0.0f, 0.0f, v.data(), sizeof(gratest::VctVertex), 4,
                          Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_STRIP);
  };
  const auto frame = [&](CGraRenderTarget& target, bool drawnBefore) {
    renderer.reset();
    renderer.setViewport(0, 0, 320, 180);
    renderer.setColorRenderTarget(&target, 0);
    renderer.setDepthRenderTarget(manager().depthTarget_);
    renderer.clearColor_ = packRgba(0, 0, 0, 255);
    renderer.clearScene(true, true);
    renderer.beginScene();
    renderer.renderState_.setDepthFunction(7);
    renderer.renderState_.setDepthWrite(0);
    if (drawnBefore) quad(bright, 0, 0, 4, 4, packRgba(10, 20, 30, 255));
    quad(bright, -10, -10, 340, 200, packRgba(204, 153, 102, 255));  // writes 1.6, 1.2, 0.8
    quad(multiply, 0, 0, 320, 180, packRgba(128, 128, 128, 255));
    renderer.endScene();
    renderer.flushAndRender();
    vertices.clear();
    std::vector<std::uint8_t> picture;
    EXPECT_EQ(manager().device()->readPixels(target.colorView()->texture(), 0, 0, 320, 180, picture),
              platform::gfx::kOk);
    return picture;
  };
  struct Case {
    std::int32_t format;  // Dovk::Gra::Renderer::EColorSurfaceFormat
    std::vector<int> centre;
  };
  // What the draw writes times 128/255: 1.6 x 0.502 = 0.803 (205) where the target keeps 1.6, 0.502
  // (128) where it holds 1; the channels a format lacks read back as 0 (alpha as 1). The 11- and
  // 10-bit floats hold 6 and 5 bits of mantissa: 1.6 as 1.59375.
  const Case cases[] = {
      {0, {128, 128, 102, 255}},  // B8G8R8A8_UNORM
      {1, {128, 128, 0, 255}},    // R8G8_UNORM
      {3, {205, 0, 0, 255}},      // R32_FLOAT
      {5, {205, 154, 0, 255}},    // R16G16_FLOAT
      {6, {205, 154, 102, 255}},  // R11G11B10_FLOAT
      {7, {205, 154, 102, 255}},  // R16G16B16A16_FLOAT
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    CGraRenderTarget target;
    ASSERT_EQ(target.createColorTarget(c.format, 320, 180, 0, 0), 0);
    const std::vector<std::uint8_t> drawn = frame(target, true);
    const std::vector<std::uint8_t> first = frame(target, false);
    ASSERT_EQ(first.size(), std::size_t{320} * 180 * 4);
    EXPECT_TRUE(first == drawn) << "the pictures differ";
    const std::size_t at = (std::size_t{90} * 320 + 160) * 4;
    const std::vector<int> centre(first.begin() + static_cast<std::ptrdiff_t>(at),
                                  first.begin() + static_cast<std::ptrdiff_t>(at) + 4);
    for (int channel = 0; channel < 4; ++channel) {
      EXPECT_LE(std::abs(centre[channel] - c.centre[channel]), 4) << "channel " << channel << ": " << centre[channel];
    }
  }
  Dovk::Gra::CGraTexWin::release(white);
}

}  // namespace
