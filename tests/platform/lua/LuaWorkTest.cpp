// The Lua library as the build links it tells the running thread's sink the work its instructions
// do: the bytes they go through on strings (comparisons up to the first byte that differs, within a
// factor of two, equal texts whole, numerals converted by their length; texts only held cost
// nothing), the strings they make, the slots of tables and of the string table they rehash, the
// lookups of a table's length search, the numbers they write as text and the powers they compute.
// And every state hashes its strings alike.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/lua/LuaWork.h"

namespace {

struct stcToldBytes {
  std::size_t scanned = 0;
  std::size_t numeral = 0;
};

bool countBytes(void* context, std::size_t bytes, platform::eLuaWork kind) {
  auto& told = *static_cast<stcToldBytes*>(context);
  if (kind == platform::eLuaWork::kNumeral) told.numeral += bytes;
  if (kind == platform::eLuaWork::kScan) told.scanned += bytes;
  return true;
}

// Runs chunk in L with sink told the work it does, then closes L.
void runTelling(lua_State* L, const char* chunk, platform::LuaWorkSink sink) {
  EXPECT_EQ(luaL_loadstring(L, chunk), LUA_OK);
  const platform::LuaWorkSink before = platform::setLuaWorkSink(sink);
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
  platform::setLuaWorkSink(before);
  lua_close(L);
}

// What the sink is told while chunk runs in a state holding the globals a, b (1,000 bytes that
// differ in their last), c (a distinct copy of a), d (a differing from its first), n (a numeral
// of 500 digits) and m (a digit and 500 spaces).
stcToldBytes toldFor(const char* chunk) {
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
  stcToldBytes told;
  runTelling(L, chunk, {countBytes, &told});
  return told;
}

TEST(LuaWork, TheLibraryTellsTheBytesItsInstructionsGoThroughOnStrings) {
  struct Case {
    const char* chunk;
    std::size_t leastScanned, mostScanned, leastNumeral, mostNumeral;
  };
  const Case cases[] = {
      {"local r = a < b", 1000, 2 * 1000, 0, 0},
      {"local r = a <= c", 2 * 1001, 2 * 1001, 0, 0},  // equal: compared and measured whole
      {"local r = a < d", 1, 16, 0, 0},
      {"local r = a == c", 1000, 1000, 0, 0},
      {"local r = a == b", 1000, 1000, 0, 0},
      {"local r = a == d", 1, 16, 0, 0},
      // Each key hashed whole the first time it is a key, then the two compared.
      {"local t = {[a] = 1} local r = t[c]", 3 * 1000, 3 * 1000, 0, 0},
      // The numeral is searched for letters that make it no decimal numeral, then converted.
      {"local r = n + 0", 501, 2 * 501, 500, 501},
      {"local r = m + 0", 502, 2 * 502, 501, 502},  // the spaces after the numeral are skipped
      {"local r = #a + #b + #n local s = a local t = {a, b, c, d}", 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk);
    const stcToldBytes told = toldFor(c.chunk);
    EXPECT_GE(told.scanned, c.leastScanned);
    EXPECT_LE(told.scanned, c.mostScanned);
    EXPECT_GE(told.numeral, c.leastNumeral);
    EXPECT_LE(told.numeral, c.mostNumeral);
  }
}

// The amounts told for each kind of work, and the calls that told them.
struct stcToldWork {
  std::array<std::size_t, 10> amount{};
  std::array<std::size_t, 10> calls{};
  std::size_t of(platform::eLuaWork kind) const { return amount[static_cast<std::size_t>(kind)]; }
  std::size_t callsOf(platform::eLuaWork kind) const { return calls[static_cast<std::size_t>(kind)]; }
};

bool countWork(void* context, std::size_t amount, platform::eLuaWork kind) {
  auto& told = *static_cast<stcToldWork*>(context);
  told.amount[static_cast<std::size_t>(kind)] += amount;
  ++told.calls[static_cast<std::size_t>(kind)];
  return true;
}

// What the sink is told while chunk runs; prelude runs before, untold.
stcToldWork workFor(const char* prelude, const char* chunk) {
  lua_State* L = luaL_newstate();
  luaL_requiref(L, "_G", luaopen_base, 1);
  lua_pop(L, 1);
  EXPECT_EQ(luaL_dostring(L, prelude), LUA_OK) << lua_tostring(L, -1);
  stcToldWork told;
  runTelling(L, chunk, {countWork, &told});
  return told;
}

TEST(LuaWork, TheLibraryTellsTheStringsTablesAndNumbersItsInstructionsMake) {
  using platform::eLuaWork;
  struct Case {
    const char* what;
    const char* prelude;
    const char* chunk;
    eLuaWork kind;
    std::size_t calls, leastAmount, mostAmount;
  };
  // A table of 64 slots in its array part, all in use, and keys past it at each doubling up to past
  // the largest int: its length is searched by looking up every key from the first.
  const char* border =
      "t = {} local j = 65 while j < 2^31 do t[j] = true j = j * 2 end for i = 1, 64 do t[i] = true end";
  const Case cases[] = {
      // Each join makes one string of its bytes (the pieces are made when the chunk is loaded).
      {"three joins", "a, b = 'abc', 'defgh'", "local s = a .. b local t = b .. a local u = a .. a", eLuaWork::kString,
       3, 8 + 8 + 6, 8 + 8 + 6},
      {"a number written and joined", "", "local s = 'n' .. 2.5", eLuaWork::kNumberText, 1, 3, 3},
      {"two powers", "x = 3", "local y = x ^ 2 local z = 2 ^ x", eLuaWork::kPower, 2, 2, 2},
      // 100 keys in the hash part: it grows by doubling, each time into new slots.
      {"a hash part grown to 128 slots", "", "local t = {} for i = 1, 100 do t[i + 0.5] = i end", eLuaWork::kTableHash,
       8, 1 + 2 + 4 + 8 + 16 + 32 + 64 + 128, 1 + 2 + 4 + 8 + 16 + 32 + 64 + 128},
      {"an array part grown to 128 slots", "", "local t = {} for i = 1, 100 do t[i] = i end", eLuaWork::kTableArray, 8,
       1 + 2 + 4 + 8 + 16 + 32 + 64 + 128, 1 + 2 + 4 + 8 + 16 + 32 + 64 + 128},
      // The string table doubles as the strings come to fill it: 600 new strings (300 numerals and
      // the keys made of them) beside the hundred or so of the base library make it rehash into 1,024
      // slots, through 512 from 256 or from 128.
      {"the string table grown", "", "for i = 1, 300 do local s = 'k' .. i end", eLuaWork::kStringTable, 0, 512 + 1024,
       256 + 512 + 1024},
      {"a length found by looking up every key", border, "local n = #t", eLuaWork::kLengthLookup, 1, 65, 100},
      {"a length found in the array part", "t = {1, 2, 3, nil, 5, nil}", "local n = #t", eLuaWork::kLengthLookup, 1, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const stcToldWork told = workFor(c.prelude, c.chunk);
    if (c.calls > 0) {
      EXPECT_EQ(told.callsOf(c.kind), c.calls);
    }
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
    EXPECT_LT(toldFor(chunk.c_str()).scanned, 1'000'000u);
  }
}

// Two texts of zero bytes are compared a piece at a time, a call for each byte and one to measure
// it, all in one instruction: the sink is told each call, and once it says that the code is being
// stopped the comparison ends at the next piece instead of going through the rest.
struct stcStoppingSink {
  std::size_t calls = 0;
  std::size_t goOnFor = 0;  // calls answered with "go on"
};

bool countCalls(void* context, std::size_t, platform::eLuaWork kind) {
  auto& sink = *static_cast<stcStoppingSink*>(context);
  if (kind != platform::eLuaWork::kScan) return true;
  return ++sink.calls <= sink.goOnFor;
}

TEST(LuaWork, AComparisonOfManyPiecesEndsOnceTheSinkSaysTheCodeIsStopped) {
  struct Case {
    std::size_t goOnFor;
    std::size_t calls;
  };
  // 4,096 zero bytes in each text make 4,097 pieces (the last ends with the text): a comparison
  // and a measure for each.
  const Case cases[] = {{SIZE_MAX, 2 * 4097}, {1000, 1001}, {0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.goOnFor);
    lua_State* L = luaL_newstate();
    const std::string zeros(4096, '\0');
    for (const char* name : {"a", "b"}) {
      lua_pushlstring(L, zeros.data(), zeros.size());
      lua_setglobal(L, name);
    }
    ASSERT_EQ(luaL_loadstring(L, "less = a < b"), LUA_OK);
    stcStoppingSink sink;
    sink.goOnFor = c.goOnFor;
    const platform::LuaWorkSink before = platform::setLuaWorkSink({countCalls, &sink});
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK);
    platform::setLuaWorkSink(before);
    EXPECT_EQ(sink.calls, c.calls);
    lua_close(L);
  }
}

}  // namespace
