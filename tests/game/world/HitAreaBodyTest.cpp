#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/world/Box2DWorld.h"
#include "game/world/HitAreaBody.h"

namespace Tavrin {
namespace {

stcHitAreaKey boxKey(float pivotX, float pivotY, int width, int height, float x, float y) {
  stcHitAreaKey key;
  key.hitType = 1;
  key.pivotX = pivotX;
  key.pivotY = pivotY;
  key.width = static_cast<std::int16_t>(width);
  key.height = static_cast<std::int16_t>(height);
  key.x = x;
  key.y = y;
  return key;
}

stcHitAreaKey circleKey(int width, float x, float y) {
  stcHitAreaKey key = boxKey(0.0f, 0.0f, width, width, x, y);
  key.hitType = 2;
  return key;
}

stcHitAreaPart part(const char* tag, std::uint32_t firstKey, std::uint16_t keyCount) {
  stcHitAreaPart p;
  std::memcpy(p.tag, tag, std::min(std::strlen(tag), sizeof p.tag));
  p.firstKey = firstKey;
  p.keyCount = keyCount;
  return p;
}

// A set whose sequence 4 has one part with the given keys.
stcHitAreaSet onePartSet(std::vector<stcHitAreaKey> keys, const char* tag = "body") {
  stcHitAreaSet set;
  set.keys = std::move(keys);
  set.parts.push_back(part(tag, 0, static_cast<std::uint16_t>(set.keys.size())));
  set.sequences.push_back({4, 0});
  return set;
}

std::vector<b2Fixture*> fixturesOf(const b2Body* body) {
  std::vector<b2Fixture*> out;
  for (b2Fixture* f = const_cast<b2Body*>(body)->GetFixtureList(); f != nullptr; f = f->GetNext()) out.push_back(f);
  std::reverse(out.begin(), out.end());  // in the order they were made
  return out;
}

// The polygon's vertices, in any order the library keeps them.
void expectVertices(const b2Fixture* fixture, std::vector<b2Vec2> expected) {
  ASSERT_EQ(fixture->GetType(), b2Shape::e_polygon);
  const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
  ASSERT_EQ(polygon->m_count, static_cast<int>(expected.size()));
  EXPECT_FLOAT_EQ(polygon->m_radius, 0.01f);
  for (int i = 0; i < polygon->m_count; ++i) {
    const b2Vec2 v = polygon->m_vertices[i];
    const auto match =
        std::find_if(expected.begin(), expected.end(), [&](const b2Vec2& e) { return b2Distance(e, v) < 1e-5f; });
    ASSERT_NE(match, expected.end()) << "unexpected vertex " << v.x << ", " << v.y;
    expected.erase(match);
  }
}

class HitAreaBodyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.init(-9.8f, 3);
    bodyDef.type = b2_dynamicBody;
    fixtureDef.density = 2.0f;
    fixtureDef.friction = 0.3f;
    fixtureDef.filter.categoryBits = 0x0002;
  }
  b2Body* build(const stcHitAreaSet& set, int motion, float scaleX = 1.0f, float scaleY = 1.0f, float frame = 0.0f) {
    stcHitAreaSource source;
    source.set = &set;
    source.motion = motion;
    source.frame = frame;
    source.bankSet = [this](int resource) { return resource == 3 ? nested : nullptr; };
    return world.createBodyFromHitArea(source, bodyDef, fixtureDef, scaleX, scaleY);
  }

  clsBox2DWorld world;
  b2BodyDef bodyDef;
  b2FixtureDef fixtureDef;
  const stcHitAreaSet* nested = nullptr;
};

TEST_F(HitAreaBodyTest, BoxHitAreaGivesTheCornersOfItsKey) {
  const stcHitAreaSet set = onePartSet({boxKey(10.0f, 20.0f, 30, 40, 5.0f, 7.0f)}, "foot");
  const b2Body* body = build(set, 4);
  const std::vector<b2Fixture*> fixtures = fixturesOf(body);
  ASSERT_EQ(fixtures.size(), 1u);
  // The part sits at (-5, -7) in the body; its corners are pivot minus size.
  expectVertices(fixtures[0], {{0.05f, 0.13f}, {-0.25f, 0.13f}, {-0.25f, -0.27f}, {0.05f, -0.27f}});
  EXPECT_EQ(std::memcmp(getFixtureUserData(fixtures[0]), "foot\0\0\0\0", 8), 0);
  EXPECT_FLOAT_EQ(fixtures[0]->GetFriction(), 0.3f);
  EXPECT_EQ(fixtures[0]->GetFilterData().categoryBits, 0x0002);
  EXPECT_FALSE(fixtures[0]->IsSensor());
}

TEST_F(HitAreaBodyTest, NegativeMotionOrScaleMirrorsTheShapes) {
  const stcHitAreaSet set = onePartSet({boxKey(10.0f, 20.0f, 30, 40, 5.0f, 7.0f)});
  const std::vector<b2Vec2> mirrored = {{-0.05f, 0.13f}, {0.25f, 0.13f}, {0.25f, -0.27f}, {-0.05f, -0.27f}};
  expectVertices(fixturesOf(build(set, -4))[0], mirrored);
  expectVertices(fixturesOf(build(set, 4, -1.0f))[0], mirrored);
  // Both at once mirror back; the scale applies to the final vertices.
  expectVertices(fixturesOf(build(set, -4, -2.0f, 0.5f))[0],
                 {{0.1f, 0.065f}, {-0.5f, 0.065f}, {-0.5f, -0.135f}, {0.1f, -0.135f}});
}

TEST_F(HitAreaBodyTest, RotatedAndScaledParentsCarryTheirChildren) {
  // Parent key: position (0, 0), rotation 90 degrees, scale 200 %; child key at (10, 0).
  stcHitAreaSet set;
  stcHitAreaKey parentKey;
  parentKey.rotation = 90.0f;
  parentKey.scaleX = 200.0f;
  parentKey.scaleY = 200.0f;
  set.keys = {parentKey, boxKey(0.0f, 0.0f, 10, 10, 10.0f, 0.0f)};
  set.parts.push_back(part("parent", 0, 1));
  set.parts.push_back(part("child", 1, 1));
  set.parts[0].firstChild = 1;
  set.sequences.push_back({4, 0});
  const std::vector<b2Fixture*> fixtures = fixturesOf(build(set, 4));
  ASSERT_EQ(fixtures.size(), 1u);  // the parent's key has no hit area
  // Child origin: -(10 x 2) sin 90 = -20 in y. Corners (0,0), (-10,0), (-10,-10), (0,-10) scaled
  // by 2 and turned by 90 degrees: (0,0), (0,-20), (20,-20), (20,0).
  expectVertices(fixtures[0], {{0.0f, -0.2f}, {0.0f, -0.4f}, {0.2f, -0.4f}, {0.2f, -0.2f}});
}

// A mirrored part or body (a negative scale on either axis) keeps the circle's size: the smaller of
// the sizes of the two scales decides the radius, as a box of the same part keeps its size.
TEST_F(HitAreaBodyTest, CircleRadiusFollowsWidthAndTheSmallerScale) {
  struct Case {
    float keyScaleX, keyScaleY;  // percent, the part's own key
    float scaleX, scaleY;        // the body's
    float radius;
    float centreY;  // the part's key places it 10 px from its holder, mirrored by the scales
  };
  const Case cases[] = {
      {100.0f, 100.0f, 1.0f, 1.0f, 0.2f, -0.1f},   {100.0f, 100.0f, -1.0f, 1.0f, 0.2f, -0.1f},
      {100.0f, 100.0f, 2.0f, 3.0f, 0.4f, -0.3f},   {100.0f, 100.0f, 0.5f, 3.0f, 0.1f, -0.3f},
      {-100.0f, 100.0f, 1.0f, 1.0f, 0.2f, -0.1f},  {100.0f, -100.0f, 1.0f, 1.0f, 0.2f, 0.1f},
      {-50.0f, -200.0f, 1.0f, 1.0f, 0.1f, 0.2f},   {100.0f, 100.0f, 1.0f, -2.0f, 0.2f, 0.2f},
      {-100.0f, 100.0f, -3.0f, -1.0f, 0.2f, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key (" << c.keyScaleX << ", " << c.keyScaleY << ") body (" << c.scaleX << ", "
                                    << c.scaleY << ")");
    // The scaled part is a child of the part that places it, so its own key scale counts.
    stcHitAreaSet set;
    stcHitAreaKey holder;
    holder.scaleX = c.keyScaleX;
    holder.scaleY = c.keyScaleY;
    set.keys = {holder, circleKey(40, 0.0f, 10.0f)};
    set.parts.push_back(part("holder", 0, 1));
    set.parts.push_back(part("circle", 1, 1));
    set.parts[0].firstChild = 1;
    set.sequences.push_back({4, 0});
    const std::vector<b2Fixture*> fixtures = fixturesOf(build(set, 4, c.scaleX, c.scaleY));
    ASSERT_EQ(fixtures.size(), 1u);
    ASSERT_EQ(fixtures[0]->GetType(), b2Shape::e_circle);
    const auto* circle = static_cast<const b2CircleShape*>(fixtures[0]->GetShape());
    EXPECT_FLOAT_EQ(circle->m_radius, c.radius);
    EXPECT_NEAR(circle->m_p.y, c.centreY, 1e-6f);
  }
}

TEST_F(HitAreaBodyTest, EmptyOrDegenerateHitAreasMakeNoFixture) {
  stcHitAreaKey noWidth = boxKey(0.0f, 0.0f, 0, 30, 0.0f, 0.0f);
  stcHitAreaKey sliver = boxKey(0.0f, 0.0f, 30, 30, 0.0f, 0.0f);
  sliver.scaleY = 0.001f;  // far below the library's welding distance
  stcHitAreaKey noType = boxKey(0.0f, 0.0f, 30, 30, 0.0f, 0.0f);
  noType.hitType = 0;
  stcHitAreaKey noCircle = circleKey(0, 0.0f, 0.0f);
  for (const stcHitAreaKey& key : {noWidth, sliver, noType, noCircle}) {
    const stcHitAreaSet set = onePartSet({key});
    const b2Body* body = build(set, 4);
    EXPECT_EQ(body->GetFixtureList(), nullptr);
    // A dynamic body without a shape still has a mass and does not turn.
    EXPECT_EQ(body->GetMass(), 1.0f);
    EXPECT_EQ(body->GetInertia(), 0.0f);
  }
  // No sequence of that id: a body without fixtures.
  const stcHitAreaSet set = onePartSet({circleKey(40, 0.0f, 0.0f)});
  EXPECT_EQ(build(set, 5)->GetFixtureList(), nullptr);
}

TEST_F(HitAreaBodyTest, ShapesTheLibraryWouldStopOnAreLeftOut) {
  // A circle far smaller than its distance from the body's origin (its inertia about its centre
  // is lost in rounding), a box a thousand kilometres out, a key at a frame that is not a number.
  stcHitAreaKey speck = circleKey(40, 3000.0f, 0.0f);
  speck.scaleY = 0.00001f;
  stcHitAreaKey far = boxKey(0.0f, 0.0f, 30, 30, 1.0e8f, 0.0f);
  for (const stcHitAreaKey& key : {speck, far}) {
    const stcHitAreaSet set = onePartSet({key});
    EXPECT_EQ(build(set, 4, 1.0f, 1.0f)->GetFixtureList(), nullptr);
  }
  stcHitAreaKey k0 = boxKey(0.0f, 0.0f, 10, 10, 0.0f, 0.0f);
  k0.lerp = 2;
  stcHitAreaKey k1 = k0;
  k1.frame = 10;
  k1.width = 20;
  const stcHitAreaSet set = onePartSet({k0, k1});
  stcHitAreaKey out;
  ASSERT_TRUE(hitAreaKeyAt(set, set.parts[0], NAN, out));
  EXPECT_EQ(out.width, 20);  // no key is before or after such a frame: the walk ends on the last
  // The same shapes without density add no mass: the library takes them as they are.
  fixtureDef.density = 0.0f;
  EXPECT_NE(build(onePartSet({speck}), 4)->GetFixtureList(), nullptr);
}

TEST_F(HitAreaBodyTest, HitBitMakesASensor) {
  stcHitAreaKey key = circleKey(20, 0.0f, 0.0f);
  key.hitBit = 3;
  const stcHitAreaSet set = onePartSet({key});
  EXPECT_TRUE(fixturesOf(build(set, 4))[0]->IsSensor());
}

TEST_F(HitAreaBodyTest, KeysBetweenFramesAreInterpolatedByType) {
  struct Case {
    std::uint8_t lerp;
    std::uint16_t param;
    float frame;
    float x;
  };
  const Case cases[] = {
      {2, 0, 5.0f, 50.0f},
      {0, 0, 5.0f, 0.0f},
      {1, 0, 5.0f, 0.0f},
      {2, 0, 5.7f, 50.0f},  // the weight takes the whole frame
      {2, 0, 10.0f, 100.0f},
      {2, 0, 14.0f, 100.0f},
      {4, 10, 5.0f, 25.0f},  // s^2
      {3, 10, 5.0f, 75.0f},  // 1 - u^2
      {5, 0, 5.0f, 50.0f},
      {6, 0, 5.0f, 50.0f},  // parameter 0: the straight line
      {6, 1, 5.0f, 100.0f * (std::sqrt(2.0f) - 1.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.lerp) << " at " << c.frame);
    stcHitAreaKey k0 = circleKey(10, 0.0f, 0.0f);
    k0.lerp = c.lerp;
    k0.lerpParam = c.param;
    stcHitAreaKey k1 = circleKey(30, 100.0f, 0.0f);
    k1.frame = 10;
    const stcHitAreaSet set = onePartSet({k0, k1});
    stcHitAreaKey out;
    ASSERT_TRUE(hitAreaKeyAt(set, set.parts[0], c.frame, out));
    EXPECT_NEAR(out.x, c.x, 1e-3f);
  }
  // Width is cut to an integer; the pivot is the earlier key's.
  stcHitAreaKey k0 = boxKey(1.0f, 2.0f, 10, 10, 0.0f, 0.0f);
  k0.lerp = 2;
  stcHitAreaKey k1 = boxKey(9.0f, 9.0f, 13, 10, 0.0f, 0.0f);
  k1.frame = 2;
  const stcHitAreaSet set = onePartSet({k0, k1});
  stcHitAreaKey out;
  ASSERT_TRUE(hitAreaKeyAt(set, set.parts[0], 1.0f, out));
  EXPECT_EQ(out.width, 11);  // 11.5 cut
  EXPECT_EQ(out.pivotX, 1.0f);
}

TEST_F(HitAreaBodyTest, FrameBeforeTheFirstKeyTakesTheFirstKey) {
  stcHitAreaKey k0 = circleKey(10, 30.0f, 0.0f);
  k0.frame = 4;
  k0.lerp = 4;
  k0.lerpParam = 5;
  stcHitAreaKey k1 = circleKey(10, 60.0f, 0.0f);
  k1.frame = 8;
  const stcHitAreaSet set = onePartSet({k0, k1});
  stcHitAreaKey out;
  ASSERT_TRUE(hitAreaKeyAt(set, set.parts[0], 1.0f, out));
  EXPECT_EQ(out.x, 30.0f);
}

TEST_F(HitAreaBodyTest, NestedSetIsBuiltInPlaceOfThePart) {
  stcHitAreaSet inner = onePartSet({circleKey(20, 10.0f, 0.0f)}, "inner");
  inner.sequences[0].id = 7;
  nested = &inner;
  stcHitAreaKey call = boxKey(0.0f, 0.0f, 50, 50, 100.0f, 0.0f);  // its own box is not made
  call.resource = 3;
  call.animeId = 7;
  stcHitAreaKey missing = call;
  missing.animeId = 8;  // no such sequence: the part's own box stands
  stcHitAreaSet set;
  set.keys = {call, missing};
  set.parts = {part("call", 0, 1), part("missing", 1, 1)};
  set.parts[0].nextSibling = 1;
  set.sequences.push_back({4, 0});
  const std::vector<b2Fixture*> fixtures = fixturesOf(build(set, 4));
  ASSERT_EQ(fixtures.size(), 2u);
  // Siblings are built first, so the later part's box comes before the nested circle.
  EXPECT_EQ(fixtures[0]->GetType(), b2Shape::e_polygon);
  EXPECT_EQ(std::memcmp(getFixtureUserData(fixtures[0]), "missing", 7), 0);
  ASSERT_EQ(fixtures[1]->GetType(), b2Shape::e_circle);
  const auto* circle = static_cast<const b2CircleShape*>(fixtures[1]->GetShape());
  // The call's part sits at -100, the nested part 10 further.
  EXPECT_NEAR(circle->m_p.x, -1.1f, 1e-5f);
  EXPECT_EQ(std::memcmp(getFixtureUserData(fixtures[1]), "inner", 5), 0);
}

TEST_F(HitAreaBodyTest, NestedSetThatCallsItselfEnds) {
  stcHitAreaKey call = circleKey(20, 1.0f, 0.0f);
  call.resource = 3;
  call.animeId = 4;
  const stcHitAreaSet set = onePartSet({call});
  nested = &set;
  const b2Body* body = build(set, 4);
  EXPECT_EQ(body->GetFixtureList(), nullptr);
}

TEST_F(HitAreaBodyTest, ParticleGroupBodyHasACircleForEachParticleWithAFreeSide) {
  EXPECT_EQ(world.createBodyFromParticleGroup(bodyDef, fixtureDef, stcParticleGroupView{}), nullptr);

  // One particle in the middle of a dense ring at the probe distance: only the ring has free sides.
  const float diameter = 0.1f;
  const float r = diameter * 0.5f * 1.9f;
  std::vector<b2Vec2> positions = {{1.0f, 2.0f}};
  for (int i = 0; i < 64; ++i) {
    const float a = static_cast<float>(i) * 2.0f * b2_pi / 64.0f;
    positions.push_back(b2Vec2(1.0f, 2.0f) + r * b2Vec2(std::cos(a), std::sin(a)));
  }
  bodyDef.position.Set(1.0f, 1.0f);
  const b2Body* body = world.createBodyFromParticleGroup(
      bodyDef, fixtureDef, stcParticleGroupView{positions.data(), static_cast<int>(positions.size()), diameter});
  ASSERT_NE(body, nullptr);
  const std::vector<b2Fixture*> fixtures = fixturesOf(body);
  // Ring particles between the 16 probe directions are closed in by their neighbours too.
  ASSERT_GT(fixtures.size(), 8u);
  ASSERT_LT(fixtures.size(), 64u);
  for (std::size_t i = 0; i < fixtures.size(); ++i) {
    const auto* circle = static_cast<const b2CircleShape*>(fixtures[i]->GetShape());
    EXPECT_FLOAT_EQ(circle->m_radius, r);
    EXPECT_NEAR(b2Distance(circle->m_p, b2Vec2(0.0f, 1.0f)), r, 1e-5f);  // relative to the body
  }

  // Two lone particles: one circle each, at the particle less the body's position.
  const b2Vec2 lone[2] = {{0.0f, 0.0f}, {3.0f, 1.0f}};
  const std::vector<b2Fixture*> pair =
      fixturesOf(world.createBodyFromParticleGroup(bodyDef, fixtureDef, stcParticleGroupView{lone, 2, diameter}));
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(static_cast<const b2CircleShape*>(pair[0]->GetShape())->m_p, b2Vec2(-1.0f, -1.0f));
  EXPECT_EQ(static_cast<const b2CircleShape*>(pair[1]->GetShape())->m_p, b2Vec2(2.0f, 0.0f));
  EXPECT_FLOAT_EQ(pair[0]->GetDensity(), 2.0f);
}

}  // namespace
}  // namespace Tavrin
