// The rope's picture through OpenGL (offscreen driver), read back at chosen pixels: each segment
// is a strip of texture 1000 from one chain point to the next. The picture is also written to a
// PNG file in the working directory for a reviewer to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/TextureManager.h"
#include "game/gimmick/GimmickRope.h"
#include "platform/image/PngWriter.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/TextureFormat.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraUtil.h"
#include "tests/source/Gra/GraFixture.h"

namespace Tavrin {
namespace {

using Dovk::Framework::GraUtil::CGraOrthoCameraMgr;
using Dovk::Gra::CGraTexMgr;
using Dovk::Gra::CGraTexWin;
using Dovk::Gra::Renderer::CGraRenderer;

constexpr std::uint32_t kWidth = 320;  // the fixture's back buffer: a third of the logical screen
constexpr std::uint32_t kHeight = 180;

struct RopeReadBack : gratest::GraFixture {
  RopeReadBack() : GraFixture(false) {
    start();
    Dovk::Framework::GraUtil::initialize();
    renderer = std::make_unique<CGraRenderer>();
    // Texture 1000, the rope: red, 16 wide and 16 high (the rope's thickness).
    std::vector<std::uint32_t> texels(16 * 16, 0xFFFF0000u);
    CGraTexMgr::s_singleton->createTexture(texture, texels.data(), 16, 16, 16 * 16 * 4,
                                           Dovk::Gra::kTextureFormatBgra8888, 0, "rope", 0, false, 0, 0);
    stcTextureData record{};
    record.id = 7;
    record.textureNumber = kRopeTexture;
    g_dbTables.textureData = {record};
    CGraTexWin::retain(texture);
    getTextureManager().entry(7).texture = texture;
  }
  ~RopeReadBack() override {
    Dovk::Framework::GraUtil::g_graUtilRenderer = nullptr;
    renderer.reset();
    getTextureManager().releaseAll();
    g_dbTables.clear();
    CGraTexWin::release(texture);
    Dovk::Framework::GraUtil::terminate();
  }

  std::vector<int> pixel(std::uint32_t x, std::uint32_t y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 4;
    return {picture[at], picture[at + 1], picture[at + 2]};
  }

  template <class Draw>
  void render(const char* png, Draw draw) {
    CGraOrthoCameraMgr& cameras = *CGraOrthoCameraMgr::s_singleton;
    cameras.setOrtho(0, -480, 480, -272, 272, 0, 100);
    cameras.selectCamera(0);
    CGraRenderer& r = *renderer;
    r.reset();
    manager().bindDefaultTargets(&r);
    r.projection_ = cameras.currentCamera()->projection_;
    Dovk::Core::getIdentityMatrix(r.view_);
    r.matricesChanged_ = true;
    r.clearColor_ = 0xFF808080u;
    r.clearScene(true, true);
    r.beginScene();
    Dovk::Framework::GraUtil::g_graUtilRenderer = &r;
    draw();
    r.endScene();
    r.flushAndRender();
    ASSERT_EQ(manager().device()->readPixels(manager().backBufferTarget_->colorView()->texture(), 0, 0, kWidth, kHeight,
                                             picture),
              platform::gfx::kOk);
    std::string error;
    const std::filesystem::path file = std::filesystem::current_path() / png;
    EXPECT_TRUE(platform::writePngRgba(file.string(), kWidth, kHeight, picture, error)) << error;
  }

  std::unique_ptr<CGraRenderer> renderer;
  CGraTexWin* texture = nullptr;
  std::vector<std::uint8_t> picture;
};

TEST_F(RopeReadBack, EachSegmentRunsAlongTheChainFromOnePointToTheNext) {
  ASSERT_NE(manager().device(), nullptr);
  clsMapGimmick_Joint_Rope rope;
  rope.setPositionValue(clsVector3{0.0f, 0.0f, 10.0f, 1.0f});
  // World points; pictures stand at the negated point, so on screen the chain runs from the
  // middle 150 pixels right, then 150 pixels down.
  const float points[3][2] = {{0.0f, 30.0f}, {-150.0f, 30.0f}, {-150.0f, -120.0f}};
  for (const auto& p : points) {
    stcRopeNode node;
    node.position = b2Vec2(p[0], p[1]);
    rope.nodes.push_back(node);
  }
  render("ropeSegments.png", [&] { rope.draw(); });
  if (HasFatalFailure()) return;
  // Logical (x, y) lands at (160 + x / 3, 90 + y / 3); the strip lies 3 pixels to one side of the
  // line and 13 to the other.
  struct Probe {
    const char* what;
    std::uint32_t x, y;
    bool rope;
  };
  const Probe probes[] = {
      {"middle of the first segment", 185, 82, true},
      {"near its end", 205, 82, true},
      {"middle of the second segment", 207, 105, true},
      {"above the first segment", 185, 70, false},
      {"where a segment laid across the chain would be", 160, 75, false},
      {"inside the bend", 190, 120, false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const std::vector<int> got = pixel(p.x, p.y);
    const std::vector<int> want = p.rope ? std::vector<int>{255, 0, 0} : std::vector<int>{128, 128, 128};
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 3) << "channel " << c;
  }
}

}  // namespace
}  // namespace Tavrin
