// The draw buffers' bound and the sprite functions' geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "game/framework/DrawBuffers.h"
#include "game/framework/FrameworkHooks.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

// Checks how the shared draw pools in g_drawBuffers are handed out, and the rotation, rectangle
// and visibility maths used when drawing sprites. Each test gets freshly made pools from the
// fixture, so entry counts begin at zero whatever ran before. The pool test is one sequence in
// which every request depends on the entries taken earlier, while the geometry tests walk tables
// of cases. The camera hook is a global that outlives the fixture, so the destructor clears it to
// keep one test's view out of the next.
struct DrawBuffers : testing::Test {
  DrawBuffers() { initDrawBuffers(); }
  ~DrawBuffers() override {
    releaseDrawBuffers();
    g_frameworkHooks.mapCameraView = nullptr;
  }
  // As a member it is built before the constructor body and destroyed after the destructor body,
  // so it is alive while the pools are made and released.
  testsupport::DebugCapture capture;
};

TEST_F(DrawBuffers, EntriesComeFromRunningCountsUntilThePoolsRunOutAndTheFrameResetStartsOver) {
  stcDrawBufferSpan first = takeDrawBufferEntries(100);
  ASSERT_EQ(first.count, 100);
  EXPECT_EQ(first.positions, g_drawBuffers.positions.data());
  // These two marks are looked at again after the reset: the position must survive it, the texture
  // coordinate must not.
  first.positions[99] = {1.0f, 2.0f, 3.0f};
  first.texCoords[0] = {0.5f, 0.5f};
  const stcDrawBufferSpan second = takeDrawBufferEntries(10);
  EXPECT_EQ(second.positions, g_drawBuffers.positions.data() + 100) << "after the first user's entries";
  EXPECT_EQ(second.colours[9], 0x80808080u);
  EXPECT_EQ(second.texCoords[9].u, 0.0f);

  // The frame asks for more than is left: it gets what is left, once reported.
  const stcDrawBufferSpan big = takeDrawBufferEntries(kDrawBufferEntries);
  // 100 and 10 entries are gone, so 10240 - 110 = 10130 remain.
  EXPECT_EQ(big.count, kDrawBufferEntries - 110);
  EXPECT_NE(capture.text().find("10240 entries asked for, 10130 left"), std::string::npos) << capture.text();
  const stcDrawBufferSpan none = takeDrawBufferEntries(5);
  EXPECT_EQ(none.count, 0);
  EXPECT_EQ(none.positions, nullptr);
  EXPECT_EQ(g_drawBuffers.positionCount, kDrawBufferEntries);
  EXPECT_EQ(takeDrawBufferEntries(-3).count, 0);

  resetDrawBufferCounts();
  // Drops the earlier shortage report, so the last check on the text proves that asking for
  // exactly the full capacity reports nothing.
  capture.clear();
  const stcDrawBufferSpan again = takeDrawBufferEntries(kDrawBufferEntries);
  EXPECT_EQ(again.count, kDrawBufferEntries);
  EXPECT_EQ(again.positions[99].z, 3.0f) << "positions stay as the last user left them";
  EXPECT_EQ(again.texCoords[0].u, 0.0f) << "texture coordinates start at 0 for every user";
  EXPECT_EQ(capture.text(), "");

  // Without pools (before start-up or after exit) nothing is handed out.
  releaseDrawBuffers();
  // The fixture's destructor releases once more after this, so releaseDrawBuffers has to accept a
  // second call.
  EXPECT_EQ(takeDrawBufferEntries(1).count, 0);
}

TEST_F(DrawBuffers, RotationTurnsCounterClockwiseInScreenTermsAndKeepsZ) {
  const float pi = std::numbers::pi_v<float>;
  struct Case {
    float angle;
    float x, y;
  };
  // The expected values follow x' = x cos a - y sin a and y' = x sin a + y cos a; a quarter turn
  // takes (3, 4) to (-4, 3).
  const Case cases[] = {{0.0f, 3.0f, 4.0f}, {pi / 2, -4.0f, 3.0f}, {pi, -3.0f, -4.0f}, {-pi / 2, 4.0f, -3.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.angle);
    const stcSpriteVector turned = rotateVector2D({3.0f, 4.0f, 7.0f, 0.0f}, c.angle);
    EXPECT_NEAR(turned.x, c.x, 1e-5f);
    EXPECT_NEAR(turned.y, c.y, 1e-5f);
    EXPECT_EQ(turned.z, 7.0f);
    // The input's w is 0, so the 1 is set by the function and not copied.
    EXPECT_EQ(turned.w, 1.0f);
  }
}

TEST_F(DrawBuffers, RectanglesIntersectAsTheirNormalisedFormsAndTouchingEdgesOverlap) {
  struct Case {
    const char* what;
    stcRect a, b;
    bool overlap;
    stcRect out;
  };
  // The result takes the larger left and top and the smaller right and bottom. For "apart" that
  // gives left 11 and right 10: the crossed edges mean no overlap, yet the rectangle is still
  // written.
  const Case cases[] = {
      {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, true, {5, 5, 10, 10}},
      {"corners given the other way", {10, 10, 0, 0}, {20, 5, 5, 20}, true, {5, 5, 10, 10}},
      {"shared edge", {0, 0, 10, 10}, {10, 0, 20, 10}, true, {10, 0, 10, 10}},
      {"shared corner", {0, 0, 10, 10}, {10, 10, 20, 20}, true, {10, 10, 10, 10}},
      {"apart", {0, 0, 10, 10}, {11, 0, 20, 10}, false, {11, 0, 10, 10}},
      {"inside", {0, 0, 100, 100}, {40, 50, 60, 70}, true, {40, 50, 60, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stcRect out{};
    EXPECT_EQ(rectIntersect(out, c.a, c.b), c.overlap);
    EXPECT_EQ(out.left, c.out.left);
    EXPECT_EQ(out.top, c.out.top);
    EXPECT_EQ(out.right, c.out.right);
    EXPECT_EQ(out.bottom, c.out.bottom);
  }
}

TEST_F(DrawBuffers, PolygonsAreInViewWhenTheirBoundingBoxTouchesTheCameraRectangle) {
  g_frameworkHooks.mapCameraView = [](std::int32_t rect[4]) {
    rect[0] = 100;
    rect[1] = 50;
    rect[2] = 1060;
    rect[3] = 594;
  };
  struct Case {
    const char* what;
    std::vector<stcDrawPosition> points;
    bool visible;
  };
  // The left edge is 100, so 99.9 must not be rounded up into view. The spanning case has no point
  // inside, which a test of single points would miss. 3.0e38 fits a float but no 32-bit integer,
  // so an unchecked conversion would be undefined.
  const std::vector<Case> cases = {
      {"inside", {{200, 100, 0}, {300, 200, 0}}, true},
      {"left of the view", {{0, 100, 0}, {99.9f, 200, 0}}, false},
      {"touching the left edge", {{0, 100, 0}, {100.5f, 200, 0}}, true},
      {"below the view", {{200, 595, 0}, {300, 700, 0}}, false},
      {"touching the bottom edge", {{200, 594, 0}, {300, 700, 0}}, true},
      {"spanning the whole view", {{-5000, -5000, 0}, {5000, 5000, 0}}, true},
      {"one point inside", {{500, 300, 0}}, true},
      {"far outside", {{3.0e38f, 3.0e38f, 0}, {3.0e38f, 3.0e38f, 0}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(isPolygonInView(c.points.data(), static_cast<std::int32_t>(c.points.size())), c.visible);
  }
  const stcDrawPosition point{500, 300, 0};
  // The same point is visible in the table above, so only the count of 0 can make this false.
  EXPECT_FALSE(isPolygonInView(&point, 0));
  // Without a camera the logical screen is the view.
  g_frameworkHooks.mapCameraView = nullptr;
  const stcDrawPosition corner[] = {{-10, -10, 0}, {0, 0, 0}};
  EXPECT_TRUE(isPolygonInView(corner, 2));
  const stcDrawPosition beyond[] = {{961, 0, 0}, {1000, 10, 0}};
  EXPECT_FALSE(isPolygonInView(beyond, 2));
}

}  // namespace
}  // namespace Tavrin
