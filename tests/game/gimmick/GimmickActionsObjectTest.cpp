// Actions that change other objects: animations, states, templates brought into play, removal,
// rotation frames, groups, bodies and colours.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "game/gimmick/GimmickActionsObject.h"
#include "game/world/particle/Slime.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kStage;
using gimmicktest::switchRecord;
using tools::actionSlot;
using tools::addFlag;
using tools::gimmickRecord;
using tools::invokerSlot;

constexpr int kObjectOwner = 10;
constexpr int kObjectOther = 11;
const char* const kMissingReport = "Assertion failed: gimmick != nullptr, file MapGimmick, line 160\n";

// The tests build a stage in memory, start an action of the owner and read the gimmicks
// afterwards. Flag 500, which caller() adds to the action's effects, shows whether and when the
// common effects were applied.
class GimmickActionsObjectTest : public gimmicktest::GimmickFixture {
 protected:
  // A plain gimmick whose action slot 0 (type, args) runs when another gimmick calls it.
  static stcMapGimmick caller(int type, std::vector<std::pair<int, int>> args, int localId = kObjectOwner) {
    stcMapGimmick r = gimmickRecord(kStage, localId, 0);
    r.invokers[0] = invokerSlot(INVOKER_CALL_GIMMICK);
    r.actions[0] = actionSlot(type, {0});
    for (const auto& [index, value] : args) r.actions[0].args[index] = value;
    addFlag(r.actions[0].setFlags, 500);
    return r;
  }
  clsMapGimmick_Anime* anime(int localId) const { return dynamic_cast<clsMapGimmick_Anime*>(gimmick(localId)); }
  // Only for a gimmick that is a clsMapGimmick_Anime: for another one the cast in anime() gives
  // null, which is dereferenced here.
  gimmicktest::clsFakeActor& actorOf(int localId) const {
    return *static_cast<gimmicktest::clsFakeActor*>(anime(localId)->actor());
  }
  bool call(int localId = kObjectOwner) { return gimmick(localId)->onGimmickCall(nullptr); }
};

TEST_F(GimmickActionsObjectTest, AnAnimeRunWaitsForItsColourAndTheNewestWaitingRunWins) {
  // Argument 1 is the sequence, 2 the speed in percent and 7 the colour the target must have
  // before the run plays. The target starts with colour 1, so both runs wait for colour 2: the
  // first with sequence 20 at 300 percent, the second, started by the demo call, with sequence 30
  // and no speed.
  stcMapGimmick owner = caller(1, {{0, kObjectOther}, {1, 20}, {2, 300}, {7, 2}});
  owner.invokers[1] = invokerSlot(INVOKER_CALL_DEMO);
  owner.actions[1] = actionSlot(1, {1});
  owner.actions[1].args[0] = kObjectOther;
  owner.actions[1].args[1] = 30;
  owner.actions[1].args[7] = 2;
  stcMapGimmick target = switchRecord(kObjectOther, 0, 0);
  target.color = 1;
  buildStageInMemory({owner, target});
  EXPECT_TRUE(call());  // the waiting run succeeds at once
  frame();
  EXPECT_EQ(anime(kObjectOther)->sequence, 4);
  EXPECT_TRUE(gimmick(kObjectOwner)->onDemoCall());
  frame();
  EXPECT_EQ(anime(kObjectOther)->sequence, 4);
  anime(kObjectOther)->setColor(2, 0, true);
  frame();
  // Only the second run played; the first (which also sets the speed) was cancelled by it.
  EXPECT_EQ(anime(kObjectOther)->sequence, 30);
  EXPECT_FLOAT_EQ(actorOf(kObjectOther).speed, 0.0f);
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_EQ(anime(kObjectOther)->sequence, 30);
}

TEST_F(GimmickActionsObjectTest, AnAnimeRunAppliesItsCommonEffectsWhenTheSequenceEnds) {
  struct Case {
    const char* name;
    int animeId;
    int keyTypeAfter2;  // the key the player stands on from the third update on
    int effectsAtUpdate;
  };
  const Case cases[] = {
      {"plays on until its end key", 161500, 8, 4},
      {"no end key, no effects", 161500, 0, -1},
      {"animation 16005 counts as ended at once", 16005, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    // Flag 500 would otherwise still be set from the case before and count as an effect of this
    // one.
    resetSaveData();
    stcMapGimmick target = switchRecord(kObjectOther, 0, 0);
    target.animeId = c.animeId;
    buildStageInMemory({caller(1, {{0, kObjectOther}, {1, 7}}), target});
    ASSERT_TRUE(call());
    EXPECT_EQ(anime(kObjectOther)->sequence, 7);
    EXPECT_EQ(getFlag(500), 0);
    int at = -1;
    for (int i = 1; i <= 8 && at < 0; ++i) {
      // The key is set before the third update and the effects are seen after the fourth, so the
      // end is noticed one update after the key appears. Without an end key the eight updates pass
      // and at stays -1.
      if (i == 3) actorOf(kObjectOther).keyType = c.keyTypeAfter2;
      frame();
      if (getFlag(500) != 0) at = i;
    }
    EXPECT_EQ(at, c.effectsAtUpdate);
  }
}

TEST_F(GimmickActionsObjectTest, AnAnimeSpeedRampReachesItsEndInEvenSteps) {
  stcMapGimmick owner = switchRecord(kObjectOwner, 0, 0);
  owner.invokers[0] = invokerSlot(INVOKER_CALL_GIMMICK);
  owner.actions[0] = actionSlot(1, {0});
  // Arguments 2 and 4 are the first and last speed in percent and 5 is the number of frames
  // between them, so each frame adds (2.0 - 1.0) / 4 = 0.25. Argument 0 is not set, and the run
  // acts on the owner itself.
  owner.actions[0].args[2] = 100;
  owner.actions[0].args[4] = 200;
  owner.actions[0].args[5] = 4;
  buildStageInMemory({owner});
  ASSERT_TRUE(call());
  EXPECT_FLOAT_EQ(actorOf(kObjectOwner).speed, 1.0f);
  // The fifth value repeats the fourth, because the ramp has to stay at its end instead of running
  // past it.
  for (const float expected : {1.25f, 1.5f, 1.75f, 2.0f, 2.0f}) {
    frame();
    EXPECT_FLOAT_EQ(actorOf(kObjectOwner).speed, expected);
  }
}

TEST_F(GimmickActionsObjectTest, AnAnimeRunMayJumpToAFrameOrKeepTheOldOne) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    int sequence;
    float frame;
  };
  const Case cases[] = {
      {"new sequence from frame 0", {{1, 7}}, 7, 0.0f},
      {"new sequence at a frame", {{1, 7}, {3, 5}}, 7, 5.0f},
      {"only a frame", {{3, 9}}, 4, 9.0f},
      {"new sequence keeps the old frame", {{1, 7}, {6, 1}}, 7, 12.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    std::vector<std::pair<int, int>> args = c.args;
    args.emplace_back(0, kObjectOther);
    buildStageInMemory({caller(1, args), switchRecord(kObjectOther, 0, 0)});
    // Starting from a frame other than 0 tells a restart from a kept frame: sequence 7 begins at
    // 0, but at 12 when argument 6 is 1.
    actorOf(kObjectOther).currentFrame = 12.0f;
    ASSERT_TRUE(call());
    EXPECT_EQ(anime(kObjectOther)->sequence, c.sequence);
    EXPECT_EQ(actorOf(kObjectOther).currentMotion, c.sequence);
    EXPECT_FLOAT_EQ(actorOf(kObjectOther).currentFrame, c.frame);
  }
}

TEST_F(GimmickActionsObjectTest, CreateGimmickBringsADisabledTemplateIntoPlayAtItsPlace) {
  struct Case {
    const char* name;
    bool templateEnabled;
    bool floor;  // a surface 100 pixels below the start point
    std::vector<std::pair<int, int>> args;
    bool runs;
    float x, y;
  };
  // In argument 1, -2 makes the owner the place; 2 and 3 are an offset and 6 is the length of a
  // vertical ray. From the owner at (300, 200) the offset gives (310, 220). A ray of -500 ends at
  // 200 - 500 = -300, unless it meets the floor at 100 first.
  const Case cases[] = {
      {"an enabled template is refused", true, false, {{1, -2}}, false, 50.0f, 60.0f},
      {"at the place object with an offset", false, false, {{1, -2}, {2, 10}, {3, 20}}, true, 310.0f, 220.0f},
      {"its own place", false, false, {}, true, 50.0f, 60.0f},
      {"on the first surface along the ray", false, true, {{1, -2}, {6, -500}}, true, 300.0f, 100.0f},
      {"at the ray's end without one", false, false, {{1, -2}, {6, -500}}, true, 300.0f, -300.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    resetSaveData();
    std::vector<std::pair<int, int>> args = c.args;
    args.emplace_back(0, kObjectOther);
    stcMapGimmick owner = caller(3, args);
    // The record holds its position with the signs turned round: -300 and -200 here are (300, 200)
    // in the world.
    owner.posX = -300;
    owner.posY = -200;
    stcMapGimmick templ = gimmickRecord(kStage, kObjectOther, 0, 50, 60);
    templ.startEnabled = c.templateEnabled ? 1 : 0;
    buildStageInMemory({owner, templ});
    if (c.floor) {
      // Centred at y 80 and 40 high, the floor has its top at 80 + 20 = 100.
      b2Body* floor = objecttest::makeBody(*map.getLayerWorld(3), b2_staticBody, 300.0f, 80.0f);
      objecttest::addBox(floor, 400.0f, 40.0f);
    }
    gimmick(kObjectOther)->gimmickState = 9;  // a rebuilt template starts afresh
    EXPECT_EQ(call(), c.runs);
    EXPECT_EQ(gimmick(kObjectOther)->gimmickState, 9) << "rebuilt at the map's next safe point";
    map.update();
    clsGimmick* t = gimmick(kObjectOther);
    EXPECT_EQ(getFlag(500), c.runs ? 1 : 0);
    EXPECT_EQ(t->gimmickState, c.runs ? 0 : 9);
    // This holds for the refused template too, which was enabled from the start. It is the flag
    // and the state that tell the two outcomes apart.
    EXPECT_TRUE(t->isEnable());
    EXPECT_NEAR(t->getPosition().x, c.x, 0.01f);
    EXPECT_NEAR(t->getPosition().y, c.y, 0.01f);
  }
}

// A gimmick whose own running action asks for its rebuild: the run finishes on the old gimmick,
// which the map rebuilds afterwards, at the safe point of its update.
TEST_F(GimmickActionsObjectTest, AGimmickRebuiltByItsOwnActionIsRebuiltOnceTheRunIsOver) {
  struct Case {
    const char* name;
    stcMapGimmick owner;
    // CreateGimmick refuses an enabled template, so the owner has to start disabled where it names
    // itself. The delayed drop accepts an enabled gimmick as its warning.
    bool startEnabled;
    bool flagSet;  // the action's common effects
    int state;     // of the rebuilt gimmick: afresh, or the one the action's common effects set
  };
  stcMapGimmick withState = caller(3, {{0, kObjectOwner}});
  // This state is one of the common effects and goes to the action's owner, here the same gimmick
  // that is rebuilt. It has to be applied after the rebuild, which resets the state to 0; in the
  // other order the 4 would be lost.
  withState.actions[0].state = 4;
  const Case cases[] = {
      {"CreateGimmick naming its own gimmick", caller(3, {{0, kObjectOwner}}), false, true, 0},
      {"the same with a state for its owner", withState, false, true, 4},
      {"402CreateGimmick warning with its own gimmick",
       caller(52, {{0, kStage * 10000 + kObjectOther}, {2, kStage * 10000 + kObjectOwner}}), true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    resetSaveData();
    stcMapGimmick owner = c.owner;
    owner.startEnabled = c.startEnabled ? 1 : 0;
    stcMapGimmick other = gimmickRecord(kStage, kObjectOther, 0);
    other.startEnabled = 0;
    buildStageInMemory({owner, other});
    clsGimmick* g = gimmick(kObjectOwner);
    g->gimmickState = 9;
    EXPECT_TRUE(call());
    EXPECT_EQ(gimmick(kObjectOwner)->gimmickState, 9);
    frame();
    EXPECT_EQ(gimmick(kObjectOwner), g) << "rebuilt in its own storage";
    EXPECT_EQ(gimmick(kObjectOwner)->gimmickState, c.state) << "rebuilt afresh, then the common effects";
    EXPECT_TRUE(gimmick(kObjectOwner)->isEnable());
    EXPECT_FALSE(gimmick(kObjectOwner)->isRemoved());
    EXPECT_FALSE(map.isRespawnRequested(kStage * 10000 + kObjectOwner));
    // In the warning case the drop itself is still to come after this one frame, so the action's
    // effects are not yet due.
    EXPECT_EQ(getFlag(500), c.flagSet ? 1 : 0);
  }
}

TEST_F(GimmickActionsObjectTest, ARecordNamingAGimmickThatIsNotThereIsReportedAndDoesNothing) {
  stcMapGimmick create = caller(3, {{0, 99}});
  stcMapGimmick rotate = switchRecord(kObjectOther, 0, 0);
  rotate.invokers[0] = invokerSlot(INVOKER_NONE);
  rotate.actions[0] = actionSlot(28, {0});
  // This action names its gimmick by stage * 10000 + local id, while CreateGimmick above takes the
  // bare local id. With INVOKER_NONE it runs by itself, without a call.
  rotate.actions[0].args[0] = kStage * 10000 + 99;
  buildStageInMemory({create, rotate});
  testsupport::DebugCapture capture;
  EXPECT_FALSE(call());
  EXPECT_EQ(getFlag(500), 0);
  EXPECT_EQ(capture.text(), kMissingReport);
  // Keeps the two reports apart: the first came from the call, the next comes from the rotation's
  // own updates. Since the whole text is compared, a run that went on would fail here with a
  // report for each of the three frames.
  capture.clear();
  for (int i = 0; i < 3; ++i) frame();
  // Reported once: the run ends there.
  EXPECT_EQ(capture.text(), kMissingReport);
  EXPECT_FALSE(gimmick(kObjectOther)->actions()[0]->running);
}

TEST_F(GimmickActionsObjectTest, ChangeStateAddsSubtractsOrSets) {
  struct Case {
    int mode;
    int value;
    int state;
    int expected;
  };
  // Mode 1 adds, 5 + 3 = 8; mode 2 subtracts, 5 - 3 = 2; 0 or no mode sets the value. The last row
  // takes 1 from the smallest int and expects the largest, so the result has to wrap round, which
  // plain signed arithmetic does not guarantee in C++.
  const Case cases[] = {
      {1, 3, 5, 8}, {2, 3, 5, 2}, {0, 3, 5, 3}, {ARG_NULL_VALUE, 3, 5, 3}, {2, 1, INT32_MIN, INT32_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    map.release();
    buildStageInMemory(
        {caller(6, {{0, kObjectOther}, {1, c.value}, {2, c.mode}}), gimmickRecord(kStage, kObjectOther, 0)});
    gimmick(kObjectOther)->gimmickState = c.state;
    EXPECT_TRUE(call());
    EXPECT_EQ(gimmick(kObjectOther)->gimmickState, c.expected);
  }
}

TEST_F(GimmickActionsObjectTest, ChangeGroupClearsAfterItSets) {
  // Arguments 0 and 1 name bits to set, 5 and 6 bits to clear. The mask goes from 0x3 to 0x1B and
  // then, without bits 3 and 0, to 0x12. Clearing first would leave bit 3 set and give 0x1A.
  buildStageInMemory({caller(44, {{0, 3}, {1, 36}, {5, 3}, {6, 0}})});
  ASSERT_EQ(map.stageMask(), 0x3);
  EXPECT_TRUE(call());
  // 36 & 31 is bit 4; bit 3 was set and cleared again; bit 0 cleared.
  EXPECT_EQ(map.stageMask(), 0x12);
  EXPECT_EQ(getFlag(500), 1);
}

TEST_F(GimmickActionsObjectTest, RotationFramesFollowTheAngleWithinTheRange) {
  struct Case {
    float degrees;
    int from, to;
    bool inRange;
    int frame;
  };
  // The frame is the angle's distance from the start of the range in whole degrees, with the
  // fraction cut off. In a range across 0 it matters how the start is written: at 30 degrees a
  // start of 300 gives 30 - 300 = -270, a start of -60 gives 30 + 60 = 90. Angles beyond one turn
  // are brought back into it, so 750 counts as 30 and -30 as 330. The frame of a row out of range
  // is not compared.
  const Case cases[] = {
      {30.0f, 0, 90, true, 30},
      {120.0f, 0, 90, false, 0},
      {30.0f, 300, 60, true, -270},
      {320.0f, 300, 60, true, 20},
      {30.0f, -60, 60, true, 90},
      {320.0f, -60, 60, true, 20},
      {200.0f, 300, 60, false, 0},
      {45.5f, 0, 90, true, 45},
      // The default range, and an end of 360, is the whole turn.
      {45.5f, ARG_NULL_VALUE, ARG_NULL_VALUE, true, 45},
      {0.0f, ARG_NULL_VALUE, ARG_NULL_VALUE, true, 0},
      {359.5f, ARG_NULL_VALUE, ARG_NULL_VALUE, true, 359},
      {200.0f, 90, 360, true, 110},
      {-30.0f, 0, 350, true, 330},
      {750.0f, 0, 90, true, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.degrees) + " in " + std::to_string(c.from) + ".." + std::to_string(c.to));
    const stcRotFrame at = rotFrameFor(c.degrees * std::numbers::pi_v<float> / 180.0f, c.from, c.to);
    EXPECT_EQ(at.inRange, c.inRange);
    if (c.inRange) {
      EXPECT_EQ(at.frame, c.frame);
    }
  }

  stcMapGimmick owner = switchRecord(kObjectOwner, 0, 0);
  owner.invokers[0] = invokerSlot(INVOKER_NONE);
  owner.actions[0] = actionSlot(28, {0});
  owner.actions[0].args[0] = kStage * 10000 + kObjectOther;
  owner.actions[0].args[2] = 90;
  buildStageInMemory({owner, gimmickRecord(kStage, kObjectOther, 0)});
  // Set to 1 so that the 0 expected below has to come from the action, which stops the animation
  // on the frame that belongs to the angle, here 40 for 40 degrees.
  actorOf(kObjectOwner).speed = 1.0f;
  gimmick(kObjectOther)->setAngle(40.0f * std::numbers::pi_v<float> / 180.0f, false, true);
  gimmick(kObjectOwner)->actions()[0]->update();
  EXPECT_FLOAT_EQ(actorOf(kObjectOwner).currentFrame, 40.0f);
  EXPECT_FLOAT_EQ(actorOf(kObjectOwner).speed, 0.0f);
}

TEST_F(GimmickActionsObjectTest, DestroyingTheSlimeThatCausedTheRunLeavesTheGimmicksAlone) {
  buildStageInMemory({caller(15, {{0, -3}}), gimmickRecord(kStage, kObjectOther, 0)});
  clsSlimeManager& slimes = getSlimeManager();
  // The slime manager is not the test's own, so its map is borrowed and put back at the end. The
  // slimes are cleared before that, while the manager still points to the map they were made in.
  clsMap* const savedMap = slimes.map;
  slimes.map = &map;
  const int handle = slimes.createSlime(stcSlimeDef{0, clsVector3{0.0f, 100.0f, 0.0f, 1.0f}, 4, 2});
  clsSlime* slime = slimes.findSlime(handle);
  ASSERT_NE(slime, nullptr);
  EXPECT_TRUE(gimmick(kObjectOwner)->onGimmickCall(slime));
  // The lookup goes by handle, because the slime pointer must not be followed once the slime is
  // destroyed.
  EXPECT_EQ(slimes.findSlime(handle), nullptr);
  EXPECT_TRUE(gimmick(kObjectOwner)->isEnable());
  EXPECT_TRUE(gimmick(kObjectOther)->isEnable());
  EXPECT_EQ(getFlag(500), 1);
  // Any other caller is itself the target -3 names.
  EXPECT_TRUE(gimmick(kObjectOwner)->onGimmickCall(gimmick(kObjectOther)));
  EXPECT_FALSE(gimmick(kObjectOther)->isEnable());
  EXPECT_TRUE(gimmick(kObjectOther)->isRemoved());
  EXPECT_TRUE(gimmick(kObjectOwner)->isEnable());
  slimes.clear();
  slimes.map = savedMap;
}

TEST_F(GimmickActionsObjectTest, ChangeStateTouchHoldsWhileTouchedAndReleasesLater) {
  stcMapGimmick owner = gimmickRecord(kStage, kObjectOwner, 0);
  owner.actions[0] = actionSlot(49, {});
  owner.actions[0].args[0] = kObjectOther;
  owner.actions[0].args[1] = 4;
  // Argument 1 is the state to hold and argument 3 the number of frames it outlasts the last
  // touch.
  owner.actions[0].args[3] = 3;
  addFlag(owner.actions[0].setFlags, 500);
  buildStageInMemory({owner, gimmickRecord(kStage, kObjectOther, 0)});
  clsGimmickAction& action = *gimmick(kObjectOwner)->actions()[0];
  // Only touches by an object hold the state.
  EXPECT_FALSE(action.run(stcActionRunContext{nullptr, INVOKER_TOUCH_START}));
  EXPECT_FALSE(action.run(stcActionRunContext{&girl, INVOKER_TOUCH_END}));
  EXPECT_EQ(gimmick(kObjectOther)->gimmickState, 0);
  ASSERT_TRUE(action.run(stcActionRunContext{&girl, INVOKER_TOUCH_START}));
  EXPECT_EQ(gimmick(kObjectOther)->gimmickState, 4);
  frame();
  frame();
  // Two of the three frames have gone by. This touch starts the count at 3 again, so the state
  // lasts two more frames and falls back on the third. Without it the release would have come one
  // frame from here.
  ASSERT_TRUE(action.run(stcActionRunContext{&girl, INVOKER_TOUCHING}));  // topped up
  frame();
  frame();
  EXPECT_EQ(gimmick(kObjectOther)->gimmickState, 4);
  EXPECT_EQ(getFlag(500), 0);
  frame();
  EXPECT_EQ(gimmick(kObjectOther)->gimmickState, 0);
  EXPECT_EQ(getFlag(500), 1);
}

TEST_F(GimmickActionsObjectTest, TheDelayedDropShowsItsWarningAtTheGirlsHeightThenDrops) {
  // Argument 0 is the gimmick that falls and 2 the one that warns, both with the stage number in
  // their ids. Both records start disabled, so being enabled later shows that the action has
  // brought them into play.
  stcMapGimmick owner = caller(52, {{0, kStage * 10000 + 11}, {2, kStage * 10000 + 12}}, kObjectOwner);
  owner.posX = -400;
  owner.posY = -500;
  stcMapGimmick falling = switchRecord(11, 0, 0);
  falling.startEnabled = 0;
  stcMapGimmick warning = gimmickRecord(kStage, 12, 0);
  warning.startEnabled = 0;
  buildStageInMemory({owner, falling, warning});
  placeCharacter(girl, 0.0f, 70.0f);
  ASSERT_TRUE(call());
  EXPECT_EQ(getFlag(500), 0);
  EXPECT_FALSE(call());  // a drop is under way
  frame();
  clsGimmick* w = gimmick(12);
  EXPECT_TRUE(w->isEnable());
  EXPECT_FLOAT_EQ(w->getPosition().x, 400.0f);
  EXPECT_NEAR(w->getPosition().y, 70.0f, 1.0f);
  // The warning came with the first frame after the call. The next 30 pass without the drop, which
  // follows in the 32nd.
  for (int i = 0; i < 30; ++i) {
    frame();
    EXPECT_FALSE(gimmick(11)->isEnable()) << i;
  }
  frame();
  clsGimmick* f = gimmick(11);
  EXPECT_TRUE(f->isEnable());
  ASSERT_NE(f->getBody(), nullptr);
  EXPECT_FLOAT_EQ(f->getBody()->GetGravityScale(), 0.2f);
  EXPECT_FLOAT_EQ(f->getPosition().x, 400.0f);
  EXPECT_EQ(getFlag(500), 1);
  // The fallen gimmick is in play: no second drop.
  EXPECT_FALSE(call());
}

TEST_F(GimmickActionsObjectTest, BodyAndColourActionsChangeTheirTarget) {
  struct Case {
    const char* name;
    int type;
    std::vector<std::pair<int, int>> args;
    int ownerColourAfter;
    int targetColourAfter;
    b2BodyType bodyAfter;
  };
  // The target starts with colour 3 and a kinematic body and the owner has colour 2, so a switch
  // to static or dynamic and a change of colour on either side all show.
  const Case cases[] = {
      {"static", 63, {{1, 0}}, 2, 3, b2_staticBody},
      {"dynamic", 63, {{1, 1}}, 2, 3, b2_dynamicBody},
      {"other switch values change nothing", 63, {{1, 5}}, 2, 3, b2_kinematicBody},
      {"a colour", 68, {{1, 4}}, 2, 4, b2_kinematicBody},
      {"the owner's colour", 68, {{1, -1}}, 2, 2, b2_kinematicBody},
      {"no colour changes nothing", 68, {}, 2, 3, b2_kinematicBody},
      {"exchange", 69, {}, 3, 2, b2_kinematicBody},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    std::vector<std::pair<int, int>> args = c.args;
    args.emplace_back(0, kObjectOther);
    buildStageInMemory({caller(c.type, args), gimmickRecord(kStage, kObjectOther, 0)});
    clsGimmick* target = gimmick(kObjectOther);
    target->setColor(3, 0, true);
    b2Body* body = objecttest::makeBody(*map.getLayerWorld(3), b2_kinematicBody, 0.0f, 0.0f);
    objecttest::addBox(body, 20.0f, 20.0f);
    target->setBody(body, false);
    // The result is not looked at, because some cases are expected to change nothing; what counts
    // is the state of both gimmicks afterwards.
    call();
    EXPECT_EQ(gimmick(kObjectOwner)->getColor(), c.ownerColourAfter);
    EXPECT_EQ(target->getColor(), c.targetColourAfter);
    EXPECT_EQ(target->getBody()->GetType(), c.bodyAfter);
  }
}

TEST_F(GimmickActionsObjectTest, SetAvailableOnlyLetsTheAfterRunEffectsHappen) {
  stcMapGimmick owner = caller(48, {});
  // State 5 and flag 500 belong to the effects of the run, state 6 and flag 501 to those after it.
  // Only flag 500 proves that the first group was left out, since a state of 5 would have been
  // overwritten by the 6.
  owner.actions[0].state = 5;
  owner.actions[0].stateAfterRun = 6;
  addFlag(owner.actions[0].setFlagsAfterRun, 501);
  buildStageInMemory({owner});
  EXPECT_TRUE(call());
  EXPECT_EQ(getFlag(500), 0);
  EXPECT_EQ(getFlag(501), 1);
  EXPECT_EQ(gimmick(kObjectOwner)->gimmickState, 6);
}

}  // namespace
}  // namespace Tavrin
