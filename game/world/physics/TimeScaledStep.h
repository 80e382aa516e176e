#pragma once
// The time-scaled physics step: every body moves at the pace of its own time class. A class with
// factor f advances at 1/f of the normal pace: its velocities change by a full step (gravity,
// forces, damping) only on the frames its channel ticks, and its positions advance by 1/f of a
// step every frame; a class with factor 0 or below is stopped and keeps its position and its
// velocity exactly.
//
// The rigid-body library is used unmodified. Around its step, each non-static body of a class
// with factor f is given f times its mass and inertia and 1/f of its velocities, so the library's
// own integration moves it by (dt / f) x velocity and its contacts see the velocities of their
// bodies divided by their factors; gravity (its scale divided by f), the accumulated forces and
// damping act only on the class's tick; joint motor speeds are divided by f. After the step the
// masses, gravity scales and damping are restored and the velocities multiplied back. A stopped
// body takes part as a very heavy body at rest and gets its transform and velocities back; its
// time toward falling asleep does not grow while it is stopped (the library would count the step's
// rest toward it, and a body asleep stays in the air where it is then placed): an awake one is kept
// from sleeping for the step, which starts its time afresh. A slowed body's time grows by a whole
// step each frame, as the library counts it.
//
// Warm starting: the library starts each contact's solve from the impulses of the previous step.
// A slowed class needs its full support impulses only on its ticks and none between them, so its
// contacts start from their impulses of the class's last tick on a tick and from nothing between
// ticks; otherwise a slowed stack that stays awake would be pushed apart by the impulses of its
// last tick on every frame between.
//
// Forces: the library keeps no readable force, so forces and torques go through applyForce and
// applyTorque here; they act on the next step if the body's class ticks then and are dropped
// otherwise, like the library's own forces, which it clears after every step.
//
// Main thread only. The step object holds pointers to bodies only between the calls that record
// a force and the next step; forgetBody must be called before a body with recorded forces is
// destroyed (clsBox2DWorld::destroyBody does).
#include <box2d/box2d.h>

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace Tavrin {

// A body (or fixture) whose collision category has this bit is of time class A, all others
// (also a body without fixtures) of class B.
constexpr std::uint16_t TIME_CLASS_A_BIT = 0x0002;

// The time of one step: whether each class ticks and its factor (a chain product, 0 when the
// class is stopped).
struct stcPhysicsTimeContext {
  bool tickA = true;
  bool tickB = true;
  float factorA = 1.0f;
  float factorB = 1.0f;
};

// Time class by the category of the body's first fixture (the one the library lists first).
bool isTimeClassA(const b2Body* body);
float timeFactorOfBody(const stcPhysicsTimeContext& context, const b2Body* body);
float timeFactorOfFixture(const stcPhysicsTimeContext& context, const b2Fixture* fixture);
bool timeTickOfBody(const stcPhysicsTimeContext& context, const b2Body* body);

class clsTimeScaledStep {
 public:
  // Records a force (newtons, world point) for the body's next tick. wake wakes a sleeping body;
  // a force on a body that stays asleep is ignored, as the library does.
  void applyForce(b2Body* body, const b2Vec2& force, const b2Vec2& point, bool wake);
  void applyForceToCenter(b2Body* body, const b2Vec2& force, bool wake);
  void applyTorque(b2Body* body, float torque, bool wake);
  // The force and torque recorded for the body (zero when none).
  b2Vec2 recordedForce(const b2Body* body) const;
  float recordedTorque(const b2Body* body) const;
  // Drops what is recorded for a body about to be destroyed.
  void forgetBody(const b2Body* body);
  // Drops every recorded force.
  void clearForces();

  // For the world's contact listener, before the library solves a contact inside the step: a
  // contact between a stopped body and a body that cannot move either (static, kinematic or
  // stopped) is left out of the solve for this step, so nothing pushes a stopped body.
  void preSolve(b2Contact* contact) const;

  // One step of the world of dt seconds at the given time; the recorded forces are used and
  // cleared. Must not be called while the world is locked.
  void step(b2World& world, const stcPhysicsTimeContext& context, float dt, int velocityIterations,
            int positionIterations);

 private:
  struct stcForce {
    b2Vec2 force{0.0f, 0.0f};
    float torque = 0.0f;
  };
  struct stcSavedBody {
    b2Body* body;
    b2MassData mass;
    b2Vec2 velocity;
    float angularVelocity;
    float gravityScale;
    float linearDamping;
    float angularDamping;
    b2Vec2 position;
    float angle;
    float factor;
    bool massScaled;
    bool sleepHeld;  // its sleeping is held off for the step (a body of a stopped class)
  };
  struct stcSavedMotor {
    b2Joint* joint;
    float speed;
  };

  std::unordered_map<const b2Body*, stcForce> forces_;
  std::vector<stcSavedBody> saved_;
  std::vector<stcSavedMotor> motors_;
  std::unordered_set<const b2Body*> stopped_;
  struct stcTickImpulses {
    const b2Fixture* fixtureA;
    const b2Fixture* fixtureB;
    int pointCount;
    float normal[b2_maxManifoldPoints];
    float tangent[b2_maxManifoldPoints];
  };
  std::unordered_map<const b2Contact*, stcTickImpulses> tickImpulses_;
  void prepareWarmStart(b2World& world, const stcPhysicsTimeContext& context);
  void keepTickImpulses(b2World& world, const stcPhysicsTimeContext& context);
};

}  // namespace Tavrin
