// The script host: coroutines stepped once per update, CallFunction and its pool, the pace
// channel, the argument block and the ids; scripts are real Lua files read from a scratch data tree.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <filesystem>
#include <string>
#include <vector>

#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptApi.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleManager.h"
#include "tests/game/script/ScriptTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Tavrin;
using scripttest::globalText;
using scripttest::ScriptFiles;
using scripttest::startScriptFile;

class ScriptTest : public ::testing::Test {
 protected:
  // Writes the script as data/script/test.lua, loads, sets up and starts it.
  void startScript(const std::string& text, const stcDemoRequest& args = {}) {
    ASSERT_TRUE(startScriptFile(script, "data/script/test.lua", text, args));
  }
  // Updates until the script reports its end; the number of the update that did (0: not within limit).
  int updatesUntilEnd(int limit) {
    for (int frame = 1; frame <= limit; ++frame) {
      if (script.update()) return frame;
    }
    return 0;
  }
  std::string mainGlobal(const char* name) { return globalText(script.mainFunction_->luaState_, name); }

  ScriptFiles files;
  clsScript script;
};

TEST_F(ScriptTest, ScriptsEndOnTheUpdateAfterTheirLastStep) {
  struct Case {
    const char* what;
    const char* text;
    int endsOnUpdate;
  };
  const Case cases[] = {
      {"three yields", "function Main() Yield() Yield() Yield() end", 4},
      {"returns at once", "function Main() end", 1},
      {"error at the first step", "function Main() error('broken') end", 1},
      {"error after one yield", "function Main() Yield() local x = nil; x.field = 1 end", 2},
      {"no Main (the file removes it)", "Main = nil", 1},
      {"a yield inside a loop", "function Main() for i = 1, 5 do Yield() end end", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    startScript(c.text);
    EXPECT_TRUE(script.running_);
    EXPECT_EQ(updatesUntilEnd(20), c.endsOnUpdate);
    EXPECT_FALSE(script.running_);
    EXPECT_TRUE(g_activeScripts.empty());
  }
}

TEST_F(ScriptTest, CallFunctionPassesPlainValuesAndRunsTheFirstStepInTheSameFrame) {
  startScript(
      "function Worker(...)\n"
      "  count = select('#', ...)\n"
      "  a, b, c, d = ...\n"
      "  step = 1\n"
      "  Yield()\n"
      "  step = 2\n"
      "end\n"
      "function Main()\n"
      "  CallFunction('Worker', 1, 'two', {}, true, nil, 5)\n"
      "  runningAfterCall = IsCallFunction()\n"
      "  Yield()\n"
      "  runningNextFrame = IsCallFunction()\n"
      "  Yield()\n"
      "  runningAtEnd = IsCallFunction()\n"
      "  Yield()\n"
      "end\n");
  EXPECT_FALSE(script.update());
  ASSERT_EQ(script.functionPool_.size(), 1u);
  lua_State* worker = script.functionPool_[0]->luaState_;
  EXPECT_EQ(globalText(worker, "step"), "1");
  EXPECT_EQ(globalText(worker, "count"), "4");
  EXPECT_EQ(globalText(worker, "a"), "1");
  EXPECT_EQ(globalText(worker, "b"), "two");
  EXPECT_EQ(globalText(worker, "c"), "true");
  EXPECT_EQ(globalText(worker, "d"), "5");
  EXPECT_EQ(mainGlobal("runningAfterCall"), "true");

  EXPECT_FALSE(script.update());  // the worker ends in this frame, after Main's step
  EXPECT_EQ(globalText(worker, "step"), "2");
  EXPECT_EQ(mainGlobal("runningNextFrame"), "true");
  EXPECT_FALSE(script.update());
  EXPECT_EQ(mainGlobal("runningAtEnd"), "false");
  EXPECT_TRUE(script.update());
}

// More values than a new coroutine's stack holds at first: it grows for them.
TEST_F(ScriptTest, CallFunctionPassesMoreValuesThanANewCoroutineHoldsAtFirst) {
  startScript(
      "function Worker(...) count = select('#', ...) first = ... last = select(count, ...) Yield() end\n"
      "local function upTo(n, ...) if n == 0 then return ... end return upTo(n - 1, n, ...) end\n"
      "function Main() CallFunction('Worker', upTo(500)) end\n");
  EXPECT_FALSE(script.update());
  ASSERT_EQ(script.functionPool_.size(), 1u);
  lua_State* worker = script.functionPool_[0]->luaState_;
  EXPECT_EQ(globalText(worker, "count"), "500");
  EXPECT_EQ(globalText(worker, "first"), "1");
  EXPECT_EQ(globalText(worker, "last"), "500");
  script.stop();
}

TEST_F(ScriptTest, PooledStatesKeepTheirOwnGlobalsAndAreReusedWhenIdle) {
  startScript(
      "loadedTimes = (loadedTimes or 0) + 1\n"
      "function Worker()\n"
      "  calls = (calls or 0) + 1\n"
      "  sawMain = shared\n"
      "end\n"
      "function Main()\n"
      "  shared = 'main'\n"
      "  CallFunction('Worker')\n"
      "  Yield()\n"
      "  CallFunction('Worker')\n"
      "  Yield()\n"
      "end\n");
  EXPECT_FALSE(script.update());
  EXPECT_FALSE(script.update());
  ASSERT_EQ(script.functionPool_.size(), 1u);  // the idle worker was taken again, no new state
  lua_State* worker = script.functionPool_[0]->luaState_;
  EXPECT_EQ(globalText(worker, "calls"), "2");
  EXPECT_EQ(globalText(worker, "sawMain"), "nil");
  EXPECT_EQ(globalText(worker, "loadedTimes"), "1");
  EXPECT_EQ(mainGlobal("calls"), "nil");
  EXPECT_EQ(mainGlobal("shared"), "main");
}

TEST_F(ScriptTest, APaceChannelSlowedDownAdvancesTheScriptOnlyOnItsTicks) {
  struct Case {
    float factor;
    int stepsIn20Frames;
  };
  for (const Case c : {Case{1.0f, 20}, Case{2.0f, 10}, Case{4.0f, 5}}) {
    SCOPED_TRACE(c.factor);
    resetTimeChannels();
    startScript("function Main() while true do steps = (steps or 0) + 1; Yield() end end");
    script.paceChannel_ = &g_timeChannels[TIME_CHANNEL_GAME];
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.factor;
    lua_pushnil(script.mainFunction_->luaState_);
    lua_setglobal(script.mainFunction_->luaState_, "steps");
    for (int frame = 0; frame < 20; ++frame) {
      updateTimeChannels();
      EXPECT_FALSE(script.update());
    }
    EXPECT_EQ(mainGlobal("steps"), std::to_string(c.stepsIn20Frames));
    script.stop();
  }
}

// Slow(0) stops the game channel, which also paces the event's script: the script that asked for
// the stop runs on every frame while it holds, so that it can end it; a stop it leaves behind stays
// after it, as any slowdown it leaves does. A stop the script did not make holds it as any other
// slowdown does.
TEST_F(ScriptTest, ASlowStopNeverHoldsTheScriptThatMadeIt) {
  struct Case {
    const char* what;
    const char* text;
    float factorBefore;
    int endsOnUpdate;  // 0: not within 20 updates
    float factorAfter;
  };
  const Case cases[] = {
      {"a stop of three frames", "function Main() Slow(0) Yield() Yield() Yield() Slow(1) Yield() end", 1.0f, 5, 1.0f},
      {"a stop the script leaves behind", "function Main() Slow(0) Yield() end", 1.0f, 2, 0.0f},
      {"a stop, then a slowdown", "function Main() Slow(0) Yield() Slow(2) Yield() Yield() end", 1.0f, 6, 2.0f},
      {"a stop the script did not make", "function Main() Yield() end", 0.0f, 0, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetTimeChannels();
    g_timeChannels[TIME_CHANNEL_GAME].factor = c.factorBefore;
    startScript(c.text);
    script.paceChannel_ = &g_timeChannels[TIME_CHANNEL_GAME];
    int ended = 0;
    for (int frame = 1; frame <= 20 && ended == 0; ++frame) {
      updateTimeChannels();
      if (script.update()) ended = frame;
    }
    EXPECT_EQ(ended, c.endsOnUpdate);
    script.stop();
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_GAME].factor, c.factorAfter);
  }
  resetTimeChannels();
}

// The emitters a script makes are the particle manager's: they live on with their particles after
// it stops, until the stage's end clears the manager. The manager's caps bound them whoever made
// them: a call at a cap makes nothing and says so once, its repeats counted. The script holds only
// the entries of its ids against its memory bound, not the pools, which the manager's caps bound.
TEST_F(ScriptTest, EmittersAScriptMakesAreTheManagersAndOutliveIt) {
  clsParticleManager& manager = getParticleManager();
  manager.clear();
  testsupport::DebugCapture output;
  startScript(
      "function Main()\n"
      "  for i = 1, 300 do ParticleEntry(i, 16, 0, 0, 0) ParticleStart(i, 0, 0, 0, 0, 1, 1000, 0, 0) end\n"
      "  Yield()\n"
      "end");
  EXPECT_FALSE(script.update());
  EXPECT_EQ(manager.emitterCount(), clsParticleManager::kMostEmitters);
  EXPECT_EQ(script.bounds_->hostHeld, clsParticleManager::kMostEmitters * kScriptBytesPerEntry);
  EXPECT_TRUE(script.update());
  EXPECT_EQ(script.bounds_->hostHeld, 0u);
  ASSERT_EQ(manager.emitterCount(), clsParticleManager::kMostEmitters) << "the emitters went with the script";
  for (int handle = 0; handle < static_cast<int>(clsParticleManager::kMostEmitters); ++handle) {
    ASSERT_NE(manager.findEmitter(handle), nullptr);
    EXPECT_EQ(manager.findEmitter(handle)->activeCount(), 1);
  }
  const std::string line =
      "script data/script/test.lua: ParticleEntry: nothing made, the particle manager keeps at most 256 emitters of "
      "16777216 bytes in all";
  EXPECT_EQ(output.text(), line + "\n" + line + " (repeated 43 times)\n");
  // The stage's end frees them, and the next script has the room again.
  manager.clear();
  startScript("function Main() ParticleEntry(1, 16, 0, 0, 0) end");
  EXPECT_TRUE(script.update());
  EXPECT_EQ(manager.emitterCount(), 1u);

  // A script near its memory bound still makes whole emitters while the manager has room: their
  // pools are not its memory.
  manager.clear();
  g_scriptMemoryLimit = std::size_t{3} << 16;
  clsScript bounded;
  ASSERT_TRUE(startScriptFile(bounded, "data/script/pools.lua",
                              "function Main() for i = 1, 10 do ParticleEntry(i, 4096, 0, 0, 0) made = i end end"));
  EXPECT_TRUE(bounded.update());
  EXPECT_EQ(globalText(bounded.mainFunction_->luaState_, "made"), "10");
  EXPECT_EQ(output.text().find("stopped at its memory limit"), std::string::npos) << output.text();
  EXPECT_EQ(manager.emitterCount(), 10u);
  manager.clear();
}

TEST_F(ScriptTest, DeleteFunctionStopsEveryCoroutineOfThatNameOnly) {
  startScript(
      "function Forever() while true do Yield() end end\n"
      "function Main()\n"
      "  CallFunction('Forever')\n"
      "  CallFunction('Forever')\n"
      "  Yield()\n"
      "  DeleteFunction('Unknown')\n"
      "  afterUnknown = IsCallFunction()\n"
      "  DeleteFunction('Forever')\n"
      "  afterDelete = IsCallFunction()\n"
      "end\n");
  EXPECT_FALSE(script.update());
  EXPECT_EQ(script.functionPool_.size(), 2u);
  EXPECT_TRUE(script.update());
  EXPECT_EQ(mainGlobal("afterUnknown"), "true");
  EXPECT_EQ(mainGlobal("afterDelete"), "false");
  EXPECT_TRUE(script.functionPool_.empty());
}

TEST_F(ScriptTest, GetArgReadsTheBlockByWordAndAnswersNothingOutsideIt) {
  stcDemoRequest args{};
  args.eventId = 201000;
  for (int i = 0; i < 10; ++i) args.values[i] = 100 + i;
  args.values[0] = 13;
  args.values[9] = -7;
  clsObject object;
  args.objectA = &object;
  args.objectB = &object;
  args.stageOpening = 1;
  startScript(
      "function Main()\n"
      "  results = {}\n"
      "  for i = -3, 14 do results[#results + 1] = select('#', GetArg(i)) .. ':' .. tostring((GetArg(i))) end\n"
      "  huge = select('#', GetArg(2^40 + 12)) .. ':' .. tostring((GetArg(2^40 + 12)))\n"
      "  fromText = GetArg('3')\n"
      "end\n",
      args);
  EXPECT_TRUE(script.update());
  lua_State* L = script.mainFunction_->luaState_;
  lua_getglobal(L, "results");
  ASSERT_TRUE(lua_istable(L, -1));
  const std::string expected[] = {"0:nil", "0:nil", "1:201000", "1:13", "1:101", "1:102", "1:103", "1:104", "1:105",
                                  "1:106", "1:107", "1:108",    "1:-7", "0:nil", "0:nil", "1:1",   "0:nil", "0:nil"};
  for (int i = 0; i < 18; ++i) {
    SCOPED_TRACE(i - 3);
    lua_rawgeti(L, -1, i + 1);
    EXPECT_EQ(lua_tostring(L, -1), expected[i]);
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  EXPECT_EQ(mainGlobal("huge"), "1:1");  // the integer keeps its low 32 bits: word 13
  EXPECT_EQ(mainGlobal("fromText"), "103");
}

TEST_F(ScriptTest, ASecondRunOfTheSameScriptHasFreshIdsButKeepsItsGlobals) {
  clsObject first;
  stcDemoRequest args{};
  args.objectA = &first;
  startScript("function Main() runs = (runs or 0) + 1 end", args);
  EXPECT_EQ(script.findObject(2), &first);
  script.pointIds_[7] = clsVector3{1.0f, 2.0f, 3.0f, 1.0f};
  EXPECT_TRUE(script.update());
  EXPECT_EQ(script.findObject(2), nullptr);
  EXPECT_EQ(script.getPosition(7).x, 0.0f);

  script.setup(stcDemoRequest{}, nullptr);
  script.start();
  EXPECT_TRUE(script.update());
  EXPECT_EQ(mainGlobal("runs"), "2");
  EXPECT_EQ(script.findObject(2), nullptr);
}

TEST_F(ScriptTest, PositionsComeFromTheBoundObjectThenTheStoredPointThenTheOrigin) {
  startScript("function Main() Yield() end");
  clsObject object;
  object.setPosition(clsVector3{5.0f, 6.0f, 7.0f, 1.0f}, false);
  script.objectIds_[4] = &object;
  script.pointIds_[4] = clsVector3{9.0f, 9.0f, 9.0f, 1.0f};
  script.pointIds_[5] = clsVector3{1.0f, 2.0f, 3.0f, 1.0f};
  EXPECT_EQ(script.getPosition(4).x, 5.0f);
  EXPECT_EQ(script.getPosition(5).y, 2.0f);
  const clsVector3 none = script.getPosition(6);
  EXPECT_EQ(none.x, 0.0f);
  EXPECT_EQ(none.z, 0.0f);
  EXPECT_EQ(none.w, 1.0f);
  script.stop();
}

TEST_F(ScriptTest, EveryInterfaceNameIsAFunctionAndWaitRateIsTwo) {
  startScript("function Main() end");
  lua_State* L = script.mainFunction_->luaState_;
  int functions = 0;
  for (const auto& names :
       {std::vector<std::string_view>(kScriptHostFunctions.begin(), kScriptHostFunctions.end()),
        std::vector<std::string_view>(kScriptStageFunctions.begin(), kScriptStageFunctions.end())}) {
    for (const std::string_view name : names) {
      lua_getglobal(L, std::string(name).c_str());
      EXPECT_TRUE(lua_iscfunction(L, -1)) << name;
      functions += lua_iscfunction(L, -1) ? 1 : 0;
      lua_pop(L, 1);
    }
  }
  EXPECT_EQ(functions, 149);
  EXPECT_EQ(mainGlobal("WAIT_RATE"), "2");
  script.stop();
}

TEST_F(ScriptTest, AScriptThatNeverYieldsIsStoppedAfterTheInstructionLimit) {
  g_scriptInstructionLimit = 100000;
  startScript("function Main() while true do end end");
  EXPECT_TRUE(script.update());

  ScriptFiles::write("data/script/spin.lua", "while true do end");
  EXPECT_FALSE(script.load("data/script/spin.lua"));

  // A loop that yields now and then runs on: the limit counts per step.
  startScript("function Main() for i = 1, 30 do for j = 1, 20000 do end Yield() end end");
  EXPECT_EQ(updatesUntilEnd(40), 31);
}

// An error that comes back every frame names the script's file and is written once; how often it
// came again follows when another report comes or the script ends. The file is gone after the
// load, so the states made for the calls have no file of their own: they still report by its name.
TEST_F(ScriptTest, ReportsNameTheScriptFileAndARepeatedOneIsWrittenOnceWithItsCount) {
  testsupport::DebugCapture output;
  startScript(
      "function Main()\n"
      "  for i = 1, 5 do CallFunction('Missing') Yield() end\n"
      "  CallFunction('Other') Yield()\n"
      "  CallFunction('Missing') Yield()\n"
      "  for i = 1, 3 do CallFunction('Other') Yield() end\n"
      "end\n");
  std::filesystem::remove(Dovk::File::CFileMgr::s_singleton->makeRoutePath(Dovk::File::CFileMgr::kDefaultRouteRequest,
                                                                           "data/script/test.lua"));
  EXPECT_EQ(updatesUntilEnd(20), 11);
  const std::string missing = "script data/script/test.lua (Missing): attempt to call a nil value";
  const std::string other = "script data/script/test.lua (Other): attempt to call a nil value";
  std::vector<std::string> reports;
  for (const std::string& line : testsupport::splitLines(output.text())) {
    if (line.rfind("script ", 0) == 0) reports.push_back(line);
  }
  EXPECT_EQ(reports, (std::vector<std::string>{missing, missing + " (repeated 4 times)", other, missing, other,
                                               other + " (repeated 2 times)"}));
}

// An id whose effect has ended names nothing: its handle may name another effect by now.
TEST_F(ScriptTest, AnEffectIdWhoseEffectHasEndedIsNotFound) {
  testsupport::DebugCapture output;
  startScript("function Main() Yield() end");
  EXPECT_FALSE(script.findEffect(3));
  script.effectIds_[3] = stcEffectName{987654, 1};  // a handle the effect manager never gave out
  EXPECT_FALSE(script.findEffect(3));
  EXPECT_NE(output.text().find("effect 987654 not found!"), std::string::npos);
  script.stop();
  EXPECT_FALSE(script.findEffect(3));
}

TEST_F(ScriptTest, ParticleIdsReachTheirLiveEmittersAndDeletingThemDestroysTheEmitters) {
  testsupport::DebugCapture output;
  startScript("function Main() Yield() end");
  clsParticleManager& particles = getParticleManager();
  const std::size_t before = particles.emitterCount();
  const int first = particles.createEmitter(8);
  const int second = particles.createEmitter(8);
  const int third = particles.createEmitter(8);
  script.particleIds_ = {{1, particles.nameOf(first)}, {2, particles.nameOf(second)}, {3, particles.nameOf(third)}};
  EXPECT_EQ(script.findParticle(1), particles.findEmitter(first));
  EXPECT_EQ(script.findParticle(4), nullptr);
  EXPECT_EQ(output.text().find("not found"), std::string::npos);

  script.deleteParticle(1);
  EXPECT_EQ(particles.findEmitter(first), nullptr);
  EXPECT_EQ(script.particleIds_.count(1), 0u);
  particles.destroyEmitter(second);  // gone by other means while still bound
  EXPECT_EQ(script.findParticle(2), nullptr);
  EXPECT_NE(output.text().find("particle " + std::to_string(second) + " not found!"), std::string::npos);
  script.deleteParticle(2);
  EXPECT_EQ(script.particleIds_.count(2), 1u);  // nothing changes for an emitter that is gone

  script.deleteAllParticles();
  EXPECT_TRUE(script.particleIds_.empty());
  EXPECT_EQ(particles.findEmitter(third), nullptr);
  EXPECT_EQ(particles.emitterCount(), before);
  script.stop();
  // A manager that had no emitters goes back to giving out handles from 0.
  if (before == 0) particles.clear();
}

// An id names the emitter it was bound to: once that emitter is gone (a stage's end empties the
// manager) and another takes its handle, the id reaches nothing, and deleting through it leaves the
// other emitter alone.
TEST_F(ScriptTest, AParticleIdReachesNothingOnceAnotherEmitterHasItsHandle) {
  testsupport::DebugCapture output;
  startScript("function Main() Yield() end");
  clsParticleManager& particles = getParticleManager();
  particles.clear();
  const int handle = particles.createEmitter(8);
  script.particleIds_[1] = particles.nameOf(handle);
  particles.clear();
  const int other = particles.createEmitter(8);
  ASSERT_EQ(other, handle) << "the handle is given again";
  EXPECT_EQ(script.findParticle(1), nullptr);
  EXPECT_NE(output.text().find("particle " + std::to_string(handle) + " not found!"), std::string::npos);
  script.deleteParticle(1);
  script.deleteAllParticles();
  EXPECT_NE(particles.findEmitter(other), nullptr);
  script.stop();
  particles.clear();
}

}  // namespace
