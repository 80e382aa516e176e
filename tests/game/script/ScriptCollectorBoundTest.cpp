// The collector's work for a script is charged to the update it runs in, and is bounded whatever the
// script built: chains of weak keys (each key's value the next key, in a shuffled order) that
// converging pass by pass would go through once for each link are gone through a bounded number of
// times, whether a script collects them itself or the collector comes to them as the script makes
// them. Work is counted, never timed: each case counts what the meter was told.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <cstdint>
#include <string>

#include "game/script/Function.h"
#include "game/script/Script.h"
#include "platform/lua/LuaWork.h"
#include "tests/game/script/ScriptTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Tavrin;
using scripttest::globalText;
using scripttest::startScriptFile;

// Shuffles a list of keys in place (a Park-Miller sequence), so that a chain of them falls anywhere
// in the slots of a table.
const char* const kShuffle =
    "local seed = 7\n"
    "function shuffle(keys)\n"
    "  for i = #keys, 2, -1 do seed = seed * 16807 % 2147483647 local j = seed % i + 1 "
    "keys[i], keys[j] = keys[j], keys[i] end\n"
    "end\n"
    "function pick(n) seed = seed * 16807 % 2147483647 return seed % n + 1 end\n"
    "weak = {__mode = 'k'}\n";

std::uint64_t markedSoFar() { return platform::luaWorkTold(platform::eLuaWork::kCollectorMarked); }

// A weak-keyed table of 80,000 keys, each key's value the next, the first held, then one full
// collection: its 131,072 slots are gone through a bounded number of times (converging pass by pass
// would go through them some 40,000 times), and the script runs to its end within its budget.
const char* const kChainCollected =
    "function Main()\n"
    "  local keys = {} for i = 1, 80000 do keys[i] = {} end shuffle(keys)\n"
    "  chain = setmetatable({}, weak)\n"
    "  for i = 1, 79999 do chain[keys[i]] = keys[i + 1] end\n"
    "  first = keys[1] keys = nil\n"
    "  collectgarbage()\n"
    "  local n = 0 for _ in next, chain do n = n + 1 end kept = n\n"
    "end\n";

TEST(ScriptCollectorBoundTest, AChainOfWeakKeysCollectedByTheScriptIsMarkedInABoundedNumberOfPasses) {
  scripttest::ScriptFiles files;
  testsupport::DebugCapture output;
  clsScript script;
  ASSERT_TRUE(startScriptFile(script, "data/script/test.lua", std::string(kShuffle) + kChainCollected));
  const std::uint64_t before = markedSoFar();
  EXPECT_TRUE(script.update());
  const std::uint64_t marked = markedSoFar() - before;
  EXPECT_EQ(globalText(script.mainFunction_->luaState_, "kept"), "79999");
  EXPECT_EQ(output.text(), "");
  EXPECT_GE(marked, 80000u);
  EXPECT_LT(marked, 100u * 80000u);
  script.stop();
}

// 2,000 small weak-keyed tables made each update, and 2,000 keys, each the value of the one before in
// a table picked at random: one chain from the first key, held, through all of them, which the
// collector's own steps come to as the script makes it.
const char* const kChainGrownEachUpdate =
    "function Main()\n"
    "  local tables = {}\n"
    "  first = {} local last = first\n"
    "  while true do\n"
    "    for i = 1, 2000 do tables[#tables + 1] = setmetatable({}, weak) end\n"
    "    for i = 1, 2000 do local key = {} tables[pick(#tables)][last] = key last = key end\n"
    "    updates = (updates or 0) + 1\n"
    "    Yield()\n"
    "  end\n"
    "end\n";

// Each update is told work in proportion to what the script holds, and the script runs on.
TEST(ScriptCollectorBoundTest, SmallWeakTablesMadeEachUpdateAreMarkedInProportionToWhatIsHeld) {
  scripttest::ScriptFiles files;
  testsupport::DebugCapture output;
  clsScript script;
  ASSERT_TRUE(startScriptFile(script, "data/script/test.lua", std::string(kShuffle) + kChainGrownEachUpdate));
  constexpr int kUpdates = 40;
  for (int update = 1; update <= kUpdates && script.running_; ++update) {
    SCOPED_TRACE(update);
    const std::uint64_t before = markedSoFar();
    script.update();
    // A table, a key and an entry for each link held, 2,000 more each update.
    const std::uint64_t held = 2000u * static_cast<std::uint64_t>(update);
    EXPECT_LT(markedSoFar() - before, 64u * held);
  }
  EXPECT_EQ(globalText(script.mainFunction_->luaState_, "updates"), std::to_string(kUpdates));
  EXPECT_EQ(output.text(), "");
  script.stop();
}

// A full collection costs what the collector goes through, not the bytes the script holds: 32 MB of
// text (32 strings of a megabyte, each marked and swept as one object) collected 200 times runs to its
// end within one update's budget.
TEST(ScriptCollectorBoundTest, ACollectionCostsTheObjectsItGoesThroughNotTheBytesHeld) {
  scripttest::ScriptFiles files;
  testsupport::DebugCapture output;
  clsScript script;
  ASSERT_TRUE(startScriptFile(script, "data/script/test.lua",
                              "function Main()\n"
                              "  local s = 'x' for i = 1, 20 do s = s .. s end\n"
                              "  local held = {} for i = 1, 32 do held[i] = s .. i end\n"
                              "  for i = 1, 200 do collectgarbage() collected = i end\n"
                              "end\n"));
  EXPECT_TRUE(script.update());
  EXPECT_EQ(globalText(script.mainFunction_->luaState_, "collected"), "200");
  EXPECT_EQ(output.text(), "");
  script.stop();
}

// A script stopped at its memory bound 150 calls of pcall deep raises again at each level as it is
// stopped: no level collects the whole state again to make room for memory that stays refused, so
// stopping it there is told no more marking than stopping it at its top level.
TEST(ScriptCollectorBoundTest, AScriptStoppedAtItsMemoryBoundIsNotCollectedAgainAtEachLevelItLeaves) {
  std::uint64_t marked[2] = {};
  for (int deep : {0, 1}) {
    SCOPED_TRACE(deep);
    scripttest::ScriptFiles files;
    testsupport::DebugCapture output;
    g_scriptMemoryLimit = std::size_t{8} << 20;
    clsScript script;
    ASSERT_TRUE(startScriptFile(script, "data/script/test.lua",
                                "held = {}\n"
                                "local function fill(n)\n"
                                "  if n == 0 then for i = 1, 1e8 do held[i] = {} end else pcall(fill, n - 1) end\n"
                                "end\n"
                                "function Main() fill(" +
                                    std::string(deep != 0 ? "150" : "0") + ") end\n"));
    const std::uint64_t before = markedSoFar();
    EXPECT_TRUE(script.update());
    marked[deep] = markedSoFar() - before;
    EXPECT_NE(output.text().find("stopped at its memory limit"), std::string::npos) << output.text();
    script.stop();
  }
  EXPECT_LT(marked[1], marked[0] + marked[0] / 2);
}

}  // namespace
