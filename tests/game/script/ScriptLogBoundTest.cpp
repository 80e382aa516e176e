// The log bound of a script: whatever lines its code makes the game write (reports that alternate
// or all differ, its own or those of the host calls it makes, and print, short lines too), what
// reaches the log is bounded in bytes and lines over the frames, and the script says once that it
// holds lines back and, when it ends, how many.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "game/script/Function.h"
#include "game/script/Script.h"
#include "tests/game/script/ScriptTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Tavrin;
using scripttest::ScriptFiles;

constexpr int kFrames = 30;
constexpr int kLinesPerFrame = 2000;

TEST(ScriptLogBoundTest, WhatAScriptWritesIsBoundedInBytesWhateverItsLinesAre) {
  struct Case {
    const char* what;
    const char* step;                      // Lua code run kLinesPerFrame times a frame, with k counting from 1
    std::function<std::string(int)> line;  // the line the step writes for k, without its line feed
    bool toStandardOutput;                 // print's lines; the others go to the debug output
  };
  const Case cases[] = {
      {"two flags outside the save image in turn", "GetFlag(-1 - k % 2)",
       [](int k) {
         return "script data/script/test.lua: GetFlag: flag " + std::to_string(-1 - k % 2) +
                " is outside the save image";
       },
       false},
      {"a different flag outside the save image each time", "GetFlag(-k)",
       [](int k) {
         return "script data/script/test.lua: GetFlag: flag " + std::to_string(-k) + " is outside the save image";
       },
       false},
      {"two ranges outside the save image in turn", "SetRangeFlag(-1 - k % 2, 0, true)",
       [](int k) {
         return "script data/script/test.lua: SetRangeFlag: flags " + std::to_string(-1 - k % 2) +
                " to 0 reach outside the save image";
       },
       false},
      {"two texts printed in turn", "print(k % 2 == 0 and 'a' or 'bb', k % 3)",
       [](int k) { return std::string(k % 2 == 0 ? "a" : "bb") + "\t" + std::to_string(k % 3); }, true},
  };
  const std::string notice = "script data/script/test.lua: writes more to the log than its bound (" +
                             std::to_string(kScriptLogBurstBytes) + " bytes at once, " +
                             std::to_string(kScriptLogBytesPerFrame) + " more a frame, at least " +
                             std::to_string(kScriptLogLineBytes) + " a line); what goes past it is held back";
  const std::regex held("script data/script/test\\.lua: ([0-9]+) lines \\(([0-9]+) bytes\\) of log output held back");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptFiles files;
    ScriptFiles::write("data/script/test.lua", std::string("function Main()\n"
                                                           "  local k = 0\n"
                                                           "  for frame = 1, ") +
                                                   std::to_string(kFrames) + " do\n    for i = 1, " +
                                                   std::to_string(kLinesPerFrame) + " do k = k + 1 " + c.step +
                                                   " end\n    Yield()\n  end\nend\n");
    testsupport::DebugCapture output;
    if (c.toStandardOutput) testing::internal::CaptureStdout();
    int updates = 0;
    {
      clsScript script;
      ASSERT_TRUE(script.load("data/script/test.lua"));
      script.setup(stcDemoRequest{}, nullptr);
      script.start();
      while (updates < kFrames + 5 && !script.update()) ++updates;
    }
    const std::string written = c.toStandardOutput ? testing::internal::GetCapturedStdout() : output.text();
    // The script ran to its end (the frame after its last yield).
    EXPECT_EQ(updates, kFrames);

    std::size_t total = 0;
    for (int k = 1; k <= kFrames * kLinesPerFrame; ++k) total += c.line(k).size() + 1;
    std::size_t writtenLines = 0;
    std::size_t writtenBytes = 0;
    std::size_t writtenCost = 0;
    int notices = 0;
    std::smatch summary;
    std::size_t heldLines = 0;
    std::size_t heldBytes = 0;
    int summaryCount = 0;
    for (const std::string& line : testsupport::splitLines(written + (c.toStandardOutput ? output.text() : ""))) {
      if (line == notice) {
        ++notices;
      } else if (std::regex_match(line, summary, held)) {
        ++summaryCount;
        heldLines = std::stoul(summary[1]);
        heldBytes = std::stoul(summary[2]);
      } else {
        ++writtenLines;
        writtenBytes += line.size() + 1;
        writtenCost += std::max(line.size() + 1, kScriptLogLineBytes);
      }
    }
    // The lines of a text and the bytes of a line both count: short lines are few too.
    EXPECT_LE(writtenCost, kScriptLogBurstBytes + kFrames * kScriptLogBytesPerFrame);
    EXPECT_GT(writtenCost, kScriptLogBurstBytes - 100);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(summaryCount, 1);
    EXPECT_EQ(writtenLines + heldLines, static_cast<std::size_t>(kFrames * kLinesPerFrame));
    EXPECT_EQ(writtenBytes + heldBytes, total);
  }
}

// A script that filled its log still says why its code stopped at a broken bound, past the bound:
// the line is owed by the bound, not held back with the others.
TEST(ScriptLogBoundTest, AScriptThatFilledItsLogStillSaysWhyItStopped) {
  ScriptFiles files;
  g_scriptInstructionLimit = 1000000;
  ScriptFiles::write("data/script/test.lua",
                     "function Main()\n"
                     "  for k = 1, 200 do GetFlag(-k) end\n"
                     "  Yield() Yield()\n"
                     "  while true do end\n"
                     "end\n");
  testsupport::DebugCapture output;
  {
    clsScript script;
    ASSERT_TRUE(script.load("data/script/test.lua"));
    script.setup(stcDemoRequest{}, nullptr);
    script.start();
    int updates = 1;
    while (!script.update()) ++updates;
    EXPECT_EQ(updates, 3);
  }
  const std::vector<std::string> lines = testsupport::splitLines(output.text());
  const auto count = [&lines](const std::string& part) {
    return std::count_if(lines.begin(), lines.end(),
                         [&part](const std::string& line) { return line.find(part) != std::string::npos; });
  };
  EXPECT_EQ(count("script data/script/test.lua (Main): stopped after the work of 1000000 instructions without a "
                  "yield at data/script/test.lua:4"),
            1);
  EXPECT_EQ(count("writes more to the log than its bound"), 1);
  EXPECT_EQ(count("of log output held back"), 1);
}

}  // namespace
