// The 2D drawing functions, the orthographic cameras and the shader library on the recording
// device: what each draw records into the renderer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <vector>

#include "source/Gra/GraTexMgr.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraShaderLibrary.h"
#include "source/GraUtil/GraUtil.h"
#include "tests/source/Gra/GraFixture.h"

namespace {

using namespace Dovk::Framework::GraUtil;
using Dovk::Gra::CGraTexMgr;
using Dovk::Gra::CGraTexWin;
using Dovk::Gra::Renderer::CGraRenderCommand;
using Dovk::Gra::Renderer::CGraRenderer;

// Every test starts inside an open scene with g_graUtilRenderer pointing at a fresh renderer,
// because the drawing functions take no renderer argument and record nothing outside a scene. The
// renderer is made after initialize() and destroyed before terminate(), so it lives entirely
// within the graphics setup.
struct GraUtilTest : gratest::GraFixture {
  GraUtilTest() {
    start();
    initialize();
    renderer = std::make_unique<CGraRenderer>();
    renderer->reset();
    renderer->beginScene();
    g_graUtilRenderer = renderer.get();
  }
  ~GraUtilTest() override {
    g_graUtilRenderer = nullptr;
    // Both globals outlive the fixture. The shader test changes this one, and without the reset
    // its last value would become the default of the tests that follow.
    g_graUtilDefaultShader = 0;
    renderer.reset();
    terminate();
  }
  // Filters the draw commands out of the recording, in recording order. The pointers lead into the
  // renderer's own list, so fetch them after the last draw of interest and finish with them before
  // the renderer is reset.
  std::vector<const CGraRenderCommand*> draws() const {
    std::vector<const CGraRenderCommand*> out;
    for (const CGraRenderCommand& command : renderer->commandList().commands) {
      if (command.cmd_ == Dovk::Gra::Renderer::RENDER_COMMAND_DRAW_PRIMITIVE) out.push_back(&command);
    }
    return out;
  }
  // Copies the vertices of one draw. The recording keeps an untyped pointer, so the caller must
  // name the right type: SVertexVC for boxes and lines, SVertexVCT for sprites. A wrong one would
  // misread the memory without an error.
  template <class Vertex>
  std::vector<Vertex> vertices(const CGraRenderCommand& command) const {
    const auto* first = static_cast<const Vertex*>(command.payload.draw.vertices);
    return std::vector<Vertex>(first, first + command.payload.draw.vertexCount);
  }
  // A pool texture standing for a loaded one: its content does not matter to the recording.
  CGraTexWin* poolTexture() {
    CGraTexWin* texture = CGraTexMgr::s_singleton->allocTexture();
    texture->releaseAtOnce_ = true;
    // This is the test's own reference. It is given back with release() at the end, after
    // renderer->reset().
    CGraTexWin::retain(texture);
    return texture;
  }
  // Flattens the corners to x, y, x, y, ... in strip order: top left, top right, bottom left,
  // bottom right. Depth is left out.
  static std::vector<float> positions(const std::vector<SVertexVCT>& v) {
    std::vector<float> out;
    for (const auto& vertex : v) {
      out.push_back(vertex.x);
      out.push_back(vertex.y);
    }
    return out;
  }
  static void expectNear(const std::vector<float>& got, const std::vector<float>& want) {
    // The sizes must match before want is indexed. A failure here leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size());
    // The tolerance allows for the rounding of the sine and cosine in the rotated cases.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-4f) << "value " << i;
  }

  std::unique_ptr<CGraRenderer> renderer;
};

TEST_F(GraUtilTest, BoxRecordsAStripOfItsFourCorners) {
  drawBox(10, 20, 3, 30, 5, 0x80FF0000u);
  const auto recorded = draws();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]->payload.draw.primitive, Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_STRIP);
  EXPECT_EQ(recorded[0]->payload.draw.sortKeyZ, 3.0f);
  EXPECT_EQ(recorded[0]->payload.draw.sortKeyY, 0.0f);
  const auto v = vertices<SVertexVC>(*recorded[0]);
  // Position plus size gives the far edges: 10 + 30 = 40 and 20 + 5 = 25.
  const float want[4][2] = {{10, 20}, {40, 20}, {10, 25}, {40, 25}};
  ASSERT_EQ(v.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, want[i][0]);
    EXPECT_EQ(v[i].y, want[i][1]);
    EXPECT_EQ(v[i].z, 3.0f);
    EXPECT_EQ(v[i].colour, 0x80FF0000u);
  }
  EXPECT_EQ(recorded[0]->vertexFormat, CGraShaderLibrary::s_singleton->formatId(PROGRAM_COLOR));
}

TEST_F(GraUtilTest, BoxOutlineOfWidthZeroStillRecordsFourLinesWithAOnePixelTop) {
  drawBoxLine(5, 6, 0, 0, 10, 0xFFFFFFFFu);
  const auto recorded = draws();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]->payload.draw.primitive, Dovk::Gra::Renderer::PRIMITIVE_LINE_LIST);
  const auto v = vertices<SVertexVC>(*recorded[0]);
  ASSERT_EQ(v.size(), 8u);
  // Pairs of ends for the top, left, right and bottom line. The top runs to x 6 although the width
  // is 0, left and right coincide, and the bottom shrinks to a point at (5, 16).
  const float want[8][2] = {{5, 6}, {6, 6}, {5, 6}, {5, 16}, {5, 6}, {5, 16}, {5, 16}, {5, 16}};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(v[i].x, want[i][0]) << i;
    EXPECT_EQ(v[i].y, want[i][1]) << i;
  }
}

TEST_F(GraUtilTest, LinesKeepTheirEndsAndTheFirstDepthAsKey) {
  drawLine3(1, 2, 7, 30, 40, 9, 0xFF00FF00u);
  drawLine(4, 5, 2, 60, 70, 0xFF0000FFu);
  const auto recorded = draws();
  ASSERT_EQ(recorded.size(), 2u);
  const auto first = vertices<SVertexVC>(*recorded[0]);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].x, 30.0f);
  EXPECT_EQ(first[1].z, 9.0f);
  // The key is the depth of the first end, 7, not the mean 8 or the far end's 9.
  EXPECT_EQ(recorded[0]->payload.draw.sortKeyZ, 7.0f);
  const auto second = vertices<SVertexVC>(*recorded[1]);
  // drawLine takes a single depth, which both ends share.
  EXPECT_EQ(second[0].z, 2.0f);
  EXPECT_EQ(second[1].z, 2.0f);
  EXPECT_EQ(second[1].y, 70.0f);
}

// The sign of a size selects mirroring only. The rectangle still extends right and down from (100,
// 50), and the vertex positions do not change; only the texture coordinates are exchanged.
TEST_F(GraUtilTest, NegativeWidthMirrorsTheTextureOverTheSameRectangle) {
  CGraTexWin* texture = poolTexture();
  const std::uint32_t colours[4] = {1, 2, 3, 4};
  drawSprite(texture, 100, 50, 0, 32, 16, 0.25f, 0.0f, 0.75f, 1.0f, colours);
  drawSprite(texture, 100, 50, 0, -32, -16, 0.25f, 0.0f, 0.75f, 1.0f, nullptr);
  const auto recorded = draws();
  ASSERT_EQ(recorded.size(), 2u);
  const auto plain = vertices<SVertexVCT>(*recorded[0]);
  const auto mirrored = vertices<SVertexVCT>(*recorded[1]);
  expectNear(positions(plain), {100, 50, 132, 50, 100, 66, 132, 66});
  expectNear(positions(mirrored), positions(plain));
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(plain[i].colour, colours[i]);
    // Without a colour array every corner is white, which leaves the texture's own colours.
    EXPECT_EQ(mirrored[i].colour, 0xFFFFFFFFu);
    // Even vertices are the left ones and the first two the top ones, so the left edge now carries
    // the right texture edge 0.75 and the top edge carries 1.
    EXPECT_EQ(mirrored[i].u, i % 2 == 0 ? 0.75f : 0.25f);
    EXPECT_EQ(mirrored[i].v, i < 2 ? 1.0f : 0.0f);
    EXPECT_EQ(plain[i].u, i % 2 == 0 ? 0.25f : 0.75f);
  }
  EXPECT_EQ(renderer->textureUnits_[0], texture);
  EXPECT_EQ(texture->refCount_, 4);  // ours, the renderer's unit and each draw's parameter buffer
  EXPECT_EQ(recorded[0]->parameterBuffer->unit(0).texture, texture);
  renderer->reset();
  CGraTexWin::release(texture);
}

// With y pointing down, a quarter turn takes an offset (x, y) from the turning point to (-y, x).
// The pivot is measured from the sprite's centre, so (0, 0) turns about the centre itself.
TEST_F(GraUtilTest, RotatedSpriteTurnsAboutItsCentreMovedByThePivot) {
  CGraTexWin* texture = poolTexture();
  const float quarter = std::numbers::pi_v<float> / 2.0f;
  drawSpriteRot(texture, 0, 0, 0, 20, 10, 0, 0, 1, 1, quarter, 0, 0, nullptr);
  drawSpriteRot(texture, 0, 0, 0, 20, 10, 0, 0, 1, 1, quarter, -10, -5, nullptr);
  const auto recorded = draws();
  ASSERT_EQ(recorded.size(), 2u);
  // Centre (10, 5): the top-left corner (-10, -5) from it turns to (5, -10).
  expectNear(positions(vertices<SVertexVCT>(*recorded[0])), {15, -5, 15, 15, 5, -5, 5, 15});
  // Pivot at the top-left corner: it stays put.
  expectNear(positions(vertices<SVertexVCT>(*recorded[1])), {0, 0, 0, 20, -10, 0, -10, 20});
  renderer->reset();
  CGraTexWin::release(texture);
}

TEST_F(GraUtilTest, ShaderArgumentPicksTheBlendPresetAndMinusOneTheDefault) {
  struct Case {
    std::int32_t defaultShader;
    std::int32_t shader;
    std::int32_t preset;
  };
  // The case {1, 0, 0} matters most: 0 is a preset of its own and must not be taken for "use the
  // default". Only -1 falls back to g_graUtilDefaultShader.
  for (const Case c : {Case{0, 2, 2}, Case{3, -1, 3}, Case{1, 0, 0}, Case{4, -1, 4}}) {
    g_graUtilDefaultShader = c.defaultShader;
    drawBox(0, 0, 0, 1, 1, 0, c.shader);
    const auto recorded = draws();
    ASSERT_FALSE(recorded.empty());
    // The draws of all cases pile up in the same scene, so the last one belongs to the current
    // case.
    const auto& used = recorded.back()->parameterBuffer->shader();
    EXPECT_EQ(used, CGraShaderLibrary::s_singleton->shader(PROGRAM_COLOR, c.preset));
    EXPECT_EQ(used->blendDesc().destColor, Dovk::Gra::kBlendPresets[c.preset].destColor);
  }
}

// Each call has a reason to be dropped, and one check at the end covers them all. The null texture
// and the unknown preset come first, while the scene is still open, so that a closed scene cannot
// hide a missing check.
TEST_F(GraUtilTest, NothingIsRecordedOutsideAScene_WithoutARenderer_OrWithAnEmptyTexture) {
  drawSprite(nullptr, 0, 0, 0, 8, 8, 0, 0, 1, 1, nullptr);
  drawBox(0, 0, 0, 8, 8, 0, 6);  // no such preset
  renderer->endScene();
  drawBox(0, 0, 0, 8, 8, 0);
  drawLine(0, 0, 0, 8, 8, 0);
  // With the global cleared, the draw has to notice the null pointer before it asks about the
  // scene. draws() still works because it reads the fixture's renderer.
  g_graUtilRenderer = nullptr;
  drawBoxLine(0, 0, 0, 8, 8, 0);
  EXPECT_TRUE(draws().empty());
}

TEST_F(GraUtilTest, CallerVertexListsAreRecordedInPlaceWithTheirMeanDepth) {
  // Static, because the recording stores the pointer to this array and makes no copy: a caller's
  // list must stay alive and unchanged until the commands have been used.
  static const SVertexVC list[3] = {{0, 0, 1, 0}, {5, 0, 2, 0}, {0, 5, 6, 0}};
  drawVertexVC(list, 3, Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_LIST);
  // An empty list records nothing, which also keeps the mean depth from being divided by zero.
  drawVertexVC(list, 0, Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_LIST);
  const auto recorded = draws();
  ASSERT_EQ(recorded.size(), 1u);
  EXPECT_EQ(recorded[0]->payload.draw.vertices, list);
  // (1 + 2 + 6) / 3 = 3.
  EXPECT_EQ(recorded[0]->payload.draw.sortKeyZ, 3.0f);
  EXPECT_EQ(recorded[0]->payload.draw.primitive, Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_LIST);
}

// Walks every program and preset, since the drawing code relies on each combination being there. A
// program whose vertex format has texture coordinates must have one texture unit, the others none.
TEST_F(GraUtilTest, LibraryHoldsTwelveProgramsInSixPresetsWithTheirFormatsAndEdgeConstants) {
  const CGraShaderLibrary& library = *CGraShaderLibrary::s_singleton;
  const char* expectedFormat[PROGRAM_COUNT] = {"GraUtil_VC",  "GraUtil_VCT", "GraUtil_VT",  "GraUtil_VC",
                                               "GraUtil_VCT", "GraUtil_VT",  "GraUtil_VC",  "GraUtil_VCT",
                                               "GraUtil_VC",  "GraUtil_VCT", "GraUtil_VCT", "GraUtil_VCT"};
  for (std::int32_t program = 0; program < PROGRAM_COUNT; ++program) {
    EXPECT_STREQ(library.format(program)->name, expectedFormat[program]);
    // A capital T occurs in these names only in the VCT and VT endings, so it marks the formats
    // with texture coordinates.
    const bool textured = std::string(expectedFormat[program]).find('T') != std::string::npos;
    for (std::int32_t preset = 0; preset < kBlendPresetCount; ++preset) {
      const auto& shader = library.shader(program, preset);
      ASSERT_TRUE(shader) << program << "/" << preset;
      EXPECT_EQ(shader->textureUnitCount_, textured ? 1 : 0) << program;
      EXPECT_NE(shader->variable(Dovk::Gra::STAGE_VERTEX, "WorldMtx"), nullptr);
      // The world matrix of 16 floats fills the first 64 bytes, and this one follows it directly.
      EXPECT_EQ(shader->variable(Dovk::Gra::STAGE_VERTEX, "ViewProjectionMtx")->offset, 64);
    }
  }
  const auto& edge = library.shader(PROGRAM_TEXT_EDGE, 1);
  EXPECT_EQ(edge->variable(Dovk::Gra::STAGE_PIXEL, "EdgeColor")->offset, 0);
  // The edge colour takes three floats, 12 bytes, and the threshold fills the fourth, which gives
  // the 16 bytes checked below.
  EXPECT_EQ(edge->variable(Dovk::Gra::STAGE_PIXEL, "EdgeThreshold")->offset, 12);
  EXPECT_EQ(edge->globalsSize_[Dovk::Gra::STAGE_PIXEL], 16u);
  // An index one past the end gives an empty shader, which callers can test for, not an access
  // outside the table.
  EXPECT_FALSE(library.shader(PROGRAM_COUNT, 0));
  EXPECT_FALSE(library.shader(0, kBlendPresetCount));
}

struct CameraTest : GraUtilTest {
  // Where a world point lands in normalised device coordinates.
  static std::pair<float, float> project(const Dovk::Core::SMatrix44& m, float x, float y) {
    // Points are row vectors: the translation is in row 3 of the matrix. Depth is taken as 0, and
    // no division by w is needed because the projection is orthographic.
    const float outX = x * m.m[0][0] + y * m.m[1][0] + m.m[3][0];
    const float outY = x * m.m[0][1] + y * m.m[1][1] + m.m[3][1];
    return {outX, outY};
  }
  CGraOrthoCameraMgr& cameras() { return *CGraOrthoCameraMgr::s_singleton; }
};

// Both cameras exist with usable values after initialisation, yet currentCamera() stays null until
// selectCamera() is called, so code that runs earlier must expect null.
TEST_F(CameraTest, TwoCamerasShowTheScreenUntilOneIsSelected) {
  EXPECT_EQ(cameras().cameraCount(), 2);
  EXPECT_EQ(cameras().currentCamera(), nullptr);
  const CGraOrthoCamera& made = *cameras().camera(1);
  EXPECT_EQ(made.right_, 320.0f);
  EXPECT_EQ(made.bottom_, 180.0f);
  EXPECT_EQ(made.near_, 16777215.0f);
  EXPECT_EQ(made.scaleX_, 1.0f);
  const auto corner = project(made.projection_, 320, 180);
  EXPECT_NEAR(corner.first, 1.0f, 1e-6f);
  // World y grows downwards and device y upwards, hence -1 at the bottom edge.
  EXPECT_NEAR(corner.second, -1.0f, 1e-6f);
  cameras().selectCamera(1);
  EXPECT_EQ(cameras().currentCamera(), &made);
  // Camera 1 was selected before this call, so the check below tells "unchanged" apart from a fall
  // back to 0.
  cameras().selectCamera(2);  // out of range: reported, nothing changes
  EXPECT_EQ(cameras().currentIndex(), 1);
  EXPECT_NE(capture.text().find("index < cameraCount"), std::string::npos);
}

TEST_F(CameraTest, ScreenCornersMapToTheNormalisedCornersAndDepthRunsFarToNear) {
  // After the camera index come left, right, top, bottom, near and far.
  cameras().setOrtho(0, 0, 960, 0, 544, -100, 100);
  const Dovk::Core::SMatrix44& m = cameras().camera(0)->projection_;
  const auto topLeft = project(m, 0, 0);
  EXPECT_NEAR(topLeft.first, -1.0f, 1e-6f);
  EXPECT_NEAR(topLeft.second, 1.0f, 1e-6f);
  const auto bottomRight = project(m, 960, 544);
  EXPECT_NEAR(bottomRight.first, 1.0f, 1e-6f);
  EXPECT_NEAR(bottomRight.second, -1.0f, 1e-6f);
  // z' = z x m22 + m32: far (100) at 0, near (-100) at 1.
  EXPECT_NEAR(100 * m.m[2][2] + m.m[3][2], 0.0f, 1e-6f);
  EXPECT_NEAR(-100 * m.m[2][2] + m.m[3][2], 1.0f, 1e-6f);
}

TEST_F(CameraTest, ZoomTwoHalvesTheVisibleBoundsAboutTheOriginAndZeroIsIgnored) {
  cameras().setOrtho(0, 0, 960, 0, 544, -100, 100);
  CGraOrthoCamera& camera = *cameras().camera(0);
  // The bounds reach 16 units beyond the visible area on each side: 0 - 16, 960 + 16 and 544 + 16.
  EXPECT_EQ(camera.boundLeft_, -16.0f);
  EXPECT_EQ(camera.boundRight_, 976.0f);
  EXPECT_EQ(camera.boundBottom_, 560.0f);
  const Dovk::Core::SMatrix44 before = camera.projection_;
  // A zoom of 0 would leave no finite visible size. The call must change neither the stored zoom
  // nor a single bit of the matrix, hence the memcmp.
  cameras().setZoom(0, 0.0f);
  EXPECT_EQ(camera.zoom_, 1.0f);
  EXPECT_EQ(std::memcmp(&before, &camera.projection_, sizeof before), 0);
  cameras().setZoom(0, 2.0f);
  // The zoom halves 960 to 480, but the margin of 16 is added afterwards and is not scaled.
  EXPECT_EQ(camera.boundRight_, 480.0f + 16.0f);
  EXPECT_EQ(camera.boundBottom_, 272.0f + 16.0f);
  // The world origin stays at the top-left; the point 480 across now reaches the right edge.
  EXPECT_NEAR(project(camera.projection_, 0, 0).first, -1.0f, 1e-6f);
  EXPECT_NEAR(project(camera.projection_, 480, 272).first, 1.0f, 1e-6f);
  EXPECT_NEAR(project(camera.projection_, 480, 272).second, -1.0f, 1e-6f);
}

TEST_F(CameraTest, PositionScrollsTheViewAndOffsetScaleTransformsBeforeTheProjection) {
  cameras().setOrtho(0, 0, 960, 0, 544, -100, 100);
  CGraOrthoCamera& camera = *cameras().camera(0);
  camera.positionX_ = 100;
  camera.positionY_ = 40;
  camera.positionY2_ = 4;
  // The fields were written directly, so the matrix and bounds are stale until update() recomputes
  // them.
  camera.update();
  // The point at the position shows where the origin showed before (Y2 moves the picture only).
  const auto moved = project(camera.projection_, 100, 44);
  EXPECT_NEAR(moved.first, -1.0f, 1e-5f);
  EXPECT_NEAR(moved.second, 1.0f, 1e-5f);
  EXPECT_EQ(camera.boundLeft_, 100.0f - 16.0f);
  EXPECT_EQ(camera.boundTop_, 40.0f - 16.0f);
  // The scroll is cleared first so that only offset and scale can move the points compared next.
  camera.positionX_ = camera.positionY_ = camera.positionY2_ = 0;
  camera.setOffsetScale(10, 20, 2, 3);
  // Offset and scale act on world coordinates: world (5, 0) is drawn where (20, 20) was.
  const auto scaled = project(camera.projection_, 5, 0);
  // baseProjection_ does not contain the offset and scale, so it shows where the already
  // transformed point belongs.
  const auto plain = project(camera.baseProjection_, 20, 20);
  EXPECT_NEAR(scaled.first, plain.first, 1e-5f);
  EXPECT_NEAR(scaled.second, plain.second, 1e-5f);
}

}  // namespace
