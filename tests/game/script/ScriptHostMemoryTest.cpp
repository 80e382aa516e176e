// The host's copies of a script's values: a text as long as the script's memory bound allows,
// raised as an error or given as a name or path to the interface, costs the host no more than its
// reports can use. An error's report quotes its start (which names where it was) and says how much
// was left out; a name longer than any the call takes is refused with its start quoted; a layer's
// tag is its first bytes. The host's allocations are counted while the script's update runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/script/Function.h"
#include "game/script/Script.h"
#include "tests/game/script/HostAllocations.h"
#include "tests/game/script/ScriptTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Tavrin;
using scripttest::globalText;
using scripttest::ScriptFiles;
using scripttest::startScriptFile;

// 4 MiB of 'x', the text s of each case's Main.
constexpr std::size_t kTextBytes = std::size_t{4} << 20;
// Far below the text: what the host holds besides for an update of the script.
constexpr std::int64_t kMostHostBytes = 64 * 1024;

TEST(ScriptHostMemoryTest, TheHostCopiesNoMoreOfALongTextThanItsReportsCanUse) {
  struct Case {
    const char* what;
    const char* call;  // Lua code run with s the long text; it may set the global said
    std::string line;  // what the script then writes on the debug output
    std::string said;  // the global said afterwards
  };
  const std::string x(kTextBytes, 'x');
  const std::string where = "script data/script/test.lua (Main): ";
  const auto refused = [&](const std::string& call, std::size_t most) {
    return where + call + ": a name of " + std::to_string(kTextBytes) +
           " bytes is refused, longer than any it takes (" + std::to_string(most) + " bytes): \"" +
           x.substr(0, kScriptQuotedNameBytes) + "...\"\n";
  };
  const std::string errorStart = "data/script/test.lua:3: ";
  const std::string notOpened = "cannot open " + x.substr(0, kScriptQuotedNameBytes) + "... (" +
                                std::to_string(kTextBytes - kScriptQuotedNameBytes) + " bytes left out)";
  // An error text of "x" and then two-byte characters: a cut after kScriptReportTextBytes would
  // split one, so the quote ends before it.
  std::string accents;
  for (std::size_t i = 0; i < kScriptReportTextBytes / 2 - 1; ++i) accents += "\u00e9";
  const Case cases[] = {
      {"an uncaught error whose value is the text", "error(s)",
       where + errorStart + x.substr(0, kScriptReportTextBytes - errorStart.size()) + "... (" +
           std::to_string(kTextBytes + errorStart.size() - kScriptReportTextBytes) + " bytes left out)\n",
       "nil"},
      {"an uncaught error whose text is cut inside a character",
       "local t = '\u00e9' for i = 1, 21 do t = t .. t end error('x' .. t, 0)",
       where + "x" + accents + "... (" + std::to_string(1 + kTextBytes - 1 - accents.size()) + " bytes left out)\n",
       "nil"},
      {"a sound event posted on an object", "PostEvent(0, s)", refused("PostEvent", kScriptNameBytes), "nil"},
      {"a trigger posted on an object", "PostTrigger(0, s)", refused("PostTrigger", kScriptNameBytes), "nil"},
      {"a piece of music", "PostMusicEvent(s)", refused("PostMusicEvent", kScriptNameBytes), "nil"},
      {"a sound bank loaded", "LoadSoundBank(s)", refused("LoadSoundBank", kScriptNameBytes), "nil"},
      {"a sound bank unloaded", "UnloadSoundBank(s)", refused("UnloadSoundBank", kScriptNameBytes), "nil"},
      {"a character's state", "CharSetState(0, s)", refused("CharSetState", kScriptNameBytes), "nil"},
      {"a coroutine's function", "CallFunction(s)", refused("CallFunction", kScriptNameBytes), "nil"},
      {"a coroutine's function stopped", "DeleteFunction(s)", refused("DeleteFunction", kScriptNameBytes), "nil"},
      {"a file included", "Include(s)", refused("Include", kScriptPathBytes), "nil"},
      {"a layer's tag", "CharLayerScale(0, s, 50, 50)", "", "nil"},
      {"a file loaded", "said = select(2, loadfile(s))", "", notOpened},
      {"a file run", "said = select(2, pcall(dofile, s))", "", notOpened},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFiles files;
    scripttest::RecordingStage stage;
    testsupport::DebugCapture output;
    clsScript script;
    ASSERT_TRUE(startScriptFile(
        script, "data/script/test.lua",
        "function Main()\n  local s = 'xxxx' for i = 1, 20 do s = s .. s end\n  " + std::string(c.call) + "\nend\n"));
    std::int64_t hostBytes = 0;
    {
      const scripttest::clsHostPeak peak;
      EXPECT_TRUE(script.update());
      hostBytes = peak.rise();
    }
    EXPECT_LT(hostBytes, kMostHostBytes);
    EXPECT_EQ(output.text(), c.line);
    EXPECT_EQ(globalText(script.mainFunction_->luaState_, "said"), c.said);
  }
}

}  // namespace
