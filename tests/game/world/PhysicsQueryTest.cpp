/*
 * Checks the ray casts, their filter, the rectangle cast and the box query against real boxes in a
 * Box2D world. A test places static boxes through addPixelBox, which turns pixels into the
 * library's metres, and then asks in pixels, so the expected points are pixels as well. No step is
 * run: the library enters a fixture in its search tree on creation, and the queries can find it at
 * once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/world/Box2DWorld.h"
#include "game/world/PhysicsQuery.h"

namespace Tavrin {
namespace {

// A box given in pixels (centre and half sizes).
b2Fixture* addPixelBox(clsBox2DWorld& world, float cx, float cy, float halfW, float halfH, bool sensor = false,
                       std::uint16_t category = 0x0001, std::uint16_t mask = 0xFFFF) {
  // A body definition is static by default, so boxes may overlap and still stay where they are
  // put.
  b2BodyDef def;
  def.position.Set(cx / PTM_RATIO, cy / PTM_RATIO);
  b2Body* body = world.world().CreateBody(&def);
  b2PolygonShape shape;
  shape.SetAsBox(halfW / PTM_RATIO, halfH / PTM_RATIO);
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.isSensor = sensor;
  fixture.filter.categoryBits = category;
  fixture.filter.maskBits = mask;
  // CreateFixture clones the shape, so the local one may go out of scope; the fixture belongs to
  // the body and the body to the world.
  return body->CreateFixture(&fixture);
}

class PhysicsQueryTest : public ::testing::Test {
 protected:
  void SetUp() override { world.init(-9.8f, 3); }
  clsBox2DWorld world;
};

// The boxes are created in the order 300, 200, 400, so neither the first nor the last is the
// nearest from the left. From x = 0 the near face is 200 - 10 = 190; from x = 1000 it is 400 + 10
// = 410.
TEST_F(PhysicsQueryTest, ClosestPointIsTheNearestHitWhateverTheReportOrder) {
  addPixelBox(world, 300.0f, 0.0f, 10.0f, 50.0f);
  addPixelBox(world, 200.0f, 0.0f, 10.0f, 50.0f);
  addPixelBox(world, 400.0f, 0.0f, 10.0f, 50.0f);
  b2Vec2 point(0.0f, 0.0f);
  ASSERT_TRUE(rayCastClosestPoint(point, world, 0.0f, 0.0f, 1000.0f, 0.0f));
  // The nearest box's face, less the polygon skin of the library.
  EXPECT_NEAR(point.x, 190.0f, 1.5f);
  EXPECT_NEAR(point.y, 0.0f, 1e-3f);
  ASSERT_TRUE(rayCastClosestPoint(point, world, 1000.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_NEAR(point.x, 410.0f, 1.5f);
  EXPECT_FALSE(rayCastClosestPoint(point, world, 0.0f, 100.0f, 1000.0f, 100.0f));
  // A ray of no length finds nothing (and does not stop the library).
  EXPECT_FALSE(rayCastClosestPoint(point, world, 200.0f, 0.0f, 200.0f, 0.0f));
  EXPECT_FALSE(rayCastTest(world, 0.0f, 0.0f, std::nanf(""), 0.0f, nullptr));
}

TEST_F(PhysicsQueryTest, FilterDecidesWhichFixturesCount) {
  b2Fixture* box = addPixelBox(world, 100.0f, 0.0f, 10.0f, 10.0f);
  b2Fixture* sensor = addPixelBox(world, 200.0f, 0.0f, 10.0f, 10.0f, true);
  b2Fixture* classified = addPixelBox(world, 300.0f, 0.0f, 10.0f, 10.0f, false, 0x0004, 0x0008);
  // The two ints serve only as distinct addresses: one marks the body of box, the other its
  // fixture, and the other two boxes carry neither.
  int owner = 0;
  int part = 0;
  setBodyUserData(box->GetBody(), &owner);
  setFixtureUserData(box, &part);

  stcRayCastFilter plain;
  initRayCastFilter(plain);
  stcRayCastFilter noSensors = plain;
  noSensors.includeSensors = 0;
  stcRayCastFilter category8 = plain;
  category8.category = 0x0008;
  // The classified box has category 4 and so meets this mask, but it is still refused: the
  // filter's own category 1 is not in that box's mask 8. Both directions must match.
  stcRayCastFilter mask4 = plain;
  mask4.mask = 0x0004;
  stcRayCastFilter ignoring = plain;
  // Slot 2 is used, not slot 0, so the filter has to look past the slots before it.
  ignoring.ignoreBodies[2] = box->GetBody();
  stcRayCastFilter needsPart = plain;
  needsPart.requiredFixtureUserData = &part;
  stcRayCastFilter needsOwner = plain;
  needsOwner.requiredOwner = &owner;

  struct Case {
    const char* name;
    const stcRayCastFilter* filter;
    bool box, sensor, classified;
  };
  const Case cases[] = {
      {"none", nullptr, true, true, true},
      {"plain", &plain, true, true, false},  // category 1 is not in the mask 8
      {"no sensors", &noSensors, true, false, false},
      {"category 8", &category8, true, true, true},
      {"mask 4", &mask4, false, false, false},  // every fixture's category must meet the mask
      {"ignoring", &ignoring, false, true, false},
      {"needs part", &needsPart, true, false, false},
      {"needs owner", &needsOwner, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rayCastFilterAccepts(box, c.filter), c.box);
    EXPECT_EQ(rayCastFilterAccepts(sensor, c.filter), c.sensor);
    EXPECT_EQ(rayCastFilterAccepts(classified, c.filter), c.classified);
    // A ray across all three finds something exactly when one of them is accepted.
    EXPECT_EQ(rayCastTest(world, 0.0f, 0.0f, 400.0f, 0.0f, c.filter), c.box || c.sensor || c.classified);
  }
  EXPECT_TRUE(rayCastFilterAccepts(classified, &mask4) == false);
}

// The box inside at (-80, 200) reaches up to y = 205, while the nearer diagonal passes x = -80 at
// about y = 220, so none of the rays touches it.
TEST_F(PhysicsQueryTest, RectangleCastsOnlyItsEdgesDiagonalsAndMiddleLines) {
  // Rectangle x -301..0, y 0..300: middle lines at x = -150 (cut toward zero) and y = 150; the
  // diagonals cross x = -150 near y = 150.
  const struct {
    const char* name;
    float cx, cy, halfW, halfH;
    bool hit;
  } cases[] = {
      {"on the vertical middle line", -150.0f, 50.0f, 0.4f, 10.0f, true},
      {"where a floored middle would be", -151.0f, 50.0f, 0.4f, 10.0f, false},
      {"inside, off every ray", -80.0f, 200.0f, 5.0f, 5.0f, false},
      {"on the top edge", -250.0f, 300.0f, 3.0f, 3.0f, true},
      {"on a diagonal", -30.0f, 30.0f, 3.0f, 3.0f, true},
      {"on the horizontal middle line", -260.0f, 150.0f, 3.0f, 3.0f, true},
      {"outside", 50.0f, 50.0f, 10.0f, 10.0f, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A world for each case keeps the boxes of the other cases out of the rays' way.
    clsBox2DWorld one;
    one.init(-9.8f, 3);
    addPixelBox(one, c.cx, c.cy, c.halfW, c.halfH);
    EXPECT_EQ(rayCastRect(one, nullptr, -301, 0, 0, 300), c.hit);
  }
}

TEST_F(PhysicsQueryTest, ZeroSizeRectangleCastsAOnePixelRay) {
  // The box covers y 50.2 to 50.8 and misses the point (50, 50) itself, so a hit shows that the
  // ray runs on towards larger y. From y = 40 one pixel is too short to reach it.
  addPixelBox(world, 50.0f, 50.5f, 2.0f, 0.3f);
  EXPECT_TRUE(rayCastRect(world, nullptr, 50, 50, 50, 50));
  EXPECT_FALSE(rayCastRect(world, nullptr, 50, 40, 50, 40));
  stcRayCastFilter noneAccepted;
  initRayCastFilter(noneAccepted);
  noneAccepted.mask = 0;
  EXPECT_FALSE(rayCastRect(world, &noneAccepted, 50, 50, 50, 50));
}

TEST_F(PhysicsQueryTest, BoxQueryStopsAt128Entries) {
  for (int i = 0; i < 200; ++i) addPixelBox(world, 0.0f, 0.0f, 20.0f, 20.0f);
  // The 8 spare slots start as null, so an entry written past the capacity would show up in them.
  b2Body* bodies[kAABBQueryCapacity + 8] = {};
  b2Fixture* fixtures[kAABBQueryCapacity + 8] = {};
  stcAABBQueryResult result;
  result.bodies = bodies;
  result.fixtures = fixtures;
  queryAABB(result, world, 10, 10, -10, -10);
  EXPECT_EQ(result.count, 128);
  for (int i = 0; i < 128; ++i) {
    ASSERT_NE(fixtures[i], nullptr);
    EXPECT_EQ(bodies[i], fixtures[i]->GetBody());
  }
  EXPECT_EQ(bodies[128], nullptr);
  EXPECT_EQ(fixtures[128], nullptr);

  // Without arrays only the count is kept; a full result takes no more.
  stcAABBQueryResult counted;
  queryAABB(counted, world, 10, 10, -10, -10);
  EXPECT_EQ(counted.count, 128);
  queryAABB(counted, world, 10, 10, -10, -10);
  EXPECT_EQ(counted.count, 128);

  stcAABBQueryResult away;
  queryAABB(away, world, 500, 500, 400, 400);
  EXPECT_EQ(away.count, 0);
}

}  // namespace
}  // namespace Tavrin
