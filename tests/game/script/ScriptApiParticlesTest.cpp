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
  // Each test plays on a stage of its own: the manager is empty at its start, and cleared at its
  // end as a stage's end clears it (what scripts made outlives them until then).
  ScriptApiParticlesTest() {
    getParticleManager().clear();
    plain.setPosition(clsVector3{1.0f, 2.0f, 3.0f, 1.0f}, false);
    objects[6] = &plain;
  }
  ~ScriptApiParticlesTest() override {
    if (script.running_) script.stop();
    getParticleManager().clear();
  }
  // The emitter of script id 1 made by the last call.
  clsParticleEmitter* emitter() { return script.findParticle(1); }

  clsObject plain;
};

TEST_F(ScriptApiParticlesTest, EntryRemakesTheEmitterOfItsIdWithSpreadsAndSpeed) {
  clsParticleManager& manager = getParticleManager();
  call("nil", "ParticleEntry(1, 8, 10, 20, 4, 99) ParticleEntry(1, 16, 30, 40, 6, 0)");
  EXPECT_EQ(manager.emitterCount(), 1u);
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
  call("nil", "ParticleEntry(1, 8, 0, 0, 0, 0) ParticleEntry(2, 8, 0, 0, 0, 0) ParticleDelete(1)");
  EXPECT_EQ(manager.emitterCount(), 1u);
  EXPECT_EQ(script.particleIds_.count(1), 0u);
  const int firstRunsSecond = script.particleIds_.at(2).handle;
  call("nil", "ParticleEntry(1, 8, 0, 0, 0, 0) ParticleEntry(2, 8, 0, 0, 0, 0) ParticleDeleteAll()");
  // The first run's second emitter outlived its stop: its ids were the run's, the emitter the manager's.
  EXPECT_EQ(manager.emitterCount(), 1u);
  EXPECT_NE(manager.findEmitter(firstRunsSecond), nullptr);
  EXPECT_TRUE(script.particleIds_.empty());

  call("nil", "ParticleEntry(1, 8, 0, 0, 0, 0)");
  const int handle = script.particleIds_.at(1).handle;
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
  const std::string front = "0, 10, 20, 0, 90, 0, 15, 5, 100, 12, 2, 50, 1, 255, 128, 0, 255, 2, 4, 60, ";
  call("nil", "ParticleStartBox2D(" + front + "9)");
  EXPECT_TRUE(manager.generators().empty());
  call("nil", "ParticleStartBox2D(" + front + "6)");
  ASSERT_EQ(manager.generators().size(), 1u);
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
  // Twenty particles falling from 100 pixels up, owned by object 7.
  call("nil", "ParticleStartBox2D(0, 0, 100, 0, 0, -90, 0, 30, 100, 5, 2, 0, 1, 255, 255, 255, 255, 2, 20, 600, 7)");
  ASSERT_EQ(manager.generators().size(), 1u);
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
  EXPECT_EQ(manager.generators().size(), 1u) << "the generator went with its script";
  // The map's end takes its generators with it.
  manager.forgetMap(map);
  EXPECT_TRUE(manager.generators().empty());
  stage.stageMap = nullptr;
}

// Generators are the particle manager's: it keeps at most 64 still holding particles, of 2,048 live
// particles in all, whoever made them. While it is below both caps a generator of any count a
// script may ask for is made whole; at a cap a call makes nothing and says so once, its repeats
// counted. They live on after the script stops while their particles do, until their map or the
// stage ends; one whose particles have all gone is given back, so that the generators of seventy
// events, each of one brief particle, leave the next event's whole call its room.
TEST_F(ScriptApiParticlesTest, GeneratorsAreBoundedByTheManagersCapsOnWhatLivesAndOutliveTheScript) {
  clsMap map;
  map.createLayers(0);
  stage.stageMap = &map;
  clsParticleManager& manager = getParticleManager();
  const auto generator = [](int count, int life) {
    return "ParticleStartBox2D(0, 0, 0, 0, 0, 90, 30, 30, 100, 12, 1, 0, 1, 255, 0, 0, 255, 2, " +
           std::to_string(count) + ", " + std::to_string(life) + ", 6)";
  };
  const auto frame = [&manager, &map] {
    updateTimeChannels();
    manager.update();
    map.stepPhysics();
  };
  testsupport::DebugCapture output;
  // 62 of one particle that lives a frame, then full ones of 1,024: the second reaches both caps.
  call("nil", "for i = 1, 62 do " + generator(1, 1) + " end for i = 1, 5 do " + generator(1024, 6000) + " end");
  ASSERT_EQ(manager.generators().size(), clsParticleManager::kMostGenerators);
  EXPECT_EQ(manager.generators().back()->objects.size(), 1024u) << "made whole";
  EXPECT_EQ(manager.generatorParticles(), 62 + 2 * 1024);
  const std::string line =
      "script data/script/api.lua: ParticleStartBox2D: nothing made, the particle manager keeps at most 64 "
      "generators of 2048 particles in all";
  EXPECT_EQ(output.text(), line + "\n");
  // The particles of a frame go, and their generators at the next update; the full ones stay, at
  // the cap of live particles, after the script too.
  frame();
  frame();
  ASSERT_EQ(manager.generators().size(), 2u);
  EXPECT_EQ(manager.generatorParticles(), 2 * 1024);
  ASSERT_TRUE(runMore(generator(1, 1)));
  script.stop();
  EXPECT_EQ(output.text(), line + "\n" + line + " (repeated 3 times)\n");
  EXPECT_EQ(manager.generators().size(), 2u) << "the generators went with the script";
  // The map's end takes them.
  manager.forgetMap(map);
  EXPECT_TRUE(manager.generators().empty());
  EXPECT_EQ(manager.generatorParticles(), 0);

  // Seventy events, each making a generator of one particle of ten frames, two frames apart: a few
  // live at once, and those whose particle has gone are given back.
  output.clear();
  std::size_t most = 0;
  for (int event = 0; event < 70; ++event) {
    call("nil", generator(1, 10));
    script.stop();
    most = std::max(most, manager.liveGenerators());
    frame();
    frame();
  }
  EXPECT_EQ(most, 5u);
  EXPECT_EQ(output.text(), "") << "an event was refused";
  // The next event's whole call is made whole.
  call("nil", generator(1024, 6000));
  ASSERT_FALSE(manager.generators().empty());
  EXPECT_EQ(manager.generators().back()->liveParticles(), 1024);
  EXPECT_EQ(output.text(), "");
  // The stage's end frees everything.
  manager.clear();
  EXPECT_TRUE(manager.generators().empty());
  EXPECT_EQ(manager.generatorParticles(), 0);
  stage.stageMap = nullptr;
}

// An emitter of an event that has stopped, whose particles have all died, can no longer be seen
// or addressed: the manager gives it back, so the idle 1,000-slot emitters of twenty stopped
// events leave the next event's whole call its room. The emitter of a running event stays, idle
// too, and the stage's end frees everything.
TEST_F(ScriptApiParticlesTest, IdleEmittersOfStoppedEventsLeaveRoomForTheNextEvent) {
  clsParticleManager& manager = getParticleManager();
  const auto frame = [&manager] {
    updateTimeChannels();
    manager.update();
  };
  testsupport::DebugCapture output;
  // Each event bursts its 1,000 particles of five units of two frames, then ends.
  for (int event = 0; event < 20; ++event) {
    call("nil", "ParticleEntry(1, 1000, 0, 0, 0) ParticleStart(1, 0, 0, 0, 0, 1000, 5, 0, 0)");
    ASSERT_NE(emitter(), nullptr) << event;
    EXPECT_EQ(emitter()->activeCount(), 1000);
    script.stop();
    for (int i = 0; i < 10; ++i) frame();
    EXPECT_EQ(manager.emitterCount(), 0u) << event;
  }
  EXPECT_EQ(output.text(), "") << "an event was refused";
  call("nil",
       "ParticleEntry(1, 4096, 0, 0, 0) ParticleStart(1, 0, 0, 0, 0, 4096, 5, 0, 0) ParticleEntry(2, 4096, 0, 0, 0)");
  ASSERT_NE(emitter(), nullptr);
  EXPECT_EQ(emitter()->activeCount(), 4096);
  ASSERT_NE(script.findParticle(2), nullptr);
  EXPECT_EQ(output.text(), "");
  // The running event's idle emitter stays with its id; its particles' emitter too, until they die.
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_NE(script.findParticle(2), nullptr);
  ASSERT_NE(emitter(), nullptr) << "its particles have died, but its id still names it";
  EXPECT_EQ(emitter()->activeCount(), 0);
  EXPECT_EQ(manager.emitterCount(), 2u);
  manager.clear();
  EXPECT_EQ(manager.emitterCount(), 0u);
  EXPECT_EQ(manager.emitterSlots(), 0);
}

// The largest calls of their kind are made whole on an empty stage: an emitter of 4,096 slots that
// one burst fills, and a generator of 1,024 particles drawn at their full size.
TEST_F(ScriptApiParticlesTest, TheLargestCallsAreMadeWholeOnAnEmptyStage) {
  clsMap map;
  map.createLayers(0);
  stage.stageMap = &map;
  clsParticleManager& manager = getParticleManager();
  testsupport::DebugCapture output;
  call("nil",
       "ParticleEntry(1, 4096, 0, 0, 0) ParticleStart(1, 6, 0, 0, 0, 4096, 1000, 0, 0) "
       "ParticleStartBox2D(0, 0, 0, 0, 0, 90, 30, 30, 100, 12, 1, 0, 1, 255, 0, 0, 255, 2, 1024, 6000, 6)");
  ASSERT_NE(emitter(), nullptr);
  EXPECT_EQ(emitter()->activeCount(), 4096);
  ASSERT_EQ(manager.generators().size(), 1u);
  EXPECT_EQ(manager.generators().front()->group()->getParticleCount(), 1024);
  EXPECT_EQ(output.text(), "");
  manager.clear();
  stage.stageMap = nullptr;
}

// One event's four emitters of 3,000 slots (dust, sparks, smoke, petals) burst at once on an empty
// stage: their pools are far below the manager's cap on bytes and their particles far below its cap
// on live ones, so all of it is made, and no cap is said.
TEST_F(ScriptApiParticlesTest, FourEmittersOfAnEventBurstingAtOnceAreMadeWhole) {
  clsParticleManager& manager = getParticleManager();
  testsupport::DebugCapture output;
  call("nil",
       "for n = 1, 4 do ParticleEntry(n, 3000, 0, 0, 0) end "
       "for n = 1, 4 do ParticleStart(n, 0, 0, 0, 0, 3000, 60, 0, 0) end");
  EXPECT_EQ(manager.emitterCount(), 4u);
  EXPECT_EQ(manager.emitterSlots(), 12000);
  EXPECT_EQ(manager.emitterParticles(), 12000);
  for (int id = 1; id <= 4; ++id) {
    ASSERT_NE(script.findParticle(id), nullptr);
    EXPECT_EQ(script.findParticle(id)->activeCount(), 3000);
  }
  EXPECT_EQ(output.text(), "");
}

// The live particles of all emitters are what every frame draws: a burst past the room left throws
// what fits, one at the cap throws nothing; each says so, and the room comes back as they die.
TEST_F(ScriptApiParticlesTest, BurstsPastTheCapOnLiveParticlesFillTheRoomLeft) {
  clsParticleManager& manager = getParticleManager();
  constexpr int kFull = clsParticleEmitter::kMaxCapacity;
  constexpr int kEmitters = clsParticleManager::kMostLiveParticles / kFull;
  static_assert(clsParticleManager::kMostLiveParticles % kFull == 0, "the cap is a number of full pools");
  testsupport::DebugCapture output;
  // All but the last full pool, then a burst one particle past the room left, then one at the cap.
  call("nil", "for n = 1, " + std::to_string(kEmitters + 1) + " do ParticleEntry(n, " + std::to_string(kFull) +
                  ", 0, 0, 0) end "
                  "for n = 1, " +
                  std::to_string(kEmitters - 1) + " do ParticleStart(n, 0, 0, 0, 0, " + std::to_string(kFull) +
                  ", 1, 0, 0) end "
                  "ParticleStart(" +
                  std::to_string(kEmitters) +
                  ", 0, 0, 0, 0, 1, 1, 0, 0) "
                  "ParticleStart(" +
                  std::to_string(kEmitters + 1) + ", 0, 0, 0, 0, " + std::to_string(kFull) +
                  ", 1, 0, 0) "
                  "ParticleStart(" +
                  std::to_string(kEmitters) + ", 0, 0, 0, 0, 1, 1, 0, 0)");
  EXPECT_EQ(manager.emitterParticles(), clsParticleManager::kMostLiveParticles);
  EXPECT_EQ(manager.roomForParticles(), 0);
  EXPECT_EQ(script.findParticle(kEmitters + 1)->activeCount(), kFull - 1);
  const std::string cap = "the particle manager's emitters hold at most " +
                          std::to_string(clsParticleManager::kMostLiveParticles) + " live particles";
  EXPECT_EQ(output.text(), "script data/script/api.lua: ParticleStart: cut short, " + cap +
                               "\nscript data/script/api.lua: ParticleStart: nothing made, " + cap + "\n");
  // Particles of one frame's life (two frames) die, and the room comes back.
  for (int frame = 0; frame < 2; ++frame) manager.update();
  EXPECT_EQ(manager.emitterParticles(), 0);
  EXPECT_EQ(manager.roomForParticles(), clsParticleManager::kMostLiveParticles);
}

// A scale key is kept whatever size it draws the particles at: their drawing is the script's to
// spend. The fade holds five keys.
TEST_F(ScriptApiParticlesTest, ScaleKeysAreKeptWhateverSizeTheyDraw) {
  std::string calls = "ParticleEntry(1, 1250, 0, 0, 0)";
  for (int i = 0; i < kParticleFadeKeys + 1; ++i) calls += " ParticleFadeScale(1, 0, 10, 100, 100, 5000, 5000)";
  call("nil", calls);
  ASSERT_NE(emitter(), nullptr);
  EXPECT_EQ(emitter()->param.capacity, 1250);
  EXPECT_EQ(emitter()->param.scaleFade.count, kParticleFadeKeys);
  EXPECT_FLOAT_EQ(emitter()->param.scaleFade.keys[kParticleFadeKeys - 1].valueTo.x, 50.0f);
}

}  // namespace
