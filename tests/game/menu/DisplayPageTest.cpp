// The display options page: its rows and the rows it skips, full screen, borderless and VSync
// applied to the screen information, the graphics manager and the settings values at once, and
// the resolution list read from the monitor's modes with its cursor of ten modes a column.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/framework/FrameworkHooks.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "platform/ui/Window.h"
#include "tests/game/menu/MenuTestSupport.h"

namespace Tavrin {
namespace {

using menutest::MenuFixture;

// Keeps the screen information, the settings, the hooks and the display modes of the platform,
// and gives the tests a 1920 x 1080 screen, a 1280 x 720 window and a graphics manager's VSync
// flag of their own.
class DisplayPageTest : public MenuFixture {
 protected:
  // The settings and the hooks are copied in the initializer list, before the body replaces two of
  // the hooks. What the body changes by hand must be put back by hand in the destructor.
  DisplayPageTest() : savedSettings_(g_settings), savedHooks_(g_frameworkHooks) {
    clsScreenInfo& info = getScreenInfo();
    // The destructor reads this list back by position, clientWidth at 0 up to viewY at 13. A field
    // put in the middle shifts those after it, so both places have to change together.
    saved_ = {info.clientWidth, info.clientHeight, info.bufferWidth, info.bufferHeight, info.savedWidth,
              info.savedHeight, info.fullScreen,   info.borderless,  info.windowX,      info.windowY,
              info.viewWidth,   info.viewHeight,   info.viewX,       info.viewY};
    savedAspect_ = {info.clientAspect, info.clientAspectInv};
    savedModeCount_ = info.modeCount;
    // Moving the array out leaves info.modes empty, so the count has to drop to 0 with it. A count
    // left standing would promise entries that are no longer there.
    savedModes_ = std::move(info.modes);
    info.modeCount = 0;
    info.clientWidth = 1280;
    info.clientHeight = 720;
    info.savedWidth = 1280;
    info.savedHeight = 720;
    info.fullScreen = 0;
    info.borderless = 0;
    platform::setScreenSizeForTesting(1920, 1080);
    // Both hooks capture this and work on the fixture's own flag, so they must not outlive it. The
    // destructor puts the saved hooks back for that reason.
    g_frameworkHooks.graphicsVsync = [this] { return vsync; };
    g_frameworkHooks.graphicsSetVsync = [this](bool on) {
      vsync = on;
      // Counts calls, not changes, so a set to the value the flag already has would show up too.
      ++vsyncSets;
    };
  }
  // The menu goes first, while the test's hooks and screen values are still in place, so its
  // teardown never meets half restored globals.
  ~DisplayPageTest() override {
    menu.reset();
    clsScreenInfo& info = getScreenInfo();
    info.clientWidth = saved_[0];
    info.clientHeight = saved_[1];
    info.bufferWidth = saved_[2];
    info.bufferHeight = saved_[3];
    info.savedWidth = saved_[4];
    info.savedHeight = saved_[5];
    info.fullScreen = static_cast<std::uint8_t>(saved_[6]);
    info.borderless = static_cast<std::uint8_t>(saved_[7]);
    info.windowX = saved_[8];
    info.windowY = saved_[9];
    info.viewWidth = saved_[10];
    info.viewHeight = saved_[11];
    info.viewX = saved_[12];
    info.viewY = saved_[13];
    info.clientAspect = savedAspect_[0];
    info.clientAspectInv = savedAspect_[1];
    // The move also frees the array that a test left in info.modes; the count must follow it to
    // match the array again.
    info.modes = std::move(savedModes_);
    info.modeCount = savedModeCount_;
    // The platform was given the address of modes_, a member that dies right after this body, so
    // the pointer has to be withdrawn here.
    platform::setDisplayModesForTesting(nullptr);
    platform::setScreenSizeForTesting(-1, -1);
    g_settings = savedSettings_;
    g_frameworkHooks = savedHooks_;
  }

  // The monitor lists these modes (in this order) and the screen information has read them.
  void listModes(const std::vector<std::pair<int, int>>& sizes) {
    // The list is a member and not a local because the platform gets its address, which has to
    // stay valid after this helper returns.
    modes_.clear();
    for (const auto& [width, height] : sizes) {
      platform::DisplayMode mode;
      mode.width = width;
      mode.height = height;
      modes_.push_back(mode);
    }
    platform::setDisplayModesForTesting(&modes_);
    // The refresh comes after the platform has its new list; the other way round the screen
    // information would keep the sizes of the list before.
    getScreenInfo().refreshDisplayModes();
  }
  // A menu open on the display page, its cursor on row.
  void openDisplayPage(int row = 0) {
    // Goes the player's way, from the pause rows with Cross, so the page reads its values from the
    // screen information and the hooks as it opens. Tests must therefore set those before calling
    // this. A failed ASSERT in here leaves only the helper, and the test itself runs on.
    makeMenu();
    openToPage();
    menu->pauseRow_ = kPauseRowDisplay;
    press(BUTTON_CROSS);
    frame();
    ASSERT_EQ(menu->state_, MENU_STATE_DISPLAY);
    // The row is written directly, without the skipping that the cursor keys do, so a test can
    // also start on a row that cannot change. The sprites do not follow such a write by
    // themselves, hence the update after it.
    menu->displayRow_ = static_cast<std::int8_t>(row);
    menu->updateDisplayRowSprites();
    sounds.clear();
  }
  // The resolution list opened from the display page.
  void openModeList() {
    openDisplayPage(0);
    press(BUTTON_CROSS);
    frame();
    ASSERT_EQ(menu->subState_, 1);
    sounds.clear();
  }
  // applyWindowMode moves the cursor area with the viewport; the tests keep logical pixels.
  static void keepCursorArea() {
    // Needed after a frame that may have applied a mode and before the next click or hover, whose
    // positions are given in logical pixels.
    g_cursorArea.left = 0;
    g_cursorArea.top = 0;
    g_cursorArea.right = kLogicalScreenWidth;
    g_cursorArea.bottom = kLogicalScreenHeight;
  }
  std::pair<int, int> modeAt(int index) const { return {menu->modes_[index][0], menu->modes_[index][1]}; }

  bool vsync = false;
  int vsyncSets = 0;

 private:
  std::vector<platform::DisplayMode> modes_;
  stcSettings savedSettings_;
  stcFrameworkHooks savedHooks_;
  std::vector<int> saved_;
  std::vector<float> savedAspect_;
  int savedModeCount_ = 0;
  std::unique_ptr<stcDisplaySize[]> savedModes_;
};

// Six modes with two duplicates must give four entries in ascending order. The three cases tell
// the client size from the back buffer size: in a window the client size is looked up, borderless
// the buffer size is.
TEST_F(DisplayPageTest, TheListHoldsTheDistinctModesSortedWithTheCurrentSizeMarked) {
  struct Case {
    const char* name;
    bool borderless;
    int clientWidth, clientHeight;
    int bufferWidth, bufferHeight;
    int current;  // index in the sorted list, -1 none
  };
  // In the second case the buffer's 1280 x 720 is listed but must not be marked, as the window is
  // 1000 x 700. In the third the client's 1920 x 1080 would be index 3, yet the buffer's 1024 x
  // 768 gives 1.
  const Case cases[] = {
      {"windowed at a listed size", false, 1280, 720, 960, 544, 2},
      {"windowed at a size not listed", false, 1000, 700, 1280, 720, -1},
      {"borderless: the back buffer counts", true, 1920, 1080, 1024, 768, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listModes({{1920, 1080}, {1280, 720}, {1920, 1080}, {800, 600}, {1280, 720}, {1024, 768}});
    clsScreenInfo& info = getScreenInfo();
    info.borderless = c.borderless ? 1 : 0;
    info.clientWidth = c.clientWidth;
    info.clientHeight = c.clientHeight;
    info.bufferWidth = c.bufferWidth;
    info.bufferHeight = c.bufferHeight;
    // The sizes are set before this call because the current entry is looked for when the list
    // opens.
    openModeList();
    EXPECT_EQ(menu->guideKind_, 2);
    ASSERT_EQ(menu->modeCount_, 4);
    const std::vector<std::pair<int, int>> sorted = {{800, 600}, {1024, 768}, {1280, 720}, {1920, 1080}};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(modeAt(i), sorted[i]) << i;
    // The entry after the last mode reads as 0 x 0, so nothing spills past the count.
    EXPECT_EQ(modeAt(4), (std::pair<int, int>{0, 0}));
    EXPECT_EQ(menu->modeCurrent_, c.current);
    // Without a current mode the cursor still needs a valid place and starts at 0, while
    // modeCurrent_ stays -1 and the marker is hidden.
    EXPECT_EQ(menu->modeCursor_, c.current < 0 ? 0 : c.current);
    EXPECT_EQ(menu->resolutionMarker_.visible_, c.current >= 0);
    if (c.current >= 0) {
      // One column of four: the column is 1160 / 2 wide.
      EXPECT_EQ(menu->resolutionMarker_.getPosition().x, 580.0f - 249.0f);
      // For index 2 this is 2 * 33 + 150 = 216.
      EXPECT_EQ(menu->resolutionMarker_.getPosition().y, c.current * 33.0f + 150.0f);
    }
    menu.reset();
  }
}

// Up and down wrap inside a column, left and right wrap between the first and last column on the
// same line. A step right to a missing entry takes the last mode: 15 + 10 = 25 does not exist, so
// it lands on 24. In this table the moves that wrap leave the key repeat free and the others lock
// it.
TEST_F(DisplayPageTest, TheListCursorMovesTenModesAColumnWithWrapAndLocks) {
  enum Input { kUp, kDown, kLeft, kRight };
  struct Case {
    int from;
    Input input;
    int to;
    bool locked;
  };
  // 25 modes: columns 0 to 9, 10 to 19 and 20 to 24.
  const Case cases[] = {
      {23, kRight, 3, false}, {4, kLeft, 24, false}, {24, kDown, 20, false}, {5, kRight, 15, true},
      {15, kRight, 24, true}, {15, kLeft, 5, true},  {20, kUp, 24, false},   {11, kUp, 10, true},
      {10, kUp, 19, false},   {8, kDown, 9, true},   {9, kDown, 0, false},
  };
  std::vector<std::pair<int, int>> sizes;
  // The widths 1000 to 1024 are distinct and already ascending, so neither sorting nor removing
  // duplicates changes an index.
  for (int i = 0; i < 25; ++i) sizes.emplace_back(1000 + i, 600);
  listModes(sizes);
  openModeList();
  ASSERT_EQ(menu->modeCount_, 25);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " input " << c.input);
    menu->modeCursor_ = static_cast<std::int8_t>(c.from);
    // One menu serves all the cases, so the lock and the held buttons of the case before have to
    // be cleared, or they would count for this one.
    Dovk::Input::resetPads();
    sounds.clear();
    switch (c.input) {
      case kUp: repeat(BUTTON_UP); break;
      case kDown: repeat(BUTTON_DOWN); break;
      case kLeft: repeat(BUTTON_LEFT); break;
      case kRight: repeat(BUTTON_RIGHT); break;
    }
    frame();
    EXPECT_EQ(menu->modeCursor_, c.to);
    EXPECT_EQ(Dovk::Input::g_pads[0].m_noRepeat, c.locked);
    EXPECT_EQ(soundNames(), (std::vector<std::string>{"se165", "se110"}));
  }
  // Hovering picks the mode under the cursor: mode 13 is in the second column of 290 pixels.
  hoverAt(2 * 290 - 100, 3 * 33 + 135 + 10);
  frame();
  EXPECT_EQ(menu->modeCursor_, 13);
}

TEST_F(DisplayPageTest, ChoosingAModeAppliesItOnceAndStoresTheSettings) {
  listModes({{1280, 720}, {1600, 900}, {1920, 1080}});
  openModeList();
  // The fixture's client size of 1280 x 720 is the first entry.
  ASSERT_EQ(menu->modeCurrent_, 0);
  // The current mode again: nothing at all.
  g_settings.windowWidth = 7;
  press(BUTTON_CROSS);
  frame();
  EXPECT_TRUE(sounds.empty());
  // The 7 is a width that no mode has. Had the choice stored the settings again, it would have
  // become 1280.
  EXPECT_EQ(g_settings.windowWidth, 7);

  menu->modeCursor_ = 2;
  press(BUTTON_CROSS);
  frame();
  keepCursorArea();
  EXPECT_EQ(soundNames(), (std::vector<std::string>{"se111"}));
  EXPECT_EQ(menu->modeCurrent_, 2);
  EXPECT_EQ(menu->resolutionMarker_.getPosition().y, 2 * 33.0f + 150.0f);
  EXPECT_EQ(getScreenInfo().clientWidth.load(), 1920);
  EXPECT_EQ(getScreenInfo().clientHeight.load(), 1080);
  EXPECT_EQ(g_settings.windowWidth, 1920);
  EXPECT_EQ(g_settings.windowHeight, 1080);
  // The size now equals the whole 1920 x 1080 screen, yet choosing a size must not turn the window
  // mode into full screen.
  EXPECT_EQ(g_settings.windowMode, WINDOW_MODE_WINDOWED);

  // A click on the item under the cursor chooses it too.
  sounds.clear();
  const int width = 1160 / 2;
  clickAt(width - 100, 1 * 33 + 135 + 10);
  // The list cursor still stands on item 2, so the pointer has to bring it to item 1 in the very
  // frame whose click chooses. The flag marks the pointer as moved for that frame.
  g_cursorMoved = true;
  frame();
  keepCursorArea();
  EXPECT_EQ(menu->modeCurrent_, 1);
  EXPECT_EQ(g_settings.windowWidth, 1600);

  // Back to the rows.
  press(BUTTON_CIRCLE);
  frame();
  // Circle closes just the list: the sub state returns to 0 and the page itself stays open.
  EXPECT_EQ(menu->subState_, 0);
  EXPECT_EQ(menu->guideKind_, 1);
  EXPECT_EQ(menu->state_, MENU_STATE_DISPLAY);
}

// With no modes there is no entry to move to or apply. The sounds are not cleared between the two
// inputs, so the silence at the end covers both of them.
TEST_F(DisplayPageTest, AnEmptyListHasNothingToChoose) {
  listModes({});
  openModeList();
  EXPECT_EQ(menu->modeCount_, 0);
  repeat(BUTTON_DOWN);
  frame();
  press(BUTTON_CROSS);
  frame();
  EXPECT_EQ(menu->modeCurrent_, -1);
  EXPECT_TRUE(sounds.empty());
  EXPECT_FALSE(menu->resolutionMarker_.visible_);
}

// Cross flips the value of the row, while a click on a cell asks for that cell's value and does
// nothing if it is set already. Full screen and borderless exclude each other: while one is on,
// the other's row refuses input.
TEST_F(DisplayPageTest, TheSettingRowsToggleAndApplyAtOnce) {
  enum Input { kCross, kClickOff, kClickOn };
  struct Case {
    const char* name;
    int mode;  // window mode before
    bool vsyncBefore;
    int row;
    Input input;
    int modeAfter;
    bool vsyncAfter;
    bool acts;
  };
  const Case cases[] = {
      {"full screen on", WINDOW_MODE_WINDOWED, false, 1, kCross, WINDOW_MODE_FULL_SCREEN, false, true},
      {"full screen off by its cell", WINDOW_MODE_FULL_SCREEN, false, 1, kClickOff, WINDOW_MODE_WINDOWED, false, true},
      {"the cell of the value it has", WINDOW_MODE_WINDOWED, false, 1, kClickOff, WINDOW_MODE_WINDOWED, false, false},
      {"no full screen while borderless", WINDOW_MODE_BORDERLESS, false, 1, kCross, WINDOW_MODE_BORDERLESS, false,
       false},
      {"borderless on by its cell", WINDOW_MODE_WINDOWED, false, 2, kClickOn, WINDOW_MODE_BORDERLESS, false, true},
      {"borderless off", WINDOW_MODE_BORDERLESS, false, 2, kCross, WINDOW_MODE_WINDOWED, false, true},
      {"no borderless while full screen", WINDOW_MODE_FULL_SCREEN, false, 2, kCross, WINDOW_MODE_FULL_SCREEN, false,
       false},
      {"VSync on", WINDOW_MODE_WINDOWED, false, 3, kCross, WINDOW_MODE_WINDOWED, true, true},
      {"VSync off by its cell", WINDOW_MODE_FULL_SCREEN, true, 3, kClickOff, WINDOW_MODE_FULL_SCREEN, false, true},
  };
  // Indexed by row. Row 0 has no such cells, so its entry is a filler. The click on an on cell
  // adds 1, which needs each on rectangle to follow its off rectangle directly.
  const int offCells[] = {0, kMenuRectFullScreenOff, kMenuRectBorderlessOff, kMenuRectVsyncOff};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clsScreenInfo& info = getScreenInfo();
    // The screen information, the graphics flag and the settings start out agreeing, so a
    // difference afterwards can come only from the input.
    info.fullScreen = c.mode == WINDOW_MODE_FULL_SCREEN ? 1 : 0;
    info.borderless = c.mode == WINDOW_MODE_BORDERLESS ? 1 : 0;
    vsync = c.vsyncBefore;
    vsyncSets = 0;
    g_settings.windowMode = c.mode;
    g_settings.vsync = c.vsyncBefore;
    // Puts the cursor even on a blocked row, which the keys would skip, to show that Cross there
    // is refused as well.
    openDisplayPage(c.row);
    ASSERT_EQ(menu->vsync_, c.vsyncBefore ? 1 : 0);
    switch (c.input) {
      case kCross: press(BUTTON_CROSS); break;
      case kClickOff: clickRect(offCells[c.row]); break;
      case kClickOn: clickRect(offCells[c.row] + 1); break;
    }
    frame();
    keepCursorArea();
    EXPECT_EQ(menu->fullScreen_, c.modeAfter == WINDOW_MODE_FULL_SCREEN ? 1 : 0);
    EXPECT_EQ(menu->borderless_, c.modeAfter == WINDOW_MODE_BORDERLESS ? 1 : 0);
    EXPECT_EQ(menu->vsync_, c.vsyncAfter ? 1 : 0);
    // The menu's copy, the screen information and the settings must all agree after the one frame;
    // there is no separate apply step on this page.
    EXPECT_EQ(info.fullScreen.load(), c.modeAfter == WINDOW_MODE_FULL_SCREEN ? 1 : 0);
    EXPECT_EQ(info.borderless.load(), c.modeAfter == WINDOW_MODE_BORDERLESS ? 1 : 0);
    EXPECT_EQ(vsync, c.vsyncAfter);
    EXPECT_EQ(vsyncSets, c.vsyncAfter != c.vsyncBefore ? 1 : 0) << "the flag is set only when it changes";
    EXPECT_EQ(g_settings.windowMode, c.modeAfter);
    EXPECT_EQ(g_settings.vsync, c.vsyncAfter);
    EXPECT_EQ(soundNames(), c.acts ? std::vector<std::string>{"se111"} : std::vector<std::string>{});
    // The base depends on whether the row is selected and the value is added to it: full screen
    // switched on in row 1 gives 460 + 1 = 461, and off in an unselected row gives 426.
    EXPECT_EQ(menu->fullScreenValue_.getMotion(), (c.row == 1 ? 460 : 426) + menu->fullScreen_);
    EXPECT_EQ(menu->vsyncValue_.getMotion(), (c.row == 3 ? 466 : 442) + menu->vsync_);
    EXPECT_EQ(menu->resolutionValue_.getMotion(), 422 + 2 * menu->borderless_);
    menu.reset();
  }
}

// Full screen blocks row 2 and borderless blocks row 1. The keys jump over the blocked row, so
// down from 1 gives 3 in full screen, while hovering over it leaves the cursor where it was.
TEST_F(DisplayPageTest, TheRowCursorSkipsTheRowThatCannotChange) {
  enum Input { kUp, kDown, kHover };
  struct Case {
    const char* name;
    int mode;
    int from;
    Input input;
    int hoverRow;
    int to;
  };
  const Case cases[] = {
      {"down over borderless in full screen", WINDOW_MODE_FULL_SCREEN, 1, kDown, 0, 3},
      {"up over borderless in full screen", WINDOW_MODE_FULL_SCREEN, 3, kUp, 0, 1},
      {"down over full screen when borderless", WINDOW_MODE_BORDERLESS, 0, kDown, 0, 2},
      {"up over full screen when borderless", WINDOW_MODE_BORDERLESS, 2, kUp, 0, 0},
      {"up wraps from the top", WINDOW_MODE_WINDOWED, 0, kUp, 0, 3},
      {"down wraps from the bottom", WINDOW_MODE_WINDOWED, 3, kDown, 0, 0},
      {"hovering borderless in full screen", WINDOW_MODE_FULL_SCREEN, 0, kHover, 2, 0},
      {"hovering full screen when borderless", WINDOW_MODE_BORDERLESS, 3, kHover, 1, 3},
      {"hovering VSync", WINDOW_MODE_WINDOWED, 0, kHover, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    getScreenInfo().fullScreen = c.mode == WINDOW_MODE_FULL_SCREEN ? 1 : 0;
    getScreenInfo().borderless = c.mode == WINDOW_MODE_BORDERLESS ? 1 : 0;
    openDisplayPage(c.from);
    switch (c.input) {
      case kUp: repeat(BUTTON_UP); break;
      case kDown: repeat(BUTTON_DOWN); break;
      // Counts on the row rectangles being numbered in row order from row 0.
      case kHover: hoverRect(kMenuRectDisplayRow0 + c.hoverRow); break;
    }
    frame();
    EXPECT_EQ(menu->displayRow_, c.to);
    // A move plays two sounds; a refused hover has to be silent.
    EXPECT_EQ(soundNames().size(), c.to != c.from ? 2u : 0u);
    menu.reset();
    Dovk::Input::resetPads();
  }
}

// Circle goes back one level and keeps the pause cursor on the row it came from. Start closes the
// whole menu, even from inside the open resolution list, without stopping at the rows.
TEST_F(DisplayPageTest, CircleGoesBackToTheDisplayRowAndStartClosesTheMenu) {
  openDisplayPage(2);
  press(BUTTON_CIRCLE);
  frame();
  EXPECT_EQ(menu->state_, MENU_STATE_PAUSE);
  EXPECT_EQ(menu->pauseRow_, kPauseRowDisplay);
  EXPECT_EQ(menu->frame_.getMotion(), 500);
  EXPECT_EQ(soundNames(), (std::vector<std::string>{"se112"}));
  menu.reset();

  openModeList();
  press(BUTTON_START);
  frame();
  EXPECT_EQ(menu->state_, MENU_STATE_CLOSING);
  EXPECT_EQ(soundNames(), (std::vector<std::string>{"se112"}));
}

}  // namespace
}  // namespace Tavrin
