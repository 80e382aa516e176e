#pragma once
// The 24 game buttons and their bindings: per button a keyboard scan code (DirectInput numbering)
// and a controller bit mask tested against pad 0's held-button word. Filled from the settings at
// start-up, rewritten by the key configuration, written back to the settings at exit.
//
// The game never reads keys or controller bits by themselves: it asks for game buttons, stick
// values and mouse bits (Cursor.h), which the readers below fold from the engine's keyboard,
// mouse and pad records. While g_inputEnabled is 0 every button reads as up and every stick as 0.
// Main thread only.
#include <cstdint>

namespace Tavrin {

constexpr int kGameButtonCount = 24;

enum eGAME_BUTTON {
  BUTTON_UP,
  BUTTON_DOWN,
  BUTTON_LEFT,
  BUTTON_RIGHT,
  BUTTON_START,
  BUTTON_SELECT,
  BUTTON_SQUARE,
  BUTTON_CROSS,
  BUTTON_CIRCLE,
  BUTTON_TRIANGLE,
  BUTTON_L,
  BUTTON_R,
  BUTTON_L2,
  BUTTON_R2,
  BUTTON_L3,
  BUTTON_R3,
  BUTTON_LS_UP,
  BUTTON_LS_DOWN,
  BUTTON_LS_LEFT,
  BUTTON_LS_RIGHT,
  BUTTON_RS_UP,
  BUTTON_RS_DOWN,
  BUTTON_RS_LEFT,
  BUTTON_RS_RIGHT,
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

// Per game button, rebuilt by inputUpdate (0 or 1 each): held now, held in the step before, went
// down, went up. The edges are cleared only after a frame in which time channel A ticked, so a
// press between two ticks is still seen at the next tick; whoever reads them pairs them with that
// tick.
extern std::uint8_t g_buttonHeld[kGameButtonCount];
extern std::uint8_t g_buttonPreviousHeld[kGameButtonCount];
extern std::uint8_t g_buttonPressed[kGameButtonCount];
extern std::uint8_t g_buttonReleased[kGameButtonCount];
// Copies of the pad manager's flags, taken by inputUpdate: a controller is present, and it has the
// Xbox layout.
extern bool g_controllerPresent;
extern bool g_xboxLayout;

// The key values of the stick readers.
constexpr std::int32_t kLeftStickKeyValue = 125;
constexpr std::int32_t kLeftStickSlowKeyValue = 50;  // while the key of "R3" is held too
constexpr std::int32_t kRightStickKeyValue = 100;

// Once per frame, right after the engine's input step: the game buttons from pad 0, the keyboard
// and the middle mouse button (for "Square").
void inputUpdate();
// Whether player holds button now: pad 0 (the controller becomes the last device and the cursor
// hides), else the keyboard (the keyboard becomes the last device), else for "Square" the middle
// mouse button. False while input is disabled, for a player other than g_activePlayer, or for a
// button outside 0 to 23.
bool inputIsButtonDown(int button, int player);
// Stick values. The keys of the stick's buttons come first (left stick -125 / 125, horizontally
// -50 / 50 while the key of "R3" is held; right stick -100 / 100; the up or left key wins over its
// opposite); else pad 0's stick, which hides the cursor when it is not 0. 0 while input is
// disabled.
std::int32_t inputGetLeftStickX();
std::int32_t inputGetLeftStickY();
std::int32_t inputGetRightStickX();
std::int32_t inputGetRightStickY();
// Whether some button went down this frame on pad 0 or the keyboard, or a pad stick is out of
// rest, or the key of a stick's up or down button is held. False while input is disabled.
bool inputAnyButtonTriggered();
// Held buttons stop repeating: pad 0 until its held buttons change, each key until it is released.
void inputLockUntilRelease();
// The device whose button icons to show: the keyboard (1) when no controller is present unless
// forceLast, else g_lastInputDevice.
int inputGetIconDevice(bool forceLast);

// Puts the bindings, the active player, the button states and what the pads and the keyboard hold
// back to their start-up state.
void resetKeyBindingsState();

}  // namespace Tavrin
