// The rope's picture through OpenGL (offscreen driver), read back at chosen pixels: each segment
// is a strip of texture 1000 from one chain point to the next. The picture is also written to a
// PNG file in the working directory for a reviewer to look at.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gimmick/GimmickRope.h"
#include "tests/game/gimmick/GimmickReadBackSupport.h"

namespace Tavrin {
namespace {

// Texture 1000, the rope: red, 16 wide and 16 high (the rope's thickness).
struct RopeReadBack : gimmicktest::QuadReadBack {
  RopeReadBack() : QuadReadBack(kRopeTexture, 16) {}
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
