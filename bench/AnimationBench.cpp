// The animation component's worker phases (calc and calcEnd) for 1024 players of a six-layer
// animation with interpolated keys, a nested call and hit areas, on 1 worker and on 3.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <vector>

#include "platform/SanitizerDefaults.h"
#include "source/Core/Core.h"
#include "source/File/FileModule.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "tools/lib/MirrowWriter.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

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
    for (int i = 0; i < kPlayers; ++i) {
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

}  // namespace
