// Plant devices: the flytrap's catch and its swallow at frame 12 (a character caught makes the
// player lose), the mushroom's bounce with its higher bounce for a press in its window, the bud's
// opening, open time, closing and drying, its frame following its water, its freeze while a linked
// part is carried and the girl climbing into it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/character/Action.h"
#include "game/framework/SaveData.h"
#include "game/gimmick/GimmickActionsPlant.h"
#include "tests/game/gimmick/CreatureTestSupport.h"

namespace Tavrin {
namespace {

using creaturetest::CreatureFixture;
using creaturetest::kStage;

constexpr int kPlantOwner = 20;
constexpr int kPlantThing = 21;
constexpr int kPlantPart = 22;

// ---- the flytrap ----

class FlytrapTest : public CreatureFixture {
 protected:
  // The flytrap's mouth: a 100 x 40 working zone on the floor at (0, 0), started at set-up.
  void buildFlytrap(std::vector<std::pair<int, int>> args, std::vector<stcMapGimmick> more = {}) {
    std::vector<stcMapGimmick> records{creature(kPlantOwner, 87, std::move(args), 0, 0, 1000)};
    records.insert(records.end(), more.begin(), more.end());
    build(records, 100, 40);
    actorOf(kPlantOwner).hitKind = 5;
    actorOf(kPlantOwner).lengths = {{1010, 20}};
  }
  // A box that falls into the mouth.
  static stcMapGimmick box(int localId, int x) {
    stcMapGimmick r = prop(localId, x, 100);
    r.bodyType = 1;
    return r;
  }
  int phase() const { return gimmick(kPlantOwner)->gimmickState; }
  // Frames until the flytrap starts closing; -1 when it does not within 60.
  int untilClosing() {
    for (int i = 0; i < 60; ++i) {
      if (phase() == 1) return i;
      frame();
    }
    return -1;
  }
};

TEST_F(FlytrapTest, AFlytrapThatCaughtOnlyGimmicksRemovesThemWithoutAMissAndStaysShut) {
  buildFlytrap({}, {box(kPlantThing, 0)});
  ASSERT_GE(untilClosing(), 0) << "the box never fell into the mouth";
  clsObject* thing = gimmick(kPlantThing);
  EXPECT_EQ(actorOf(kPlantOwner).currentMotion, 1010);
  EXPECT_EQ(thing->getMaskBits(), 0xFCFFu) << "it no longer meets categories 8 and 9";
  std::vector<int> frames12;
  for (int i = 0; i < 30 && phase() != 2; ++i) {
    const int before = static_cast<int>(actorOf(kPlantOwner).currentFrame);
    frame();
    if (!thing->isEnable() && frames12.empty()) frames12.push_back(before);
  }
  ASSERT_EQ(frames12, std::vector<int>{12});
  EXPECT_FALSE(thing->isVisible());
  EXPECT_TRUE(thing->isRemoved());
  EXPECT_TRUE(gimmickMisses.empty());
  EXPECT_EQ(phase(), 2);
  EXPECT_EQ(actorOf(kPlantOwner).currentMotion, 1020);
}

TEST_F(FlytrapTest, ACaughtCharacterIsSwallowedAndMakesThePlayerLose) {
  struct Case {
    const char* name;
    int trophyArg;  // args[1]
    bool missFlag;  // a miss event already began
    bool swallowed;
    int trophy;
  };
  const Case cases[] = {
      {"the trophy asked for", 1, false, true, 1},
      {"no trophy", 0, false, true, 0},
      {"a miss already runs", 1, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    buildFlytrap({{1, c.trophyArg}});
    place(girl, 0, 0.0f, 60.0f, true);
    camera.addTargetObject(&girl);
    ASSERT_GE(untilClosing(), 0) << "she never fell into the mouth";
    EXPECT_TRUE(girl.colorActionBlocked_);
    map.missFlag_ = c.missFlag ? 1 : 0;
    for (int i = 0; i < 30 && phase() == 1; ++i) frame();
    EXPECT_EQ(!girl.isEnable(), c.swallowed);
    EXPECT_EQ(girl.isRemoved(), c.swallowed);
    EXPECT_EQ(camera.targets(0).empty(), c.swallowed);
    ASSERT_EQ(gimmickMisses.size(), c.swallowed ? 1u : 0u);
    if (c.swallowed) {
      EXPECT_EQ(gimmickMisses[0].object, &girl);
      EXPECT_EQ(gimmickMisses[0].other, gimmick(kPlantOwner));
      EXPECT_EQ(gimmickMisses[0].selector, 0);
    }
    EXPECT_EQ(getFlag(6024), c.trophy);
    EXPECT_EQ(phase(), 2);
  }
}

// ---- the mushroom ----

class KinokoTest : public CreatureFixture {
 protected:
  void SetUp() override {
    CreatureFixture::SetUp();
    // She does not jump by herself: only the mushroom reads the press.
    setFlag(913, 1);
  }
  // A mushroom cap (100 x 40 surface, resting in 1000, bouncing in 1010) on the floor at (0, 0):
  // bounce 500, high bounce 1000, press window 3 units.
  void buildMushroom(std::vector<stcMapGimmick> more = {}) {
    std::vector<stcMapGimmick> records{creature(kPlantOwner, 88, {{0, 500}, {1, 1000}, {2, 3}}, 0, 0, 1000, 2)};
    records.insert(records.end(), more.begin(), more.end());
    build(records, 100, 40);
    actorOf(kPlantOwner).lengths = {{1010, 30}};
    setFlag(913, 1);
  }
  clsGimmickAction_Kinoko& kinoko() { return actionOf<clsGimmickAction_Kinoko>(kPlantOwner); }
};

TEST_F(KinokoTest, JumpPressedWithinTheWindowBeforeFrameTenBouncesTheGirlHigher) {
  struct Case {
    int pressAt;  // the mushroom's frame in which jump goes down; -1 never
    float speed;  // m/s upwards after the bounce
  };
  const Case cases[] = {{-1, 5.0f}, {3, 5.0f}, {4, 10.0f}, {7, 10.0f}, {10, 10.0f}, {11, 5.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE("press at frame " + std::to_string(c.pressAt));
    clearStage();
    buildMushroom();
    place(girl, 0, 0.0f, 40.0f, true);
    setFlag(913, 1);
    for (int i = 0; i < 30 && gimmick(kPlantOwner)->gimmickState == 0; ++i) frame();
    ASSERT_EQ(gimmick(kPlantOwner)->gimmickState, 1) << "she never landed on it";
    ASSERT_EQ(kinoko().bouncers.size(), 1u);
    float launched = 0.0f;
    for (int i = 0; i < 20 && launched == 0.0f; ++i) {
      const int f = static_cast<int>(actorOf(kPlantOwner).currentFrame);
      if (f == c.pressAt) press(7);
      updateTimeChannels();
      map.update();
      if (f == 10) launched = girl.getLinearVelocity().y;
      g_buttonPressed[7] = 0;
      map.stepPhysics();
    }
    EXPECT_FLOAT_EQ(launched, c.speed);
    EXPECT_EQ(kinoko().highBounce, c.speed > 5.0f);
    EXPECT_TRUE(kinoko().bouncers.empty());
  }
}

TEST_F(KinokoTest, WhatLandsOnItIsBouncedAtFrameTenKeepingItsSidewaysSpeedAndTheCapRestsAgain) {
  stcMapGimmick crate = prop(kPlantThing, 20, 100);
  crate.bodyType = 1;
  buildMushroom({crate});
  for (int i = 0; i < 40 && gimmick(kPlantOwner)->gimmickState == 0; ++i) frame();
  ASSERT_EQ(gimmick(kPlantOwner)->gimmickState, 1);
  EXPECT_EQ(actorOf(kPlantOwner).currentMotion, 1010);
  ASSERT_EQ(kinoko().bouncers.size(), 1u);
  kinoko().bouncers.front().velocityX = 150.0f;
  while (static_cast<int>(actorOf(kPlantOwner).currentFrame) != 10) frame();
  updateTimeChannels();
  map.update();
  const b2Vec2 v = gimmick(kPlantThing)->getLinearVelocity();
  EXPECT_FLOAT_EQ(v.x, 1.5f);
  EXPECT_FLOAT_EQ(v.y, 5.0f);
  map.stepPhysics();
  for (int i = 0; i < 25; ++i) frame();
  EXPECT_EQ(gimmick(kPlantOwner)->gimmickState, 0);
  EXPECT_EQ(actorOf(kPlantOwner).currentMotion, 1000);
}

// ---- the bud ----

class BudTest : public CreatureFixture {
 protected:
  void SetUp() override {
    CreatureFixture::SetUp();
    stcSeString row{};
    row.id = 133;
    std::snprintf(row.eventName, sizeof row.eventName, "Bud_Close");
    g_dbTables.seStrings.push_back(row);
  }
  // The bud (sequence 1000 of 40 frames, or args[5]) started at set-up, with a part attached to it
  // that meets category 9 and one that does not.
  void buildBud(std::vector<std::pair<int, int>> args) {
    stcMapGimmick bud = creature(kPlantOwner, 92, std::move(args), 0, 0, 1000);
    // Sensors, bud and parts: the girl may stand in front of it.
    bud.bodyType = 2;
    stcMapGimmick part = prop(kPlantPart, 0, 200);
    part.attachType = 1;
    part.parentId = kStage * 10000 + kPlantOwner;
    part.bodyType = 2;
    stcMapGimmick bare = prop(kPlantThing, 0, 300);
    bare.attachType = 1;
    bare.bodyType = 2;
    bare.parentId = kStage * 10000 + kPlantOwner;
    bare.maskBits = 0xFDFF;
    lengths_ = {{1000, 40}, {1120, 40}};
    build({bud, part, bare});
  }
  clsGimmickAction_Bud& bud() { return actionOf<clsGimmickAction_Bud>(kPlantOwner); }
  int phase() const { return gimmick(kPlantOwner)->gimmickState; }
  int water() const { return gimmick(kPlantOwner)->getWaterCount(); }
  bool hasBit9(int localId) const { return (gimmick(localId)->getMaskBits() & 0x200u) != 0; }
  // Frames until the phase changes from what it is; -1 when not within limit.
  int framesInPhase(int limit = 400) {
    const int start = phase();
    for (int i = 1; i <= limit; ++i) {
      frame();
      if (phase() != start) return i;
    }
    return -1;
  }

  std::map<int, int> lengths_;

 private:
  void build(const std::vector<stcMapGimmick>& records) {
    CreatureFixture::build(records);
    // Sequences time the bud; it started before the test could give them, so it starts again.
    actorOf(kPlantOwner).lengths = lengths_;
    ASSERT_TRUE(run(kPlantOwner, 0, gimmick(kPlantOwner)));
  }
};

TEST_F(BudTest, WateredAboveItsMarkItOpensStaysOpenForItsTimeClosesAndDriesShut) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    int openFrames;  // from fully open to closing
    int closingFrames;
  };
  const Case cases[] = {
      {"defaults", {}, 120, 41},
      {"open time 10", {{2, 10}}, 40, 41},
      {"mark 80", {{1, 80}, {2, 5}}, 20, 41},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    buildBud(c.args);
    EXPECT_FLOAT_EQ(bud().openFrame, 40.0f);
    EXPECT_FLOAT_EQ(anime(kPlantOwner)->getAnimeSpeed(), 0.0f);
    const int mark = bud().openWater;
    gimmick(kPlantOwner)->setWaterCount(mark);
    frames(5);
    EXPECT_EQ(phase(), 0) << "at its mark it stays shut";
    gimmick(kPlantOwner)->setWaterCount(mark + 1);
    frame();
    ASSERT_EQ(phase(), 1);
    EXPECT_FLOAT_EQ(anime(kPlantOwner)->getAnimeSpeed(), 1.0f);
    EXPECT_FALSE(hasBit9(kPlantPart));
    EXPECT_FALSE(hasBit9(kPlantThing));
    EXPECT_EQ(framesInPhase(), 40) << "opening plays its 40 frames";
    sounds.clear();
    EXPECT_EQ(framesInPhase(), c.openFrames);
    EXPECT_EQ(phase(), 3);
    EXPECT_FLOAT_EQ(anime(kPlantOwner)->getAnimeSpeed(), 0.0f);
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].what, "Bud_Close");
    EXPECT_EQ(framesInPhase(), c.closingFrames);
    EXPECT_EQ(phase(), 0);
    EXPECT_FLOAT_EQ(actorOf(kPlantOwner).currentFrame, 0.0f);
    EXPECT_EQ(water(), 0);
    EXPECT_TRUE(hasBit9(kPlantPart)) << "a part that met category 9 meets it again";
    EXPECT_FALSE(hasBit9(kPlantThing)) << "one that did not stays so";
  }
}

TEST_F(BudTest, ShutItDriesByItsStepEveryFourTimesItsDryingTime) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    int interval;
    int step;
  };
  const Case cases[] = {
      {"defaults", {}, 20, 1},
      {"drying time 2, step 3", {{3, 2}, {4, 3}}, 8, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    buildBud(c.args);
    gimmick(kPlantOwner)->setWaterCount(40);
    std::vector<int> drops;  // frame of each drop
    int last = 40;
    for (int i = 1; i <= 3 * c.interval + 1; ++i) {
      frame();
      if (water() != last) {
        EXPECT_EQ(last - water(), c.step);
        last = water();
        drops.push_back(i);
      }
    }
    EXPECT_EQ(drops, (std::vector<int>{c.interval + 1, 2 * c.interval + 1, 3 * c.interval + 1}));
  }
}

TEST_F(BudTest, ADryShutBudStaysEmptyAndKeepsItsColour) {
  buildBud({{4, 5}});
  gimmick(kPlantOwner)->setWaterCount(3);
  frames(50);
  EXPECT_EQ(water(), 0);
  EXPECT_EQ(gimmick(kPlantOwner)->getColor(), 2);
}

TEST_F(BudTest, OpenItNeverStaysFullAndWateringKeepsItOpen) {
  buildBud({{2, 10}});
  gimmick(kPlantOwner)->setWaterCount(60);
  frame();
  ASSERT_EQ(framesInPhase(), 40);
  ASSERT_EQ(phase(), 2);
  frames(30);
  gimmick(kPlantOwner)->setWaterCount(100);
  frame();
  EXPECT_EQ(water(), 99);
  // Watered 30 frames into its 40: open for another 40 from now.
  EXPECT_EQ(framesInPhase(), 40);
}

TEST_F(BudTest, WithItsWaterDrivingItTheFrameShowsTheWaterAndDriesAfterItsOpenTime) {
  buildBud({{0, 1}, {2, 5}});
  struct Case {
    int water;
    float frame;
  };
  for (const Case& c : {Case{50, 20.0f}, Case{25, 10.0f}, Case{99, 39.0f}, Case{100, 40.0f}}) {
    SCOPED_TRACE(c.water);
    gimmick(kPlantOwner)->setWaterCount(c.water);
    frame();
    EXPECT_FLOAT_EQ(actorOf(kPlantOwner).currentFrame, c.frame);
  }
  EXPECT_EQ(water(), 99);
  // Unwatered for twice its open time it starts to dry.
  EXPECT_EQ(framesInPhase(), 20);
  EXPECT_EQ(phase(), 3);
}

TEST_F(BudTest, ABudWhosePartIsCarriedFreezesWhereItStands) {
  buildBud({});
  gimmick(kPlantPart)->setDisable(true);
  gimmick(kPlantOwner)->setWaterCount(60);
  frames(10);
  EXPECT_EQ(phase(), 0);
  EXPECT_EQ(water(), 60);
  gimmick(kPlantPart)->setDisable(false);
  frame();
  EXPECT_EQ(phase(), 1);
}

TEST_F(BudTest, TheGirlClimbsIntoTheOpenBudWithUpWhenTheirBoxesMeet) {
  struct Case {
    const char* name;
    float frame;
    bool up;
    float girlX;
    bool climbs;
  };
  const Case cases[] = {
      {"open, up held, in front of it", 30.0f, true, 20.0f, true},
      {"still opening", 26.0f, true, 20.0f, false},
      {"no up", 30.0f, false, 20.0f, false},
      {"too far", 30.0f, true, 120.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    holdButton(0, false);
    buildBud({{5, 1120}});
    place(girl, 0, c.girlX, 0.0f, true);
    frames(3);
    show(kPlantOwner, 1120, c.frame);
    holdButton(0, c.up);
    updateTimeChannels();
    map.update();
    ASSERT_EQ(started.size(), c.climbs ? 1u : 0u);
    if (c.climbs) {
      EXPECT_EQ(started[0].id, ACTION_LADDER_BUD);
      EXPECT_EQ(started[0].target, gimmick(kPlantOwner));
    }
  }
  holdButton(0, false);
}

}  // namespace
}  // namespace Tavrin
