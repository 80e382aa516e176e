// The renderer, shaders, parameter buffers and vertex formats on the recording device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Memory/DelayDeleteMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/base/GraIndexBuffer.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/win/GraShaderParameterBufferWin.h"
#include "tests/source/Gra/GraFixture.h"
#include "tests/source/Gra/TestShaders.h"

namespace {

using namespace platform::gfx;
using namespace Dovk::Gra;
using Dovk::Gra::Renderer::CGraRenderer;
using gratest::VcVertex;

// Fixture shared by the tests below. They record through draw() or quad(), end the scene, call
// flushAndRender(), then read what reached the recording device. Vertices carry their identity in
// x, so a result can be checked by value even after sorting and joining have changed the order and
// number of draws.
struct RendererTest : gratest::GraFixture {
  RendererTest() {
    start();
    format = gratest::registerVc();
    shader = gratest::colourProgram().make(1);
    renderer = std::make_unique<CGraRenderer>();  // after the module: it reads the screen size
    renderer->reset();
    // This leaves a target change pending, so the first beginScene() of a test records a
    // bind-targets command ahead of its begin-scene command. Tests that count commands or sequence
    // numbers depend on it.
    manager().bindDefaultTargets(renderer.get());
    renderer->shaderForRenderVertex_ = shader;
    renderer->vertexFormat_ = format;
    // Start-up itself makes device calls, so the log is emptied here to let the tests count from
    // zero.
    backend.clearLog();
  }
  // A triangle whose first x is the tag, so the draw can be told apart.
  void draw(float tag, float z, float y = 0.0f, std::int32_t count = 3) {
    // Two of the three default vertices keep x = 0, so a triangle with tag 4 reads back as 4, 0,
    // 0.
    auto& vertices = storage.emplace_back(static_cast<std::size_t>(count), VcVertex{0, 0, 0, 0xFFFFFFFFu});
    vertices[0].x = tag;
    // The argument order differs: draw() takes z before y, renderVertex() takes y before z. The
    // final 1 is the primitive type, here a triangle list.
    renderer->renderVertex(y, z, vertices.data(), sizeof(VcVertex), count, 1);
  }
  // Begins a new recording and puts back the fixture's shader and format, which a test may have
  // swapped. It does not clear the device log, so counts run on across frames unless the test
  // calls clearLog() too.
  void frame() {
    renderer->reset();
    renderer->shaderForRenderVertex_ = shader;
    renderer->vertexFormat_ = format;
  }
  // The tags of the triangles drawn, in the order they reached the device (draws that share
  // their state reach it as one list).
  std::vector<float> drawnTags() const {
    std::vector<float> tags;
    for (const RecordedDraw& d : backend.draws()) {
      const std::size_t triangle = 3 * sizeof(VcVertex);
      // Takes the smaller of the bytes kept and the bytes the draw covers, so neither a short copy
      // nor surplus bytes are read as triangles. With 16-byte vertices a draw of 6 covers 96 bytes
      // and gives tags at offsets 0 and 48.
      const std::size_t used = std::min<std::size_t>(d.vertexBytes.size(), d.count * sizeof(VcVertex));
      for (std::size_t at = 0; at + triangle <= used; at += triangle) {
        float x = 0;
        std::memcpy(&x, d.vertexBytes.data() + at, 4);
        tags.push_back(x);
      }
    }
    return tags;
  }
  // The x of every vertex drawn, draw by draw.
  std::vector<std::vector<float>> drawnXs() const {
    std::vector<std::vector<float>> xs;
    for (const RecordedDraw& d : backend.draws()) {
      auto& out = xs.emplace_back();
      // Steps by sizeof(VcVertex), so the result has meaning only for draws in that format; the
      // tests with 24-byte vertices read constants or samplers instead.
      const std::size_t used = std::min<std::size_t>(d.vertexBytes.size(), d.count * sizeof(VcVertex));
      for (std::size_t at = 0; at + sizeof(VcVertex) <= used; at += sizeof(VcVertex)) {
        float x = 0;
        std::memcpy(&x, d.vertexBytes.data() + at, 4);
        out.push_back(x);
      }
    }
    return xs;
  }
  // A quad as a strip of four vertices whose x are 10 * tag and the three after it.
  void quad(float tag, float z = 0.0f) {
    auto& vertices = storage.emplace_back(4, VcVertex{0, 0, 0, 0xFFFFFFFFu});
    // Tag 2 gives 20, 21, 22, 23. The spacing of ten keeps the x values of different
    // whole-numbered quads apart.
    for (std::size_t i = 0; i < 4; ++i) vertices[i].x = 10.0f * tag + static_cast<float>(i);
    renderer->renderVertex(0.0f, z, vertices.data(), sizeof(VcVertex), 4, Renderer::PRIMITIVE_TRIANGLE_STRIP);
  }
  // The x of a quad's vertices as a list of two triangles: 0 1 2, then 2 1 3.
  static std::vector<float> quadAsList(float tag) {
    // The second triangle starts 2 1 3 rather than 1 2 3 because a strip flips every other
    // triangle; swapping the two keeps the winding. Tag 2 gives 20 21 22, 22 21 23.
    const float x = 10.0f * tag;
    return {x, x + 1, x + 2, x + 2, x + 1, x + 3};
  }
  // One frame of the draws (tag, z, y) in one scene under the sort mode: the tags as drawn.
  struct TaggedDraw {
    // The order is tag, z, y, so {2, 1, 5} is the triangle with tag 2 at z = 1 and y = 5.
    float tag, z, y;
  };
  std::vector<float> drawnInMode(std::int32_t mode, const std::vector<TaggedDraw>& draws) {
    backend.clearLog();
    frame();
    // Set after frame(), so the mode holds for this recording whatever the reset does to it. It
    // stays on the renderer afterwards.
    renderer->sortMode_ = mode;
    renderer->beginScene();
    for (const TaggedDraw& d : draws) draw(d.tag, d.z, d.y);
    renderer->endScene();
    renderer->flushAndRender();
    return drawnTags();
  }

  std::int32_t format = 0;
  std::shared_ptr<CGraShaderWin> shader;
  // Declared after the shader, so it is destroyed before it, and both go before the base fixture.
  std::unique_ptr<CGraRenderer> renderer;
  // Keeps the vertices given to renderVertex() alive until the test ends. A deque does not move
  // its existing elements when one is appended, so references and data pointers from earlier draws
  // stay valid.
  std::deque<std::vector<VcVertex>> storage;
};

TEST_F(RendererTest, SortModesOrderARunByItsKeysAndKeepRecordingOrderForEqualKeys) {
  const std::vector<TaggedDraw> draws = {{1, 3, 0}, {2, 1, 5}, {3, 2, 0}, {4, 1, 2}, {5, 3, 0}};
  struct Case {
    std::int32_t mode;
    std::vector<float> order;
  };
  // Mode 0 keeps recording order, 1 sorts by increasing z and 2 by decreasing z. Modes 3 and 4 do
  // the same but break ties on y in the same direction. Tags 2 and 4 share z = 1 with y = 5 and y
  // = 2, so mode 1 leaves them as 2, 4 while mode 3 gives 4, 2. Tags 1 and 5 have equal keys
  // throughout and show that the sort is stable.
  const std::vector<Case> cases = {
      {0, {1, 2, 3, 4, 5}}, {1, {2, 4, 3, 1, 5}}, {2, {1, 5, 3, 2, 4}}, {3, {4, 2, 3, 1, 5}}, {4, {1, 5, 3, 2, 4}},
  };
  for (const Case& c : cases) EXPECT_EQ(drawnInMode(c.mode, draws), c.order) << "mode " << c.mode;
}

// A key that is not a number (a position gone wrong) must not break the ordering of the others:
// it counts as above every number, and equal to another such key.
TEST_F(RendererTest, KeysThatAreNotNumbersSortAboveEveryNumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Tags 2 and 5 have no valid z, and tag 4 has no valid y. A plain less-than would make such a
  // key equivalent to every number, which is not an ordering a standard sort accepts.
  const std::vector<TaggedDraw> draws = {{1, 2, 0}, {2, nan, 0}, {3, 5, 1}, {4, 1, nan}, {5, nan, 0},
                                         {6, 4, 0}, {7, 3, 0},   {8, 1, 0}, {9, 6, 0}};
  struct Case {
    std::int32_t mode;
    std::vector<float> order;
  };
  // Tags 2 and 5 go last when increasing and first when decreasing, in recording order both times.
  // Tags 4 and 8 tie at z = 1, so in mode 3 the invalid y puts 4 after 8, while mode 1 ignores y
  // and keeps 4 first.
  const std::vector<Case> cases = {
      {1, {4, 8, 1, 7, 6, 3, 9, 2, 5}},
      {2, {2, 5, 9, 3, 6, 7, 1, 4, 8}},
      {3, {8, 4, 1, 7, 6, 3, 9, 2, 5}},
      {4, {2, 5, 9, 3, 6, 7, 1, 4, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(drawnInMode(c.mode, draws), c.order) << "mode " << c.mode;
}

TEST_F(RendererTest, AViewportInsideASceneSplitsTheRuns) {
  renderer->sortMode_ = 2;
  renderer->beginScene();
  draw(1, 1);
  draw(2, 9);
  // Sorting must not carry a draw across a viewport change, or it would be drawn in the wrong
  // rectangle. One run over the whole scene would give 4, 2, 1, 3; sorting either side by itself
  // gives 2, 1 and then 4, 3.
  renderer->setViewport(0, 0, 100, 100);
  draw(3, 0);
  draw(4, 50);
  renderer->endScene();
  renderer->flushAndRender();
  EXPECT_EQ(drawnTags(), (std::vector<float>{2, 1, 4, 3}));
  EXPECT_EQ(lastDetail("setViewport"), "0 0 100 100");
  // A rectangle of negative size is an empty viewport at its corner.
  frame();
  renderer->beginScene();
  renderer->setViewport(50, 40, -10, -20);
  renderer->endScene();
  renderer->flushAndRender();
  EXPECT_EQ(lastDetail("setViewport"), "50 40 0 0");
  // The next scene begins at the stored viewport again.
  frame();
  // Even an empty scene sets its viewport, so the rectangle chosen inside the scene before does
  // not leak into this one.
  renderer->beginScene();
  renderer->endScene();
  renderer->flushAndRender();
  EXPECT_EQ(lastDetail("setViewport"), "0 0 320 180");
}

TEST_F(RendererTest, EachDrawKeepsTheMatricesItWasRecordedWithAfterSorting) {
  renderer->sortMode_ = 2;
  renderer->beginScene();
  for (int i = 0; i < 3; ++i) {
    Dovk::Core::getIdentityMatrix(renderer->world_);
    renderer->world_.m[3][0] = 10.0f * static_cast<float>(i + 1);  // translation row
    // The flag is what makes the next draw record the matrices. Writing world_ alone would leave
    // the draw on the entry recorded before.
    renderer->matricesChanged_ = true;
    draw(static_cast<float>(i + 1), static_cast<float>(i));
  }
  renderer->endScene();
  renderer->flushAndRender();
  // The z values 0, 1, 2 sort in decreasing order to tags 3, 2, 1, so the draws run in the reverse
  // of the order in which the matrices were set.
  ASSERT_EQ(drawnTags(), (std::vector<float>{3, 2, 1}));
  for (const RecordedDraw& d : backend.draws()) {
    float tag = 0, world[16];
    std::memcpy(&tag, d.vertexBytes.data(), 4);
    // Guards the copy below, which would read past the end if the draw had fewer than 64 bytes of
    // vertex constants.
    ASSERT_GE(d.constants[0].size(), 64u);
    std::memcpy(world, d.constants[0].data(), 64);  // WorldMtx, stored transposed
    // The translation sits in m[3][0]; transposed, it becomes element 3 of the first row. Tag 2
    // was recorded with 20, so any other value here would mean it was drawn with another draw's
    // matrix.
    EXPECT_EQ(world[3], 10.0f * tag) << "draw " << tag;
    EXPECT_EQ(world[0], 1.0f);
  }
  // One register entry per change, not per draw.
  EXPECT_EQ(renderer->matrixRegister().size(), 4u);
}

TEST_F(RendererTest, RegisterStartsWithOneEntryAndFindsTheNewestAtRecording) {
  EXPECT_EQ(renderer->matrixRegister().size(), 1u);
  EXPECT_EQ(renderer->matrixRegister()[0].tag, 0);
  renderer->beginScene();  // commands 1 (bind targets) and 2
  draw(1, 0);              // 3
  renderer->matricesChanged_ = true;
  draw(2, 0);  // 4, a new entry
  draw(3, 0);  // 5
  ASSERT_EQ(renderer->matrixRegister().size(), 2u);
  // The lookup goes from a command's sequence number to the matrices in force when it was
  // recorded. The change made before the second draw counts from command 4 on, so 3 still finds
  // the first entry, and 5, which changed nothing, shares the entry of 4.
  EXPECT_EQ(renderer->findMatrixEntry(3), &renderer->matrixRegister()[0]);
  EXPECT_EQ(renderer->findMatrixEntry(4), &renderer->matrixRegister()[1]);
  EXPECT_EQ(renderer->findMatrixEntry(5), &renderer->matrixRegister()[1]);
  renderer->endScene();
}

TEST_F(RendererTest, ShaderIsReboundOnlyOnChangeAndAlwaysAfterTheSceneEnd) {
  for (int scene = 0; scene < 2; ++scene) {
    renderer->beginScene();
    Dovk::Core::getIdentityMatrix(renderer->world_);
    renderer->matricesChanged_ = true;
    draw(1, 0);
    renderer->world_.m[3][0] = 5.0f;  // other constants: two device draws
    renderer->matricesChanged_ = true;
    draw(2, 0);
    renderer->endScene();
    renderer->flushAndRender();
    // The log is not cleared between the scenes, so the totals are 1 and then 2. The second draw
    // of a scene reuses the shader and blend state, but the next scene binds them afresh, and the
    // constants go out per draw: 2, then 4.
    EXPECT_EQ(backend.count("setVertexShader"), static_cast<std::size_t>(scene + 1));
    EXPECT_EQ(backend.count("setBlendState"), static_cast<std::size_t>(scene + 1));
    EXPECT_EQ(backend.count("setConstantBuffers"), static_cast<std::size_t>(2 * (scene + 1)));  // commit per draw
    frame();
  }
  // A second shader with the same format rebinds and shares the format's input layout.
  auto additive = gratest::colourProgram().make(2);
  // Cleared after the second shader is made, so that what its creation did on the device stays out
  // of the counts.
  backend.clearLog();
  renderer->beginScene();
  draw(1, 0);
  renderer->shaderForRenderVertex_ = additive;
  draw(2, 0);
  renderer->endScene();
  renderer->flushAndRender();
  EXPECT_EQ(backend.count("setVertexShader"), 2u);
  // The layout belongs to the vertex format and was made during the earlier scenes, so the new
  // shader needs none of its own.
  EXPECT_EQ(backend.count("createInputLayout"), 0u);
  ASSERT_EQ(backend.draws().size(), 2u);
  EXPECT_EQ(backend.draws()[0].inputLayout, backend.draws()[1].inputLayout);
  EXPECT_NE(backend.draws()[0].inputLayout, nullptr);
  EXPECT_NE(backend.draws()[0].blendState, backend.draws()[1].blendState);
}

TEST_F(RendererTest, ADeviceThatKeepsNoDrawsStillLogsEachOne) {
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "kept" : "not kept");
    backend.keepDraws = keep;
    const std::vector<float> tags = drawnInMode(0, {{1, 0, 0}, {2, 0, 0}});
    // Both call names are added up because small draws go through the shared index buffer and
    // large ones do not. The log counts 2 either way; with keepDraws off it is the list behind
    // drawnTags() that stays empty.
    EXPECT_EQ(backend.count("draw") + backend.count("drawIndexed"), 2u);
    const std::vector<float> expected = keep ? std::vector<float>{1, 2} : std::vector<float>{};
    EXPECT_EQ(tags, expected);
  }
}

TEST_F(RendererTest, CullBitsAloneRebindOnlyTheRasterizerAndStencilOperationsRebindTheDepthStencilState) {
  renderer->beginScene();
  draw(1, 0);
  renderer->renderState_.setCull(2);
  draw(2, 0);
  // Restores the cull mode, which is a third rasterizer change: binding compares with the draw
  // just before, not with states used earlier in the scene.
  renderer->renderState_.setCull(0);
  renderer->setStencil(7, 0, 0, 2, 0xFF, 0xFF);  // only the pass operation changes
  draw(3, 0);
  renderer->endScene();
  renderer->flushAndRender();
  EXPECT_EQ(backend.count("setRasterizerState"), 3u);
  // The first draw binds one state and the third another. The second differs in its cull mode
  // alone and leaves the depth-stencil state bound.
  EXPECT_EQ(backend.count("setDepthStencilState"), 2u);
  ASSERT_EQ(backend.draws().size(), 3u);
  EXPECT_EQ(backend.draws()[1].rasterizer.cull, CullMode::Back);
  EXPECT_EQ(backend.draws()[2].depthStencil.front.pass, StencilOp::Replace);
  EXPECT_EQ(backend.draws()[0].depthStencil.front.pass, StencilOp::Keep);
  EXPECT_EQ(backend.count("createDepthStencilState"), 2u);
  // The states are made once and reused by later frames.
  std::size_t made = 0;
  for (int again = 0; again < 3; ++again) {
    frame();
    renderer->beginScene();
    draw(1, 0);
    renderer->setStencil(7, 0, 0, 2, 0xFF, 0xFF);
    draw(3, 0);
    // Puts the pass operation back so that the next round begins with the same state as this one.
    renderer->setStencil(7, 0, 0, 0, 0xFF, 0xFF);
    renderer->endScene();
    renderer->flushAndRender();
    // The log keeps growing through the loop, so the total after the first round is the mark. An
    // unchanged total at the end means the later rounds found their states in the renderer's
    // cache.
    if (again == 0) made = backend.count("createDepthStencilState");
  }
  EXPECT_EQ(backend.count("createDepthStencilState"), made);
  EXPECT_EQ(renderer->depthStencilStateCount(), made);
}

TEST_F(RendererTest, OnlyDrawsOfUpTo65535VerticesGoThroughTheSharedIndexBuffer) {
  renderer->beginScene();
  // The shared index buffer has 65535 entries, so this draw uses it to the last one. One vertex
  // more has no index, and the next draw must go without the buffer.
  draw(1, 0, 0, 65535);
  draw(2, 0, 0, 65536);
  renderer->endScene();
  renderer->flushAndRender();
  ASSERT_EQ(backend.draws().size(), 2u);
  EXPECT_TRUE(backend.draws()[0].indexed);
  EXPECT_EQ(backend.draws()[0].count, 65535u);
  EXPECT_FALSE(backend.draws()[1].indexed);
  EXPECT_EQ(backend.draws()[1].count, 65536u);
  EXPECT_EQ(backend.draws()[1].stride, 16u);
}

TEST_F(RendererTest, SceneBeginClearsWithTheUnpackedColourAndBindsDepthAlone) {
  struct Case {
    std::uint32_t colour;
    const char* expected;
  };
  // The lowest byte of the packed colour is red and the highest is alpha: 0xFF000000 is opaque
  // black, 0x000000FF is red with zero alpha. The bytes are scaled so that 255 becomes 1.
  for (const Case& c : {Case{0xFF000000u, "0 0 0 1"}, Case{0x000000FFu, "1 0 0 0"}}) {
    frame();
    backend.clearLog();
    renderer->clearColor_ = c.colour;
    renderer->clearScene(true, true);
    renderer->beginScene();
    draw(1, 0);  // writes depth, as the renderer's state does unless told otherwise
    renderer->endScene();
    renderer->flushAndRender();
    const std::string detail = lastDetail("clearRenderTarget");
    // The detail begins with the target, whose text varies between runs, so the comparison starts
    // after the first space.
    EXPECT_EQ(detail.substr(detail.find(' ') + 1), c.expected);
    EXPECT_EQ(backend.count("clearDepthStencil"), 1u);
  }
  // Depth target only: one empty colour slot and the depth view.
  frame();
  backend.clearLog();
  renderer->setColorRenderTarget(nullptr, 0);
  renderer->beginScene();
  renderer->endScene();
  renderer->flushAndRender();
  // rfind with position 0 tests for a prefix. The depth view's address follows it and differs from
  // run to run.
  EXPECT_EQ(lastDetail("setRenderTargets").rfind("1 (nil) depth=0x", 0), 0u);
}

// Overlapping quads: the order they reach the device in is the picture.
TEST_F(RendererTest, DrawsThatShareTheirStateReachTheDeviceAsOneListInTheirSortedOrder) {
  renderer->sortMode_ = 2;  // decreasing z
  renderer->beginScene();
  quad(1, 1.0f);
  quad(2, 3.0f);
  quad(3, 2.0f);
  draw(4, 0.5f);  // a triangle list goes as it is
  quad(5, 0.25f);
  renderer->endScene();
  renderer->flushAndRender();
  ASSERT_EQ(backend.draws().size(), 3u);
  EXPECT_EQ(backend.draws()[0].topology, Topology::TriangleList);
  // Sorting comes before joining. Decreasing z gives 2, 3, 1, 4, 5; the first three are strips
  // with equal state and turn into 3 * 6 = 18 list vertices. The triangle list of tag 4 then ends
  // the batch, which leaves quad 5 without a partner, so it stays a strip.
  EXPECT_EQ(backend.draws()[0].count, 18u);
  std::vector<float> expected;
  for (const float tag : {2.0f, 3.0f, 1.0f}) {
    const std::vector<float> list = quadAsList(tag);
    expected.insert(expected.end(), list.begin(), list.end());
  }
  EXPECT_EQ(drawnXs(), (std::vector<std::vector<float>>{expected, {4, 0, 0}, {50, 51, 52, 53}}));

  // A draw with no partner goes as it was recorded.
  frame();
  backend.clearLog();
  renderer->beginScene();
  quad(6);
  renderer->endScene();
  renderer->flushAndRender();
  ASSERT_EQ(backend.draws().size(), 1u);
  EXPECT_EQ(backend.draws()[0].topology, Topology::TriangleStrip);
  EXPECT_EQ(drawnXs(), (std::vector<std::vector<float>>{{60, 61, 62, 63}}));
}

// Whatever a draw gives the device besides its vertices ends a batch where it changes; the quads
// keep their order across the split.
TEST_F(RendererTest, AChangeOfStateBetweenTwoQuadsSplitsTheBatch) {
  auto additive = gratest::colourProgram().make(2);
  struct Case {
    const char* name;
    std::function<void()> change;
    std::size_t draws;
  };
  const Case cases[] = {
      {"nothing", [] {}, 1},
      {"the matrices recorded again unchanged", [&] { renderer->matricesChanged_ = true; }, 1},
      {"the shader", [&] { renderer->shaderForRenderVertex_ = additive; }, 2},
      {"the cull mode", [&] { renderer->renderState_.setCull(2); }, 2},
      {"the stencil operations", [&] { renderer->setStencil(7, 0, 0, 2, 0xFF, 0xFF); }, 2},
      {"the depth writes", [&] { renderer->renderState_.setDepthWrite(0); }, 2},
      {"the world matrix",
       [&] {
         renderer->world_.m[3][0] = 7.0f;
         renderer->matricesChanged_ = true;
       },
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame();
    // The changes outlive their frame, since frame() itself sets only the shader and the format
    // again. Without this reset and the identity matrix below, one case would start from the state
    // the case before left behind.
    renderer->renderState_.reset();
    Dovk::Core::getIdentityMatrix(renderer->world_);
    renderer->matricesChanged_ = true;
    backend.clearLog();
    renderer->beginScene();
    quad(1);
    c.change();
    quad(2);
    renderer->endScene();
    renderer->flushAndRender();
    EXPECT_EQ(backend.draws().size(), c.draws);
    std::vector<float> xs;
    // Flattened over the draws, so the vertex order is checked whether the quads came as one list
    // or as two strips.
    for (const std::vector<float>& draw : drawnXs()) xs.insert(xs.end(), draw.begin(), draw.end());
    const std::vector<float> joined = {10, 11, 12, 12, 11, 13, 20, 21, 22, 22, 21, 23};
    const std::vector<float> apart = {10, 11, 12, 13, 20, 21, 22, 23};
    EXPECT_EQ(xs, c.draws == 1 ? joined : apart);
  }
  renderer->renderState_.reset();
}

TEST_F(RendererTest, LinesLargeStripsAndDrawsWithCallbacksGoOnTheirOwn) {
  // The callback below captures nothing, so it reaches the device and hands back its count through
  // these statics. They are set again at the start, which keeps a repeated run of the test
  // independent of the last.
  static std::size_t drawsAtCallback = 0;
  static platform::gfx::RecordingBackend* logged = nullptr;
  logged = &backend;
  drawsAtCallback = 0;
  renderer->beginScene();
  quad(1);
  auto& line = storage.emplace_back(2, VcVertex{60, 0, 0, 0xFFFFFFFFu});
  renderer->renderVertex(0.0f, 0.0f, line.data(), sizeof(VcVertex), 2, Renderer::PRIMITIVE_LINE_LIST);
  quad(2);
  auto& strip = storage.emplace_back(1026, VcVertex{30, 0, 0, 0xFFFFFFFFu});  // past what a batch takes
  renderer->renderVertex(0.0f, 0.0f, strip.data(), sizeof(VcVertex), 1026, Renderer::PRIMITIVE_TRIANGLE_STRIP);
  quad(4);
  // The newest command is the one quad(4) just recorded. Quads 4 and 5 share their state and would
  // otherwise join, but then the callback could not run between them.
  renderer->commandList().commands.back().callback = [](Renderer::CGraRenderer*, std::int32_t) {
    drawsAtCallback = logged->draws().size();
  };
  quad(5);
  renderer->endScene();
  renderer->flushAndRender();
  ASSERT_EQ(backend.draws().size(), 6u);
  const Topology expected[] = {Topology::TriangleStrip, Topology::LineList,      Topology::TriangleStrip,
                               Topology::TriangleStrip, Topology::TriangleStrip, Topology::TriangleStrip};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(backend.draws()[i].topology, expected[i]) << i;
  EXPECT_EQ(backend.draws()[3].count, 1026u);
  // Quad 1, the line, quad 2, the large strip and quad 4 make five draws by the time the callback
  // runs.
  EXPECT_EQ(drawsAtCallback, 5u);  // after its own draw, before the next
  // The backend dies with the fixture while the static pointer lives on.
  logged = nullptr;
}

TEST_F(RendererTest, ExplicitBuffersJoinWhenTheirConstantsAgree) {
  auto textured = gratest::texturedProgram().make(0);
  const std::int32_t vct = gratest::registerVct();
  struct Case {
    float secondEdge;
    std::size_t draws;
  };
  // The two buffers are separate objects in both cases. Equal values of 0.25 give one draw and
  // 0.25 against 0.5 gives two, so joining compares the contents and not the buffer's identity.
  for (const Case& c : {Case{0.25f, 1}, Case{0.5f, 2}}) {
    SCOPED_TRACE(c.secondEdge);
    frame();
    backend.clearLog();
    renderer->shaderForRenderVertex_ = textured;
    CGraShaderParameterBufferWin* buffers[2] = {CGraShaderParameterBufferWin::create(textured),
                                                CGraShaderParameterBufferWin::create(textured)};
    const float first[3] = {0.25f, 0.25f, 0.25f};
    const float second[3] = {c.secondEdge, 0.25f, 0.25f};
    buffers[0]->setParameter("EdgeColor", first);
    buffers[1]->setParameter("EdgeColor", second);
    // Four vertices of six 4-byte words, which is the stride of 24 passed below. The vector lives
    // until after the flush.
    std::vector<float> vertices(4 * 6, 0.0f);
    renderer->beginScene();
    for (CGraShaderParameterBufferWin* buffer : buffers) {
      renderer->setShaderParameterBuffer(buffer, vct);
      renderer->renderVertex(0.0f, 0.0f, vertices.data(), 24, 4, Renderer::PRIMITIVE_TRIANGLE_STRIP);
    }
    // Takes the second buffer off the renderer, so that after the sweeps below nothing there holds
    // it, and goes back to the fixture's format.
    renderer->setShaderParameterBuffer(nullptr, format);
    renderer->endScene();
    renderer->flushAndRender();
    for (CGraShaderParameterBufferWin* buffer : buffers) buffer->release();
    // The renderer's holds let go at the second sweep.
    Dovk::Core::Memory::CDelayDeleteMgr::s_singleton->sweep();
    Dovk::Core::Memory::CDelayDeleteMgr::s_singleton->sweep();
    EXPECT_EQ(backend.draws().size(), c.draws);
    float edge = 0;
    ASSERT_GE(backend.draws().back().constants[1].size(), 4u);
    // EdgeColor lies at the start of the pixel constants, so the first four bytes are the value
    // that was varied. The last draw must show the second buffer's.
    std::memcpy(&edge, backend.draws().back().constants[1].data(), 4);
    EXPECT_EQ(edge, c.secondEdge);
  }
}

// A scene that neither tests nor writes depth or stencil leaves the surface alone: its clear is
// owed to the next scene that uses the surface, unless a later clear takes its place.
TEST_F(RendererTest, ADepthStencilClearWaitsForTheFirstSceneThatUsesTheSurface) {
  // The state that leaves the surface untouched: no depth writes, function 7 for both tests and no
  // stencil operations. Cases below start from it and change one setting to show that this setting
  // alone counts as use.
  const auto plain = [this] {
    renderer->renderState_.setDepthWrite(0);
    renderer->renderState_.setDepthFunction(7);
    renderer->setStencil(7, 0, 0, 0, 0xFF, 0xFF);
  };
  // The state is set after beginScene() has been recorded, so whether the scene uses the surface
  // is known only from the draws that follow. When clear is false the depth given is not used, so
  // a result of 0.5 from a scene passing 1.0 proves that the owed clear was paid.
  const auto scene = [this](bool clear, float depth, const std::function<void()>& state, bool drawn) {
    renderer->clearDepth_ = depth;
    renderer->clearScene(clear, clear);
    renderer->beginScene();
    renderer->renderState_.reset();
    state();
    if (drawn) quad(1);
    renderer->endScene();
  };
  const std::function<void()> writes = [] {};
  struct Frame {
    const char* name;
    std::function<void()> record;
    std::vector<std::string> clears;  // the details past the view
  };
  const std::string none;
  // The order of the frames matters, because an owed clear survives the flush and the start of a
  // new frame. The second entry leaves 0.5 owing, the third pays it, and the fourth shows that it
  // is paid once.
  const Frame frames[] = {
      {"a scene that writes depth clears at its begin",
       [&] { scene(true, 1.0f, writes, true); },
       {"flags=3 depth=1 stencil=0"}},
      {"a scene that does not use the surface owes its clear", [&] { scene(true, 0.5f, plain, true); }, {}},
      {"the next scene that uses it without a clear of its own pays it",
       [&] { scene(false, 1.0f, writes, true); },
       {"flags=3 depth=0.5 stencil=0"}},
      {"nothing is owed then", [&] { scene(false, 1.0f, writes, true); }, {}},
      {"an empty scene owes its clear, and the next clear replaces it",
       [&] {
         // The clear to 0.25 is owed because nothing is drawn. The clear to 0.75 takes its place
         // and is owed in turn by a scene that does not use the surface, so the third scene pays
         // 0.75 and the 0.25 never reaches the device.
         scene(true, 0.25f, writes, false);
         scene(true, 0.75f, plain, true);
         scene(false, 1.0f, writes, true);
       },
       {"flags=3 depth=0.75 stencil=0"}},
      {"a depth test reads it",
       [&] {
         scene(true, 0.5f, plain, true);
         scene(
             false, 1.0f, [&] { plain(), renderer->renderState_.setDepthFunction(1); }, true);
       },
       {"flags=3 depth=0.5 stencil=0"}},
      {"a stencil test reads it",
       [&] {
         scene(true, 0.5f, plain, true);
         scene(
             false, 1.0f, [&] { plain(), renderer->setStencil(2, 0, 0, 0, 0xFF, 0xFF); }, true);
       },
       {"flags=3 depth=0.5 stencil=0"}},
      {"a stencil operation with no write mask writes nothing",
       [&] {
         // Neither scene of this frame uses the surface, so the clear to 0.5 stays owed past its
         // flush.
         scene(true, 0.5f, plain, true);
         scene(
             false, 1.0f, [&] { plain(), renderer->setStencil(7, 0, 0, 2, 0xFF, 0x00); }, true);
       },
       {}},
      {"a stencil operation writes it",
       [&] {
         // There is no clear of its own in this frame; the 0.5 it expects is the one still owed
         // from the frame before. Reordering or removing either entry breaks the other's
         // expectation.
         scene(
             false, 1.0f, [&] { plain(), renderer->setStencil(7, 0, 0, 2, 0xFF, 0xFF); }, true);
       },
       {"flags=3 depth=0.5 stencil=0"}},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.name);
    frame();
    backend.clearLog();
    f.record();
    renderer->flushAndRender();
    std::vector<std::string> clears;
    for (const auto& call : backend.calls()) {
      if (call.name == "clearDepthStencil") clears.push_back(call.detail.substr(call.detail.find(' ') + 1));
    }
    EXPECT_EQ(clears, f.clears);
  }
  renderer->renderState_.reset();
}

TEST_F(RendererTest, AColourClearThatTheNextSceneRepeatsBeforeAnyDrawIsLeftOut) {
  struct Case {
    const char* name;
    bool drawBetween;
    std::vector<std::string> clears;
  };
  const Case cases[] = {
      {"nothing drawn between", false, {"0 0 1 1"}},
      {"a draw between", true, {"1 0 0 1", "0 0 1 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame();
    backend.clearLog();
    // Opaque red, "1 0 0 1" in the log; the second scene clears to opaque blue, "0 0 1 1". With
    // nothing drawn between them the red could not be seen, so its clear is dropped; a draw
    // between them makes both necessary.
    renderer->clearColor_ = 0xFF0000FFu;
    renderer->clearScene(true, false);
    renderer->beginScene();
    if (c.drawBetween) draw(1, 0);
    renderer->endScene();
    renderer->clearColor_ = 0xFFFF0000u;
    renderer->clearScene(true, false);
    renderer->beginScene();
    draw(2, 0);
    renderer->endScene();
    renderer->flushAndRender();
    std::vector<std::string> clears;
    for (const auto& call : backend.calls()) {
      if (call.name == "clearRenderTarget") clears.push_back(call.detail.substr(call.detail.find(' ') + 1));
    }
    EXPECT_EQ(clears, c.clears);
  }
}

TEST_F(RendererTest, OrderViolationsAssertAndGoOn) {
  renderer->endScene();  // without beginScene
  EXPECT_NE(capture.text().find("assert >"), std::string::npos);
  // The assertion reports and returns, so the misplaced end of scene is still recorded.
  EXPECT_EQ(renderer->commandList().commands.back().cmd_, Renderer::RENDER_COMMAND_END_SCENE);
  capture.clear();
  renderer->setColorRenderTarget(nullptr, 6);
  EXPECT_NE(capture.text().find("index < COLOR_RENDER_TARGETS"), std::string::npos);
  // A scene begin without a target change records no bind-targets command.
  frame();
  renderer->beginScene();
  EXPECT_EQ(renderer->commandList().commands.size(), 2u);  // the targets were pending from the fixture
  renderer->endScene();
  renderer->flushAndRender();
  frame();
  renderer->beginScene();
  // The target change was used up by the frame before and nothing has set a target since, so the
  // begin-scene command stands alone.
  EXPECT_EQ(renderer->commandList().commands.size(), 1u);
  EXPECT_EQ(renderer->commandList().commands[0].cmd_, Renderer::RENDER_COMMAND_BEGIN_SCENE);
  renderer->endScene();
}

// Types that no call records: what the flush does when one is in the list anyway.
TEST_F(RendererTest, CommandsWithoutARecorderOnlyReportOrFlushTheDevice) {
  struct SCase {
    std::int32_t type;
    std::int32_t kind;   // of a device call
    const char* report;  // whole lines of the debug output; empty: nothing
    std::size_t flushes;
  };
  const SCase cases[] = {
      {Renderer::RENDER_COMAND_JUDGE_RENDER, 0, ":bad route!\n", 0},
      {Renderer::RENDER_COMMAND_NOP, 0, "", 0},
      {Renderer::RENDER_COMMAND_DISPATCH_COMPUTE, 0,
       "assert >\nshaderBase->isCompute() != false\n... is false.\nerror:dispatch compute\n", 0},
      {Renderer::RENDER_COMMAND_WAIT_GFX_TO_CP, 0, "error:gpuWaitGfxToCp\n", 0},
      {Renderer::RENDER_COMMAND_WAIT_CP_TO_GFX, 0, "error:gpuWaitCpToGfx\n", 0},
      {Renderer::RENDER_COMMAND_DEVICE_CALL, 1, "", 1},
      {Renderer::RENDER_COMMAND_DEVICE_CALL, 2, "", 1},
      {Renderer::RENDER_COMMAND_DEVICE_CALL, 3, "", 0},
      {Renderer::RENDER_COMMAND_NOP2, 0, "", 0},
      {Renderer::RENDER_COMMAND_NOP3, 0, "", 0},
  };
  for (const SCase& c : cases) {
    // Joins type and kind into one number, since three of the cases share the device-call type.
    SCOPED_TRACE(c.type * 10 + c.kind);
    frame();
    capture.clear();
    backend.clearLog();
    // Put straight into the list, because no recording method makes these types. The fields the
    // flush reads therefore have to be filled in by hand.
    Renderer::CGraRenderCommand& command = renderer->commandList().commands.emplace_back();
    command.cmd_ = c.type;
    command.sequence = 0;  // finds the register's first entry (tag 0): no recording call moved its tag
    command.payload.deviceCall = {0, c.kind};
    renderer->flushAndRender();
    // A search for an empty string succeeds in any text, so a case that expects silence needs the
    // exact comparison.
    if (c.report[0] == '\0') {
      EXPECT_EQ(capture.text(), "");
    } else {
      EXPECT_NE(capture.text().find(c.report), std::string::npos) << capture.text();
    }
    EXPECT_EQ(backend.count("flush"), c.flushes);
    EXPECT_TRUE(renderer->commandList().commands.empty());
  }
}

// Once the frame's constant area is full, a draw's parameter buffer gets no copy of its constants;
// drawn anyway it would take the constants of the draw before and land in the wrong place.
TEST_F(RendererTest, ADrawWhoseConstantsFoundNoRoomIsSkippedAndReportedOncePerFrame) {
  const auto reports = [this] {
    std::size_t found = 0;
    const std::string text = capture.text();
    for (std::size_t at = text.find("draw skipped"); at != std::string::npos; at = text.find("draw skipped", at + 1))
      ++found;
    return found;
  };
  // The second round shows that neither the full area nor the one-report limit carries over into
  // the next frame.
  for (int frameIndex = 0; frameIndex < 2; ++frameIndex) {
    SCOPED_TRACE(frameIndex);
    frame();
    backend.clearLog();
    CGraOnceHeap::s_singleton->flip(true);
    renderer->beginScene();
    Dovk::Core::getIdentityMatrix(renderer->world_);
    renderer->world_.m[3][0] = 200.0f;
    renderer->matricesChanged_ = true;
    draw(1, 0);                                            // its constants fit
    // Asks for 2 MiB in one piece, so the draws recorded from here on find no room for their
    // constants.
    CGraOnceHeap::s_singleton->memalignSys(16, 2u << 20);  // fills the area (and asserts)
    Dovk::Core::getIdentityMatrix(renderer->world_);
    renderer->world_.m[3][0] = 300.0f;
    renderer->matricesChanged_ = true;
    draw(2, 0);
    draw(3, 0);
    renderer->endScene();
    // Drops the assertion text from filling the area and the report of the round before, so that
    // the count covers this flush alone.
    capture.clear();
    renderer->flushAndRender();
    EXPECT_EQ(drawnTags(), std::vector<float>{1});
    ASSERT_EQ(backend.draws().size(), 1u);
    float world[16];
    std::memcpy(world, backend.draws()[0].constants[0].data(), 64);
    // The surviving draw has its own 200. Had draws 2 and 3 gone out, they would have used this
    // value in place of their 300.
    EXPECT_EQ(world[3], 200.0f);
    // Two draws were skipped, yet there is one report.
    EXPECT_EQ(reports(), 1u) << capture.text();
  }
}

TEST_F(RendererTest, ExplicitParameterBufferOutlivesItsOwnerUntilTheSecondSweep) {
  CGraShaderParameterBufferWin* buffer = CGraShaderParameterBufferWin::create(shader);
  // From here the count goes from the owner's 1 to 2 with the renderer's hold, and to 3 once the
  // draw command refers to the buffer. Taking it off the renderer leaves that hold in place until
  // the sweeps.
  renderer->setShaderParameterBuffer(buffer, format);
  renderer->beginScene();
  draw(1, 0);
  renderer->endScene();
  renderer->setShaderParameterBuffer(nullptr, format);
  buffer->release();                 // the owner drops it at once
  EXPECT_EQ(buffer->refCount(), 2);  // the command and the hold
  renderer->flushAndRender();
  EXPECT_EQ(backend.draws().size(), 1u);
  // The flush drops the command's reference, so the hold alone keeps the buffer alive. Reading the
  // count after the second sweep would touch freed memory.
  EXPECT_EQ(buffer->refCount(), 1);
  auto* sweeps = Dovk::Core::Memory::CDelayDeleteMgr::s_singleton;
  // The manager may list other objects as well, so the checks compare with this count rather than
  // with fixed numbers.
  const std::size_t listed = sweeps->count();
  sweeps->sweep();
  EXPECT_EQ(sweeps->count(), listed);
  sweeps->sweep();  // the hold lets go (the leak checker sees the buffer freed)
  EXPECT_EQ(sweeps->count(), listed - 1);
}

TEST_F(RendererTest, ReflectionGivesOffsetsSizesMatricesAndUnits) {
  auto textured = gratest::texturedProgram().make(0);
  const CGraShaderVariable* world = textured->variable(STAGE_VERTEX, "WorldMtx");
  const CGraShaderVariable* viewProjection = textured->variable(STAGE_VERTEX, "ViewProjectionMtx");
  ASSERT_NE(world, nullptr);
  ASSERT_NE(viewProjection, nullptr);
  EXPECT_EQ(world->offset, 0);
  EXPECT_EQ(world->size, 64);
  EXPECT_EQ(world->sizeInWords, 16);
  EXPECT_EQ(viewProjection->offset, 64);
  // Two matrices of 64 bytes each, at offsets 0 and 64.
  EXPECT_EQ(textured->globalsSize_[STAGE_VERTEX], 128u);
  const CGraShaderVariable* edge = textured->variable(STAGE_PIXEL, "EdgeThreshold");
  ASSERT_NE(edge, nullptr);
  // EdgeColor takes three floats, bytes 0 to 11, and the threshold fills the fourth word of the
  // same 16-byte register. The matrix follows at 16, and 16 + 64 gives the 80 bytes checked below.
  EXPECT_EQ(edge->offset, 12);
  EXPECT_EQ(edge->size, 4);
  EXPECT_EQ(textured->globalsSize_[STAGE_PIXEL], 80u);
  // The pixel stage's ViewProjectionMtx is its own; the vertex stage keeps its variable.
  EXPECT_EQ(textured->matrixVariables_[STAGE_VERTEX][MATRIX_VIEW_PROJECTION], viewProjection);
  ASSERT_NE(textured->matrixVariables_[STAGE_PIXEL][MATRIX_VIEW_PROJECTION], nullptr);
  EXPECT_EQ(textured->matrixVariables_[STAGE_PIXEL][MATRIX_VIEW_PROJECTION]->offset, 16);
  EXPECT_EQ(textured->matrixVariables_[STAGE_PIXEL][MATRIX_WORLD], nullptr);
  EXPECT_EQ(textured->textureUnitCount_, 1);
  EXPECT_EQ(textured->resources_.at("diffuseTex"), 0);
  EXPECT_EQ(textured->resources_.at("sampler0"), 0);
  EXPECT_EQ(shader->globalsSize_[STAGE_PIXEL], 0u);
}

TEST_F(RendererTest, AttributeCountMismatchPrintsBothLinesAndMakesNoLayout) {
  auto textured = gratest::texturedProgram().make(0);                      // three inputs
  textured->bindStructuredVp(manager().device(), gratest::registerVct());  // three attributes
  ASSERT_NE(textured->inputLayout(), nullptr);
  capture.clear();
  textured->bindStructuredVp(manager().device(), format);  // two attributes
  EXPECT_NE(capture.text().find("Format:GraUtil_VC , 2 segments\n...but shader attributeCount:3\n"), std::string::npos);
  // The shader held a layout from the matching bind above. A failed bind has to clear it, or the
  // next draw would read two-attribute vertices through a three-attribute layout.
  EXPECT_EQ(textured->inputLayout(), nullptr);
  // Nothing in this test has drawn with the format, so an empty pointer shows that the failed bind
  // stored nothing in it.
  EXPECT_EQ(CGraVertexFormatMgr::s_singleton->getFormat(format)->inputLayout.get(), nullptr);
}

TEST_F(RendererTest, PresetTableGivesTheDocumentedBlendStates) {
  struct Case {
    std::int32_t preset;
    bool enable;
    Blend src, dest;
    BlendOp op;
    std::uint32_t mask;
  };
  // With reverse subtract the scaled source is taken from the target: 0.8 in the target and 0.5 at
  // alpha 0.4 leave 0.6. Preset 4 multiplies source by target, and preset 5 leaves the target's
  // colour as it was.
  const std::vector<Case> cases = {
      {0, false, Blend::One, Blend::Zero, BlendOp::Add, 15},
      {1, true, Blend::SrcAlpha, Blend::InvSrcAlpha, BlendOp::Add, 15},
      {2, true, Blend::SrcAlpha, Blend::One, BlendOp::Add, 15},
      {3, true, Blend::SrcAlpha, Blend::One, BlendOp::ReverseSubtract, 15},
      {4, true, Blend::DestColor, Blend::Zero, BlendOp::Add, 15},
      {5, true, Blend::Zero, Blend::One, BlendOp::Add, 1},
  };
  for (const Case& c : cases) {
    auto preset = gratest::colourProgram().make(c.preset);
    const BlendDesc& desc = preset->blendState()->desc();
    EXPECT_EQ(desc.enable[0], c.enable) << c.preset;
    // Slots 0 and 7 are the first and last of the eight targets, so the preset must fill in more
    // than the first.
    EXPECT_EQ(desc.enable[7], c.enable) << c.preset;
    EXPECT_EQ(desc.srcColor, c.src) << c.preset;
    EXPECT_EQ(desc.destColor, c.dest) << c.preset;
    EXPECT_EQ(desc.colorOp, c.op) << c.preset;
    EXPECT_EQ(preset->blendDesc().sampleMask, c.mask) << c.preset;
  }
}

TEST_F(RendererTest, ParameterBufferCopiesUnitsAndCommit) {
  // No pixel "$Globals": no pixel copy and no pixel constants bound.
  CGraShaderParameterBufferWin* colour = CGraShaderParameterBufferWin::create(shader);
  EXPECT_EQ(colour->fpData(), nullptr);
  EXPECT_NE(colour->vpData(), nullptr);
  // A diagonal matrix equals its transpose, so the comparison below checks where the matrix lands
  // and how much is copied, whichever way round it is stored.
  const float matrix[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  colour->setMatrix(MATRIX_WORLD, matrix);
  EXPECT_EQ(std::memcmp(colour->vpData(), matrix, 64), 0);
  backend.clearLog();
  colour->retain();
  CGraShaderMgr::s_singleton->bindShader(manager().device(), colour, format, true);
  EXPECT_EQ(backend.callNames({"setConstantBuffers"}).size(), 1u);
  EXPECT_EQ(lastDetail("setConstantBuffers"), "vertex 0 1");
  colour->release();

  auto textured = gratest::texturedProgram().make(0);
  CGraShaderParameterBufferWin* buffer = CGraShaderParameterBufferWin::create(textured);
  buffer->setTextureFilter(0, 1);
  buffer->setTextureClampMode(0, 1);
  const float edge[3] = {0.25f, 0.5f, 0.75f};
  buffer->setParameter("EdgeColor", edge);
  buffer->setParameter("EdgeThreshold", edge);  // one word: nothing past the variable is written
  const auto* pixel = static_cast<const float*>(buffer->fpData());
  EXPECT_EQ(pixel[0], 0.25f);
  EXPECT_EQ(pixel[2], 0.75f);
  EXPECT_EQ(pixel[3], 0.25f);
  // The variable's size limits the copy, not the length of the source. EdgeThreshold is 4 bytes at
  // offset 12, so word 3 takes the first value, 0.25; copying all three would have put 0.5 here,
  // in the matrix that follows.
  EXPECT_EQ(pixel[4], 0.0f);
  backend.clearLog();
  buffer->commit(manager().device());
  ASSERT_EQ(backend.count("setSamplers"), 1u);
  capture.clear();
  buffer->setTexture(16, nullptr);
  EXPECT_NE(capture.text().find("unitIndex<CGraShader::TEX_UNIT_MAX"), std::string::npos);
  buffer->release();
}

TEST_F(RendererTest, CommitBindsTheLinearWrapSamplerForFilter1Clamp1) {
  auto textured = gratest::texturedProgram().make(0);
  CGraShaderParameterBufferWin* buffer = CGraShaderParameterBufferWin::create(textured);
  buffer->setTextureFilter(0, 1);
  buffer->setTextureClampMode(0, 1);
  renderer->setShaderParameterBuffer(buffer, gratest::registerVct());
  renderer->beginScene();
  storage.emplace_back(3, VcVertex{});
  std::vector<float> vct(18, 0.0f);
  renderer->renderVertex(0, 0, vct.data(), 24, 3, 1);
  renderer->endScene();
  renderer->flushAndRender();
  ASSERT_EQ(backend.draws().size(), 1u);
  // Compared by pointer: the commit binds the shared sampler object from the table rather than one
  // made for this buffer.
  EXPECT_EQ(backend.draws()[0].samplers[0], g_samplerStates[4].get());
  renderer->setShaderParameterBuffer(nullptr, format);
  buffer->release();
}

TEST_F(RendererTest, FixParameterFreezesIntoA128ByteBlockOnce) {
  CGraShaderParameterBufferWin* buffer = CGraShaderParameterBufferWin::create(shader, false);
  // Two matrices of 64 bytes, as for the other programs' vertex constants, which is also the
  // length expected of the frozen block below.
  ASSERT_EQ(buffer->vpSize(), 128u);
  auto* before = static_cast<float*>(buffer->vpBuffer());
  // A marker written before freezing, to show that the contents move into the new block.
  before[5] = 7.0f;
  buffer->fixParameter();
  EXPECT_TRUE(buffer->fixed());
  const void* frozen = buffer->vpData();
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(frozen) % 128, 0u);
  cv::memory::BlockHeader header;
  // The block's header lies directly before its data, so stepping back by its size finds it.
  // Copying it out avoids reading through a cast pointer.
  std::memcpy(&header, static_cast<const std::uint8_t*>(frozen) - sizeof header, sizeof header);
  EXPECT_EQ(header.length, 128);
  EXPECT_EQ(static_cast<const float*>(frozen)[5], 7.0f);
  capture.clear();
  buffer->fixParameter();
  EXPECT_NE(capture.text().find("fix_ == false"), std::string::npos);
  // The second call reports the broken rule and leaves the block where it was, so pointers taken
  // after the first freeze stay valid.
  EXPECT_EQ(buffer->vpData(), frozen);
  buffer->release();
}

TEST_F(RendererTest, VertexFormatRegistryAnswersIdsDuplicatesAndErrors) {
  CGraVertexFormatMgr& formats = *CGraVertexFormatMgr::s_singleton;
  const SVertexAttribute pt[] = {{VERTEX_ATTR_FLOAT32, 3}, {VERTEX_ATTR_FLOAT32, 2}};
  const std::int32_t vt = formats.createVertexFormat(pt, 2, "GraUtil_VT");
  // Three floats and two floats are 12 + 8 = 20 bytes, and the second attribute starts right after
  // the first at 12.
  EXPECT_EQ(formats.getFormat(vt)->stride, 20u);
  EXPECT_EQ(formats.getFormat(vt)->offsets[1], 12);
  const std::int32_t vct = gratest::registerVct();
  capture.clear();
  const SVertexAttribute same[] = {{VERTEX_ATTR_FLOAT32, 3}, {VERTEX_ATTR_UNORM8, 4}, {VERTEX_ATTR_FLOAT32, 2}};
  // An attribute list that is already registered gives back the existing id even under a new name,
  // with a warning. The name is not registered as a second format.
  EXPECT_EQ(formats.createVertexFormat(same, 3, "Mirrow_VCT"), vct);
  EXPECT_NE(capture.text().find("warning dupulicate format another name regist(Mirrow_VCT))\n"), std::string::npos);
  const std::int32_t count = formats.formatCount();
  // A name already taken is an error even when the attributes match too. The error codes have the
  // top bit set, so as signed ids they are negative and cannot be mistaken for a registered
  // format.
  EXPECT_EQ(formats.createVertexFormat(same, 3, "GraUtil_VCT"), static_cast<std::int32_t>(0x80000000u));
  EXPECT_EQ(formats.createVertexFormat(same, 3, ""), static_cast<std::int32_t>(0x80000001u));
  EXPECT_EQ(formats.createVertexFormat(same, 3, nullptr), static_cast<std::int32_t>(0x80000001u));
  EXPECT_EQ(formats.formatCount(), count);
  EXPECT_STREQ(formats.getFormat(0)->name, "ClearV");
  EXPECT_EQ(formats.getFormat(12345)->id, -1);  // the placeholder
  // There is no format of three 8-bit components, so the lookup asserts and answers Unknown.
  EXPECT_EQ(CGraShaderWin::getDataFormat(VERTEX_ATTR_UNORM8, 3), Format::Unknown);
  EXPECT_NE(capture.text().find("... is false."), std::string::npos);
}

TEST_F(RendererTest, SharedIndexBufferHoldsTheIdentityIndices) {
  CGraIndexBuffer* indices = getSharedIndexBuffer();
  ASSERT_NE(indices, nullptr);
  EXPECT_EQ(indices->entryCount(), 65535u);
  EXPECT_EQ(indices->memory()[0], 0);
  // Each entry equals its position, so drawing through the buffer gives the same vertices as
  // drawing without it. The last index is 65534; 65535, which Direct3D reads as a strip cut in
  // 16-bit indices, does not occur.
  EXPECT_EQ(indices->memory()[65534], 65534);
  EXPECT_TRUE(indices->uploaded());
  EXPECT_EQ(indices->native()->desc().byteWidth, 131070u);
  const std::uint16_t value = 1;
  // The buffer is 65535 * 2 = 131070 bytes long. Two bytes at 131069 would end at 131071, so the
  // write is refused although its first byte is inside.
  EXPECT_FALSE(indices->write(131069, &value, 2));  // past the end
  indices->release();
}

TEST_F(RendererTest, ProgramThatCannotBeMadeEndsTheProcessWithTheBox) {
  // In this style the child process runs the test again from its start instead of going on from a
  // fork, so it has its own device and renderer.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto& program = gratest::colourProgram();
  EXPECT_EXIT(
      {
        platform::setMessageBoxSink([](const platform::MessageBoxRequest& box) {
          std::fprintf(stderr, "%s", box.text.c_str());
          return platform::kAnswerOk;
        });
        injectFault(FaultPoint::CreatePixelShader, kErrorInvalidArg);
        CGraShaderMgr::s_singleton->createShader(program.vertexBlob.data(), program.pixelBlob.data(),
                                                 program.vertexBlob.size(), program.pixelBlob.size());
      },
      testing::ExitedWithCode(1),
      "ERROR:CreatePixelShader\nERROR_CODE:E_INVALIDARG\nFailed to initialize the game.\nPlease check DirectX version "
      "and DDI version.");
  // The same failure with Japanese text. This time the error code appears as hexadecimal digits,
  // where the case above shows a name.
  gratest::useLocale("ja_JP.UTF-8");
  EXPECT_EXIT(
      {
        platform::setMessageBoxSink([](const platform::MessageBoxRequest& box) {
          std::fprintf(stderr, "%s", box.text.c_str());
          return platform::kAnswerOk;
        });
        injectFault(FaultPoint::CreateVertexShader, kErrorFail);
        CGraShaderMgr::s_singleton->createShader(program.vertexBlob.data(), program.pixelBlob.data(),
                                                 program.vertexBlob.size(), program.pixelBlob.size());
      },
      testing::ExitedWithCode(1), "エラー：CreateVertexShader\nエラーコード：80004005\nゲームの初期化に失敗しました。");
}

}  // namespace
