/*
 * Plays the part of the input hardware from one scripted state. FakeInput installs a factory whose
 * systems, and the devices those systems make, share a single FakeScript through shared_ptr, so
 * the script lives as long as its last user. Test calls write into the script; device calls read
 * it and record what was asked in a per-device log. Each access takes the script's one mutex,
 * which is not recursive, so private helpers either expect it held or must be called without it.
 */
#include "platform/input/FakeInput.h"

#include <array>
#include <cstring>
#include <mutex>

namespace platform::input {

// Entries stay in the script after unplugging, with plugged set to false, so a device can look up
// its controller by id without a null check.
struct FakeController {
  int id = 0;
  std::string name;
  FakeFailures failures;
  JoystickState state;
  bool plugged = true;
  // Counts down by one with each failed poll and is shared by all devices made for this
  // controller.
  int pollFailures = 0;
};

// Everything a test sets, shared by the FakeInput, its systems and their devices; guarded by mutex.
struct FakeScript {
  mutable std::mutex mutex;
  bool systemFails = false;
  FakeFailures keyboardFailures;
  std::array<std::uint8_t, kKeyboardStateSize> keys{};
  FakeFailures mouseFailures;
  MouseState mouse;
  int cursorX = 0;
  int cursorY = 0;
  std::vector<FakeController> controllers;
  // Starts at 1 because createFirstController uses id 0 to mean that nothing was found.
  int nextControllerId = 1;
  int liveDevices = 0;
  int controllerSearches = 0;
  int controllersMade = 0;
  // Only ever appended to, never erased, so the index a device keeps stays valid even when the
  // vector reallocates or other devices are destroyed.
  std::vector<FakeDeviceLog> logs;

  // The caller holds mutex. The pointer leads into the vector, so a later plugController may
  // invalidate it; don't keep it past the lock. Null for an unknown id.
  FakeController* controller(int id) {
    for (FakeController& candidate : controllers) {
      if (candidate.id == id) return &candidate;
    }
    return nullptr;
  }
};

namespace {

// Adds in 64 bits so that the sum cannot overflow, then limits it: 2147483000 + 1000 gives
// 2147483647 instead of wrapping to a negative movement.
std::int32_t clampedSum(std::int32_t a, std::int32_t b) {
  const std::int64_t sum = static_cast<std::int64_t>(a) + b;
  if (sum > INT32_MAX) return INT32_MAX;
  if (sum < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(sum);
}

// Holds no input state of its own, only the keys to find it: the kind, the controller id (0 for
// keyboard and mouse) and the index of its log.
class FakeDevice final : public Device {
 public:
  FakeDevice(std::shared_ptr<FakeScript> script, FakeDeviceKind kind, int controllerId, std::size_t logIndex)
      : script_(std::move(script)), kind_(kind), controllerId_(controllerId), logIndex_(logIndex) {}

  ~FakeDevice() override {
    std::lock_guard lock(script_->mutex);
    --script_->liveDevices;
    // The log entry outlives the device, so a test can still check the set-up after the release.
    script_->logs[logIndex_].released = true;
  }

  Result setDataFormat(DataFormat format) override {
    std::lock_guard lock(script_->mutex);
    // A format of another kind fails just like a scripted failure, and neither leaves a trace in
    // the log.
    if (failures().setDataFormat || format != expectedFormat()) return Result::Failed;
    log().formatSet = true;
    log().format = format;
    return Result::Ok;
  }
  Result setCooperativeLevel(WindowHandle window, std::uint32_t flags) override {
    std::lock_guard lock(script_->mutex);
    if (failures().setCooperativeLevel || window == nullptr) return Result::Failed;
    log().window = window;
    log().cooperativeFlags = flags;
    return Result::Ok;
  }
  Result setAxisRange(std::int32_t minimum, std::int32_t maximum) override {
    std::lock_guard lock(script_->mutex);
    if (failures().setAxisRange || minimum >= maximum) return Result::Failed;
    log().axisMinimum = minimum;
    log().axisMaximum = maximum;
    return Result::Ok;
  }
  Result setRelativeAxisMode() override {
    std::lock_guard lock(script_->mutex);
    if (failures().setRelativeAxisMode) return Result::Failed;
    log().relativeAxes = true;
    return Result::Ok;
  }
  Result acquire() override {
    std::lock_guard lock(script_->mutex);
    // An unplugged controller answers Failed here and not InputLost, as the Device interface
    // promises for acquire.
    if (failures().acquire || !log().formatSet || !present()) return Result::Failed;
    log().acquired = true;
    return Result::Ok;
  }
  Result unacquire() override {
    std::lock_guard lock(script_->mutex);
    log().acquired = false;
    return Result::Ok;
  }
  Result poll() override {
    std::lock_guard lock(script_->mutex);
    // Loss is checked before acquisition, so an unplugged controller reports InputLost even if it
    // was never acquired.
    if (!present()) return Result::InputLost;
    if (!log().acquired) return Result::NotAcquired;
    if (kind_ == FakeDeviceKind::Controller) {
      FakeController* controller = script_->controller(controllerId_);
      // Reached only while plugged in and acquired, so other polls use up none of the scripted
      // failures. With a count of 2, two polls answer Failed and the third Ok.
      if (controller->pollFailures > 0) {
        --controller->pollFailures;
        return Result::Failed;
      }
    }
    return Result::Ok;
  }
  Result getDeviceState(void* out, std::size_t size) override {
    std::lock_guard lock(script_->mutex);
    if (!present()) return Result::InputLost;
    if (!log().acquired) return Result::NotAcquired;
    if (failures().getDeviceState || out == nullptr) return Result::Failed;
    switch (kind_) {
      case FakeDeviceKind::Keyboard:
        if (size != kKeyboardStateSize) return Result::Failed;
        std::memcpy(out, script_->keys.data(), size);
        return Result::Ok;
      case FakeDeviceKind::Mouse:
        if (size != sizeof(MouseState)) return Result::Failed;
        std::memcpy(out, &script_->mouse, size);
        // Reading consumes the movement but keeps the buttons. After moves of 5 and -2 along X,
        // one read gives 3 and the next 0. A read refused for its size returns earlier and loses
        // nothing.
        script_->mouse.x = script_->mouse.y = script_->mouse.z = 0;
        return Result::Ok;
      case FakeDeviceKind::Controller:
        if (size != sizeof(JoystickState)) return Result::Failed;
        std::memcpy(out, &script_->controller(controllerId_)->state, size);
        return Result::Ok;
    }
    return Result::Failed;
  }
  std::string instanceName() const override {
    std::lock_guard lock(script_->mutex);
    return script_->logs[logIndex_].name;
  }

 private:
  DataFormat expectedFormat() const {
    switch (kind_) {
      case FakeDeviceKind::Keyboard: return DataFormat::Keyboard;
      case FakeDeviceKind::Mouse: return DataFormat::Mouse;
      case FakeDeviceKind::Controller: return DataFormat::Joystick;
    }
    return DataFormat::Joystick;
  }
  // The caller holds the script's mutex.
  const FakeFailures& failures() const {
    // A controller carries its own failures, while all keyboards share one set and all mice
    // another.
    switch (kind_) {
      case FakeDeviceKind::Keyboard: return script_->keyboardFailures;
      case FakeDeviceKind::Mouse: return script_->mouseFailures;
      case FakeDeviceKind::Controller: return script_->controller(controllerId_)->failures;
    }
    return script_->keyboardFailures;
  }
  bool present() const { return kind_ != FakeDeviceKind::Controller || script_->controller(controllerId_)->plugged; }
  FakeDeviceLog& log() { return script_->logs[logIndex_]; }

  std::shared_ptr<FakeScript> script_;
  FakeDeviceKind kind_;
  int controllerId_;
  std::size_t logIndex_;
};

class FakeSystem final : public InputSystem {
 public:
  explicit FakeSystem(std::shared_ptr<FakeScript> script) : script_(std::move(script)) {}

  std::unique_ptr<Device> createKeyboard() override { return make(FakeDeviceKind::Keyboard, 0, "Keyboard"); }
  std::unique_ptr<Device> createMouse() override { return make(FakeDeviceKind::Mouse, 0, "Mouse"); }
  std::unique_ptr<Device> createFirstController() override {
    int id = 0;
    std::string name;
    {
      std::lock_guard lock(script_->mutex);
      ++script_->controllerSearches;
      for (const FakeController& controller : script_->controllers) {
        // A controller scripted to fail creation is passed over and the search goes on, so the
        // next plugged one is taken.
        if (!controller.plugged || controller.failures.create) continue;
        id = controller.id;
        name = controller.name;
        break;
      }
      // The search was already counted above, so fruitless searches show up in controllerSearches
      // too.
      if (id == 0) return nullptr;
      ++script_->controllersMade;
    }
    // Called after the block has released the mutex, since make locks it again and would otherwise
    // deadlock.
    return make(FakeDeviceKind::Controller, id, name);
  }
  bool getCursorPos(int& x, int& y) override {
    std::lock_guard lock(script_->mutex);
    x = script_->cursorX;
    y = script_->cursorY;
    return true;
  }

 private:
  std::unique_ptr<Device> make(FakeDeviceKind kind, int controllerId, const std::string& name) {
    std::lock_guard lock(script_->mutex);
    // Controllers never fail here: createFirstController has already checked their create flag.
    const bool fails = kind == FakeDeviceKind::Keyboard ? script_->keyboardFailures.create
                       : kind == FakeDeviceKind::Mouse  ? script_->mouseFailures.create
                                                        : false;
    if (fails) return nullptr;
    FakeDeviceLog log;
    log.kind = kind;
    log.name = name;
    script_->logs.push_back(log);
    ++script_->liveDevices;
    // The new log is the last one while the lock is still held, so size() - 1 is this device's
    // index.
    return std::make_unique<FakeDevice>(script_, kind, controllerId, script_->logs.size() - 1);
  }

  std::shared_ptr<FakeScript> script_;
};

}  // namespace

FakeInput::FakeInput() : script_(std::make_shared<FakeScript>()) {
  // The factory captures the shared pointer and not this, so systems and devices made from it stay
  // usable after the FakeInput is gone.
  std::shared_ptr<FakeScript> script = script_;
  setInputSystemFactory([script](void*) -> std::unique_ptr<InputSystem> {
    {
      std::lock_guard lock(script->mutex);
      if (script->systemFails) return nullptr;
    }
    return std::make_unique<FakeSystem>(script);
  });
}

FakeInput::~FakeInput() { setInputSystemFactory(nullptr); }

void FakeInput::setSystemFails(bool fails) {
  std::lock_guard lock(script_->mutex);
  script_->systemFails = fails;
}

void FakeInput::setKeyboardFailures(const FakeFailures& failures) {
  std::lock_guard lock(script_->mutex);
  script_->keyboardFailures = failures;
}

void FakeInput::setKey(std::uint8_t key, bool down) {
  std::lock_guard lock(script_->mutex);
  // Any 8-bit key fits the 256-byte record, so no range check is needed. Down is bit 7, as in the
  // real record.
  script_->keys[key] = down ? 0x80 : 0x00;
}

void FakeInput::setMouseFailures(const FakeFailures& failures) {
  std::lock_guard lock(script_->mutex);
  script_->mouseFailures = failures;
}

void FakeInput::moveMouse(std::int32_t dx, std::int32_t dy, std::int32_t wheel) {
  std::lock_guard lock(script_->mutex);
  // Movement adds up until a mouse read takes it, whereas setCursorPos is independent of it.
  script_->mouse.x = clampedSum(script_->mouse.x, dx);
  script_->mouse.y = clampedSum(script_->mouse.y, dy);
  script_->mouse.z = clampedSum(script_->mouse.z, wheel);
}

void FakeInput::setMouseButton(int button, bool down) {
  if (button < 0 || button >= 8) return;
  std::lock_guard lock(script_->mutex);
  script_->mouse.buttons[button] = down ? 0x80 : 0x00;
}

void FakeInput::setCursorPos(int x, int y) {
  std::lock_guard lock(script_->mutex);
  script_->cursorX = x;
  script_->cursorY = y;
}

int FakeInput::plugController(const std::string& name, const FakeFailures& failures) {
  std::lock_guard lock(script_->mutex);
  FakeController controller;
  controller.id = script_->nextControllerId++;
  controller.name = name;
  controller.failures = failures;
  // Appending keeps the order of plugging, which is the order createFirstController searches in.
  script_->controllers.push_back(controller);
  return controller.id;
}

void FakeInput::unplugController(int id) {
  std::lock_guard lock(script_->mutex);
  // The entry is marked and not erased, because existing devices still look it up. An unknown id
  // is ignored.
  if (FakeController* controller = script_->controller(id)) controller->plugged = false;
}

void FakeInput::setControllerState(int id, const JoystickState& state) {
  std::lock_guard lock(script_->mutex);
  // Also stored while unplugged, though reads then still answer InputLost.
  if (FakeController* controller = script_->controller(id)) controller->state = state;
}

void FakeInput::failControllerPolls(int id, int count) {
  std::lock_guard lock(script_->mutex);
  // Replaces any count left over from an earlier call; 0 ends the failures.
  if (FakeController* controller = script_->controller(id)) controller->pollFailures = count;
}

int FakeInput::liveDevices() const {
  std::lock_guard lock(script_->mutex);
  return script_->liveDevices;
}

int FakeInput::controllerSearches() const {
  std::lock_guard lock(script_->mutex);
  return script_->controllerSearches;
}

int FakeInput::controllersMade() const {
  std::lock_guard lock(script_->mutex);
  return script_->controllersMade;
}

std::vector<FakeDeviceLog> FakeInput::deviceLogs() const {
  std::lock_guard lock(script_->mutex);
  // Returns a copy, so later device calls don't change what the test holds.
  return script_->logs;
}

}  // namespace platform::input
