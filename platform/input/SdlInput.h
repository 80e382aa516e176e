#pragma once
// The input system on SDL2: game controllers through SDL's game-controller API, presented as the
// standard joystick record in the Xbox layout; the keyboard and the mouse from the events of the
// window thread.
#include <cstdint>
#include <memory>

#include "platform/input/InputDevice.h"

namespace platform::input {

// Starts SDL's game-controller part (once per process; it then stays up, as the video part does)
// and makes the system. Null when SDL cannot start it.
std::unique_ptr<InputSystem> createSdlInputSystem();

// The key code of KeyCodes.h for an SDL scan code; 0 for keys the keyboard record has no byte for.
std::uint8_t keyCodeFromSdlScancode(int scancode);

// Game-controller values as the joystick record gives them: an SDL axis (-32768 to 32767) placed
// linearly on minimum to maximum, and the d-pad as a hat angle in hundredths of a degree.
std::int32_t scaleSdlAxis(std::int32_t value, std::int32_t minimum, std::int32_t maximum);
std::uint32_t povFromDpad(bool up, bool right, bool down, bool left);

// The name a controller is presented under. Every controller is presented in the Xbox layout (left
// stick X/Y, right stick RX/RY, both triggers on Z), so the name says so: the engine picks the
// layout by looking for "Xbox" in it.
constexpr const char* kXboxLayoutSuffix = " (Xbox layout)";

}  // namespace platform::input
