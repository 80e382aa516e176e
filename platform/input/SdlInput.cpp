// The SDL2 input system.
//
// Who does what:
// - The window thread pumps SDL's events (platform/ui/Window.cpp). Keyboard, mouse and focus events
//   reach this file through an event watch, which SDL calls on the thread that queues the event.
//   The watch copies them into an EventSnapshot under the snapshot's mutex.
// - The main thread makes the system and the keyboard and mouse devices and reads them: a read
//   copies the snapshot under the same mutex. It also polls the controller device.
// - The hot-plug thread ("DeviceCheckThread") calls createFirstController.
// - Every call into SDL's joystick and game-controller API, on any thread, is made under
//   SDL_LockJoysticks, SDL's lock for using joysticks from several threads. Controller devices
//   update SDL's joystick state themselves (SDL_GameControllerUpdate in poll), so input and
//   hot-plugging work whether or not a window thread pumps events.
// - Lock order: SDL's joystick lock, then SDL's event-watch lock, then the snapshot mutex (SDL calls
//   the watch with its own locks held). No SDL function is called while the snapshot mutex is held.
#include "platform/input/SdlInput.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <utility>

#include "platform/input/KeyCodes.h"
#include "platform/ui/Window.h"

namespace platform::input {

namespace {

// ---------------------------------------------------------------------------------------------
// Scan codes

struct ScancodePair {
  SDL_Scancode sdl;
  std::uint8_t key;
};

// Every SDL key with a byte in the keyboard record. Several SDL codes name one physical key on
// some keyboards and share its byte: the ISO "#" key and backslash, Print Screen and SysRq, the
// Japanese Katakana/Hiragana key in its three SDL names, Hankaku/Zenkaku and the grave key (the
// same key position), and both mute keys.
constexpr ScancodePair kScancodePairs[] = {
    {SDL_SCANCODE_A, kKeyA},
    {SDL_SCANCODE_B, kKeyB},
    {SDL_SCANCODE_C, kKeyC},
    {SDL_SCANCODE_D, kKeyD},
    {SDL_SCANCODE_E, kKeyE},
    {SDL_SCANCODE_F, kKeyF},
    {SDL_SCANCODE_G, kKeyG},
    {SDL_SCANCODE_H, kKeyH},
    {SDL_SCANCODE_I, kKeyI},
    {SDL_SCANCODE_J, kKeyJ},
    {SDL_SCANCODE_K, kKeyK},
    {SDL_SCANCODE_L, kKeyL},
    {SDL_SCANCODE_M, kKeyM},
    {SDL_SCANCODE_N, kKeyN},
    {SDL_SCANCODE_O, kKeyO},
    {SDL_SCANCODE_P, kKeyP},
    {SDL_SCANCODE_Q, kKeyQ},
    {SDL_SCANCODE_R, kKeyR},
    {SDL_SCANCODE_S, kKeyS},
    {SDL_SCANCODE_T, kKeyT},
    {SDL_SCANCODE_U, kKeyU},
    {SDL_SCANCODE_V, kKeyV},
    {SDL_SCANCODE_W, kKeyW},
    {SDL_SCANCODE_X, kKeyX},
    {SDL_SCANCODE_Y, kKeyY},
    {SDL_SCANCODE_Z, kKeyZ},
    {SDL_SCANCODE_1, kKey1},
    {SDL_SCANCODE_2, kKey2},
    {SDL_SCANCODE_3, kKey3},
    {SDL_SCANCODE_4, kKey4},
    {SDL_SCANCODE_5, kKey5},
    {SDL_SCANCODE_6, kKey6},
    {SDL_SCANCODE_7, kKey7},
    {SDL_SCANCODE_8, kKey8},
    {SDL_SCANCODE_9, kKey9},
    {SDL_SCANCODE_0, kKey0},
    {SDL_SCANCODE_RETURN, kKeyReturn},
    {SDL_SCANCODE_ESCAPE, kKeyEscape},
    {SDL_SCANCODE_BACKSPACE, kKeyBack},
    {SDL_SCANCODE_TAB, kKeyTab},
    {SDL_SCANCODE_SPACE, kKeySpace},
    {SDL_SCANCODE_MINUS, kKeyMinus},
    {SDL_SCANCODE_EQUALS, kKeyEquals},
    {SDL_SCANCODE_LEFTBRACKET, kKeyLBracket},
    {SDL_SCANCODE_RIGHTBRACKET, kKeyRBracket},
    {SDL_SCANCODE_BACKSLASH, kKeyBackslash},
    {SDL_SCANCODE_NONUSHASH, kKeyBackslash},
    {SDL_SCANCODE_SEMICOLON, kKeySemicolon},
    {SDL_SCANCODE_APOSTROPHE, kKeyApostrophe},
    {SDL_SCANCODE_GRAVE, kKeyGrave},
    {SDL_SCANCODE_COMMA, kKeyComma},
    {SDL_SCANCODE_PERIOD, kKeyPeriod},
    {SDL_SCANCODE_SLASH, kKeySlash},
    {SDL_SCANCODE_CAPSLOCK, kKeyCapital},
    {SDL_SCANCODE_F1, kKeyF1},
    {SDL_SCANCODE_F2, kKeyF2},
    {SDL_SCANCODE_F3, kKeyF3},
    {SDL_SCANCODE_F4, kKeyF4},
    {SDL_SCANCODE_F5, kKeyF5},
    {SDL_SCANCODE_F6, kKeyF6},
    {SDL_SCANCODE_F7, kKeyF7},
    {SDL_SCANCODE_F8, kKeyF8},
    {SDL_SCANCODE_F9, kKeyF9},
    {SDL_SCANCODE_F10, kKeyF10},
    {SDL_SCANCODE_F11, kKeyF11},
    {SDL_SCANCODE_F12, kKeyF12},
    {SDL_SCANCODE_F13, kKeyF13},
    {SDL_SCANCODE_F14, kKeyF14},
    {SDL_SCANCODE_F15, kKeyF15},
    {SDL_SCANCODE_PRINTSCREEN, kKeySysRq},
    {SDL_SCANCODE_SYSREQ, kKeySysRq},
    {SDL_SCANCODE_SCROLLLOCK, kKeyScroll},
    {SDL_SCANCODE_PAUSE, kKeyPause},
    {SDL_SCANCODE_INSERT, kKeyInsert},
    {SDL_SCANCODE_HOME, kKeyHome},
    {SDL_SCANCODE_PAGEUP, kKeyPrior},
    {SDL_SCANCODE_DELETE, kKeyDelete},
    {SDL_SCANCODE_END, kKeyEnd},
    {SDL_SCANCODE_PAGEDOWN, kKeyNext},
    {SDL_SCANCODE_RIGHT, kKeyRight},
    {SDL_SCANCODE_LEFT, kKeyLeft},
    {SDL_SCANCODE_DOWN, kKeyDown},
    {SDL_SCANCODE_UP, kKeyUp},
    {SDL_SCANCODE_NUMLOCKCLEAR, kKeyNumLock},
    {SDL_SCANCODE_KP_DIVIDE, kKeyDivide},
    {SDL_SCANCODE_KP_MULTIPLY, kKeyMultiply},
    {SDL_SCANCODE_KP_MINUS, kKeySubtract},
    {SDL_SCANCODE_KP_PLUS, kKeyAdd},
    {SDL_SCANCODE_KP_ENTER, kKeyNumpadEnter},
    {SDL_SCANCODE_KP_1, kKeyNumpad1},
    {SDL_SCANCODE_KP_2, kKeyNumpad2},
    {SDL_SCANCODE_KP_3, kKeyNumpad3},
    {SDL_SCANCODE_KP_4, kKeyNumpad4},
    {SDL_SCANCODE_KP_5, kKeyNumpad5},
    {SDL_SCANCODE_KP_6, kKeyNumpad6},
    {SDL_SCANCODE_KP_7, kKeyNumpad7},
    {SDL_SCANCODE_KP_8, kKeyNumpad8},
    {SDL_SCANCODE_KP_9, kKeyNumpad9},
    {SDL_SCANCODE_KP_0, kKeyNumpad0},
    {SDL_SCANCODE_KP_PERIOD, kKeyDecimal},
    {SDL_SCANCODE_KP_EQUALS, kKeyNumpadEquals},
    {SDL_SCANCODE_KP_COMMA, kKeyNumpadComma},
    {SDL_SCANCODE_NONUSBACKSLASH, kKeyOem102},
    {SDL_SCANCODE_APPLICATION, kKeyApps},
    {SDL_SCANCODE_POWER, kKeyPower},
    {SDL_SCANCODE_SLEEP, kKeySleep},
    {SDL_SCANCODE_MUTE, kKeyMute},
    {SDL_SCANCODE_AUDIOMUTE, kKeyMute},
    {SDL_SCANCODE_VOLUMEUP, kKeyVolumeUp},
    {SDL_SCANCODE_VOLUMEDOWN, kKeyVolumeDown},
    {SDL_SCANCODE_AUDIONEXT, kKeyNextTrack},
    {SDL_SCANCODE_AUDIOPREV, kKeyPrevTrack},
    {SDL_SCANCODE_AUDIOSTOP, kKeyMediaStop},
    {SDL_SCANCODE_AUDIOPLAY, kKeyPlayPause},
    {SDL_SCANCODE_MEDIASELECT, kKeyMediaSelect},
    {SDL_SCANCODE_MAIL, kKeyMail},
    {SDL_SCANCODE_CALCULATOR, kKeyCalculator},
    {SDL_SCANCODE_COMPUTER, kKeyMyComputer},
    {SDL_SCANCODE_AC_SEARCH, kKeyWebSearch},
    {SDL_SCANCODE_AC_HOME, kKeyWebHome},
    {SDL_SCANCODE_AC_BACK, kKeyWebBack},
    {SDL_SCANCODE_AC_FORWARD, kKeyWebForward},
    {SDL_SCANCODE_AC_STOP, kKeyWebStop},
    {SDL_SCANCODE_AC_REFRESH, kKeyWebRefresh},
    {SDL_SCANCODE_AC_BOOKMARKS, kKeyWebFavorites},
    {SDL_SCANCODE_INTERNATIONAL1, kKeyAbntC1},
    {SDL_SCANCODE_INTERNATIONAL2, kKeyKana},
    {SDL_SCANCODE_LANG3, kKeyKana},
    {SDL_SCANCODE_LANG4, kKeyKana},
    {SDL_SCANCODE_INTERNATIONAL3, kKeyYen},
    {SDL_SCANCODE_INTERNATIONAL4, kKeyConvert},
    {SDL_SCANCODE_INTERNATIONAL5, kKeyNoConvert},
    {SDL_SCANCODE_LANG5, kKeyGrave},
    {SDL_SCANCODE_LCTRL, kKeyLControl},
    {SDL_SCANCODE_LSHIFT, kKeyLShift},
    {SDL_SCANCODE_LALT, kKeyLMenu},
    {SDL_SCANCODE_LGUI, kKeyLWin},
    {SDL_SCANCODE_RCTRL, kKeyRControl},
    {SDL_SCANCODE_RSHIFT, kKeyRShift},
    {SDL_SCANCODE_RALT, kKeyRMenu},
    {SDL_SCANCODE_RGUI, kKeyRWin},
};

constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> buildScancodeTable() {
  std::array<std::uint8_t, SDL_NUM_SCANCODES> table{};
  for (const ScancodePair& pair : kScancodePairs) table[pair.sdl] = pair.key;
  return table;
}
constexpr std::array<std::uint8_t, SDL_NUM_SCANCODES> kScancodeTable = buildScancodeTable();

// ---------------------------------------------------------------------------------------------
// Keyboard and mouse from the event watch

std::int32_t saturatingAdd(std::int32_t a, std::int64_t b) {
  const std::int64_t sum =
      std::clamp<std::int64_t>(b, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()) +
      a;
  if (sum > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (sum < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(sum);
}

// What the window thread's events say about the keyboard and the mouse. Every field is guarded by
// mutex.
struct EventSnapshot {
  std::mutex mutex;
  std::array<std::uint8_t, kKeyboardStateSize> keys{};
  // Movement since the last mouse read; only one mouse device reads it.
  std::int32_t motionX = 0;
  std::int32_t motionY = 0;
  std::int32_t wheel = 0;
  std::array<std::uint8_t, 8> mouseButtons{};
  bool cursorKnown = false;
  int cursorX = 0;
  int cursorY = 0;

  void setCursor(int x, int y) {
    cursorKnown = true;
    cursorX = x;
    cursorY = y;
  }
};

// SDL's button numbers (1 left, 2 middle, 3 right, 4 and 5 the side buttons) to the record's
// order (0 left, 1 right, 2 middle, 3 and 4 the side buttons); -1 for others.
int mouseButtonIndex(Uint8 button) {
  switch (button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    case SDL_BUTTON_X1: return 3;
    case SDL_BUTTON_X2: return 4;
    default: return -1;
  }
}

// Called by SDL on the thread that queues an event (the window thread for input events), with
// SDL's own locks held: it only takes the snapshot mutex.
int SDLCALL watchEvents(void* userdata, SDL_Event* event) {
  auto* snapshot = static_cast<EventSnapshot*>(userdata);
  switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      const std::uint8_t key = keyCodeFromSdlScancode(event->key.keysym.scancode);
      if (key == 0) break;
      std::lock_guard lock(snapshot->mutex);
      snapshot->keys[key] = event->type == SDL_KEYDOWN ? 0x80 : 0x00;
      break;
    }
    case SDL_MOUSEMOTION: {
      std::lock_guard lock(snapshot->mutex);
      snapshot->motionX = saturatingAdd(snapshot->motionX, event->motion.xrel);
      snapshot->motionY = saturatingAdd(snapshot->motionY, event->motion.yrel);
      snapshot->setCursor(event->motion.x, event->motion.y);
      break;
    }
    case SDL_MOUSEWHEEL: {
      std::int64_t notches = event->wheel.y;
      if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
      std::lock_guard lock(snapshot->mutex);
      snapshot->wheel = saturatingAdd(snapshot->wheel, notches * kWheelDelta);
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      const int index = mouseButtonIndex(event->button.button);
      std::lock_guard lock(snapshot->mutex);
      if (index >= 0) snapshot->mouseButtons[index] = event->type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0x00;
      snapshot->setCursor(event->button.x, event->button.y);
      break;
    }
    case SDL_WINDOWEVENT:
      // A foreground mouse gives nothing while the window is in the background: what was held or
      // moved up to then is dropped. SDL itself releases the keys of a window losing focus.
      if (event->window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        std::lock_guard lock(snapshot->mutex);
        snapshot->mouseButtons.fill(0);
        snapshot->motionX = 0;
        snapshot->motionY = 0;
        snapshot->wheel = 0;
      }
      break;
    default: break;
  }
  return 1;
}

// Common part of the devices: format, window and acquisition.
class SdlDeviceBase : public Device {
 public:
  explicit SdlDeviceBase(DataFormat format) : format_(format) {}

  Result setDataFormat(DataFormat format) override {
    if (format != format_) return Result::Failed;
    formatSet_ = true;
    return Result::Ok;
  }
  Result setCooperativeLevel(WindowHandle window, std::uint32_t) override {
    return window != nullptr ? Result::Ok : Result::Failed;
  }
  Result setAxisRange(std::int32_t, std::int32_t) override { return Result::Failed; }
  Result setRelativeAxisMode() override { return Result::Failed; }
  Result unacquire() override {
    acquired_ = false;
    return Result::Ok;
  }

 protected:
  DataFormat format_;
  bool formatSet_ = false;
  bool acquired_ = false;
};

class SdlKeyboardDevice final : public SdlDeviceBase {
 public:
  explicit SdlKeyboardDevice(std::shared_ptr<EventSnapshot> snapshot)
      : SdlDeviceBase(DataFormat::Keyboard), snapshot_(std::move(snapshot)) {}

  Result acquire() override {
    if (!formatSet_) return Result::Failed;
    acquired_ = true;
    return Result::Ok;
  }
  Result poll() override { return acquired_ ? Result::Ok : Result::NotAcquired; }
  Result getDeviceState(void* out, std::size_t size) override {
    if (!acquired_) return Result::NotAcquired;
    if (out == nullptr || size != kKeyboardStateSize) return Result::Failed;
    std::lock_guard lock(snapshot_->mutex);
    std::memcpy(out, snapshot_->keys.data(), kKeyboardStateSize);
    return Result::Ok;
  }
  std::string instanceName() const override { return "Keyboard"; }

 private:
  std::shared_ptr<EventSnapshot> snapshot_;
};

class SdlMouseDevice final : public SdlDeviceBase {
 public:
  explicit SdlMouseDevice(std::shared_ptr<EventSnapshot> snapshot)
      : SdlDeviceBase(DataFormat::Mouse), snapshot_(std::move(snapshot)) {}

  // Motion events always carry relative movement; nothing to switch.
  Result setRelativeAxisMode() override { return Result::Ok; }
  Result acquire() override {
    if (!formatSet_) return Result::Failed;
    if (!acquired_) {
      // Movement counts from the moment the device is acquired.
      std::lock_guard lock(snapshot_->mutex);
      snapshot_->motionX = 0;
      snapshot_->motionY = 0;
      snapshot_->wheel = 0;
    }
    acquired_ = true;
    return Result::Ok;
  }
  Result poll() override { return acquired_ ? Result::Ok : Result::NotAcquired; }
  Result getDeviceState(void* out, std::size_t size) override {
    if (!acquired_) return Result::NotAcquired;
    if (out == nullptr || size != sizeof(MouseState)) return Result::Failed;
    MouseState state;
    {
      std::lock_guard lock(snapshot_->mutex);
      state.x = snapshot_->motionX;
      state.y = snapshot_->motionY;
      state.z = snapshot_->wheel;
      std::memcpy(state.buttons, snapshot_->mouseButtons.data(), sizeof state.buttons);
      snapshot_->motionX = 0;
      snapshot_->motionY = 0;
      snapshot_->wheel = 0;
    }
    std::memcpy(out, &state, sizeof state);
    return Result::Ok;
  }
  std::string instanceName() const override { return "Mouse"; }

 private:
  std::shared_ptr<EventSnapshot> snapshot_;
};

// ---------------------------------------------------------------------------------------------
// Game controllers

// SDL's lock for joystick use from several threads (recursive).
class JoystickLock {
 public:
  JoystickLock() { SDL_LockJoysticks(); }
  ~JoystickLock() { SDL_UnlockJoysticks(); }
  JoystickLock(const JoystickLock&) = delete;
  JoystickLock& operator=(const JoystickLock&) = delete;
};

// The Xbox buttons in the record's order 0 to 9.
constexpr SDL_GameControllerButton kButtonOrder[] = {
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
};

class SdlControllerDevice final : public SdlDeviceBase {
 public:
  // Takes over an open controller; made under the joystick lock.
  SdlControllerDevice(SDL_GameController* controller, std::string name)
      : SdlDeviceBase(DataFormat::Joystick), controller_(controller), name_(std::move(name)) {}
  ~SdlControllerDevice() override {
    JoystickLock lock;
    SDL_GameControllerClose(controller_);
  }

  Result setAxisRange(std::int32_t minimum, std::int32_t maximum) override {
    if (minimum >= maximum) return Result::Failed;
    minimum_ = minimum;
    maximum_ = maximum;
    return Result::Ok;
  }
  Result acquire() override {
    if (!formatSet_) return Result::Failed;
    JoystickLock lock;
    if (SDL_GameControllerGetAttached(controller_) != SDL_TRUE) return Result::Failed;
    acquired_ = true;
    return Result::Ok;
  }
  Result poll() override {
    if (!acquired_) return Result::NotAcquired;
    JoystickLock lock;
    SDL_GameControllerUpdate();
    return SDL_GameControllerGetAttached(controller_) == SDL_TRUE ? Result::Ok : Result::InputLost;
  }
  Result getDeviceState(void* out, std::size_t size) override {
    if (!acquired_) return Result::NotAcquired;
    if (out == nullptr || size != sizeof(JoystickState)) return Result::Failed;
    JoystickState state;
    {
      JoystickLock lock;
      if (SDL_GameControllerGetAttached(controller_) != SDL_TRUE) return Result::InputLost;
      readState(state);
    }
    std::memcpy(out, &state, sizeof state);
    return Result::Ok;
  }
  std::string instanceName() const override { return name_; }

 private:
  void readState(JoystickState& state) const {
    auto axis = [this](SDL_GameControllerAxis which) { return SDL_GameControllerGetAxis(controller_, which); };
    auto button = [this](SDL_GameControllerButton which) {
      return SDL_GameControllerGetButton(controller_, which) != 0;
    };
    state.x = scaleSdlAxis(axis(SDL_CONTROLLER_AXIS_LEFTX), minimum_, maximum_);
    state.y = scaleSdlAxis(axis(SDL_CONTROLLER_AXIS_LEFTY), minimum_, maximum_);
    state.rx = scaleSdlAxis(axis(SDL_CONTROLLER_AXIS_RIGHTX), minimum_, maximum_);
    state.ry = scaleSdlAxis(axis(SDL_CONTROLLER_AXIS_RIGHTY), minimum_, maximum_);
    // Both triggers share Z: the left one pushes it up, the right one down, and pulling both
    // cancels out. RZ stays at rest.
    const std::int32_t triggers = axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT) - axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT);
    state.z = scaleSdlAxis(triggers, minimum_, maximum_);
    state.rz = scaleSdlAxis(0, minimum_, maximum_);
    state.pov[0] = povFromDpad(button(SDL_CONTROLLER_BUTTON_DPAD_UP), button(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
                               button(SDL_CONTROLLER_BUTTON_DPAD_DOWN), button(SDL_CONTROLLER_BUTTON_DPAD_LEFT));
    for (std::size_t i = 0; i < std::size(kButtonOrder); ++i) state.buttons[i] = button(kButtonOrder[i]) ? 0x80 : 0x00;
  }

  SDL_GameController* controller_;
  std::string name_;
  std::int32_t minimum_ = -32768;
  std::int32_t maximum_ = 32767;
};

// ---------------------------------------------------------------------------------------------
// The system

class SdlInputSystem final : public InputSystem {
 public:
  SdlInputSystem() : snapshot_(std::make_shared<EventSnapshot>()) { SDL_AddEventWatch(watchEvents, snapshot_.get()); }
  // Once SDL_DelEventWatch returns the watch is neither running nor called again; devices still
  // holding the snapshot then read it frozen.
  ~SdlInputSystem() override { SDL_DelEventWatch(watchEvents, snapshot_.get()); }

  std::unique_ptr<Device> createKeyboard() override { return std::make_unique<SdlKeyboardDevice>(snapshot_); }
  std::unique_ptr<Device> createMouse() override { return std::make_unique<SdlMouseDevice>(snapshot_); }

  // Runs on the hot-plug thread. Joysticks without a game-controller mapping are passed over: they
  // cannot be given the standard layout.
  std::unique_ptr<Device> createFirstController() override {
    JoystickLock lock;
    // Lets SDL notice controllers plugged in since the last look, even when no thread pumps events.
    SDL_JoystickUpdate();
    const int count = SDL_NumJoysticks();
    for (int index = 0; index < count; ++index) {
      if (SDL_IsGameController(index) != SDL_TRUE) continue;
      SDL_GameController* controller = SDL_GameControllerOpen(index);
      if (controller == nullptr) continue;
      const char* name = SDL_GameControllerName(controller);
      std::string presented = name != nullptr ? name : "Game Controller";
      presented += kXboxLayoutSuffix;
      return std::make_unique<SdlControllerDevice>(controller, std::move(presented));
    }
    return nullptr;
  }

  bool getCursorPos(int& x, int& y) override {
    // Asked of the window system where it can tell, so that a pointer outside the window and one
    // that has not moved since the start are right too; else what the events said.
    if (platform::pointerInClientArea(platform::currentWindow(), x, y)) return true;
    std::lock_guard lock(snapshot_->mutex);
    x = snapshot_->cursorX;
    y = snapshot_->cursorY;
    return snapshot_->cursorKnown;
  }

 private:
  std::shared_ptr<EventSnapshot> snapshot_;
};

bool startGameControllers() {
  static std::mutex mutex;
  static bool started = false;
  std::lock_guard lock(mutex);
  if (!started) {
    // Controllers are read in the background: SDL would otherwise drop controller input whenever
    // no window of the process has the keyboard focus. SDL takes the hint as the part starts.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    started = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
  }
  return started;
}

}  // namespace

std::uint8_t keyCodeFromSdlScancode(int scancode) {
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
  return kScancodeTable[static_cast<std::size_t>(scancode)];
}

std::int32_t scaleSdlAxis(std::int32_t value, std::int32_t minimum, std::int32_t maximum) {
  const std::int64_t clamped = std::clamp<std::int64_t>(value, -32768, 32767);
  const std::int64_t span = static_cast<std::int64_t>(maximum) - minimum;
  return static_cast<std::int32_t>(minimum + (clamped + 32768) * span / 65535);
}

std::uint32_t povFromDpad(bool up, bool right, bool down, bool left) {
  // Opposite directions cancel out, as they do on a hat.
  const int dx = (right ? 1 : 0) - (left ? 1 : 0);
  const int dy = (down ? 1 : 0) - (up ? 1 : 0);
  if (dx == 0 && dy == 0) return kPovCentered;
  // Clockwise from up, in steps of 45 degrees.
  static constexpr std::uint32_t kAngles[3][3] = {
      {31500, 0, 4500},       // up-left, up, up-right
      {27000, 0, 9000},       // left, (centred), right
      {22500, 18000, 13500},  // down-left, down, down-right
  };
  return kAngles[dy + 1][dx + 1];
}

std::unique_ptr<InputSystem> createSdlInputSystem() {
  if (!startGameControllers()) return nullptr;
  return std::make_unique<SdlInputSystem>();
}

}  // namespace platform::input
