// Devices with a state machine in their gimmick state: the suspended ceiling (wait, fall, bottom,
// rise), the catapult (load, throw, reset) and the chain pieces both the ceiling and the crane
// draw.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "game/gimmick/GimmickActionsDevice.h"
#include "game/gimmick/GimmickChain.h"
#include "tests/game/gimmick/GimmickDeviceTestSupport.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"

namespace Tavrin::devicetest {
namespace {

using gimmicktest::boxShape;
using gimmicktest::kOther;
using gimmicktest::kOwner;
using gimmicktest::kStage;
using tools::gimmickRecord;

using Args = std::vector<std::pair<int, int>>;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr int kBox = 12;

class GimmickActionsDeviceTest : public gimmicktest::ActionStageFixture {
 protected:
  void SetUp() override {
    ActionStageFixture::SetUp();
    gimmicktest::addSoundRows({51, 52, 118, 119, 274, 276});
  }
  void build(std::vector<stcMapGimmick> records) {
    records.insert(records.begin(), gimmicktest::wideMapRect(kStage));
    ActionStageFixture::build(records);
  }
  // An animated owner at (x, y) showing `motion`, whose action slot 0 (type, args) a gimmick call
  // starts.
  static stcMapGimmick device(int type, const Args& args, int x, int y, int motion = 4) {
    stcMapGimmick r = caller(type, args, kOwner, MAP_GIMMICK_KIND_ANIME);
    r.posX = -x;
    r.posY = -y;
    r.animeSeq = motion;
    r.mass = 100;
    return r;
  }
  int phase() const { return gimmick(kOwner)->gimmickState; }
  // A call as a switch gimmick makes it.
  bool callBySwitch() { return runWith(INVOKER_CALL_GIMMICK, gimmick(kOwner)); }
  std::vector<std::string> soundNames() const {
    std::vector<std::string> names;
    for (const auto& s : sounds) names.push_back(s.what);
    return names;
  }
};

// ---- the suspended ceiling ----

TEST_F(GimmickActionsDeviceTest, ACalledCeilingWaitsFallsRestsAndWindsBackUpOnItsTimes) {
  struct Case {
    const char* name;
    Args args;
    bool floor;                               // a floor 100 pixels below the ceiling's bottom
    std::vector<std::pair<int, int>> phases;  // (update, phase entered)
  };
  const Case cases[] = {
      {"without args: two seconds of wait, then down to 300 pixels below its start",
       {},
       false,
       {{121, CEILING_FALLING}, {141, CEILING_BOTTOM}, {261, CEILING_RISING}}},
      {"a floor above the bottom: the fall ends on its timer",
       {{1, 30}},
       true,
       {{121, CEILING_FALLING}, {181, CEILING_BOTTOM}, {301, CEILING_RISING}, {316, CEILING_UP}}},
      {"short times, far bottom: each phase ends on its timer",
       {{0, 5}, {1, 10}, {2, 20}, {3, 5}, {4, 15}, {5, 1}, {7, 10000}},
       false,
       {{11, CEILING_FALLING}, {31, CEILING_BOTTOM}, {41, CEILING_RISING}, {71, CEILING_UP}}},
      {"a bottom 60 pixels down ends the fall; it lands 110 down and rises to the top",
       {{0, 5}, {1, 100}, {2, 100}, {3, 5}, {7, -940}},
       true,
       {{11, CEILING_FALLING}, {16, CEILING_BOTTOM}, {26, CEILING_RISING}, {41, CEILING_UP}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    std::vector<stcMapGimmick> records{device(74, c.args, 0, 1000)};
    if (c.floor) records.push_back(boxShape(kBox, -200, 840, 400, 40, 0));
    build(records);
    ASSERT_TRUE(callBySwitch());
    EXPECT_EQ(anime(kOwner)->bodyKind, 1);
    ASSERT_NE(gimmick(kOwner)->getBody(), nullptr);
    EXPECT_EQ(gimmick(kOwner)->getBody()->GetType(), b2_dynamicBody);
    std::vector<std::pair<int, int>> seen;
    int last = phase();
    for (int i = 1; i <= 320; ++i) {
      frame();
      if (phase() != last) seen.emplace_back(i, phase());
      last = phase();
    }
    EXPECT_EQ(seen, c.phases);
    EXPECT_FLOAT_EQ(gimmick(kOwner)->getGravityScale(), 0.0f);
  }
}

TEST_F(GimmickActionsDeviceTest, AFallingCeilingSpeedsUpEachFrameKeepsItsXAndSoundsItsMoves) {
  build({device(74, {{0, 0}, {2, 20}}, 0, 1000)});
  ASSERT_TRUE(callBySwitch());
  frame();  // the drop starts at the first update after no wait
  ASSERT_EQ(phase(), CEILING_FALLING);
  std::vector<float> speeds;
  for (int i = 0; i < 6; ++i) {
    // Something knocks it sideways: the chain keeps it under its anchor.
    gimmick(kOwner)->getBody()->SetLinearVelocity(b2Vec2(3.0f, gimmick(kOwner)->getLinearVelocity().y));
    frame();
    speeds.push_back(gimmick(kOwner)->getLinearVelocity().y);
    EXPECT_FLOAT_EQ(gimmick(kOwner)->getPosition().x, 0.0f);
  }
  // Two metres per second faster each frame, up to the fall limit of every object.
  EXPECT_EQ(speeds, (std::vector<float>{-2.0f, -4.0f, -6.0f, -8.0f, -10.0f, -10.0f}));
  ASSERT_FALSE(sounds.empty());
  EXPECT_EQ(sounds.front().what, "se118");
}

TEST_F(GimmickActionsDeviceTest, AGiantUnderTheCeilingHoldsItUp) {
  build({device(74, {{0, 0}, {2, 20}, {1, 1000}}, 0, 300)});
  placeCharacter(giant, 0.0f, 260.0f);
  giant.getBody()->SetGravityScale(0.0f);
  ASSERT_TRUE(callBySwitch());
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_EQ(phase(), CEILING_FALLING);
  ASSERT_TRUE(gimmick(kOwner)->isTouchingObject(&giant));
  // Standing, he stops it; pushing up at 1 m/s, he slows its fall by as much.
  const float before = gimmick(kOwner)->getLinearVelocity().y;
  giant.getBody()->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
  gimmick(kOwner)->actions()[0]->update();
  EXPECT_FLOAT_EQ(gimmick(kOwner)->getLinearVelocity().y, before);
  giant.getBody()->SetLinearVelocity(b2Vec2(0.0f, 1.0f));
  gimmick(kOwner)->actions()[0]->update();
  EXPECT_FLOAT_EQ(gimmick(kOwner)->getLinearVelocity().y, before - 1.0f);
}

TEST_F(GimmickActionsDeviceTest, ACeilingCalledWhileNotUpOnlyTakesItsTimesAgain) {
  build({device(74, {{0, 0}, {1, 1000}}, 0, 1000)});
  auto& ceiling = actionAs<clsGimmickAction_SuspendedCeiling>();
  ASSERT_TRUE(callBySwitch());
  frame();
  ASSERT_EQ(phase(), CEILING_FALLING);
  ceiling.fallFrames = 3;
  ceiling.waitFrames = 7;
  EXPECT_TRUE(callBySwitch());
  EXPECT_FALSE(ceiling.dropRequested);
  EXPECT_EQ(ceiling.fallFrames, 1000);
  EXPECT_EQ(ceiling.waitFrames, 0);
  EXPECT_EQ(ceiling.riseFrames, 120) << "unset times stay";
  // No run without a caller or while grey.
  EXPECT_FALSE(runWith(INVOKER_CALL_GIMMICK, nullptr));
  gimmick(kOwner)->setColor(1, 0, true);
  EXPECT_FALSE(callBySwitch());
}

TEST(ChainPieces, ALineIsCutIntoPiecesOf128FromTheHangingEndWithTheLastOneShorter) {
  struct Case {
    const char* name;
    clsVector3 end;
    clsVector3 anchor;
    std::vector<float> lengths;
  };
  const Case cases[] = {
      {"straight up, 300 long", {0, 0, 0, 1}, {0, 300, 0, 1}, {128, 128, 44}},
      {"exactly one piece", {10, 10, 0, 1}, {10, 138, 0, 1}, {128}},
      {"slanted, 50 long", {0, 0, 0, 1}, {30, 40, 0, 1}, {50}},
      {"no length", {5, 5, 0, 1}, {5, 5, 0, 1}, {}},
      {"not a number", {0, 0, 0, 1}, {NAN, 5, 0, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<stcChainPiece> pieces = chainPieces(c.end, c.anchor, 24.0f);
    ASSERT_EQ(pieces.size(), c.lengths.size());
    const float dx = c.anchor.x - c.end.x;
    const float dy = c.anchor.y - c.end.y;
    const float length = std::hypot(dx, dy);
    float along = 0.0f;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      SCOPED_TRACE(i);
      along += c.lengths[i];
      EXPECT_FLOAT_EQ(pieces[i].length, c.lengths[i]);
      EXPECT_FLOAT_EQ(pieces[i].v0, (128.0f - c.lengths[i]) / 128.0f);
      // The quad's corner: its line point on screen (negated) moved left by the offset.
      EXPECT_NEAR(pieces[i].x, -(c.end.x + dx * along / length) - 24.0f, 1e-3f);
      EXPECT_NEAR(pieces[i].y, -(c.end.y + dy * along / length), 1e-3f);
      // Turned so that the quad runs from its point back toward the hanging end.
      const float a = pieces[i].angle;
      EXPECT_NEAR(-std::sin(a) * c.lengths[i], dx * c.lengths[i] / length, 1e-3f);
      EXPECT_NEAR(std::cos(a) * c.lengths[i], dy * c.lengths[i] / length, 1e-3f);
    }
  }
  EXPECT_EQ(chainPieces({0, 0, 0, 1}, {0, 1.0e9f, 0, 1}, 24.0f).size(), static_cast<std::size_t>(kMostChainPieces));
}

// ---- the catapult ----

TEST(CatapultThrow, TheThrowGoesAwayFromTheSideThePictureFacesAtItsAngleAndPower) {
  struct Case {
    int angle;
    float power;
    std::int32_t scaleX;
    float vx;
    float vy;
  };
  const float c30 = std::cos(30.0f * kPi / 180.0f);
  const Case cases[] = {
      {30, 100.0f, 100, -10.0f * c30, 5.0f}, {30, 100.0f, -100, 10.0f * c30, 5.0f}, {90, 50.0f, 100, 0.0f, 5.0f},
      {0, 200.0f, -1, 20.0f, 0.0f},          {60, 100.0f, 0, -5.0f, 10.0f * c30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.angle) + " " + std::to_string(c.scaleX));
    const b2Vec2 v = clsGimmickAction_Catapult::throwVelocity(c.angle, c.power, c.scaleX);
    EXPECT_NEAR(v.x, c.vx, 1e-4f);
    EXPECT_NEAR(v.y, c.vy, 1e-4f);
  }
}

class CatapultTest : public GimmickActionsDeviceTest {
 protected:
  // The catapult (its bucket is its whole box) with a box resting in it and a loader.
  void buildCatapult(const Args& args) {
    stcMapGimmick catapult = device(77, args, 0, 100, 1000);
    stcMapGimmick loader = gimmickRecord(kStage, kOther, MAP_GIMMICK_KIND_ANIME, 300, 100);
    loader.animeId = 161500;
    loader.animeSeq = 4;
    stcMapGimmick box = boxShape(kBox, -10, 110, 20, 20, 1, 100);
    build({catapult, loader, box});
    actorOf(kOwner).set.sequences.push_back({1000, 0});
    actorOf(kOwner).set.sequences.push_back({1010, 0});
    actorOf(kOwner).set.sequences.push_back({1020, 0});
    actorOf(kOwner).hitKind = 5;
    anime(kOwner)->setAnimeSeq(1000);
    for (int i = 0; i < 10; ++i) frame();
    ASSERT_TRUE(gimmick(kBox)->isTouchingObject(gimmick(kOwner)));
  }
};

TEST_F(CatapultTest, LoadedByItsLoaderItThrowsWhatIsInItsBucketThenResets) {
  buildCatapult({{1, 80}, {2, 45}});
  EXPECT_FALSE(runWith(INVOKER_CALL_GIMMICK, nullptr));
  ASSERT_TRUE(runWith(INVOKER_CALL_GIMMICK, gimmick(kOther)));
  EXPECT_EQ(phase(), CATAPULT_LOADED);
  EXPECT_EQ(actorOf(kOther).currentMotion, 1110);
  EXPECT_TRUE(runWith(INVOKER_CALL_GIMMICK, gimmick(kOther))) << "loaded, it may be loaded again";
  EXPECT_EQ(phase(), CATAPULT_LOADED);
  // Waits for the loader's frame 10.
  actorOf(kOther).currentFrame = 0.0f;
  actorOf(kOther).speed = 0.0f;
  frame();
  EXPECT_EQ(phase(), CATAPULT_LOADED);
  actorOf(kOther).currentFrame = 10.0f;
  frame();
  EXPECT_EQ(phase(), CATAPULT_THROWING);
  EXPECT_EQ(actorOf(kOwner).currentMotion, 1010);
  EXPECT_FALSE(runWith(INVOKER_CALL_GIMMICK, gimmick(kOther))) << "throwing";
  // The frame after: the throw (the box's own update would clear its thrown flag while it still
  // touches the bucket, so the catapult's update is looked at alone).
  action().update();
  const b2Vec2 v = clsGimmickAction_Catapult::throwVelocity(45, 80.0f, 100);
  EXPECT_FLOAT_EQ(gimmick(kBox)->getLinearVelocity().x, v.x);
  EXPECT_FLOAT_EQ(gimmick(kBox)->getLinearVelocity().y, v.y);
  EXPECT_TRUE(gimmick(kBox)->isThrown());
  EXPECT_TRUE(actionAs<clsGimmickAction_Catapult>().passengers.empty());
  actorOf(kOwner).keyType = 8;
  frame();
  EXPECT_EQ(phase(), CATAPULT_RESETTING);
  EXPECT_EQ(actorOf(kOwner).currentMotion, 1020);
  EXPECT_EQ(actorOf(kOther).currentMotion, 1120);
  frame();
  EXPECT_EQ(phase(), CATAPULT_IDLE);
  EXPECT_EQ(actorOf(kOwner).currentMotion, 1000);
}

TEST_F(CatapultTest, WithoutALoaderItWaitsItsOwnTime) {
  struct Case {
    const char* name;
    Args args;
    int throwsAt;  // the update at which it starts throwing
  };
  const Case cases[] = {{"default 60 frames", {}, 60}, {"args[3] 5: ten frames", {{3, 5}}, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    actors.clear();
    buildCatapult(c.args);
    // The girl pulls its lever: no loader animation to wait for.
    ASSERT_TRUE(runWith(INVOKER_CALL_GIMMICK, &actingGirl));
    int at = -1;
    for (int i = 1; i <= 80 && at < 0; ++i) {
      frame();
      if (phase() == CATAPULT_THROWING) at = i;
    }
    EXPECT_EQ(at, c.throwsAt);
  }
  // A call of another kind, or on a grey catapult, loads nothing.
  map.release();
  actors.clear();
  buildCatapult({});
  EXPECT_TRUE(runWith(INVOKER_CALL_CHARA, &actingGirl));
  EXPECT_EQ(phase(), CATAPULT_IDLE);
  gimmick(kOwner)->setColor(1, 0, true);
  EXPECT_TRUE(runWith(INVOKER_CALL_GIMMICK, gimmick(kOther)));
  EXPECT_EQ(phase(), CATAPULT_IDLE);
}

}  // namespace
}  // namespace Tavrin::devicetest
