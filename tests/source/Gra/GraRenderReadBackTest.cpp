// The renderer drawing through OpenGL (offscreen driver): pixels read back from the back buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>

#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/TextureFormat.h"
#include "tests/source/Gra/GraFixture.h"
#include "tests/source/Gra/TestShaders.h"

namespace {

using namespace platform::gfx;
using namespace Dovk::Gra;
using Dovk::Gra::Renderer::CGraRenderer;
using gratest::packRgba;
using gratest::VcVertex;

// Size of the drawing area in pixels. The projection is built from it, so quad coordinates and
// read back positions use the same units.
constexpr float kWidth = 320.0f;
constexpr float kHeight = 180.0f;

// Fixture that records quads and compares the pixels they leave. The constructor starts the module
// before it registers the vertex format and builds the renderer. A test calls beginFrame, then
// quad as often as it needs, then endFrame, and only then reads pixels, because drawing happens at
// the flush.
struct RenderReadBack : gratest::GraFixture {
  RenderReadBack() : GraFixture(false) {
    start();
    format = gratest::registerVc();
    renderer = std::make_unique<CGraRenderer>();
    gratest::usePixelProjection(*renderer, kWidth, kHeight);
  }
  // Resets the renderer, binds the default targets and sets the clear values before clearScene
  // uses them. The stencil starts at 0 and the depth at 1.
  void beginFrame(std::uint32_t background, std::int32_t sortMode = 0) {
    renderer->reset();
    manager().bindDefaultTargets(renderer.get());
    renderer->sortMode_ = sortMode;
    renderer->clearColor_ = background;
    renderer->clearDepth_ = 1.0f;
    renderer->clearStencil_ = 0;
    renderer->clearScene(true, true);
    renderer->beginScene();
    // The quads here share z 0.5, so the depth function must let equal depths pass, or a later
    // quad could not cover an earlier one.
    renderer->renderState_.setDepthFunction(7);
  }
  // The vertices are dropped only after the flush, so the pointers given to renderVertex stay
  // valid for as long as the frame may need them.
  void endFrame() {
    renderer->endScene();
    renderer->flushAndRender();
    storage.clear();
  }
  // Records a rectangle as a four vertex strip: top left, top right, bottom left, bottom right.
  // sortZ is the key that counts when the frame's sort mode orders draws by depth.
  void quad(const std::shared_ptr<CGraShaderWin>& shader, float x, float y, float w, float h, std::uint32_t colour,
            float sortZ = 0.0f) {
    renderer->shaderForRenderVertex_ = shader;
    renderer->vertexFormat_ = format;
    auto& v = storage.emplace_back(std::vector<VcVertex>{
        {x, y, 0.5f, colour}, {x + w, y, 0.5f, colour}, {x, y + h, 0.5f, colour}, {x + w, y + h, 0.5f, colour}});
    renderer->renderVertex(0.0f, sortZ, v.data(), sizeof(VcVertex), 4, Renderer::PRIMITIVE_TRIANGLE_STRIP);
  }
  std::vector<int> pixel(std::uint32_t x, std::uint32_t y) {
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(manager().device()->readPixels(manager().backBufferTarget_->colorView()->texture(), x, y, 1, 1, bytes),
              kOk);
    return {bytes[0], bytes[1], bytes[2], bytes[3]};
  }
  // Allows each channel to be off by 2 levels, which absorbs rounding in blending. The size check
  // leaves only this helper when it fails, not the calling test.
  static void expectNear(const std::vector<int>& got, const std::vector<int>& want, const char* what) {
    ASSERT_EQ(got.size(), 4u);
    for (int c = 0; c < 4; ++c) EXPECT_LE(std::abs(got[c] - want[c]), 2) << what << " channel " << c;
  }

  std::int32_t format = 0;
  std::unique_ptr<CGraRenderer> renderer;
  // A deque, because adding an element at the end leaves references to earlier ones valid, so
  // vertices already recorded do not move.
  std::deque<std::vector<VcVertex>> storage;
};

TEST_F(RenderReadBack, SixBlendPresetsOverAKnownBackground) {
  const float background[4] = {0.4f, 0.6f, 0.8f, 1.0f};
  // The same colour as the quad's bytes 255, 51, 102, 128 below; the background likewise matches
  // 102, 153, 204, 255.
  const float source[4] = {1.0f, 0.2f, 0.4f, 128.0f / 255.0f};
  const float a = source[3];
  // Clamps as the render target does, then rounds to a byte. Preset 2 needs the upper limit, as
  // its blue is 0.4 * 128/255 + 0.8 = 1.0008, and preset 3 the lower one, as its red is 0.4 -
  // 0.502.
  auto bytes = [](const float(&c)[4]) {
    std::vector<int> out;
    for (float v : c) out.push_back(static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
    return out;
  };
  struct Case {
    std::int32_t preset;
    float expected[4];
  };
  // Expected results worked out from the blend formulas. For preset 1, red is 0.502 + 0.4 * 0.498
  // = 0.701, or 179, and alpha is 0.252 + 0.498 = 0.75, or 191. Preset 0 replaces the background
  // and preset 5 leaves it as it was.
  const Case cases[] = {
      {0, {source[0], source[1], source[2], a}},
      {1,
       {source[0] * a + background[0] * (1 - a), source[1] * a + background[1] * (1 - a),
        source[2] * a + background[2] * (1 - a), a * a + 1.0f * (1 - a)}},
      {2, {source[0] * a + background[0], source[1] * a + background[1], source[2] * a + background[2], 1.0f}},
      {3, {background[0] - source[0] * a, background[1] - source[1] * a, background[2] - source[2] * a, 1.0f - a * a}},
      {4, {source[0] * background[0], source[1] * background[1], source[2] * background[2], a * a + 1.0f * (1 - a)}},
      {5, {background[0], background[1], background[2], background[3]}},
  };
  for (const Case& c : cases) {
    auto shader = gratest::colourProgram().make(c.preset);
    // A fresh clear for each preset, so no case blends over the result of the one before.
    beginFrame(packRgba(102, 153, 204, 255));
    quad(shader, 0, 0, kWidth, kHeight, packRgba(255, 51, 102, 128));
    endFrame();
    const std::string what = "preset " + std::to_string(c.preset);
    expectNear(pixel(160, 90), bytes(c.expected), what.c_str());
  }
}

TEST_F(RenderReadBack, DrawsLandAtTheirOwnTransforms) {
  auto shader = gratest::colourProgram().make(0);
  beginFrame(packRgba(0, 0, 0, 255), 2);
  const float places[2][2] = {{50, 20}, {200, 100}};
  const std::uint32_t colours[2] = {packRgba(255, 0, 0, 255), packRgba(0, 255, 0, 255)};
  for (int i = 0; i < 2; ++i) {
    Dovk::Core::getIdentityMatrix(renderer->world_);
    renderer->world_.m[3][0] = places[i][0];
    renderer->world_.m[3][1] = places[i][1];
    // Each draw must keep the matrices in force when it was recorded. If the flush used only the
    // last ones, both quads would land at (200, 100).
    renderer->matricesChanged_ = true;
    quad(shader, 0, 0, 10, 10, colours[i], static_cast<float>(i));  // sorted: the second draws first
  }
  endFrame();
  expectNear(pixel(55, 25), {255, 0, 0, 255}, "first");
  expectNear(pixel(205, 105), {0, 255, 0, 255}, "second");
  // (5, 5) lies inside the untransformed quad, so it would be coloured if the world matrix were
  // ignored.
  expectNear(pixel(5, 5), {0, 0, 0, 255}, "untouched");
  // The second quad spans x 200 to 210, so 215 lies just outside it.
  expectNear(pixel(215, 105), {0, 0, 0, 255}, "right of the second");
}

TEST_F(RenderReadBack, DepthSortedDrawsOverlapInKeyOrder) {
  auto shader = gratest::colourProgram().make(0);
  struct Case {
    std::int32_t mode;
    std::vector<int> overlap;
  };
  // The near quad (key 1) is recorded first, the far one (key 5) second.
  for (const Case& c : {Case{2, {255, 0, 0, 255}}, Case{0, {0, 255, 0, 255}}}) {
    beginFrame(packRgba(0, 0, 0, 255), c.mode);
    quad(shader, 100, 50, 100, 80, packRgba(255, 0, 0, 255), 1.0f);
    quad(shader, 150, 60, 100, 80, packRgba(0, 255, 0, 255), 5.0f);
    endFrame();
    // Both quads cover (175, 100), as they share x 150 to 200 and y 60 to 130. Mode 2 draws key 5
    // first, so the red quad with key 1 ends on top; mode 0 keeps the recorded order and green
    // wins.
    expectNear(pixel(175, 100), c.overlap, c.mode == 2 ? "far to near" : "as recorded");
    expectNear(pixel(120, 55), {255, 0, 0, 255}, "near only");
    expectNear(pixel(240, 135), {0, 255, 0, 255}, "far only");
  }
}

TEST_F(RenderReadBack, StencilWrittenByOneDrawMasksTheNext) {
  auto shader = gratest::colourProgram().make(0);
  beginFrame(packRgba(0, 0, 0, 255));
  renderer->renderState_.setStencilRef(1);
  renderer->setStencil(7, 0, 0, 0, 0xFF, 0xFF);  // always, keep: no stencil write
  quad(shader, 0, 0, kWidth, kHeight, packRgba(0, 0, 255, 255));
  // If the renderer missed this change of a single field, the red quad would write no stencil and
  // the green one would then pass nowhere.
  renderer->setStencil(7, 0, 0, 2, 0xFF, 0xFF);  // only the pass operation differs: replace with 1
  // Covers x 0 to 160 only, so the stencil becomes 1 in the left half and stays at the cleared 0
  // in the right half.
  quad(shader, 0, 0, kWidth / 2, kHeight, packRgba(255, 0, 0, 255));
  renderer->setStencil(2, 0, 0, 0, 0xFF, 0xFF);  // equal to 1
  quad(shader, 0, 0, kWidth, kHeight, packRgba(0, 255, 0, 255));
  endFrame();
  expectNear(pixel(40, 90), {0, 255, 0, 255}, "stencil 1");
  // x 280 lies in the right half, which the red quad never touched and the green one fails to
  // enter, so the first blue quad still shows.
  expectNear(pixel(280, 90), {0, 0, 255, 255}, "stencil 0");
}

// The flush draws what cannot show the picture behind it without blending, a texture of opaque
// white without its fetch, and a first quad that fills the viewport as a clear: the pixels stay
// exactly those of the draws as recorded (twins not declared), in a full and a letterboxed
// viewport, for quads over, under and beside what the flush changes.
TEST_F(RenderReadBack, DrawsTheFlushLightensLeaveEveryPixelAsItWas) {
  const std::int32_t vct = gratest::registerVct();
  CGraTexWin* textures[3] = {};
  const std::vector<std::uint32_t> texels[3] = {
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu},  // opaque white
      {0xFF2040C0u, 0xFF80FF10u, 0xFF000000u, 0xFFFFFFFFu},  // opaque colours (B8G8R8A8 words)
      {0xFFFFFFFFu, 0x40FF8000u, 0xC0FFFFFFu, 0x00FFFFFFu},  // translucent texels
  };
  for (int k = 0; k < 3; ++k) {
    // createTexture is given a writable pointer, so it gets a copy and the constant table stays
    // unchanged.
    std::vector<std::uint32_t> copy = texels[k];
    CGraTexMgr::s_singleton->createTexture(textures[k], copy.data(), 2, 2, 16, kTextureFormatBgra8888, 0, "t", 0, false,
                                           0, 0);
    ASSERT_NE(textures[k], nullptr);
  }
  std::deque<std::vector<gratest::VctVertex>> vertices;
  // Draws the same six quads with the given shader set and returns the whole back buffer. It sets
  // up the frame itself instead of calling beginFrame, because it needs its own viewport and no
  // depth writes.
  const auto frame = [&](const gratest::TwinSet& set, std::int32_t viewX) {
    renderer->reset();
    // Takes viewX columns off both sides: 24 leaves a picture 320 - 48 = 272 wide between two
    // bars.
    renderer->setViewport(viewX, 0, static_cast<std::int32_t>(kWidth) - 2 * viewX, static_cast<std::int32_t>(kHeight));
    manager().bindDefaultTargets(renderer.get());
    renderer->clearColor_ = packRgba(0, 0, 0, 255);
    renderer->clearScene(true, true);
    renderer->beginScene();
    renderer->renderState_.setDepthFunction(7);
    renderer->renderState_.setDepthWrite(0);
    const auto quadOf = [&](const std::shared_ptr<CGraShaderWin>& shader, CGraTexWin* texture, float x, float y,
                            float w, float h, std::uint32_t colour) {
      renderer->shaderForRenderVertex_ = shader;
      renderer->vertexFormat_ = vct;
      CGraTexWin::assignRetainedHandle(renderer->textureUnits_[0], texture);
      auto& v = vertices.emplace_back(std::vector<gratest::VctVertex>{{x, y, 0.5f, colour, 0, 0},
                                                                      {x + w, y, 0.5f, colour, 1, 0},
                                                                      {x, y + h, 0.5f, colour, 0, 1},
                                                                      {x + w, y + h, 0.5f, colour, 1, 1}});
      renderer->renderVertex(0.0f, 0.0f, v.data(), sizeof(gratest::VctVertex), 4, Renderer::PRIMITIVE_TRIANGLE_STRIP);
    };
    // Reaches past every edge of the 320 by 180 area, from -40 to 360 and from -30 to 210, so it
    // fills the viewport.
    quadOf(set.textured[1], textures[0], -40, -30, 400, 240, packRgba(112, 48, 16, 255));   // the sky: a clear
    quadOf(set.textured[1], textures[1], 20, 20, 90, 60, packRgba(255, 255, 255, 255));     // opaque: unblended
    quadOf(set.textured[1], textures[0], 60, 50, 90, 60, packRgba(20, 200, 90, 160));       // untextured, blended
    // The vertex colour is opaque but the texels are not, so this quad has to keep its blending.
    quadOf(set.textured[1], textures[2], 100, 70, 90, 60, packRgba(255, 255, 255, 255));    // as recorded
    quadOf(set.textured[2], textures[0], 140, 20, 90, 60, packRgba(90, 30, 200, 255));      // untextured, additive
    // Ends at x 350 and y 210, so it is cut at the right and bottom edges.
    quadOf(set.textured[1], textures[1], 200, 90, 150, 120, packRgba(250, 240, 230, 255));  // past the edge
    endFrame();
    vertices.clear();
    std::vector<std::uint8_t> bytes;
    EXPECT_EQ(
        manager().device()->readPixels(manager().backBufferTarget_->colorView()->texture(), 0, 0,
                                       static_cast<std::uint32_t>(kWidth), static_cast<std::uint32_t>(kHeight), bytes),
        kOk);
    return bytes;
  };
  const gratest::TwinSet recorded(false);
  const gratest::TwinSet declared(true);
  for (const std::int32_t viewX : {0, 24}) {
    SCOPED_TRACE(viewX);
    const std::vector<std::uint8_t> asRecorded = frame(recorded, viewX);
    const std::vector<std::uint8_t> lightened = frame(declared, viewX);
    ASSERT_EQ(asRecorded.size(), lightened.size());
    std::size_t differing = 0;
    // Counts unequal bytes with no tolerance, since both frames must match exactly. One total also
    // avoids a failure message for each differing byte.
    for (std::size_t k = 0; k < asRecorded.size(); ++k) differing += asRecorded[k] != lightened[k] ? 1 : 0;
    EXPECT_EQ(differing, 0u);
    // The frame drew what it should: the sky, and black bars beside a letterboxed picture.
    EXPECT_EQ(pixel(static_cast<std::uint32_t>(viewX) + 2, 170), (std::vector<int>{112, 48, 16, 255}));
    if (viewX > 0) {
      // Column 2 lies in the left bar. A sky drawn as a clear must stay inside the viewport, or
      // its colour would show here.
      EXPECT_EQ(pixel(2, 170), (std::vector<int>{0, 0, 0, 255}));
    }
  }
  for (CGraTexWin* texture : textures) CGraTexWin::release(texture);
}

// The last vertex has index 65535, the largest a 16-bit index can hold, while the count 65536 no
// longer fits in 16 bits.
TEST_F(RenderReadBack, A65536VertexDrawReachesItsLastVertex) {
  auto shader = gratest::colourProgram().make(0);
  beginFrame(packRgba(0, 0, 0, 255));
  renderer->shaderForRenderVertex_ = shader;
  renderer->vertexFormat_ = format;
  const std::uint32_t white = packRgba(255, 255, 255, 255);
  // With their vertices all at one point, the earlier triangles have no area and draw nothing.
  auto& strip = storage.emplace_back(65536, VcVertex{0, 0, 0.5f, white});
  // Only the last triangle of the strip (vertices 65533 to 65535) covers the pixel below.
  strip[65533] = {200, 100, 0.5f, white};
  // This vertex also completes a triangle with the origin and vertex 65533, but that one stays at
  // y 100 or above it on screen, clear of the tested pixel at y 140.
  strip[65534] = {300, 100, 0.5f, white};
  strip[65535] = {250, 170, 0.5f, white};
  renderer->renderVertex(0.0f, 0.0f, strip.data(), sizeof(VcVertex), 65536, Renderer::PRIMITIVE_TRIANGLE_STRIP);
  endFrame();
  expectNear(pixel(250, 140), {255, 255, 255, 255}, "last triangle");
  // The tip of the last triangle is at y 170, so row 175 must keep the background.
  expectNear(pixel(250, 175), {0, 0, 0, 255}, "below it");
}

}  // namespace
