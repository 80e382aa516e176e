// The key configuration page: new bindings taken from the pad or the keyboard with the swap that
// keeps every binding of a device unique, the keys that cannot be bound, applying, the questions
// before edits are dropped, the defaults of one device page, the page switch and the cell cursor.
#include <gtest/gtest.h>

#include "tests/game/menu/MenuTestSupport.h"

namespace Tavrin {
namespace {

using menutest::MenuFixture;

// Edits live in the menu's editKeyCodes_ and editPadMasks_ and reach g_keyBindings only with
// Square. The helpers build on each other: openKeyPage, then startCapture on a cell, then a raw
// key or pad bit and one frame to take it.
class KeyConfigPageTest : public MenuFixture {
 protected:
  // A menu open on the key configuration page of the device page.
  void openKeyPage(int page) {
    // The page opens on the device used last, so this has to be set before the menu is opened.
    g_lastInputDevice = page == kKeyPageKeyboard ? kInputDeviceKeyboard : kInputDeviceController;
    makeMenu();
    openToPage();
    menu->pauseRow_ = kPauseRowKeys;
    press(BUTTON_CROSS);
    frame();
    ASSERT_EQ(menu->state_, MENU_STATE_KEYCONFIG);
    ASSERT_EQ(menu->keyDevicePage_, page);
    sounds.clear();
  }
  // Cross on the cell at (row, column): the page waits for the new binding.
  void startCapture(int row, int column) {
    // The cell is written directly and not checked, so the caller must name one that exists on the
    // open page.
    menu->keyRow_ = static_cast<std::int8_t>(row);
    menu->keyColumn_ = static_cast<std::int8_t>(column);
    press(BUTTON_CROSS);
    frame();
    ASSERT_EQ(menu->subState_, kKeySubCapture);
    // The cell cursor plays 1901 while it waits and 1900 otherwise.
    ASSERT_EQ(menu->keyCursor_.getMotion(), 1901);
    sounds.clear();
  }
  // Sets the raw key alone; the game button bound to it does not go down. A test that wants both,
  // as with a real key press, has to call press as well.
  static void keyDown(int code) { Dovk::Input::g_keyboard.m_pressed[code] = 0x80; }
  // Assigns the whole mask, so bits set before are dropped.
  static void padDown(std::uint32_t mask) { Dovk::Input::g_pads[0].m_pressed = mask; }
  // Runs an open question to its active frame, answers it and runs it out.
  void answerQuestion(bool yes) {
    // A question takes input only from its active frame on, so the answer must wait for it. The
    // count starts from a question that has just opened; the assertion catches a call made later.
    frames(kMenuPageActiveFrame);
    ASSERT_EQ(menu->subFrame_, kMenuPageActiveFrame);
    // The cursor of a question starts on no, so yes needs one step left first and no is a plain
    // Cross.
    if (yes) {
      repeat(BUTTON_LEFT);
      frame();
      ASSERT_EQ(menu->choice_, 0);
    }
    press(BUTTON_CROSS);
    frame();
    // The answer takes effect when the question has run out, so callers check the state only after
    // this.
    frames(kMenuPageSwitchFrame - kMenuPageActiveFrame);
  }
  // Binds the cell to a key (keyboard page) or a pad mask.
  void bind(int row, int column, std::uint32_t binding) {
    // Leaves the sound of the new binding in the list; a caller that compares sounds has to clear
    // them first.
    startCapture(row, column);
    if (menu->keyDevicePage_ == kKeyPageKeyboard) {
      keyDown(static_cast<int>(binding));
    } else {
      padDown(binding);
    }
    frame();
    ASSERT_EQ(menu->subState_, 0);
  }
};

// Setting J on Square while Cross has it gives Cross the key Square had, so no key is lost or used
// twice. With a free key there is no partner and the old key simply becomes unused.
TEST_F(KeyConfigPageTest, ANewBindingTakesTheCellAndTheButtonThatHadItGetsTheOldOne) {
  struct Case {
    const char* name;
    int page;
    int row, column;
    std::uint32_t binding;  // scan code or pad mask
    int button;             // the cell's button
    int other;              // the button that had the binding; -1 none
  };
  // The last case gives a button the key it has already: it is accepted with the usual sound, but
  // nothing differs afterwards.
  const Case cases[] = {
      {"J to Square while Cross has it", kKeyPageKeyboard, 7, 0, 0x24, BUTTON_SQUARE, BUTTON_CROSS},
      {"a free key to Up", kKeyPageKeyboard, 0, 0, 0x39, BUTTON_UP, -1},
      {"A to the right stick's left", kKeyPageKeyboard, 4, 1, 0x1E, BUTTON_RS_LEFT, BUTTON_LS_LEFT},
      {"Cross's button to Circle", kKeyPagePad, 5, 0, 0x1, BUTTON_CIRCLE, BUTTON_CROSS},
      {"R's button to L", kKeyPagePad, 9, 0, 0x20, BUTTON_L, BUTTON_R},
      {"the key a button has already", kKeyPageKeyboard, 1, 1, 0x18, BUTTON_RIGHT, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openKeyPage(c.page);
    const bool keyboard = c.page == kKeyPageKeyboard;
    // Taken before the capture, this is both the starting point of the edit copies and the state
    // the bindings must still have at the end.
    const stcKeyBindings before = g_keyBindings;
    // Key codes are signed and pad masks unsigned; both lambdas return the unsigned form, so one
    // set of checks serves both devices.
    const auto binding = [&](int b) {
      return keyboard ? static_cast<std::uint32_t>(menu->editKeyCodes_[b]) : menu->editPadMasks_[b];
    };
    const auto bound = [&](int b) {
      return static_cast<std::uint32_t>(keyboard ? before.keyboard[b].code : before.controller[b].code);
    };
    startCapture(c.row, c.column);
    if (keyboard) {
      keyDown(static_cast<int>(c.binding));
    } else {
      padDown(c.binding);
    }
    frame();
    EXPECT_EQ(menu->subState_, 0);
    EXPECT_EQ(menu->keyCursor_.getMotion(), 1900);
    EXPECT_EQ(soundNames(), (std::vector<std::string>{"se111"}));
    EXPECT_EQ(binding(c.button), c.binding);
    for (int b = 0; b < kGameButtonCount; ++b) {
      if (b == c.button) continue;
      // Every button besides the cell's own is checked: the partner must hold the cell's old
      // binding and the rest must hold what they had.
      EXPECT_EQ(binding(b), b == c.other ? bound(c.button) : bound(b)) << "button " << b;
    }
    // The other device's copy is untouched, and nothing reaches the bindings before Square.
    for (int b = 0; b < kGameButtonCount; ++b) {
      EXPECT_EQ(keyboard ? menu->editPadMasks_[b] : static_cast<std::uint32_t>(menu->editKeyCodes_[b]),
                static_cast<std::uint32_t>(keyboard ? before.controller[b].code : before.keyboard[b].code));
    }
    EXPECT_EQ(std::memcmp(&g_keyBindings, &before, sizeof before), 0);
    // A swap or a free key counts as a change. Binding the same key again does not, so leaving the
    // page then would ask nothing.
    EXPECT_EQ(menu->hasKeyChanges(), c.other >= 0 || c.binding != bound(c.button));
    menu.reset();
  }
}

// The input of the page's own device is taken before Circle is looked at. That is why the
// keyboard's Circle key can be bound on the keyboard page, although the same press cancels on the
// pad page, where no pad bit comes with it.
TEST_F(KeyConfigPageTest, WhileWaitingOnlyBindableInputsCountAndTheOtherDevicesCircleCancels) {
  enum Input { kKey, kPadBit, kKeyboardCircle, kPadCircle, kRightClick };
  struct Case {
    const char* name;
    int page;
    Input input;
    std::uint32_t value;
    bool waits;  // still waiting afterwards
    bool taken;  // the input became the binding
  };
  // An input that cannot be bound neither cancels nor makes a sound; the page just goes on
  // waiting.
  const Case cases[] = {
      {"left Alt", kKeyPageKeyboard, kKey, 56, true, false},
      {"Caps Lock", kKeyPageKeyboard, kKey, 58, true, false},
      {"a code past the ranges", kKeyPageKeyboard, kKey, 0xDD, true, false},
      {"a numpad key inside a range", kKeyPageKeyboard, kKey, 0x9C, false, true},
      {"a stick direction of the pad", kKeyPagePad, kPadBit, 0x80000, true, false},
      {"a pad bit above the sticks", kKeyPagePad, kPadBit, 0x1000000, false, true},
      {"the keyboard's Circle key is a new key", kKeyPageKeyboard, kKeyboardCircle, 0x26, false, true},
      {"the pad's Circle cancels on the keyboard page", kKeyPageKeyboard, kPadCircle, 0, false, false},
      {"the keyboard's Circle cancels on the pad page", kKeyPagePad, kKeyboardCircle, 0, false, false},
      {"a right click cancels", kKeyPagePad, kRightClick, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openKeyPage(c.page);
    startCapture(0, 0);
    // Cell (0, 0) belongs to Up. Both device copies are kept, since a refused or cancelled input
    // may touch neither.
    const std::uint32_t padBefore = menu->editPadMasks_[BUTTON_UP];
    const std::int32_t keyBefore = menu->editKeyCodes_[BUTTON_UP];
    switch (c.input) {
      case kKey: keyDown(static_cast<int>(c.value)); break;
      case kPadBit: padDown(c.value); break;
      case kKeyboardCircle:
        // The key went down and the game button with it.
        keyDown(g_keyBindings.keyboard[BUTTON_CIRCLE].code);
        press(BUTTON_CIRCLE);
        break;
      case kPadCircle:
        // The pad's Circle press on the keyboard page: the game button only, no key.
        press(BUTTON_CIRCLE);
        break;
      case kRightClick: g_mouseBits = kMouseRightDown; break;
    }
    frame();
    // Taking a binding and cancelling both end the wait, so the edit copies and the sound, se111
    // or se112, have to tell them apart.
    EXPECT_EQ(menu->subState_, c.waits ? kKeySubCapture : 0);
    const bool keyboard = c.page == kKeyPageKeyboard;
    if (c.taken) {
      // The key pressed was read from the bindings and not from the table, so this relies on
      // Circle being bound to 0x26.
      const std::uint32_t expected = c.input == kKeyboardCircle ? 0x26u : c.value;
      EXPECT_EQ(keyboard ? static_cast<std::uint32_t>(menu->editKeyCodes_[BUTTON_UP]) : menu->editPadMasks_[BUTTON_UP],
                expected);
      EXPECT_EQ(soundNames(), (std::vector<std::string>{"se111"}));
    } else {
      EXPECT_EQ(menu->editPadMasks_[BUTTON_UP], padBefore);
      EXPECT_EQ(menu->editKeyCodes_[BUTTON_UP], keyBefore);
      EXPECT_EQ(soundNames(), c.waits ? std::vector<std::string>{} : std::vector<std::string>{"se112"});
    }
    menu.reset();
  }
}

// Applied edits let the page go in a single frame. Otherwise a question opens first, and only yes
// leaves, dropping the edit; no returns to the page with the edit still there.
TEST_F(KeyConfigPageTest, SquareAppliesAndLeavingWithUnappliedEditsAsksFirst) {
  struct Case {
    const char* name;
    bool apply;
    bool start;  // leave with Start, else Circle
    bool yes;
    int state;       // afterwards
    bool committed;  // the edit is in the bindings
  };
  const Case cases[] = {
      {"applied, Circle leaves at once", true, false, false, MENU_STATE_PAUSE, true},
      {"applied, Start closes at once", true, true, false, MENU_STATE_CLOSING, true},
      {"not applied, yes drops the edit", false, false, true, MENU_STATE_PAUSE, false},
      {"not applied, no stays", false, false, false, MENU_STATE_KEYCONFIG, false},
      {"not applied, Start and yes closes", false, true, true, MENU_STATE_CLOSING, false},
      {"not applied, Start and no stays", false, true, false, MENU_STATE_KEYCONFIG, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    openKeyPage(kKeyPageKeyboard);
    const stcKeyBindings before = g_keyBindings;
    bind(6, 0, 0x39);  // Cross gets the space bar
    if (c.apply) {
      sounds.clear();
      press(BUTTON_SQUARE);
      frame();
      EXPECT_EQ(soundNames(), (std::vector<std::string>{"se111"}));
      // Applying makes the edit copies and the bindings equal again, which is what keeps the
      // question away below.
      EXPECT_FALSE(menu->hasKeyChanges());
      // A second Square has nothing to apply.
      sounds.clear();
      press(BUTTON_SQUARE);
      frame();
      EXPECT_TRUE(sounds.empty());
    }
    sounds.clear();
    press(c.start ? BUTTON_START : BUTTON_CIRCLE);
    frame();
    EXPECT_EQ(soundNames(), (std::vector<std::string>{"se112"}));
    if (!c.apply) {
      // The sub state remembers which way out was asked for, so that a yes closes the menu after
      // Start but goes back to the pause rows after Circle.
      ASSERT_EQ(menu->subState_, c.start ? kKeySubCloseAsk : kKeySubLeaveAsk);
      ASSERT_EQ(menu->state_, MENU_STATE_KEYCONFIG);
      answerQuestion(c.yes);
    }
    EXPECT_EQ(menu->state_, c.state);
    if (c.state == MENU_STATE_PAUSE) {
      EXPECT_EQ(menu->pauseRow_, kPauseRowKeys);
    }
    if (c.state == MENU_STATE_KEYCONFIG) {
      EXPECT_EQ(menu->subState_, 0);
      EXPECT_TRUE(menu->hasKeyChanges()) << "the edit is kept";
    }
    EXPECT_EQ(g_keyBindings.keyboard[BUTTON_CROSS].code, c.committed ? 0x39 : before.keyboard[BUTTON_CROSS].code);
    // The edit was made on the keyboard page, so the controller's Cross must not change even when
    // it is applied.
    EXPECT_EQ(g_keyBindings.controller[BUTTON_CROSS].code, before.controller[BUTTON_CROSS].code);
    // The applied cases really change the bindings. Left in place, Cross would already have 0x39
    // when a later case binds it, there would be no edit, and no question would open.
    g_keyBindings = before;
    menu.reset();
  }
}

// Select asks before restoring, and a yes fills only the edit copy of the page shown. The bindings
// themselves still wait for Square.
TEST_F(KeyConfigPageTest, TheDefaultsRestoreOnlyThePageShownAndOnlyOnYes) {
  for (bool yes : {true, false}) {
    SCOPED_TRACE(yes);
    for (int b = 0; b < kGameButtonCount; ++b) {
      // Written before the page opens, because the edit copies are filled from the bindings then.
      // The remainder keeps the masks in the low 16 bits, so a button 17 would get 2, as button 1
      // does.
      g_keyBindings.keyboard[b].code = 0x50 + b;
      g_keyBindings.controller[b].code = static_cast<std::int32_t>(1u << (b % 16));
    }
    openKeyPage(kKeyPagePad);
    press(BUTTON_SELECT);
    frame();
    ASSERT_EQ(menu->subState_, kKeySubDefaultsAsk);
    // Choice 1 is no, so Cross pressed right away changes nothing.
    EXPECT_EQ(menu->choice_, 1);
    answerQuestion(yes);
    EXPECT_EQ(menu->subState_, 0);
    EXPECT_EQ(menu->state_, MENU_STATE_KEYCONFIG);
    for (int b = 0; b < kGameButtonCount; ++b) {
      EXPECT_EQ(menu->editPadMasks_[b], yes ? kDefaultControllerMasks[b] : 1u << (b % 16)) << b;
      EXPECT_EQ(menu->editKeyCodes_[b], 0x50 + b) << "the keyboard page keeps its bindings";
      EXPECT_EQ(g_keyBindings.controller[b].code, static_cast<std::int32_t>(1u << (b % 16)));
    }
    menu.reset();
  }
}

// The pad page has no rows 3 and 4. A cursor standing there has to move when the page switches,
// and it goes to the first cell of row 5.
TEST_F(KeyConfigPageTest, SwitchingToThePadPageLeavesTheStickRows) {
  openKeyPage(kKeyPageKeyboard);
  EXPECT_EQ(menu->keyPageLabel_.getMotion(), 1010);
  EXPECT_EQ(menu->keyPageMarker_.getPosition().x, 853.0f);
  menu->keyRow_ = 4;
  menu->keyColumn_ = 2;
  press(BUTTON_R);
  frame();
  EXPECT_EQ(menu->keyDevicePage_, kKeyPagePad);
  EXPECT_EQ(menu->keyRow_, 5);
  EXPECT_EQ(menu->keyColumn_, 0);
  EXPECT_EQ(menu->keyPageLabel_.getMotion(), 1015);
  EXPECT_EQ(menu->keyPageMarker_.getPosition().x, 920.0f);
  // Column 0 gives 0 * 36 + 688. The sprite must have moved with the row in the same frame, not at
  // the next cursor step.
  EXPECT_EQ(menu->keyCursor_.getPosition().x, 688.0f);
  EXPECT_EQ(menu->keyCursor_.getPosition().y, 230.0f + 18.0f);
  EXPECT_EQ(soundNames(), (std::vector<std::string>{"se111"}));
  // Back to the keyboard page by its icon; the row stays.
  clickRect(kMenuRectKeyboardPage);
  frame();
  EXPECT_EQ(menu->keyDevicePage_, kKeyPageKeyboard);
  // Row 5 exists on both pages, so the cursor stays and does not return to the stick row it left.
  EXPECT_EQ(menu->keyRow_, 5);
}

// On the pad page down from row 2 goes to 5 and up from 5 to 2. The stick rows of the keyboard
// page have four columns: going from 3 to 4 keeps column 3, but going on to row 5, which lacks it,
// falls back to column 0.
TEST_F(KeyConfigPageTest, TheCellCursorWrapsSkipsTheStickRowsOnThePadPageAndFollowsTheMouse) {
  enum Input { kUp, kDown, kLeft, kRight, kHover };
  struct Case {
    int page;
    int row, column;
    Input input;
    int toRow, toColumn;
    bool locked;
  };
  // The repeat locks when a step reaches the first or last row or column, as 10 to 11 does. It
  // stays free on a wrap, such as 0 to 11, and on a step between inner rows.
  const Case cases[] = {
      {kKeyPagePad, 2, 0, kDown, 5, 0, false},       {kKeyPagePad, 5, 0, kUp, 2, 0, false},
      {kKeyPageKeyboard, 2, 0, kDown, 3, 0, false},  {kKeyPageKeyboard, 0, 0, kUp, 11, 0, false},
      {kKeyPageKeyboard, 10, 0, kDown, 11, 0, true}, {kKeyPageKeyboard, 1, 0, kUp, 0, 0, true},
      {kKeyPageKeyboard, 3, 3, kRight, 3, 0, false}, {kKeyPageKeyboard, 3, 2, kRight, 3, 3, true},
      {kKeyPageKeyboard, 3, 0, kLeft, 3, 3, false},  {kKeyPageKeyboard, 3, 1, kLeft, 3, 0, true},
      {kKeyPageKeyboard, 3, 3, kDown, 4, 3, false},  {kKeyPageKeyboard, 4, 3, kDown, 5, 0, false},
      {kKeyPageKeyboard, 0, 0, kHover, 9, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "page " << c.page << " from " << c.row << "," << c.column << " input "
                                    << c.input);
    openKeyPage(c.page);
    menu->keyRow_ = static_cast<std::int8_t>(c.row);
    menu->keyColumn_ = static_cast<std::int8_t>(c.column);
    switch (c.input) {
      case kUp: repeat(BUTTON_UP); break;
      case kDown: repeat(BUTTON_DOWN); break;
      case kLeft: repeat(BUTTON_LEFT); break;
      case kRight: repeat(BUTTON_RIGHT); break;
      // This is x = 726, where column 1 starts, and y = 396, which lies in row 9.
      case kHover: hoverAt(1 * 36 + 690, 386 + 10); break;
    }
    frame();
    EXPECT_EQ(menu->keyRow_, c.toRow);
    EXPECT_EQ(menu->keyColumn_, c.toColumn);
    EXPECT_EQ(Dovk::Input::g_pads[0].m_noRepeat, c.locked);
    EXPECT_EQ(soundNames(), (std::vector<std::string>{"se165", "se110"}));
    // For column 3 this is 3 * 36 + 688 = 796.
    EXPECT_EQ(menu->keyCursor_.getPosition().x, c.toColumn * 36.0f + 688.0f);
    menu.reset();
    // Clears the lock and the held button, which would otherwise carry over into the next case.
    Dovk::Input::resetPads();
  }
}

}  // namespace
}  // namespace Tavrin
