/*
 * Keeps the mouse state read in the latest frame and compares it with the newly read one, so that
 * other code can ask what is held and what has just started. setup makes and acquires the device,
 * update must then run once a frame because the flags last only until its next call that has a
 * device, and releaseDevice ends it. Without a device, update leaves the record untouched.
 */
#include "source/Input/Mouse.h"

#include "source/Input/Input.h"

namespace Dovk::Input {

CMouse g_mouse;

std::array<float, 4> CMouse::getCursorPos() const {
  int x = 0;
  int y = 0;
  platform::input::InputSystem* system = directInput();
  if (system != nullptr) system->getCursorPos(x, y);
  return {static_cast<float>(x), static_cast<float>(y), 0.0f, 0.0f};
}

void CMouse::setup(platform::input::InputSystem* system, platform::WindowHandle window) {
  using platform::input::Result;
  if (system == nullptr || window == nullptr) {
    m_present = false;
    return;
  }
  m_present = true;
  m_device = system->createMouse();
  if (m_device == nullptr) {
    showInputWarning("NO MOUSE!");
    return;
  }
  // A device whose set-up failed is released: the record then stays as it is.
  const char* failure = nullptr;
  if (m_device->setDataFormat(platform::input::DataFormat::Mouse) != Result::Ok) {
    failure = "マウスのデータフォーマットを設定できません";
  } else if (m_device->setCooperativeLevel(
                 window, platform::input::kCoopNonExclusive | platform::input::kCoopForeground) != Result::Ok) {
    failure = "マウスの協調モードを設定できません";
  } else if (m_device->setRelativeAxisMode() != Result::Ok) {
    failure = "マウスのプロパティを設定できません";
  }
  if (failure != nullptr) {
    m_device.reset();
    showInputWarning(failure);
    return;
  }
  m_device->acquire();
}

void CMouse::update() {
  if (m_device == nullptr) return;
  platform::input::MouseState now;
  if (m_device->getDeviceState(&now, sizeof now) != platform::input::Result::Ok) {
    // The mouse stays as it was: nothing starts this frame.
    m_device->acquire();
    // Comparing the old state with itself clears every start flag, while held buttons stay held.
    now = m_state;
  }
  m_movedX = now.x != 0 && m_state.x == 0;
  m_movedY = now.y != 0 && m_state.y == 0;
  m_movedWheel = now.z != 0 && m_state.z == 0;
  for (int button = 0; button < 8; ++button) {
    // Keeps the bits that are set now and were clear before: 0x80 after 0x00 gives 0x80, 0x80
    // after 0x80 gives 0.
    m_buttonPressed[button] = static_cast<std::uint8_t>(now.buttons[button] & ~m_state.buttons[button]);
  }
  // Stored last, since the flags above need the previous frame's values.
  m_state = now;
}

void CMouse::releaseDevice() {
  if (m_device != nullptr) m_device->unacquire();
  m_device.reset();
}

}  // namespace Dovk::Input
