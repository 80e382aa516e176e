// Ropes hang between two objects as a chain of points pulled taut on time channel B, cut ends
// stay free; pulleys join two gimmicks so that one rises as the other falls.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/gimmick/GimmickRope.h"
#include "game/gimmick/GimmickShape.h"
#include "game/world/Box2DWorld.h"
#include "game/world/TimeChannels.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::boxShape;

using gimmicktest::kStage;
using tools::gimmickRecord;
using tools::invokerSlot;

constexpr int kRopeGimmick = 10;
constexpr int kEndA = 11;
constexpr int kEndB = 12;
constexpr int kPulley = 13;

// A rope of `segments` between (10, 410) on end A's box at (0, 400) and (310, 410) on end B's.
stcMapGimmick ropeRecord(int segments) {
  stcMapGimmick r = gimmickRecord(kStage, kRopeGimmick, MAP_GIMMICK_KIND_ROPE, 150, 300);
  r.mass = 50;
  r.args[0] = 8;
  r.args[2] = segments;
  r.args[4] = kEndA;
  r.args[5] = 10;
  r.args[6] = 10;
  r.args[7] = kEndB;
  r.args[8] = 10;
  r.args[9] = 10;
  return r;
}

class GimmickRopeTest : public gimmicktest::GimmickFixture {
 protected:
  void buildRope(const stcMapGimmick& rope, int endBodyType = 0) {
    // The ends first: a shape's own set-up rebuilds its body, which would take a joint made before
    // it along (the rope pins it again at its first update).
    buildStageInMemory(
        {boxShape(kEndA, 0, 400, 20, 20, endBodyType, 200), boxShape(kEndB, 300, 400, 20, 20, endBodyType, 200), rope});
  }
  clsMapGimmick_Joint_Rope* rope() const { return dynamic_cast<clsMapGimmick_Joint_Rope*>(gimmick(kRopeGimmick)); }
  static b2Vec2 centre(const b2Body* body) { return PTM_RATIO * body->GetWorldCenter(); }
};

TEST_F(GimmickRopeTest, ARopeHangsItsEndsOnItsTargetsAndLaysItsNodesBetweenThem) {
  buildRope(ropeRecord(2));
  clsMapGimmick_Joint_Rope* r = rope();
  ASSERT_NE(r, nullptr);
  ASSERT_NE(r->endJoint(0), nullptr);
  ASSERT_NE(r->endJoint(1), nullptr);
  EXPECT_TRUE(bodyHasJoint(gimmick(kEndA)->getBody(), r->endJointA));
  EXPECT_TRUE(bodyHasJoint(gimmick(kEndB)->getBody(), r->endJointB));
  EXPECT_EQ(r->getBody(), r->endBody(0));
  // 300 pixels apart over three nodes: the rest length is 100 while the nodes start 150 apart.
  EXPECT_FLOAT_EQ(r->segmentLength, 100.0f);
  EXPECT_FLOAT_EQ(r->ropeWidth, 8.0f);
  ASSERT_EQ(r->nodes.size(), 3u);
  const float xs[3] = {10.0f, 160.0f, 310.0f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(r->nodes[i].position.x, xs[i], 1e-3f) << i;
    EXPECT_NEAR(r->nodes[i].position.y, 410.0f, 1e-3f) << i;
  }
  const b2Vec2 a = centre(r->endBody(0));
  EXPECT_NEAR(a.x, 10.0f, 1e-3f);
  EXPECT_NEAR(a.y, 410.0f, 1e-3f);
}

TEST_F(GimmickRopeTest, TheFirstTickPullsTheChainTautAndGivesItsInnerNodesVelocity) {
  buildRope(ropeRecord(2));
  frame();
  const clsMapGimmick_Joint_Rope* r = rope();
  // Node 1 is pulled 50 back towards node 0, then 100 towards node 2 (the last pair moves only
  // its first node).
  EXPECT_NEAR(r->nodes[1].position.x, 210.0f, 1e-2f);
  EXPECT_NEAR(r->nodes[1].velocity.x, 50.0f * 0.995f, 1e-2f);
  EXPECT_NEAR(r->nodes[1].velocity.y, -0.98f, 1e-3f);
  EXPECT_NEAR(r->nodes[0].position.x, 10.0f, 1e-2f);
  EXPECT_NEAR(r->nodes[2].position.x, 310.0f, 1e-2f);
  for (int i = 0; i < 120; ++i) {
    frame();
    // Two segments cannot span 300 pixels: the last pair, corrected last, is held at its rest
    // length every tick.
    ASSERT_NEAR((r->nodes[2].position - r->nodes[1].position).Length(), 100.0f, 0.05f) << i;
  }
}

TEST_F(GimmickRopeTest, OnASlowedChannelNodesMoveByAShareOfTheirVelocityAndSettleOnlyOnTicks) {
  stcMapGimmick record = ropeRecord(2);
  record.args[1] = 1000;  // never taut: only the integration acts
  buildRope(record);
  clsMapGimmick_Joint_Rope* r = rope();
  g_timeChannels[TIME_CHANNEL_B].factor = 2.0f;
  r->nodes[1].velocity = b2Vec2(10.0f, 0.0f);
  struct Step {
    float x;
    float vx;
  };
  // Channel B ticks every other frame: half the velocity each frame, a new velocity on ticks.
  const Step steps[] = {{165.0f, 10.0f}, {170.0f, 9.95f}, {174.975f, 9.95f}};
  for (const Step& s : steps) {
    frame();
    EXPECT_NEAR(r->nodes[1].position.x, s.x, 1e-3f);
    EXPECT_NEAR(r->nodes[1].velocity.x, s.vx, 1e-3f);
  }
}

TEST_F(GimmickRopeTest, AnEndWithoutTargetHangsFreeWithTheRopesOwnMass) {
  stcMapGimmick record = ropeRecord(2);
  record.args[4] = 99;
  buildRope(record);
  clsMapGimmick_Joint_Rope* r = rope();
  EXPECT_TRUE(r->endJointA.empty());
  EXPECT_NE(r->endJoint(1), nullptr);
  EXPECT_FLOAT_EQ(r->endBody(0)->GetMass(), 0.5f);
  const float startY = centre(r->endBody(0)).y;
  for (int i = 0; i < 30; ++i) frame();
  EXPECT_LT(centre(r->endBody(0)).y, startY - 20.0f);
}

TEST_F(GimmickRopeTest, AnEndTakesTheMassOfADynamicTarget) {
  buildRope(ropeRecord(2), 1);
  EXPECT_FLOAT_EQ(rope()->endBody(0)->GetMass(), gimmick(kEndA)->getBody()->GetMass());
  EXPECT_FLOAT_EQ(rope()->endBody(0)->GetMass(), 2.0f);
}

TEST_F(GimmickRopeTest, ARebuiltTargetBodyGetsTheEndBackButACutEndStaysFree) {
  buildRope(ropeRecord(2));
  clsMapGimmick_Joint_Rope* r = rope();
  EXPECT_TRUE(r->cutEnd(1));
  EXPECT_TRUE(r->endJointB.empty());
  EXPECT_FALSE(r->cutEnd(1));
  for (int id : {kEndA, kEndB}) {
    gimmick(id)->setEnable(false);
    gimmick(id)->setEnable(true);
  }
  EXPECT_EQ(r->endJoint(0), nullptr);  // went with the old body
  frame();                             // the rope's update pins it again
  ASSERT_NE(r->endJoint(0), nullptr);
  EXPECT_TRUE(bodyHasJoint(gimmick(kEndA)->getBody(), r->endJointA));
  EXPECT_EQ(r->endJoint(1), nullptr);
  EXPECT_EQ(gimmick(kEndB)->getBody()->GetJointList(), nullptr);
}

// The rope keeps its end joints by name: once a rebuilt target takes an end's joint with its old
// body, a joint made later at the same address (the physics library gives freed memory again) on the
// rope's own body is not the rope's: it is neither the end's joint nor cut with the end.
TEST_F(GimmickRopeTest, AJointMadeWhereAnEndsJointWasIsNotTheRopes) {
  buildRope(ropeRecord(2));
  clsMapGimmick_Joint_Rope* r = rope();
  ASSERT_NE(r->endJoint(0), nullptr);
  const b2Joint* lost = r->endJointA.joint;
  gimmick(kEndA)->setEnable(false);
  gimmick(kEndA)->setEnable(true);
  b2RevoluteJointDef def;
  def.Initialize(r->endBody(0), gimmick(kEndB)->getBody(), r->endBody(0)->GetWorldCenter());
  b2Joint* stranger = r->endBody(0)->GetWorld()->CreateJoint(&def);
  ASSERT_EQ(stranger, lost) << "the library gave the freed joint's memory to the new one";
  const stcJointName strangerName = nameJoint(stranger);
  EXPECT_EQ(r->endJoint(0), nullptr);
  EXPECT_FALSE(r->cutEnd(0));
  ASSERT_TRUE(bodyHasJoint(r->endBody(0), strangerName)) << "the stranger stays";
  r->endBody(0)->GetWorld()->DestroyJoint(stranger);
}

TEST_F(GimmickRopeTest, TheShadowHitsTheSegmentWhoseBandHoldsThePoint) {
  stcMapGimmick record = ropeRecord(2);
  record.invokers[0] = invokerSlot(INVOKER_CALL_SHADOW);
  stcMapGimmick silent = ropeRecord(2);
  for (const bool callable : {true, false}) {
    SCOPED_TRACE(callable);
    map.release();
    buildRope(callable ? record : silent);
    clsMapGimmick_Joint_Rope* r = rope();
    const float xs[3] = {0.0f, 100.0f, 200.0f};
    for (int i = 0; i < 3; ++i) r->nodes[i].position = b2Vec2(xs[i], 0.0f);
    r->buildBand(r->ropeWidth + kRopeBandMargin, r->hitBand);  // 20 pixels either side
    struct Case {
      float x, y;
      int segment;  // -1 none
    };
    const Case cases[] = {{50, 0, 0}, {150, 10, 1}, {150, -19, 1}, {150, 25, -1}, {250, 0, -1}, {-10, 0, -1}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
      int index = -1;
      const bool hit = r->hitTestShadow(&index, clsVector3{c.x, c.y, 0.0f, 1.0f});
      const int expected = callable ? c.segment : -1;
      EXPECT_EQ(hit, expected >= 0);
      if (expected >= 0) {
        EXPECT_EQ(index, expected);
      }
    }
  }
}

TEST_F(GimmickRopeTest, DrawnSegmentsRunFromEachPointToTheNextOnScreen) {
  buildRope(ropeRecord(2));
  const std::vector<std::vector<stcBandVertex>> chains = {
      {{0, 0, 5}, {100, 0, 5}, {100, 100, 5}},
      {{10, -20, 0}, {-30, 40, 0}},
      {{0, 0, 0}, {0, 0, 0}, {-7, 3, 0}},
  };
  for (const auto& points : chains) {
    const std::vector<stcRopeQuad> quads = rope()->segmentQuads(points);
    ASSERT_EQ(quads.size(), points.size() - 1);
    for (std::size_t i = 0; i < quads.size(); ++i) {
      SCOPED_TRACE(i);
      const stcRopeQuad& q = quads[i];
      // Pictures stand at the negated point.
      EXPECT_FLOAT_EQ(q.position.x, -points[i].x);
      EXPECT_FLOAT_EQ(q.position.y, -points[i].y);
      EXPECT_FLOAT_EQ(q.position.z, points[i].z);
      EXPECT_NEAR(q.position.x + q.width * std::cos(q.angle), -points[i + 1].x, 1e-3f);
      EXPECT_NEAR(q.position.y + q.width * std::sin(q.angle), -points[i + 1].y, 1e-3f);
    }
  }
}

TEST_F(GimmickRopeTest, AnUnusableSegmentCountIsReportedAndLeavesNoChain) {
  for (const int segments : {0, -5, kMaxRopeSegments + 1, ARG_NULL_VALUE}) {
    SCOPED_TRACE(segments);
    map.release();
    testsupport::DebugCapture capture;
    buildRope(ropeRecord(segments));
    EXPECT_NE(capture.text().find("segmentCount"), std::string::npos);
    EXPECT_TRUE(rope()->nodes.empty());
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_FALSE(rope()->hitTestShadow(nullptr, clsVector3{150.0f, 410.0f, 0.0f, 1.0f}));
  }
}

// ---- pulley ----

class GimmickPulleyTest : public GimmickRopeTest {
 protected:
  // Boxes A at (0, 200) and B at (300, 200), 40 pixels square, hanging from ground anchors 180
  // pixels above their centres.
  static stcMapGimmick pulleyRecord(int a, int b) {
    stcMapGimmick r = gimmickRecord(kStage, kPulley, MAP_GIMMICK_KIND_PULLEY, 0, 0);
    const int args[12] = {4, 7, a, 20, 20, b, 20, 20, 20, 400, 320, 400};
    for (int i = 0; i < 12; ++i) r.args[i] = args[i];
    return r;
  }
  void buildPulley(int massA, int massB, const stcMapGimmick& pulley) {
    buildStageInMemory(
        {boxShape(kEndA, 0, 200, 40, 40, 1, massA), boxShape(kEndB, 300, 200, 40, 40, 1, massB), pulley});
  }
  b2PulleyJoint* pulleyJoint() const {
    auto* p = dynamic_cast<clsMapGimmick_Joint_Pulley*>(gimmick(kPulley));
    return p != nullptr ? static_cast<b2PulleyJoint*>(p->pulleyJoint) : nullptr;
  }
};

TEST_F(GimmickPulleyTest, APulleyJoinsTheAnchorsOfItsTwoGimmicksOverItsGroundAnchors) {
  buildPulley(100, 100, pulleyRecord(kEndA, kEndB));
  b2PulleyJoint* joint = pulleyJoint();
  ASSERT_NE(joint, nullptr);
  EXPECT_EQ(joint->GetBodyA(), gimmick(kEndA)->getBody());
  EXPECT_EQ(joint->GetBodyB(), gimmick(kEndB)->getBody());
  EXPECT_NEAR(joint->GetGroundAnchorA().x, 0.2f, 1e-5f);
  EXPECT_NEAR(joint->GetGroundAnchorA().y, 4.0f, 1e-5f);
  EXPECT_NEAR(joint->GetGroundAnchorB().x, 3.2f, 1e-5f);
  EXPECT_NEAR(joint->GetAnchorA().y, 2.2f, 1e-5f);
  EXPECT_NEAR(joint->GetLengthA(), 1.8f, 1e-5f);
  EXPECT_NEAR(joint->GetLengthB(), 1.8f, 1e-5f);
  EXPECT_FLOAT_EQ(joint->GetRatio(), 1.0f);
}

TEST_F(GimmickPulleyTest, EqualLoadsBalanceAndTheHeavierSideSinksAsTheOtherRises) {
  struct Case {
    int massA, massB;
    bool aSinks;
  };
  const Case cases[] = {{100, 100, false}, {300, 100, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.massA);
    map.release();
    buildPulley(c.massA, c.massB, pulleyRecord(kEndA, kEndB));
    for (int i = 0; i < 40; ++i) frame();
    const float dyA = gimmick(kEndA)->getPosition().y - 200.0f;
    const float dyB = gimmick(kEndB)->getPosition().y - 200.0f;
    EXPECT_NEAR(dyA + dyB, 0.0f, 1.0f);
    if (c.aSinks) {
      EXPECT_LT(dyA, -20.0f);
    } else {
      EXPECT_NEAR(dyA, 0.0f, 1.0f);
    }
  }
}

TEST_F(GimmickPulleyTest, WithoutTwoBodiesOfItsWorldThePulleyMakesNoJoint) {
  struct Case {
    const char* name;
    int a, b;
    int layerB;
  };
  const Case cases[] = {
      {"missing gimmick", kEndA, 99, 3},
      {"one gimmick twice", kEndA, kEndA, 3},
      {"a gimmick without body", kEndA, kPulley, 3},
      {"a body in another layer", kEndA, kEndB, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    stcMapGimmick b = boxShape(kEndB, 300, 200, 40, 40, 1, 100);
    b.layer = c.layerB;
    buildStageInMemory({boxShape(kEndA, 0, 200, 40, 40, 1, 100), b, pulleyRecord(c.a, c.b)});
    EXPECT_EQ(pulleyJoint(), nullptr);
    frame();
  }
}

}  // namespace
}  // namespace Tavrin
