// What the Lua collector's work costs for each amount it charges (platform/lua/LuaMeter.h: objects,
// slots and values gone through as it marks, objects looked at as it sweeps), against the reference:
// plain instructions of the virtual machine (an addition loop, two instructions an addition) in the
// same run. Each iteration is one full collection of a plain state (luaL_newstate with the base
// library) that holds one shape of heap, built untimed with the collector stopped; the amounts come
// from the meter. Counters: the amounts of a collection ("marked", "swept"), its nanoseconds per
// amount of both ("ns_per_amount"), the units the rates charge for it in instructions' worth
// ("units") and its time against that many plain instructions ("ratio"): near 1 or below, the rates
// cover the time the collector takes, so that the work bound of an update bounds its collections too.
// The heaps whose objects are dropped are swept, the others mostly marked: the two kinds' times per
// amount are told apart by the shapes (see the rates in LuaMeter.h). Two shapes stay above 1 at the
// rates: tables reached in a shuffled order (a miss of the caches for each) and many strings dropped
// (swept through the string table's buckets, in no order of memory).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <lua.hpp>
#include <string>

#include "platform/SanitizerDefaults.h"
#include "platform/lua/LuaWork.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using Clock = std::chrono::steady_clock;
using platform::eLuaWork;

lua_State* newBaseState() {
  lua_State* L = luaL_newstate();
  luaL_requiref(L, "_G", luaopen_base, 1);
  lua_pop(L, 1);
  return L;
}

// Nanoseconds of one plain instruction: ten million additions to a local, two instructions each.
double referenceNanoseconds() {
  static const double nanoseconds = [] {
    lua_State* L = newBaseState();
    luaL_loadstring(L, "local x = 0 for i = 1, 10000000 do x = x + 1 end");
    const auto start = Clock::now();
    lua_pcall(L, 0, 0, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    lua_close(L);
    return seconds * 1e9 / 20e6;
  }();
  return nanoseconds;
}

// Keys in a shuffled order (a Park-Miller sequence): what a chain or a list made of them goes
// through falls anywhere in memory and in a table's slots.
const char* const kShuffled =
    "local seed = 7\n"
    "function shuffled(n)\n"
    "  local keys = {} for i = 1, n do keys[i] = {} end\n"
    "  for i = n, 2, -1 do seed = seed * 16807 % 2147483647 local j = seed % i + 1 "
    "keys[i], keys[j] = keys[j], keys[i] end\n"
    "  return keys\n"
    "end\n";

// Full collections of a state that build made; with dropped, build runs again before each (its
// objects are dropped, and each collection frees them).
void collect(benchmark::State& state, const std::string& build, bool dropped) {
  lua_State* L = nullptr;
  double seconds = 0;
  double marked = 0;
  double swept = 0;
  double ticks = 0;
  for (auto _ : state) {
    if (L == nullptr || dropped) {
      if (L != nullptr) lua_close(L);
      L = newBaseState();
      const std::string chunk = std::string(kShuffled) + "collectgarbage() collectgarbage('stop')\n" + build;
      if (luaL_dostring(L, chunk.c_str()) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        break;
      }
    }
    std::uint64_t told[platform::kLuaWorkKinds];
    for (std::size_t kind = 0; kind < platform::kLuaWorkKinds; ++kind) {
      told[kind] = platform::luaWorkTold(static_cast<eLuaWork>(kind));
    }
    const auto start = Clock::now();
    lua_gc(L, LUA_GCCOLLECT, 0);
    const double spent = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(spent);
    seconds += spent;
    for (std::size_t kind = 0; kind < platform::kLuaWorkKinds; ++kind) {
      ticks +=
          static_cast<double>(platform::luaWorkTold(static_cast<eLuaWork>(kind)) - told[kind]) * dovkLuaWorkRates[kind];
    }
    marked += static_cast<double>(platform::luaWorkTold(eLuaWork::kCollectorMarked) - told[DOVK_LUA_GC_MARKED]);
    swept += static_cast<double>(platform::luaWorkTold(eLuaWork::kCollectorSwept) - told[DOVK_LUA_GC_SWEPT]);
  }
  if (L != nullptr) lua_close(L);
  const double runs = static_cast<double>(state.iterations());
  const double units = ticks / platform::kLuaTicksPerUnit;
  state.counters["marked"] = marked / runs;
  state.counters["swept"] = swept / runs;
  state.counters["ns_per_amount"] = seconds * 1e9 / (marked + swept);
  state.counters["units"] = units / runs;
  state.counters["reference_ns_per_unit"] = referenceNanoseconds();
  state.counters["ratio"] = seconds * 1e9 / units / referenceNanoseconds();
}

// The heaps, each built once for all its collections, or (dropped) again before each.
struct stcHeap {
  const char* name;
  const char* build;
  bool dropped;
};
const stcHeap kHeaps[] = {
    // Marked: small tables, each an object and a slot, in the order they were made and shuffled.
    {"BM_TablesHeld", "held = {} for i = 1, 400000 do held[i] = {} end", false},
    {"BM_TablesHeldShuffled", "held = shuffled(400000)", false},
    // Marked: tables of four numbers in their array part, and of two string keys in their hash part.
    {"BM_ArraysHeld", "held = {} for i = 1, 200000 do held[i] = {i, i, i, i} end", false},
    {"BM_RecordsHeld", "held = {} for i = 1, 200000 do held[i] = {x = i, y = i} end", false},
    // Marked: strings of their own, each an object; closures with an upvalue each.
    {"BM_StringsHeld", "held = {} for i = 1, 400000 do held[i] = 'line ' .. i end", false},
    {"BM_ClosuresHeld", "held = {} for i = 1, 200000 do held[i] = function() return i end end", false},
    // Marked: a weak-keyed table whose entries chain its keys in a shuffled order, gone through pass
    // by pass up to the bound and then as a strong table.
    {"BM_WeakChain",
     "local keys = shuffled(100000) chain = setmetatable({}, {__mode = 'k'}) "
     "for i = 1, 99999 do chain[keys[i]] = keys[i + 1] end first = keys[1]",
     false},
    // Swept: small tables, strings and closures dropped, each freed.
    {"BM_TablesDropped", "local dropped = {} for i = 1, 400000 do dropped[i] = {} end", true},
    {"BM_StringsDropped", "local dropped = {} for i = 1, 400000 do dropped[i] = 'line ' .. i end", true},
    {"BM_ClosuresDropped", "local dropped = {} for i = 1, 200000 do dropped[i] = function() return i end end", true},
};

const bool kRegistered = [] {
  for (const stcHeap& heap : kHeaps) {
    benchmark::RegisterBenchmark(heap.name,
                                 [heap](benchmark::State& state) { collect(state, heap.build, heap.dropped); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
