// The game's window on an X server, where the desktop has the last word: full screen takes a mode
// the display has (not always the size asked for), a window manager frames the window and places
// the frame, and it pings the game to see whether it still answers.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "game/framework/GameWindowProc.h"
#include "platform/ui/MessageBox.h"
#include "tests/game/framework/GameRunSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XServerTest.h"

// Xlib last (SDL's window-system header includes it): its macros (None, Bool, Status) would rename
// what the headers above declare.
#include <SDL2/SDL_syswm.h>

using namespace Tavrin;

namespace {

using gameruntest::GameRun;
using gameruntest::writtenSetting;

platform::WindowHandle gameWindow() { return GameRun::target().m_window.load(); }

// The display changes asked for have been carried out and the window, the record and the buffers
// agree on one size.
bool displaySettled() {
  const clsScreenInfo& info = getScreenInfo();
  platform::Rect client;
  if (GameRun::graphics().displayChangePending() || !platform::getClientRect(gameWindow(), client)) return false;
  const platform::gfx::SwapChainDesc chain = GameRun::swapChain();
  return client.width() == info.clientWidth && client.height() == info.clientHeight &&
         static_cast<int>(chain.mode.width) == client.width() && static_cast<int>(chain.mode.height) == client.height();
}

std::string describeDisplay() {
  const clsScreenInfo& info = getScreenInfo();
  platform::Rect client;
  platform::getClientRect(gameWindow(), client);
  const platform::gfx::SwapChainDesc chain = GameRun::swapChain();
  return std::string(GameRun::graphics().displayChangePending() ? "a change pending, " : "") + "the window " +
         std::to_string(client.width()) + "x" + std::to_string(client.height()) + ", the record " +
         std::to_string(info.clientWidth) + "x" + std::to_string(info.clientHeight) + ", the buffers " +
         std::to_string(chain.mode.width) + "x" + std::to_string(chain.mode.height);
}

unsigned long gameX11Window() {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(static_cast<SDL_Window*>(platform::nativeWindow(gameWindow())), &info) != SDL_TRUE) return 0;
  return info.info.x11.window;
}

// How long a test waits at most for a window manager to carry out what the game asked: a backstop
// for one that never does, far beyond what a slow desktop takes.
constexpr std::chrono::seconds kDesktopBackstop = testsupport::kHangBackstop;
// A run whose waits have backstops of their own (the frames come at the pace the machine allows).
constexpr int kUnboundedFrames = 1 << 30;

std::string describePlace(const testsupport::stcWindowPlace& p) {
  return "frame " + std::to_string(p.frameX) + "," + std::to_string(p.frameY) + " " + std::to_string(p.frameWidth) +
         "x" + std::to_string(p.frameHeight) + ", client " + std::to_string(p.clientX) + "," +
         std::to_string(p.clientY) + " " + std::to_string(p.clientWidth) + "x" + std::to_string(p.clientHeight);
}

// Runs frames until `there` holds for ten frames in a row, given where the window manager shows the
// game's window; after the backstop, fails saying what it waited for and where the window stood.
void waitForDesktop(GameRun& game, std::string what, std::function<bool(const testsupport::stcWindowPlace&)> there) {
  struct stcWait {
    std::unique_ptr<testsupport::Desktop> desktop;
    std::chrono::steady_clock::time_point started;
    int framesThere = 0;
  };
  auto wait = std::make_shared<stcWait>();
  game.step([wait, what, there] {
    if (!wait->desktop) {
      wait->desktop = std::make_unique<testsupport::Desktop>();
      wait->started = std::chrono::steady_clock::now();
    }
    testsupport::stcWindowPlace place;
    const bool seen = wait->desktop->place(gameX11Window(), place);
    wait->framesThere = seen && there(place) ? wait->framesThere + 1 : 0;
    if (wait->framesThere >= 10) return true;
    if (std::chrono::steady_clock::now() - wait->started < kDesktopBackstop) return false;
    platform::Rect outer, client;
    platform::getWindowRect(gameWindow(), outer);
    platform::getClientRect(gameWindow(), client);
    ADD_FAILURE() << "waited " << kDesktopBackstop.count() << " s for " << what << "; the desktop shows "
                  << (seen ? describePlace(place) : "no window") << "; the game reads its window at " << outer.left
                  << "," << outer.top << " with a client area of " << client.width() << "x" << client.height()
                  << (displaySettled() ? "" : ", the display not settled: " + describeDisplay());
    return true;
  });
}

// The window manager covers the screen with the client area, and the game has settled in full
// screen.
void waitForFullScreen(GameRun& game, const char* where) {
  waitForDesktop(game, std::string("full screen (") + where + ")", [](const testsupport::stcWindowPlace& p) {
    return p.clientX == 0 && p.clientY == 0 && p.clientWidth == 1024 && p.clientHeight == 768 &&
           getScreenInfo().fullScreen == 1 && displaySettled();
  });
}

// The window manager shows the frame at x, y around a client area of width x height; the game reads
// back that place and size, and has settled in a window of that size.
void waitForFrameAt(GameRun& game, int x, int y, int width, int height, const char* where) {
  waitForDesktop(game,
                 std::string("the frame at ") + std::to_string(x) + "," + std::to_string(y) + " around " +
                     std::to_string(width) + "x" + std::to_string(height) + " (" + where + ")",
                 [=](const testsupport::stcWindowPlace& p) {
                   platform::Rect outer, client;
                   return p.frameX == x && p.frameY == y && p.frameHeight > p.clientHeight && p.clientWidth == width &&
                          p.clientHeight == height && platform::getWindowRect(gameWindow(), outer) && outer.left == x &&
                          outer.top == y && platform::getClientRect(gameWindow(), client) && client.width() == width &&
                          client.height() == height && getScreenInfo().fullScreen == 0 && displaySettled();
                 });
}

// The X server's screen is 1024 x 768 and its only mode; the game lists other modes as well, so the
// mode it asks for is not the one the display takes.
TEST(GameWindowX11, AltEnterFromASmallWindowDrawsTheWholePictureInFullScreen) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer({.windowManager = true});
  struct Case {
    int width, height;
  };
  const Case cases[] = {{512, 384}, {960, 540}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    GameRun game;
    game.frameLimit = kUnboundedFrames;
    game.writeSettings("ResolutionWidth=" + std::to_string(c.width) + "\nResolutionHeight=" + std::to_string(c.height) +
                       "\nWindowPosX=40\nWindowPosY=60\nWindowMode=0\n");
    waitForFrameAt(game, 40, 60, c.width, c.height, "at the start");
    game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
    waitForFullScreen(game, "after Alt+Enter");
    game.check([] {
      const clsScreenInfo& info = getScreenInfo();
      EXPECT_EQ(info.fullScreen, 1);
      EXPECT_TRUE(displaySettled());
      // The window covers the screen; the buffers are its size and the picture, letterboxed to
      // 16:9, spans their width.
      EXPECT_EQ(info.clientWidth, 1024);
      EXPECT_EQ(info.clientHeight, 768);
      EXPECT_EQ(GameRun::swapChain().mode.width, 1024u);
      EXPECT_EQ(GameRun::swapChain().mode.height, 768u);
      EXPECT_EQ(GameRun::graphics().screenWidth, 1024);
      EXPECT_EQ(info.viewX, 0);
      EXPECT_EQ(info.viewY, 96);
      EXPECT_EQ(info.viewWidth, 1024);
      EXPECT_EQ(info.viewHeight, 576);
    });
    EXPECT_EQ(game.run(), 0);
    EXPECT_EQ(game.stepsLeft(), 0u);
  }
}

// A framed window goes to full screen and back, and is given another size by the menu: each time
// its frame comes back where it stood, and that place is what the settings keep. A game started in
// full screen comes back to the window the settings keep, framed. A window manager of a busy
// machine carries out each step long after the game asked, and the news of a window's frame comes
// apart from the news of its place: what the game reads on the way is not where the window goes.
TEST(GameWindowX11, AFramedWindowComesBackWhereItWasAfterFullScreenAndANewSize) {
  if (!testsupport::inXServerChild()) {
    for (const bool late : {false, true}) {
      SCOPED_TRACE(late ? "a late window manager" : "a window manager");
      testsupport::runInChildOnXServer({.windowManager = true, .lateWindowManager = late});
    }
    return;
  }
  struct Case {
    const char* what;
    int windowMode;
  };
  const Case cases[] = {{"started in a window", 0}, {"started in full screen", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameRun game;
    game.frameLimit = kUnboundedFrames;
    game.writeSettings("ResolutionWidth=512\nResolutionHeight=384\nWindowPosX=100\nWindowPosY=150\nWindowMode=" +
                       std::to_string(c.windowMode) + "\n");
    if (c.windowMode == 1) {
      waitForFullScreen(game, "at the start");
      game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
    }
    waitForFrameAt(game, 100, 150, 512, 384, "start");
    // A round trip that waits for the desktop at each step, and one that does not.
    game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
    waitForFullScreen(game, "round trip");
    game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
    waitForFrameAt(game, 100, 150, 512, 384, "round trip");
    game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
    game.frames(2);
    game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
    waitForFrameAt(game, 100, 150, 512, 384, "quick round trip");
    // A new size given as soon as the game is back in a window, before the desktop has framed it.
    game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
    waitForFullScreen(game, "before the new size");
    game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
    // The menu's change comes in a frame after the game has carried out its own.
    game.step([] { return !GameRun::graphics().displayChangePending(); });
    game.check([] { getScreenInfo().applyWindowMode(0, 640, 360); });
    waitForFrameAt(game, 100, 150, 640, 360, "new size");
    EXPECT_EQ(game.run(), 0);
    EXPECT_EQ(game.stepsLeft(), 0u);
    EXPECT_EQ(writtenSetting("WindowMode"), "0");
    EXPECT_EQ(writtenSetting("WindowPosX"), "100");
    EXPECT_EQ(writtenSetting("WindowPosY"), "150");
    EXPECT_EQ(writtenSetting("ResolutionWidth"), "640");
    EXPECT_EQ(writtenSetting("ResolutionHeight"), "360");
  }
}

// The quit question as a box that waits for the desktop's answer, as the real one does.
class WaitingQuestions {
 public:
  WaitingQuestions() {
    platform::setMessageBoxSink([this](const platform::MessageBoxRequest&) {
      std::unique_lock lock(mutex_);
      ++asked_;
      changed_.notify_all();
      changed_.wait(lock, [this] { return !answers_.empty(); });
      const int answer = answers_.front();
      answers_.pop_front();
      ++answered_;
      return answer;
    });
  }
  ~WaitingQuestions() { platform::setMessageBoxSink({}); }
  WaitingQuestions(const WaitingQuestions&) = delete;
  WaitingQuestions& operator=(const WaitingQuestions&) = delete;

  // Waits until the count-th question is open; false after the time.
  bool waitForQuestion(int count, std::chrono::seconds within) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, within, [this, count] { return asked_ >= count; });
  }
  void answer(int answer) {
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
    changed_.notify_all();
  }
  // Questions asked and not answered or given an answer yet.
  int open() const {
    std::lock_guard lock(mutex_);
    return asked_ - answered_ - static_cast<int>(answers_.size());
  }
  int asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<int> answers_;
  int asked_ = 0;
  int answered_ = 0;
};

struct stcDesktopSeen {
  bool asked = false;
  bool pingAnswered = false;
  bool secondCloseRead = false;
};

// The player closes the window, the desktop pings the game and the player closes the window again
// while the question is open, then answers yes: the game ends, and nothing is asked after it.
TEST(GameWindowX11, AGameAskingWhetherToQuitAnswersPingsAndASecondCloseAsksNothingMore) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
  GameRun game;
  game.frameLimit = kUnboundedFrames;
  game.writeSettings("ResolutionWidth=512\nResolutionHeight=384\nWindowMode=0\n");
  WaitingQuestions questions;
  std::atomic<bool> ended{false};
  auto desktopSide = std::make_shared<std::future<stcDesktopSeen>>();
  game.frames(5);
  game.check([&questions, &ended, desktopSide] {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_EQ(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(platform::nativeWindow(gameWindow())), &info), SDL_TRUE);
    const unsigned long window = info.info.x11.window;
    *desktopSide = std::async(std::launch::async, [&questions, &ended, window] {
      using namespace std::chrono_literals;
      stcDesktopSeen seen;
      testsupport::Desktop desktop;
      desktop.sendDeleteRequest(window);
      seen.asked = questions.waitForQuestion(1, testsupport::kHangBackstop);
      desktop.sendPing(window, 2001);
      seen.pingAnswered = desktop.pingAnswered(2001, testsupport::kHangBackstop);
      desktop.sendDeleteRequest(window);
      // Answered after the close request: it has been read.
      desktop.sendPing(window, 2002);
      seen.secondCloseRead = desktop.pingAnswered(2002, testsupport::kHangBackstop);
      questions.answer(platform::kAnswerYes);
      // A question asked after that would hold the ending game until answered: it gets no.
      const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
      while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (questions.open() > 0) questions.answer(platform::kAnswerNo);
        std::this_thread::sleep_for(10ms);
      }
      return seen;
    });
  });
  // The game ends from the question's yes, not from the end of the script; the step ends the run
  // only after a backstop.
  auto waitingSince = std::make_shared<std::chrono::steady_clock::time_point>();
  game.step([waitingSince] {
    const auto now = std::chrono::steady_clock::now();
    if (*waitingSince == std::chrono::steady_clock::time_point{}) *waitingSince = now;
    if (now - *waitingSince < 2 * testsupport::kHangBackstop) return false;
    ADD_FAILURE() << "the game did not end within " << 2 * testsupport::kHangBackstop.count()
                  << " s of the desktop's first close request";
    return true;
  });
  EXPECT_EQ(game.run(), 0);
  ended = true;
  ASSERT_TRUE(desktopSide->valid());
  const stcDesktopSeen seen = desktopSide->get();
  EXPECT_TRUE(seen.asked);
  EXPECT_TRUE(seen.pingAnswered) << "the desktop would mark the game as not responding";
  EXPECT_TRUE(seen.secondCloseRead);
  EXPECT_EQ(questions.asked(), 1) << "the second close asked again";
  EXPECT_EQ(game.stepsLeft(), 1u) << "the game ended by the yes";
}

}  // namespace
