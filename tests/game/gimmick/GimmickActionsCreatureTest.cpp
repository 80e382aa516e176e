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
#include "tests/game/world/EffectBanksSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using creaturetest::CreatureFixture;
using creaturetest::kStage;

// Puts one creature on a small stage with the child, partner or object it needs, triggers its
// action with run(), and follows the result over frames through motion numbers, positions, flags
// and captured debug text. A negative motion number is the same motion facing the other way, and a
// child or partner usually plays its owner's motion plus 10. The enemy and corpse stages attach
// kCreatureFlag to the action's set flags, so that flag tells whether the common effects were
// applied. Some tests call the update without the physics step, in order to read positions exactly
// as the action left them.
constexpr int kCreatureOwner = 20;
constexpr int kCreatureChild = 21;
constexpr int kCreaturePartner = 22;
constexpr int kCreatureThing = 23;
constexpr int kCreatureFlag = 500;

class CreatureTest : public CreatureFixture {
 protected:
  // The enemy walking on the floor (dynamic) with args, and its child.
  void buildZako(std::vector<std::pair<int, int>> args, bool withChild = true) {
    stcMapGimmick zako = creature(kCreatureOwner, 19, std::move(args), 0, 0, 100, INVOKER_CALL_GIMMICK);
    zako.bodyType = 1;
    tools::addFlag(zako.actions[0].setFlags, kCreatureFlag);
    std::vector<stcMapGimmick> records{zako};
    if (withChild) {
      stcMapGimmick child = prop(kCreatureChild, 0, 400, 110);
      // A parent is named by its full id, the stage number times 10000 plus the local id. Without
      // this link the enemy finds no child and refuses to run.
      child.parentId = kStage * 10000 + kCreatureOwner;
      records.push_back(child);
    }
    build(records);
    // The flinch (200) and the last motion (1000) get 10 frames each, because the enemy waits for
    // these sequences to end before it goes on.
    actorOf(kCreatureOwner).lengths = {{200, 10}, {1000, 10}};
  }
  clsGimmickAction_ZakoAction& zako() { return actionOf<clsGimmickAction_ZakoAction>(kCreatureOwner); }
  int motionOf(int localId) const { return actorOf(localId).currentMotion; }
};

TEST_F(CreatureTest, TheEnemyWalksToTheOffsetTurnsAndWalksToItsMirrorEndlessly) {
  buildZako({{1, 200}, {6, 300}});
  ASSERT_TRUE(run(kCreatureOwner, 9, gimmick(kCreatureOwner)));
  // A second change of state while a place waits adds nothing.
  ASSERT_TRUE(run(kCreatureOwner, 9, gimmick(kCreatureOwner)));
  ASSERT_EQ(zako().waypoints.size(), 1u);
  EXPECT_FLOAT_EQ(zako().waypoints.front().targetX, 200.0f);
  struct Turn {
    float x;
    int motion;
    int childMotion;
  };
  // Each change of the enemy's motion marks an arrival, so recording the changes records the
  // turns. The limit of 600 frames makes a stuck enemy fail the size check instead of looping
  // forever.
  std::vector<Turn> turns;
  int motion = motionOf(kCreatureOwner);
  for (int i = 0; i < 600 && turns.size() < 3; ++i) {
    // The frame is taken apart here so that the position is read between the update and the
    // physics step. At that moment the enemy stands exactly on its place; after the step it would
    // already have moved on.
    updateTimeChannels();
    map.update();
    if (motionOf(kCreatureOwner) != motion) {
      motion = motionOf(kCreatureOwner);
      turns.push_back({gimmick(kCreatureOwner)->getPosition().x, motion, motionOf(kCreatureChild)});
      EXPECT_EQ(getFlag(kCreatureFlag), 1) << "each arrival applies the common effects";
      // Cleared so that the next arrival has to set the flag again by itself.
      setFlag(kCreatureFlag, 0);
    }
    map.stepPhysics();
  }
  // Two turns would show only one trip each way; the third, back at 200, shows that the patrol
  // repeats.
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
  // Argument 4 names the object by its local id. It stands at 1000, so with an offset of 150 the
  // places are 1000 + 150 = 1150 and, mirrored, 1000 - 150 = 850.
  stcMapGimmick enemy = creature(kCreatureOwner, 19, {{1, 150}, {4, kCreatureThing}}, 0, 0, 100, INVOKER_CALL_GIMMICK);
  stcMapGimmick child = prop(kCreatureChild, 0, 400, 110);
  child.parentId = kStage * 10000 + kCreatureOwner;
  build({enemy, child, prop(kCreatureThing, 1000, 400)});
  ASSERT_TRUE(run(kCreatureOwner, 9, gimmick(kCreatureOwner)));
  EXPECT_FLOAT_EQ(zako().waypoints.front().targetX, 1150.0f);
  // The waiting place is removed first so that front() is the mirrored one added next.
  zako().waypoints.clear();
  zako().addWaypoint(true);
  EXPECT_FLOAT_EQ(zako().waypoints.front().targetX, 850.0f);
}

TEST_F(CreatureTest, AShadowMakesTheEnemyFlinchInPlaceUntilItsSequenceEnds) {
  buildZako({{1, 200}, {6, 300}});
  ASSERT_TRUE(run(kCreatureOwner, 9, gimmick(kCreatureOwner)));
  frames(5);
  // The run returns false and yet starts the flinch, so a caller cannot read the result as
  // "nothing happened".
  EXPECT_FALSE(run(kCreatureOwner, 5, gimmick(kCreatureOwner))) << "a shadow run counts as failed";
  EXPECT_EQ(motionOf(kCreatureOwner), 200);
  EXPECT_EQ(motionOf(kCreatureChild), 210);
  const float x = gimmick(kCreatureOwner)->getPosition().x;
  std::vector<int> motions;
  // 14 frames cover the 10 of the flinch and leave a few for walking, so the first motion seen is
  // 200 and the last is 100 again.
  for (int i = 0; i < 14; ++i) {
    frame();
    motions.push_back(motionOf(kCreatureOwner));
  }
  EXPECT_EQ(motions.front(), 200);
  EXPECT_EQ(motions.back(), 100);
  EXPECT_EQ(motionOf(kCreatureChild), 110);
  // It stood while it flinched and walks on afterwards.
  EXPECT_GT(gimmick(kCreatureOwner)->getPosition().x, x);
}

TEST_F(CreatureTest, AnEventEndsTheEnemyWithItsChildOnceItsLastSequenceHasPlayed) {
  buildZako({{1, 200}});
  // The event marks the enemy finished at once and starts the last motions of both. Disabling them
  // and applying the common effects wait until the 10 frames of motion 1000 have played.
  EXPECT_TRUE(run(kCreatureOwner, kEventActionTrigger, gimmick(kCreatureChild)));
  EXPECT_EQ(motionOf(kCreatureOwner), 1000);
  EXPECT_EQ(motionOf(kCreatureChild), 1010);
  EXPECT_TRUE(zako().finished);
  EXPECT_EQ(getFlag(kCreatureFlag), 0) << "not before its last sequence has ended";
  // Two frames more than the last sequence is long.
  for (int i = 0; i < 12; ++i) frame();
  EXPECT_FALSE(gimmick(kCreatureOwner)->isEnable());
  EXPECT_FALSE(gimmick(kCreatureChild)->isEnable());
  EXPECT_EQ(getFlag(kCreatureFlag), 1);
  EXPECT_FALSE(run(kCreatureOwner, 9, gimmick(kCreatureOwner))) << "an ended enemy does not run again";
}

TEST_F(CreatureTest, TheEnemyAnswersEventsOfEveryMaterialButNine) {
  buildZako({});
  struct Case {
    int material;
    bool accepted;
  };
  for (const Case& c : {Case{0, true}, Case{9, false}, Case{11, true}}) {
    SCOPED_TRACE(c.material);
    // The test gimmick only points at this record, so the record is declared first and outlives
    // it.
    stcMapGimmick record = prop(kCreatureThing, 0, 0);
    record.material = c.material;
    maptest::clsTestGimmick other;
    other.record_ = &record;
    EXPECT_EQ(zako().acceptsEvent(&other), c.accepted);
  }
  EXPECT_FALSE(zako().acceptsEvent(&girl)) << "an object without a record has no material";
}

TEST_F(CreatureTest, AnEnemyWithoutItsChildIsReportedAndDoesNothing) {
  buildZako({{1, 200}}, false);
  // The capture has to exist before the run, or the report would be lost. The text is compared
  // whole, with its file name and line number.
  testsupport::DebugCapture capture;
  EXPECT_FALSE(run(kCreatureOwner, 9, gimmick(kCreatureOwner)));
  EXPECT_EQ(capture.text(), "Assertion failed: child != nullptr, file MapGimmick, line 190\n");
  const float x = gimmick(kCreatureOwner)->getPosition().x;
  frames(10);
  EXPECT_FLOAT_EQ(gimmick(kCreatureOwner)->getPosition().x, x);
}

// ---- the bird ----

class BirdTest : public CreatureFixture {
 protected:
  // The bird floats at (0, 300), mirrored when asked; the thing it carries stands at (-200, 0).
  void buildBird(bool mirrored) {
    // Argument 0 holds the partner's full id, with the stage number in it, unlike the enemy's
    // argument 4, which takes a local id.
    stcMapGimmick bird =
        creature(kCreatureOwner, 30, {{0, kStage * 10000 + kCreaturePartner}}, 0, 300, 100, INVOKER_CALL_GIMMICK);
    if (mirrored) bird.scaleX = -100;
    build({bird, prop(kCreaturePartner, 300, 300, 110), prop(kCreatureThing, -200, 0)});
    // The carrying motion lasts 20 frames, longer than the 15 after which the catch is gone, so
    // the bird is still busy for a while with nothing in its beak.
    actorOf(kCreatureOwner).lengths = {{200, 20}};
  }
  clsGimmickAction_Bird& bird() { return actionOf<clsGimmickAction_Bird>(kCreatureOwner); }
  // The bird's part of a frame: its update and the animation step, without the physics.
  void birdFrame() {
    updateTimeChannels();
    map.update();
  }
  bool birdIsCameraTarget() const {
    // The offset counts too: an entry for the bird whose y offset is not 100 is reported as no
    // target.
    for (const stcCameraTarget& t : camera.targets(0)) {
      if (t.object == gimmick(kCreatureOwner)) return t.offset.y == 100.0f;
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
    clsObject* thing = gimmick(kCreatureThing);
    // The object passed as the context is the one the bird carries off.
    ASSERT_TRUE(run(kCreatureOwner, INVOKER_CALL_GIMMICK, thing));
    EXPECT_EQ(actorOf(kCreatureOwner).currentMotion, 200);
    EXPECT_EQ(actorOf(kCreaturePartner).currentMotion, 210);
    // The beak is 96 to the side and 60 above the bird at (0, 300), which gives y = 360. Mirroring
    // changes only the sign of the 96.
    EXPECT_FLOAT_EQ(bird().endPosition.x, c.beakX);
    EXPECT_FLOAT_EQ(bird().endPosition.y, 360.0f);
    std::vector<float> xs;
    for (int f = 0; f <= 14; ++f) {
      birdFrame();
      xs.push_back(thing->getPosition().x);
      // With its category and mask bits at 0 the catch collides with nothing on its way up.
      if (f == 1) {
        EXPECT_EQ(thing->getCategoryBits(), 0u);
        EXPECT_EQ(thing->getMaskBits(), 0u);
        EXPECT_TRUE(birdIsCameraTarget());
      }
    }
    // The lift takes eight frames and is half way at the fourth. Facing as drawn, that is -200 +
    // 296 * 0.5 = -52; mirrored, -200 + 104 * 0.5 = -148. From frame 8 on the catch stays at the
    // beak.
    EXPECT_FLOAT_EQ(xs[0], -200.0f);
    EXPECT_FLOAT_EQ(xs[4], -200.0f + (c.beakX + 200.0f) * 0.5f);
    EXPECT_FLOAT_EQ(xs[8], c.beakX);
    EXPECT_FLOAT_EQ(xs[14], c.beakX);
    EXPECT_FLOAT_EQ(thing->getPosition().y, 360.0f);
    birdFrame();
    EXPECT_FALSE(thing->isEnable()) << "gone at frame 15";
    EXPECT_EQ(bird().carried, nullptr);
    // Ten more frames run past the end of the 20-frame motion. Only then do the bird and its
    // partner return to their idle motions and the camera lets go of the bird.
    for (int i = 0; i < 10; ++i) birdFrame();
    EXPECT_EQ(bird().carryState, 0);
    EXPECT_EQ(actorOf(kCreatureOwner).currentMotion, 100);
    EXPECT_EQ(actorOf(kCreaturePartner).currentMotion, 110);
    EXPECT_FALSE(birdIsCameraTarget());
  }
}

TEST_F(BirdTest, ABirdRunWithoutItsCatchOrItsPartnerIsReported) {
  buildBird(false);
  testsupport::DebugCapture capture;
  EXPECT_FALSE(run(kCreatureOwner, INVOKER_CALL_GIMMICK, nullptr));
  EXPECT_EQ(capture.text(), "Assertion failed: context != nullptr, file MapGimmick, line 192\n");
  clearStage();
  // No record has local id 99, so the catch is given but the partner lookup finds nothing.
  build({creature(kCreatureOwner, 30, {{0, kStage * 10000 + 99}}, 0, 300, 100, INVOKER_CALL_GIMMICK),
         prop(kCreatureThing, -200, 0)});
  testsupport::DebugCapture second;
  EXPECT_FALSE(run(kCreatureOwner, INVOKER_CALL_GIMMICK, gimmick(kCreatureThing)));
  EXPECT_EQ(second.text(), "Assertion failed: gimmick != nullptr, file MapGimmick, line 160\n");
  // The partner is looked up before the bird changes its motion, so a failed run leaves it idle.
  EXPECT_EQ(actorOf(kCreatureOwner).currentMotion, 100);
}

// ---- the growing plant ----

class GrowPlantTest : public CreatureFixture {
 protected:
  // The growth shows an effect: its set is in its bank.
  animetest::clsEffectBanks effectBanks;

  // The plant stands on a step 10 above the floor, at (0, 10), with its leaves (off at first) as
  // partner.
  void buildPlant() {
    stcMapGimmick plant =
        creature(kCreatureOwner, 34, {{0, kStage * 10000 + kCreaturePartner}}, 0, 10, 100, INVOKER_CALL_GIMMICK);
    stcMapGimmick leaves = prop(kCreaturePartner, 0, 70, 500);
    leaves.startEnabled = 0;
    build({plant, leaves});
    // Motion 100 is 40 frames long, so showing it at frame 40 puts the plant at the end of that
    // motion.
    actorOf(kCreatureOwner).lengths = {{100, 40}};
  }
  clsGimmickAction_GrowPlant& plant() { return actionOf<clsGimmickAction_GrowPlant>(kCreatureOwner); }
};

TEST_F(GrowPlantTest, TheGirlOnThePlantDropsThroughItAtTheStartOfAGrowthAndTheEffectPlaysEitherWay) {
  struct Case {
    const char* name;
    float x, y;
    bool falls;
  };
  // Touching is not enough to fall. At x = 54 the girl touches the plant's side and stays, and
  // only the case in which she stands on top starts the fall.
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
    // The girl needs some physics steps before her contact with the plant exists; the growth
    // decides by that contact.
    frames(10);
    EXPECT_EQ(girl.isTouchingObject(gimmick(kCreatureOwner)), c.x < 100.0f);
    ASSERT_TRUE(run(kCreatureOwner, INVOKER_CALL_GIMMICK, nullptr));
    frame();
    ASSERT_EQ(started.size(), c.falls ? 1u : 0u);
    if (c.falls) {
      EXPECT_EQ(started[0].character, &girl);
      EXPECT_EQ(started[0].id, ACTION_FALL);
      EXPECT_EQ(started[0].target, gimmick(kCreatureOwner));
      EXPECT_EQ(started[0].value0, 16);
    }
    // The effect is expected in every case, including those where nobody falls.
    ASSERT_EQ(getEffectManager().effectCount(), 1u);
    const stcEffectRequest* effect = getEffectManager().findRequest(0);
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->id, 209900);
    EXPECT_EQ(effect->motion, 10);
    EXPECT_FLOAT_EQ(effect->position.z, gimmick(kCreatureOwner)->getPosition().z - 1.0f);
  }
}

TEST_F(GrowPlantTest, AGrowthGivesWayRisesAndRestsOverThirtyFramesOfChannelB) {
  buildPlant();
  ASSERT_TRUE(run(kCreatureOwner, INVOKER_CALL_GIMMICK, nullptr));
  std::vector<std::pair<int, int>> changes;  // frame of the growth, motion
  int motion = actorOf(kCreatureOwner).currentMotion;
  for (int i = 1; i <= 40; ++i) {
    frame();
    if (actorOf(kCreatureOwner).currentMotion != motion) {
      motion = actorOf(kCreatureOwner).currentMotion;
      changes.emplace_back(i, motion);
    }
  }
  // The growth has three parts of ten frames: motion 100 keeps playing until frame 10, 200 runs to
  // 20 and 210 to 30, where 100 returns.
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{10, 200}, {20, 210}, {30, 100}}));
  EXPECT_EQ(plant().growState, 0);
  EXPECT_FLOAT_EQ(plant().growCounter.frame, 0.0f);
  // At half pace the same growth takes twice the frames.
  g_timeChannels[TIME_CHANNEL_B].factor = 2.0f;
  ASSERT_TRUE(run(kCreatureOwner, INVOKER_CALL_GIMMICK, nullptr));
  int frames = 0;
  // growState stays 1 for the whole growth, so counting while it is 1 measures its length: 30
  // frames times the factor 2 is 60. The limit of 100 ends the loop if the growth never finishes.
  while (plant().growState == 1 && frames < 100) {
    frame();
    ++frames;
  }
  EXPECT_EQ(frames, 60);
}

TEST_F(GrowPlantTest, TheLeavesShowWhileThePlantGrowsAndGoAtTheirFrame29) {
  buildPlant();
  clsMapGimmick_Anime* leaves = anime(kCreaturePartner);
  ASSERT_TRUE(run(kCreatureOwner, INVOKER_CALL_GIMMICK, nullptr));
  frame();
  EXPECT_TRUE(leaves->isEnable());
  EXPECT_FLOAT_EQ(leaves->getAnimeSpeed(), 1.0f);
  // Once the plant's growing motion has played, the leaves play up to their frame 29.
  show(kCreatureOwner, 100, 40.0f);
  // The leaves start two frames short of 29: they are still shown after the first frame and gone
  // by the third.
  show(kCreaturePartner, 500, 27.0f);
  frame();
  EXPECT_TRUE(leaves->isEnable());
  frame();
  frame();
  EXPECT_FALSE(leaves->isEnable());
}

TEST_F(GrowPlantTest, APlantWithoutItsPartnerIsReportedAndDoesNotGrow) {
  build({creature(kCreatureOwner, 34, {{0, kStage * 10000 + 99}}, 0, 0, 100, INVOKER_CALL_GIMMICK)});
  testsupport::DebugCapture capture;
  EXPECT_FALSE(run(kCreatureOwner, INVOKER_CALL_GIMMICK, nullptr));
  EXPECT_EQ(capture.text(), "Assertion failed: gimmick != nullptr, file MapGimmick, line 160\n");
  // The failed run must not leave a growth begun, or later frames would go on without a partner.
  EXPECT_EQ(plant().growState, 0);
}

TEST_F(GrowPlantTest, EveryPlantHoldsTheGrowthEffectLoadedWhileItLives) {
  // The state after the release is compared with the state before the build, not with false, so
  // the test also holds if the effect was already loaded.
  const int before = getEffectManager().hasSharedAnime(209900) ? 1 : 0;
  // The two plants name each other as partner. The effect has to stay loaded while they live and
  // lose their hold on it when the map is released.
  stcMapGimmick second = creature(kCreaturePartner, 34, {{0, kStage * 10000 + kCreatureOwner}}, 300, 0);
  build({creature(kCreatureOwner, 34, {{0, kStage * 10000 + kCreaturePartner}}, 0, 0), second});
  EXPECT_TRUE(getEffectManager().hasSharedAnime(209900));
  map.release();
  EXPECT_EQ(getEffectManager().hasSharedAnime(209900) ? 1 : 0, before);
}

// ---- the corpse ----

class CorpseTest : public CreatureFixture {
 protected:
  void buildCorpse(bool mirrored = false) {
    stcMapGimmick corpse = creature(kCreatureOwner, 41, {}, 0, 0, 100, INVOKER_CALL_GIMMICK);
    if (mirrored) corpse.scaleX = -100;
    tools::addFlag(corpse.actions[0].setFlags, kCreatureFlag);
    build({corpse, prop(kCreatureThing, 500, 0)});
  }
  clsGimmickAction_Corpse& corpse() { return actionOf<clsGimmickAction_Corpse>(kCreatureOwner); }
  void joinGirl() {
    b2RevoluteJointDef def;
    // A fatal assertion in a helper leaves only the helper, so after a failure here the calling
    // test still goes on.
    ASSERT_NE(girl.createRevoluteJoint(gimmick(kCreatureOwner), b2Vec2(0.0f, 0.0f), def), nullptr);
  }
};

TEST_F(CorpseTest, AnEventWhileItLiesIdleFailsAndAfterOneSuccessEveryRunFails) {
  buildCorpse();
  // In its first motion the corpse refuses events, and a refused run neither applies the effects
  // nor uses up its single answer. Showing motion 300 ends that idle state.
  EXPECT_FALSE(run(kCreatureOwner, kEventActionTrigger, gimmick(kCreatureThing)));
  EXPECT_EQ(getFlag(kCreatureFlag), 0);
  show(kCreatureOwner, 300, 0.0f);
  EXPECT_TRUE(run(kCreatureOwner, kEventActionTrigger, gimmick(kCreatureThing)));
  EXPECT_EQ(getFlag(kCreatureFlag), 1);
  EXPECT_EQ(corpse().consumed, 1);
  EXPECT_FALSE(run(kCreatureOwner, kEventActionTrigger, gimmick(kCreatureThing)));
  // Once consumed is set, a trigger that would otherwise run is refused as well, not just a second
  // event.
  EXPECT_FALSE(run(kCreatureOwner, 6, gimmick(kCreatureThing)));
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
  // Light is measured from a point 75 in front of the corpse. A girl at 175 is 100 from it and the
  // corpse runs; at 275 she is 200 away and it does not. Mirrored, the point lies at -75, so 175
  // is 250 away while -175 is 100 away. Trigger 6 checks neither joint, distance nor who caused
  // it.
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
    // The two branches have different pointer types, so one is cast to the common base to give the
    // conditional a single type.
    clsObjectBase* context = c.byGimmick ? static_cast<clsObjectBase*>(gimmick(kCreatureThing)) : &girl;
    EXPECT_EQ(run(kCreatureOwner, c.trigger, context), c.runs);
    // The flag must match the result: a refused run applies no common effects.
    EXPECT_EQ(getFlag(kCreatureFlag), c.runs ? 1 : 0);
  }
}

}  // namespace
}  // namespace Tavrin
