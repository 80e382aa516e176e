// A log budget as the gate of a thread: what the thread writes passes while its bytes last (a line
// costing at least a few), more bytes come with each tick up to the burst, and a text that does
// not fit is held back whole and counted. Other threads, and the thread once the gate is gone,
// write as before.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/kernel/DebugOutput.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Debug/LogBudget.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(LogBudget, AGatedThreadWritesWhatItsBytesAllowAndCountsWhatItHoldsBack) {
  struct Step {
    const char* text;  // written; null ticks
    bool written;
  };
  const Step steps[] = {
      {"0123456789\n", true},     // 11 of 20
      {"abcdefghij\n", false},    // 11 more do not fit in 9
      {"x\n", true},              // a shorter text still does, for the 4 of a line: 5 left
      {"\n\n", false},            // two lines cost 8
      {nullptr, false},           // 10
      {"abcdefghijkl\n", false},  // 13 do not fit in 10
      {"\n\n", true},             // 2 left
      {nullptr, false},           // 7
      {nullptr, false},           // 12
      {nullptr, false},           // 17
      {nullptr, false},           // 20: never more than the burst
      {nullptr, false},
      {"01234567890123456789", true},
      {"y", false},  // a text without a line feed counts as a line
  };
  Dovk::Core::CLogBudget budget(20, 5, 4);
  testsupport::DebugCapture capture;
  std::string expected;
  {
    const platform::ThreadDebugOutputGate gate(&budget);
    for (const Step& step : steps) {
      SCOPED_TRACE(step.text != nullptr ? step.text : "tick");
      if (step.text == nullptr) {
        budget.tick();
        continue;
      }
      const std::string before = capture.text();
      Dovk::Core::debugPrintf("%s", step.text);
      EXPECT_EQ(capture.text(), before + (step.written ? step.text : ""));
      if (step.written) expected += step.text;
    }
    // Another thread is not gated.
    std::thread other([] { Dovk::Core::debugPrintf("other thread\n"); });
    other.join();
    expected += "other thread\n";
  }
  EXPECT_EQ(budget.heldLines(), 5u);
  EXPECT_EQ(budget.heldBytes(), 11u + 2u + 13u + 1u);
  // Without the gate the thread writes as before.
  Dovk::Core::debugPrintf("after\n");
  EXPECT_EQ(capture.text(), expected + "after\n");
  budget.clearHeld();
  EXPECT_EQ(budget.heldLines(), 0u);
  EXPECT_EQ(budget.heldBytes(), 0u);
}

}  // namespace
