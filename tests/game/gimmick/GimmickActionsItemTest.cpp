// Actions on items and properties: item flags, calls passed on, slime, slowness, water and
// collision bits.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/gimmick/GimmickActionsFlow.h"
#include "game/gimmick/GimmickActionsItem.h"
#include "game/world/TimeChannels.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kOther;
using gimmicktest::kOwner;
using gimmicktest::kStage;
using gimmicktest::stcSoundCall;
using tools::actionSlot;
using tools::addFlag;
using tools::gimmickRecord;
using tools::invokerSlot;

// Runs one gimmick action at a time on a small stage and reads back what it did. A test builds a
// caller that carries the action, runs it with call() or with runWith() for a chosen trigger and
// object, then checks save flags, recorded sounds and the state of the target. flagsSet() tells
// the outcomes apart: 3 for a run with its common effects, 2 for one merely passed on, 0 for a
// failure. Stage, save data and sound list outlive a row of a case table, so each loop resets what
// it reads before building again.
class GimmickActionsItemTest : public gimmicktest::ActionStageFixture {
 protected:
  void SetUp() override {
    ActionStageFixture::SetUp();
    // Gives ids 43 and 66 the event names that the sound checks below compare with.
    for (const auto& [id, name] : {std::pair<int, const char*>{43, "Play_Item"}, {66, "Play_Water"}}) {
      stcSeString se{};
      se.id = id;
      std::strcpy(se.eventName, name);
      g_dbTables.seStrings.push_back(se);
    }
  }
};

TEST_F(GimmickActionsItemTest, GetItemSetsTheFlagOfItsModeAndAlwaysItsEffects) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    int trigger;
    int flag;  // set by the run; 0 none
    bool sound;
  };
  // Argument 1 is the mode, argument 2 the number. With no mode, number 5 sets flag 3000 + 5 =
  // 3005; mode 2 with number 7 sets flag 500 + 7 = 507; mode 1 plays the sound and sets no item
  // flag.
  const Case cases[] = {
      {"a collection item", {{2, 5}}, INVOKER_CALL_GIMMICK, 3005, false},
      {"item number 0", {{2, 0}}, INVOKER_CALL_GIMMICK, 0, false},
      {"a negative item number", {{2, -4}}, INVOKER_CALL_GIMMICK, 0, false},
      {"the item sound", {{1, 1}}, INVOKER_CALL_GIMMICK, 0, true},
      {"no sound for the set-up's run", {{1, 1}}, INVOKER_NONE, 0, false},
      {"an item flag", {{1, 2}, {2, 7}}, INVOKER_CALL_GIMMICK, 507, false},
      {"an unknown mode", {{1, 3}, {2, 7}}, INVOKER_CALL_GIMMICK, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    resetSaveData();
    sounds.clear();
    build({caller(73, c.args)});
    EXPECT_TRUE(runWith(c.trigger, nullptr));
    EXPECT_EQ(flagsSet(), 3);
    // Flags 3000 and 2996 are what the numbers 0 and -4 would give if they were added to the base
    // unchecked.
    for (const int flag : {3005, 3000, 2996, 507}) EXPECT_EQ(getFlag(flag), flag == c.flag ? 1 : 0) << flag;
    // The item sound is expected under object id 0, whereas the water sound further down carries
    // the id of its target.
    const std::vector<stcSoundCall> expected =
        c.sound ? std::vector<stcSoundCall>{{0u, "Play_Item"}} : std::vector<stcSoundCall>{};
    EXPECT_EQ(sounds, expected);
  }
}

// Mode 3 sets no item flag itself, so the hiding comes from the taken flag of this stage, set by
// hand between the two frames. The check runs every frame, not just at set-up, and hides the
// gimmick without disabling it.
TEST_F(GimmickActionsItemTest, ACollectedItemStaysHidden) {
  stcMapGimmick r = caller(73, {{1, 3}});
  r.color = 2;
  build({r});
  EXPECT_TRUE(call());
  frame();
  EXPECT_TRUE(gimmick(kOwner)->isVisible());
  setFlag(kFlagItemTakenBase + kStage, 1);
  frame();
  EXPECT_FALSE(gimmick(kOwner)->isVisible());
  EXPECT_TRUE(gimmick(kOwner)->isEnable());
}

TEST_F(GimmickActionsItemTest, CallGimmickActionCallsItsTarget) {
  stcMapGimmick target = gimmickRecord(kStage, kOther, 0);
  target.invokers[0] = invokerSlot(INVOKER_CALL_GIMMICK);
  target.actions[0] = actionSlot(0, {0});
  // The target's own action carries flag 700, so seeing it set proves that the target ran and not
  // just the caller.
  addFlag(target.actions[0].setFlags, 700);
  build({caller(75, {{0, kOther}}), target});
  EXPECT_TRUE(call());
  EXPECT_EQ(getFlag(700), 1);
  EXPECT_EQ(flagsSet(), 3);
}

TEST_F(GimmickActionsItemTest, CanvasAndClockPassOnlyARunWithAnObjectThrough) {
  for (const int type : {76, 78}) {
    SCOPED_TRACE(type);
    map.release();
    resetSaveData();
    build({caller(type, {}), gimmickRecord(kStage, kOther, 0)});
    EXPECT_FALSE(runWith(INVOKER_TOUCH_START, nullptr));
    EXPECT_EQ(flagsSet(), 0);
    EXPECT_TRUE(runWith(INVOKER_TOUCH_START, gimmick(kOther)));
    EXPECT_EQ(flagsSet(), 2);  // passed on, without common effects
  }
}

// An object is required even for the set-up's run (INVOKER_NONE). With an object but another
// trigger the run is passed on.
TEST_F(GimmickActionsItemTest, SlimeNeedsAnObjectAndOnlyWorksForTheSetUpOrACall) {
  build({caller(79, {{0, kOther}}), gimmickRecord(kStage, kOther, 0)});
  EXPECT_FALSE(runWith(INVOKER_NONE, nullptr));
  EXPECT_EQ(flagsSet(), 0);
  EXPECT_TRUE(runWith(INVOKER_TOUCH_START, gimmick(kOther)));
  EXPECT_EQ(flagsSet(), 2);
}

TEST_F(GimmickActionsItemTest, SlowSetsTheFactorOfTheChosenChannels) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    float a, b;
  };
  // Argument 0 picks the channels (0 both, 1 A, 2 B) and argument 1 is the factor. An unset factor
  // means 1, while an explicit 0 is kept as 0 and stops the channel.
  const Case cases[] = {
      {"unset: both back to normal", {}, 1.0f, 1.0f},
      {"both", {{0, 0}, {1, 2}}, 2.0f, 2.0f},
      {"channel A", {{0, 1}, {1, 3}}, 3.0f, 7.0f},
      {"channel B", {{0, 2}, {1, 0}}, 7.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    build({caller(82, c.args)});
    // Starting both channels at 7 makes an untouched one recognisable: choosing A with factor 3
    // must leave B at 7.
    g_timeChannels[TIME_CHANNEL_A].factor = 7.0f;
    g_timeChannels[TIME_CHANNEL_B].factor = 7.0f;
    EXPECT_TRUE(call());
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_A].factor, c.a);
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_B].factor, c.b);
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_GAME].factor, 1.0f);
  }
}

TEST_F(GimmickActionsItemTest, WaterCountSetsOrAddsWaterAndSoundsWhenItGrew) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    int before, after;
    bool sound;
  };
  // Mode 0 sets the amount and mode 1 adds it: 10 + 30 = 40. The sound depends on the count having
  // risen, so lowering 10 to 5 or adding to a full 100 is silent. An unknown mode changes nothing,
  // yet the run still succeeds.
  const Case cases[] = {
      {"set", {{1, 0}, {2, 50}}, 10, 50, true},
      {"set lower", {{1, 0}, {2, 5}}, 10, 5, false},
      {"add", {{1, 1}, {2, 30}}, 10, 40, true},
      {"add to a full object", {{1, 1}, {2, 30}}, 100, 100, false},
      {"an unknown mode", {{1, 2}, {2, 30}}, 10, 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    sounds.clear();
    std::vector<std::pair<int, int>> args = c.args;
    args.emplace_back(0, kOther);
    build({caller(85, args), gimmickRecord(kStage, kOther, 0)});
    gimmick(kOther)->setWaterCount(c.before);
    EXPECT_TRUE(call());
    EXPECT_EQ(gimmick(kOther)->getWaterCount(), c.after);
    std::vector<stcSoundCall> expected;
    if (c.sound) expected.push_back({gimmick(kOther)->soundObjectId(), "Play_Water"});
    EXPECT_EQ(sounds, expected);
  }
}

TEST_F(GimmickActionsItemTest, WaterCountOfACharacterGoesThroughItsWaterAmount) {
  int amount = 200;
  g_gimmickHooks.waterAmount = [&](const clsCharacter* who) { return who == &actingGirl ? amount : -1; };
  // The upper limit sits in this hook: 200 + 400 = 600 is stored as 500. The second call ends at
  // 500 again, and since the amount did not rise there is no second sound.
  g_gimmickHooks.setWaterAmount = [&](clsCharacter*, int n) { amount = std::clamp(n, 0, 500); };
  build({caller(85, {{1, 1}, {2, 400}})});  // the girl by default
  EXPECT_TRUE(call());
  EXPECT_EQ(amount, 500);
  EXPECT_EQ(sounds.size(), 1u);
  EXPECT_TRUE(call());
  EXPECT_EQ(sounds.size(), 1u);  // full: no more sound
}

TEST_F(GimmickActionsItemTest, CollisionBitsFollowTheirArgumentsFromTheTopBitDown) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    std::uint16_t category;
  };
  // Argument n governs bit 16 - n, and an unset argument leaves its bit alone. From 0x0F0F,
  // argument 1 adds bit 15 and argument 16 clears bit 0, giving 0x8F0E; argument 9 adds bit 7 and
  // argument 5 clears bit 11, giving 0x078F.
  const Case cases[] = {
      {"no bits asked for", {}, 0x0F0F},
      {"bit 15 on, bit 0 off", {{1, 1}, {16, 0}}, 0x8F0E},
      {"any non-zero value is on", {{9, -3}, {5, 0}}, 0x078F},
  };
  for (const int type : {95, 96}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << type << ": " << c.name);
      map.release();
      std::vector<std::pair<int, int>> args = c.args;
      args.emplace_back(0, kOther);
      build({caller(type, args), gimmickRecord(kStage, kOther, 0)});
      b2Body* body = objecttest::makeBody(*map.getLayerWorld(3), b2_staticBody);
      // Box2D keeps filter bits on fixtures, so the body needs one before the bits can be set or
      // read.
      objecttest::addBox(body, 10.0f, 10.0f);
      gimmick(kOther)->setBody(body, false);
      gimmick(kOther)->setCategoryBits(0x0F0F);
      gimmick(kOther)->setMaskBits(0x0F0F);
      EXPECT_TRUE(call());
      const b2Filter filter = body->GetFixtureList()->GetFilterData();
      EXPECT_EQ(type == 95 ? filter.categoryBits : filter.maskBits, c.category);
      // Type 95 writes the category and type 96 the mask; the half that is not addressed must keep
      // its value.
      EXPECT_EQ(type == 95 ? filter.maskBits : filter.categoryBits, 0x0F0F);
    }
  }
}

TEST_F(GimmickActionsItemTest, ATargetThatIsNotThereIsReportedAndTheRunFails) {
  for (const int type : {75, 85, 95, 96}) {
    SCOPED_TRACE(type);
    map.release();
    resetSaveData();
    // No gimmick has local id 99. The failed lookup must leave a report and also hold back the
    // common effects.
    build({caller(type, {{0, 99}})});
    testsupport::DebugCapture capture;
    EXPECT_FALSE(call());
    EXPECT_NE(capture.text().find("gimmick != nullptr"), std::string::npos);
    EXPECT_EQ(flagsSet(), 0);
  }
}

}  // namespace
}  // namespace Tavrin
