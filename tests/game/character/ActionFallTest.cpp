// The held drop into another layer, the teeter at a ledge and the jump from it, on the girl
// standing on the floor of stage 101 (its top at y = 0, x from -2000 to 2000, layer 3).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "game/MapGimmickRecord.h"
#include "game/character/ActionFall.h"
#include "game/framework/LoadManager.h"
#include "game/framework/LoadQueue.h"
#include "game/world/Map.h"
#include "game/world/TimeChannels.h"

#include "tests/game/character/ActionTestSupport.h"
#include "tests/game/character/CharacterTestSupport.h"

namespace Tavrin {
namespace {

using actiontest::stcValues;
using chartest::CharacterFixture;

constexpr int kFallStage = 101;
constexpr int kFloorId = kFallStage * 10000 + 10;

// A floor of kind 9 in a layer: its top at y, args[0] wide.
stcMapGimmick floorRecord(int id, int layer, float x, float y, int width) {
  stcMapGimmick r = maptest::makeGimmickRecord(id, kFallStage);
  r.kind = chartest::kFloorKind;
  r.layer = layer;
  r.posX = static_cast<int>(-x);
  r.posY = static_cast<int>(-y);
  r.args[0] = width;
  r.args[1] = 100;
  return r;
}

class ActionFallTest : public CharacterFixture {
 protected:
  void SetUp() override {
    // The teeter waits without end; the landing and getting up last as long as in the game.
    anime.lengths = {{200, 0}, {210, 0}, {320, 30}, {330, 70}};
    setCharacterAnimes(&anime, nullptr);
    CharacterFixture::SetUp();
  }
  void TearDown() override {
    CharacterFixture::TearDown();
    setCharacterAnimes(nullptr, nullptr);
  }

  // The girl standing at x on the stage floor, facing +1.
  void standGirl(float x, std::vector<stcMapGimmick> extra = {}, float y = 1.0f) {
    buildStage(std::move(extra));
    place(girl, CHARA_TYPE_GIRL, x, y, true);
    ASSERT_TRUE(databasetest::runLoads());
    frames(30);
    ASSERT_TRUE(girl.isOnGentleGround(nullptr, nullptr));
    ASSERT_EQ(getCharacterFacing(&girl), 1);
  }

  // The girl as she stood: at x on the floor, no action, standing, stick let go.
  void resetGirl(float x) {
    girl.action_.reset();
    holdStick(0);
    girl.setPosition(clsVector3{x, 1.0f, 0.0f, 1.0f}, false);
    girl.getBody()->SetAwake(true);
    girl.mainAnime()->setMotion(10);
    girl.state_ = CHARA_STATE_STANDING;
    frames(10);
  }

  // One frame of the action alone: the owner's animation and physics go on, its own states do
  // not, so what is seen is what the action does.
  void actionFrame(clsAction& action, bool& finished) {
    updateTimeChannels();
    girl.syncFromBody();
    finished = action.update(0);
    girl.mainAnime()->update(true);
    girl.preStep();
    map.stepPhysics();
    girl.postStep();
  }

  float girlX() const { return girl.getPosition().x; }
  float girlY() const { return girl.getPosition().y; }
  int girlMotion() const { return girl.mainAnime()->getMotion(); }
  bool running(const std::shared_ptr<clsAction>& a) const { return !a->hasEnded() && girl.action_ == a; }

  // The drop by values[1] onto a floor 100 pixels below in the layer it reaches.
  void heldDrop(int layers, int expectedLayer);

  actiontest::clsMotionLengthAnime anime;
};

// ---- the held drop ----

void ActionFallTest::heldDrop(int layers, int expectedLayer) {
  standGirl(0.0f);
  ASSERT_TRUE(getLoadManager().isIdle());
  ASSERT_TRUE(girl.startAction(ACTION_FALL, 0, nullptr, stcValues().set(0, 16).set(1, layers).data()));
  EXPECT_EQ(girl.getActionFlags(), 2u);
  const clsVector3 start = girl.getPosition();

  // The first frame finds the loads idle, the second begins the hold, which lasts until step
  // frame 16. A shove during the hold is undone by the next update.
  frames(2);
  EXPECT_EQ(std::abs(girlMotion()), 200);
  for (int i = 0; i < 15; ++i) {
    girl.setPosition(clsVector3{start.x + 30.0f, start.y + 20.0f, start.z, 1.0f}, true);
    frame();
    ASSERT_EQ(girl.getLayer(), 3) << i;
    EXPECT_NEAR(girlX(), start.x, 0.5f) << i;
    EXPECT_NEAR(girlY(), start.y, 0.5f) << i;
  }
  frame();
  EXPECT_EQ(girl.getLayer(), expectedLayer);
  EXPECT_EQ(girl.getPosition().z, g_mapLayerDepths[expectedLayer]);
}

TEST_F(ActionFallTest, HeldStillForItsFramesThenDroppedOneLayerWhenTheLayersAreUnset) { heldDrop(ARG_NULL_VALUE, 4); }

TEST_F(ActionFallTest, HeldStillForItsFramesThenDroppedByTheLayersItNames) { heldDrop(2, 5); }

TEST_F(ActionFallTest, TheHoldWaitsUntilNothingIsLoading) {
  standGirl(0.0f);
  // A load item that stays busy until the test lets it finish.
  struct stcBusyLoad : clsLoadQueue {
    explicit stcBusyLoad(const bool& done) : done_(done) {}
    bool isComplete() override { return done_; }
    const bool& done_;
  };
  bool loaded = false;
  getLoadManager().enqueue(0, std::make_unique<stcBusyLoad>(loaded));
  getLoadManager().update();
  ASSERT_FALSE(getLoadManager().isIdle());
  ASSERT_TRUE(girl.startAction(ACTION_FALL, 0, nullptr, stcValues().set(0, 2).set(1, 0).data()));
  const std::shared_ptr<clsAction> fall = girl.action_;
  frames(10);
  EXPECT_EQ(fall->step_, 0);
  EXPECT_NE(std::abs(girlMotion()), 200) << "no hold yet";
  loaded = true;
  ASSERT_TRUE(databasetest::runLoads());
  frame();
  EXPECT_EQ(fall->step_, 1);
}

// As a plant gives way: 16 frames of hold, all other values 0, so the layer stays.
TEST_F(ActionFallTest, AShortDropFinishesOnLandingAndLetsTheMotionPlayOn) {
  constexpr int kPlatform = kFallStage * 10000 + 20;
  standGirl(0.0f, {floorRecord(kPlatform, 3, 0.0f, 100.0f, 100)}, 101.0f);
  ASSERT_NEAR(girlY(), 100.0f, 2.0f);
  ASSERT_TRUE(girl.startAction(ACTION_FALL, 0, nullptr, stcValues().set(0, 16).set(1, 0).data()));
  const std::shared_ptr<clsAction> fall = girl.action_;
  const float heldY = girlY();
  frames(3);
  map.findGimmick(kPlatform)->destroyBody();
  frames(15);
  EXPECT_NEAR(girlY(), heldY, 1.0f) << "held where the platform was";
  for (int i = 0; i < 120 && running(fall); ++i) frame();
  EXPECT_TRUE(fall->hasEnded()) << "finished once she stood on the floor below";
  EXPECT_EQ(girl.getLayer(), 3);
  EXPECT_NEAR(girlY(), 0.0f, 3.0f);
  EXPECT_EQ(anime.passStops, 1) << "the running motion may play past its stop";
  EXPECT_TRUE(misses.empty());
}

// Run alone, without the owner's own states, from a platform 300 (or 140) above the floor that
// goes away during the hold.
TEST_F(ActionFallTest, ALongFallWithoutGroundBelowPlaysTheFallAndTheHardLandingAndGettingUp) {
  constexpr int kPlatform = kFallStage * 10000 + 20;
  standGirl(0.0f, {floorRecord(kPlatform, 3, 0.0f, 300.0f, 100)}, 301.0f);
  std::shared_ptr<clsAction> fall =
      createAction(&girl, ACTION_FALL, 0, nullptr, stcValues().set(0, 2).set(1, 0).data());
  ASSERT_TRUE(fall);
  auto* action = static_cast<clsAction_Fall*>(fall.get());
  bool finished = false;
  actionFrame(*action, finished);
  actionFrame(*action, finished);
  ASSERT_EQ(action->step_, 1);
  map.findGimmick(kPlatform)->destroyBody();
  while (action->step_ != 2) {
    actionFrame(*action, finished);
    ASSERT_LT(action->totalCounter_.frame, 10.0f);
  }
  actionFrame(*action, finished);
  EXPECT_TRUE(action->noGroundBelow_);
  while (action->stepFrame() < 39.0f) {
    actionFrame(*action, finished);
    ASSERT_FALSE(finished);
    ASSERT_NE(std::abs(girlMotion()), 210) << action->stepFrame();
  }
  actionFrame(*action, finished);
  EXPECT_EQ(std::abs(girlMotion()), 210) << "the long fall shows from step frame 40";
  while (action->step_ == 2) {
    actionFrame(*action, finished);
    ASSERT_FALSE(finished) << "a landing after the long fall is not the end";
    ASSERT_LT(action->stepFrame(), 200.0f);
  }
  EXPECT_EQ(action->step_, 3);
  EXPECT_EQ(std::abs(girlMotion()), 320);
  EXPECT_NEAR(girlY(), 0.0f, 3.0f);

  // The hard landing lasts 30 step frames and 24 frames of its motion; getting up 64 frames.
  for (int i = 0; i < 29; ++i) actionFrame(*action, finished);
  EXPECT_EQ(action->step_, 3);
  actionFrame(*action, finished);
  EXPECT_EQ(action->step_, 4);
  int updates = 0;
  for (; updates < 100 && !finished; ++updates) {
    actionFrame(*action, finished);
    EXPECT_EQ(std::abs(girlMotion()), 330);
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(updates, 65) << "the update that reads motion frame 64";
}

TEST_F(ActionFallTest, ADropWithGroundWithinReachNeverShowsTheLongFall) {
  constexpr int kPlatform = kFallStage * 10000 + 20;
  standGirl(0.0f, {floorRecord(kPlatform, 3, 0.0f, 140.0f, 100)}, 141.0f);
  std::shared_ptr<clsAction> fall =
      createAction(&girl, ACTION_FALL, 0, nullptr, stcValues().set(0, 2).set(1, 0).data());
  ASSERT_TRUE(fall);
  auto* action = static_cast<clsAction_Fall*>(fall.get());
  bool finished = false;
  actionFrame(*action, finished);
  actionFrame(*action, finished);
  map.findGimmick(kPlatform)->destroyBody();
  for (int i = 0; i < 200 && !finished; ++i) {
    actionFrame(*action, finished);
    EXPECT_NE(std::abs(girlMotion()), 210);
  }
  EXPECT_TRUE(finished);
  EXPECT_FALSE(action->noGroundBelow_);
  EXPECT_EQ(action->step_, 2);
}

TEST_F(ActionFallTest, EveryKindFinishesAtOnceWhenItsOwnerIsDisabled) {
  standGirl(0.0f);
  const stcValues values = stcValues().set(0, 0).set(1, 1).set(2, 0).set(3, 0);
  for (int id : {ACTION_FALL, ACTION_FALL_LIKELY, ACTION_FALL_LIKELY_JUMP}) {
    SCOPED_TRACE(id);
    resetGirl(0.0f);
    std::shared_ptr<clsAction> action = createAction(&girl, id, 0, map.findGimmick(kFloorId), values.data());
    ASSERT_TRUE(action);
    EXPECT_FALSE(action->update(0)) << "it runs while the owner is enabled";
    girl.setDisable(true);
    EXPECT_TRUE(action->update(0));
    girl.setDisable(false);
  }
}

// ---- the ledge ----

TEST_F(ActionFallTest, LedgeStartIsRefusedWhileFallingLandingOrInTheAir) {
  standGirl(0.0f);
  clsObject* floor = map.findGimmick(kFloorId);
  struct Case {
    int state;
    bool inAir;
    bool accepted;
  };
  const Case cases[] = {
      {CHARA_STATE_STANDING, false, true},        {CHARA_STATE_LEDGE_BACK, false, true},
      {CHARA_STATE_LEDGE_STEP_OFF, false, false}, {CHARA_STATE_FALLING, false, false},
      {CHARA_STATE_HARD_LANDING, false, false},   {CHARA_STATE_GETTING_UP, false, true},
      {CHARA_STATE_STANDING, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.state << (c.inAir ? " in the air" : ""));
    resetGirl(0.0f);
    if (c.inAir) {
      girl.setPosition(clsVector3{0.0f, 300.0f, 0.0f, 1.0f}, false);
      girl.getBody()->SetAwake(true);
      frame();
      ASSERT_FALSE(girl.isOnGentleGround(nullptr, nullptr));
    }
    girl.state_ = c.state;
    for (int id : {ACTION_FALL_LIKELY, ACTION_FALL_LIKELY_JUMP}) {
      EXPECT_EQ(static_cast<bool>(createAction(&girl, id, 0, floor, stcValues().set(1, 1).data())), c.accepted) << id;
    }
  }
}

TEST_F(ActionFallTest, LedgeTeetersWalksBackOrStepsOffByStickAndPatience) {
  // A second floor whose origin lies at x = 100, to carry an edge point in its own frame.
  standGirl(0.0f, {floorRecord(kFallStage * 10000 + 30, 3, 100.0f, -500.0f, 10)});
  clsObject* floor = map.findGimmick(kFloorId);
  enum Stick { NEUTRAL, AWAY, TOWARD };
  struct Case {
    const char* what;
    int drop;        // values[1]
    int frameOwner;  // values[0]
    int edgeX;       // values[2]
    float startX;
    Stick stick;
    int noStepOff;  // values[5]
    // After the first update:
    int state;
    float x;  // where the edge holds her; NAN: not moved by the action
  };
  const Case cases[] = {
      {"not yet at the edge", 1, 0, 0, -40.0f, NEUTRAL, 0, CHARA_STATE_STANDING, NAN},
      {"at the edge it teeters", 1, 0, 0, 5.0f, NEUTRAL, 0, CHARA_STATE_LEDGE_TEETER, 0.0f},
      {"past the edge, stick away: pulled back, walks back", 1, 0, 0, 5.0f, AWAY, 0, CHARA_STATE_LEDGE_BACK, 0.0f},
      {"drop decreasing, mirrored", -1, 0, 0, -5.0f, AWAY, 0, CHARA_STATE_LEDGE_BACK, 0.0f},
      {"drop decreasing, not yet at the edge", -1, 0, 0, 40.0f, NEUTRAL, 0, CHARA_STATE_STANDING, NAN},
      {"edge in an object's frame", 1, kFallStage * 10000 + 30, -95, 20.0f, NEUTRAL, 0, CHARA_STATE_LEDGE_TEETER, 5.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetGirl(c.startX);
    const float x0 = girlX();
    const stcValues values =
        stcValues().set(0, c.frameOwner).set(1, c.drop).set(2, c.edgeX).set(3, 0).set(5, c.noStepOff);
    ASSERT_TRUE(girl.startAction(ACTION_FALL_LIKELY, 0, floor, values.data()));
    const std::shared_ptr<clsAction> ledge = girl.action_;
    const int away = c.drop == -1 ? -127 : 127;  // a positive stick walks toward decreasing x
    holdStick(c.stick == NEUTRAL ? 0 : (c.stick == AWAY ? away : -away));
    updateTimeChannels();
    girl.update();
    EXPECT_EQ(girl.state_, c.state);
    EXPECT_FLOAT_EQ(girlX(), std::isnan(c.x) ? x0 : c.x);
    EXPECT_TRUE(running(ledge));
    if (c.state == CHARA_STATE_LEDGE_TEETER) {
      EXPECT_EQ(girlMotion(), c.drop * 200) << "the teeter faces the drop";
      EXPECT_EQ(girl.mainAnime()->getFrame(), 10.0f) << "from frame 10";
    }
    if (c.state == CHARA_STATE_LEDGE_BACK) {
      EXPECT_EQ(std::abs(girlMotion()), 220);
    }
    girl.preStep();
    map.stepPhysics();
    girl.postStep();
  }
}

TEST_F(ActionFallTest, LedgeStepsOffOnAFreshPushTowardTheDropOrAfterWaitingTooLong) {
  standGirl(0.0f);
  clsObject* floor = map.findGimmick(kFloorId);
  constexpr int T = -127;  // toward the drop (increasing x)
  struct Case {
    const char* what;
    std::vector<int> sticks;  // one per frame; the last entry repeats up to `frames`
    int frames;
    int noStepOff;
    int stepsOffAt;  // the frame (from 0) that steps off; -1 never
  };
  const Case cases[] = {
      {"held toward the drop from the start", {T}, 20, 0, -1},
      {"released and pushed again", {T, 0, T}, 3, 0, 2},
      {"pushed after standing still", {0, 0, T}, 3, 0, 2},
      // The teeter starts at motion frame 10 and reads frame 120 at the 111th update.
      {"waiting until motion frame 120", {0}, 120, 0, 110},
      {"never steps off by itself", {0, T, 0, T, 0}, 150, 1, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetGirl(0.0f);
    ASSERT_TRUE(girl.startAction(ACTION_FALL_LIKELY, 0, floor,
                                 stcValues().set(0, 0).set(1, 1).set(2, 0).set(3, 0).set(5, c.noStepOff).data()));
    const std::shared_ptr<clsAction> ledge = girl.action_;
    girl.fallCounter_.frame = 7.0f;
    int steppedOff = -1;
    for (int i = 0; i < c.frames && steppedOff < 0; ++i) {
      holdStick(c.sticks[std::min(static_cast<std::size_t>(i), c.sticks.size() - 1)]);
      const float y = girlY();
      frame();
      if (ledge->hasEnded()) {
        steppedOff = i;
        EXPECT_EQ(girl.state_, CHARA_STATE_LEDGE_STEP_OFF);
        EXPECT_EQ(std::abs(girlMotion()), 210);
        EXPECT_EQ(girl.lastGroundY_, static_cast<int>(y));
        EXPECT_LT(girl.fallCounter_.frame, 2.0f) << "the fall counts from the step off";
      } else {
        ASSERT_EQ(girl.state_, CHARA_STATE_LEDGE_TEETER) << i;
      }
    }
    EXPECT_EQ(steppedOff, c.stepsOffAt);
  }
}

TEST_F(ActionFallTest, LedgeEndsWhenTheOwnerNoLongerTouchesTheTargetOrItsFrameObjectIsGone) {
  stcMapGimmick far = floorRecord(kFallStage * 10000 + 30, 3, 1500.0f, -500.0f, 10);
  standGirl(0.0f, {far});
  struct Case {
    const char* what;
    int target;
    int frameOwner;
    int standOn;  // values[4]
    bool ends;
  };
  const Case cases[] = {
      {"touching the floor", kFloorId, 0, ARG_NULL_VALUE, false},
      {"a target she does not touch", far.id, 0, ARG_NULL_VALUE, true},
      {"an edge object that is not there", kFloorId, 12345, ARG_NULL_VALUE, true},
      {"standing on the floor", kFloorId, 0, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    resetGirl(-40.0f);
    std::shared_ptr<clsAction> ledge =
        createAction(&girl, ACTION_FALL_LIKELY, 0, map.findGimmick(c.target),
                     stcValues().set(0, c.frameOwner).set(1, 1).set(2, 0).set(3, 0).set(4, c.standOn).data());
    ASSERT_TRUE(ledge);
    EXPECT_EQ(ledge->update(0), c.ends);
    EXPECT_EQ(girl.state_, CHARA_STATE_STANDING);
  }
}

// ---- the jump from the ledge ----

class ActionFallJumpTest : public ActionFallTest {
 protected:
  // The jump ledge with the edge at x = 0 and the drop toward increasing x (or, for side -1, at
  // x = -100 toward decreasing x); the girl stands at x = -20, before the edge, facing +1.
  std::shared_ptr<clsAction> startJump(const stcValues& extra) {
    resetGirl(-20.0f);
    stcValues values = extra;
    // Facing away from the drop the edge lies behind her.
    const int side = extra.v[1] == ARG_NULL_VALUE ? 1 : extra.v[1];
    values.set(0, 0).set(1, side).set(2, side == 1 ? 0 : -100).set(3, 0).set(5, 0);
    if (!girl.startAction(ACTION_FALL_LIKELY_JUMP, 0, map.findGimmick(kFloorId), values.data())) return nullptr;
    return girl.action_;
  }
};

TEST_F(ActionFallJumpTest, JumpsOnlyWhenFacingTheGivenSideAndCloseEnough) {
  standGirl(0.0f);
  struct Case {
    const char* what;
    int side;
    float distance;
    bool jumps;
  };
  const Case cases[] = {
      {"300 away, facing the side", 1, 300.0f, true},
      {"301 away", 1, 301.0f, false},
      {"facing away from the side", -1, 100.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float landX = -20.0f + c.distance;
    const std::shared_ptr<clsAction> jump =
        startJump(stcValues().set(1, c.side).set(7, static_cast<int>(landX)).set(8, 1).set(9, 300).set(10, 50));
    ASSERT_TRUE(jump);
    frame();
    EXPECT_EQ(jump->step_, c.jumps ? 1 : 0);
    if (!c.jumps) {
      frames(20);
      EXPECT_TRUE(running(jump)) << "it keeps teetering";
      EXPECT_EQ(jump->step_, 0);
      continue;
    }
    // Step frame f puts her at t = (f - 1) / 14 of the way, raised by the arc.
    std::vector<float> ys;
    for (int f = 1; f <= 14; ++f) {
      frame();
      ASSERT_TRUE(running(jump)) << f;
      const float t = static_cast<float>(f - 1) / 14.0f;
      EXPECT_NEAR(girlX(), -20.0f + t * c.distance, 1.0f) << f;
      EXPECT_NEAR(girlY(), 1.0f + std::sin(t * std::numbers::pi_v<float>) * 50.0f, 1.0f) << f;
      if (f == 1) {
        EXPECT_EQ(std::abs(girlMotion()), 10) << "the jump motion";
      }
    }
    frame();
    EXPECT_TRUE(jump->hasEnded()) << "landed at step frame 15";
    EXPECT_NEAR(girlX(), landX, 1.0f);
  }
}

TEST_F(ActionFallJumpTest, OnASlowedChannelTheJumpStillLandsOnceStepFramesReachFifteen) {
  standGirl(0.0f);
  const std::shared_ptr<clsAction> jump = startJump(stcValues().set(7, 100).set(8, 1).set(9, 300).set(10, 0));
  ASSERT_TRUE(jump);
  const float saved = g_timeChannels[TIME_CHANNEL_A].factor;
  g_timeChannels[TIME_CHANNEL_A].factor = 2.5f;  // step frames advance by 0.4
  int updates = 0;
  for (; updates < 100 && running(jump); ++updates) frame();
  g_timeChannels[TIME_CHANNEL_A].factor = saved;
  EXPECT_FALSE(running(jump));
  EXPECT_NEAR(girlX(), 100.0f, 1.0f);
  EXPECT_GE(updates, 38);
  EXPECT_LE(updates, 40);
}

TEST_F(ActionFallJumpTest, TheLandingPointFollowsItsGimmickAndTurnsWithItsBody) {
  // A small slab whose place is (200, 100).
  stcMapGimmick slab = floorRecord(kFallStage * 10000 + 40, 3, 200.0f, 600.0f, 10);
  slab.kind = chartest::kSlopeKind;
  slab.posY = -100;
  slab.args[1] = 10;
  standGirl(0.0f, {slab});
  clsMapGimmick* g = map.findGimmick(slab.id);
  ASSERT_NE(g, nullptr);
  ASSERT_NE(g->getBody(), nullptr);
  const clsVector3 at = g->getPosition();
  struct Case {
    const char* what;
    bool fixedRotation;
    float angle;
    float expectedX, expectedY;
  };
  const float quarter = std::numbers::pi_v<float> / 2.0f;
  clsVector3 turned;
  vec3RotateEuler(clsVector3{60.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0.0f, quarter, turned);
  const Case cases[] = {
      {"unturned", false, 0.0f, at.x + 60.0f, at.y},
      {"fixed rotation keeps the offset", true, quarter, at.x + 60.0f, at.y},
      {"turned with the body", false, quarter, at.x + turned.x, at.y + turned.y},
  };
  ASSERT_NEAR(std::fabs(turned.y), 60.0f, 0.01f) << "a quarter turn moves the offset to y";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    b2Body* body = g->getBody();
    body->SetFixedRotation(c.fixedRotation);
    body->SetTransform(body->GetPosition(), c.angle);
    const std::shared_ptr<clsAction> jump =
        startJump(stcValues().set(6, slab.id).set(7, 60).set(8, 0).set(9, 1000).set(10, 0));
    ASSERT_TRUE(jump);
    auto* action = static_cast<clsAction_Fall_Likely_Jump*>(jump.get());
    frame();
    EXPECT_NEAR(action->landing_.x, c.expectedX, 0.01f);
    EXPECT_NEAR(action->landing_.y, c.expectedY, 0.01f);
    EXPECT_EQ(action->landing_.z, girl.getPosition().z);
  }
}

TEST_F(ActionFallJumpTest, BeforeTheJumpTheLedgeRunsInsideAndItsStepOffFinishesTheJump) {
  standGirl(0.0f);
  // The landing is out of reach: only the ledge runs.
  const std::shared_ptr<clsAction> jump = startJump(stcValues().set(7, 2000).set(8, 1).set(9, 300).set(10, 0));
  ASSERT_TRUE(jump);
  auto* action = static_cast<clsAction_Fall_Likely_Jump*>(jump.get());
  ASSERT_TRUE(action->inner_);
  EXPECT_EQ(action->inner_->getId(), ACTION_FALL_LIKELY);
  EXPECT_EQ(action->inner_->params_.values[5], 0);
  EXPECT_EQ(action->inner_->params_.values[6], ARG_NULL_VALUE) << "the jump's own values stay with it";
  EXPECT_EQ(action->inner_->params_.reserved[1], ARG_NULL_VALUE);
  girl.setPosition(clsVector3{3.0f, 1.0f, 0.0f, 1.0f}, false);
  frame();
  EXPECT_EQ(girl.state_, CHARA_STATE_LEDGE_TEETER);
  EXPECT_FLOAT_EQ(girlX(), 0.0f);
  girl.mainAnime()->setFrame(120.0f);
  frame();
  EXPECT_EQ(girl.state_, CHARA_STATE_LEDGE_STEP_OFF);
  EXPECT_TRUE(jump->hasEnded());
}

}  // namespace
}  // namespace Tavrin
