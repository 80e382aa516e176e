// What the renderer's flush hands the device for draws that cannot show what lies behind them
// (recording device): the twin without blending, the twin without the texture fetch, a clear
// for a first draw that fills the viewport with one colour.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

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
using gratest::VctVertex;

// Records small frames of quads through the renderer and compares the draws and clears that the
// flush hands over with tables of cases. The fixture makes three 2 x 2 textures whose texels
// decide what may be dropped: all white, opaque but not all white, and one with a texel of alpha
// 128. A frame is beginFrame, then quad, then endFrame: beginFrame resets the renderer and empties
// the log, and the scene's own clear reaches the device in endFrame. Widths and edges in the
// tables are pixels of a 320 x 180 target.
constexpr float kPlanWidth = 320.0f;
constexpr float kPlanHeight = 180.0f;

struct DrawPlanTest : gratest::GraFixture {
  DrawPlanTest() {
    start();
    format = gratest::registerVct();
    renderer = std::make_unique<CGraRenderer>();
    gratest::usePixelProjection(*renderer, kPlanWidth, kPlanHeight);
    white = texture("white", {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
    opaqueRed = texture("red", {0xFFFF0000u, 0xFFFF0000u, 0xFFFFFFFFu, 0xFFFF0000u});  // B8G8R8A8 words
    seeThrough = texture("glass", {0xFFFFFFFFu, 0x80FFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
  }
  // The textures go back here because the base destructor ends the graphics module; the renderer,
  // a member, is destroyed between the two.
  ~DrawPlanTest() override {
    for (CGraTexWin* each : {white, opaqueRed, seeThrough}) CGraTexWin::release(each);
  }
  CGraTexWin* texture(const char* name, std::vector<std::uint32_t> texels) {
    CGraTexWin* made = nullptr;
    CGraTexMgr::s_singleton->createTexture(made, texels.data(), 2, 2, 16, kTextureFormatBgra8888, 0, name, 0, false, 0,
                                           0);
    return made;
  }
  // A frame of one scene on the back buffer, cleared to black (unless clearsColour is false), in the
  // viewport given.
  void beginFrame(std::int32_t viewX = 0, std::int32_t viewWidth = static_cast<std::int32_t>(kPlanWidth),
                  bool clearsColour = true) {
    renderer->reset();
    renderer->setViewport(viewX, 0, viewWidth, static_cast<std::int32_t>(kPlanHeight));
    manager().bindDefaultTargets(renderer.get());
    renderer->clearColor_ = packRgba(0, 0, 0, 255);
    renderer->clearScene(clearsColour, true);
    renderer->beginScene();
    // The filling draw of a later test becomes a clear under these two settings; the last test
    // changes one of them at a time and the draw stays.
    renderer->renderState_.setDepthFunction(7);
    renderer->renderState_.setDepthWrite(0);
    // Emptied last, so that the tests count the flush's work. The scene's clear is still pending
    // here and enters the log later.
    backend.clearLog();
  }
  void endFrame() {
    renderer->endScene();
    renderer->flushAndRender();
  }
  // A quad of one colour with the texture in unit 0; colours per corner when given.
  void quad(const std::shared_ptr<CGraShaderWin>& shader, CGraTexWin* picture, float x, float y, float w, float h,
            std::uint32_t colour, std::vector<std::uint32_t> corners = {}) {
    renderer->shaderForRenderVertex_ = shader;
    renderer->vertexFormat_ = format;
    CGraTexWin::assignRetainedHandle(renderer->textureUnits_[0], picture);
    // Corner colours, when given, replace colour altogether. They follow the strip: top left, top
    // right, bottom left, bottom right.
    if (corners.empty()) corners.assign(4, colour);
    // Adding to the deque does not move the vectors it already holds, so the address given to
    // renderVertex stays good through the flush and until the fixture goes.
    auto& v = storage.emplace_back(std::vector<VctVertex>{{x, y, 0.5f, corners[0], 0, 0},
                                                          {x + w, y, 0.5f, corners[1], 1, 0},
                                                          {x, y + h, 0.5f, corners[2], 0, 1},
                                                          {x + w, y + h, 0.5f, corners[3], 1, 1}});
    renderer->renderVertex(0.0f, 0.0f, v.data(), sizeof(VctVertex), 4, Renderer::PRIMITIVE_TRIANGLE_STRIP);
  }
  std::vector<std::string> details(const std::string& name) const {
    std::vector<std::string> found;
    for (const auto& call : backend.calls()) {
      if (call.name == name) found.push_back(call.detail);
    }
    return found;
  }
  // Builds the text logged for a clear of the back buffer: the view's address, then the four
  // channels from the lowest byte up as fractions of 255. 0xFFA07030 gives 0.188235 0.439216
  // 0.627451 1 after the address.
  std::string clearOf(std::uint32_t colour) {
    char text[96];
    std::snprintf(text, sizeof text, "%p %g %g %g %g", static_cast<void*>(manager().backBufferTarget_->colorView()),
                  (colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f, ((colour >> 16) & 0xFF) / 255.0f,
                  (colour >> 24) / 255.0f);
    return text;
  }

  std::int32_t format = 0;
  std::unique_ptr<CGraRenderer> renderer;
  std::deque<std::vector<VctVertex>> storage;
  CGraTexWin* white = nullptr;
  CGraTexWin* opaqueRed = nullptr;
  CGraTexWin* seeThrough = nullptr;
};

// The two savings are decided apart. Blending goes when the texels and vertex alphas are all
// opaque and the preset is 1; the fetch goes when the texels are all white, even where blending
// stays. So white with vertex alpha 200 loses the fetch and keeps blending, while opaque red loses
// blending and keeps the fetch.
TEST_F(DrawPlanTest, ADrawThatHidesWhatIsBehindGoesWithoutBlendingAndAWhiteTextureWithoutItsFetch) {
  const gratest::TwinSet twins(true);
  enum Picture { WHITE, RED, GLASS, NONE };
  struct Case {
    const char* name;
    Picture picture;
    std::uint32_t alpha;  // of every vertex
    // Index into the twin set's programs: in this table 0 is opaque, 1 alpha blending, 2 additive
    // and 3 subtractive.
    std::int32_t preset;
    bool untextured;  // drawn with the twin that samples nothing
    bool blended;
  };
  const Case cases[] = {
      {"opaque white texture, opaque colour, alpha blending", WHITE, 255, 1, true, false},
      {"opaque white texture, translucent colour", WHITE, 200, 1, true, true},
      {"opaque white texture, additive", WHITE, 255, 2, true, true},
      {"opaque red texture, opaque colour", RED, 255, 1, false, false},
      {"a translucent texel", GLASS, 255, 1, false, true},
      {"no texture", NONE, 255, 1, false, true},
      {"opaque preset already", RED, 255, 0, false, false},
      {"subtractive", RED, 255, 3, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Indexed by Picture, so the order has to be that of the enum, with null for NONE.
    CGraTexWin* const pictures[] = {white, opaqueRed, seeThrough, nullptr};
    beginFrame();
    // Something before it, so that the draw is not the first of the scene.
    quad(twins.untextured[1], nullptr, 0, 0, 10, 10, packRgba(0, 0, 255, 128));
    quad(twins.textured[c.preset], pictures[c.picture], 20, 20, 100, 50, packRgba(10, 200, 30, c.alpha));
    endFrame();
    ASSERT_EQ(backend.draws().size(), 2u);
    const RecordedDraw& drawn = backend.draws()[1];
    // The opaque twin is the program's preset 0.
    const std::int32_t preset = c.blended ? c.preset : 0;
    // The first case asks for textured[1] and must come out as untextured[0]; the additive one
    // keeps its preset and comes out as untextured[2].
    const CGraShaderWin& expected = c.untextured ? *twins.untextured[preset] : *twins.textured[preset];
    EXPECT_EQ(drawn.pixelShader, expected.pixelShader_.get());
    // The blend state is recorded apart from the program, so both have to change together.
    EXPECT_EQ(drawn.blend.enable[0], c.blended);
  }
}

// A twin that is missing (a set that declared none) or a draw whose parameter buffer another holder
// shares leaves the draw as it was recorded.
TEST_F(DrawPlanTest, UndeclaredShadersAndSharedParameterBuffersKeepTheirShader) {
  const gratest::TwinSet plain(false);
  const gratest::TwinSet twins(true);
  beginFrame();
  quad(plain.untextured[1], nullptr, 0, 0, 10, 10, packRgba(0, 0, 255, 128));
  // Like the first case of the test above, opaque white under preset 1, where both savings apply;
  // here the set offers no twin to change to.
  quad(plain.textured[1], white, 20, 20, 100, 50, packRgba(10, 200, 30, 255));
  // The test holds this buffer until the release at its end, so the renderer is not its sole
  // holder at the flush.
  CGraShaderParameterBufferWin* shared = CGraShaderParameterBufferWin::create(twins.textured[1]);
  shared->setTexture(0, white);
  renderer->setShaderParameterBuffer(shared, format);
  auto& v = storage.emplace_back(std::vector<VctVertex>{{150, 20, 0.5f, packRgba(1, 2, 3, 255), 0, 0},
                                                        {250, 20, 0.5f, packRgba(1, 2, 3, 255), 1, 0},
                                                        {150, 70, 0.5f, packRgba(1, 2, 3, 255), 0, 1},
                                                        {250, 70, 0.5f, packRgba(1, 2, 3, 255), 1, 1}});
  renderer->renderVertex(0.0f, 0.0f, v.data(), sizeof(VctVertex), 4, Renderer::PRIMITIVE_TRIANGLE_STRIP);
  // Taking the buffer off the renderer does not touch the draw already recorded, which still comes
  // out with the buffer's shader.
  renderer->setShaderParameterBuffer(nullptr, format);
  endFrame();
  ASSERT_EQ(backend.draws().size(), 3u);
  EXPECT_EQ(backend.draws()[1].pixelShader, plain.textured[1]->pixelShader_.get());
  EXPECT_TRUE(backend.draws()[1].blend.enable[0]);
  EXPECT_EQ(backend.draws()[2].pixelShader, twins.textured[1]->pixelShader_.get());
  EXPECT_TRUE(backend.draws()[2].blend.enable[0]);
  // A shader exchanged inside the shared buffer would change it for the other holder too.
  EXPECT_EQ(shared->shader(), twins.textured[1]);
  shared->release();
}

// The clears depend on how much of the target the picture area takes. 280 of 320 is over half: the
// whole target is cleared to sky, then the bars 0 to 20 and 300 to 320 to black. 140 of 320 is
// under half: the whole target is cleared to black, then 100 to 240 to sky. Where the scene clears
// no colour, the bars must keep what they hold, so just the rectangle 20 to 300 is cleared.
TEST_F(DrawPlanTest, AFirstDrawFillingTheViewportWithOneOpaqueColourBecomesAClear) {
  const gratest::TwinSet twins(true);
  const std::uint32_t sky = packRgba(48, 112, 160, 255);
  struct Case {
    const char* name;
    std::int32_t viewX, viewWidth;  // of the viewport; the target is 320 wide
    float x, y, w, h;               // of the quad
    // Empty gives all four corners the sky colour.
    std::vector<std::uint32_t> corners;
    bool drawnBefore;
    // What reaches the device: the clear of the whole target (none when empty), the clears of
    // rectangles, draws.
    std::string clear;
    std::vector<std::string> rectClears;
    // Draws left after the flush; 0 means that clears have replaced the quad.
    std::size_t draws;
    bool sceneClearsColour = true;
  };
  // The edges are left, top, right and bottom, not a width and height: a viewport at 20 with width
  // 280 is "20 0 300 180".
  const auto rect = [](const std::string& clear, const char* edges) { return clear + " rect " + edges; };
  const std::string black = clearOf(packRgba(0, 0, 0, 255));
  // The last three cases each miss one condition: a quad 319 wide leaves the last column bare, a
  // corner with 161 instead of 160 makes the fill uneven, and a small quad before it means that it
  // is not the first draw. There the scene keeps its black clear and the sky is drawn.
  const Case cases[] = {
      {"larger than the screen", 0, 320, -160, -90, 640, 360, {}, false, clearOf(sky), {}, 0},
      {"exactly the screen", 0, 320, 0, 0, 320, 180, {}, false, clearOf(sky), {}, 0},
      {"the picture area of a letterboxed target",
       20,
       280,
       -10,
       -10,
       340,
       200,
       {},
       false,
       clearOf(sky),
       {rect(black, "0 0 20 180"), rect(black, "300 0 320 180")},
       0},
      {"a picture area of less than half the target",
       100,
       140,
       -10,
       -10,
       340,
       200,
       {},
       false,
       black,
       {rect(clearOf(sky), "100 0 240 180")},
       0},
      {"the picture area of a target the scene does not clear",
       20,
       280,
       -10,
       -10,
       340,
       200,
       {},
       false,
       "",
       {rect(clearOf(sky), "20 0 300 180")},
       0,
       false},
      {"short of the right edge", 0, 320, 0, 0, 319, 180, {}, false, clearOf(packRgba(0, 0, 0, 255)), {}, 1},
      {"a gradient",
       0,
       320,
       -160,
       -90,
       640,
       360,
       {sky, sky, sky, packRgba(48, 112, 161, 255)},
       false,
       clearOf(packRgba(0, 0, 0, 255)),
       {},
       1},
      {"after another draw", 0, 320, -160, -90, 640, 360, {}, true, clearOf(packRgba(0, 0, 0, 255)), {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    beginFrame(c.viewX, c.viewWidth, c.sceneClearsColour);
    if (c.drawnBefore) quad(twins.untextured[1], nullptr, 0, 0, 10, 10, packRgba(0, 0, 255, 128));
    // The sample sky: a white texture under alpha blending, which the flush first draws unblended
    // and untextured.
    quad(twins.textured[1], white, c.x, c.y, c.w, c.h, sky, c.corners);
    endFrame();
    // An empty text stands for no clear of the whole target, so it is compared with an empty list
    // and not with a list holding an empty text.
    EXPECT_EQ(details("clearRenderTarget"), c.clear.empty() ? std::vector<std::string>{} : std::vector{c.clear});
    EXPECT_EQ(details("clearRenderTargetRect"), c.rectClears);
    EXPECT_EQ(backend.draws().size(), c.draws);
  }
}

// Depth or stencil work, culling and a blend that keeps what lies behind keep the draw a draw.
TEST_F(DrawPlanTest, AFillingDrawThatTestsOrWritesMoreThanColourStaysADraw) {
  const gratest::TwinSet twins(true);
  struct Case {
    const char* name;
    std::function<void(CGraRenderer&)> state;
    std::int32_t preset;
  };
  // The quad and its colour are those of the case larger than the screen above, which becomes a
  // clear. Each row differs from it in one setting or in the preset.
  const Case cases[] = {
      {"depth written", [](CGraRenderer& r) { r.renderState_.setDepthWrite(1); }, 1},
      {"depth tested", [](CGraRenderer& r) { r.renderState_.setDepthFunction(1); }, 1},
      {"stencil written", [](CGraRenderer& r) { r.setStencil(7, 0, 0, 2, 255, 255); }, 1},
      {"back faces culled", [](CGraRenderer& r) { r.renderState_.setCull(2); }, 1},
      {"additive", [](CGraRenderer&) {}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    beginFrame();
    // Applied after beginFrame, which resets the renderer and sets the depth state itself and so
    // would undo it.
    c.state(*renderer);
    quad(twins.textured[c.preset], white, -160, -90, 640, 360, packRgba(48, 112, 160, 255));
    endFrame();
    EXPECT_EQ(backend.draws().size(), 1u);
    EXPECT_EQ(details("clearRenderTargetRect").size(), 0u);
  }
}

}  // namespace
