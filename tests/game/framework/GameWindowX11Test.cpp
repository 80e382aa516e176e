// The game's window on an X server, where the desktop has the last word: full screen takes a mode
// the display has (not always the size asked for), a window manager frames the window and places
// the frame, and it pings the game to see whether it still answers.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "game/framework/GameWindowProc.h"
#include "platform/ui/MessageBox.h"
#include "tests/game/framework/GameRunSupport.h"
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

// Waits (a bounded number of frames) until the display has settled in the mode.
void settleIn(GameRun& game, int mode) {
  auto frames = std::make_shared<int>(0);
  auto settled = std::make_shared<int>(0);
  game.step([frames, settled, mode] {
    const bool inMode = getScreenInfo().fullScreen == (mode == 1 ? 1 : 0);
    *settled = inMode && displaySettled() ? *settled + 1 : 0;
    return *settled > 10 || ++*frames > 600;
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
    game.writeSettings("ResolutionWidth=" + std::to_string(c.width) + "\nResolutionHeight=" + std::to_string(c.height) +
                       "\nWindowPosX=40\nWindowPosY=60\nWindowMode=0\n");
    settleIn(game, 0);
    game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
    settleIn(game, 1);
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
// its frame stands where it stood, and that place is what the settings keep. A game started in
// full screen comes back to the window the settings keep, framed.
TEST(GameWindowX11, AFramedWindowComesBackWhereItWasAfterFullScreenAndANewSize) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer({.windowManager = true});
  struct Case {
    const char* what;
    int windowMode;
  };
  const Case cases[] = {{"started in a window", 0}, {"started in full screen", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameRun game;
    game.writeSettings("ResolutionWidth=512\nResolutionHeight=384\nWindowPosX=100\nWindowPosY=150\nWindowMode=" +
                       std::to_string(c.windowMode) + "\n");
    if (c.windowMode == 1) {
      settleIn(game, 1);
      game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
    }
    // The window manager frames the window.
    auto waited = std::make_shared<int>(0);
    game.step([waited] {
      int top = 0, left = 0, bottom = 0, right = 0;
      auto* window = static_cast<SDL_Window*>(platform::nativeWindow(gameWindow()));
      return (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) == 0 && top > 0) || ++*waited > 300;
    });
    settleIn(game, 0);
    const auto expectFrameAt = [](int x, int y, int width, int height, const char* where) {
      SCOPED_TRACE(where);
      platform::Rect outer;
      platform::Rect client;
      ASSERT_TRUE(platform::getWindowRect(gameWindow(), outer));
      ASSERT_TRUE(platform::getClientRect(gameWindow(), client));
      EXPECT_GT(outer.height(), client.height()) << "no frame";
      EXPECT_EQ(outer.left, x);
      EXPECT_EQ(outer.top, y);
      EXPECT_EQ(client.width(), width);
      EXPECT_EQ(client.height(), height);
    };
    game.check([&] { expectFrameAt(100, 150, 512, 384, "start"); });
    for (const char* where : {"first round trip", "second round trip"}) {
      game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
      settleIn(game, 1);
      game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
      settleIn(game, 0);
      game.check([&, where] { expectFrameAt(100, 150, 512, 384, where); });
    }
    game.check([] { getScreenInfo().applyWindowMode(0, 640, 360); });
    settleIn(game, 0);
    game.check([&] { expectFrameAt(100, 150, 640, 360, "new size"); });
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
      seen.asked = questions.waitForQuestion(1, 20s);
      desktop.sendPing(window, 2001);
      seen.pingAnswered = desktop.pingAnswered(2001, 3s);
      desktop.sendDeleteRequest(window);
      // Answered after the close request: it has been read.
      desktop.sendPing(window, 2002);
      seen.secondCloseRead = desktop.pingAnswered(2002, 3s);
      questions.answer(platform::kAnswerYes);
      // A question asked after that would hold the ending game until answered: it gets no.
      const auto deadline = std::chrono::steady_clock::now() + 30s;
      while (!ended && std::chrono::steady_clock::now() < deadline) {
        if (questions.open() > 0) questions.answer(platform::kAnswerNo);
        std::this_thread::sleep_for(10ms);
      }
      return seen;
    });
  });
  // The game ends from the question's yes, not from the end of the script.
  game.step([] { return false; });
  EXPECT_EQ(game.run(), 0);
  ended = true;
  ASSERT_TRUE(desktopSide->valid());
  const stcDesktopSeen seen = desktopSide->get();
  EXPECT_TRUE(seen.asked);
  EXPECT_TRUE(seen.pingAnswered) << "the desktop would mark the game as not responding";
  EXPECT_TRUE(seen.secondCloseRead);
  EXPECT_EQ(questions.asked(), 1) << "the second close asked again";
  EXPECT_EQ(game.stepsLeft(), 1u) << "the game ended by the yes";
  EXPECT_LT(game.frame, game.frameLimit);
}

}  // namespace
