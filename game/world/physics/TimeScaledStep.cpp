/*
 * Runs one step of a rigid-body world in which two classes of bodies advance at different paces,
 * by altering bodies, motors and contacts before the library's step and undoing that afterwards.
 * Forces gather in forces_ until step hands them to the library or drops them. step fills saved_,
 * motors_ and stopped_ for its own duration; preSolve, reached from the contact listener while
 * world.Step runs, reads stopped_. tickImpulses_ is the state that lasts from one step to the
 * next: keepTickImpulses writes it after a solve and prepareWarmStart reads it before a later one.
 */
#include "game/world/physics/TimeScaledStep.h"

#include <cmath>

#include "game/world/physics/PhysicsAdapter.h"

namespace Tavrin {

namespace {

// How much heavier a body of a stopped class is made for the step: bodies of the other class
// meet it as an immovable obstacle, and what little it would move is undone afterwards.
constexpr float kStoppedMassScale = 1.0e9f;

// The speed is filled in even when the motor is off, so the result must be checked first. A joint
// of another type leaves speed as the caller set it.
bool motorSpeed(b2Joint* joint, float& speed) {
  switch (joint->GetType()) {
    case e_revoluteJoint: {
      auto* j = static_cast<b2RevoluteJoint*>(joint);
      speed = j->GetMotorSpeed();
      return j->IsMotorEnabled();
    }
    case e_prismaticJoint: {
      auto* j = static_cast<b2PrismaticJoint*>(joint);
      speed = j->GetMotorSpeed();
      return j->IsMotorEnabled();
    }
    case e_wheelJoint: {
      auto* j = static_cast<b2WheelJoint*>(joint);
      speed = j->GetMotorSpeed();
      return j->IsMotorEnabled();
    }
    default: return false;
  }
}

void setMotorSpeed(b2Joint* joint, float speed) {
  switch (joint->GetType()) {
    case e_revoluteJoint: static_cast<b2RevoluteJoint*>(joint)->SetMotorSpeed(speed); break;
    case e_prismaticJoint: static_cast<b2PrismaticJoint*>(joint)->SetMotorSpeed(speed); break;
    case e_wheelJoint: static_cast<b2WheelJoint*>(joint)->SetMotorSpeed(speed); break;
    default: break;
  }
}

// The class of a joint's motion: its second body's, or its first's when the second is static.
float jointFactor(const stcPhysicsTimeContext& context, b2Joint* joint) {
  const b2Body* body = joint->GetBodyB();
  if (body->GetType() == b2_staticBody) body = joint->GetBodyA();
  return timeFactorOfBody(context, body);
}

// Sets a body's velocities without restarting its sleep timer (which the library's setters do
// whenever the velocity is not zero), so that a slowed body can still fall asleep. An awake
// dynamic body is given the impulses that make up the difference; exact up to rounding.
void setVelocities(b2Body* body, const b2Vec2& velocity, float angularVelocity) {
  // The library ignores impulses on bodies that are not dynamic, and on sleeping ones when told
  // not to wake them, so these go through the setters.
  if (body->GetType() != b2_dynamicBody || !body->IsAwake()) {
    body->SetLinearVelocity(velocity);
    body->SetAngularVelocity(angularVelocity);
    return;
  }
  const b2Vec2 dv = velocity - body->GetLinearVelocity();
  // The library divides an impulse by the mass, so mass times the difference changes the velocity
  // by exactly that difference, whether the body carries its scaled or its own mass at the time.
  if (dv.x != 0.0f || dv.y != 0.0f) body->ApplyLinearImpulseToCenter(body->GetMass() * dv, false);
  const float dw = angularVelocity - body->GetAngularVelocity();
  if (dw != 0.0f) {
    // With no inertia or a fixed rotation the library's inverse inertia is zero and an angular
    // impulse would do nothing, so the velocity is set directly.
    if (body->GetInertia() > 0.0f && !body->IsFixedRotation()) {
      // The inertia the library divides by is the one about the centre of mass.
      const float centreInertia = body->GetInertia() - body->GetMass() * body->GetLocalCenter().LengthSquared();
      body->ApplyAngularImpulse(centreInertia * dw, false);
    } else {
      body->SetAngularVelocity(angularVelocity);
    }
  }
}

// The time class whose pace a contact's solve follows: that of its moving bodies when they are all of
// one class; -1 when they are of both classes or the class runs at the library's own pace.
int contactClass(const stcPhysicsTimeContext& context, const b2Contact* contact) {
  int cls = -1;
  for (const b2Body* body : {contact->GetFixtureA()->GetBody(), contact->GetFixtureB()->GetBody()}) {
    if (body->GetType() != b2_dynamicBody) continue;
    const int own = isTimeClassA(body) ? 1 : 2;
    if (cls != -1 && cls != own) return -1;
    cls = own;
  }
  if (cls == -1) return -1;
  const float factor = cls == 1 ? context.factorA : context.factorB;
  const bool tick = cls == 1 ? context.tickA : context.tickB;
  // A factor of 1 without a tick still returns the class, because its contacts must start from
  // nothing on such a frame.
  return factor == 1.0f && tick ? -1 : cls;
}

bool classTicks(const stcPhysicsTimeContext& context, int cls) { return cls == 1 ? context.tickA : context.tickB; }

}  // namespace

bool isTimeClassA(const b2Body* body) {
  // The library puts the newest fixture at the head of the list, so adding a fixture can change a
  // body's class.
  const b2Fixture* first = body->GetFixtureList();
  return first != nullptr && (first->GetFilterData().categoryBits & TIME_CLASS_A_BIT) != 0;
}

float timeFactorOfBody(const stcPhysicsTimeContext& context, const b2Body* body) {
  return isTimeClassA(body) ? context.factorA : context.factorB;
}

float timeFactorOfFixture(const stcPhysicsTimeContext& context, const b2Fixture* fixture) {
  // Goes by the fixture's own category, which can differ from that of its body's first fixture;
  // null counts as class B.
  const bool classA = fixture != nullptr && (fixture->GetFilterData().categoryBits & TIME_CLASS_A_BIT) != 0;
  return classA ? context.factorA : context.factorB;
}

bool timeTickOfBody(const stcPhysicsTimeContext& context, const b2Body* body) {
  return isTimeClassA(body) ? context.tickA : context.tickB;
}

void clsTimeScaledStep::applyForce(b2Body* body, const b2Vec2& force, const b2Vec2& point, bool wake) {
  if (body->GetType() != b2_dynamicBody) return;
  // Waking comes before the test below, so a woken body's force is recorded.
  if (wake) body->SetAwake(true);
  if (!body->IsAwake()) return;
  stcForce& f = forces_[body];
  f.force += force;
  // The lever arm is taken now, from the centre of mass, so step can apply the force at the centre
  // plus this torque. A force of (0, 10) two units to the right of the centre records a torque of
  // 20.
  f.torque += b2Cross(point - body->GetWorldCenter(), force);
}

void clsTimeScaledStep::applyForceToCenter(b2Body* body, const b2Vec2& force, bool wake) {
  if (body->GetType() != b2_dynamicBody) return;
  if (wake) body->SetAwake(true);
  if (!body->IsAwake()) return;
  forces_[body].force += force;
}

void clsTimeScaledStep::applyTorque(b2Body* body, float torque, bool wake) {
  if (body->GetType() != b2_dynamicBody) return;
  if (wake) body->SetAwake(true);
  if (!body->IsAwake()) return;
  forces_[body].torque += torque;
}

b2Vec2 clsTimeScaledStep::recordedForce(const b2Body* body) const {
  const auto it = forces_.find(body);
  return it == forces_.end() ? b2Vec2(0.0f, 0.0f) : it->second.force;
}

float clsTimeScaledStep::recordedTorque(const b2Body* body) const {
  const auto it = forces_.find(body);
  return it == forces_.end() ? 0.0f : it->second.torque;
}

// Entries are keyed by address, so one left behind could be applied to a new body created at the
// same place in memory.
void clsTimeScaledStep::forgetBody(const b2Body* body) { forces_.erase(body); }

void clsTimeScaledStep::clearForces() { forces_.clear(); }

void clsTimeScaledStep::preSolve(b2Contact* contact) const {
  // Outside step the set is empty, and in a step without stopped bodies every contact passes
  // untouched.
  if (stopped_.empty()) return;
  const b2Body* a = contact->GetFixtureA()->GetBody();
  const b2Body* b = contact->GetFixtureB()->GetBody();
  const bool stoppedA = stopped_.count(a) != 0;
  const bool stoppedB = stopped_.count(b) != 0;
  if (!stoppedA && !stoppedB) return;
  const bool fixedA = stoppedA || a->GetType() != b2_dynamicBody;
  const bool fixedB = stoppedB || b->GetType() != b2_dynamicBody;
  // The library enables a contact again at its next update, so nothing has to be undone. A contact
  // with a moving dynamic body stays enabled, so that body can still rest on a stopped one.
  if (fixedA && fixedB) contact->SetEnabled(false);
}

void clsTimeScaledStep::prepareWarmStart(b2World& world, const stcPhysicsTimeContext& context) {
  // Rebuilt from the contacts that exist now, so entries of destroyed contacts disappear with the
  // swap at the end.
  std::unordered_map<const b2Contact*, stcTickImpulses> present;
  for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext()) {
    const auto kept = tickImpulses_.find(contact);
    // A new contact may reuse the address of a destroyed one; comparing the fixtures keeps it from
    // inheriting the other's impulses.
    const bool same = kept != tickImpulses_.end() && kept->second.fixtureA == contact->GetFixtureA() &&
                      kept->second.fixtureB == contact->GetFixtureB();
    // Carried over before the tests below, so the impulses survive the frames between ticks.
    if (same) present.emplace(contact, kept->second);
    const int cls = contactClass(context, contact);
    if (cls < 0 || !contact->IsTouching()) continue;
    b2Manifold* manifold = contact->GetManifold();
    const bool tick = classTicks(context, cls);
    for (int i = 0; i < manifold->pointCount; ++i) {
      // With impulse 5 kept from a tick, the next frame without a tick starts from 0 and the next
      // tick from 5 again. On a tick, a point without a kept value keeps what the manifold holds.
      // Writing before world.Step matters: the library passes these values on to the matching
      // points when it updates the manifold.
      const bool known = same && tick && i < kept->second.pointCount;
      manifold->points[i].normalImpulse =
          known ? kept->second.normal[i] : (tick ? manifold->points[i].normalImpulse : 0.0f);
      manifold->points[i].tangentImpulse =
          known ? kept->second.tangent[i] : (tick ? manifold->points[i].tangentImpulse : 0.0f);
    }
  }
  tickImpulses_.swap(present);
}

void clsTimeScaledStep::keepTickImpulses(b2World& world, const stcPhysicsTimeContext& context) {
  for (b2Contact* contact = world.GetContactList(); contact != nullptr; contact = contact->GetNext()) {
    const int cls = contactClass(context, contact);
    // Frames without a tick store nothing, as their small impulses would replace the full support
    // impulses of the last tick.
    if (cls < 0 || !classTicks(context, cls) || !contact->IsTouching()) continue;
    const b2Manifold* manifold = contact->GetManifold();
    stcTickImpulses impulses{contact->GetFixtureA(), contact->GetFixtureB(), manifold->pointCount, {}, {}};
    for (int i = 0; i < manifold->pointCount; ++i) {
      impulses.normal[i] = manifold->points[i].normalImpulse;
      impulses.tangent[i] = manifold->points[i].tangentImpulse;
    }
    tickImpulses_[contact] = impulses;
  }
}

void clsTimeScaledStep::step(b2World& world, const stcPhysicsTimeContext& context, float dt, int velocityIterations,
                             int positionIterations) {
  saved_.clear();
  motors_.clear();
  stopped_.clear();

  for (b2Body* body = world.GetBodyList(); body != nullptr; body = body->GetNext()) {
    if (body->GetType() == b2_staticBody) continue;
    const bool dynamic = body->GetType() == b2_dynamicBody;
    // Comes before the mass is read, so the values saved and later restored are those this call
    // leaves.
    if (dynamic) ensureDynamicMass(body);
    const float factor = timeFactorOfBody(context, body);
    const bool tick = timeTickOfBody(context, body);
    const auto force = forces_.find(body);
    const bool hasForce = force != forces_.end();
    // Nothing is saved for such a body, so the restoring loop does not touch it. A factor of 1
    // without a tick goes on below, where gravity and damping are switched off.
    if (factor == 1.0f && tick) {
      // The library's own step is exactly this class's.
      if (hasForce && dynamic) {
        body->ApplyForceToCenter(force->second.force, false);
        body->ApplyTorque(force->second.torque, false);
      }
      continue;
    }

    // An endless slow-down (or a factor that is not a number) is a stop: scaling by it would
    // put infinities into the library.
    const bool stopped = !(factor > 0.0f) || !std::isfinite(factor);
    stcSavedBody s{};
    s.body = body;
    body->GetMassData(&s.mass);
    s.velocity = body->GetLinearVelocity();
    s.angularVelocity = body->GetAngularVelocity();
    s.gravityScale = body->GetGravityScale();
    s.linearDamping = body->GetLinearDamping();
    s.angularDamping = body->GetAngularDamping();
    s.position = body->GetPosition();
    s.angle = body->GetAngle();
    s.factor = stopped ? 0.0f : factor;
    s.massScaled = dynamic;
    // Forbidding sleep wakes a body, so one already asleep is left alone, and one that was never
    // allowed to sleep must not be allowed to afterwards.
    s.sleepHeld = stopped && body->IsAwake() && body->IsSleepingAllowed();
    saved_.push_back(s);

    if (stopped) {
      stopped_.insert(body);
      body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
      body->SetAngularVelocity(0.0f);
      if (s.sleepHeld) body->SetSleepingAllowed(false);
    } else {
      // With factor 2 a velocity of 6 becomes 3 for the step, so the body covers half the
      // distance; multiplying by 2 afterwards gives 6 again.
      setVelocities(body, (1.0f / factor) * s.velocity, s.angularVelocity / factor);
    }
    if (dynamic) {
      // Scaling the mass by the factor keeps contact impulses true. With mass 3 and factor 2, an
      // impulse of 12 changes the scaled velocity by 12 / 6 = 2, which becomes 4 when multiplied
      // back, the same as 12 / 3.
      const float scale = stopped ? kStoppedMassScale : factor;
      const b2MassData scaled{s.mass.mass * scale, s.mass.center, s.mass.I * scale};
      body->SetMassData(&scaled);
    }
    if (!stopped && tick) {
      // The velocity gained is multiplied by the factor after the step, so dividing here yields
      // one full step of gravity. Recorded forces need no division, since the scaled mass already
      // does it. Damping is proportional to velocity and stays as it is.
      body->SetGravityScale(s.gravityScale / factor);
      if (hasForce && dynamic) {
        body->ApplyForceToCenter(force->second.force, false);
        body->ApplyTorque(force->second.torque, false);
      }
    } else {
      body->SetGravityScale(0.0f);
      body->SetLinearDamping(0.0f);
      body->SetAngularDamping(0.0f);
    }
  }

  for (b2Joint* joint = world.GetJointList(); joint != nullptr; joint = joint->GetNext()) {
    float speed = 0.0f;
    if (!motorSpeed(joint, speed) || speed == 0.0f) continue;
    const float factor = jointFactor(context, joint);
    if (factor == 1.0f) continue;
    motors_.push_back({joint, speed});
    // A motor speed of 4 under factor 2 runs at 2, matching the divided velocities of the bodies;
    // a stopped class's motor holds at 0.
    setMotorSpeed(joint, factor > 0.0f && std::isfinite(factor) ? speed / factor : 0.0f);
  }

  // The impulses must be in place before the solve and read right after it, before anything else
  // changes the contacts.
  prepareWarmStart(world, context);
  world.Step(dt, velocityIterations, positionIterations);
  keepTickImpulses(world, context);

  for (const stcSavedMotor& motor : motors_) setMotorSpeed(motor.joint, motor.speed);
  for (const stcSavedBody& s : saved_) {
    b2Body* body = s.body;
    // Read before the mass is put back, because SetMassData can adjust the linear velocity when it
    // recomputes the centre.
    const b2Vec2 velocity = body->GetLinearVelocity();
    const float angularVelocity = body->GetAngularVelocity();
    if (s.massScaled) body->SetMassData(&s.mass);
    // Allowed again without waking anything.
    if (s.sleepHeld) body->SetSleepingAllowed(true);
    body->SetGravityScale(s.gravityScale);
    body->SetLinearDamping(s.linearDamping);
    body->SetAngularDamping(s.angularDamping);
    if (s.factor > 0.0f && s.massScaled) {
      // A body that fell asleep during the step has zero velocity here, and setting zero does not
      // wake it.
      setVelocities(body, s.factor * velocity, s.factor * angularVelocity);
    } else if (s.factor > 0.0f) {
      // The library never changes a kinematic body's velocity: it gets its own back unrounded.
      body->SetLinearVelocity(s.velocity);
      body->SetAngularVelocity(s.angularVelocity);
    } else {
      // Contacts may have shifted the body slightly despite its mass. SetTransform also updates
      // the collision proxies, so it is skipped when nothing moved.
      if (body->GetPosition() != s.position || body->GetAngle() != s.angle) body->SetTransform(s.position, s.angle);
      body->SetLinearVelocity(s.velocity);
      body->SetAngularVelocity(s.angularVelocity);
    }
  }
  saved_.clear();
  motors_.clear();
  stopped_.clear();
  // Cleared whether applied or not, so a force recorded for a frame without a tick does not add up
  // until the next one.
  forces_.clear();
}

}  // namespace Tavrin
