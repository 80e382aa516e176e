// A log budget as the gate of a thread: what the thread writes passes while its bytes last (a line
// costing at least a few), more bytes come with each tick up to the burst, and a text that does
// not fit is held back whole and counted. Other threads, and the thread once the gate is gone,
// write as before. A text written past the budget is owed and paid by the ticks that follow.
#include <gtest/gtest.h>

#include <cstddef>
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

// A text its source writes whatever the budget says (a notice that it holds lines back) costs as
// any other: what the budget lacks is owed, and the ticks pay the debt before anything more passes.
TEST(LogBudget, ATextWrittenPastTheBudgetIsPaidForByTheTicksThatFollow) {
  struct Step {
    const char* text;    // written through the gate; null ticks
    std::size_t forced;  // when no text: bytes written past the budget instead of a tick
    bool written;
    std::size_t owed;
  };
  const Step steps[] = {
      {nullptr, 11, false, 0},                          // 9 of 20 left
      {nullptr, 15, false, 6},                          // 9 there, 6 owed
      {"x\n", 0, false, 6},    {nullptr, 0, false, 1},  // a tick pays 5 of the debt
      {"x\n", 0, false, 1},    {nullptr, 0, false, 0},  // the last byte owed, 4 left
      {"x\n", 0, true, 0},                              // a line's 4
      {"x\n", 0, false, 0},
  };
  Dovk::Core::CLogBudget budget(20, 5, 4);
  testsupport::DebugCapture capture;
  const platform::ThreadDebugOutputGate gate(&budget);
  int step = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(step++);
    const std::string before = capture.text();
    if (s.text != nullptr) {
      Dovk::Core::debugPrintf("%s", s.text);
    } else if (s.forced > 0) {
      budget.force(s.forced, 1);
    } else {
      budget.tick();
    }
    EXPECT_EQ(capture.text(), before + (s.written ? s.text : ""));
    EXPECT_EQ(budget.owed(), s.owed);
  }
}

}  // namespace
