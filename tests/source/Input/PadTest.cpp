/*
 * Checks how one controller's state becomes the held, pressed and repeat words and the stick
 * values of the pads, and how the controller is found, dropped and found again. The fixture plugs
 * a fake controller in, starts the module and stops the hot-plug thread, so a test decides when
 * anything changes. After that frame() sets a state and runs one update(), which polls the
 * controller and folds the state into the pads. The hot-plug tests call runDeviceCheckPass()
 * themselves with a pass count they own, except the last one, which leaves the thread running.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/source/Input/InputTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Dovk::Input;
using platform::input::JoystickState;

constexpr const char* kXboxName = "Controller (XBOX 360 For Windows)";

struct PadFixture : inputtest::InputFixture {
  // Plugs a controller of the given name in and starts the module with it acquired.
  void startWith(const std::string& name) {
    // Plugged in before the start, because with the hot-plug thread stopped the search made by
    // initialize() is the one that finds it.
    controller = fake.plugController(name);
    startWithoutHotPlug();
    ASSERT_TRUE(CPadMgr::s_singleton->m_acquired.load());
  }
  // One frame with the controller in the given state; returns pad 0.
  const CPad& frame(const JoystickState& state) {
    // The state stays set on the fake until it is replaced, so each call describes the whole
    // controller and not a change to it. The returned reference is to the global pad and follows
    // later frames too.
    fake.setControllerState(controller, state);
    update();
    return g_pads[0];
  }
  int controller = 0;
};

// 0x80 marks a button as down. The rest of the default state is neutral, hats included, which
// matters since a hat angle of 0 means up.
JoystickState withButton(int button) {
  JoystickState state;
  state.buttons[button] = 0x80;
  return state;
}

TEST_F(PadFixture, ButtonsZeroToElevenFoldIntoTheLowBits) {
  startWith("USB Joystick");
  // Button 11 gives 0x800 and button 12 gives nothing. No release is needed between the buttons,
  // as each state replaces the one before.
  for (int button = 0; button < 32; ++button) {
    const std::uint32_t expected = button < 12 ? 1u << button : 0u;
    EXPECT_EQ(frame(withButton(button)).m_held, expected) << "button " << button;
  }
}

TEST_F(PadFixture, HatAnglesSetOneBitOrTwoOnDiagonals) {
  startWith("USB Joystick");
  struct Case {
    std::uint32_t pov;
    std::uint32_t bits;
  };
  // Angles are hundredths of a degree, clockwise from up, so 4500 is up and right. An angle
  // between the eight directions, such as 1000, sets no bit at all.
  const Case cases[] = {
      {0, kPadHatUp},
      {4500, kPadHatUp | kPadHatRight},
      {9000, kPadHatRight},
      {13500, kPadHatRight | kPadHatDown},
      {18000, kPadHatDown},
      {22500, kPadHatDown | kPadHatLeft},
      {27000, kPadHatLeft},
      {31500, kPadHatLeft | kPadHatUp},
      {platform::input::kPovCentered, 0},
      {1000, 0},
  };
  for (const Case& c : cases) {
    JoystickState state;
    state.pov[0] = c.pov;
    state.pov[1] = 0;  // only hat 0 counts
    EXPECT_EQ(frame(state).m_held, c.bits) << "pov " << c.pov;
  }
}

TEST_F(PadFixture, StickAxesPassBothDeadZonesAndSetDirectionBits) {
  startWith(kXboxName);
  struct Case {
    std::int32_t x, y, rx, ry;
    std::uint32_t bits;
    std::int16_t leftX, leftY, rightX, rightY;  // after both dead zones
    std::int16_t leftRawX, leftRawY;            // before the radial one
    bool active;
  };
  // Axis values are first divided by 8: 320 becomes 40 and 1000 becomes 125. The direction bit
  // starts at 61, so 487 (60) has none and 488 (61) has one. It is judged on this value and not on
  // the rescaled 39. With 12 on both axes the stick is about 17 from the centre, so it counts as
  // moved although 12 on one axis does not.
  const Case cases[] = {
      {300, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, false},       // first dead zone
      {320, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, false},      // 40 -> 10, inside the radial dead zone
      {330, 0, 0, 0, 0, 0, 0, 0, 0, 12, 0, false},      // 12 is still at rest
      {340, 0, 0, 0, 0, 13, 0, 0, 0, 13, 0, true},      // 13 is not
      {330, 330, 0, 0, 0, 12, 12, 0, 0, 12, 12, true},  // the radial dead zone measures both axes
      {487, 0, 0, 0, 0, 37, 0, 0, 0, 37, 0, true},      // 60: no direction bit yet
      {488, 0, 0, 0, kPadLeftStickRight, 39, 0, 0, 0, 39, 0, true},
      {1000, 0, 0, 0, kPadLeftStickRight, 125, 0, 0, 0, 125, 0, true},
      {-1000, 0, 0, 0, kPadLeftStickLeft, -125, 0, 0, 0, -125, 0, true},
      {0, -488, 0, 0, kPadLeftStickUp, 0, -39, 0, 0, 0, -39, true},
      {0, 1000, 0, 0, kPadLeftStickDown, 0, 125, 0, 0, 0, 125, true},
      {0, 0, 1000, 0, kPadRightStickRight, 0, 0, 125, 0, 0, 0, true},
      {0, 0, -1000, 0, kPadRightStickLeft, 0, 0, -125, 0, 0, 0, true},
      {0, 0, 0, -1000, kPadRightStickUp, 0, 0, 0, -125, 0, 0, true},
      {0, 0, 0, 1000, kPadRightStickDown, 0, 0, 0, 125, 0, 0, true},
  };
  for (const Case& c : cases) {
    JoystickState state;
    state.x = c.x;
    state.y = c.y;
    state.rx = c.rx;
    state.ry = c.ry;
    const CPad& pad = frame(state);
    SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y << " rx " << c.rx << " ry " << c.ry);
    EXPECT_EQ(pad.m_held, c.bits);
    EXPECT_EQ(pad.m_leftX, c.leftX);
    EXPECT_EQ(pad.m_leftY, c.leftY);
    EXPECT_EQ(pad.m_rightX, c.rightX);
    EXPECT_EQ(pad.m_rightY, c.rightY);
    EXPECT_EQ(pad.m_leftRawX, c.leftRawX);
    EXPECT_EQ(pad.m_leftRawY, c.leftRawY);
    EXPECT_EQ(pad.m_stickActive, c.active);
  }
  // The first dead zone's values are kept in the raw record.
  JoystickState full;
  // The raw record holds the value before it is rescaled: -320 stays -40 here, whereas m_leftRawX
  // shows 10 for an X of 320.
  full.x = 1000;
  full.ry = -320;
  frame(full);
  EXPECT_EQ(g_padRaw[0].sticks[SPadRaw::STICK_LEFT_X], 125);
  EXPECT_EQ(g_padRaw[0].sticks[SPadRaw::STICK_RIGHT_Y], -40);
}

// The order of the two tables matters: the first RZ movement switches the pad to separate
// triggers, and it does not go back, so the shared cases must come first.
TEST_F(PadFixture, XboxTriggersShareZUntilRzMoves) {
  startWith(kXboxName);
  EXPECT_TRUE(CPadMgr::s_singleton->m_xboxLayout.load());
  struct Case {
    std::int32_t z, rz;
    std::uint32_t bits;
  };
  // One shared axis: left pushes Z up, right pushes it down.
  const Case shared[] = {{768, 0, kPadLeftTrigger}, {767, 0, 0}, {-767, 0, 0}, {-768, 0, kPadRightTrigger}};
  for (const Case& c : shared) {
    JoystickState state;
    state.z = c.z;
    // A pulled trigger never reads as right-stick movement.
    EXPECT_EQ(frame(state).m_held, c.bits) << "z " << c.z;
    EXPECT_EQ(g_pads[0].m_rightX, 0);
  }
  // Once RZ has moved, the triggers are Z and RZ with lower thresholds, for good.
  const Case separate[] = {{0, 1, 0},   {536, 0, kPadLeftTrigger}, {535, 0, 0}, {0, 536, kPadRightTrigger},
                           {0, 535, 0}, {700, 0, kPadLeftTrigger}, {-768, 0, 0}};
  for (const Case& c : separate) {
    JoystickState state;
    state.z = c.z;
    state.rz = c.rz;
    EXPECT_EQ(frame(state).m_held, c.bits) << "z " << c.z << " rz " << c.rz;
  }
  EXPECT_TRUE(g_padRaw[0].separateTriggers);
}

TEST_F(PadFixture, RightStickFallsBackToZAndRzOutsideTheXboxLayout) {
  startWith("USB Joystick");
  EXPECT_FALSE(CPadMgr::s_singleton->m_xboxLayout.load());
  JoystickState state;
  // Z stands in for the right stick's X and RZ for its Y while RX and RY rest at 0.
  state.z = 1000;
  state.rz = -1000;
  const CPad& pad = frame(state);
  EXPECT_EQ(pad.m_held, kPadRightStickRight | kPadRightStickUp);  // no trigger bits
  EXPECT_EQ(pad.m_rightX, 125);
  EXPECT_EQ(pad.m_rightY, -125);
  // RX beyond its dead zone wins over Z.
  state.rx = -1000;
  EXPECT_EQ(frame(state).m_rightX, -125);
}

// Walks through the states of the second layout: the name makes it detected, both triggers seen at
// rest confirm it, and an RX movement without its button ends it.
TEST_F(PadFixture, WirelessControllerTakesItsRightStickFromZOnceTheTriggersRest) {
  startWith("Wireless Controller");
  EXPECT_FALSE(CPadMgr::s_singleton->m_xboxLayout.load());
  EXPECT_EQ(CPadMgr::s_singleton->m_secondLayout.load(), kSecondLayoutDetected);

  // Its triggers rest at -1000 on RX and RY; the right stick is Z and RZ.
  JoystickState resting;
  // Read as a stick, RX at -1000 would give -125, so the expected +125 can only come from Z.
  resting.rx = -1000;
  resting.ry = -1000;
  resting.z = 1000;
  resting.rz = -1000;
  const CPad& pad = frame(resting);
  EXPECT_EQ(CPadMgr::s_singleton->m_secondLayout.load(), kSecondLayoutAtRest);
  EXPECT_EQ(pad.m_rightX, 125);
  EXPECT_EQ(pad.m_rightY, -125);
  EXPECT_EQ(pad.m_held, kPadRightStickRight | kPadRightStickUp);

  // A trigger pulled together with its button keeps the layout.
  JoystickState pulled = resting;
  // Button 6 tells a trigger pull from a stick movement on RX, so both have to be set in the same
  // frame.
  pulled.rx = 200;
  pulled.buttons[6] = 0x80;
  frame(pulled);
  EXPECT_EQ(CPadMgr::s_singleton->m_secondLayout.load(), kSecondLayoutAtRest);
  EXPECT_EQ(g_pads[0].m_rightX, 125);

  // RX moving without button 6 is no such controller after all.
  JoystickState moved = resting;
  // The sticks read the same as before, since RX and Z are both at 1000 and RY and RZ both at
  // -1000. It is m_secondLayout that shows the change.
  moved.rx = 1000;
  frame(moved);
  EXPECT_EQ(CPadMgr::s_singleton->m_secondLayout.load(), kSecondLayoutNone);
  EXPECT_EQ(g_pads[0].m_rightX, 125);
  EXPECT_EQ(g_pads[0].m_rightY, -125);  // RY at -1000 is now the stick itself
}

TEST_F(PadFixture, StickModeMovesTheRightStickIntoTheLeftOne) {
  startWith(kXboxName);
  for (CPad& pad : g_pads) pad.m_stickMode = true;
  JoystickState right;
  right.rx = 1000;
  right.ry = -1000;
  const CPad& pad = frame(right);
  EXPECT_EQ(pad.m_leftX, 125);
  EXPECT_EQ(pad.m_leftY, -125);
  EXPECT_EQ(pad.m_rightX, 0);
  EXPECT_EQ(pad.m_rightY, 0);
  EXPECT_TRUE(pad.m_stickActive);
  // With both sticks moved the left one wins as a whole: its Y is 0 and not the right stick's
  // -125. The right stick still reads 0, as it does whenever this mode is on.
  JoystickState both = right;
  both.x = -1000;
  frame(both);
  EXPECT_EQ(pad.m_leftX, -125);
  EXPECT_EQ(pad.m_leftY, 0);
  EXPECT_EQ(pad.m_rightX, 0);
}

TEST_F(PadFixture, RepeatFollowsTheFirstDelayAndTheInterval) {
  startWith(kXboxName);
  struct Case {
    const char* what;
    int button;
    std::vector<int> repeatFrames;
  };
  // The press counts as the first repeat. The next comes 22 frames later, at 23, and then every 6
  // frames, at 29 and 35; another would come at 41, after the loop ends.
  const std::vector<Case> cases = {
      {"button 2", 2, {1, 23, 29, 35}},
      {"button 7 never repeats", 7, {1}},
  };
  for (const Case& c : cases) {
    // An empty frame lets go of the previous case's button, so that frame 1 is a new press with a
    // fresh delay.
    frame(JoystickState{});
    std::vector<int> seen;
    for (int f = 1; f <= 40; ++f) {
      const CPad& pad = frame(withButton(c.button));
      if (pad.m_repeat != 0) seen.push_back(f);
      EXPECT_EQ(pad.m_pressed != 0, f == 1) << c.what << " frame " << f;
    }
    EXPECT_EQ(seen, c.repeatFrames) << c.what;
  }
}

TEST_F(PadFixture, RepeatStartsAgainWhenTheHeldSetChanges) {
  startWith(kXboxName);
  std::vector<std::pair<int, std::uint32_t>> seen;
  for (int f = 1; f <= 60; ++f) {
    JoystickState state = withButton(0);
    if (f >= 31) state.buttons[1] = 0x80;
    const CPad& pad = frame(state);
    if (pad.m_repeat != 0) seen.emplace_back(f, pad.m_repeat);
  }
  // Button 1 joins at frame 31, and only the new bit is reported there. The delay then starts
  // again for the whole held set: 31 + 22 = 53 and 53 + 6 = 59, both with 0x3. The repeat due at
  // 35 for button 0 alone never comes.
  const std::vector<std::pair<int, std::uint32_t>> expected = {{1, 0x1},  {23, 0x1}, {29, 0x1},
                                                               {31, 0x2}, {53, 0x3}, {59, 0x3}};
  EXPECT_EQ(seen, expected);
}

TEST_F(PadFixture, NoRepeatHoldsUntilTheHeldWordChanges) {
  startWith(kXboxName);
  frame(withButton(0));
  // Set after the press has had its repeat. The loop passes frames 23, 29 and 35, where button 0
  // would otherwise repeat. Letting go changes the held word, which clears the flag, so the next
  // press repeats as usual.
  g_pads[0].m_noRepeat = true;
  for (int f = 2; f <= 40; ++f) EXPECT_EQ(frame(withButton(0)).m_repeat, 0u) << "frame " << f;
  EXPECT_EQ(frame(JoystickState{}).m_repeat, 0u);
  EXPECT_FALSE(g_pads[0].m_noRepeat);
  EXPECT_EQ(frame(withButton(0)).m_repeat, 0x1u);
}

TEST_F(PadFixture, ClearButtonsTakesBitsOutOfHeldPressedAndRepeat) {
  startWith(kXboxName);
  JoystickState state = withButton(0);
  state.buttons[3] = 0x80;
  // On the first frame all three words hold both buttons, 0x9, so taking out 0x1 must leave 0x8 in
  // each.
  frame(state);
  g_pads[0].clearButtons(0x1);
  EXPECT_EQ(g_pads[0].m_held, 0x8u);
  EXPECT_EQ(g_pads[0].m_pressed, 0x8u);
  EXPECT_EQ(g_pads[0].m_repeat, 0x8u);
}

TEST_F(PadFixture, AllFourPadsShowTheOneController) {
  startWith(kXboxName);
  frame(withButton(5));
  for (int i = 0; i < kPadCount; ++i) {
    EXPECT_EQ(g_pads[i].m_held, 0x20u) << "pad " << i;
    EXPECT_EQ(g_pads[i].m_index, i);
    EXPECT_TRUE(g_pads[i].m_connected);
  }
}

TEST_F(PadFixture, WithoutAControllerThePadsHoldNothingAndStillUpdate) {
  startWithoutHotPlug();
  EXPECT_FALSE(CPadMgr::s_singleton->m_acquired.load());
  update();
  // m_connected is true even now, so it does not tell whether a controller is there; m_acquired
  // does.
  for (const CPad& pad : g_pads) {
    EXPECT_EQ(pad.m_held, 0u);
    EXPECT_TRUE(pad.m_connected);
    EXPECT_TRUE(pad.m_sticksStored);
  }
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(PadFixture, UnpluggedControllerIsReleasedAndNothingStaysHeld) {
  startWith(kXboxName);
  JoystickState state = withButton(0);
  state.x = 1000;
  EXPECT_EQ(frame(state).m_held, 0x1u | kPadLeftStickRight);
  fake.unplugController(controller);
  // The failed poll inside update() releases the controller and empties the pads in the same
  // frame, so the last good state is not carried on.
  update();
  EXPECT_FALSE(CPadMgr::s_singleton->m_acquired.load());
  EXPECT_EQ(publishedController(), nullptr);
  EXPECT_EQ(fake.liveDevices(), 2);  // keyboard and mouse
  for (const CPad& pad : g_pads) {
    EXPECT_EQ(pad.m_held, 0u);
    EXPECT_EQ(pad.m_leftX, 0);
  }
}

// The pass count belongs to the caller and carries over from call to call. The result says that a
// look was due, not that a controller was found.
TEST_F(PadFixture, HotPlugPassLooksAgainEverySixtyPassesWhileNoControllerIsPublished) {
  startWith(kXboxName);
  std::int32_t passes = 0;
  // Published: never looks.
  for (int i = 0; i < 200; ++i) EXPECT_FALSE(runDeviceCheckPass(passes));
  const int searches = fake.controllerSearches();

  // A failed poll drops the controller; with the count already at 60 the next pass looks at once.
  fake.failControllerPolls(controller, 1);
  update();
  EXPECT_FALSE(CPadMgr::s_singleton->m_acquired.load());
  EXPECT_TRUE(runDeviceCheckPass(passes));
  EXPECT_EQ(fake.controllerSearches(), searches + 1);
  EXPECT_TRUE(CPadMgr::s_singleton->m_acquired.load());
  // Being found again means a new device: one was made at the start and one by this pass.
  EXPECT_EQ(fake.controllersMade(), 2);

  // Gone for good: a look at every 60th pass.
  fake.unplugController(controller);
  update();
  EXPECT_FALSE(CPadMgr::s_singleton->m_acquired.load());
  std::vector<int> tries;
  // The successful look set the count back to 0, so the next ones fall exactly on 60, 120 and 180.
  // Those three and the one before make searches + 4.
  for (int pass = 1; pass <= 180; ++pass) {
    if (runDeviceCheckPass(passes)) tries.push_back(pass);
  }
  EXPECT_EQ(tries, (std::vector<int>{60, 120, 180}));
  EXPECT_EQ(fake.controllerSearches(), searches + 4);

  // Plugged in again: found at the next look, without a box.
  fake.plugController(kXboxName);
  // The look at pass 180 restarted the count as well, so the controller waits a full 60 passes to
  // be noticed.
  for (int pass = 1; pass <= 60; ++pass) EXPECT_EQ(runDeviceCheckPass(passes), pass == 60);
  EXPECT_TRUE(CPadMgr::s_singleton->m_acquired.load());
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(PadFixture, HotPlugPassNeedsTheWindow) {
  startWithoutHotPlug();
  fake.plugController(kXboxName);
  // The module reads the window through the param's pointer, so clearing the member reaches it
  // after the start too.
  window = nullptr;
  // The next pass is the 60th and so a look is due. The pass returns true even though it stops
  // before the search for want of a window.
  std::int32_t passes = 59;
  EXPECT_TRUE(runDeviceCheckPass(passes));
  EXPECT_EQ(fake.controllerSearches(), 1);  // the one of initialize
  EXPECT_FALSE(CPadMgr::s_singleton->m_acquired.load());
}

TEST_F(PadFixture, HotPlugSetUpFailuresShowNoBox) {
  startWithoutHotPlug();
  platform::input::FakeFailures failures;
  failures.setAxisRange = true;
  fake.plugController(kXboxName, failures);
  std::int32_t passes = 59;
  // The device is made before its axis range is set, so it counts in controllersMade() and then
  // has to be released again. What stays alive is the keyboard and the mouse.
  EXPECT_TRUE(runDeviceCheckPass(passes));
  EXPECT_EQ(fake.controllersMade(), 1);
  EXPECT_FALSE(CPadMgr::s_singleton->m_acquired.load());
  EXPECT_EQ(fake.liveDevices(), 2);  // the half set-up controller was released
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(PadFixture, HotPlugThreadFindsAControllerPluggedInLater) {
  ASSERT_FALSE(start());
  EXPECT_FALSE(CPadMgr::s_singleton->m_acquired.load());
  const int id = fake.plugController(kXboxName);
  // Once m_acquired is set, a single update() is enough to see the button. Without the wait that
  // frame could run before the thread has found the controller.
  ASSERT_TRUE(testsupport::waitUntil([] { return CPadMgr::s_singleton->m_acquired.load(); }));
  fake.setControllerState(id, withButton(1));
  update();
  EXPECT_EQ(g_pads[0].m_held, 0x2u);
}

}  // namespace
