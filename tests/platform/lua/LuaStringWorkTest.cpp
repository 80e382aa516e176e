// The Lua library as the build links it tells the running thread's sink the bytes its instructions
// go through on strings: comparisons up to the first byte that differs (within a factor of two),
// equal texts whole, numerals converted by their length; texts only held cost nothing.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/lua/LuaStringWork.h"

namespace {

struct stcToldBytes {
  std::size_t scanned = 0;
  std::size_t numeral = 0;
};

bool countBytes(void* context, std::size_t bytes, platform::eLuaStringWork kind) {
  auto& told = *static_cast<stcToldBytes*>(context);
  (kind == platform::eLuaStringWork::kNumeral ? told.numeral : told.scanned) += bytes;
  return true;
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
  EXPECT_EQ(luaL_loadstring(L, chunk), LUA_OK);
  const platform::LuaStringWorkSink before = platform::setLuaStringWorkSink({countBytes, &told});
  EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK) << lua_tostring(L, -1);
  platform::setLuaStringWorkSink(before);
  lua_close(L);
  return told;
}

TEST(LuaStringWork, TheLibraryTellsTheBytesItsInstructionsGoThroughOnStrings) {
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
      {"local t = {[a] = 1} local r = t[c]", 1000, 1000, 0, 0},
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

// Two texts of zero bytes are compared a piece at a time, a call for each byte and one to measure
// it, all in one instruction: the sink is told each call, and once it says that the code is being
// stopped the comparison ends at the next piece instead of going through the rest.
struct stcStoppingSink {
  std::size_t calls = 0;
  std::size_t goOnFor = 0;  // calls answered with "go on"
};

bool countCalls(void* context, std::size_t, platform::eLuaStringWork) {
  auto& sink = *static_cast<stcStoppingSink*>(context);
  return ++sink.calls <= sink.goOnFor;
}

TEST(LuaStringWork, AComparisonOfManyPiecesEndsOnceTheSinkSaysTheCodeIsStopped) {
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
    const platform::LuaStringWorkSink before = platform::setLuaStringWorkSink({countCalls, &sink});
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), LUA_OK);
    platform::setLuaStringWorkSink(before);
    EXPECT_EQ(sink.calls, c.calls);
    lua_close(L);
  }
}

}  // namespace
