#include "source/Input/Pad.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "source/Core/Singleton.h"
#include "source/Input/Input.h"

namespace Dovk::Input {

CPadMgr* CPadMgr::s_singleton = nullptr;
CPad g_pads[kPadCount];
SPadRaw g_padRaw[kPadCount];

namespace {

using platform::input::Device;
using platform::input::Result;

// The published controller. Stored by the hot-plug thread (or initialize) once fully set up, taken
// away and released by the main thread. Publishing and taking away happen under
// g_publishMutex together with the acquired flag, so the flag always tells whether a controller is
// published; reading the pointer needs no lock, since only the main thread releases it.
std::atomic<Device*> g_controller{nullptr};
std::mutex g_publishMutex;
// Asks "DeviceCheckThread" to end; the event wakes it from its wait between looks.
std::atomic<bool> g_deviceCheckStop{false};
std::unique_ptr<Core::CEvent> g_deviceCheckWake;

constexpr std::int32_t kDeviceCheckPasses = 60;

// First dead zone: nothing up to 300, then an eighth.
std::int32_t firstDeadZone(std::int32_t value) {
  if (value <= 300 && value >= -300) return 0;
  return value / 8;
}

// Stick scaling after the first dead zone: 32 more of dead zone, then 94 steps stretched to 127.
std::int16_t scaleStick(std::int32_t value) {
  const std::int64_t magnitude = std::llabs(static_cast<std::int64_t>(value));
  std::int64_t scaled = magnitude - 32;
  if (scaled < 0) scaled = 0;
  if (scaled > 95) scaled = 95;
  scaled = scaled * 127 / 94;
  if (scaled > 127) scaled = 127;
  return static_cast<std::int16_t>(value < 0 ? -scaled : scaled);
}

// Radial dead zone: a stick within 12 of the centre is at rest.
void radialDeadZone(std::int16_t& x, std::int16_t& y) {
  const double length = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
  if (length <= 12.0) {
    x = 0;
    y = 0;
  }
}

bool nameHas(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

void resetRaw(SPadRaw& raw, int index) {
  raw = SPadRaw{};
  raw.index = static_cast<std::uint8_t>(index);
}

// Takes the published controller away (main thread).
Device* takeController() {
  std::lock_guard lock(g_publishMutex);
  if (CPadMgr::s_singleton != nullptr) CPadMgr::s_singleton->m_acquired = false;
  return g_controller.exchange(nullptr);
}

void dropController() {
  delete takeController();
  // A released controller reports nothing held: the records go back to rest, so a button or stick
  // held while the controller was pulled out does not stay held.
  for (int i = 0; i < kPadCount; ++i) {
    const bool separate = g_padRaw[i].separateTriggers;
    resetRaw(g_padRaw[i], i);
    g_padRaw[i].separateTriggers = separate;
  }
}

unsigned deviceCheckThreadMain(void*) {
  // Each wake-up is a due look: a missing controller is looked for every interval (initialize has
  // just looked), and the thread sleeps in between instead of counting short passes.
  for (;;) {
    g_deviceCheckWake->waitFor(kDeviceCheckIntervalMilliseconds);
    if (g_deviceCheckStop.load()) break;
    std::int32_t passCount = kDeviceCheckPasses;
    runDeviceCheckPass(passCount);
  }
  return 0;
}

}  // namespace

void CPadMgr::create() { Core::createSingleton(s_singleton, "CPadMgr", DOVK_HERE); }

void CPadMgr::release() { Core::releaseSingleton(s_singleton, "CPadMgr", DOVK_HERE); }

void resetPads() {
  for (int i = 0; i < kPadCount; ++i) {
    g_pads[i] = CPad{};
    g_pads[i].m_index = static_cast<std::uint8_t>(i);
    resetRaw(g_padRaw[i], i);
  }
}

void CPad::clearButtons(std::uint32_t mask) {
  m_held &= ~mask;
  m_pressed &= ~mask;
  m_repeat &= ~mask;
}

void foldPadRaw(SPadRaw& raw, CPadMgr& manager) {
  const platform::input::JoystickState& state = raw.state;
  std::uint32_t bits = 0;

  // 1. Buttons 0 to 11.
  for (int button = 0; button < 12; ++button) {
    if ((state.buttons[button] & 0x80) != 0) bits |= 1u << button;
  }

  // 2. Second layout: its trigger axes rest at -1000 unless the trigger buttons are down. The
  // hot-plug thread may set the flag meanwhile; its value then wins.
  std::uint8_t second = manager.m_secondLayout.load();
  std::uint8_t next = second;
  if (next == kSecondLayoutDetected && state.rx < -500 && state.ry < -500) next = kSecondLayoutAtRest;
  if ((next == kSecondLayoutDetected || next == kSecondLayoutAtRest) &&
      ((state.rx != -1000 && (state.buttons[6] & 0x80) == 0) ||
       (state.ry != -1000 && (state.buttons[7] & 0x80) == 0))) {
    next = kSecondLayoutNone;
  }
  if (next != second) manager.m_secondLayout.compare_exchange_strong(second, next);
  const bool secondAtRest = next == kSecondLayoutAtRest;
  const bool xbox = manager.m_xboxLayout.load();

  // 3. First dead zone. The right stick falls back to Z and RZ (the second layout's right stick);
  // under the Xbox layout Z holds the triggers, so the fallback gives 0 there.
  const std::int32_t leftX = firstDeadZone(state.x);
  const std::int32_t leftY = firstDeadZone(state.y);
  const bool rxInDeadZone = state.rx <= 300 && state.rx >= -300;
  const bool ryInDeadZone = state.ry <= 300 && state.ry >= -300;
  std::int32_t rightX = 0;
  std::int32_t rightY = 0;
  if (!rxInDeadZone && !secondAtRest) {
    rightX = firstDeadZone(state.rx);
  } else if (!xbox) {
    rightX = firstDeadZone(state.z);
  }
  if (!ryInDeadZone && !secondAtRest) {
    rightY = firstDeadZone(state.ry);
  } else if (!xbox) {
    rightY = firstDeadZone(state.rz);
  }

  // 4. Hat 0, in hundredths of a degree; diagonals set two bits.
  const std::uint32_t pov = state.pov[0];
  if (pov == 0 || pov == 4500 || pov == 31500) bits |= kPadHatUp;
  if (pov == 4500 || pov == 9000 || pov == 13500) bits |= kPadHatRight;
  if (pov == 13500 || pov == 18000 || pov == 22500) bits |= kPadHatDown;
  if (pov == 22500 || pov == 27000 || pov == 31500) bits |= kPadHatLeft;

  // 5. Xbox triggers: one shared axis on Z, or separate ones on Z and RZ once RZ has moved.
  if (xbox) {
    if (state.rz != 0) raw.separateTriggers = true;
    if (!raw.separateTriggers) {
      if (state.z >= 768) bits |= kPadLeftTrigger;
      if (state.z < -767) bits |= kPadRightTrigger;
    } else {
      if (state.z >= 536) bits |= kPadLeftTrigger;
      if (state.rz > 535) bits |= kPadRightTrigger;
    }
  }

  // 6. Stick directions beyond 60.
  if (leftY < -60) bits |= kPadLeftStickUp;
  if (leftX > 60) bits |= kPadLeftStickRight;
  if (leftY > 60) bits |= kPadLeftStickDown;
  if (leftX < -60) bits |= kPadLeftStickLeft;
  if (rightY < -60) bits |= kPadRightStickUp;
  if (rightX > 60) bits |= kPadRightStickRight;
  if (rightY > 60) bits |= kPadRightStickDown;
  if (rightX < -60) bits |= kPadRightStickLeft;

  raw.buttons = bits;
  raw.sticks[SPadRaw::STICK_LEFT_X] = leftX;
  raw.sticks[SPadRaw::STICK_RIGHT_X] = rightX;
  raw.sticks[SPadRaw::STICK_LEFT_Y] = leftY;
  raw.sticks[SPadRaw::STICK_RIGHT_Y] = rightY;
}

void CPad::update(const SPadRaw& raw, const CPadMgr& manager) {
  // 1. Held word.
  m_previousHeld = m_lastHeld;
  m_held = raw.buttons;
  m_connected = true;

  // 2. Sticks.
  m_leftRawX = scaleStick(raw.sticks[SPadRaw::STICK_LEFT_X]);
  m_leftRawY = scaleStick(raw.sticks[SPadRaw::STICK_LEFT_Y]);
  m_rightRawX = scaleStick(raw.sticks[SPadRaw::STICK_RIGHT_X]);
  m_rightRawY = scaleStick(raw.sticks[SPadRaw::STICK_RIGHT_Y]);
  std::int16_t leftX = m_leftRawX;
  std::int16_t leftY = m_leftRawY;
  std::int16_t rightX = m_rightRawX;
  std::int16_t rightY = m_rightRawY;
  radialDeadZone(leftX, leftY);
  radialDeadZone(rightX, rightY);
  if (leftX == 0 && leftY == 0 && rightX == 0 && rightY == 0) {
    m_leftX = m_leftY = m_rightX = m_rightY = 0;
    m_stickActive = false;
  } else if (m_stickMode) {
    const bool leftAtRest = leftX == 0 && leftY == 0;
    m_leftX = leftAtRest ? rightX : leftX;
    m_leftY = leftAtRest ? rightY : leftY;
    m_rightX = 0;
    m_rightY = 0;
    m_stickActive = true;
  } else {
    m_leftX = leftX;
    m_leftY = leftY;
    m_rightX = rightX;
    m_rightY = rightY;
    m_stickActive = true;
  }
  m_sticksStored = true;

  // 3. Pressed.
  m_pressed = m_held & ~m_previousHeld;

  // 4. Repeat: at the first delay, then every interval, while the held word stays the same.
  m_repeat = m_pressed;
  if (m_held != m_previousHeld) {
    m_repeatCounter = 0;
    m_noRepeat = false;
  } else if (!m_noRepeat) {
    ++m_repeatCounter;
    const int delay = manager.m_firstRepeatDelay;
    const int interval = manager.m_repeatInterval;
    if (m_repeatCounter == delay) {
      m_repeat = m_held & kPadRepeatMask;
    } else if (m_repeatCounter == delay + interval) {
      m_repeat = m_held & kPadRepeatMask;
      m_repeatCounter = static_cast<std::int16_t>(delay);
    }
  }

  // 5.
  m_lastHeld = m_held;
}

bool setupController(bool showErrors) {
  CPadMgr* manager = CPadMgr::s_singleton;
  platform::input::InputSystem* system = directInput();
  if (manager == nullptr || system == nullptr) return false;

  std::unique_ptr<Device> device = system->createFirstController();
  if (device == nullptr) return false;  // no controller: nothing to say
  auto fail = [showErrors](const char* text) {
    if (showErrors) showInputWarning(text);
    return false;
  };
  if (device->setDataFormat(platform::input::DataFormat::Joystick) != Result::Ok) {
    return fail("コントローラーのデータフォーマットを設定できません");
  }
  if (device->setCooperativeLevel(
          inputWindow(), platform::input::kCoopNonExclusive | platform::input::kCoopBackground) != Result::Ok) {
    return fail("コントローラーの協調モード設定できません");
  }
  if (device->setAxisRange(kPadAxisMinimum, kPadAxisMaximum) != Result::Ok) {
    return fail("コントローラーのプロパティを設定できません");
  }
  if (device->poll() != Result::Ok) {
    Result acquired;
    do {
      acquired = device->acquire();
    } while (acquired == Result::InputLost);
  }
  const std::string name = device->instanceName();
  if (nameHas(name, "XBOX") || nameHas(name, "Xbox")) {
    manager->m_xboxLayout = true;
  } else if (nameHas(name, "Wireless Controller")) {
    manager->m_secondLayout = kSecondLayoutDetected;
  }

  // Publish only into an empty place: a controller is never replaced while the main thread may be
  // reading it.
  std::lock_guard lock(g_publishMutex);
  if (g_controller.load() != nullptr) return false;
  g_controller = device.release();
  manager->m_acquired = true;
  return true;
}

platform::input::Device* publishedController() { return g_controller.load(); }

void pollController(SPadRaw& raw) {
  Device* device = g_controller.load();
  if (device == nullptr) return;
  if (device->poll() != Result::Ok) {
    Result acquired;
    do {
      acquired = device->acquire();
    } while (acquired == Result::InputLost);
    // The hot-plug thread sets the controller up again when it comes back.
    dropController();
    return;
  }
  // A failed read leaves the record as it was.
  device->getDeviceState(&raw.state, sizeof raw.state);
}

void releaseController() {
  Device* device = takeController();
  if (device != nullptr) device->unacquire();
  delete device;
}

bool runDeviceCheckPass(std::int32_t& passCount) {
  if (passCount < kDeviceCheckPasses) ++passCount;
  if (g_controller.load() != nullptr || passCount < kDeviceCheckPasses) return false;
  passCount = 0;
  if (directInput() != nullptr && inputWindow() != nullptr) setupController(false);
  return true;
}

void startDeviceCheckThread() {
  CPadMgr* manager = CPadMgr::s_singleton;
  if (manager == nullptr || manager->m_deviceCheckThread != nullptr) return;
  g_deviceCheckStop = false;
  if (g_deviceCheckWake == nullptr) g_deviceCheckWake = std::make_unique<Core::CEvent>("EVTFLG_NO_NAME");
  g_deviceCheckWake->clear();
  manager->m_deviceCheckThread = Core::CThread::start(deviceCheckThreadMain, nullptr, 1024, true, "DeviceCheckThread");
}

void stopDeviceCheckThread() {
  CPadMgr* manager = CPadMgr::s_singleton;
  if (manager == nullptr || manager->m_deviceCheckThread == nullptr) return;
  g_deviceCheckStop = true;
  g_deviceCheckWake->set();
  manager->m_deviceCheckThread->wait();
  delete manager->m_deviceCheckThread;
  manager->m_deviceCheckThread = nullptr;
}

void updatePads() {
  CPadMgr* manager = CPadMgr::s_singleton;
  if (manager == nullptr) return;
  for (int i = 0; i < kPadCount; ++i) {
    pollController(g_padRaw[i]);
    foldPadRaw(g_padRaw[i], *manager);
    g_pads[i].update(g_padRaw[i], *manager);
  }
}

}  // namespace Dovk::Input
