/*
 * Feeds keys, buttons, movement and read failures to a fake device layer and checks what update()
 * makes of them in g_keyboard and g_mouse. One update() call stands for one frame. Presses,
 * releases, repeats and movement starts come from comparing a frame with the one before, so the
 * number and order of the calls matter. Both records are globals that outlive the module, and the
 * fixture resets them after each test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/input/KeyCodes.h"
#include "tests/source/Input/InputTestSupport.h"

namespace {

using namespace Dovk::Input;
namespace keys = platform::input;

using KeyboardMouseFixture = inputtest::InputFixture;

TEST_F(KeyboardMouseFixture, HeldKeyRepeatsOnTheFirstFrameThenFromTheTwentiethOn) {
  // start() passes on the result of initialize(), which is false on success.
  ASSERT_FALSE(start());
  fake.setKey(keys::kKeyZ, true);
  std::vector<int> repeats;
  // f counts the frames the key has been down, so only f == 1 is the press. Frames 2 to 19 must
  // stay silent.
  for (int f = 1; f <= 25; ++f) {
    update();
    EXPECT_TRUE(g_keyboard.isOn(keys::kKeyZ));
    EXPECT_EQ(g_keyboard.isTrigger(keys::kKeyZ), f == 1) << "frame " << f;
    EXPECT_EQ(g_keyboard.m_released[keys::kKeyZ], 0) << "frame " << f;
    if (g_keyboard.isRepeat(keys::kKeyZ)) repeats.push_back(f);
  }
  EXPECT_EQ(repeats, (std::vector<int>{1, 20, 21, 22, 23, 24, 25}));
  fake.setKey(keys::kKeyZ, false);
  update();
  EXPECT_FALSE(g_keyboard.isOn(keys::kKeyZ));
  EXPECT_FALSE(g_keyboard.isRepeat(keys::kKeyZ));
  // A release is marked for one frame only, with 0x80, and the next update() clears it. The repeat
  // counter returns to 0, so a later press goes through the whole delay again.
  EXPECT_EQ(g_keyboard.m_released[keys::kKeyZ], 0x80);
  EXPECT_EQ(g_keyboard.m_repeatCounter[keys::kKeyZ], 0);
  update();
  EXPECT_EQ(g_keyboard.m_released[keys::kKeyZ], 0);
}

TEST_F(KeyboardMouseFixture, HoldFlagSuppressesRepeatUntilTheKeyIsReleased) {
  ASSERT_FALSE(start());
  fake.setKey(keys::kKeyReturn, true);
  update();
  EXPECT_TRUE(g_keyboard.isRepeat(keys::kKeyReturn));
  // The hold flag is set from outside, after the press has had its repeat. The loop runs to frame
  // 30 to pass frame 20, where the repeats would otherwise begin.
  g_keyboard.m_hold[keys::kKeyReturn] = 1;
  for (int f = 2; f <= 30; ++f) {
    update();
    EXPECT_FALSE(g_keyboard.isRepeat(keys::kKeyReturn)) << "frame " << f;
  }
  fake.setKey(keys::kKeyReturn, false);
  update();
  EXPECT_EQ(g_keyboard.m_hold[keys::kKeyReturn], 0);
  fake.setKey(keys::kKeyReturn, true);
  update();
  EXPECT_TRUE(g_keyboard.isRepeat(keys::kKeyReturn));
}

TEST_F(KeyboardMouseFixture, FailedKeyboardReadKeepsTheKeysWithoutNewEdges) {
  ASSERT_FALSE(start());
  fake.setKey(keys::kKeyUp, true);
  update();
  EXPECT_TRUE(g_keyboard.isTrigger(keys::kKeyUp));
  platform::input::FakeFailures failures;
  failures.getDeviceState = true;
  fake.setKeyboardFailures(failures);
  // The key goes up while reads fail, so the record still shows it held. The release edge is not
  // lost: it comes with the first read that works again.
  fake.setKey(keys::kKeyUp, false);
  update();
  EXPECT_TRUE(g_keyboard.isOn(keys::kKeyUp));
  EXPECT_FALSE(g_keyboard.isTrigger(keys::kKeyUp));
  EXPECT_EQ(g_keyboard.m_released[keys::kKeyUp], 0);
  fake.setKeyboardFailures({});
  update();
  EXPECT_FALSE(g_keyboard.isOn(keys::kKeyUp));
  EXPECT_EQ(g_keyboard.m_released[keys::kKeyUp], 0x80);
}

TEST_F(KeyboardMouseFixture, KeysOutsideTheRecordReadAsUp) {
  ASSERT_FALSE(start());
  fake.setKey(0xFF, true);
  fake.setKey(0x00, true);
  update();
  EXPECT_TRUE(g_keyboard.isOn(0xFF));
  // The record has 256 keys, so 0xFF is the last valid one. These are the values just below and
  // just above the range and the largest int.
  for (int key : {-1, 256, 0x7FFFFFFF}) {
    EXPECT_FALSE(g_keyboard.isOn(key)) << key;
    EXPECT_FALSE(g_keyboard.isTrigger(key)) << key;
    EXPECT_FALSE(g_keyboard.isRepeat(key)) << key;
  }
}

TEST_F(KeyboardMouseFixture, MouseMovementFlagsMarkOnlyTheStartOfAMovement) {
  ASSERT_FALSE(start());
  struct Step {
    int dx, dy, wheel;
    bool movedX, movedY, movedWheel;
  };
  // Step 1 still moves in X, so only Y starts. In step 3 the wheel turns from 120 to -120 without
  // a pause, which counts as the same movement. After the rest in step 4, X and the wheel start
  // anew in step 5.
  const Step steps[] = {
      {5, 0, 0, true, false, false},     {3, -2, 0, false, true, false}, {0, -1, 120, false, false, true},
      {0, 0, -120, false, false, false}, {0, 0, 0, false, false, false}, {-4, 0, 240, true, false, true},
  };
  int index = 0;
  for (const Step& step : steps) {
    fake.moveMouse(step.dx, step.dy, step.wheel);
    update();
    SCOPED_TRACE(testing::Message() << "step " << index++);
    // The state is the movement of this frame, not a running position: after 5 and then 3 it reads
    // 3.
    EXPECT_EQ(g_mouse.m_state.x, step.dx);
    EXPECT_EQ(g_mouse.m_state.y, step.dy);
    EXPECT_EQ(g_mouse.m_state.z, step.wheel);
    EXPECT_EQ(g_mouse.m_movedX, step.movedX);
    EXPECT_EQ(g_mouse.m_movedY, step.movedY);
    EXPECT_EQ(g_mouse.isWheelTrigger(), step.movedWheel);
  }
}

TEST_F(KeyboardMouseFixture, MouseButtonsAreHeldAndPressedOnTheirFirstFrame) {
  ASSERT_FALSE(start());
  struct Case {
    int button;
    bool (CMouse::*on)() const;
    bool (CMouse::*trigger)() const;
  };
  const Case cases[] = {{0, &CMouse::isLeftOn, &CMouse::isLeftTrigger},
                        {1, &CMouse::isRightOn, &CMouse::isRightTrigger},
                        {2, &CMouse::isMiddleOn, &CMouse::isMiddleTrigger}};
  for (const Case& c : cases) {
    fake.setMouseButton(c.button, true);
    update();
    EXPECT_TRUE((g_mouse.*c.on)()) << c.button;
    EXPECT_TRUE((g_mouse.*c.trigger)()) << c.button;
    update();
    EXPECT_TRUE((g_mouse.*c.on)()) << c.button;
    EXPECT_FALSE((g_mouse.*c.trigger)()) << c.button;
    fake.setMouseButton(c.button, false);
    update();
    EXPECT_FALSE((g_mouse.*c.on)()) << c.button;
  }
  fake.setMouseButton(4, true);
  update();
  EXPECT_EQ(g_mouse.m_buttonPressed[4], 0x80);
}

TEST_F(KeyboardMouseFixture, FailedMouseReadKeepsTheStateAndStartsNothing) {
  ASSERT_FALSE(start());
  fake.setMouseButton(0, true);
  update();
  platform::input::FakeFailures failures;
  failures.getDeviceState = true;
  fake.setMouseFailures(failures);
  fake.setMouseButton(0, false);
  // The release and this movement happen during the failed read, so neither may show: the button
  // stays held and no movement starts.
  fake.moveMouse(9, 9, 120);
  update();
  EXPECT_TRUE(g_mouse.isLeftOn());
  EXPECT_FALSE(g_mouse.isLeftTrigger());
  EXPECT_FALSE(g_mouse.m_movedX);
  EXPECT_FALSE(g_mouse.isWheelTrigger());
}

TEST_F(KeyboardMouseFixture, CursorPositionIsTheClientPointWithZeroes) {
  ASSERT_FALSE(start());
  fake.setCursorPos(120, -45);
  // No update() comes first: the position is asked for at the call and is not part of the frame's
  // record.
  const std::array<float, 4> position = g_mouse.getCursorPos();
  EXPECT_EQ(position, (std::array<float, 4>{120.0f, -45.0f, 0.0f, 0.0f}));
}

TEST_F(KeyboardMouseFixture, WithoutAWindowKeyboardAndMouseAreNotPresent) {
  // The param points at this member, so clearing it before start() is what initialize() sees. A
  // missing window is no failure: the module starts without the two devices.
  window = nullptr;
  ASSERT_FALSE(start());
  EXPECT_FALSE(g_keyboard.m_present);
  EXPECT_FALSE(g_mouse.m_present);
  EXPECT_EQ(g_keyboard.m_device, nullptr);
  EXPECT_EQ(g_mouse.m_device, nullptr);
  fake.setKey(keys::kKeyA, true);
  update();
  EXPECT_FALSE(g_keyboard.isOn(keys::kKeyA));
}

}  // namespace
