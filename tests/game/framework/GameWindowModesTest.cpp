// The window modes on a real headless window: the game's window procedure handles posted messages
// on the window thread, and the display changes it asks for are carried out by the graphics
// manager on the main thread.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game/framework/Cursor.h"
#include "game/framework/GameWindowProc.h"
#include "tests/game/framework/GameRunSupport.h"

using namespace Tavrin;

namespace {

using gameruntest::GameRun;
using gameruntest::writtenSetting;

// What every part agrees on after a switch: the record, the target system and the device layer.
void expectMode(int mode, const char* where) {
  SCOPED_TRACE(where);
  const clsScreenInfo& info = getScreenInfo();
  EXPECT_EQ(info.fullScreen, mode == 1 ? 1 : 0);
  EXPECT_EQ(info.borderless, mode == 2 ? 1 : 0);
  EXPECT_EQ(GameRun::target().m_fullScreen, mode == 1);
  EXPECT_EQ(GameRun::target().m_borderless, mode == 2);
  EXPECT_EQ(GameRun::graphics().fullScreen, mode == 1);
  EXPECT_EQ(GameRun::swapChain().windowed, mode != 1);
  EXPECT_EQ(info.switching, 0);
}

void expectClient(int width, int height, const char* where) {
  SCOPED_TRACE(where);
  const clsScreenInfo& info = getScreenInfo();
  EXPECT_EQ(info.clientWidth, width);
  EXPECT_EQ(info.clientHeight, height);
  platform::Rect client;
  ASSERT_TRUE(platform::getClientRect(GameRun::target().m_window.load(), client));
  EXPECT_EQ(client.width(), width);
  EXPECT_EQ(client.height(), height);
}

void expectView(int x, int y, int width, int height, const char* where) {
  SCOPED_TRACE(where);
  const clsScreenInfo& info = getScreenInfo();
  EXPECT_EQ(info.viewX, x);
  EXPECT_EQ(info.viewY, y);
  EXPECT_EQ(info.viewWidth, width);
  EXPECT_EQ(info.viewHeight, height);
}

void expectBackBuffer(std::uint32_t width, std::uint32_t height, const char* where) {
  SCOPED_TRACE(where);
  const platform::gfx::SwapChainDesc chain = GameRun::swapChain();
  EXPECT_EQ(chain.mode.width, width);
  EXPECT_EQ(chain.mode.height, height);
}

// Listed display modes: 640 x 360, 640 x 400, 1024 x 768, 1280 x 720; the screen is 1024 x 768.
TEST(GameWindowModes, AltEnterLosingFocusAndTheMenusModesMoveBetweenWindowFullScreenAndBorderless) {
  GameRun game;
  game.writeSettings("ResolutionWidth=800\nResolutionHeight=450\nWindowPosX=10\nWindowPosY=20\nWindowMode=0\n");
  game.frames(2);
  game.check([] {
    expectMode(0, "start");
    expectClient(800, 450, "start");
    expectBackBuffer(800, 450, "start");
  });
  // Windowed to full screen at the listed mode nearest 800 x 450.
  game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
  game.settle();
  game.check([] {
    expectMode(1, "alt+enter");
    expectClient(640, 400, "alt+enter");
    expectBackBuffer(640, 400, "alt+enter");
    expectView(0, 20, 640, 360, "alt+enter");
  });
  // And back to the window as it was.
  game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
  game.settle();
  game.check([] {
    expectMode(0, "alt+enter again");
    expectClient(800, 450, "alt+enter again");
    expectBackBuffer(800, 450, "alt+enter again");
    expectView(0, 0, 800, 450, "alt+enter again");
    platform::Rect outer;
    ASSERT_TRUE(platform::getWindowRect(GameRun::target().m_window.load(), outer));
    EXPECT_EQ(outer.left, getScreenInfo().windowX);
    EXPECT_EQ(outer.top, getScreenInfo().windowY);
  });

  // Another program takes the focus from the full-screen game: a minimised window; the game
  // stops but still draws.
  auto updates = std::make_shared<int>(0);
  auto presents = std::make_shared<int>(0);
  game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
  game.settle();
  game.post(platform::kMsgActivateApp, 0);
  game.settle();
  game.check([&game, updates, presents] {
    expectMode(0, "focus lost");
    EXPECT_EQ(getScreenInfo().active, 0);
    EXPECT_EQ(g_minimisedByGame, 1);
    EXPECT_TRUE(platform::isWindowMinimized(GameRun::target().m_window.load()));
    *updates = game.task.updates;
    *presents = game.task.scenes2D;
  });
  game.frames(5);
  game.check([&game, updates, presents] {
    EXPECT_EQ(game.task.updates, *updates);
    EXPECT_GT(game.task.scenes2D, *presents);
    EXPECT_GE(game.hookCallCount("animeRegistryFreeze"), 5);
  });
  // Coming back restores full screen.
  game.post(platform::kMsgActivateApp, 1);
  game.settle();
  game.check([&game, updates] {
    expectMode(1, "focus back");
    expectClient(640, 400, "focus back");
    EXPECT_EQ(getScreenInfo().active, 1);
    EXPECT_EQ(g_minimisedByGame, 0);
    EXPECT_FALSE(platform::isWindowMinimized(GameRun::target().m_window.load()));
    EXPECT_GT(game.task.updates, *updates);
  });

  // The option menu's modes (main thread): borderless over the monitor with an 800 x 450 buffer,
  // then a window of the buffer's size.
  game.check([] { getScreenInfo().applyWindowMode(2, 800, 450); });
  game.settle();
  game.check([] {
    expectMode(2, "borderless");
    expectClient(1024, 768, "borderless");
    expectBackBuffer(800, 450, "borderless");
    expectView(0, 0, 800, 450, "borderless");
    EXPECT_EQ(getScreenInfo().bufferWidth, 800);
  });
  game.check([] { getScreenInfo().applyWindowMode(0, 0, 0); });
  game.settle();
  game.check([] {
    expectMode(0, "menu windowed");
    expectClient(800, 450, "menu windowed");
    expectBackBuffer(800, 450, "menu windowed");
  });

  // A sizing move: size messages are ignored until it ends, then the display follows the window.
  game.post(platform::kMsgEnterSizeMove);
  game.check([] {
    EXPECT_EQ(getScreenInfo().switching, 1);
    EXPECT_EQ(getScreenInfo().active, 0);
    platform::setWindowPos(GameRun::target().m_window.load(), 10, 20, 960, 600);
  });
  game.post(platform::kMsgSize, platform::kSizeRestored, platform::makeLongParam(960, 600));
  game.frames(2);
  game.check([] {
    // The window is 960 x 600 already; the record and the display wait for the end.
    EXPECT_EQ(getScreenInfo().clientWidth, 800);
    EXPECT_EQ(getScreenInfo().clientHeight, 450);
    EXPECT_FALSE(GameRun::graphics().displayChangePending());
    expectBackBuffer(800, 450, "sizing");
  });
  game.post(platform::kMsgExitSizeMove);
  game.settle();
  game.check([] {
    EXPECT_EQ(getScreenInfo().active, 1);
    expectClient(960, 600, "sized");
    expectBackBuffer(960, 600, "sized");
    expectView(0, 30, 960, 540, "sized");
  });
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.stepsLeft(), 0u);
}

TEST(GameWindowModes, BorderlessStartCoversTheScreenAndAltEnterEndsInFullScreen) {
  GameRun game;
  // 16:10 buffer: letterboxed with 20-row bars, which the cursor area scales to the screen.
  game.writeSettings("ResolutionWidth=640\nResolutionHeight=400\nWindowPosX=10\nWindowPosY=20\nWindowMode=2\n");
  game.frames(2);
  game.check([] {
    expectMode(2, "start");
    platform::Rect outer;
    ASSERT_TRUE(platform::getWindowRect(GameRun::target().m_window.load(), outer));
    EXPECT_EQ(outer.left, 0);
    EXPECT_EQ(outer.top, 0);
    expectClient(1024, 768, "start");
    expectBackBuffer(640, 400, "start");
    expectView(0, 20, 640, 360, "start");
    EXPECT_EQ(g_cursorArea.top, 38);  // 20 rows of 400 on a 768-row screen
    EXPECT_EQ(g_cursorArea.bottom, 768 - 38);
  });
  // By way of a window to exclusive full screen at the mode nearest the window.
  game.post(platform::kMsgSysKeyDown, platform::kKeyReturn);
  game.settle();
  game.check([] {
    expectMode(1, "alt+enter");
    expectClient(640, 400, "alt+enter");
    expectBackBuffer(640, 400, "alt+enter");
  });
  // Closing in full screen does not ask.
  game.step([] {
    platform::postMessage(GameRun::target().m_window.load(), platform::kMsgClose, 0, 0);
    return true;
  });
  game.step([] { return false; });  // until the quit flag ends the loop
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.stepsLeft(), 1u);
  EXPECT_TRUE(game.boxes.shown().empty());
}

// A size message outside a sizing move: windowed, the display changes to the new client size;
// borderless, the target follows the client while the buffers keep the chosen size.
TEST(GameWindowModes, ASizeMessageOutsideASizingMoveMakesTheDisplayFollowTheWindow) {
  struct Case {
    const char* settings;
    int mode;
    int width, height;  // the window's new client size
    std::uint32_t bufferWidth, bufferHeight;
  };
  const Case cases[] = {
      {"ResolutionWidth=800\nResolutionHeight=450\nWindowPosX=10\nWindowPosY=20\nWindowMode=0\n", 0, 960, 600, 960,
       600},
      {"ResolutionWidth=640\nResolutionHeight=400\nWindowPosX=10\nWindowPosY=20\nWindowMode=2\n", 2, 800, 600, 640,
       400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    GameRun game;
    game.writeSettings(c.settings);
    game.frames(2);
    game.check([c] { platform::setWindowPos(GameRun::target().m_window.load(), 0, 0, c.width, c.height); });
    game.post(platform::kMsgSize, platform::kSizeRestored, platform::makeLongParam(c.width, c.height));
    game.settle();
    game.check([c] {
      expectMode(c.mode, "after the size message");
      expectClient(c.width, c.height, "after the size message");
      EXPECT_EQ(GameRun::graphics().screenWidth, c.width);
      EXPECT_EQ(GameRun::graphics().screenHeight, c.height);
      expectBackBuffer(c.bufferWidth, c.bufferHeight, "after the size message");
    });
    EXPECT_EQ(game.run(), 0);
    EXPECT_EQ(game.stepsLeft(), 0u);
  }
}

// Quitting in full screen keeps the window the player had: its size and place are written, so
// that the next start (and the way back to a window) has it rather than a window the size of the
// screen at 0, 0.
TEST(GameWindowModes, QuittingInFullScreenWritesTheWindowsOwnSizeAndPlace) {
  struct Case {
    const char* what;
    const char* settings;
    std::vector<std::function<void()>> switches;  // run in order, each followed by a settle
  };
  const auto altEnter = [] {
    platform::postMessage(GameRun::target().m_window.load(), platform::kMsgSysKeyDown, platform::kKeyReturn, 0);
  };
  const Case cases[] = {
      {"alt+enter from the window",
       "ResolutionWidth=800\nResolutionHeight=450\nWindowPosX=10\nWindowPosY=20\nWindowMode=0\n",
       {altEnter}},
      {"started in full screen",
       "ResolutionWidth=800\nResolutionHeight=450\nWindowPosX=10\nWindowPosY=20\nWindowMode=1\n",
       {}},
      {"the menu's full screen, then another resolution",
       "ResolutionWidth=800\nResolutionHeight=450\nWindowPosX=10\nWindowPosY=20\nWindowMode=0\n",
       {[] { getScreenInfo().applyWindowMode(1, 1280, 720); }, [] { getScreenInfo().applyWindowMode(1, 640, 360); }}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameRun game;
    game.writeSettings(c.settings);
    game.frames(2);
    for (const auto& change : c.switches) {
      game.check(change);
      game.settle();
    }
    game.check([] { expectMode(1, "before quitting"); });
    EXPECT_EQ(game.run(), 0);
    EXPECT_EQ(game.stepsLeft(), 0u);
    EXPECT_EQ(writtenSetting("WindowMode"), "1");
    EXPECT_EQ(writtenSetting("ResolutionWidth"), "800");
    EXPECT_EQ(writtenSetting("ResolutionHeight"), "450");
    EXPECT_EQ(writtenSetting("WindowPosX"), "10");
    EXPECT_EQ(writtenSetting("WindowPosY"), "20");
  }
}

}  // namespace
