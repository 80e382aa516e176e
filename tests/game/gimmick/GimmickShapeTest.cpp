// Shape gimmicks: invisible polygon bodies built from the record's corners, rebuilt at their stage
// place on every enabling.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "game/gimmick/GimmickShape.h"
#include "game/world/Box2DWorld.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::boxShape;

using gimmicktest::kStage;
using tools::gimmickRecord;
using tools::setPoint;

// gimmick() finds gimmicks by this local id; tests needing more shapes in one stage count up from
// it.
constexpr int kShape = 10;

// The world corners of a body's one polygon, in pixels, rounded.
std::vector<b2Vec2> cornersOf(const b2Body* body) {
  std::vector<b2Vec2> out;
  const b2Fixture* f = body->GetFixtureList();
  // Callers get an empty list for a body without a fixture or with a first fixture that is no
  // polygon, so they check the size before looking for corners.
  if (f == nullptr || f->GetType() != b2Shape::e_polygon) return out;
  const auto* polygon = static_cast<const b2PolygonShape*>(f->GetShape());
  for (int i = 0; i < polygon->m_count; ++i) {
    // Box2D keeps vertices in the body's own space in metres. The body's transform turns and moves
    // them into the world, and PTM_RATIO then makes pixels of them.
    const b2Vec2 p = PTM_RATIO * b2Mul(body->GetTransform(), polygon->m_vertices[i]);
    out.emplace_back(std::round(p.x), std::round(p.y));
  }
  return out;
}

bool hasCorner(const std::vector<b2Vec2>& corners, float x, float y) {
  for (const b2Vec2& c : corners) {
    // Comparing floats exactly works only because cornersOf rounds to whole pixels. The search
    // ignores order, since Box2D may start its hull at another corner than the record does.
    if (c.x == x && c.y == y) return true;
  }
  return false;
}

class GimmickShapeTest : public gimmicktest::GimmickFixture {
 protected:
  // Asks the gimmick afresh on each call, because disabling and enabling replace the body. The
  // result is null while the shape has none, but the gimmick itself must exist.
  b2Body* shapeBody(int localId = kShape) const { return gimmick(localId)->getBody(); }
};

TEST_F(GimmickShapeTest, TheFactoryBuildsShapesRopesAndPulleysAsTheirOwnKinds) {
  for (int kind : {MAP_GIMMICK_KIND_SHAPE, MAP_GIMMICK_KIND_ROPE, MAP_GIMMICK_KIND_PULLEY}) {
    EXPECT_TRUE(isGimmickKindBuilt(kind)) << kind;
  }
  buildStageInMemory({boxShape(kShape, 0, 0, 100, 20, 0)});
  EXPECT_NE(dynamic_cast<clsMapGimmic_Shape*>(gimmick(kShape)), nullptr);
}

TEST_F(GimmickShapeTest, TheBodyModeGivesTheBodyTypeAndSensorFlag) {
  struct Case {
    int bodyType;
    b2BodyType type;
    bool sensor;
  };
  // Mode 5 has the same lowest bit as mode 1 yet must give a solid static body, so the mode counts
  // as a whole number and not as a set of bits.
  const Case cases[] = {
      {0, b2_staticBody, false}, {1, b2_dynamicBody, false}, {2, b2_staticBody, true},
      {3, b2_dynamicBody, true}, {5, b2_staticBody, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bodyType);
    // Every case builds its stage in the same map under the same local id, so the stage of the
    // case before has to go first.
    map.release();
    stcMapGimmick r = boxShape(kShape, 200, 100, 100, 20, c.bodyType);
    r.friction = 30;
    r.restitution = 80;
    // Both masks carry a bit above the sixteen that a Box2D filter holds: 0x10004 must arrive as
    // 0x0004 and 0x2000F as 0x000F.
    r.categoryBits = 0x10004;
    r.maskBits = 0x2000F;
    r.mass = 250;
    buildStageInMemory({r});
    const b2Body* body = shapeBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetType(), c.type);
    const b2Fixture* f = body->GetFixtureList();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->IsSensor(), c.sensor);
    // Shapes always grip and never bounce, whatever the record says; the filter takes the low bits.
    EXPECT_FLOAT_EQ(f->GetFriction(), 1.0f);
    EXPECT_FLOAT_EQ(f->GetRestitution(), 0.0f);
    EXPECT_EQ(f->GetFilterData().categoryBits, 0x0004);
    EXPECT_EQ(f->GetFilterData().maskBits, 0x000F);
    // The record's mass is in hundredths, so 250 becomes 2.5. Box2D gives static bodies no mass,
    // which leaves only the dynamic cases to check.
    if (c.type == b2_dynamicBody) {
      EXPECT_FLOAT_EQ(body->GetMass(), 2.5f);
    }
    // The body must lead back to its gimmick, not only the gimmick to its body.
    EXPECT_EQ(getBodyObject(body), gimmick(kShape));
  }
}

TEST_F(GimmickShapeTest, CornersComeFromTheBoxSizeOrTheFourPointsInTheirRoundOrder) {
  // The record's place is a corner of the box and not its centre: from (200, 100), a size of 100
  // by 40 reaches to (300, 140).
  stcMapGimmick box = boxShape(kShape, 200, 100, 100, 40, 0);
  stcMapGimmick quad = gimmickRecord(kStage, kShape + 1, MAP_GIMMICK_KIND_SHAPE, 500, 0);
  quad.shapeType = SHAPE_TYPE_QUAD;
  // Stored so that walking pairs 0, 2, 3, 1 goes round the quadrilateral.
  setPoint(quad, 0, 0, 0);
  // Points are offsets from the record's place at (500, 0), so point 3 at (80, 50) becomes the
  // world corner (580, 50).
  setPoint(quad, 2, 60, 0);
  setPoint(quad, 3, 80, 50);
  setPoint(quad, 1, -10, 40);
  stcMapGimmick none = boxShape(kShape + 2, 0, 0, 100, 40, 0);
  // Neither a box nor a quad, so there are no corners to build from and the shape must end up
  // without a body.
  none.shapeType = 3;
  buildStageInMemory({box, quad, none});
  const std::vector<b2Vec2> boxCorners = cornersOf(shapeBody(kShape));
  ASSERT_EQ(boxCorners.size(), 4u);
  for (const b2Vec2& c : {b2Vec2(200, 100), b2Vec2(300, 100), b2Vec2(300, 140), b2Vec2(200, 140)}) {
    EXPECT_TRUE(hasCorner(boxCorners, c.x, c.y)) << c.x << "," << c.y;
  }
  const std::vector<b2Vec2> quadCorners = cornersOf(shapeBody(kShape + 1));
  ASSERT_EQ(quadCorners.size(), 4u);
  for (const b2Vec2& c : {b2Vec2(500, 0), b2Vec2(560, 0), b2Vec2(580, 50), b2Vec2(490, 40)}) {
    EXPECT_TRUE(hasCorner(quadCorners, c.x, c.y)) << c.x << "," << c.y;
  }
  EXPECT_EQ(shapeBody(kShape + 2), nullptr);
}

// A crafted stage file: a long, nearly straight quad 7 km out, whose hull the physics library
// cannot wrap in float (it would stop the game on its assertion). The shape has a body without a
// fixture, and the stage goes on.
TEST_F(GimmickShapeTest, AQuadThePhysicsLibraryCannotTakeLeavesTheShapeWithoutAFixture) {
  stcMapGimmick quad = gimmickRecord(kStage, kShape, MAP_GIMMICK_KIND_SHAPE, 0, 0);
  quad.shapeType = SHAPE_TYPE_QUAD;
  quad.bodyType = 1;
  // Walked 0, 2, 3, 1.
  setPoint(quad, 0, 632478, -125870);
  setPoint(quad, 2, 770954, -576658);
  setPoint(quad, 3, 754088, -521753);
  setPoint(quad, 1, 749650, -507306);
  // The message is written while the stage is built, so the capture has to be in place before
  // that.
  testsupport::DebugCapture debug;
  // The ordinary box comes after the bad quad in the list, so its fixture shows that building went
  // on past the failure.
  buildStageInMemory({quad, boxShape(kShape + 1, 0, 0, 100, 40, 0)});
  ASSERT_NE(shapeBody(), nullptr);
  EXPECT_EQ(shapeBody()->GetFixtureList(), nullptr);
  EXPECT_NE(debug.text().find("a polygon the physics library cannot take is left out"), std::string::npos);
  EXPECT_NE(shapeBody(kShape + 1)->GetFixtureList(), nullptr);
}

TEST_F(GimmickShapeTest, EnablingPutsAPushedShapeBackAtItsStagePlaceAndAngle) {
  stcMapGimmick r = boxShape(kShape, 200, 300, 40, 40, 1);
  r.angle = 30;
  r.rotatable = 1;
  r.mass = 100;
  buildStageInMemory({r});
  clsGimmick* shape = gimmick(kShape);
  ASSERT_NE(shape->getBody(), nullptr);
  EXPECT_NEAR(shape->getBody()->GetAngle(), std::numbers::pi_v<float> / 6.0f, 1e-5f);
  for (int i = 0; i < 20; ++i) frame();  // falls and is pushed about
  shape->getBody()->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
  for (int i = 0; i < 5; ++i) frame();
  // Makes sure the shape really left its starting height of 300; otherwise the checks after
  // enabling would pass even if nothing were put back.
  EXPECT_LT(shape->getPosition().y, 290.0f);
  shape->setEnable(false);
  EXPECT_EQ(shape->getBody(), nullptr);
  shape->setEnable(true);
  // Disabling took the old body away, so the pointer has to be fetched again after enabling.
  const b2Body* body = shape->getBody();
  ASSERT_NE(body, nullptr);
  EXPECT_FLOAT_EQ(body->GetPosition().x * PTM_RATIO, 200.0f);
  EXPECT_FLOAT_EQ(body->GetPosition().y * PTM_RATIO, 300.0f);
  EXPECT_NEAR(body->GetAngle(), std::numbers::pi_v<float> / 6.0f, 1e-5f);
  // The gimmick's own position must be back at once as well, with no frame run in between to copy
  // it from the body.
  EXPECT_FLOAT_EQ(shape->getPosition().x, 200.0f);
  EXPECT_FLOAT_EQ(shape->getPosition().y, 300.0f);
}

TEST_F(GimmickShapeTest, AStartDisabledShapeHasNoBodyUntilEnabled) {
  stcMapGimmick r = boxShape(kShape, 0, 0, 100, 20, 0);
  r.startEnabled = 0;
  buildStageInMemory({r});
  EXPECT_EQ(shapeBody(), nullptr);
  gimmick(kShape)->setEnable(true);
  EXPECT_NE(shapeBody(), nullptr);
}

}  // namespace
}  // namespace Tavrin
