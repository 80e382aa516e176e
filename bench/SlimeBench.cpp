// One play frame's physics with three slimes and a water spray: three slimes of nine (two
// coloured, one black), each in a pen of two walls on the ground of layer 3, and a sprayer
// throwing four drops a frame into the space between two pens, where they land, stick and expire
// (about 1,300 live particles in all once the spray has run for four seconds). Each iteration is
// one frame: the time channels, the spray, the slime manager and the map's physics step; only the
// step is timed ("physics_ms"). As the reference, the same run steps a world holding the same
// number of plain particles (no groups, owners or listener flags) on the same ground:
// "reference_ms", and physics / reference as "ratio", the cost of the game's particle rules
// (filters, listeners, slime blobs, stuck drops) over the bare particle solver.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "game/world/Box2DWorld.h"
#include "game/world/Map.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleSystem.h"
#include "game/world/particle/Slime.h"
#include "game/world/particle/Water.h"
#include "platform/SanitizerDefaults.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using Clock = std::chrono::steady_clock;
using namespace Tavrin;

constexpr int kDropsPerFrame = 4;
constexpr int kWarmUpFrames = 240;

void addBox(clsBox2DWorld& world, float x, float y, float halfW, float halfH) {
  b2BodyDef def;
  b2Body* body = world.world().CreateBody(&def);
  b2PolygonShape shape;
  shape.SetAsBox(halfW, halfH, b2Vec2(x, y), 0.0f);
  body->CreateFixture(&shape, 0.0f);
}

void addGround(clsBox2DWorld& world) { addBox(world, 0.0f, -0.5f, 15.0f, 0.5f); }

// Each slime sits between two walls, so that the spreading water cannot push it into another.
void addPens(clsBox2DWorld& world) {
  for (float x : {-10.0f, 0.0f, 10.0f}) {
    addBox(world, x - 2.0f, 1.0f, 0.1f, 1.0f);
    addBox(world, x + 2.0f, 1.0f, 0.1f, 1.0f);
  }
}

struct stcSlimeScene {
  stcSlimeScene() {
    resetTimeChannels();
    map.createLayers(0);
    addGround(*map.getLayerWorld(kSteppedMapLayer));
    addPens(*map.getLayerWorld(kSteppedMapLayer));
    slimes.map = &map;
    const int colours[3] = {2, 3, 4};
    for (int i = 0; i < 3; ++i) {
      slimes.createSlime(
          stcSlimeDef{0, clsVector3{-1000.0f + 1000.0f * static_cast<float>(i), 150.0f, 0.0f, 1.0f}, 9, colours[i]});
    }
  }
  ~stcSlimeScene() {
    slimes.clear();
    map.release();
  }
  void spray() {
    for (int i = 0; i < kDropsPerFrame; ++i) {
      stcParticleDef drop;
      drop.flags = PARTICLE_FLAG_DESTRUCTION_LISTENER | PARTICLE_FLAG_FIXTURE_CONTACT_LISTENER |
                   PARTICLE_FLAG_FIXTURE_CONTACT_FILTER;
      // Into the gap between the first two slimes, where the drops do not push them together.
      drop.position.Set(-5.0f, 4.0f);
      drop.velocity.Set(-0.75f + 0.25f * static_cast<float>((frame + i) % 7), 1.0f);
      drop.color = stcParticleColor{0x40, 0x80, 0xFF, 0xC0};
      drop.lifetime = 3.0f;
      clsWater::spray(&map, kSteppedMapLayer, drop);
    }
  }
  // One frame; the time of the physics step.
  Clock::duration frameStep() {
    updateTimeChannels();
    spray();
    slimes.update();
    const Clock::time_point start = Clock::now();
    map.stepPhysics();
    ++frame;
    return Clock::now() - start;
  }
  clsParticleSystem& system() { return *map.getLayerWorld(kSteppedMapLayer)->getParticleSystem(); }

  clsMap map;
  clsSlimeManager slimes;
  int frame = 0;
};

// The same number of plain particles, laid on the ground in rows.
struct stcPlainScene {
  explicit stcPlainScene(int count) {
    world.init(-9.8f, kSteppedMapLayer);
    addGround(world);
    clsParticleSystem* system = world.getParticleSystem();
    for (int i = 0; i < count; ++i) {
      stcParticleDef particle;
      particle.position.Set(-10.0f + 0.2f * static_cast<float>(i % 100), 0.12f + 0.2f * static_cast<float>(i / 100));
      system->createParticle(particle);
    }
  }
  clsBox2DWorld world;
};

void BM_SlimeAndWaterFrame(benchmark::State& state) {
  stcSlimeScene scene;
  for (int i = 0; i < kWarmUpFrames; ++i) scene.frameStep();
  stcPlainScene plain(scene.system().getLiveParticleCount());
  for (int i = 0; i < 60; ++i) plain.world.step();
  double physicsSeconds = 0.0;
  double referenceSeconds = 0.0;
  for (auto _ : state) {
    const Clock::duration physics = scene.frameStep();
    const Clock::time_point start = Clock::now();
    plain.world.step();
    const Clock::duration reference = Clock::now() - start;
    physicsSeconds += std::chrono::duration<double>(physics).count();
    referenceSeconds += std::chrono::duration<double>(reference).count();
    state.SetIterationTime(std::chrono::duration<double>(physics).count());
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["physics_ms"] = physicsSeconds / frames * 1e3;
  state.counters["reference_ms"] = referenceSeconds / frames * 1e3;
  state.counters["ratio"] = referenceSeconds > 0.0 ? physicsSeconds / referenceSeconds : 0.0;
  state.counters["particles"] = static_cast<double>(scene.system().getLiveParticleCount());
  state.counters["slimes"] = static_cast<double>(scene.slimes.slimes().size());
}
BENCHMARK(BM_SlimeAndWaterFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace
