/*
 * Feeds SDL key, mouse and controller input to the input devices and checks the fixed-size state
 * records they give back. Keyboard and mouse tests push events onto SDL's queue, which the device
 * takes in when its state is read; controller tests move a virtual pad and poll before reading. A
 * device must be given its data format and a window and then be acquired before it yields state.
 * The first tests cover the plain conversions underneath: key codes, axis scaling and hat angles.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstring>
#include <map>
#include <set>
#include <string>

#include "platform/input/KeyCodes.h"
#include "platform/input/SdlInput.h"
#include "tests/support/VirtualController.h"

namespace {

using namespace platform::input;

TEST(SdlKeyCodes, ScancodesGiveTheKeyboardRecordsCodes) {
  struct Case {
    SDL_Scancode sdl;
    std::uint8_t key;
  };
  // Several keys that come in pairs differ in the top bit alone: keypad 7 is 0x47 and Home 0xC7,
  // Return is 0x1C and keypad Enter 0x9C, left Ctrl is 0x1D and right Ctrl 0x9D.
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},         {SDL_SCANCODE_0, 0x0B},
      {SDL_SCANCODE_Q, 0x10},      {SDL_SCANCODE_P, 0x19},         {SDL_SCANCODE_RETURN, 0x1C},
      {SDL_SCANCODE_LCTRL, 0x1D},  {SDL_SCANCODE_A, 0x1E},         {SDL_SCANCODE_L, 0x26},
      {SDL_SCANCODE_GRAVE, 0x29},  {SDL_SCANCODE_LSHIFT, 0x2A},    {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_SLASH, 0x35},     {SDL_SCANCODE_RSHIFT, 0x36},
      {SDL_SCANCODE_LALT, 0x38},   {SDL_SCANCODE_SPACE, 0x39},     {SDL_SCANCODE_F1, 0x3B},
      {SDL_SCANCODE_F10, 0x44},    {SDL_SCANCODE_KP_7, 0x47},      {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_F11, 0x57},    {SDL_SCANCODE_F12, 0x58},       {SDL_SCANCODE_KP_ENTER, 0x9C},
      {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_RALT, 0xB8},
      {SDL_SCANCODE_HOME, 0xC7},   {SDL_SCANCODE_UP, 0xC8},        {SDL_SCANCODE_PAGEUP, 0xC9},
      {SDL_SCANCODE_LEFT, 0xCB},   {SDL_SCANCODE_RIGHT, 0xCD},     {SDL_SCANCODE_END, 0xCF},
      {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_PAGEDOWN, 0xD1},  {SDL_SCANCODE_INSERT, 0xD2},
      {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},      {SDL_SCANCODE_INTERNATIONAL3, 0x7D},
  };
  for (const Case& c : cases) EXPECT_EQ(keyCodeFromSdlScancode(c.sdl), c.key) << SDL_GetScancodeName(c.sdl);
  // 0 means that a key has no code. F24 is a real scancode without one; -1 and SDL_NUM_SCANCODES
  // lie just outside the range on either side and must give 0 as well.
  EXPECT_EQ(keyCodeFromSdlScancode(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(keyCodeFromSdlScancode(SDL_SCANCODE_F24), 0);
  EXPECT_EQ(keyCodeFromSdlScancode(-1), 0);
  EXPECT_EQ(keyCodeFromSdlScancode(SDL_NUM_SCANCODES), 0);
}

TEST(SdlKeyCodes, OnlyNamesOfOneKeyShareACode) {
  // SDL names these keys twice (or thrice); every other code belongs to one SDL key.
  const std::set<SDL_Scancode> aliases = {SDL_SCANCODE_NONUSHASH, SDL_SCANCODE_SYSREQ, SDL_SCANCODE_LANG3,
                                          SDL_SCANCODE_LANG4,     SDL_SCANCODE_LANG5,  SDL_SCANCODE_AUDIOMUTE};
  std::map<std::uint8_t, SDL_Scancode> owner;
  int mapped = 0;
  for (int scancode = 0; scancode < SDL_NUM_SCANCODES; ++scancode) {
    const std::uint8_t key = keyCodeFromSdlScancode(scancode);
    if (key == 0) continue;
    // Counted before the aliases are skipped, so the total below includes them.
    ++mapped;
    if (aliases.count(static_cast<SDL_Scancode>(scancode)) != 0) continue;
    // emplace keeps the entry that is already there, so on a clash it->second is the earlier key
    // and the message can name both.
    const auto [it, inserted] = owner.emplace(key, static_cast<SDL_Scancode>(scancode));
    EXPECT_TRUE(inserted) << SDL_GetScancodeName(static_cast<SDL_Scancode>(scancode)) << " and "
                          << SDL_GetScancodeName(it->second) << " share " << int(key);
  }
  // Every key of a full-size keyboard is there: 104 keys plus the ISO and Japanese ones.
  EXPECT_GE(mapped, 104 + 6);
}

TEST(SdlControllerValues, AxesArePlacedLinearlyOnTheRange) {
  struct Case {
    std::int32_t sdl;
    std::int32_t scaled;
  };
  // The SDL range has one more step below zero than above, yet both ends reach the full range. -1
  // falls a little under 0 and gives -1, so results are rounded down; 40000 is beyond the SDL
  // range and is held at 1000.
  const Case cases[] = {{-32768, -1000}, {-16384, -500}, {-1, -1}, {0, 0}, {16384, 500}, {32767, 1000}, {40000, 1000}};
  for (const Case& c : cases) EXPECT_EQ(scaleSdlAxis(c.sdl, -1000, 1000), c.scaled) << c.sdl;
}

TEST(SdlControllerValues, DpadGivesHatAnglesAndOppositesCancel) {
  struct Case {
    bool up, right, down, left;
    std::uint32_t pov;
  };
  // Angles are hundredths of a degree clockwise from up. Opposites cancel one axis at a time: up,
  // right and down together leave right, 9000. Up with down is centred and not 0, since 0 means
  // up.
  const Case cases[] = {
      {false, false, false, false, kPovCentered},
      {true, false, false, false, 0},
      {true, true, false, false, 4500},
      {false, true, false, false, 9000},
      {false, true, true, false, 13500},
      {false, false, true, false, 18000},
      {false, false, true, true, 22500},
      {false, false, false, true, 27000},
      {true, false, false, true, 31500},
      {true, false, true, false, kPovCentered},
      {true, true, true, false, 9000},
      {true, true, true, true, kPovCentered},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(povFromDpad(c.up, c.right, c.down, c.left), c.pov) << c.up << c.right << c.down << c.left;
  }
}

// A window handle for the devices' window check; SDL devices never look behind it.
int g_windowStandIn = 0;
// The address is never null and stays valid for the whole run, which is enough to pass a check for
// a missing window.
platform::WindowHandle standInWindow() { return reinterpret_cast<platform::WindowHandle>(&g_windowStandIn); }

struct SdlInputFixture : testing::Test {
  SdlInputFixture() : system(createSdlInputSystem()) {}
  // SDL's event queue belongs to the whole process, so events a test leaves unread would turn up
  // in the next one. This body runs before the system member is destroyed.
  ~SdlInputFixture() override { SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT); }

  // Takes a device through the steps it needs before it can be read, with the format set ahead of
  // acquire(), which fails without one. Ownership passes through and back to the caller.
  std::unique_ptr<Device> ready(std::unique_ptr<Device> device, DataFormat format) {
    EXPECT_EQ(device->setDataFormat(format), Result::Ok);
    EXPECT_EQ(device->setCooperativeLevel(standInWindow(), kCoopNonExclusive | kCoopForeground), Result::Ok);
    EXPECT_EQ(device->acquire(), Result::Ok);
    return device;
  }

  std::unique_ptr<InputSystem> system;
};

// This only queues the event; the record changes when the device is next read. SDL_PushEvent
// returns 1 when the event was queued and 0 when a filter dropped it.
void pushKey(SDL_Scancode scancode, bool down) {
  SDL_Event event{};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = scancode;
  ASSERT_EQ(SDL_PushEvent(&event), 1);
}

TEST_F(SdlInputFixture, KeyboardRecordFollowsKeyEvents) {
  ASSERT_NE(system, nullptr);
  auto keyboard = ready(system->createKeyboard(), DataFormat::Keyboard);
  std::uint8_t keys[kKeyboardStateSize] = {};
  ASSERT_EQ(keyboard->getDeviceState(keys, sizeof keys), Result::Ok);
  EXPECT_EQ(keys[kKeyLeft], 0);

  pushKey(SDL_SCANCODE_LEFT, true);
  pushKey(SDL_SCANCODE_X, true);
  pushKey(SDL_SCANCODE_F24, true);  // no byte for it
  ASSERT_EQ(keyboard->getDeviceState(keys, sizeof keys), Result::Ok);
  EXPECT_EQ(keys[kKeyLeft], 0x80);
  EXPECT_EQ(keys[kKeyX], 0x80);
  int down = 0;
  // Counts the bytes set in the whole record, so F24 is shown to have set none anywhere, not even
  // byte 0, the code for no key.
  for (std::uint8_t key : keys) down += key != 0 ? 1 : 0;
  EXPECT_EQ(down, 2);

  pushKey(SDL_SCANCODE_LEFT, false);
  ASSERT_EQ(keyboard->getDeviceState(keys, sizeof keys), Result::Ok);
  EXPECT_EQ(keys[kKeyLeft], 0);
  // A key stays down across reads until its own release arrives.
  EXPECT_EQ(keys[kKeyX], 0x80);

  // The size passed must be that of the record; a wrong one is refused even though the device is
  // acquired.
  EXPECT_EQ(keyboard->getDeviceState(keys, 255), Result::Failed);
  keyboard->unacquire();
  EXPECT_EQ(keyboard->getDeviceState(keys, sizeof keys), Result::NotAcquired);
}

TEST_F(SdlInputFixture, MouseRecordGivesMovementSinceTheLastReadAndHeldButtons) {
  ASSERT_NE(system, nullptr);
  auto mouse = system->createMouse();
  // Chosen before ready() acquires the device.
  EXPECT_EQ(mouse->setRelativeAxisMode(), Result::Ok);
  mouse = ready(std::move(mouse), DataFormat::Mouse);

  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 100;
  event.motion.y = 50;
  event.motion.xrel = 3;
  event.motion.yrel = -2;
  SDL_PushEvent(&event);
  // SDL copies a pushed event, so the same variable can be changed and pushed again. Fields not
  // set here keep their values: y stays 50.
  event.motion.x = 104;
  event.motion.xrel = 4;
  event.motion.yrel = 0;
  SDL_PushEvent(&event);
  // A fresh event, so that no motion fields linger in the union under the wheel's.
  event = SDL_Event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.y = 1;
  SDL_PushEvent(&event);
  event.wheel.y = 1;
  // A flipped wheel reports its direction the other way round, so its sign is turned back. One
  // step is 120: the three events give 120 - 120 + 120 = 120.
  event.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
  SDL_PushEvent(&event);
  event.wheel.y = -1;
  SDL_PushEvent(&event);
  // SDL numbers the right button 3 and X2 5; the record holds them in bytes 1 and 4.
  for (Uint8 button : {SDL_BUTTON_RIGHT, SDL_BUTTON_X2}) {
    event = SDL_Event{};
    event.type = SDL_MOUSEBUTTONDOWN;
    event.button.button = button;
    event.button.x = 104;
    event.button.y = 50;
    SDL_PushEvent(&event);
  }

  MouseState state;
  ASSERT_EQ(mouse->getDeviceState(&state, sizeof state), Result::Ok);
  // Movement adds up over the events since the last read: 3 + 4 across, -2 + 0 down.
  EXPECT_EQ(state.x, 7);
  EXPECT_EQ(state.y, -2);
  EXPECT_EQ(state.z, 120);  // up, flipped down, flipped up
  const std::uint8_t buttons[8] = {0, 0x80, 0, 0, 0x80, 0, 0, 0};
  EXPECT_EQ(std::memcmp(state.buttons, buttons, 8), 0);
  int x = 0, y = 0;
  // The cursor position comes from the events' own x and y, not from the summed movement.
  EXPECT_TRUE(system->getCursorPos(x, y));
  EXPECT_EQ(x, 104);
  EXPECT_EQ(y, 50);

  // Read once: the movement is gone, the buttons stay.
  ASSERT_EQ(mouse->getDeviceState(&state, sizeof state), Result::Ok);
  EXPECT_EQ(state.x, 0);
  EXPECT_EQ(state.z, 0);
  EXPECT_EQ(state.buttons[1], 0x80);

  // The window in the background: buttons and movement are dropped.
  event = SDL_Event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.xrel = 9;
  SDL_PushEvent(&event);
  event = SDL_Event{};
  event.type = SDL_WINDOWEVENT;
  event.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  // The motion is queued ahead of the focus loss and falls in the same read, yet its 9 must not
  // show. Held buttons are cleared too, since a release made while another window has the focus
  // might never arrive.
  SDL_PushEvent(&event);
  ASSERT_EQ(mouse->getDeviceState(&state, sizeof state), Result::Ok);
  EXPECT_EQ(state.x, 0);
  EXPECT_EQ(state.buttons[1], 0);
  EXPECT_EQ(state.buttons[4], 0);
}

// The refusals behind the order in ready(): no acquire without a format, no format of another
// device's kind, and no null window.
TEST_F(SdlInputFixture, DevicesNeedTheirFormatAndAWindow) {
  ASSERT_NE(system, nullptr);
  auto keyboard = system->createKeyboard();
  EXPECT_EQ(keyboard->acquire(), Result::Failed);
  EXPECT_EQ(keyboard->setDataFormat(DataFormat::Mouse), Result::Failed);
  EXPECT_EQ(keyboard->setCooperativeLevel(nullptr, kCoopNonExclusive | kCoopForeground), Result::Failed);
  auto mouse = system->createMouse();
  EXPECT_EQ(mouse->setDataFormat(DataFormat::Keyboard), Result::Failed);
}

struct SdlControllerFixture : SdlInputFixture {
  // Polls first, then reads, as the controller tests expect. A failure is only recorded, and the
  // state is returned either way.
  JoystickState read(Device& device) {
    JoystickState state;
    EXPECT_EQ(device.poll(), Result::Ok);
    EXPECT_EQ(device.getDeviceState(&state, sizeof state), Result::Ok);
    return state;
  }
  // Returns null when no controller is found, which the callers check. The range of -1000 to 1000
  // is set before acquiring, and the poll in between shows that a device not yet acquired says so.
  std::unique_ptr<Device> openController() {
    auto device = system->createFirstController();
    if (device == nullptr) return nullptr;
    EXPECT_EQ(device->setDataFormat(DataFormat::Joystick), Result::Ok);
    EXPECT_EQ(device->setCooperativeLevel(standInWindow(), kCoopNonExclusive | kCoopBackground), Result::Ok);
    EXPECT_EQ(device->setAxisRange(-1000, 1000), Result::Ok);
    EXPECT_EQ(device->poll(), Result::NotAcquired);
    EXPECT_EQ(device->acquire(), Result::Ok);
    return device;
  }
};

TEST_F(SdlControllerFixture, NoControllerNoDevice) {
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(system->createFirstController(), nullptr);
}

TEST_F(SdlControllerFixture, ControllerIsPresentedAsTheStandardRecordInTheXboxLayout) {
  ASSERT_NE(system, nullptr);
  testsupport::VirtualController pad;
  ASSERT_TRUE(pad.attached());
  auto device = openController();
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->instanceName(), "Virtual Pad (Xbox layout)");

  // With nothing pressed the axes sit at 0, and the hat is centred rather than at 0, which would
  // mean up.
  JoystickState rest = read(*device);
  EXPECT_EQ(rest.x, 0);
  EXPECT_EQ(rest.z, 0);
  EXPECT_EQ(rest.rz, 0);
  EXPECT_EQ(rest.pov[0], kPovCentered);
  for (std::uint8_t button : rest.buttons) EXPECT_EQ(button, 0);

  // Buttons 0 to 9 in the Xbox order.
  using VC = testsupport::VirtualController;
  const VC::Button order[] = {VC::kButtonA,
                              VC::kButtonB,
                              VC::kButtonX,
                              VC::kButtonY,
                              VC::kButtonLeftShoulder,
                              VC::kButtonRightShoulder,
                              VC::kButtonBack,
                              VC::kButtonStart,
                              VC::kButtonLeftStick,
                              VC::kButtonRightStick};
  // One button is down at a time and is released before the next, so exactly one of the 32 bytes
  // may be set. The read comes between press and release, while the button is still held.
  for (int i = 0; i < 10; ++i) {
    pad.setButton(order[i], true);
    const JoystickState state = read(*device);
    for (int b = 0; b < 32; ++b) EXPECT_EQ(state.buttons[b], b == i ? 0x80 : 0) << "button " << i << " byte " << b;
    pad.setButton(order[i], false);
  }

  // Sticks on X/Y and RX/RY, scaled to the range.
  pad.setAxis(VC::kAxisLeftX, 32767);
  pad.setAxis(VC::kAxisLeftY, -32768);
  pad.setAxis(VC::kAxisRightX, -16384);
  pad.setAxis(VC::kAxisRightY, 16384);
  JoystickState state = read(*device);
  EXPECT_EQ(state.x, 1000);
  EXPECT_EQ(state.y, -1000);
  EXPECT_EQ(state.rx, -500);
  EXPECT_EQ(state.ry, 500);

  // Both triggers on Z: left up, right down, both cancel.
  struct Trigger {
    int left, right;
    std::int32_t z;
  };
  // A trigger runs from -32768 when released to 32767 when fully pulled. The two share one axis,
  // so both fully pulled reads the same as both released: 0.
  const Trigger triggers[] = {{32767, -32768, 1000}, {-32768, 32767, -1000}, {32767, 32767, 0}, {-32768, -32768, 0}};
  for (const Trigger& t : triggers) {
    pad.setAxis(VC::kAxisTriggerLeft, t.left);
    pad.setAxis(VC::kAxisTriggerRight, t.right);
    state = read(*device);
    EXPECT_EQ(state.z, t.z) << t.left << " " << t.right;
    EXPECT_EQ(state.rz, 0);
  }

  // The d-pad is hat 0.
  pad.setButton(VC::kButtonDpadDown, true);
  pad.setButton(VC::kButtonDpadLeft, true);
  state = read(*device);
  EXPECT_EQ(state.pov[0], 22500u);
  EXPECT_EQ(state.pov[1], kPovCentered);
  // The d-pad is still held here, so this shows that its directions do not also appear as buttons.
  for (std::uint8_t button : state.buttons) EXPECT_EQ(button, 0);
}

TEST_F(SdlControllerFixture, DetachedControllerIsLostAndItsDeviceClosesIt) {
  ASSERT_NE(system, nullptr);
  testsupport::VirtualController pad;
  ASSERT_TRUE(pad.attached());
  auto device = openController();
  ASSERT_NE(device, nullptr);
  // A good read first, so that the loss below comes from detaching the pad.
  read(*device);
  pad.detach();
  EXPECT_EQ(device->poll(), Result::InputLost);
  // Acquiring again does not bring the device back while its pad is gone.
  EXPECT_EQ(device->acquire(), Result::Failed);
  JoystickState state;
  // A marker: a read that fails must leave the caller's record untouched.
  state.x = 77;
  EXPECT_EQ(device->getDeviceState(&state, sizeof state), Result::InputLost);
  EXPECT_EQ(state.x, 77);
  EXPECT_EQ(system->createFirstController(), nullptr);
  // The device keeps the SDL controller open even after the pad is detached, and closes it when
  // the device itself is destroyed.
  EXPECT_TRUE(pad.isOpen());
  device.reset();
  EXPECT_FALSE(pad.isOpen());
}

}  // namespace
