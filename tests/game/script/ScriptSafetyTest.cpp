// Names and files that come from data: scripts load as text only, and every way a script can reach
// a file stays inside the data tree.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <lua.hpp>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptFile.h"
#include "tests/game/script/ScriptTestSupport.h"
#include "tests/support/NameSwap.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Tavrin;
using scripttest::ScriptFiles;
using scripttest::startScriptFile;

TEST(ScriptNameTest, NamesThatLeaveTheirFolderAreRefused) {
  struct Case {
    const char* name;
    bool safe;
  };
  const Case cases[] = {
      {"Stage101Opening.lua", true}, {"sub/event.lua", true},         {"", false},
      {"../secret.lua", false},      {"sub/../../secret.lua", false}, {"a..b.lua", false},
      {"/etc/passwd", false},        {"\\server\\share.lua", false},  {"C:/game/script.lua", false},
      {"C:script.lua", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isSafeDataName(c.name), c.safe);
  }
  EXPECT_FALSE(isSafeDataName(std::string_view("ok.lua\0/../x", 12)));
  EXPECT_TRUE(isDataTreePath("data/script/a.lua"));
  EXPECT_FALSE(isDataTreePath("script/a.lua"));
  EXPECT_FALSE(isDataTreePath("data/../a.lua"));
}

class ScriptSafetyTest : public ::testing::Test {
 protected:
  ScriptSafetyTest() {
    // Outside the data tree: running it would set `leaked`.
    std::ofstream("secret.lua") << "leaked = true\nfunction Main() leaked = true end\n";
    ScriptFiles::write("data/script/ok.lua", "included = (included or 0) + 1\n");
    ScriptFiles::write("data/script/binary.lua", std::string("\x1bLua\x52\x00\x01\x04\x08\x04\x08\x00", 12));
    absoluteSecret = (std::filesystem::current_path() / "secret.lua").string();
    // Links under the tree: to a file outside it, to a folder outside it, and to a file inside.
    std::filesystem::create_directories("outside");
    std::ofstream("outside/secret.lua") << "leaked = true\n";
    std::filesystem::create_symlink(absoluteSecret, disk("data/script/link.lua"));
    std::filesystem::create_directory_symlink(std::filesystem::absolute("outside"), disk("data/script/out"));
    std::filesystem::create_symlink("ok.lua", disk("data/script/inside.lua"));
  }
  static std::string disk(const std::string& path) {
    return Dovk::File::CFileMgr::s_singleton->makeRoutePath(Dovk::File::CFileMgr::kDefaultRouteRequest, path.c_str());
  }

  // Runs body as the text of Main in a fresh script and gives its main state.
  lua_State* run(const std::string& body) {
    EXPECT_TRUE(startScriptFile(script, "data/script/test.lua", "function Main()\n" + body + "\nend\n"));
    EXPECT_TRUE(script.update());
    return script.mainFunction_->luaState_;
  }
  static std::string global(lua_State* L, const char* name) { return scripttest::globalText(L, name); }

  ScriptFiles files;
  clsScript script;
  std::string absoluteSecret;
};

TEST_F(ScriptSafetyTest, ScriptsReachOnlyTextFilesOfTheDataTree) {
  struct Case {
    std::string what;
    std::string body;
    std::string leaked;    // `leaked` afterwards
    std::string included;  // `included` afterwards
    std::string result;    // `result` afterwards
  };
  const std::string secret = "'" + absoluteSecret + "'";
  const Case cases[] = {
      {"Include inside the tree", "Include('ok.lua')", "nil", "1", "nil"},
      {"Include climbing out", "Include('../../secret.lua')", "nil", "nil", "nil"},
      {"Include of an absolute path", "Include(" + secret + ")", "nil", "nil", "nil"},
      {"Include with a drive prefix", "Include('C:../../secret.lua')", "nil", "nil", "nil"},
      {"Include of a binary chunk", "Include('binary.lua')", "nil", "nil", "nil"},
      {"dofile inside the tree", "dofile('data/script/ok.lua')", "nil", "1", "nil"},
      {"dofile outside the tree", "result = pcall(dofile, 'secret.lua')", "nil", "nil", "false"},
      {"dofile of an absolute path", "result = pcall(dofile, " + secret + ")", "nil", "nil", "false"},
      {"dofile of a binary chunk", "result = pcall(dofile, 'data/script/binary.lua')", "nil", "nil", "false"},
      {"loadfile climbing out", "result = loadfile('data/../secret.lua') == nil", "nil", "nil", "true"},
      {"loadfile of an absolute path", "result = loadfile(" + secret + ") == nil", "nil", "nil", "true"},
      {"loadfile inside the tree with an environment",
       "local env = {}; loadfile('data/script/ok.lua', 'bt', env)(); result = env.included", "nil", "nil", "1"},
      {"load of text", "result = load('return 5')()", "nil", "nil", "5"},
      {"load of a binary chunk", "result = load('\\27Lua\\82\\0\\1\\4\\8\\4\\8\\0') == nil", "nil", "nil", "true"},
      {"load asking for binary mode", "result = load('\\27Lua\\82\\0', 'x', 'b') == nil", "nil", "nil", "true"},
      {"load asking for binary mode on text", "result = load('return 1', 'x', 'b')()", "nil", "nil", "1"},
      {"Include through a link leading out", "Include('link.lua')", "nil", "nil", "nil"},
      {"dofile through a link leading out", "result = pcall(dofile, 'data/script/link.lua')", "nil", "nil", "false"},
      {"loadfile through a linked folder", "result = loadfile('data/script/out/secret.lua') == nil", "nil", "nil",
       "true"},
      {"Include through a link inside the tree", "Include('inside.lua')", "nil", "1", "nil"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lua_State* L = run(c.body);
    EXPECT_EQ(global(L, "leaked"), c.leaked);
    EXPECT_EQ(global(L, "included"), c.included);
    EXPECT_EQ(global(L, "result"), c.result);
    for (const char* name : {"leaked", "included", "result"}) {
      lua_pushnil(L);
      lua_setglobal(L, name);
    }
  }
}

// A refused link is said by the script whose code tried it, once, with the count of its repeats.
TEST_F(ScriptSafetyTest, ALinkLeadingOutIsReportedByTheScriptAndCounted) {
  testsupport::DebugCapture output;
  run("for i = 1, 5 do Include('link.lua') end");
  const std::string line =
      "script data/script/test.lua (Main): script file data/script/link.lua leads outside the data folder";
  EXPECT_EQ(output.text(), line + "\n" + line + " (repeated 4 times)\n");
}

// Another process swaps a name of the tree between a file of the tree and a link leading out while
// the game reads it again and again: whatever the moment of the swap, the file read is never the
// one outside.
TEST_F(ScriptSafetyTest, ANameSwappedForALinkWhileItIsReadNeverLeadsOutside) {
  ScriptFiles::write("data/script/inside.txt", "inside\n");
  const std::string target = disk("data/script/swapped.lua");
  const std::string staged = disk("data/script/staged.lua");
  std::filesystem::copy_file(disk("data/script/inside.txt"), target);
  std::atomic<bool> done{false};
  std::thread swapper([&] {
    std::error_code ignored;
    while (!done.load()) {
      std::filesystem::remove(staged, ignored);
      std::filesystem::create_symlink(absoluteSecret, staged, ignored);
      std::filesystem::rename(staged, target, ignored);
      std::filesystem::remove(staged, ignored);
      std::filesystem::create_hard_link(disk("data/script/inside.txt"), staged, ignored);
      std::filesystem::rename(staged, target, ignored);
    }
  });
  int outside = 0;
  testsupport::DebugCapture output;
  for (int i = 0; i < 3000; ++i) {
    std::string text;
    if (readScriptFile("data/script/swapped.lua", text) && text != "inside\n") ++outside;
  }
  done = true;
  swapper.join();
  EXPECT_EQ(outside, 0);
}

// Another process swaps a script's name between a file of the tree, a FIFO in the tree and a link
// to a FIFO outside it while the game reads the script again and again: the read never waits for
// the other end of a FIFO (the game would freeze in it), and what it reads is the file or nothing.
TEST_F(ScriptSafetyTest, ANameSwappedForAFifoWhileItIsReadNeverHoldsTheGame) {
  ScriptFiles::write("data/script/inside.txt", "inside\n");
  const std::string fifo = disk("data/script/fifo");
  const std::string outside = std::filesystem::absolute("outside/fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(outside.c_str(), 0600), 0);
  testsupport::FifoWaitBackstop backstop({fifo, outside});
  int other = 0;
  int read = 0;
  testsupport::DebugCapture output;
  {
    testsupport::NameSwapper swapper(disk("data/script/swapped.lua"),
                                     {{disk("data/script/inside.txt")}, {fifo}, {outside, true}});
    // At least 3,000 reads, and on until the swaps have gone round several times and one read
    // found the file: a busy machine may leave the swapping thread waiting for a long time.
    const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
    for (int i = 0; (i < 3000 || read == 0 || swapper.swaps() < 30) && !backstop.released() &&
                    std::chrono::steady_clock::now() < deadline;
         ++i) {
      std::string text;
      if (readScriptFile("data/script/swapped.lua", text)) {
        ++read;
        if (text != "inside\n") ++other;
      }
      // The frame's update recycles the file objects the reads gave back.
      Dovk::File::update();
      backstop.step();
    }
  }
  EXPECT_FALSE(backstop.released()) << "a read waited for the other end of a FIFO";
  EXPECT_EQ(other, 0);
  EXPECT_GT(read, 0);
}

// An error raised inside code a loader runs, or by a bound broken while the host works on a call,
// jumps out of the host function: the host keeps nothing of its own alive across such a call, so
// nothing is left behind (the leak checker of the sanitizer build finds no lost block).
TEST_F(ScriptSafetyTest, ErrorsRaisedThroughHostFunctionsLoseNoMemory) {
  // Longer than any text kept inside a string object, so a lost text is a lost block.
  const std::string padding = "-- " + std::string(200, 'x') + "\n";
  ScriptFiles::write("data/script/raise.lua", padding + "error('raised')\n");
  ScriptFiles::write("data/script/spin.lua", padding + "while true do end\n");
  ScriptFiles::write("data/script/grow.lua", padding + "local t = {} while true do t[#t + 1] = {} end\n");
  struct Case {
    const char* what;
    const char* body;
  };
  const Case cases[] = {
      {"dofile of a file that raises, under pcall", "result = pcall(dofile, 'data/script/raise.lua')"},
      {"dofile of a file that raises", "dofile('data/script/raise.lua')"},
      {"loadfile of a file that raises, called", "loadfile('data/script/raise.lua')()"},
      {"dofile of a file that never ends", "dofile('data/script/spin.lua')"},
      {"dofile of a file that takes every byte", "dofile('data/script/grow.lua')"},
      {"Include of a file that never ends", "Include('spin.lua') while true do end"},
      {"Include of a file that takes every byte", "Include('grow.lua') local t = {} while true do t[#t + 1] = 1 end"},
      {"CallFunction with a name past the bound",
       "local t = {} while true do t[#t + 1] = {} CallFunction(#t .. 'Worker' .. #t) end"},
  };
  g_scriptInstructionLimit = 200000;
  g_scriptMemoryLimit = std::size_t{1} << 20;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::DebugCapture output;
    clsScript fresh;
    ASSERT_TRUE(startScriptFile(fresh, "data/script/test.lua", std::string("function Main()\n") + c.body + "\nend\n"));
    EXPECT_TRUE(fresh.update());
  }
  // A lost block stays lost: one search after all the cases finds any of them (its report names
  // where the block was made).
  EXPECT_EQ(testsupport::leaksFoundNow(), 0);
}

TEST_F(ScriptSafetyTest, ScriptFilesOutsideTheTreeOrNotTextDoNotLoad) {
  EXPECT_FALSE(script.load("data/../secret.lua"));
  EXPECT_FALSE(script.load(absoluteSecret));
  EXPECT_FALSE(script.load("secret.lua"));
  EXPECT_FALSE(script.load("data/script/binary.lua"));
  EXPECT_FALSE(script.load("data/script/missing.lua"));
  EXPECT_FALSE(script.load("data/script/link.lua"));
  EXPECT_FALSE(script.load("data/script/out/secret.lua"));
  EXPECT_TRUE(script.load("data/script/ok.lua"));
  EXPECT_EQ(global(script.mainFunction_->luaState_, "leaked"), "nil");
}

// Script content written to break the host: it may fail, but it never ends the game, never hangs
// the frame or the script's end, never takes memory past its bound, and says on the debug output
// what went wrong and where.
TEST(ScriptHostileContentTest, HostileScriptsEndWithinTheirBoundsAndAreReported) {
  struct Case {
    const char* what;
    std::string text;
    bool loads;
    int endsOnUpdate;  // 0: still running after three updates
    std::string report;
    std::int64_t instructionLimit = 100000;
  };
  // Enough work for strings and tables to grow to the memory bound however much their growth weighs.
  constexpr std::int64_t kPlentyOfWork = 1'000'000'000;
  const std::string metatableRaises = "setmetatable(_G, {__index = function(_, key) error('no global ' .. key) end})\n";
  const Case cases[] = {
      {"_G raising on a missing Main", metatableRaises, true, 1,
       "script data/script/test.lua (Main): attempt to call a nil value"},
      {"_G raising on a missing CallFunction target",
       metatableRaises + "function Main() CallFunction('Missing') Yield() end", true, 2,
       "script data/script/test.lua (Missing): attempt to call a nil value"},
      {"pcall around an endless loop", "function Main() while true do pcall(function() while true do end end) end end",
       true, 1, "script data/script/test.lua (Main): stopped after the work of 100000 instructions without a yield"},
      {"pcall around pcall around an endless loop",
       "function Main() while true do pcall(pcall, function() while true do end end) end end", true, 1,
       "stopped after the work of 100000 instructions without a yield"},
      {"an error handler that loops",
       "function Main() xpcall(function() error('x') end, function() while true do end end) Yield() end", true, 1,
       "stopped after the work of 100000 instructions without a yield"},
      {"a table that grows for ever", "function Main() local t = {} while true do t[#t + 1] = {} end end", true, 1,
       "script data/script/test.lua (Main): stopped at its memory limit of 1048576 bytes at data/script/test.lua:1",
       kPlentyOfWork},
      {"pcall around a table that grows for ever",
       "function Main() while true do pcall(function() local t = {} while true do t[#t + 1] = {} end end) end end",
       true, 1, "stopped at its memory limit of 1048576 bytes", kPlentyOfWork},
      {"a string that doubles", "local s = 'x'\nwhile true do s = s .. s end", false, 0,
       "script data/script/test.lua: stopped at its memory limit of 1048576 bytes at data/script/test.lua:2",
       kPlentyOfWork},
      {"a literal past the memory bound", "-- a text\nfunction Main() end\ntext = '" + std::string(2 << 20, 'x') + "'",
       false, 0, "script data/script/test.lua: stopped at its memory limit of 1048576 bytes at data/script/test.lua:3",
       kPlentyOfWork},
      {"a long literal", "text = '" + std::string(1500, 'x') + "'\nfunction Main() length = #text end", true, 1, ""},
      {"a string built in a pcall",
       "function Main() local s = 'x' pcall(function() while true do s = s .. s end end) "
       "ok = true end",
       true, 1,
       "script data/script/test.lua (Main): stopped at its memory limit of 1048576 bytes at data/script/test.lua:1",
       kPlentyOfWork},
      {"a finaliser that loops",
       "function Main() ok = pcall(setmetatable, {}, {__gc = function() while true do end end}) Yield() end", true, 2,
       ""},
      {"a finaliser that loops, kept in a global", "held = setmetatable({}, {__gc = function() while true do end end})",
       false, 0, "setmetatable: a metatable with __gc is not allowed in scripts"},
      {"a syntax error", "function Main( Yield() end", false, 0,
       "script data/script/test.lua: data/script/test.lua:1:"},
      {"a run-time error", "function Main() Yield() local x = nil; x.field = 1 end", true, 2,
       "script data/script/test.lua (Main): data/script/test.lua:1: attempt to index local 'x' (a nil value)"},
      {"an error object that is a table", "function Main() error({}) end", true, 1,
       "script data/script/test.lua (Main): error object is a table value"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFiles files;
    g_scriptInstructionLimit = c.instructionLimit;
    g_scriptMemoryLimit = std::size_t{1} << 20;
    testsupport::DebugCapture output;
    ScriptFiles::write("data/script/test.lua", c.text);
    {
      clsScript script;
      ASSERT_EQ(script.load("data/script/test.lua"), c.loads);
      if (c.loads) {
        script.setup(stcDemoRequest{}, nullptr);
        script.start();
        int ended = 0;
        for (int update = 1; update <= 3 && ended == 0; ++update) {
          if (script.update()) ended = update;
        }
        EXPECT_EQ(ended, c.endsOnUpdate);
        script.stop();
      }
      EXPECT_LE(script.bounds_->used, g_scriptMemoryLimit);
    }
    if (c.report.empty()) {
      EXPECT_EQ(output.text(), "");
    } else {
      EXPECT_NE(output.text().find(c.report), std::string::npos) << output.text();
    }
  }
}

}  // namespace
