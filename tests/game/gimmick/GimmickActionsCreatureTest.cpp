// Small creatures and living props: the enemy's patrol between two mirrored places, its flinch and
// its end with its child, the bird's carry to its beak, the growing plant that drops the girl and
// shows its leaves, the corpse that answers once; missing partners and children are reported.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/character/Action.h"
#include "game/framework/SaveData.h"
#include "game/gimmick/GimmickActionsCreature.h"
#include "game/world/MapCamera.h"
#include "tests/game/gimmick/CreatureTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using creaturetest::CreatureFixture;
using creaturetest::kStage;

constexpr int kCreature = 20;
constexpr int kChild = 21;
constexpr int kPartner = 22;
constexpr int kThing = 23;
constexpr int kEffectFlag = 500;

class CreatureTest : public CreatureFixture {
 protected:
  // The enemy walking on the floor (dynamic) with args, and its child.
  void buildZako(std::vector<std::pair<int, int>> args, bool withChild = true) {
    stcMapGimmick zako = creature(kCreature, 19, std::move(args), 0, 0, 100, INVOKER_CALL_GIMMICK);
    zako.bodyType = 1;
    tools::addFlag(zako.actions[0].setFlags, kEffectFlag);
    std::vector<stcMapGimmick> records{zako};
    if (withChild) {
      stcMapGimmick child = prop(kChild, 0, 400, 110);
      child.parentId = kStage * 10000 + kCreature;
      records.push_back(child);
    }
    build(records);
    actorOf(kCreature).lengths = {{200, 10}, {1000, 10}};
  }
  clsGimmickAction_ZakoAction& zako() { return actionOf<clsGimmickAction_ZakoAction>(kCreature); }
  int motionOf(int localId) const { return actorOf(localId).currentMotion; }
};

TEST_F(CreatureTest, TheEnemyWalksToTheOffsetTurnsAndWalksToItsMirrorEndlessly) {
  buildZako({{1, 200}, {6, 300}});
  ASSERT_TRUE(run(kCreature, 9, gimmick(kCreature)));
  // A second change of state while a place waits adds nothing.
  ASSERT_TRUE(run(kCreature, 9, gimmick(kCreature)));
  ASSERT_EQ(zako().waypoints.size(), 1u);
  EXPECT_FLOAT_EQ(zako().waypoints.front().targetX, 200.0f);
  struct Turn {
    float x;
    int motion;
    int childMotion;
  };
  std::vector<Turn> turns;
  int motion = motionOf(kCreature);
  for (int i = 0; i < 600 && turns.size() < 3; ++i) {
    updateTimeChannels();
    map.update();
    if (motionOf(kCreature) != motion) {
      motion = motionOf(kCreature);
      turns.push_back({gimmick(kCreature)->getPosition().x, motion, motionOf(kChild)});
      EXPECT_EQ(getFlag(kEffectFlag), 1) << "each arrival applies the common effects";
      setFlag(kEffectFlag, 0);
    }
    map.stepPhysics();
  }
  ASSERT_EQ(turns.size(), 3u);
  EXPECT_FLOAT_EQ(turns[0].x, 200.0f);
  EXPECT_EQ(turns[0].motion, -100);
  EXPECT_EQ(turns[0].childMotion, -110);
  EXPECT_FLOAT_EQ(turns[1].x, -200.0f);
  EXPECT_EQ(turns[1].motion, 100);
  EXPECT_EQ(turns[1].childMotion, 110);
  EXPECT_FLOAT_EQ(turns[2].x, 200.0f);
}

TEST_F(CreatureTest, TheEnemysPlacesAreOffsetFromTheObjectArgsFourNames) {
  stcMapGimmick enemy = creature(kCreature, 19, {{1, 150}, {4, kThing}}, 0, 0, 100, INVOKER_CALL_GIMMICK);
  stcMapGimmick child = prop(kChild, 0, 400, 110);
  child.parentId = kStage * 10000 + kCreature;
  build({enemy, child, prop(kThing, 1000, 400)});
  ASSERT_TRUE(run(kCreature, 9, gimmick(kCreature)));
  EXPECT_FLOAT_EQ(zako().waypoints.front().targetX, 1150.0f);
  zako().waypoints.clear();
  zako().addWaypoint(true);
  EXPECT_FLOAT_EQ(zako().waypoints.front().targetX, 850.0f);
}

TEST_F(CreatureTest, AShadowMakesTheEnemyFlinchInPlaceUntilItsSequenceEnds) {
  buildZako({{1, 200}, {6, 300}});
  ASSERT_TRUE(run(kCreature, 9, gimmick(kCreature)));
  frames(5);
  EXPECT_FALSE(run(kCreature, 5, gimmick(kCreature))) << "a shadow run counts as failed";
  EXPECT_EQ(motionOf(kCreature), 200);
  EXPECT_EQ(motionOf(kChild), 210);
  const float x = gimmick(kCreature)->getPosition().x;
  std::vector<int> motions;
  for (int i = 0; i < 14; ++i) {
    frame();
    motions.push_back(motionOf(kCreature));
  }
  EXPECT_EQ(motions.front(), 200);
  EXPECT_EQ(motions.back(), 100);
  EXPECT_EQ(motionOf(kChild), 110);
  // It stood while it flinched and walks on afterwards.
  EXPECT_GT(gimmick(kCreature)->getPosition().x, x);
}

TEST_F(CreatureTest, AnEventEndsTheEnemyWithItsChildOnceItsLastSequenceHasPlayed) {
  buildZako({{1, 200}});
  EXPECT_TRUE(run(kCreature, kEventActionTrigger, gimmick(kChild)));
  EXPECT_EQ(motionOf(kCreature), 1000);
  EXPECT_EQ(motionOf(kChild), 1010);
  EXPECT_TRUE(zako().finished);
  EXPECT_EQ(getFlag(kEffectFlag), 0) << "not before its last sequence has ended";
  for (int i = 0; i < 12; ++i) frame();
  EXPECT_FALSE(gimmick(kCreature)->isEnable());
  EXPECT_FALSE(gimmick(kChild)->isEnable());
  EXPECT_EQ(getFlag(kEffectFlag), 1);
  EXPECT_FALSE(run(kCreature, 9, gimmick(kCreature))) << "an ended enemy does not run again";
}

TEST_F(CreatureTest, TheEnemyAnswersEventsOfEveryMaterialButNine) {
  buildZako({});
  struct Case {
    int material;
    bool accepted;
  };
  for (const Case& c : {Case{0, true}, Case{9, false}, Case{11, true}}) {
    SCOPED_TRACE(c.material);
    stcMapGimmick record = prop(kThing, 0, 0);
    record.material = c.material;
    maptest::clsTestGimmick other;
    other.record_ = &record;
    EXPECT_EQ(zako().acceptsEvent(&other), c.accepted);
  }
  EXPECT_FALSE(zako().acceptsEvent(&girl)) << "an object without a record has no material";
}

TEST_F(CreatureTest, AnEnemyWithoutItsChildIsReportedAndDoesNothing) {
  buildZako({{1, 200}}, false);
  testsupport::DebugCapture capture;
  EXPECT_FALSE(run(kCreature, 9, gimmick(kCreature)));
  EXPECT_EQ(capture.text(), "Assertion failed: child != nullptr, file MapGimmick, line 190\n");
  const float x = gimmick(kCreature)->getPosition().x;
  frames(10);
  EXPECT_FLOAT_EQ(gimmick(kCreature)->getPosition().x, x);
}

// ---- the bird ----

class BirdTest : public CreatureFixture {
 protected:
  // The bird floats at (0, 300), mirrored when asked; the thing it carries stands at (-200, 0).
  void buildBird(bool mirrored) {
    stcMapGimmick bird = creature(kCreature, 30, {{0, kStage * 10000 + kPartner}}, 0, 300, 100, INVOKER_CALL_GIMMICK);
    if (mirrored) bird.scaleX = -100;
    build({bird, prop(kPartner, 300, 300, 110), prop(kThing, -200, 0)});
    actorOf(kCreature).lengths = {{200, 20}};
  }
  clsGimmickAction_Bird& bird() { return actionOf<clsGimmickAction_Bird>(kCreature); }
  // The bird's part of a frame: its update and the animation step, without the physics.
  void birdFrame() {
    updateTimeChannels();
    map.update();
  }
  bool birdIsCameraTarget() const {
    for (const stcCameraTarget& t : camera.targets(0)) {
      if (t.object == gimmick(kCreature)) return t.offset.y == 100.0f;
    }
    return false;
  }
};

TEST_F(BirdTest, TheBirdLiftsItsCatchToItsBeakOnTheSideItFaces) {
  struct Case {
    const char* name;
    bool mirrored;
    float beakX;
  };
  for (const Case& c : {Case{"facing as drawn", false, 96.0f}, Case{"mirrored", true, -96.0f}}) {
    SCOPED_TRACE(c.name);
    clearStage();
    buildBird(c.mirrored);
    clsObject* thing = gimmick(kThing);
    ASSERT_TRUE(run(kCreature, INVOKER_CALL_GIMMICK, thing));
    EXPECT_EQ(actorOf(kCreature).currentMotion, 200);
    EXPECT_EQ(actorOf(kPartner).currentMotion, 210);
    EXPECT_FLOAT_EQ(bird().endPosition.x, c.beakX);
    EXPECT_FLOAT_EQ(bird().endPosition.y, 360.0f);
    std::vector<float> xs;
    for (int f = 0; f <= 14; ++f) {
      birdFrame();
      xs.push_back(thing->getPosition().x);
      if (f == 1) {
        EXPECT_EQ(thing->getCategoryBits(), 0u);
        EXPECT_EQ(thing->getMaskBits(), 0u);
        EXPECT_TRUE(birdIsCameraTarget());
      }
    }
    EXPECT_FLOAT_EQ(xs[0], -200.0f);
    EXPECT_FLOAT_EQ(xs[4], -200.0f + (c.beakX + 200.0f) * 0.5f);
    EXPECT_FLOAT_EQ(xs[8], c.beakX);
    EXPECT_FLOAT_EQ(xs[14], c.beakX);
    EXPECT_FLOAT_EQ(thing->getPosition().y, 360.0f);
    birdFrame();
    EXPECT_FALSE(thing->isEnable()) << "gone at frame 15";
    EXPECT_EQ(bird().carried, nullptr);
    for (int i = 0; i < 10; ++i) birdFrame();
    EXPECT_EQ(bird().carryState, 0);
    EXPECT_EQ(actorOf(kCreature).currentMotion, 100);
    EXPECT_EQ(actorOf(kPartner).currentMotion, 110);
    EXPECT_FALSE(birdIsCameraTarget());
  }
}

TEST_F(BirdTest, ABirdRunWithoutItsCatchOrItsPartnerIsReported) {
  buildBird(false);
  testsupport::DebugCapture capture;
  EXPECT_FALSE(run(kCreature, INVOKER_CALL_GIMMICK, nullptr));
  EXPECT_EQ(capture.text(), "Assertion failed: context != nullptr, file MapGimmick, line 192\n");
  clearStage();
  build(
      {creature(kCreature, 30, {{0, kStage * 10000 + 99}}, 0, 300, 100, INVOKER_CALL_GIMMICK), prop(kThing, -200, 0)});
  testsupport::DebugCapture second;
  EXPECT_FALSE(run(kCreature, INVOKER_CALL_GIMMICK, gimmick(kThing)));
  EXPECT_EQ(second.text(), "Assertion failed: gimmick != nullptr, file MapGimmick, line 160\n");
  EXPECT_EQ(actorOf(kCreature).currentMotion, 100);
}

// ---- the growing plant ----

class GrowPlantTest : public CreatureFixture {
 protected:
  // The plant stands on a step 10 above the floor, at (0, 10), with its leaves (off at first) as
  // partner.
  void buildPlant() {
    stcMapGimmick plant = creature(kCreature, 34, {{0, kStage * 10000 + kPartner}}, 0, 10, 100, INVOKER_CALL_GIMMICK);
    stcMapGimmick leaves = prop(kPartner, 0, 70, 500);
    leaves.startEnabled = 0;
    build({plant, leaves});
    actorOf(kCreature).lengths = {{100, 40}};
  }
  clsGimmickAction_GrowPlant& plant() { return actionOf<clsGimmickAction_GrowPlant>(kCreature); }
};

TEST_F(GrowPlantTest, TheGirlOnThePlantDropsThroughItAtTheStartOfAGrowthAndTheEffectPlaysEitherWay) {
  struct Case {
    const char* name;
    float x, y;
    bool falls;
  };
  const Case cases[] = {
      {"standing on it", 0.0f, 70.0f, true},
      {"below its top, touching its side", 54.0f, 0.0f, false},
      {"away from it", 300.0f, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    buildPlant();
    place(girl, 0, c.x, c.y, true);
    frames(10);
    EXPECT_EQ(girl.isTouchingObject(gimmick(kCreature)), c.x < 100.0f);
    ASSERT_TRUE(run(kCreature, INVOKER_CALL_GIMMICK, nullptr));
    frame();
    ASSERT_EQ(started.size(), c.falls ? 1u : 0u);
    if (c.falls) {
      EXPECT_EQ(started[0].character, &girl);
      EXPECT_EQ(started[0].id, ACTION_FALL);
      EXPECT_EQ(started[0].target, gimmick(kCreature));
      EXPECT_EQ(started[0].value0, 16);
    }
    ASSERT_EQ(getEffectManager().effectCount(), 1u);
    const stcEffectRequest* effect = getEffectManager().findRequest(0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->id, 209900);
    EXPECT_EQ(effect->motion, 10);
    EXPECT_FLOAT_EQ(effect->position.z, gimmick(kCreature)->getPosition().z - 1.0f);
  }
}

TEST_F(GrowPlantTest, AGrowthGivesWayRisesAndRestsOverThirtyFramesOfChannelB) {
  buildPlant();
  ASSERT_TRUE(run(kCreature, INVOKER_CALL_GIMMICK, nullptr));
  std::vector<std::pair<int, int>> changes;  // frame of the growth, motion
  int motion = actorOf(kCreature).currentMotion;
  for (int i = 1; i <= 40; ++i) {
    frame();
    if (actorOf(kCreature).currentMotion != motion) {
      motion = actorOf(kCreature).currentMotion;
      changes.emplace_back(i, motion);
    }
  }
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{10, 200}, {20, 210}, {30, 100}}));
  EXPECT_EQ(plant().growState, 0);
  EXPECT_FLOAT_EQ(plant().growCounter.frame, 0.0f);
  // At half pace the same growth takes twice the frames.
  g_timeChannels[TIME_CHANNEL_B].factor = 2.0f;
  ASSERT_TRUE(run(kCreature, INVOKER_CALL_GIMMICK, nullptr));
  int frames = 0;
  while (plant().growState == 1 && frames < 100) {
    frame();
    ++frames;
  }
  EXPECT_EQ(frames, 60);
}

TEST_F(GrowPlantTest, TheLeavesShowWhileThePlantGrowsAndGoAtTheirFrame29) {
  buildPlant();
  clsMapGimmick_Anime* leaves = anime(kPartner);
  ASSERT_TRUE(run(kCreature, INVOKER_CALL_GIMMICK, nullptr));
  frame();
  EXPECT_TRUE(leaves->isEnable());
  EXPECT_FLOAT_EQ(leaves->getAnimeSpeed(), 1.0f);
  // Once the plant's growing motion has played, the leaves play up to their frame 29.
  show(kCreature, 100, 40.0f);
  show(kPartner, 500, 27.0f);
  frame();
  EXPECT_TRUE(leaves->isEnable());
  frame();
  frame();
  EXPECT_FALSE(leaves->isEnable());
}

TEST_F(GrowPlantTest, APlantWithoutItsPartnerIsReportedAndDoesNotGrow) {
  build({creature(kCreature, 34, {{0, kStage * 10000 + 99}}, 0, 0, 100, INVOKER_CALL_GIMMICK)});
  testsupport::DebugCapture capture;
  EXPECT_FALSE(run(kCreature, INVOKER_CALL_GIMMICK, nullptr));
  EXPECT_EQ(capture.text(), "Assertion failed: gimmick != nullptr, file MapGimmick, line 160\n");
  EXPECT_EQ(plant().growState, 0);
}

TEST_F(GrowPlantTest, EveryPlantHoldsTheGrowthEffectLoadedWhileItLives) {
  const int before = getEffectManager().hasSharedAnime(209900) ? 1 : 0;
  stcMapGimmick second = creature(kPartner, 34, {{0, kStage * 10000 + kCreature}}, 300, 0);
  build({creature(kCreature, 34, {{0, kStage * 10000 + kPartner}}, 0, 0), second});
  EXPECT_TRUE(getEffectManager().hasSharedAnime(209900));
  map.release();
  EXPECT_EQ(getEffectManager().hasSharedAnime(209900) ? 1 : 0, before);
}

// ---- the corpse ----

class CorpseTest : public CreatureFixture {
 protected:
  void buildCorpse(bool mirrored = false) {
    stcMapGimmick corpse = creature(kCreature, 41, {}, 0, 0, 100, INVOKER_CALL_GIMMICK);
    if (mirrored) corpse.scaleX = -100;
    tools::addFlag(corpse.actions[0].setFlags, kEffectFlag);
    build({corpse, prop(kThing, 500, 0)});
  }
  clsGimmickAction_Corpse& corpse() { return actionOf<clsGimmickAction_Corpse>(kCreature); }
  void joinGirl() {
    b2RevoluteJointDef def;
    ASSERT_NE(girl.createRevoluteJoint(gimmick(kCreature), b2Vec2(0.0f, 0.0f), def), nullptr);
  }
};

TEST_F(CorpseTest, AnEventWhileItLiesIdleFailsAndAfterOneSuccessEveryRunFails) {
  buildCorpse();
  EXPECT_FALSE(run(kCreature, kEventActionTrigger, gimmick(kThing)));
  EXPECT_EQ(getFlag(kEffectFlag), 0);
  show(kCreature, 300, 0.0f);
  EXPECT_TRUE(run(kCreature, kEventActionTrigger, gimmick(kThing)));
  EXPECT_EQ(getFlag(kEffectFlag), 1);
  EXPECT_EQ(corpse().consumed, 1);
  EXPECT_FALSE(run(kCreature, kEventActionTrigger, gimmick(kThing)));
  EXPECT_FALSE(run(kCreature, 6, gimmick(kThing)));
}

TEST_F(CorpseTest, ItAnswersTheGirlOnlyWhileSheIsJoinedToItAndLightOnlyNearHer) {
  struct Case {
    const char* name;
    int trigger;
    bool mirrored;
    float girlX;
    bool joined;
    bool byGimmick;
    bool runs;
  };
  const Case cases[] = {
      {"touching, joined", 2, false, 40.0f, true, false, true},
      {"touching, not joined", 2, false, 40.0f, false, false, false},
      {"touching by a gimmick", 2, false, 40.0f, true, true, false},
      {"light 100 from the point ahead", 4, false, 175.0f, true, false, true},
      {"light 200 from the point ahead", 4, false, 275.0f, true, false, false},
      {"light, mirrored: the point is behind", 4, true, 175.0f, true, false, false},
      {"light, mirrored, near the point behind", 4, true, -175.0f, true, false, true},
      {"another trigger", 6, false, 1000.0f, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    buildCorpse(c.mirrored);
    place(girl, 0, c.girlX, 0.0f, true);
    if (c.joined) joinGirl();
    clsObjectBase* context = c.byGimmick ? static_cast<clsObjectBase*>(gimmick(kThing)) : &girl;
    EXPECT_EQ(run(kCreature, c.trigger, context), c.runs);
    EXPECT_EQ(getFlag(kEffectFlag), c.runs ? 1 : 0);
  }
}

}  // namespace
}  // namespace Tavrin
