/*
 * Builds small stages from records put together in each test, mostly advances them with frame(),
 * and compares the gimmicks' state, flags, colour, place and queued action runs with the expected
 * values. The path under test runs from a record's invoker slots, which name a trigger, to the
 * action slots that list that invoker's index, and on to the state and flags the action writes.
 * Tests that only need to know how often a trigger fired give its action a very long delay and
 * count the waiting runs. Records and save flags have to be set before the stage is built, because
 * building already reads them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <vector>

#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kStage;
using gimmicktest::switchRecord;
using tools::actionSlot;
using tools::gimmickRecord;
using tools::invokerSlot;

std::vector<int> localIds(const clsMap& map) {
  std::vector<int> out;
  // A record id is the stage number times 10000 plus the local id, so 1030430 gives 430. The order
  // is that of the map's own list.
  for (const clsMapGimmick* g : map.gimmicks()) out.push_back(g->record_->id % 10000);
  return out;
}

class GimmickTest : public gimmicktest::GimmickFixture {};

TEST_F(GimmickTest, AStageFileBuildsGimmicksOfLocalIdTenOnWhosePlacementFits) {
  std::vector<stcMapGimmick> records;
  records.push_back(gimmickRecord(kStage, 0, 0));
  records.push_back(gimmickRecord(kStage, 9, 0));
  stcMapGimmick placed = gimmickRecord(kStage, 10, 0);
  placed.posX = 100;
  placed.posY = -50;
  placed.depthOffset = 20;
  records.push_back(placed);
  records.push_back(gimmickRecord(kStage, 11, 0));
  // The stage is built with 4 below, so key 3 drops this record while key 4 on the next one keeps
  // it. Record 10 leaves its key as the helper made it and stays too.
  records.back().placementKey = 3;
  records.push_back(gimmickRecord(kStage, 12, 1));
  records.back().placementKey = 4;
  records.push_back(gimmickRecord(kStage, 13, 9));  // no such kind
  records.push_back(gimmickRecord(kStage + 1, 14, 0));
  records.push_back(gimmickRecord(kStage, 15, 5));  // a kind built as the base gimmick for now
  buildStage(records, 4);

  EXPECT_EQ(localIds(map), (std::vector<int>{10, 12, 15}));
  const clsGimmick* g = gimmick(10);
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->getKind(), OBJECT_KIND_GIMMICK);
  // Both axes change sign on the way from the record to the world: posX 100 becomes -100 and posY
  // -50 becomes 50.
  EXPECT_FLOAT_EQ(g->getPosition().x, -100.0f);
  EXPECT_FLOAT_EQ(g->getPosition().y, 50.0f);
  EXPECT_FLOAT_EQ(g->getPosition().z, 300.0f - 20.0f);  // layer 3 lies at depth 300
  EXPECT_TRUE(g->isEnable());
  EXPECT_EQ(g->getColor(), 2);
  EXPECT_EQ(g->getViewColor(), 2);
  EXPECT_NE(dynamic_cast<clsMapGimmick_Anime*>(gimmick(12)), nullptr);
}

TEST_F(GimmickTest, AppearanceConditionsDecideWhetherTheGimmickStartsEnabled) {
  struct Case {
    const char* name;
    int requiredFlag;
    int forbiddenFlag;
    std::vector<int> setFlags;
    bool enabled;
  };
  // Flag 151 is never set here, yet naming it as forbidden keeps the gimmick disabled until flag
  // 445 is set, so it does not act like a plain forbidden flag. Entries of 0 or below ask for
  // nothing.
  const Case cases[] = {
      {"required flag clear", 500, ARG_NULL_VALUE, {}, false},
      {"required flag set", 500, ARG_NULL_VALUE, {500}, true},
      {"forbidden 151 while 445 is clear", ARG_NULL_VALUE, 151, {}, false},
      {"forbidden 151 once 445 is set", ARG_NULL_VALUE, 151, {445}, true},
      {"entries not above 0 are skipped", 0, -3, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Flags outlive a stage, so each case clears those of the one before. They must be set before
    // building, since the result is read without running a frame.
    resetSaveData();
    for (const int f : c.setFlags) setFlag(f, 1);
    stcMapGimmick r = gimmickRecord(kStage, 10, 0);
    r.argType = 3;
    r.args[0] = c.requiredFlag;
    r.args[10] = c.forbiddenFlag;
    map.release();
    buildStageInMemory({r});
    ASSERT_NE(gimmick(10), nullptr);
    EXPECT_EQ(gimmick(10)->isEnable(), c.enabled);
    EXPECT_EQ(gimmick(10)->record()->startEnabled, 1);  // the record itself is untouched
  }
}

TEST_F(GimmickTest, TheGirlSteppingOnASwitchSetsItsStateAndFlagAndTheDoorOpens) {
  // The switch: a Touch_Start for the girl only, whose action sets state 1 and flag 500.
  stcMapGimmick button = switchRecord(10, 0, 0);
  button.invokers[0] = invokerSlot(INVOKER_TOUCH_START);
  button.invokers[0].args[0] = OBJECT_KIND_CHARACTER;
  // This argument keeps the giant from pressing the switch; the test with the giant sets it
  // without the kind in args[0].
  button.invokers[0].args[11] = 0;
  button.actions[0] = actionSlot(0, {0});
  button.actions[0].state = 1;
  tools::addFlag(button.actions[0].setFlags, 500);
  // The door watches the switch's state and opens (state 1) when it becomes 1.
  stcMapGimmick door = gimmickRecord(kStage, 11, 0, 300, 0);
  door.invokers[0] = invokerSlot(INVOKER_CHANGE_STATE);
  // The door's trigger names the switch by local id in args[0] and the awaited state in args[1].
  door.invokers[0].args[0] = 10;
  door.invokers[0].args[1] = 1;
  door.actions[0] = actionSlot(48, {0});
  door.actions[0].stateAfterRun = 1;
  buildStage({button, door});
  // The giant waits well to the side, so only the girl can land on the switch at the origin.
  placeCharacter(giant, 600.0f, 200.0f);
  placeCharacter(girl, 0.0f, 60.0f);

  clsGimmick* sw = gimmick(10);
  ASSERT_NE(sw, nullptr);
  ASSERT_NE(sw->getBody(), nullptr);
  int frames = 0;
  // Ends on the very frame the state changes, or after 120 frames if the girl never lands. The
  // flag is checked before every frame, so it cannot have come earlier than the state.
  while (sw->gimmickState == 0 && frames < 120) {
    EXPECT_EQ(getFlag(500), 0);
    frame();
    ++frames;
  }
  EXPECT_EQ(sw->gimmickState, 1) << "the girl never landed on the switch";
  EXPECT_EQ(getFlag(500), 1);
  // The door must still be shut on the frame the switch changes; the next frame alone opens it.
  EXPECT_EQ(gimmick(11)->gimmickState, 0);
  frame();  // the door sees the state at its next update
  EXPECT_EQ(gimmick(11)->gimmickState, 1);
}

// Plain actions (the base class) leave the update's walk while nothing is queued for them, yet
// every queued run still counts down one frame per update and runs on the frame it is due, also
// when another plain action of the gimmick has already run.
TEST_F(GimmickTest, QueuedRunsOfPlainActionsRunWhenTheirDelayEnds) {
  struct Case {
    int localId;
    int delay;  // two frames per unit
  };
  // At two frames per unit the first action is due on frames 2, 6 and 10. The second waits twice
  // as long and is due on frames 4, 12 and 20, all within the 24 frames run below.
  const Case cases[] = {{20, 1}, {21, 3}, {22, 5}};
  std::vector<stcMapGimmick> records;
  for (const Case& c : cases) {
    stcMapGimmick r = switchRecord(c.localId, 200 * (c.localId - 20), 0);
    // This trigger fires while the gimmick is set up, so both runs are already queued when the
    // first frame starts the count.
    r.invokers[0] = invokerSlot(INVOKER_NONE);
    r.actions[0] = actionSlot(0, {0});
    r.actions[0].delay = c.delay;
    r.actions[0].state = 5;
    r.actions[1] = actionSlot(0, {0});
    r.actions[1].delay = 2 * c.delay;
    // Each gimmick gets a flag of its own, 620 to 622, so that one gimmick's late run cannot be
    // taken for another's.
    r.actions[1].setFlags[0] = 600 + c.localId;
    records.push_back(r);
  }
  buildStageInMemory(records);
  std::map<int, int> stateFrame;
  std::map<int, int> flagFrame;
  for (int f = 1; f <= 24; ++f) {
    frame();
    for (const Case& c : cases) {
      clsGimmick* g = gimmick(c.localId);
      ASSERT_NE(g, nullptr);
      // Only the first frame that shows the change is kept. If a run never comes, the map yields 0
      // below, which matches no expected frame.
      if (g->gimmickState == 5 && stateFrame.count(c.localId) == 0) stateFrame[c.localId] = f;
      if (getFlag(600 + c.localId) != 0 && flagFrame.count(c.localId) == 0) flagFrame[c.localId] = f;
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.localId);
    EXPECT_EQ(stateFrame[c.localId], 2 * c.delay);
    EXPECT_EQ(flagFrame[c.localId], 4 * c.delay);
    EXPECT_EQ(gimmick(c.localId)->actions()[0]->queuedCount(), 0u);
    EXPECT_EQ(gimmick(c.localId)->actions()[1]->queuedCount(), 0u);
  }
}

TEST_F(GimmickTest, TheGiantOnTheSwitchDoesNotPressIt) {
  stcMapGimmick button = switchRecord(10, 0, 0);
  button.invokers[0] = invokerSlot(INVOKER_TOUCH_START);
  button.invokers[0].args[11] = 0;
  button.actions[0] = actionSlot(0, {0});
  button.actions[0].state = 1;
  buildStageInMemory({button});
  placeCharacter(giant, 0.0f, 60.0f);
  for (int i = 0; i < 60; ++i) frame();
  // Without this check the test would also pass if the giant had missed the switch altogether.
  EXPECT_TRUE(giant.isTouchingObject(gimmick(10)));
  EXPECT_EQ(gimmick(10)->gimmickState, 0);
}

// Counts firings: every firing queues one request of an action that waits far longer than a test.
stcGimmickActionData countingAction(std::initializer_list<int> triggers) {
  stcGimmickActionData a = actionSlot(0, triggers);
  // At two frames per unit this is 200000 frames, so no request runs out during a test and
  // queuedCount() equals the number of firings.
  a.delay = 100000;
  return a;
}

TEST_F(GimmickTest, TouchesBeginOnceContinueEachStepAndEnd) {
  stcMapGimmick floor = switchRecord(10, 0, 0);
  floor.invokers[0] = invokerSlot(INVOKER_TOUCH_START);
  floor.invokers[1] = invokerSlot(INVOKER_TOUCHING);
  floor.invokers[2] = invokerSlot(INVOKER_TOUCH_END);
  // Action n lists invoker n alone, so the three queues count the start, the steps and the end
  // separately.
  floor.actions[0] = countingAction({0});
  floor.actions[1] = countingAction({1});
  floor.actions[2] = countingAction({2});
  buildStageInMemory({floor});
  clsGimmick* g = gimmick(10);
  // An object touching with two fixtures.
  maptest::clsTestCharacter box{CHARA_TYPE_GIRL};
  placeCharacter(box, 0.0f, 60.0f);
  // The second fixture overlaps the floor beside the first. Touching is counted per object, so
  // there must still be one start and one entry in touching().
  objecttest::addBox(box.getBody(), 10.0f, 10.0f, 12.0f, -15.0f);
  int touchingSteps = 0;
  for (int i = 0; i < 90; ++i) {
    frame();
    // The step trigger has to fire once on each frame that ends with a touch, the first included,
    // so its queue must match this count exactly.
    if (!g->touching().empty()) ++touchingSteps;
  }
  // Guards against a box that never landed, for which the counts would match at 0.
  ASSERT_GT(touchingSteps, 10);
  EXPECT_EQ(g->actions()[0]->queuedCount(), 1u);
  EXPECT_EQ(g->actions()[1]->queuedCount(), static_cast<std::size_t>(touchingSteps));
  EXPECT_EQ(g->actions()[2]->queuedCount(), 0u);
  EXPECT_EQ(g->touching().size(), 1u);
  // Gone from the world: it no longer touches and is reported once.
  box.setEnable(false);
  box.destroyBody();
  // Two frames, so that an end reported again on the following frame would show as a second
  // request.
  frame();
  frame();
  EXPECT_EQ(g->actions()[2]->queuedCount(), 1u);
  EXPECT_TRUE(g->touching().empty());
  box.release();
}

TEST_F(GimmickTest, ACharactersSensorFixtureTouchesNothing) {
  stcMapGimmick floor = switchRecord(10, 0, 0);
  floor.invokers[0] = invokerSlot(INVOKER_TOUCH_START);
  floor.actions[0] = countingAction({0});
  buildStageInMemory({floor});
  girl.init(&map, CHARA_TYPE_GIRL);
  girl.setLayer(3, false);
  // Gravity does not move a kinematic body, so the sensor box stays over the switch at the origin
  // through all the frames.
  b2Body* body = objecttest::makeBody(*map.getLayerWorld(3), b2_kinematicBody, 0.0f, 0.0f);
  objecttest::addBox(body, 60.0f, 60.0f, 0.0f, 0.0f, nullptr, true);
  girl.setBody(body, false);
  for (int i = 0; i < 5; ++i) frame();
  EXPECT_TRUE(gimmick(10)->touching().empty());
  EXPECT_EQ(gimmick(10)->actions()[0]->queuedCount(), 0u);
}

TEST_F(GimmickTest, AFollowerTakesItsParentsAngleWithItsOffsetAndLeavesTheParentAlone) {
  stcMapGimmick parent = gimmickRecord(kStage, 10, 0, 100, 0);
  stcMapGimmick child = gimmickRecord(kStage, 11, 0);
  child.attachType = 1;
  child.parentId = 10;
  child.parentAnchorX = 30;
  child.anchorX = 10;
  // In degrees, and added to the parent's angle: 0.5 radians plus 30 degrees makes about 1.024.
  child.upperAngle = 30;
  stcMapGimmick orphan = gimmickRecord(kStage, 12, 0);
  orphan.attachType = 1;
  orphan.parentId = 13;  // left out by its placement key
  stcMapGimmick excluded = gimmickRecord(kStage, 13, 0);
  excluded.placementKey = 7;
  buildStageInMemory({parent, child, orphan, excluded});
  clsGimmick* p = gimmick(10);
  clsGimmick* c = gimmick(11);
  p->setAngle(0.5f, false, true);
  // The follower takes its new place during its own update, not inside the parent's setAngle.
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_FLOAT_EQ(p->getAngle(), 0.5f);
  EXPECT_NEAR(c->getAngle(), 0.5f + 30.0f * std::numbers::pi_v<float> / 180.0f, 1e-5f);
  // Anchor offset (30 - 10, 0) in the parent's turned space.
  EXPECT_NEAR(c->getPosition().x, 100.0f + 20.0f * std::cos(0.5f), 1e-3f);
  EXPECT_NEAR(c->getPosition().y, 20.0f * std::sin(0.5f), 1e-3f);
  EXPECT_EQ(gimmick(12)->parent(), nullptr);
  std::vector<clsMapGimmick*> linked;
  c->collectLinkedGimmicks(linked);
  // The list starts with the gimmick that was asked and reaches the other from either end of the
  // link.
  EXPECT_EQ(linked, (std::vector<clsMapGimmick*>{c, p}));
  linked.clear();
  p->collectLinkedGimmicks(linked);
  EXPECT_EQ(linked, (std::vector<clsMapGimmick*>{p, c}));
  // A removed parent lets the follower go.
  p->setRemoved(true);
  frame();
  EXPECT_EQ(c->parent(), nullptr);
}

TEST_F(GimmickTest, ColourReachesTheLinkGroupOnlyWhenPassedOn) {
  std::vector<stcMapGimmick> records;
  for (int i = 0; i < 3; ++i) {
    records.push_back(gimmickRecord(kStage, 10 + i, 0));
    records.back().color = 1;
    // Gimmicks 10 and 11 share group 5, while 12 stands alone in group 6 and must keep its colour
    // throughout.
    records.back().linkGroup = i < 2 ? 5 : 6;
  }
  buildStageInMemory(records);
  // The second argument decides whether the group follows: with 0 the change stays here, with 1
  // below it is passed on.
  gimmick(10)->setColor(2, 0, true);
  EXPECT_EQ(gimmick(10)->getColor(), 2);
  EXPECT_EQ(gimmick(11)->getColor(), 1);
  gimmick(11)->setColor(2, 1, true);
  EXPECT_EQ(gimmick(10)->getViewColor(), 2);
  EXPECT_EQ(gimmick(11)->getViewColor(), 2);
  EXPECT_EQ(gimmick(12)->getColor(), 1);
  gimmick(10)->setViewColor(4, 1);
  EXPECT_EQ(gimmick(11)->getViewColor(), 4);
  // A view colour passed through the group leaves the real colour as it was.
  EXPECT_EQ(gimmick(11)->getColor(), 2);
}

TEST_F(GimmickTest, WaterAboveTwentyGivesColourAndBelowZeroTakesItAway) {
  buildStageInMemory({gimmickRecord(kStage, 10, 0)});
  clsGimmick* g = gimmick(10);
  struct Case {
    int colour;
    int count;
    int add;
    int colourAfter;
    int countAfter;
  };
  // Colour comes only on crossing 20: from 20 to 21 gives it, while from 21 to 25 leaves colour 1
  // alone. The count is held within 0 to 100, so 0 + 150 ends at 100, and 5 - 6 ends at 0 and
  // takes colour 2 back to 1. The INT_MIN and INT_MAX cases need a sum that does not overflow int.
  for (const Case c : {Case{1, 20, 1, 2, 21}, Case{1, 21, 4, 1, 25}, Case{1, 0, 150, 2, 100}, Case{2, 5, -6, 1, 0},
                       Case{1, 5, -6, 1, 0}, Case{1, 20, INT_MIN, 1, 0}, Case{1, 20, INT_MAX, 2, 100}}) {
    SCOPED_TRACE(testing::Message() << c.colour << " " << c.count << " + " << c.add);
    g->setColor(c.colour, 0, true);
    g->setWaterCount(c.count);
    // Set again after the count, so that each case starts from its own colour whatever setting the
    // count did to it.
    g->setColor(c.colour, 0, true);
    g->addWaterCount(c.add);
    EXPECT_EQ(g->getColor(), c.colourAfter);
    EXPECT_EQ(g->getWaterCount(), c.countAfter);
  }
}

TEST_F(GimmickTest, DepthHelpersScaleAndShiftLayersOtherThanThePhysicsLayer) {
  stcMapGimmick far = gimmickRecord(kStage, 10, 0);
  far.layer = 5;
  buildStageInMemory({far, gimmickRecord(kStage, 11, 0)});
  const clsVector3 one{1.0f, 1.0f, 1.0f, 1.0f};
  EXPECT_FLOAT_EQ(gimmick(10)->getLayerScale(one).x, 1.1f);
  EXPECT_FLOAT_EQ(gimmick(11)->getLayerScale(one).x, 1.0f);

  struct Case {
    const char* name;
    stcIntRect bounds;
    clsVector3 camera;
    float dx;
    float dy;
  };
  const clsVector3 at{10.0f, 20.0f, 0.0f, 1.0f};
  // The shift is a tenth of the camera's distance from the middle of the bounds, matching layer
  // 5's scale of 1.1: at x 0 in a width of 1000 it is (0 - 500) / 10 = -50. A camera past the edge
  // counts as being on it. Bounds without extent give no shift, and reversed bounds are measured
  // from their first edge, so x 1000 there gives -50 again.
  const Case cases[] = {
      {"camera at the low edge", {0, 0, 1000, 500}, {0.0f, 0.0f, 0.0f, 1.0f}, -50.0f, -25.0f},
      {"camera in the middle", {0, 0, 1000, 500}, {500.0f, 250.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
      {"camera beyond the high edge", {0, 0, 1000, 500}, {3000.0f, 900.0f, 0.0f, 1.0f}, 50.0f, 25.0f},
      {"bounds without extent", {200, 100, 200, 100}, {0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0.0f},
      {"bounds pointing the other way", {1000, 500, 0, 0}, {1000.0f, 500.0f, 0.0f, 1.0f}, -50.0f, -25.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const clsVector3 p = gimmickLayerOffset(at, 5, c.bounds, c.camera);
    EXPECT_FLOAT_EQ(p.x, at.x + c.dx);
    EXPECT_FLOAT_EQ(p.y, at.y + c.dy);
    // Layer 3 is the physics layer, where what is drawn has to stay on its body, so no camera may
    // shift it.
    const clsVector3 same = gimmickLayerOffset(at, 3, c.bounds, c.camera);
    EXPECT_FLOAT_EQ(same.x, at.x);
  }
}

TEST_F(GimmickTest, SubstitutesAreDisabledAndComeBack) {
  buildStageInMemory({gimmickRecord(kStage, 10, 0), gimmickRecord(kStage, 11, 0)});
  clsGimmick* a = gimmick(10);
  clsGimmick* b = gimmick(11);
  a->setSubstitute(1, b);
  EXPECT_FALSE(b->isEnable());
  EXPECT_TRUE(b->isDisabled());
  // Passing null under the same number releases the gimmick stored there and enables it again.
  a->setSubstitute(1, nullptr);
  EXPECT_TRUE(b->isEnable());
  EXPECT_FALSE(b->isDisabled());
  a->setSubstitute(2, a);  // nothing stored under 2
  EXPECT_TRUE(a->isEnable());
}

TEST_F(GimmickTest, AMissingActionSlotIsReportedAndARebuiltActionReplacesTheOldEverywhere) {
  stcMapGimmick r = gimmickRecord(kStage, 10, 0);
  r.invokers[0] = invokerSlot(INVOKER_CALL_GIMMICK);
  r.actions[2] = countingAction({0});
  buildStageInMemory({r});
  clsGimmick* g = gimmick(10);
  // Has to exist before the lookup, because the failed assertion is reported as debug text during
  // the call.
  testsupport::DebugCapture capture;
  EXPECT_EQ(g->getActionBySlot(0), nullptr);
  EXPECT_EQ(capture.text(), "Assertion failed: 0, file MapGimmick, line 140\n");
  clsGimmickAction* old = g->getActionBySlot(2);
  ASSERT_NE(old, nullptr);
  EXPECT_TRUE(g->onGimmickCall(nullptr));
  EXPECT_EQ(old->queuedCount(), 1u);
  g->rebuildAction(2);
  clsGimmickAction* fresh = g->getActionBySlot(2);
  // After the rebuild the old pointer is only compared and must not be read through.
  ASSERT_NE(fresh, old);
  EXPECT_EQ(fresh->queuedCount(), 0u);
  // The invoker keeps its own list of actions. The new one must take the old one's place there
  // rather than be added, or a call would still reach the replaced action.
  EXPECT_EQ(g->invokers()[0]->actions, (std::vector<clsGimmickAction*>{fresh}));
  EXPECT_TRUE(g->onGimmickCall(nullptr));
  EXPECT_EQ(fresh->queuedCount(), 1u);
}

TEST_F(GimmickTest, ARespawnedGimmickStartsAfreshFromItsRecord) {
  stcMapGimmick r = gimmicktest::switchRecord(10, 0, 0);
  r.invokers[0] = invokerSlot(INVOKER_NONE);
  r.actions[0] = actionSlot(0, {0});
  r.actions[0].state = 4;
  buildStageInMemory({r});
  clsGimmick* g = gimmick(10);
  EXPECT_EQ(g->gimmickState, 4);  // the set-up trigger ran
  // State 9 and colour 1 differ from what the record gives, so finding 4 and 2 again later proves
  // a fresh start.
  g->gimmickState = 9;
  g->setColor(1, 0, true);
  clsMapGimmick* rebuilt = nullptr;
  // The request takes the full record id and only notes the wish. The rebuild and the callback
  // come with runRespawns(), after which g must no longer be used.
  ASSERT_TRUE(map.requestRespawn(kStage * 10000 + 10, [&rebuilt](clsMapGimmick& made) { rebuilt = &made; }));
  map.runRespawns();
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(gimmick(10), rebuilt);
  EXPECT_EQ(gimmick(10)->gimmickState, 4);
  EXPECT_EQ(gimmick(10)->getColor(), 2);
  EXPECT_FALSE(gimmick(10)->isRemoved());
  EXPECT_NE(gimmick(10)->getBody(), nullptr);
  // The rebuilt gimmick replaces the old one in the map's list instead of joining it.
  EXPECT_EQ(map.gimmicks().size(), 1u);
}

TEST_F(GimmickTest, SwitchingCharactersInStage103AfterItsEventPlaysTheMarkedGimmicksSequence) {
  // A copy, because adding to the vector may move its elements and leave a reference to the first
  // one dangling.
  stcMapData stage = g_dbTables.mapData[0];
  stage.id = 103;
  g_dbTables.mapData.push_back(stage);
  stcMapGimmick marked = gimmicktest::switchRecord(430, 0, 0);
  // switchRecord made the record for kStage, so the id and the stage number both have to be
  // changed, and they must agree: 103 * 10000 + 430.
  marked.id = 1030430;
  marked.stageId = 103;
  *g_dbTables.mapGimmicks[0] = {marked};
  ASSERT_TRUE(map.setupStage(103, &girl, &giant, nullptr, 0, false));
  map.init();
  ASSERT_EQ(actors.size(), 1u);
  girl.controllable_ = true;
  girl.state_ = giant.state_ = 6;
  // Stays set through both switches, so flag 100 is the only difference between the one that plays
  // nothing and the one that plays 1011.
  setFlag(1000, 1);
  map.requestCharacterSwitch();
  updateTimeChannels();
  map.update();
  EXPECT_EQ(actors[0]->currentMotion, 4);  // the event has not been seen
  setFlag(100, 1);
  map.requestCharacterSwitch();
  updateTimeChannels();
  map.update();
  EXPECT_EQ(actors[0]->currentMotion, 1011);
  // Playing the sequence uses the flag up, so a later switch does not find it still set.
  EXPECT_EQ(getFlag(100), 0);
}

}  // namespace
}  // namespace Tavrin
