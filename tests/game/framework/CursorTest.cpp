/*
 * Drives the cursor module with a faked mouse and controller and checks the position, the button
 * and wheel bits and the shown or hidden state it keeps in globals. A test puts a state into the
 * fake, runs frame() and reads the globals or the getters. The tests of hiding also need a real
 * window, because showing and hiding travel as posted messages to that window's thread; they wait
 * on a probe message before they look at the result. The globals outlive a test, so the fixture
 * puts them back on both sides of it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "game/framework/Cursor.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/ScreenInfo.h"
#include "platform/ui/Window.h"
#include "source/Core/Core.h"
#include "source/Core/system/WinTargetSystem.h"
#include "tests/source/Input/InputTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace Tavrin;

namespace {

using Dovk::Core::System::CWinTargetSystem;
using Dovk::Core::System::kMsgHideCursor;
using Dovk::Core::System::kMsgShowCursor;

// The Input module on the fake, the screen active and windowed with a 1280 x 800 client area (a
// 1280 x 720 picture between bars of 40 pixels), and the cursor module started with the cursor at
// the picture's top-left corner.
struct CursorFixture : inputtest::InputFixture {
  // The viewport is set before the module starts, and the cursor is already at 0, 40, the first
  // pixel of the picture below the upper bar, when cursorInit runs.
  void SetUp() override {
    resetCursorGlobals();
    setClient(1280, 800);
    startWithoutHotPlug();
    fake.setCursorPos(0, 40);
    cursorInit();
  }
  // The clean-up sits in the destructor because that also runs for a derived fixture whose
  // TearDown does not call this one. A client area of 1280 x 720 leaves no bars for whatever test
  // follows.
  ~CursorFixture() override {
    resetCursorGlobals();
    getScreenInfo().clientWidth = 1280;
    getScreenInfo().clientHeight = 720;
    getScreenInfo().updateViewport();
  }
  static void resetCursorGlobals() {
    clsScreenInfo& info = getScreenInfo();
    info.active = 1;
    info.fullScreen = 0;
    info.borderless = 0;
    g_cursorEnabled = false;
    g_mouseInputEnabled = true;
    g_cursorShown = true;
    g_cursorRelX = 0;
    g_cursorRelY = 0;
    g_mouseBits = 0;
    g_mousePreviousBits = 0;
    g_cursorMoved = false;
    g_wheelReference = 0;
    g_cursorIdleFrames = 0;
  }
  static void setClient(int width, int height) {
    clsScreenInfo& info = getScreenInfo();
    info.clientWidth = width;
    info.clientHeight = height;
    info.updateViewport();
  }
  // One frame: the engine's input step, then the cursor's.
  void frame() {
    // The input step has to come first: it takes the fake's state, so a change made before frame()
    // shows in the cursor globals after that same frame.
    Dovk::Input::update();
    cursorUpdate();
  }
};

TEST_F(CursorFixture, ClientPixelsMapThroughTheViewportIntoTheLogicalScreen) {
  struct Case {
    int clientWidth, clientHeight;
    int cursorX, cursorY;
    int x, y;
  };
  // The picture's width maps to 960 and its height to 544, with the fraction cut off. For 2560 x
  // 1080 the picture is 1920 wide, so x = 1280 gives (1280 - 320) / 1920 x 960 = 480 and y = 540
  // gives 540 / 1080 x 544 = 272. The far corner counts as inside, so 960 and 544 themselves can
  // be returned.
  const Case cases[] = {
      {1280, 800, 640, 440, 480, 302},     // 400 / 720 x 544 = 302.2
      {1280, 800, 1280, 760, 960, 544},    // bottom-right corner
      {1280, 800, 1, 41, 0, 0},            // 0.75 truncated
      {1920, 1080, 1919, 1079, 959, 543},  // 959.5 and 543.5 truncated
      {2560, 1080, 1280, 540, 480, 272},   // bars left and right of 320 pixels
      {2560, 1080, 320, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.clientWidth) + "x" + std::to_string(c.clientHeight) + " at " +
                 std::to_string(c.cursorX) + "," + std::to_string(c.cursorY));
    setClient(c.clientWidth, c.clientHeight);
    fake.setCursorPos(c.cursorX, c.cursorY);
    frame();
    EXPECT_TRUE(g_cursorMoved);
    // The stored position is in client pixels from the picture's corner, not in logical units: for
    // the first case it is 640, 400, and only the getters scale it.
    EXPECT_EQ(g_cursorRelX, c.cursorX - g_cursorArea.left);
    EXPECT_EQ(g_cursorRelY, c.cursorY - g_cursorArea.top);
    EXPECT_EQ(cursorGetX(), c.x);
    EXPECT_EQ(cursorGetY(), c.y);
    // A second frame with the cursor at rest must drop the moved flag, which therefore lasts a
    // single frame.
    frame();
    EXPECT_FALSE(g_cursorMoved);
  }
}

TEST_F(CursorFixture, CursorOverTheBarsNeitherMovesNorClicks) {
  fake.setCursorPos(640, 440);
  frame();
  ASSERT_EQ(cursorGetX(), 480);
  fake.setMouseButton(0, true);
  fake.setMouseButton(1, true);
  struct Point {
    int x, y;
  };
  // The picture covers y 40 to 760 and x 0 to 1280, ends included, so the first four points each
  // lie one pixel outside one edge. The last position inside, 480, 302, has to survive all of
  // them, and the two held buttons must give no bits.
  const Point outside[] = {{640, 39}, {640, 761}, {-1, 400}, {1281, 400}, {640, 0}};
  for (const Point& p : outside) {
    fake.setCursorPos(p.x, p.y);
    frame();
    EXPECT_FALSE(g_cursorMoved) << p.x << "," << p.y;
    EXPECT_EQ(g_mouseBits, 0u) << p.x << "," << p.y;
    EXPECT_EQ(cursorGetX(), 480);
    EXPECT_EQ(cursorGetY(), 302);
  }
}

TEST_F(CursorFixture, MouseBitsFollowTheButtonsAndTheWheel) {
  fake.setCursorPos(640, 440);
  frame();
  struct Step {
    const char* name;
    int button;  // -1 none
    bool down;
    std::int32_t wheel;
    std::uint32_t bits;
  };
  // The steps build on each other: a button stays down in the fake until a later step lifts it, so
  // they cannot be reordered. A press gives the down and held bits together, then held alone, and
  // for the left and right buttons a released bit for one frame. The still wheel step lets the
  // wheel come to rest before it turns the other way.
  const Step steps[] = {
      {"left down", 0, true, 0, kMouseLeftDown | kMouseLeftHeld},
      {"left held", -1, false, 0, kMouseLeftHeld},
      {"left up", 0, false, 0, kMouseLeftReleased},
      {"nothing", -1, false, 0, 0},
      {"right down", 1, true, 0, kMouseRightDown | kMouseRightHeld},
      {"right held", -1, false, 0, kMouseRightHeld},
      {"right up", 1, false, 0, kMouseRightReleased},
      {"middle down", 2, true, 0, kMouseMiddleDown | kMouseMiddleHeld},
      {"middle held", -1, false, 0, kMouseMiddleHeld},
      {"middle up", 2, false, 0, 0},  // the middle button has no released bit
      {"wheel away", -1, false, 120, kMouseWheelAbove},
      {"wheel turning on", -1, false, 120, 0},  // only the start of a turn counts
      {"wheel still", -1, false, 0, 0},
      {"wheel toward", -1, false, -120, kMouseWheelBelow},
  };
  for (const Step& s : steps) {
    if (s.button >= 0) fake.setMouseButton(s.button, s.down);
    // The wheel is moved with no x or y travel, which is why the moved flag must stay false in
    // every step.
    if (s.wheel != 0) fake.moveMouse(0, 0, s.wheel);
    frame();
    EXPECT_EQ(g_mouseBits, s.bits) << s.name;
    EXPECT_FALSE(g_cursorMoved) << s.name;
  }
}

TEST_F(CursorFixture, NoPositionUnlessTheCursorCanBeRead) {
  fake.setCursorPos(640, 440);
  frame();
  ASSERT_EQ(cursorGetX(), 480);
  struct Case {
    const char* name;
    bool cursorEnabled, mouseEnabled;
    std::uint8_t active;
    int areaRight;
    int x, y;
  };
  // With the right edge at 0 the picture has no width to divide by, so x becomes -1 while y is
  // still worked out as 302: that check is made for the axis alone. The other refusals blank both
  // axes.
  const Case cases[] = {
      {"readable", true, true, 1, 1280, 480, 302},           {"cursor not started", false, true, 1, 1280, -1, -1},
      {"mouse input off", true, false, 1, 1280, -1, -1},     {"screen inactive", true, true, 0, 1280, -1, -1},
      {"viewport without width", true, true, 1, 0, -1, 302},
  };
  // No frame runs in this loop, so the stored position stays as it was and the getters themselves
  // must react to the changed globals.
  for (const Case& c : cases) {
    g_cursorEnabled = c.cursorEnabled;
    g_mouseInputEnabled = c.mouseEnabled;
    getScreenInfo().active = c.active;
    g_cursorArea.right = c.areaRight;
    EXPECT_EQ(cursorGetX(), c.x) << c.name;
    EXPECT_EQ(cursorGetY(), c.y) << c.name;
  }
}

TEST_F(CursorFixture, InactiveScreenClearsTheBitsAndStopsTheStep) {
  fake.setCursorPos(640, 440);
  fake.setMouseButton(0, true);
  frame();
  ASSERT_EQ(g_mouseBits, kMouseLeftDown | kMouseLeftHeld);
  getScreenInfo().active = 0;
  fake.setCursorPos(100, 100);
  // 300 frames are more than the 182 after which an idle cursor can hide, so an idle count that
  // ran on while the screen is inactive would show below.
  for (int f = 0; f < 300; ++f) frame();
  EXPECT_EQ(g_mouseBits, 0u);
  EXPECT_EQ(g_cursorRelX, 640);
  EXPECT_EQ(g_cursorIdleFrames, 0);
  EXPECT_TRUE(g_cursorShown);
  // Without cursorInit nothing runs at all, not even the clearing.
  getScreenInfo().active = 1;
  g_cursorEnabled = false;
  g_mouseBits = kMouseRightHeld;
  frame();
  EXPECT_EQ(g_mouseBits, kMouseRightHeld);
}

TEST_F(CursorFixture, RectangleTestIncludesTheEdges) {
  fake.setCursorPos(640, 440);  // 480, 302 on the logical screen
  frame();
  struct Case {
    std::int32_t rect[4];
    bool inside;
  };
  // The four numbers are left, top, right and bottom. The first case is a rectangle of a single
  // point, which still contains the cursor; 479 as right edge or 481 as left edge misses it by
  // one.
  const Case cases[] = {
      {{480, 302, 480, 302}, true}, {{0, 0, 960, 544}, true},     {{0, 0, 479, 544}, false},
      {{481, 0, 960, 544}, false},  {{0, 0, 960, 301}, false},    {{0, 303, 960, 544}, false},
      {{0, 0, 480, 302}, true},     {{480, 302, 960, 544}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cursorInRect(c.rect), c.inside) << c.rect[0] << "," << c.rect[1] << "," << c.rect[2] << "," << c.rect[3];
  }
  EXPECT_FALSE(cursorInRect(nullptr));
}

// The cursor module beside a real game window, whose message loop acts on the posted show and
// hide messages.
std::mutex g_seenMutex;
// Filled on the window's thread and emptied on the test's, so g_seenMutex has to be held while the
// window exists.
std::vector<std::uint32_t> g_seen;
std::atomic<int> g_probes{0};
constexpr std::uint32_t kMsgProbe = platform::kMsgApp + 0x100;

// Notes the message first and then passes it on, since the default procedure is what changes the
// platform's cursor counter.
std::intptr_t recordingProc(platform::WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
  if (message == kMsgShowCursor || message == kMsgHideCursor) {
    std::lock_guard lock(g_seenMutex);
    g_seen.push_back(message);
  }
  if (message == kMsgProbe) g_probes.fetch_add(1);
  return Dovk::Core::System::defaultWindowProc(window, message, wParam, lParam);
}

struct CursorWindowFixture : CursorFixture {
  void SetUp() override {
    g_engineQuitFlag = false;
    g_probes = 0;
    g_seen.clear();
    CWinTargetSystem::create(nullptr);
    // Set before the window is created so that its messages go through recordingProc from the
    // start.
    CWinTargetSystem::s_singleton->m_windowProc = recordingProc;
    ASSERT_TRUE(CWinTargetSystem::s_singleton->createWindow(320, 200, 0, "cursor", 0));
    ASSERT_EQ(platform::cursorCounter(), 0);
    // Plugged in before the input module starts, because the fixture starts it without hot
    // plugging.
    controller = fake.plugController("USB Joystick");
    CursorFixture::SetUp();
  }
  void TearDown() override {
    CWinTargetSystem::release();
    g_engineQuitFlag = false;  // the closed window asked the engine to quit
  }

  // Waits until the window thread has handled everything posted so far; returns the cursor
  // messages it saw since the last call.
  std::vector<std::uint32_t> handled() {
    // Messages are handled in the order they were posted, so once the probe is counted, everything
    // posted earlier has been handled too, and the cursor counter is up to date.
    const int wanted = g_probes.load() + 1;
    platform::postMessage(CWinTargetSystem::s_singleton->m_window, kMsgProbe, 0, 0);
    EXPECT_TRUE(testsupport::waitUntil([wanted] { return g_probes.load() >= wanted; }));
    std::lock_guard lock(g_seenMutex);
    std::vector<std::uint32_t> seen;
    seen.swap(g_seen);
    return seen;
  }
  // Idle frames until the cursor hides; the number of frames it took (0 when it did not within
  // limit).
  int idleUntilHidden(int limit) {
    // Counted from 1, which leaves 0 free to mean that the cursor did not hide.
    for (int f = 1; f <= limit; ++f) {
      frame();
      if (!g_cursorShown) return f;
    }
    return 0;
  }

  int controller = 0;
};

TEST_F(CursorWindowFixture, IdleCursorHidesAfter182FramesInFullScreenAndBorderlessOnly) {
  struct Case {
    const char* name;
    std::uint8_t fullScreen, borderless;
    int hiddenAfter;
  };
  const Case cases[] = {{"full screen", 1, 0, 182}, {"borderless", 0, 1, 182}, {"windowed", 0, 0, 0}};
  const std::vector<std::uint32_t> none;
  const std::vector<std::uint32_t> hide = {kMsgHideCursor};
  const std::vector<std::uint32_t> show = {kMsgShowCursor};
  int x = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    getScreenInfo().fullScreen = c.fullScreen;
    getScreenInfo().borderless = c.borderless;
    // Each case uses a new x (110, 120, 130), since going to the same place again would not be a
    // movement.
    fake.setCursorPos(x += 10, 400);
    frame();  // a movement starts the idle count afresh
    EXPECT_EQ(idleUntilHidden(600), c.hiddenAfter);
    EXPECT_EQ(handled(), c.hiddenAfter != 0 ? hide : none);
    EXPECT_EQ(platform::cursorCounter(), c.hiddenAfter != 0 ? -1 : 0);
    // The windowed cursor did not hide, so there is nothing to bring back.
    if (c.hiddenAfter == 0) continue;
    // Hidden, it stays so without posting again.
    for (int f = 0; f < 400; ++f) frame();
    EXPECT_EQ(handled(), none);
    // A click without movement shows it again.
    fake.setMouseButton(0, true);
    frame();
    // The module sees this release only in the next case's first frame, which starts the idle
    // count again anyway by its movement.
    fake.setMouseButton(0, false);
    EXPECT_TRUE(g_cursorShown);
    EXPECT_EQ(handled(), show);
    EXPECT_EQ(platform::cursorCounter(), 0);
  }
}

TEST_F(CursorWindowFixture, CursorOverTheBarsCountsAsIdleAndMovementShowsIt) {
  getScreenInfo().fullScreen = 1;
  // y = 10 lies in the upper bar, so going there is no movement and the very first frame already
  // counts as idle: 182 frames in all.
  fake.setCursorPos(640, 10);
  fake.setMouseButton(0, true);  // a held button over the bars does not keep it shown
  EXPECT_EQ(idleUntilHidden(600), 182);
  fake.setMouseButton(0, false);
  EXPECT_EQ(handled(), std::vector<std::uint32_t>{kMsgHideCursor});
  EXPECT_EQ(platform::cursorCounter(), -1);
  fake.setCursorPos(640, 400);
  frame();
  EXPECT_TRUE(g_cursorMoved);
  EXPECT_EQ(handled(), std::vector<std::uint32_t>{kMsgShowCursor});
  EXPECT_EQ(platform::cursorCounter(), 0);
}

TEST_F(CursorWindowFixture, ControllerButtonHidesTheShownCursor) {
  getScreenInfo().borderless = 1;
  g_keyBindings.controller[BUTTON_CROSS].code = 0x1;
  platform::input::JoystickState state;
  // The high bit of the byte marks the button as pressed, and buttons[0] answers to bit 0 of the
  // binding's code, the 0x1 set above.
  state.buttons[0] = 0x80;
  fake.setControllerState(controller, state);
  // Only the input step runs here. Without cursorUpdate the hiding cannot come from the idle
  // count.
  Dovk::Input::update();
  EXPECT_TRUE(inputIsButtonDown(BUTTON_CROSS, 0));
  EXPECT_FALSE(g_cursorShown);
  EXPECT_EQ(handled(), std::vector<std::uint32_t>{kMsgHideCursor});
  EXPECT_EQ(platform::cursorCounter(), -1);
  // Read again while hidden: nothing more is posted.
  EXPECT_TRUE(inputIsButtonDown(BUTTON_CROSS, 0));
  EXPECT_EQ(handled(), std::vector<std::uint32_t>{});
}

}  // namespace
