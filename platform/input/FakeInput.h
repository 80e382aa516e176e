#pragma once
// A scripted input system for tests. While a FakeInput lives, createInputSystem makes fake systems
// whose keyboard, mouse and controllers show what the test has set. Every member may be called
// from any thread; the systems and devices it makes may be used from other threads at once.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/input/InputDevice.h"

namespace platform::input {

// Steps of a device that a test makes fail.
struct FakeFailures {
  bool create = false;
  bool setDataFormat = false;
  bool setCooperativeLevel = false;
  bool setAxisRange = false;
  bool setRelativeAxisMode = false;
  bool acquire = false;
  bool getDeviceState = false;
};

enum class FakeDeviceKind { Keyboard, Mouse, Controller };

// What the engine asked of one device, for tests that check the set-up.
struct FakeDeviceLog {
  FakeDeviceKind kind = FakeDeviceKind::Keyboard;
  std::string name;
  bool formatSet = false;
  DataFormat format = DataFormat::Joystick;
  std::uint32_t cooperativeFlags = 0;
  WindowHandle window = nullptr;
  std::int32_t axisMinimum = 0;
  std::int32_t axisMaximum = 0;
  bool relativeAxes = false;
  bool acquired = false;
  bool released = false;
};

struct FakeScript;

class FakeInput {
 public:
  // Installs the fake as the factory of createInputSystem.
  FakeInput();
  // Brings back the SDL system; devices still alive keep working on the script.
  ~FakeInput();
  FakeInput(const FakeInput&) = delete;
  FakeInput& operator=(const FakeInput&) = delete;

  // The input system itself cannot be made.
  void setSystemFails(bool fails);

  void setKeyboardFailures(const FakeFailures& failures);
  void setKey(std::uint8_t key, bool down);

  void setMouseFailures(const FakeFailures& failures);
  // Adds movement that the next mouse read reports (and then forgets).
  void moveMouse(std::int32_t dx, std::int32_t dy, std::int32_t wheel);
  void setMouseButton(int button, bool down);
  void setCursorPos(int x, int y);

  // Plugs in a controller that reports the state set for it; returns its id. The controller is
  // found by createFirstController in the order of plugging.
  int plugController(const std::string& name, const FakeFailures& failures = {});
  // Makes a controller gone: its devices answer InputLost from then on.
  void unplugController(int id);
  void setControllerState(int id, const JoystickState& state);
  // The poll of the controller's devices fails this many times while it stays plugged in.
  void failControllerPolls(int id, int count);

  // Devices made and not yet destroyed.
  int liveDevices() const;
  // Calls of createFirstController and the devices it made.
  int controllerSearches() const;
  int controllersMade() const;
  // What was asked of every device made so far, in the order of making.
  std::vector<FakeDeviceLog> deviceLogs() const;

 private:
  std::shared_ptr<FakeScript> script_;
};

}  // namespace platform::input
