// The display options: full screen, borderless and VSync applied at once, and the resolution
// list of the monitor's modes, ten a column, with the current one marked.
#include <algorithm>
#include <cstring>

#include "game/framework/Cursor.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"

namespace Tavrin {

using namespace menuinternal;

namespace {

// The graphics manager's vertical-sync setting, or the one read at start-up without it.
bool displayPageVsyncOn() {
  return g_frameworkHooks.graphicsVsync ? g_frameworkHooks.graphicsVsync() : g_settings.vsync;
}

}  // namespace

// Runs one step of the page. The input tests form one chain, so at most one action is taken per
// update, and an open resolution list takes the input for itself.
void clsPauseMenu::updateDisplayPage() {
  // The highlight counts up to 6 and rests there; a change of row sets it back to 0 to play it
  // again.
  for (stcMenuRow& row : displayRows_) row.highlightFrame = std::clamp(row.highlightFrame + 1, 0, 6);
  updateCursorKeys();
  for (clsAnime* anime : {&fullScreenValue_, &borderlessValue_, &vsyncValue_}) anime->update(true);
  if (subState_ == kDisplaySubModeList) {
    updateModeList();
    return;
  }
  if (subState_ != 0) return;
  if (isMenuPress(BUTTON_CROSS) || isRectClicked(kMenuRectModeDecide)) {
    actOnDisplayRow(displayRow_);
  } else if (isCancelPressed() || isRectClicked(kMenuRectBack)) {
    playMenuSoundId(kMenuSeCancel);
    setState(MENU_STATE_PAUSE);
    resetPausePage();
    // Set after the pause page's reset, so that the pause menu opens on the display entry whatever
    // row the reset chose.
    pauseRow_ = kPauseRowDisplay;
  } else if (isMenuPress(BUTTON_START)) {
    playMenuSoundId(kMenuSeCancel);
    setState(MENU_STATE_CLOSING);
  } else if (isRectClicked(kMenuRectDisplayRow0)) {
    actOnDisplayRow(0);
  } else if (displayRow_ == 1 && ((isRectClicked(kMenuRectFullScreenOff) && borderless_ == 0 && fullScreen_ != 0) ||
                                  (isRectClicked(kMenuRectFullScreenOn) && fullScreen_ == 0))) {
    actOnDisplayRow(1);
  } else if (displayRow_ == 2 && ((isRectClicked(kMenuRectBorderlessOff) && fullScreen_ == 0 && borderless_ != 0) ||
                                  (isRectClicked(kMenuRectBorderlessOn) && borderless_ == 0))) {
    actOnDisplayRow(2);
  } else if (displayRow_ == 3 &&
             ((isRectClicked(kMenuRectVsyncOff) && vsync_ != 0) || (isRectClicked(kMenuRectVsyncOn) && vsync_ == 0))) {
    actOnDisplayRow(3);
  }
}

// Toggles the row's value in the page's own copy first, since both the sprites and
// applyDisplaySettings read that copy.
void clsPauseMenu::actOnDisplayRow(int row) {
  switch (row) {
    case 0:
      playMenuSoundId(kMenuSeDecide);
      setSubState(kDisplaySubModeList);
      guideKind_ = 2;
      // The monitor's modes are refreshed before the reset, because the reset ends in
      // resetModeList, which copies them into the page.
      getScreenInfo().refreshDisplayModes();
      resetDisplayPage();
      break;
    case 1:
      // Full screen cannot be chosen while borderless is on, nor the reverse.
      if (borderless_ != 0) return;
      playMenuSoundId(kMenuSeDecide);
      fullScreen_ = fullScreen_ != 0 ? 0 : 1;
      updateDisplayRowSprites();
      applyDisplaySettings();
      break;
    case 2:
      // Mirrors the full screen row: while one of the two window styles is on, the other's toggle
      // is refused without a sound.
      if (fullScreen_ != 0) return;
      playMenuSoundId(kMenuSeDecide);
      borderless_ = borderless_ != 0 ? 0 : 1;
      updateDisplayRowSprites();
      applyDisplaySettings();
      break;
    case 3:
      playMenuSoundId(kMenuSeDecide);
      vsync_ = vsync_ != 0 ? 0 : 1;
      updateDisplayRowSprites();
      applyDisplaySettings();
      break;
    default: break;
  }
}

void clsPauseMenu::updateModeList() {
  if (isCancelPressed() || isRectClicked(kMenuRectBack)) {
    playMenuSoundId(kMenuSeCancel);
    setSubState(0);
    // Undoes the guide kind 2 that was set when the list was opened.
    guideKind_ = 1;
  } else if (isMenuPress(BUTTON_CROSS) || isRectClicked(kMenuRectModeDecide) ||
             ((g_mouseBits & kMouseLeftReleased) != 0 && isCursorOnModeItem(modeCursor_))) {
    // An empty list has nothing to choose; the current mode is no change.
    if (modeCount_ < 1 || modeCursor_ == modeCurrent_) return;
    playMenuSoundId(kMenuSeDecide);
    // Must be set before the next two calls: the marker's place and the size to apply are both
    // taken from the current mode.
    modeCurrent_ = modeCursor_;
    placeModeMarker();
    applyDisplaySettings();
  } else if (isMenuPress(BUTTON_START)) {
    playMenuSoundId(kMenuSeCancel);
    setState(MENU_STATE_CLOSING);
  }
}

// The width is shared among the columns plus one spare. With 25 modes there are 3 columns and 1160
// / 4 = 290 pixels for one; with 10 modes it is 580. An empty list divides by 2 as well, so the
// divisor does not reach zero.
int clsPauseMenu::modeColumnWidth() const { return 1160 / ((modeCount_ - 1) / 10 + 2); }

// Items are placed by the right edge of their column. Of 25 modes, item 12 is in column 1, row 2:
// its right edge is 290 * 2 = 580 and its top 2 * 33 + 135 = 201, so the rectangle runs from 360,
// 201 to 580, 234.
bool clsPauseMenu::isCursorOnModeItem(int index) const {
  if (index < 0 || index >= modeCount_) return false;
  const int width = modeColumnWidth();
  const int right = width * (index / 10 + 1);
  const int top = (index % 10) * 33 + 135;
  const std::int32_t rect[4] = {right - 220, top, right, top + 33};
  return cursorInRect(rect);
}

// Puts the marker 29 pixels left of the item's click rectangle, at the height of its text. Item 12
// of 25 gives x = 580 - 249 = 331 and y = 216. Without a current mode the marker is hidden.
void clsPauseMenu::placeModeMarker() {
  if (modeCurrent_ < 0 || modeCurrent_ >= modeCount_) {
    resolutionMarker_.visible_ = false;
    resolutionMarker_.setColor(kMenuTintHidden);
    return;
  }
  const float x = static_cast<float>(modeColumnWidth() * (modeCurrent_ / 10 + 1) - 249);
  const float y = static_cast<float>((modeCurrent_ % 10) * 33 + 150);
  resolutionMarker_.setPosition(clsVector3{x, y, -4.0f, 1.0f});
  resolutionMarker_.visible_ = true;
  resolutionMarker_.setColor(menuTint(pageAlpha_));
}

// Moves through columns of ten. Sideways and vertical steps are separate tests, so a diagonal
// press applies both, the sideways one first.
void clsPauseMenu::updateModeListCursor(bool up, bool down, bool left, bool right) {
  if (modeCount_ < 1) return;
  const int last = modeCount_ - 1;
  const int lastColumn = last / 10;
  int item = std::clamp<int>(modeCursor_, 0, last);
  const int before = modeCursor_;
  if (right && modeCount_ > 10) {
    // A step into a shorter last column stops at the last item, and a step out of the last column
    // returns to the first. With 25 modes, 17 goes to 24 and 24 goes to 4.
    item = item / 10 < lastColumn ? std::min(item + 10, last) : item % 10;
    if (item + 10 >= modeCount_) inputLockUntilRelease();
  } else if (left && modeCount_ > 10) {
    // From the first column the step wraps to the same line of the last one, cut to the last item:
    // with 25 modes, 3 goes to 23 and 7 goes to 24.
    item = item / 10 == 0 ? std::min(lastColumn * 10 + item % 10, last) : item - 10;
    if (item / 10 == 0) inputLockUntilRelease();
  }
  if (up) {
    // Wraps within the column. With 25 modes, 20 goes to min(29, 24) = 24.
    item = item % 10 == 0 ? std::min(item + 9, last) : item - 1;
    if (item % 10 == 0) inputLockUntilRelease();
  } else if (down) {
    // The next item must exist and be in the same column, otherwise the cursor returns to the
    // column's top: 19 goes to 10, and with 25 modes 24 goes to 20.
    item = item + 1 <= last && (item + 1) / 10 == item / 10 ? item + 1 : item / 10 * 10;
    if (item == last || (item + 1) % 10 == 0) inputLockUntilRelease();
  }
  // The mouse is looked at only when the keys left the item alone and the pointer has moved, so a
  // resting pointer does not pull the cursor back.
  if (item == before && g_cursorMoved) {
    for (int i = 0; i < modeCount_; ++i) {
      if (isCursorOnModeItem(i)) {
        item = i;
        break;
      }
    }
  }
  modeCursor_ = static_cast<std::int8_t>(item);
  if (modeCursor_ != before) playCursorSound();
}

// Brings the page's values into force. Vertical sync is set only when it differs from the running
// setting and the hook is there.
void clsPauseMenu::applyDisplaySettings() {
  if ((vsync_ != 0) != displayPageVsyncOn() && g_frameworkHooks.graphicsSetVsync) {
    g_frameworkHooks.graphicsSetVsync(vsync_ != 0);
  }
  // Both stay at -1 when the current size matched none of the listed modes.
  int width = -1;
  int height = -1;
  if (modeCurrent_ >= 0 && modeCurrent_ < modeCount_ && modeCurrent_ < kModeCapacity) {
    width = modes_[modeCurrent_][0];
    height = modes_[modeCurrent_][1];
  }
  // Full screen is tested first and wins if both flags are set.
  const int mode = fullScreen_ != 0   ? WINDOW_MODE_FULL_SCREEN
                   : borderless_ != 0 ? WINDOW_MODE_BORDERLESS
                                      : WINDOW_MODE_WINDOWED;
  getScreenInfo().applyWindowMode(mode, width, height);
  settingsStoreWindowState();
}

// Picks motions by number: a base for the row being selected or not, plus steps for the value and
// the language. The borderless value, selected, on and with language 1, is 462 + 2 + 1 = 465.
void clsPauseMenu::updateDisplayRowSprites() {
  const int jp = languageId() == 1 ? 1 : 0;
  const int full = fullScreen_ != 0 ? 1 : 0;
  const int borderless = borderless_ != 0 ? 1 : 0;
  const int vsync = vsync_ != 0 ? 1 : 0;
  fullScreenValue_.setMotion((displayRow_ == 1 ? 460 : 426) + full);
  borderlessValue_.setMotion((displayRow_ == 2 ? 462 : 436) + 2 * borderless + jp);
  vsyncValue_.setMotion((displayRow_ == 3 ? 466 : 442) + vsync);
  // The label follows full screen and the resolution value follows borderless, so these two
  // sprites must be refreshed when the other row's setting changes.
  borderlessLabel_.setMotion(432 + 2 * full + jp);
  resolutionValue_.setMotion(422 + 2 * borderless + jp);
}

void clsPauseMenu::updateDisplayCursor(bool up, bool down, bool left, bool right) {
  if (subState_ == kDisplaySubModeList) {
    updateModeListCursor(up, down, left, right);
    return;
  }
  if (subState_ != 0) return;
  const int before = displayRow_;
  int row = displayRow_;
  // A row that cannot change (full screen while borderless, borderless while full screen) is
  // skipped.
  if (up) {
    row = row == 0 ? kDisplayRowCount - 1 : row - 1;
    // With full screen on, going up from row 3 lands on row 1, and going down from row 1 lands on
    // row 3.
    if (fullScreen_ != 0 && row == 2) {
      row = 1;
    } else if (borderless_ != 0 && row == 1) {
      row = 0;
    }
    if (row == 0) inputLockUntilRelease();
  }
  if (down) {
    row = row == kDisplayRowCount - 1 ? 0 : row + 1;
    if (fullScreen_ != 0 && row == 2) {
      row = 3;
    } else if (borderless_ != 0 && row == 1) {
      row = 2;
    }
    if (row == kDisplayRowCount - 1) inputLockUntilRelease();
  }
  // The pointer chooses a row only when the keys did not, and it passes over a blocked row just as
  // the keys do.
  if (row == before && g_cursorMoved) {
    if (isCursorInRect(kMenuRectDisplayRow0)) {
      row = 0;
    } else if (isCursorInRect(kMenuRectDisplayRow0 + 1) && borderless_ == 0) {
      row = 1;
    } else if (isCursorInRect(kMenuRectDisplayRow0 + 2) && fullScreen_ == 0) {
      row = 2;
    } else if (isCursorInRect(kMenuRectDisplayRow0 + 3)) {
      row = 3;
    }
  }
  if (row == before) return;
  displayRow_ = static_cast<std::int8_t>(row);
  playCursorSound();
  displayRows_[before].highlightFrame = 0;
  displayRows_[row].highlightFrame = 0;
  // The value sprites have separate motions for the selected row, so a move of the cursor has to
  // refresh them.
  updateDisplayRowSprites();
}

// Reloads the page's copies from the screen's actual state. It runs again when the resolution list
// is opened, which also returns the cursor to row 0.
void clsPauseMenu::resetDisplayPage() {
  displayRow_ = 0;
  choice_ = 1;
  const clsScreenInfo& info = getScreenInfo();
  fullScreen_ = info.fullScreen != 0 ? 1 : 0;
  borderless_ = info.borderless != 0 ? 1 : 0;
  vsync_ = displayPageVsyncOn() ? 1 : 0;
  for (clsAnime* anime : {&displayTitle_, &resolutionValue_, &borderlessLabel_}) setDepth(*anime, -3.0f);
  for (clsAnime* anime : {&fullScreenValue_, &borderlessValue_, &vsyncValue_}) setDepth(*anime, -4.0f);
  for (stcMenuRow& row : displayRows_) {
    setDepth(row.anime, -4.0f);
    // 6 is the end of the highlight's count, so the rows open at rest.
    row.highlightFrame = 6;
  }
  setDepth(dialog_, -5.0f);
  updateDisplayRowSprites();
  setDisplayPageTint(menuTint(pageAlpha_));
  resetModeList();
}

// Copies the modes and looks for the one in use. If none has the current size, the current mode
// stays -1 and the cursor starts at 0.
void clsPauseMenu::resetModeList() {
  const clsScreenInfo& info = getScreenInfo();
  // In borderless mode the size to look for is that of the buffer, otherwise that of the client
  // area.
  const int width = info.borderless != 0 ? info.bufferWidth.load() : info.clientWidth.load();
  const int height = info.borderless != 0 ? info.bufferHeight.load() : info.clientHeight.load();
  modeCursor_ = 0;
  modeCurrent_ = -1;
  // A missing mode array counts as an empty list, and the count is cut to what modes_ can hold.
  modeCount_ = info.modes ? static_cast<std::int8_t>(std::clamp(info.modeCount, 0, kModeCapacity)) : 0;
  std::memset(modes_, 0, sizeof modes_);
  for (int i = 0; i < modeCount_; ++i) {
    modes_[i][0] = info.modes[i].width;
    modes_[i][1] = info.modes[i].height;
    // The search does not stop at a match, so of several entries with the same size the last one
    // becomes current.
    if (modes_[i][0] == width && modes_[i][1] == height) {
      modeCursor_ = static_cast<std::int8_t>(i);
      modeCurrent_ = static_cast<std::int8_t>(i);
    }
  }
  setDepth(resolutionListFrame_, -3.0f);
  setModeListTint(menuTint(pageAlpha_));
  placeModeMarker();
}

void clsPauseMenu::setDisplayPageTint(std::uint32_t tint) {
  // The tint's top byte is kept as the page's alpha, which later drawing and marker placement use.
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  for (clsAnime* anime :
       {&displayTitle_, &resolutionValue_, &fullScreenValue_, &borderlessLabel_, &borderlessValue_, &vsyncValue_}) {
    anime->setColor(tint);
  }
  for (stcMenuRow& row : displayRows_) row.anime.setColor(tint);
  dialog_.setColor(kMenuTintHidden);
}

void clsPauseMenu::setModeListTint(std::uint32_t tint) {
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  resolutionListFrame_.setColor(tint);
  // Reads the current mode, so it must run after the search in resetModeList has settled it.
  if (modeCurrent_ < 0) {
    resolutionMarker_.visible_ = false;
    resolutionMarker_.setColor(kMenuTintHidden);
  } else {
    resolutionMarker_.visible_ = true;
    resolutionMarker_.setColor(tint);
  }
  dialog_.setColor(kMenuTintHidden);
}

}  // namespace Tavrin
