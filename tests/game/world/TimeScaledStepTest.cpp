/*
 * Checks that bodies of two time classes share one Box2D world while each class lives at its own
 * pace. A frame updates the global time channels and then steps the world, which takes each
 * class's tick and factor from them. A slowed body moves by its full velocity over dt / factor on
 * each frame, while gravity and recorded forces change that velocity only on its class's ticks.
 * What the step alters on bodies and joints for this must be restored when it ends, so the tests
 * read masses, velocities and motor speeds back unscaled. Motion at normal pace is compared with a
 * plain b2World.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "game/world/Box2DWorld.h"
#include "game/world/TimeChannels.h"
#include "game/world/physics/TimeScaledStep.h"
#include "tests/game/world/WorldTestSupport.h"

namespace Tavrin {
namespace {

constexpr float kGravity = -9.8f;
// Reference worlds are stepped by this length and compared for exact equality, so it must be the
// same as the frame length of the world's own step.
constexpr float kDt = 1.0f / 60.0f;
// Both classes keep bit 0x0001, the library's default category, so that they collide with each
// other and with the ground; only the class bit tells them apart.
constexpr std::uint16_t kClassB = 0x0001;
constexpr std::uint16_t kClassA = 0x0001 | TIME_CLASS_A_BIT;

// With density 1 the mass is the area of the square: a half size of 0.25 gives 0.5 x 0.5 = 0.25, a
// half size of 0.5 gives 1. The tests count on both values.
b2Body* addBox(b2World& world, b2BodyType type, float x, float y, float half, std::uint16_t category) {
  b2BodyDef def;
  def.type = type;
  def.position.Set(x, y);
  b2Body* body = world.CreateBody(&def);
  b2PolygonShape shape;
  shape.SetAsBox(half, half);
  b2FixtureDef fixture;
  fixture.shape = &shape;
  fixture.density = 1.0f;
  fixture.friction = 0.6f;
  fixture.filter.categoryBits = category;
  body->CreateFixture(&fixture);
  return body;
}

b2Body* addGround(b2World& world) {
  b2BodyDef def;
  b2Body* ground = world.CreateBody(&def);
  b2PolygonShape shape;
  // The box is centred half a metre down, which puts the ground's surface at y = 0.
  shape.SetAsBox(20.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
  ground->CreateFixture(&shape, 0.0f);
  return ground;
}

// One frame of the stage: the channels first, then the world's step.
void frame(clsBox2DWorld& world) {
  // The step works with the ticks set here. In the other order it would use those of the frame
  // before, and a class of factor 5 would get its gravity on frame 6.
  updateTimeChannels();
  world.step();
}

class TimeScaledStepTest : public TimeChannelFixture {
 protected:
  void SetUp() override {
    // This override replaces the set-up of the base fixture, so that one has to be called by hand.
    TimeChannelFixture::SetUp();
    world.init(kGravity, 3);
  }
  clsBox2DWorld world;
};

TEST_F(TimeScaledStepTest, CrateOfSlowClassFallsOnItsTicksWhileClassAFallsAtNormalPace) {
  g_timeChannels[TIME_CHANNEL_B].factor = 5.0f;
  b2Body* crate = addBox(world.world(), b2_dynamicBody, 0.0f, 10.0f, 0.25f, kClassB);
  b2Body* character = addBox(world.world(), b2_dynamicBody, 5.0f, 10.0f, 0.25f, kClassA);
  // The character must move exactly as in a world without any slow-down.
  b2World reference(b2Vec2(0.0f, kGravity));
  // The twin starts from the very same coordinates, so both worlds round alike and the motions can
  // be compared for equality.
  b2Body* free = addBox(reference, b2_dynamicBody, 5.0f, 10.0f, 0.25f, kClassA);

  double velocity = 0.0;  // what the crate's class does: a full step of gravity every fifth frame
  double y = 10.0;
  for (int f = 1; f <= 30; ++f) {
    SCOPED_TRACE(f);
    frame(world);
    reference.Step(kDt, 50, 50);
    // On frame 5 the velocity becomes -9.8 / 60 = -0.163, and from that frame on the crate sinks
    // by 0.163 / 300 = 0.00054 a frame, until frame 10 doubles the velocity. The velocity has to
    // change before the position, as in the library's own integration.
    if (f % 5 == 0) velocity += kDt * kGravity;
    y += kDt / 5.0 * velocity;
    EXPECT_NEAR(crate->GetLinearVelocity().y, velocity, 1e-5);
    EXPECT_NEAR(crate->GetPosition().y, y, 1e-5);
    EXPECT_EQ(crate->GetPosition().x, 0.0f);
    if (f < 5) {
      EXPECT_EQ(crate->GetPosition().y, 10.0f);
      EXPECT_EQ(crate->GetLinearVelocity().y, 0.0f);
    }
    EXPECT_EQ(character->GetPosition(), free->GetPosition());
    EXPECT_EQ(character->GetLinearVelocity(), free->GetLinearVelocity());
  }
  // The crate's mass and gravity scale come back after every step.
  EXPECT_FLOAT_EQ(crate->GetMass(), 0.25f);
  EXPECT_EQ(crate->GetGravityScale(), 1.0f);
}

TEST_F(TimeScaledStepTest, ClassFollowsTheFirstFixtureAndABodyWithoutFixturesIsClassB) {
  b2BodyDef def;
  def.type = b2_dynamicBody;
  b2Body* bare = world.world().CreateBody(&def);
  // The order is tick of A, tick of B, factor of A, factor of B. The two classes differ in both,
  // so an answer shows which class was chosen.
  const stcPhysicsTimeContext context{true, false, 1.0f, 7.0f};
  EXPECT_FALSE(isTimeClassA(bare));
  EXPECT_EQ(timeFactorOfBody(context, bare), 7.0f);
  EXPECT_FALSE(timeTickOfBody(context, bare));
  b2Body* a = addBox(world.world(), b2_dynamicBody, 0.0f, 0.0f, 0.5f, kClassA);
  EXPECT_TRUE(isTimeClassA(a));
  EXPECT_EQ(timeFactorOfFixture(context, a->GetFixtureList()), 1.0f);
  EXPECT_EQ(timeFactorOfFixture(context, nullptr), 7.0f);
}

// A body at rest falls asleep after half a second of the library's steps, and one asleep stays where
// it is placed. A stopped class lives through none of its frames: its bodies at rest stay awake
// through a stop however long (and wake to fall when placed in the air after it), and a body that
// slept before the stop sleeps on.
TEST_F(TimeScaledStepTest, BodiesOfAStoppedClassDoNotFallAsleepThroughTheStop) {
  addGround(world.world());
  b2Body* resting = addBox(world.world(), b2_dynamicBody, -2.0f, 0.25f, 0.25f, kClassB);
  b2Body* sleeping = addBox(world.world(), b2_dynamicBody, 2.0f, 0.25f, 0.25f, kClassB);
  // Sixty frames are one second, twice the time a body at rest needs to fall asleep.
  for (int f = 0; f < 60; ++f) frame(world);
  ASSERT_FALSE(sleeping->IsAwake());
  // Waking the body also starts its sleep timer again from zero, so the stop begins with a body
  // that is awake and at rest.
  resting->SetAwake(true);
  g_timeChannels[TIME_CHANNEL_B].factor = 0.0f;
  for (int f = 0; f < 240; ++f) frame(world);
  EXPECT_TRUE(resting->IsAwake());
  // Sleeping must still be allowed after the stop; a body kept awake by forbidding it for good
  // would fail here.
  EXPECT_TRUE(resting->IsSleepingAllowed());
  EXPECT_FALSE(sleeping->IsAwake());
  // Placed in the air as the stop ends, it falls.
  g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
  // SetTransform does not wake a body, so one that had dozed off would hang in the air. The fall
  // of 3 m takes about 0.78 s, or 47 frames, and fits into the 60 that follow.
  resting->SetTransform(b2Vec2(-2.0f, 3.25f), 0.0f);
  for (int f = 0; f < 60; ++f) frame(world);
  EXPECT_NEAR(resting->GetPosition().y, 0.25f, 0.02f);
}

TEST_F(TimeScaledStepTest, BodiesOfAStoppedClassKeepPositionAndVelocity) {
  addGround(world.world());
  g_timeChannels[TIME_CHANNEL_B].factor = 0.0f;
  b2Body* flying = addBox(world.world(), b2_dynamicBody, 2.0f, 5.0f, 0.25f, kClassB);
  flying->SetLinearVelocity(b2Vec2(1.5f, 2.5f));
  flying->SetAngularVelocity(0.75f);
  // Sunk a little into the ground: the contact would push it out.
  b2Body* resting = addBox(world.world(), b2_dynamicBody, -2.0f, 0.24f, 0.25f, kClassB);
  b2BodyDef kinematicDef;
  kinematicDef.type = b2_kinematicBody;
  kinematicDef.position.Set(6.0f, 3.0f);
  // The lift has no fixture and so belongs to class B, the stopped one.
  b2Body* lift = world.world().CreateBody(&kinematicDef);
  lift->SetLinearVelocity(b2Vec2(0.0f, 1.0f));
  // A character of the running class falls onto the stopped crate and stops on it.
  b2Body* character = addBox(world.world(), b2_dynamicBody, -2.0f, 1.2f, 0.25f, kClassA);

  const b2Vec2 restingAt = resting->GetPosition();
  // Positions and velocities are compared exactly: even a rounding error from scaling a velocity
  // down and back would add up over a long stop.
  for (int f = 0; f < 120; ++f) {
    frame(world);
    ASSERT_EQ(flying->GetPosition(), b2Vec2(2.0f, 5.0f)) << f;
    ASSERT_EQ(flying->GetLinearVelocity(), b2Vec2(1.5f, 2.5f)) << f;
    ASSERT_EQ(flying->GetAngularVelocity(), 0.75f) << f;
    ASSERT_EQ(flying->GetAngle(), 0.0f) << f;
    ASSERT_EQ(resting->GetPosition(), restingAt) << f;
    ASSERT_EQ(lift->GetPosition(), b2Vec2(6.0f, 3.0f)) << f;
    ASSERT_EQ(lift->GetLinearVelocity(), b2Vec2(0.0f, 1.0f)) << f;
  }
  // It rests on the crate (half sizes 0.25 each, and the shapes' skins).
  EXPECT_NEAR(character->GetPosition().y, 0.24f + 0.5f + 0.015f, 0.005f);
  EXPECT_NEAR(character->GetLinearVelocity().y, 0.0f, 0.01f);
  EXPECT_TRUE(std::isfinite(character->GetPosition().x));

  // Started again, the crate goes on with the velocity it had.
  g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
  frame(world);
  // Only x is checked, because gravity acts on y again: one frame at 1.5 m/s is 0.025 m.
  EXPECT_NEAR(flying->GetPosition().x, 2.0f + kDt * 1.5f, 1e-5f);
}

TEST_F(TimeScaledStepTest, EndlessOrUnreadableFactorStopsTheClass) {
  b2Body* crate = addBox(world.world(), b2_dynamicBody, 0.0f, 2.0f, 0.25f, kClassB);
  crate->SetLinearVelocity(b2Vec2(1.0f, -1.0f));
  for (const float factor : {INFINITY, NAN, -INFINITY}) {
    SCOPED_TRACE(factor);
    // Both ticks are set to true on purpose, so the factor alone has to stop the class. Gravity
    // must not reach the crate's velocity in spite of the tick.
    const stcPhysicsTimeContext context{true, true, 1.0f, factor};
    for (int f = 0; f < 5; ++f) world.stepWithContext(context);
    EXPECT_EQ(crate->GetPosition(), b2Vec2(0.0f, 2.0f));
    EXPECT_EQ(crate->GetLinearVelocity(), b2Vec2(1.0f, -1.0f));
    EXPECT_FLOAT_EQ(crate->GetMass(), 0.25f);
  }
}

TEST_F(TimeScaledStepTest, StoppedGameMovesNothing) {
  addGround(world.world());
  std::vector<b2Body*> bodies;
  for (int i = 0; i < 4; ++i) {
    // The boxes are 0.49 apart but 0.5 high, so neighbours overlap and their contacts would push
    // them apart if the step solved them. The classes alternate, so contacts between the two are
    // covered too.
    bodies.push_back(
        addBox(world.world(), b2_dynamicBody, 0.1f * i, 0.25f + 0.49f * i, 0.25f, i % 2 ? kClassA : kClassB));
  }
  bodies[3]->SetLinearVelocity(b2Vec2(-3.0f, 1.0f));
  // The force is only recorded here. With no tick during the stop it must not reach the velocity,
  // which is checked to be zero at the end.
  world.timeStep().applyForceToCenter(bodies[2], b2Vec2(100.0f, 0.0f), true);
  std::vector<b2Transform> before;
  for (b2Body* body : bodies) before.push_back(body->GetTransform());
  g_timeChannels[TIME_CHANNEL_GAME].factor = 0.0f;
  for (int f = 0; f < 60; ++f) frame(world);
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bodies[i]->GetPosition(), before[i].p);
    EXPECT_EQ(bodies[i]->GetAngle(), before[i].q.GetAngle());
  }
  EXPECT_EQ(bodies[3]->GetLinearVelocity(), b2Vec2(-3.0f, 1.0f));
  EXPECT_EQ(bodies[2]->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
}

// Eight boxes placed at rest on the ground, their class slowed from the start.
std::vector<b2Vec2> runStack(float factor, int frames, float& largestMove, bool allowSleep = true) {
  // The callers run this several times with different factors, and the channels are global, so the
  // factor of the run before has to go first. It returns the last positions, and largestMove
  // receives the greatest distance of a box from its starting place on any frame.
  resetTimeChannels();
  clsBox2DWorld stackWorld;
  stackWorld.init(kGravity, 3);
  addGround(stackWorld.world());
  std::vector<b2Body*> boxes;
  for (int i = 0; i < 8; ++i) {
    // A box rests 0.015 above what it lies on, so the first centre is at 0.25 + 0.015 and the next
    // ones follow at steps of 0.5 + 0.015. Starting at rest height keeps a first settling out of
    // largestMove.
    boxes.push_back(addBox(stackWorld.world(), b2_dynamicBody, 0.0f, 0.265f + 0.515f * i, 0.25f, kClassB));
    boxes.back()->SetSleepingAllowed(allowSleep);
  }
  std::vector<b2Vec2> settled;
  for (b2Body* box : boxes) settled.push_back(box->GetPosition());
  g_timeChannels[TIME_CHANNEL_B].factor = factor;
  largestMove = 0.0f;
  for (int f = 0; f < frames; ++f) {
    frame(stackWorld);
    for (int i = 0; i < 8; ++i) {
      largestMove = std::max(largestMove, b2Distance(boxes[i]->GetPosition(), settled[i]));
      // Only the EXPECT macros work here: the ASSERT ones return without a value, which a function
      // with a result does not allow.
      EXPECT_LT(std::fabs(boxes[i]->GetAngle()), 0.01f);
    }
  }
  std::vector<b2Vec2> out;
  for (b2Body* box : boxes) out.push_back(box->GetPosition());
  return out;
}

TEST_F(TimeScaledStepTest, StackStaysStableWhenItsClassIsSlowed) {
  float moveAtNormalPace = 0.0f;
  // The run at normal pace is the measure for the others, as the library itself lets a stack
  // settle a little. In 1200 frames a class of factor 12 has only about 100 ticks.
  const std::vector<b2Vec2> reference = runStack(1.0f, 1200, moveAtNormalPace);
  for (const float factor : {5.0f, 12.0f}) {
    SCOPED_TRACE(factor);
    float largestMove = 0.0f;
    const std::vector<b2Vec2> slowed = runStack(factor, 1200, largestMove);
    // No box leaves its place by more than a pixel at any frame.
    EXPECT_LT(largestMove, 0.01f);
    for (std::size_t i = 0; i < slowed.size(); ++i) {
      EXPECT_NEAR(slowed[i].x, reference[i].x, 0.005f) << i;
      EXPECT_NEAR(slowed[i].y, reference[i].y, 0.005f) << i;
    }
  }
}

// A stack that cannot sleep (as under a character that keeps it awake) must not be pushed apart by
// the support impulses of its class's ticks on the frames between them.
TEST_F(TimeScaledStepTest, AwakeStackKeepsItsRestHeightsWhenSlowed) {
  // The last argument of runStack forbids sleep, since a sleeping stack is not solved and would
  // hold its place without proving anything. Gravity comes only on the ticks; an impulse that bore
  // the weight on a tick has nothing to bear on the next frame and would lift the boxes if applied
  // again. The limits are tighter than in the test above.
  float moveAtNormalPace = 0.0f;
  const std::vector<b2Vec2> reference = runStack(1.0f, 1200, moveAtNormalPace, false);
  for (const float factor : {5.0f, 12.0f}) {
    SCOPED_TRACE(factor);
    float largestMove = 0.0f;
    const std::vector<b2Vec2> slowed = runStack(factor, 1200, largestMove, false);
    EXPECT_LT(largestMove, 0.01f);
    for (std::size_t i = 0; i < slowed.size(); ++i) {
      EXPECT_NEAR(slowed[i].x, reference[i].x, 0.001f) << i;
      EXPECT_NEAR(slowed[i].y, reference[i].y, 0.001f) << i;
    }
  }
}

TEST_F(TimeScaledStepTest, ForcesActOnlyOnTheirClassesTick) {
  g_timeChannels[TIME_CHANNEL_B].factor = 5.0f;
  world.world().SetGravity(b2Vec2(0.0f, 0.0f));
  b2Body* crate = addBox(world.world(), b2_dynamicBody, 0.0f, 0.0f, 0.5f, kClassB);  // mass 1
  std::vector<float> velocities;
  for (int f = 1; f <= 10; ++f) {
    // The force is given anew on each frame, yet only that of frames 5 and 10 acts: 60 N on a mass
    // of 1 for 1/60 s adds 1 m/s. Forces from the frames between must not pile up, or frame 5
    // would show 5.
    world.timeStep().applyForceToCenter(crate, b2Vec2(60.0f, 0.0f), true);
    frame(world);
    velocities.push_back(crate->GetLinearVelocity().x);
  }
  const std::vector<float> expected = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2};
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(velocities[i], expected[i], 1e-5f) << i;
  // The record is emptied by the step, so a force lasts for one frame, as in the library.
  EXPECT_EQ(world.timeStep().recordedForce(crate), b2Vec2(0.0f, 0.0f));

  // At normal pace a force is the library's: the same motion as ApplyForce in a plain world.
  b2World reference(b2Vec2(0.0f, 0.0f));
  b2Body* free = addBox(reference, b2_dynamicBody, 5.0f, 0.0f, 0.5f, kClassA);
  b2Body* character = addBox(world.world(), b2_dynamicBody, 5.0f, 0.0f, 0.5f, kClassA);
  for (int f = 0; f < 5; ++f) {
    // The point lies off the centre, so the force also turns the body. One point serves both
    // bodies, which is right only as long as they move alike.
    const b2Vec2 point = character->GetPosition() + b2Vec2(0.5f, 0.5f);
    world.timeStep().applyForce(character, b2Vec2(3.0f, 1.0f), point, true);
    free->ApplyForce(b2Vec2(3.0f, 1.0f), point, true);
    frame(world);
    reference.Step(kDt, 50, 50);
  }
  EXPECT_EQ(character->GetLinearVelocity(), free->GetLinearVelocity());
  EXPECT_EQ(character->GetAngularVelocity(), free->GetAngularVelocity());
}

TEST_F(TimeScaledStepTest, MotorTurnsAtTheSpeedOfItsClass) {
  g_timeChannels[TIME_CHANNEL_B].factor = 4.0f;
  world.world().SetGravity(b2Vec2(0.0f, 0.0f));
  b2BodyDef anchorDef;
  b2Body* anchor = world.world().CreateBody(&anchorDef);
  b2Body* wheel = addBox(world.world(), b2_dynamicBody, 0.0f, 0.0f, 0.5f, kClassB);
  b2RevoluteJointDef jointDef;
  jointDef.Initialize(anchor, wheel, b2Vec2(0.0f, 0.0f));
  jointDef.enableMotor = true;
  jointDef.motorSpeed = 2.0f;
  jointDef.maxMotorTorque = 1000.0f;
  auto* joint = static_cast<b2RevoluteJoint*>(world.world().CreateJoint(&jointDef));
  // These frames contain several ticks of the class, enough for the motor to bring the wheel to
  // full speed before one frame is measured.
  for (int f = 0; f < 20; ++f) frame(world);
  const float before = wheel->GetAngle();
  frame(world);
  // The wheel turns by 2 / 60 / 4 = 0.0083 in a frame, a quarter of its normal turn, while its
  // angular velocity still reads the full 2.
  EXPECT_NEAR(wheel->GetAngle() - before, kDt * 2.0f / 4.0f, 1e-5f);
  EXPECT_NEAR(wheel->GetAngularVelocity(), 2.0f, 1e-4f);
  EXPECT_EQ(joint->GetMotorSpeed(), 2.0f);
}

TEST_F(TimeScaledStepTest, KinematicBodyMovesAtItsClassPaceAndKeepsItsVelocity) {
  g_timeChannels[TIME_CHANNEL_B].factor = 3.0f;
  b2BodyDef def;
  def.type = b2_kinematicBody;
  b2Body* lift = world.world().CreateBody(&def);
  lift->SetLinearVelocity(b2Vec2(0.0f, 0.1f));
  lift->SetAngularVelocity(0.2f);
  for (int f = 1; f <= 300; ++f) {
    frame(world);
    ASSERT_EQ(lift->GetLinearVelocity(), b2Vec2(0.0f, 0.1f)) << f;
    ASSERT_EQ(lift->GetAngularVelocity(), 0.2f) << f;
  }
  // The 300 frames are 5 seconds, so the lift rises 5 x 0.1 / 3 = 0.167 m and turns by 5 x 0.2 / 3
  // = 0.333 radians.
  EXPECT_NEAR(lift->GetPosition().y, 300.0f * kDt * 0.1f / 3.0f, 1e-4f);
  EXPECT_NEAR(lift->GetAngle(), 300.0f * kDt * 0.2f / 3.0f, 1e-4f);
}

TEST_F(TimeScaledStepTest, DynamicBodyWithoutMassGetsMassOneAndFalls) {
  b2BodyDef def;
  def.type = b2_dynamicBody;
  def.position.Set(0.0f, 3.0f);
  b2Body* bare = world.world().CreateBody(&def);
  frame(world);
  // The library gives a dynamic body without fixtures a mass of 1 and no inertia, and both must
  // read the same after the step.
  EXPECT_EQ(bare->GetMass(), 1.0f);
  EXPECT_EQ(bare->GetInertia(), 0.0f);
  EXPECT_NEAR(bare->GetLinearVelocity().y, kDt * kGravity, 1e-6f);
}

}  // namespace
}  // namespace Tavrin

namespace Tavrin {
namespace {

// The crate feels gravity on other frames than the character standing on it, and its impulses must
// not make the character bob. Factor 0.5 covers a crate whose class runs faster than the
// character's.
TEST_F(TimeScaledStepTest, CharacterStandsStillOnASlowedCrate) {
  for (const float factor : {5.0f, 12.0f, 0.5f}) {
    SCOPED_TRACE(factor);
    resetTimeChannels();
    clsBox2DWorld mixed;
    mixed.init(kGravity, 3);
    addGround(mixed.world());
    b2Body* crate = addBox(mixed.world(), b2_dynamicBody, 0.0f, 0.265f, 0.25f, kClassB);
    // The height is the crate's 0.265 plus 0.5 for the two halves and 0.015 for the resting gap.
    b2Body* character = addBox(mixed.world(), b2_dynamicBody, 0.0f, 0.78f, 0.25f, kClassA);
    g_timeChannels[TIME_CHANNEL_B].factor = factor;
    // The range starts from the height at which the character was placed, so a lasting drift away
    // from it counts, while the first 60 frames are left out to let the pair settle.
    float lowest = character->GetPosition().y;
    float highest = lowest;
    for (int f = 0; f < 600; ++f) {
      frame(mixed);
      if (f >= 60) {
        lowest = std::min(lowest, character->GetPosition().y);
        highest = std::max(highest, character->GetPosition().y);
      }
    }
    EXPECT_LT(highest - lowest, 0.005f);
    EXPECT_NEAR(character->GetPosition().y, 0.78f, 0.01f);
    EXPECT_NEAR(crate->GetPosition().y, 0.265f, 0.01f);
    EXPECT_LT(character->GetLinearVelocity().Length(), 0.01f);
  }
}

}  // namespace
}  // namespace Tavrin
