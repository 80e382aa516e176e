// The Lua library as the build compiles it charges its collector's work to the running thread's
// meter: the objects, slots and values it goes through as it marks (tables, closures, stacks, the
// entries of weak tables it clears) and the objects it looks at as it sweeps, freed or kept. Its
// passes over weak-keyed tables are bounded: a chain of keys, each the value of the one before, costs
// a few traversals of its table instead of one for each link, and weak tables keep their meaning.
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

// A number the chunk left in a global.
double globalNumber(lua_State* L, const char* name) {
  lua_getglobal(L, name);
  const double value = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return value;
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

// Keys in a shuffled order: the i-th link of a chain falls anywhere in a table's slots, as keys made
// by a script do.
const char* const kShuffledKeys =
    "local seed = 7\n"
    "local function shuffled(n)\n"
    "  local keys = {} for i = 1, n do keys[i] = {} end\n"
    "  for i = n, 2, -1 do seed = seed * 16807 % 2147483647 local j = seed % i + 1 keys[i], keys[j] = keys[j], "
    "keys[i] end\n"
    "  return keys\n"
    "end\n"
    "weak = {__mode = 'k'}\n"
    "function count(t) local n = 0 for _ in next, t do n = n + 1 end return n end\n";

// A weak-keyed table of 80,000 keys, each key's value the next key, the first held: every pass over the
// table marks a few links, so that converging pass by pass would go through its 131,072 slots some
// 40,000 times. The collection goes through them a bounded number of times instead, and keeps the
// whole chain.
TEST(LuaCollector, AChainOfWeakKeysIsMarkedInABoundedNumberOfPasses) {
  lua_State* L = newBaseState();
  const stcCollectorWork told =
      toldByCollection(L, std::string(kShuffledKeys) +
                              "local keys = shuffled(80000)\n"
                              "chain = setmetatable({}, weak)\n"
                              "for i = 1, 79999 do chain[keys[i]] = keys[i + 1] end chain[keys[80000]] = true\n"
                              "first = keys[1]\n");
  EXPECT_GE(told.marked, 80000u);
  EXPECT_LT(told.marked, 40u * 80000u);
  ASSERT_EQ(luaL_dostring(L, "kept = count(chain)"), LUA_OK);
  EXPECT_EQ(globalNumber(L, "kept"), 80000);
  lua_close(L);
}

// Weak tables keep their meaning: an entry goes once its key or value is unreachable but through weak
// entries, and stays while it is reachable. A chain shorter than the bound of passes converges
// exactly, whatever else its table holds; a longer one can only keep its table's entries until its
// first key is let go. Each collection goes through every slot of the weak tables.
TEST(LuaCollector, WeakTablesKeepWhatIsReachableAndLoseTheRest) {
  struct Case {
    const char* what;
    const char* build;       // run, then a collection
    const char* afterwards;  // run after that collection, then one more (empty: none)
    double kept;             // entries of the global table t after the collections
    std::uint64_t entries;   // the entries the build made in t
  };
  const Case cases[] = {
      // A cache keyed by objects, its values tables of their own; every other key let go.
      {"a cache losing half its keys",
       "local keys = shuffled(1000) t = setmetatable({}, weak) for i = 1, 1000 do t[keys[i]] = {i} end "
       "held = {} for i = 1, 500 do held[i] = keys[2 * i] end",
       "", 500, 1000},
      {"a cache whose values are its keys",
       "local keys = shuffled(1000) t = setmetatable({}, weak) "
       "for i = 1, 1000 do t[keys[i]] = keys[i] end held = {} for i = 1, 250 do held[i] = keys[i] end",
       "", 250, 1000},
      // Six links from a held key, beside 100 entries of keys let go whose values are the chain's keys.
      {"a short chain beside dropped keys",
       "local keys = shuffled(7) t = setmetatable({}, weak) for i = 1, 6 do t[keys[i]] = keys[i + 1] end "
       "for i = 1, 100 do t[{}] = keys[i % 7 + 1] end first = keys[1]",
       "", 6, 106},
      // A chain longer than the bound, its first key let go: nothing of it is reachable.
      {"a long chain let go",
       "local keys = shuffled(2000) t = setmetatable({}, weak) "
       "for i = 1, 1999 do t[keys[i]] = keys[i + 1] end",
       "", 0, 1999},
      // A long chain held through a collection, then let go: gone at the next one.
      {"a long chain held, then let go",
       "local keys = shuffled(2000) t = setmetatable({}, weak) for i = 1, 1999 do t[keys[i]] = keys[i + 1] end "
       "first = keys[1]",
       "first = nil", 0, 1999},
      // Weak values: the values let go go.
      {"weak values",
       "t = setmetatable({}, {__mode = 'v'}) held = {} "
       "for i = 1, 1000 do t[i] = {} t[i + 0.5] = {} if i % 4 == 0 then held[i] = t[i] end end",
       "", 250, 2000},
  };
  lua_State* bare = newBaseState();
  const stcCollectorWork untouched = toldByCollection(bare, kShuffledKeys);
  lua_close(bare);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lua_State* L = newBaseState();
    const stcCollectorWork told = toldByCollection(L, std::string(kShuffledKeys) + c.build);
    EXPECT_GE(told.marked - untouched.marked, c.entries);
    if (c.afterwards[0] != '\0') {
      EXPECT_EQ(luaL_dostring(L, c.afterwards), LUA_OK);
      lua_gc(L, LUA_GCCOLLECT, 0);
    }
    ASSERT_EQ(luaL_dostring(L, "kept = count(t)"), LUA_OK);
    EXPECT_EQ(globalNumber(L, "kept"), c.kept);
    lua_close(L);
  }
}

}  // namespace
