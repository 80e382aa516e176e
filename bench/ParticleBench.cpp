// The particle step of one world: 1,000, 5,000 or 20,000 water particles of radius 0.12 m poured
// into a walled box with a few dynamic crates floating in them. The scene is built and settled for
// 60 frames without timing; then each iteration is one frame of the particle system alone (the
// rigid bodies are stepped outside the timing), which is what the particles add to a frame. The
// goal is 5,000 particles within 3 ms per step on one core; each run prints it scaled to its count
// as `goal_ms` beside the measured time, and `BM_RigidStep` times the same scene's rigid-body step
// (the reference a frame already spends) for comparison. `BM_HeapStep` steps the same counts made
// on one point, as drops a script makes at one object are.
#include <benchmark/benchmark.h>

#include <memory>

#include "game/world/Box2DWorld.h"
#include "game/world/particle/ParticleSystem.h"
#include "platform/SanitizerDefaults.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using Tavrin::clsBox2DWorld;
using Tavrin::clsParticleSystem;
using Tavrin::stcPhysicsTimeContext;

constexpr float kDt = 1.0f / 60.0f;

void addBox(b2World& world, b2BodyType type, float x, float y, float halfW, float halfH) {
  b2BodyDef def;
  def.type = type;
  def.position.Set(x, y);
  b2Body* body = world.CreateBody(&def);
  b2PolygonShape shape;
  shape.SetAsBox(halfW, halfH);
  body->CreateFixture(&shape, type == b2_dynamicBody ? 0.5f : 0.0f);
}

struct stcScene {
  clsBox2DWorld world;
  std::unique_ptr<clsParticleSystem> system;
};

std::unique_ptr<stcScene> buildScene(int count) {
  auto scene = std::make_unique<stcScene>();
  scene->world.init(-9.8f, 3);
  b2World& world = scene->world.world();
  // The box is wide enough for the water to stand about thirty particles deep.
  const int columns = count / 30 + 1;
  const float width = static_cast<float>(columns) * 0.18f;
  addBox(world, b2_staticBody, 0.0f, -0.5f, width * 0.5f + 1.0f, 0.5f);
  addBox(world, b2_staticBody, -width * 0.5f - 0.5f, 5.0f, 0.5f, 6.0f);
  addBox(world, b2_staticBody, width * 0.5f + 0.5f, 5.0f, 0.5f, 6.0f);
  for (int i = 0; i < 4; ++i)
    addBox(world, b2_dynamicBody, -width * 0.3f + width * 0.2f * static_cast<float>(i), 7.0f, 0.3f, 0.3f);
  Tavrin::stcParticleSystemDef def;
  def.radius = 0.12f;
  def.gravityScale = 0.5f;
  scene->system = std::make_unique<clsParticleSystem>(scene->world, def);
  for (int i = 0; i < count; ++i) {
    Tavrin::stcParticleDef particle;
    particle.flags = (i % 4 == 0) ? Tavrin::PARTICLE_FLAG_VISCOUS : 0u;
    particle.position.Set(-width * 0.5f + 0.09f + 0.18f * static_cast<float>(i % columns),
                          0.12f + 0.18f * static_cast<float>(i / columns));
    scene->system->createParticle(particle);
  }
  for (int frame = 0; frame < 60; ++frame) scene->world.stepWithContext(stcPhysicsTimeContext{});
  return scene;
}

void BM_ParticleStep(benchmark::State& state) {
  auto scene = buildScene(static_cast<int>(state.range(0)));
  // Bodies are stepped without the particles so only the particle step is timed.
  scene->world.removeParticleStepper(scene->system.get());
  for (auto _ : state) {
    state.PauseTiming();
    scene->world.stepWithContext(stcPhysicsTimeContext{});
    state.ResumeTiming();
    scene->system->stepParticles(stcPhysicsTimeContext{}, kDt, 1);
  }
  scene->world.addParticleStepper(scene->system.get());
  state.counters["particles"] = static_cast<double>(scene->system->getLiveParticleCount());
  state.counters["contacts"] = static_cast<double>(scene->system->getContacts().size());
  state.counters["goal_ms"] = 3.0 * static_cast<double>(state.range(0)) / 5000.0;
}
BENCHMARK(BM_ParticleStep)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

// The same numbers of particles heaped on one point (drops a script makes at one object), each in
// reach of every other: a step of them, put back on the point before each (outside the timing),
// against BM_ParticleStep of the same count. A crowded particle weighs a bounded number of pairs, so
// the step grows with the count as the water's does ("contacts_per_particle" stays bounded), not
// with its square.
void BM_HeapStep(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  clsBox2DWorld world;
  world.init(-9.8f, 3);
  Tavrin::stcParticleSystemDef def;
  def.radius = 0.12f;
  def.gravityScale = 0.5f;
  auto system = std::make_unique<clsParticleSystem>(world, def);
  world.removeParticleStepper(system.get());
  for (int i = 0; i < count; ++i) {
    Tavrin::stcParticleDef particle;
    particle.flags = Tavrin::PARTICLE_FLAG_VISCOUS;
    particle.position.Set(1.0f, 1.0f);
    system->createParticle(particle);
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < count; ++i) {
      system->getPositionBuffer()[i].Set(1.0f, 1.0f);
      system->getVelocityBuffer()[i].SetZero();
    }
    state.ResumeTiming();
    system->stepParticles(stcPhysicsTimeContext{}, kDt, 1);
  }
  state.counters["particles"] = system->getLiveParticleCount();
  state.counters["contacts_per_particle"] = static_cast<double>(system->getContacts().size()) / count;
  state.counters["goal_ms"] = 3.0 * static_cast<double>(state.range(0)) / 5000.0;
  world.addParticleStepper(system.get());
}
BENCHMARK(BM_HeapStep)->Arg(1000)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_RigidStep(benchmark::State& state) {
  auto scene = buildScene(static_cast<int>(state.range(0)));
  scene->world.removeParticleStepper(scene->system.get());
  for (auto _ : state) scene->world.stepWithContext(stcPhysicsTimeContext{});
  scene->world.addParticleStepper(scene->system.get());
}
BENCHMARK(BM_RigidStep)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
