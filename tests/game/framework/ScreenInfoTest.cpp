/*
 * Checks the screen record: its defaults, the 16:9 viewport fitted into the client area or back
 * buffer, the cursor area that follows from it, and the list of display modes. The tests fill in
 * sizes on the shared record from getScreenInfo(), call updateViewport() or refreshDisplayModes(),
 * then read the results back from the record and from g_cursorArea. Because that state is global,
 * the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/framework/FrameworkHooks.h"
#include "game/framework/GameState.h"
#include "game/framework/ScreenInfo.h"
#include "platform/ui/Window.h"

using namespace Tavrin;

namespace {

struct ScreenInfoFixture : testing::Test {
  ScreenInfoFixture() { reset(); }
  ~ScreenInfoFixture() override {
    reset();
    // A test hands over the address of its own local vector, so the override is withdrawn before
    // another test runs.
    platform::setDisplayModesForTesting(nullptr);
  }
  static void reset() { resetGameState(); }
};

TEST_F(ScreenInfoFixture, TheRecordStartsWithItsDefaults) {
  const clsScreenInfo& info = getScreenInfo();
  EXPECT_EQ(info.quit, 0);
  EXPECT_EQ(info.active, 1);
  EXPECT_FLOAT_EQ(info.windowAspect, 1.7777778f);
  EXPECT_FLOAT_EQ(info.clientAspectInv, 0.5625f);
  // 960x544 is slightly taller than 16:9; the viewport computed for a client area of that size is
  // 960x540, as a case in the next test shows.
  EXPECT_EQ(info.viewWidth, 960);
  EXPECT_EQ(info.viewHeight, 544);
  EXPECT_EQ(info.soundReady, 0);
  EXPECT_EQ(g_inputEnabled, 1);
}

TEST_F(ScreenInfoFixture, TheViewportLetterboxesTheClientArea) {
  struct Case {
    int clientWidth, clientHeight;
    int width, height, x, y;
  };
  // The side that limits the picture is kept and the other is derived from it, with the spare
  // space halved. For 1920x1200, 1920 * 0.5625 = 1080 and (1200 - 1080) / 2 = 60; for 2560x1080,
  // the width becomes 1920 and x is 320.
  const Case cases[] = {
      {1920, 1080, 1920, 1080, 0, 0},
      {1920, 1200, 1920, 1080, 0, 60},
      {1440, 1080, 1440, 810, 0, 135},
      {2560, 1080, 1920, 1080, 320, 0},
      {1280, 720, 1280, 720, 0, 0},
      {960, 544, 960, 540, 0, 2},
      // Sizes that are not 16:9 multiples: each side is cut toward zero.
      {1001, 562, 999, 562, 1, 0},
      {799, 450, 799, 449, 0, 0},
  };
  clsScreenInfo& info = getScreenInfo();
  for (const Case& c : cases) {
    info.clientWidth = c.clientWidth;
    info.clientHeight = c.clientHeight;
    info.updateViewport();
    SCOPED_TRACE(std::to_string(c.clientWidth) + "x" + std::to_string(c.clientHeight));
    EXPECT_EQ(info.viewWidth, c.width);
    EXPECT_EQ(info.viewHeight, c.height);
    EXPECT_EQ(info.viewX, c.x);
    EXPECT_EQ(info.viewY, c.y);
    EXPECT_EQ(g_cursorArea.left, c.x);
    EXPECT_EQ(g_cursorArea.top, c.y);
    EXPECT_EQ(g_cursorArea.right, c.x + c.width);
    EXPECT_EQ(g_cursorArea.bottom, c.y + c.height);
  }
}

TEST_F(ScreenInfoFixture, InBorderlessModeTheBackBufferIsLetterboxedAndTheBarsScaledToTheScreen) {
  clsScreenInfo& info = getScreenInfo();
  info.borderless = 1;
  info.clientWidth = 2560;  // the window covers the screen; the buffer keeps the settings' size
  info.clientHeight = 1600;
  info.bufferWidth = 1920;
  info.bufferHeight = 1200;
  // The cursor area is expected in screen pixels, so the screen size supplied here sets the scale:
  // 2560 / 1920 = 1600 / 1200 = 4/3.
  g_frameworkHooks.graphicsScreenSize = [](int& width, int& height) {
    width = 2560;
    height = 1600;
  };
  info.updateViewport();
  // These sizes come from the buffer; the client area would have given 2560x1440.
  EXPECT_EQ(info.viewWidth, 1920);
  EXPECT_EQ(info.viewHeight, 1080);
  EXPECT_EQ(info.viewY, 60);
  // 60 buffer rows are 80 screen rows.
  EXPECT_EQ(g_cursorArea.left, 0);
  EXPECT_EQ(g_cursorArea.top, 80);
  EXPECT_EQ(g_cursorArea.right, 2560);
  // The picture ends at buffer row 60 + 1080 = 1140, and 1140 * 4/3 = 1520.
  EXPECT_EQ(g_cursorArea.bottom, 1520);
}

TEST_F(ScreenInfoFixture, TheDisplayModeListKeepsTheLastThirtyDistinctSizesSorted) {
  // 35 distinct sizes enumerated from the widest down, each followed by a repeat of itself.
  std::vector<platform::DisplayMode> modes;
  for (int i = 34; i >= 0; --i) {
    modes.push_back({640 + 40 * i, 480 + (i % 3) * 100});
    // The repeat differs only in its last two fields, so it must count as the same size.
    modes.push_back({640 + 40 * i, 480 + (i % 3) * 100, 16, 75});
  }
  modes.push_back({640, 480});  // still in the list: skipped
  platform::setDisplayModesForTesting(&modes);
  clsScreenInfo& info = getScreenInfo();
  info.refreshDisplayModes();
  // With the widest sizes listed first, keeping the last thirty drops i = 34 to 30 and leaves
  // widths 640 to 1800.
  ASSERT_EQ(info.modeCount, 30);
  for (int i = 0; i < 30; ++i) {
    EXPECT_EQ(info.modes[i].width, 640 + 40 * i);
    EXPECT_EQ(info.modes[i].height, 480 + (i % 3) * 100);
  }
  info.freeDisplayModes();
  EXPECT_EQ(info.modeCount, 0);
  EXPECT_EQ(info.modes, nullptr);
}

TEST_F(ScreenInfoFixture, EqualWidthsAreSortedByHeight) {
  // The three 1280-wide modes are deliberately out of height order, so sorting by width alone
  // could leave 1024 ahead of 720.
  const std::vector<platform::DisplayMode> modes = {{1280, 1024}, {800, 600}, {1280, 720}, {1280, 800}};
  platform::setDisplayModesForTesting(&modes);
  clsScreenInfo& info = getScreenInfo();
  info.refreshDisplayModes();
  ASSERT_EQ(info.modeCount, 4);
  const int expected[4][2] = {{800, 600}, {1280, 720}, {1280, 800}, {1280, 1024}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(info.modes[i].width, expected[i][0]);
    EXPECT_EQ(info.modes[i].height, expected[i][1]);
  }
}

}  // namespace
