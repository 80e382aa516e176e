// Joint and force actions: joints made with their settings and made again while running, joints
// removed, rope ends cut and kicked, revolute joints retuned on state changes, pushes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "game/gimmick/GimmickActionsJoint.h"
#include "game/gimmick/GimmickRope.h"
#include "game/gimmick/GimmickShape.h"
#include "game/world/Box2DWorld.h"
#include "tests/game/gimmick/GimmickDeviceTestSupport.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"
#include "tests/game/gimmick/GimmickTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::withAction;

using gimmicktest::kStage;
using tools::actionSlot;
using tools::addFlag;
using tools::gimmickRecord;
using tools::invokerSlot;
using tools::setPoint;

// Exercises the actions that make, remove, cut and retune Box2D joints and those that push bodies.
// Each test builds a stage in memory whose owner gimmick carries the action in slot 0, calls it,
// and then inspects the real joints and velocities or the forces recorded by the time step of
// layer 3. Creating a joint is a lasting action: once called it stays running and restores a lost
// joint on the next frame(), so several tests break something first and step afterwards. Flags 500
// and 501 show which effects a run had and are reset between the runs compared.
constexpr int kJointOwner = 10;
constexpr int kJointOther = 11;
constexpr int kThird = 12;
constexpr int kRope = 13;
constexpr float kPi = std::numbers::pi_v<float>;
using Args = std::vector<std::pair<int, int>>;

// A 40-pixel box shape with its corner at (x, y), the given body mode and 1 kg.
stcMapGimmick box(int localId, int x, int y, int bodyType = 1) {
  stcMapGimmick r = gimmickRecord(kStage, localId, MAP_GIMMICK_KIND_SHAPE, x, y);
  r.shapeType = SHAPE_TYPE_BOX;
  setPoint(r, 1, 40, 40);
  // Mode 0 gives a static body and mode 1 a dynamic one. The joint tests mostly use static boxes
  // so that gravity does not move them.
  r.bodyType = bodyType;
  // Mass is given in hundredths of a kilogram.
  r.mass = 100;
  return r;
}

class GimmickActionsJointTest : public gimmicktest::GimmickFixture {
 protected:
  bool call(int localId = kJointOwner, clsObjectBase* caller = nullptr) {
    return gimmick(localId)->onGimmickCall(caller);
  }
  // Slot 0 holds the action under test; going to it directly lets a test stop it or run it with a
  // hand-made request.
  clsGimmickAction& action(int localId = kJointOwner) const { return *gimmick(localId)->actions()[0]; }
  b2Body* body(int localId) const { return gimmick(localId)->getBody(); }
  // Box2D links the joints of a body through edges, one edge per joint on each of the two bodies,
  // so a joint counts once for either body it connects.
  static int jointCount(const b2Body* b) {
    int n = 0;
    for (const b2JointEdge* e = b->GetJointList(); e != nullptr; e = e->next) ++n;
    return n;
  }
  // Forces are recorded here per body; reading them before the next frame() shows exactly what a
  // call has asked for.
  clsTimeScaledStep& steps() { return map.getLayerWorld(3)->timeStep(); }
};

// ---- CreateJoint ----

TEST_F(GimmickActionsJointTest, CreateJointMakesTheJointOfItsKindWithItsSettings) {
  struct Case {
    const char* name;
    Args args;
    b2JointType type;  // e_unknownJoint: none
    void (*check)(b2Joint*);
  };
  // Argument 0 is the kind and 1 the other object; what 7 to 11 mean depends on the kind. For a
  // revolute joint 7 is the upper limit in degrees, 9 the motor speed and 10 the torque in
  // hundredths (150 gives 1.5, 2500 gives 25). For a prismatic joint 7 is the direction of the
  // axis, 8 and 9 the limits in pixels, 10 the speed and 11 the force. A distance joint without a
  // length takes the 3.5 metres between the objects, cuts them to 3 and uses 0.03.
  const Case cases[] = {
      {"distance without length: whole metres as hundredths",
       {{0, 0}, {1, kJointOther}, {2, 20}, {5, 20}},
       e_distanceJoint,
       [](b2Joint* j) { EXPECT_NEAR(static_cast<b2DistanceJoint*>(j)->GetLength(), 0.03f, 1e-6f); }},
      {"distance of 350 pixels",
       {{0, 0}, {1, kJointOther}, {9, 350}},
       e_distanceJoint,
       [](b2Joint* j) { EXPECT_NEAR(static_cast<b2DistanceJoint*>(j)->GetLength(), 3.5f, 1e-6f); }},
      {"revolute with only an upper limit",
       {{0, 1}, {1, kJointOther}, {7, 45}},
       e_revoluteJoint,
       [](b2Joint* j) {
         auto* r = static_cast<b2RevoluteJoint*>(j);
         EXPECT_TRUE(r->IsLimitEnabled());
         EXPECT_FLOAT_EQ(r->GetLowerLimit(), 0.0f);
         EXPECT_NEAR(r->GetUpperLimit(), kPi / 4.0f, 1e-6f);
         EXPECT_FALSE(r->IsMotorEnabled());
       }},
      {"revolute motor",
       {{0, 1}, {1, kJointOther}, {9, 150}, {10, 2500}},
       e_revoluteJoint,
       [](b2Joint* j) {
         auto* r = static_cast<b2RevoluteJoint*>(j);
         EXPECT_FALSE(r->IsLimitEnabled());
         EXPECT_TRUE(r->IsMotorEnabled());
         EXPECT_FLOAT_EQ(r->GetMotorSpeed(), 1.5f);
         EXPECT_FLOAT_EQ(r->GetMaxMotorTorque(), 25.0f);
       }},
      {"prismatic up with limits and motor",
       {{0, 2}, {1, kJointOther}, {7, 90}, {8, 100}, {9, -50}, {10, 200}, {11, 300}},
       e_prismaticJoint,
       [](b2Joint* j) {
         auto* p = static_cast<b2PrismaticJoint*>(j);
         EXPECT_NEAR(p->GetLocalAxisA().x, 0.0f, 1e-6f);
         EXPECT_NEAR(p->GetLocalAxisA().y, 1.0f, 1e-6f);
         EXPECT_TRUE(p->IsLimitEnabled());
         EXPECT_FLOAT_EQ(p->GetUpperLimit(), 1.0f);
         EXPECT_FLOAT_EQ(p->GetLowerLimit(), -0.5f);
         EXPECT_TRUE(p->IsMotorEnabled());
         EXPECT_FLOAT_EQ(p->GetMotorSpeed(), 2.0f);
         EXPECT_FLOAT_EQ(p->GetMaxMotorForce(), 3.0f);
       }},
      {"an unknown kind", {{0, 3}, {1, kJointOther}}, e_unknownJoint, nullptr},
      {"the first object missing", {{0, 1}, {1, 99}}, e_unknownJoint, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    resetSaveData();
    // The owner at x = 0, the other object 350 pixels to its left.
    buildStageInMemory({withAction(box(kJointOwner, 0, 200, 0), 13, c.args), box(kJointOther, 350, 200, 0)});
    // The call succeeds and the action keeps running even when no joint can be made, which is why
    // these checks come before the case without a joint is split off.
    EXPECT_TRUE(call());
    EXPECT_EQ(getFlag(500), 1);
    EXPECT_TRUE(action().running);
    b2Joint* joint = body(kJointOwner)->GetJointList() != nullptr ? body(kJointOwner)->GetJointList()->joint : nullptr;
    if (c.type == e_unknownJoint) {
      EXPECT_EQ(joint, nullptr);
      continue;
    }
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetType(), c.type);
    // The other object is body A and the owner body B. The order matters because Box2D measures
    // the prismatic axis in the frame of A and the joint angle as B against A.
    EXPECT_EQ(joint->GetBodyA(), body(kJointOther));
    EXPECT_EQ(joint->GetBodyB(), body(kJointOwner));
    EXPECT_FALSE(joint->GetCollideConnected());
    c.check(joint);
  }
}

TEST_F(GimmickActionsJointTest, ARunningCreateJointMakesItsJointAgainOnTheNextStep) {
  stcMapGimmick owner = withAction(box(kJointOwner, 0, 200, 0), 13, {{0, 1}, {1, kJointOther}});
  // The second slot answers the demo call alone, so the joint can be destroyed without running the
  // creating action again.
  owner.invokers[1] = invokerSlot(INVOKER_CALL_DEMO);
  owner.actions[1] = actionSlot(14, {1});  // destroys all of the owner's joints
  buildStageInMemory({owner, box(kJointOther, 100, 200, 0)});
  ASSERT_TRUE(call());
  ASSERT_EQ(jointCount(body(kJointOwner)), 1);
  ASSERT_TRUE(gimmick(kJointOwner)->onDemoCall());
  EXPECT_EQ(jointCount(body(kJointOwner)), 0);
  // Nothing calls the owner here; the running action finds its joint gone and makes it during the
  // step.
  frame();
  EXPECT_EQ(jointCount(body(kJointOwner)), 1);
  // A body rebuilt loses its joints; the next step brings it back.
  gimmick(kJointOther)->setEnable(false);
  gimmick(kJointOther)->setEnable(true);
  frame();
  EXPECT_EQ(jointCount(body(kJointOther)), 1);
  // Stopped, it lets the joint stay broken.
  action().running = false;
  ASSERT_TRUE(gimmick(kJointOwner)->onDemoCall());
  frame();
  EXPECT_EQ(jointCount(body(kJointOwner)), 0);
}

// Two animated gimmicks whose sequences never end build their bodies afresh before every step; the
// joint holds through each step whichever of them the stage lists first.
TEST_F(GimmickActionsJointTest, CreateJointHoldsTwoRebuiltBodiesWhereverTheStageListsThem) {
  for (const bool ownerFirst : {true, false}) {
    SCOPED_TRACE(ownerFirst ? "the owner first" : "the other object first");
    map.release();
    actors.clear();
    // A fixed owner at (0, 600) and a dynamic gimmick 150 pixels below it, pinned to the owner's
    // place.
    std::vector<stcMapGimmick> records = {
        withAction(gimmicktest::animatedRecord(kStage, kJointOwner, 0, 600, 0), 13, {{0, 1}, {1, kJointOther}})};
    // The owner is already in the list, so putting the other record at the end leaves the owner
    // first and putting it at the beginning makes the owner second.
    records.insert(ownerFirst ? records.end() : records.begin(),
                   gimmicktest::animatedRecord(kStage, kJointOther, 0, 450, 1));
    // The map rectangle goes in front of both gimmicks and so does not change their relative
    // order.
    records.insert(records.begin(), gimmicktest::wideMapRect(kStage));
    buildStage(records);
    ASSERT_TRUE(call());
    float farthest = 0.0f;
    for (int i = 0; i < 60; ++i) {
      frame();
      const clsVector3 p = gimmick(kJointOther)->getPosition();
      // The largest distance over all 60 frames is kept, so a joint lost for a moment shows even
      // if the last frame looks right. The object starts 150 pixels from (0, 600) and free fall
      // would carry it further away.
      farthest = std::max(farthest, std::hypot(p.x, p.y - 600.0f));
    }
    EXPECT_NEAR(farthest, 150.0f, 1.0f);
    EXPECT_NE(gimmick(kJointOwner)->findJointWith(gimmick(kJointOther)), nullptr);
  }
}

TEST_F(GimmickActionsJointTest, CreateJointJoinsNoBodiesOfDifferentWorlds) {
  stcMapGimmick other = box(kJointOther, 100, 200, 0);
  // Each layer has its own Box2D world and a joint can only connect bodies of one world. The owner
  // stays in layer 3, so neither the call nor the retry in the next frame may make a joint.
  other.layer = 4;
  buildStageInMemory({withAction(box(kJointOwner, 0, 200, 0), 13, {{0, 1}, {1, kJointOther}}), other});
  EXPECT_TRUE(call());
  frame();
  EXPECT_EQ(jointCount(body(kJointOwner)), 0);
  EXPECT_EQ(jointCount(body(kJointOther)), 0);
}

// ---- DestroyJoint ----

TEST_F(GimmickActionsJointTest, DestroyJointRemovesAllJointsOrThoseWithTheOtherObject) {
  struct Case {
    const char* name;
    int other;  // ARG_NULL_VALUE: all
    int left;
  };
  // Two joints exist at first. An unset argument 1 removes both, the third object's id removes
  // one, and id 98, which belongs to no gimmick, removes none while the call still succeeds.
  const Case cases[] = {{"all", ARG_NULL_VALUE, 0}, {"only with the third", kThird, 1}, {"with nothing", 98, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    buildStageInMemory({withAction(gimmickRecord(kStage, kJointOwner, 0), 14, {{0, kJointOther}, {1, c.other}}),
                        box(kJointOther, 0, 200, 0), box(kThird, 100, 200, 0), box(kRope, 200, 200, 0)});
    // These joints are made straight in Box2D, with no running action behind them that could bring
    // them back. kRope is a plain box in this test.
    for (int id : {kThird, kRope}) {
      b2RevoluteJointDef def;
      def.Initialize(body(kJointOther), body(id), body(id)->GetPosition());
      map.getLayerWorld(3)->world().CreateJoint(&def);
    }
    ASSERT_EQ(jointCount(body(kJointOther)), 2);
    EXPECT_TRUE(call());
    EXPECT_EQ(jointCount(body(kJointOther)), c.left);
  }
}

// ---- BreakRope ----

class GimmickBreakRopeTest : public GimmickActionsJointTest {
 protected:
  // A rope of 2 segments between two static boxes 300 pixels apart; the owner cuts it.
  void buildRope(const Args& args) {
    stcMapGimmick rope = gimmickRecord(kStage, kRope, MAP_GIMMICK_KIND_ROPE, 150, 300);
    rope.mass = 50;
    // Entry 2 is the number of segments. Entries 4 and 7 name the objects that hold end 0 and end
    // 1; the tests rebuild those bodies to see whether an end gets pinned again.
    const int ropeArgs[10] = {8, ARG_NULL_VALUE, 2, ARG_NULL_VALUE, kJointOther, 10, 10, kThird, 10, 10};
    for (int i = 0; i < 10; ++i) rope.args[i] = ropeArgs[i];
    buildStageInMemory({box(kJointOther, 0, 400, 0), box(kThird, 300, 400, 0), rope,
                        withAction(gimmickRecord(kStage, kJointOwner, 0), 7, args)});
  }
  clsMapGimmick_Joint_Rope* rope() const { return dynamic_cast<clsMapGimmick_Joint_Rope*>(gimmick(kRope)); }
};

TEST_F(GimmickBreakRopeTest, BreakRopeCutsTheChosenEndOnceAndKicksItInItsOwnFrame) {
  struct Case {
    const char* name;
    Args args;
    int end;  // -1: nothing cut
  };
  // Argument 1 is the index of the end and counts from 0; unset means 0. An index of 2 or a target
  // that is not a rope makes the call fail without effects.
  const Case cases[] = {
      {"unset: the first end", {{0, kRope}}, 0},
      {"the second end", {{0, kRope}, {1, 1}}, 1},
      {"no third end", {{0, kRope}, {1, 2}}, -1},
      {"not a rope", {{0, kJointOther}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    resetSaveData();
    buildRope(c.args);
    EXPECT_EQ(call(), c.end >= 0);
    EXPECT_EQ(getFlag(500), c.end >= 0 ? 1 : 0);
    // Exactly the chosen end may lose its joint; in the failing cases end is -1, so both ends must
    // still hold.
    for (int end = 0; end < 2; ++end) EXPECT_EQ(rope()->endJoint(end) == nullptr, end == c.end) << end;
    if (c.end < 0) continue;
    // The first cut has set flag 500; without this reset the check after the second call could not
    // tell a new effect from the old one.
    resetSaveData();
    // Already cut: nothing happens at all.
    EXPECT_FALSE(call());
    EXPECT_EQ(getFlag(500), 0);
    // Not pinned again, even when its target's body is rebuilt.
    const int target = c.end == 0 ? kJointOther : kThird;
    // Rebuilding the holder's body is the moment at which a rope end could be pinned to it again,
    // so the cut has to be remembered beyond the missing joint.
    gimmick(target)->setEnable(false);
    gimmick(target)->setEnable(true);
    frame();
    EXPECT_EQ(rope()->endJoint(c.end), nullptr);
    EXPECT_NE(rope()->endJoint(1 - c.end), nullptr);
  }
}

TEST_F(GimmickBreakRopeTest, TheKickIsTurnedByTheFreedBodysAngle) {
  buildRope({{0, kRope}, {2, 3}, {3, 4}});
  b2Body* end = rope()->endBody(0);
  // Arguments 2 and 3 are the force (3, 4). The body is turned a quarter before the cut because
  // the angle it has at that moment decides the direction of the kick.
  end->SetTransform(end->GetPosition(), kPi / 2.0f);
  ASSERT_TRUE(call());
  // c = 0, s = 1: (c * 3 + s * 4, c * 4 - s * 3).
  const b2Vec2 force = steps().recordedForce(end);
  EXPECT_NEAR(force.x, 4.0f, 1e-5f);
  EXPECT_NEAR(force.y, -3.0f, 1e-5f);
}

// ---- ChangeJointRevolute ----

TEST_F(GimmickActionsJointTest, ChangeJointRevoluteRetunesTheParentJointOnlyOnAStateChange) {
  stcMapGimmick owner = withAction(box(kJointOwner, 0, 200), 20, {{0, -30}, {1, 60}, {2, 250}, {3, 7}});
  owner.attachType = 2;
  owner.parentId = kJointOther;
  owner.lowerAngle = -10;
  owner.upperAngle = 10;
  owner.motorSpeed = 100;
  owner.motorTorque = 1;
  // The parent first: a shape's set-up rebuilds its body, and a joint made before would go with it.
  buildStageInMemory({box(kJointOther, 0, 300, 0), owner});
  // The pointer is taken once and read again after the retuning, so the action has to change this
  // joint in place rather than replace it. The type is asserted before any revolute getter is
  // used.
  auto* joint = static_cast<b2RevoluteJoint*>(gimmick(kJointOwner)->findJointWith(gimmick(kJointOther)));
  ASSERT_NE(joint, nullptr);
  ASSERT_EQ(joint->GetType(), e_revoluteJoint);
  const auto unchanged = [&] {
    EXPECT_NEAR(joint->GetLowerLimit(), -10.0f * kPi / 180.0f, 1e-6f);
    EXPECT_NEAR(joint->GetUpperLimit(), 10.0f * kPi / 180.0f, 1e-6f);
    EXPECT_FLOAT_EQ(joint->GetMotorSpeed(), 1.0f);
  };
  // Called by a gimmick (trigger 6): succeeds and changes nothing.
  EXPECT_TRUE(call(kJointOwner, gimmick(kJointOther)));
  unchanged();
  EXPECT_EQ(getFlag(501), 1);
  resetSaveData();
  // Without a context object it fails.
  stcActionRunContext request;
  request.trigger = 9;
  // The trigger is right this time, but the missing context stops the run before both the retuning
  // and the effects.
  EXPECT_FALSE(action().run(request));
  unchanged();
  EXPECT_EQ(getFlag(500), 0);
  // A state change retunes the joint; only the common effects follow.
  request.context = gimmick(kJointOther);
  // Result and effects part here: the run returns false although the joint is retuned and flag 500
  // is set. Angles are whole degrees, speed 250 becomes 2.5 and torque 7 becomes 700, so the
  // torque is multiplied by 100 where the speed is divided by it.
  EXPECT_FALSE(action().run(request));
  EXPECT_NEAR(joint->GetLowerLimit(), -30.0f * kPi / 180.0f, 1e-6f);
  EXPECT_NEAR(joint->GetUpperLimit(), 60.0f * kPi / 180.0f, 1e-6f);
  EXPECT_FLOAT_EQ(joint->GetMotorSpeed(), 2.5f);
  EXPECT_FLOAT_EQ(joint->GetMaxMotorTorque(), 700.0f);
  EXPECT_EQ(getFlag(500), 1);
  EXPECT_EQ(getFlag(501), 0);
}

// ---- AddForce and AddAirForce ----

TEST_F(GimmickActionsJointTest, AddForcePushesCharactersAndColouredBodiesOnly) {
  struct Case {
    const char* name;
    int target;  // -1 the girl
    int colour;
    bool pushed;
  };
  // Colour decides for gimmicks only: colour 2 is pushed and colour 1 is not, while the girl is
  // pushed with colour 0. Without a body there is nothing to push and the call fails.
  const Case cases[] = {
      {"coloured dynamic box", kJointOther, 2, true},
      {"colourless box", kJointOther, 1, false},
      {"the girl, whatever her colour", -1, 0, true},
      {"a gimmick without body", kThird, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The girl's body lives in a world of the map, so she lets go of it before the map is
    // released.
    girl.release();
    map.release();
    resetSaveData();
    stcMapGimmick other = box(kJointOther, 0, 300);
    other.color = c.colour;
    buildStageInMemory({withAction(gimmickRecord(kStage, kJointOwner, 0), 5, {{0, c.target}, {1, 10}, {3, 5}, {4, 7}}),
                        other, gimmickRecord(kStage, kThird, 0)});
    placeCharacter(girl, 200.0f, 300.0f);
    girl.setColor(c.colour, 0, false);
    clsObject* target = c.target == -1 ? static_cast<clsObject*>(&girl) : gimmick(c.target);
    // The falling speed of -2 is there to show that the push leaves vertical velocity alone. One
    // of the targets has no body, hence the check.
    if (target->getBody() != nullptr) target->getBody()->SetLinearVelocity(b2Vec2(0.0f, -2.0f));
    EXPECT_EQ(call(), c.pushed);
    EXPECT_EQ(getFlag(500), c.pushed ? 1 : 0);
    if (!c.pushed) continue;
    // Argument 1 acts on the velocity at once, here from 0 to 9 for a value of 10, while arguments
    // 3 and 4 are merely recorded as a force for the step.
    EXPECT_FLOAT_EQ(target->getLinearVelocity().x, 9.0f);
    EXPECT_FLOAT_EQ(target->getLinearVelocity().y, -2.0f);
    const b2Vec2 force = steps().recordedForce(target->getBody());
    EXPECT_FLOAT_EQ(force.x, 5.0f);
    EXPECT_FLOAT_EQ(force.y, 7.0f);
  }
}

TEST_F(GimmickActionsJointTest, AddForceAtAPointAndATorqueTurnTheBody) {
  // The box's mass centre is its origin (0, 300) pixels; the force (0, 10) acts at (120, 320).
  buildStageInMemory(
      {withAction(gimmickRecord(kStage, kJointOwner, 0), 5, {{0, kJointOther}, {4, 10}, {5, 120}, {6, 320}, {7, 250}}),
       box(kJointOther, 0, 300)});
  ASSERT_TRUE(call());
  const b2Body* b = body(kJointOther);
  EXPECT_FLOAT_EQ(steps().recordedForce(b).y, 10.0f);
  // (px - cx) * fy - (py - cy) * fx = 1.2 * 10, then 2.5 more.
  EXPECT_NEAR(steps().recordedTorque(b), 14.5f, 1e-4f);
}

TEST_F(GimmickActionsJointTest, AGimmickOfAnimation16001DoesNotPushAGroundedCharacterBelowIt) {
  struct Case {
    int animeId;
    int ownerY;
    bool pushed;
  };
  // All three conditions must meet to block the push: animation 16001, a character on the ground
  // and an owner above her. An owner at y 0 is below the girl, and animation 16000 pushes from any
  // of these places.
  for (const Case& c : {Case{16001, 500, false}, Case{16001, 0, true}, Case{16000, 500, true}}) {
    SCOPED_TRACE(testing::Message() << c.animeId << " at " << c.ownerY);
    girl.release();
    map.release();
    stcMapGimmick owner = withAction(gimmickRecord(kStage, kJointOwner, 0, 0, c.ownerY), 5, {{0, -1}, {1, 10}});
    owner.animeId = c.animeId;
    buildStageInMemory({owner, box(kThird, 100, 200, 0)});
    // The girl stands on the static box.
    placeCharacter(girl, 120.0f, 261.0f);
    // Ground contact comes from the simulation, so she needs some frames to settle on the box,
    // whose top is at y 240. Without the assertion below, a push could succeed simply because she
    // was still in the air.
    for (int i = 0; i < 20; ++i) frame();
    ASSERT_TRUE(girl.isOnGround(-1));
    EXPECT_EQ(call(), c.pushed);
  }
}

TEST_F(GimmickActionsJointTest, AddAirForceAddsHorizontalVelocityToCharactersAndGimmicks) {
  struct Case {
    const char* name;
    int target;
    bool pushed;
  };
  const Case cases[] = {{"the girl", -1, true}, {"a gimmick", kJointOther, true}, {"nothing", 99, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    girl.release();
    map.release();
    buildStageInMemory(
        {withAction(gimmickRecord(kStage, kJointOwner, 0), 24, {{0, c.target}, {1, 3}}), box(kJointOther, 0, 300)});
    placeCharacter(girl, 200.0f, 300.0f);
    clsObject* target = c.target == -1 ? static_cast<clsObject*>(&girl) : gimmick(c.target);
    // Id 99 yields no object, hence the check. A starting x of 1 tells adding from setting: 1 + 3
    // = 4, with y kept at -2.
    if (target != nullptr) target->getBody()->SetLinearVelocity(b2Vec2(1.0f, -2.0f));
    EXPECT_EQ(call(), c.pushed);
    if (!c.pushed) continue;
    EXPECT_FLOAT_EQ(target->getLinearVelocity().x, 4.0f);
    EXPECT_FLOAT_EQ(target->getLinearVelocity().y, -2.0f);
  }
}

}  // namespace
}  // namespace Tavrin
