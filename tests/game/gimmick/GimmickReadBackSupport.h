#pragma once
// Pictures of the gimmicks' textured quads through OpenGL (offscreen driver), read back at chosen
// pixels: a red square texture registered as one game texture number, the logical screen mapped
// onto a back buffer a third of its size. Each picture is also written to a PNG file in the
// working directory for a reviewer to look at.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/TextureManager.h"
#include "platform/image/PngWriter.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/TextureFormat.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraUtil.h"
#include "tests/source/Gra/GraFixture.h"

namespace Tavrin::gimmicktest {

constexpr std::uint32_t kReadBackWidth = 320;  // the fixture's back buffer: a third of the logical screen
constexpr std::uint32_t kReadBackHeight = 180;

// Logical (x, y) lands at pixel (160 + x / 3, 90 + y / 3).
struct QuadReadBack : gratest::GraFixture {
  // A red texture of size x size under texture number `number` (texture record 7).
  QuadReadBack(int number, std::uint32_t size) : GraFixture(false) {
    start();
    Dovk::Framework::GraUtil::initialize();
    renderer = std::make_unique<Dovk::Gra::Renderer::CGraRenderer>();
    std::vector<std::uint32_t> texels(static_cast<std::size_t>(size) * size, 0xFFFF0000u);
    Dovk::Gra::CGraTexMgr::s_singleton->createTexture(texture, texels.data(), size, size, size * size * 4,
                                                      Dovk::Gra::kTextureFormatBgra8888, 0, "quad", 0, false, 0, 0);
    stcTextureData record{};
    record.id = 7;
    record.textureNumber = number;
    g_dbTables.textureData = {record};
    Dovk::Gra::CGraTexWin::retain(texture);
    getTextureManager().entry(7).texture = texture;
  }
  ~QuadReadBack() override {
    Dovk::Framework::GraUtil::g_graUtilRenderer = nullptr;
    renderer.reset();
    getTextureManager().releaseAll();
    g_dbTables.clear();
    Dovk::Gra::CGraTexWin::release(texture);
    Dovk::Framework::GraUtil::terminate();
  }

  std::vector<int> pixel(std::uint32_t x, std::uint32_t y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * kReadBackWidth + x) * 4;
    return {picture[at], picture[at + 1], picture[at + 2]};
  }

  template <class Draw>
  void render(const char* png, Draw draw) {
    Dovk::Framework::GraUtil::CGraOrthoCameraMgr& cameras = *Dovk::Framework::GraUtil::CGraOrthoCameraMgr::s_singleton;
    cameras.setOrtho(0, -480, 480, -272, 272, 0, 100);
    cameras.selectCamera(0);
    Dovk::Gra::Renderer::CGraRenderer& r = *renderer;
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
    ASSERT_EQ(manager().device()->readPixels(manager().backBufferTarget_->colorView()->texture(), 0, 0, kReadBackWidth,
                                             kReadBackHeight, picture),
              platform::gfx::kOk);
    std::string error;
    const std::filesystem::path file = std::filesystem::current_path() / png;
    EXPECT_TRUE(platform::writePngRgba(file.string(), kReadBackWidth, kReadBackHeight, picture, error)) << error;
  }

  std::unique_ptr<Dovk::Gra::Renderer::CGraRenderer> renderer;
  Dovk::Gra::CGraTexWin* texture = nullptr;
  std::vector<std::uint8_t> picture;
};

}  // namespace Tavrin::gimmicktest
