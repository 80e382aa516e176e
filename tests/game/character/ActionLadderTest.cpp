// Climbing ladders and buds on stage 101: the ground (top at y = 0) is a floor the climbing girl
// stands on (category 2), the upper floor (top at y = 400, x from 200 to 600) one she climbs
// through (category 1). The ladder's lowest rung is marked at (300, 100), its top at (300, 400).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "game/MapGimmickRecord.h"
#include "game/character/ActionLadder.h"
#include "game/world/Map.h"

#include "tests/game/character/ActionTestSupport.h"
#include "tests/game/character/CharacterTestSupport.h"

namespace Tavrin {
namespace {

using actiontest::stcValues;
using chartest::CharacterFixture;

constexpr int kLadderStage = 101;
// Record ids are the stage number times 10000 plus a local id, so the ground is 101 * 10000 + 10 =
// 1010010. The local ids below turn into full ids the same way in record() and marker().
constexpr int kGroundId = kLadderStage * 10000 + 10;
constexpr int kMarkerKind = 20;
constexpr int kBudKind = 21;
// Local ids of the markers.
constexpr int kBottom = 50;
constexpr int kTop = 51;
constexpr int kLevel = 52;      // at the bottom's height
constexpr int kTiltedTop = 53;  // 100 to the side of the top
constexpr int kUpperFloor = 60;
constexpr int kBud = 70;

// A place without a body: a ladder's ends.
class clsLadderMarker : public maptest::clsTestGimmick {};

// A bud whose animation frame and hit-area box the test sets.
class clsTestBud : public maptest::clsTestGimmick {
 public:
  // Both values are plain public fields, so a test can change the bud while an action is running
  // and see the action react on its next update.
  float getAnimeFrame() const override { return frame; }
  stcIntRect getAnimeHitAreaBox() const override { return box; }
  float frame = 60.0f;
  // y1 is the top relative to the bud's position: a bud at y = 100 with y1 = 300 ends at y = 400.
  stcIntRect box{25, 300, -25, 0};
};

// Gimmick factory for these tests. It builds the marker and bud kinds itself and passes every
// other kind, such as the floors, to the common stage factory. The object is constructed in the
// caller's storage when there is some and on the heap otherwise, so both branches must keep
// handling a null memory pointer.
clsMapGimmick* buildLadderGimmick(const stcMapGimmick* record, clsMap* map, void* memory) {
  if (record->kind != kMarkerKind && record->kind != kBudKind) return chartest::buildStageGimmick(record, map, memory);
  maptest::clsTestGimmick* g = nullptr;
  if (record->kind == kBudKind) {
    g = memory != nullptr ? new (memory) clsTestBud() : new clsTestBud();
  } else {
    g = memory != nullptr ? new (memory) clsLadderMarker() : new clsLadderMarker();
  }
  g->init(map);
  g->record_ = record;
  g->stageMask_ = record->linkGroup;
  g->setLayer(record->layer, false);
  // Record coordinates have the opposite sign of world coordinates. record() negates what the test
  // asks for and this negates it back, so a marker requested at x = 300 is stored as -300 and
  // placed at 300.
  g->setPositionValue(clsVector3{-static_cast<float>(record->posX), -static_cast<float>(record->posY), 0.0f, 1.0f});
  return g;
}

// Takes world coordinates and a local id. The casts drop any fraction, so positions should be
// whole numbers.
stcMapGimmick record(int localId, int kind, float x, float y) {
  stcMapGimmick r = maptest::makeGimmickRecord(kLadderStage * 10000 + localId, kLadderStage);
  r.kind = kind;
  r.posX = static_cast<int>(-x);
  r.posY = static_cast<int>(-y);
  return r;
}

// Changes the collision category of each fixture on the object's body. The filter has to be
// written back with SetFilterData, which also makes Box2D filter existing contacts again; editing
// the local copy alone would change nothing. The object must have a body.
void setCategory(clsObject* object, std::uint16_t category) {
  for (b2Fixture* f = object->getBody()->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    b2Filter filter = f->GetFilterData();
    filter.categoryBits = category;
    f->SetFilterData(filter);
  }
}

// Reads the first fixture only and needs a live body.
std::uint16_t bodyMask(const clsPlayerCharacter& c) { return c.getBody()->GetFixtureList()->GetFilterData().maskBits; }

class ActionLadderTest : public CharacterFixture {
 protected:
  void SetUp() override {
    // Motion ids with their lengths in frames. The tests rely on 110 as the motion shown while
    // resting on a rung and on 120, 60 frames long, as the one of the dismounts.
    anime.lengths = {{100, 30}, {110, 30}, {120, 60}, {210, 0}};
    setCharacterAnimes(&anime, nullptr);
    CharacterFixture::SetUp();
    // Has to be in place before standGirl() builds a stage, or the marker and bud records would
    // not reach buildLadderGimmick.
    g_mapGimmickFactory = buildLadderGimmick;
  }
  void TearDown() override {
    CharacterFixture::TearDown();
    // The animation source is a member of this fixture, so the pointer handed out in SetUp is
    // cleared before the fixture is destroyed.
    setCharacterAnimes(nullptr, nullptr);
  }

  // The stage with the ladder's markers, the upper floor and extra records; the girl stands at x
  // on the ground (or on the upper floor).
  void standGirl(float x, bool onUpperFloor = false, std::vector<stcMapGimmick> extra = {}) {
    // A floor's position is the middle of its top edge, with args[0] as width and args[1] as
    // height: x = 400 with width 400 covers 200 to 600, and the height of 20 reaches from 400 down
    // to 380.
    stcMapGimmick upper = record(kUpperFloor, chartest::kFloorKind, 400.0f, 400.0f);
    upper.args[0] = 400;
    upper.args[1] = 20;
    std::vector<stcMapGimmick> records{
        record(kBottom, kMarkerKind, 300.0f, 100.0f), record(kTop, kMarkerKind, 300.0f, 400.0f),
        record(kLevel, kMarkerKind, 500.0f, 100.0f), record(kTiltedTop, kMarkerKind, 400.0f, 400.0f), upper};
    records.insert(records.end(), extra.begin(), extra.end());
    buildStage(records);
    // The category decides what still collides with her while climbing, when her mask is 0xFDEA:
    // bit 2 is kept, so the ground still counts, while bit 1 of the upper floor is cleared.
    setCategory(map.findGimmick(kGroundId), 2);
    place(girl, CHARA_TYPE_GIRL, x, onUpperFloor ? 401.0f : 1.0f, true);
    // At the depth of her layer, as the stage start puts her.
    girl.setPosition(clsVector3{x, onUpperFloor ? 401.0f : 1.0f, g_mapLayerDepths[3], 1.0f}, false);
    ASSERT_TRUE(databasetest::runLoads());
    frames(30);
    // A failed ASSERT leaves only this helper, not the test that called it. The 30 frames before
    // it let her settle from 1 pixel above the floor, because a ladder can only be started from
    // the ground.
    ASSERT_TRUE(girl.isOnGentleGround(nullptr, nullptr));
  }

  // Works for any local id on the stage, so the tests also fetch blocks and the bud with it.
  clsMapGimmick* marker(int localId) const { return map.findGimmick(kLadderStage * 10000 + localId); }

  // The target is the end she goes to, and value 0 names the opposite end by its id.
  bool startLadder(int target, int otherEnd) {
    return girl.startAction(ACTION_LADDER, 0, marker(target), stcValues().set(0, otherEnd).data());
  }
  // The cast is unchecked: call this only while a ladder or bud action is the head of her chain.
  // Tests that run on until the action ends also hold a shared_ptr to it, which keeps this
  // reference valid after the chain has dropped the action.
  clsAction_Ladder& ladder() const { return *static_cast<clsAction_Ladder*>(girl.action_.get()); }

  // Frames until the action's step is `step` (at most limit); false when it never came.
  bool runUntilStep(const std::shared_ptr<clsAction>& action, int step, int limit = 300) {
    // The step is tested before a frame is run, so a step that is already active returns true at
    // once with no time passing. To wait for the next visit to a step, first wait for the one in
    // between.
    for (int i = 0; i < limit; ++i) {
      if (action->step_ == step) return true;
      if (action->hasEnded()) return false;
      frame();
    }
    return action->step_ == step;
  }

  float girlY() const { return girl.getPosition().y; }
  // A character facing the other way plays the same motion under its negative id, so the sign is
  // dropped to compare motions regardless of facing.
  int girlMotion() const { return std::abs(girl.mainAnime()->getMotion()); }

  actiontest::clsMotionLengthAnime anime;
};

TEST_F(ActionLadderTest, StartsAtTheEndItStandsAtWithTheHighestRestTwoRungsBelowTheTop) {
  standGirl(250.0f);
  // The angle is measured from the vertical, sideways distance over height. The tilted ladder runs
  // from (300, 100) to (400, 400), which gives atan2(100, 300), about 0.32.
  const float tilt = std::atan2(100.0f, 300.0f);
  struct Case {
    const char* what;
    int target, other;
    int step;
    float upperX, upperY, lowerY, topStopY, angle;
  };
  // The highest rest is 150 along the ladder below its top, two rungs of 75. Upright that is 400 -
  // 150 = 250. Tilted, only the vertical share counts: 150 * cos(0.32) is about 142, so about 258.
  // On a level ladder the cosine is 0 and the rest stays at 100.
  const Case cases[] = {
      {"other end above: from the bottom", kBottom, kTop, LADDER_STEP_WALK_TO_BOTTOM, 300, 400, 100, 250, 0.0f},
      {"a full id counts by its remainder", kBottom, 7 * 10000 + kTop, LADDER_STEP_WALK_TO_BOTTOM, 300, 400, 100, 250,
       0.0f},
      {"other end below: from the top", kTop, kBottom, LADDER_STEP_WALK_TO_TOP, 300, 400, 100, 250, 0.0f},
      // Level ends make a ladder lying on its side.
      {"other end level: from the top", kBottom, kLevel, LADDER_STEP_WALK_TO_TOP, 300, 100, 100, 100,
       -std::numbers::pi_v<float> / 2.0f},
      {"tilted", kBottom, kTiltedTop, LADDER_STEP_WALK_TO_BOTTOM, 400, 400, 100, 400.0f - 150.0f * std::cos(tilt),
       tilt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous case leaves its ladder pending and her in the ladder state, and either could
    // affect the next start, so both are put back. No frame runs between the start and the checks,
    // so the values read are those set by the start itself.
    girl.action_.reset();
    girl.state_ = CHARA_STATE_STANDING;
    sounds.clear();
    ASSERT_TRUE(startLadder(c.target, c.other));
    const clsAction_Ladder& l = ladder();
    EXPECT_EQ(l.step_, c.step);
    EXPECT_EQ(l.upperEnd_.x, c.upperX);
    EXPECT_EQ(l.upperEnd_.y, c.upperY);
    EXPECT_EQ(l.lowerEnd_.y, c.lowerY);
    EXPECT_NEAR(l.topStopY_, c.topStopY, 0.01f);
    EXPECT_NEAR(l.angle_, c.angle, 1e-5f);
    EXPECT_EQ(girl.state_, CHARA_STATE_LADDER);
    EXPECT_EQ(girl.getActionFlags(), 2u);
    ASSERT_FALSE(sounds.empty());
    EXPECT_EQ(sounds.back().what, "Ladder=metal");
  }
  // The last case's ladder is still in the chain here. Its ends differ from the ones asked for, so
  // it is the action id that counts as pending.
  EXPECT_FALSE(startLadder(kBottom, kTop)) << "a ladder already pending is not started twice";
}

TEST_F(ActionLadderTest, StartIsRefusedUnlessTheGirlIsFreeOnTheGroundAndTheSpaceAboveIsClear) {
  // A block 120 above the ground at the second ladder's foot (x = 500).
  stcMapGimmick block = record(80, chartest::kFloorKind, 500.0f, 220.0f);
  block.args[0] = 40;
  block.args[1] = 40;
  standGirl(250.0f, false, {block});
  // Category 4 is neither that of the ground nor that of the upper floor. The block covers only x
  // from 480 to 520, so it affects the start at the kLevel foot and not the ones at x = 300.
  setCategory(marker(80), 4);
  clsObject* item = marker(kTop);
  struct Case {
    const char* what;
    int target, other;
    bool controllable, inAir;
    clsObject* held;
    int state;
    bool accepted;
  };
  const Case cases[] = {
      {"free", kBottom, kTop, true, false, nullptr, CHARA_STATE_STANDING, true},
      {"not controlled", kBottom, kTop, false, false, nullptr, CHARA_STATE_STANDING, false},
      {"in the air", kBottom, kTop, true, true, nullptr, CHARA_STATE_STANDING, false},
      {"holding an item", kBottom, kTop, true, false, item, CHARA_STATE_STANDING, false},
      {"stepping off", kBottom, kTop, true, false, nullptr, CHARA_STATE_LEDGE_STEP_OFF, false},
      {"falling", kBottom, kTop, true, false, nullptr, CHARA_STATE_FALLING, false},
      {"landing hard", kBottom, kTop, true, false, nullptr, CHARA_STATE_HARD_LANDING, false},
      {"getting up", kBottom, kTop, true, false, nullptr, CHARA_STATE_GETTING_UP, false},
      {"waiting", kBottom, kTop, true, false, nullptr, CHARA_STATE_WAITING, true},
      {"the space above is taken", kLevel, kTop, true, false, nullptr, CHARA_STATE_STANDING, false},
      {"no record of the other end", kBottom, 99, true, false, nullptr, CHARA_STATE_STANDING, false},
      {"no ladder", 0, kTop, true, false, nullptr, CHARA_STATE_STANDING, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    girl.action_.reset();
    // Every case starts from the same place, with 200 high enough to leave the ground. The body is
    // woken because Box2D does not simulate sleeping bodies, and one frame then brings the ground
    // test up to date.
    girl.setPosition(clsVector3{250.0f, c.inAir ? 200.0f : 1.0f, 0.0f, 1.0f}, false);
    girl.getBody()->SetAwake(true);
    frame();
    // Checked before the start, so that a refusal in the other rows cannot come from her having
    // lost the ground.
    ASSERT_EQ(girl.isOnGentleGround(nullptr, nullptr), !c.inAir);
    // These are set after the frame, so that the frame's own update cannot change them before the
    // start sees them.
    girl.controllable_ = c.controllable;
    girl.heldItem_ = c.held;
    girl.state_ = c.state;
    clsObject* target = c.target == 0 ? nullptr : marker(c.target);
    EXPECT_EQ(girl.startAction(ACTION_LADDER, 0, target, stcValues().set(0, c.other).data()), c.accepted);
    // A refused start must leave her state as it was, not only return false.
    EXPECT_EQ(girl.state_, c.accepted ? CHARA_STATE_LADDER : c.state);
    girl.heldItem_ = nullptr;
    girl.controllable_ = true;
  }
}

TEST_F(ActionLadderTest, ClimbsUpRungByRungAndDismountsOntoTheUpperFloor) {
  standGirl(250.0f);
  ASSERT_TRUE(startLadder(kBottom, kTop));
  // Keeps the action alive past its end, since hasEnded() and the reference l are still used after
  // the chain has let it go.
  const std::shared_ptr<clsAction> action = girl.action_;
  clsAction_Ladder& l = ladder();
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_MOUNT_FROM_BELOW));
  EXPECT_FLOAT_EQ(girl.getPosition().x, 300.0f) << "walked to the foot of the ladder";
  const float footY = l.from_.y;

  // The mount: held until step frame 16, half way from 17, up at the lowest rung from 33, and
  // the mask narrowed at 47.
  struct Stage {
    int untilFrame;
    float y;
  };
  // Each stage runs up to its last step frame and checks the height after every frame: frames 1 to
  // 16 at the foot, 17 to 32 at the middle between foot and lowest rung, 33 to 46 on the rung at
  // 100.
  for (const Stage& s : {Stage{16, footY}, Stage{32, (footY + 100.0f) / 2.0f}, Stage{46, 100.0f}}) {
    while (l.stepFrame() < static_cast<float>(s.untilFrame)) {
      frame();
      ASSERT_EQ(l.step_, LADDER_STEP_MOUNT_FROM_BELOW);
      EXPECT_NEAR(girlY(), s.y, 0.5f) << l.stepFrame();
    }
  }
  EXPECT_EQ(bodyMask(girl), 0xFFFF);
  // This is step frame 47. The check before it shows that the mask is still full at 46, so the
  // change of mask and the change to rest fall on the same frame.
  frame();
  EXPECT_EQ(l.step_, LADDER_STEP_REST);
  // 0xFDEA has bits 0x1 and 0x4 cleared but 0x2 set: she passes through the upper floor (1) and
  // still collides with the ground (2).
  EXPECT_EQ(bodyMask(girl), 0xFDEA) << "climbing through the floors";

  // Two rungs up, then the top is within half a rung: the dismount.
  holdStickY(-127);
  // From the lowest rung at 100 two moves of 75 lead to 175 and 250, the highest rest. Waiting for
  // the move and then for the rest is needed, because waiting for the rest alone would return at
  // once with the old one.
  for (float rungY : {175.0f, 250.0f}) {
    ASSERT_TRUE(runUntilStep(action, LADDER_STEP_RUNG_UP));
    ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
    EXPECT_FLOAT_EQ(l.from_.y, rungY);
  }
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_DISMOUNT_AT_TOP));
  holdStickY(0);
  for (int i = 0; i < 100 && !action->hasEnded(); ++i) {
    frame();
    // In sub-step 1, from motion frame 3 on, she is held 64 below the top, at 400 - 64 = 336.
    if (l.subStep_ == 1 && girl.mainAnime()->getFrame() >= 3.0f) {
      EXPECT_NEAR(girlY(), 400.0f - 64.0f, 0.5f) << "pulled up below the top";
    }
  }
  EXPECT_TRUE(action->hasEnded());
  EXPECT_NEAR(girlY(), 400.0f, 2.0f);
  EXPECT_EQ(girl.getPosition().z, g_mapLayerDepths[3]);
  EXPECT_EQ(bodyMask(girl), 0xFFFF);
  EXPECT_NE(girl.state_, CHARA_STATE_LADDER);
  // The full mask has to be back by now, otherwise the upper floor would not carry her. The extra
  // frames tell standing apart from merely passing through that height.
  frames(20);
  EXPECT_NEAR(girlY(), 400.0f, 2.0f) << "standing on the upper floor";
}

TEST_F(ActionLadderTest, RestingKeepsHerStillAndABlockedRungKeepsHerResting) {
  // A block 60 above the rung she rests at after one move.
  stcMapGimmick block = record(80, chartest::kFloorKind, 300.0f, 420.0f);
  block.args[0] = 40;
  block.args[1] = 40;
  standGirl(250.0f, false, {block});
  // While climbing her mask leaves out category 4, so the block cannot stop her by collision. It
  // is the action's own look at the space above that keeps her at 175.
  setCategory(marker(80), 4);
  ASSERT_TRUE(startLadder(kBottom, kTop));
  const std::shared_ptr<clsAction> action = girl.action_;
  clsAction_Ladder& l = ladder();
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
  holdStickY(-127);
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_RUNG_UP));
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
  ASSERT_EQ(l.from_.y, 175.0f);
  // The block (380 to 420) lies in the space above the next rung.
  for (int i = 0; i < 10; ++i) {
    // With the stick held up all the while, each of the ten frames must refuse the move to 250
    // again.
    frame();
    ASSERT_EQ(l.step_, LADDER_STEP_REST) << i;
  }
  holdStickY(0);
  for (int i = 0; i < 10; ++i) {
    frame();
    EXPECT_EQ(l.step_, LADDER_STEP_REST);
    EXPECT_NEAR(girlY(), 175.0f, 0.5f);
    EXPECT_EQ(girlMotion(), 110);
    EXPECT_EQ(girl.mainAnime()->getFrame(), 0.0f) << "the rung motion frozen";
  }
  // Down is free: back to the rung below.
  holdStickY(127);
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_RUNG_DOWN));
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
  EXPECT_EQ(l.from_.y, 100.0f);
}

TEST_F(ActionLadderTest, ClimbsDownFromTheTopAndDropsOffTheLowestRung) {
  // The upper floor covers x = 450, so she starts 150 to the side of the ladder's top.
  standGirl(450.0f, true);
  ASSERT_TRUE(startLadder(kTop, kBottom));
  const std::shared_ptr<clsAction> action = girl.action_;
  clsAction_Ladder& l = ladder();
  EXPECT_EQ(l.step_, LADDER_STEP_WALK_TO_TOP);
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_MOUNT_FROM_ABOVE));
  EXPECT_FLOAT_EQ(girl.getPosition().x, 300.0f);
  EXPECT_FLOAT_EQ(l.to_.y, 250.0f) << "toward the highest rest";
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
  EXPECT_EQ(l.from_.y, 250.0f);
  EXPECT_EQ(bodyMask(girl), 0xFDEA);
  holdStickY(127);
  // The way down visits the same rungs as the way up, 250 - 75 = 175 and then 100. Still holding
  // down on the lowest one leads to the dismount.
  for (float rungY : {175.0f, 100.0f}) {
    ASSERT_TRUE(runUntilStep(action, LADDER_STEP_RUNG_DOWN));
    ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
    EXPECT_EQ(l.from_.y, rungY);
  }
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_DISMOUNT_AT_BOTTOM));
  holdStickY(0);
  // 100 pixels take longer than 20 step frames: she falls on by herself.
  for (int i = 0; i < 19; ++i) {
    // She is still in the air for these 19 frames and the action must hold on. The 20th frame
    // below ends it, and her fall counter then starts out at 20 or more, so the fall does not
    // begin anew.
    frame();
    ASSERT_FALSE(action->hasEnded()) << i;
    EXPECT_EQ(girlMotion(), 120);
  }
  frame();
  EXPECT_TRUE(action->hasEnded());
  EXPECT_GE(girl.fallCounter_.frame, 20.0f) << "she falls on as after 20 frames of falling";
  EXPECT_EQ(bodyMask(girl), 0xFFFF);
  EXPECT_GT(girl.lastGroundY_, 0);
}

TEST_F(ActionLadderTest, DismountAtTheBottomOntoGroundPlaysToTheEndOfItsMotion) {
  standGirl(250.0f);
  ASSERT_TRUE(startLadder(kBottom, kTop));
  const std::shared_ptr<clsAction> action = girl.action_;
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
  holdStickY(127);
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_DISMOUNT_AT_BOTTOM));
  holdStickY(0);
  frame();
  EXPECT_EQ(girl.mainAnime()->getFrame(), 0.0f) << "held at its first frame in the air";
  // Put down on the ground as a shorter drop would.
  girl.setPosition(clsVector3{300.0f, 1.0f, girl.getPosition().z, 1.0f}, false);
  girl.getBody()->SetAwake(true);
  int updates = 0;
  for (; updates < 100 && !action->hasEnded(); ++updates) frame();
  EXPECT_TRUE(action->hasEnded());
  EXPECT_GE(updates, 59) << "the dismount motion ran its 60 frames";
  EXPECT_EQ(bodyMask(girl), 0xFFFF);
  EXPECT_NE(girlMotion(), 210);
}

TEST_F(ActionLadderTest, AWalkInThatCannotReachTheLadderGivesUp) {
  // A wall between the girl and the ladder's foot.
  stcMapGimmick wall = record(80, chartest::kFloorKind, 150.0f, 300.0f);
  // The wall covers x from 140 to 160 and y from 0 to 300, between her at 50 and the ladder at
  // 300. It gets the ground's category, which her mask includes.
  wall.args[0] = 20;
  wall.args[1] = 300;
  standGirl(50.0f, false, {wall});
  setCategory(marker(80), 2);
  // Gives the chain something to return to, so the checks at the end can tell that the interrupted
  // action is the head again.
  ASSERT_TRUE(girl.startAction(ACTION_DEFAULT, 0, nullptr));
  ASSERT_TRUE(startLadder(kBottom, kTop));
  const std::shared_ptr<clsAction> action = girl.action_;
  int updates = 0;
  for (; updates < 200 && !action->hasEnded(); ++updates) frame();
  EXPECT_TRUE(action->hasEnded());
  // Fits the shared stuck test, which reports true at the latest once a step has lasted 120
  // frames; one more update is allowed for.
  EXPECT_LE(updates, 121);
  EXPECT_LT(girl.getPosition().x, 150.0f);
  EXPECT_EQ(girl.currentActionId(), ACTION_DEFAULT) << "back to the action it interrupted";
  EXPECT_EQ(girl.getActionFlags(), 0xFFFFu);
  EXPECT_NE(girl.state_, CHARA_STATE_LADDER);
}

TEST_F(ActionLadderTest, ADisabledClimberIsLetGoAtOnce) {
  standGirl(250.0f);
  ASSERT_TRUE(startLadder(kBottom, kTop));
  const std::shared_ptr<clsAction> action = girl.action_;
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
  ASSERT_EQ(bodyMask(girl), 0xFDEA);
  // update() is called directly, so its return value is visible: false while she rests normally,
  // true as soon as she is disabled.
  EXPECT_FALSE(action->update(0));
  girl.setDisable(true);
  EXPECT_TRUE(action->update(0));
  // Disabling may take her body away, and bodyMask() needs one. If the body is still there, this
  // way out leaves the climbing mask as it is, unlike the dismounts, which restore 0xFFFF.
  if (girl.getBody() != nullptr) {
    EXPECT_EQ(bodyMask(girl), 0xFDEA);
  }
  girl.setDisable(false);
}

// ---- the bud ----

class ActionLadderBudTest : public ActionLadderTest {
 protected:
  // A bud at (300, 100) whose hit areas reach 300 above it.
  void standAtBud() {
    // The bud's position is also the lowest rung, so it matches the ladder's foot, and she stands
    // 50 to its left.
    standGirl(250.0f, false, {record(kBud, kBudKind, 300.0f, 100.0f)});
    bud = static_cast<clsTestBud*>(marker(kBud));
  }
  // Brings her to the rung at 175, sets the bud's animation frame and its top relative to the bud,
  // runs one update and expects the given step and height.
  void changeBudWhileResting(float frame, int top, int step, float y);
  clsTestBud* bud = nullptr;
};

TEST_F(ActionLadderBudTest, ClimbsTheBudToTheTopOfItsHitAreas) {
  standAtBud();
  sounds.clear();
  ASSERT_TRUE(girl.startAction(ACTION_LADDER_BUD, 0, bud));
  const std::shared_ptr<clsAction> action = girl.action_;
  clsAction_Ladder& l = ladder();
  EXPECT_EQ(l.step_, LADDER_STEP_WALK_TO_BOTTOM);
  // A bud needs no second record: the lower end is its own position and the upper end the top of
  // its box, 100 + 300 = 400. The highest rest is again 150 below, at 250.
  EXPECT_EQ(l.upperEnd_.y, 400.0f);
  EXPECT_EQ(l.topStopY_, 250.0f);
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds.back().what, "Ladder=ivy");
  EXPECT_FALSE(girl.startAction(ACTION_LADDER_BUD, 0, bud));
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
  // The bud grows: its top follows.
  bud->box.y1 = 500;
  // The upper end is read again during the climb, not only at the start: 100 + 500 = 600.
  frame();
  EXPECT_EQ(l.upperEnd_.y, 600.0f);
}

// She rests one rung up the bud (at 175) when its frame and top change.
void ActionLadderBudTest::changeBudWhileResting(float frame, int top, int step, float y) {
  standAtBud();
  ASSERT_TRUE(girl.startAction(ACTION_LADDER_BUD, 0, bud));
  const std::shared_ptr<clsAction> action = girl.action_;
  clsAction_Ladder& l = ladder();
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
  holdStickY(-127);
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_RUNG_UP));
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
  // Without the stick no rung move can start, so a change of step comes from the bud alone.
  holdStickY(0);
  bud->frame = frame;
  bud->box.y1 = top;
  // Advances the time channels and updates only her, once, instead of running a whole frame, so
  // the step and height are those right after the reaction to the bud.
  updateTimeChannels();
  girl.update();
  EXPECT_EQ(l.step_, step);
  EXPECT_NEAR(girlY(), y, 0.5f);
  if (step != LADDER_STEP_REST) {
    EXPECT_EQ(girlMotion(), 120);
  }
}

TEST_F(ActionLadderBudTest, ABudAtFrame27StillHoldsHer) { changeBudWhileResting(27.0f, 300, LADDER_STEP_REST, 175.0f); }

TEST_F(ActionLadderBudTest, AWithdrawingBudPutsHerOffAtTheBottom) {
  // Frame 26 is just below the 27 that still holds her. She is moved from 175 to the bud's lower
  // end at 100.
  changeBudWhileResting(26.0f, 300, LADDER_STEP_DISMOUNT_AT_BOTTOM, 100.0f);
}

// The dismount at the top takes over from the rung she held.
TEST_F(ActionLadderBudTest, ABudThatShrankBelowHerPutsHerOffAtItsTop) {
  // The top drops to 100 + 50 = 150, below her 175. Her height is unchanged in this first update.
  changeBudWhileResting(60.0f, 50, LADDER_STEP_DISMOUNT_AT_TOP, 175.0f);
}

TEST_F(ActionLadderBudTest, OffAWithdrawnBudOverAGapSheFallsAfterTenFrames) {
  standAtBud();
  ASSERT_TRUE(girl.startAction(ACTION_LADDER_BUD, 0, bud));
  const std::shared_ptr<clsAction> action = girl.action_;
  ASSERT_TRUE(runUntilStep(action, LADDER_STEP_REST));
  bud->frame = 10.0f;
  frame();
  // Frame 10 is below the limit of 27, so the single frame just run is enough to start the
  // dismount.
  ASSERT_EQ(action->step_, LADDER_STEP_DISMOUNT_AT_BOTTOM);
  int updates = 1;
  for (; updates < 30 && !action->hasEnded(); ++updates) frame();
  EXPECT_TRUE(action->hasEnded());
  // The count starts at 1 for the frame that noticed the withdrawal. A drop off a ladder lasts 20
  // step frames in the air, a withdrawn bud only 10, yet the fall counter is at 20 or more in both
  // cases.
  EXPECT_EQ(updates, 11) << "the update of the withdrawal and 10 step frames";
  EXPECT_GE(girl.fallCounter_.frame, 20.0f);
}

}  // namespace
}  // namespace Tavrin
