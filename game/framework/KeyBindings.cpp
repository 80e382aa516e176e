#include "game/framework/KeyBindings.h"

#include "game/framework/Settings.h"

stcKeyBindings g_keyBindings;
int g_activePlayer = 0;
int g_lastInputDevice = kInputDeviceController;

const char* const kGameButtonNames[kGameButtonCount] = {
    "Up", "Down", "Left", "Right", "Start", "Select", "Square", "Cross",
    "Circle", "Triangle", "L", "R", "L2", "R2", "L3", "R3",
    // "LSUpS" is how the settings file has always spelled it.
    "LSUpS", "LSDown", "LSLeft", "LSRight", "RSUp", "RSDown", "RSLeft", "RSRight",
};

const std::uint32_t kDefaultControllerMasks[kGameButtonCount] = {
    0x1000, 0x4000, 0x8000, 0x2000, 0x80, 0x40, 0x4, 0x1, 0x2, 0x8, 0x10, 0x20,
    0x400, 0x800, 0x100, 0x200, 0x10000, 0x40000, 0x80000, 0x20000, 0x100000, 0x400000, 0x800000, 0x200000,
};

// R, F, I, O, Escape, Tab, K, J, L, C, Q, E, 1, 2, 3, left Shift, W, S, A, D and the cursor keys.
const std::int32_t kDefaultKeyboardCodes[kGameButtonCount] = {
    0x13, 0x21, 0x17, 0x18, 0x01, 0x0F, 0x25, 0x24, 0x26, 0x2E, 0x10, 0x12,
    0x02, 0x03, 0x04, 0x2A, 0x11, 0x1F, 0x1E, 0x20, 0xC8, 0xD0, 0xCB, 0xCD,
};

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
