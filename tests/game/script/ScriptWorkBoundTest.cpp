// The work bound of a script: the instructions of one update and the work its host calls do (flags
// set, files read and compiled, states and coroutines made, values copied, slots searched) share
// one budget, and all the states of a script with the entries of its id tables share one memory
// bound; a script that goes past either ends, reported by its file's name, and the game goes on. Work is counted, never
// timed: each case counts how far the script got.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <string>

#include "game/framework/SaveData.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/world/particle/ParticleManager.h"
#include "tests/game/script/ScriptTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Tavrin;
using scripttest::globalText;
using scripttest::ScriptFiles;

constexpr std::int64_t kTestInstructionLimit = 100000;
constexpr std::size_t kTestMemoryLimit = std::size_t{1} << 20;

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
      {"a full collection again and again",
       "held = {} for i = 1, 10000 do held[i] = {} end\n"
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
      {"a refused slowdown in a loop, two in turn",
       "function Main() for i = 1, 100000 do Slow(-1 - i % 2) reported = i end end\n", 1, budget, "reported",
       static_cast<int>(kTestInstructionLimit / kScriptWorkPerReport)},
      {"every slot of a full emitter searched in a loop",
       "function Main()\n"
       "  ParticleEntry(1, 4096, 0, 0, 0)\n"
       "  for i = 1, 10 do ParticleStart(1, 0, 0, 0, 0, 4096, 1000, 0, 0) started = i end\n"
       "end\n",
       1, budget, "started", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFiles files;
    g_scriptInstructionLimit = kTestInstructionLimit;
    g_scriptMemoryLimit = kTestMemoryLimit;
    // Texts as long as the memory lets them be: the charges of long texts are what is counted.
    g_scriptStringLimit = kTestMemoryLimit;
    const bool noEmitters = getParticleManager().emitterCount() == 0;
    testsupport::DebugCapture output;
    ScriptFiles::write("data/script/large.lua", largeFile());
    ScriptFiles::write("data/script/test.lua", c.text);
    clsScript script;
    ASSERT_TRUE(script.load("data/script/test.lua"));
    script.setup(stcDemoRequest{}, nullptr);
    script.start();
    int ended = 0;
    for (int update = 1; update <= c.endsBy && ended == 0; ++update) {
      if (script.update()) ended = update;
    }
    EXPECT_NE(ended, 0);
    EXPECT_FALSE(script.running_);
    EXPECT_TRUE(g_activeScripts.empty());
    const std::string counted = globalText(script.mainFunction_->luaState_, c.counter);
    EXPECT_LE(counted == "nil" ? 0 : std::stoi(counted), c.mostCounted);
    EXPECT_NE(output.text().find(c.report), std::string::npos) << output.text().substr(0, 2000);
    script.stop();
    if (noEmitters) getParticleManager().clear();
  }
}

}  // namespace
