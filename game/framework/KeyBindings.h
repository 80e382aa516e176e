#pragma once
// The 24 game buttons and their bindings: per button a keyboard scan code (DirectInput numbering)
// and a controller bit mask tested against pad 0's held-button word. Filled from the settings at
// start-up, rewritten by the key configuration, written back to the settings at exit. Main thread.
#include <cstdint>

constexpr int kGameButtonCount = 24;

enum eGAME_BUTTON {
  BUTTON_UP, BUTTON_DOWN, BUTTON_LEFT, BUTTON_RIGHT, BUTTON_START, BUTTON_SELECT,
  BUTTON_SQUARE, BUTTON_CROSS, BUTTON_CIRCLE, BUTTON_TRIANGLE, BUTTON_L, BUTTON_R,
  BUTTON_L2, BUTTON_R2, BUTTON_L3, BUTTON_R3,
  BUTTON_LS_UP, BUTTON_LS_DOWN, BUTTON_LS_LEFT, BUTTON_LS_RIGHT,
  BUTTON_RS_UP, BUTTON_RS_DOWN, BUTTON_RS_LEFT, BUTTON_RS_RIGHT,
};

// Binding kinds, and the devices of inputGetBinding and g_lastInputDevice.
constexpr int kInputDeviceController = 0;
constexpr int kInputDeviceKeyboard = 1;

struct stcKeyBinding {
  std::int32_t kind;  // 1 keyboard, 0 controller
  std::int32_t code;  // scan code, or bit mask of the pad word
};

struct stcKeyBindings {
  stcKeyBinding keyboard[kGameButtonCount];
  stcKeyBinding controller[kGameButtonCount];
};

extern stcKeyBindings g_keyBindings;

// Names as the settings keys use them ("Controller" / "Keyboard" + name).
extern const char* const kGameButtonNames[kGameButtonCount];
extern const std::uint32_t kDefaultControllerMasks[kGameButtonCount];
extern const std::int32_t kDefaultKeyboardCodes[kGameButtonCount];

// The input owner; button readers given another player number report nothing.
extern int g_activePlayer;
// The device used last: 0 controller, 1 keyboard. Chooses the button icons; saved as the pad type.
extern int g_lastInputDevice;

// Copies the settings' masks and scan codes into the bindings, makes player 0 the input owner and
// the settings' pad type the last device.
void inputSetDefaultBindings();
// The keyboard code (device 1) or controller mask (device 0) of a button; 0 for any other device
// or a button number outside 0 to 23.
std::int32_t inputGetBinding(int device, int button);
