// The woodlouse's phases (patrol, pushed, noticing and following, giving up, rolled up and
// unrolling) and its mask bit under the giant; sticky and springy webs and what they hold; the
// spider's catch zone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/gimmick/GimmickActionsBug.h"
#include "game/gimmick/GimmickRope.h"
#include "game/world/physics/PhysicsAdapter.h"
#include "tests/game/gimmick/CreatureTestSupport.h"

namespace Tavrin {
namespace {

using creaturetest::CreatureFixture;
using creaturetest::kStage;

constexpr int kBugOwner = 20;
constexpr int kBugThing = 21;
constexpr int kBugWall = 22;

class SowBugTest : public CreatureFixture {
 protected:
  // The woodlouse: a dynamic 60 x 40 body on the floor at x, walking at 300 in a patrol 200 wide,
  // seeing 300 far, rolled up for 10 frames; more args as given.
  void buildBug(float x = 0.0f, std::vector<std::pair<int, int>> more = {}, std::vector<stcMapGimmick> extra = {}) {
    std::vector<std::pair<int, int>> args{{14, 300}, {15, 200}, {16, 300}, {17, 10}};
    args.insert(args.end(), more.begin(), more.end());
    stcMapGimmick bug = creature(kBugOwner, 80, args, static_cast<int>(x), 0, 2010);
    bug.bodyType = 1;
    std::vector<stcMapGimmick> records{bug};
    records.insert(records.end(), extra.begin(), extra.end());
    build(records, 60, 40);
    actorOf(kBugOwner).lengths = {{2020, 50}, {1020, 50}, {1110, 20}, {2110, 20}, {3000, 20}, {3100, 20}};
  }
  clsGimmickAction_SowBug& bug() { return actionOf<clsGimmickAction_SowBug>(kBugOwner); }
  int phase() const { return gimmick(kBugOwner)->gimmickState; }
  int motion() const { return actorOf(kBugOwner).currentMotion; }
  float x() const { return gimmick(kBugOwner)->getPosition().x; }
  // Frames until the motion changes (the new motion in changed); -1 when not within limit.
  int untilMotionChanges(int limit = 300) {
    const int start = motion();
    for (int i = 1; i <= limit; ++i) {
      frame();
      if (motion() != start) return i;
    }
    return -1;
  }
};

TEST_F(SowBugTest, ItTurnsAtTheEdgeOfItsPatrolAndAtAWallAndWalksBack) {
  struct Case {
    const char* name;
    int wallX;  // 0: none
    float turnFrom, turnTo;
  };
  const Case cases[] = {
      {"patrol edge 100 past home", 0, 100.0f, 106.0f},
      {"a wall before the edge", 75, 10.0f, 16.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clearStage();
    std::vector<stcMapGimmick> extra;
    if (c.wallX != 0) {
      stcMapGimmick wall = prop(kBugWall, c.wallX, 0);
      wall.animeSeq = 100;
      extra.push_back(wall);
    }
    buildBug(0.0f, {}, extra);
    EXPECT_EQ(phase(), SOWBUG_PATROL);
    EXPECT_EQ(motion(), 2010);
    ASSERT_GT(untilMotionChanges(), 0);
    EXPECT_EQ(motion(), 2020) << "the turn plays in the old facing";
    EXPECT_EQ(bug().facing, -1);
    EXPECT_GT(x(), c.turnFrom);
    EXPECT_LT(x(), c.turnTo);
    // Still through its first 40 frames, then on the other way.
    const float turnedAt = x();
    frames(38);
    EXPECT_NEAR(x(), turnedAt, 1.0f);
    ASSERT_GT(untilMotionChanges(), 0);
    EXPECT_EQ(motion(), -2010);
    frames(10);
    EXPECT_LT(x(), turnedAt - 20.0f);
  }
}

TEST_F(SowBugTest, TheGirlPushesItHerWayOnlyWhenHerFacingChanges) {
  buildBug(0.0f, {{15, 4000}, {16, 0}});
  place(girl, 0, 56.0f, 0.0f, true);
  girl.setFacing(false);
  frames(3);
  ASSERT_TRUE(gimmick(kBugOwner)->isTouchingObject(&girl));
  EXPECT_EQ(bug().pushFacing, 1);
  EXPECT_EQ(bug().facing, 1) << "leaning on it the way it walks turns nothing";
  EXPECT_EQ(motion(), 2010);
  girl.setFacing(true);
  frame();
  EXPECT_EQ(bug().pushFacing, -1);
  EXPECT_EQ(bug().facing, -1);
  EXPECT_EQ(motion(), 2020);
}

TEST_F(SowBugTest, ItNoticesAColouredGirlInSightFollowsHerAndGivesUpWhenSheIsGone) {
  buildBug(0.0f, {{15, 4000}});
  place(girl, 0, -250.0f, 0.0f, true);
  girl.setColor(2, 0, true);
  int frames = 0;
  while (phase() == SOWBUG_PATROL && frames < 40) {
    frame();
    ++frames;
  }
  ASSERT_EQ(phase(), SOWBUG_NOTICE);
  EXPECT_EQ(frames % 10, 0) << "it looks every 10 frames";
  EXPECT_EQ(bug().target, &girl);
  EXPECT_EQ(std::abs(motion()), 3000);
  ASSERT_GT(untilMotionChanges(), 0);
  EXPECT_EQ(phase(), SOWBUG_FOLLOW);
  EXPECT_EQ(bug().motionBase, 0) << "agitated";
  // It turns toward her (she stands at smaller x) within ten frames and walks to her.
  for (int i = 0; i < 80 && bug().facing != -1; ++i) frame();
  EXPECT_EQ(bug().facing, -1);
  // Out of sight: it gives up and calms down.
  girl.setPosition(clsVector3{-3000.0f, 0.0f, girl.getPosition().z, 1.0f}, false);
  for (int i = 0; i < 12 && phase() == SOWBUG_FOLLOW; ++i) frame();
  EXPECT_EQ(phase(), SOWBUG_GIVE_UP);
  EXPECT_EQ(std::abs(motion()), 3100);
  ASSERT_GT(untilMotionChanges(), 0);
  EXPECT_EQ(phase(), SOWBUG_PATROL);
  EXPECT_EQ(bug().motionBase, 1000);
  EXPECT_EQ(std::abs(motion()), 2010);
}

TEST_F(SowBugTest, ThrownItRollsUpAndUnrollsAgitatedOnlyWhileItStillSeesAGirl) {
  struct Case {
    const char* name;
    float girlX;
    int motionBase;
  };
  for (const Case& c : {Case{"still in sight", -200.0f, 0}, Case{"out of sight", -2000.0f, 1000}}) {
    SCOPED_TRACE(c.name);
    clearStage();
    buildBug();
    place(girl, 0, c.girlX, 0.0f, true);
    girl.setColor(2, 0, true);
    gimmick(kBugOwner)->setThrown(true);
    frame();
    EXPECT_EQ(phase(), SOWBUG_BALL);
    EXPECT_EQ(motion(), 1100);
    EXPECT_EQ(anime(kBugOwner)->rotatable, 1);
    gimmick(kBugOwner)->setThrown(false);
    // Resting on the floor it waits its ball time, then unrolls 63 pixels lower, upright.
    for (int i = 0; i < 30 && phase() == SOWBUG_BALL; ++i) {
      updateTimeChannels();
      const float y = gimmick(kBugOwner)->getPosition().y;
      map.update();
      if (phase() == SOWBUG_UNROLL) {
        EXPECT_FLOAT_EQ(gimmick(kBugOwner)->getPosition().y, y - 63.0f);
        EXPECT_FLOAT_EQ(gimmick(kBugOwner)->getAngle(), 0.0f);
      }
      map.stepPhysics();
    }
    ASSERT_EQ(phase(), SOWBUG_UNROLL);
    EXPECT_EQ(bug().motionBase, c.motionBase);
    EXPECT_EQ(motion(), c.motionBase + 1110);
  }
}

TEST_F(SowBugTest, ALiftTriggerRollsItUp) {
  buildBug();
  EXPECT_TRUE(run(kBugOwner, 21, gimmick(kBugOwner)));
  EXPECT_EQ(phase(), SOWBUG_BALL);
  EXPECT_EQ(motion(), 1100);
}

TEST_F(SowBugTest, TheGiantStandingOnItTakesItsMaskBitSixUntilTenFramesAfterHeLeftItsBox) {
  buildBug(0.0f, {{14, 0}});
  // The giant's collision category includes bit 6.
  g_dbTables.charaData[2].categoryBits = 0x46;
  place(giant, 1, 0.0f, 42.0f, false);
  frames(10);
  ASSERT_TRUE(gimmick(kBugOwner)->isTouchingObject(&giant));
  EXPECT_EQ(gimmick(kBugOwner)->getMaskBits() & 0x40u, 0u);
  giant.setPosition(clsVector3{1000.0f, 0.0f, giant.getPosition().z, 1.0f}, false);
  frames(9);
  EXPECT_EQ(gimmick(kBugOwner)->getMaskBits() & 0x40u, 0u);
  frame();
  EXPECT_EQ(gimmick(kBugOwner)->getMaskBits() & 0x40u, 0x40u);
}

// ---- webs ----

class WebTest : public CreatureFixture {
 protected:
  // A web of kind webKind (a sensor 200 x 200 from y 100) caught by touch and what falls into it.
  void buildWeb(int webKind, std::vector<stcMapGimmick> extra = {}) {
    stcMapGimmick web = creature(kBugOwner, 81, {{1, webKind}}, 0, 100, 100, INVOKER_TOUCH_START);
    web.bodyType = 2;
    std::vector<stcMapGimmick> records{web};
    records.insert(records.end(), extra.begin(), extra.end());
    build(records, 200, 200);
    actorOf(kBugOwner).lengths = {{100, 1}};
  }
  static stcMapGimmick box(int localId, int x, int y) {
    stcMapGimmick r = prop(localId, x, y);
    r.bodyType = 1;
    return r;
  }
  clsGimmickAction_SpiderWeb& web() { return actionOf<clsGimmickAction_SpiderWeb>(kBugOwner); }
  void settleUntilCaught(clsObject& object) {
    for (int i = 0; i < 60 && object.caught_ == 0; ++i) frame();
    ASSERT_EQ(object.caught_, 1) << "nothing was caught";
  }
};

TEST_F(WebTest, AStickyWebHoldsAGimmickUntilItIsDisabled) {
  buildWeb(0, {box(kBugThing, 0, 400)});
  clsObject& thing = *gimmick(kBugThing);
  settleUntilCaught(thing);
  ASSERT_EQ(web().caught.size(), 1u);
  const float y = thing.getPosition().y;
  frames(60);
  EXPECT_NEAR(thing.getPosition().y, y, 2.0f) << "held where it was caught";
  EXPECT_GT(y, 150.0f);
  thing.setEnable(false);
  frame();
  EXPECT_TRUE(web().caught.empty());
  EXPECT_EQ(thing.caught_, 0);
}

// The web keeps its catches' joints by name: once a catch's joint is gone by other means, a joint
// made later at the same address (the physics library gives freed memory again) between the same two
// bodies is not the web's, and letting go of the catch leaves it alone.
TEST_F(WebTest, AJointMadeWhereACatchsJointWasIsNotTheWebs) {
  buildWeb(0, {box(kBugThing, 0, 400)});
  clsObject& thing = *gimmick(kBugThing);
  settleUntilCaught(thing);
  ASSERT_EQ(web().caught.size(), 1u);
  const b2Joint* lost = web().caught.front().joint.joint;
  b2Body* webBody = gimmick(kBugOwner)->getBody();
  b2Body* thingBody = thing.getBody();
  thing.destroyJointsWith(gimmick(kBugOwner));
  b2Joint* stranger = createDistanceJoint(*webBody->GetWorld(), webBody, thingBody, b2Vec2(0.0f, 0.0f),
                                          b2Vec2(0.0f, 0.0f), 1.0f, 0.0f, 0.0f, false);
  ASSERT_EQ(stranger, lost) << "the library gave the freed joint's memory to the new one";
  const stcJointName strangerName = nameJoint(stranger);
  web().setEnable(false);  // the web lets go of everything it holds
  EXPECT_TRUE(web().caught.empty());
  ASSERT_TRUE(bodyHasJoint(thingBody, strangerName)) << "the stranger stays";
  webBody->GetWorld()->DestroyJoint(stranger);
}

TEST_F(WebTest, ACaughtCharacterWrigglesFreeWithAnyStickInput) {
  struct Case {
    int stickX;
    int stickY;
    bool freed;
  };
  const Case cases[] = {{0, 0, false}, {60, 0, true}, {-60, 0, true}, {0, 60, true}, {0, -60, true}, {1, 0, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stick " << c.stickX << ", " << c.stickY);
    clearStage();
    // The girl outlives the stage here (in the game she goes with it): she is free again.
    girl.caught_ = 0;
    buildWeb(0);
    place(girl, 0, 0.0f, 250.0f, true);
    settleUntilCaught(girl);
    frames(20);
    EXPECT_EQ(girl.caught_, 1);
    const float caughtAt = girl.getPosition().y;
    EXPECT_NEAR(caughtAt, 250.0f, 5.0f);
    holdStick(c.stickX);
    holdStickY(c.stickY);
    frame();
    EXPECT_EQ(girl.caught_, c.freed ? 0 : 1);
    EXPECT_EQ(web().caught.size(), c.freed ? 0u : 1u);
    // Wriggling on, she drops out of it; keeping still, she hangs where she was caught.
    frames(60);
    holdStick(0);
    holdStickY(0);
    if (c.freed) {
      EXPECT_EQ(girl.caught_, 0);
      EXPECT_LT(girl.getPosition().y, caughtAt - 100.0f);
    } else {
      EXPECT_EQ(girl.caught_, 1);
      EXPECT_NEAR(girl.getPosition().y, caughtAt, 2.0f);
    }
  }
}

TEST_F(WebTest, ASpringyWebFlingsItsCatchAfterTenFramesAndIgnoresTouchesForTwenty) {
  buildWeb(1, {box(kBugThing, 0, 400)});
  clsObject& thing = *gimmick(kBugThing);
  settleUntilCaught(thing);
  EXPECT_EQ(gimmick(kBugOwner)->gimmickState, 1);
  int held = 0;
  while (gimmick(kBugOwner)->gimmickState == 1 && held < 30) {
    updateTimeChannels();
    map.update();
    ++held;
    if (gimmick(kBugOwner)->gimmickState == 2) {
      const b2Vec2 v = thing.getLinearVelocity();
      EXPECT_FLOAT_EQ(v.x, 10.0f);
      EXPECT_FLOAT_EQ(v.y, -10.0f);
    }
    map.stepPhysics();
  }
  EXPECT_EQ(held, 10);
  EXPECT_EQ(thing.caught_, 0);
  // At rest a touch catches nothing.
  EXPECT_FALSE(run(kBugOwner, 1, &thing));
  int resting = 0;
  while (gimmick(kBugOwner)->gimmickState == 2 && resting < 40) {
    frame();
    ++resting;
  }
  EXPECT_EQ(resting, 20);
}

TEST_F(WebTest, AGreyWebCatchesNothingAndAnObjectIsCaughtOnce) {
  buildWeb(0, {box(kBugThing, 600, 0)});
  clsObject& thing = *gimmick(kBugThing);
  gimmick(kBugOwner)->setColor(1, 0, true);
  EXPECT_FALSE(run(kBugOwner, 1, &thing));
  EXPECT_EQ(thing.caught_, 0);
  gimmick(kBugOwner)->setColor(2, 0, true);
  EXPECT_TRUE(run(kBugOwner, 1, &thing));
  EXPECT_FALSE(run(kBugOwner, 1, &thing));
  EXPECT_EQ(web().caught.size(), 1u);
  EXPECT_TRUE(run(kBugOwner, 2, &thing)) << "other triggers succeed";
}

// ---- the spider ----

TEST_F(CreatureFixture, TheSpidersCatchZoneMakesTheGirlLoseOnce) {
  build({creature(kBugOwner, 91, {}, 0, 0, 100)}, 60, 40);
  actorOf(kBugOwner).hitKind = 5;
  place(girl, 0, 200.0f, 0.0f, true);
  frames(5);
  EXPECT_TRUE(gimmickMisses.empty());
  girl.setPosition(clsVector3{0.0f, 45.0f, girl.getPosition().z, 1.0f}, false);
  frames(20);
  ASSERT_EQ(gimmickMisses.size(), 1u);
  EXPECT_EQ(gimmickMisses[0].object, &girl);
  EXPECT_EQ(gimmickMisses[0].other, gimmick(kBugOwner));
  EXPECT_EQ(gimmickMisses[0].selector, 6);
  EXPECT_EQ(gimmick(kBugOwner)->gimmickState, 1);
}

}  // namespace
}  // namespace Tavrin
