// A window made full screen at creation and the display mode it asks for, on an X server (the
// offscreen driver lists no display modes).
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <string>

#include "platform/ui/Window.h"
#include "tests/support/XServerTest.h"

namespace {

using namespace platform;

// Each test reruns itself in a child process on an X server, then compares what the window layer
// chose with what SDL lists for display 0. The first test reads the result of creation from two
// sides, the mode SDL holds for the window and the text written to stderr. The second starts from
// an ordinary window and checks the mode lookup on its own before the switch to full screen that
// has to agree with it.
std::intptr_t ignoreMessages(WindowHandle, std::uint32_t, std::uintptr_t, std::intptr_t) { return 0; }

TEST(WindowFullScreen, ACreatedFullScreenWindowAsksForTheExactModeAndSaysWhenThereIsNone) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
  ASSERT_TRUE(startWindowSystem());
  SDL_DisplayMode desktop{};
  ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
  ASSERT_EQ(SDL_BYTESPERPIXEL(desktop.format), 4);
  struct Case {
    int width;
    int height;
    bool exists;
  };
  // The display's own mode exists; a size just below it does not.
  const Case cases[] = {{desktop.w, desktop.h, true}, {desktop.w - 8, desktop.h - 6, false}};
  // The cases hold plain numbers taken before the loop, so they stay usable although each pass
  // ends by shutting the window system down.
  for (const Case& c : cases) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    SCOPED_TRACE(size);
    WindowClassDesc windowClass;
    windowClass.className = "FullScreenTest";
    windowClass.proc = ignoreMessages;
    ASSERT_TRUE(registerWindowClass(windowClass));
    WindowCreateDesc desc;
    desc.className = "FullScreenTest";
    desc.style = kStylePopup;
    desc.width = c.width;
    desc.height = c.height;
    desc.fullScreen = true;
    // The capture encloses only the creation, and reading it back ends it; gtest allows one stderr
    // capture at a time, so each pass must finish its own.
    testing::internal::CaptureStderr();
    WindowHandle window = createWindow(desc);
    const std::string reported = testing::internal::GetCapturedStderr();
    ASSERT_NE(window, nullptr);
    if (c.exists) {
      EXPECT_EQ(reported.find("Full screen:"), std::string::npos) << reported;
      SDL_DisplayMode mode{};
      ASSERT_EQ(SDL_GetWindowDisplayMode(static_cast<SDL_Window*>(nativeWindow(window)), &mode), 0);
      EXPECT_EQ(mode.w, c.width);
      EXPECT_EQ(mode.h, c.height);
    } else {
      // A missing mode is reported but the window is still made. On a 1920x1080 desktop this case
      // asks for 1912x1074, and that size must appear in the report.
      EXPECT_NE(reported.find("Full screen: the display has no " + size + " mode with 32 bits per pixel"),
                std::string::npos)
          << reported;
    }
    destroyWindow(window);
    shutdownWindowSystem();
  }
}

TEST(WindowFullScreen, ASizeLargerThanEveryModeTakesTheDisplaysLargestMode) {
  if (!testsupport::inXServerChild()) return testsupport::runInChildOnXServer();
  ASSERT_TRUE(startWindowSystem());
  SDL_DisplayMode largest{};
  // SDL sorts a display's modes with the widest first, so index 0 is the largest.
  ASSERT_EQ(SDL_GetDisplayMode(0, 0, &largest), 0);
  WindowClassDesc windowClass;
  windowClass.className = "FullScreenLargerTest";
  windowClass.proc = ignoreMessages;
  ASSERT_TRUE(registerWindowClass(windowClass));
  WindowCreateDesc desc;
  desc.className = "FullScreenLargerTest";
  desc.style = kStylePopup;
  desc.width = 640;
  desc.height = 480;
  WindowHandle window = createWindow(desc);
  ASSERT_NE(window, nullptr);
  struct Case {
    int width, height;
  };
  // Both sides too large, then each side alone by one pixel: with a largest mode of 1920x1080
  // these are 2176x1272, 1921x1080 and 1920x1081, and all must give 1920x1080.
  const Case cases[] = {{largest.w + 256, largest.h + 192}, {largest.w + 1, largest.h}, {largest.w, largest.h + 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    int width = 0;
    int height = 0;
    fullScreenModeFor(window, c.width, c.height, width, height);
    EXPECT_EQ(width, largest.w);
    EXPECT_EQ(height, largest.h);
  }
  // The same oversized request through the real switch, judged by the mode SDL then holds for the
  // window.
  ASSERT_TRUE(setWindowFullScreen(window, true, largest.w + 256, largest.h + 192));
  SDL_DisplayMode mode{};
  ASSERT_EQ(SDL_GetWindowDisplayMode(static_cast<SDL_Window*>(nativeWindow(window)), &mode), 0);
  EXPECT_EQ(mode.w, largest.w);
  EXPECT_EQ(mode.h, largest.h);
  EXPECT_TRUE(setWindowFullScreen(window, false, 640, 480));
  destroyWindow(window);
  shutdownWindowSystem();
}

}  // namespace
