#pragma once
// The input device layer: an input system that makes the system keyboard, the system mouse and
// game-controller devices, and devices that are configured, acquired and then read as fixed
// records (a game controller as the standard joystick record, the keyboard as 256 key bytes
// indexed by the key codes of KeyCodes.h, the mouse as relative motion with eight buttons).
//
// Two systems exist: the SDL2 one (SdlInput.h), which the engine gets by default, and a fake that
// tests script (FakeInput.h), installed with setInputSystemFactory.
//
// Threads: an input system may be asked for devices from any thread while devices it made are read
// on another. One device is used by one thread at a time; a device may be handed to another thread
// once it is fully set up. Devices may outlive the system that made them (they then read nothing
// new).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Window.h"

namespace platform::input {

enum class Result {
  Ok,
  InputLost,    // the device was lost (unplugged); it will not come back
  NotAcquired,  // the device has to be acquired before it can be read
  Failed,       // the call cannot be done (bad size, missing set-up, device gone)
};

// The standard joystick record: six axes, two sliders, four hats in hundredths of a degree
// (kPovCentered when the hat rests) and 32 button bytes (bit 7 = down).
struct JoystickState {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  std::int32_t rx = 0;
  std::int32_t ry = 0;
  std::int32_t rz = 0;
  std::int32_t sliders[2] = {0, 0};
  std::uint32_t pov[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  std::uint8_t buttons[32] = {};
};
static_assert(sizeof(JoystickState) == 80);
constexpr std::uint32_t kPovCentered = 0xFFFFFFFFu;

// The mouse record: movement along X, Y and the wheel since the last read, and 8 button bytes.
struct MouseState {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t z = 0;
  std::uint8_t buttons[8] = {};
};
static_assert(sizeof(MouseState) == 20);

constexpr std::size_t kKeyboardStateSize = 256;

// One wheel notch, in the units of MouseState::z.
constexpr std::int32_t kWheelDelta = 120;

// Which record getDeviceState fills.
enum class DataFormat { Joystick, Keyboard, Mouse };

// Cooperative-level flags, as the engine passes them.
constexpr std::uint32_t kCoopExclusive = 0x1;
constexpr std::uint32_t kCoopNonExclusive = 0x2;
constexpr std::uint32_t kCoopForeground = 0x4;
constexpr std::uint32_t kCoopBackground = 0x8;

class Device {
 public:
  virtual ~Device() = default;
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Chooses the record the device is read as; must match the kind of device.
  virtual Result setDataFormat(DataFormat format) = 0;
  // Binds the device to the window; Failed without a window.
  virtual Result setCooperativeLevel(WindowHandle window, std::uint32_t flags) = 0;
  // Makes every axis report values from minimum to maximum (game controllers).
  virtual Result setAxisRange(std::int32_t minimum, std::int32_t maximum) = 0;
  // Makes the axes report movement since the last read (the mouse).
  virtual Result setRelativeAxisMode() = 0;
  // Starts delivering input; needs the data format. Never answers InputLost.
  virtual Result acquire() = 0;
  virtual Result unacquire() = 0;
  // Brings the device's state up to date; InputLost once the device is gone.
  virtual Result poll() = 0;
  // Copies the state as the record of the data format; size must be that record's size. The
  // output is untouched unless Ok.
  virtual Result getDeviceState(void* out, std::size_t size) = 0;
  // The product name of the device.
  virtual std::string instanceName() const = 0;
};

class InputSystem {
 public:
  virtual ~InputSystem() = default;
  InputSystem() = default;
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  // The system keyboard and mouse; null when there is none.
  virtual std::unique_ptr<Device> createKeyboard() = 0;
  virtual std::unique_ptr<Device> createMouse() = 0;
  // Goes through the game controllers and makes the device of the first one that can be made;
  // null when there is none.
  virtual std::unique_ptr<Device> createFirstController() = 0;
  // The cursor position in client coordinates of the game window; false when unknown.
  virtual bool getCursorPos(int& x, int& y) = 0;
};

// Makes the input system: the installed factory's, else the SDL one. Null when it cannot start.
// The instance handle is passed on to the factory; the SDL system does not need it.
std::unique_ptr<InputSystem> createInputSystem(void* instance);

using InputSystemFactory = std::function<std::unique_ptr<InputSystem>(void* instance)>;
// Replaces the system createInputSystem makes (tests); an empty factory brings back SDL.
void setInputSystemFactory(InputSystemFactory factory);

}  // namespace platform::input
