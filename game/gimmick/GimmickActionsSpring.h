#pragma once
// Physical devices on an animated gimmick, with their phase in the gimmick's gimmickState: a
// spring that throws what stands on its plate when the player jumps on it or a gimmick loads it;
// a pendulum that swings its gimmick about a fixed pivot, optionally driven by a motor that turns
// back at two angles; a crane whose hook hangs on a rope from an anchor gimmick, winds up and down
// when its switch calls it, carries a character that calls it and grabs gimmicks it touches.
// Main thread only, outside the physics step; each action belongs to its owner gimmick. Joints
// belong to the physics world: no action keeps a joint pointer past the call that found it.
#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "game/gimmick/GimmickAction.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsBox2DWorld;
class clsCharacter;

// Phases of the spring.
enum eSPRING_PHASE { SPRING_IDLE = 0, SPRING_PRESSED = 1, SPRING_FIRING = 2, SPRING_RECOVERING = 3 };

// 89: a spring whose plate (hit kind 0) is pressed by what stands on it and whose working zone
// (hit kind 5) throws what it holds at the record's angle + 90 degrees, with args[2] (or 300)
// hundredths of a metre per second, or args[3] (or half of it) while the characters' time runs
// slow. A character on it fires it with a jump; a gimmick on it fires it after args[1] 2-frame
// units. Sequences: 1000 idle, 1100 pressed, 1101 let go without firing, 1110 firing.
class clsGimmickAction_Spring : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  // The velocity (metres per second) a throw gives with power at the record's angle and x scale.
  static b2Vec2 throwVelocity(int power, std::int32_t recordAngle, std::int32_t recordScaleX);

  stcFrameCounter timer;
  clsObjectRef<clsMapGimmick> spring;
  std::vector<clsObjectRef<clsObject>> passengers;
  std::int32_t chargeFrames = 0;
  std::int32_t power = 300;
  std::int32_t slowPower = 150;
  bool gimmickOnTop = false;
  std::int32_t emptyFrames = 0;

 private:
  // Calls f (object, own fixture) for every object on one of the spring's fixtures of hit kind
  // `kind`, through a solid fixture, while the spring is enabled and has a body.
  template <class F>
  void forEachOn(int kind, F&& f) const;
  bool isLoaded() const;
  bool hasGimmickOnTop() const;
  void collectPassengers();
  bool isJumpRequested() const;
  void fire();
};

// 90: a pendulum: at set-up (trigger 0) a pivot is made at the owner's place and the owner swings
// on it; with args[2] and args[3] (motor speed and torque x 100) a motor drives it, turning back
// at args[0] degrees going one way and args[1] degrees going the other.
class clsGimmickAction_Pendulum : public clsGimmickAction {
 public:
  ~clsGimmickAction_Pendulum() override;
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void rejoin() override;
  void update() override;

  // The pivot: a static sensor square of the owner's world. The action owns it.
  b2Body* pivotBody = nullptr;
  float reverseHigh = 0.0f;
  float reverseLow = 0.0f;
  float motorSpeed = 1.0f;
  float motorTorque = 100.0f;

  // The joint between the pivot and the owner's body; null when there is none (yet).
  b2RevoluteJoint* findJoint() const;

 private:
  void makeJoint();
  clsBox2DWorld* pivotWorld_ = nullptr;
};

// Phases of the crane.
enum eCRANE_PHASE { CRANE_STILL = 0, CRANE_WINDING = 1 };

// 97: a crane hook (the owner) on a rope from its anchor gimmick (args[1]) that its switch gimmick
// (args[0]) winds in or out at args[2] / 2 (or 5) pixels a frame between args[4] (or 150) and
// args[3] (or 1000) pixels. A character that calls it hangs on it until it calls again; with
// args[7] it grabs coloured gimmicks it touches; with args[6] a hook fixture named "stop" ends the
// winding; without args[5] the hook is a sensor. Sequences: the anchor plays 1000 still and 1010
// winding; the switch plays 1210 and 1220 by the direction it sets.
class clsGimmickAction_Crane : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void rejoin() override;
  void update() override;
  void draw() override;

  stcFrameCounter timer;
  clsObjectRef<clsMapGimmick> hanger;
  clsObjectRef<clsObject> switchGimmick;
  clsObjectRef<clsObject> anchor;
  clsObjectRef<clsObject> held;
  std::int32_t savedMask = 0;
  float windSpeed = 50.0f;
  float ropeLength = 100.0f;
  float maxLength = 1000.0f;
  float minLength = 150.0f;
  bool solid = false;
  bool stopAtTag = false;
  bool grabGimmicks = false;
  stcFrameCounter grabTimer;
  std::int32_t windDirection = -1;

  // Where the rope hangs from the anchor, in world pixels.
  clsVector3 anchorPoint() const;
  // The rope joint between the anchor and the hook; null when there is none.
  b2Joint* findRope() const;

 private:
  b2Vec2 anchorLocal() const;
  void makeRope();
  void setRopeLength(float length);
  void stopWinding();
  void hold(clsObject* object);
  void release();
};

}  // namespace Tavrin
