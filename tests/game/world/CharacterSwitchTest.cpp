/*
 * Checks how control passes between two characters on a map: by a player's request, by naming a
 * character, and by buttons. A request or a named character is only recorded on the map; the next
 * update decides whether to switch, so each test sets its conditions, asks, updates and then reads
 * the characters. The switch counter times the flashes afterwards and also holds a request back
 * while a throw is going on. Flags, time channels, hooks and input are set outside the map object,
 * so tests that build their own maps set or restore what they depend on.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/framework/SaveData.h"
#include "source/Input/Pad.h"
#include "tests/game/world/MapTestSupport.h"

namespace Tavrin {
namespace {

using maptest::clsTestCharacter;
using maptest::MapFixture;
using maptest::stcFade;

// Starts every test with the girl in control and both characters in state 6. The map is declared
// after the characters it is given pointers to, so it is destroyed before them.
class CharacterSwitchTest : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    ASSERT_TRUE(map.setupStage(101, &girl, &giant, nullptr, 0, false));
    girl.controllable_ = true;
    girl.state_ = 6;
    giant.state_ = 6;
    // A player's request is refused while this flag is 0. Tests that build a second map rely on it
    // too, as they don't all set it again.
    setFlag(1000, 1);
  }
  void run(int frames) {
    for (int i = 0; i < frames; ++i) {
      // The time channels advance before the map, so that update sees the current pace.
      updateTimeChannels();
      map.update();
    }
  }
  clsTestCharacter girl{CHARA_TYPE_GIRL};
  clsTestCharacter giant{CHARA_TYPE_GIANT};
  clsMap map;
};

// The first update hands control over; the flashes of the new character follow at counter
// frames 0, 12, 24 and 36, the other character dims at once, and the counter stops.
TEST_F(CharacterSwitchTest, RequestHandsOverAndFlashesTheNewCharacter) {
  map.requestCharacterSwitch();
  run(1);
  EXPECT_FALSE(girl.controllable_);
  EXPECT_FALSE(girl.active_);
  EXPECT_TRUE(giant.controllable_);
  EXPECT_TRUE(giant.active_);
  EXPECT_EQ(giant.focuses, 1);
  EXPECT_EQ(giant.state_, 16);  // free: takes control with its motion
  EXPECT_EQ(giant.getAnimeMotion(), 410);
  EXPECT_EQ(girl.state_, 6);  // not on gentle ground: keeps her state
  EXPECT_EQ(map.controlledType(), 1);
  EXPECT_EQ(girl.fades, (std::vector<stcFade>{{64, 0}}));
  // With the first update this makes 41, enough at normal pace to pass the last flash at counter
  // frame 36.
  run(40);
  EXPECT_EQ(giant.fades, (std::vector<stcFade>{{176, 12}, {128, 12}, {176, 12}, {128, 12}}));
  EXPECT_FALSE(map.switchCounter().running);
}

TEST_F(CharacterSwitchTest, OnAThirdPaceChannelTheFlashesSpreadOverAbout108Frames) {
  // Factor 3 makes each counter frame last three updates, so the flash at frame 36 comes near
  // update 36 * 3 = 108, inside the loop of 120.
  g_timeChannels[TIME_CHANNEL_A].factor = 3.0f;
  map.requestCharacterSwitch();
  std::vector<int> flashFrames;
  for (int i = 0; i < 120; ++i) {
    const std::size_t before = giant.fades.size();
    run(1);
    if (giant.fades.size() != before) flashFrames.push_back(i);
  }
  ASSERT_EQ(flashFrames.size(), 4u);
  EXPECT_EQ(flashFrames[0], 0);
  // Steps of a third need not add up to exactly 36, so one update either way is accepted.
  EXPECT_NEAR(flashFrames[3], 108, 1);
}

TEST_F(CharacterSwitchTest, ASecondPressDuringTheFlashesSwitchesBackAtOnce) {
  map.requestCharacterSwitch();
  // Ten updates stop short of the second flash at frame 12, so the counter is still running at the
  // second press.
  run(10);
  ASSERT_TRUE(giant.controllable_);
  map.requestCharacterSwitch();
  run(1);
  EXPECT_TRUE(girl.controllable_);
  EXPECT_FALSE(giant.controllable_);
  EXPECT_EQ(map.controlledType(), 0);
}

TEST_F(CharacterSwitchTest, RefusalsOfThePlayersPressAndOfTheGivenCharacter) {
  struct Case {
    const char* what;
    int flag1000;
    int flag930;
    int flag919;
    int liftStage;
    bool targetIsGirl;
    bool requestSwitches;
    bool givenSwitches;
  };
  // The first three flag rows stop only the player's request, not a named character. Flag 919
  // matters only together with a lift stage, as its two rows show. The last row, with the girl as
  // the lifted target, refuses both ways.
  const Case cases[] = {
      {"plain", 1, 0, 0, 0, false, true, true},
      {"switching not yet allowed", 0, 0, 0, 0, false, false, true},
      {"switching forbidden", 1, 1, 0, 0, false, false, true},
      {"no switch while lifting, lifting something", 1, 0, 1, 1, false, false, true},
      {"no switch while lifting, not lifting", 1, 0, 1, 0, false, true, true},
      {"the giant lifts the girl", 1, 0, 0, 2, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each way gets fresh characters and a fresh map, so a switch made by one cannot pass for the
    // other's result.
    for (const bool given : {false, true}) {
      clsTestCharacter g{CHARA_TYPE_GIRL};
      clsTestCharacter b{CHARA_TYPE_GIANT};
      clsMap m;
      ASSERT_TRUE(m.setupStage(101, &g, &b, nullptr, 0, false));
      g.controllable_ = true;
      // All three flags are written on every pass, because they would otherwise keep the previous
      // row's values.
      setFlag(1000, c.flag1000);
      setFlag(930, c.flag930);
      setFlag(919, c.flag919);
      b.liftStage_ = c.liftStage;
      b.targetObject_ = c.targetIsGirl ? &g : nullptr;
      if (given) {
        m.setControlledCharacter(&b);
      } else {
        m.requestCharacterSwitch();
      }
      m.update();
      EXPECT_EQ(b.controllable_, given ? c.givenSwitches : c.requestSwitches) << given;
    }
  }
}

// While the giant aims or throws the girl, a press waits in the counter's first frame; the switch
// happens when the throw is over and the girl flies, and a second press cancels it.
TEST_F(CharacterSwitchTest, ASwitchDuringAThrowWaitsForTheGirlToFly) {
  giant.throwStage_ = 1;
  giant.targetObject_ = &girl;
  map.requestCharacterSwitch();
  EXPECT_TRUE(map.switchToggle());
  // Several updates show that the request is held, not dropped: the counter runs on while the girl
  // keeps control.
  run(5);
  EXPECT_TRUE(girl.controllable_);
  EXPECT_TRUE(map.switchCounter().running);
  // Both changes come before the next update, which must find the throw over and the girl already
  // flying.
  giant.throwStage_ = 0;
  girl.setThrown(true);
  run(1);
  EXPECT_TRUE(giant.controllable_);
  EXPECT_FALSE(map.switchToggle());

  // Not flying when the throw ends: no switch.
  clsTestCharacter g{CHARA_TYPE_GIRL};
  clsTestCharacter b{CHARA_TYPE_GIANT};
  clsMap m;
  ASSERT_TRUE(m.setupStage(101, &g, &b, nullptr, 0, false));
  g.controllable_ = true;
  // Stage 2 holds the request just as stage 1 does above.
  b.throwStage_ = 2;
  b.targetObject_ = &g;
  m.requestCharacterSwitch();
  m.update();
  b.throwStage_ = 0;
  m.update();
  EXPECT_TRUE(g.controllable_);
  EXPECT_FALSE(m.switchCounter().running);

  // A second press while waiting.
  clsTestCharacter g2{CHARA_TYPE_GIRL};
  clsTestCharacter b2{CHARA_TYPE_GIANT};
  clsMap m2;
  ASSERT_TRUE(m2.setupStage(101, &g2, &b2, nullptr, 0, false));
  g2.controllable_ = true;
  b2.throwStage_ = 1;
  b2.targetObject_ = &g2;
  m2.requestCharacterSwitch();
  m2.update();
  m2.requestCharacterSwitch();
  m2.update();
  EXPECT_FALSE(m2.switchCounter().running);
  // The throw now ends as in the successful case, which proves the cancelled request does not come
  // back.
  b2.throwStage_ = 0;
  g2.setThrown(true);
  m2.update();
  EXPECT_TRUE(g2.controllable_);
}

TEST_F(CharacterSwitchTest, TheSwitchButtonsSwitchOnlyOnATickWithTheFlagsClear) {
  struct Case {
    const char* what;
    int button;
    int flag910;
    int flag915;
    bool script;
    bool switches;
  };
  const Case cases[] = {
      {"L", BUTTON_L, 0, 0, false, true},
      {"R", BUTTON_R, 0, 0, false, true},
      {"other button", BUTTON_CROSS, 0, 0, false, false},
      {"flag 910", BUTTON_L, 1, 0, false, false},
      {"flag 915", BUTTON_L, 0, 1, false, false},
      {"event script", BUTTON_L, 0, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clsTestCharacter g{CHARA_TYPE_GIRL};
    clsTestCharacter b{CHARA_TYPE_GIANT};
    clsMap m;
    ASSERT_TRUE(m.setupStage(101, &g, &b, nullptr, 0, false));
    g.controllable_ = true;
    setFlag(910, c.flag910);
    setFlag(915, c.flag915);
    // The hook refers to the row in the local table, so it must be cleared before the test
    // returns.
    g_mapHooks.eventScriptRunning = [&] { return c.script; };
    g_inputEnabled = 1;
    g_activePlayer = 0;
    // Clears the button of the previous row, which would otherwise still count as pressed.
    std::memset(g_buttonPressed, 0, sizeof g_buttonPressed);
    g_buttonPressed[c.button] = 1;
    updateTimeChannels();
    m.update();
    EXPECT_EQ(b.controllable_, c.switches);
  }
  g_mapHooks = stcMapHooks{};
}

TEST_F(CharacterSwitchTest, TheMenuButtonOnThePadMakesTheControllerTheLastDevice) {
  const stcKeyBinding savedBinding = g_keyBindings.controller[BUTTON_TRIANGLE];
  const std::uint32_t savedPressed = Dovk::Input::g_pads[0].m_pressed;
  const int savedDevice = g_lastInputDevice;
  // Bound to 0x0100, the button matches the first case; 0x0200 shares no bit with it, so the
  // device must stay the keyboard.
  g_keyBindings.controller[BUTTON_TRIANGLE] = stcKeyBinding{0, 0x0100};
  g_inputEnabled = 1;
  g_activePlayer = 0;
  struct Case {
    std::uint32_t pressed;
    int device;
  };
  for (const Case c : {Case{0x0100, kInputDeviceController}, Case{0x0200, kInputDeviceKeyboard}}) {
    // Reset on each pass, or the controller left by the first case would still be there in the
    // second.
    g_lastInputDevice = kInputDeviceKeyboard;
    Dovk::Input::g_pads[0].m_pressed = c.pressed;
    map.update();
    EXPECT_EQ(g_lastInputDevice, c.device) << c.pressed;
  }
  g_lastInputDevice = savedDevice;
  Dovk::Input::g_pads[0].m_pressed = savedPressed;
  g_keyBindings.controller[BUTTON_TRIANGLE] = savedBinding;
}

TEST_F(CharacterSwitchTest, AGivenCharacterTakesControlAndTheControlledTypeStaysWhenNeitherIs) {
  map.setControlledCharacter(&girl);  // already controlled: she takes control again
  run(1);
  EXPECT_TRUE(girl.controllable_);
  EXPECT_FALSE(giant.controllable_);
  EXPECT_EQ(map.controlledType(), 0);
  // Taken away by hand, so neither character is controllable and the map must keep its last type,
  // 0.
  girl.controllable_ = false;
  run(1);
  EXPECT_EQ(map.controlledType(), 0);
}

}  // namespace
}  // namespace Tavrin
