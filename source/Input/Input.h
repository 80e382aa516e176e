#pragma once
// The Input module: keyboard, mouse and one game controller, read once per frame on the main
// thread into the global records g_keyboard, g_mouse and g_pads, which the game reads directly.
// A hot-plug thread, "DeviceCheckThread", looks for a controller while none is attached.
#include "platform/input/InputDevice.h"
#include "platform/ui/Window.h"

namespace Dovk::Input {

// What the graphics manager hands over: the addresses of its instance and window handles. The
// hot-plug thread reads the window through this address, so the handle may only change while the
// module is stopped.
struct SInitParam {
  void* const* instance = nullptr;
  const platform::WindowHandle* window = nullptr;
};

// Starts the module (main thread): banner "Input", CPadMgr, the input system, the controller,
// "DeviceCheckThread", the mouse and the keyboard. Returns true when the input system could not be
// made (a warning box says so); false otherwise.
bool initialize(const SInitParam* param);
// Stops the hot-plug thread, then releases the controller, the mouse, the keyboard and CPadMgr.
int terminate();
// Once per frame on the main thread while the window is active: the four pads in index order,
// then the mouse, then the keyboard.
void update();

// The input system (null before initialize, after terminate, or when it could not be made). Made
// and destroyed on the main thread while the hot-plug thread is not running.
platform::input::InputSystem* directInput();
// The window the devices cooperate with; null while there is none.
platform::WindowHandle inputWindow();

// Shows a warning box with the caption "WARNING".
void showInputWarning(const char* text);

}  // namespace Dovk::Input
