// The work bound of a script: the instructions of one update and the work its host calls do (flags
// set, files read and compiled, states and coroutines made, values copied, slots searched) share
// one budget, and all the states of a script with the entries of its id tables share one memory
// bound; a script that goes past either ends, reported by its file's name, and the game goes on. Work is counted, never
// timed: each case counts how far the script got.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/framework/SaveData.h"
#include "game/framework/SoundManager.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/world/particle/ParticleManager.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/ProcessorTime.h"
#include "platform/lua/LuaWork.h"
#include "tests/game/script/ScriptTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/SoundBankWriter.h"

namespace {

using namespace Tavrin;
using scripttest::globalText;
using scripttest::ScriptFiles;
using scripttest::startScriptFile;

constexpr std::int64_t kTestInstructionLimit = 100000;
constexpr std::size_t kTestMemoryLimit = std::size_t{1} << 20;

// The units the library charges for an amount of a kind of its work (platform/lua/LuaMeter.h).
std::int64_t unitsOf(platform::eLuaWork kind, std::int64_t amount) {
  return amount * dovkLuaWorkRates[static_cast<std::size_t>(kind)] / platform::kLuaTicksPerUnit;
}

// Updates the script until it ends, at most `most` times: the update it ended in, or 0.
int updatesUntilEnd(clsScript& script, int most) {
  for (int update = 1; update <= most; ++update) {
    if (script.update()) return update;
  }
  return 0;
}

// A file of about 20 kB: a long comment, then a count of its runs.
std::string largeFile() { return "--" + std::string(20000, 'x') + "\nruns = (runs or 0) + 1\n"; }

TEST(ScriptWorkBoundTest, HostCallsCountAgainstTheBoundOfTheUpdate) {
  struct Case {
    const char* what;
    std::string text;
    int endsBy;           // the script has ended by this update
    std::string report;   // written on the debug output
    const char* counter;  // a global of the main state counting how far the script got
    int mostCounted;      // its largest value allowed
  };
  const std::string budget = "script data/script/test.lua (Main): stopped after the work of 100000 instructions";
  const std::string memory = "script data/script/test.lua (Main): stopped at its memory limit of 1048576 bytes";
  const std::string largeString = "local s = '--' .. 'xxxxxxxxxx' for i = 1, 11 do s = s .. s end\n";
  // 99 zeros and a one.
  const std::string shortNumeral = "  local s = '0' for i = 1, 98 do s = s .. '0' end s = s .. '1'\n";
  // The most conversions of a numeral of that many bytes, and comparisons of texts of that many
  // equal bytes, the budget covers when each is charged by its bytes.
  const auto conversions = [](std::int64_t bytes) {
    return static_cast<int>(kTestInstructionLimit / unitsOf(platform::eLuaWork::kBytesConverted, bytes));
  };
  const auto comparisons = [](std::int64_t bytes) {
    return static_cast<int>(kTestInstructionLimit / unitsOf(platform::eLuaWork::kBytesCompared, bytes));
  };
  // Texts of that many zero bytes are compared a piece at a time: a call for each piece (a zero
  // byte, and the end) and one to measure it, a byte each, and each call counts.
  const auto zeroComparisons = [](std::int64_t bytes) {
    return static_cast<int>(kTestInstructionLimit / unitsOf(platform::eLuaWork::kLibraryCalls, 2 * (bytes + 1)));
  };
  // A table of 4,096 slots in its array part, all in use, and keys past it at each doubling up to
  // past the largest int: its length is found by looking up every key from the first.
  const std::string borderTable =
      "t = {} local j = 4097 while j < 2^31 do t[j] = true j = j * 2 end for i = 1, 4096 do t[i] = true end\n";
  const Case cases[] = {
      {"every flag set at each level of a recursion",
       "function Main(depth)\n"
       "  depth = depth or 1\n"
       "  levels = depth\n"
       "  SetRangeFlag(0, 99999, true)\n"
       "  if depth < 20 then Main(depth + 1) end\n"
       "end\n",
       1, budget, "levels", 1},
      {"400 calls, each loading a file whose top level works",
       "for i = 1, 20000 do spent = i end\n"
       "function Worker() Yield() end\n"
       "function Main() for i = 1, 400 do CallFunction('Worker') calls = i end end\n",
       1, budget, "calls", 2},
      {"2,000 calls a frame",
       "function Worker() while true do Yield() end end\n"
       "function Main()\n"
       "  while true do\n"
       "    for i = 1, 2000 do CallFunction('Worker') calls = (calls or 0) + 1 end\n"
       "    Yield()\n"
       "  end\n"
       "end\n",
       1, budget, "calls", 100},
      {"two calls a frame whose states stay",
       "function Worker() while true do Yield() end end\n"
       "function Main()\n"
       "  while true do CallFunction('Worker') CallFunction('Worker') calls = (calls or 0) + 2 Yield() end\n"
       "end\n",
       150, memory, "calls", 200},
      {"Include of a large file in a loop", "function Main() for i = 1, 50 do Include('large.lua') end end\n", 1,
       budget, "runs", 4},
      {"dofile of a large file in a loop", "function Main() for i = 1, 50 do dofile('data/script/large.lua') end end\n",
       1, budget, "runs", 4},
      {"loadfile of a large file in a loop",
       "function Main() for i = 1, 50 do loadfile('data/script/large.lua')() end end\n", 1, budget, "runs", 4},
      {"load of a large string in a loop",
       "function Main()\n" + largeString + "  for i = 1, 50 do load(s) loaded = i end\nend\n", 1, budget, "loaded", 4},
      {"a large string copied to a new coroutine in a loop",
       "function Worker(text) end\n"
       "function Main()\n" +
           largeString + "  for i = 1, 50 do CallFunction('Worker', s, s, s, s) copied = i end\nend\n",
       1, budget, "copied", 4},
      {"a new point id at every step",
       "function Main()\n"
       "  while true do for i = 1, 1000 do points = (points or 0) + 1 SetMovePoint(points, 0, 0, 0, 0) end Yield() "
       "end\n"
       "end\n",
       40, memory, "points", static_cast<int>(kTestMemoryLimit / kScriptBytesPerEntry)},
      {"a long text joined again and again",
       "function Main()\n"
       "  local s = 'x' for i = 1, 13 do s = s .. s end\n"
       "  for i = 1, 2000 do local t = s .. s joined = i end\n"
       "end\n",
       1, budget, "joined", static_cast<int>(kTestInstructionLimit * kScriptBytesPerWorkUnit / 16384)},
      {"a reader giving load the same long text again and again",
       "function Main()\n"
       "  local s = '--x' for i = 1, 15 do s = s .. s end\n"
       "  load(function() pieces = (pieces or 0) + 1 return s end)\n"
       "end\n",
       1, budget, "pieces", 4},
      // The tables are made by the file's top level, under the same budget: the collector's steps
      // while they are made are charged too.
      {"a full collection again and again",
       "held = {} for i = 1, 2000 do held[i] = {} end\n"
       "function Main() for i = 1, 1000 do collectgarbage() collected = i end end\n",
       1, budget, "collected", 10},
      {"a text longer than the budget printed",
       "function Main() local s = 'x' for i = 1, 17 do s = s .. s end print(s) printed = 1 end", 1, budget, "printed",
       0},
      {"a long name posted again and again",
       "function Main()\n"
       "  local s = 'x' for i = 1, 14 do s = s .. s end\n"
       "  for i = 1, 1000 do PostEvent(0, s) posted = i end\n"
       "end\n",
       1, budget, "posted", static_cast<int>(kTestInstructionLimit / 16384)},
      {"a long name given to a function that is not there, again and again",
       "function Main()\n"
       "  local s = 'x' for i = 1, 14 do s = s .. s end\n"
       "  for i = 1, 1000 do DeleteFunction(s) deleted = i end\n"
       "end\n",
       1, budget, "deleted", static_cast<int>(kTestInstructionLimit / 16384)},
      {"a flag outside the save image read in a loop, two in turn",
       "function Main() for i = 1, 100000 do GetFlag(-1 - i % 2) reported = i end end\n", 1, budget, "reported",
       static_cast<int>(kTestInstructionLimit / kScriptWorkPerReport)},
      {"a range outside the save image set in a loop, two in turn",
       "function Main() for i = 1, 100000 do SetRangeFlag(-1 - i % 2, 0, true) reported = i end end\n", 1, budget,
       "reported", static_cast<int>(kTestInstructionLimit / kScriptWorkPerReport)},
      // Set, not reported: only the instructions of each call count.
      {"the smallest slowdowns in a loop, two in turn",
       "function Main() for i = 1, 100000 do Slow((1 + i % 2) * 1e-40) set = i end end\n", 1, budget, "set",
       static_cast<int>(kTestInstructionLimit / 7)},
      {"every slot of a full emitter searched in a loop",
       "function Main()\n"
       "  ParticleEntry(1, 1250, 0, 0, 0)\n"
       "  for i = 1, 10 do ParticleStart(1, 0, 0, 0, 0, 1250, 1000, 0, 0) started = i end\n"
       "end\n",
       1, budget, "started", 2},
      {"a 1,031-byte numeral converted in a loop",
       "function Main()\n"
       "  local s = '1' for i = 1, 10 do s = s .. s end s = s .. '1234567'\n"
       "  for i = 1, 100000 do local x = s + 0 converted = i end\n"
       "end\n",
       1, budget, "converted", conversions(1031)},
      {"two equal 1,030-byte texts compared in a loop",
       "function Main()\n"
       "  local a = 'x' for i = 1, 10 do a = a .. a end a = a .. 'xxxxxx' local b = a .. ''\n"
       "  for i = 1, 100000 do local less = a < b compared = i end\n"
       "end\n",
       1, budget, "compared", comparisons(1030)},
      {"two 1,030-byte texts of the same length, equal but for their last byte, compared for equality in a loop",
       "function Main()\n"
       "  local a = 'x' for i = 1, 10 do a = a .. a end local b = a .. 'xxxxxy' a = a .. 'xxxxxx'\n"
       "  for i = 1, 100000 do local same = a == b compared = i end\n"
       "end\n",
       1, budget, "compared", comparisons(1030)},
      {"two texts of 1,024 zero bytes compared in a loop",
       "function Main()\n"
       "  local a = '\\0' for i = 1, 10 do a = a .. a end local b = '\\0' for i = 1, 10 do b = b .. b end\n"
       "  for i = 1, 100000 do local less = a < b compared = i end\n"
       "end\n",
       1, budget, "compared", zeroComparisons(1024)},
      {"a 1,030-byte key looked up in a table that holds an equal key in a loop",
       "function Main()\n"
       "  local a = 'x' for i = 1, 10 do a = a .. a end local t = {[a .. 'xxxxxx'] = 1} local key = a .. 'xxxxxx'\n"
       "  for i = 1, 100000 do local v = t[key] found = i end\n"
       "end\n",
       1, budget, "found", comparisons(1030)},
      {"a 100-byte numeral given to tonumber in a loop",
       "function Main()\n" + shortNumeral + "  for i = 1, 10000 do local x = tonumber(s) converted = i end\nend\n", 1,
       budget, "converted", conversions(100)},
      {"a 100-byte numeral given to tonumber with a base in a loop",
       "function Main()\n" + shortNumeral + "  for i = 1, 10000 do local x = tonumber(s, 10) converted = i end\nend\n",
       1, budget, "converted", static_cast<int>(kTestInstructionLimit / 100)},
      {"a 100-byte numeral given to the interface as a number in a loop",
       "function Main()\n" + shortNumeral + "  for i = 1, 10000 do GetFlag(s) read = i end\nend\n", 1, budget, "read",
       conversions(100)},
      {"numbers written as text in a loop",
       "function Main() for i = 1, 100000 do local s = tostring(i + 0.5) written = i end end\n", 1, budget, "written",
       static_cast<int>(kTestInstructionLimit /
                        (unitsOf(platform::eLuaWork::kNumberTexts, 1) + unitsOf(platform::eLuaWork::kStrings, 1)))},
      {"powers in a loop", "function Main() for i = 1, 100000 do local x = i ^ 0.5 computed = i end end\n", 1, budget,
       "computed", static_cast<int>(kTestInstructionLimit / unitsOf(platform::eLuaWork::kLibraryCalls, 1))},
      {"short strings made from two pieces in a loop",
       "function Main() local a, b = 'ab', 'cd' for i = 1, 100000 do local s = a .. b made = i end end\n", 1, budget,
       "made", static_cast<int>(kTestInstructionLimit / unitsOf(platform::eLuaWork::kStrings, 1))},
      {"new tables in a loop", "function Main() for i = 1, 100000 do local t = {} made = i end end\n", 1, budget,
       "made", static_cast<int>(kTestInstructionLimit / kScriptWorkPerBlock)},
      {"a table grown by keys of its hash part",
       "function Main() local t = {} for i = 1, 100000 do t[i + 0.5] = i grown = i end end\n", 1, budget, "grown",
       static_cast<int>(kTestInstructionLimit / unitsOf(platform::eLuaWork::kSlotsMade, 1))},
      {"a table grown by keys of its array part",
       "function Main() local t = {} for i = 1, 100000 do t[i] = i grown = i end end\n", 1, budget, "grown",
       static_cast<int>(kTestInstructionLimit / unitsOf(platform::eLuaWork::kSlotsMade, 1))},
      {"the length of a table found by looking up every key, in a loop",
       borderTable + "function Main() for i = 1, 1000 do local n = #t measured = i end end\n", 1, budget, "measured",
       static_cast<int>(kTestInstructionLimit / unitsOf(platform::eLuaWork::kLengthLookups, 4096))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFiles files;
    g_scriptInstructionLimit = kTestInstructionLimit;
    g_scriptMemoryLimit = kTestMemoryLimit;
    const bool noEmitters = getParticleManager().emitterCount() == 0;
    testsupport::DebugCapture output;
    ScriptFiles::write("data/script/large.lua", largeFile());
    clsScript script;
    ASSERT_TRUE(startScriptFile(script, "data/script/test.lua", c.text));
    EXPECT_NE(updatesUntilEnd(script, c.endsBy), 0);
    EXPECT_FALSE(script.running_);
    EXPECT_TRUE(g_activeScripts.empty());
    const std::string counted = globalText(script.mainFunction_->luaState_, c.counter);
    EXPECT_LE(counted == "nil" ? 0 : std::stoi(counted), c.mostCounted);
    EXPECT_NE(output.text().find(c.report), std::string::npos) << output.text().substr(0, 2000);
    script.stop();
    if (noEmitters) getParticleManager().clear();
  }
}

// Strings cost the work done on their bytes, not their being held: long texts within the memory
// bound load, join and stay while the script works on, and texts compared cost the bytes compared
// up to the first that differs. These run to their end.
TEST(ScriptWorkBoundTest, LongTextsHeldWeighNothingAndLoadJoinAndRun) {
  struct Case {
    const char* what;
    std::string text;
    const char* counter;
    const char* expected;
    std::int64_t instructionLimit = kTestInstructionLimit;
  };
  const std::string dialogue(1500, 'a');
  const Case cases[] = {
      // A call of the C library's comparison each, and its bytes.
      {"two short texts compared 20,000 times",
       "function Main() local a, b = 'abc', 'abd' for i = 1, 20000 do local less = a < b compared = i end end",
       "compared", "20000", 20000 * (6 + unitsOf(platform::eLuaWork::kLibraryCalls, 2) + 1)},
      {"a 1,500-byte literal", "line = '" + dialogue + "'\nfunction Main() length = #line end", "length", "1500"},
      {"two 600-byte texts joined",
       "function Main()\n"
       "  local a = '' for i = 1, 60 do a = a .. 'abcdefghij' end\n"
       "  local joined = a .. a\n"
       "  length = #joined\n"
       "end\n",
       "length", "1200"},
      {"a 64 kB text held while 20,000 steps of a loop run",
       "function Main()\n"
       "  local s = 'x' for i = 1, 16 do s = s .. s end\n"
       "  for i = 1, 20000 do steps = i end\n"
       "end\n",
       "steps", "20000"},
      {"two 64 kB texts that differ in their first byte compared 5,000 times",
       "function Main()\n"
       "  local a = 'x' for i = 1, 16 do a = a .. a end local b = 'y' .. a a = 'x' .. a\n"
       "  for i = 1, 5000 do local less = a < b local same = a == b compared = i end\n"
       "end\n",
       "compared", "5000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFiles files;
    g_scriptInstructionLimit = c.instructionLimit;
    g_scriptMemoryLimit = kTestMemoryLimit;
    testsupport::DebugCapture output;
    clsScript script;
    ASSERT_TRUE(startScriptFile(script, "data/script/test.lua", c.text));
    EXPECT_TRUE(script.update());
    EXPECT_EQ(globalText(script.mainFunction_->luaState_, c.counter), c.expected);
    EXPECT_EQ(output.text(), "");
  }
}

// Ordinary work of an event, each in one update, under the default bounds: far inside the work
// budget, whatever the library does inside its instructions, and so run to the end in every build
// (the time ceiling sits far above what a whole budget of any of it takes).
TEST(ScriptWorkBoundTest, OrdinaryScriptsRunToTheirEndInOneUpdate) {
  struct Case {
    const char* what;
    const char* body;
  };
  // Joins the texts of a list two by two from the end while the last is at least as long as the
  // one before it, so that every byte is copied a few times only (there is no table.concat).
  const std::string tower =
      "local function push(stack, text)\n"
      "  stack[#stack + 1] = text\n"
      "  while #stack > 1 and #stack[#stack] >= #stack[#stack - 1] do\n"
      "    stack[#stack - 1] = stack[#stack - 1] .. stack[#stack]\n"
      "    stack[#stack] = nil\n"
      "  end\n"
      "end\n";
  const Case cases[] = {
      {"200,000 string-keyed table writes", "local t = {} for i = 1, 200000 do t['k' .. i] = i end"},
      // Numbered lines of 32 to 40 bytes differ only in a few digits, every other one of them at an
      // even length and the rest at an odd one: each hashes apart from the others, at either length.
      {"100,000 lines of 35 bytes made and kept",
       "local lines = {} for i = 1, 100000 do lines[i] = tostring(1000000 + i) .. ':abcdefghijklmnopqrstuvwxyz\\n' "
       "end"},
      {"100,000 lines of 36 bytes made and kept",
       "local lines = {} for i = 1, 100000 do lines[i] = tostring(1000000 + i) .. ':abcdefghijklmnopqrstuvwxyz.\\n' "
       "end"},
      {"50,000 lines of 80 bytes joined into 4,000,000",
       "local stack = {} for i = 1, 50000 do "
       "push(stack, tostring(1000000 + i) .. "
       "':abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrs\\n') "
       "end while #stack > 1 do stack[#stack - 1] = stack[#stack - 1] .. stack[#stack] stack[#stack] = nil end "
       "if #stack[1] ~= 4000000 then error('joined ' .. #stack[1]) end"},
      {"32 MB held, then 10 million additions",
       "local s = 'x' for i = 1, 20 do s = s .. s end local held = {} for i = 1, 32 do held[i] = s .. i end local x = "
       "0 for i = 1, 10000000 do x = x + 1 end"},
      {"1 MB joined from 1 kB pieces",
       "local piece = 'x' for i = 1, 10 do piece = piece .. piece end local s = '' for i = 1, 1024 do s = s .. piece "
       "end"},
      {"20,000 one-byte appends", "local s = '' for i = 1, 20000 do s = s .. 'x' end"},
      {"20 million additions", "local x = 0 for i = 1, 20000000 do x = x + 1 end"},
      {"2 million integer-key writes", "local t = {} for i = 1, 2000000 do t[i] = i end"},
      {"a 98 kB line of 20,000 numbers joined one by one", "local s = '' for i = 1, 20000 do s = s .. i .. ',' end"},
      {"800,000 numbers written as text", "for i = 1, 800000 do local s = tostring(i) end"},
      {"200,000 calls of a function that errs, caught",
       "local function fail() error('no') end for i = 1, 200000 do pcall(fail) end"},
      {"1.5 million closures made and called",
       "local x = 0 for i = 1, 1500000 do local f = function() return x end f() end"},
      {"1.5 million tables given a metatable", "local mt = {} for i = 1, 1500000 do setmetatable({}, mt) end"},
      {"a million varargs packed into tables",
       "local function pack(...) return {n = select('#', ...), ...} end for i = 1, 1000000 do pack(1, 2, i) end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFiles files;
    testsupport::DebugCapture output;
    clsScript script;
    ASSERT_TRUE(
        startScriptFile(script, "data/script/test.lua", tower + "function Main()\n" + c.body + "\ndone = 1\nend\n"));
    EXPECT_TRUE(script.update());
    EXPECT_EQ(globalText(script.mainFunction_->luaState_, "done"), "1");
    EXPECT_EQ(output.text(), "");
    // Between its runs a script keeps only the memory its states hold.
    EXPECT_EQ(script.bounds_->blocks.spareCount(), 0u);
    script.stop();
  }
}

// Work the virtual machine does inside one instruction, under the default bounds: each script is
// stopped by its work budget at the statement that spends it, in every build (the time ceiling is
// never what stops it): values copied as a recursion passes its varargs on, select over them again
// and again, a missing field looked up through a chain of 99 tables, next over the empty slots of a
// table of a million, errors that ask where a level 100,000 calls down is, and the name of a nil
// looked for by going through the code of a function of 65,536 statements that jumps past them.
TEST(ScriptWorkBoundTest, WorkInsideOneInstructionIsStoppedByTheBudgetAtItsStatement) {
  struct Case {
    const char* what;
    std::string text;
    // Where the next instruction after the one that spent the budget is (the budget breaks inside
    // an instruction, whose frames may be half made: the code is placed at the next); "|" between
    // places where the last charge may fall, as the rates of the work are measured again.
    std::string where;
  };
  const std::string recursion =
      "function Main()\n"
      "  local function g(n, ...)\n"
      "    if n == 0 then return select('#', ...) end\n"
      "    return g(n - 1, n, ...)\n"
      "  end\n"
      "  print(g(%d))\n"
      "end\n";
  const auto levels = [&recursion](int n) {
    std::string text = recursion;
    text.replace(text.find("%d"), 2, std::to_string(n));
    return text;
  };
  const Case cases[] = {
      {"a recursion of 300,000 levels passing its varargs on", levels(300000),
       "data/script/test.lua:3|data/script/test.lua:4"},
      {"a recursion of 120,000 levels passing its varargs on", levels(120000),
       "data/script/test.lua:3|data/script/test.lua:4"},
      {"select over 2,000 varargs without end",
       "local function spin(...)\n"
       "  while true do local n = select('#', ...) end\n"
       "end\n"
       "local function build(n, ...) if n == 0 then return spin(...) end return build(n - 1, n, ...) end\n"
       "function Main() build(2000) end\n",
       "data/script/test.lua:2"},
      {"a missing field looked up through a chain of 99 tables",
       "function Main()\n"
       "  local t = {} local last = t for i = 1, 98 do local n = {} setmetatable(last, {__index = n}) last = n end\n"
       "  while true do local v = t.missing end\n"
       "end\n",
       "data/script/test.lua:3"},
      {"next over the empty slots of a table of a million",
       "function Main()\n"
       "  local t = {} for i = 1, 2^20 do t[i + 0.5] = true end for k in pairs(t) do t[k] = nil end\n"
       "  while true do local k = next(t) end\n"
       "end\n",
       "data/script/test.lua:3"},
      {"errors placed 100,000 calls down, caught",
       "local function deep(n)\n"
       "  if n == 0 then while true do pcall(error, 'x', 100000) end end\n"
       "  return 1 + deep(n - 1)\n"
       "end\n"
       "function Main() deep(100000) end\n",
       "data/script/test.lua:2"},
      {"the name of a nil looked for through 65,536 statements jumped over",
       "function Main()\n"
       "  local s = 'x = 1\\n' for i = 1, 16 do s = s .. s end\n"
       "  local f = load('goto finish\\n' .. s .. '::finish::\\nlocal t = nil\\nreturn t.x\\n')\n"
       "  while true do pcall(f) end\n"
       "end\n",
       "data/script/test.lua:4|[string \"goto finish...\"]:65540"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFiles files;
    testsupport::DebugCapture output;
    clsScript script;
    ASSERT_TRUE(startScriptFile(script, "data/script/test.lua", c.text));
    EXPECT_TRUE(script.update());
    const std::string stopped = "script data/script/test.lua (Main): stopped after the work of " +
                                std::to_string(kDefaultScriptInstructionLimit) + " instructions without a yield at ";
    std::vector<std::string> reports;
    for (std::size_t from = 0; from <= c.where.size();) {
      const std::size_t bar = std::min(c.where.find('|', from), c.where.size());
      reports.push_back(stopped + c.where.substr(from, bar - from) + "\n");
      from = bar + 1;
    }
    EXPECT_THAT(reports, testing::Contains(output.text()));
    script.stop();
  }
}

// What a run spends comes from the work in hand, which each frame gives back a part of a budget:
// work done again in every frame, each time within the budget, ends once the work in hand runs out,
// said so; a whole budget's worth now and then, with light work between, runs on.
TEST(ScriptWorkBoundTest, WorkDoneAgainInEveryFrameEndsWhenTheWorkInHandRunsOut) {
  struct Case {
    const char* what;
    const char* text;
    int endsBy;          // the update by which the script has ended
    const char* report;  // its report, or none
  };
  const Case cases[] = {
      {"a third of a budget in every frame",
       "function Main() while true do for i = 1, 30000 do end frames = (frames or 0) + 1 Yield() end end", 6,
       "script data/script/test.lua (Main): stopped after the work of 100000 instructions over its last frames "
       "(2000 more for each frame) at data/script/test.lua:1\n"},
      {"most of a budget, then light work for 200 frames",
       "function Main() for i = 1, 40000 do end Yield() for f = 1, 200 do for i = 1, 500 do end Yield() end end", 202,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFiles files;
    g_scriptInstructionLimit = kTestInstructionLimit;
    g_scriptWorkPerFrame = kTestInstructionLimit / 50;
    testsupport::DebugCapture output;
    clsScript script;
    ASSERT_TRUE(startScriptFile(script, "data/script/test.lua", c.text));
    EXPECT_NE(updatesUntilEnd(script, c.endsBy), 0);
    EXPECT_EQ(output.text(), c.report);
    script.stop();
  }
}

// The work is counted, never timed, and counted alike wherever the script's states lie in memory:
// a script stopped by its budget stops at the same statement in every run. Here a lookup of a long
// key compares it with each key of its length in the slot chain it falls into, which follows the
// hashes of the keys: 1 kB keys that differ only at their end, half of them in the table.
TEST(ScriptWorkBoundTest, AScriptStoppedByItsBudgetStopsAtTheSameStatementInEveryRun) {
  const char* text =
      "function Main()\n"
      "  local pad = 'x' for i = 1, 10 do pad = pad .. pad end\n"
      "  local t, keys = {}, {} for i = 1, 64 do keys[i] = pad .. (100 + i) if i % 2 == 0 then t[keys[i]] = i end end\n"
      "  while true do looked = (looked or 0) + 1 local v = t[keys[looked % 64 + 1]] end\n"
      "end\n";
  std::vector<std::string> counts;
  std::vector<std::string> reports;
  // Each run's states lie elsewhere: the ones before are still held.
  std::vector<std::unique_ptr<clsScript>> held;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    ScriptFiles files;
    g_scriptInstructionLimit = kTestInstructionLimit;
    testsupport::DebugCapture output;
    held.push_back(std::make_unique<clsScript>());
    clsScript& script = *held.back();
    ASSERT_TRUE(startScriptFile(script, "data/script/test.lua", text));
    EXPECT_TRUE(script.update());
    counts.push_back(globalText(script.mainFunction_->luaState_, "looked"));
    reports.push_back(output.text());
  }
  EXPECT_EQ(counts[1], counts[0]);
  EXPECT_EQ(counts[2], counts[0]);
  EXPECT_EQ(reports[0],
            "script data/script/test.lua (Main): stopped after the work of 100000 instructions without a yield at "
            "data/script/test.lua:4\n");
  EXPECT_EQ(reports[1], reports[0]);
}

// The sound banks the game starts with and an ending bank of `seconds` of music, written where the
// sound manager reads them; the manager started on them without an audio device, and stopped at the
// end.
class clsSoundBanks {
 public:
  explicit clsSoundBanks(double seconds) {
    write(bank("Init.bnk", 0.05));
    write(bank("Common.bnk", 0.05));
    write(bank("TRUE_Ending.bnk", seconds));
    clsSoundManager& sound = clsSoundManager::getInstance();
    sound.openAudioDevice = false;
    started = sound.init();
  }
  ~clsSoundBanks() {
    clsSoundManager& sound = clsSoundManager::getInstance();
    sound.term();
    sound.openAudioDevice = true;
    sound.pendingUnloads.clear();
    g_soundCurrentEvent.clear();
  }
  clsSoundBanks(const clsSoundBanks&) = delete;
  clsSoundBanks& operator=(const clsSoundBanks&) = delete;

  bool started = false;

 private:
  static tools::BankContent bank(const std::string& name, double seconds) {
    tools::SineTone tone;
    tone.frames = static_cast<std::uint32_t>(seconds * tone.rate);
    tools::BankContent content;
    content.name = name;
    content.media = {tools::encodeSineOgg(tone)};
    content.cues.push_back(
        {"Play_Music",
         platform::sound::CueKind::Event,
         {tools::playAction(0, 1.0f, platform::sound::kActionMusic | platform::sound::kActionLoop)}});
    return content;
  }
  static void write(const tools::BankContent& content) {
    const std::string disk = Dovk::File::CFileMgr::s_singleton->makeRoutePath(
        5, (std::string(clsSoundManager::kBankFolder) + content.name).c_str());
    std::filesystem::create_directories(std::filesystem::path(disk).parent_path());
    ASSERT_TRUE(tools::writeSoundBankFile(disk, content));
  }
};

// Loading a sound bank for a script is the game's own work: off the run's clock (here eight seconds
// of music, whose decoding takes many times the time limit of a run set here, the run going on to
// its end after it), and charged by the bytes of the bank's file, the same whatever its decoding
// takes; a bank the budget left does not cover is not loaded.
TEST(ScriptWorkBoundTest, ABankLoadedForAScriptIsOffItsClockAndCostsTheBytesOfItsFile) {
  struct Case {
    const char* what;
    bool covered;  // the budget covers the bank's bytes
  };
  const Case cases[] = {{"a budget that covers the bank", true}, {"a budget that does not", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFiles files;
    const clsSoundBanks banks(8.0);
    ASSERT_TRUE(banks.started);
    const std::int64_t bytes = clsSoundManager::getInstance().bankBytes("TRUE_Ending.bnk");
    ASSERT_GT(bytes, 10000);
    g_scriptTimeLimitMilliseconds = 5;
    g_scriptInstructionLimit = c.covered ? kTestInstructionLimit + bytes * kScriptWorkPerByte : bytes / 2;
    testsupport::DebugCapture output;
    clsScript script;
    ASSERT_TRUE(startScriptFile(script, "data/script/test.lua",
                                "function Main()\n"
                                "  LoadSoundBank('TRUE_Ending.bnk')\n"
                                "  PostMusicEvent('Play_Music')\n"
                                "  for i = 1, 100 do GetFlag(1) end\n"
                                "  done = 1\n"
                                "end\n"));
    EXPECT_TRUE(script.update());
    const std::int64_t used = g_scriptInstructionLimit - script.bounds_->budget;
    EXPECT_EQ(platform::sound::soundEngine().isBankLoaded("TRUE_Ending.bnk"), c.covered);
    if (c.covered) {
      EXPECT_EQ(globalText(script.mainFunction_->luaState_, "done"), "1");
      EXPECT_EQ(output.text(), "");
      EXPECT_GE(used, bytes * kScriptWorkPerByte);
      EXPECT_EQ(script.loadedBanks_, std::vector<std::string>{"TRUE_Ending.bnk"});
    } else {
      EXPECT_EQ(globalText(script.mainFunction_->luaState_, "done"), "nil");
      EXPECT_EQ(output.text(), "script data/script/test.lua (Main): stopped after the work of " +
                                   std::to_string(g_scriptInstructionLimit) +
                                   " instructions without a yield at data/script/test.lua:2\n");
      EXPECT_TRUE(script.loadedBanks_.empty());
    }
    script.stop();
  }
}

// What a script's states hold and the bytes kept for their reuse, at each call of Measure.
struct stcMeasuredMemory {
  std::size_t held;
  std::size_t kept;
};
const stcScriptBounds* g_measuredBounds = nullptr;
std::vector<stcMeasuredMemory> g_measuredMemory;
int measureMemory(lua_State*) {
  g_measuredMemory.push_back({g_measuredBounds->used, g_measuredBounds->blocks.spareBytes()});
  return 0;
}

// The blocks kept for reuse are memory of the script too: what its states hold and what is kept for
// them stay within its memory bound together. The kept blocks make room when the states need it,
// so that the script still gets all its bound allows: here texts of 256 kB to 3 MB joined piece by
// piece and dropped (each step freeing the one before, kept), then 12 MB held.
TEST(ScriptWorkBoundTest, BlocksKeptForReuseStayWithinTheMemoryBoundBesideWhatTheScriptHolds) {
  ScriptFiles files;
  g_scriptMemoryLimit = std::size_t{16} << 20;
  testsupport::DebugCapture output;
  clsScript script;
  ASSERT_TRUE(
      startScriptFile(script, "data/script/test.lua",
                      "function Main()\n"
                      "  local p = 'x' for i = 1, 18 do p = p .. p end\n"
                      "  local t = '' for j = 1, 12 do t = t .. p collectgarbage() end t = nil collectgarbage()\n"
                      "  Measure()\n"
                      "  local held = {} for i = 1, 12 do held[i] = p .. p .. p .. p .. i end\n"
                      "  Measure()\n"
                      "  done = 1\n"
                      "end\n"));
  g_measuredBounds = script.bounds_.get();
  g_measuredMemory.clear();
  lua_register(script.mainFunction_->luaState_, "Measure", measureMemory);
  EXPECT_TRUE(script.update());
  EXPECT_EQ(globalText(script.mainFunction_->luaState_, "done"), "1");
  EXPECT_EQ(output.text(), "");
  ASSERT_EQ(g_measuredMemory.size(), 2u);
  // Blocks are kept while there is room for them.
  EXPECT_GT(g_measuredMemory[0].kept, 0u);
  for (const stcMeasuredMemory& seen : g_measuredMemory) {
    EXPECT_LE(seen.held + seen.kept, g_scriptMemoryLimit);
  }
}

// A machine whose clock moves by a step at every look, its thread at work all that time: the
// thread's processor time is the clock's time.
std::uint64_t g_machineTime = 0;
std::uint64_t g_machineStep = 0;
std::uint64_t machineClock() { return g_machineTime += g_machineStep; }
std::uint64_t busyThread() { return g_machineTime; }
int g_processorReads = 0;
std::uint64_t countedBusyThread() {
  ++g_processorReads;
  return g_machineTime;
}

// The clock and the thread's processor time of such a machine for the guard's life.
class clsMachineTime {
 public:
  explicit clsMachineTime(std::uint64_t step, platform::ProcessorTimeSource thread = busyThread) {
    g_machineTime = 0;
    g_machineStep = step;
    g_processorReads = 0;
    platform::setPerformanceCounterSource(machineClock);
    platform::setThreadProcessorTimeSource(thread);
  }
  ~clsMachineTime() {
    platform::setThreadProcessorTimeSource(nullptr);
    platform::setPerformanceCounterSource(nullptr);
  }
  clsMachineTime(const clsMachineTime&) = delete;
  clsMachineTime& operator=(const clsMachineTime&) = delete;
};

// Past its time limit a run stops as at a broken bound, whatever its budget has left: the processor
// time it has used is looked at as the budget is counted and after every few interface calls, and
// the stop is reported with the script's name and where its code was.
TEST(ScriptWorkBoundTest, ARunStopsAtItsTimeLimitByTheClock) {
  struct Case {
    const char* what;
    std::uint64_t step;  // of the clock at each look
    const char* text;
    const char* counter;
    int mostCounted;
    const char* where;
  };
  const Case cases[] = {
      {"an endless loop, a millisecond passing at each look", platform::kPerformanceFrequency / 1000,
       "function Main()\n  while true do spins = (spins or 0) + 1 end\nend\n", "spins", 50 * 1000, ":2"},
      // The library's work on strings is charged as it goes, and the clock looked at after every
      // kScriptWorkPerTimeLook units of it: here the 256 units of each comparison (8,194 calls of
      // a byte) have it looked at about every fourth comparison, instead of every few hundred.
      {"two texts of 4 kB of zero bytes compared in a loop, a millisecond passing at each look",
       platform::kPerformanceFrequency / 1000,
       "function Main()\n"
       "  local a = '\\0' for i = 1, 12 do a = a .. a end local b = '\\0' for i = 1, 12 do b = b .. b end\n"
       "  while true do local less = a < b compared = (compared or 0) + 1 end\n"
       "end\n",
       "compared", 200, ":3"},
      {"interface calls in a loop, a second passing at each look", platform::kPerformanceFrequency,
       "function Main()\n  for i = 1, 100000 do GetArg(0) calls = i end\nend\n", "calls",
       static_cast<int>(kScriptCallsPerTimeLook), ":2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFiles files;
    g_scriptInstructionLimit = std::int64_t{1} << 40;
    g_scriptTimeLimitMilliseconds = 50;
    testsupport::DebugCapture output;
    clsScript script;
    ASSERT_TRUE(startScriptFile(script, "data/script/test.lua", c.text));
    bool ended = false;
    {
      const clsMachineTime machine(c.step);
      ended = script.update();
    }
    EXPECT_TRUE(ended);
    const std::string counted = globalText(script.mainFunction_->luaState_, c.counter);
    EXPECT_LE(counted == "nil" ? 0 : std::stoi(counted), c.mostCounted);
    EXPECT_EQ(output.text(),
              "script data/script/test.lua (Main): stopped at its time limit of 50 ms without a yield at "
              "data/script/test.lua" +
                  std::string(c.where) + "\n");
  }
}

// Reading the thread's processor time is a call into the system: ordinary interface calls and
// steps of the budget read it only once the clock has moved as far as the run's time left, here
// never in a run of 20,000 calls on a clock that moves 100 ns at each look.
TEST(ScriptWorkBoundTest, InterfaceCallsLookAtTheProcessorTimeOnlyWhenTheClockSaysItMayBePast) {
  ScriptFiles files;
  testsupport::DebugCapture output;
  clsScript script;
  ASSERT_TRUE(startScriptFile(script, "data/script/test.lua",
                              "function Main()\n  for i = 1, 20000 do GetFlag(1) calls = i end\nend\n"));
  int reads = 0;
  bool ended = false;
  {
    const clsMachineTime machine(1, countedBusyThread);
    ended = script.update();
    reads = g_processorReads;
  }
  EXPECT_TRUE(ended);
  EXPECT_EQ(globalText(script.mainFunction_->luaState_, "calls"), "20000");
  EXPECT_EQ(reads, 1);  // when the run began
  EXPECT_EQ(output.text(), "");
}

// On a busy machine the game waits for a core between two looks at the time: a run whose own work
// is short is not stopped however far the performance counter moved meanwhile (a second at every
// look here, past the limit many times over), and runs to its end as on an idle machine.
TEST(ScriptWorkBoundTest, ARunIsNotStoppedByTimeItSpentWaitingForTheProcessor) {
  ScriptFiles files;
  testsupport::DebugCapture output;
  clsScript script;
  ASSERT_TRUE(startScriptFile(script, "data/script/test.lua",
                              "function Main()\n  for i = 1, 1000 do GetArg(0) calls = i end\n  done = 1\nend\n"));
  g_machineTime = 0;
  g_machineStep = platform::kPerformanceFrequency;
  platform::setPerformanceCounterSource(machineClock);
  const bool ended = script.update();
  platform::setPerformanceCounterSource(nullptr);
  EXPECT_TRUE(ended);
  EXPECT_EQ(globalText(script.mainFunction_->luaState_, "calls"), "1000");
  EXPECT_EQ(globalText(script.mainFunction_->luaState_, "done"), "1");
  EXPECT_EQ(output.text(), "");
}

// A state the host did not make has no bounds to work under: the interface raises an error that
// says so, which the state's code may catch, and the host's helpers work on it without bounds.
TEST(ScriptWorkBoundTest, TheInterfaceInAStateTheHostDidNotMakeRaisesAClearError) {
  lua_State* L = luaL_newstate();
  ASSERT_NE(L, nullptr);
  luaL_requiref(L, "_G", luaopen_base, 1);
  lua_pop(L, 1);
  registerScriptApi(L);
  std::string error;
  EXPECT_TRUE(runScriptChunk(L, "ok, message = pcall(GetFlag, 1)", "foreign.lua", error)) << error;
  EXPECT_EQ(globalText(L, "ok"), "false");
  EXPECT_EQ(globalText(L, "message"), "GetFlag: the script interface works only in a state the script host made");
  EXPECT_FALSE(runScriptChunk(L, "GetFlag(1)", "foreign.lua", error));
  EXPECT_EQ(error, "foreign.lua:1: GetFlag: the script interface works only in a state the script host made");
  EXPECT_TRUE(chargeScriptWork(L, 1000));
  EXPECT_TRUE(holdScriptMemory(L, 1000));
  checkScriptTime(L);
  lua_close(L);
}

}  // namespace
