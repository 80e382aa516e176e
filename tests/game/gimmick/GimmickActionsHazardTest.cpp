// Hazards and liquids: the flame's cycle and its machine, needles that pin, the seed plant and its
// seeds, the splash on a water surface, the water level of two valves with what floats on it, and
// a single drop of liquid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "game/gimmick/GimmickActionsHazard.h"
#include "game/world/EffectManager.h"
#include "game/world/particle/ParticleSystem.h"
#include "tests/game/gimmick/GimmickDeviceTestSupport.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"
#include "tests/game/world/EffectBanksSupport.h"
#include "tests/game/world/ObjectTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin::hazardtest {
namespace {

using gimmicktest::boxShape;
using gimmicktest::kEffectFlag;
using gimmicktest::kOther;
using gimmicktest::kOwner;
using gimmicktest::kStage;
using tools::gimmickRecord;

using Args = std::vector<std::pair<int, int>>;

constexpr int kFloor = 20;
constexpr int kValveA = 12;
constexpr int kValveB = 13;
// Seeds, like valves, are named in an action's args by full id, so the plant gets fullId(kSeedA).
// Inside the test the same gimmicks are fetched with gimmick() by local id.
constexpr int kSeedA = 14;
constexpr int kSeedB = 15;

int fullId(int localId) { return kStage * 10000 + localId; }

// An animated gimmick of the given animation id (its fake actor shows a 100 x 20 box) at (x, y).
stcMapGimmick animated(int localId, int x, int y, int animeId = 161500, int bodyType = 0) {
  // With bodyType 0 the gimmick counts as static, which is how the needle test for static gimmicks
  // uses it. Tests whose gimmick has to be pinned or shot pass 1.
  stcMapGimmick r = gimmicktest::animatedRecord(kStage, localId, x, y, bodyType);
  r.animeId = animeId;
  return r;
}

class GimmickActionsHazardTest : public gimmicktest::ActionStageFixture {
 protected:
  // A splash is an effect: its set is in its bank.
  animetest::clsEffectBanks effectBanks;

  // The effect manager is reached through a global accessor and is not part of the fixture, so
  // effects left in it would still be there for the next test. It is cleared last, once the
  // stage's own teardown has run.
  void TearDown() override {
    ActionStageFixture::TearDown();
    getEffectManager().clear();
  }
  // The vector is taken by value because the wide map rectangle is put in front of it. Tests here
  // therefore pass only their own records, and WaterLevelTest gets the rectangle the same way.
  void build(std::vector<stcMapGimmick> records) {
    records.insert(records.begin(), gimmicktest::wideMapRect(kStage));
    ActionStageFixture::build(records);
  }
  // The owner as an animated gimmick showing `motion`, whose action slot 0 is (type, args).
  static stcMapGimmick animatedCaller(int type, const Args& args, int motion) {
    stcMapGimmick r = caller(type, args, kOwner, MAP_GIMMICK_KIND_ANIME);
    // This motion is the state the action finds when it starts, so a case can begin with a flame
    // that is already burning, weak or destroyed.
    r.animeSeq = motion;
    return r;
  }
  // The frames (counted from 1) at which the owner's motion changed, with the motion it took.
  std::vector<std::pair<int, int>> motionChanges(int frames, int localId = kOwner) {
    std::vector<std::pair<int, int>> changes;
    // Read before the first frame, so a change made in that very frame is reported as frame 1.
    // Only the motion at the end of a frame is compared, so two changes within one frame would
    // show as one.
    int last = actorOf(localId).currentMotion;
    for (int i = 1; i <= frames; ++i) {
      frame();
      const int now = actorOf(localId).currentMotion;
      if (now != last) changes.emplace_back(i, now);
      last = now;
    }
    return changes;
  }
};

// ---- the flame and its machine ----

TEST_F(GimmickActionsHazardTest, AFlameOnItsOwnBurnsAndIsOutInTurnAndComesBackFromItsWeakLook) {
  // args[0] makes the flame run on its own, args[1] is the time out and args[2] the time burning.
  // With 30 and 90, a flame at 130 turns to 120 at frame 90, to 110 at 90 + 30 = 120, and to 120
  // again at 120 + 90 = 210.
  struct Case {
    const char* name;
    Args args;
    int start;
    std::vector<std::pair<int, int>> changes;  // over 250 frames
  };
  // The 60 weak frames count towards the burning time: from 131 the flame turns to 130 at 60 and
  // still goes out at 90. With a burning time of 20 it goes out before those 60 frames are over,
  // so 111 leads to 121 and not 120. The next lighting, at 20 + 30 = 50, is the plain 110.
  const Case cases[] = {
      {"on 90, out 30", {{0, 1}, {1, 30}, {2, 90}}, 130, {{90, 120}, {120, 110}, {210, 120}, {240, 110}}},
      {"not on its own", {{1, 30}, {2, 90}}, 130, {}},
      {"weak: back to burning after 60 frames",
       {{0, 1}, {1, 30}, {2, 90}},
       131,
       {{60, 130}, {90, 120}, {120, 110}, {210, 120}, {240, 110}}},
      {"weak and lighting goes out weak",
       {{0, 1}, {1, 30}, {2, 20}},
       111,
       {{20, 121},
        {50, 110},
        {70, 120},
        {100, 110},
        {120, 120},
        {150, 110},
        {170, 120},
        {200, 110},
        {220, 120},
        {250, 110}}},
      {"destroyed stays", {{0, 1}, {1, 30}, {2, 90}}, 1000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    build({animatedCaller(22, c.args, c.start)});
    EXPECT_TRUE(runWith(INVOKER_NONE, gimmick(kOwner)));
    // Throughout these tests 0 means the action did not run, 2 that it ran without its common
    // effects, and 3 that the common effects followed too. clearFlags() brings the reading back to
    // 0 between cases.
    EXPECT_EQ(flagsSet(), 2) << "no common effects";
    clearFlags();
    EXPECT_EQ(motionChanges(250), c.changes);
  }
}

TEST_F(GimmickActionsHazardTest, AFlameStandsStillWhileTheGirlsActionHoldsHer) {
  build({animatedCaller(22, {{0, 1}, {1, 30}, {2, 90}}, 130)});
  EXPECT_TRUE(runWith(INVOKER_NONE, gimmick(kOwner)));
  // Only bit 0 is cleared here, and that alone holds the flame.
  actingGirl.actionFlags = 0xFFFEu;
  EXPECT_EQ(motionChanges(100), (std::vector<std::pair<int, int>>{}));
  actingGirl.actionFlags = 0xFFFFu;
  // The flame's count is held as well as its look. Had it gone on during the 100 held frames, the
  // change due at 90 would come at once instead of 90 frames after the release.
  EXPECT_EQ(motionChanges(100), (std::vector<std::pair<int, int>>{{90, 120}}));
  EXPECT_FALSE(runWith(INVOKER_NONE, nullptr)) << "a run needs an object";
}

TEST_F(GimmickActionsHazardTest, TheFireMachineTakesAShadowCallOnlyWhileItsFlameBurns) {
  struct Case {
    int motion;
    int trigger;
    bool runs;
  };
  // A shadow call is refused at 100, 120 and 121 and taken at 130 and 110. The last case repeats
  // motion 120 with a gimmick call and runs, so the motion matters only for the shadow trigger.
  const Case cases[] = {{100, INVOKER_CALL_SHADOW, false}, {120, INVOKER_CALL_SHADOW, false},
                        {121, INVOKER_CALL_SHADOW, false}, {130, INVOKER_CALL_SHADOW, true},
                        {110, INVOKER_CALL_SHADOW, true},  {120, INVOKER_CALL_GIMMICK, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.motion) + " trigger " + std::to_string(c.trigger));
    map.release();
    actors.clear();
    clearFlags();
    build({animatedCaller(21, {}, c.motion)});
    EXPECT_EQ(runWith(c.trigger, &actingGirl), c.runs);
    EXPECT_EQ(flagsSet(), c.runs ? 2 : 0);
    EXPECT_FALSE(runWith(c.trigger, nullptr));
  }
}

// ---- needles ----

TEST_F(GimmickActionsHazardTest, NeedlesPinACrateAtTheirHeightAndOtherGimmicksOnceTheyRest) {
  // Anime id 16015 is what makes a gimmick a crate here. The gimmick named by args[1] gets state 2
  // from a crate and 1 from another gimmick, even when the run pins nothing. A state of 2 is not
  // lowered to 1 by a later gimmick, as the last case shows.
  struct Case {
    const char* name;
    int animeId;
    int y;  // where the touching gimmick is when the run comes
    int stateBefore;
    bool pinned;  // its body is static afterwards
    float yAfter;
    int stateAfter;
  };
  // The pin height is 200: a crate at 131 or below is pinned there; the floor's top is at 0.
  const Case cases[] = {
      {"a crate past the pin height", 16015, 100, 0, true, 131.0f, 2},
      {"a crate just at it", 16015, 131, 0, true, 131.0f, 2},
      {"a crate above it, in the air", 16015, 300, 0, false, 300.0f, 2},
      {"another gimmick resting on the floor", 161500, 10, 0, true, 10.0f, 1},
      {"another gimmick in the air", 161500, 300, 0, false, 300.0f, 1},
      {"a crate's state stays", 161500, 10, 2, true, 10.0f, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    // The floor box starts at y -40 and is 40 high, so its top is at 0. The touching gimmick's box
    // is 20 high, which is why one at y 10 rests on it. Body type 1 lets it fall and be pinned.
    build({caller(55, {{0, 200}, {1, fullId(kValveA)}}), animated(kOther, 0, c.y, c.animeId, 1),
           gimmickRecord(kStage, kValveA, 0), boxShape(kFloor, -500, -40, 1000, 40, 0)});
    gimmick(kValveA)->gimmickState = c.stateBefore;
    // Resting needs its contact with the floor.
    for (int i = 0; i < 3; ++i) frame();
    // Read after the three frames, because a gimmick in the air has already fallen a little by
    // then. Gimmicks that are not moved are compared with this height, and only a pinned crate
    // with yAfter, which is 69 under the pin height of 200.
    const float y = gimmick(kOther)->getPosition().y;
    ASSERT_NEAR(y, static_cast<float>(c.y), 2.0f);
    EXPECT_TRUE(runWith(INVOKER_TOUCH_START, gimmick(kOther)));
    ASSERT_NE(gimmick(kOther)->getBody(), nullptr);
    EXPECT_EQ(gimmick(kOther)->getBody()->GetType() == b2_staticBody, c.pinned);
    EXPECT_NEAR(gimmick(kOther)->getPosition().y, c.pinned && c.animeId == 16015 ? c.yAfter : y, 1e-3f);
    EXPECT_EQ(gimmick(kValveA)->gimmickState, c.stateAfter);
    EXPECT_EQ(flagsSet(), 2) << "no common effects";
    clearFlags();
  }
}

TEST_F(GimmickActionsHazardTest, NeedlesLetCharactersAndStaticGimmicksBe) {
  build({caller(55, {{0, 200}, {1, fullId(kValveA)}}), gimmickRecord(kStage, kValveA, 0), animated(kOther, 0, 100)});
  placeCharacter(actingGirl, 0.0f, 50.0f);
  // The girl at 50 and the static gimmick at 100 are both far below the pin height, so it is not
  // their height that spares them. The run still returns true for them and for null, but the state
  // of the gimmick in args[1] stays 0.
  for (clsObjectBase* context : {static_cast<clsObjectBase*>(&actingGirl), static_cast<clsObjectBase*>(gimmick(kOther)),
                                 static_cast<clsObjectBase*>(nullptr)}) {
    EXPECT_TRUE(runWith(INVOKER_TOUCH_START, context));
    EXPECT_EQ(gimmick(kValveA)->gimmickState, 0);
  }
  EXPECT_EQ(actingGirl.getBody()->GetType(), b2_dynamicBody);
}

TEST(RestsOnSomething, OnlyGroundBelowTheMiddleThatIsNotACharacterHoldsAnObject) {
  struct Case {
    const char* name;
    b2BodyType groundType;
    float groundY;  // centre of a 200 x 20 ground box under (or over) a 40 x 40 box at 0
    bool sensor;
    bool rests;
  };
  // The 40 x 40 box reaches down to -20, and a ground box 20 high centred at -30 has its top at
  // -20, so the two just touch. At 30 the same contact lies on the upper side. The dynamic case
  // differs from the first only in its body type, and that is enough to refuse it.
  const Case cases[] = {
      {"static ground below", b2_staticBody, -30.0f, false, true},
      {"kinematic ground below", b2_kinematicBody, -30.0f, false, true},
      {"dynamic ground below", b2_dynamicBody, -30.0f, false, false},
      {"a ceiling above", b2_staticBody, 30.0f, false, false},
      {"a sensor below", b2_staticBody, -30.0f, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clsBox2DWorld world;
    // Without gravity neither the object nor a dynamic ground box falls away before the contact is
    // looked at.
    world.world().SetGravity(b2Vec2(0.0f, 0.0f));
    objecttest::clsTestObject object(OBJECT_KIND_GIMMICK);
    b2Body* body = objecttest::makeBody(world, b2_dynamicBody, 0.0f, 0.0f);
    objecttest::addBox(body, 40.0f, 40.0f);
    object.attachBody(body);
    b2Body* ground = objecttest::makeBody(world, c.groundType, 0.0f, c.groundY);
    objecttest::addBox(ground, 200.0f, 20.0f)->SetSensor(c.sensor);
    // Box2D finds contacts while stepping, so without this step the object would have none to look
    // at.
    world.world().Step(1.0f / 60.0f, 8, 3);
    EXPECT_EQ(restsOnSomething(object), c.rests);
    object.destroyBody();
  }
}

// ---- seeds ----

TEST_F(GimmickActionsHazardTest, APlantShootsOnlyASeedThatIsOutOfPlayFromItsMuzzleAlongItsAngle) {
  // args[0] is the force: 600 becomes 6 N, a hundredth of the number given. args[1] and args[2]
  // name the seeds the plant may shoot.
  stcMapGimmick plant = animatedCaller(26, {{0, 600}, {1, fullId(kSeedA)}, {2, fullId(kSeedB)}}, 200);
  // Records hold a position with its sign turned, so -100 and -300 put the plant at (100, 300).
  // The seed is then expected at x 132, a muzzle 32 to the right of the plant.
  plant.posX = -100;
  plant.posY = -300;
  build({plant, animated(kSeedA, 0, 0, 161500, 1), animated(kSeedB, 500, 0, 161500, 1)});
  EXPECT_FALSE(call()) << "both seeds are in play";
  EXPECT_EQ(actorOf(kOwner).currentMotion, 200);
  // Only the second seed is taken out of play, so the plant has to pass over the first one in its
  // list to find it.
  gimmick(kSeedB)->setEnable(false);
  EXPECT_TRUE(call());
  EXPECT_EQ(actorOf(kOwner).currentMotion, 210);
  EXPECT_EQ(flagsSet(), 2) << "the common effects wait for the shot";
  EXPECT_FALSE(call()) << "already shooting";

  // Frames before 5 do nothing; frame 5 shoots.
  actorOf(kOwner).speed = 1.0f;
  actorOf(kOwner).currentFrame = 3.0f;
  action().update();
  EXPECT_FALSE(gimmick(kSeedB)->isEnable());
  actorOf(kOwner).currentFrame = 5.0f;
  action().update();
  EXPECT_FALSE(gimmick(kSeedB)->isEnable()) << "rebuilt at the map's safe point";
  map.runRespawns();
  // Fetched after runRespawns(), since the shot only asks for the rebuild and the seed is not
  // enabled until the map has carried it out.
  clsGimmick* seed = gimmick(kSeedB);
  ASSERT_TRUE(seed->isEnable());
  EXPECT_EQ(flagsSet(), 3);
  EXPECT_FLOAT_EQ(seed->getPosition().x, 132.0f);
  EXPECT_FLOAT_EQ(seed->getPosition().y, 300.0f);
  EXPECT_FLOAT_EQ(seed->getPosition().z, gimmick(kOwner)->getPosition().z + 1.0f);
  ASSERT_NE(seed->getBody(), nullptr);
  // 6 N on 1 kg for one step of a sixtieth of a second, along the plant's angle 0.
  map.getLayerWorld(3)->world().Step(1.0f / 60.0f, 8, 3);
  EXPECT_NEAR(seed->getBody()->GetLinearVelocity().x, 6.0f / 60.0f, 1e-4f);
  EXPECT_TRUE(camera.targets(0).empty()) << "only plant 16025 is followed";
}

TEST_F(GimmickActionsHazardTest, ThePlantWhoseSeedsTheCameraFollowsAddsThemForTwoSeconds) {
  build({animatedCaller(26, {{0, 600}, {1, fullId(kSeedA)}}, 200), animated(kSeedA, 0, 0, 161500, 1)});
  gimmick(kSeedA)->setEnable(false);
  // The data id is set on the actor after the build. This plant has the same action and motion as
  // the one in the test before, so the id alone decides that the camera follows.
  actorOf(kOwner).dataId = 16025;
  ASSERT_TRUE(call());
  actorOf(kOwner).speed = 1.0f;
  // With a speed of 1 a frame of 5.5 still counts as the shot at frame 5, so the animation need
  // not land on it exactly.
  actorOf(kOwner).currentFrame = 5.5f;
  action().update();
  map.runRespawns();
  for (int list = 0; list < 2; ++list) {
    ASSERT_EQ(camera.targets(list).size(), 1u);
    EXPECT_EQ(camera.targets(list)[0].object, gimmick(kSeedA));
    // 120 frames are two seconds at 60 frames a second. The seed is added to both target lists
    // with the same lifetime.
    EXPECT_EQ(camera.targets(list)[0].lifetime, 120);
  }
  // Past the shot and at the end of the sequence: back to rest.
  actorOf(kOwner).currentFrame = 7.0f;
  // Key type 8 together with sequenceEnded stands for an animation that has been shown to its end,
  // so no frames have to be played for it.
  actorOf(kOwner).keyType = 8;
  anime(kOwner)->sequenceEnded = 1;
  action().update();
  EXPECT_EQ(actorOf(kOwner).currentMotion, 200);
}

// Each touch that counts takes one bounce away, and the one that uses up the last bursts the seed
// by turning motion 300 into 310.
TEST_F(GimmickActionsHazardTest, ASeedBurstsAfterItsBouncesNotCountingSensorsOrItsOwnKind) {
  enum eToucher { kPlain, kSameKind, kSensor };
  struct Case {
    const char* name;
    int bounces;  // args[0]; unset: 3
    std::vector<eToucher> touches;
    int burstAt;  // index of the touch that bursts it, -1 never
  };
  // With 2 bounces and touches of same kind, plain, same kind, plain, only indexes 1 and 3 count,
  // so the burst comes at 3. With the default of 3, plain touches burst the seed at index 2, and
  // the fourth touch finds it already burst.
  const Case cases[] = {
      {"three by default", ARG_NULL_VALUE, {kPlain, kPlain, kPlain, kPlain}, 2},
      {"one", 1, {kPlain, kPlain}, 0},
      {"seeds of kind 2004 do not count", 2, {kSameKind, kPlain, kSameKind, kPlain}, 3},
      {"sensors do not count", 2, {kSensor, kPlain, kSensor, kPlain}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    camera.clearTargets();
    build({animatedCaller(27, {{0, c.bounces}}, 300), animated(kOther, 0, 0, 2004), animated(kValveA, 0, 0)});
    // The seed is put on the camera beforehand, otherwise the check for an empty target list after
    // the burst would hold without anything being removed.
    camera.addTarget(-1, stcCameraTarget::init(gimmick(kOwner), clsVector3{}));
    b2Body* sensorBody = objecttest::makeBody(*map.getLayerWorld(3), b2_staticBody, 0.0f, 0.0f);
    b2Fixture* sensor = objecttest::addBox(sensorBody, 10.0f, 10.0f);
    // Both fixtures sit on one body, so sensor and solid touches differ only in the fixture handed
    // to the trigger.
    sensor->SetSensor(true);
    b2Fixture* solid = objecttest::addBox(sensorBody, 10.0f, 10.0f);
    int burstAt = -1;
    for (std::size_t i = 0; i < c.touches.size(); ++i) {
      // Through the seed's trigger, as a touch reaches it.
      clsObject* toucher = c.touches[i] == kSameKind ? gimmick(kOther) : gimmick(kValveA);
      // A sensor touch is refused by the trigger itself, so fire() returns false. A touch by a
      // seed of the same kind is taken and returns true, but uses no bounce. Touches after the
      // burst are still taken as well.
      EXPECT_EQ(gimmick(kOwner)->invokers()[0]->fire(INVOKER_TOUCH_START, toucher, nullptr,
                                                     c.touches[i] == kSensor ? sensor : solid),
                c.touches[i] != kSensor);
      if (burstAt < 0 && actorOf(kOwner).currentMotion == 310) burstAt = static_cast<int>(i);
    }
    EXPECT_EQ(burstAt, c.burstAt);
    EXPECT_TRUE(camera.targets(0).empty()) << "a burst seed leaves the camera";
    // Shown to its end, the burst seed leaves play.
    actorOf(kOwner).keyType = 8;
    anime(kOwner)->sequenceEnded = 1;
    frame();
    EXPECT_FALSE(gimmick(kOwner)->isEnable());
  }
}

TEST_F(GimmickActionsHazardTest, ASeedThatNeverBouncesOutBurstsAfter180Frames) {
  build({animatedCaller(27, {}, 300)});
  EXPECT_TRUE(runWith(INVOKER_CALL_GIMMICK, gimmick(kOwner)));
  const auto changes = motionChanges(200);
  EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{180, 310}}));
  // Running out of time also leaves no bounces, just as if the touches had used them up.
  EXPECT_EQ(actionAs<clsGimmickAction_SeedBullet>().bouncesLeft, 0);
}

// ---- the splash ----

TEST_F(GimmickActionsHazardTest, ASplashRidesItsSurfaceUntilItEndsThenTheCommonEffectsFollow) {
  // args[0] names the surface and args[1] is a height above it. The splash keeps its own x, 400
  // from the turned sign of -400, and takes y from the surface: 100 + 30 = 130, then 150 + 30 =
  // 180 once the surface has moved.
  stcMapGimmick splash = caller(59, {{0, fullId(kOther)}, {1, 30}});
  splash.posX = -400;
  build({splash, gimmickRecord(kStage, kOther, 0, 0, 100)});
  clsMEEffectManager& effects = getEffectManager();
  ASSERT_TRUE(call());
  EXPECT_EQ(flagsSet(), 2);
  auto& action = actionAs<clsGimmickAction_SplashEffect>();
  const int handle = action.splash.handle;
  ASSERT_NE(effects.findRequest(handle), nullptr);
  EXPECT_EQ(effects.findRequest(handle)->id, 209900);
  EXPECT_EQ(effects.findRequest(handle)->motion, 10);
  EXPECT_FLOAT_EQ(effects.findRequest(handle)->position.x, 400.0f);
  EXPECT_FLOAT_EQ(effects.findRequest(handle)->position.y, 130.0f);
  gimmick(kOther)->setPosition(clsVector3{0.0f, 150.0f, 0.0f, 1.0f}, false);
  frame();
  EXPECT_FLOAT_EQ(effects.findRequest(handle)->position.y, 180.0f);
  EXPECT_EQ(flagsSet(), 2);
  // The effect ends and another one takes its handle: the splash lets it be.
  effects.stop(handle);
  stcEffectRequest other = initEffectRequest(10400, 1, clsVector3{7.0f, 7.0f, 0.0f, 1.0f});
  // The rest of the test depends on the manager giving out the same handle again. The handle then
  // exists but belongs to effect 10400, so the action cannot tell from the handle alone that its
  // splash is over.
  ASSERT_EQ(effects.play(other), handle);
  frame();
  EXPECT_EQ(flagsSet(), 3);
  EXPECT_EQ(action.splash.handle, -1);
  gimmick(kOther)->setPosition(clsVector3{0.0f, 500.0f, 0.0f, 1.0f}, false);
  frame();
  // The surface is now at 500, so a splash still following the handle would have moved this effect
  // to 530.
  EXPECT_FLOAT_EQ(effects.findRequest(handle)->position.y, 7.0f);
  map.release();
  EXPECT_TRUE(effects.exists(handle)) << "not the splash's to stop";
}

// A splash the effect manager does not make (its animation is not in its bank) is over at once:
// the common effects follow in the same call, and nothing waits for an effect that never plays.
TEST_F(GimmickActionsHazardTest, ASplashTheManagerDoesNotMakeIsOverAtOnce) {
  build({caller(59, {})});
  // Unloading the bank after the build lets the action start as usual and makes only the playing
  // of the effect fail.
  mirrowtest::CGraAnmMgr::s_singleton->unload(7);
  testsupport::DebugCapture output;
  ASSERT_TRUE(call());
  EXPECT_EQ(getEffectManager().effectCount(), 0u);
  EXPECT_EQ(actionAs<clsGimmickAction_SplashEffect>().splash.handle, -1);
  EXPECT_EQ(flagsSet(), 3);
  frame();
  EXPECT_EQ(flagsSet(), 3);
  getEffectManager().clear();
  // The message appears exactly once although a frame has run since the call, so the action does
  // not try to play the effect again.
  EXPECT_EQ(output.text(), "effect 209900 not played: its animation is not in bank 7\n");
}

TEST_F(GimmickActionsHazardTest, ASplashGoneWithItsGimmickStopsItsEffect) {
  build({caller(59, {})});
  ASSERT_TRUE(call());
  EXPECT_EQ(getEffectManager().effectCount(), 1u);
  // Here the splash is still playing and its handle still its own, so releasing the map has to
  // stop it, unlike a handle that has passed to another effect.
  map.release();
  EXPECT_EQ(getEffectManager().effectCount(), 0u);
}

// ---- the water level ----

class WaterLevelTest : public GimmickActionsHazardTest {
 protected:
  // The water (owner and partner at x 0 and 50), its valves, and a box that floats at y 20.
  void buildWater(int valveA, int valveB) {
    stcMapGimmick water = caller(43, {{0, fullId(kValveA)}, {1, fullId(kValveB)}});
    build({water, gimmickRecord(kStage, kOther, 0, 50, 0), gimmickRecord(kStage, kValveA, 0),
           gimmickRecord(kStage, kValveB, 0), boxShape(kFloor, -50, 0, 100, 40, 0)});
    // The valve states are set after the build and before call(), so the first update already
    // finds them.
    gimmick(kValveA)->gimmickState = valveA;
    gimmick(kValveB)->gimmickState = valveB;
  }
};

TEST_F(WaterLevelTest, TheFirstUpdatePutsTheWaterAtTheLevelOfItsValves) {
  struct Case {
    int valveA;
    int valveB;
    int level;
    float y;
  };
  // Equal states give level 1, whether both are 0 or both 1. Valve A alone gives level 0 and valve
  // B alone level 2. The pair 5 and 7 is unequal and outside 0 and 1, and gives level 0. On this
  // first update the water is put at its level without a move.
  const Case cases[] = {{1, 0, 0, 0.0f}, {0, 0, 1, -220.0f}, {1, 1, 1, -220.0f}, {0, 1, 2, -722.0f}, {5, 7, 0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.valveA) + "/" + std::to_string(c.valveB));
    map.release();
    actors.clear();
    buildWater(c.valveA, c.valveB);
    EXPECT_TRUE(call());
    frame();
    EXPECT_EQ(gimmick(kOwner)->gimmickState, c.level);
    EXPECT_FLOAT_EQ(gimmick(kOwner)->getPosition().y, c.y);
    EXPECT_FLOAT_EQ(gimmick(kOther)->getPosition().y, c.y);
    EXPECT_FLOAT_EQ(gimmick(kOther)->getPosition().x, 50.0f);
  }
}

TEST_F(WaterLevelTest, ShuttingValveARaisesTheWaterOver60FramesWithWhatFloatsAndTheGirlOnIt) {
  buildWater(1, 0);
  ASSERT_TRUE(call());
  frame();
  ASSERT_EQ(gimmick(kOwner)->gimmickState, 0);
  // The box falls in: it is held still from now on and rides the water.
  EXPECT_TRUE(runWith(INVOKER_TOUCH_START, gimmick(kFloor)));
  // The second touch by the same box must not enter it twice, or the list compared below would
  // hold two entries.
  EXPECT_TRUE(runWith(INVOKER_TOUCH_START, gimmick(kFloor)));
  EXPECT_TRUE(runWith(INVOKER_TOUCH_START, &actingGirl)) << "characters do not float";
  const auto& floaters = actionAs<clsGimmickAction_301Water>().floaters;
  EXPECT_EQ(std::vector<clsObject*>(floaters.begin(), floaters.end()), (std::vector<clsObject*>{gimmick(kFloor)}));
  placeCharacter(actingGirl, 0.0f, 60.0f);
  // The girl starts above the box's top at 40. These frames let her settle on it, so that girlY is
  // her standing height and the contact that carries her exists.
  for (int i = 0; i < 20; ++i) frame();
  ASSERT_TRUE(gimmick(kFloor)->isTouchingObject(&actingGirl));
  const float girlY = actingGirl.getPosition().y;
  gimmick(kValveA)->gimmickState = 0;
  frame();  // the move starts
  struct Step {
    int frames;
    float y;
    int state;
  };
  // The move is 3.6 a frame: 30 frames give -108 and 60 give -216. The state stays 0 on the way
  // and becomes 1 only at the end. The water then rests at -216, not at the -220 a first update
  // would give for the same valves.
  for (const Step& s : {Step{30, -108.0f, 0}, Step{30, -216.0f, 1}}) {
    for (int i = 0; i < s.frames; ++i) frame();
    EXPECT_NEAR(gimmick(kOwner)->getPosition().y, s.y, 1e-3f);
    EXPECT_NEAR(gimmick(kOther)->getPosition().y, s.y, 1e-3f);
    EXPECT_NEAR(gimmick(kFloor)->getPosition().y, s.y, 1e-3f);
    EXPECT_EQ(gimmick(kOwner)->gimmickState, s.state);
  }
  EXPECT_EQ(gimmick(kFloor)->getBody()->GetType(), b2_staticBody);
  // She is not among the floaters and is carried by standing on the box, so her height is checked
  // more loosely than that of the water.
  EXPECT_NEAR(actingGirl.getPosition().y, girlY - 216.0f, 2.0f);
  frame();
  EXPECT_NEAR(gimmick(kOwner)->getPosition().y, -216.0f, 1e-3f) << "it stays";
}

// ---- one drop of liquid ----

TEST_F(GimmickActionsHazardTest, LiquidIsOneDropAtTheTargetInItsColourWithHalfTheAlpha) {
  // The target is given by local id here. args[1] and args[2] are an offset from it, args[4] and
  // args[5] the velocity, and args[6] the lifetime. args[3] is left unset.
  stcMapGimmick r = caller(67, {{0, kOther}, {1, 10}, {2, -20}, {4, 3}, {5, -2}, {6, 5}});
  build({r, gimmickRecord(kStage, kOther, 0, 100, 200)});
  // The lowest byte is red, so 0xFE302010 gives 0x10, 0x20, 0x30 and an alpha of 0xFE, of which
  // half is 0x7F.
  gimmick(kOther)->colorTable()[2] = 0xFE302010u;
  ASSERT_TRUE(call());
  EXPECT_EQ(flagsSet(), 3);
  clsParticleSystem& system = *map.getLayerWorld(3)->getParticleSystem();
  ASSERT_EQ(system.getLiveParticleCount(), 1);
  // The particle system works in hundredths of map units: (100 + 10) / 100 = 1.1 and (200 - 20) /
  // 100 = 1.8. The velocity is handed over unscaled.
  EXPECT_FLOAT_EQ(system.getPositionBuffer()[0].x, 1.1f);
  EXPECT_FLOAT_EQ(system.getPositionBuffer()[0].y, 1.8f);
  EXPECT_FLOAT_EQ(system.getVelocityBuffer()[0].x, 3.0f);
  EXPECT_FLOAT_EQ(system.getVelocityBuffer()[0].y, -2.0f);
  EXPECT_EQ(system.getColorBuffer()[0], (stcParticleColor{0x10, 0x20, 0x30, 0x7F}));
  EXPECT_FLOAT_EQ(system.getParticleLifetime(0), 5.0f);
  EXPECT_EQ(system.getFlagsBuffer()[0], 0x4000u);

  clearFlags();
  map.release();
  // No gimmick has the id 99, so the call fails before anything is applied and the reading stays
  // 0.
  build({caller(67, {{0, 99}})});
  EXPECT_FALSE(call()) << "no target";
  EXPECT_EQ(flagsSet(), 0);
}

}  // namespace
}  // namespace Tavrin::hazardtest
