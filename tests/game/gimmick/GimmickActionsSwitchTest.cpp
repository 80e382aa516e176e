// Devices that animate their owner: floor and door switches, switches, presses, bombs and boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/gimmick/GimmickActionsSwitch.h"
#include "game/gimmick/GimmickHooks.h"
#include "tests/game/gimmick/GimmickTestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kStage;
using gimmicktest::switchRecord;
using tools::actionSlot;
using tools::addFlag;
using tools::gimmickRecord;
using tools::invokerSlot;

// The tests give these local numbers to the gimmicks they build. Where a full id is needed it is
// stage * 10000 + local number, as in the bomb's argument and in the box test's findGimmick call.
constexpr int kSwitchOwner = 10;
constexpr int kSwitchOther = 11;

// The base fixture supplies the map, the girl, the giant and the fake actors; this class adds a
// recorder for miss requests and short ways to build, run and pose an animated owner. A test
// builds a stage first, since the helpers below look gimmicks up in the current map.
class GimmickActionsSwitchTest : public gimmicktest::GimmickFixture {
 protected:
  void SetUp() override {
    GimmickFixture::SetUp();
    // Saved after the base set-up, so TearDown restores the hooks as the base left them.
    savedHooks_ = g_gimmickHooks;
    g_gimmickHooks.requestMiss = [this](clsObject* object, clsObject* other, int selector) {
      misses.push_back({object, other, selector});
    };
  }
  void TearDown() override {
    // The installed hook captures this fixture, so it has to be out of the global table before the
    // fixture is destroyed.
    g_gimmickHooks = savedHooks_;
    GimmickFixture::TearDown();
  }
  // An animated owner whose action slot 0 (type, args) is started by trigger slot 0 (of `trigger`
  // type), showing `sequence`.
  static stcMapGimmick device(int type, std::vector<std::pair<int, int>> args, int sequence,
                              int trigger = INVOKER_CALL_GIMMICK, int localId = kSwitchOwner) {
    stcMapGimmick r = switchRecord(localId, 0, 0);
    r.animeSeq = sequence;
    r.invokers[0] = invokerSlot(trigger);
    r.actions[0] = actionSlot(type, {0});
    // The pairs are (argument index, value), so a test names just the arguments it cares about;
    // the others keep what actionSlot put there.
    for (const auto& [index, value] : args) r.actions[0].args[index] = value;
    // Flag 500 makes the common effects visible: it reads non-zero once they have been applied.
    addFlag(r.actions[0].setFlags, 500);
    return r;
  }
  // Gives null for a gimmick that is not animated. actorOf() dereferences the result unchecked, so
  // it may be used only with owners built from an animated record.
  clsMapGimmick_Anime* anime(int localId) const { return dynamic_cast<clsMapGimmick_Anime*>(gimmick(localId)); }
  gimmicktest::clsFakeActor& actorOf(int localId) const {
    return *static_cast<gimmicktest::clsFakeActor*>(anime(localId)->actor());
  }
  clsGimmickAction& action(int localId = kSwitchOwner) const { return *gimmick(localId)->actions()[0]; }
  // Calls the action's run() directly with a chosen trigger and context, so a test can also offer
  // combinations that the owner's trigger slot does not name. The result is run()'s own answer.
  bool runWith(int trigger, clsObjectBase* context, int localId = kSwitchOwner) {
    return action(localId).run(stcActionRunContext{context, trigger});
  }
  // Writes the pose straight into the fake actor, with no animation step, so the next check sees
  // exactly this motion and frame.
  void show(int localId, int motion, float frame) {
    actorOf(localId).currentMotion = motion;
    actorOf(localId).currentFrame = frame;
  }

  struct Miss {
    clsObject* object;
    clsObject* other;
    int selector;
  };
  // Filled by the hook from SetUp, in call order. A test that runs several cases has to clear it
  // between them.
  std::vector<Miss> misses;

 private:
  stcGimmickHooks savedHooks_;
};

TEST(SwitchCurve, EasesDownAndUpOverFourteenFrames) {
  // Dividing by this value, about 0.638, stretches the easing so that it reaches exactly 1 at
  // frame 14. At frame 7 the press is 0.398 / 0.638, about 0.62, so more than half the way is done
  // in half the time.
  const float full = 1.0f - std::pow(0.93f, 14.0f);
  struct Case {
    int motion;
    float frame;
    float expected;
  };
  // 1010 goes down and 1020 comes up as its mirror image. Past frame 14 the press stays at its end
  // value, and other motions, negative ones included, count as not pressed.
  const Case cases[] = {
      {1010, 0.0f, 0.0f},   {1010, 7.0f, (1.0f - std::pow(0.93f, 7.0f)) / full},
      {1010, 14.0f, 1.0f},  {1010, 30.0f, 1.0f},
      {1020, 0.0f, 1.0f},   {1020, 7.0f, 1.0f - (1.0f - std::pow(0.93f, 7.0f)) / full},
      {1020, 14.0f, 0.0f},  {1000, 7.0f, 0.0f},
      {-1010, 14.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.motion) + " at " + std::to_string(c.frame));
    EXPECT_NEAR(switchCurve(c.motion, c.frame), c.expected, 1e-5f);
  }
}

TEST_F(GimmickActionsSwitchTest, TheSwitchTriggerFiresOnTheSideOfTheMiddleItWants) {
  struct Case {
    const char* name;
    int wanted;  // the trigger's args[1]
    int motion;
    float frame;
    bool fires;
  };
  // The middle is a press of 0.5. Going down, frame 5 gives about 0.48 and does not count yet;
  // coming up, frame 2 still gives about 0.79. An unset wanted side behaves like 1, down.
  const Case cases[] = {
      {"down and wanted down", ARG_NULL_VALUE, 1010, 14.0f, true},
      {"not yet past the middle", ARG_NULL_VALUE, 1010, 5.0f, false},
      {"coming up, still down", 1, 1020, 2.0f, true},
      {"at rest and wanted up", 0, 1000, 0.0f, true},
      {"down and wanted up", 0, 1010, 14.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The map goes first because its gimmicks point at the actors. Emptying the list afterwards
    // keeps a case from finding an actor of the case before.
    map.release();
    actors.clear();
    stcMapGimmick owner = gimmickRecord(kStage, kSwitchOwner, 0);
    owner.invokers[0] = invokerSlot(INVOKER_SWITCH);
    owner.invokers[0].args[0] = kSwitchOther;
    owner.invokers[0].args[1] = c.wanted;
    owner.actions[0] = actionSlot(0, {0});
    // The long delay keeps a fired action waiting in the queue, so one frame later queuedCount()
    // tells whether the trigger fired.
    owner.actions[0].delay = 100000;
    buildStageInMemory({owner, switchRecord(kSwitchOther, 0, 0)});
    gimmick(kSwitchOther)->setColor(1, 0, true);  // stands still
    show(kSwitchOther, c.motion, c.frame);
    frame();
    EXPECT_EQ(action().queuedCount(), c.fires ? 1u : 0u);
  }
}

TEST_F(GimmickActionsSwitchTest, AFloorSwitchGoesDownUnderWeightAndComesUpFromWhereItStood) {
  // No trigger starts this action: the floor switch watches its contacts by itself in postStep().
  stcMapGimmick sw = device(8, {}, 1000, INVOKER_NONE);
  buildStageInMemory({sw});
  gimmicktest::clsFakeActor& actor = actorOf(kSwitchOwner);
  // One box for every sequence; its fixtures count as the working zone.
  for (const int motion : {1000, 1010, 1020}) actor.set.sequences.push_back({static_cast<std::uint16_t>(motion), 0});
  actor.hitKind = 5;
  // World y grows upwards, so she starts above the switch and has to fall onto it.
  placeCharacter(girl, 0.0f, 40.0f);
  int frames = 0;
  // The limit of 60 frames turns a switch that is never pressed into a failed assertion instead of
  // an endless loop.
  while (actor.currentMotion == 1000 && frames < 60) {
    frame();
    ++frames;
  }
  ASSERT_EQ(actor.currentMotion, 1010) << "the girl never pressed the switch";
  EXPECT_FLOAT_EQ(actor.currentFrame, 0.0f);
  // Halfway up again (frame 5 of 1020) and pressed again: on from nearly the same press.
  frame();
  // Frame 5 of coming up is a press of 1 - 0.477 = 0.523. Going down, frame 5 gives 0.477 and
  // frame 6 gives 0.553; frame 6 is nearer, so the motion continues there and the switch does not
  // jump.
  show(kSwitchOwner, 1020, 5.0f);
  auto& floorSwitch = static_cast<clsGimmickAction_FloorSwitch&>(action());
  // The girl still stands on the switch. Clearing the remembered state makes the next postStep()
  // see a new press rather than a continuing one.
  floorSwitch.wasPressed = false;
  floorSwitch.postStep();
  EXPECT_EQ(actor.currentMotion, 1010);
  EXPECT_FLOAT_EQ(actor.currentFrame, 6.0f);
  // She leaves at frame 7 of going down: up from frame 4 of coming up. (Only the physics step,
  // so that no animation step moves the switch meanwhile.)
  floorSwitch.wasPressed = true;
  // Frame 7 of going down is a press of about 0.624. Coming up, frame 3 gives 0.693 and frame 4
  // gives 0.605, so frame 4 is the nearer match.
  show(kSwitchOwner, 1010, 7.0f);
  girl.setPosition(clsVector3{500.0f, 40.0f, 0.0f, 1.0f}, false);
  updateTimeChannels();
  // The lost contact is noticed in the physics step, and the floor switch reacts within the same
  // call; the test does not call postStep() itself here.
  map.stepPhysics();
  EXPECT_EQ(actor.currentMotion, 1020);
  EXPECT_FLOAT_EQ(actor.currentFrame, 4.0f);
}

TEST_F(GimmickActionsSwitchTest, AGreyOrNotWorkingSwitchIsNotPressed) {
  struct Case {
    const char* name;
    int colour;
    int hitKind;
  };
  // Each case breaks one condition and keeps the other: colour 1 with a working zone, then colour
  // 2 without one. Either alone must be enough to refuse the press.
  for (const Case& c : {Case{"no colour", 1, 5}, Case{"not a working zone", 2, 0}}) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    buildStageInMemory({device(8, {}, 1000, INVOKER_NONE)});
    gimmicktest::clsFakeActor& actor = actorOf(kSwitchOwner);
    for (const int motion : {1000, 1010, 1020}) actor.set.sequences.push_back({static_cast<std::uint16_t>(motion), 0});
    actor.hitKind = c.hitKind;
    gimmick(kSwitchOwner)->setColor(c.colour, 0, true);
    placeCharacter(girl, 0.0f, 40.0f);
    for (int i = 0; i < 40; ++i) frame();
    // Proves that she really landed on the switch, so the unchanged motion comes from the refusal
    // and not from a missed contact.
    EXPECT_TRUE(girl.isTouchingObject(gimmick(kSwitchOwner)));
    EXPECT_EQ(actor.currentMotion, 1000);
  }
}

TEST_F(GimmickActionsSwitchTest, ADoorSwitchOpensAndClosesItsDoorFromMatchingFrames) {
  struct Case {
    const char* name;
    // Goes into the action's argument 1. With 1 the door is open while the switch is down; with 0
    // it is open while the switch is up.
    int direction;
    int switchMotion;
    float switchFrame;
    int doorMotion;
    float doorFrame;
    int motionAfter;
    float frameAfter;
    float speedAfter;  // below 0: unchanged
  };
  // A closing door starts slower the less it was open. From frame 30 the eased share is 3.322 /
  // 4.792, about 0.693, which leaves a speed of 1 - 0.693 * 0.95, about 0.34. From frame 44 the
  // share is full and 0.05 remains.
  const float closingFrom30 = 1.0f - (1.0f - std::pow(1.05f, 30.0f)) / (1.0f - std::pow(1.05f, 36.0f)) * 0.95f;
  // A door that turns round continues at the matching frame of the other motion: 30 of closing
  // pairs with 23 of opening, and the ends pair as 0 with 44. The expected opening speeds fit 1 -
  // 0.01 per start frame with a floor of 0.6: frame 23 gives 0.77, while frame 44 would give 0.56
  // and gets 0.6.
  const Case cases[] = {
      {"pressed opens a closed door", 1, 1010, 14.0f, 1000, 0.0f, 1010, 0.0f, 1.0f},
      {"pressed turns a closing door", 1, 1010, 14.0f, 1020, 30.0f, 1010, 23.0f, 0.77f},
      {"a closed door opens from the start", 1, 1010, 14.0f, 1020, 44.0f, 1010, 0.0f, 1.0f},
      {"a door about to close opens from the end", 1, 1010, 14.0f, 1020, 0.5f, 1010, 44.0f, 0.6f},
      {"pressed leaves an opening door alone", 1, 1010, 14.0f, 1010, 10.0f, 1010, 10.0f, -1.0f},
      {"up closes an opening door", 1, 1000, 0.0f, 1010, 23.0f, 1020, 30.0f, closingFrom30},
      {"up closes an open door at full speed", 1, 1020, 14.0f, 1010, 44.0f, 1020, 0.0f, 1.0f},
      {"barely opened closes slowly", 1, 1000, 0.0f, 1010, 0.0f, 1020, 44.0f, 0.05f},
      {"just past the middle counts as pressed", 1, 1010, 6.0f, 1000, 0.0f, 1010, 0.0f, 1.0f},
      {"just before it does not", 1, 1010, 5.0f, 1000, 0.0f, 1000, 0.0f, -1.0f},
      {"direction 0 opens while up", 0, 1000, 0.0f, 1000, 0.0f, 1010, 0.0f, 1.0f},
      {"direction 0 closes while pressed", 0, 1010, 14.0f, 1010, 44.0f, 1020, 0.0f, 1.0f},
      // Frames set by the records' actions and scripts may lie far past the animation, or be no
      // number: past the int range a door is as far as it goes, and no number is frame 0.
      {"a closing door far past its end opens from the start", 1, 1010, 14.0f, 1020, 3.0e9f, 1010, 0.0f, 1.0f},
      {"an opening door far past its end closes at full speed", 1, 1000, 0.0f, 1010, 3.0e9f, 1020, 0.0f, 1.0f},
      {"a closing door at no frame opens from the end", 1, 1010, 14.0f, 1020, std::nanf(""), 1010, 44.0f, 0.6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    buildStageInMemory(
        {device(103, {{0, kSwitchOther}, {1, c.direction}}, 1000, INVOKER_NONE), switchRecord(kSwitchOther, 0, 0)});
    show(kSwitchOwner, c.switchMotion, c.switchFrame);
    show(kSwitchOther, c.doorMotion, c.doorFrame);
    // No door speed in the table is negative, so -1 still standing afterwards shows that the
    // action left the speed alone.
    actorOf(kSwitchOther).speed = -1.0f;
    // A direct update instead of a whole frame: no animation step moves the switch or the door
    // between posing and checking.
    action().update();
    EXPECT_EQ(actorOf(kSwitchOther).currentMotion, c.motionAfter);
    EXPECT_FLOAT_EQ(actorOf(kSwitchOther).currentFrame, c.frameAfter);
    EXPECT_NEAR(actorOf(kSwitchOther).speed, c.speedAfter, 1e-5f);
  }
}

TEST_F(GimmickActionsSwitchTest, ASwitchAppliesItsCommonEffectsAfterItsPress) {
  struct Case {
    int animeId;
    int startMotion;
    int pressedMotion;
    int effectsAtUpdate;
  };
  // The animation id selects the variant: one goes from 1000 to 1020 with its effects at update 6,
  // the other from 1020 to 1010 with its effects at update 11.
  for (const Case& c : {Case{160500, 1000, 1020, 6}, Case{161500, 1020, 1010, 11}}) {
    SCOPED_TRACE(c.animeId);
    map.release();
    actors.clear();
    // Clears flag 500 from the case before, which would otherwise be found set at the first
    // update.
    resetSaveData();
    stcMapGimmick sw = device(12, {}, c.startMotion, INVOKER_CALL_CHARA);
    sw.animeId = c.animeId;
    buildStageInMemory({sw});
    // A character call needs a character, and the girl does not help if the trigger is another
    // one. Both refusals must leave the motion as it was.
    EXPECT_FALSE(runWith(INVOKER_CALL_CHARA, nullptr));
    EXPECT_FALSE(runWith(INVOKER_CALL_GIMMICK, &girl));
    EXPECT_EQ(actorOf(kSwitchOwner).currentMotion, c.startMotion);
    EXPECT_TRUE(runWith(INVOKER_CALL_CHARA, &girl));
    EXPECT_EQ(actorOf(kSwitchOwner).currentMotion, c.pressedMotion);
    // Stays -1 if the flag is not set within 15 updates, so a missing effect shows up as a
    // mismatch.
    int at = -1;
    for (int i = 1; i <= 15 && at < 0; ++i) {
      frame();
      if (getFlag(500) != 0) at = i;
    }
    EXPECT_EQ(at, c.effectsAtUpdate);
  }
}

TEST_F(GimmickActionsSwitchTest, AShadowCallOnASwitchCallsItsPartnersAsTheGirlAndPresses) {
  stcMapGimmick sw = device(12, {{0, kSwitchOther}, {1, 0}}, 1000, INVOKER_CALL_SHADOW);
  stcMapGimmick partner = gimmickRecord(kStage, kSwitchOther, 0);
  // The partner listens for a character call only, so flag 501 proves that the shadow call was
  // passed on as one.
  partner.invokers[0] = invokerSlot(INVOKER_CALL_CHARA);
  partner.actions[0] = actionSlot(0, {0});
  addFlag(partner.actions[0].setFlags, 501);
  buildStageInMemory({sw, partner});
  // Far from both gimmicks: the shadow call has to work without her touching anything.
  placeCharacter(girl, 300.0f, 300.0f);
  EXPECT_TRUE(runWith(INVOKER_CALL_SHADOW, &girl));
  EXPECT_EQ(getFlag(501), 1);
  EXPECT_EQ(actorOf(kSwitchOwner).currentMotion, 1020);
  // A light call only checks the girl: she is in the air and touches nothing.
  EXPECT_FALSE(runWith(INVOKER_CALL_LIGHT, &girl));
  EXPECT_EQ(actorOf(kSwitchOwner).currentMotion, 1020);
}

TEST_F(GimmickActionsSwitchTest, APressStampsThroughItsCycleAndAShadowCallHurriesIt) {
  struct Case {
    const char* name;
    int downWait;
    int upWait;
    std::vector<int> motions;  // after each update
  };
  // A wait of n keeps the press n more updates at that end. With an up wait of 2, it shows 200
  // twice, then 210 and 220, then 200 on arrival plus two more, and then 210 again.
  const Case cases[] = {
      {"no waits", 0, 0, {210, 220, 200, 210, 220, 200}},
      {"rests up", 0, 2, {200, 200, 210, 220, 200, 200, 200, 210}},
      {"rests down", 1, 0, {210, 210, 220, 200, 210, 210}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    buildStageInMemory({device(16, {{0, c.downWait}, {1, c.upWait}, {2, 1}}, 200)});
    actorOf(kSwitchOwner).keyType = 8;  // every sequence stands at its end at once
    // A shadow call without a context does not start the press; the gimmick call after it does.
    EXPECT_FALSE(runWith(INVOKER_CALL_SHADOW, nullptr));
    EXPECT_TRUE(runWith(INVOKER_CALL_GIMMICK, &girl));
    std::vector<int> seen;
    for (std::size_t i = 0; i < c.motions.size(); ++i) {
      frame();
      seen.push_back(actorOf(kSwitchOwner).currentMotion);
    }
    EXPECT_EQ(seen, c.motions);
  }

  map.release();
  actors.clear();
  // The long up wait of 50 keeps the press at rest through the ten frames below, so only the
  // shadow call can explain the move to 110 that follows.
  buildStageInMemory({device(16, {{0, 0}, {1, 50}, {3, 2}}, 100)});
  EXPECT_TRUE(runWith(INVOKER_CALL_GIMMICK, &girl));
  for (int i = 0; i < 10; ++i) frame();  // four of them the start delay
  EXPECT_EQ(actorOf(kSwitchOwner).currentMotion, 100);
  // The call answers false although it has an effect: it cuts the current wait short and does not
  // count as a new run.
  EXPECT_FALSE(runWith(INVOKER_CALL_SHADOW, &girl));
  frame();
  EXPECT_EQ(actorOf(kSwitchOwner).currentMotion, 110);
}

TEST_F(GimmickActionsSwitchTest, ABombBurstsAfterItsFuseAndIgnoresCharacters) {
  stcMapGimmick bomb = device(17, {{0, kStage * 10000 + kSwitchOther}, {1, 30}}, 500, INVOKER_TOUCH_START);
  // The fuse of 30 lasts 60 frames, two for each unit.
  bomb.posX = -250;
  stcMapGimmick explosion = gimmickRecord(kStage, kSwitchOther, 0);
  explosion.startEnabled = 0;
  buildStageInMemory({bomb, explosion});
  EXPECT_FALSE(runWith(INVOKER_TOUCH_START, &girl));  // lights the fuse only
  int burst = -1;
  for (int i = 1; i <= 80 && burst < 0; ++i) {
    frame();
    if (i == 1) {
      // While the fuse burns the animation runs at 100 / fuse, here about 3.33. The burst sets the
      // speed back to 1.
      EXPECT_FLOAT_EQ(actorOf(kSwitchOwner).speed, 100.0f / 30.0f);
    }
    if (gimmick(kSwitchOther)->isEnable()) burst = i;
  }
  EXPECT_EQ(burst, 60);
  EXPECT_EQ(actorOf(kSwitchOwner).currentMotion, 1000);
  EXPECT_FLOAT_EQ(actorOf(kSwitchOwner).speed, 1.0f);
  // World x is the record's x negated. The explosion's record names no such place, so 250 shows
  // that the burst moved it to the bomb.
  EXPECT_FLOAT_EQ(gimmick(kSwitchOther)->getPosition().x, 250.0f);
  // The explosion still shows: another burst does not bring it back.
  gimmick(kSwitchOther)->gimmickState = 9;
  EXPECT_FALSE(runWith(kEventActionTrigger, &girl));
  EXPECT_EQ(gimmick(kSwitchOther)->gimmickState, 9);
  // The burst ends: the bomb is gone.
  actorOf(kSwitchOwner).keyType = 8;
  frame();
  frame();
  EXPECT_FALSE(gimmick(kSwitchOwner)->isEnable());
}

TEST_F(GimmickActionsSwitchTest, ABombBurstsAtOnceWhenAnObjectTouchesIt) {
  stcMapGimmick bomb = device(17, {{0, kStage * 10000 + kSwitchOther}}, 500, INVOKER_TOUCH_START);
  stcMapGimmick explosion = gimmickRecord(kStage, kSwitchOther, 0);
  explosion.startEnabled = 0;
  buildStageInMemory({bomb, explosion, gimmickRecord(kStage, 12, 0)});
  // A touch by the girl and a plain call by a gimmick both fail to burst it; only a touch by a
  // gimmick does, and then without waiting for a fuse.
  EXPECT_FALSE(runWith(INVOKER_TOUCH_START, &girl));
  EXPECT_FALSE(runWith(INVOKER_CALL_GIMMICK, gimmick(12)));
  EXPECT_FALSE(gimmick(kSwitchOther)->isEnable());
  EXPECT_TRUE(runWith(INVOKER_TOUCH_START, gimmick(12)));
  EXPECT_FALSE(gimmick(kSwitchOther)->isEnable()) << "rebuilt at the map's next safe point";
  map.update();
  EXPECT_TRUE(gimmick(kSwitchOther)->isEnable());
  EXPECT_EQ(actorOf(kSwitchOwner).currentMotion, 1000);
}

TEST_F(GimmickActionsSwitchTest, AFallingBoxCrushesTheGirlExceptInStage205) {
  struct Case {
    const char* name;
    int stage;
    float boxY;
    bool crushes;
  };
  // The height is measured from the girl at y = 100: a box at 200 is exactly 100 above and
  // crushes, one at 199 does not. In stage 205 even 200 pixels are not enough.
  const Case cases[] = {
      {"from 100 pixels above", kStage, 200.0f, true},
      {"from 99 pixels above", kStage, 199.0f, false},
      {"in stage 205", 205, 300.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    misses.clear();
    // A copy of the first stage under the wanted id, so that setupStage() can find stage 205 too.
    // The entry is taken off again at the end of the case.
    stcMapData stage = g_dbTables.mapData.front();
    stage.id = c.stage;
    g_dbTables.mapData.push_back(stage);
    stcMapGimmick box = device(40, {}, 100, INVOKER_TOUCHING);
    box.id = c.stage * 10000 + kSwitchOwner;
    box.stageId = c.stage;
    box.posY = static_cast<std::int32_t>(-c.boxY);
    *g_dbTables.mapGimmicks[0] = {box};
    ASSERT_TRUE(map.setupStage(c.stage, &girl, &giant, nullptr, 0, false));
    map.init();
    placeCharacter(girl, 0.0f, 100.0f);
    auto* owner = dynamic_cast<clsGimmick*>(map.findGimmick(c.stage * 10000 + kSwitchOwner));
    ASSERT_NE(owner, nullptr);
    // The girl is in the air: only a crush makes the run succeed.
    EXPECT_EQ(owner->actions()[0]->run(stcActionRunContext{&girl, INVOKER_TOUCHING}), c.crushes);
    // A crush asks for exactly one miss. This is an assertion because the entry is read just
    // below.
    ASSERT_EQ(misses.size(), c.crushes ? 1u : 0u);
    if (c.crushes) {
      EXPECT_EQ(misses[0].object, owner);
      EXPECT_EQ(misses[0].other, nullptr);
      EXPECT_EQ(misses[0].selector, 0);
    }
    g_dbTables.mapData.pop_back();
  }
}

TEST_F(GimmickActionsSwitchTest, ABoxHitByAnAnimatedGimmickBreaksAndGoes) {
  stcMapGimmick box = device(40, {}, 300);
  // Argument 3 set to 1 makes this box refuse the girl's events, while the first box, with the
  // argument left out, accepts them. It also serves as the animated gimmick that hits the first.
  stcMapGimmick picky = device(40, {{3, 1}}, 100, INVOKER_CALL_GIMMICK, kSwitchOther);
  buildStageInMemory({box, picky});
  EXPECT_TRUE(action(kSwitchOwner).acceptsEvent(&girl));
  EXPECT_FALSE(action(kSwitchOther).acceptsEvent(&girl));
  EXPECT_TRUE(gimmick(kSwitchOwner)->runEventActions(gimmick(kSwitchOther), 1));
  EXPECT_EQ(actorOf(kSwitchOwner).currentMotion, 1000);
  frame();
  // The box stays enabled while its breaking sequence plays. It goes only after that sequence has
  // ended, and its motion is then back at the starting 300.
  EXPECT_TRUE(gimmick(kSwitchOwner)->isEnable());
  actorOf(kSwitchOwner).keyType = 8;
  frame();
  frame();
  EXPECT_EQ(actorOf(kSwitchOwner).currentMotion, 300);
  EXPECT_FALSE(gimmick(kSwitchOwner)->isEnable());
}

}  // namespace
}  // namespace Tavrin
