// A framed window on an X server with a window manager, which puts a title bar and borders
// around the client area: the place a window is given and the place its rectangle reads back are
// both the frame's corner, so reading the place and giving it back leaves the window where it is.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "platform/ui/Window.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XServerTest.h"

// Xlib last (SDL's window-system header includes it): its macros would rename what the headers
// above declare.
#include <SDL2/SDL_syswm.h>

namespace {

using namespace platform;

std::intptr_t ignoreFrameTestMessages(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

// Lets the window system deliver what the window manager did, until the condition holds; false after
// a backstop far beyond what a slow desktop takes.
template <class Condition>
bool pumpUntil(Condition condition) {
  const auto deadline = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    SDL_PumpEvents();
    SDL_Delay(10);
  }
  return true;
}

// Lets the window manager act on a request that should change nothing.
void pumpFor(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    SDL_PumpEvents();
    SDL_Delay(10);
  }
}

bool framed(WindowHandle window) {
  int top = 0, left = 0, bottom = 0, right = 0;
  return SDL_GetWindowBordersSize(static_cast<SDL_Window*>(nativeWindow(window)), &top, &left, &bottom, &right) == 0 &&
         top > 0;
}

std::string describe(const Rect& rect) {
  return std::to_string(rect.left) + "," + std::to_string(rect.top) + " " + std::to_string(rect.width()) + "x" +
         std::to_string(rect.height());
}

TEST(WindowFrameX11, AFramedWindowStaysWhereItsRectangleSaysWhenThatPlaceIsGivenBack) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer({.windowManager = true});
  WindowHandle window = testsupport::makeFramedTestWindow("FrameTest", ignoreFrameTestMessages);
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(pumpUntil([&] { return framed(window); })) << "the window manager gave the window no frame";
  Rect client;
  ASSERT_TRUE(getClientRect(window, client));
  EXPECT_EQ(client.width(), 320);
  EXPECT_EQ(client.height(), 200);

  struct Case {
    int x, y;           // where the frame's corner is put
    int width, height;  // client size given with it (0: kept)
  };
  // The same place again (a full-screen round trip, a resize that keeps the corner), and new
  // places with and without a new size.
  const Case cases[] = {{100, 150, 0, 0}, {100, 150, 400, 250}, {100, 150, 0, 0}, {30, 60, 0, 0}, {250, 40, 320, 200}};
  Rect placed;
  ASSERT_TRUE(pumpUntil([&] { return getWindowRect(window, placed) && placed.left == 100 && placed.top == 150; }))
      << "a window made at 100,150 has its frame at " << describe(placed);
  testsupport::Desktop desktop;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_EQ(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(nativeWindow(window)), &info), SDL_TRUE);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    const int width = c.width > 0 ? c.width : client.width();
    const int height = c.height > 0 ? c.height : client.height();
    setWindowPos(window, c.x, c.y, c.width, c.height);
    Rect outer;
    testsupport::stcWindowPlace shown;
    // Where the window manager shows the frame, and where the window reads it.
    const bool settled = pumpUntil([&] {
      return desktop.place(info.info.x11.window, shown) && shown.frameX == c.x && shown.frameY == c.y &&
             shown.clientWidth == width && shown.clientHeight == height && getWindowRect(window, outer) &&
             getClientRect(window, client) && outer.left == c.x && outer.top == c.y && client.width() == width &&
             client.height() == height;
    });
    EXPECT_TRUE(settled) << "the desktop shows the frame at " << shown.frameX << "," << shown.frameY
                         << " around a client area of " << shown.clientWidth << "x" << shown.clientHeight
                         << "; the window reads the frame at " << describe(outer) << ", the client "
                         << describe(client);
    // What is read back, given back, moves nothing.
    setWindowPos(window, outer.left, outer.top, 0, 0);
    Rect again;
    pumpFor(std::chrono::milliseconds(300));
    ASSERT_TRUE(getWindowRect(window, again));
    EXPECT_EQ(describe(again), describe(outer));
  }
  destroyWindow(window);
  shutdownWindowSystem();
}

// A desktop's news of the window's size, read by the window thread while another thread gives the
// window a size, leaves the size given the one the window takes.
TEST(WindowFrameX11, ASizeGivenWhileTheWindowThreadReadsTheDesktopsNewsIsTheSizeTheWindowTakes) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
  // This thread is the window thread: it makes the window and reads its messages.
  WindowHandle window = testsupport::makeFramedTestWindow("SizeWhileReading", ignoreFrameTestMessages);
  ASSERT_NE(window, nullptr);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  ASSERT_EQ(SDL_GetWindowWMInfo(static_cast<SDL_Window*>(nativeWindow(window)), &info), SDL_TRUE);
  const unsigned long x11Window = info.info.x11.window;

  // The desktop tells of sizes the window never takes, all the time (a few thousand a second, which
  // the window thread reads as they come).
  std::atomic<bool> sizing{true};
  std::thread news([x11Window, &sizing] {
    testsupport::Desktop desktop;
    for (int i = 0; sizing; ++i) {
      desktop.sendConfigureNotice(x11Window, 300 + i % 2 * 10, 180 + i % 2 * 10);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  struct stcMiss {
    int asked = 0, widthTaken = 0, heightTaken = 0;
  };
  std::future<std::vector<stcMiss>> sizes = std::async(std::launch::async, [window, x11Window] {
    std::vector<stcMiss> misses;
    testsupport::Desktop desktop;
    for (int i = 0; i < 60; ++i) {
      const int width = 400 + i % 3 * 20;
      const int height = 250 + i % 3 * 10;
      setWindowPos(window, 100, 150, width, height);
      // Without a window manager the size asked for is taken as the X server reads the request.
      testsupport::stcWindowPlace shown;
      if (!desktop.place(x11Window, shown) || shown.clientWidth != width || shown.clientHeight != height) {
        misses.push_back({width, shown.clientWidth, shown.clientHeight});
      }
    }
    postQuitMessage(0);
    return misses;
  });
  MessageRecord message;
  while (getMessage(message)) dispatchMessage(message);
  sizing = false;
  news.join();
  ASSERT_EQ(sizes.wait_for(testsupport::kHangBackstop), std::future_status::ready);
  const std::vector<stcMiss> misses = sizes.get();
  destroyWindow(window);
  shutdownWindowSystem();
  for (const stcMiss& miss : misses) {
    ADD_FAILURE() << "asked for a width of " << miss.asked << ", the window took " << miss.widthTaken << "x"
                  << miss.heightTaken;
  }
}

}  // namespace
