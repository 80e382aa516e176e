// Particle pictures through OpenGL (offscreen driver), read back at chosen pixels: the slime's
// particles drawn into its own render target and laid over the scene with the alpha cut-out
// shader, and an emitter's sprites. The pictures are also written to PNG files in the working
// directory for a reviewer to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/GameShaders.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/TextureManager.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/particle/ParticleEmitter.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/Slime.h"
#include "platform/gfx/RecordingDevice.h"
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

struct ParticleReadBack : gratest::GraFixture {
  // With recording, the draws are recorded instead of drawn (the pictures stay grey).
  explicit ParticleReadBack(bool recording = false)
      : GraFixture(recording), pictureFolder(std::filesystem::current_path()) {
    start();
    Dovk::Framework::GraUtil::initialize();
    createGameShaders();
    renderer = std::make_unique<CGraRenderer>();
    // Texture 300, the particle sprite: plain white.
    std::vector<std::uint32_t> texels(16 * 16, 0xFFFFFFFFu);
    CGraTexMgr::s_singleton->createTexture(particle, texels.data(), 16, 16, 16 * 16 * 4,
                                           Dovk::Gra::kTextureFormatBgra8888, 0, "particle", 0, false, 0, 0);
    stcTextureData record{};
    record.id = 7;
    record.textureNumber = 300;
    g_dbTables.textureData = {record};
    CGraTexWin::retain(particle);
    getTextureManager().entry(7).texture = particle;
    savedHooks = g_frameworkHooks;  // a camera's reset fills them
    map.createLayers(0);
    slimes.map = &map;
    // A window letterboxed unlike the logical screen: the slime's own target keeps its whole
    // size all the same.
    clsScreenInfo& screen = getScreenInfo();
    savedView = {screen.viewX.load(), screen.viewY.load(), screen.viewWidth.load(), screen.viewHeight.load()};
    screen.viewX = 40;
    screen.viewY = 0;
    screen.viewWidth = 1920;
    screen.viewHeight = 1088;
  }
  ~ParticleReadBack() override {
    clsScreenInfo& screen = getScreenInfo();
    screen.viewX = savedView[0];
    screen.viewY = savedView[1];
    screen.viewWidth = savedView[2];
    screen.viewHeight = savedView[3];
    slimes.clear();
    map.release();
    Dovk::Framework::GraUtil::g_graUtilRenderer = nullptr;
    renderer.reset();
    getTextureManager().releaseAll();
    g_dbTables.clear();
    g_frameworkHooks = savedHooks;
    CGraTexWin::release(particle);
    releaseGameShaders();
    Dovk::Framework::GraUtil::terminate();
  }

  std::vector<int> pixel(std::uint32_t x, std::uint32_t y) const {
    const std::size_t at = (static_cast<std::size_t>(y) * kWidth + x) * 4;
    return {picture[at], picture[at + 1], picture[at + 2], picture[at + 3]};
  }

  // One frame's 3D pass with the map camera's zoom 1 at the origin: the slimes' pictures (and
  // what draw adds) over a grey scene.
  // Without a map camera orthographic camera 0 is set as a camera at zoom 1 would set it;
  // otherwise the map camera has set it.
  template <class Draw>
  void render(const char* png, Draw draw, bool setCamera = true) {
    CGraOrthoCameraMgr& cameras = *CGraOrthoCameraMgr::s_singleton;
    if (setCamera) cameras.setOrtho(0, -480, 480, -272, 272, 0, 100);
    cameras.selectCamera(0);
    CGraRenderer& r = *renderer;
    r.reset();
    manager().bindDefaultTargets(&r);
    r.projection_ = cameras.currentCamera()->projection_;
    Dovk::Core::getIdentityMatrix(r.view_);
    r.matricesChanged_ = true;
    r.clearColor_ = 0xFF808080u;
    r.clearScene(true, true);
    r.renderState_.setDepthFunction(7);
    r.beginScene();
    Dovk::Framework::GraUtil::g_graUtilRenderer = &r;
    for (clsSlime* slime : slimes.slimes()) slime->syncColorFromParticles();
    draw();
    r.endScene();
    r.flushAndRender();
    ASSERT_EQ(manager().device()->readPixels(manager().backBufferTarget_->colorView()->texture(), 0, 0, kWidth, kHeight,
                                             picture),
              platform::gfx::kOk);
    std::string error;
    EXPECT_TRUE(platform::writePngRgba((pictureFolder / png).string(), kWidth, kHeight, picture, error)) << error;
  }

  std::filesystem::path pictureFolder;
  std::unique_ptr<CGraRenderer> renderer;
  CGraTexWin* particle = nullptr;
  std::vector<std::uint8_t> picture;
  std::array<int, 4> savedView{};
  stcFrameworkHooks savedHooks;
  clsMap map;
  clsSlimeManager slimes;
};

TEST_F(ParticleReadBack, SlimeAppearsAsOneBlobWhereItsParticlesAre) {
  ASSERT_NE(manager().device(), nullptr);
  // A red slime 100 pixels up and 300 to the right (screen x and y are the negated world ones),
  // a white one 300 to the left; the camera looks at (0, 0).
  const int red = slimes.createSlime(stcSlimeDef{0, clsVector3{-300.0f, 100.0f, 0.0f, 1.0f}, 4, 2});
  slimes.createSlime(stcSlimeDef{0, clsVector3{300.0f, 0.0f, 0.0f, 1.0f}, 4, 4});
  clsSlime* slime = slimes.findSlime(red);
  ASSERT_NE(slime, nullptr);
  ASSERT_NE(slime->targetTexture(), nullptr) << "the render target became a texture";
  render("slimeBlobs.png", [] {});
  if (HasFatalFailure()) return;
  // Logical (x, y) lands at (160 + x / 3, 90 + y / 3).
  struct Probe {
    const char* what;
    std::uint32_t x, y;
    bool red, drawn;
  };
  const Probe probes[] = {
      {"red slime's centre", 260, 57, true, true},
      {"inside the red slime's edge", 260 - 25, 57, true, true},
      {"the black slime (colour 4)", 60, 90, false, true},
      {"between the slimes", 160, 90, false, false},
      {"where a flipped picture would put the red slime", 260, 123, false, false},
      {"far corner", 5, 5, false, false},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const std::vector<int> got = pixel(p.x, p.y);
    const std::vector<int> want = p.red     ? std::vector<int>{255, 0, 0}
                                  : p.drawn ? std::vector<int>{0, 0, 0}
                                            : std::vector<int>{128, 128, 128};
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], 3) << "channel " << c;
  }
  // The pictures follow the live camera: its view position and, by its distance, its zoom.
  struct View {
    const char* png;
    clsVector3 position;
    std::uint32_t redX, redY;  // inside the red slime
    std::uint32_t emptyX, emptyY;
  };
  const View views[] = {
      {"slimeBlobsCamera.png", {-300.0f, 0.0f, -50.0f, 1.0f}, 160, 57, 260, 57},
      // Twice as far: half the size, (300, -100) from the view lands at (210, 73).
      {"slimeBlobsZoomed.png", {0.0f, 0.0f, -100.0f, 1.0f}, 210, 73, 260, 57},
  };
  for (const View& v : views) {
    SCOPED_TRACE(v.png);
    clsMapCamera camera;
    camera.reset(&map);
    camera.setPosition(v.position, false);
    ASSERT_EQ(g_mapCamera, &camera);
    render(
        v.png, [] {}, false);
    if (HasFatalFailure()) return;
    EXPECT_NEAR(pixel(v.redX, v.redY)[0], 255, 3) << "the red slime";
    EXPECT_NEAR(pixel(v.redX, v.redY)[1], 0, 3);
    EXPECT_NEAR(pixel(v.emptyX, v.emptyY)[1], 128, 3);
    // Its edge: the slime (radius 0.98 m + the sprites' reach) spans about 125 pixels at zoom 1.
    const float zoom = 50.0f / -v.position.z;
    const auto beyond = static_cast<std::uint32_t>(static_cast<float>(v.redX) + 150.0f * zoom / 3.0f);
    const auto inside = static_cast<std::uint32_t>(static_cast<float>(v.redX) + 90.0f * zoom / 3.0f);
    EXPECT_NEAR(pixel(beyond, v.redY)[1], 128, 3) << "beyond the edge";
    EXPECT_NEAR(pixel(inside, v.redY)[0], 255, 3) << "inside the edge";
  }
}

TEST_F(ParticleReadBack, SlimeWithoutGraphicsOrParticlesDrawsNothing) {
  ASSERT_NE(manager().device(), nullptr);
  const int handle = slimes.createSlime(stcSlimeDef{0, clsVector3{0.0f, 0.0f, 0.0f, 1.0f}, 4, 2});
  map.getLayerWorld(3)->clear();  // the group is gone with the world's system
  render("slimeGone.png", [] {});
  if (HasFatalFailure()) return;
  EXPECT_NEAR(pixel(160, 90)[1], 128, 3);
  slimes.destroySlime(handle);
}

struct SlimeDrawRecord : ParticleReadBack {
  SlimeDrawRecord() : ParticleReadBack(true) {}
};

TEST_F(SlimeDrawRecord, OnlyThePartOfTheTargetUnderTheSpritesIsLaidOverAndASlimeOffScreenDrawsNothing) {
  using Dovk::Framework::GraUtil::SVertexVCT;
  // One slime in view, one far beyond it; the camera looks at (0, 0) at zoom 1, so the target's
  // texels and the picture's units are both logical pixels from the centre.
  slimes.createSlime(stcSlimeDef{0, clsVector3{-300.0f, 100.0f, 0.0f, 1.0f}, 4, 2});
  slimes.createSlime(stcSlimeDef{0, clsVector3{3000.0f, 0.0f, 0.0f, 1.0f}, 4, 4});
  backend.clearLog();
  render("slimeRecorded.png", [] {});
  if (HasFatalFailure()) return;
  const void* screen = manager().backBufferTarget_->colorView();
  std::vector<const platform::gfx::RecordedDraw*> sprites, overlays;
  for (const platform::gfx::RecordedDraw& draw : backend.draws()) {
    ASSERT_FALSE(draw.targets.empty());
    (draw.targets[0] == screen ? overlays : sprites).push_back(&draw);
  }
  ASSERT_EQ(sprites.size(), 1u) << "only the slime in view draws into its target";
  ASSERT_EQ(overlays.size(), 1u) << "and is laid over the picture";
  const auto vertices = [](const platform::gfx::RecordedDraw& draw) {
    std::vector<SVertexVCT> out(draw.count);
    EXPECT_GE(draw.vertexBytes.size(), out.size() * sizeof(SVertexVCT));
    std::memcpy(out.data(), draw.vertexBytes.data(),
                std::min(draw.vertexBytes.size(), out.size() * sizeof(SVertexVCT)));
    return out;
  };
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (const SVertexVCT& v : vertices(*sprites[0])) {
    left = std::min(left, v.x);
    right = std::max(right, v.x);
    top = std::min(top, v.y);
    bottom = std::max(bottom, v.y);
  }
  float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f, u0 = 2, u1 = -1, v0 = 2, v1 = -1;
  for (const SVertexVCT& v : vertices(*overlays[0])) {
    x0 = std::min(x0, v.x);
    x1 = std::max(x1, v.x);
    y0 = std::min(y0, v.y);
    y1 = std::max(y1, v.y);
    u0 = std::min(u0, v.u);
    u1 = std::max(u1, v.u);
    v0 = std::min(v0, v.v);
    v1 = std::max(v1, v.v);
  }
  // The sprites' rectangle and two texels around it for the filtering, not the whole screen.
  EXPECT_NEAR(x0, left - 2.0f, 0.05f);
  EXPECT_NEAR(x1, right + 2.0f, 0.05f);
  EXPECT_NEAR(y0, top - 2.0f, 0.05f);
  EXPECT_NEAR(y1, bottom + 2.0f, 0.05f);
  // Texture coordinates of the same part of the 960 x 544 target.
  EXPECT_NEAR(u0, (x0 + 480.0f) / 960.0f, 1e-4f);
  EXPECT_NEAR(u1, (x1 + 480.0f) / 960.0f, 1e-4f);
  EXPECT_NEAR(v0, (y0 + 272.0f) / 544.0f, 1e-4f);
  EXPECT_NEAR(v1, (y1 + 272.0f) / 544.0f, 1e-4f);
}

TEST_F(ParticleReadBack, EmitterSpriteGrowsAndFadesWithItsParticlesAge) {
  ASSERT_NE(manager().device(), nullptr);
  clsParticleEmitter emitter(1, particle);
  emitter.param.blend = 1;
  emitter.param.life = 100;
  // Over ten frames: opaque red to opaque blue, and from the sprite's size to three times it.
  emitter.appendFadeKey(0xFF0000FFu, 0xFFFF0000u, 0, 10, 0.0f);
  emitter.appendFadeKey(clsVector3{1.0f, 1.0f, 1.0f, 1.0f}, clsVector3{3.0f, 3.0f, 1.0f, 1.0f}, 0, 10, 0.0f);
  emitter.emit(clsVector3{-150.0f, 0.0f, 0.0f, 1.0f});
  for (int i = 0; i < 5; ++i) emitter.update();
  render("emitterSprite.png", [&] { emitter.draw(); });
  if (HasFatalFailure()) return;
  // Age 5: half way, 200 x 200 logical pixels (66 on screen) around the negated point (150, 0).
  struct Probe {
    const char* what;
    std::uint32_t x, y;
    std::vector<int> want;
  };
  const Probe probes[] = {
      {"centre", 210, 90, {127, 0, 127}},
      {"inside the right edge", 241, 90, {127, 0, 127}},
      {"past the right edge", 246, 90, {128, 128, 128}},
      {"inside the top edge", 210, 58, {127, 0, 127}},
      {"past the left edge", 174, 90, {128, 128, 128}},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const std::vector<int> got = pixel(p.x, p.y);
    for (std::size_t c = 0; c < 3; ++c) EXPECT_NEAR(got[c], p.want[c], 3) << "channel " << c;
  }
}

TEST_F(ParticleReadBack, ManagerKeepsTheFourParticleTexturesAndEmittersHoldTheFirst) {
  ASSERT_NE(manager().device(), nullptr);
  const stcFrameworkHooks hooks = g_frameworkHooks;  // the manager's first use fills its hooks
  clsParticleManager& particles = getParticleManager();
  // Textures 301 to 303 beside the fixture's 300, each in an entry of its own.
  std::vector<CGraTexWin*> more;
  for (int number : {301, 302, 303}) {
    std::vector<std::uint32_t> texels(4, 0xFF00FF00u);
    CGraTexWin* texture = nullptr;
    CGraTexMgr::s_singleton->createTexture(texture, texels.data(), 2, 2, 16, Dovk::Gra::kTextureFormatBgra8888, 0,
                                           "more", 0, false, 0, 0);
    stcTextureData record{};
    record.id = number;
    record.textureNumber = number;
    g_dbTables.textureData.push_back(record);
    CGraTexWin::retain(texture);
    getTextureManager().entry(number).texture = texture;
    more.push_back(texture);
  }
  const std::int32_t before = particle->refCount_;
  particles.loadTextures();
  EXPECT_EQ(particle->refCount_, before + 1);
  for (int i = 0; i < 4; ++i) {
    CGraTexWin* texture = particles.getTexture(i);
    EXPECT_EQ(texture, i == 0 ? particle : more[static_cast<std::size_t>(i - 1)]) << i;
    CGraTexWin::release(texture);
  }
  const int handle = particles.createEmitter(2);
  EXPECT_EQ(particles.findEmitter(handle)->param.texture.get(), particle);
  EXPECT_EQ(particle->refCount_, before + 2) << "the emitter holds the texture";
  particles.clear();
  EXPECT_EQ(particle->refCount_, before + 1);
  particles.releaseTextures();
  EXPECT_EQ(particle->refCount_, before);
  EXPECT_EQ(particles.getTexture(0), nullptr);
  for (CGraTexWin* texture : more) CGraTexWin::release(texture);
  g_frameworkHooks = hooks;
}

}  // namespace
}  // namespace Tavrin
