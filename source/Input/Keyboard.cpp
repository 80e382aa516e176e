/*
 * Turns the keyboard device's raw key table into per-key state, edges and auto-repeat for the
 * global record. setup opens the device, update compares a new table with m_state each time it
 * runs, and releaseDevice gives the device back. The queries only read what the last update left.
 * Without a device, update returns at once and the record keeps its values.
 */
#include "source/Input/Keyboard.h"

#include <cstring>

#include "source/Input/Input.h"

namespace Dovk::Input {

CKeyboard g_keyboard;

namespace {
bool validKey(int key) { return key >= 0 && key < CKeyboard::kKeyCount; }
}  // namespace

// The high bit of a key byte means down; a key outside the table answers false.
bool CKeyboard::isOn(int key) const { return validKey(key) && (m_state[key] & 0x80) != 0; }
bool CKeyboard::isTrigger(int key) const { return validKey(key) && (m_pressed[key] & 0x80) != 0; }
bool CKeyboard::isRepeat(int key) const { return validKey(key) && (m_repeat[key] & 0x80) != 0; }

void CKeyboard::setup(platform::input::InputSystem* system, platform::WindowHandle window) {
  using platform::input::Result;
  if (system == nullptr || window == nullptr) {
    m_present = false;
    return;
  }
  // Tells only that a system and a window were given: it stays true when the device cannot be made
  // or set up.
  m_present = true;
  m_repeatDelay = kRepeatDelay;
  m_device = system->createKeyboard();
  if (m_device == nullptr) {
    showInputWarning("NO KEYBOARD!");
    return;
  }
  // A device whose set-up failed is released: the record then stays as it is.
  const char* failure = nullptr;
  if (m_device->setDataFormat(platform::input::DataFormat::Keyboard) != Result::Ok) {
    failure = "キーボードのデータフォーマットを設定できません";
  } else if (m_device->setCooperativeLevel(
                 window, platform::input::kCoopNonExclusive | platform::input::kCoopForeground) != Result::Ok) {
    failure = "キーボードの協調モードを設定できません";
  }
  if (failure != nullptr) {
    m_device.reset();
    showInputWarning(failure);
    return;
  }
  m_device->acquire();
}

void CKeyboard::update() {
  if (m_device == nullptr) return;
  std::uint8_t now[kKeyCount];
  if (m_device->getDeviceState(now, sizeof now) != platform::input::Result::Ok) {
    // The keys stay as they were: no edges this frame.
    m_device->acquire();
    std::memcpy(now, m_state, sizeof now);
  }
  for (int key = 0; key < kKeyCount; ++key) {
    const std::uint8_t a = now[key];
    const std::uint8_t o = m_state[key];
    m_pressed[key] = static_cast<std::uint8_t>(a & ~o);
    m_released[key] = static_cast<std::uint8_t>(o & ~a);
    if (a == 0) {
      m_repeatCounter[key] = 0;
      m_hold[key] = 0;
      m_repeat[key] = 0;
    } else if (m_hold[key] != 0) {
      m_repeat[key] = 0;
      m_repeatCounter[key] = 0;
    } else if (m_repeatCounter[key] < m_repeatDelay) {
      // Repeat on the first frame and on the frame the counter reaches the delay; from then on
      // every frame.
      ++m_repeatCounter[key];
      // With a delay of 3, a held key repeats on frames 1 and 3, then on each frame from 4 on.
      m_repeat[key] = (m_repeatCounter[key] == 1 || m_repeatCounter[key] == m_repeatDelay) ? a : 0;
    } else {
      m_repeat[key] = a;
    }
    // Stored last, since the edges above need the previous frame's value.
    m_state[key] = a;
  }
}

void CKeyboard::releaseDevice() {
  if (m_device != nullptr) m_device->unacquire();
  m_device.reset();
}

}  // namespace Dovk::Input
