// Lookers and the eater: the arc and its clamping, the turn per frame and the sweep that never
// crosses the directions outside the arc, the watch that fades out of reach, the eater's choice of
// prey and motion, its digestion and its bite running the prey's event actions.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "game/framework/SaveData.h"
#include "game/gimmick/GimmickActionsCreature.h"
#include "game/gimmick/GimmickActionsLook.h"
#include "tests/game/gimmick/CreatureTestSupport.h"
#include "tests/game/world/EffectBanksSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using creaturetest::CreatureFixture;
using creaturetest::kStage;

// Checks the gimmicks that turn towards a target and the one that eats. The angle helpers are
// tested on their own first; the looker tests then start the action with run() and call update()
// directly, so that one call is one frame, while the eater tests step the whole stage with frame()
// because touching and motions depend on it. Targets are moved between updates, and the angle, the
// count of frames out of reach and the effect show how the action follows.
constexpr int kLookLooker = 20;
constexpr int kLookTarget = 21;
constexpr int kLookEater = 30;
constexpr int kLookPreyA = 31;
constexpr int kLookPreyB = 32;
constexpr float kLookPi = std::numbers::pi_v<float>;

TEST(LookAngles, AnArcRunsUpFromItsLowerLimitAndMayWrapThroughZero) {
  struct Case {
    float angle, from, to;
    bool inside;
  };
  // Both limits belong to the arc and every angle is first brought onto the circle: -10 becomes
  // 350 and lies on 300..60, 370 becomes 10 and lies on 0..20. Cutting 90.9 to 90 is what lets
  // 90.5 in.
  const Case cases[] = {
      {90.0f, 90.0f, 180.0f, true},  {180.0f, 90.0f, 180.0f, true}, {181.0f, 90.0f, 180.0f, false},
      {10.0f, 300.0f, 60.0f, true},  {350.0f, 300.0f, 60.0f, true}, {200.0f, 300.0f, 60.0f, false},
      {-10.0f, 300.0f, 60.0f, true}, {370.0f, 0.0f, 20.0f, true},   {359.0f, -1.0f, 1.0f, true},
      {90.5f, 90.9f, 180.0f, true},  // the limits are cut to whole degrees
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + " on " + std::to_string(c.from) + ".." + std::to_string(c.to));
    EXPECT_EQ(angleInRange(c.angle, c.from, c.to), c.inside);
  }
}

TEST(LookAngles, AnAngleOffTheArcGoesToTheNearerLimitAndATieToTheUpperOne) {
  struct Case {
    int lo;
    float angle;
    int hi;
    float expected;
  };
  // An angle on the arc comes back unchanged. Distances go round the circle: 300 is 60 away from 0
  // but 150 from 90, so the arc 0..90 gives 0.
  const Case cases[] = {
      {90, 120.0f, 180, 120.0f}, {90, 270.0f, 180, 180.0f},  // |90| is not above |180|
      {90, 0.0f, 180, 90.0f},    {90, 200.0f, 180, 180.0f}, {300, 200.0f, 60, 300.0f},
      {300, 100.0f, 60, 60.0f},  {0, 300.0f, 90, 0.0f},     {10, 190.0f, 190, 190.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + " on " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
    EXPECT_FLOAT_EQ(clampAngle(c.lo, c.angle, c.hi), c.expected);
  }
}

class LookTest : public CreatureFixture {
 protected:
  // A watch shows an effect: its set is in its bank.
  animetest::clsEffectBanks effectBanks;

  // A rotatable looker floating at (0, 300) and the object it looks at, `distance` away in the
  // direction of `degrees`.
  void buildLooker(std::vector<std::pair<int, int>> args, float degrees, float distance = 200.0f) {
    // The arguments are taken by value, so adding the target here leaves the rows of the case
    // tables as they are.
    args.emplace_back(1, kLookTarget);
    stcMapGimmick looker = creature(kLookLooker, 29, args, 0, 300, 100, INVOKER_CALL_GIMMICK);
    looker.rotatable = 1;
    build({looker, prop(kLookTarget, 0, 600)});
    // The object moves to its real place once the stage exists, because placeTarget() works on the
    // built gimmick.
    placeTarget(degrees, distance);
  }
  clsGimmickAction_TargetLook& look() { return actionOf<clsGimmickAction_TargetLook>(kLookLooker); }
  void setLookerDegrees(float degrees) { gimmick(kLookLooker)->setAngle(degrees * kLookPi / 180.0f, false, true); }
  // The stored angle may lie outside one turn, so it is brought into 0 up to but not including 360
  // before tests compare it.
  float lookerDegrees() const {
    float d = gimmick(kLookLooker)->getAngle() * 180.0f / kLookPi;
    while (d < 0.0f) d += 360.0f;
    while (d >= 360.0f) d -= 360.0f;
    return d;
  }
  // Moves the looked-at object `distance` from the looker's place in the direction of `degrees`.
  void placeTarget(float degrees, float distance) {
    // The direction is measured from (0, 300), where buildLooker() puts the looker; the two places
    // must change together. Depth is kept as it was.
    const float a = degrees * kLookPi / 180.0f;
    const float z = gimmick(kLookTarget)->getPosition().z;
    gimmick(kLookTarget)
        ->setPosition(clsVector3{distance * std::cos(a), 300.0f + distance * std::sin(a), z, 1.0f}, false);
  }
};

TEST_F(LookTest, TheLookerTurnsWithinItsArcAtMostItsTurnPerFrameAndNeverAcrossTheRestOfTheCircle) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;  // 2 lower limit, 3 upper limit, 4 turn per frame
    float current;
    float target;
    float expected;
  };
  // Without limits the sweep still must not pass 0: from 350 to 10 it goes down, so 5 a frame
  // gives 345. Without argument 4 the aim is reached in one frame. With limits the aim is clamped
  // first: 250 is 50 from 200 and 90 from -20, so the looker stops at 200.
  const Case cases[] = {
      {"no arc, 5 a frame: the long way round instead of across 0", {{4, 5}}, 350.0f, 10.0f, 345.0f},
      {"no arc, 5 a frame: even two degrees across 0 go the long way", {{4, 5}}, 359.0f, 1.0f, 354.0f},
      {"no arc, no limit: there in one frame", {}, 350.0f, 10.0f, 10.0f},
      {"no arc, no limit, the other way", {}, 10.0f, 350.0f, 350.0f},
      {"5 a frame", {{4, 5}}, 100.0f, 130.0f, 105.0f},
      {"a remainder below the turn closes at once", {{4, 5}}, 100.0f, 103.0f, 103.0f},
      {"5 a frame backwards", {{4, 5}}, 100.0f, 60.0f, 95.0f},
      {"an aim beyond the upper limit stops there", {{2, 90}, {3, 180}}, 120.0f, 270.0f, 180.0f},
      {"an aim nearer the lower limit stops there", {{2, 90}, {3, 180}}, 150.0f, 0.0f, 90.0f},
      {"an arc through 0 is crossed inside", {{2, 300}, {3, 60}}, 330.0f, 30.0f, 30.0f},
      {"an arc through 0 is crossed inside, backwards", {{2, 300}, {3, 60}}, 30.0f, 330.0f, 330.0f},
      {"limits of -20 and 200 degrees", {{2, -20}, {3, 200}}, 190.0f, 250.0f, 200.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    buildLooker(c.args, c.target);
    setLookerDegrees(c.current);
    ASSERT_TRUE(run(kLookLooker, INVOKER_CALL_GIMMICK, nullptr));
    // One update is one frame of turning; run() alone only starts the action.
    look().update();
    EXPECT_NEAR(lookerDegrees(), c.expected, 0.01f);
  }
}

TEST_F(LookTest, ATargetPassingAcrossZeroIsFollowedTheLongWayFiveDegreesAFrame) {
  buildLooker({{4, 5}}, 350.0f);
  setLookerDegrees(350.0f);
  ASSERT_TRUE(run(kLookLooker, INVOKER_CALL_GIMMICK, nullptr));
  // The target moves after the action has started, so the aim must be worked out again in each
  // update.
  placeTarget(10.0f, 200.0f);
  std::vector<float> seen;
  for (int i = 0; i < 68; ++i) {
    look().update();
    seen.push_back(lookerDegrees());
  }
  // 340 degrees at 5 a frame: through 180, never across 0.
  EXPECT_NEAR(seen[0], 345.0f, 0.01f);
  // Index 33 is the 34th update: 350 - 34 * 5 = 180. After 68 updates the angle is 350 - 340 = 10.
  EXPECT_NEAR(seen[33], 180.0f, 0.01f);
  EXPECT_NEAR(seen[67], 10.0f, 0.01f);
  for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_NEAR(seen[i - 1] - seen[i], 5.0f, 0.01f) << i;
}

TEST_F(LookTest, WithoutAWatchTheLookerIgnoresATargetBeyond400FromItsOwner) {
  // The distances 401 and 399 stand on either side of the reach. The action keeps running while
  // the target is too far and turns as soon as it comes back.
  buildLooker({}, 90.0f, 401.0f);
  setLookerDegrees(0.0f);
  ASSERT_TRUE(run(kLookLooker, INVOKER_CALL_GIMMICK, nullptr));
  look().update();
  EXPECT_NEAR(lookerDegrees(), 0.0f, 0.01f);
  placeTarget(90.0f, 399.0f);
  look().update();
  EXPECT_NEAR(lookerDegrees(), 90.0f, 0.01f);
}

TEST_F(LookTest, AWatchShowsItsEffectFadesItOutOfReachAndEndsAfterThirtyNetFramesOut) {
  buildLooker({{5, 1}}, 90.0f, 200.0f);
  ASSERT_TRUE(run(kLookLooker, INVOKER_CALL_GIMMICK, nullptr));
  clsGimmickAction_TargetLook& watch = look();
  EXPECT_TRUE(watch.active);
  watch.update();
  ASSERT_TRUE(watch.effectShown);
  const stcEffectRequest* effect = getEffectManager().findRequest(watch.effect.handle);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->id, 209900);
  EXPECT_EQ(effect->motion, 20);
  EXPECT_EQ(effect->unusedInt, 2);
  // On the centre of the looker's 60 x 60 box.
  EXPECT_NEAR(effect->position.x, 0.0f, 0.01f);
  EXPECT_NEAR(effect->position.y, 330.0f, 0.01f);
  // The count is a balance rather than a run of frames: each frame out of reach adds 1 and each
  // frame within takes 2 off. Ten out and three within leave 10 - 6 = 4, and 25 more out make 29,
  // one short of the end.
  placeTarget(90.0f, 500.0f);
  for (int i = 0; i < 10; ++i) watch.update();
  EXPECT_EQ(watch.outFrames, 10);
  placeTarget(90.0f, 200.0f);
  for (int i = 0; i < 3; ++i) watch.update();
  EXPECT_EQ(watch.outFrames, 4);
  // The alpha uses the count from before this update's subtraction. The third update within reach
  // starts at 6 and ends at 4, so the effect shows 1 - 6/30 = 0.8.
  EXPECT_FLOAT_EQ(getEffectManager().findRequest(watch.effect.handle)->alpha, 1.0f - 6.0f / 30.0f);
  placeTarget(90.0f, 500.0f);
  for (int i = 0; i < 25; ++i) watch.update();
  EXPECT_TRUE(watch.active) << "29 net frames out";
  watch.update();
  EXPECT_FALSE(watch.active);
  // The watch ends in one update and its effect is taken down in the next, so a second call is
  // needed before the effect count is checked.
  watch.update();
  EXPECT_FALSE(watch.effectShown);
  EXPECT_EQ(getEffectManager().effectCount(), 0u);
  // A new watch run makes it alert again.
  ASSERT_TRUE(run(kLookLooker, INVOKER_CALL_GIMMICK, nullptr));
  EXPECT_TRUE(watch.active);
  EXPECT_EQ(watch.outFrames, 0);
}

TEST_F(LookTest, AWatchWhoseWideningFlagIsSetReachesTwelveHundred) {
  // Argument 6 names the flag that widens the reach. At 800 the target is out until flag 1234 is
  // set; the flag is read in every update, so the next one takes the count from 1 to 0, never
  // below.
  buildLooker({{5, 1}, {6, 1234}}, 90.0f, 800.0f);
  ASSERT_TRUE(run(kLookLooker, INVOKER_CALL_GIMMICK, nullptr));
  look().update();
  EXPECT_EQ(look().outFrames, 1);
  setFlag(1234, 1);
  look().update();
  EXPECT_EQ(look().outFrames, 0);
  EXPECT_NEAR(lookerDegrees(), 90.0f, 0.01f);
}

TEST_F(LookTest, DisablingTheLookerStopsItsEffectAndItsWatch) {
  buildLooker({{5, 1}}, 90.0f);
  ASSERT_TRUE(run(kLookLooker, INVOKER_CALL_GIMMICK, nullptr));
  look().update();
  ASSERT_EQ(getEffectManager().effectCount(), 1u);
  // No update follows: disabling must itself remove the effect, since a disabled looker cannot be
  // relied on to do it later.
  gimmick(kLookLooker)->setEnable(false);
  EXPECT_EQ(getEffectManager().effectCount(), 0u);
  EXPECT_FALSE(look().active);
  EXPECT_FALSE(look().effectShown);
}

TEST_F(LookTest, ALookerWhoseTargetIsMissingIsReportedAndDoesNotRun) {
  // Built by hand because buildLooker() would add a second argument 1 with a target that exists.
  stcMapGimmick looker = creature(kLookLooker, 29, {{1, 77}}, 0, 300, 100, INVOKER_CALL_GIMMICK);
  build({looker});
  testsupport::DebugCapture capture;
  EXPECT_FALSE(run(kLookLooker, INVOKER_CALL_GIMMICK, nullptr));
  EXPECT_EQ(capture.text(), "Assertion failed: gimmick != nullptr, file MapGimmick, line 160\n");
  EXPECT_FALSE(look().running);
}

// Prepares an eater and its prey, with shorthands for the eater's action and current motion; the
// motion number is how the tests see what it decided.
class EaterTest : public CreatureFixture {
 protected:
  // The eater floats at (0, 30), its 60 x 60 box from y 30 to 90.
  static stcMapGimmick eater(std::vector<std::pair<int, int>> args = {}) {
    stcMapGimmick r = creature(kLookEater, 33, std::move(args), 0, 30, 200);
    r.material = 11;
    return r;
  }
  // Prey standing on the floor: its box's centre is 30 above its place.
  static stcMapGimmick prey(int localId, int x, int material, int animeId = 161500, int sequence = 101) {
    stcMapGimmick r = prop(localId, x, 0, sequence);
    r.material = material;
    r.animeId = animeId;
    r.bodyType = 1;
    return r;
  }
  clsGimmickAction_BugEater& eat() { return actionOf<clsGimmickAction_BugEater>(kLookEater); }
  int eaterMotion() const { return actorOf(kLookEater).currentMotion; }
};

TEST_F(EaterTest, ItWatchesTheNearestPreyOfMaterialsSixAndNineWithin256) {
  struct Case {
    const char* name;
    int xA, materialA;
    int xB, materialB;
    int expected;  // 0 none, else the local id
    int motion;
  };
  // Motion 200 is idling, 210 watching prey within reach, 230 biting. At equal distance the motion
  // confirms the choice: 210 belongs to the material 6 prey, as material 9 within reach would have
  // brought 230. At 220 the prey is chosen but too far to act on.
  const Case cases[] = {
      {"the nearer of two", 150, 9, -100, 6, kLookPreyB, 210},
      {"equal distances: the first in the list", 100, 6, -100, 9, kLookPreyA, 210},
      {"both too far", 300, 6, -300, 9, 0, 200},
      {"other materials are not prey", 100, 7, -150, 6, kLookPreyB, 210},
      {"within sight but beyond reach", 220, 6, -250, 9, kLookPreyA, 200},
      {"material 9 within reach is bitten untouched", 100, 9, -200, 6, kLookPreyA, 230},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    build({eater(), prey(kLookPreyA, c.xA, c.materialA), prey(kLookPreyB, c.xB, c.materialB)});
    frame();
    EXPECT_EQ(eat().lookTarget, c.expected == 0 ? nullptr : gimmick(c.expected));
    EXPECT_EQ(eaterMotion(), c.motion);
  }
}

TEST_F(EaterTest, PreyOfTheShyAnimationCountsOnlyWhileItShowsItself) {
  // Material and distance would make this prey count, and it stays in place; what it shows is the
  // one thing that changes between the two checks.
  build({eater(), prey(kLookPreyA, 100, 6, 16028, 300)});
  frame();
  EXPECT_EQ(eat().lookTarget, nullptr);
  show(kLookPreyA, -400, 0.0f);
  frame();
  EXPECT_EQ(eat().lookTarget, gimmick(kLookPreyA));
}

TEST_F(EaterTest, ABiteRunsThePreysEventActionsThenItChewsSwallowsAndChoosesAgain) {
  // Touching prey of material 6 facing the other way; its corpse action answers the eater's bite.
  stcMapGimmick food = prey(kLookPreyA, 60, 6);
  food.animeSeq = -101;
  food.actions[0] = tools::actionSlot(41, {0});
  // Flag 700 hangs on the prey's action, so it tells that the bite ran the prey and not just the
  // eater's own motion.
  tools::addFlag(food.actions[0].setFlags, 700);
  build({eater(), food});
  // A known length for motion 232 makes sure that the bite ends well within the loop below.
  actorOf(kLookEater).lengths = {{232, 20}};
  // Contact exists only after a step, so the first frame makes the two touch and the second one
  // starts the bite.
  frame();
  ASSERT_TRUE(gimmick(kLookEater)->isTouchingObject(gimmick(kLookPreyA)));
  frame();
  EXPECT_EQ(eaterMotion(), 232);
  EXPECT_EQ(getFlag(700), 1);
  // Each motion and the frame after the bite's end at which it began.
  std::vector<std::pair<int, int>> motions{{232, 0}};
  int end = -1;
  // The limit keeps a stuck eater from looping forever and leaves room for the bite and the 171
  // frames after it.
  for (int i = 0; i < 220 && motions.size() < 4; ++i) {
    frame();
    // The frame in which the bite ends is noted before a new motion is recorded, so later motions
    // are counted from it.
    if (end < 0 && anime(kLookEater)->sequenceEnded != 0) end = i;
    if (motions.back().first != eaterMotion()) motions.emplace_back(eaterMotion(), i - end);
  }
  ASSERT_GE(end, 0) << "the bite never ended";
  // Motion 240 lasts 131 - 1 = 130 frames and 250 lasts 171 - 131 = 40. The second 232 shows that
  // the eater has chosen again and bites the prey that is still touching it.
  EXPECT_EQ(motions, (std::vector<std::pair<int, int>>{{232, 0}, {240, 1}, {250, 131}, {232, 171}}));
}

TEST_F(EaterTest, StatesThousandAndThousandOneOverrideEverythingWithTheirSign) {
  struct Case {
    int state;
    int motion;
  };
  for (const Case& c : {Case{1000, 400}, Case{-1000, -400}, Case{1001, 1000}, Case{-1001, -1000}}) {
    SCOPED_TRACE(c.state);
    clearStage();
    build({eater(), prey(kLookPreyA, 100, 6)});
    // The state is set before the first frame, so no prey has been chosen yet. The prey at 100
    // would normally be watched; an empty target shows that the state skips the choice, and the
    // sign of the state carries over to the motion.
    gimmick(kLookEater)->gimmickState = c.state;
    frame();
    EXPECT_EQ(eaterMotion(), c.motion);
    EXPECT_EQ(eat().lookTarget, nullptr);
  }
}

}  // namespace
}  // namespace Tavrin
