// The Lua library as the build compiles it charges its collector's work to the running thread's
// meter: the objects, slots and values it goes through as it marks (tables, closures, stacks, the
// entries of weak tables it clears) and the objects it looks at as it sweeps, freed or kept.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/lua/LuaWork.h"

namespace {

using platform::eLuaWork;

// The amounts of marking and sweeping the meter was told.
struct stcCollectorWork {
  std::uint64_t marked = 0;
  std::uint64_t swept = 0;
};

stcCollectorWork collectorToldSoFar() {
  return {platform::luaWorkTold(eLuaWork::kCollectorMarked), platform::luaWorkTold(eLuaWork::kCollectorSwept)};
}

lua_State* newBaseState() {
  lua_State* L = luaL_newstate();
  luaL_requiref(L, "_G", luaopen_base, 1);
  lua_pop(L, 1);
  return L;
}

// Runs chunk in L with the collector stopped after a full collection (so that it rests between two
// cycles while the chunk runs), and gives what the meter is told by one full collection after it.
stcCollectorWork toldByCollection(lua_State* L, const std::string& chunk) {
  EXPECT_EQ(luaL_dostring(L, "collectgarbage() collectgarbage('stop')"), LUA_OK);
  EXPECT_EQ(luaL_dostring(L, chunk.c_str()), LUA_OK) << lua_tostring(L, -1);
  const stcCollectorWork before = collectorToldSoFar();
  lua_gc(L, LUA_GCCOLLECT, 0);
  const stcCollectorWork after = collectorToldSoFar();
  return {after.marked - before.marked, after.swept - before.swept};
}

// A full collection is told each object it marks with its slots (a table's array and hash slots, a
// closure's upvalues) and each object it sweeps, kept or freed: set beside the same state with 1,000
// objects fewer, each case differs by exactly those.
TEST(LuaCollector, ACollectionTellsTheObjectsAndSlotsItMarksAndTheObjectsItSweeps) {
  struct Case {
    const char* what;
    const char* chunk;  // %d is the count of objects: 2,000, or 1,000 for the state to set it beside
    std::uint64_t marked, swept;
  };
  const Case cases[] = {
      // Each table marked, traversed (itself and its one empty hash slot), and kept; the list's 1,024
      // array slots more gone through.
      {"tables held", "held = {} for i = 1, %d do held[i] = {} end", 1000 * 3 + 1024, 1000},
      // Two array slots more in each.
      {"tables of two values held", "held = {} for i = 1, %d do held[i] = {i, i} end", 1000 * 5 + 1024, 1000},
      // Each closure marked and traversed with its upvalue, which is marked too; both kept.
      {"closures held", "held = {} for i = 1, %d do held[i] = function() return i end end", 1000 * 4 + 1024, 2 * 1000},
      // Dropped before the collection: nothing to mark, each freed by the sweep.
      {"tables dropped", "local dropped = {} for i = 1, %d do dropped[i] = {} end", 0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    stcCollectorWork told[2];
    for (int more : {0, 1}) {
      lua_State* L = newBaseState();
      char chunk[256];
      std::snprintf(chunk, sizeof chunk, c.chunk, 1000 + 1000 * more);
      told[more] = toldByCollection(L, chunk);
      lua_close(L);
    }
    EXPECT_EQ(told[1].marked - told[0].marked, c.marked);
    EXPECT_EQ(told[1].swept - told[0].swept, c.swept);
  }
}

}  // namespace
