#pragma once
// The keyboard record g_keyboard: 256 key bytes indexed by key code (platform/input/KeyCodes.h,
// the codes the settings file stores), with pressed, released and repeat forms. Main thread only.
#include <cstdint>
#include <memory>

#include "platform/input/InputDevice.h"

namespace Dovk::Input {

class CKeyboard {
 public:
  static constexpr int kKeyCount = 256;
  static constexpr std::int32_t kRepeatDelay = 20;

  // Bit 7 of the current, pressed or repeat byte; false for a key outside 0 to 255.
  bool isOn(int key) const;
  bool isTrigger(int key) const;
  bool isRepeat(int key) const;

  // Makes and configures the system keyboard; failures are shown in warning boxes.
  void setup(platform::input::InputSystem* system, platform::WindowHandle window);
  // One frame: read the keys and derive pressed, released and repeat.
  void update();
  void releaseDevice();

  std::unique_ptr<platform::input::Device> m_device;
  std::uint8_t m_state[kKeyCount] = {};
  std::uint8_t m_pressed[kKeyCount] = {};
  std::uint8_t m_repeat[kKeyCount] = {};
  std::uint8_t m_released[kKeyCount] = {};
  std::int32_t m_repeatCounter[kKeyCount] = {};
  std::int32_t m_repeatDelay = kRepeatDelay;
  bool m_present = false;
  // A set flag keeps the key from repeating until it is released.
  std::uint8_t m_hold[kKeyCount] = {};
};

extern CKeyboard g_keyboard;

}  // namespace Dovk::Input
