// The menu's input: the hit rectangles of both languages and the language switch of the sprites,
// directions with the pad's repeat timing, the yes/no choices with keys and hovering, the cancel
// test and the areas that count as off the controls.
#include <gtest/gtest.h>

#include <array>
#include <set>

#include "tests/game/menu/MenuTestSupport.h"

namespace Tavrin {
namespace {

using menutest::MenuFixture;
using menutest::MenuInputState;

// Adds a language switch to the shared menu fixture. In these tests language 1 is Japanese and
// language 0 is English.
class PauseMenuInputTest : public MenuFixture {
 protected:
  // applyLanguage() takes no argument, so the global has to be written before the call. A menu
  // must already exist, which is why the tests call makeMenu() first.
  void setLanguage(int language) {
    g_languageId = static_cast<std::int16_t>(language);
    menu->applyLanguage();
  }
};

// Puts the four edges into an array, which has an equality operator, so that one EXPECT_EQ
// compares a whole rectangle and prints all its numbers on a mismatch.
std::array<int, 4> edges(const stcMenuRect& r) { return {r.left, r.top, r.right, r.bottom}; }

// applyLanguage() has to leave the right set in hitRects_. Rows with two equal columns are
// rectangles that both languages share; they are listed so that a switch which moves them is
// noticed too.
TEST_F(PauseMenuInputTest, HitRectanglesFollowTheLanguage) {
  struct Case {
    int index;
    stcMenuRect english;
    stcMenuRect japanese;
  };
  const Case cases[] = {
      {0, {57, 29, 113, 69}, {57, 29, 113, 69}},        {2, {615, 489, 790, 545}, {737, 489, 847, 545}},
      {3, {790, 489, 935, 545}, {855, 489, 935, 545}},  {4, {114, 15, 306, 79}, {114, 15, 346, 79}},
      {6, {574, 15, 836, 79}, {579, 15, 851, 79}},      {7, {371, 308, 429, 344}, {352, 308, 448, 344}},
      {8, {538, 308, 582, 344}, {512, 308, 608, 344}},  {11, {160, 95, 810, 145}, {235, 95, 810, 145}},
      {16, {355, 380, 615, 420}, {355, 380, 615, 420}}, {18, {441, 95, 485, 145}, {441, 95, 485, 145}},
      {23, {661, 95, 705, 145}, {661, 95, 705, 145}},   {24, {441, 148, 485, 198}, {441, 148, 485, 198}},
      {29, {661, 148, 705, 198}, {661, 148, 705, 198}}, {31, {633, 212, 813, 264}, {633, 212, 813, 264}},
      {38, {500, 317, 705, 367}, {500, 317, 630, 367}}, {39, {710, 317, 875, 367}, {630, 317, 750, 367}},
      {42, {470, 490, 790, 538}, {660, 490, 830, 538}}, {46, {640, 456, 940, 504}, {820, 456, 940, 504}},
      {51, {614, 489, 786, 545}, {730, 489, 840, 545}}, {57, {571, 308, 709, 336}, {568, 308, 712, 336}},
      {58, {440, 235, 520, 305}, {440, 235, 520, 305}},
  };
  makeMenu();
  // Japanese comes first so that the English pass runs on rectangles that have just held the
  // Japanese values. An edge that the switch does not write back shows up there.
  for (int language : {1, 0}) {
    setLanguage(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "language " << language << " rectangle " << c.index);
      EXPECT_EQ(edges(menu->hitRects_[c.index]), edges(language == 1 ? c.japanese : c.english));
    }
  }
}

// Each edge moves towards the centre (480, 272) by the zoom and drops its fraction. Rectangle 58
// at zoom 0.5: left 480 - 40 * 0.5 = 460, top 272 - 37 * 0.5 = 253.5, stored as 253, right 500,
// bottom 272 + 33 * 0.5 = 288.5, stored as 288.
TEST_F(PauseMenuInputTest, RoomAndItemRectanglesScaleAboutTheScreenCentreWithTheZoom) {
  struct Case {
    int index;
    float zoom;
    stcMenuRect scaled;
    int clickX, clickY;  // a click there hits only the scaled rectangle
    bool hits;
  };
  // The point (445, 240) lies in rectangle 58 at full size but outside it at half size, so the
  // same click has to hit in the first row and miss in the second. The last row clicks one unit
  // inside the right and bottom edges.
  const Case cases[] = {
      {58, 1.0f, {440, 235, 520, 305}, 445, 240, true},  {58, 0.5f, {460, 253, 500, 288}, 445, 240, false},
      {58, 0.5f, {460, 253, 500, 288}, 462, 255, true},  {48, 0.5f, {400, 206, 560, 336}, 330, 150, false},
      {47, 0.75f, {446, 244, 513, 296}, 512, 295, true},
  };
  makeMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.index << " at zoom " << c.zoom);
    EXPECT_EQ(edges(menu->zoomedRect(c.index, c.zoom)), edges(c.scaled));
    clickAt(c.clickX, c.clickY);
    EXPECT_EQ(menu->isZoomedRectClicked(c.index, c.zoom), c.hits);
    // Clearing the bits leaves the cursor where it is, so the second test has the right position
    // and fails for want of a click alone.
    g_mouseBits = 0;
    EXPECT_FALSE(menu->isZoomedRectClicked(c.index, c.zoom)) << "a click is the left button's release";
  }
}

// The language changes while the cursor rests and no menu frame runs in between, so the hit test
// has to read the current rectangles. At x 600 the answer "no" is hit in Japanese, where it spans
// 512 to 608, but not in English, where it spans 538 to 582.
TEST_F(PauseMenuInputTest, TheMouseFollowsTheNewLayoutAtOnce) {
  struct Case {
    int x, y;
    int index;
    bool english, japanese;
  };
  const Case cases[] = {
      {320, 50, kMenuRectTabPause, false, true},  // past the English label's right edge
      {306, 79, kMenuRectTabPause, true, true},   // edges are inside
      {600, 320, kMenuRectNo, false, true},      {560, 320, kMenuRectNo, true, true},
      {800, 500, kMenuRectBack, true, false},    {-1, -1, kMenuRectArrowLeft, false, false},  // no mouse
  };
  makeMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " in " << c.index);
    MenuInputState::pointAt(c.x, c.y);
    // A negative position stands for a missing mouse here, so the cursor is switched off as well
    // and the hit test has to fail in both languages.
    if (c.x < 0) g_cursorEnabled = false;
    setLanguage(0);
    EXPECT_EQ(menu->isCursorInRect(c.index), c.english);
    setLanguage(1);
    EXPECT_EQ(menu->isCursorInRect(c.index), c.japanese);
    // Switched back on so that the disabled cursor does not carry over into another row.
    g_cursorEnabled = true;
  }
}

TEST_F(PauseMenuInputTest, TheLanguageSwitchChangesEveryLanguageDependentMotion) {
  makeMenu();
  // The motion of the tab bar depends on the tab as well as on the language. The expected pair 100
  // and 102 belongs to the map tab, so the tab has to be chosen before the first switch.
  menu->tab_ = kMenuTabMap;
  struct Case {
    const char* name;
    // A reference to the sprite inside the menu, so that each check reads its present motion. The
    // references dangle once the menu is destroyed further down, so the table must not be used
    // after that.
    const clsAnime& anime;
    int english;
    int japanese;
  };
  const Case cases[] = {
      {"tab label pause", menu->tabLabelPause_, 111, 113},
      {"tab label map", menu->tabLabelMap_, 101, 103},
      {"tab label collection", menu->tabLabelCollection_, 121, 123},
      {"tab bar of the map", menu->tabBar_, 100, 102},
      {"pause title", menu->pauseTitle_, 302, 303},
      {"language value", menu->languageValue_, 345, 346},
      {"BGM row", menu->pauseRows_[0].anime, 310, 311},
      {"delete save data row", menu->pauseRows_[6].anime, 330, 331},
      {"display title", menu->displayTitle_, 400, 401},
      {"VSync row", menu->displayRows_[3].anime, 440, 441},
      {"resolution value", menu->resolutionValue_, 422, 423},
      {"borderless label", menu->borderlessLabel_, 432, 433},
      {"borderless value", menu->borderlessValue_, 436, 437},
      {"resolution list", menu->resolutionListFrame_, 450, 451},
      {"key title", menu->keyTitle_, 1000, 1001},
      {"last key row", menu->keyRows_[11].anime, 1210, 1211},
      {"pad page label", menu->keyPageLabel_, 1015, 1016},
  };
  // The repeated 1 covers both directions of the switch: Japanese to English and English back to
  // Japanese.
  for (int language : {1, 0, 1}) {
    setLanguage(language);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << " in language " << language);
      EXPECT_EQ(c.anime.getMotion(), language == 1 ? c.japanese : c.english);
    }
  }
  // The page label also depends on the device page. In English it showed motion 1015 on the page
  // the menu started with and has to show 1010 on page 1, so applyLanguage() must look at both
  // values.
  menu->keyDevicePage_ = 1;
  setLanguage(0);
  EXPECT_EQ(menu->keyPageLabel_.getMotion(), 1010);
  // A changed motion restarts its sprite; the same language keeps the frame.
  menu->pauseTitle_.setFrameValue(10.0f);
  // English is already set, so this second call finds the motion unchanged and must leave the
  // title at frame 10. The Japanese switch after it changes the motion and puts the sprite back to
  // frame 0.
  setLanguage(0);
  EXPECT_EQ(menu->pauseTitle_.getFrame(), 10.0f);
  setLanguage(1);
  EXPECT_EQ(menu->pauseTitle_.getFrame(), 0.0f);

  // A menu built while the game is in Japanese starts with the Japanese set.
  menu.reset();
  // The global still holds 1 from the last switch and setLanguage() is not called again, so the
  // motions and rectangles checked here come from the building and loading of the menu itself.
  makeMenu();
  EXPECT_EQ(menu->tabLabelMap_.getMotion(), 103);
  EXPECT_EQ(menu->pauseRows_[4].anime.getMotion(), 361);
  EXPECT_EQ(menu->hitRects_[kMenuRectBack].left, 855);
}

// Drives the real repeat timing of the pad instead of writing its repeat word, so one call of
// update() stands for one frame and readCursorKeys() is read once after each.
TEST_F(PauseMenuInputTest, AHeldDirectionFiresOnItsFirstFrameThenAfter22FramesEvery6) {
  // Pad 0 as the engine's input step updates it from a controller holding one bit.
  struct Case {
    const char* name;
    std::uint32_t padBits;
    // A pointer to the member for the expected direction, so that one loop can check all four
    // ways.
    bool stcMenuDirections::*way;
  };
  const Case cases[] = {
      {"down button", kDefaultControllerMasks[BUTTON_DOWN], &stcMenuDirections::down},
      {"left stick up", kDefaultControllerMasks[BUTTON_LS_UP], &stcMenuDirections::up},
      {"left button", kDefaultControllerMasks[BUTTON_LEFT], &stcMenuDirections::left},
      {"left stick right", kDefaultControllerMasks[BUTTON_LS_RIGHT], &stcMenuDirections::right},
  };
  // The first hit is on frame 1, the second 22 frames later on frame 23, and then one follows
  // every 6 frames: 29, 35 and so on up to 59. The next would be 65, past the 60 frames of the
  // loop.
  const std::set<int> expected = {1, 23, 29, 35, 41, 47, 53, 59};
  makeMenu();
  Dovk::Input::CPadMgr manager;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dovk::Input::SPadRaw raw;
    Dovk::Input::g_pads[0].update(raw, manager);  // at rest
    raw.buttons = c.padBits;
    std::set<int> fired;
    for (int f = 1; f <= 60; ++f) {
      Dovk::Input::g_pads[0].update(raw, manager);
      const stcMenuDirections d = menu->readCursorKeys();
      if (d.*(c.way)) fired.insert(f);
      EXPECT_EQ(static_cast<int>(d.up) + d.down + d.left + d.right, d.*(c.way) ? 1 : 0) << "one way only";
    }
    EXPECT_EQ(fired, expected);
    // A lock at the end of a range stops the repeat until the button is let go.
    inputLockUntilRelease();
    // The button stays held for frames 61 to 90. Without the lock the repeat would go on at 65,
    // 71, 77, 83 and 89, so 30 frames are enough to show that it has stopped.
    int firedLocked = 0;
    for (int f = 0; f < 30; ++f) {
      Dovk::Input::g_pads[0].update(raw, manager);
      if (menu->readCursorKeys().*(c.way)) ++firedLocked;
    }
    EXPECT_EQ(firedLocked, 0);
    // One update with no button down ends the lock and leaves the pad at rest for the next row.
    raw.buttons = 0;
    Dovk::Input::g_pads[0].update(raw, manager);
  }
}

// Directions are refused when input is disabled or belongs to another player, but a missing tick
// of channel A does not hold them back.
TEST_F(PauseMenuInputTest, DirectionsNeedInputForPlayerZeroButNoTickAndTakeTheKeyboardToo) {
  struct Case {
    const char* name;
    bool inputEnabled;
    int player;
    bool tick;
    bool keyboard;  // else the pad
    bool seen;
  };
  const Case cases[] = {
      {"pad", true, 0, true, false, true},
      {"keyboard", true, 0, true, true, true},
      {"between two ticks of channel A", true, 0, false, false, true},
      {"input disabled", false, 0, true, true, false},
      {"another player", true, 1, true, false, false},
  };
  makeMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_inputEnabled = c.inputEnabled ? 1 : 0;
    g_activePlayer = c.player;
    g_timeChannels[TIME_CHANNEL_A].tick = c.tick;
    if (c.keyboard) {
      Dovk::Input::g_keyboard.m_repeat[kDefaultKeyboardCodes[BUTTON_RIGHT]] = 0x80;
    } else {
      Dovk::Input::g_pads[0].m_repeat = kDefaultControllerMasks[BUTTON_RIGHT];
    }
    EXPECT_EQ(menu->readCursorKeys().right, c.seen);
    EXPECT_FALSE(menu->readCursorKeys().left);
    // Without this the key or pad bit of one row would still be set in the next and could hide a
    // source that is not read.
    MenuInputState::clearInput();
  }
  // These are globals that outlive the test, so the values it changed are put back.
  g_inputEnabled = 1;
  g_activePlayer = 0;
  g_timeChannels[TIME_CHANNEL_A].tick = true;
}

// Choice 0 is yes and 1 is no. Either key toggles, but the repeat is locked just when left arrives
// on yes or right arrives on no, so a held key stops at that end instead of flipping on. Hovering
// counts only in a frame in which the cursor moved.
TEST_F(PauseMenuInputTest, TheYesNoChoiceTogglesWithKeysAndFollowsTheHoveringCursor) {
  struct Case {
    const char* name;
    int choice;
    bool left, right;
    bool moved;
    int hover;  // rectangle under the cursor, -1 none
    int result;
    bool locks;
  };
  // In the last row the key first moves the choice to yes and sets the lock, then the hover puts
  // it back to no. The choice ends where it began, so no sound is expected, yet the lock remains.
  const Case cases[] = {
      {"left onto yes locks", 1, true, false, false, -1, 0, true},
      {"left back to no", 0, true, false, false, -1, 1, false},
      {"right onto no locks", 0, false, true, false, -1, 1, true},
      {"right back to yes", 1, false, true, false, -1, 0, false},
      {"hovering yes", 1, false, false, true, kMenuRectYes, 0, false},
      {"hovering no", 0, false, false, true, kMenuRectNo, 1, false},
      {"resting over yes", 1, false, false, false, kMenuRectYes, 1, false},
      {"the hover wins over the key", 1, true, false, true, kMenuRectNo, 1, true},
  };
  makeMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dovk::Input::g_pads[0].m_noRepeat = false;
    sounds.clear();
    menu->choice_ = static_cast<std::int8_t>(c.choice);
    if (c.hover >= 0) {
      // clickRect() serves to put the cursor into the rectangle. Clearing the bits afterwards
      // takes the click away and leaves plain hovering.
      clickRect(c.hover);
      g_mouseBits = 0;
    } else {
      MenuInputState::pointAt(-100, -100);
    }
    g_cursorMoved = c.moved;
    menu->updateDialogChoice(c.left, c.right);
    EXPECT_EQ(menu->choice_, c.result);
    EXPECT_EQ(Dovk::Input::g_pads[0].m_noRepeat, c.locks);
    // A change of the choice makes two sounds. The comparison is between the choice before and
    // after the whole call, not between its single steps.
    EXPECT_EQ(sounds.size(), c.result != c.choice ? 2u : 0u);
  }
}

// This variant differs from updateDialogChoice(): each toggle locks the repeat, whichever key or
// hover caused it, and left and right held together count as one toggle and do not cancel out.
TEST_F(PauseMenuInputTest, TheKeyConfigurationChoiceTogglesOnKeysOrOnTheOtherAnswerUnderTheCursor) {
  struct Case {
    const char* name;
    int choice;
    bool left, right;
    int hover;
    int result;
  };
  const Case cases[] = {
      {"left", 0, true, false, -1, 1},
      {"right", 1, false, true, -1, 0},
      {"both: one toggle", 1, true, true, -1, 0},
      {"cursor over no", 0, false, false, kMenuRectNo, 1},
      {"cursor over yes", 1, false, false, kMenuRectYes, 0},
      {"cursor over the current answer", 0, false, false, kMenuRectYes, 0},
      {"nothing", 1, false, false, -1, 1},
  };
  makeMenu();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Dovk::Input::g_pads[0].m_noRepeat = false;
    sounds.clear();
    menu->choice_ = static_cast<std::int8_t>(c.choice);
    if (c.hover >= 0) {
      clickRect(c.hover);
      g_mouseBits = 0;
    } else {
      MenuInputState::pointAt(-100, -100);
    }
    menu->updateChoiceCursor(c.left, c.right);
    EXPECT_EQ(menu->choice_, c.result);
    const bool toggled = c.result != c.choice;
    EXPECT_EQ(Dovk::Input::g_pads[0].m_noRepeat, toggled);
    // The sounds have to come in this order, and a call that leaves the choice alone must make
    // none.
    const std::vector<std::string> expected =
        toggled ? std::vector<std::string>{"se165", "se110"} : std::vector<std::string>{};
    EXPECT_EQ(soundNames(), expected);
  }
}

// Cancel is Circle or the right button going down. The argument of isCursorOffControls() decides
// whether the decide button counts as a control: at (700, 520) the answer is true without it and
// false with it, while the other points give the same answer both ways.
TEST_F(PauseMenuInputTest, CancelAndTheAreasOffTheControls) {
  makeMenu();
  EXPECT_FALSE(menu->isCancelPressed());
  press(BUTTON_CIRCLE);
  EXPECT_TRUE(menu->isCancelPressed());
  MenuInputState::clearInput();
  g_mouseBits = kMouseRightReleased;
  EXPECT_FALSE(menu->isCancelPressed()) << "only the right button going down cancels";
  g_mouseBits = kMouseRightDown;
  EXPECT_TRUE(menu->isCancelPressed());
  MenuInputState::clearInput();

  struct Case {
    int x, y;
    bool off, offWithDecide;
  };
  const Case cases[] = {
      {85, 49, false, false},    // left arrow
      {878, 49, false, false},   // right arrow
      {200, 40, false, false},   // tab 0 label
      {420, 40, false, false},   // tab 1 label
      {700, 40, false, false},   // tab 2 label
      {700, 520, true, false},   // the decide button
      {480, 272, true, true},    // the middle of the page
      {-100, -100, true, true},  // no cursor on the screen
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    MenuInputState::pointAt(c.x, c.y);
    EXPECT_EQ(menu->isCursorOffControls(false), c.off);
    EXPECT_EQ(menu->isCursorOffControls(true), c.offWithDecide);
  }
}

// The string starts with old text to show that the number replaces it and is not appended. The
// largest 32-bit value must not come out negative, and zero gives one digit, not an empty string.
TEST_F(PauseMenuInputTest, DrawingHelpersGiveDecimalTextAndNoResourceForAMissingName) {
  std::string text = "old";
  uintToString(text, 4294967295u);
  EXPECT_EQ(text, "4294967295");
  uintToString(text, 0);
  EXPECT_EQ(text, "0");
  makeMenu();
  // A name without a resource is answered with a null pointer, so a caller has to test the result
  // before using it.
  EXPECT_EQ(findAnimeBankResource(animeTag("30002")), nullptr);
}

}  // namespace
}  // namespace Tavrin
