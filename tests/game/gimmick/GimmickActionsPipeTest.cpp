// The devices: the pipe takes the girl in (weightless, colliding with nothing, the camera let go)
// and lets her out again along straight lines of 60 frames, or pans the camera; the cart's
// animation follows its push; the circulator switches on, off and into its hurried phase with its
// partner in step.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "game/gimmick/GimmickActionsPipe.h"
#include "game/world/MapCamera.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::withAction;

using gimmicktest::kAfterRunFlag;
using gimmicktest::kEffectFlag;
using gimmicktest::kOther;
using gimmicktest::kOwner;
using gimmicktest::kStage;
using tools::actionSlot;
using tools::gimmickRecord;
using tools::invokerSlot;

using Args = std::vector<std::pair<int, int>>;

// A girl that keeps what the pipe asks of her.
class clsPipeGirl : public maptest::clsTestCharacter {
 public:
  clsPipeGirl() : clsTestCharacter(CHARA_TYPE_GIRL) {}
  // Notes the request and reports success without passing it to the base, so no real action begins
  // and moves her; a test sees exactly what the pipe asked for.
  bool startAction(int id, int arg, clsObject* target) override {
    actions.push_back({id, arg, target});
    return true;
  }
  void setFacing(bool negative) override { facing = negative ? -1 : 1; }
  int getFacing() const override { return facing; }
  void playMotion(int played) override { motions.push_back(played); }
  // Goes into the same list as playMotion, with its frames noted besides. A motion with no entry
  // in blends was therefore started at once.
  void blendMotion(int played, int frames) override {
    motions.push_back(played);
    blends.push_back(frames);
  }
  void setAnimeSpeed(float speed) override { speeds.push_back(speed); }
  void clearFallHeight() override { ++fallClears; }
  // The tests compare whole lists, so entries left from an earlier case would fail the next one.
  // Facing goes back to 1, the value a new girl starts with.
  void forget() {
    actions.clear();
    facing = 1;
    motions.clear();
    blends.clear();
    speeds.clear();
    fallClears = 0;
  }

  struct stcStarted {
    int id;
    int arg;
    clsObject* target;
    bool operator==(const stcStarted&) const = default;
  };
  std::vector<stcStarted> actions;
  int facing = 1;
  std::vector<int> motions;
  std::vector<int> blends;  // frames of each blended motion
  std::vector<float> speeds;
  int fallClears = 0;
};

// The x place grows by 200 pixels per local id, so two of these records stand apart from each
// other.
stcMapGimmick animated(int localId, int motion) {
  stcMapGimmick r = gimmickRecord(kStage, localId, MAP_GIMMICK_KIND_ANIME, 200 * localId, 100);
  r.animeId = 161500;
  r.animeSeq = motion;
  return r;
}

class GimmickActionsPipeTest : public gimmicktest::ActionStageFixture {
 protected:
  void TearDown() override {
    // Box2D frees bodies together with their world, so she gives up hers before the base tears the
    // stage down, the same order as in rebuildWithGirl.
    girl.release();
    ActionStageFixture::TearDown();
  }
  // The records built with the pipe girl at (x, y), weighing as usual, and the camera at the origin.
  void buildWithGirl(const std::vector<stcMapGimmick>& records, float x = 300.0f, float y = 400.0f) {
    *g_dbTables.mapGimmicks[0] = records;
    camera.reset(&map);
    // A failed ASSERT here leaves only this helper, not the test that called it; that test then
    // goes on with a half-built stage and reports further failures.
    ASSERT_TRUE(map.setupStage(kStage, &girl, &giant, &camera, 0, false));
    map.init();
    placeCharacter(girl, x, y);
    // Set to a known weight of 1, so that a later 0 or an unchanged 1 can be put down to the pipe.
    girl.setGravityScale(1.0f);
    // Makes her a target before the run; without this cameraFollowsGirl would be false from the
    // start and the check that the pipe lets the camera go would prove nothing.
    camera.addTargetObject(&girl);
  }
  // The same on a fresh map, with a fresh save image and a girl who has forgotten the last case.
  void rebuildWithGirl(const std::vector<stcMapGimmick>& records) {
    // The girl goes before the map whose world holds her body. The save data is reset as well,
    // since flags set by the last case would otherwise count in this one.
    girl.release();
    map.release();
    resetSaveData();
    girl.forget();
    buildWithGirl(records);
  }
  // The object handed over is the second gimmick, not the girl. A run with a null object fails, so
  // stages that use this helper need a kOther record.
  bool runPipe() { return runWith(INVOKER_CALL_GIMMICK, gimmick(kOther)); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // The girl's collision bits as her fixtures have them.
  std::pair<std::uint16_t, std::uint16_t> girlFilter() const {
    // Looks at the first fixture in her body's list and takes it as speaking for her.
    const b2Fixture* f = girl.getBody() != nullptr ? girl.getBody()->GetFixtureList() : nullptr;
    // A missing body or fixture gives an impossible pair instead of zeros, because {0, 0} is the
    // very answer the tests expect while she is in the pipe.
    if (f == nullptr) return {0xDEAD, 0xDEAD};
    return {f->GetFilterData().categoryBits, f->GetFilterData().maskBits};
  }
  bool cameraFollowsGirl() const {
    // Searches each of the camera's target lists and compares addresses, so it does not matter in
    // which list she is entered.
    for (int list = 0; list < clsMapCamera::kListCount; ++list) {
      for (const stcCameraTarget& t : camera.targets(list)) {
        if (t.object == &girl) return true;
      }
    }
    return false;
  }
  // The girl's place after the frames: without gravity and collisions she goes only where the pipe
  // puts her.
  clsVector3 girlAfter(int n) {
    // Counts from the present frame, not from the run: a caller that thinks in frames since the
    // run has to pass the difference.
    frames(n);
    return girl.getPosition();
  }

  clsPipeGirl girl;
};

TEST_F(GimmickActionsPipeTest, APipeTakesTheGirlInAlongItsOffsetAndLeavesHerWeightlessUntilItLetsHerOut) {
  // Argument 0 is the mode, here 1 for taking her in; arguments 1 and 2 are the offset, which is
  // subtracted from her place.
  buildWithGirl({withAction(gimmickRecord(kStage, kOwner, 0), 32, {{0, 1}, {1, 100}, {2, -40}}),
                 gimmickRecord(kStage, kOther, 0, 900, 0)});
  ASSERT_TRUE(runPipe());
  EXPECT_EQ(girl.actions, (std::vector<clsPipeGirl::stcStarted>{{0, 0, nullptr}})) << "the default action";
  EXPECT_FLOAT_EQ(girl.getGravityScale(), 0.0f);
  EXPECT_EQ(girlFilter(), (std::pair<std::uint16_t, std::uint16_t>{0, 0})) << "she passes through everything";
  EXPECT_FALSE(cameraFollowsGirl());
  // flagsSet() reads 0 after a failed run, 2 once a run has succeeded, and 3 when the common
  // effects have followed. A device that takes time shows 2 until its last frame.
  EXPECT_EQ(flagsSet(), 2) << "the common effects wait for the end of the way";
  struct Step {
    int frames;  // since the run
    float x, y;
  };
  // From (300, 400) by minus (100, -40) in 60 frames, on a straight line.
  int done = 0;
  // One frame moves her by -100/60 in x and 40/60 in y. After 59 frames that is 300 - 98.33333 =
  // 201.66667 and 400 + 39.33333 = 439.33333, one step short of the end.
  for (const Step& s : {Step{15, 275.0f, 410.0f}, Step{45, 225.0f, 430.0f}, Step{59, 201.66667f, 439.33333f}}) {
    SCOPED_TRACE(s.frames);
    // The steps count from the run, so the loop advances by 15, 30 and 14 frames; the single frame
    // after it is the 60th.
    const clsVector3 p = girlAfter(s.frames - done);
    done = s.frames;
    EXPECT_NEAR(p.x, s.x, 1e-3f);
    EXPECT_NEAR(p.y, s.y, 1e-3f);
    EXPECT_EQ(flagsSet(), 2);
  }
  frame();
  EXPECT_NEAR(girl.getPosition().x, 200.0f, 1e-3f);
  EXPECT_NEAR(girl.getPosition().y, 440.0f, 1e-3f);
  EXPECT_EQ(flagsSet(), 3);
  EXPECT_EQ(girl.motions, (std::vector<int>{20})) << "facing +1: motion 20";
  EXPECT_TRUE(girl.blends.empty()) << "at once";
  // Inside she waits weightless.
  frames(30);
  // With gravity acting, 30 frames would have pulled her down; an unchanged y shows that nothing
  // gives her weight back at the end of the way in.
  EXPECT_NEAR(girl.getPosition().y, 440.0f, 1e-3f);
  EXPECT_FLOAT_EQ(girl.getGravityScale(), 0.0f);
}

TEST_F(GimmickActionsPipeTest, APipeLetsTheGirlOutFacingTheWaySheGoesAndGivesHerBackWeightCollisionsAndTheCamera) {
  struct Case {
    const char* name;
    Args args;
    int facing;  // after the run
    std::vector<int> motions;
    float endX, endY;
    int frames;  // until she is out
  };
  // Mode 2 subtracts the offset too: from (300, 400), {1, -200} ends at x 500, and {1, 50}, {2,
  // 100} at (250, 300). Only an offset in x turns her, and the motion's sign follows the new
  // facing; without one the list of motions stays empty.
  const Case cases[] = {
      {"200 pixels toward larger x: facing +1", {{0, 2}, {1, -200}}, 1, {20}, 500.0f, 400.0f, 60},
      {"toward smaller x: facing -1", {{0, 2}, {1, 50}, {2, 100}}, -1, {-20}, 250.0f, 300.0f, 60},
      {"only down: her facing kept", {{0, 2}, {2, 100}}, 1, {}, 300.0f, 300.0f, 60},
      {"no offset: out at once", {{0, 2}}, 1, {}, 300.0f, 400.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rebuildWithGirl(
        {withAction(gimmickRecord(kStage, kOwner, 0), 32, c.args), gimmickRecord(kStage, kOther, 0, 900, 0)});
    // As a pipe's mouth leaves her: weightless, meeting nothing, her body fallen asleep.
    girl.setGravityScale(0.0f);
    girl.setCategoryAndMask(0, 0);
    girl.getBody()->SetAwake(false);
    // The build made her a target. The lists are emptied so that finding her there at the end
    // shows the pipe put her back.
    camera.clearTargets();
    ASSERT_TRUE(runPipe());
    EXPECT_EQ(girl.facing, c.facing);
    EXPECT_EQ(girl.motions, c.motions);
    // Expects one blend of 20 frames per motion, hence none where she does not turn. On the way in
    // the motion comes without a blend.
    EXPECT_EQ(girl.blends, std::vector<int>(c.motions.size(), 20)) << "she turns over 20 frames";
    // With no offset there is no way to travel: everything after this block must already hold
    // straight after the run, before a single frame.
    if (c.frames > 0) {
      EXPECT_FLOAT_EQ(girl.getGravityScale(), 0.0f);
      EXPECT_FALSE(cameraFollowsGirl());
      const clsVector3 half = girlAfter(c.frames / 2);
      EXPECT_NEAR(half.x, (300.0f + c.endX) / 2.0f, 1e-3f);
      EXPECT_NEAR(half.y, (400.0f + c.endY) / 2.0f, 1e-3f);
      // 30 frames are done, and 29 more make 59: the last frame on which the common effects are
      // still due.
      frames(c.frames / 2 - 1);
      EXPECT_EQ(flagsSet(), 2);
      frame();
      EXPECT_NEAR(girl.getPosition().x, c.endX, 1e-3f);
      EXPECT_NEAR(girl.getPosition().y, c.endY, 1e-3f);
    }
    EXPECT_EQ(flagsSet(), 3);
    EXPECT_FLOAT_EQ(girl.getGravityScale(), 1.0f);
    // Her bits were zeroed by hand above, so these values cannot simply have been left alone: the
    // pipe has to set the girl's standard bits.
    EXPECT_EQ(girlFilter(), (std::pair<std::uint16_t, std::uint16_t>{kGirlCategoryBits, kGirlMaskBits}));
    EXPECT_TRUE(cameraFollowsGirl());
    EXPECT_EQ(girl.speeds, (std::vector<float>{1.0f}));
    // Box2D does not move a sleeping body, and a changed gravity scale does not wake it. Left
    // asleep she would hang at the pipe's mouth in spite of her weight.
    EXPECT_TRUE(girl.getBody()->IsAwake()) << "she feels her weight again at once";
  }
}

TEST_F(GimmickActionsPipeTest, APipeWithoutAModePansTheCameraAndPutsTheGirlDownSafely) {
  struct Case {
    const char* name;
    Args args;
    bool pans;
    float cameraX, cameraY;  // at the end
    float girlX, girlY;
  };
  // Without a mode, arguments 1 and 2 name a place instead of an offset, and 3 the frames. The
  // girl goes there at once and the camera ends 150 above: y 300 gives 450. With x unset she keeps
  // her 300 and the camera its 0.
  const Case cases[] = {
      {"up to y 300 in 90 frames: the camera 150 above", {{2, 300}, {3, 90}}, true, 0.0f, 450.0f, 300.0f, 300.0f},
      {"across and up", {{1, -600}, {2, 300}, {3, 90}}, true, -600.0f, 450.0f, -600.0f, 300.0f},
      {"without a duration: only the common effects", {{2, 300}}, false, 0.0f, 0.0f, 300.0f, 400.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rebuildWithGirl(
        {withAction(gimmickRecord(kStage, kOwner, 0), 32, c.args), gimmickRecord(kStage, kOther, 0, 900, 0)});
    // Starting from x and y 0, the camera is at half the target's coordinates halfway through. The
    // depth of -50 is there to show that a pan leaves z alone.
    camera.setPosition(clsVector3{0.0f, 0.0f, -50.0f, 1.0f}, false);
    ASSERT_TRUE(runPipe());
    EXPECT_NEAR(girl.getPosition().x, c.girlX, 1e-3f);
    EXPECT_NEAR(girl.getPosition().y, c.girlY, 1e-3f);
    // A pan moves her in one jump, and her fall height is cleared once with it; where she is not
    // moved it is not touched.
    EXPECT_EQ(girl.fallClears, c.pans ? 1 : 0);
    if (!c.pans) {
      EXPECT_EQ(flagsSet(), 3);
      EXPECT_TRUE(cameraFollowsGirl());
      continue;
    }
    EXPECT_FALSE(cameraFollowsGirl());
    frames(45);
    EXPECT_NEAR(camera.getPosition().x, c.cameraX / 2.0f, 1e-3f);
    EXPECT_NEAR(camera.getPosition().y, c.cameraY / 2.0f, 1e-3f);
    EXPECT_FLOAT_EQ(camera.getPosition().z, -50.0f);
    // 45 and 44 frames make 89, so the effects must still be waiting; the next frame is the last
    // of the 90.
    frames(44);
    EXPECT_EQ(flagsSet(), 2);
    frame();
    EXPECT_NEAR(camera.getPosition().x, c.cameraX, 1e-3f);
    EXPECT_NEAR(camera.getPosition().y, c.cameraY, 1e-3f);
    EXPECT_EQ(flagsSet(), 3);
  }
}

TEST_F(GimmickActionsPipeTest, APipeRunWithoutAnObjectFailsAndLeavesTheGirlAlone) {
  buildWithGirl(
      {withAction(gimmickRecord(kStage, kOwner, 0), 32, {{0, 1}, {1, 100}}), gimmickRecord(kStage, kOther, 0, 900, 0)});
  // The refusal has to come before any change to the girl: her action, weight and camera target
  // are all checked to be as the build left them.
  EXPECT_FALSE(runWith(INVOKER_CALL_GIMMICK, nullptr));
  EXPECT_TRUE(girl.actions.empty());
  EXPECT_FLOAT_EQ(girl.getGravityScale(), 1.0f);
  EXPECT_TRUE(cameraFollowsGirl());
  EXPECT_EQ(flagsSet(), 0);
}

// ---- Trail ----

TEST_F(GimmickActionsPipeTest, ACartsAnimationFollowsItsPushAndItsWheelsFollowIt) {
  // The three arguments are the motions at rest, rolling and stopping. INVOKER_NONE starts the
  // action at set-up, so no run is needed.
  stcMapGimmick cart = withAction(animated(kOwner, 100), 31, {{0, 100}, {1, 200}, {2, 300}}, INVOKER_NONE);
  stcMapGimmick wheels = animated(kOther, 110);
  // A parent is named by stage and local id in one number, stage * 10000 + id. The wheels show
  // their parent's motion plus 10: 200 on the cart gives 210 on them.
  wheels.parentId = kStage * 10000 + kOwner;
  build({cart, wheels});
  EXPECT_EQ(flagsSet(), 2) << "running from the set-up, without the common effects";
  struct Step {
    const char* what;
    bool push;
    int ended;  // the cart's key type while the step runs
    int cart, wheels;
  };
  // The steps run in a row on one cart, each from where the last one left it. The stopping motion
  // is held until the key type reads 8, which is why the fifth step still shows 300 and the sixth
  // 100.
  const Step steps[] = {
      {"at rest", false, 0, 100, 110},          {"pushed: rolling", true, 0, 200, 210},
      {"still pushed", true, 0, 200, 210},      {"let go: stopping", false, 0, 300, 310},
      {"stopping goes on", false, 0, 300, 310}, {"the stop ended: at rest", false, 8, 100, 110},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    actorOf(kOwner).keyType = s.ended;
    // The push of one frame is what the cart sees in the next.
    for (int f = 0; f < 2; ++f) {
      if (s.push) gimmick(kOwner)->addPush(clsVector3{50.0f, 0.0f, 0.0f, 1.0f});
      frame();
    }
    EXPECT_EQ(actorOf(kOwner).motion(), s.cart);
    EXPECT_EQ(actorOf(kOther).motion(), s.wheels);
  }
}

TEST_F(GimmickActionsPipeTest, ACartWithoutItsMotionsSetNeverChangesItsAnimation) {
  build({withAction(animated(kOwner, 100), 31, {}, INVOKER_NONE)});
  gimmick(kOwner)->addPush(clsVector3{50.0f, 0.0f, 0.0f, 1.0f});
  frame();
  // The second frame gives the push time to reach the cart; an unchanged motion after one frame
  // alone would prove little.
  frame();
  EXPECT_EQ(actorOf(kOwner).motion(), 100) << "compared with the unset values, as stored";
}

// ---- Circulator ----

TEST_F(GimmickActionsPipeTest, ACirculatorSwitchesOnAndOffAndKeepsItsPartnerInStep) {
  struct Case {
    const char* name;
    int motion;  // the owner's before the run
    Args args;
    int trigger;
    bool result;
    int ownerAfter, partnerAfter;
  };
  // Argument 0 names the partner and 1 switches on or off. Motions are 100 off, 110 starting, 120
  // stopping, 130 running, and one more when hurried. The partner starts at 100 throughout, so
  // where the owner does not switch it stays there, even beside a running owner.
  const Case cases[] = {
      {"off, switched on: starting", 100, {{0, kOther}, {1, 1}}, INVOKER_CALL_GIMMICK, true, 110, 110},
      {"stopping, switched on: starting", 120, {{0, kOther}, {1, 1}}, INVOKER_CALL_GIMMICK, true, 110, 110},
      {"running, switched off: stopping", 130, {{0, kOther}, {1, 0}}, INVOKER_CALL_GIMMICK, true, 120, 120},
      {"starting, switched off: stopping", 110, {{0, kOther}, {1, 0}}, INVOKER_CALL_GIMMICK, true, 120, 120},
      {"running, switched on: no change", 130, {{0, kOther}, {1, 1}}, INVOKER_CALL_GIMMICK, true, 130, 100},
      {"off, switched off: no change", 100, {{0, kOther}, {1, 0}}, INVOKER_CALL_GIMMICK, true, 100, 100},
      {"running, a shadow call: the partner hurries", 130, {{0, kOther}, {1, 0}}, INVOKER_CALL_SHADOW, true, 130, 131},
      {"off, a shadow call: nothing", 100, {{0, kOther}}, INVOKER_CALL_SHADOW, true, 100, 100},
      {"no partner: fails", 100, {{1, 1}}, INVOKER_CALL_GIMMICK, false, 100, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    // The fake actors of the last case are dropped too, so that the motions read below belong to
    // the new stage.
    actors.clear();
    resetSaveData();
    build({withAction(animated(kOwner, c.motion), 25, c.args), animated(kOther, 100)});
    EXPECT_EQ(runWith(c.trigger, gimmick(kOther)), c.result);
    EXPECT_EQ(actorOf(kOwner).motion(), c.ownerAfter);
    EXPECT_EQ(actorOf(kOther).motion(), c.partnerAfter);
    // A run that finds nothing to change still counts as a success and brings the common effects;
    // only the failed one leaves no flag.
    EXPECT_EQ(flagsSet(), c.result ? 3 : 0);
  }
  EXPECT_FALSE(runWith(INVOKER_CALL_GIMMICK, nullptr)) << "without an object";
}

TEST_F(GimmickActionsPipeTest, AHurriedCirculatorShowsItOnItsPartnerForSixHundredFrames) {
  build({withAction(animated(kOwner, 130), 25, {{0, kOther}, {1, 0}}), animated(kOther, 130)});
  ASSERT_TRUE(runWith(INVOKER_CALL_SHADOW, gimmick(kOther)));
  EXPECT_EQ(actorOf(kOther).motion(), 131);
  EXPECT_EQ(actionAs<clsGimmickAction_Circulator>().hurryFrames, 600);
  // The run sets the counter to 600 before any frame. After 599 the partner must still hurry, and
  // the 600th frame puts it back to the owner's own motion.
  for (int i = 0; i < 599; ++i) frame();
  EXPECT_EQ(actorOf(kOther).motion(), 131);
  frame();
  EXPECT_EQ(actorOf(kOther).motion(), 130) << "a running circulator's partner runs normally again";
  EXPECT_EQ(actionAs<clsGimmickAction_Circulator>().hurryFrames, 0);
}

TEST_F(GimmickActionsPipeTest, ACirculatorSwitchedWhileHurriedShowsTheHurriedMotionsOnItsPartner) {
  build({withAction(animated(kOwner, 130), 25, {{0, kOther}, {1, 0}}), animated(kOther, 130)});
  ASSERT_TRUE(runWith(INVOKER_CALL_SHADOW, gimmick(kOther)));
  for (int i = 0; i < 10; ++i) frame();
  // Ten frames into the hurry, so the switch to 120 reaches the partner as 121, the hurried form.
  ASSERT_TRUE(runWith(INVOKER_CALL_GIMMICK, gimmick(kOther)));
  EXPECT_EQ(actorOf(kOwner).motion(), 120);
  EXPECT_EQ(actorOf(kOther).motion(), 121);
  // Off when the hurry ends: the partner keeps its motion.
  for (int i = 0; i < 600; ++i) frame();
  EXPECT_EQ(actorOf(kOther).motion(), 121);
}

}  // namespace
}  // namespace Tavrin
