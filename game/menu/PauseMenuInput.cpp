// The menu's input: button presses, directions with repeat, the cancel and close tests, the
// yes/no choice, the mouse hit rectangles of both languages and the language switch of the
// sprites; and the small lookups of the page drawings.
#include <algorithm>
#include <cstdio>

#include "game/framework/Cursor.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"
#include "game/world/TimeChannels.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"
#include "source/Mirrow/GraAnmMgr.h"

namespace Tavrin {

namespace {

// Turns the shared pad, keyboard, mouse and binding globals into the answers the menu acts on.
// Button presses and key directions pass through this gate, which holds only while input is
// enabled and g_activePlayer is 0; the mouse tests read g_mouseBits without it. Directions are
// read once per call and handed to the cursor handler of the current state_, while mouse tests
// compare the cursor with hitRects_. Those rectangles are copied from the table below by
// initHitRects, so it must run before a hit test and again after a language change, which
// applyLanguage does. Drag, snap and choice state live in members and carry over between calls.
bool menuInputEnabled() { return g_inputEnabled.load() != 0 && g_activePlayer == 0; }

// A direction: the pad's repeat word or the keyboard's repeat, for the direction button or the
// left stick's button of the same way.
bool directionRepeat(int button, int stickButton) {
  // Controller codes are bit masks, so both bindings merge into one word and either repeating bit
  // is enough. Keyboard codes are not combined this way and are asked for one by one.
  const std::uint32_t masks = static_cast<std::uint32_t>(g_keyBindings.controller[button].code) |
                              static_cast<std::uint32_t>(g_keyBindings.controller[stickButton].code);
  return (Dovk::Input::g_pads[0].m_repeat & masks) != 0 ||
         Dovk::Input::g_keyboard.isRepeat(g_keyBindings.keyboard[button].code) ||
         Dovk::Input::g_keyboard.isRepeat(g_keyBindings.keyboard[stickButton].code);
}

struct stcMenuRectRow {
  stcMenuRect english;
  stcMenuRect japanese;
};

// Both columns of every rectangle; a row with one layout repeats it.
constexpr stcMenuRectRow same(stcMenuRect rect) { return {rect, rect}; }

// Cells are 44 wide and adjoin: level 0 spans x 441 to 485, level 1 starts at 485, and level 5
// ends at 705. Only the vertical range differs between the BGM and SE rows.
constexpr stcMenuRect levelCell(int level, int top, int bottom) {
  return {441 + 44 * level, top, 485 + 44 * level, bottom};
}

// A row's position is its index in hitRects_ and must match the kMenuRect constants, so inserting
// or moving a row shifts every later rectangle. Too many rows fail to compile, but missing rows at
// the end would silently become all-zero rectangles. Edges are left, top, right, bottom, English
// first.
constexpr stcMenuRectRow kMenuRects[kMenuRectCount] = {
    same({57, 29, 113, 69}),                       // 0 left arrow
    same({850, 29, 906, 69}),                      // 1 right arrow
    {{615, 489, 790, 545}, {737, 489, 847, 545}},  // 2 decide
    {{790, 489, 935, 545}, {855, 489, 935, 545}},  // 3 back
    {{114, 15, 306, 79}, {114, 15, 346, 79}},      // 4 tab 0 label
    {{380, 15, 492, 79}, {380, 15, 532, 79}},      // 5 tab 1 label
    {{574, 15, 836, 79}, {579, 15, 851, 79}},      // 6 tab 2 label
    {{371, 308, 429, 344}, {352, 308, 448, 344}},  // 7 yes
    {{538, 308, 582, 344}, {512, 308, 608, 344}},  // 8 no
    {{340, 500, 480, 530}, {415, 500, 480, 530}},  // 9 previous page
    {{482, 500, 575, 530}, {482, 500, 547, 530}},  // 10 next page
    {{160, 95, 810, 145}, {235, 95, 810, 145}},    // 11 BGM row
    {{160, 148, 810, 198}, {235, 148, 810, 198}},  // 12 SE row
    {{160, 208, 810, 264}, {235, 208, 810, 264}},  // 13 language row
    {{380, 272, 585, 322}, {325, 272, 640, 322}},  // 14 display options row
    {{295, 330, 665, 370}, {245, 330, 720, 370}},  // 15 key configuration row
    same({355, 380, 615, 420}),                    // 16 quit row
    {{295, 437, 665, 477}, {280, 437, 685, 477}},  // 17 delete save data row
    same(levelCell(0, 95, 145)),                   // 18 to 23 BGM levels
    same(levelCell(1, 95, 145)),                   //
    same(levelCell(2, 95, 145)),                   //
    same(levelCell(3, 95, 145)),                   //
    same(levelCell(4, 95, 145)),                   //
    same(levelCell(5, 95, 145)),                   //
    same(levelCell(0, 148, 198)),                  // 24 to 29 SE levels
    same(levelCell(1, 148, 198)),                  //
    same(levelCell(2, 148, 198)),                  //
    same(levelCell(3, 148, 198)),                  //
    same(levelCell(4, 148, 198)),                  //
    same(levelCell(5, 148, 198)),                  //
    same({440, 212, 630, 264}),                    // 30 English
    same({633, 212, 813, 264}),                    // 31 Japanese
    {{360, 195, 600, 245}, {400, 195, 570, 245}},  // 32 resolution row
    same({125, 253, 790, 303}),                    // 33 full screen row
    same({125, 317, 790, 367}),                    // 34 borderless row
    same({125, 387, 790, 437}),                    // 35 VSync row
    same({500, 253, 630, 303}),                    // 36 full screen off
    same({630, 253, 750, 303}),                    // 37 full screen on
    {{500, 317, 705, 367}, {500, 317, 630, 367}},  // 38 borderless off
    {{710, 317, 875, 367}, {630, 317, 750, 367}},  // 39 borderless on
    same({500, 387, 630, 437}),                    // 40 VSync off
    same({630, 387, 750, 437}),                    // 41 VSync on
    {{470, 490, 790, 538}, {660, 490, 830, 538}},  // 42 resolution list decide
    same({818, 41, 882, 105}),                     // 43 keyboard page icon
    same({885, 41, 949, 105}),                     // 44 pad page icon
    {{500, 456, 635, 504}, {710, 456, 800, 504}},  // 45 apply
    {{640, 456, 940, 504}, {820, 456, 940, 504}},  // 46 defaults
    same({435, 235, 525, 305}),                    // 47 map room, ordinary stage
    same({320, 140, 640, 400}),                    // 48 map room, stage 1
    same({200, 230, 760, 315}),                    // 49 map room, stage 11
    same({435, 195, 525, 360}),                    // 50 map room, stage 407
    {{614, 489, 786, 545}, {730, 489, 840, 545}},  // 51 map decide with time attack
    {{720, 455, 945, 495}, {790, 455, 945, 495}},  // 52 records
    {{242, 455, 471, 495}, {340, 455, 560, 495}},  // 53 time attack
    {{474, 455, 727, 495}, {590, 455, 780, 495}},  // 54 reset a record
    {{254, 308, 387, 336}, {248, 308, 392, 336}},  // 55 first time attack
    {{409, 308, 551, 336}, {408, 308, 552, 336}},  // 56 second
    {{571, 308, 709, 336}, {568, 308, 712, 336}},  // 57 third
    same({440, 235, 520, 305}),                    // 58 selected collection item
};

}  // namespace

// A press counts only while channel A reports a tick. An index outside the button range answers
// false before it can reach the arrays.
bool clsPauseMenu::isMenuPress(int button) const {
  if (button < 0 || button >= kGameButtonCount) return false;
  return menuInputEnabled() && g_buttonPressed[button] != 0 && g_timeChannels[TIME_CHANNEL_A].tick;
}

// Unlike isMenuPress this does not wait for a channel tick, and unlike directionRepeat it looks at
// one binding only, without a stick counterpart.
bool clsPauseMenu::isMenuRepeat(int button) const {
  if (button < 0 || button >= kGameButtonCount || !menuInputEnabled()) return false;
  const auto mask = static_cast<std::uint32_t>(g_keyBindings.controller[button].code);
  return (Dovk::Input::g_pads[0].m_repeat & mask) != 0 ||
         Dovk::Input::g_keyboard.isRepeat(g_keyBindings.keyboard[button].code);
}

// The right mouse button is tested outside the input gate, so it cancels even when
// menuInputEnabled is false.
bool clsPauseMenu::isCancelPressed() const {
  return isMenuPress(BUTTON_CIRCLE) || (g_mouseBits & kMouseRightDown) != 0;
}

bool clsPauseMenu::isCursorInRect(int index) const {
  if (index < 0 || index >= kMenuRectCount) return false;
  const stcMenuRect& rect = hitRects_[index];
  const std::int32_t edges[4] = {rect.left, rect.top, rect.right, rect.bottom};
  return cursorInRect(edges);
}

// Fires on the release of the left button, using the cursor position at that moment, not where the
// button went down.
bool clsPauseMenu::isRectClicked(int index) const {
  return (g_mouseBits & kMouseLeftReleased) != 0 && isCursorInRect(index);
}

// Scales a rectangle about the screen centre, for controls drawn zoomed: at zoom 0.5 an edge 100
// pixels right of the centre lands 50 pixels right of it. The cast drops the fraction, and a bad
// index gives an empty rectangle.
stcMenuRect clsPauseMenu::zoomedRect(int index, float zoom) const {
  if (index < 0 || index >= kMenuRectCount) return stcMenuRect{};
  const stcMenuRect& r = hitRects_[index];
  using menuinternal::kScreenCentreX;
  using menuinternal::kScreenCentreY;
  const auto x = [zoom](int v) {
    return static_cast<std::int32_t>((static_cast<float>(v) - kScreenCentreX) * zoom + kScreenCentreX);
  };
  const auto y = [zoom](int v) {
    return static_cast<std::int32_t>((static_cast<float>(v) - kScreenCentreY) * zoom + kScreenCentreY);
  };
  return stcMenuRect{x(r.left), y(r.top), x(r.right), y(r.bottom)};
}

bool clsPauseMenu::isZoomedRectClicked(int index, float zoom) const {
  // The index is checked here as well, because zoomedRect answers a bad one with a zero rectangle
  // that would otherwise be tested like a real one.
  if ((g_mouseBits & kMouseLeftReleased) == 0 || index < 0 || index >= kMenuRectCount) return false;
  const stcMenuRect r = zoomedRect(index, zoom);
  const std::int32_t edges[4] = {r.left, r.top, r.right, r.bottom};
  return cursorInRect(edges);
}

bool clsPauseMenu::checkCloseInput() {
  // Once closing has begun, further presses are ignored, so the state is not entered again and the
  // sound does not replay. True is therefore returned only by the call that starts the closing.
  if (state_ == MENU_STATE_CLOSING) return false;
  if (!isMenuPress(BUTTON_START) && !isMenuPress(BUTTON_CIRCLE) && (g_mouseBits & kMouseRightDown) == 0 &&
      !isRectClicked(kMenuRectBack)) {
    return false;
  }
  setState(MENU_STATE_CLOSING);
  playMenuSoundId(kMenuSeClose);
  return true;
}

// Each direction is read on its own, so opposite ones can both be set in the same result; the
// handlers have to cope with that.
stcMenuDirections clsPauseMenu::readCursorKeys() const {
  stcMenuDirections directions;
  if (!menuInputEnabled()) return directions;
  directions.up = directionRepeat(BUTTON_UP, BUTTON_LS_UP);
  directions.down = directionRepeat(BUTTON_DOWN, BUTTON_LS_DOWN);
  directions.left = directionRepeat(BUTTON_LEFT, BUTTON_LS_LEFT);
  directions.right = directionRepeat(BUTTON_RIGHT, BUTTON_LS_RIGHT);
  return directions;
}

// Map and collection receive only left and right. States without a case drop the directions.
void clsPauseMenu::updateCursorKeys() {
  const stcMenuDirections d = readCursorKeys();
  switch (state_) {
    case MENU_STATE_PAUSE: updatePauseCursor(d.up, d.down, d.left, d.right); break;
    case MENU_STATE_MAP: updateMapCursor(d.left, d.right); break;
    case MENU_STATE_COLLECTION: updateCollectionCursor(d.left, d.right); break;
    case MENU_STATE_DISPLAY: updateDisplayCursor(d.up, d.down, d.left, d.right); break;
    case MENU_STATE_KEYCONFIG: updateKeyConfigCursor(d.up, d.down, d.left, d.right); break;
    default: break;
  }
}

// The decide button counts as a control only when withDecide is set; otherwise a cursor resting on
// it is still reported as off the controls.
bool clsPauseMenu::isCursorOffControls(bool withDecide) const {
  for (int index :
       {kMenuRectArrowLeft, kMenuRectArrowRight, kMenuRectTabPause, kMenuRectTabMap, kMenuRectTabCollection}) {
    if (isCursorInRect(index)) return false;
  }
  return !(withDecide && isCursorInRect(kMenuRectDecide));
}

clsPauseMenu::stcFreeCursorFrame clsPauseMenu::readFreeCursorFrame(float cursorX, float cursorY, float zoom,
                                                                   bool mayStartDrag) {
  stcFreeCursorFrame frame;
  menuinternal::readFreeCursorInput(frame.x, frame.y);
  // Taken before the drag is added below, so steered reports only the movement from
  // readFreeCursorInput and never a mouse drag.
  frame.steered = frame.x != 0.0f || frame.y != 0.0f;
  const int mouseX = cursorGetX();
  const int mouseY = cursorGetY();
  if ((g_mouseBits & kMouseLeftHeld) != 0) {
    // Holding the button is not yet a drag: the cursor must also move while mayStartDrag allows
    // it, which leaves a still press to count as a click. Starting a drag ends any snap, which
    // would otherwise pull against the hand.
    if (isDragging_ == 0 && g_cursorMoved && mayStartDrag) {
      isDragging_ = 1;
      isSnapping_ = 0;
    }
    if (isDragging_ != 0) {
      // The sign is reversed so that the view follows the hand: moving the mouse 30 pixels right
      // adds -3.0 to frame.x.
      frame.x -= static_cast<float>(mouseX - lastMouseX_) * 0.1f;
      frame.y -= static_cast<float>(mouseY - lastMouseY_) * 0.1f;
    }
  }
  if ((g_mouseBits & kMouseLeftReleased) != 0) {
    // Reads isDragging_ before it is cleared below; a release is either a click or the end of a
    // drag, never both.
    frame.clicked = isDragging_ == 0;
    frame.dragEnded = !frame.clicked;
    // Undoes the zoom to turn the screen position into cursor coordinates: at zoom 2, a point 100
    // pixels right of the centre lies 50 units right of cursorX. zoom must not be zero.
    frame.pointX = (static_cast<float>(mouseX) - menuinternal::kScreenCentreX) / zoom + cursorX;
    frame.pointY = (static_cast<float>(mouseY) - menuinternal::kScreenCentreY) / zoom + cursorY;
    isDragging_ = 0;
  }
  // Stored on every call, held button or not, so the first step of a drag covers only the movement
  // since the previous call instead of jumping from an old position.
  lastMouseX_ = mouseX;
  lastMouseY_ = mouseY;
  return frame;
}

bool clsPauseMenu::moveFreeCursor(float& cursorX, float& cursorY, const stcFreeCursorFrame& frame, float snapX,
                                  float snapY, float speed, const float (&boundsX)[2], const float (&boundsY)[2]) {
  float stepX = 0.0f;
  float stepY = 0.0f;
  // Each call covers a tenth of the remaining distance, which slows the approach: from 100 units
  // away the steps are 10, then 9, then 8.1. Steering in the same call is added on top.
  if (isSnapping_ != 0) {
    stepX = (snapX - cursorX) * 0.1f;
    stepY = (snapY - cursorY) * 0.1f;
    if (stepX == 0.0f && stepY == 0.0f) isSnapping_ = 0;
  }
  const float beforeX = cursorX;
  const float beforeY = cursorY;
  // Element 0 of each bounds pair is the lower limit and element 1 the upper. The comparison after
  // clamping means that pushing against a limit returns false.
  cursorX = std::max(boundsX[0], std::min(cursorX + frame.x * speed + stepX, boundsX[1]));
  cursorY = std::max(boundsY[0], std::min(cursorY + frame.y * speed + stepY, boundsY[1]));
  return cursorX != beforeX || cursorY != beforeY;
}

// A decision or a cancel advances subFrame_, which moves the dialog on; without either, the cursor
// handler runs and the question stays open. Deciding on choice 1, the no answer, plays the cancel
// sound but leaves dialogCancelled_ alone, so the two ways out stay distinguishable.
void clsPauseMenu::answerQuestion(bool decided) {
  if (decided) {
    playMenuSoundId(choice_ == 0 ? kMenuSeDecide : kMenuSeCancel);
  } else if (isCancelPressed()) {
    dialogCancelled_ = 1;
    playMenuSoundId(kMenuSeCancel);
  } else {
    updateCursorKeys();
    return;
  }
  ++subFrame_;
}

// Choice 0 is yes and 1 is no. Either direction flips the choice, so left on yes wraps to no; the
// lock is requested only when left arrives at yes or right arrives at no. If both are set the
// flips cancel out and no sound plays.
void clsPauseMenu::updateDialogChoice(bool left, bool right) {
  const std::int8_t before = choice_;
  if (left) {
    choice_ = static_cast<std::int8_t>(choice_ ^ 1);
    if (choice_ == 0) inputLockUntilRelease();
  }
  if (right) {
    choice_ = static_cast<std::int8_t>(choice_ ^ 1);
    if (choice_ == 1) inputLockUntilRelease();
  }
  // The pointer decides only when it has moved, so one resting on an answer does not override the
  // keys.
  if (g_cursorMoved) {
    if (isCursorInRect(kMenuRectYes)) choice_ = 0;
    if (isCursorInRect(kMenuRectNo)) choice_ = 1;
  }
  if (choice_ != before) playCursorSound();
}

// Pages run from 0 to count - 1 without wrapping, and left input wins over right. With three
// pages, right on page 1 gives page 2, requests the lock, plays the sound and enters turnSubState.
void clsPauseMenu::turnPage(int& page, int count, bool left, bool right, int turnSubState) {
  if (count < 1) return;  // a view without pages has none to turn to
  const int before = page;
  if (left || (g_mouseBits & kMouseWheelAbove) != 0 || isRectClicked(kMenuRectPreviousPage)) {
    page = std::max(page - 1, 0);
    if (page == 0) inputLockUntilRelease();
  } else if (right || (g_mouseBits & kMouseWheelBelow) != 0 || isRectClicked(kMenuRectNextPage)) {
    page = std::min(page + 1, count - 1);
    if (page == count - 1) inputLockUntilRelease();
  }
  // At either end the clamp leaves the page unchanged, and returning here keeps the sound and the
  // turn sub-state from starting for nothing.
  if (page == before) return;
  playCursorSound();
  setSubState(turnSubState);
}

// All conditions merge into one flip, so a key and the pointer acting together still change the
// choice once. A pointer over the answer not chosen counts even without moving, and the lock is
// requested on every flip, not just at one end as in updateDialogChoice.
void clsPauseMenu::updateChoiceCursor(bool left, bool right) {
  const bool toggle =
      left || right || (choice_ == 0 && isCursorInRect(kMenuRectNo)) || (choice_ == 1 && isCursorInRect(kMenuRectYes));
  if (!toggle) return;
  choice_ = static_cast<std::int8_t>(choice_ ^ 1);
  playCursorSound();
  inputLockUntilRelease();
}

void clsPauseMenu::initHitRects() {
  const bool english = languageId() == 0;
  for (int i = 0; i < kMenuRectCount; ++i) hitRects_[i] = english ? kMenuRects[i].english : kMenuRects[i].japanese;
}

// Most sprites keep the Japanese motion directly after the English one, so adding jp selects it;
// the three tab labels are two apart and are chosen explicitly.
void clsPauseMenu::applyLanguage() {
  const int jp = languageId() == 1 ? 1 : 0;
  tabLabelMap_.setMotion(jp != 0 ? 103 : 101);
  tabLabelPause_.setMotion(jp != 0 ? 113 : 111);
  tabLabelCollection_.setMotion(jp != 0 ? 123 : 121);
  setTabBarMotion();
  pauseTitle_.setMotion(302 + jp);
  languageValue_.setMotion(345 + jp);
  // Listed by row because the last row uses 330, which breaks the ascending order and rules out a
  // formula. Row 2 shows 340 or, in Japanese, 341.
  static constexpr int kPauseRowMotions[kPauseRowCount] = {310, 320, 340, 350, 360, 370, 330};
  for (int row = 0; row < kPauseRowCount; ++row) pauseRows_[row].anime.setMotion(kPauseRowMotions[row] + jp);
  displayTitle_.setMotion(400 + jp);
  resolutionValue_.setMotion(422 + jp);
  borderlessLabel_.setMotion(432 + jp);
  borderlessValue_.setMotion(436 + jp);
  for (int row = 0; row < kDisplayRowCount; ++row) displayRows_[row].anime.setMotion(410 + 10 * row + jp);
  resolutionListFrame_.setMotion(450 + jp);
  keyTitle_.setMotion(1000 + jp);
  // This label depends on the device page as well as the language, so page 0 gives 1015 or 1016
  // and any other page 1010 or 1011.
  keyPageLabel_.setMotion((keyDevicePage_ == 0 ? 1015 : 1010) + jp);
  for (int row = 0; row < kKeyRowCount; ++row) keyRows_[row].anime.setMotion(1100 + 10 * row + jp);
  // The clickable areas differ between languages too, so they are refreshed together with the
  // sprites.
  initHitRects();
}

void uintToString(std::string& out, unsigned value) {
  // A 32-bit value needs at most ten digits and the terminator, so 16 characters are enough. The
  // previous content of out is replaced.
  char text[16];
  std::snprintf(text, sizeof text, "%u", value);
  out = text;
}

// Returns null when the manager does not exist or the menu's bank is absent, so callers need to
// check the result before using it.
Dovk::Mirrow::CGraAnmRes* findAnimeBankResource(Dovk::Mirrow::AnmTag name) {
  const Dovk::Mirrow::CGraAnmMgr* manager = Dovk::Mirrow::CGraAnmMgr::s_singleton;
  if (manager == nullptr || manager->bank(clsPauseMenu::kAnimeBank) == nullptr) return nullptr;
  return manager->findResource(clsPauseMenu::kAnimeBank, name);
}

}  // namespace Tavrin
