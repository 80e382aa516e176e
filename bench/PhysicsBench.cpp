// The time-scaled physics step against the library's plain step on the same scene: 800 boxes
// dropped in a 20 x 40 grid onto the ground, a quarter of them of time class A, kept awake. Each
// iteration builds the scene (not timed) and steps it for 60 frames with 50 velocity and 50
// position iterations, as the game does. The ratio of the time-scaled runs to the plain run is
// the cost of the time scaling; `BM_Ratio` measures both in one process and reports it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "game/world/Box2DWorld.h"
#include "platform/SanitizerDefaults.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using Tavrin::clsBox2DWorld;
using Tavrin::stcPhysicsTimeContext;

constexpr int kColumns = 20;
constexpr int kRows = 40;
constexpr int kFrames = 60;
constexpr float kDt = 1.0f / 60.0f;

void buildScene(b2World& world) {
  b2BodyDef groundDef;
  b2Body* ground = world.CreateBody(&groundDef);
  b2PolygonShape groundShape;
  groundShape.SetAsBox(30.0f, 0.5f, b2Vec2(0.0f, -0.5f), 0.0f);
  ground->CreateFixture(&groundShape, 0.0f);
  b2PolygonShape box;
  box.SetAsBox(0.2f, 0.2f);
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      b2BodyDef def;
      def.type = b2_dynamicBody;
      def.allowSleep = false;
      def.position.Set(-6.0f + 0.6f * static_cast<float>(column) + 0.05f * static_cast<float>(row % 3),
                       0.3f + 0.45f * static_cast<float>(row));
      b2Body* body = world.CreateBody(&def);
      b2FixtureDef fixture;
      fixture.shape = &box;
      fixture.density = 1.0f;
      fixture.friction = 0.5f;
      fixture.filter.categoryBits = (column % 4 == 0) ? 0x0003 : 0x0001;  // every fourth column class A
      body->CreateFixture(&fixture);
    }
  }
}

// Frame n of a class slowed by factor ticks when n is a multiple of it (as the channels do).
stcPhysicsTimeContext contextOfFrame(int frame, float factorB) {
  stcPhysicsTimeContext context;
  context.factorB = factorB;
  const int period = factorB >= 2.0f ? static_cast<int>(factorB) : 1;
  context.tickB = factorB > 0.0f && (frame + 1) % period == 0;
  return context;
}

double runPlain() {
  b2World world(b2Vec2(0.0f, -9.8f));
  buildScene(world);
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < kFrames; ++frame) world.Step(kDt, 50, 50);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double runScaled(float factorB) {
  auto world = std::make_unique<clsBox2DWorld>();
  world->init(-9.8f, 3);
  buildScene(world->world());
  const auto start = std::chrono::steady_clock::now();
  for (int frame = 0; frame < kFrames; ++frame) world->stepWithContext(contextOfFrame(frame, factorB));
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PlainStep(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(runPlain());
  state.counters["frames"] = kFrames;
}
BENCHMARK(BM_PlainStep)->UseManualTime()->Unit(benchmark::kMillisecond);

// Argument: class B's factor in thousandths: 1000 normal pace (the library's own step for every
// body), 1001 a pace 0.1 % slower (every class-B body goes through the scaling with nearly the
// plain motion: the wrapper's own cost), 5000 a fifth, 12000 a twelfth (slowed bodies meet fewer
// contacts, so these are cheaper), 0 stopped.
void BM_TimeScaledStep(benchmark::State& state) {
  const float factor = static_cast<float>(state.range(0)) / 1000.0f;
  for (auto _ : state) state.SetIterationTime(runScaled(factor));
  state.counters["frames"] = kFrames;
}
BENCHMARK(BM_TimeScaledStep)
    ->Arg(1000)
    ->Arg(1001)
    ->Arg(5000)
    ->Arg(12000)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Both runs in turn; the counter is the time-scaled run's time over the plain run's. Whichever
// runs first after building its scene meets memory the other has not yet warmed, so the order
// alternates between iterations (an even number), and one untimed pair warms both first.
void BM_Ratio(benchmark::State& state) {
  const float factor = static_cast<float>(state.range(0)) / 1000.0f;
  runPlain();
  runScaled(factor);
  double plain = 0.0;
  double scaled = 0.0;
  bool plainFirst = true;
  for (auto _ : state) {
    if (plainFirst) {
      plain += runPlain();
      scaled += runScaled(factor);
    } else {
      scaled += runScaled(factor);
      plain += runPlain();
    }
    plainFirst = !plainFirst;
  }
  state.counters["scaled_over_plain"] = scaled / plain;
}
BENCHMARK(BM_Ratio)->Arg(1000)->Arg(1001)->Arg(5000)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace
