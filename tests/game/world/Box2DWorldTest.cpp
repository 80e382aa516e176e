/*
 * Checks the game's layer over the Box2D library: setting up a world, building bodies from pixel
 * quads, copying bodies, setting masses, joints, and the order of work around a step. Game code
 * gives lengths in pixels and the library works in metres, at 100 pixels to the metre, so many
 * expected values are one converted to the other. Most tests share a fixture whose world is set up
 * after the time channels, and they put bodies straight into the library's world. A test then
 * steps the world with a default time context, or updates the time channels first and lets the
 * world read them. Bodies belong to their world, so a pointer to one is good only until the body
 * is destroyed or the world is cleared.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "game/world/Box2DWorld.h"
#include "game/world/TimeChannels.h"
#include "tests/game/world/WorldTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

// Goes straight to the library, so the position is in metres and no pixel conversion takes place.
// The body has no fixture yet and collides with nothing until one is added.
b2Body* addBody(b2World& world, b2BodyType type, const b2Vec2& at) {
  b2BodyDef def;
  def.type = type;
  def.position = at;
  return world.CreateBody(&def);
}

// Sizes are half extents in metres and the centre is relative to the body. With density 1 the mass
// of a dynamic body equals the box area, so half extents of 0.5 give a mass of 1. The library
// copies the shape, so the local one may go out of scope.
b2Fixture* addBoxFixture(b2Body* body, float halfW, float halfH, const b2Vec2& centre, bool sensor = false) {
  b2PolygonShape shape;
  shape.SetAsBox(halfW, halfH, centre, 0.0f);
  b2FixtureDef def;
  def.shape = &shape;
  def.density = 1.0f;
  def.isSensor = sensor;
  return body->CreateFixture(&def);
}

// Gives each test its own world with gravity -9.8 on layer 3. The time channels are set up first
// because the world's step reads them.
class Box2DWorldTest : public TimeChannelFixture {
 protected:
  void SetUp() override {
    TimeChannelFixture::SetUp();
    world.init(-9.8f, 3);
  }
  clsBox2DWorld world;
};

// A world that was not initialised has gravity -5, so a test that forgets init would see bodies
// fall at another rate. The layer has to reach the debug renderer as well as the world, and 0x3F
// turns on all six low draw bits.
TEST_F(Box2DWorldTest, InitSetsGravityLayerAndEveryDrawFlag) {
  clsBox2DWorld fresh;
  EXPECT_EQ(fresh.world().GetGravity(), b2Vec2(0.0f, -5.0f));
  fresh.init(-9.8f, 7);
  EXPECT_EQ(fresh.world().GetGravity(), b2Vec2(0.0f, -9.8f));
  EXPECT_EQ(fresh.layerIndex(), 7);
  EXPECT_EQ(fresh.debugRenderer().layerIndex, 7);
  EXPECT_EQ(fresh.debugRenderer().GetFlags(), 0x3Fu);
}

TEST_F(Box2DWorldTest, QuadBodyTakesPixelsAndSkipsAFlatQuad) {
  b2BodyDef def;
  def.type = b2_dynamicBody;
  b2FixtureDef fixture;
  fixture.density = 4.0f;
  const b2Vec2 square[4] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
  // The corners and the position are in pixels: (250, -50) becomes (2.5, -0.5) m, and the square
  // of 20 pixels has sides of 0.2 m. Its mass is 4 * 0.2 * 0.2 = 0.16.
  b2Body* body = world.createQuadBody(def, fixture, square, 250.0f, -50.0f);
  EXPECT_EQ(body->GetPosition(), b2Vec2(2.5f, -0.5f));
  ASSERT_NE(body->GetFixtureList(), nullptr);
  EXPECT_FLOAT_EQ(body->GetFixtureList()->GetShape()->m_radius, 0.01f);
  EXPECT_NEAR(body->GetMass(), 4.0f * 0.2f * 0.2f, 1e-6f);
  const b2Vec2 flat[4] = {{0, 0}, {10, 0}, {20, 0}, {30, 0}};
  // Four corners on a line enclose no area. The caller still gets a body, with mass 1 and no
  // fixture, so it need not check for null but must not count on a fixture being there.
  b2Body* none = world.createQuadBody(def, fixture, flat, 0.0f, 0.0f);
  EXPECT_EQ(none->GetFixtureList(), nullptr);
  EXPECT_EQ(none->GetMass(), 1.0f);
}

// A long, nearly straight quad 7 km out (pixels, as a stage file gives them): its corners are far
// apart and span a large area, but in float the library's hull wrap does not close on it and its
// assertion stops the program.
constexpr float kUnwrappableQuad[4][2] = {{632478, -125870}, {770954, -576658}, {754088, -521753}, {749650, -507306}};

// The check has three answers. Degenerate means that the corner count does not suit the library or
// that too few corners are left after welding. Refused means that there are enough corners but the
// area, the hull or the coordinates will not do. The area limit lies between the 20 square
// millimetres of the sliver, which is refused, and the 50 of the triangle with corners 10 mm
// apart, which is usable.
TEST_F(Box2DWorldTest, PolygonsAreCheckedAsThePhysicsLibrarySetsThemUp) {
  struct Case {
    const char* what;
    std::vector<b2Vec2> metres;
    ePolygonCheck expected;
  };
  std::vector<b2Vec2> unwrappable;
  // checkPolygon takes metres, while the quad is written in pixels as in a stage file, so it is
  // converted here.
  for (const auto& p : kUnwrappableQuad) unwrappable.emplace_back(p[0] / PTM_RATIO, p[1] / PTM_RATIO);
  const Case cases[] = {
      {"a square", {{0, 0}, {0.2f, 0}, {0.2f, 0.2f}, {0, 0.2f}}, POLYGON_USABLE},
      {"corners 10 mm apart", {{0, 0}, {0.01f, 0}, {0, 0.01f}}, POLYGON_USABLE},
      // Three corners, but an area of 4.5 square millimetres: too small to collide with.
      {"corners 3 mm apart", {{0, 0}, {0.003f, 0}, {0, 0.003f}}, POLYGON_REFUSED},
      // The library welds corners closer than 2.5 mm: two are left.
      {"corners 2 mm apart", {{0, 0}, {0.002f, 0}, {0, 0.002f}}, POLYGON_DEGENERATE},
      {"a square with a corner twice", {{0, 0}, {0.2f, 0}, {0.2f, 0.2f}, {0.2f, 0.201f}}, POLYGON_USABLE},
      {"four corners on a line", {{0, 0}, {0.1f, 0}, {0.2f, 0}, {0.3f, 0}}, POLYGON_REFUSED},
      {"a sliver of 20 square millimetres", {{0, 0}, {1, 0}, {0.5f, 0.00004f}}, POLYGON_REFUSED},
      {"a hull that does not close", unwrappable, POLYGON_REFUSED},
      {"a corner that is not a number", {{0, 0}, {1, 0}, {NAN, 1}}, POLYGON_REFUSED},
      {"a corner 20 km out", {{0, 0}, {1, 0}, {20000, 1}}, POLYGON_REFUSED},
      {"two corners", {{0, 0}, {1, 0}}, POLYGON_DEGENERATE},
      {"nine corners", std::vector<b2Vec2>(9, b2Vec2(0, 0)), POLYGON_DEGENERATE},
  };
  // Only POLYGON_USABLE may count as usable; the two other answers both mean that no shape can be
  // made. In the square with a corner twice, the last two corners are 1 mm apart and weld into
  // one, which leaves a triangle that still passes.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(checkPolygon(c.metres.data(), static_cast<int>(c.metres.size())), c.expected);
    EXPECT_EQ(isUsablePolygon(c.metres.data(), static_cast<int>(c.metres.size())), c.expected == POLYGON_USABLE);
  }
  // The library itself stops on the quad refused above: the check is not stricter than it has to be.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The shape is set in a child process, so the stop does not end the test run. The empty pattern
  // accepts any message, since only the death counts. This relies on the library being built with
  // its assertions on.
  EXPECT_DEATH(
      {
        b2PolygonShape shape;
        shape.Set(unwrappable.data(), 4);
      },
      "");
}

// Shape gimmicks and ropes build their bodies here: a crafted stage file must not stop the game.
TEST_F(Box2DWorldTest, AQuadTheLibraryWouldStopOnMakesNoFixtureAndIsReported) {
  b2BodyDef def;
  def.type = b2_dynamicBody;
  b2FixtureDef fixture;
  fixture.density = 1.0f;
  b2Vec2 points[4];
  // The corners stay in pixels here, because createQuadBody does the conversion itself.
  for (int i = 0; i < 4; ++i) points[i] = b2Vec2(kUnwrappableQuad[i][0], kUnwrappableQuad[i][1]);
  testsupport::DebugCapture debug;
  b2Body* body = world.createQuadBody(def, fixture, points, 0.0f, 0.0f);
  EXPECT_EQ(body->GetFixtureList(), nullptr);
  EXPECT_EQ(body->GetMass(), 1.0f);
  EXPECT_EQ(debug.text(), "quad body at (0, 0): a polygon the physics library cannot take is left out\n");
  // A quad scaled to nothing is no shape and no news.
  debug.clear();
  // All four corners weld into one point, which checkPolygon calls degenerate and not refused.
  // Only the refused quad leaves a message; this one gives a body without a fixture and without a
  // word.
  const b2Vec2 point[4] = {{5, 5}, {5, 5}, {5, 5}, {5, 5}};
  EXPECT_EQ(world.createQuadBody(def, fixture, point, 0.0f, 0.0f)->GetFixtureList(), nullptr);
  EXPECT_EQ(debug.text(), "");
}

// The source gets values that differ from the defaults, so that each check can tell a copied value
// from a fresh one. Afterwards copyBodyMotion brings over the motion that the clone leaves out.
TEST_F(Box2DWorldTest, CloneCopiesShapeAndFilterButStartsAtRest) {
  b2Body* source = addBody(world.world(), b2_dynamicBody, b2Vec2(1.0f, 2.0f));
  source->SetFixedRotation(true);
  source->SetSleepingAllowed(false);
  b2Fixture* f = addBoxFixture(source, 0.5f, 0.25f, b2Vec2(0.0f, 0.0f), true);
  b2Filter filter;
  filter.categoryBits = 0x0006;
  filter.maskBits = 0x00F0;
  filter.groupIndex = -3;
  f->SetFilterData(filter);
  f->SetFriction(0.7f);
  int part = 0;
  setFixtureUserData(f, &part);
  // The mass is set after the fixture, because adding a fixture makes the library work the mass
  // out again from the density. That would give 1 * 0.5 = 0.5 here, so a copy with mass 9 shows
  // that the mass itself was carried over.
  setBodyMass(source, 9.0f);
  source->SetTransform(b2Vec2(1.0f, 2.0f), 0.5f);
  source->SetLinearVelocity(b2Vec2(3.0f, 0.0f));
  source->SetGravityScale(0.25f);

  // A body cannot move between worlds, so the copy is a new body owned by the other world, and the
  // source stays where it is.
  clsBox2DWorld other;
  other.init(-9.8f, 1);
  b2Body* copy = cloneBodyIntoWorld(other, source);
  EXPECT_EQ(copy->GetWorld(), &other.world());
  EXPECT_EQ(copy->GetPosition(), b2Vec2(1.0f, 2.0f));
  EXPECT_EQ(copy->GetAngle(), 0.0f);
  EXPECT_EQ(copy->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
  EXPECT_EQ(copy->GetGravityScale(), 1.0f);
  EXPECT_TRUE(copy->IsFixedRotation());
  EXPECT_FALSE(copy->IsSleepingAllowed());
  EXPECT_EQ(getBodyUserData(copy), nullptr);
  EXPECT_EQ(copy->GetMass(), 9.0f);
  const b2Fixture* cf = copy->GetFixtureList();
  ASSERT_NE(cf, nullptr);
  EXPECT_TRUE(cf->IsSensor());
  EXPECT_EQ(cf->GetFilterData().categoryBits, 0x0006);
  EXPECT_EQ(cf->GetFilterData().maskBits, 0x00F0);
  // The category and mask bits are copied but the group index is not: -3 becomes 0. In the library
  // a shared group index other than 0 overrides the bits, so the copy collides by its bits alone.
  EXPECT_EQ(cf->GetFilterData().groupIndex, 0);
  EXPECT_FLOAT_EQ(cf->GetFriction(), 0.7f);
  // The clone takes over the pointer and not what it points to, so the object behind it has to
  // outlive both fixtures.
  EXPECT_EQ(getFixtureUserData(cf), &part);

  // This separate step hands over the velocity, the angle and the gravity scale. Without it the
  // clone stands still at angle 0 with full gravity.
  copyBodyMotion(copy, source);
  EXPECT_EQ(copy->GetLinearVelocity(), b2Vec2(3.0f, 0.0f));
  EXPECT_EQ(copy->GetAngle(), 0.5f);
  EXPECT_EQ(copy->GetGravityScale(), 0.25f);
}

TEST_F(Box2DWorldTest, MassSettersKeepTheCentreAtTheOriginAndLeaveOtherTypes) {
  b2Body* body = addBody(world.world(), b2_dynamicBody, b2Vec2(0.0f, 0.0f));
  // The box sits 1 m to the side, so the library puts the centre of mass at (1, 0). That gives the
  // setter something to move back to the origin.
  addBoxFixture(body, 0.5f, 0.5f, b2Vec2(1.0f, 0.0f));
  b2MassData before;
  body->GetMassData(&before);
  setBodyMass(body, 3.0f);
  EXPECT_EQ(body->GetMass(), 3.0f);
  EXPECT_EQ(body->GetLocalCenter(), b2Vec2(0.0f, 0.0f));
  // The inertia about the body's origin is kept as it was and is not scaled with the mass. Raising
  // the mass from 1 to 3 therefore makes the body harder to push but no harder to turn.
  EXPECT_FLOAT_EQ(body->GetInertia(), before.I);
  b2Body* other = addBody(world.world(), b2_dynamicBody, b2Vec2(5.0f, 0.0f));
  addBoxFixture(other, 0.5f, 0.5f, b2Vec2(0.0f, 0.0f));
  // The mass is taken from the second body times the factor: 3 * 2 = 6. The target's own mass of 1
  // plays no part.
  setBodyMassFrom(other, body, 2.0f);
  EXPECT_EQ(other->GetMass(), 6.0f);
  b2Body* ground = addBody(world.world(), b2_staticBody, b2Vec2(0.0f, 0.0f));
  // The library gives mass only to dynamic bodies, so on a static one the call has no effect and
  // the mass stays 0.
  setBodyMass(ground, 3.0f);
  EXPECT_EQ(ground->GetMass(), 0.0f);
}

TEST_F(Box2DWorldTest, FixturesCentreAndSidePointsAreInPixels) {
  b2Body* body = addBody(world.world(), b2_dynamicBody, b2Vec2(1.0f, 1.0f));
  // Without fixtures there is nothing to average. The result is then (0, 0) and not the body's
  // position, which is (1, 1) m here.
  EXPECT_EQ(getFixturesCenter(body, true), b2Vec2(0.0f, 0.0f));
  b2Fixture* box = addBoxFixture(body, 0.5f, 0.25f, b2Vec2(0.5f, 0.0f));
  addBoxFixture(body, 0.1f, 0.1f, b2Vec2(-0.5f, 0.0f), true);
  b2CircleShape circle;
  circle.m_p.Set(0.0f, 0.3f);
  circle.m_radius = 0.2f;
  b2Fixture* round = body->CreateFixture(&circle, 1.0f);
  // Without the sensor: centres (1.5, 1) and (1, 1.3) -> (1.25, 1.15) m.
  const b2Vec2 solid = getFixturesCenter(body, false);
  EXPECT_NEAR(solid.x, 125.0f, 1e-3f);
  EXPECT_NEAR(solid.y, 115.0f, 1e-3f);
  // With the sensor at (0.5, 1) the three centres average to (1, 1.1) m, or (100, 110) pixels.
  // Each fixture counts once, whatever its size.
  const b2Vec2 all = getFixturesCenter(body, true);
  EXPECT_NEAR(all.x, 100.0f, 1e-3f);
  EXPECT_NEAR(all.y, 110.0f, 1e-3f);

  const struct {
    int side;
    float x, y;
  } circleSides[] = {{0, 0.0f, -10.0f}, {1, -20.0f, -30.0f}, {2, 0.0f, -50.0f}, {3, 20.0f, -30.0f}};
  // The expected points are written as offsets from the centre that counts sensors, (100, 110).
  // Side 0 of the circle is therefore at (100, 100). The sides run in the order +y, -x, -y, +x
  // around the circle.
  for (const auto& c : circleSides) {
    SCOPED_TRACE(c.side);
    const b2Vec2 p = getShapeSidePoint(round, c.side);
    EXPECT_NEAR(p.x, all.x + c.x, 1e-3f);
    EXPECT_NEAR(p.y, all.y + c.y, 1e-3f);
  }
  const auto* polygon = static_cast<const b2PolygonShape*>(box->GetShape());
  // For a polygon the side number picks the vertex of that index, not the middle of an edge.
  for (int side = 0; side < 4; ++side) {
    const b2Vec2 p = getShapeSidePoint(box, side);
    EXPECT_NEAR(p.x, all.x + 100.0f * (polygon->m_vertices[side].x - 0.5f), 1e-3f);
    EXPECT_NEAR(p.y, all.y + 100.0f * polygon->m_vertices[side].y, 1e-3f);
  }
}

TEST_F(Box2DWorldTest, RopeHoldsOnlyAMaximumAndSpringActsBothWays) {
  // Without gravity only the joint and the velocities set below move the weight, so its path can
  // be worked out by hand.
  world.world().SetGravity(b2Vec2(0.0f, 0.0f));
  b2Body* anchor = addBody(world.world(), b2_staticBody, b2Vec2(0.0f, 0.0f));
  b2Body* weight = addBody(world.world(), b2_dynamicBody, b2Vec2(1.0f, 0.0f));
  addBoxFixture(weight, 0.1f, 0.1f, b2Vec2(0.0f, 0.0f));
  b2Joint* rope = createRopeJoint(world.world(), anchor, weight, b2Vec2(0, 0), b2Vec2(0, 0), 2.0f, false);
  auto* distance = static_cast<b2DistanceJoint*>(rope);
  EXPECT_LE(distance->GetMinLength(), b2_linearSlop);  // the library keeps a slop
  EXPECT_EQ(distance->GetMaxLength(), 2.0f);
  EXPECT_EQ(distance->GetStiffness(), 0.0f);
  // Slack: pushed inward it moves freely; pulled outward it stops at 2 m.
  weight->SetLinearVelocity(b2Vec2(-3.0f, 0.0f));
  // Ten steps of 1/60 s at -3 m/s move the weight by 0.5 m, from 1 to 0.5. A rope that also pushed
  // would have slowed it.
  for (int f = 0; f < 10; ++f) world.stepWithContext(stcPhysicsTimeContext{});
  EXPECT_NEAR(weight->GetPosition().x, 1.0f - 0.5f, 1e-3f);
  weight->SetLinearVelocity(b2Vec2(5.0f, 0.0f));
  // One second at 5 m/s would carry a free body from 0.5 to 5.5 m. The rope has to stop it at 2 m,
  // give or take the centimetre that the solver may overshoot.
  for (int f = 0; f < 60; ++f) world.stepWithContext(stcPhysicsTimeContext{});
  EXPECT_LT(weight->GetPosition().x, 2.0f + 0.01f);

  b2Body* bob = addBody(world.world(), b2_dynamicBody, b2Vec2(0.0f, 5.0f));
  addBoxFixture(bob, 0.1f, 0.1f, b2Vec2(0.0f, 0.0f));
  b2Body* hook = addBody(world.world(), b2_staticBody, b2Vec2(0.0f, 4.0f));
  auto* spring = static_cast<b2DistanceJoint*>(
      createDistanceJoint(world.world(), hook, bob, b2Vec2(0, 0), b2Vec2(0, 0), 1.0f, 2.0f, 0.5f, false));
  // The values 2 and 0.5 after the length turn into a stiffness and a damping above zero. The
  // joint's limits must also leave a gap, because the library lets the spring work only while the
  // minimum length is below the maximum.
  EXPECT_GT(spring->GetStiffness(), 0.0f);
  EXPECT_GT(spring->GetDamping(), 0.0f);
  EXPECT_LT(spring->GetMinLength(), spring->GetMaxLength());
  bob->SetTransform(b2Vec2(0.0f, 5.5f), 0.0f);  // stretched by 0.5 m
  world.stepWithContext(stcPhysicsTimeContext{});
  EXPECT_LT(bob->GetLinearVelocity().y, 0.0f);  // pulled back
  // With both spring values at 0 the same function makes a rod: the limits fall together at 1 m,
  // so it holds against push and pull alike.
  auto* rigid = static_cast<b2DistanceJoint*>(
      createDistanceJoint(world.world(), hook, bob, b2Vec2(0, 0), b2Vec2(0, 0), 1.0f, 0.0f, 0.0f, false));
  EXPECT_EQ(rigid->GetMinLength(), 1.0f);
  EXPECT_EQ(rigid->GetMaxLength(), 1.0f);
}

TEST_F(Box2DWorldTest, ActiveSwitchTakesABodyOutOfTheStep) {
  b2Body* body = addBody(world.world(), b2_dynamicBody, b2Vec2(0.0f, 3.0f));
  addBoxFixture(body, 0.5f, 0.5f, b2Vec2(0.0f, 0.0f));
  // An inactive body stays in the world but is left out of the step, so its height is exactly
  // unchanged. Once it is active again, a single step lowers it by about 9.8 / 3600 = 0.0027 m.
  setBodyActive(body, false);
  EXPECT_FALSE(isBodyActive(body));
  world.stepWithContext(stcPhysicsTimeContext{});
  EXPECT_EQ(body->GetPosition().y, 3.0f);
  setBodyActive(body, true);
  world.stepWithContext(stcPhysicsTimeContext{});
  EXPECT_LT(body->GetPosition().y, 3.0f);
}

// Destroys the other body of its first contact from inside the library's callback.
class DestroyingListener : public b2ContactListener {
 public:
  void BeginContact(b2Contact* /*contact*/) override {
    // Only the first contact may destroy the body. Later ones find victim null, and a second
    // request for the same body is never made.
    if (world == nullptr || victim == nullptr) return;
    // The library is locked during its callbacks and does not allow a body to be destroyed then.
    // destroyBody therefore has to put the work off until the step is over.
    world->destroyBody(victim);
    lockedDuringCall = world->isLocked();
    victim = nullptr;
  }
  clsBox2DWorld* world = nullptr;
  b2Body* victim = nullptr;
  bool lockedDuringCall = false;
};

TEST_F(Box2DWorldTest, BodyDestroyedInsideACallbackGoesAfterTheStep) {
  b2Body* ground = addBody(world.world(), b2_staticBody, b2Vec2(0.0f, 0.0f));
  addBoxFixture(ground, 5.0f, 0.5f, b2Vec2(0.0f, 0.0f));
  // The ground's top is at 0.5 and this box's bottom at 0.52, so the gap is 0.02 m and contact
  // begins within the single step below.
  b2Body* falling = addBody(world.world(), b2_dynamicBody, b2Vec2(0.0f, 1.02f));
  addBoxFixture(falling, 0.5f, 0.5f, b2Vec2(0.0f, 0.0f));
  // Gives the doomed body a recorded force, so the late destruction also has to cope with a body
  // that the time step still knows.
  world.timeStep().applyForceToCenter(falling, b2Vec2(1.0f, 0.0f), true);
  DestroyingListener listener;
  listener.world = &world;
  listener.victim = falling;
  world.world().SetContactListener(&listener);
  world.stepWithContext(stcPhysicsTimeContext{});
  EXPECT_TRUE(listener.lockedDuringCall);
  EXPECT_EQ(world.world().GetBodyCount(), 1);
  EXPECT_EQ(world.world().GetBodyList(), ground);
  // The listener is a local, while the world belongs to the fixture and lives longer. It is
  // unhooked so that no later callback reaches a destroyed object.
  world.world().SetContactListener(nullptr);
}

// Keeps every context it is given but only the last step length and iteration count. The number of
// contexts is thus also the number of calls.
class RecordingParticles : public clsParticleStepper {
 public:
  void stepParticles(const stcPhysicsTimeContext& context, float dt, int iterations) override {
    contexts.push_back(context);
    lastDt = dt;
    lastIterations = iterations;
  }
  std::vector<stcPhysicsTimeContext> contexts;
  float lastDt = 0.0f;
  int lastIterations = 0;
};

TEST_F(Box2DWorldTest, ParticleSteppersGetTheFramesTime) {
  RecordingParticles particles;
  world.addParticleStepper(&particles);
  // A stepper added twice must still be called once a frame; otherwise the count below would be 12
  // and not 6.
  world.addParticleStepper(&particles);  // once only
  g_timeChannels[TIME_CHANNEL_GAME].factor = 2.0f;
  g_timeChannels[TIME_CHANNEL_B].factor = 3.0f;
  // The channels are updated before each step because the context takes its factors and ticks from
  // them. Factor A is 2 and factor B is the product 2 * 3 = 6, so channel B ticks once in six
  // frames, on the last one. The step length handed over stays 1/60 s whatever the factors are.
  for (int f = 0; f < 6; ++f) {
    updateTimeChannels();
    world.step();
  }
  ASSERT_EQ(particles.contexts.size(), 6u);
  EXPECT_FLOAT_EQ(particles.lastDt, 1.0f / 60.0f);
  EXPECT_EQ(particles.lastIterations, 1);
  int ticksB = 0;
  for (const stcPhysicsTimeContext& c : particles.contexts) {
    EXPECT_FLOAT_EQ(c.factorB, 6.0f);
    EXPECT_FLOAT_EQ(c.factorA, 2.0f);
    ticksB += c.tickB ? 1 : 0;
  }
  EXPECT_EQ(ticksB, 1);
  EXPECT_TRUE(particles.contexts[5].tickB);
  world.removeParticleStepper(&particles);
  world.step();
  EXPECT_EQ(particles.contexts.size(), 6u);
}

TEST_F(Box2DWorldTest, ClearDestroysEveryBodyAndJoint) {
  b2Body* a = addBody(world.world(), b2_dynamicBody, b2Vec2(0.0f, 0.0f));
  b2Body* b = addBody(world.world(), b2_dynamicBody, b2Vec2(1.0f, 0.0f));
  createRopeJoint(world.world(), a, b, b2Vec2(0, 0), b2Vec2(0, 0), 2.0f, false);
  world.timeStep().applyForceToCenter(a, b2Vec2(1.0f, 0.0f), true);
  world.clear();
  EXPECT_EQ(world.world().GetBodyCount(), 0);
  EXPECT_EQ(world.world().GetJointCount(), 0);
  // Forces are looked up by the body's pointer, and a later body may be given the same address. A
  // record that survived the clear could then push the wrong body.
  EXPECT_EQ(world.timeStep().recordedForce(a), b2Vec2(0.0f, 0.0f));
}

TEST_F(Box2DWorldTest, DebugColoursAndPointsFollowTheScreenConvention) {
  // The bytes are alpha, red, green and blue. Alpha is fixed at 0x80 although the colour itself is
  // opaque, and a green of 0.5 is 127.5, cut to 0x7F.
  EXPECT_EQ(clsBox2DRender::colorWord(b2Color(1.0f, 0.5f, 0.0f)), 0x80FF7F00u);
  clsBox2DRender render;
  render.viewX = 30.0f;
  render.viewY = -20.0f;
  // The screen position is the view position minus the point in pixels: 30 - 100 = -70 across and
  // -20 - 100 = -120 down. Both axes therefore run against the world's.
  EXPECT_FLOAT_EQ(render.screenX(1.0f), -70.0f);
  EXPECT_FLOAT_EQ(render.screenY(1.0f), -120.0f);
}

}  // namespace
}  // namespace Tavrin
