#pragma once
// The mouse record g_mouse: movement since the last frame, eight buttons, and the flags of what
// started this frame. Main thread only.
#include <array>
#include <cstdint>
#include <memory>

#include "platform/input/InputDevice.h"

namespace Dovk::Input {

class CMouse {
 public:
  bool isLeftOn() const { return (m_state.buttons[0] & 0x80) != 0; }
  bool isRightOn() const { return (m_state.buttons[1] & 0x80) != 0; }
  bool isMiddleOn() const { return (m_state.buttons[2] & 0x80) != 0; }
  bool isLeftTrigger() const { return (m_buttonPressed[0] & 0x80) != 0; }
  bool isRightTrigger() const { return (m_buttonPressed[1] & 0x80) != 0; }
  bool isMiddleTrigger() const { return (m_buttonPressed[2] & 0x80) != 0; }
  // The wheel started moving this frame.
  bool isWheelTrigger() const { return m_movedWheel; }
  // The cursor in client coordinates of the game window as (x, y, 0, 0).
  std::array<float, 4> getCursorPos() const;

  // Makes and configures the system mouse; failures are shown in warning boxes.
  void setup(platform::input::InputSystem* system, platform::WindowHandle window);
  // One frame: read the movement and buttons and derive the flags.
  void update();
  void releaseDevice();

  std::unique_ptr<platform::input::Device> m_device;
  platform::input::MouseState m_state;
  bool m_movedX = false;  // non-zero now, zero in the previous frame
  bool m_movedY = false;
  bool m_movedWheel = false;
  std::uint8_t m_buttonPressed[8] = {};
  bool m_present = false;
};

extern CMouse g_mouse;

}  // namespace Dovk::Input
