/*
 * Turns the raw state of pad 0, the keyboard and the mouse bits into game buttons and stick
 * values. Bindings are copied from g_settings, and inputUpdate then rebuilds the per-button arrays
 * each frame by asking buttonDown about every button. inputIsButtonDown goes through the same
 * helper at the moment of the call, so both paths can change g_lastInputDevice and hide the
 * cursor. The stick readers and inputAnyButtonTriggered read the devices directly and leave
 * g_lastInputDevice alone.
 */
#include "game/framework/KeyBindings.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "game/framework/Cursor.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"

namespace Tavrin {

using Dovk::Input::g_keyboard;
using Dovk::Input::g_pads;

stcKeyBindings g_keyBindings;
int g_activePlayer = 0;
int g_lastInputDevice = kInputDeviceController;

std::uint8_t g_buttonHeld[kGameButtonCount];
std::uint8_t g_buttonPreviousHeld[kGameButtonCount];
std::uint8_t g_buttonPressed[kGameButtonCount];
std::uint8_t g_buttonReleased[kGameButtonCount];
bool g_controllerPresent = false;
bool g_xboxLayout = false;

// Indexed by button number, so the order must stay that of eGAME_BUTTON.
const char* const kGameButtonNames[kGameButtonCount] = {
    "Up",
    "Down",
    "Left",
    "Right",
    "Start",
    "Select",
    "Square",
    "Cross",
    "Circle",
    "Triangle",
    "L",
    "R",
    "L2",
    "R2",
    "L3",
    "R3",
    // "LSUpS" is how the settings file has always spelled it.
    "LSUpS",
    "LSDown",
    "LSLeft",
    "LSRight",
    "RSUp",
    "RSDown",
    "RSLeft",
    "RSRight",
};

// Also in eGAME_BUTTON order, like the keyboard table below: entry 6, BUTTON_SQUARE, is mask 0x4
// here and scan code 0x25 (K) there.
const std::uint32_t kDefaultControllerMasks[kGameButtonCount] = {
    0x1000, 0x4000, 0x8000, 0x2000, 0x80,    0x40,    0x4,     0x1,     0x2,      0x8,      0x10,     0x20,
    0x400,  0x800,  0x100,  0x200,  0x10000, 0x40000, 0x80000, 0x20000, 0x100000, 0x400000, 0x800000, 0x200000,
};

// R, F, I, O, Escape, Tab, K, J, L, C, Q, E, 1, 2, 3, left Shift, W, S, A, D and the cursor keys.
const std::int32_t kDefaultKeyboardCodes[kGameButtonCount] = {
    0x13, 0x21, 0x17, 0x18, 0x01, 0x0F, 0x25, 0x24, 0x26, 0x2E, 0x10, 0x12,
    0x02, 0x03, 0x04, 0x2A, 0x11, 0x1F, 0x1E, 0x20, 0xC8, 0xD0, 0xCB, 0xCD,
};

// Reads g_settings and not the kDefault tables, so the settings must be filled before this runs.
void inputSetDefaultBindings() {
  for (int button = 0; button < kGameButtonCount; ++button) {
    g_keyBindings.controller[button] = {kInputDeviceController, g_settings.controllerMasks[button]};
    g_keyBindings.keyboard[button] = {kInputDeviceKeyboard, g_settings.keyboardCodes[button]};
  }
  g_activePlayer = 0;
  g_lastInputDevice = g_settings.padType;
}

std::int32_t inputGetBinding(int device, int button) {
  if (button < 0 || button >= kGameButtonCount) return 0;
  if (device == kInputDeviceKeyboard) return g_keyBindings.keyboard[button].code;
  if (device == kInputDeviceController) return g_keyBindings.controller[button].code;
  return 0;
}

namespace {

bool inputEnabled() { return g_inputEnabled != 0; }

// The binding stores its code signed for both kinds; the mask is turned back to unsigned for the
// bit test.
std::uint32_t padMask(int button) { return static_cast<std::uint32_t>(g_keyBindings.controller[button].code); }

bool keyHeld(int button) { return g_keyboard.isOn(g_keyBindings.keyboard[button].code); }

// Whether button is held on pad 0, the keyboard or (for "Square") the middle mouse button, noting
// the device that holds it. The caller has checked the button number and that input is enabled.
bool buttonDown(int button) {
  // One matching bit is enough, and a mask of 0 never matches. The pad is tested first, so a
  // button held on both devices counts as the controller's. The device is noted per button: when
  // inputUpdate finds button 3 on the pad and button 10 on the keyboard, the later button 10
  // leaves the keyboard as the last device.
  if ((g_pads[0].m_held & padMask(button)) != 0) {
    g_lastInputDevice = kInputDeviceController;
    cursorShow(false);
    return true;
  }
  if (keyHeld(button)) {
    g_lastInputDevice = kInputDeviceKeyboard;
    return true;
  }
  // Tied to the button number, not to a binding, so rebinding "Square" does not move the middle
  // mouse button.
  if (button == BUTTON_SQUARE && (g_mouseBits & kMouseMiddleHeld) != 0) {
    g_lastInputDevice = kInputDeviceKeyboard;
    return true;
  }
  return false;
}

// A pad stick value; a stick out of rest means the controller is in use, so the cursor hides.
std::int32_t padStick(std::int16_t value) {
  if (value != 0) cursorShow(false);
  return value;
}

// Without the hook every update counts as a tick, so an edge then lasts for one inputUpdate.
bool timeChannelATicked() {
  // Filled by the world when it resets its time channels (stage set-up).
  if (g_frameworkHooks.timeChannelATicked) return g_frameworkHooks.timeChannelATicked();
  return true;
}

}  // namespace

void inputUpdate() {
  const Dovk::Input::CPadMgr* manager = Dovk::Input::CPadMgr::s_singleton;
  // With no pad manager both flags read false.
  g_controllerPresent = manager != nullptr && manager->m_acquired.load();
  g_xboxLayout = manager != nullptr && manager->m_xboxLayout.load();

  // Clearing comes before the loop so that this frame's new edges survive. Without a tick the old
  // edges stay and new ones add to them: a button that goes down in one update and up in the next,
  // with no tick at the second, reads as both pressed and released.
  if (timeChannelATicked()) {
    std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
    std::memset(g_buttonReleased, 0, sizeof g_buttonReleased);
  }
  const bool enabled = inputEnabled();
  for (int button = 0; button < kGameButtonCount; ++button) {
    // Taken before g_buttonHeld is overwritten below, since both edges compare the old state with
    // the new.
    const bool wasDown = g_buttonHeld[button] != 0;
    g_buttonPreviousHeld[button] = g_buttonHeld[button];
    // While input is disabled buttonDown is not called, so the last device and the cursor stay as
    // they are. A button held at that moment gets a released edge, and a pressed edge again if it
    // is still held when input comes back.
    const bool down = enabled && buttonDown(button);
    g_buttonHeld[button] = down ? 1 : 0;
    if (down && !wasDown) g_buttonPressed[button] = 1;
    if (!down && wasDown) g_buttonReleased[button] = 1;
  }
}

// Asks the devices now instead of reading g_buttonHeld, so the answer does not depend on
// inputUpdate having run. The checks come first because buttonDown indexes the bindings unchecked.
bool inputIsButtonDown(int button, int player) {
  if (!inputEnabled() || player != g_activePlayer) return false;
  if (button < 0 || button >= kGameButtonCount) return false;
  return buttonDown(button);
}

std::int32_t inputGetLeftStickX() {
  if (!inputEnabled()) return 0;
  // Only the key bound to "R3" slows the stick, not the pad's button, and only key values are
  // slowed. A key answer returns before padStick, so it leaves the cursor alone.
  const bool slow = keyHeld(BUTTON_R3);
  if (keyHeld(BUTTON_LS_LEFT)) return slow ? -kLeftStickSlowKeyValue : -kLeftStickKeyValue;
  if (keyHeld(BUTTON_LS_RIGHT)) return slow ? kLeftStickSlowKeyValue : kLeftStickKeyValue;
  return padStick(g_pads[0].m_leftX);
}

std::int32_t inputGetLeftStickY() {
  if (!inputEnabled()) return 0;
  if (keyHeld(BUTTON_LS_UP)) return -kLeftStickKeyValue;
  if (keyHeld(BUTTON_LS_DOWN)) return kLeftStickKeyValue;
  return padStick(g_pads[0].m_leftY);
}

std::int32_t inputGetRightStickX() {
  if (!inputEnabled()) return 0;
  if (keyHeld(BUTTON_RS_LEFT)) return -kRightStickKeyValue;
  if (keyHeld(BUTTON_RS_RIGHT)) return kRightStickKeyValue;
  return padStick(g_pads[0].m_rightX);
}

std::int32_t inputGetRightStickY() {
  if (!inputEnabled()) return 0;
  if (keyHeld(BUTTON_RS_UP)) return -kRightStickKeyValue;
  if (keyHeld(BUTTON_RS_DOWN)) return kRightStickKeyValue;
  return padStick(g_pads[0].m_rightY);
}

// Uses the devices' own press edges, not g_buttonPressed, so time channel A plays no part. It
// changes neither the last device nor the cursor, and the middle mouse button does not count.
bool inputAnyButtonTriggered() {
  if (!inputEnabled()) return false;
  const Dovk::Input::CPad& pad = g_pads[0];
  for (int button = 0; button < kGameButtonCount; ++button) {
    if ((pad.m_pressed & padMask(button)) != 0) return true;
    if (g_keyboard.isTrigger(g_keyBindings.keyboard[button].code)) return true;
  }
  if (pad.m_leftX != 0 || pad.m_leftY != 0 || pad.m_rightX != 0 || pad.m_rightY != 0) return true;
  // Only the up and down keys of the sticks count while held.
  for (int button : {BUTTON_LS_UP, BUTTON_LS_DOWN, BUTTON_RS_UP, BUTTON_RS_DOWN}) {
    if (keyHeld(button)) return true;
  }
  return false;
}

void inputLockUntilRelease() {
  g_pads[0].m_noRepeat = true;
  std::memset(g_keyboard.m_hold, 1, sizeof g_keyboard.m_hold);
}

int inputGetIconDevice(bool forceLast) {
  // Presence is the copy taken by the latest inputUpdate, so a controller that has just been
  // connected counts from the next update.
  if (!forceLast && !g_controllerPresent) return kInputDeviceKeyboard;
  return g_lastInputDevice;
}

// The bindings become all zero, not the defaults: no pad button matches until
// inputSetDefaultBindings or another writer fills them again.
void resetKeyBindingsState() {
  g_keyBindings = stcKeyBindings{};
  g_activePlayer = 0;
  g_lastInputDevice = kInputDeviceController;
  std::fill(std::begin(g_buttonHeld), std::end(g_buttonHeld), std::uint8_t{0});
  std::fill(std::begin(g_buttonPreviousHeld), std::end(g_buttonPreviousHeld), std::uint8_t{0});
  std::fill(std::begin(g_buttonPressed), std::end(g_buttonPressed), std::uint8_t{0});
  std::fill(std::begin(g_buttonReleased), std::end(g_buttonReleased), std::uint8_t{0});
  g_controllerPresent = false;
  g_xboxLayout = false;
  // What the devices hold goes too: a key left down would read as held by whatever runs next.
  Dovk::Input::resetPads();
  g_keyboard = Dovk::Input::CKeyboard{};
}

}  // namespace Tavrin
