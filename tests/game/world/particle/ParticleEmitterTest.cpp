#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "game/framework/FrameworkHooks.h"
#include "game/world/particle/ParticleEmitter.h"
#include "game/world/particle/ParticleManager.h"
#include "tests/game/world/ObjectTestSupport.h"
#include "tests/game/world/WorldTestSupport.h"

namespace Tavrin {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

class ParticleEmitterTest : public TimeChannelFixture {
 protected:
  void SetUp() override {
    TimeChannelFixture::SetUp();
    savedHooks_ = g_frameworkHooks;  // the manager's first use fills its hooks
    // A stage run before leaves the handles it freed on the manager's free list.
    getParticleManager().clear();
    resetParticleRandom();
  }
  void TearDown() override {
    getParticleManager().clear();
    resetParticleRandom();
    g_frameworkHooks = savedHooks_;
    TimeChannelFixture::TearDown();
  }
  stcFrameworkHooks savedHooks_;
  // One frame as the stage runs it: the channels, then the emitter.
  static void frame(clsParticleEmitter& emitter, int count = 1) {
    for (int i = 0; i < count; ++i) {
      updateTimeChannels();
      emitter.update();
    }
  }
};

TEST(ParticleRandom, StreamStartsAtTheSecondWordOfTheSeededGenerator) {
  resetParticleRandom();
  std::mt19937 reference(415766u);
  reference();                     // the first word is never drawn
  for (int i = 0; i < 700; ++i) {  // across the first twist
    const std::uint32_t want = (reference() >> 1) % 0x7FFFFFFFu;
    ASSERT_EQ(particleRandomDraw(), want) << "draw " << i;
  }
  resetParticleRandom();
  reference.seed(415766u);
  reference();
  EXPECT_FLOAT_EQ(particleRandom(), static_cast<float>((reference() >> 1) % 0x7FFFFFFFu) / 2147483647.0f);
  resetParticleRandom();
}

TEST_F(ParticleEmitterTest, BurstWithoutSpreadStartsEveryParticleAtThePointInOneDirection) {
  clsParticleEmitter emitter(8, nullptr);
  emitter.param.speedMin = emitter.param.speedMax = 3.0f;
  emitter.param.baseAngles.z = kPi / 2.0f;  // straight up the y axis
  for (int i = 0; i < 8; ++i) emitter.emit(clsVector3{40.0f, -20.0f, 7.0f, 1.0f});
  for (int i = 0; i < 8; ++i) {
    const clsParticle& p = emitter.particles[static_cast<std::size_t>(i)];
    SCOPED_TRACE(i);
    EXPECT_TRUE(p.active);
    EXPECT_FLOAT_EQ(p.position.x, 40.0f);
    EXPECT_FLOAT_EQ(p.position.y, -20.0f);
    EXPECT_FLOAT_EQ(p.position.z, 7.0f);
    EXPECT_NEAR(p.velocity.x, 0.0f, 1e-5f);
    EXPECT_FLOAT_EQ(p.velocity.y, 3.0f);
    EXPECT_FLOAT_EQ(p.size, 1.0f);
  }
}

// A burst throws into the free slots in order, as emits one by one do, and stops when the pool is
// full; it says how many it threw.
TEST_F(ParticleEmitterTest, ABurstFillsTheFreeSlotsInOrderAsSingleEmitsDo) {
  const auto prepared = [] {
    auto emitter = std::make_unique<clsParticleEmitter>(8, nullptr);
    emitter->param.angleSpread.z = kPi;
    emitter->param.distanceMax = 20;
    for (int busy : {1, 4, 5}) emitter->particles[static_cast<std::size_t>(busy)].active = true;
    return emitter;
  };
  const clsVector3 point{3.0f, -2.0f, 0.0f, 1.0f};
  resetParticleRandom();
  const auto single = prepared();
  for (int i = 0; i < 10; ++i) single->emit(point);
  resetParticleRandom();
  const auto burst = prepared();
  EXPECT_EQ(burst->emitBurst(point, 10), 5);
  EXPECT_EQ(burst->emitBurst(point, 1), 0);
  for (std::size_t i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(burst->particles[i].active);
    EXPECT_EQ(burst->particles[i].position.x, single->particles[i].position.x);
    EXPECT_EQ(burst->particles[i].position.y, single->particles[i].position.y);
  }
  resetParticleRandom();
  const auto part = prepared();
  EXPECT_EQ(part->emitBurst(point, 2), 2);
  EXPECT_TRUE(part->particles[0].active && part->particles[2].active);
  EXPECT_FALSE(part->particles[3].active || part->particles[6].active || part->particles[7].active);
}

TEST_F(ParticleEmitterTest, BurstSpreadsParticlesOverTheAngleAndDistanceRanges) {
  clsParticleEmitter emitter(200, nullptr);
  emitter.param.angleSpread.z = kPi / 2.0f;  // -45 to +45 degrees around the x axis
  emitter.param.distanceMin = 5;
  emitter.param.distanceMax = 20;
  emitter.param.sizeMin = 0.5f;
  emitter.param.sizeMax = 2.0f;
  for (int i = 0; i < 200; ++i) emitter.emit(clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
  float lowAngle = 1.0f, highAngle = -1.0f, nearest = 100.0f, farthest = 0.0f;
  for (int i = 0; i < 200; ++i) {
    const clsParticle& p = emitter.particles[static_cast<std::size_t>(i)];
    const float distance = std::hypot(p.position.x, p.position.y);
    const float angle = std::atan2(p.position.y, p.position.x);
    ASSERT_GE(distance, 5.0f - 1e-3f);
    ASSERT_LE(distance, 20.0f + 1e-3f);
    ASSERT_LE(std::fabs(angle), kPi / 4.0f + 1e-4f);
    ASSERT_GE(p.size, 0.5f);
    ASSERT_LE(p.size, 2.0f);
    EXPECT_NEAR(angle, p.angles[2], 1e-4f) << "the particle flies out the way it was placed";
    lowAngle = std::min(lowAngle, angle);
    highAngle = std::max(highAngle, angle);
    nearest = std::min(nearest, distance);
    farthest = std::max(farthest, distance);
  }
  // Two hundred draws cover most of both ranges.
  EXPECT_LT(lowAngle, -0.6f);
  EXPECT_GT(highAngle, 0.6f);
  EXPECT_LT(nearest, 6.0f);
  EXPECT_GT(farthest, 19.0f);
}

TEST_F(ParticleEmitterTest, ParticlesMoveHalfTheirVelocityAFrameAndGainHalfTheGravityEachTick) {
  clsParticleEmitter emitter(1, nullptr);
  emitter.param.distanceMin = emitter.param.distanceMax = 10;
  emitter.param.speedMin = emitter.param.speedMax = 4.0f;
  emitter.param.gravity = clsVector3{0.0f, 2.0f, 0.0f, 1.0f};
  emitter.param.life = 100;
  emitter.emit(clsVector3{100.0f, 50.0f, 0.0f, 1.0f});
  struct Step {
    float x, y, vy;
  };
  const Step steps[] = {{112.0f, 50.5f, 1.0f}, {114.0f, 51.5f, 2.0f}, {116.0f, 53.0f, 3.0f}, {118.0f, 55.0f, 4.0f}};
  for (const Step& s : steps) {
    frame(emitter);
    const clsParticle& p = emitter.particles[0];
    EXPECT_FLOAT_EQ(p.position.x, s.x);
    EXPECT_FLOAT_EQ(p.position.y, s.y);
    EXPECT_FLOAT_EQ(p.velocity.y, s.vy);
    EXPECT_FLOAT_EQ(p.drawPosition.y, s.y);
  }
}

TEST_F(ParticleEmitterTest, StoppedClockFreezesParticlesAndASlowOneAddsGravityOnlyOnItsTicks) {
  clsParticleEmitter emitter(1, nullptr);
  emitter.param.speedMin = emitter.param.speedMax = 4.0f;
  emitter.param.gravity = clsVector3{0.0f, 2.0f, 0.0f, 1.0f};
  emitter.param.life = 100;
  emitter.emit(clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
  g_timeChannels[TIME_CHANNEL_GAME].factor = 0.0f;
  frame(emitter, 5);
  const clsParticle& p = emitter.particles[0];
  EXPECT_FLOAT_EQ(p.position.x, 0.0f);
  EXPECT_FLOAT_EQ(p.velocity.y, 0.0f);
  EXPECT_FLOAT_EQ(p.age.frame, 0.0f);
  // At half pace every second frame ticks; the particle moves a quarter of its velocity a frame.
  g_timeChannels[TIME_CHANNEL_GAME].factor = 2.0f;
  frame(emitter, 4);
  EXPECT_FLOAT_EQ(p.velocity.y, 2.0f);
  EXPECT_FLOAT_EQ(p.position.x, 4.0f);
  EXPECT_FLOAT_EQ(p.age.frame, 2.0f);
}

TEST_F(ParticleEmitterTest, ParticleDiesWhenItsAgeReachesTwiceItsLife) {
  struct Case {
    float factor;
    int framesAlive;
  };
  for (const Case& c : {Case{1.0f, 60}, Case{2.0f, 120}}) {
    SCOPED_TRACE(c.factor);
    resetTimeChannels();
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.factor;
    clsParticleEmitter emitter(1, nullptr);
    emitter.param.life = 30;
    emitter.emit(clsVector3{});
    frame(emitter, c.framesAlive - 1);
    EXPECT_TRUE(emitter.particles[0].active);
    frame(emitter);
    EXPECT_FALSE(emitter.particles[0].active);
  }
}

TEST_F(ParticleEmitterTest, ColourFadesBetweenItsKeysFromTheKeysStartOn) {
  stcParticleColorFade fade;
  fade.base = 0xFF00FF00u;
  fade.count = 2;
  fade.keys[0] = {10, 20, 0.0f, 0, 0xFFFFFFFFu, 0x00000000u};
  fade.keys[1] = {30, 30, 0.0f, 0, 0x80402010u, 0x80402010u};
  struct Case {
    float age;
    std::uint32_t want;
  };
  const Case cases[] = {
      {0.0f, 0xFF00FF00u},  {9.0f, 0xFF00FF00u},  {9.9f, 0xFF00FF00u},  {10.0f, 0xFFFFFFFFu},
      {15.0f, 0x7F7F7F7Fu}, {17.5f, 0x3F3F3F3Fu}, {20.0f, 0x00000000u}, {29.0f, 0x00000000u},  // held at its end
      {30.0f, 0x80402010u}, {45.0f, 0x80402010u},
  };
  for (const Case& c : cases) EXPECT_EQ(evalColorFade(fade, c.age), c.want) << "age " << c.age;
  // Of two keys that start on the same frame the first counts.
  fade.keys[1] = {10, 20, 0.0f, 0, 0x11111111u, 0x11111111u};
  EXPECT_EQ(evalColorFade(fade, 12.0f), 0xCCCCCCCCu);
}

TEST_F(ParticleEmitterTest, ScaleGrowsByItsKeyAndTheSteppedCurveSlowsTheGrowth) {
  stcParticleScaleFade fade;
  fade.count = 1;
  fade.keys[0] = {0, 10, 0.0f, 0, clsVector3{1.0f, 1.0f, 1.0f, 1.0f}, clsVector3{3.0f, 5.0f, 1.0f, 1.0f}};
  const clsVector3 half = evalScaleFade(fade, 5.0f);
  EXPECT_FLOAT_EQ(half.x, 2.0f);
  EXPECT_FLOAT_EQ(half.y, 3.0f);
  // Speed halved every s frames: with s = 1 the first two of four frames cover 1.5 of 1.875.
  struct Case {
    int from, to, step;
    float curve, age, want;
  };
  const Case cases[] = {
      {0, 4, 1, 0.5f, 2.0f, 0.8f},  {0, 4, 2, 0.5f, 1.0f, 1.0f / 3.0f}, {0, 4, 2, 0.5f, 3.0f, 1.25f / 1.5f},
      {0, 4, 2, 1.0f, 3.0f, 0.75f}, {10, 14, 1, 0.5f, 12.0f, 0.8f},     {0, 4, 1, 0.5f, 9.0f, 1.0f},
      {5, 5, 0, 0.0f, 5.0f, 1.0f},  {5, 5, 3, 0.5f, 6.0f, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(particleFadeProgress(c.from, c.to, c.curve, c.step, c.age), c.want, 1e-5f)
        << c.from << ".." << c.to << " step " << c.step << " curve " << c.curve << " age " << c.age;
  }
}

TEST_F(ParticleEmitterTest, FadeTakesFiveKeysAndDropsASixth) {
  clsParticleEmitter emitter(1, nullptr);
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(emitter.appendFadeKey(0xFFu, 0xFFu, i * 10, i * 10 + 5, 0.0f));
  EXPECT_FALSE(emitter.appendFadeKey(0x1u, 0x1u, 100, 110, 0.0f));
  EXPECT_EQ(emitter.param.colorFade.count, 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_TRUE(emitter.appendFadeKey(clsVector3{}, clsVector3{2.0f, 2.0f, 2.0f, 2.0f}, i, i + 1, 0.5f));
  }
  EXPECT_FALSE(emitter.appendFadeKey(clsVector3{}, clsVector3{}, 9, 9, 0.0f));
  EXPECT_EQ(emitter.param.scaleFade.count, 5);
  EXPECT_EQ(emitter.param.scaleFade.keys[4].step, 0);
  EXPECT_FLOAT_EQ(emitter.param.scaleFade.keys[4].curve, 0.5f);
}

TEST_F(ParticleEmitterTest, BurstLargerThanTheFreeSlotsFillsThemAndDropsTheRest) {
  clsParticleEmitter emitter(4, nullptr);
  emitter.param.life = 10;
  for (int i = 0; i < 3; ++i) emitter.emit(clsVector3{});
  emitter.particles[1].active = false;
  for (int i = 0; i < 5; ++i) emitter.emit(clsVector3{1.0f, 0.0f, 0.0f, 1.0f});
  EXPECT_EQ(emitter.activeCount(), 4);
  EXPECT_FLOAT_EQ(emitter.particles[1].position.x, 1.0f) << "the freed slot is taken first";
  emitter.killAll();
  EXPECT_EQ(emitter.activeCount(), 0);
}

TEST_F(ParticleEmitterTest, CapacityFromScriptsIsKeptWithinTheLargestPool) {
  struct Case {
    int asked;
    int got;
  };
  for (const Case& c : {Case{-5, 0}, Case{0, 0}, Case{7, 7}, Case{1 << 30, clsParticleEmitter::kMaxCapacity}}) {
    clsParticleEmitter emitter(c.asked, nullptr);
    EXPECT_EQ(emitter.param.capacity, c.got) << c.asked;
    for (int i = 0; i < 8; ++i) emitter.emit(clsVector3{});
    EXPECT_EQ(emitter.activeCount(), std::min(c.got, 8));
  }
}

TEST_F(ParticleEmitterTest, SetSpeedTurnsEveryLiveParticleAlongItsOwnAngles) {
  clsParticleEmitter emitter(2, nullptr);
  emitter.param.baseAngles.z = kPi;
  emitter.param.life = 10;
  emitter.emit(clsVector3{});
  emitter.param.baseAngles.z = kPi / 2.0f;
  emitter.emit(clsVector3{});
  emitter.setSpeed(5.0f);
  EXPECT_NEAR(emitter.particles[0].velocity.x, -5.0f, 1e-5f);
  EXPECT_NEAR(emitter.particles[1].velocity.y, 5.0f, 1e-5f);
  EXPECT_NEAR(emitter.particles[1].velocity.x, 0.0f, 1e-5f);
}

TEST_F(ParticleEmitterTest, ChaseGathersParticlesAtTheTracePointOnItsLastFrame) {
  clsParticleEmitter emitter(1, nullptr);
  emitter.param.life = 100;
  emitter.lastTracePoint = clsVector3{30.0f, 0.0f, 0.0f, 1.0f};
  emitter.emit(clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
  emitter.startChase(2);
  // A third of the way, then half of the rest, then the rest.
  for (float want : {10.0f, 20.0f, 30.0f, 30.0f}) {
    frame(emitter);
    EXPECT_NEAR(emitter.particles[0].position.x, want, 1e-4f);
  }
  EXPECT_FALSE(emitter.chase.running);
}

TEST_F(ParticleEmitterTest, TraceScalesTheDrawingAroundTheObjectUntilItIsRemoved) {
  objecttest::clsTestObject object;
  object.setPositionValue(clsVector3{100.0f, 0.0f, 0.0f, 1.0f});
  clsParticleEmitter emitter(1, nullptr);
  emitter.param.life = 100;
  emitter.emit(clsVector3{120.0f, 10.0f, 0.0f, 1.0f});
  emitter.setTrace(&object, clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
  emitter.setTraceScale(0.5f, 0.0f, 0);
  frame(emitter);
  EXPECT_FLOAT_EQ(emitter.particles[0].drawPosition.x, 110.0f);
  EXPECT_FLOAT_EQ(emitter.particles[0].drawPosition.y, 5.0f);
  object.setPositionValue(clsVector3{60.0f, 0.0f, 0.0f, 1.0f});
  object.setRemoved(true);
  frame(emitter);
  EXPECT_EQ(emitter.traceObject, nullptr);
  EXPECT_FLOAT_EQ(emitter.lastTracePoint.x, 60.0f);
  EXPECT_FLOAT_EQ(emitter.particles[0].drawPosition.x, 120.0f);
}

// An object freed without a removal (with its stage, by its spawner's rebuild) leaves the trace
// point where the object last was: the drawing stays put and a chase gathers there.
TEST_F(ParticleEmitterTest, ATracedObjectThatIsGoneLeavesTheTracePointWhereItLastWas) {
  auto object = std::make_unique<objecttest::clsTestObject>();
  object->setPositionValue(clsVector3{100.0f, 40.0f, 0.0f, 1.0f});
  clsParticleEmitter emitter(1, nullptr);
  emitter.param.life = 100;
  emitter.emit(clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
  emitter.setTrace(object.get(), clsVector3{10.0f, 0.0f, 0.0f, 1.0f});
  frame(emitter);
  object.reset();
  frame(emitter);
  EXPECT_EQ(emitter.traceObject, nullptr);
  EXPECT_FLOAT_EQ(emitter.tracePoint().x, 110.0f);
  EXPECT_FLOAT_EQ(emitter.tracePoint().y, 40.0f);
}

TEST_F(ParticleEmitterTest, HandlesFreedLastAreGivenFirstAndClearStartsAgainAtZero) {
  clsParticleManager& manager = getParticleManager();
  EXPECT_EQ(manager.createEmitter(4), 0);
  EXPECT_EQ(manager.createEmitter(4), 1);
  EXPECT_EQ(manager.createEmitter(4), 2);
  manager.destroyEmitter(0);
  manager.destroyEmitter(2);
  EXPECT_EQ(manager.findEmitter(2), nullptr);
  EXPECT_EQ(manager.createEmitter(4), 2);
  EXPECT_EQ(manager.createEmitter(4), 0);
  EXPECT_EQ(manager.createEmitter(4), 3);
  manager.destroyEmitter(17);  // names no emitter: nothing freed
  EXPECT_EQ(manager.createEmitter(4), 4);
  ASSERT_NE(manager.findEmitter(1), nullptr);
  EXPECT_EQ(manager.findEmitter(1)->param.blend, 2);
  manager.clear();
  EXPECT_EQ(manager.emitterCount(), 0u);
  EXPECT_EQ(manager.createEmitter(4), 0);
  EXPECT_EQ(manager.getTexture(4), nullptr);
  EXPECT_EQ(manager.getTexture(-1), nullptr);
}

// The manager makes an emitter whole while it is below both its caps (the emitters and the bytes
// of their pools), whatever emitter made it go past one, and nothing at a cap; one destroyed, or
// the one a maker replaces, leaves room again.
TEST_F(ParticleEmitterTest, ManagerMakesEmittersWholeBelowItsCapsAndNoneAtThem) {
  clsParticleManager& manager = getParticleManager();
  struct Case {
    const char* what;
    int small;  // emitters of one slot made first
    std::size_t emitters;
    int slots;
  };
  // The largest pools the bytes take: the last one made while the pools were below the cap goes
  // past it.
  constexpr std::size_t kLargestPool = clsParticleEmitter::kMaxCapacity * sizeof(clsParticle);
  constexpr int kFullPools =
      static_cast<int>((clsParticleManager::kMostEmitterBytes + kLargestPool - 1) / kLargestPool);
  const Case cases[] = {
      {"the bytes", 0, kFullPools, kFullPools * clsParticleEmitter::kMaxCapacity},
      {"the bytes, past them by one pool", 1, kFullPools + 1, 1 + kFullPools * clsParticleEmitter::kMaxCapacity},
      {"the emitters, their slots too", static_cast<int>(clsParticleManager::kMostEmitters) - 2,
       clsParticleManager::kMostEmitters, static_cast<int>(clsParticleManager::kMostEmitters) - 2 + 8192},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    manager.clear();
    for (int i = 0; i < c.small; ++i) ASSERT_GE(manager.createEmitter(1), 0);
    int last = -1;
    while (manager.hasRoomForEmitter()) {
      last = manager.createEmitter(clsParticleEmitter::kMaxCapacity);
      ASSERT_NE(manager.findEmitter(last), nullptr);
      EXPECT_EQ(manager.findEmitter(last)->param.capacity, clsParticleEmitter::kMaxCapacity);
    }
    EXPECT_EQ(manager.emitterCount(), c.emitters);
    EXPECT_EQ(manager.emitterSlots(), c.slots);
    EXPECT_EQ(manager.createEmitter(1), -1);
    EXPECT_EQ(manager.emitterCount(), c.emitters);
    EXPECT_TRUE(manager.hasRoomForEmitter(last)) << "a maker replacing one";
    manager.destroyEmitter(last);
    EXPECT_EQ(manager.createEmitter(clsParticleEmitter::kMaxCapacity), last);
    EXPECT_EQ(manager.emitterSlots(), c.slots);
  }
  manager.clear();
  EXPECT_EQ(manager.emitterSlots(), 0);
  EXPECT_TRUE(manager.hasRoomForEmitter());
}

TEST_F(ParticleEmitterTest, ManagerUpdatesEveryEmitterOnce) {
  clsParticleManager& manager = getParticleManager();
  const int a = manager.createEmitter(1);
  const int b = manager.createEmitter(1);
  for (int handle : {a, b}) {
    clsParticleEmitter* e = manager.findEmitter(handle);
    e->param.life = 10;
    e->param.speedMin = e->param.speedMax = 2.0f;
    e->emit(clsVector3{});
  }
  updateTimeChannels();
  manager.update();
  EXPECT_FLOAT_EQ(manager.findEmitter(a)->particles[0].position.x, 1.0f);
  EXPECT_FLOAT_EQ(manager.findEmitter(b)->particles[0].position.x, 1.0f);
}

// At each update the manager gives back an emitter that nothing can show or address any more: one
// with no live particle whose handle no holding names. An emitter a holding names stays idle; one
// whose particles still fly stays until the last of them dies. A handle given back is the first
// given again, as one destroyed; the slots of what went are room again.
TEST_F(ParticleEmitterTest, ManagerGivesBackEmittersThatNothingCanShowOrAddress) {
  clsParticleManager& manager = getParticleManager();
  std::vector<stcEmitterName> held;
  const clsEmitterHolding holding(
      [&held](std::vector<stcEmitterName>& out) { out.insert(out.end(), held.begin(), held.end()); });
  const int idle = manager.createEmitter(1000);
  const int kept = manager.createEmitter(1000);
  const int lit = manager.createEmitter(1000);
  held = {manager.nameOf(kept)};
  clsParticleEmitter* flying = manager.findEmitter(lit);
  flying->param.life = 3;  // dies at age 6
  flying->emit(clsVector3{});
  const auto step = [&manager] {
    updateTimeChannels();
    manager.update();
  };
  step();
  EXPECT_EQ(manager.findEmitter(idle), nullptr);
  EXPECT_NE(manager.findEmitter(kept), nullptr);
  ASSERT_EQ(manager.findEmitter(lit), flying);
  EXPECT_EQ(manager.emitterSlots(), 2000);
  EXPECT_EQ(manager.createEmitter(16), idle) << "the handle given back comes first";
  for (int frame = 2; frame < 6; ++frame) step();
  ASSERT_EQ(manager.findEmitter(lit), flying);
  EXPECT_EQ(flying->activeCount(), 1);
  step();
  EXPECT_EQ(manager.findEmitter(lit), nullptr) << "its last particle died";
  EXPECT_NE(manager.findEmitter(kept), nullptr) << "held, it stays idle";
  EXPECT_EQ(manager.emitterCount(), 1u);
  EXPECT_EQ(manager.emitterSlots(), 1000);
  held.clear();
  step();
  EXPECT_EQ(manager.emitterCount(), 0u);
  EXPECT_EQ(manager.emitterSlots(), 0);
}

// A name kept after its emitter went (the stage's emitters cleared, the handles started again)
// keeps nothing: the next emitter given its handle is given back once idle like any other.
TEST_F(ParticleEmitterTest, ANameWhoseEmitterWentKeepsNoLaterEmitterOfItsHandle) {
  clsParticleManager& manager = getParticleManager();
  std::vector<stcEmitterName> held;
  const clsEmitterHolding holding(
      [&held](std::vector<stcEmitterName>& out) { out.insert(out.end(), held.begin(), held.end()); });
  const int first = manager.createEmitter(1000);
  held = {manager.nameOf(first)};
  manager.clear();
  const int later = manager.createEmitter(1000);
  ASSERT_EQ(later, first) << "the handles start again";
  updateTimeChannels();
  manager.update();
  EXPECT_EQ(manager.findEmitter(later), nullptr);
  EXPECT_EQ(manager.emitterSlots(), 0);
}

}  // namespace
}  // namespace Tavrin
