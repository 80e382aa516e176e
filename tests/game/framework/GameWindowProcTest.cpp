// The game's window procedure called directly, for what needs no window: the quit box, activation
// with the sound engine's suspend and wake-up, and the Alt keys; and on the graphics module's
// window while the graphics manager is released.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/framework/GameWindowProc.h"
#include "game/framework/MissingHook.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "platform/sound/SoundEngine.h"
#include "platform/ui/MessageBox.h"
#include "tests/source/Gra/GraFixture.h"
#include "tests/support/TestSupport.h"

using namespace Tavrin;

namespace {

// Each test gets the window procedure's global state in one known form before and after it,
// because the screen record, input switch and settings outlive a test.
struct WindowProcFixture : testing::Test {
  WindowProcFixture() {
    reset();
    g_missingHookObserver = [this](const char* call) {
      std::lock_guard lock(mutex);
      calls.emplace_back(call);
    };
  }
  ~WindowProcFixture() override {
    // The observer captures this fixture and a test's box sink may capture its locals by
    // reference, so both are dropped before those objects are gone.
    g_missingHookObserver = nullptr;
    platform::setMessageBoxSink({});
    reset();
  }
  // Static, so that a fixture with another base can call it too. The sound engine's state is not
  // touched here: a test that suspends the engine has to wake it again.
  static void reset() {
    clsScreenInfo& info = getScreenInfo();
    info.quit = 0;
    info.active = 1;
    info.fullScreen = 0;
    info.borderless = 0;
    info.switching = 0;
    // With 0 here the activation messages leave the sound engine alone; a test that wants it told
    // sets 1 itself.
    info.soundReady = 0;
    g_inputEnabled = 1;
    g_settings = stcSettings{};
  }
  // Runs the procedure on the test's own thread with a null window, so its effects on the globals
  // can be read as soon as this returns.
  static std::intptr_t send(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) {
    return gameWindowProc(nullptr, message, wParam, lParam);
  }

  std::mutex mutex;
  std::vector<std::string> calls;
};

TEST_F(WindowProcFixture, TheQuitBoxAsksInTheGamesLanguageAndOnlyYesQuits) {
  struct Case {
    std::int16_t language;
    int answer;
    // Both the value of g_inputEnabled before the close and the one expected after it: the box has
    // to restore what it found, not simply switch input on.
    std::uint8_t inputBefore;
    const char* text;
    const char* caption;
    std::uint8_t quit;
  };
  const Case cases[] = {
      {0, platform::kAnswerNo, 1, "Do you want to exit the game?", "Quit", 0},
      {0, platform::kAnswerYes, 1, "Do you want to exit the game?", "Quit", 1},
      {1, platform::kAnswerNo, 1, "ゲームを終了しますか？", "終了確認", 0},
      {1, platform::kAnswerYes, 1, "ゲームを終了しますか？", "終了確認", 1},
      // Input that was off (an inactive window) stays off after the box.
      {0, platform::kAnswerNo, 0, "Do you want to exit the game?", "Quit", 0},
  };
  for (const Case& c : cases) {
    // A yes leaves quit at 1, and a close with quit already set asks nothing. Without this reset
    // the third case would get no box after the second case's yes.
    reset();
    g_languageId = c.language;
    g_inputEnabled = c.inputBefore;
    std::vector<platform::MessageBoxRequest> shown;
    // 9 is neither on nor off, so a sink that did not run cannot pass for one that saw input
    // switched off.
    std::uint8_t inputDuringBox = 9;
    // The sink is called while the procedure is still handling the close, which is the one moment
    // when the input switch can be seen at 0.
    platform::setMessageBoxSink([&](const platform::MessageBoxRequest& box) {
      shown.push_back(box);
      inputDuringBox = g_inputEnabled;
      return c.answer;
    });
    EXPECT_EQ(send(platform::kMsgClose), 0);
    SCOPED_TRACE(std::string(c.caption) + (c.answer == platform::kAnswerYes ? " yes" : " no"));
    // Stops here on a wrong count, as the checks below index shown[0].
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.text);
    EXPECT_EQ(shown[0].caption, c.caption);
    EXPECT_EQ(shown[0].buttons, platform::MessageBoxButtons::YesNo);
    EXPECT_EQ(shown[0].icon, platform::MessageBoxIcon::Information);
    EXPECT_TRUE(shown[0].topmost);
    EXPECT_EQ(inputDuringBox, 0);
    EXPECT_EQ(g_inputEnabled, c.inputBefore);
    EXPECT_EQ(getScreenInfo().quit, c.quit);
  }
}

TEST_F(WindowProcFixture, ClosingInFullScreenQuitsWithoutAsking) {
  testsupport::MessageBoxRecorder boxes;
  getScreenInfo().fullScreen = 1;
  EXPECT_EQ(send(platform::kMsgClose), 0);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(getScreenInfo().quit, 1);
}

// A close that comes after the game has decided to end (yes to the question, Alt+F4) would ask
// after the frame loop has ended: it asks nothing and the game ends as decided.
TEST_F(WindowProcFixture, AClosingGameIsNotAskedAgain) {
  testsupport::MessageBoxRecorder boxes;
  boxes.queueAnswer(platform::kAnswerYes);
  EXPECT_EQ(send(platform::kMsgClose), 0);
  ASSERT_EQ(boxes.shown().size(), 1u);
  // The later messages mean something only if the yes has set quit.
  ASSERT_EQ(getScreenInfo().quit, 1);
  // Should a second box appear after all, it would take this no and raise the count to 2.
  boxes.queueAnswer(platform::kAnswerNo);
  EXPECT_EQ(send(platform::kMsgClose), 0);
  EXPECT_EQ(send(platform::kMsgSysKeyDown, platform::kKeyF4), 0);
  EXPECT_EQ(send(platform::kMsgClose), 0);
  EXPECT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(getScreenInfo().quit, 1);
}

TEST_F(WindowProcFixture, AltF4QuitsAndOtherAltKeysAndPowerCommandsAreSwallowed) {
  testsupport::MessageBoxRecorder boxes;
  for (std::uintptr_t key : {std::uintptr_t{'X'}, platform::kKeySpace, platform::kKeyMenu, platform::kKeyF1}) {
    EXPECT_EQ(send(platform::kMsgSysKeyDown, key), 0);
  }
  EXPECT_EQ(send(platform::kMsgSysCommand, platform::kSysCommandScreenSave), 0);
  // The added 0x2 makes the value differ from the plain command, so a procedure that compares the
  // whole parameter would miss it.
  EXPECT_EQ(send(platform::kMsgSysCommand, platform::kSysCommandMonitorPower | 0x2), 0);
  // Checked before F4 is sent, so that the 1 below can come from F4 alone.
  EXPECT_EQ(getScreenInfo().quit, 0);
  EXPECT_EQ(send(platform::kMsgSysKeyDown, platform::kKeyF4), 0);
  EXPECT_EQ(getScreenInfo().quit, 1);
  EXPECT_TRUE(boxes.shown().empty());
  // Destroying the window ends the game too.
  reset();
  EXPECT_EQ(send(platform::kMsgDestroy), 0);
  EXPECT_EQ(getScreenInfo().quit, 1);
}

TEST_F(WindowProcFixture, ActivationSwitchesInputAndTellsTheSoundEngineOnlyWhenReadyAndChanged) {
  struct Case {
    const char* what;
    std::uint32_t message;
    std::uintptr_t wParam;
    std::uint8_t soundReady;
    // Sets the input switch as well as the active flag before the message; activeAfter is likewise
    // expected of both.
    std::uint8_t activeBefore;
    std::uint8_t activeAfter;
    const char* sound;  // the sound engine call, or "" for none
  };
  // The low word says active and the high word, here 1, says minimised. The window is then to be
  // treated as inactive: active goes from 1 to 0 and the sound is suspended.
  const std::uintptr_t whileMinimised = platform::kActivateActive | 0x10000;
  const Case cases[] = {
      {"activated", platform::kMsgActivate, platform::kActivateActive, 1, 0, 1, "wake"},
      {"activated again", platform::kMsgActivate, platform::kActivateActive, 1, 1, 1, ""},
      {"activated before the sound is up", platform::kMsgActivate, platform::kActivateActive, 0, 0, 1, ""},
      {"deactivated", platform::kMsgActivate, platform::kActivateInactive, 1, 1, 0, "suspend"},
      {"deactivated again", platform::kMsgActivate, platform::kActivateInactive, 1, 0, 0, ""},
      {"activated while minimised", platform::kMsgActivate, whileMinimised, 1, 1, 0, "suspend"},
      {"sizing", platform::kMsgSizing, 8, 1, 1, 0, "suspend"},
      {"sizing before the sound is up", platform::kMsgSizing, 8, 0, 1, 0, ""},
  };
  platform::sound::SoundEngine& sound = platform::sound::soundEngine();
  for (const Case& c : cases) {
    reset();
    clsScreenInfo& info = getScreenInfo();
    info.soundReady = c.soundReady;
    info.active = c.activeBefore;
    g_inputEnabled = c.activeBefore;
    // The engine starts in the state opposite to what the expected call leaves, so a missing or
    // a wrong call shows in the state as well as in the counts.
    const std::string expected = c.sound;
    if (expected == "wake") sound.suspend(false);
    if (expected == "suspend") sound.wakeUpFromSuspend();
    const bool suspendedBefore = sound.isSuspended();
    // The engine is shared by the whole process, so only differences count. They are taken after
    // the two preparing calls above, which would otherwise be counted as the procedure's own.
    const std::uint64_t suspends = sound.suspendCalls();
    const std::uint64_t wakes = sound.wakeUpCalls();
    send(c.message, c.wParam);
    SCOPED_TRACE(c.what);
    EXPECT_EQ(info.active, c.activeAfter);
    EXPECT_EQ(g_inputEnabled, c.activeAfter);
    EXPECT_EQ(sound.suspendCalls() - suspends, expected == "suspend" ? 1u : 0u);
    EXPECT_EQ(sound.wakeUpCalls() - wakes, expected == "wake" ? 1u : 0u);
    EXPECT_EQ(sound.isSuspended(), expected.empty() ? suspendedBefore : expected == "suspend");
  }
  // The "sizing" row leaves the engine suspended and the last row makes no call, so it is woken
  // here for the tests that follow.
  sound.wakeUpFromSuspend();
}

TEST_F(WindowProcFixture, ASizingMoveStopsTheGameUntilItEnds) {
  clsScreenInfo& info = getScreenInfo();
  info.soundReady = 1;
  // A known size, so that the saved width and height can be told from values left in the record.
  info.clientWidth = 1280;
  info.clientHeight = 720;
  platform::sound::SoundEngine& sound = platform::sound::soundEngine();
  const std::uint64_t suspends = sound.suspendCalls();
  const std::uint64_t wakes = sound.wakeUpCalls();
  send(platform::kMsgEnterSizeMove);
  EXPECT_TRUE(sound.isSuspended());
  EXPECT_EQ(info.active, 0);
  EXPECT_EQ(g_inputEnabled, 0);
  EXPECT_EQ(info.switching, 1);
  EXPECT_EQ(info.savedWidth, 1280);
  EXPECT_EQ(info.savedHeight, 720);
  send(platform::kMsgExitSizeMove);
  EXPECT_EQ(info.active, 1);
  EXPECT_EQ(g_inputEnabled, 1);
  EXPECT_EQ(info.switching, 0);
  EXPECT_FALSE(sound.isSuspended());
  // One call each over the whole move: a repeated suspend or wake-up would leave the right state
  // but the wrong count.
  EXPECT_EQ(sound.suspendCalls() - suspends, 1u);
  EXPECT_EQ(sound.wakeUpCalls() - wakes, 1u);
}

// While the graphics manager is taken apart it destroys its window, and the window thread goes on
// dispatching what that causes (the hide sends size messages): a size message then must find no
// manager, not the one being destroyed.
struct ReleaseWatch {
  static inline int destroys = 0;
  static inline bool managerSeen = false;
  static inline bool managerSeenOnAnotherThread = false;
  // Starts at -1, so that an answer that was not written is not taken for the expected 0.
  static inline std::intptr_t sizeAnswer = -1;

  // A plain function with no object behind it, hence the static results. Messages other than the
  // destroy go on to the game's procedure; the destroy is the moment at which the manager is
  // looked for, from this thread and from another.
  static std::intptr_t proc(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
    if (message != platform::kMsgDestroy) return gameWindowProc(window, message, wParam, lParam);
    ++destroys;
    managerSeen = Dovk::Gra::CGraMgrWin::instance() != nullptr;
    std::thread windowThread([&] {
      // The temporary from Use() ends with this statement, so nothing is held from it when the
      // size message is sent.
      managerSeenOnAnotherThread = static_cast<bool>(Dovk::Gra::CGraMgrWin::Use());
      sizeAnswer = gameWindowProc(window, platform::kMsgSize, 0, 0);
    });
    // Joining keeps the release waiting inside the destroy message while the other thread looks. A
    // size message that waited for the releasing thread would hang here.
    windowThread.join();
    return 0;
  }
};

struct GameWindowProcRelease : gratest::GraFixture {
  GameWindowProcRelease() { WindowProcFixture::reset(); }
  ~GameWindowProcRelease() override { WindowProcFixture::reset(); }
};

TEST_F(GameWindowProcRelease, ASizeMessageWhileTheGraphicsManagerIsReleasedFindsNoManager) {
  // Set before start() brings the graphics manager up, so that its window reports to the watch.
  Dovk::Core::System::CWinTargetSystem::s_singleton->m_windowProc = ReleaseWatch::proc;
  start();
  ASSERT_NE(Dovk::Gra::CGraMgrWin::instance(), nullptr);
  // Shows that Use() does find the manager from a second thread while it lives; the false seen
  // during the release is then due to the release and not to the thread.
  std::thread other([] {
    EXPECT_TRUE(static_cast<bool>(Dovk::Gra::CGraMgrWin::Use())) << "another thread sees the manager until its release";
  });
  other.join();
  Dovk::Gra::terminate();
  started = false;
  // Also proves that the watch ran: the two flags below start as false and would pass without it.
  EXPECT_EQ(ReleaseWatch::destroys, 1);
  EXPECT_FALSE(ReleaseWatch::managerSeen) << "the manager being destroyed was still the manager";
  EXPECT_FALSE(ReleaseWatch::managerSeenOnAnotherThread);
  EXPECT_EQ(ReleaseWatch::sizeAnswer, 0);
}

}  // namespace
