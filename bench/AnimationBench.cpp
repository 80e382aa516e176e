// The animation component's worker phases (calc and calcEnd) for 1024 players of a six-layer
// animation with interpolated keys, a nested call and hit areas, on 1 worker and on 3. Its sets
// declare their layer counts as written banks do, so each player takes arrays of that size.
// BM_ThreeWorkersAgainstOne runs a frame on each in turn and prints "speedup" (1 worker's time
// over 3 workers') and "allocations_per_frame", the heap allocations made during the phases.
// BM_PhaseOnCallingThread and BM_PhaseOnWorkers time a frame's two phases on
// the calling thread alone and on the three workers (16 to 1024 players): where the game stops running phases on the
// calling thread.
// Three workers need three free processors: on a busy machine run it with a real-time priority,
// e.g. `chrt -f 10 taskset -c 4-7 bench_AnimationBench`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <vector>

#include "platform/SanitizerDefaults.h"
#include "source/Core/Core.h"
#include "source/File/FileModule.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "tools/lib/MirrowWriter.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

// Every heap allocation of the program is counted, so that a frame can show it makes none.
namespace {
std::atomic<std::uint64_t> g_allocations{0};
}  // namespace

// gcc cannot see that these replace the global pair and takes free() of what new returned for a
// mismatch.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size != 0 ? size : 1)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

using namespace Dovk::Mirrow;

constexpr int kPlayers = 1024;

tools::Bytes benchBank() {
  tools::MrwBank bank;
  std::vector<tools::MrwPart> parts;
  for (int i = 0; i < 5; ++i) {
    tools::MrwPart part;
    part.tag = "layer" + std::to_string(i);
    part.sibling = static_cast<std::int16_t>(i + 1 < 5 ? i + 1 : -1);
    part.child = static_cast<std::int16_t>(i == 0 ? 5 : -1);
    tools::MrwKey a;
    a.resource = -2;
    a.rect[2] = a.rect[3] = 16;
    a.lerp = 3;
    a.lerpParam = 10;
    a.hitType = i == 0 ? 1 : 0;
    tools::MrwKey b = a;
    b.frame = 30;
    b.x = 40.0f * i;
    b.rotation = 90;
    part.keys = {a, b};
    parts.push_back(part);
  }
  tools::MrwPart call;
  call.tag = "call";
  tools::MrwKey key;
  key.nested(1, 1, 0, false, false);
  call.keys = {key};
  parts.push_back(call);
  tools::MrwSet outer;
  outer.name = "bench";
  outer.sequences.push_back({1, 0, 0, {{0, 0}, {0, 1, 0, 0}, {60, 2, 0, 0}}});
  outer.parts = parts;
  bank.add(outer);
  tools::MrwSet inner;
  inner.name = "inner";
  inner.sequences.push_back({1, 0, 0, {{0, 0}, {20, 2, 0, 0}}});
  tools::MrwPart leaf = parts[1];
  leaf.sibling = -1;
  leaf.child = -1;
  inner.parts = {leaf};
  bank.add(inner);
  return tools::writeMrw(bank);
}

struct Scene {
  Scene() {
    Dovk::Core::initialize();
    Dovk::File::initialize(nullptr);
    Dovk::Gra::CGraOnceHeap::create(32, 32);
    CGraAnmInitParam param;
    param.playerCount = kPlayers;
    initialize(&param);
    const tools::Bytes file = benchBank();
    {
      std::ofstream out("animbench.mrw", std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }
    if (!CGraAnmMgr::s_singleton->load(1, "animbench.mrw", true)) std::abort();
    std::remove("animbench.mrw");
    setActive(kPlayers);
  }
  // Releases players or takes more until `count` are active.
  void setActive(int count) {
    players.resize(static_cast<std::size_t>(std::min(count, static_cast<int>(players.size()))));
    for (int i = static_cast<int>(players.size()); i < count; ++i) {
      players.emplace_back();
      CGraAnmMgr::s_singleton->getPlayer(players.back(), 1, "bench");
      players.back()->setAnime(1);
      players.back()->setFrame(static_cast<std::uint32_t>(i % 60));
      players.back()->posX_ = static_cast<float>(i);
    }
  }
  ~Scene() {
    players.clear();
    terminate();
    Dovk::Gra::CGraOnceHeap::release();
    Dovk::File::terminate();
    Dovk::Core::terminate();
  }
  std::vector<CGraAnmPlayerRef> players;
};

Scene& scene() {
  static Scene instance;
  return instance;
}

void BM_CalcPhases(benchmark::State& state) {
  scene();  // start-up is not measured
  const int workers = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Dovk::Gra::CGraOnceHeap::s_singleton->flip(true);
    CGraAnmMgr::s_singleton->runPhase(0, workers);
    CGraAnmMgr::s_singleton->runPhase(1, workers);
  }
  state.SetItemsProcessed(state.iterations() * kPlayers);
  state.counters["workers"] = workers;
}
BENCHMARK(BM_CalcPhases)->Arg(1)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime();

double framePhases(int workers) {
  Dovk::Gra::CGraOnceHeap::s_singleton->flip(true);
  const auto start = std::chrono::steady_clock::now();
  CGraAnmMgr::s_singleton->runPhase(0, workers);
  CGraAnmMgr::s_singleton->runPhase(1, workers);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Per iteration a run of frames on 1 worker and one on 3, so both meet the same machine load. The
// first frames of each run are not counted: they move the players' data into the caches of the
// processors that run them, which a game pays once, not every frame.
constexpr int kRunFrames = 8;
constexpr int kSettleFrames = 2;

double runOf(int workers, std::uint64_t& allocations) {
  double seconds = 0.0;
  for (int frame = 0; frame < kRunFrames; ++frame) {
    const std::uint64_t before = g_allocations.load();
    const double spent = framePhases(workers);
    if (frame < kSettleFrames) continue;
    allocations += g_allocations.load() - before;
    seconds += spent;
  }
  return seconds;
}

void BM_ThreeWorkersAgainstOne(benchmark::State& state) {
  scene();
  std::uint64_t allocations = 0;
  runOf(3, allocations);  // every player has met its layers
  allocations = 0;
  double one = 0.0;
  double three = 0.0;
  for (auto _ : state) {
    one += runOf(1, allocations);
    const double seconds = runOf(3, allocations);
    three += seconds;
    state.SetIterationTime(seconds);
  }
  const auto frames = static_cast<double>(state.iterations() * (kRunFrames - kSettleFrames));
  state.counters["one_worker_us"] = one / frames * 1e6;
  state.counters["three_workers_us"] = three / frames * 1e6;
  state.counters["speedup"] = one / three;
  state.counters["allocations_per_frame"] = static_cast<double>(allocations) / (2.0 * frames);
}
BENCHMARK(BM_ThreeWorkersAgainstOne)->Iterations(40)->Repetitions(5)->Unit(benchmark::kMicrosecond)->UseManualTime();

// Where a phase of a few players is best run: on the calling thread alone, or shared by the three
// workers (which costs their wake-ups). The game runs a phase of fewer than kCallingThreadPlayers
// players on the calling thread; the pair at each count shows where the workers start to win.
void phasesOf(benchmark::State& state, int workers) {
  const int count = static_cast<int>(state.range(0));
  scene().setActive(count);
  for (auto _ : state) framePhases(workers);
  scene().setActive(kPlayers);
  state.SetItemsProcessed(state.iterations() * count);
}
void BM_PhaseOnCallingThread(benchmark::State& state) { phasesOf(state, 0); }
void BM_PhaseOnWorkers(benchmark::State& state) { phasesOf(state, 3); }
BENCHMARK(BM_PhaseOnCallingThread)->RangeMultiplier(2)->Range(16, 1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_PhaseOnWorkers)->RangeMultiplier(2)->Range(16, 1024)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
