/*
 * Runs the engine's window on its own thread and checks its reported state, its handling of posted
 * messages and the way failures are shown. The test thread posts messages; the window thread hands
 * them to recordingProc, which logs and counts them before the default handling, and a probe
 * posted last tells the test that the earlier ones are done. Tests that record set the procedure
 * before createWindow(), since creation itself already sends messages. Display modes, window
 * failure and the language are process-wide settings that are put back afterwards.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Window.h"
#include "source/Core/Core.h"
#include "source/Core/system/WinTargetSystem.h"
#include "tests/support/TestSupport.h"

namespace {

using Dovk::Core::System::CWinTargetSystem;

constexpr std::uint32_t kMsgProbe = platform::kMsgApp + 0x100;

std::mutex g_seenMutex;
std::vector<std::uint32_t> g_seen;
std::atomic<int> g_probes{0};

// The message is logged before the probe is counted, so a test that has seen the count rise also
// finds the message in g_seen.
std::intptr_t recordingProc(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  {
    std::lock_guard lock(g_seenMutex);
    g_seen.push_back(message);
  }
  if (message == kMsgProbe) g_probes.fetch_add(1);
  return Dovk::Core::System::defaultWindowProc(window, message, wParam, lParam);
}

bool waitFor(const std::atomic<int>& value, int wanted) {
  return testsupport::waitUntil([&value, wanted] { return value.load() >= wanted; });
}

struct TargetSystemFixture : testing::Test {
  TargetSystemFixture() {
    g_engineQuitFlag = false;
    g_probes = 0;
    g_seen.clear();
    CWinTargetSystem::create(nullptr);
  }
  ~TargetSystemFixture() override {
    // The display mode test hands over a pointer to its own local list, so it is taken back here.
    platform::setDisplayModesForTesting(nullptr);
    CWinTargetSystem::release();
    // A closed window raises the engine's quit flag; the next test's frames must not see it.
    g_engineQuitFlag = false;
  }
  CWinTargetSystem& target() { return *CWinTargetSystem::s_singleton; }
  // Posts a probe and waits until the window procedure has seen it, so that everything posted
  // before it has been handled.
  void sync() {
    // Read before posting, or a probe handled at once would be counted in and the wait would ask
    // for one too many. This works only with recordingProc installed, as nothing else counts
    // probes.
    const int wanted = g_probes.load() + 1;
    platform::postMessage(target().m_window, kMsgProbe, 0, 0);
    ASSERT_TRUE(waitFor(g_probes, wanted));
  }
};

TEST_F(TargetSystemFixture, CreateWindowReturnsWithTheWindowAndItsClientSize) {
  target().m_windowProc = recordingProc;
  ASSERT_TRUE(target().createWindow(640, 360, 0, "test", 0));
  EXPECT_NE(target().m_window.load(), nullptr);
  EXPECT_EQ(target().m_clientRect.width(), 640);
  EXPECT_EQ(target().m_clientRect.height(), 360);
  EXPECT_FALSE(target().m_fullScreen);
  EXPECT_FALSE(target().m_borderless);
  EXPECT_STREQ(target().m_title.c_str(), "test");
  std::lock_guard lock(g_seenMutex);
  ASSERT_FALSE(g_seen.empty());
  EXPECT_EQ(g_seen.front(), platform::kMsgCreate);
}

TEST_F(TargetSystemFixture, ModeFlagsFollowTheWindowMode) {
  ASSERT_TRUE(target().createWindow(320, 200, 2, "borderless", 0));
  EXPECT_TRUE(target().m_borderless);
  EXPECT_FALSE(target().m_fullScreen);
}

TEST_F(TargetSystemFixture, PostedCursorMessagesMoveTheDisplayCounterPastZero) {
  target().m_windowProc = recordingProc;
  ASSERT_TRUE(target().createWindow(320, 200, 0, "cursor", 0));
  const int start = platform::cursorCounter();
  ASSERT_EQ(start, 0);
  platform::postMessage(target().m_window, Dovk::Core::System::kMsgShowCursor, 0, 0);
  platform::postMessage(target().m_window, Dovk::Core::System::kMsgShowCursor, 0, 0);
  sync();
  EXPECT_EQ(platform::cursorCounter(), 2);
  // One hide message takes the counter from 2 down past 0 to -1, not just one step, while each
  // show above added one.
  platform::postMessage(target().m_window, Dovk::Core::System::kMsgHideCursor, 0, 0);
  sync();
  EXPECT_EQ(platform::cursorCounter(), -1);
  platform::postMessage(target().m_window, Dovk::Core::System::kMsgShowCursor, 0, 0);
  sync();
  EXPECT_EQ(platform::cursorCounter(), 0);
}

TEST_F(TargetSystemFixture, ClosingWithTheDefaultProcedureSetsTheQuitFlagAndEndsTheLoop) {
  ASSERT_TRUE(target().createWindow(320, 200, 0, "close", 0));
  platform::postMessage(target().m_window, platform::kMsgClose, 0, 0);
  // sync() is no use here: the loop ends with the close, and no recording procedure is set to
  // count a probe.
  testsupport::waitUntil([this] { return target().m_windowThread->hasEnded(); });
  EXPECT_TRUE(g_engineQuitFlag.load());
  EXPECT_TRUE(target().m_windowThread->hasEnded());
}

std::atomic<int> g_hookCalls{0};
int consumeProbes(platform::MessageRecord* message) {
  g_hookCalls.fetch_add(1);
  // A nonzero answer keeps the message from the window procedure; 0 lets it through, so the probe
  // of sync() still arrives.
  return message->message == kMsgProbe + 1 ? 1 : 0;
}

TEST_F(TargetSystemFixture, MessageHookSetAfterCreationConsumesWhatItAnswersFor) {
  target().m_windowProc = recordingProc;
  ASSERT_TRUE(target().createWindow(320, 200, 0, "hook", 0));
  target().m_messageHook = consumeProbes;
  platform::postMessage(target().m_window, kMsgProbe + 1, 0, 0);
  sync();
  EXPECT_GE(g_hookCalls.load(), 2);
  std::lock_guard lock(g_seenMutex);
  for (std::uint32_t message : g_seen) EXPECT_NE(message, kMsgProbe + 1);
}

TEST_F(TargetSystemFixture, FindDisplayModePicksExactOrNearestFirstOfEqualDistance) {
  ASSERT_TRUE(target().createWindow(320, 200, 0, "modes", 0));
  struct Case {
    std::vector<platform::DisplayMode> modes;
    int width, height;
    bool exact;
    int outWidth, outHeight;
  };
  // In the second case 1366 x 768 is 86 and 48 away, 1024 x 768 is 256 and 48. In the third both
  // are 10 off in width and the earlier one wins. In the last, 4000 x 3000 is 2720 and 2280 away,
  // while the starting 0 x 0 is only 1280 and 720 away and so stays.
  const std::vector<Case> cases = {
      {{{1024, 768}, {1280, 720}, {1920, 1080}}, 1280, 720, true, 1280, 720},
      {{{1024, 768}, {1366, 768}}, 1280, 720, false, 1366, 768},
      {{{1270, 720}, {1290, 720}}, 1280, 720, false, 1270, 720},
      {{}, 1280, 720, false, 0, 0},
      {{{4000, 3000}}, 1280, 720, false, 0, 0},  // farther than the 0 x 0 start
  };
  for (const Case& c : cases) {
    platform::setDisplayModesForTesting(&c.modes);
    // Starting at -1 shows that 0 x 0 is really written when no mode fits.
    int width = -1, height = -1;
    EXPECT_EQ(target().findDisplayMode(&width, &height, c.width, c.height), c.exact);
    EXPECT_EQ(width, c.outWidth);
    EXPECT_EQ(height, c.outHeight);
  }
}

TEST_F(TargetSystemFixture, FindDisplayModeWithoutWindowLeavesTheOutputs) {
  int width = 7, height = 9;
  EXPECT_FALSE(target().findDisplayMode(&width, &height, 1280, 720));
  EXPECT_EQ(width, 7);
  EXPECT_EQ(height, 9);
}

TEST(TargetSystemWindowFailure, FailedWindowSystemShowsTheWindowErrorInTheUsersLanguage) {
  struct Case {
    const char* lang;
    const char* text;
  };
  const Case cases[] = {
      {"en_US.UTF-8", "PROCESS_NUMBER:301\nFailed to initialize the window."},
      {"ja_JP.UTF-8", "PROCESS_NUMBER:301\nウィンドウの初期化に失敗しました。"},
  };
  const char* previousLang = std::getenv("LANG");
  // setenv() may invalidate the pointer from getenv(), so the text is copied; the pointer itself
  // is later only compared with null.
  const std::string savedLang = previousLang != nullptr ? previousLang : "";
  platform::setWindowSystemFailureForTesting(true);
  for (const Case& c : cases) {
    testsupport::MessageBoxRecorder boxes;
    setenv("LANG", c.lang, 1);
    CWinTargetSystem::create(nullptr);
    EXPECT_FALSE(CWinTargetSystem::s_singleton->createWindow(320, 200, 0, "fails", 0));
    CWinTargetSystem::release();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, c.text);
    EXPECT_EQ(boxes.shown()[0].caption, "Error");
    EXPECT_EQ(boxes.shown()[0].icon, platform::MessageBoxIcon::Warning);
  }
  platform::setWindowSystemFailureForTesting(false);
  if (previousLang != nullptr) {
    setenv("LANG", savedLang.c_str(), 1);
  } else {
    // An unset LANG differs from an empty one, so it is removed again.
    unsetenv("LANG");
  }
}

TEST(TargetSystemLifecycle, SecondCreateAndReleaseOfNothingOnlyReport) {
  testsupport::DebugCapture capture;
  CWinTargetSystem::create(nullptr);
  // This create finds an object already there, and the second release below finds none; each
  // reports its own failed condition, == NULL for create and != NULL for release.
  CWinTargetSystem::create(nullptr);
  CWinTargetSystem::release();
  CWinTargetSystem::release();
  const std::string text = capture.text();
  EXPECT_NE(text.find("Create Singleton [CWinTargetSystem]\n"), std::string::npos);
  EXPECT_NE(text.find("s_singleton == NULL\n... is false."), std::string::npos);
  EXPECT_NE(text.find("Release Singleton [CWinTargetSystem]\n"), std::string::npos);
  EXPECT_NE(text.find("s_singleton != NULL\n... is false."), std::string::npos);
  EXPECT_EQ(CWinTargetSystem::s_singleton, nullptr);
}

}  // namespace
