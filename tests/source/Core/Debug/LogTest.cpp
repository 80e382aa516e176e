/*
 * Tests the two ways the program writes diagnostics: the levelled cv::base::print, and the
 * engine's assertion, debug print and message formatting helpers. Output switches per level decide
 * where print sends a text, and level 3 or an unknown level ends the process, so those cases run
 * as exit tests. The switches and the log file are shared by the whole process, so tests that
 * change them here put them back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Debug/cvPrint.h"
#include "tests/support/TestSupport.h"

namespace {

// Turns off the switches of levels 0 to 3 and closes the log file when a test ends, even after a
// failed ASSERT. Without it a later test that expects silence would inherit the switches.
struct LogSwitchReset {
  ~LogSwitchReset() {
    for (int level = 0; level < 4; ++level) cv::base::setOutputSwitches(level, 0);
    cv::base::closeLogFile();
  }
};

TEST(CvPrint, WarningWithAllSwitchesOffWritesNothingAndReturns) {
  testsupport::DebugCapture capture;
  testsupport::MessageBoxRecorder boxes;
  cv::base::print(2, "file", 1, "function", "careful", true);
  EXPECT_EQ(capture.text(), "");
  EXPECT_TRUE(boxes.shown().empty());
}

TEST(CvPrint, LevelsCarryTheirPrefixToTheDebugOutput) {
  LogSwitchReset reset;
  testsupport::DebugCapture capture;
  for (int level = 0; level < 3; ++level) cv::base::setOutputSwitches(level, cv::base::kOutputDebug);
  cv::base::print(0, "f", 1, "fn", "plain", true);
  cv::base::print(1, "f", 1, "fn", "trace", true);
  // The last argument decides whether a line feed is added: the two texts before this one get it,
  // this one does not.
  cv::base::print(2, "f", 1, "fn", "warn", false);
  EXPECT_EQ(capture.text(), "plain\n[TRACE] trace\n[WARNING] warn");
}

TEST(CvPrint, ErrorEndsTheProgramWithExitCodeOneEvenWhenSilent) {
  EXPECT_EXIT(cv::base::print(3, "f", 1, "fn", "broken", true), testing::ExitedWithCode(1), "");
}

// An unknown level is reported through the switches of level 3, so those are the ones set. The
// lambda runs in the exit test's child process and leaves the switches of the test process alone.
TEST(CvPrint, UnknownLevelIsReportedAsWrongTypeAndEndsTheProgram) {
  auto wrongLevel = [] {
    cv::base::setOutputSwitches(3, cv::base::kOutputStderr);
    cv::base::print(7, "f", 1, "fn", "text", true);
  };
  EXPECT_EXIT(wrongLevel(), testing::ExitedWithCode(1), "\\[ERROR\\] Wrong type 7");
}

TEST(CvPrint, LogFileKeepsPercentSignsAndTheMessageBoxIsTitledFatalError) {
  LogSwitchReset reset;
  testsupport::MessageBoxRecorder boxes;
  // The content is compared as a whole, so a file from an earlier run must not be there.
  std::remove("log.txt");
  cv::base::setOutputSwitches(2, cv::base::kOutputLogFile | cv::base::kOutputMessageBox);
  cv::base::print(2, "f", 1, "fn", "100% done %d %s", true);
  // Closing comes before reading, so that buffered text has reached the file.
  cv::base::closeLogFile();
  std::ifstream file("log.txt");
  std::stringstream content;
  content << file.rdbuf();
  EXPECT_EQ(content.str(), "[WARNING] 100% done %d %s\n");
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].caption, "Fatal Error");
  EXPECT_EQ(boxes.shown()[0].text, "[WARNING] 100% done %d %s\n");
  EXPECT_EQ(boxes.shown()[0].icon, platform::MessageBoxIcon::Error);
}

// The assertion report quotes this function's qualified name and the expression as written, so
// changing either means changing the expected text below.
void functionThatAsserts() { DOVK_ASSERT(1 + 1 == 3); }

TEST(EngineAssert, ReportsFileLineQualifiedFunctionAndExpressionAndGoesOn) {
  testsupport::DebugCapture capture;
  functionThatAsserts();
  const std::string text = capture.text();
  // The two searches stop before the line number and resume after it, so moving the asserting
  // function within the file does not break the test.
  EXPECT_NE(text.find("tests/source/Core/Debug/LogTest.cpp("), std::string::npos) << text;
  EXPECT_NE(text.find(") {anonymous}::functionThatAsserts: assert >\n1 + 1 == 3\n... is false.\n"), std::string::npos)
      << text;
}

TEST(EngineAssert, BadRouteNamesFileAndLine) {
  testsupport::DebugCapture capture;
  Dovk::Core::reportBadRoute("source/Gra/x.cpp", 42);
  EXPECT_EQ(capture.text(), "source/Gra/x.cpp(42) :bad route!\n");
}

TEST(EngineAssert, QualifiedNamesDropReturnTypesAndParameters) {
  struct Case {
    const char* pretty;
    const char* expected;
  };
  // The cases rule out simple cutting at the first space or parenthesis: the vector return type
  // has a space inside its angle brackets, and "(anonymous namespace)" has both a space and
  // parentheses ahead of the parameter list.
  const Case cases[] = {
      {"static void Dovk::Core::CTaskMgr::create()", "Dovk::Core::CTaskMgr::create"},
      {"bool Dovk::File::CArchive::find(const char*, int) const", "Dovk::File::CArchive::find"},
      {"void Dovk::Core::createSingleton(T*&, const char*) [with T = Dovk::Core::CTaskMgr]",
       "Dovk::Core::createSingleton"},
      {"std::vector<int, std::allocator<int> > ns::make(int)", "ns::make"},
      // Both spellings of an anonymous namespace give the same name.
      {"void {anonymous}::functionThatAsserts()", "{anonymous}::functionThatAsserts"},
      {"void (anonymous namespace)::functionThatAsserts()", "{anonymous}::functionThatAsserts"},
      {"static int ns::(anonymous namespace)::Holder::get(int) const", "ns::{anonymous}::Holder::get"},
  };
  for (const Case& c : cases) {
    char out[256];
    EXPECT_STREQ(Dovk::Core::qualifiedFunctionName(c.pretty, out, sizeof out), c.expected);
  }
}

// The 16383 characters that remain, plus the terminator, make a buffer of 16384.
TEST(DebugPrintf, CutsTextsLongerThanItsBuffer) {
  testsupport::DebugCapture capture;
  const std::string longText(20000, 'x');
  Dovk::Core::debugPrintf("%s", longText.c_str());
  EXPECT_EQ(capture.text().size(), 16383u);
}

TEST(FormatMessageW, FormatsIntoAHundredTwentyEightCharacterBufferAndConvertsToUtf8) {
  wchar_t buffer[Dovk::Core::kFormatMessageChars];
  Dovk::Core::formatMessageW(buffer, L"PROCESS_NUMBER:%d\n%ls", 301, L"ウィンドウ");
  // The target is sized in bytes, not characters: each of the five katakana letters takes three
  // bytes in UTF-8.
  char utf8[512];
  Dovk::Core::wideToUtf8(buffer, utf8, sizeof utf8);
  EXPECT_STREQ(utf8, "PROCESS_NUMBER:301\nウィンドウ");

  const std::wstring tooLong(200, L'a');
  // A text that does not fit gives a negative result, but the buffer still holds a terminated
  // string, which the length check below confirms.
  EXPECT_LT(Dovk::Core::formatMessageW(buffer, L"%ls", tooLong.c_str()), 0);
  EXPECT_LT(std::wcslen(buffer), Dovk::Core::kFormatMessageChars);
}

}  // namespace
