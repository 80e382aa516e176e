// The mover: targets travel, turn and scale along their curves on the right frames, carry what
// stands on them, stop at named gimmicks and change layer once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "game/gimmick/GimmickActionsTransform.h"
#include "game/gimmick/GimmickShape.h"
#include "game/world/TimeChannels.h"
#include "tests/game/gimmick/GimmickTestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kStage;
using gimmicktest::switchRecord;
using tools::actionSlot;
using tools::addFlag;
using tools::gimmickRecord;
using tools::invokerSlot;

// The owner carries the mover and, unless argument 0 says otherwise, is also the target it moves.
// The other two serve as base, passenger or obstacle.
constexpr int kTransformOwner = 10;
constexpr int kTransformOther = 11;
constexpr int kStop = 12;
using Args = std::vector<std::pair<int, int>>;

// Gives a record action slot 0 of type 4 with the arguments, run when another gimmick calls it;
// its common effects set flag 500.
stcMapGimmick withTransform(stcMapGimmick r, const Args& args) {
  r.invokers[0] = invokerSlot(INVOKER_CALL_GIMMICK);
  r.actions[0] = actionSlot(4, {0});
  // As used below: 0 target, 1 base, 2 and 3 place in x and y, 5 angle in degrees, 6 scale in x, 8
  // layer, 9 duration, 10 curve, 13 carry mask, 14 stop gimmick, 18 and 19 speeds in x and y.
  for (const auto& [index, value] : args) r.actions[0].args[index] = value;
  addFlag(r.actions[0].setFlags, 500);
  return r;
}

stcMapGimmick transformBoxShape(int localId, int x, int y, int w, int h, int bodyType) {
  // Body type 1 is used for the box that must fall and be carried, 0 for platforms and obstacles.
  return gimmicktest::boxShape(localId, x, y, w, h, bodyType, 100);
}

// Targets move upwards: the test stages have no map bounds, so anything below y = 0 counts as
// fallen out of the map.
class GimmickActionsTransformTest : public gimmicktest::GimmickFixture {
 protected:
  // Runs the mover through the owner's gimmick-call trigger with no caller; false means that the
  // run was refused.
  bool call() { return gimmick(kTransformOwner)->onGimmickCall(nullptr); }
  clsGimmickAction_Transform& action() const {
    // The cast is unchecked, so slot 0 has to hold a type 4 action, which withTransform() takes
    // care of.
    return *static_cast<clsGimmickAction_Transform*>(gimmick(kTransformOwner)->actions()[0].get());
  }
  // Runs frames until the move ends (at most limit); the number of frames it took, -1 if never.
  int framesToEnd(int limit) {
    // Counts from the moment of the call, so frames run earlier in the move are not included.
    for (int i = 1; i <= limit; ++i) {
      frame();
      if (!action().transformActive) return i;
    }
    return -1;
  }
};

TEST_F(GimmickActionsTransformTest, ATargetTravelsAlongItsCurveAndTheEffectsFollowAtTheEnd) {
  struct Case {
    int curve;
    float yAt30;
  };
  // The duration of 30 takes 60 frames, so frame 30 is half time. Of the 200 pixels, curve 0 has
  // then covered half, curve 1 a quarter and curve 2 about 0.707, or 141 pixels.
  const Case cases[] = {{0, 100.0f}, {1, 50.0f}, {2, 200.0f * std::sqrt(0.5f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.curve);
    map.release();
    resetSaveData();
    buildStageInMemory(
        {withTransform(gimmickRecord(kStage, kTransformOwner, 0, 7, 0), {{3, 200}, {9, 30}, {10, c.curve}})});
    ASSERT_TRUE(call());
    EXPECT_EQ(getFlag(500), 0);
    for (int i = 0; i < 30; ++i) frame();
    EXPECT_NEAR(gimmick(kTransformOwner)->getPosition().y, c.yAt30, 1e-3f);
    EXPECT_FLOAT_EQ(gimmick(kTransformOwner)->getPosition().x, 7.0f);
    for (int i = 0; i < 29; ++i) frame();
    // After 59 frames the move is still on and its effects are held back; frame 60 completes both
    // together.
    EXPECT_TRUE(action().transformActive);
    EXPECT_EQ(getFlag(500), 0);
    frame();
    EXPECT_FALSE(action().transformActive);
    EXPECT_EQ(getFlag(500), 1);
    EXPECT_FLOAT_EQ(gimmick(kTransformOwner)->getPosition().y, 200.0f);
    // The action still counts as running after its move has ended, so transformActive is the field
    // that tells whether the target is travelling.
    EXPECT_TRUE(action().running);
  }
}

TEST_F(GimmickActionsTransformTest, WithoutADurationTheSpeedsSayHowLongTheMoveTakes) {
  struct Case {
    const char* name;
    Args args;
    int frames;
  };
  // Distance over speed gives units of two frames: 100 / 4 = 25 units, or 50 frames. With two axes
  // the longer time counts: 90 / 2 = 45 units beats 25, so 90 frames.
  const Case cases[] = {
      {"100 pixels at 4 a unit", {{3, 100}, {19, 4}}, 50},
      {"the slower axis wins", {{2, 90}, {3, 100}, {18, 2}, {19, 4}}, 90},
      {"a duration of 0 counts as none", {{3, 100}, {9, 0}, {19, 4}}, 50},
      {"no speeds: one unit", {{3, 100}}, 2},
      {"speeds without a place end at once", {{18, 5}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    buildStageInMemory({withTransform(gimmickRecord(kStage, kTransformOwner, 0), c.args)});
    ASSERT_TRUE(call());
    EXPECT_EQ(framesToEnd(200), c.frames);
    // Leaves out the case that has only a speed, since it names no place to arrive at.
    if (c.args.size() > 1 || c.args[0].first == 3) {
      EXPECT_FLOAT_EQ(gimmick(kTransformOwner)->getPosition().y, 100.0f);
    }
  }
}

TEST_F(GimmickActionsTransformTest, ARunDuringAMoveIsRefusedAndTheNextStartsWhereTheTargetIs) {
  buildStageInMemory({withTransform(gimmickRecord(kStage, kTransformOwner, 0), {{2, 100}, {9, 5}})});
  ASSERT_TRUE(call());
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_FALSE(call());
  // The move ends 5 frames later, 10 in all, so the refused call neither restarted nor prolonged
  // it.
  EXPECT_EQ(framesToEnd(10), 5);
  EXPECT_FLOAT_EQ(gimmick(kTransformOwner)->getPosition().x, 100.0f);
  gimmick(kTransformOwner)->setPosition(clsVector3{40.0f, 0.0f, 0.0f, 1.0f}, false);
  ASSERT_TRUE(call());
  for (int i = 0; i < 5; ++i) frame();
  // The argument is a place and not a distance: halfway from 40 to 100 is 70, whereas a distance
  // of 100 would have given 90.
  EXPECT_FLOAT_EQ(gimmick(kTransformOwner)->getPosition().x, 70.0f);
}

TEST_F(GimmickActionsTransformTest, RunningIntoAStopGimmickEndsTheMoveWhereItWasTheFrameBefore) {
  struct Case {
    const char* name;
    bool animated;
    int stopId;
    bool stops;
  };
  // The gimmick at kStop lies in the path in each case. In the second, another one is named, so
  // the target passes through it.
  const Case cases[] = {
      {"a stop gimmick", true, kStop, true},
      {"another gimmick", true, kTransformOther, false},
      {"a target without an animation has no box to stop by", false, kStop, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    resetSaveData();
    const stcMapGimmick target =
        c.animated ? switchRecord(kTransformOwner, 0, 0) : transformBoxShape(kTransformOwner, -50, 0, 100, 20, 0);
    stcMapGimmick owner = withTransform(target, {{3, 300}, {9, 30}, {14, c.stopId}});
    buildStageInMemory({owner, transformBoxShape(kStop, -100, 200, 200, 20, 0),
                        transformBoxShape(kTransformOther, 500, 0, 20, 20, 0)});
    // This is the animated target's box, reaching 10 pixels above its position. Index 0 is right
    // because the list was emptied before the stage was built.
    if (c.animated) actors[0]->box = stcIntRect{50, 10, -50, -10};
    ASSERT_TRUE(call());
    float lastY = 0.0f;
    int ended = -1;
    for (int i = 1; i <= 60 && ended < 0; ++i) {
      // Taken before the frame, because the step that runs into the stop gimmick is undone and the
      // target remains where this value says.
      const float before = gimmick(kTransformOwner)->getPosition().y;
      frame();
      if (!action().transformActive) {
        ended = i;
        lastY = before;
      }
    }
    if (c.stops) {
      // The box reaches the stop gimmick about 190 pixels up.
      EXPECT_GT(ended, 30);
      EXPECT_LT(ended, 45);
      EXPECT_FLOAT_EQ(gimmick(kTransformOwner)->getPosition().y, lastY);
      EXPECT_EQ(getFlag(500), 1);
    } else {
      EXPECT_EQ(ended, 60);
      EXPECT_FLOAT_EQ(gimmick(kTransformOwner)->getPosition().y, 300.0f);
    }
  }
}

TEST_F(GimmickActionsTransformTest, APlatformCarriesTheCharactersAndDynamicGimmicksItsMaskNames) {
  struct Case {
    const char* name;
    int mask;  // ARG_NULL_VALUE: unset
    bool girlMoves;
    bool boxMoves;
  };
  // Bit 1 carries characters and 4 carries gimmicks; an unset mask carries both.
  const Case cases[] = {
      {"unset: both", ARG_NULL_VALUE, true, true},
      {"4: gimmicks only", 4, false, true},
      {"1: characters only", 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    girl.release();
    map.release();
    stcMapGimmick platform =
        withTransform(transformBoxShape(kTransformOwner, 0, 0, 300, 20, 0), {{2, 100}, {9, 10}, {13, c.mask}});
    buildStageInMemory({platform, transformBoxShape(kTransformOther, 30, 21, 20, 20, 1)});
    placeCharacter(girl, 200.0f, 41.0f);
    // Lets the girl and the box settle on the platform first, so that the distances measured below
    // come from the platform's move alone.
    for (int i = 0; i < 30; ++i) frame();
    const float girlX = girl.getPosition().x;
    const float boxX = gimmick(kTransformOther)->getPosition().x;
    ASSERT_TRUE(call());
    EXPECT_EQ(framesToEnd(30), 20);
    EXPECT_FLOAT_EQ(gimmick(kTransformOwner)->getPosition().x, 100.0f);
    // The tolerance of 3 pixels allows for passengers that are carried by physics and do not
    // follow the platform exactly.
    EXPECT_NEAR(girl.getPosition().x - girlX, c.girlMoves ? 100.0f : 0.0f, 3.0f);
    EXPECT_NEAR(gimmick(kTransformOther)->getPosition().x - boxX, c.boxMoves ? 100.0f : 0.0f, 3.0f);
  }
}

TEST_F(GimmickActionsTransformTest, TheLayerChangesOnTheFirstWholeFrameRelativeToTheBase) {
  struct Case {
    const char* name;
    Args args;
    int layer;
  };
  // With a base the argument is added to the base's layer: 2 + 1 = 3. Without one it is the layer
  // itself, and a layer that the map lacks leaves the target on 5.
  const Case cases[] = {
      {"base on layer 2, one up", {{1, kTransformOther}, {8, 1}, {9, 5}}, 3},
      {"no base", {{8, 4}, {9, 5}}, 4},
      {"a layer the map does not have", {{8, 12}, {9, 5}}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    stcMapGimmick owner = withTransform(gimmickRecord(kStage, kTransformOwner, 0), c.args);
    owner.layer = 5;
    stcMapGimmick base = gimmickRecord(kStage, kTransformOther, 0);
    base.layer = 2;
    buildStageInMemory({owner, base});
    ASSERT_TRUE(call());
    // The run alone does not change the layer; that happens in the first frame after it.
    EXPECT_EQ(gimmick(kTransformOwner)->getLayer(), 5);
    frame();
    EXPECT_EQ(gimmick(kTransformOwner)->getLayer(), c.layer);
  }
}

TEST_F(GimmickActionsTransformTest, AnAnimatedTargetTurnsAndScalesAndItsBodyIsRebuiltForTheNewSize) {
  stcMapGimmick owner = withTransform(switchRecord(kTransformOwner, 0, 0), {{5, 90}, {6, 2}, {9, 10}});
  owner.rotatable = 1;
  buildStageInMemory({owner});
  auto* anime = dynamic_cast<clsMapGimmick_Anime*>(gimmick(kTransformOwner));
  ASSERT_NE(anime, nullptr);
  ASSERT_FLOAT_EQ(anime->scale.x, 1.0f);
  ASSERT_TRUE(call());
  // Half of the 20 frames: the angle is at 45 of 90 degrees and the x scale halfway from 1 to 2,
  // while y, which has no argument, stays at 1.
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_NEAR(anime->getAngle(), std::numbers::pi_v<float> / 4.0f, 1e-4f);
  EXPECT_FLOAT_EQ(anime->scale.x, 1.5f);
  EXPECT_FLOAT_EQ(anime->scale.y, 1.0f);
  // The body was rebuilt for the new size: its 100-pixel box is now 150 wide.
  const b2Fixture* fixture = anime->getBody() != nullptr ? anime->getBody()->GetFixtureList() : nullptr;
  ASSERT_NE(fixture, nullptr);
  const auto* polygon = static_cast<const b2PolygonShape*>(fixture->GetShape());
  float widest = 0.0f;
  // Box2D keeps the vertices in the body's own frame, so the turn does not disturb the
  // measurement. The factor 100 turns its units into pixels, and the largest |x| is half the
  // width: 75 for a box 150 wide.
  for (int i = 0; i < polygon->m_count; ++i) widest = std::max(widest, std::fabs(polygon->m_vertices[i].x) * 100.0f);
  EXPECT_NEAR(widest, 75.0f, 1.5f);
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_FALSE(action().transformActive);
  EXPECT_NEAR(anime->getAngle(), std::numbers::pi_v<float> / 2.0f, 1e-4f);
  EXPECT_FLOAT_EQ(anime->scale.x, 2.0f);
}

TEST_F(GimmickActionsTransformTest, OnAStoppedChannelTheMoveWaits) {
  buildStageInMemory({withTransform(gimmickRecord(kStage, kTransformOwner, 0), {{3, 100}, {9, 5}})});
  ASSERT_TRUE(call());
  // Stops the time channel the target runs on. The frames go on, but the move makes no progress in
  // them.
  g_timeChannels[TIME_CHANNEL_B].factor = 0.0f;
  for (int i = 0; i < 20; ++i) frame();
  EXPECT_TRUE(action().transformActive);
  EXPECT_FLOAT_EQ(gimmick(kTransformOwner)->getPosition().y, 0.0f);
  g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
  // The whole duration of 5 units, 10 frames, is still to come, so the 20 stopped frames were not
  // counted.
  EXPECT_EQ(framesToEnd(20), 10);
}

TEST_F(GimmickActionsTransformTest, ARunWithoutItsTargetFails) {
  // The stage has no gimmick 99. The run has to fail before anything starts, and the common
  // effects must not follow in a later frame.
  buildStageInMemory({withTransform(gimmickRecord(kStage, kTransformOwner, 0), {{0, 99}, {3, 100}})});
  EXPECT_FALSE(call());
  EXPECT_FALSE(action().transformActive);
  frame();
  EXPECT_EQ(getFlag(500), 0);
}

}  // namespace
}  // namespace Tavrin
