// A two-layer animation with a stencil mask drawn through OpenGL (offscreen driver) and read
// back: the mask layer writes only the stencil, the fill layer shows only where the mask is. The
// picture is also written to "mirrowStencil.png" for a reviewer to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/image/PngWriter.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraUtil.h"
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

}  // namespace
