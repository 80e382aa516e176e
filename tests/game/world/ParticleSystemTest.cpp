#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "game/world/Box2DWorld.h"
#include "game/world/particle/ParticleSystem.h"

namespace Tavrin {
namespace {

constexpr float kGravity = -10.0f;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kRadius = 0.12f;

stcPhysicsTimeContext plainContext() { return stcPhysicsTimeContext{}; }

class ParticleWorld {
 public:
  explicit ParticleWorld(float gravityScale = 0.5f, float gravity = kGravity) {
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
  b2Vec2 position(int index) const { return system->getPositionBuffer()[index]; }
  b2Vec2 velocity(int index) const { return system->getVelocityBuffer()[index]; }

  clsBox2DWorld world;
  std::unique_ptr<clsParticleSystem> system;
};

class RecordingDestruction : public clsParticleDestructionListener {
 public:
  void sayGoodbyeParticle(clsParticleSystem* system, int index) override {
    calls.push_back({index, system->getUserDataBuffer()[index], stepOf});
  }
  void sayGoodbyeGroup(clsParticleGroup* group) override { groups.push_back(group); }
  struct stcCall {
    int index;
    void* userData;
    int step;
  };
  std::vector<stcCall> calls;
  std::vector<clsParticleGroup*> groups;
  int stepOf = 0;
};

TEST(ParticleSystem, FallsUnderTheSystemsGravityScale) {
  for (float scale : {0.5f, 1.0f, 0.0f}) {
    SCOPED_TRACE(scale);
    ParticleWorld w(scale);
    const int index = w.add(b2Vec2(0.0f, 10.0f));
    float expectedV = 0.0f;
    float expectedY = 10.0f;
    for (int frame = 0; frame < 30; ++frame) {
      w.step(1);
      expectedV += kGravity * scale * kDt;
      expectedY += expectedV * kDt;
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
  w.system->setRadius(-1.0f);
  EXPECT_FLOAT_EQ(w.system->getRadius(), 0.2f);
}

TEST(ParticleSystem, BuffersHoldWhatEachParticleWasCreatedWith) {
  ParticleWorld w;
  int owner = 0;
  clsParticleGroup* group = nullptr;
  {
    stcParticleGroupDef def;
    def.groupFlags = PARTICLE_GROUP_CAN_BE_EMPTY;
    def.userData = &owner;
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
  EXPECT_EQ(w.system->getFlagsBuffer()[index], def.flags);
  EXPECT_EQ(w.system->getGroupBuffer()[index], group);
  EXPECT_EQ(group->getParticleCount(), 1);
  EXPECT_EQ(group->getBufferIndex(), index);
  EXPECT_EQ(group->getUserData(), &owner);
}

TEST(ParticleSystem, DestructionCallFollowsTheArgumentOrTheParticlesFlag) {
  struct Case {
    std::uint32_t flags;
    bool call;
    bool expected;
  };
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
    w.add(b2Vec2(0.0f, 0.0f));
    const int index = w.add(b2Vec2(1.0f, 0.0f), b2Vec2(0.0f, 0.0f), c.flags, 0.0f, &owner);
    w.system->destroyParticle(index, c.call);
    EXPECT_FALSE(w.system->isParticleAlive(index));
    EXPECT_EQ(w.system->getLiveParticleCount(), 1);
    ASSERT_EQ(listener.calls.size(), c.expected ? 1u : 0u);
    if (c.expected) {
      EXPECT_EQ(listener.calls[0].index, index);
      EXPECT_EQ(listener.calls[0].userData, &owner);
    }
  }
}

TEST(ParticleSystem, IndicesStayValidAcrossOtherParticlesDeaths) {
  ParticleWorld w(0.0f);
  int owners[6] = {};
  std::vector<int> indices;
  for (int i = 0; i < 6; ++i) {
    indices.push_back(w.add(b2Vec2(static_cast<float>(i) * 2.0f, 0.0f), b2Vec2(0.0f, 1.0f), 0,
                            i % 2 == 0 ? 0.0f : 0.1f, &owners[i]));
  }
  w.system->destroyParticle(indices[2]);
  w.step(6);  // the odd ones run out of lifetime on this step
  for (int i : {0, 4}) {
    EXPECT_TRUE(w.system->isParticleAlive(indices[i]));
    EXPECT_EQ(w.system->getUserDataBuffer()[indices[i]], &owners[i]);
    EXPECT_NEAR(w.position(indices[i]).x, static_cast<float>(i) * 2.0f, 1e-6f);
    EXPECT_NEAR(w.position(indices[i]).y, 0.1f, 1e-5f);
  }
  for (int i : {1, 2, 3, 5}) EXPECT_FALSE(w.system->isParticleAlive(indices[i]));
  // A new particle takes a freed slot; the living keep theirs.
  const int fresh = w.add(b2Vec2(50.0f, 0.0f));
  EXPECT_TRUE(fresh == indices[1] || fresh == indices[2] || fresh == indices[3] || fresh == indices[5]);
  EXPECT_EQ(w.system->getUserDataBuffer()[fresh], nullptr);
  EXPECT_EQ(w.system->getUserDataBuffer()[indices[4]], &owners[4]);
  EXPECT_EQ(w.system->getLiveParticleCount(), 3);
}

TEST(ParticleSystem, WaterDropExpiresOnTheStepItsLifetimeGivesWithTheDestructionCall) {
  struct Case {
    float lifetime;
    int expiryStep;
    bool paused;
    stcPhysicsTimeContext context;
  };
  const stcPhysicsTimeContext stopped{true, false, 1.0f, 0.0f};
  const stcPhysicsTimeContext slowed{true, false, 1.0f, 5.0f};
  const Case cases[] = {
      {1.0f / 60.0f, 1, false, plainContext()},
      {0.5f, 30, false, plainContext()},
      {1.0f, 60, false, plainContext()},
      {0.5f, 30, true, plainContext()},
      {0.5f, 30, false, stopped},
      {0.5f, 30, false, slowed},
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
    w.add(b2Vec2(5.0f, 0.0f));
    EXPECT_NEAR(w.system->getParticleLifetime(index), c.lifetime, 1e-6f);
    for (int step = 1; step <= c.expiryStep + 2; ++step) {
      listener.stepOf = step;
      w.step(1, c.context);
      if (step == c.expiryStep - 1) {
        EXPECT_TRUE(w.system->isParticleAlive(index));
        EXPECT_NEAR(w.system->getParticleLifetime(index), kDt, 1e-6f);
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
  EXPECT_NEAR(w.system->getParticleLifetime(index), 4.0f, 1e-4f);
  w.system->setParticleLifetime(index, 2.0f);
  EXPECT_NEAR(w.system->getParticleLifetime(index), 2.0f, 1e-4f);
  w.system->setParticleLifetime(index, 0.0f);
  EXPECT_FLOAT_EQ(w.system->getParticleLifetime(index), 0.0f);
  w.step(600);
  EXPECT_TRUE(w.system->isParticleAlive(index));
}

TEST(ParticleSystem, CircleGroupFillsAGridOfThreeQuartersOfTheDiameter) {
  ParticleWorld w;
  int owner = 0;
  b2CircleShape circle;
  circle.m_radius = 0.49f;
  stcParticleGroupDef def;
  def.shape = &circle;
  def.position.Set(3.0f, 4.0f);
  def.userData = &owner;
  w.add(b2Vec2(-5.0f, 0.0f));  // an earlier particle: the group's first index is after it
  clsParticleGroup* group = w.system->createParticleGroup(def);
  ASSERT_NE(group, nullptr);
  const float stride = 0.75f * 2.0f * kRadius;
  // The grid points within the circle, counted by hand.
  int expected = 0;
  for (int y = -5; y <= 5; ++y) {
    for (int x = -5; x <= 5; ++x) {
      const float px = static_cast<float>(x) * stride;
      const float py = static_cast<float>(y) * stride;
      if (px * px + py * py <= 0.49f * 0.49f) ++expected;
    }
  }
  EXPECT_EQ(group->getParticleCount(), expected);
  EXPECT_EQ(group->getBufferIndex(), 1);
  EXPECT_EQ(group->getUserData(), &owner);
  for (int i = 0; i < group->getParticleCount(); ++i) {
    const int index = group->getBufferIndex() + i;  // a fresh group lies side by side
    EXPECT_EQ(w.system->getGroupBuffer()[index], group);
    const b2Vec2 local = w.position(index) - b2Vec2(3.0f, 4.0f);
    EXPECT_LE(local.Length(), 0.49f + 1e-5f);
    EXPECT_NEAR(std::remainder(local.x, stride), 0.0f, 1e-4f);
    EXPECT_NEAR(std::remainder(local.y, stride), 0.0f, 1e-4f);
  }
  std::vector<b2Vec2> positions;
  const stcParticleGroupView view = group->makeView(positions);
  EXPECT_EQ(view.count, expected);
  EXPECT_FLOAT_EQ(view.diameter, 2.0f * kRadius);
}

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
    group->destroyParticles(false);
    EXPECT_TRUE(listener.calls.empty());
    EXPECT_EQ(w.system->getLiveParticleCount(), 0);
    if (canBeEmpty) {
      ASSERT_EQ(w.system->groups().size(), 1u);
      EXPECT_EQ(group->getParticleCount(), 0);
      EXPECT_EQ(group->getBufferIndex(), -1);
      EXPECT_TRUE(listener.groups.empty());
    } else {
      EXPECT_TRUE(w.system->groups().empty());
      ASSERT_EQ(listener.groups.size(), 1u);
    }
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
  EXPECT_EQ(group->getBufferIndex(), std::min(a, b));
  w.system->destroyParticle(a);
  EXPECT_EQ(group->getParticleCount(), 1);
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
    stcPhysicsTimeContext context{true, frame % 5 == 0, 1.0f, 5.0f};
    w.step(1, context);
    if (frame % 5 == 0) vy += kGravity * kDt;
    y += vy * kDt / 5.0f;
    x += 1.0f * kDt / 5.0f;
    SCOPED_TRACE(frame);
    EXPECT_NEAR(w.velocity(index).y, vy, 1e-5f);
    EXPECT_NEAR(w.position(index).y, y, 1e-5f);
    EXPECT_NEAR(w.position(index).x, x, 1e-5f);
  }
}

TEST(ParticleSystem, StoppedChannelOrPauseKeepsParticlesInPlace) {
  for (bool pause : {false, true}) {
    SCOPED_TRACE(pause);
    ParticleWorld w(1.0f);
    w.addBox(b2_staticBody, 0.0f, 0.0f, 2.0f, 0.2f);
    std::vector<int> indices;
    for (int i = 0; i < 4; ++i) {
      indices.push_back(w.add(b2Vec2(static_cast<float>(i) * 0.1f, 0.25f), b2Vec2(0.5f, -2.0f)));
    }
    const stcPhysicsTimeContext stopped{true, false, 1.0f, 0.0f};
    w.system->setPaused(pause);
    w.step(30, pause ? plainContext() : stopped);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(w.position(indices[i]), b2Vec2(static_cast<float>(i) * 0.1f, 0.25f));
      EXPECT_EQ(w.velocity(indices[i]), b2Vec2(0.5f, -2.0f));
    }
  }
}

}  // namespace
}  // namespace Tavrin
