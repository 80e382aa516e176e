/*
 * Drives the particle system through a Box2D world and compares its buffers, groups, contacts and
 * callbacks with values worked out by hand. The tests share one harness that owns a world and a
 * particle system built on it; control goes in through the world's step, which moves the particles
 * too, and results are read back by the index that creation returned. Recording listeners and
 * filters are hooked into the system before a step and note what it reports, so that order, count
 * and owner can be checked afterwards. Time contexts passed to the step slow, stop or hurry
 * particles and bodies. Groups and owners that may go during a test are watched through weak
 * references or compared by address.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "game/world/Box2DWorld.h"
#include "game/world/ObjectBase.h"
#include "game/world/particle/ParticleSystem.h"

namespace Tavrin {
namespace {

constexpr float kParticleGravity = -10.0f;
// The expectations integrate with this value, so it has to equal the time one world step covers; a
// different step length would make the free-fall, lifetime and momentum checks fail together.
constexpr float kParticleDt = 1.0f / 60.0f;
// Two particles are in contact when closer than the diameter, 0.24. The distances in the tests are
// chosen around that: 0.18 touches, 0.25 does not.
constexpr float kRadius = 0.12f;

// The free-fall test counts on this default context giving particles one full step per frame, so
// its defaults must stand for an undisturbed pace.
stcPhysicsTimeContext plainContext() { return stcPhysicsTimeContext{}; }

// Units here are metres and seconds, unlike the pixel coordinates of the object tests.
class ParticleWorld {
 public:
  // The world is initialised before the system is built on it. Nothing else joins the two, yet
  // stepping the world moves these particles, so building the system is enough to have it stepped.
  explicit ParticleWorld(float gravityScale = 0.5f, float gravity = kParticleGravity) {
    world.init(gravity, 3);
    stcParticleSystemDef def;
    def.radius = kRadius;
    def.density = 1.0f;
    def.gravityScale = gravityScale;
    system = std::make_unique<clsParticleSystem>(world, def);
  }
  void step(int frames, const stcPhysicsTimeContext& context = plainContext()) {
    for (int i = 0; i < frames; ++i) world.stepWithContext(context);
  }
  // The position is the box's centre and the sizes are half extents: a half height of 0.02 gives a
  // plate 0.04 thick whose top lies 0.02 above y. The world owns the returned body.
  b2Body* addBox(b2BodyType type, float x, float y, float halfW, float halfH) {
    b2BodyDef def;
    def.type = type;
    def.position.Set(x, y);
    b2Body* body = world.world().CreateBody(&def);
    b2PolygonShape shape;
    shape.SetAsBox(halfW, halfH);
    b2FixtureDef fixture;
    fixture.shape = &shape;
    fixture.density = 1.0f;
    body->CreateFixture(&fixture);
    return body;
  }
  // Returns the particle's slot, which serves as its handle for as long as it lives, or a negative
  // number when the system refuses to make one. A lifetime of zero means that the particle does
  // not age.
  int add(b2Vec2 position, b2Vec2 velocity = b2Vec2(0.0f, 0.0f), std::uint32_t flags = 0, float lifetime = 0.0f,
          void* userData = nullptr, clsParticleGroup* group = nullptr) {
    stcParticleDef def;
    def.flags = flags;
    def.position = position;
    def.velocity = velocity;
    def.lifetime = lifetime;
    def.userData = userData;
    def.group = group;
    return system->createParticle(def);
  }
  // Read the buffer afresh on each call and return a copy, so a test keeps no pointer into the
  // system across steps or creations.
  b2Vec2 position(int index) const { return system->getPositionBuffer()[index]; }
  b2Vec2 velocity(int index) const { return system->getVelocityBuffer()[index]; }

  // Declared before the system so that it is destroyed after it: members go in reverse order, and
  // the system is built on this world.
  clsBox2DWorld world;
  std::unique_ptr<clsParticleSystem> system;
};

// Counts and records goodbyes. Its owner has to outlive the steps and destructions that may call
// it, which the tests get by keeping it in the same scope as the system.
class RecordingDestruction : public clsParticleDestructionListener {
 public:
  void sayGoodbyeParticle(clsParticleSystem* system, int index) override {
    // The user data is fetched during the call, which works only because the slot still holds the
    // dying particle's data at that moment.
    calls.push_back({index, system->getUserDataBuffer()[index], stepOf});
  }
  // The pointers belong to groups that are going away, so the tests look only at how many there
  // are and never follow them.
  void sayGoodbyeGroup(clsParticleGroup* group) override { groups.push_back(group); }
  struct stcCall {
    int index;
    void* userData;
    int step;
  };
  std::vector<stcCall> calls;
  std::vector<clsParticleGroup*> groups;
  // The test sets this before each step; a call made during the step then carries that step's
  // number. It stays 0 in tests that do not care when a call came.
  int stepOf = 0;
};

// A block of particles dropped from above onto a static box.
std::vector<int> dropBlock(ParticleWorld& w, float x0, float y0, int columns, int rows, b2Vec2 velocity,
                           std::uint32_t flags = 0) {
  // Indices come back row by row from the bottom. The spacing of 0.18 is three quarters of the
  // 0.24 diameter, so neighbours touch from the start; six columns from -0.5 end at 0.4.
  std::vector<int> indices;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      indices.push_back(
          w.add(b2Vec2(x0 + static_cast<float>(c) * 0.18f, y0 + static_cast<float>(r) * 0.18f), velocity, flags));
    }
  }
  return indices;
}

// The heap of frames is checked only at its end, so an error in one step has 30 frames to add up
// and show.
TEST(ParticleSystem, FallsUnderTheSystemsGravityScale) {
  for (float scale : {0.5f, 1.0f, 0.0f}) {
    SCOPED_TRACE(scale);
    ParticleWorld w(scale);
    const int index = w.add(b2Vec2(0.0f, 10.0f));
    float expectedV = 0.0f;
    float expectedY = 10.0f;
    for (int frame = 0; frame < 30; ++frame) {
      w.step(1);
      // Velocity is advanced first and the position then moves with the new velocity, the order
      // the system must follow. At scale 0.5 the first frame gives v = -0.0833 and y = 9.9986;
      // after 30 frames v = -2.5 and y = 9.354. The other order would miss the tolerance.
      expectedV += kParticleGravity * scale * kParticleDt;
      expectedY += expectedV * kParticleDt;
    }
    EXPECT_NEAR(w.velocity(index).y, expectedV, 1e-4f);
    EXPECT_NEAR(w.position(index).y, expectedY, 1e-4f);
    EXPECT_FLOAT_EQ(w.position(index).x, 0.0f);
  }
}

TEST(ParticleSystem, DefinitionKeepsTheLibraryDefaults) {
  const stcParticleSystemDef def;
  EXPECT_FLOAT_EQ(def.lifetimeGranularity, 1.0f / 60.0f);
  EXPECT_TRUE(def.destroyByAge);
  ParticleWorld w;
  EXPECT_FLOAT_EQ(w.system->getRadius(), kRadius);
  w.system->setRadius(0.2f);
  EXPECT_FLOAT_EQ(w.system->getRadius(), 0.2f);
  // A negative radius is ignored and the earlier 0.2 stays, so the contact distance cannot turn
  // negative.
  w.system->setRadius(-1.0f);
  EXPECT_FLOAT_EQ(w.system->getRadius(), 0.2f);
}

TEST(ParticleSystem, BuffersHoldWhatEachParticleWasCreatedWith) {
  ParticleWorld w;
  clsObjectBase owner;
  clsParticleGroup* group = nullptr;
  {
    stcParticleGroupDef def;
    // The definition has no shape, so the group starts without particles and needs the flag that
    // lets it exist empty until the particle below joins it.
    def.groupFlags = PARTICLE_GROUP_CAN_BE_EMPTY;
    def.owner = &owner;
    group = w.system->createParticleGroup(def);
  }
  ASSERT_NE(group, nullptr);
  stcParticleDef def;
  def.flags = PARTICLE_FLAG_VISCOUS | PARTICLE_FLAG_DESTRUCTION_LISTENER;
  def.position.Set(1.0f, 2.0f);
  def.velocity.Set(3.0f, -4.0f);
  def.color = {10, 20, 30, 40};
  def.userData = &owner;
  def.group = group;
  const int index = w.system->createParticle(def);
  EXPECT_EQ(w.position(index), b2Vec2(1.0f, 2.0f));
  EXPECT_EQ(w.velocity(index), b2Vec2(3.0f, -4.0f));
  EXPECT_EQ(w.system->getColorBuffer()[index], (stcParticleColor{10, 20, 30, 40}));
  EXPECT_EQ(w.system->getUserDataBuffer()[index], &owner);
  // The flags come back as they were given: creation neither drops a bit nor adds one of its own.
  EXPECT_EQ(w.system->getFlagsBuffer()[index], def.flags);
  EXPECT_EQ(w.system->getGroupBuffer()[index], group);
  EXPECT_EQ(group->getParticleCount(), 1);
  // The group's buffer index is the lowest index among its members, here the only one.
  EXPECT_EQ(group->getBufferIndex(), index);
  EXPECT_EQ(group->getOwner(), &owner);
}

TEST(ParticleSystem, AGroupsOwnerReadsNullOnceTheOwnerIsReleasedOrDestroyed) {
  struct Case {
    const char* how;
    bool destroyed;
  };
  for (const Case& c : {Case{"released", false}, Case{"destroyed", true}}) {
    SCOPED_TRACE(c.how);
    ParticleWorld w;
    // Held by pointer so that one case can destroy the owner while the group lives on; the group
    // must not keep the bare address.
    auto owner = std::make_unique<clsObjectBase>();
    stcParticleGroupDef def;
    def.groupFlags = PARTICLE_GROUP_CAN_BE_EMPTY;
    def.owner = owner.get();
    clsParticleGroup* group = w.system->createParticleGroup(def);
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->getOwner(), owner.get());
    if (c.destroyed) {
      owner.reset();
    } else {
      // After a release the object's memory is still there, so a null owner here shows that the
      // group follows the object's life and not merely its destructor.
      owner->release();
    }
    EXPECT_EQ(group->getOwner(), nullptr);
    // The group itself stays, without owner.
    EXPECT_NE(std::find(w.system->groups().begin(), w.system->groups().end(), group), w.system->groups().end());
  }
}

TEST(ParticleSystem, DestructionCallFollowsTheArgumentOrTheParticlesFlag) {
  struct Case {
    std::uint32_t flags;
    bool call;
    bool expected;
  };
  // The call comes when either the argument or the flag asks for it; only the row with neither
  // stays silent.
  const Case cases[] = {
      {0, false, false},
      {0, true, true},
      {PARTICLE_FLAG_DESTRUCTION_LISTENER, false, true},
      {PARTICLE_FLAG_DESTRUCTION_LISTENER, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags + (c.call ? 1 : 0));
    ParticleWorld w;
    RecordingDestruction listener;
    w.system->setDestructionListener(&listener);
    int owner = 0;
    // A bystander in the first slot: it makes the tested index differ from zero and has to be the
    // one particle still counted as alive afterwards.
    w.add(b2Vec2(0.0f, 0.0f));
    const int index = w.add(b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 0.0f), c.flags, 0.0f, &owner);
    w.system->destroyParticle(index, c.call);
    // Outside a step a destruction takes effect at once. From inside a listener it waits for the
    // end of the step, as a later test shows.
    EXPECT_FALSE(w.system->isParticleAlive(index));
    EXPECT_EQ(w.system->getLiveParticleCount(), 1);
    ASSERT_EQ(listener.calls.size(), c.expected ? 1u : 0u);
    if (c.expected) {
      EXPECT_EQ(listener.calls[0].index, index);
      EXPECT_EQ(listener.calls[0].userData, &owner);
    }
  }
}

// Callers keep indices for a long time, so a death must not move the survivors to other slots, as
// packing the buffers would.
TEST(ParticleSystem, IndicesStayValidAcrossOtherParticlesDeaths) {
  ParticleWorld w(0.0f);
  int owners[6] = {};
  std::vector<int> indices;
  for (int i = 0; i < 6; ++i) {
    // Odd particles get 0.1 s, which is six steps; even ones do not age. With number 2 destroyed
    // by hand, only 0 and 4 are left after the steps.
    indices.push_back(
        w.add(b2Vec2(static_cast<float>(i) * 2.0f, 0.0f), b2Vec2(0.0f, 1.0f), 0, i % 2 == 0 ? 0.0f : 0.1f, &owners[i]));
  }
  w.system->destroyParticle(indices[2]);
  w.step(6);  // the odd ones run out of lifetime on this step
  for (int i : {0, 4}) {
    EXPECT_TRUE(w.system->isParticleAlive(indices[i]));
    // The user data is compared as well as the position, because a survivor moved to another slot
    // would leave this one with someone else's owner.
    EXPECT_EQ(w.system->getUserDataBuffer()[indices[i]], &owners[i]);
    EXPECT_NEAR(w.position(indices[i]).x, static_cast<float>(i) * 2.0f, 1e-6f);
    // Six steps at speed 1 without gravity cover 6/60 = 0.1.
    EXPECT_NEAR(w.position(indices[i]).y, 0.1f, 1e-5f);
  }
  for (int i : {1, 2, 3, 5}) EXPECT_FALSE(w.system->isParticleAlive(indices[i]));
  // A new particle takes a freed slot; the living keep theirs.
  const int fresh = w.add(b2Vec2(50.0f, 0.0f));
  EXPECT_TRUE(fresh == indices[1] || fresh == indices[2] || fresh == indices[3] || fresh == indices[5]);
  // The slot belonged to a particle that had an owner, so this fails if creation leaves the old
  // user data in place when none is given.
  EXPECT_EQ(w.system->getUserDataBuffer()[fresh], nullptr);
  EXPECT_EQ(w.system->getUserDataBuffer()[indices[4]], &owners[4]);
  EXPECT_EQ(w.system->getLiveParticleCount(), 3);
}

// Ageing runs on world steps and not on the particles' own time: the paused, stopped and slowed
// cases expire on the same step as the plain one.
TEST(ParticleSystem, WaterDropExpiresOnTheStepItsLifetimeGivesWithTheDestructionCall) {
  struct Case {
    float lifetime;
    int expiryStep;
    bool paused;
    stcPhysicsTimeContext context;
  };
  // The flags tell whether channels A and B tick on this frame, the numbers are their factors.
  // Particles follow channel B; its factor 0 means standing still, not infinite speed.
  const stcPhysicsTimeContext stopped{true, false, 1.0f, 0.0f};
  const stcPhysicsTimeContext slowed{true, false, 1.0f, 5.0f};
  // The expiry step is the lifetime times 60: 0.5 s gives step 30, and one sixtieth of a second is
  // used up by the first step.
  const Case cases[] = {
      {1.0f / 60.0f, 1, false, plainContext()}, {0.5f, 30, false, plainContext()}, {1.0f, 60, false, plainContext()},
      {0.5f, 30, true, plainContext()},         {0.5f, 30, false, stopped},        {0.5f, 30, false, slowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lifetime + (c.paused ? 100.0f : 0.0f) + c.context.factorB * 1000.0f);
    ParticleWorld w;
    RecordingDestruction listener;
    w.system->setDestructionListener(&listener);
    w.system->setPaused(c.paused);
    int drop = 0;
    const int index = w.add(b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f),
                            PARTICLE_FLAG_DESTRUCTION_LISTENER | PARTICLE_FLAG_VISCOUS, c.lifetime, &drop);
    // This one has no lifetime and no listener flag, so it must add nothing to the single call
    // expected below.
    w.add(b2Vec2(5.0f, 0.0f));
    EXPECT_NEAR(w.system->getParticleLifetime(index), c.lifetime, 1e-6f);
    // Two steps past the expiry would reveal a goodbye that is sent again for the emptied slot.
    for (int step = 1; step <= c.expiryStep + 2; ++step) {
      listener.stepOf = step;
      w.step(1, c.context);
      // One step earlier the particle still lives with exactly one step left. For the shortest
      // lifetime this would be step 0, which the loop does not reach, so the check is skipped
      // there.
      if (step == c.expiryStep - 1) {
        EXPECT_TRUE(w.system->isParticleAlive(index));
        EXPECT_NEAR(w.system->getParticleLifetime(index), kParticleDt, 1e-6f);
      }
    }
    ASSERT_EQ(listener.calls.size(), 1u);
    EXPECT_EQ(listener.calls[0].index, index);
    EXPECT_EQ(listener.calls[0].userData, &drop);
    EXPECT_EQ(listener.calls[0].step, c.expiryStep);
    EXPECT_FALSE(w.system->isParticleAlive(index));
  }
}

TEST(ParticleSystem, LifetimeCanBeReadCutAndCleared) {
  ParticleWorld w;
  const int index = w.add(b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f), 0, 5.0f);
  w.step(60);
  // 60 steps take one second off the five.
  EXPECT_NEAR(w.system->getParticleLifetime(index), 4.0f, 1e-4f);
  w.system->setParticleLifetime(index, 2.0f);
  EXPECT_NEAR(w.system->getParticleLifetime(index), 2.0f, 1e-4f);
  // Zero does not kill the particle; it takes the limit away. The 600 steps below last ten
  // seconds, far beyond the two that were left, and the particle has to survive them.
  w.system->setParticleLifetime(index, 0.0f);
  EXPECT_FLOAT_EQ(w.system->getParticleLifetime(index), 0.0f);
  w.step(600);
  EXPECT_TRUE(w.system->isParticleAlive(index));
}

TEST(ParticleSystem, CircleGroupFillsAGridOfThreeQuartersOfTheDiameter) {
  ParticleWorld w;
  clsObjectBase owner;
  b2CircleShape circle;
  // With a stride of 0.18 the circle reaches 2.72 strides, so grid points with x² + y² up to 7
  // count: the 5 x 5 square around the centre without its four corners, 21 particles.
  circle.m_radius = 0.49f;
  stcParticleGroupDef def;
  def.shape = &circle;
  def.position.Set(3.0f, 4.0f);
  def.owner = &owner;
  w.add(b2Vec2(-5.0f, 0.0f));  // an earlier particle: the group's first index is after it
  clsParticleGroup* group = w.system->createParticleGroup(def);
  ASSERT_NE(group, nullptr);
  const float stride = 0.75f * 2.0f * kRadius;
  // The grid points within the circle, counted by hand.
  int expected = 0;
  // Five strides are 0.9, well beyond the radius of 0.49, so no point of the circle is missed by
  // the loop bounds.
  for (int y = -5; y <= 5; ++y) {
    for (int x = -5; x <= 5; ++x) {
      const float px = static_cast<float>(x) * stride;
      const float py = static_cast<float>(y) * stride;
      if (px * px + py * py <= 0.49f * 0.49f) ++expected;
    }
  }
  EXPECT_EQ(group->getParticleCount(), expected);
  // Slot 0 is taken by the earlier particle, so the group starts at 1.
  EXPECT_EQ(group->getBufferIndex(), 1);
  EXPECT_EQ(group->getOwner(), &owner);
  for (int i = 0; i < group->getParticleCount(); ++i) {
    const int index = group->getBufferIndex() + i;  // a fresh group lies side by side
    EXPECT_EQ(w.system->getGroupBuffer()[index], group);
    const b2Vec2 local = w.position(index) - b2Vec2(3.0f, 4.0f);
    EXPECT_LE(local.Length(), 0.49f + 1e-5f);
    // The remainder is the signed distance to the nearest multiple of the stride, so points just
    // below a multiple also give almost zero. It holds because the grid is centred on the group's
    // position and not on the world's origin.
    EXPECT_NEAR(std::remainder(local.x, stride), 0.0f, 1e-4f);
    EXPECT_NEAR(std::remainder(local.y, stride), 0.0f, 1e-4f);
  }
  // The caller supplies the storage for the view's positions and declares it first, so it outlives
  // the view.
  std::vector<b2Vec2> positions;
  const stcParticleGroupView view = group->makeView(positions);
  EXPECT_EQ(view.count, expected);
  EXPECT_FLOAT_EQ(view.diameter, 2.0f * kRadius);
}

// The flag alone decides whether losing the last particle also ends the group.
TEST(ParticleSystem, GroupThatCanBeEmptyOutlivesItsParticles) {
  for (bool canBeEmpty : {true, false}) {
    SCOPED_TRACE(canBeEmpty);
    ParticleWorld w;
    RecordingDestruction listener;
    w.system->setDestructionListener(&listener);
    b2CircleShape circle;
    circle.m_radius = 0.2f;
    stcParticleGroupDef def;
    def.shape = &circle;
    def.groupFlags = canBeEmpty ? PARTICLE_GROUP_CAN_BE_EMPTY : 0u;
    clsParticleGroup* group = w.system->createParticleGroup(def);
    ASSERT_NE(group, nullptr);
    ASSERT_GT(group->getParticleCount(), 0);
    // The argument keeps the particles' goodbyes quiet. It does not silence the group's own
    // goodbye, which the case without the flag still expects.
    group->destroyParticles(false);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(w.system->getLiveParticleCount(), 0);
    if (canBeEmpty) {
      ASSERT_EQ(w.system->groups().size(), 1u);
      EXPECT_EQ(group->getParticleCount(), 0);
      // An empty group has no first particle and answers -1, so a caller must check the count
      // before using this as an index.
      EXPECT_EQ(group->getBufferIndex(), -1);
      EXPECT_TRUE(listener.groups.empty());
    } else {
      // From here on the group pointer is dead, so only the system's list and the listener are
      // asked.
      EXPECT_TRUE(w.system->groups().empty());
      ASSERT_EQ(listener.groups.size(), 1u);
    }
  }
}

// A group that could be empty, let go by the one who held it: its particles live on in it, and it
// goes with the last of them (a lifetime that runs out inside a step too), or at once when it has
// none; a group of another system is left alone.
TEST(ParticleSystem, AGroupLetGoGoesWithItsLastParticle) {
  for (const int particles : {0, 2}) {
    SCOPED_TRACE(particles);
    ParticleWorld w;
    RecordingDestruction listener;
    w.system->setDestructionListener(&listener);
    stcParticleGroupDef def;
    def.groupFlags = PARTICLE_GROUP_CAN_BE_EMPTY;
    // A weak reference and not a bare pointer, since the test has to ask about the group after the
    // system may have deleted it.
    const clsParticleGroupRef group = w.system->createParticleGroup(def);
    ASSERT_NE(group.get(), nullptr);
    std::vector<int> indices;
    for (int i = 0; i < particles; ++i) {
      // The first particle does not age and the second lives 0.5 s, so one is destroyed by hand
      // and the other runs out inside a step: two ways of losing a member.
      indices.push_back(w.add(b2Vec2(static_cast<float>(i), 0.0f), b2Vec2(0.0f, 0.0f), 0, i == 0 ? 0.0f : 0.5f, nullptr,
                              group.get()));
    }
    ParticleWorld other;
    // The group belongs to another system, so this call must change nothing; otherwise the empty
    // group would already be gone at the next check.
    other.system->letGoOfGroup(group.get());
    ASSERT_NE(group.get(), nullptr);
    w.system->letGoOfGroup(group.get());
    if (particles == 0) {
      EXPECT_EQ(group.get(), nullptr);
      EXPECT_TRUE(w.system->groups().empty());
      // Letting go of an empty group sends its goodbye at once; no step is needed.
      EXPECT_EQ(listener.groups.size(), 1u);
      continue;
    }
    ASSERT_NE(group.get(), nullptr);
    EXPECT_EQ(w.system->getLiveParticleCount(), particles);
    w.system->destroyParticle(indices[0]);
    // Once let go, the group still stands while a member is left; it must not go with the first
    // death.
    ASSERT_NE(group.get(), nullptr);
    EXPECT_EQ(group.get()->getParticleCount(), 1);
    w.step(31);  // the second one's half second runs out
    EXPECT_EQ(w.system->getLiveParticleCount(), 0);
    EXPECT_EQ(group.get(), nullptr);
    EXPECT_TRUE(w.system->groups().empty());
  }
}

TEST(ParticleSystem, EmptyGroupWithoutShapeTakesParticlesLater) {
  ParticleWorld w;
  stcParticleGroupDef def;
  def.groupFlags = PARTICLE_GROUP_CAN_BE_EMPTY;
  clsParticleGroup* group = w.system->createParticleGroup(def);
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(group->getParticleCount(), 0);
  const int a = w.add(b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 0.0f), 0, 0.0f, nullptr, group);
  const int b = w.add(b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 0.0f), 0, 0.0f, nullptr, group);
  EXPECT_EQ(group->getParticleCount(), 2);
  // The lower index is taken, whichever particle was made first, because slots need not be handed
  // out in rising order.
  EXPECT_EQ(group->getBufferIndex(), std::min(a, b));
  w.system->destroyParticle(a);
  EXPECT_EQ(group->getParticleCount(), 1);
  // With the lowest member gone, the group's first index has to move on to the one that remains.
  EXPECT_EQ(group->getBufferIndex(), b);
}

TEST(ParticleSystem, ChannelBFactorFiveSlowsParticlesAsItSlowsBodies) {
  // Channel B ticks on every fifth frame: velocity changes by a full step of gravity on those
  // frames only, position moves by a fifth of a step every frame.
  ParticleWorld w(1.0f);
  const int index = w.add(b2Vec2(0.0f, 10.0f), b2Vec2(1.0f, 0.0f));
  float vy = 0.0f;
  float y = 10.0f;
  float x = 0.0f;
  for (int frame = 1; frame <= 15; ++frame) {
    // After 15 frames there have been three ticks: vy = -0.5, x = 0.05 and y = 9.99. The velocity
    // changes before the move, so a tick already counts for its own frame.
    stcPhysicsTimeContext context{true, frame % 5 == 0, 1.0f, 5.0f};
    w.step(1, context);
    if (frame % 5 == 0) vy += kParticleGravity * kParticleDt;
    y += vy * kParticleDt / 5.0f;
    x += 1.0f * kParticleDt / 5.0f;
    SCOPED_TRACE(frame);
    EXPECT_NEAR(w.velocity(index).y, vy, 1e-5f);
    EXPECT_NEAR(w.position(index).y, y, 1e-5f);
    EXPECT_NEAR(w.position(index).x, x, 1e-5f);
  }
}

TEST(ParticleSystem, HurriedChannelMovesParticlesFasterWithoutTunnelling) {
  // Factor 0.5: a tick every frame, each moving twice a step's distance.
  const stcPhysicsTimeContext hurried{true, true, 1.0f, 0.5f};
  {
    ParticleWorld w(1.0f);
    const int index = w.add(b2Vec2(0.0f, 10.0f), b2Vec2(1.0f, 0.0f));
    w.step(3, hurried);
    // Three frames at speed 1 and double distance give 3/60 x 2 = 0.1.
    EXPECT_NEAR(w.position(index).x, 3.0f * kParticleDt * 2.0f, 1e-5f);
    // The velocity gains one ordinary step of gravity a tick, -0.5 in total; only the distance is
    // doubled, not the acceleration.
    EXPECT_NEAR(w.velocity(index).y, 3.0f * kParticleGravity * kParticleDt, 1e-5f);
  }
  ParticleWorld w(1.0f);
  w.addBox(b2_staticBody, 0.0f, 0.0f, 20.0f, 0.02f);  // wide: the landing drops spread out
  // At speed 20 and factor 0.5 a particle covers 0.67 in one frame while the plate is 0.04 thick,
  // so looking only at the positions before and after a move would let it pass.
  const std::vector<int> indices = dropBlock(w, -0.5f, 2.0f, 6, 2, b2Vec2(0.0f, -20.0f));
  float lowest = 100.0f;
  for (int frame = 0; frame < 120; ++frame) {
    w.step(1, hurried);
    for (int index : indices) lowest = std::min(lowest, w.position(index).y);
  }
  EXPECT_GT(lowest, 0.02f);
}

TEST(ParticleSystem, StoppedChannelOrPauseKeepsParticlesInPlace) {
  for (bool pause : {false, true}) {
    SCOPED_TRACE(pause);
    ParticleWorld w(1.0f);
    w.addBox(b2_staticBody, 0.0f, 0.0f, 2.0f, 0.2f);
    std::vector<int> indices;
    for (int i = 0; i < 4; ++i) {
      // Particles 0.1 apart and 0.05 above the box are well within contact distance, so a solver
      // that still ran would push them. The checks below are therefore exact, for position and
      // velocity alike.
      indices.push_back(w.add(b2Vec2(static_cast<float>(i) * 0.1f, 0.25f), b2Vec2(0.5f, -2.0f)));
    }
    const stcPhysicsTimeContext stopped{true, false, 1.0f, 0.0f};
    w.system->setPaused(pause);
    // Either the system's own pause or the channel's stop is in force, never both, so each has to
    // hold the particles by itself.
    w.step(30, pause ? plainContext() : stopped);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(w.position(indices[i]), b2Vec2(static_cast<float>(i) * 0.1f, 0.25f));
      EXPECT_EQ(w.velocity(indices[i]), b2Vec2(0.5f, -2.0f));
    }
  }
}

TEST(ParticleSystem, ParticlesComeToRestOnAStaticBoxWithoutTunnelling) {
  struct Case {
    float halfHeight;  // thinner than a particle too
    float dropHeight;
    float speed;
  };
  // The last case falls at 40, about 0.67 a step, onto a plate 0.04 thick; the first has a solid
  // floor and no starting speed.
  const Case cases[] = {{0.5f, 1.0f, 0.0f}, {0.02f, 1.0f, 0.0f}, {0.02f, 3.0f, -40.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.halfHeight + c.speed);
    ParticleWorld w(1.0f);
    w.addBox(b2_staticBody, 0.0f, 0.0f, 1.2f, c.halfHeight);
    w.addBox(b2_staticBody, -1.4f, 2.0f, 0.2f, 2.0f);  // walls keep the water on the floor
    // The walls' inner faces stand at -1.2 and 1.2, flush with the floor's ends, so there is no
    // gap to run out through.
    w.addBox(b2_staticBody, 1.4f, 2.0f, 0.2f, 2.0f);
    const std::vector<int> indices = dropBlock(w, -0.9f, c.halfHeight + c.dropHeight, 10, 5, b2Vec2(0.0f, c.speed));
    float lowest = 100.0f;
    for (int frame = 0; frame < 300; ++frame) {
      w.step(1);
      // The minimum is taken on every frame, because a particle that dipped into the floor and was
      // pushed out again would look fine at the end.
      for (int index : indices) lowest = std::min(lowest, w.position(index).y);
    }
    // Never inside the box, all still on it and at rest.
    EXPECT_GT(lowest, c.halfHeight);
    // The block starts five rows high, 4 x 0.18 = 0.72 from the lowest to the highest. A liquid
    // that gave way under its own weight would end far lower than the bound below.
    float top = 0.0f;
    for (int index : indices) {
      ASSERT_TRUE(w.system->isParticleAlive(index));
      EXPECT_LT(std::abs(w.position(index).x), 1.2f);
      EXPECT_GT(w.position(index).y, c.halfHeight);
      EXPECT_LT(w.velocity(index).Length(), 0.5f);
      top = std::max(top, w.position(index).y);
    }
    // Five rows stay rows: the floor holds them all.
    EXPECT_GT(top, c.halfHeight + 0.5f);
  }
}

TEST(ParticleSystem, ParticlesPushTheBodiesTheyHit) {
  ParticleWorld w(1.0f);
  b2Body* body = w.addBox(b2_dynamicBody, 0.0f, 0.0f, 1.0f, 0.1f);
  // Without gravity on the body, its downward speed can come only from the particles.
  body->SetGravityScale(0.0f);
  const std::vector<int> indices = dropBlock(w, -0.5f, 0.5f, 6, 2, b2Vec2(0.0f, -3.0f));
  float particleMomentumBefore = 0.0f;
  for (int index : indices) particleMomentumBefore += w.system->getParticleMass() * w.velocity(index).y;
  w.step(10);
  EXPECT_LT(body->GetLinearVelocity().y, -0.05f);
  // Momentum goes from the particles to the body, not out of nothing: the body never takes more
  // downward momentum than the particles brought plus the gravity they gained.
  const float gained =
      static_cast<float>(indices.size()) * w.system->getParticleMass() * kParticleGravity * 10.0f * kParticleDt;
  // Downward momentum is negative, so greater means less downward. Each particle brings at most -3
  // and gains -10 x 10/60 = -1.67 per unit of mass; twelve of them bound the body at -56 times the
  // particle mass.
  EXPECT_GT(body->GetMass() * body->GetLinearVelocity().y, particleMomentumBefore + gained - 1e-3f);
}

TEST(ParticleSystem, ParticlesDoNotPushABodyWhoseTimeClassIsStopped) {
  ParticleWorld w(1.0f);
  b2Body* body = w.addBox(b2_dynamicBody, 0.0f, 0.0f, 1.0f, 0.1f);
  b2Filter filter;
  // A body's time class is read from its fixture's category bits, so this bit puts the body on
  // channel A; the ordinary category bit is kept beside it.
  filter.categoryBits = 0x0001 | TIME_CLASS_A_BIT;
  body->GetFixtureList()->SetFilterData(filter);
  const std::vector<int> indices = dropBlock(w, -0.5f, 0.3f, 6, 2, b2Vec2(0.0f, -3.0f));
  // A is stopped while B runs normally, so the particles keep falling onto a body that stands
  // still.
  const stcPhysicsTimeContext stoppedA{false, true, 0.0f, 1.0f};
  w.step(20, stoppedA);
  // Exact zeros: the body neither takes the particles' impulses nor falls under its own gravity,
  // which was left on here.
  EXPECT_EQ(body->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
  EXPECT_EQ(body->GetPosition(), b2Vec2(0.0f, 0.0f));
  for (int index : indices) EXPECT_GT(w.position(index).y, 0.1f);  // it still holds them
}

// One object serves as both filter and listener, so what was asked can be compared with what was
// reported. Questions are recorded before the answer is given, refused ones included.
class RecordingContacts : public clsParticleContactFilter, public clsParticleContactListener {
 public:
  bool shouldCollideFixtureParticle(b2Fixture* fixture, clsParticleSystem* system, int index) override {
    fixtureAsks.emplace_back(fixture, index);
    (void)system;
    return letFixtures;
  }
  bool shouldCollideParticles(clsParticleSystem* system, int a, int b) override {
    const auto* group = system->getGroupBuffer()[a];
    // The two indices are sorted, but the owner is that of the particle passed first. Expecting
    // the first group's owner therefore also checks the order in which the filter gets the pair.
    pairAsks.push_back({std::min(a, b), std::max(a, b), group != nullptr ? group->getOwner() : nullptr});
    return letPairs;
  }
  void beginParticleContact(clsParticleSystem* system, const stcParticleContact& contact) override {
    const auto* a = system->getGroupBuffer()[contact.indexA];
    // A particle need not belong to a group, so both lookups allow for null.
    const auto* b = system->getGroupBuffer()[contact.indexB];
    // The indices are kept in the order given, so that each owner can be matched with its own
    // particle.
    pairBegins.push_back({contact.indexA, contact.indexB, a != nullptr ? a->getOwner() : nullptr,
                          b != nullptr ? b->getOwner() : nullptr});
  }
  void beginParticleBodyContact(clsParticleSystem* system, const stcParticleBodyContact& contact) override {
    bodyBegins.push_back({contact.index, contact.fixture, system->getUserDataBuffer()[contact.index], contact.normal});
  }
  struct stcAsk {
    int a;
    int b;
    void* owner;
  };
  struct stcPairBegin {
    int a;
    int b;
    void* ownerA;
    void* ownerB;
  };
  struct stcBodyBegin {
    int index;
    b2Fixture* fixture;
    void* owner;
    b2Vec2 normal;
  };
  // The answers the filter gives. Both default to yes, so a test changes only the one it is about.
  bool letFixtures = true;
  bool letPairs = true;
  std::vector<std::pair<b2Fixture*, int>> fixtureAsks;
  std::vector<stcAsk> pairAsks;
  std::vector<stcPairBegin> pairBegins;
  std::vector<stcBodyBegin> bodyBegins;
};

// Filter and listener are separate flags on the particle: with the filter refusing, only the
// particle that asks falls through, while the one that merely listens still lands.
TEST(ParticleSystem, FixtureFilterAndListenerSeeTheParticleAndItsOwner) {
  for (bool let : {true, false}) {
    SCOPED_TRACE(let);
    ParticleWorld w(1.0f);
    RecordingContacts contacts;
    contacts.letFixtures = let;
    w.system->setContactFilter(&contacts);
    w.system->setContactListener(&contacts);
    b2Body* box = w.addBox(b2_staticBody, 0.0f, 0.0f, 2.0f, 0.2f);
    int drop = 0;
    int plain = 0;
    w.add(b2Vec2(-1.0f, 0.6f));  // asks nothing and reports nothing
    const int asking =
        w.add(b2Vec2(0.0f, 0.6f), b2Vec2(0.0f, 0.0f),
              PARTICLE_FLAG_FIXTURE_CONTACT_FILTER | PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER, 0.0f, &drop);
    const int listening =
        w.add(b2Vec2(1.0f, 0.6f), b2Vec2(0.0f, 0.0f), PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER, 0.0f, &plain);
    // Two seconds, ample for a fall of about 0.4 onto the box top at 0.2 and for a refused
    // particle to drop out below.
    w.step(120);
    ASSERT_FALSE(contacts.fixtureAsks.empty());
    for (const auto& ask : contacts.fixtureAsks) {
      EXPECT_EQ(ask.first, box->GetFixtureList());
      EXPECT_EQ(ask.second, asking);
    }
    // A contact is reported once, when it begins, with its particle's owner; a refused one never.
    std::vector<int> reported;
    for (const auto& begin : contacts.bodyBegins) {
      reported.push_back(begin.index);
      EXPECT_EQ(begin.fixture, box->GetFixtureList());
      EXPECT_EQ(begin.owner, begin.index == asking ? static_cast<void*>(&drop) : static_cast<void*>(&plain));
      // The contact normal points from the fixture towards the particle, here straight up from the
      // box's top.
      EXPECT_NEAR(begin.normal.y, 1.0f, 1e-5f);
    }
    std::sort(reported.begin(), reported.end());
    // With consent both contacts begin once. Bounces that ended and renewed the contact would put
    // an index into the list twice and fail the comparison.
    if (let) {
      EXPECT_EQ(reported, (std::vector<int>{asking, listening}));
      EXPECT_GT(w.position(asking).y, 0.2f);
    } else {
      EXPECT_EQ(reported, std::vector<int>{listening});
      EXPECT_LT(w.position(asking).y, -0.2f);  // fell through the box
    }
    EXPECT_GT(w.position(listening).y, 0.2f);
    // The buffer holds the contacts of the last step.
    bool listeningTouches = false;
    for (const stcParticleBodyContact& contact : w.system->getBodyContacts()) {
      if (contact.index == listening && contact.body == box) listeningTouches = true;
    }
    EXPECT_TRUE(listeningTouches);
  }
}

TEST(ParticleSystem, ParticlePairFilterAndListenerSeeBothIndicesAndTheirGroupsOwners) {
  for (bool let : {true, false}) {
    SCOPED_TRACE(let);
    ParticleWorld w(0.0f);
    RecordingContacts contacts;
    contacts.letPairs = let;
    w.system->setContactFilter(&contacts);
    w.system->setContactListener(&contacts);
    clsObjectBase ownerA;
    clsObjectBase ownerB;
    stcParticleGroupDef def;
    def.groupFlags = PARTICLE_GROUP_CAN_BE_EMPTY;
    def.owner = &ownerA;
    clsParticleGroup* groupA = w.system->createParticleGroup(def);
    // The definition is read when the group is made, so it can be used again with another owner
    // for the second group.
    def.owner = &ownerB;
    clsParticleGroup* groupB = w.system->createParticleGroup(def);
    const std::uint32_t flags = PARTICLE_FLAG_PARTICLE_CONTACT_FILTER | PARTICLE_FLAG_PARTICLE_CONTACT_LISTENER;
    w.add(b2Vec2(10.0f, 0.0f));  // index 0 stays out of it
    const int a = w.add(b2Vec2(0.0f, 0.0f), b2Vec2(1.0f, 0.0f), flags, 0.0f, nullptr, groupA);
    // The gap closes at speed 2 from 0.5, so contact comes at 0.24 after about eight steps.
    // Unhindered, each travels 0.5 in 30 steps and they end up on exchanged places.
    const int b = w.add(b2Vec2(0.5f, 0.0f), b2Vec2(-1.0f, 0.0f), flags, 0.0f, nullptr, groupB);
    w.step(30);
    ASSERT_FALSE(contacts.pairAsks.empty());
    for (const auto& ask : contacts.pairAsks) {
      EXPECT_EQ(ask.a, a);
      EXPECT_EQ(ask.b, b);
      EXPECT_EQ(ask.owner, &ownerA);
    }
    if (let) {
      // The pair stays in reach for several steps, but only the beginning of the contact is
      // reported.
      ASSERT_EQ(contacts.pairBegins.size(), 1u);
      EXPECT_EQ(contacts.pairBegins[0].a, a);
      EXPECT_EQ(contacts.pairBegins[0].b, b);
      EXPECT_EQ(contacts.pairBegins[0].ownerA, &ownerA);
      EXPECT_EQ(contacts.pairBegins[0].ownerB, &ownerB);
      EXPECT_LT(w.position(a).x, w.position(b).x);  // pushed apart, not through each other
    } else {
      EXPECT_TRUE(contacts.pairBegins.empty());
      EXPECT_GT(w.position(a).x, w.position(b).x);  // passed through each other
    }
  }
}

// Every pair closer than a diameter is a contact, in a liquid's own packing and in a packing far
// denser than its pressure lets it get (twenty neighbours each).
TEST(ParticleSystem, EveryPairInReachOfAPackedLiquidIsAContact) {
  // At 0.75 of a diameter only the four straight neighbours are in reach, as the diagonal is 1.06.
  // At 0.4 the offsets up to (2, 1) count as well.
  for (float spacing : {0.75f, 0.4f}) {
    SCOPED_TRACE(spacing);
    ParticleWorld w(0.0f);
    const float diameter = 2.0f * kRadius;
    std::vector<b2Vec2> points;
    for (int r = 0; r < 20; ++r) {
      for (int c = 0; c < 20; ++c) {
        points.emplace_back(static_cast<float>(c) * spacing * diameter, static_cast<float>(r) * spacing * diameter);
        w.add(points.back());
      }
    }
    std::size_t pairs = 0;
    for (std::size_t i = 0; i < points.size(); ++i) {
      for (std::size_t j = i + 1; j < points.size(); ++j) {
        // Strictly closer, to match the system's own rule. Comparing every pair avoids any grid or
        // sorting that could share a mistake with the search under test. This gives 760 pairs for
        // the first spacing and 3570 for the second.
        if (b2DistanceSquared(points[i], points[j]) < diameter * diameter) ++pairs;
      }
    }
    // One step only: the pairs were counted on the points as placed, and later steps may have
    // moved the particles.
    w.step(1);
    EXPECT_EQ(w.system->getContacts().size(), pairs);
  }
}

// Particles made on one point are all in reach of each other: each weighs a bounded number of
// pairs (those the filter turns down too), so that they cost in step with their number, not with
// its square, and the step's memory stays small.
TEST(ParticleSystem, ParticlesHeapedOnOnePointWeighABoundedNumberOfPairsEach) {
  constexpr int kHeap = 2000;
  for (bool let : {true, false}) {
    SCOPED_TRACE(let);
    ParticleWorld w(0.0f);
    RecordingContacts contacts;
    contacts.letPairs = let;
    w.system->setContactFilter(&contacts);
    for (int i = 0; i < kHeap; ++i) {
      // The filter flag makes each weighed pair show up as a question, which is how the test
      // counts the work done, including the pairs refused.
      w.add(b2Vec2(1.0f, 1.0f), b2Vec2(0.0f, 0.0f), PARTICLE_FLAG_PARTICLE_CONTACT_FILTER);
    }
    w.step(1);
    // Each question counts for both of its particles. Unbounded, the heap would give 2000 x 1999 /
    // 2, almost two million pairs; at 32 each it is at most 32000.
    std::vector<int> pairsOf(kHeap, 0);
    for (const auto& ask : contacts.pairAsks) {
      ++pairsOf[static_cast<std::size_t>(ask.a)];
      ++pairsOf[static_cast<std::size_t>(ask.b)];
    }
    EXPECT_LE(*std::max_element(pairsOf.begin(), pairsOf.end()), 32);
    // The bound must not starve anyone: a particle with no pair at all would never be pushed out
    // of the heap.
    EXPECT_GT(*std::min_element(pairsOf.begin(), pairsOf.end()), 0);
    EXPECT_EQ(w.system->getContacts().size(), let ? contacts.pairAsks.size() : 0u);
  }
}

// Whether the sanitizers keep their own books of the address space (a limit on it then stops them,
// not the code under test).
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define PARTICLE_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers by these macros and Clang through __has_feature. The latter is
// tested in a nested condition, because a compiler that lacks it could not parse the call.
#define PARTICLE_TEST_SANITIZED 1
#endif

#if !defined(PARTICLE_TEST_SANITIZED)
// The address space the process holds now, in bytes.
std::size_t addressSpaceInUse() {
  // On Linux the first number in this file is the whole virtual size in pages, the same quantity
  // that the address space limit restricts.
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  // Stays 0 when the file cannot be opened or read, and the function then returns 0.
  unsigned long pages = 0;
  if (statm != nullptr) {
    if (std::fscanf(statm, "%lu", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// With the address space held to a little more than the process holds, makes particles far apart
// (no two touch) until one is refused, then steps; ends the process with 0 when the refused one
// changed nothing and the step kept every particle, with another code at the first that fails.
[[noreturn]] void makeParticlesUntilTheMemoryRunsOut() {
  ParticleWorld w(0.0f);
  // 32 MiB above the present size: enough for the system to grow for a while, small enough to run
  // out soon. Measured after the world exists, so that building it is not what fails.
  const rlimit held{addressSpaceInUse() + (std::size_t{32} << 20), RLIM_INFINITY};
  // Ends without destructors or exit handlers, which might need memory themselves. The codes tell
  // the stages apart: 2 for the limit, 3 for the creation, 4 for the step.
  if (setrlimit(RLIMIT_AS, &held) != 0) _exit(2);
  // A backstop far past what the memory holds.
  constexpr int kMost = 1 << 26;
  int made = 0;
  while (made < kMost && w.add(b2Vec2(static_cast<float>(made % 4096), static_cast<float>(made / 4096))) >= 0) ++made;
  // Reaching the backstop means that the limit never took hold. Otherwise the refused particle
  // must not be counted, and a further attempt must be refused too, so the first refusal has not
  // left the system half grown.
  if (made == kMost || w.system->getLiveParticleCount() != made || w.add(b2Vec2(-5.0f, -5.0f)) >= 0) _exit(3);
  // The step needs working memory of its own while none is left; it may skip work but must not
  // lose a particle.
  w.step(2);
  if (w.system->getLiveParticleCount() != made) _exit(4);
  _exit(0);
}
#endif

// A system that finds no more memory makes no more particles and leaves out what it cannot do, said
// once, instead of ending the program; what it has goes on. Run in a child whose address space is
// held to a little more than it holds.
TEST(ParticleSystem, ASystemOutOfMemoryMakesNoMoreParticlesAndTheProgramGoesOn) {
#if defined(PARTICLE_TEST_SANITIZED)
  GTEST_SKIP() << "the sanitizers cannot run with their address space held";
#else
  // In this style the child starts the test program anew instead of going on from a fork, so the
  // limit falls on a fresh process and the parent's memory and threads do not matter.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Both are required: exit code 0 and the message on the error output. The pattern is a regular
  // expression, hence the escaped parenthesis.
  EXPECT_EXIT(makeParticlesUntilTheMemoryRunsOut(), testing::ExitedWithCode(0),
              "particles: out of memory, a particle was not made \\(said once");
#endif
}

TEST(ParticleSystem, ViscousParticlesShareTheirVelocity) {
  struct Case {
    std::uint32_t flags;
    bool shares;
  };
  for (const Case& c : {Case{PARTICLE_FLAG_VISCOUS, true}, Case{0, false}}) {
    SCOPED_TRACE(c.flags);
    ParticleWorld w(0.0f);
    // Side by side at the grid's spacing, sliding past each other: only viscosity couples them.
    const int a = w.add(b2Vec2(0.0f, 0.0f), b2Vec2(0.0f, 1.0f), c.flags);
    // 0.18 apart is within the contact distance of 0.24, so the pair is in contact from the first
    // step.
    const int b = w.add(b2Vec2(0.18f, 0.0f), b2Vec2(0.0f, -1.0f), c.flags);
    w.step(5);
    const float relative = w.velocity(a).y - w.velocity(b).y;
    if (c.shares) {
      // The difference starts at 2. It has to shrink noticeably in five steps but stay positive:
      // viscosity that overshot would turn the motion round and could build up.
      EXPECT_LT(relative, 1.7f);
      EXPECT_GT(relative, 0.0f);
      EXPECT_NEAR(w.velocity(a).y + w.velocity(b).y, 0.0f, 1e-5f);  // momentum kept
    } else {
      EXPECT_FLOAT_EQ(relative, 2.0f);
    }
  }
}

TEST(ParticleSystem, WallParticlesStayAndHoldOthers) {
  ParticleWorld w(1.0f);
  std::vector<int> wall;
  for (int i = 0; i < 12; ++i) {
    // Twelve wall particles from -1.0 to 0.98, closer together than a diameter, reach well past
    // both ends of the water block above them.
    wall.push_back(w.add(b2Vec2(-1.0f + static_cast<float>(i) * 0.18f, 0.0f), b2Vec2(0.0f, 0.0f), PARTICLE_FLAG_WALL));
  }
  const std::vector<int> water = dropBlock(w, -0.5f, 0.5f, 4, 2, b2Vec2(0.0f, 0.0f));
  w.step(240);
  for (std::size_t i = 0; i < wall.size(); ++i) {
    // Exact equality under full gravity and the water's weight: a wall particle is not moved at
    // all, rather than moved and put back roughly.
    EXPECT_EQ(w.position(wall[i]), b2Vec2(-1.0f + static_cast<float>(i) * 0.18f, 0.0f));
  }
  // Six of the eight drops must still be above the wall line; the test puts up with two that are
  // not.
  int above = 0;
  for (int index : water) above += w.position(index).y > 0.05f ? 1 : 0;
  // Without walls they would have fallen a long way in four seconds.
  EXPECT_GE(above, 6);
}

TEST(ParticleSystem, ElasticCircleGroupHoldsTogetherAndBouncesAsABlob) {
  struct Result {
    float spread;
    float lowestCentre;
    float riseAfterLanding;
  };
  // The same drop is run for both kinds, so the flags are the only difference between the two
  // results. The floor's top lies at y = 0.
  auto drop = [](std::uint32_t flags) {
    ParticleWorld w(1.0f);
    w.addBox(b2_staticBody, 0.0f, -0.5f, 10.0f, 0.5f);
    b2CircleShape circle;
    circle.m_radius = 0.6f;
    stcParticleGroupDef def;
    def.flags = flags;
    def.shape = &circle;
    def.position.Set(0.0f, 2.0f);
    def.linearVelocity.Set(0.0f, -6.0f);
    clsParticleGroup* group = w.system->createParticleGroup(def);
    Result result{0.0f, 100.0f, 0.0f};
    float lowest = 100.0f;
    for (int frame = 0; frame < 180; ++frame) {
      w.step(1);
      b2Vec2 centre(0.0f, 0.0f);
      for (int index : group->particles()) centre += w.position(index);
      centre *= 1.0f / static_cast<float>(group->getParticleCount());
      lowest = std::min(lowest, centre.y);
      // While the group falls, the lowest centre moves down with it and the rise stays 0; it grows
      // only once the centre has turned upwards.
      result.riseAfterLanding = std::max(result.riseAfterLanding, centre.y - lowest);
      float spread = 0.0f;
      for (int index : group->particles()) spread = std::max(spread, b2Distance(w.position(index), centre));
      // The distance of the farthest particle counts only from frame 151 on, when the landing is
      // over, so the squash on impact is not taken for spreading.
      result.spread = std::max(result.spread, frame > 150 ? spread : 0.0f);
    }
    result.lowestCentre = lowest;
    return result;
  };
  const Result blob = drop(PARTICLE_FLAG_ELASTIC);
  const Result water = drop(0);
  // The blob keeps its round shape after landing; the water runs flat.
  EXPECT_LT(blob.spread, 0.6f * 1.3f);
  // The bounds leave a gap between the two behaviours: 0.78 at most for the blob and 0.96 at least
  // for the water, from the same starting radius of 0.6.
  EXPECT_GT(water.spread, 0.6f * 1.6f);
  EXPECT_GT(blob.lowestCentre, 0.2f);  // squashed on landing, never run flat
  // It springs back up off the ground.
  EXPECT_GT(blob.riseAfterLanding, 0.05f);
}

TEST(ParticleSystem, WorldMakesItsOwnSystemOnFirstUseAndDropsItOnClear) {
  clsBox2DWorld world;
  world.init(kParticleGravity, 3);
  EXPECT_FALSE(world.hasParticleSystem());
  // Asking whether there is a system does not create one, but this call does; later calls return
  // the same one until a clear.
  clsParticleSystem* system = world.getParticleSystem();
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(world.getParticleSystem(), system);
  EXPECT_FLOAT_EQ(system->getRadius(), 0.12f);
  EXPECT_FLOAT_EQ(system->def().density, 1.0f);
  EXPECT_FLOAT_EQ(system->def().gravityScale, 0.5f);
  EXPECT_FLOAT_EQ(system->def().pressureStrength, stcParticleSystemDef{}.pressureStrength);
  stcParticleDef def;
  def.position.Set(0.0f, 5.0f);
  const int index = system->createParticle(def);
  // A generator's system in the same world is stepped with it.
  stcParticleSystemDef generatorDef;
  generatorDef.radius = 0.05f;
  clsParticleSystem* generator = world.createParticleSystem(generatorDef);
  const int other = generator->createParticle(def);
  world.stepWithContext(stcPhysicsTimeContext{});
  EXPECT_LT(system->getPositionBuffer()[index].y, 5.0f);
  EXPECT_LT(generator->getPositionBuffer()[other].y, 5.0f);
  // Clearing deletes the world's own system, so the pointer to it must not be used from here on.
  // The system made through createParticleSystem stays with its particles and remains its
  // creator's to destroy.
  world.clear();
  EXPECT_FALSE(world.hasParticleSystem());
  EXPECT_EQ(generator->getLiveParticleCount(), 1);
  // A new system, not the old one revived: the particle made before the clear is not in it.
  clsParticleSystem* fresh = world.getParticleSystem();
  EXPECT_EQ(fresh->getLiveParticleCount(), 0);
  world.destroyParticleSystem(generator);
  world.stepWithContext(stcPhysicsTimeContext{});  // nothing left steps a destroyed system
}

// A group held across frames reads null from the moment it goes, however it goes, and a group
// that stays reads as itself; a reference to the world's contents reads null from its clear on.
TEST(ParticleSystem, AGroupReferenceReadsNullOnceItsGroupGoesWhateverTakesIt) {
  enum class eHolder { WorldsOwnSystem, SystemOfItsOwn };
  struct Case {
    const char* way;
    eHolder holder;
    std::uint32_t groupFlags;
    // Takes the world's pointer by reference so that a case can destroy the world itself, not only
    // act on it.
    std::function<void(std::unique_ptr<clsBox2DWorld>&, clsParticleSystem&, clsParticleGroup&)> go;
    bool gone;
  };
  const Case cases[] = {
      {"stays while the world steps", eHolder::WorldsOwnSystem, 0,
       [](auto& world, clsParticleSystem&, clsParticleGroup&) { world->stepWithContext(stcPhysicsTimeContext{}); },
       false},
      {"destroyed by its holder", eHolder::WorldsOwnSystem, PARTICLE_GROUP_CAN_BE_EMPTY,
       [](auto&, clsParticleSystem& system, clsParticleGroup& group) { system.destroyParticleGroup(&group); }, true},
      {"its last particle goes from a group that cannot be empty", eHolder::WorldsOwnSystem, 0,
       [](auto&, clsParticleSystem& system, clsParticleGroup& group) {
         // Copied first, as the group's list shrinks with each destroyed particle and the group
         // itself goes with the last one.
         const std::vector<int> particles = group.particles();
         for (int index : particles) system.destroyParticle(index);
       },
       true},
      {"a group that can be empty loses its particles", eHolder::WorldsOwnSystem, PARTICLE_GROUP_CAN_BE_EMPTY,
       [](auto&, clsParticleSystem&, clsParticleGroup& group) { group.destroyParticles(false); }, false},
      {"the world clears its own system", eHolder::WorldsOwnSystem, 0,
       [](auto& world, clsParticleSystem&, clsParticleGroup&) { world->clear(); }, true},
      {"a clear keeps a system of its own", eHolder::SystemOfItsOwn, 0,
       [](auto& world, clsParticleSystem&, clsParticleGroup&) { world->clear(); }, false},
      {"its system is destroyed", eHolder::SystemOfItsOwn, PARTICLE_GROUP_CAN_BE_EMPTY,
       [](auto& world, clsParticleSystem& system, clsParticleGroup&) { world->destroyParticleSystem(&system); }, true},
      {"the world goes", eHolder::SystemOfItsOwn, 0,
       [](auto& world, clsParticleSystem&, clsParticleGroup&) { world.reset(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.way);
    auto world = std::make_unique<clsBox2DWorld>();
    world->init(kParticleGravity, 3);
    clsParticleSystem* system =
        c.holder == eHolder::WorldsOwnSystem ? world->getParticleSystem() : world->createParticleSystem({});
    b2CircleShape circle;
    circle.m_radius = 2.0f;
    stcParticleGroupDef def;
    def.groupFlags = c.groupFlags;
    def.shape = &circle;
    def.position.Set(0.0f, 5.0f);
    clsParticleGroup* group = system->createParticleGroup(def);
    ASSERT_NE(group, nullptr);
    ASSERT_GT(group->getParticleCount(), 0);
    // Taken before the case runs; a reference made afterwards could not show that the group's end
    // reaches those who already hold it.
    const clsParticleGroupRef held = group;
    const clsObjectRef<clsBox2DWorld> contents = world.get();
    c.go(world, *system, *group);
    // The bare pointer is only compared, not followed, since in most cases the group behind it no
    // longer exists.
    EXPECT_EQ(held.get(), c.gone ? nullptr : group);
    EXPECT_EQ(held.isGone(), c.gone);
    // Only the case that destroys the world gets here; the reference to it must read null, and
    // there is nothing left to tidy up.
    if (world == nullptr) {
      EXPECT_EQ(contents.get(), nullptr);
      continue;
    }
    // A system of its own is destroyed by whoever made it. Where the case already did that, or the
    // system belongs to the world, doing it here would be wrong.
    if (c.holder == eHolder::SystemOfItsOwn && !c.gone) world->destroyParticleSystem(system);
  }

  // The world's contents: a reference made before a clear reads null after it, one made after sees
  // the world.
  clsBox2DWorld world;
  world.init(kParticleGravity, 3);
  const clsObjectRef<clsBox2DWorld> beforeClear = &world;
  EXPECT_EQ(beforeClear.get(), &world);
  world.clear();
  // The world object still lives at the same address, so an address check would not notice that
  // its bodies and systems are gone. The clear ends the references instead.
  EXPECT_EQ(beforeClear.get(), nullptr);
  const clsObjectRef<clsBox2DWorld> afterClear = &world;
  EXPECT_EQ(afterClear.get(), &world);
}

// Destroys each particle that touches a fixture, from inside the step.
class DestroyingParticleListener : public clsParticleContactListener {
 public:
  void beginParticleContact(clsParticleSystem*, const stcParticleContact&) override {}
  void beginParticleBodyContact(clsParticleSystem* system, const stcParticleBodyContact& contact) override {
    // Only marks the particle: the solver is still working through its contacts, so the slot may
    // not be emptied or given away under it.
    system->destroyParticle(contact.index, true);
    // Still readable until the step ends.
    EXPECT_TRUE(system->isParticleAlive(contact.index));
    touched.push_back(contact.index);
  }
  std::vector<int> touched;
};

TEST(ParticleSystem, ParticleDestroyedFromAListenerGoesAtTheEndOfTheStep) {
  ParticleWorld w(1.0f);
  DestroyingParticleListener listener;
  RecordingDestruction destruction;
  w.system->setContactListener(&listener);
  w.system->setDestructionListener(&destruction);
  w.addBox(b2_staticBody, 0.0f, 0.0f, 2.0f, 0.1f);
  std::vector<int> indices;
  for (int i = 0; i < 5; ++i) {
    // At 0.3 above a box top of 0.1 the gap is 0.2, less than a diameter, so all five report a
    // contact on the first step. At 0.25 apart they do not touch each other.
    indices.push_back(w.add(b2Vec2(-0.5f + 0.25f * static_cast<float>(i), 0.3f), b2Vec2(0.0f, 0.0f),
                            PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER));
  }
  const int bystander = w.add(b2Vec2(0.0f, 3.0f));
  w.step(1);
  std::vector<int> touched = listener.touched;
  std::sort(touched.begin(), touched.end());
  EXPECT_EQ(touched, indices);
  // One goodbye for each, sent by the time the step returns. The five steps below check that none
  // is repeated.
  ASSERT_EQ(destruction.calls.size(), indices.size());
  for (int index : indices) EXPECT_FALSE(w.system->isParticleAlive(index));
  EXPECT_TRUE(w.system->isParticleAlive(bystander));
  w.step(5);
  EXPECT_EQ(destruction.calls.size(), indices.size());
}

TEST(ParticleSystem, ElasticGroupKeepsSteppingAfterLosingParticles) {
  ParticleWorld w(1.0f);
  w.addBox(b2_staticBody, 0.0f, -0.5f, 10.0f, 0.5f);
  b2CircleShape circle;
  circle.m_radius = 0.5f;
  stcParticleGroupDef def;
  def.flags = PARTICLE_FLAG_ELASTIC;
  def.shape = &circle;
  def.position.Set(0.0f, 1.0f);
  clsParticleGroup* group = w.system->createParticleGroup(def);
  ASSERT_NE(group, nullptr);
  const std::vector<int> members = group->particles();
  // Every second member goes, starting with the first, so an odd count loses one more than half:
  // of 21 members 10 are left, which matches the rounded-down half expected below.
  for (std::size_t i = 0; i < members.size(); i += 2) w.system->destroyParticle(members[i]);
  // Freed slots are taken by unlinked water particles that must not be pulled by old links.
  std::vector<int> water;
  // Placed five metres away and out of each other's reach, so a sideways move could only come from
  // an elastic link that still names their slot.
  for (int i = 0; i < 5; ++i) water.push_back(w.add(b2Vec2(5.0f + 0.5f * static_cast<float>(i), 0.2f)));
  w.step(120);
  EXPECT_EQ(group->getParticleCount(), static_cast<int>(members.size() / 2));
  for (int index : group->particles()) EXPECT_NEAR(w.position(index).x, 0.0f, 1.0f);
  for (int i = 0; i < 5; ++i) EXPECT_NEAR(w.position(water[i]).x, 5.0f + 0.5f * static_cast<float>(i), 0.05f);
}

TEST(ParticleSystem, ValuesThatAreNotNumbersDoNotReachTheBuffers) {
  ParticleWorld w(1.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Creation itself has to replace or refuse values that are not finite: the particle is made, but
  // the buffers must hold ordinary numbers.
  const int a = w.add(b2Vec2(nan, 1.0f), b2Vec2(inf, 0.0f));
  const int b = w.add(b2Vec2(1.0f, 1.0f));
  // Writing through the buffer goes round the checks made at creation, so the step has to deal
  // with such values on its own.
  w.system->getVelocityBuffer()[b] = b2Vec2(nan, nan);  // written by a caller
  w.step(3);
  for (int index : {a, b}) {
    EXPECT_TRUE(std::isfinite(w.position(index).x) && std::isfinite(w.position(index).y));
    EXPECT_TRUE(std::isfinite(w.velocity(index).x) && std::isfinite(w.velocity(index).y));
  }
  stcParticleGroupDef def;
  def.position.Set(nan, 0.0f);
  // A group with a position that is not a number is refused as a whole, so callers must be ready
  // for null.
  EXPECT_EQ(w.system->createParticleGroup(def), nullptr);
}

}  // namespace
}  // namespace Tavrin
