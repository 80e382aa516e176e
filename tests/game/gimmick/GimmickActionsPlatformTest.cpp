// The platforms: the lift travels toward the point its owner's state names at its speed (slowed
// with channel B), carries what rides it and stops at its stop gimmicks; footholds turn a captured
// walk into a drift; the rotating floor reverses from the frame of matching progress; the gear
// turns itself and its riders, or only its picture while nobody is near.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <utility>
#include <vector>

#include "game/gimmick/GimmickActionsPlatform.h"
#include "game/gimmick/GimmickShape.h"
#include "game/world/TimeChannels.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::withAction;

using gimmicktest::boxShape;
using gimmicktest::kEffectFlag;
using gimmicktest::kOther;
using gimmicktest::kOwner;
using gimmicktest::kStage;
using gimmicktest::stcSoundCall;
using tools::actionSlot;
using tools::gimmickRecord;
using tools::invokerSlot;

using Args = std::vector<std::pair<int, int>>;
// Box2D angles are in radians, while the gear's cases are written in degrees.
constexpr float kPlatformPi = std::numbers::pi_v<float>;
constexpr int kChild = 12;
constexpr int kRider = 13;

// An animated gimmick (its fake actor shows a 100 x 20 box) at (x, y).
stcMapGimmick animatedRecord(int localId, int x, int y) {
  stcMapGimmick r = gimmickRecord(kStage, localId, MAP_GIMMICK_KIND_ANIME, x, y);
  r.animeId = 161500;
  r.animeSeq = 4;
  r.rotatable = 1;
  return r;
}

// Gives the record a lift in action slot 0, configured by its set-up trigger.
stcMapGimmick withLift(stcMapGimmick r, const Args& args, int trigger = INVOKER_NONE) {
  // Slot 0 of the invokers and of the actions belong together: the trigger decides when the lift's
  // action runs, and INVOKER_NONE lets the set-up run it.
  r.invokers[0] = invokerSlot(trigger);
  r.actions[0] = actionSlot(99, {0});
  // Pairs of index and value: 1 and 2 are point A, 3 and 4 point B, 5 the speed in x, 7 the travel
  // time, 10 the stop gimmick. What a test leaves out stays as the slot was made.
  for (const auto& [index, value] : args) r.actions[0].args[index] = value;
  return r;
}

class GimmickActionsPlatformTest : public gimmicktest::ActionStageFixture {
 protected:
  void TearDown() override {
    // The channel is global and a failed ASSERT leaves a test before its own reset, so the pace is
    // restored here for whichever test comes next.
    g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
    ActionStageFixture::TearDown();
  }
  clsGimmickAction_Lift& lift() { return actionAs<clsGimmickAction_Lift>(); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Runs the frames and gives the owner's place after each of the listed counts.
  std::vector<clsVector3> placesAfter(const std::vector<int>& counts) {
    // The counts are totals since the call, not steps, and have to rise: {1, 50, 100} runs 1, 49
    // and 50 frames.
    std::vector<clsVector3> places;
    int done = 0;
    for (const int count : counts) {
      frames(count - done);
      done = count;
      places.push_back(gimmick(kOwner)->getPosition());
    }
    return places;
  }
};

// ---- Lift ----

TEST_F(GimmickActionsPlatformTest, ALiftTravelsTowardThePointOfItsOwnersStateAtItsSpeedAndStaysThere) {
  struct Case {
    const char* name;
    Args args;
    int state;
    // The factor of channel B: 2 halves the pace, while 0.5 does not quicken it.
    float slowness;
    std::vector<int> counts;
    std::vector<std::pair<float, float>> places;
  };
  // A time unit is two frames and the pace comes from the distance between A and B: 300 pixels in
  // 50 units are 3 a frame. From A at -100 to B at 300 it is 4 a frame, so 100 pixels take 25.
  // Argument 5 is pixels per two frames: 8 gives 4, and a way of 10 goes 4, 8, 10 without
  // overshooting.
  const Case cases[] = {
      {"A to B in 50 units: 3 pixels a frame, there after 100",
       {{1, 0}, {2, 0}, {3, 300}, {4, 0}, {7, 50}},
       1,
       1.0f,
       {1, 50, 100, 120},
       {{3, 0}, {150, 0}, {300, 0}, {300, 0}}},
      {"channel B slowed to 2: half the pace",
       {{1, 0}, {2, 0}, {3, 300}, {4, 0}, {7, 50}},
       1,
       2.0f,
       {1, 100, 200},
       {{1.5f, 0}, {150, 0}, {300, 0}}},
      {"a channel sped up keeps the pace", {{3, 300}, {7, 50}}, 1, 0.5f, {10}, {{30, 0}}},
      {"speeds per two frames", {{3, 300}, {5, 8}}, 1, 1.0f, {10}, {{40, 0}}},
      {"diagonally at the length of both speeds", {{3, 300}, {4, 400}, {7, 50}}, 1, 1.0f, {10}, {{30, 40}}},
      {"state 2 goes to A", {{1, -100}, {3, 300}, {7, 50}}, 2, 1.0f, {10, 25, 40}, {{-40, 0}, {-100, 0}, {-100, 0}}},
      {"the last step stops on the point", {{3, 10}, {5, 8}}, 1, 1.0f, {2, 3, 4}, {{8, 0}, {10, 0}, {10, 0}}},
      {"any other state stays", {{3, 300}, {7, 50}}, 3, 1.0f, {20}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    build({withLift(boxShape(kOwner, 0, 0, 100, 20, 0), c.args)});
    g_timeChannels[TIME_CHANNEL_B].factor = c.slowness;
    // The set-up run has configured the lift already; the owner's state alone sends it off, 1
    // toward B and 2 toward A.
    gimmick(kOwner)->gimmickState = c.state;
    const std::vector<clsVector3> places = placesAfter(c.counts);
    for (std::size_t i = 0; i < places.size(); ++i) {
      SCOPED_TRACE(c.counts[i]);
      EXPECT_NEAR(places[i].x, c.places[i].first, 1e-3f);
      EXPECT_NEAR(places[i].y, c.places[i].second, 1e-3f);
    }
    // Arriving does not change the state: the lift rests on its point with the state still naming
    // it.
    EXPECT_EQ(gimmick(kOwner)->gimmickState, c.state);
    g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
  }
}

TEST_F(GimmickActionsPlatformTest, OnlyASetUpRunWithAnObjectConfiguresALiftAndAnUnconfiguredLiftStandsStill) {
  struct Case {
    const char* name;
    int trigger;
    bool withObject;
    bool result;
    bool configured;
  };
  // Success and configuring are separate matters: the event run returns true but leaves the lift
  // as it was, so the result alone does not tell whether it will move.
  const Case cases[] = {
      {"an event run succeeds without configuring", kEventActionTrigger, true, true, false},
      {"a call fails", INVOKER_CALL_GIMMICK, true, false, false},
      {"a set-up run without an object fails", INVOKER_NONE, false, false, false},
      {"a set-up run configures", INVOKER_NONE, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    resetSaveData();
    // Started by calls only: nothing configures it at the set-up.
    build({withLift(boxShape(kOwner, 0, 0, 100, 20, 0), {{3, 300}, {7, 50}}, INVOKER_CALL_GIMMICK)});
    // State 1 would send a configured lift toward B, so standing still for five frames can only
    // come from the missing set-up run.
    gimmick(kOwner)->gimmickState = 1;
    frames(5);
    EXPECT_FLOAT_EQ(gimmick(kOwner)->getPosition().x, 0.0f) << "used before its set-up run it does nothing";
    EXPECT_EQ(runWith(c.trigger, c.withObject ? gimmick(kOwner) : nullptr), c.result);
    EXPECT_EQ(lift().liftConfigured, c.configured);
    frames(5);
    // Five frames at 3 pixels make 15, counted from the run that configured it.
    EXPECT_FLOAT_EQ(gimmick(kOwner)->getPosition().x, c.configured ? 15.0f : 0.0f);
  }
}

TEST_F(GimmickActionsPlatformTest, WhatRidesTheLiftOrItsChildMovesWithItOnceAFrameAlsoInSlowMotion) {
  struct Case {
    float slowness;
    float moved;  // by the lift in 20 frames
  };
  for (const Case& c : {Case{1.0f, 60.0f}, Case{2.0f, 30.0f}}) {
    SCOPED_TRACE(c.slowness);
    // Both characters leave before the map is released, since their bodies live in its world.
    actingGirl.release();
    giant.release();
    map.release();
    // 3000 pixels in 500 units are again 3 a frame, but the way is long enough that the lift is
    // still moving after the 20 frames measured.
    stcMapGimmick platform = withLift(boxShape(kOwner, 0, 0, 300, 20, 0), {{3, 3000}, {7, 500}});
    // A ledge that follows the lift 100 pixels above its right end, and a box on either.
    stcMapGimmick ledge = boxShape(kChild, 200, 100, 60, 20, 0);
    ledge.attachType = 1;
    ledge.parentId = kStage * 10000 + kOwner;
    ledge.parentAnchorX = 200;
    ledge.parentAnchorY = 100;
    // Lift and ledge are 20 thick, so the boxes start one pixel above their surfaces, at 21 and
    // 121, and settle during the frames that follow.
    build({platform, ledge, boxShape(kOther, 30, 21, 20, 20, 1, 100), boxShape(kRider, 210, 121, 20, 20, 1, 100)});
    // The girl stands on the lift with two feet: two fixtures, two contacts.
    placeCharacter(actingGirl, 120.0f, 41.0f);
    // If riders were moved once per contact rather than once per object, her two feet would carry
    // her 120 pixels instead of 60.
    objecttest::addBox(actingGirl.getBody(), 10.0f, 10.0f, 30.0f, -15.0f);
    // One touching the lift from below is no rider.
    placeCharacter(giant, 150.0f, -19.0f);
    // Weightless, the giant stays against the underside instead of falling away from it.
    giant.setGravityScale(0.0f);
    frames(30);
    // Without real contact the giant's standing still would say nothing about how riders are told
    // from those touching from below.
    ASSERT_TRUE(gimmick(kOwner)->isTouchingObject(&giant));
    const float girlX = actingGirl.getPosition().x;
    const float boxX = gimmick(kOther)->getPosition().x;
    const float riderX = gimmick(kRider)->getPosition().x;
    const float giantX = giant.getPosition().x;
    // Slowed only now, after everything has settled at the normal pace; the starting places above
    // were taken at rest for the same reason.
    g_timeChannels[TIME_CHANNEL_B].factor = c.slowness;
    gimmick(kOwner)->gimmickState = 1;
    frames(20);
    EXPECT_NEAR(gimmick(kOwner)->getPosition().x, c.moved, 1e-3f);
    // Half a pixel of slack for the riders, whose places also pass through the physics step; the
    // lift itself is held to a thousandth.
    EXPECT_NEAR(actingGirl.getPosition().x - girlX, c.moved, 0.5f);
    EXPECT_NEAR(gimmick(kOther)->getPosition().x - boxX, c.moved, 0.5f);
    EXPECT_NEAR(gimmick(kRider)->getPosition().x - riderX, c.moved, 0.5f);
    EXPECT_NEAR(giant.getPosition().x, giantX, 0.5f);
    g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
  }
}

TEST_F(GimmickActionsPlatformTest, ALiftWithAnAnimationStopsWhereItWouldTouchAStopGimmick) {
  struct Case {
    const char* name;
    bool animated;
    int stopId;
    bool stops;
  };
  const Case cases[] = {
      {"an animated lift and a stop gimmick", true, kOther, true},
      {"an animated lift and another gimmick", true, 77, false},
      {"a lift without an animation has no box to stop by", false, kOther, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    // Emptied so that index 0 below is the actor of this case's lift, the only animated gimmick in
    // its stage.
    actors.clear();
    const stcMapGimmick owner = c.animated ? animatedRecord(kOwner, 0, 0) : boxShape(kOwner, -50, 0, 100, 20, 0);
    build({withLift(owner, {{4, 300}, {7, 50}, {10, c.stopId}}), boxShape(kOther, -100, 200, 200, 20, 0)});
    // Widens the lift's box to 50 pixels either side and 10 above and below its place. This box,
    // not the body, is what gets compared with the stop gimmick.
    if (c.animated) actors[0]->box = stcIntRect{50, 10, -50, -10};
    const float startY = gimmick(kOwner)->getPosition().y;
    gimmick(kOwner)->gimmickState = 1;
    int stoppedAt = -1;
    float yBefore = startY;
    // The full way of 300 pixels takes 100 frames, so 110 are enough for a lift that is not
    // stopped to arrive.
    for (int i = 1; i <= 110 && stoppedAt < 0; ++i) {
      // Taken before each frame, so that after the loop it holds the place the lift had just
      // before the frame that stopped it.
      yBefore = gimmick(kOwner)->getPosition().y;
      frame();
      // The lift itself sets the state to 0 when it is stopped; on reaching its point it leaves
      // the state as it is.
      if (gimmick(kOwner)->gimmickState == 0) stoppedAt = i;
    }
    if (c.stops) {
      // Its box (10 above its place) reaches the stop gimmick's underside about 190 pixels up.
      EXPECT_GE(stoppedAt, 58);
      // 190 pixels at 3 a frame take a little over 63 frames; the range leaves room for where
      // exactly a touch begins.
      EXPECT_LE(stoppedAt, 64);
      // The step that would touch is not taken at all: the lift keeps the place it had before that
      // frame.
      EXPECT_FLOAT_EQ(gimmick(kOwner)->getPosition().y, yBefore);
      frames(5);
      EXPECT_FLOAT_EQ(gimmick(kOwner)->getPosition().y, yBefore);
    } else {
      EXPECT_EQ(stoppedAt, -1);
      EXPECT_NEAR(gimmick(kOwner)->getPosition().y, startY + 300.0f, 1e-3f);
    }
  }
}

TEST_F(GimmickActionsPlatformTest, TheLiftSoundsOnceWhenItStartsAndOnceWhenItStops) {
  // A row for sound 70 supplies the name heard at the start. The stopping sound has no row in this
  // table and is still expected by name.
  stcSeString se{};
  se.id = 70;
  std::snprintf(se.eventName, sizeof se.eventName, "Lift_Move");
  g_dbTables.seStrings = {se};
  build({withLift(boxShape(kOwner, 0, 0, 100, 20, 0), {{3, 300}, {7, 50}})});
  gimmick(kOwner)->gimmickState = 1;
  frames(20);
  // Stopped on the way by its state, after 60 of the 300 pixels.
  gimmick(kOwner)->gimmickState = 0;
  frames(20);
  gimmick(kOwner)->gimmickState = 1;
  // The remaining 240 pixels take 80 frames, so this ride ends by arriving while the state is
  // still 1. Both ways of stopping have to sound, and the idle frames after them must add nothing.
  frames(120);
  ASSERT_EQ(sounds.size(), 4u);
  // The id is taken from the first call instead of being fixed here; what matters is that all four
  // calls share it.
  const std::uint32_t id = sounds[0].id;
  EXPECT_EQ(sounds,
            (std::vector<stcSoundCall>{{id, "Lift_Move"}, {id, "LiftStop"}, {id, "Lift_Move"}, {id, "LiftStop"}}));
}

// ---- Foothold and FootholdStopper ----

TEST_F(GimmickActionsPlatformTest, AFootholdTurnsTheCapturedWalkOfWhoStandsOnItIntoADriftAndTheStopperEndsIt) {
  stcMapGimmick foothold = boxShape(kOwner, 0, 0, 300, 20, 0);
  // Action 105 is the foothold and 108 the stopper, which stands far off at x 2000 so that nobody
  // touches it.
  foothold.actions[0] = actionSlot(105, {});
  build({foothold, withAction(gimmickRecord(kStage, kOther, 0, 2000, 0), 108, {})});
  placeCharacter(actingGirl, 100.0f, 41.0f);
  placeCharacter(giant, 1000.0f, 41.0f);
  // Away from the foothold and weightless, so the giant neither lands on anything nor drifts out
  // of place.
  giant.setGravityScale(0.0f);
  frames(20);
  ASSERT_TRUE(actingGirl.walkCaptured_);
  EXPECT_FALSE(giant.walkCaptured_);
  // A walk of 200 pixels a second while captured: 4 pixels a frame, from the second frame on.
  actingGirl.capturedWalk_ = clsVector3{200.0f, 0.0f, 0.0f, 1.0f};
  const float x = actingGirl.getPosition().x;
  frames(10);
  EXPECT_NEAR(actingGirl.getPosition().x - x, 40.0f, 0.5f);
  // Set by hand, since no foothold captured the giant's walk: the stopper must let go of both
  // characters, whoever captured them.
  giant.walkCaptured_ = true;
  EXPECT_TRUE(call(kOther));
  EXPECT_FALSE(actingGirl.walkCaptured_);
  EXPECT_FALSE(giant.walkCaptured_);
  EXPECT_EQ(flagsSet(), 2) << "the stopper succeeds without the common effects";
  // Captured again on the next frame, without drifting on that one.
  const float again = actingGirl.getPosition().x;
  frame();
  EXPECT_TRUE(actingGirl.walkCaptured_);
  EXPECT_NEAR(actingGirl.getPosition().x, again, 0.5f);
  // Stepping off lets the walk go, once a physics step has seen her leave (her resting body is
  // woken, or the step would keep its old contacts).
  actingGirl.setPosition(clsVector3{600.0f, 41.0f, 0.0f, 1.0f}, false);
  actingGirl.getBody()->SetAwake(true);
  // One frame for the physics step that ends the contact, and one for the foothold to act on it.
  frames(2);
  EXPECT_FALSE(actingGirl.walkCaptured_);
}

// A foothold lets go only of the walk it captured: another one, wherever the stage lists it, leaves
// the girl on the first drifting.
TEST_F(GimmickActionsPlatformTest, AFootholdLetsGoOnlyOfTheWalkItCaptured) {
  // Both orders are needed: a foothold that freed any walk would do its harm only when it is
  // updated after the one that captured it.
  for (const bool underFirst : {true, false}) {
    SCOPED_TRACE(underFirst ? "the girl on the first foothold" : "the girl on the second foothold");
    map.release();
    stcMapGimmick under = boxShape(kOwner, 0, 0, 300, 20, 0);
    under.actions[0] = actionSlot(105, {});
    stcMapGimmick away = boxShape(kOther, 1000, 0, 300, 20, 0);
    away.actions[0] = actionSlot(105, {});
    build(underFirst ? std::vector<stcMapGimmick>{under, away} : std::vector<stcMapGimmick>{away, under});
    placeCharacter(actingGirl, 100.0f, 41.0f);
    frames(20);
    ASSERT_TRUE(actingGirl.walkCaptured_);
    actingGirl.capturedWalk_ = clsVector3{200.0f, 0.0f, 0.0f, 1.0f};
    const float x = actingGirl.getPosition().x;
    frames(10);
    // 10 frames at 4 pixels. If the far foothold freed her in between, she would miss frames of
    // drift and fall short of 40.
    EXPECT_NEAR(actingGirl.getPosition().x - x, 40.0f, 0.5f);
    EXPECT_TRUE(actingGirl.walkCaptured_);
    // Released here because the next round begins by releasing the map her body lives in.
    actingGirl.release();
  }
}

// ---- RotationFloor ----

TEST_F(GimmickActionsPlatformTest, TheRotatingFloorsProgressCurveRunsOverThirtyFrames) {
  struct Case {
    int motion;
    float frame;
    float progress;
  };
  // Motion 1010 climbs from 0 to 1 and 1020 falls from 1 to 0. The curve is not a straight line:
  // 1010 has covered about a tenth at frame 10. From frame 30 on the end value is held, and
  // another motion such as 1000 counts as 0.
  const Case cases[] = {{1010, 0, 0.0f},       {1010, 10, 0.0968856f}, {1010, 29, 0.903572f},
                        {1010, 30, 1.0f},      {1010, 45, 1.0f},       {1020, 0, 1.0f},
                        {1020, 15, 0.806841f}, {1020, 30, 0.0f},       {1000, 10, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.motion << " at " << c.frame);
    EXPECT_NEAR(rotationCurve(c.motion, c.frame), c.progress, 1e-5f);
  }
}

TEST_F(GimmickActionsPlatformTest, ARotatingFloorTurnsWithItsStateAndAReversalGoesOnFromTheMatchingFrame) {
  struct Case {
    const char* name;
    int start;  // the run's state
    int motion;
    float frame;
    int state;
    int wantMotion;
    float wantFrame;
  };
  // Opening at frame 10 has a progress of about 0.097, which closing reaches near its end, so it
  // goes on at frame 29. From frame 0 the progress is 0, where closing is at frame 30; from frame
  // 40 it is 1, where closing begins at 0.
  const Case cases[] = {
      {"opening, a tenth of the way: closing near its end", 1, 1010, 10, 0, 1020, 29},
      {"closing, a fifth of the way: opening near its end", 0, 1020, 15, 1, 1010, 28},
      {"just started opening: closing at its end", 1, 1010, 0, 0, 1020, 30},
      {"opened: closing from the start", 1, 1010, 40, 0, 1020, 0},
      {"already closing: nothing", 1, 1020, 12, 0, 1020, 12},
      {"another state: nothing", 1, 1010, 10, 2, 1010, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    build({withAction(animatedRecord(kOwner, 0, 0), 107, {{0, c.start}})});
    ASSERT_TRUE(call());
    EXPECT_EQ(gimmick(kOwner)->gimmickState, c.start);
    EXPECT_EQ(actorOf(kOwner).motion(), c.start == 1 ? 1010 : 1020);
    // Frame 36 lies past the 30 frames of the curve, so a run puts the floor straight into its
    // final pose, open or shut, without turning there.
    EXPECT_FLOAT_EQ(actorOf(kOwner).frame(), 36.0f) << "the run shows the end pose";
    EXPECT_EQ(flagsSet(), 2) << "succeeds without the common effects";
    // Pose and state are then overwritten by hand to catch the floor in the middle of a turn,
    // which the run itself does not leave behind.
    actorOf(kOwner).currentMotion = c.motion;
    actorOf(kOwner).currentFrame = c.frame;
    gimmick(kOwner)->gimmickState = c.state;
    // Only the action is updated, not a whole frame, so the frame compared below is the one the
    // action chose.
    action().update();
    EXPECT_EQ(actorOf(kOwner).motion(), c.wantMotion);
    EXPECT_FLOAT_EQ(actorOf(kOwner).frame(), c.wantFrame);
    // The save data is not reset in this loop, so the flags are cleared by hand before the next
    // case checks them.
    clearFlags();
  }
}

// ---- Gear ----

TEST_F(GimmickActionsPlatformTest, AGearTurnsAtItsSpeedWhileItsGateAndChannelBLetIt) {
  struct Case {
    const char* name;
    Args args;
    int gateState;
    float slowness;
    float degrees;  // after three frames
  };
  // Argument 0 is in hundredths of a degree per frame, and its sign is the direction: 1000 gives
  // 30 degrees in three frames, -500 gives -15. Arguments 1 and 2 name a gate gimmick and the
  // state it must be in; without them the gear is not held back. A channel factor of 0 stops it, 2
  // halves it.
  const Case cases[] = {
      {"10 degrees a frame", {{0, 1000}}, 0, 1.0f, 30.0f},
      {"channel B at half speed", {{0, 1000}}, 0, 2.0f, 15.0f},
      {"channel B stopped", {{0, 1000}}, 0, 0.0f, 0.0f},
      {"the gate gimmick in another state", {{0, 1000}, {1, kOther}, {2, 1}}, 0, 1.0f, 0.0f},
      {"the gate gimmick in the state", {{0, 1000}, {1, kOther}, {2, 1}}, 1, 1.0f, 30.0f},
      {"backwards", {{0, -500}}, 0, 1.0f, -15.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    build(
        {withAction(animatedRecord(kOwner, 0, 0), 54, c.args, INVOKER_NONE), gimmickRecord(kStage, kOther, 0, 500, 0)});
    gimmick(kOther)->gimmickState = c.gateState;
    g_timeChannels[TIME_CHANNEL_B].factor = c.slowness;
    frames(3);
    EXPECT_NEAR(gimmick(kOwner)->getAngle() * 180.0f / kPlatformPi, c.degrees, 1e-3f);
    g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
  }
}

TEST_F(GimmickActionsPlatformTest, AGearFarFromBothCharactersTurnsOnlyItsPictureUntilOneComesNear) {
  // 9000 is 90 degrees a frame, and argument 3 switches on the saving while nobody is near.
  build({withAction(animatedRecord(kOwner, 0, 0), 54, {{0, 9000}, {3, 1}}, INVOKER_NONE)});
  auto* gear = anime(kOwner);
  ASSERT_NE(gear, nullptr);
  // Its box is 100 wide: the reach is 50 + 300 pixels.
  EXPECT_EQ(actionAs<clsGimmickAction_Gear>().reachRadius, 350);
  // One pixel outside the reach of 350, with the giant much farther away, so neither character
  // counts as near.
  placeCharacter(actingGirl, 351.0f, 0.0f);
  placeCharacter(giant, -1000.0f, 0.0f);
  for (clsCharacter* c : {static_cast<clsCharacter*>(&actingGirl), static_cast<clsCharacter*>(&giant)}) {
    // Without weight they keep the distances set here; falling would change them from frame to
    // frame.
    c->setGravityScale(0.0f);
  }
  frames(3);
  EXPECT_FLOAT_EQ(gear->getAngle(), 0.0f);
  // Three frames of 90 degrees are 270, held in the picture's offset alone while the body still
  // stands at 0.
  EXPECT_NEAR(gear->angleOffset, 3.0f * kPlatformPi / 2.0f, 1e-4f);
  actingGirl.setPosition(clsVector3{349.0f, 0.0f, 0.0f, 1.0f}, false);
  frame();
  // The 270 degrees saved up and this frame's 90 make a full turn. The offset returns to 0 in the
  // same frame, since picture and body would otherwise add up to too much.
  EXPECT_NEAR(gear->getAngle(), 2.0f * kPlatformPi, 1e-4f) << "the body catches up at once";
  EXPECT_FLOAT_EQ(gear->angleOffset, 0.0f);
}

TEST_F(GimmickActionsPlatformTest, ACharacterStandingOnAGearTurnsWithIt) {
  // Turning 10 degrees a frame once gimmick kOther is in state 1.
  build({withAction(animatedRecord(kOwner, 0, 0), 54, {{0, 1000}, {1, kOther}, {2, 1}}, INVOKER_NONE),
         gimmickRecord(kStage, kOther, 0, 500, 0)});
  placeCharacter(actingGirl, 0.0f, 30.0f);
  placeCharacter(giant, 0.0f, -29.0f);
  // The giant is pressed against nothing and has no weight, so it stays touching the gear from
  // below.
  giant.setGravityScale(0.0f);
  frames(20);
  const clsVector3 standing = actingGirl.getPosition();
  const float giantY = giant.getPosition().y;
  ASSERT_NEAR(standing.y, 30.0f, 1.0f);
  ASSERT_TRUE(gimmick(kOwner)->isTouchingObject(&actingGirl));
  // Both must really touch the gear, or the giant's keeping its place at the end would be no
  // evidence.
  ASSERT_TRUE(gimmick(kOwner)->isTouchingObject(&giant));
  gimmick(kOther)->gimmickState = 1;
  // Updated without a physics step, so her new place is purely the gear's doing and can be
  // compared to a thousandth of a pixel.
  action().update();
  const float a = 10.0f * kPlatformPi / 180.0f;
  // The gear's centre is the origin, so her place is simply turned about it: from (0, 30), 10
  // degrees lead to about (-5.21, 29.54). The actual resting place is used because settling may
  // shift her slightly.
  EXPECT_NEAR(actingGirl.getPosition().x, standing.x * std::cos(a) - standing.y * std::sin(a), 1e-3f);
  EXPECT_NEAR(actingGirl.getPosition().y, standing.x * std::sin(a) + standing.y * std::cos(a), 1e-3f);
  EXPECT_FLOAT_EQ(giant.getPosition().y, giantY) << "one below the gear does not stand on it";
}

}  // namespace
}  // namespace Tavrin
