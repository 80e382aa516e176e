// The animation component's worker phases (calc and calcEnd) for 1024 players of a six-layer
// animation with interpolated keys, a nested call and hit areas. Its sets declare their layer
// counts as written banks do, so each player takes arrays of that size.
//
// The reference is the calling thread running the phases alone (runPhase with 0 workers): what the
// game would do without the workers, and what the workers must beat to be worth their threads.
// BM_WorkersAgainstCallingThread runs a run of frames on the calling thread alone and one on the
// three workers in turn, so both meet the same machine load, the frames back to back (argument 0)
// or spaced as the game's, 1/60 s from one frame's start to the next (argument 16667), and counts every frame (the
// first frames of a run, which move the players' data into the caches of the processors that run them, included: each
// switch pays that, on both sides). It prints wall time and the whole process's processor time per frame of each side
// ("calling_thread_us", "calling_thread_cpu_us", "workers_us", "workers_cpu_us"), "speedup" (the calling thread's wall
// time over the workers') and "cpu_x_calling_thread" (the workers' processor time over the calling thread's: what the
// wake-ups, the waits and the looking for the next phase cost), and "allocations_per_frame", the
// heap allocations made during the phases.
// BM_PhaseOnCallingThread and BM_PhaseOnWorkers time a frame's two phases on the calling thread
// alone and on the three workers (16 to 1024 players): where the game stops running phases on the
// calling thread. Every benchmark here prints the process's processor time as its CPU column.
// Three workers need three free processors to show their best: on a busy machine run it with a
// real-time priority, e.g. `chrt -f 10 taskset -c 4-7 bench_AnimationBench`.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <new>
#include <thread>
#include <vector>

#include "bench/BenchClock.h"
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

// Every benchmark below reports wall time as its time and the whole process's processor time as
// its CPU time: the workers' share of a phase, and their looking for the next, show there.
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
BENCHMARK(BM_CalcPhases)->Arg(0)->Arg(3)->Unit(benchmark::kMicrosecond)->UseRealTime()->MeasureProcessCPUTime();

// What a run of frames cost: wall time of the phases, the process's processor time, the heap
// allocations made meanwhile.
struct SRunCost {
  double wall = 0;
  double cpu = 0;
  std::uint64_t allocations = 0;
  std::uint64_t frames = 0;
};

// Long runs: the switch from one side to the other moves the players' data between the
// processors' caches, which a game pays only when its players change. Every frame counts, the
// first ones after a switch too, so a run of half a second of frames keeps that cost small.
constexpr int kRunFrames = 30;
// A worker that finished its share looks for the next phase for up to a millisecond before it
// sleeps. The run's processor time is read once that is over, so that the looking after its last
// frame counts with the run that caused it, not with the next one.
constexpr std::chrono::milliseconds kAfterRun{3};

// With spacing, each frame starts that long after the one before (the game's frames are 1/60 s
// apart), the calling thread sleeping in between as the game's frame loop does.
void runOf(int workers, SRunCost& cost, std::chrono::microseconds spacing = {}) {
  const double cpuStart = bench::processCpuSeconds();
  const std::uint64_t allocationsBefore = g_allocations.load();
  auto next = std::chrono::steady_clock::now();
  for (int frame = 0; frame < kRunFrames; ++frame) {
    if (spacing.count() > 0) {
      std::this_thread::sleep_until(next);
      next += spacing;
    }
    Dovk::Gra::CGraOnceHeap::s_singleton->flip(true);
    const double start = bench::wallSeconds();
    CGraAnmMgr::s_singleton->runPhase(0, workers);
    CGraAnmMgr::s_singleton->runPhase(1, workers);
    cost.wall += bench::wallSeconds() - start;
  }
  cost.allocations += g_allocations.load() - allocationsBefore;
  // Both sides wait alike, so anything else the process runs meanwhile is charged to both.
  std::this_thread::sleep_for(kAfterRun);
  cost.cpu += bench::processCpuSeconds() - cpuStart;
  cost.frames += kRunFrames;
}

// The argument is the time from one frame's start to the next one's in microseconds: 0 runs the
// frames back to back, which favours workers that look for the next phase before they sleep (it
// comes while they look); 16667 spaces them as the game's frames are, so each worker sleeps after
// every frame and its wake-up and its looking show in the processor time.
void BM_WorkersAgainstCallingThread(benchmark::State& state) {
  scene();
  const std::chrono::microseconds spacing{state.range(0)};
  SRunCost unused;
  runOf(3, unused);  // every player has met its layers before the measured loop
  SRunCost calling;
  SRunCost workers;
  for (auto _ : state) {
    runOf(0, calling, spacing);
    const double before = workers.wall;
    runOf(3, workers, spacing);
    state.SetIterationTime(workers.wall - before);
  }
  const auto perFrame = [](double seconds, const SRunCost& cost) {
    return seconds / static_cast<double>(cost.frames) * 1e6;
  };
  state.SetLabel("reference: the calling thread alone (0 workers)");
  state.counters["calling_thread_us"] = perFrame(calling.wall, calling);
  state.counters["calling_thread_cpu_us"] = perFrame(calling.cpu, calling);
  state.counters["workers_us"] = perFrame(workers.wall, workers);
  state.counters["workers_cpu_us"] = perFrame(workers.cpu, workers);
  state.counters["speedup"] = calling.wall / workers.wall;
  state.counters["cpu_x_calling_thread"] = workers.cpu / calling.cpu;
  state.counters["allocations_per_frame"] = static_cast<double>(calling.allocations + workers.allocations) /
                                            static_cast<double>(calling.frames + workers.frames);
}
BENCHMARK(BM_WorkersAgainstCallingThread)
    ->Arg(0)
    ->Arg(16667)
    ->Iterations(20)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

// Where a phase of a few players is best run: on the calling thread alone, or shared by the three
// workers (which costs their wake-ups). The game runs a phase of fewer than kCallingThreadPlayers
// players on the calling thread; the pair at each count shows where the workers start to win, in
// wall time and in the process's processor time.
void phasesOf(benchmark::State& state, int workers) {
  const int count = static_cast<int>(state.range(0));
  scene().setActive(count);
  for (auto _ : state) {
    Dovk::Gra::CGraOnceHeap::s_singleton->flip(true);
    CGraAnmMgr::s_singleton->runPhase(0, workers);
    CGraAnmMgr::s_singleton->runPhase(1, workers);
  }
  scene().setActive(kPlayers);
  state.SetItemsProcessed(state.iterations() * count);
}
void BM_PhaseOnCallingThread(benchmark::State& state) { phasesOf(state, 0); }
void BM_PhaseOnWorkers(benchmark::State& state) { phasesOf(state, 3); }
BENCHMARK(BM_PhaseOnCallingThread)
    ->RangeMultiplier(2)
    ->Range(16, 1024)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK(BM_PhaseOnWorkers)
    ->RangeMultiplier(2)
    ->Range(16, 1024)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace
