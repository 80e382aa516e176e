/*
 * Drives the key map one frame at a time from a faked keyboard and controller and checks the
 * button bytes, the stick readers, the cursor and the icon choice. A test first calls begin(),
 * which sets the bindings and globals, plugs the controller in and starts the input module. Each
 * frame() then hands the held keys and pad state to the fake, runs the engine's input step and
 * after it the key map's. Results are read from globals such as g_buttonHeld or through the reader
 * functions, some of which look at the current state themselves and not at what the last step
 * stored.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "game/framework/Cursor.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/GameState.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "platform/input/KeyCodes.h"
#include "tests/source/Input/InputTestSupport.h"

using namespace Tavrin;

namespace {

namespace keys = platform::input;
using platform::input::JoystickState;

constexpr const char* kPlainPad = "USB Joystick";
// For the icon test, which expects g_xboxLayout to be set once a pad of this name has been read.
constexpr const char* kXboxPad = "Controller (XBOX 360 For Windows)";

// What the test holds on one frame.
struct Held {
  // Key codes that are down on this frame. A key not listed is up, so an empty Held releases
  // everything.
  std::vector<std::uint8_t> keys;
  JoystickState pad;
};

// Button n answers to bit n of a controller mask: button 3, for example, holds what is bound to
// 0x8.
JoystickState padButton(int button) {
  JoystickState state;
  state.buttons[button] = 0x80;
  return state;
}

// 0 means up here, not released. A released hat is what a default JoystickState has, since an
// empty frame holds no button.
JoystickState padHat(std::uint32_t pov) {
  JoystickState state;
  state.pov[0] = pov;
  return state;
}

// x and y are the left stick, rx and ry the right one; positive values mean right and down. 1000
// is enough for the full reading of 125.
JoystickState padAxes(std::int32_t x, std::int32_t y, std::int32_t rx, std::int32_t ry) {
  JoystickState state;
  state.x = x;
  state.y = y;
  state.rx = rx;
  state.ry = ry;
  return state;
}

// The Input module on the fake with one controller, the default bindings, and the key map's
// globals as at start-up.
struct KeyMapFixture : inputtest::InputFixture {
  // The default bindings for the controller, as at start-up.
  static void useDefaultBindings() {
    for (int button = 0; button < kGameButtonCount; ++button) {
      g_settings.controllerMasks[button] = static_cast<std::int32_t>(kDefaultControllerMasks[button]);
      g_settings.keyboardCodes[button] = kDefaultKeyboardCodes[button];
    }
    g_settings.padType = kInputDeviceController;
    inputSetDefaultBindings();
  }

  // Called at the top of each test and not from a constructor, because the pad's name is chosen
  // per test. The pad is plugged in before the module starts, so it is there from the first frame.
  void begin(const char* padName = kPlainPad) {
    resetGameState();
    useDefaultBindings();
    // These arrays outlive a test. A held byte left over would become the previous state of the
    // first frame and show up as a release nobody made.
    std::memset(g_buttonHeld, 0, sizeof g_buttonHeld);
    std::memset(g_buttonPreviousHeld, 0, sizeof g_buttonPreviousHeld);
    std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
    std::memset(g_buttonReleased, 0, sizeof g_buttonReleased);
    g_inputEnabled = 1;
    g_mouseBits = 0;
    g_cursorShown = true;
    // Drops a hook set by an earlier test, which may refer to that test's local variables.
    g_frameworkHooks = stcFrameworkHooks{};
    controller = fake.plugController(padName);
    startWithoutHotPlug();
  }
  ~KeyMapFixture() override { resetGameState(); }

  // One frame: the engine's input step, then the key map's.
  void frame(const Held& held) {
    // Last frame's keys are lifted and this frame's pressed before the engine looks. A key in both
    // lists is down again by then, so it counts as held on and not as a new press.
    for (std::uint8_t key : lastKeys) fake.setKey(key, false);
    for (std::uint8_t key : held.keys) fake.setKey(key, true);
    lastKeys = held.keys;
    fake.setControllerState(controller, held.pad);
    // The order matters: the key map folds what the engine has just read from the devices, so the
    // other way round it would be a frame behind.
    Dovk::Input::update();
    inputUpdate();
  }

  // The buttons whose byte is set.
  static std::vector<int> setButtons(const std::uint8_t* bytes) {
    // Gives the indices in rising order, so that comparing the whole list also catches a button
    // that should not be set.
    std::vector<int> set;
    for (int button = 0; button < kGameButtonCount; ++button) {
      if (bytes[button] != 0) set.push_back(button);
    }
    return set;
  }

  int controller = 0;
  std::vector<std::uint8_t> lastKeys;
};

// Each case runs four frames: press, hold, release, nothing. Held is set on the first two, pressed
// on the first alone and released on the third alone; the fourth shows that the release does not
// last.
TEST_F(KeyMapFixture, KeysAndControllerFoldIntoHeldPressedAndReleasedButtons) {
  begin();
  struct Case {
    const char* name;
    Held held;
    int button;
    int device;
  };
  const Case cases[] = {
      {"key K", {{keys::kKeyK}, {}}, BUTTON_SQUARE, kInputDeviceKeyboard},
      {"key Escape", {{keys::kKeyEscape}, {}}, BUTTON_START, kInputDeviceKeyboard},
      {"cursor key up", {{keys::kKeyUp}, {}}, BUTTON_RS_UP, kInputDeviceKeyboard},
      {"pad button 2", {{}, padButton(2)}, BUTTON_SQUARE, kInputDeviceController},
      {"pad button 7", {{}, padButton(7)}, BUTTON_START, kInputDeviceController},
      {"hat up", {{}, padHat(0)}, BUTTON_UP, kInputDeviceController},
      {"left stick right", {{}, padAxes(1000, 0, 0, 0)}, BUTTON_LS_RIGHT, kInputDeviceController},
      {"right stick down", {{}, padAxes(0, 0, 0, 1000)}, BUTTON_RS_DOWN, kInputDeviceController},
  };
  const std::vector<int> none;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int> only = {c.button};
    // The two devices are numbered 0 and 1, so this names the other one. The check below then
    // passes only if the step itself changed it.
    g_lastInputDevice = 1 - c.device;
    frame(c.held);
    EXPECT_EQ(setButtons(g_buttonHeld), only);
    EXPECT_EQ(setButtons(g_buttonPressed), only);
    EXPECT_EQ(setButtons(g_buttonReleased), none);
    EXPECT_EQ(g_lastInputDevice, c.device);
    frame(c.held);
    EXPECT_EQ(setButtons(g_buttonHeld), only);
    EXPECT_EQ(setButtons(g_buttonPreviousHeld), only);
    EXPECT_EQ(setButtons(g_buttonPressed), none);
    frame({});
    EXPECT_EQ(setButtons(g_buttonHeld), none);
    EXPECT_EQ(setButtons(g_buttonPreviousHeld), only);
    EXPECT_EQ(setButtons(g_buttonReleased), only);
    frame({});
    EXPECT_EQ(setButtons(g_buttonReleased), none);
  }
}

TEST_F(KeyMapFixture, KeyAndPadOnOneButtonEitherHoldsItAndTheLastSeenDeviceIsKept) {
  begin();
  frame({{keys::kKeyK}, {}});
  EXPECT_TRUE(g_buttonPressed[BUTTON_SQUARE]);
  EXPECT_EQ(g_lastInputDevice, kInputDeviceKeyboard);
  // Both hold it: the pad is asked first.
  frame({{keys::kKeyK}, padButton(2)});
  EXPECT_TRUE(g_buttonHeld[BUTTON_SQUARE]);
  // The key held the button on the frame before, so the pad joining in is no new press: both
  // devices are folded into one state before edges are looked for.
  EXPECT_FALSE(g_buttonPressed[BUTTON_SQUARE]);
  EXPECT_EQ(g_lastInputDevice, kInputDeviceController);
  frame({{}, padButton(2)});
  EXPECT_TRUE(g_buttonHeld[BUTTON_SQUARE]);
  // The key has gone up but the pad still holds the button, so there is no release either.
  EXPECT_FALSE(g_buttonReleased[BUTTON_SQUARE]);
  // Nothing holds it: the last device stays what it was.
  frame({});
  EXPECT_TRUE(g_buttonReleased[BUTTON_SQUARE]);
  EXPECT_EQ(g_lastInputDevice, kInputDeviceController);
}

TEST_F(KeyMapFixture, BindingsAnswerTheirDeviceAndNothingForOtherDevicesOrButtons) {
  begin();
  for (int button = 0; button < kGameButtonCount; ++button) {
    EXPECT_EQ(g_keyBindings.keyboard[button].kind, kInputDeviceKeyboard) << button;
    EXPECT_EQ(g_keyBindings.controller[button].kind, kInputDeviceController) << button;
  }
  struct Case {
    int device, button;
    std::int32_t code;
  };
  // Button 23 still has a code on both devices, while 24 and -1 lie outside the table and answer
  // 0, as do devices 2 and -1.
  const Case cases[] = {
      {kInputDeviceKeyboard, BUTTON_SELECT, 0x0F},
      {kInputDeviceController, BUTTON_SELECT, 0x40},
      {kInputDeviceKeyboard, 23, 0xCD},
      {kInputDeviceController, 23, 0x200000},
      {2, BUTTON_SELECT, 0},
      {-1, BUTTON_SELECT, 0},
      {kInputDeviceKeyboard, 24, 0},
      {kInputDeviceController, -1, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inputGetBinding(c.device, c.button), c.code) << "device " << c.device << " button " << c.button;
  }
}

TEST_F(KeyMapFixture, RebindingMovesTheButtonToTheNewKeyAndMask) {
  begin();
  // The bindings are changed in place, and the next frame has to follow them without a further
  // call.
  g_keyBindings.keyboard[BUTTON_CROSS].code = keys::kKeySpace;
  g_keyBindings.controller[BUTTON_CROSS].code = 0x8;
  // The old key and the old pad button together, so that neither of the former bindings may still
  // hold the button.
  frame({{keys::kKeyJ}, padButton(0)});
  EXPECT_FALSE(g_buttonHeld[BUTTON_CROSS]);
  frame({{keys::kKeySpace}, {}});
  EXPECT_TRUE(g_buttonHeld[BUTTON_CROSS]);
  frame({{}, padButton(3)});
  EXPECT_TRUE(g_buttonHeld[BUTTON_CROSS]);
  // Triangle's default mask is 0x8 as well: one pad bit may hold two buttons.
  EXPECT_TRUE(g_buttonHeld[BUTTON_TRIANGLE]);
}

TEST_F(KeyMapFixture, EdgesBetweenTwoTicksOfTimeChannelAAreKeptUntilTheFrameAfterATick) {
  begin();
  bool lastStepTicked = true;
  // The hook captures the flag by reference, so the test switches the answer between frames by
  // assigning to it.
  g_frameworkHooks.timeChannelATicked = [&] { return lastStepTicked; };
  // Frame 1 follows a tick; it is not one itself.
  frame({{keys::kKeyJ}, {}});
  EXPECT_TRUE(g_buttonPressed[BUTTON_CROSS]);
  // With no tick since frame 1, frame 2 adds its release to the press already stored instead of
  // replacing it.
  lastStepTicked = false;
  // Frame 2 is the next tick: press and release are both there for it.
  frame({});
  EXPECT_TRUE(g_buttonPressed[BUTTON_CROSS]);
  EXPECT_TRUE(g_buttonReleased[BUTTON_CROSS]);
  EXPECT_FALSE(g_buttonHeld[BUTTON_CROSS]);
  // A tick has now used both edges, so frame 3 starts from empty ones, and as nothing changes on
  // the keys it finds no new edge.
  lastStepTicked = true;
  frame({});
  EXPECT_FALSE(g_buttonPressed[BUTTON_CROSS]);
  EXPECT_FALSE(g_buttonReleased[BUTTON_CROSS]);
}

TEST_F(KeyMapFixture, AResetLeavesNoKeyOrStickHeldForWhatRunsNext) {
  begin();
  frame({{keys::kKeyA}, padAxes(1000, 0, 0, 0)});
  // Makes sure that there is something to clear; otherwise the zeros below would prove nothing.
  ASSERT_NE(inputGetLeftStickX(), 0);
  resetGameState();
  // The same bindings again, so that only what the devices hold can differ.
  useDefaultBindings();
  // The stick readers answer 0 while input is off, which would hide a key that was still held.
  g_inputEnabled = 1;
  EXPECT_EQ(inputGetLeftStickX(), 0);
  // No frame has run since the reset, so the reset itself must have cleared the pad's stick.
  EXPECT_EQ(Dovk::Input::g_pads[0].m_leftX, 0);
}

TEST_F(KeyMapFixture, DisabledInputReadsNothing) {
  begin();
  // Gives every reader below a source: a button key, keys for both sticks, and all four pad axes.
  const Held everything{{keys::kKeyK, keys::kKeyA, keys::kKeyW, keys::kKeyLeft, keys::kKeyUp},
                        padAxes(1000, 1000, 1000, 1000)};
  frame(everything);
  ASSERT_TRUE(g_buttonHeld[BUTTON_SQUARE]);
  g_inputEnabled = 0;
  // The middle button would hold square by itself, so this shows that the switch covers the mouse
  // too.
  g_mouseBits = kMouseMiddleHeld;
  frame(everything);
  EXPECT_EQ(setButtons(g_buttonHeld), std::vector<int>{});
  // Switching input off while a button is held looks like letting go of it: the held byte drops to
  // 0 and the release edge appears.
  EXPECT_TRUE(g_buttonReleased[BUTTON_SQUARE]);
  for (int button = 0; button < kGameButtonCount; ++button) EXPECT_FALSE(inputIsButtonDown(button, 0));
  EXPECT_EQ(inputGetLeftStickX(), 0);
  EXPECT_EQ(inputGetLeftStickY(), 0);
  EXPECT_EQ(inputGetRightStickX(), 0);
  EXPECT_EQ(inputGetRightStickY(), 0);
  EXPECT_FALSE(inputAnyButtonTriggered());
  // Enabled again, what is still held comes back as a new press.
  g_inputEnabled = 1;
  frame(everything);
  EXPECT_TRUE(g_buttonHeld[BUTTON_SQUARE]);
  EXPECT_TRUE(g_buttonPressed[BUTTON_SQUARE]);
}

TEST_F(KeyMapFixture, ButtonReaderAnswersOnlyTheActivePlayer) {
  begin();
  frame({{keys::kKeyK}, {}});
  struct Case {
    int activePlayer, player, button;
    bool down;
  };
  // One key press serves all the cases, with no frame in between. The same held key answers for
  // player 0 or player 1, whichever is active, and buttons outside the table are false.
  const Case cases[] = {
      {0, 0, BUTTON_SQUARE, true},     {0, 1, BUTTON_SQUARE, false}, {1, 1, BUTTON_SQUARE, true},
      {1, 0, BUTTON_SQUARE, false},    {0, 0, BUTTON_CROSS, false},  {0, 0, -1, false},
      {0, 0, kGameButtonCount, false},
  };
  for (const Case& c : cases) {
    g_activePlayer = c.activePlayer;
    EXPECT_EQ(inputIsButtonDown(c.button, c.player), c.down)
        << "owner " << c.activePlayer << " player " << c.player << " button " << c.button;
  }
  g_activePlayer = 0;
}

TEST_F(KeyMapFixture, MiddleMouseButtonHoldsSquareOnly) {
  begin();
  frame({});
  g_lastInputDevice = kInputDeviceController;
  // Set after the frame, so the reader must look at the mouse bits itself: the step has not yet
  // folded them into the held bytes.
  g_mouseBits = kMouseMiddleHeld;
  EXPECT_TRUE(inputIsButtonDown(BUTTON_SQUARE, 0));
  EXPECT_EQ(g_lastInputDevice, kInputDeviceKeyboard);
  EXPECT_FALSE(inputIsButtonDown(BUTTON_CROSS, 0));
  g_mouseBits = kMouseMiddleDown;  // went down, but the held bit decides
  EXPECT_FALSE(inputIsButtonDown(BUTTON_SQUARE, 0));
  // The step folds the bits of the frame before in the same way.
  g_mouseBits = kMouseMiddleHeld;
  frame({});
  EXPECT_EQ(setButtons(g_buttonHeld), std::vector<int>{BUTTON_SQUARE});
}

TEST_F(KeyMapFixture, StickReadersTakeTheKeysFirstThenPadZero) {
  begin();
  struct Case {
    const char* name;
    Held held;
    std::int32_t leftX, leftY, rightX, rightY;
  };
  // Keys and pad are chosen axis by axis: with D held against a pad pushed left, left X is the
  // key's 125 while the other three axes still come from the pad. Of two opposite keys the left or
  // up one wins. Left shift cuts A and D from 125 to 50 but leaves S at 125.
  const Case cases[] = {
      {"nothing", {}, 0, 0, 0, 0},
      {"A", {{keys::kKeyA}, {}}, -125, 0, 0, 0},
      {"D", {{keys::kKeyD}, {}}, 125, 0, 0, 0},
      {"A with R3", {{keys::kKeyA, keys::kKeyLShift}, {}}, -50, 0, 0, 0},
      {"D with R3", {{keys::kKeyD, keys::kKeyLShift}, {}}, 50, 0, 0, 0},
      {"A and D", {{keys::kKeyA, keys::kKeyD}, {}}, -125, 0, 0, 0},
      {"W", {{keys::kKeyW}, {}}, 0, -125, 0, 0},
      {"S", {{keys::kKeyS}, {}}, 0, 125, 0, 0},
      {"W and S", {{keys::kKeyW, keys::kKeyS}, {}}, 0, -125, 0, 0},
      {"S with R3", {{keys::kKeyS, keys::kKeyLShift}, {}}, 0, 125, 0, 0},
      {"cursor left", {{keys::kKeyLeft}, {}}, 0, 0, -100, 0},
      {"cursor right", {{keys::kKeyRight}, {}}, 0, 0, 100, 0},
      {"cursor up", {{keys::kKeyUp}, {}}, 0, 0, 0, -100},
      {"cursor down and up", {{keys::kKeyDown, keys::kKeyUp}, {}}, 0, 0, 0, -100},
      {"pad sticks", {{}, padAxes(1000, -1000, -1000, 1000)}, 125, -125, -125, 125},
      {"pad sticks and D", {{keys::kKeyD}, padAxes(-1000, -1000, -1000, 1000)}, 125, -125, -125, 125},
      // 320 is 40 after the first dead zone and 10 after scaling: the radial dead zone takes it.
      {"pad inside the dead zone", {{}, padAxes(320, 0, 0, 0)}, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame(c.held);
    EXPECT_EQ(inputGetLeftStickX(), c.leftX);
    EXPECT_EQ(inputGetLeftStickY(), c.leftY);
    EXPECT_EQ(inputGetRightStickX(), c.rightX);
    EXPECT_EQ(inputGetRightStickY(), c.rightY);
  }
}

TEST_F(KeyMapFixture, ControllerUseHidesTheCursorOutsideWindowedMode) {
  begin();
  struct Case {
    const char* name;
    std::uint8_t fullScreen, borderless;
    Held held;
    // A plain function pointer, which the two lambdas below convert to because they capture
    // nothing.
    bool (*read)();
    bool shownAfter;
  };
  const auto button = [] { return inputIsButtonDown(BUTTON_SQUARE, 0); };
  const auto stick = [] { return inputGetRightStickY() != 0; };
  const Case cases[] = {
      {"pad button, full screen", 1, 0, {{}, padButton(2)}, button, false},
      {"pad button, borderless", 0, 1, {{}, padButton(2)}, button, false},
      {"pad button, windowed", 0, 0, {{}, padButton(2)}, button, true},
      {"key, full screen", 1, 0, {{keys::kKeyK}, {}}, button, true},
      {"pad stick, full screen", 1, 0, {{}, padAxes(0, 0, 0, 1000)}, stick, false},
      {"stick key, full screen", 1, 0, {{keys::kKeyDown}, {}}, stick, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    getScreenInfo().fullScreen = c.fullScreen;
    getScreenInfo().borderless = c.borderless;
    g_cursorShown = true;
    // An empty frame first, so that nothing held in the previous case carries over.
    frame({});
    frame(c.held);
    g_cursorShown = true;  // the step itself may have hidden it
    // The read is what hides the cursor here, and only when a controller gave the answer and the
    // game is in full screen or borderless.
    EXPECT_TRUE(c.read());
    EXPECT_EQ(g_cursorShown.load(), c.shownAfter);
  }
  getScreenInfo().borderless = 0;
}

TEST_F(KeyMapFixture, AnyButtonTriggeredSeesNewPressesMovedSticksAndHeldVerticalStickKeys) {
  begin();
  struct Case {
    const char* name;
    Held held;
    bool firstFrame, heldFrame;
  };
  // Bound keys count on the frame they go down. W and cursor down go on counting while held, but A
  // and cursor right do not; a moved pad stick counts on both frames. Z is bound to nothing and
  // does not count.
  const Case cases[] = {
      {"nothing", {}, false, false},
      {"key K", {{keys::kKeyK}, {}}, true, false},
      {"pad button 2", {{}, padButton(2)}, true, false},
      {"unbound key Z", {{keys::kKeyZ}, {}}, false, false},
      {"left stick up key W", {{keys::kKeyW}, {}}, true, true},
      {"right stick down key", {{keys::kKeyDown}, {}}, true, true},
      {"left stick left key A", {{keys::kKeyA}, {}}, true, false},
      {"right stick right key", {{keys::kKeyRight}, {}}, true, false},
      {"pad stick", {{}, padAxes(0, 500, 0, 0)}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Lets go of the previous case's input, so that the next frame is a fresh press.
    frame({});
    frame(c.held);
    EXPECT_EQ(inputAnyButtonTriggered(), c.firstFrame);
    frame(c.held);
    EXPECT_EQ(inputAnyButtonTriggered(), c.heldFrame);
  }
}

TEST_F(KeyMapFixture, LockUntilReleaseStopsRepeatOfHeldKeysAndPadButtons) {
  begin();
  const Held held{{keys::kKeyW}, padButton(0)};
  frame(held);
  inputLockUntilRelease();
  EXPECT_TRUE(Dovk::Input::g_pads[0].m_noRepeat);
  // The lock marks the whole keyboard, including keys that are up at the time, and not just the W
  // that is held.
  for (int key = 0; key < Dovk::Input::CKeyboard::kKeyCount; ++key) {
    ASSERT_NE(Dovk::Input::g_keyboard.m_hold[key], 0) << "key " << key;
  }
  // Frame 1 was the one before the lock, so counting starts at 2. Neither device may report a
  // repeat however long the hold goes on.
  for (int f = 2; f <= 40; ++f) {
    frame(held);
    EXPECT_FALSE(Dovk::Input::g_keyboard.isRepeat(keys::kKeyW)) << "frame " << f;
    EXPECT_EQ(Dovk::Input::g_pads[0].m_repeat, 0u) << "frame " << f;
  }
  // Released and held again: both repeat as before.
  frame({});
  frame(held);
  // The first frame of a new hold already counts as a repeat, so one frame is enough to show that
  // the lock has gone.
  EXPECT_TRUE(Dovk::Input::g_keyboard.isRepeat(keys::kKeyW));
  EXPECT_EQ(Dovk::Input::g_pads[0].m_repeat, 0x1u);
}

TEST_F(KeyMapFixture, StepCopiesThePadManagerFlagsThatChooseTheIcons) {
  begin(kXboxPad);
  frame({});
  EXPECT_TRUE(g_controllerPresent);
  EXPECT_TRUE(g_xboxLayout);
  fake.unplugController(controller);
  frame({});
  EXPECT_FALSE(g_controllerPresent);
  EXPECT_TRUE(g_xboxLayout);  // the layout, once seen, stays

  struct Case {
    bool present, forceLast;
    int last, icons;
  };
  // Controller icons need the controller to be the last device used, and in addition either a pad
  // that is present or forceLast. With the keyboard last, the answer is the keyboard whatever the
  // other two say.
  const Case cases[] = {
      {false, false, kInputDeviceController, kInputDeviceKeyboard},
      {false, true, kInputDeviceController, kInputDeviceController},
      {true, false, kInputDeviceController, kInputDeviceController},
      {true, false, kInputDeviceKeyboard, kInputDeviceKeyboard},
      {false, true, kInputDeviceKeyboard, kInputDeviceKeyboard},
  };
  for (const Case& c : cases) {
    // Written straight into the globals with no frame after it, as a step would copy the unplugged
    // pad's state over the case's value.
    g_controllerPresent = c.present;
    g_lastInputDevice = c.last;
    EXPECT_EQ(inputGetIconDevice(c.forceLast), c.icons)
        << "present " << c.present << " force " << c.forceLast << " last " << c.last;
  }
}

}  // namespace
