// The graphics module on OpenGL (offscreen driver): what is cleared and presented reads back.
#include <gtest/gtest.h>

#include "source/Gra/Renderer/GraRenderTarget.h"
#include "tests/source/Gra/GraFixture.h"

namespace {

using namespace platform::gfx;
using Dovk::Gra::Renderer::CGraRenderTarget;

// Fixture with direct access to the device of the started module. Tests call start() themselves,
// since the constructor does not, and manager().device() is dereferenced here without a check, so
// device() is valid only after that call.
struct GraOpenGl : gratest::GraFixture {
  GraOpenGl() : GraFixture(false) {}
  Device& device() { return *manager().device(); }
  // Reads a one by one rectangle at (x, y) and returns its bytes in red, green, blue, alpha order,
  // whatever the texture's own format. A failed read is recorded without stopping the test.
  std::vector<std::uint8_t> pixel(Texture2D* texture, std::uint32_t x, std::uint32_t y) {
    std::vector<std::uint8_t> rgba;
    EXPECT_EQ(device().readPixels(texture, x, y, 1, 1, rgba), kOk);
    return rgba;
  }
};

TEST_F(GraOpenGl, BackBufferClearedAndPresentedReadsBackItsColour) {
  start();
  ASSERT_NE(manager().device(), nullptr);
  ASSERT_TRUE(boxes.shown().empty());
  const float colour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  // Each channel is a multiple of 1/255, so the bytes can be compared exactly: 0.2 * 255 = 51, 0.4
  // * 255 = 102, 0.6 * 255 = 153.
  device().clearRenderTarget(manager().backBufferTarget_->colorView(), colour);
  manager().flip();
  Texture2D* backBuffer = manager().backBufferTarget_->colorView()->texture();
  EXPECT_EQ(backBuffer->desc().width, 320u);
  EXPECT_EQ(pixel(backBuffer, 0, 0), (std::vector<std::uint8_t>{51, 102, 153, 255}));
  // Column 319 is the last one of a 320 wide buffer, so the clear must have reached the far side
  // too.
  EXPECT_EQ(pixel(backBuffer, 319, 179), (std::vector<std::uint8_t>{51, 102, 153, 255}));
  EXPECT_FALSE(manager().deviceLost_);
}

TEST_F(GraOpenGl, RenderTargetsAreCreatedBoundClearedAndReadBack) {
  start();
  CGraRenderTarget colour;
  ASSERT_EQ(colour.createColorTarget(0, 960, 544, 0, 0), 0);
  EXPECT_EQ(colour.kind_, CGraRenderTarget::KIND_COLOR);
  EXPECT_EQ(colour.width_, 960);
  EXPECT_EQ(colour.height_, 544);
  EXPECT_EQ(colour.colorView()->texture()->desc().format, Format::B8G8R8A8_UNORM);
  CGraRenderTarget depth;
  ASSERT_EQ(depth.createDepthTarget(1, 960, 544, 0, 0), 0);
  EXPECT_EQ(depth.kind_, CGraRenderTarget::KIND_DEPTH);
  EXPECT_EQ(depth.depthTexture()->desc().format, Format::D16_UNORM);

  RenderTargetView* views[] = {colour.colorView()};
  device().setRenderTargets(1, views, depth.depthView());
  const float red[4] = {1, 0, 0, 1};
  device().clearRenderTarget(colour.colorView(), red);
  device().clearDepthStencil(depth.depthView(), kClearDepth, 1.0f, 0);
  // The surface is stored as B8G8R8A8, yet red is expected first: the read back reorders the
  // channels. (959, 543) is the last pixel of 960 by 544.
  EXPECT_EQ(pixel(colour.colorView()->texture(), 959, 543), (std::vector<std::uint8_t>{255, 0, 0, 255}));

  EXPECT_EQ(colour.releaseTargets(), 0);
  // A second release finds nothing to free and answers -1, so releasing twice is reported and not
  // fatal.
  EXPECT_EQ(colour.releaseTargets(), -1);
  EXPECT_EQ(colour.colorView(), nullptr);
  EXPECT_EQ(depth.releaseTargets(), 0);
  EXPECT_EQ(depth.depthView(), nullptr);
}

TEST_F(GraOpenGl, EveryColourSurfaceFormatMakesATarget) {
  start();
  for (std::int32_t format = 0; format < 8; ++format) {
    CGraRenderTarget target;
    EXPECT_EQ(target.createColorTarget(format, 16, 8, 0, 0), 0) << format;
    EXPECT_EQ(target.format_, format);
  }
  CGraRenderTarget bad;
  // Formats 0 to 7 are accepted above, so 8 is the first value out of range. It must give a
  // negative result, log the failed check and leave the target's kind at NONE.
  EXPECT_LT(bad.createColorTarget(8, 16, 8, 0, 0), 0);
  EXPECT_NE(capture.text().find("format<EColorSurfaceFormat::COLOR_SURFACE_MAX"), std::string::npos);
  EXPECT_EQ(bad.kind_, CGraRenderTarget::KIND_NONE);
}

}  // namespace
