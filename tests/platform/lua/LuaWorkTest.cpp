// The Lua library as the build compiles it charges the work of its instructions to the running
// thread's meter, by kind: the bytes they go through on strings (comparisons up to the first byte that
// differs, within a factor of two, equal texts whole, keys hashed by their length, numerals converted
// by their length; texts only held cost nothing), the strings they make, the slots of tables and of
// the string table they make, the lookups of a table's length search, the numbers they write as text.
// And every state hashes its strings alike.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/lua/LuaWork.h"

namespace {

using platform::eLuaWork;

// The amounts the meter was told for each kind of work.
struct stcToldWork {
  std::array<std::uint64_t, platform::kLuaWorkKinds> amount{};
  std::uint64_t of(eLuaWork kind) const { return amount[static_cast<std::size_t>(kind)]; }
};

stcToldWork toldSoFar() {
  stcToldWork told;
  for (std::size_t kind = 0; kind < platform::kLuaWorkKinds; ++kind) {
    told.amount[kind] = platform::luaWorkTold(static_cast<eLuaWork>(kind));
  }
  return told;
}

// Runs chunk in L (compiled first, untold), then closes L; what the meter was told while it ran.
stcToldWork runTelling(lua_State* L, const char* chunk) {
  EXPECT_EQ(luaL_loadstring(L, chunk), LUA_OK);
  const stcToldWork before = toldSoFar();
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
  stcToldWork told = toldSoFar();
  lua_close(L);
  for (std::size_t kind = 0; kind < platform::kLuaWorkKinds; ++kind) told.amount[kind] -= before.amount[kind];
  return told;
}

// What the sink is told while chunk runs in a state holding the globals a, b (1,000 bytes that
// differ in their last), c (a distinct copy of a), d (a differing from its first), n (a numeral
// of 500 digits) and m (a digit and 500 spaces).
stcToldWork toldFor(const char* chunk) {
  lua_State* L = luaL_newstate();
  const std::string a(1000, 'x');
  const std::string globals[][2] = {{"a", a},
                                    {"b", a.substr(0, 999) + "y"},
                                    {"c", a},
                                    {"d", "y" + a.substr(1)},
                                    {"n", std::string(500, '7')},
                                    {"m", "7" + std::string(500, ' ')}};
  for (const auto& global : globals) {
    lua_pushlstring(L, global[1].data(), global[1].size());
    lua_setglobal(L, global[0].c_str());
  }
  return runTelling(L, chunk);
}

TEST(LuaWork, TheLibraryTellsTheBytesItsInstructionsGoThroughOnStrings) {
  struct Case {
    const char* chunk;
    eLuaWork kind;
    std::uint64_t least, most;
  };
  const Case cases[] = {
      {"local r = a < b", eLuaWork::kBytesCompared, 1000, 2 * 1000},
      {"local r = a <= c", eLuaWork::kBytesCompared, 2 * 1001, 2 * 1001},  // equal: compared and measured whole
      {"local r = a < d", eLuaWork::kBytesCompared, 1, 16},
      {"local r = a == c", eLuaWork::kBytesCompared, 1000, 1000},
      {"local r = a == b", eLuaWork::kBytesCompared, 1000, 1000},
      {"local r = a == d", eLuaWork::kBytesCompared, 1, 16},
      // Each key hashed whole the first time it is a key, then the two compared.
      {"local t = {[a] = 1} local r = t[c]", eLuaWork::kBytesHashed, 2 * 1000, 2 * 1000},
      {"local t = {[a] = 1} local r = t[c]", eLuaWork::kBytesCompared, 1000, 1000},
      // The numeral is searched twice for letters that make it no decimal numeral, then converted
      // (the spaces after it too).
      {"local r = n + 0", eLuaWork::kBytesCompared, 2 * 501, 2 * 501},
      {"local r = n + 0", eLuaWork::kBytesConverted, 501, 501},
      {"local r = m + 0", eLuaWork::kBytesConverted, 502, 502},
      {"local r = #a + #b + #n local s = a local t = {a, b, c, d}", eLuaWork::kBytesCompared, 0, 0},
      {"local r = #a + #b + #n local s = a local t = {a, b, c, d}", eLuaWork::kBytesHashed, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk);
    const stcToldWork told = toldFor(c.chunk);
    EXPECT_GE(told.of(c.kind), c.least);
    EXPECT_LE(told.of(c.kind), c.most);
  }
}

// What the meter is told while chunk runs; prelude runs before, untold.
stcToldWork workFor(const char* prelude, const char* chunk) {
  lua_State* L = luaL_newstate();
  luaL_requiref(L, "_G", luaopen_base, 1);
  lua_pop(L, 1);
  EXPECT_EQ(luaL_dostring(L, prelude), LUA_OK) << lua_tostring(L, -1);
  return runTelling(L, chunk);
}

TEST(LuaWork, TheLibraryTellsTheStringsTablesAndNumbersItsInstructionsMake) {
  struct Case {
    const char* what;
    const char* prelude;
    const char* chunk;
    eLuaWork kind;
    std::uint64_t leastAmount, mostAmount;
  };
  // A table of 64 slots in its array part, all in use, and keys past it at each doubling up to past
  // the largest int: its length is searched by looking up every key from the first.
  const char* border =
      "t = {} local j = 65 while j < 2^31 do t[j] = true j = j * 2 end for i = 1, 64 do t[i] = true end";
  const Case cases[] = {
      // Each join copies its pieces into a buffer, then makes one string of its bytes (the pieces are
      // made when the chunk is loaded).
      {"three joins", "a, b = 'abc', 'defgh'", "local s = a .. b local t = b .. a local u = a .. a",
       eLuaWork::kBytesCopied, 2 * (8 + 8 + 6), 2 * (8 + 8 + 6)},
      {"a number written and joined", "", "local s = 'n' .. 2.5", eLuaWork::kNumberTexts, 1, 1},
      {"two powers", "x = 3", "local y = x ^ 2 local z = 2 ^ x", eLuaWork::kLibraryCalls, 2, 2},
      // 100 keys in the hash part: it grows by doubling, each time into new slots.
      // Its slots are made anew at each doubling and the entries inserted into them again.
      {"a hash part grown to 128 slots", "", "local t = {} for i = 1, 100 do t[i + 0.5] = i end", eLuaWork::kSlotsMade,
       1 + 2 + 4 + 8 + 16 + 32 + 64 + 128 + (1 + 2 + 4 + 8 + 16 + 32 + 64),
       1 + 2 + 4 + 8 + 16 + 32 + 64 + 128 + (1 + 2 + 4 + 8 + 16 + 32 + 64)},
      // Its new slots are cleared at each doubling (the old ones are the allocator's to move).
      {"an array part grown to 128 slots", "", "local t = {} for i = 1, 100 do t[i] = i end", eLuaWork::kSlotsMade, 128,
       128},
      // The string table doubles as the strings come to fill it: 600 new strings (300 numerals and
      // the keys made of them) beside the hundred or so of the base library make it rehash into 1,024
      // slots, through 512 from 256 or from 128.
      {"a length found by looking up every key", border, "local n = #t", eLuaWork::kLengthLookups, 65, 100},
      {"a length found in the array part", "t = {1, 2, 3, nil, 5, nil}", "local n = #t", eLuaWork::kLengthLookups, 0,
       0},
      // Each level copies its varargs (0 to 100 of them) and moves them with two more arguments
      // into the frame of the tail call.
      {"varargs passed on", "function g(n, ...) if n == 0 then return select('#', ...) end return g(n - 1, n, ...) end",
       "local r = g(100)", eLuaWork::kValues, 5050 + 5250, 5050 + 5250 + 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const stcToldWork told = workFor(c.prelude, c.chunk);
    EXPECT_GE(told.of(c.kind), c.leastAmount);
    EXPECT_LE(told.of(c.kind), c.mostAmount);
  }
}

// Every state seeds its string hashes alike, whatever its address and the clock: the order in which
// a table's keys are listed, which follows their hashes, is the same in two states made one after
// the other (where the library's own seed takes the state's address).
std::string keyOrder() {
  lua_State* L = luaL_newstate();
  luaL_requiref(L, "_G", luaopen_base, 1);
  lua_pop(L, 1);
  EXPECT_EQ(luaL_dostring(L,
                          "local t = {} for i = 1, 40 do t['key' .. i] = true end "
                          "order = '' for k in pairs(t) do order = order .. k .. ' ' end"),
            LUA_OK);
  lua_getglobal(L, "order");
  std::string order = lua_tostring(L, -1);
  lua_close(L);
  return order;
}

TEST(LuaWork, EveryStateHashesItsStringsAlike) {
  const std::string first = keyOrder();
  lua_State* between = luaL_newstate();  // the next state starts at another address
  const std::string second = keyOrder();
  lua_close(between);
  EXPECT_EQ(first, second);
}

// Strings that differ only in every other byte hash apart: 2,000 numbered lines whose digits sit
// in the bytes a hash taking every other byte would skip, made and kept (36 bytes, short strings
// of the string table) or made table keys (50 bytes, long strings). Sharing one hash, each would
// be compared with every earlier one as it is made or stored, some 32 million bytes in all.
TEST(LuaWork, StringsThatDifferInEveryOtherByteHashApart) {
  struct Case {
    const char* name;
    const char* store;
  };
  const Case cases[] = {{"short lines kept", "n = n + 1 t[n] = line"}, {"long lines as keys", "t[line] = true"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string padding(std::string(c.name).starts_with("short") ? 28 : 42, 'y');
    const std::string chunk =
        "local t, n = {}, 0\n"
        "for a = 0, 9 do for b = 0, 9 do for c = 0, 9 do for d = 0, 1 do\n"
        "  local line = a .. 'x' .. b .. 'x' .. c .. 'x' .. d .. 'x' .. '" +
        padding + "'\n  " + c.store + "\nend end end end\n";
    EXPECT_LT(toldFor(chunk.c_str()).of(eLuaWork::kBytesCompared), 1'000'000u);
  }
}

// Two texts of zero bytes are compared a piece at a time, two calls for each byte, all in one
// instruction: each is charged, and once the code is being stopped the comparison ends at the next
// piece instead of going through the rest.
TEST(LuaWork, AComparisonOfManyPiecesEndsOnceTheCodeIsBeingStopped) {
  struct Case {
    bool stopping;
    std::uint64_t calls;
  };
  // 4,096 zero bytes in each text make 4,097 pieces (the last ends with the text).
  const Case cases[] = {{false, 2 * 4097}, {true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stopping);
    lua_State* L = luaL_newstate();
    const std::string zeros(4096, '\0');
    for (const char* name : {"a", "b"}) {
      lua_pushlstring(L, zeros.data(), zeros.size());
      lua_setglobal(L, name);
    }
    platform::setLuaWorkStopping(c.stopping);
    const stcToldWork told = runTelling(L, "less = a < b");
    platform::setLuaWorkStopping(false);
    EXPECT_EQ(told.of(eLuaWork::kLibraryCalls), c.calls);
  }
}

// The sink is told every tick the library charged, each kind at its rate, in steps no longer than it
// asked for, and once more when it is replaced.
struct stcTickSink {
  std::int64_t step = 0;
  std::int64_t ticks = 0;
  std::int64_t longest = 0;
  int calls = 0;
};

std::int64_t countTicks(void* context, std::int64_t ticks) {
  auto& sink = *static_cast<stcTickSink*>(context);
  sink.ticks += ticks;
  sink.longest = std::max(sink.longest, ticks);
  ++sink.calls;
  return sink.step;
}

TEST(LuaWork, TheSinkIsToldEveryTickInTheStepsItAskedFor) {
  lua_State* L = luaL_newstate();
  luaL_requiref(L, "_G", luaopen_base, 1);
  lua_pop(L, 1);
  ASSERT_EQ(luaL_loadstring(L, "local t, s = {}, '' for i = 1, 2000 do t[i .. 'k'] = i s = s .. i end"), LUA_OK);
  stcTickSink sink;
  sink.step = 5000;
  const stcToldWork before = toldSoFar();
  const platform::LuaWorkSink outer = platform::setLuaWorkSink({countTicks, &sink});
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK);
  platform::setLuaWorkSink(outer);
  const stcToldWork after = toldSoFar();
  lua_close(L);
  std::int64_t expected = 0;
  for (std::size_t kind = 0; kind < platform::kLuaWorkKinds; ++kind) {
    expected += static_cast<std::int64_t>((after.amount[kind] - before.amount[kind]) * dovkLuaWorkRates[kind]);
  }
  EXPECT_EQ(sink.ticks, expected);
  // A step ends with the charge that crosses it (a table's or the string table's new slots at most).
  EXPECT_GT(sink.calls, expected / sink.step / 4);
  EXPECT_GE(sink.longest, sink.step);
}

}  // namespace
