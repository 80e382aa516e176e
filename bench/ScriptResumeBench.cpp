// What the engine adds to resuming an event script: an update of a running script (clsScript::update,
// what the demo controller calls each frame: one work budget for the update, the main coroutine
// resumed under the script's bounds with the instruction hook armed and the bounded allocator,
// the bounds checked afterwards) against the reference, bare lua_resume of a coroutine in a
// plain state (luaL_newstate with the base library): the floor any host of Lua pays to resume a
// coroutine, and what a host without bounds would call. Both coroutines run the same code: Main
// loops, doing the work of the benchmark's argument (that many iterations of an addition loop; 0
// is the resume alone) and yielding through a C function once per resume, as event scripts
// Yield each frame.
//
// Each iteration runs a batch of updates of the engine's script and the same count of bare
// resumes, so both meet the same machine load; which of the two runs first alternates from one
// iteration to the next, so neither always finds the caches as the other left them. Counters: nanoseconds per resume of
// each side
// ("engine_ns", "bare_ns") and their ratio ("x_bare"). Main thread only, so wall time is its
// processor time.
#include <benchmark/benchmark.h>

#include <fstream>
#include <lua.hpp>
#include <string>

#include "bench/BenchClock.h"
#include "bench/ScriptFolder.h"
#include "game/script/Script.h"
#include "platform/SanitizerDefaults.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using namespace Tavrin;

constexpr int kResumesPerBatch = 200;

// The coroutine's code: Main resumed once per frame, `work` additions per resume.
std::string resumedCode(int work) {
  return "function Main()\n  local x = 0\n  while true do\n    for i = 1, " + std::to_string(work) +
         " do x = x + i end\n    Yield()\n  end\nend\n";
}

int bareYield(lua_State* L) {
  lua_settop(L, 0);
  return lua_yield(L, 0);
}

// The reference: a plain state with the base library and Yield, Main started as a coroutine.
class clsBareCoroutine {
 public:
  explicit clsBareCoroutine(const std::string& code) : state_(luaL_newstate()) {
    luaL_requiref(state_, "_G", luaopen_base, 1);
    lua_pop(state_, 1);
    lua_register(state_, "Yield", bareYield);
    ok_ = luaL_loadstring(state_, code.c_str()) == LUA_OK && lua_pcall(state_, 0, 0, 0) == LUA_OK;
    thread_ = lua_newthread(state_);
    lua_getglobal(thread_, "Main");
  }
  ~clsBareCoroutine() { lua_close(state_); }
  clsBareCoroutine(const clsBareCoroutine&) = delete;
  clsBareCoroutine& operator=(const clsBareCoroutine&) = delete;

  // False once the coroutine ended or failed.
  bool resume() { return ok_ && lua_resume(thread_, nullptr, 0) == LUA_YIELD; }

 private:
  lua_State* state_;
  lua_State* thread_ = nullptr;  // kept alive by the main state's stack
  bool ok_ = false;
};

void BM_ScriptResumeAgainstBareResume(benchmark::State& state) {
  static const bench::SScriptFolder folder;
  const int work = static_cast<int>(state.range(0));
  const std::string code = resumedCode(work);
  const std::string path = "data/script/resume" + std::to_string(work) + ".lua";
  std::ofstream(path) << code;
  clsScript script;
  if (!script.load(path)) {
    state.SkipWithError("the script did not load");
    return;
  }
  script.setup(stcDemoRequest{}, nullptr);
  script.start();
  clsBareCoroutine bare(code);
  // Both coroutines started and their first calls made before the measured loop.
  if (script.update() || !bare.resume()) {
    state.SkipWithError("a coroutine ended");
    return;
  }
  double engineSeconds = 0;
  double bareSeconds = 0;
  bool engineFirst = true;
  for (auto _ : state) {
    // Whichever side runs second finds the caches as the first left them: the order alternates.
    double engine = 0;
    bool ended = false, yielded = true;
    const auto runEngine = [&] {
      const double start = bench::wallSeconds();
      for (int k = 0; k < kResumesPerBatch; ++k) ended |= script.update();
      engine = bench::wallSeconds() - start;
    };
    const auto runBare = [&] {
      const double start = bench::wallSeconds();
      for (int k = 0; k < kResumesPerBatch; ++k) yielded &= bare.resume();
      bareSeconds += bench::wallSeconds() - start;
    };
    if (engineFirst) {
      runEngine();
      runBare();
    } else {
      runBare();
      runEngine();
    }
    engineFirst = !engineFirst;
    if (ended || !yielded) {
      state.SkipWithError("a coroutine ended");
      break;
    }
    engineSeconds += engine;
    state.SetIterationTime(engine);
  }
  script.stop();
  const auto resumes = static_cast<double>(state.iterations()) * kResumesPerBatch;
  state.SetLabel("reference: bare lua_resume");
  state.counters["engine_ns"] = engineSeconds / resumes * 1e9;
  state.counters["bare_ns"] = bareSeconds / resumes * 1e9;
  state.counters["x_bare"] = engineSeconds / bareSeconds;
  state.SetItemsProcessed(state.iterations() * kResumesPerBatch);
}
BENCHMARK(BM_ScriptResumeAgainstBareResume)
    ->Arg(0)
    ->Arg(100)
    ->Arg(10000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
