// The key configuration: working copies of the pad and keyboard bindings edited cell by cell with
// swaps, applied with Square, guarded by questions when the page is left with unapplied edits.
#include <algorithm>

#include "game/framework/Cursor.h"
#include "game/framework/KeyBindings.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"

namespace Tavrin {

using namespace menuinternal;

namespace {

// The cell cursor's motions.
constexpr int kKeyCursorMotion = 1900;
constexpr int kKeyCursorWaiting = 1901;

}  // namespace

// Sends the update to the capture, to the open question or to the page itself, depending on the
// sub-state. The edits stay in working copies until commitKeyBindings writes them.
void clsPauseMenu::updateKeyConfigPage() {
  for (stcMenuRow& row : keyRows_) row.highlightFrame = std::clamp(row.highlightFrame + 1, 0, 6);
  keyCursor_.update(true);
  updateCursorKeys();
  if (subState_ == kKeySubCapture) {
    if (keyDevicePage_ == kKeyPageKeyboard) {
      captureFromKeyboard();
    } else {
      captureFromPad();
    }
    return;
  }
  // A range test, so the value of the close question has to lie between these two as well.
  if (subState_ >= kKeySubLeaveAsk && subState_ <= kKeySubDefaultsAsk) {
    updateKeyDialog();
    return;
  }
  if (subState_ != 0) return;
  const auto enterQuestion = [this](int question) {
    subState_ = question;
    subFrame_ = 0;
    // Answer 1 is No, so a question opens with the harmless answer chosen.
    choice_ = 1;
  };
  if (isCancelPressed() || isRectClicked(kMenuRectBack)) {
    playMenuSoundId(kMenuSeCancel);
    // Without unapplied edits the page is left at once; otherwise the question decides.
    if (hasKeyChanges()) {
      enterQuestion(kKeySubLeaveAsk);
    } else {
      setState(MENU_STATE_PAUSE);
      resetPausePage();
      pauseRow_ = kPauseRowKeys;
    }
  } else if (isMenuPress(BUTTON_CROSS) ||
             ((g_mouseBits & kMouseLeftReleased) != 0 && isCursorOnKeyCell(keyRow_, keyColumn_))) {
    // The capture first reads the devices on the next update, so the press that opened the cell is
    // not taken as the new binding in this one.
    subState_ = kKeySubCapture;
    subFrame_ = 0;
    playMenuSoundId(kMenuSeDecide);
    keyCursor_.setMotion(kKeyCursorWaiting);
  } else if (isMenuPress(BUTTON_SQUARE) || isRectClicked(kMenuRectApplyKeys)) {
    // With nothing to apply the press is ignored, without a sound.
    if (hasKeyChanges()) {
      playMenuSoundId(kMenuSeDecide);
      commitKeyBindings();
    }
  } else if (isMenuPress(BUTTON_SELECT) || isRectClicked(kMenuRectDefaultKeys)) {
    playMenuSoundId(kMenuSeDecide);
    enterQuestion(kKeySubDefaultsAsk);
  } else if (isMenuPress(BUTTON_START)) {
    playMenuSoundId(kMenuSeCancel);
    if (hasKeyChanges()) {
      setSubState(kKeySubCloseAsk);
      choice_ = 1;
    } else {
      setState(MENU_STATE_CLOSING);
    }
  } else if (isMenuPress(BUTTON_L) || isMenuPress(BUTTON_R) ||
             (keyDevicePage_ == kKeyPagePad && isRectClicked(kMenuRectKeyboardPage)) ||
             (keyDevicePage_ == kKeyPageKeyboard && isRectClicked(kMenuRectPadPage))) {
    // There are only two device pages, so L and R do the same thing.
    keyDevicePage_ = keyDevicePage_ == kKeyPagePad ? kKeyPageKeyboard : kKeyPagePad;
    // The pad page has no stick rows.
    if (keyDevicePage_ == kKeyPagePad && (keyRow_ == 3 || keyRow_ == 4)) {
      keyRow_ = 5;
      keyColumn_ = 0;
    }
    setKeyPageLabelMotion();
    playMenuSoundId(kMenuSeDecide);
    placeKeyCursor();
  }
}

// Takes the answer while the dialog is active and acts on it, for the two leaving questions, only
// when the dialog has finished closing. The answer waits in choice_ meanwhile.
void clsPauseMenu::updateKeyDialog() {
  switch (stepDialog()) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active: {
      const bool cross = isMenuPress(BUTTON_CROSS);
      if ((cross && choice_ == 0) || isRectClicked(kMenuRectYes)) {
        // The defaults go into the working copies at the moment of the answer. They still have to
        // be applied with Square like other edits.
        if (subState_ == kKeySubDefaultsAsk) loadDefaultKeyBindings();
        choice_ = 0;
        playMenuSoundId(kMenuSeDecide);
        // Moves the frame past the active one, which lets the dialog begin to close.
        ++subFrame_;
      } else if ((cross && choice_ == 1) || isCancelPressed() || isRectClicked(kMenuRectNo)) {
        choice_ = 1;
        playMenuSoundId(kMenuSeCancel);
        ++subFrame_;
      }
      return;
    }
    case eDialogPhase::Finished: break;
  }
  dialog_.setColor(kMenuTintHidden);
  // The answer is read before choice_ is set back to No for the next question.
  const bool yes = choice_ == 0;
  choice_ = 1;
  if (yes && subState_ == kKeySubLeaveAsk) {
    // The edits are dropped: the next visit starts from the bindings.
    setState(MENU_STATE_PAUSE);
    resetPausePage();
    pauseRow_ = kPauseRowKeys;
  } else if (yes && subState_ == kKeySubCloseAsk) {
    setState(MENU_STATE_CLOSING);
  } else {
    // Reached after No to any of the questions, and after Yes to the defaults: the page simply
    // goes on.
    setSubState(0);
  }
}

namespace {

// Binds value to button; the button that had it takes the button's old value, so no two buttons
// share one.
template <class T, std::size_t N>
void bindSwapping(T (&table)[N], int button, T value) {
  // The button itself is left out of the search, so binding it to the value it already has changes
  // nothing.
  for (int other = 0; other < kGameButtonCount; ++other) {
    if (other != button && table[other] == value) {
      // Must come before the write below, while the button still holds its old value. If A has 5
      // and B has 7, binding 7 to A gives B the 5 and A the 7. One swap is enough as long as the
      // table holds no duplicates.
      table[other] = table[button];
      break;
    }
  }
  table[button] = value;
}

}  // namespace

// Reads the first pad and takes the lowest allowed bit. With bits 4 and 9 pressed together, bit 4
// is bound and 9 is ignored.
void clsPauseMenu::captureFromPad() {
  const std::uint32_t pressed = Dovk::Input::g_pads[0].m_pressed;
  std::uint32_t mask = 0;
  for (int bit = 0; bit < 32 && mask == 0; ++bit) {
    // The stick directions are no buttons to bind.
    if (bit >= 16 && bit <= 23) continue;
    if ((pressed & (1u << bit)) != 0) mask = 1u << bit;
  }
  if (mask != 0) bindSwapping(editPadMasks_, getKeyCellButton(keyRow_, keyColumn_), mask);
  endKeyCapture(mask != 0);
}

void clsPauseMenu::captureFromKeyboard() {
  // Left Alt, the lock keys and the codes outside these ranges cannot be bound.
  static constexpr int kAccepted[][2] = {{1, 55},    {57, 57},   {59, 68},   {71, 88},
                                         {125, 146}, {156, 157}, {181, 181}, {199, 211}};
  int key = -1;
  for (const auto& range : kAccepted) {
    // The search ends at the first triggered code in table order: of 30 and 44 pressed together,
    // 30 is bound.
    for (int code = range[0]; code <= range[1] && key < 0; ++code) {
      if (Dovk::Input::g_keyboard.isTrigger(code)) key = code;
    }
    if (key >= 0) break;
  }
  if (key >= 0) bindSwapping(editKeyCodes_, getKeyCellButton(keyRow_, keyColumn_), key);
  endKeyCapture(key >= 0);
}

// Ends the capture after a binding or a cancel, and otherwise leaves it waiting. The binding is
// tested first, so a press that was just bound does not also cancel, even if it is Circle.
void clsPauseMenu::endKeyCapture(bool bound) {
  if (bound) {
    playMenuSoundId(kMenuSeDecide);
  } else if (isMenuPress(BUTTON_CIRCLE) || (g_mouseBits & kMouseRightDown) != 0) {
    playMenuSoundId(kMenuSeCancel);
  } else {
    return;
  }
  subState_ = 0;
  subFrame_ = 0;
  keyCursor_.setMotion(kKeyCursorMotion);
}

// Compares both devices, whichever page is shown, so edits on the hidden page also raise the
// questions. Edits that were swapped back count as no change.
bool clsPauseMenu::hasKeyChanges() const {
  for (int button = 0; button < kGameButtonCount; ++button) {
    if (editPadMasks_[button] != static_cast<std::uint32_t>(g_keyBindings.controller[button].code)) return true;
    if (editKeyCodes_[button] != g_keyBindings.keyboard[button].code) return true;
  }
  return false;
}

// Writes both devices at once, after which hasKeyChanges finds no difference.
void clsPauseMenu::commitKeyBindings() {
  for (int button = 0; button < kGameButtonCount; ++button) {
    g_keyBindings.controller[button] = {kInputDeviceController, static_cast<std::int32_t>(editPadMasks_[button])};
    g_keyBindings.keyboard[button] = {kInputDeviceKeyboard, editKeyCodes_[button]};
  }
}

void clsPauseMenu::loadDefaultKeyBindings() {
  for (int button = 0; button < kGameButtonCount; ++button) {
    // Only the device on show gets its defaults; the edits of the other one are kept.
    if (keyDevicePage_ == kKeyPagePad) {
      editPadMasks_[button] = kDefaultControllerMasks[button];
    } else {
      editKeyCodes_[button] = kDefaultKeyboardCodes[button];
    }
  }
}

// Gives -1 for a row outside the table and 0 for the stick rows on the pad page, so callers that
// clamp or divide by the count must guard against both.
int clsPauseMenu::getKeyRowColumns(int row) const {
  static constexpr int kColumns[kKeyRowCount] = {1, 2, 1, 4, 4, 1, 1, 1, 1, 2, 1, 1};
  if (row < 0 || row >= kKeyRowCount) return -1;
  if (keyDevicePage_ == kKeyPagePad && (row == 3 || row == 4)) return 0;
  return kColumns[row];
}

// Cells the table leaves empty read as 0, just like cells outside it. The result cannot tell them
// from a button, so callers have to pass a cell that exists.
int clsPauseMenu::getKeyCellButton(int row, int column) {
  static constexpr int kButtons[kKeyRowCount][4] = {
      {BUTTON_UP},
      {BUTTON_LEFT, BUTTON_RIGHT},
      {BUTTON_DOWN},
      {BUTTON_LS_UP, BUTTON_LS_LEFT, BUTTON_LS_DOWN, BUTTON_LS_RIGHT},
      {BUTTON_RS_UP, BUTTON_RS_LEFT, BUTTON_RS_DOWN, BUTTON_RS_RIGHT},
      {BUTTON_CIRCLE},
      {BUTTON_CROSS},
      {BUTTON_SQUARE},
      {BUTTON_TRIANGLE},
      {BUTTON_L, BUTTON_R},
      {BUTTON_START},
      {BUTTON_SELECT},
  };
  if (row < 0 || row >= kKeyRowCount || column < 0 || column >= 4) return 0;
  return kButtons[row][column];
}

// The rows are 26 pixels apart except around rows 7 and 8, where the gaps are 39 and 52, so the
// heights come from a table.
int clsPauseMenu::getKeyRowY(int row) {
  static constexpr int kRowY[kKeyRowCount] = {100, 126, 152, 178, 204, 230, 256, 295, 347, 386, 412, 438};
  return row >= 0 && row < kKeyRowCount ? kRowY[row] : -1;
}

// The first cell also covers the row's label: column 0 runs from x = 25 to 706, column 1 from 706
// to 742.
bool clsPauseMenu::isCursorOnKeyCell(int row, int column) const {
  if (row < 0 || row >= kKeyRowCount || column < 0 || column >= getKeyRowColumns(row)) return false;
  const int top = getKeyRowY(row);
  const std::int32_t rect[4] = {column == 0 ? 25 : column * 36 + 670, top, column * 36 + 706, top + 36};
  return cursorInRect(rect);
}

void clsPauseMenu::placeKeyCursor() {
  keyPageMarker_.setPosition(clsVector3{keyDevicePage_ == kKeyPageKeyboard ? 853.0f : 920.0f, 71.0f, -2.5f, 1.0f});
  // Aims at the middle of the 36 pixel cell: column 0 lies between 670 and 706, so its centre is
  // 688, and 18 is half the height.
  keyCursor_.setPosition(
      clsVector3{static_cast<float>(keyColumn_ * 36 + 688), static_cast<float>(getKeyRowY(keyRow_) + 18), -2.5f, 1.0f});
}

void clsPauseMenu::setKeyPageLabelMotion() {
  keyPageLabel_.setMotion((keyDevicePage_ == kKeyPagePad ? 1015 : 1010) + japaneseStep(1));
}

void clsPauseMenu::updateKeyConfigCursor(bool up, bool down, bool left, bool right) {
  if (subState_ >= kKeySubLeaveAsk && subState_ <= kKeySubDefaultsAsk) {
    // The answer can be changed only on the frame where the dialog stands open, not while it opens
    // or closes.
    if (subFrame_ == kMenuPageActiveFrame) updateChoiceCursor(left, right);
    return;
  }
  if (subState_ != 0) return;
  const int lastRow = kKeyRowCount - 1;
  const bool padPage = keyDevicePage_ == kKeyPagePad;
  int row = keyRow_;
  int column = keyColumn_;
  const auto clampColumn = [this, &row, &column] {
    // A new row may have fewer cells: from column 1 of row 1, a step down to row 2 ends in column
    // 0. The inner maximum keeps the upper bound from falling below 0.
    column = std::clamp(column, 0, std::max(getKeyRowColumns(row) - 1, 0));
  };
  if (up) {
    row = row == 0 ? lastRow : row - 1;
    // The stick rows do not exist on the pad page, so going up from row 5 lands on row 2, and
    // going down from row 2 lands on row 5.
    if (padPage && (row == 3 || row == 4)) row = 2;
    clampColumn();
    if (row == 0) inputLockUntilRelease();
  } else if (down) {
    row = row == lastRow ? 0 : row + 1;
    if (padPage && (row == 3 || row == 4)) row = 5;
    clampColumn();
    if (row == lastRow) inputLockUntilRelease();
  } else if (left) {
    const int columns = std::max(getKeyRowColumns(row), 1);
    column = column == 0 ? columns - 1 : column - 1;
    if (column == 0) inputLockUntilRelease();
  } else if (right) {
    // The count is raised to at least 1 because it is the divisor of the wrap below.
    const int columns = std::max(getKeyRowColumns(row), 1);
    column = (column + 1) % columns;
    if (column == columns - 1) inputLockUntilRelease();
  }
  if (row == keyRow_ && column == keyColumn_ && g_cursorMoved) {
    for (int r = 0; r < kKeyRowCount; ++r) {
      for (int c = 0; c < getKeyRowColumns(r); ++c) {
        // A hit leaves only the inner loop, so where two rows overlap the later one wins. At y =
        // 130 both row 0 (100 to 136) and row 1 (126 to 162) match, and row 1 is taken.
        if (isCursorOnKeyCell(r, c)) {
          row = r;
          column = c;
          break;
        }
      }
    }
  }
  if (row == keyRow_ && column == keyColumn_) return;
  // A move within a row keeps its highlight running; only a change of row restarts it.
  if (row != keyRow_) {
    keyRows_[keyRow_].highlightFrame = 0;
    keyRows_[row].highlightFrame = 0;
  }
  keyRow_ = static_cast<std::int8_t>(row);
  keyColumn_ = static_cast<std::int8_t>(column);
  playCursorSound();
  placeKeyCursor();
}

// Takes fresh working copies from the bindings in force, which is how edits that were not applied
// are dropped. The page opens on the keyboard if that was the last device used, otherwise on the
// pad.
void clsPauseMenu::resetKeyConfigPage() {
  keyColumn_ = 0;
  keyRow_ = 0;
  keyDevicePage_ = g_lastInputDevice == kInputDeviceKeyboard ? kKeyPageKeyboard : kKeyPagePad;
  for (int button = 0; button < kGameButtonCount; ++button) {
    editPadMasks_[button] = static_cast<std::uint32_t>(g_keyBindings.controller[button].code);
    editKeyCodes_[button] = g_keyBindings.keyboard[button].code;
  }
  setDepth(keyTitle_, -3.0f);
  setDepth(keyCursor_, -2.5f);
  setDepth(keyPageMarker_, -2.5f);
  setDepth(keyPageLabel_, -3.0f);
  for (stcMenuRow& row : keyRows_) {
    setDepth(row.anime, -4.0f);
    row.highlightFrame = 6;
  }
  setDepth(dialog_, -5.0f);
  setKeyPageLabelMotion();
  setKeyConfigTint(menuTint(pageAlpha_));
  // Comes last because it reads the row, the column and the device page set above.
  placeKeyCursor();
}

void clsPauseMenu::setKeyConfigTint(std::uint32_t tint) {
  // The alpha is kept for the page, while the dialog is hidden whatever the tint is.
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  for (clsAnime* anime : {&keyTitle_, &keyCursor_, &keyPageMarker_, &keyPageLabel_}) anime->setColor(tint);
  for (stcMenuRow& row : keyRows_) row.anime.setColor(tint);
  dialog_.setColor(kMenuTintHidden);
}

}  // namespace Tavrin
