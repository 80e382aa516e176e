// Particle emitters as scripts see them: emitters made and remade under script ids, their
// parameter blocks, emission, fade keys, trace and chase, deletion, and physical particles.
#include <gtest/gtest.h>

#include <numbers>

#include <algorithm>
#include <memory>

#include "game/world/Map.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleManager.h"
#include "game/world/particle/ParticleObject.h"
#include "game/world/particle/ParticleSystem.h"
#include "tests/game/script/ScriptApiTestSupport.h"
#include "tests/game/world/ObjectTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Tavrin;
using scripttest::ScriptApiTest;

constexpr float kParticleDegree = std::numbers::pi_v<float> / 180.0f;

class ScriptApiParticlesTest : public ScriptApiTest {
 protected:
  ScriptApiParticlesTest() {
    plain.setPosition(clsVector3{1.0f, 2.0f, 3.0f, 1.0f}, false);
    objects[6] = &plain;
  }
  ~ScriptApiParticlesTest() override {
    if (script.running_) script.stop();
    // The manager gives its handles out from 0 again once emptied, as it was before.
    if (emptyBefore_) getParticleManager().clear();
  }
  // The emitter of script id 1 made by the last call.
  clsParticleEmitter* emitter() { return script.findParticle(1); }

  bool emptyBefore_ = getParticleManager().emitterCount() == 0 && getParticleManager().generators().empty();
  clsObject plain;
};

TEST_F(ScriptApiParticlesTest, EntryRemakesTheEmitterOfItsIdWithSpreadsAndSpeed) {
  clsParticleManager& manager = getParticleManager();
  const std::size_t before = manager.emitterCount();
  call("nil", "ParticleEntry(1, 8, 10, 20, 4, 99) ParticleEntry(1, 16, 30, 40, 6, 0)");
  EXPECT_EQ(manager.emitterCount(), before + 1);
  ASSERT_NE(emitter(), nullptr);
  EXPECT_EQ(emitter()->param.capacity, 16);
  EXPECT_FLOAT_EQ(emitter()->param.angleSpread.y, 30.0f * kParticleDegree);
  EXPECT_FLOAT_EQ(emitter()->param.angleSpread.z, 40.0f * kParticleDegree);
  EXPECT_EQ(emitter()->param.speedMin, 6.0f);
  EXPECT_EQ(emitter()->param.speedMax, 6.0f);
}

TEST_F(ScriptApiParticlesTest, SpeedKeepsTheRatioOfItsRangeAndDispersionSetsTheMinimum) {
  struct Case {
    float oldMin;
    float oldMax;
    const char* calls;
    float newMin;
    float newMax;
  };
  const Case cases[] = {
      {2.0f, 4.0f, "ParticleSetSpeed(1, 10)", 5.0f, 10.0f},
      {0.0f, 4.0f, "ParticleSetSpeed(1, 10)", 10.0f, 10.0f},
      {2.0f, 0.0f, "ParticleSetSpeed(1, 10)", 10.0f, 10.0f},
      {2.0f, 4.0f, "ParticleSetSpeed(1, 10) ParticleSetDispersion(1, 50)", 5.0f, 10.0f},
      {10.0f, 10.0f, "ParticleSetDispersion(1, 25)", 2.5f, 10.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.calls);
    call("nil", "ParticleEntry(1, 8, 0, 0, 0, 0)");
    clsParticleEmitter* e = emitter();
    ASSERT_NE(e, nullptr);
    e->param.speedMin = c.oldMin;
    e->param.speedMax = c.oldMax;
    ASSERT_TRUE(runMore(c.calls));
    EXPECT_FLOAT_EQ(e->param.speedMin, c.newMin);
    EXPECT_FLOAT_EQ(e->param.speedMax, c.newMax);
  }
}

TEST_F(ScriptApiParticlesTest, StartSetsAnglesAndLifetimeAndEmitsAtMostTheCapacity) {
  struct Case {
    const char* start;
    int active;
  };
  const Case cases[] = {
      {"ParticleStart(1, 6, 10, 0, 0, 0, 7, 30, 45)", 0},
      {"ParticleStart(1, 6, 10, 0, 0, 3, 7, 30, 45)", 3},
      {"ParticleStart(1, 6, 10, 0, 0, 2147483647, 7, 30, 45)", 8},
      {"ParticleStart(1, 6, 10, 0, 0, -5, 7, 30, 45)", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    call("nil", std::string("ParticleEntry(1, 8, 0, 0, 0, 0) ") + c.start);
    ASSERT_NE(emitter(), nullptr);
    EXPECT_EQ(emitter()->activeCount(), c.active);
    EXPECT_EQ(emitter()->param.life, 7);
    EXPECT_FLOAT_EQ(emitter()->param.baseAngles.y, 30.0f * kParticleDegree);
    EXPECT_FLOAT_EQ(emitter()->param.baseAngles.z, 45.0f * kParticleDegree);
    if (c.active > 0) {
      EXPECT_EQ(emitter()->particles[0].position.x, 11.0f);  // distance range 0: at the point
      EXPECT_EQ(emitter()->particles[0].position.z, 3.0f);
    }
  }
  // In screen space the depth is the offset alone.
  call("nil", "ParticleEntry(1, 8, 0, 0, 0, 0) ParticleSet2DMode(1, true) ParticleStart(1, 6, 0, 0, -4, 1, 7, 0, 0)");
  EXPECT_EQ(emitter()->particles[0].position.z, -4.0f);
}

TEST_F(ScriptApiParticlesTest, FadeKeysAreDoubledClampedAndLimitedToTheBlock) {
  call("nil",
       "ParticleEntry(1, 8, 0, 0, 0, 0) ParticleFadeColor(1, 0, 30, 300, 0, 0, 255, 0, -4, 0, 0) "
       "ParticleFadeScale(1, 1, 2, 50, 100, 200, 300)");
  const stcParticleParam& param = emitter()->param;
  ASSERT_EQ(param.colorFade.count, 1);
  EXPECT_EQ(param.colorFade.keys[0].from, 0);
  EXPECT_EQ(param.colorFade.keys[0].to, 60);
  EXPECT_EQ(param.colorFade.keys[0].valueFrom, 0xFF0000FFu);
  EXPECT_EQ(param.colorFade.keys[0].valueTo, 0u);
  ASSERT_EQ(param.scaleFade.count, 1);
  EXPECT_EQ(param.scaleFade.keys[0].from, 2);
  EXPECT_EQ(param.scaleFade.keys[0].to, 4);
  EXPECT_EQ(param.scaleFade.keys[0].valueFrom.x, 0.5f);
  EXPECT_EQ(param.scaleFade.keys[0].valueTo.y, 3.0f);

  std::string many = "ParticleEntry(1, 8, 0, 0, 0, 0)";
  for (int i = 0; i < kParticleFadeKeys + 2; ++i) many += " ParticleFadeColor(1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0)";
  call("nil", many);
  EXPECT_EQ(emitter()->param.colorFade.count, kParticleFadeKeys);
}

TEST_F(ScriptApiParticlesTest, TheBlockAndEmitterSettersWriteTheirFields) {
  call("nil",
       "ParticleEntry(1, 8, 0, 0, 0, 0) ParticleSetRange(1, 12.7) ParticleSetGravity(1, 1, 2, 3) "
       "ParticleSetRangeAngle(1, 90, 180) ParticleSetBlend(1, 3) ParticleSetUseZ(1, true) ParticleChase(1, 20) "
       "ParticleTraceSet(1, 6, 1, 2, 3) ParticleTraceScale(1, 2, 0, 0) ParticleSetTexture(1, 77)");
  clsParticleEmitter* e = emitter();
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->param.distanceMin, 0);
  EXPECT_EQ(e->param.distanceMax, 12);
  EXPECT_EQ(e->param.gravity.z, 3.0f);
  EXPECT_EQ(e->param.gravity.w, 0.0f);
  EXPECT_FLOAT_EQ(e->param.angleSpread.y, 90.0f * kParticleDegree);
  EXPECT_EQ(e->param.blend, 3);
  EXPECT_TRUE(e->useDepth);
  EXPECT_FALSE(e->mode2D);
  EXPECT_TRUE(e->chase.running);
  EXPECT_EQ(e->chase.endFrame, 20.0f);
  EXPECT_EQ(e->traceObject, &plain);
  EXPECT_EQ(e->traceOffset.z, 3.0f);
  EXPECT_EQ(e->traceScale, 2.0f);
  EXPECT_EQ(e->param.texture.get(), nullptr);  // no texture of that index

  // A timed trace scale counts frames; the trace goes, back to scale 1; an unbound object is no trace.
  ASSERT_TRUE(runMore("ParticleTraceScale(1, 3, 10, 0)"));
  EXPECT_TRUE(e->traceScaleTween.counter.running);
  EXPECT_EQ(e->traceScaleTween.counter.endFrame, 10.0f);
  ASSERT_TRUE(runMore("ParticleTraceDelete(1) ParticleTraceSet(1, 9, 0, 0, 0)"));
  EXPECT_EQ(e->traceObject, nullptr);
  EXPECT_EQ(e->traceScale, 1.0f);
}

TEST_F(ScriptApiParticlesTest, DeletedOrVanishedEmittersAreLeftAlone) {
  testsupport::DebugCapture output;
  clsParticleManager& manager = getParticleManager();
  const std::size_t before = manager.emitterCount();
  call("nil", "ParticleEntry(1, 8, 0, 0, 0, 0) ParticleEntry(2, 8, 0, 0, 0, 0) ParticleDelete(1)");
  EXPECT_EQ(manager.emitterCount(), before + 1);
  EXPECT_EQ(script.particleIds_.count(1), 0u);
  call("nil", "ParticleEntry(1, 8, 0, 0, 0, 0) ParticleEntry(2, 8, 0, 0, 0, 0) ParticleDeleteAll()");
  EXPECT_EQ(manager.emitterCount(), before);  // the first run's second emitter went with its stop
  EXPECT_TRUE(script.particleIds_.empty());

  call("nil", "ParticleEntry(1, 8, 0, 0, 0, 0)");
  const int handle = script.particleIds_.at(1);
  manager.destroyEmitter(handle);
  output.clear();
  ASSERT_TRUE(runMore("ParticleSetBlend(1, 3) ParticleStart(1, 6, 0, 0, 0, 5, 1, 0, 0)"));
  EXPECT_NE(output.text().find("particle " + std::to_string(handle) + " not found!"), std::string::npos);
  EXPECT_EQ(manager.findEmitter(handle), nullptr);
}

TEST_F(ScriptApiParticlesTest, PhysicalParticlesNeedABoundOwnerAndAMap) {
  clsMap map;
  map.createLayers(0);
  stage.stageMap = &map;
  clsParticleManager& manager = getParticleManager();
  const std::size_t before = manager.generators().size();
  const std::string front = "0, 10, 20, 0, 90, 0, 15, 5, 100, 12, 2, 50, 1, 255, 128, 0, 255, 2, 4, 60, ";
  call("nil", "ParticleStartBox2D(" + front + "9)");
  EXPECT_EQ(manager.generators().size(), before);
  call("nil", "ParticleStartBox2D(" + front + "6)");
  ASSERT_EQ(manager.generators().size(), before + 1);
  const clsParticleObjectGenerator& generator = *manager.generators().back();
  EXPECT_EQ(generator.owner(), &plain);
  EXPECT_EQ(generator.objects.size(), 4u);
  EXPECT_EQ(generator.param.blend, 2);
  EXPECT_EQ(generator.param.life, 60);
  EXPECT_EQ(generator.param.colorFade.base, 0xFF0080FFu);
  EXPECT_FLOAT_EQ(generator.param.baseAngles.z, 0.0f);
  EXPECT_FLOAT_EQ(generator.param.baseAngles.y, 90.0f * kParticleDegree);
  EXPECT_FLOAT_EQ(generator.param.growth, 0.5f);
  manager.clear();
  stage.stageMap = nullptr;
}

// A generator's group names its owner weakly: once the owner goes, the generator plays on without
// one and its particles still land.
TEST_F(ScriptApiParticlesTest, PhysicalParticlesNameNoOwnerOnceTheirOwnerGoes) {
  clsMap map;
  map.createLayers(0);
  stage.stageMap = &map;
  // A floor under the particles' fall.
  clsObject floor;
  floor.init(&map);
  floor.setLayer(3, false);
  b2Body* body = objecttest::makeBody(*map.getLayerWorld(3), b2_staticBody, 0.0f, 0.0f);
  objecttest::addBox(body, 2000.0f, 20.0f);
  floor.setBody(body, false);
  auto owner = std::make_unique<clsObject>();
  owner->init(&map);
  objects[7] = owner.get();
  clsParticleManager& manager = getParticleManager();
  const std::size_t before = manager.generators().size();
  // Twenty particles falling from 100 pixels up, owned by object 7.
  call("nil", "ParticleStartBox2D(0, 0, 100, 0, 0, -90, 0, 30, 100, 5, 2, 0, 1, 255, 255, 255, 255, 2, 20, 600, 7)");
  ASSERT_EQ(manager.generators().size(), before + 1);
  const clsParticleObjectGenerator& generator = *manager.generators().back();
  ASSERT_EQ(generator.group()->getOwner(), owner.get());
  owner.reset();
  for (int i = 0; i < 90; ++i) {
    updateTimeChannels();
    manager.update();
    map.stepPhysics();
  }
  EXPECT_EQ(generator.owner(), nullptr);
  EXPECT_EQ(generator.group()->getOwner(), nullptr);
  EXPECT_GT(std::count_if(generator.objects.begin(), generator.objects.end(),
                          [&floor](const auto& particle) { return particle->stuckTo == &floor; }),
            0)
      << "the particles no longer land";
  script.stop();
  EXPECT_EQ(manager.generators().size(), before) << "the generator outlived its script";
  stage.stageMap = nullptr;
}

// A generator is an object of the script and its particles are the script's: at most 64 objects
// together with its emitters, its particles weighing by the pixels they cover (each refusal said
// once, its repeats counted). A generator whose particles have all gone no longer counts and goes,
// and they all go when the script stops.
TEST_F(ScriptApiParticlesTest, GeneratorsAreObjectsOfTheScriptBoundedAndGoneWithIt) {
  clsMap map;
  map.createLayers(0);
  stage.stageMap = &map;
  clsParticleManager& manager = getParticleManager();
  const std::size_t before = manager.generators().size();
  const std::size_t emittersBefore = manager.emitterCount();
  // Size 25: sprites of 50 x 50 pixels, weighing 1 each; size 50: of 100 x 100, weighing 4.
  const auto generator = [](int count, int life, int size) {
    return "ParticleStartBox2D(0, 0, 0, 0, 0, 90, 30, 30, " + std::to_string(size) +
           ", 12, 1, 0, 1, 255, 0, 0, 255, 2, " + std::to_string(count) + ", " + std::to_string(life) + ", 6)";
  };
  testsupport::DebugCapture output;
  // Four of 1,024 particles with an emitter of 125 (of the default 100 x 100 pixels) weigh 4,596 of
  // the 5,000; then two of 26 at size 50 (104 each) fit, one of 100 at size 50 (400) between them
  // does not.
  call("nil", "ParticleEntry(1, 125, 0, 0, 0) for i = 1, 20 do " + generator(1024, 6000, 25) + " end " +
                  generator(26, 6000, 50) + " " + generator(100, 6000, 50) + " " + generator(26, 6000, 50));
  EXPECT_EQ(manager.generators().size(), before + 6);
  EXPECT_EQ(manager.emitterCount(), emittersBefore + 1);
  const std::string line =
      "script data/script/api.lua: ParticleStartBox2D: refused, the script keeps at most 64 "
      "objects and particles of weight 5000 alive";
  EXPECT_EQ(output.text(), line + "\n");
  // One particle each: 63 more objects with the emitter, whatever the script asks for.
  call("nil", "ParticleEntry(1, 125, 0, 0, 0) for i = 1, 100 do " + generator(1, 1, 25) + " end");
  EXPECT_EQ(manager.generators().size(), before + 63) << "the first run's generators went with its stop";
  // Their particles live a frame; then they make room for as many again.
  updateTimeChannels();
  manager.update();
  map.stepPhysics();
  ASSERT_TRUE(runMore("for i = 1, 100 do " + generator(1, 1, 25) + " end"));
  EXPECT_EQ(manager.generators().size(), before + 63);
  script.stop();
  EXPECT_EQ(manager.generators().size(), before);
  EXPECT_EQ(manager.emitterCount(), emittersBefore);
  EXPECT_EQ(output.text(),
            line + "\n" + line + " (repeated 16 times)\n" + line + "\n" + line + " (repeated 73 times)\n");
  stage.stageMap = nullptr;
}

// An emitter's particles weigh by the largest their scale fade draws them: a key that makes them
// larger is kept only while the script's particles may weigh that much.
TEST_F(ScriptApiParticlesTest, AScaleKeyThatGrowsAnEmittersParticlesMakesItWeighMore) {
  testsupport::DebugCapture output;
  // 250 particles at twice the sprite each way (200 x 200 pixels) weigh 4,000; another 250 at their
  // size (100 x 100) 1,000.
  call("nil",
       "ParticleEntry(1, 250, 0, 0, 0) ParticleFadeScale(1, 0, 10, 100, 100, 200, 200)\n"
       "ParticleEntry(2, 250, 0, 0, 0) ParticleFadeScale(2, 0, 10, 100, 100, 300, 100)\n"
       "ParticleFadeScale(2, 0, 10, 100, 100, 50, 50) ParticleEntry(3, 1, 0, 0, 0)");
  EXPECT_EQ(script.findParticle(1)->param.scaleFade.count, 1);
  EXPECT_EQ(script.findParticle(2)->param.scaleFade.count, 1);
  EXPECT_FLOAT_EQ(script.findParticle(2)->param.scaleFade.keys[0].valueTo.x, 0.5f);
  EXPECT_EQ(script.findParticle(3), nullptr);
  const std::string refused = ": refused, the script keeps at most 64 objects and particles of weight 5000 alive\n";
  EXPECT_EQ(output.text(), "script data/script/api.lua: ParticleFadeScale" + refused +
                               "script data/script/api.lua: ParticleEntry" + refused);
}

}  // namespace
