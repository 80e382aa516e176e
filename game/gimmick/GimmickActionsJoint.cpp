/*
 * Pushes bodies, cuts ropes, and builds, removes or retunes Box2D joints on behalf of gimmicks.
 * Record arguments are whole numbers, so angles arrive in degrees, anchor offsets in pixels and
 * many other values in hundredths, and are converted before they reach Box2D. Forces and torques
 * go through the world's timeStep() instead of straight to the body. Creating a joint and
 * restoring a lost one share buildJoint, which looks both objects up afresh.
 */
#include "game/gimmick/GimmickActionsJoint.h"

#include <cmath>
#include <numbers>

#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickRope.h"
#include "game/world/Box2DWorld.h"

namespace Tavrin {

namespace {

constexpr int kStateChangeTrigger = 9;
// A gimmick of this animation does not push a character standing on ground below it.
constexpr int kNoPushDownAnimeId = 16001;

float degrees(std::int32_t value) { return static_cast<float>(value * std::numbers::pi / 180.0); }
// Lets whole-number arguments carry two decimals: 250 becomes 2.5.
float hundredths(std::int32_t value) { return static_cast<float>(value / 100.0); }

// The object's place plus an offset in pixels, in metres.
b2Vec2 anchorOf(const clsObjectBase& object, std::int32_t dx, std::int32_t dy) {
  // The offset runs along the world axes, as the object's rotation is not applied. The sum is made
  // in double, so it is rounded to float only once it is in metres.
  const clsVector3 p = object.getPosition();
  return b2Vec2(static_cast<float>((static_cast<double>(p.x) + dx) / PTM_RATIO),
                static_cast<float>((static_cast<double>(p.y) + dy) / PTM_RATIO));
}

}  // namespace

// ---- AddForce (5) ----

bool clsGimmickAction_AddForce::execute(const stcActionRunContext&) {
  clsObject* target = this->target();
  if (target == nullptr) return false;
  const bool character = target->getKind() == OBJECT_KIND_CHARACTER;
  b2Body* body = target->getBody();
  // A character needs only a body; another object must also have a colour above 1.
  if ((!character && target->getColor() <= 1) || body == nullptr) return false;
  if (character && owner_->record() != nullptr && owner_->record()->animeId == kNoPushDownAnimeId &&
      target->isOnGround(-1) && owner_->getPosition().y > target->getPosition().y) {
    return false;
  }
  if (argSet(1) || argSet(2)) {
    // Horizontal speed is replaced, not added to: args[1] = 10 gives 9 whatever it was before.
    // Vertical speed is kept, so a fall or jump goes on.
    const b2Vec2 v = target->getLinearVelocity();
    target->setLinearVelocity(static_cast<float>(argOr(1, 0)) * 0.9f, v.y);
  }
  clsBox2DWorld* world = target->getWorld();
  const bool dynamic = body->GetType() == b2_dynamicBody;
  if ((argSet(3) || argSet(4)) && world != nullptr) {
    const b2Vec2 force(static_cast<float>(argOr(3, 0)), static_cast<float>(argOr(4, 0)));
    if (!argSet(5) && !argSet(6)) {
      world->timeStep().applyForceToCenter(body, force, true);
    } else if (dynamic) {
      // The point is in world metres, not relative to the body. A force off the centre is split
      // into the same force at the centre plus the torque it causes: (0, 10) applied 2 m to the
      // right of the centre adds a torque of 20.
      const b2Vec2 point(hundredths(argOr(5, 0)), hundredths(argOr(6, 0)));
      const b2Vec2 centre = body->GetWorldCenter();
      world->timeStep().applyForceToCenter(body, force, true);
      world->timeStep().applyTorque(body, b2Cross(point - centre, force), true);
    }
  }
  if (argSet(7) && dynamic && world != nullptr) world->timeStep().applyTorque(body, hundredths(record_.args[7]), true);
  applyBaseEffects();
  return true;
}

// ---- BreakRope (7) ----

bool clsGimmickAction_BreakRope::execute(const stcActionRunContext&) {
  auto* rope = dynamic_cast<clsMapGimmick_Joint_Rope*>(target());
  if (rope == nullptr) return false;
  const std::int32_t end = argOr(1, 0);
  if (end != 0 && end != 1) return false;
  // The cut comes first; if it fails, there is neither a kick nor the common effects.
  if (!rope->cutEnd(end)) return false;
  b2Body* body = rope->endBody(end);
  clsBox2DWorld* world = rope->getWorld();
  if ((argSet(2) || argSet(3)) && body != nullptr && body->GetType() == b2_dynamicBody && world != nullptr) {
    // The kick is given in the end body's own frame.
    const float a2 = static_cast<float>(argOr(2, 0));
    const float a3 = static_cast<float>(argOr(3, 0));
    const float c = std::cos(body->GetAngle());
    const float s = std::sin(body->GetAngle());
    world->timeStep().applyForceToCenter(body, b2Vec2(c * a2 + s * a3, c * a3 - s * a2), true);
  }
  applyBaseEffects();
  return true;
}

// ---- CreateJoint (13) ----

clsObject* clsGimmickAction_CreateJoint::firstObject() const { return findTarget(record_.args[1]); }
clsObject* clsGimmickAction_CreateJoint::secondObject() const { return findTarget(argOr(4, -2)); }

bool clsGimmickAction_CreateJoint::execute(const stcActionRunContext&) {
  running = true;
  // firstObject reads args[1] without a default, so it is asked for as a required argument before
  // the joint is built.
  record_.getRequiredArg(1);
  // The result is ignored: the action succeeds and its common effects run even when no joint could
  // be made.
  buildJoint();
  applyBaseEffects();
  return true;
}

// Builds the joint again only when none links the two objects, so repeated calls do not stack
// joints. execute makes no such check.
void clsGimmickAction_CreateJoint::rejoin() {
  const clsObject* a = firstObject();
  const clsObject* b = secondObject();
  if (a == nullptr || b == nullptr || a->getBody() == nullptr || b->getBody() == nullptr) return;
  if (a->findJointWith(b) == nullptr) buildJoint();
}

b2Joint* clsGimmickAction_CreateJoint::buildJoint() {
  clsObject* a = firstObject();
  clsObject* b = secondObject();
  b2Body* bodyA = a != nullptr ? a->getBody() : nullptr;
  b2Body* bodyB = b != nullptr ? b->getBody() : nullptr;
  clsBox2DWorld* world = b != nullptr ? b->getWorld() : nullptr;
  if (bodyA == nullptr || bodyB == nullptr || world == nullptr) return nullptr;
  // A joint joins two different bodies of one world.
  b2World& w = world->world();
  // Box2D asserts when a joint is given the same body twice, so this must be ruled out before a
  // definition is filled in.
  if (bodyA == bodyB || bodyA->GetWorld() != &w || bodyB->GetWorld() != &w) return nullptr;
  // Both anchors are world points in metres. Only the distance joint uses the second; the other
  // kinds turn or slide about the first.
  const b2Vec2 anchorA = anchorOf(*a, argOr(2, 0), argOr(3, 0));
  const b2Vec2 anchorB = anchorOf(*b, argOr(5, 0), argOr(6, 0));
  switch (argOr(0, ARG_NULL_VALUE)) {
    case CREATE_JOINT_DISTANCE: {
      // The defaults are a damping ratio of 1, which is critical damping, and a frequency of 0.5
      // Hz.
      const float dampingRatio = hundredths(argOr(7, 100));
      const float frequency = hundredths(argOr(8, 50));
      // Without a length the anchors' distance is cut to whole metres and read as hundredths.
      const float length = argSet(9) ? hundredths(record_.args[9]) : std::trunc((anchorB - anchorA).Length()) / 100.0f;
      return createDistanceJoint(w, bodyA, bodyB, bodyA->GetLocalPoint(anchorA), bodyB->GetLocalPoint(anchorB), length,
                                 frequency, dampingRatio, false);
    }
    case CREATE_JOINT_REVOLUTE: {
      b2RevoluteJointDef def;
      // Initialize takes the bodies' present relative angle as zero, so the limits below count
      // from the pose at the time of building.
      def.Initialize(bodyA, bodyB, anchorA);
      // One limit is enough to switch limits on, and the other is then 0: args[7] = 90 alone
      // allows 0 to 90 degrees.
      if (argSet(7) || argSet(8)) {
        def.enableLimit = true;
        def.upperAngle = degrees(argOr(7, 0));
        def.lowerAngle = degrees(argOr(8, 0));
      }
      // The motor needs both its speed and its greatest torque; with one of them missing it stays
      // off.
      if (argSet(9) && argSet(10)) {
        def.enableMotor = true;
        def.motorSpeed = hundredths(record_.args[9]);
        def.maxMotorTorque = hundredths(record_.args[10]);
      }
      return w.CreateJoint(&def);
    }
    case CREATE_JOINT_PRISMATIC: {
      const float angle = degrees(argOr(7, 0));
      b2PrismaticJointDef def;
      // The slide axis is a world direction: 0 degrees is along x, 90 along y. Translation is zero
      // at the present pose.
      def.Initialize(bodyA, bodyB, anchorA, b2Vec2(std::cos(angle), std::sin(angle)));
      // Unlike the revolute limits, these need both ends to be given.
      if (argSet(8) && argSet(9)) {
        def.enableLimit = true;
        def.upperTranslation = hundredths(record_.args[8]);
        def.lowerTranslation = hundredths(record_.args[9]);
      }
      if (argSet(11) && argSet(10)) {
        def.enableMotor = true;
        def.maxMotorForce = hundredths(record_.args[11]);
        def.motorSpeed = hundredths(record_.args[10]);
      }
      return w.CreateJoint(&def);
    }
    default: return nullptr;
  }
}

// ---- DestroyJoint (14) ----

bool clsGimmickAction_DestroyJoint::execute(const stcActionRunContext&) {
  clsObject* target = this->target();
  if (target == nullptr) return false;
  // Without args[1] the target loses all its joints. When args[1] names an object that is not
  // found, no joint is removed and the run still succeeds.
  if (!argSet(1)) {
    target->destroyAllJoints();
  } else if (clsObject* other = findTarget(record_.args[1])) {
    target->destroyJointsWith(other);
  }
  applyBaseEffects();
  return true;
}

// ---- ChangeJointRevolute (20) ----

bool clsGimmickAction_ChangeJointRevolute::execute(const stcActionRunContext& request) {
  if (request.context == nullptr) return false;
  if (request.trigger != kStateChangeTrigger) return true;
  const clsObject* parent = owner_->record() != nullptr ? owner_->findGimmick(owner_->record()->parentId) : nullptr;
  b2Joint* joint = parent != nullptr ? owner_->findJointWith(parent) : nullptr;
  // Only the revolute joint of a parent attachment is retuned.
  if (joint != nullptr && joint->GetType() == e_revoluteJoint) {
    auto* revolute = static_cast<b2RevoluteJoint*>(joint);
    // SetLimits takes both ends at once, so the end that is not being changed is read back from
    // the joint.
    if (argSet(0)) revolute->SetLimits(degrees(record_.args[0]), revolute->GetUpperLimit());
    if (argSet(1)) revolute->SetLimits(revolute->GetLowerLimit(), degrees(record_.args[1]));
    if (argSet(2)) revolute->SetMotorSpeed(hundredths(record_.args[2]));
    if (argSet(3)) {
      // The argument is scaled by 100, so 5 gives 500. The product is formed in 64 bits because
      // 300000 * 10000 would already overflow 32.
      revolute->SetMaxMotorTorque(static_cast<float>(static_cast<long long>(record_.args[3]) * 10000 / 100));
    }
  }
  // Only the common effects follow: no calls, no after-run flags or state.
  applyBaseEffects();
  return false;
}

// ---- AddAirForce (24) ----

bool clsGimmickAction_AddAirForce::execute(const stcActionRunContext&) {
  clsObject* target = this->target();
  if (target == nullptr) return false;
  if (target->getKind() != OBJECT_KIND_CHARACTER && target->getKind() != OBJECT_KIND_GIMMICK) return false;
  // Goes through addVelocity with no vertical part, where AddForce replaces the horizontal speed.
  if (argSet(1) || argSet(2)) target->addVelocity(static_cast<float>(argOr(1, 0)), 0.0f);
  applyBaseEffects();
  return true;
}

}  // namespace Tavrin
