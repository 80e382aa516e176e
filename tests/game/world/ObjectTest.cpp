#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "game/Database.h"
#include "game/world/ObjectSound.h"
#include "game/world/particle/ParticleSystem.h"
#include "tests/game/world/ObjectTestSupport.h"

namespace Tavrin {
namespace {

using objecttest::addBox;
using objecttest::clsTestObject;
using objecttest::kFootTag;
using objecttest::kHandTag;
using objecttest::makeBody;
using objecttest::ObjectFixture;

class ObjectTest : public ObjectFixture {
 protected:
  // A static floor without owner whose top is at y = 0 pixels.
  b2Body* addFloor(clsBox2DWorld& world) {
    b2Body* floor = makeBody(world, b2_staticBody, 0.0f, -50.0f);
    addBox(floor, 2000.0f, 100.0f);
    return floor;
  }
};

// An object dropped onto a floor lands and stands; only its "foot" (or unnamed) fixtures count
// when a part is asked for, and a floor that is a character is no ground.
TEST_F(ObjectTest, FallsOntoAFloorAndStandsOnItThroughTheFootFixture) {
  struct Case {
    const char* what;
    const stcTag8* name;
    int floorKind;  // -1: a floor without owner
    bool groundAnyPart;
    bool groundFoot;
  };
  const Case cases[] = {
      {"foot on plain floor", &kFootTag, -1, true, true},
      {"unnamed on plain floor", nullptr, -1, true, true},
      {"hand on plain floor", &kHandTag, -1, true, false},
      {"foot on a gimmick", &kFootTag, OBJECT_KIND_GIMMICK, true, true},
      {"foot on a character", &kFootTag, OBJECT_KIND_CHARACTER, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clsTestObject floorOwner(c.floorKind < 0 ? 0 : c.floorKind);
    floorOwner.init(&map);
    floorOwner.setLayer(3, false);
    b2Body* floor = addFloor(layer(3));
    if (c.floorKind >= 0) floorOwner.attachBody(floor);

    clsTestObject object;
    place(object, 0.0f, 100.0f, c.name);
    EXPECT_FALSE(object.isOnGround(-1));
    for (int i = 0; i < 90; ++i) frame({&object});
    EXPECT_NEAR(object.getPosition().y, 20.0f, 1.5f);  // half the box above the floor's top
    EXPECT_EQ(object.isOnGround(-1), c.groundAnyPart);
    EXPECT_EQ(object.isOnGround(0), c.groundFoot);
    EXPECT_EQ(object.isOnGentleGround(nullptr, nullptr), c.groundAnyPart);
    object.release();
    if (c.floorKind >= 0) {
      floorOwner.release();
    } else {
      layer(3).world().DestroyBody(floor);
    }
  }
}

TEST_F(ObjectTest, GroundDirectionFollowsASlope) {
  // A 45-degree slope rising to the right.
  b2Body* slope = makeBody(layer(3), b2_staticBody);
  b2PolygonShape shape;
  const b2Vec2 points[3] = {{-5.0f, -5.0f}, {5.0f, -5.0f}, {5.0f, 5.0f}};
  shape.Set(points, 3);
  slope->CreateFixture(&shape, 0.0f);
  clsTestObject object;
  place(object, 0.0f, 100.0f, &kFootTag);
  object.getBody()->SetFixedRotation(true);
  for (int i = 0; i < 40; ++i) frame({&object});
  b2Vec2 along;
  clsVector3 point;
  object.getGroundNormal(&along, 1.0f, 0.0f, false, &point);
  EXPECT_NEAR(along.x, std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(along.y, std::sqrt(0.5f), 1e-3f);
  EXPECT_NEAR(point.x, point.y, 2.0f);  // the contact lies on the slope line y = x
  EXPECT_TRUE(object.isOnGentleGround(nullptr, nullptr));
}

TEST_F(ObjectTest, WedgedBetweenTwoSteepWallsBelowTheCentreIsGentleGroundOnBothSides) {
  // Two walls at +-70 degrees meeting below the object: their normals are 20 degrees from
  // horizontal, so neither alone is gentle.
  b2Body* walls = makeBody(layer(3), b2_staticBody);
  const float s = std::tan(70.0f * std::numbers::pi_v<float> / 180.0f);
  const b2Vec2 left[3] = {{-3.0f, 0.0f}, {-0.1f, 0.0f}, {-3.0f, 2.9f * s}};
  const b2Vec2 right[3] = {{0.1f, 0.0f}, {3.0f, 0.0f}, {3.0f, 2.9f * s}};
  b2PolygonShape l;
  l.Set(left, 3);
  b2PolygonShape r;
  r.Set(right, 3);
  walls->CreateFixture(&l, 0.0f);
  walls->CreateFixture(&r, 0.0f);
  clsTestObject object;
  object.init(&map);
  object.setLayer(3, false);
  object.setPositionValue(clsVector3{0.0f, 150.0f, 0.0f, 1.0f});
  b2Body* body = makeBody(layer(3), b2_dynamicBody, 0.0f, 150.0f);
  b2CircleShape ball;
  ball.m_radius = 0.3f;
  body->CreateFixture(&ball, 1.0f);
  object.setBody(body, false);
  for (int i = 0; i < 120; ++i) frame({&object});
  bool both = false;
  b2Fixture* fixtures[2] = {nullptr, nullptr};
  EXPECT_TRUE(object.isOnGentleGround(&both, fixtures));
  EXPECT_TRUE(both);
  EXPECT_NE(fixtures[0], nullptr);
  EXPECT_NE(fixtures[1], nullptr);
  EXPECT_NE(fixtures[0], fixtures[1]);
}

TEST_F(ObjectTest, UpdateClampsOnlyTheAxesOutsideTheVelocityLimits) {
  struct Case {
    b2Vec2 in;
    b2Vec2 out;
  };
  const Case cases[] = {
      {{60.0f, 0.0f}, {50.0f, 0.0f}},     {{-60.0f, 0.0f}, {-50.0f, 0.0f}},   {{-12.0f, 0.0f}, {-12.0f, 0.0f}},
      {{0.0f, -12.0f}, {0.0f, -10.0f}},   {{0.0f, 60.0f}, {0.0f, 50.0f}},     {{0.0f, -9.5f}, {0.0f, -9.5f}},
      {{70.0f, -30.0f}, {50.0f, -10.0f}}, {{-49.0f, 49.0f}, {-49.0f, 49.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.x << ", " << c.in.y);
    clsTestObject object;
    place(object, 0.0f, 0.0f);
    object.getBody()->SetLinearVelocity(c.in);
    object.update();
    EXPECT_EQ(object.getLinearVelocity(), c.out);
  }
}

// Frames count updates on the object's time channel: a move over 30 frames arrives on the 30th
// update, and on a channel at a third of the pace on the 90th.
TEST_F(ObjectTest, PositionTweenMovesTheObjectInItsStepsOnItsChannel) {
  struct Case {
    float factor;
    int updates;
  };
  for (const Case c : {Case{1.0f, 30}, Case{3.0f, 90}}) {
    SCOPED_TRACE(c.factor);
    resetTimeChannels();
    g_timeChannels[TIME_CHANNEL_B].factor = c.factor;
    clsTestObject object;
    place(object, 0.0f, 0.0f);
    object.getBody()->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
    object.moveTo(0, clsVector3{300.0f, -60.0f, 0.0f, 1.0f}, 30);
    EXPECT_EQ(object.getPosition().x, 0.0f);  // the first step is at the start
    for (int i = 1; i < c.updates; ++i) object.update();
    EXPECT_LT(object.getPosition().x, 300.0f);
    // Each step of a scripted move stops the body.
    EXPECT_EQ(object.getLinearVelocity(), b2Vec2(0.0f, 0.0f));
    object.update();
    // A third of a frame a step adds up to the end frame only within float rounding.
    EXPECT_NEAR(object.getPosition().x, 300.0f, 1e-3f);
    EXPECT_NEAR(object.getPosition().y, -60.0f, 1e-3f);
    EXPECT_NEAR(object.getBody()->GetPosition().x, 3.0f, 1e-5f);
    object.setPositionValue(clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
    object.update();  // the tween has ended: nothing moves the object back
    EXPECT_EQ(object.getPosition().x, 0.0f);
  }
  clsTestObject instant;
  place(instant, 0.0f, 0.0f);
  instant.getBody()->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
  instant.moveTo(0, clsVector3{50.0f, 0.0f, 0.0f, 1.0f}, 0);
  EXPECT_EQ(instant.getPosition().x, 50.0f);
  EXPECT_EQ(instant.getLinearVelocity(), b2Vec2(0.0f, 0.0f));
}

TEST_F(ObjectTest, AngleTweenTurnsTheBodyEvenWithFixedRotation) {
  clsTestObject object;
  place(object, 0.0f, 0.0f);
  object.getBody()->SetFixedRotation(true);
  object.rotateTo(1.0f, 0, 4);
  std::vector<float> angles;
  for (int i = 0; i < 4; ++i) {
    object.update();
    angles.push_back(object.getBody()->GetAngle());
  }
  const std::vector<float> expected = {0.25f, 0.5f, 0.75f, 1.0f};
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(angles[i], expected[i]) << i;
  EXPECT_FLOAT_EQ(object.getAngle(), 1.0f);
}

TEST_F(ObjectTest, AngleLimitPutsTheBodyBackWithoutSpin) {
  clsTestObject object;
  place(object, 0.0f, 0.0f);
  object.setGravityScale(0.0f);
  object.setAngleLimit(true, -30.0f, 30.0f);
  object.getBody()->SetTransform(object.getBody()->GetPosition(), 45.0f * std::numbers::pi_v<float> / 180.0f);
  object.getBody()->SetAngularVelocity(2.0f);
  object.postStep();
  EXPECT_NEAR(object.getBody()->GetAngle() * 180.0f / std::numbers::pi_v<float>, 30.0f, 1e-4f);
  EXPECT_EQ(object.getBody()->GetAngularVelocity(), 0.0f);
}

TEST_F(ObjectTest, WaterCountStaysWithinZeroToHundred) {
  struct Case {
    int start;
    int add;
    int result;
  };
  for (const Case c : {Case{150, 0, 100}, Case{3, -5, 0}, Case{-20, 0, 0}, Case{90, 30, 100}, Case{100, INT32_MIN, 0},
                       Case{50, INT32_MAX, 100}}) {
    clsTestObject object;
    object.setWaterCount(c.start);
    object.addWaterCount(c.add);
    EXPECT_EQ(object.getWaterCount(), c.result) << c.start << " + " << c.add;
  }
}

TEST_F(ObjectTest, ColourAndShownColourChangeTogetherOnlyWhenAsked) {
  clsTestObject object;
  object.init(&map);
  object.setColor(3, 0, false);
  EXPECT_EQ(object.getColor(), 3);
  EXPECT_EQ(object.getViewColor(), 0);
  object.setColor(2, 0, true);
  EXPECT_EQ(object.getViewColor(), 2);
  EXPECT_EQ(object.colorTable()[2], 0xFF0000FFu);
}

// A gimmick that gains a colour starts its sound again, one that loses it stops it; only while it
// has a sound object, and only gimmicks.
TEST_F(ObjectTest, GimmickColourChangesPostTheSoundTableEvents) {
  const std::vector<stcSeString> savedTable = g_dbTables.seStrings;
  const stcObjectSoundHooks savedHooks = g_objectSoundHooks;
  g_dbTables.seStrings.clear();
  for (const auto& [id, name] : {std::pair{274, "Pause_Gimmick"}, std::pair{276, "Resume_Gimmick"}}) {
    stcSeString entry{};
    entry.id = id;
    std::memset(entry.eventName, 'x', sizeof entry.eventName);  // a full field has no ending zero
    std::memcpy(entry.eventName, name, std::strlen(name) + 1);
    g_dbTables.seStrings.push_back(entry);
  }
  std::vector<std::string> events;
  g_objectSoundHooks = stcObjectSoundHooks{};
  g_objectSoundHooks.newGameObject = [] { return 5u; };
  g_objectSoundHooks.postEvent = [&](std::uint32_t, const char* name) { events.push_back(name); };

  clsTestObject silent(OBJECT_KIND_GIMMICK);
  silent.init(&map);
  silent.setColor(2, 0, true);
  silent.update();  // no sound object yet

  clsTestObject gimmick(OBJECT_KIND_GIMMICK);
  gimmick.init(&map);
  gimmick.postEvent("Start");
  gimmick.setColor(3, 0, true);
  gimmick.update();
  gimmick.update();  // unchanged colour: nothing
  gimmick.setColor(1, 0, true);
  gimmick.update();
  clsTestObject plain;
  plain.init(&map);
  plain.postEvent("Start");
  plain.setColor(3, 0, true);
  plain.update();
  EXPECT_EQ(events, (std::vector<std::string>{"Start", "Resume_Gimmick", "Pause_Gimmick", "Start"}));

  std::memset(g_dbTables.seStrings[1].eventName, 'z', sizeof g_dbTables.seStrings[1].eventName);
  events.clear();
  gimmick.setColor(2, 0, true);
  gimmick.update();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], std::string(256, 'z'));

  gimmick.release();
  plain.release();
  g_objectSoundHooks = savedHooks;
  g_dbTables.seStrings = savedTable;
}

TEST_F(ObjectTest, WalkStartsAtHalfSpeedPushesAndGainsTwoPercentAFrame) {
  clsTestObject object;
  place(object, 0.0f, 0.0f);
  object.setGravityScale(0.0f);
  object.walkTo(1.0f, clsVector3{1000.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_FLOAT_EQ(object.walkSpeed(), 0.5f);
  object.update();
  EXPECT_FLOAT_EQ(object.getPush().x, 150.0f);
  EXPECT_FLOAT_EQ(object.walkSpeed(), 0.51f);
  object.preStep();
  EXPECT_NEAR(object.getBody()->GetLinearVelocity().x, 1.5f, 1e-6f);
  // Near the target the walk slows, never below 0.17, and arrives at the target's x.
  int frames = 0;
  while (object.isWalking() && frames < 2000) {
    frame({&object});
    ++frames;
  }
  EXPECT_FALSE(object.isWalking());
  EXPECT_FLOAT_EQ(object.getPosition().x, 1000.0f);
  EXPECT_GE(object.walkSpeed(), 0.17f);
}

TEST_F(ObjectTest, TraceFollowsTheParentChainAndStopsAtALoop) {
  clsTestObject root;
  root.init(&map);
  root.setPositionValue(clsVector3{100.0f, 200.0f, 0.0f, 1.0f});
  clsTestObject middle;
  middle.init(&map);
  middle.setTraceParent(&root);
  middle.setTraceOffset(clsVector3{10.0f, 0.0f, 0.0f, 1.0f});
  clsTestObject leaf;
  leaf.init(&map);
  leaf.setTraceParent(&middle);
  leaf.setTraceOffset(clsVector3{5.0f, 0.0f, 0.0f, 1.0f});
  leaf.traceScaleTo(0, 0, clsVector3{2.0f, 2.0f, 2.0f, 1.0f});
  leaf.update();
  // (5 + 10 + root's 0) x 2 from the root's position.
  EXPECT_FLOAT_EQ(leaf.getPosition().x, 130.0f);
  EXPECT_FLOAT_EQ(leaf.getPosition().y, 200.0f);
  root.setTraceParent(&leaf);  // a loop
  leaf.update();
  SUCCEED();
}

TEST_F(ObjectTest, DisableHidesAndDisablesAndEnableComesBack) {
  clsTestObject object;
  object.init(&map);
  object.setDisable(true);
  EXPECT_FALSE(object.isVisible());
  EXPECT_FALSE(object.isEnable());
  EXPECT_FALSE(object.isActive());
  object.setDisable(false);
  EXPECT_TRUE(object.isVisible());
  EXPECT_TRUE(object.isActive());
}

TEST_F(ObjectTest, SecondBodyLivesInTheMapsOwnWorldAtTheMainBody) {
  clsTestObject object;
  place(object, 120.0f, 40.0f);
  b2BodyDef def;
  b2Body* second = map.ownWorld().world().CreateBody(&def);
  object.setSubBody(second);
  EXPECT_EQ(getBodyObject(second), &object);
  EXPECT_NEAR(second->GetPosition().x, 1.2f, 1e-6f);
  EXPECT_NEAR(second->GetPosition().y, 0.4f, 1e-6f);
  object.destroySubBody();
  EXPECT_EQ(map.ownWorld().world().GetBodyCount(), 0);
}

// Particles count as touched when an owner of the asked colour (any with -1) has one at or below
// the object's position, closer than the particle radius plus a pixel (12 + 1 at the default
// radius of 0.12 m).
TEST_F(ObjectTest, TouchesParticlesOfItsColourAtOrBelowItWithinTheParticleReach) {
  struct Case {
    const char* what;
    float x, y;  // particle, pixels
    bool owned;
    int colour;  // asked for
    bool touching;
  };
  const Case cases[] = {
      {"below, owner of that colour", 0.0f, 95.0f, true, 2, true},
      {"below, any colour", 5.0f, 90.0f, true, -1, true},
      {"below, another colour", 0.0f, 95.0f, true, 3, false},
      {"level with it", 12.0f, 100.0f, true, 2, true},
      {"above it", 0.0f, 105.0f, true, 2, false},
      {"out of reach", 0.0f, 87.0f, true, 2, false},
      {"without owner", 0.0f, 95.0f, false, -1, false},
  };
  clsTestObject owner;
  owner.init(&map);
  owner.setColor(2, 0, true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clsTestObject object;
    place(object, 0.0f, 100.0f);
    clsParticleSystem* system = layer(3).getParticleSystem();
    ASSERT_NE(system, nullptr);
    EXPECT_FALSE(object.isTouchingParticles(-1));  // no particles yet
    stcParticleDef def;
    def.position.Set(c.x / PTM_RATIO, c.y / PTM_RATIO);
    def.userData = c.owned ? &owner : nullptr;
    const int index = system->createParticle(def);
    EXPECT_EQ(object.isTouchingParticles(c.colour), c.touching);
    system->destroyParticle(index);
    object.release();
  }
  owner.release();
}

}  // namespace
}  // namespace Tavrin
