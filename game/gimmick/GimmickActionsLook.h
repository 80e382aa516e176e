#pragma once
// Lookers: an object that turns toward another within an arc of directions and at a limited turning
// speed, optionally only while a watch run keeps it alert (its alert effect fades as the target
// stays out of reach); and an eater that watches for prey (gimmicks of materials 6 and 9), turns
// toward the nearest and eats it. Angles are whole degrees in [0, 360); an arc runs from its lower
// limit up to its upper one and may wrap through 0. Main thread only; each action belongs to its
// owner gimmick.
#include "game/gimmick/GimmickAction.h"
#include "game/world/EffectManager.h"
#include "game/world/ObjectRef.h"

namespace Tavrin {

class clsMapGimmick;

// The angle brought into [0, 360).
float lookWrapDegrees(float degrees);
// The angle lies on the arc from `from` to `to` (both cut to whole degrees), wrapping through 0
// when from > to; ends included.
bool angleInRange(float angle, float from, float to);
// The angle when it lies on the arc, else the nearer end (the upper one on a tie).
float clampAngle(int angleMin, float angle, int angleMax);

// 29: turns the looker (args[0], the owner by default) toward the object args[1] names.
class clsGimmickAction_TargetLook : public clsGimmickAction {
 public:
  ~clsGimmickAction_TargetLook() override;
  void setup() override;
  void update() override;
  bool execute(const stcActionRunContext& request) override;
  void setEnable(bool enabled) override;

  // The arc limits differ (equal limits: any direction).
  bool rangeIsSet() const { return angleMin != angleMax; }

  clsObjectRef<clsObject> looker;
  clsObjectRef<clsObject> lookTarget;
  int angleMin = 0;
  int angleMax = 0;
  float maxTurn = 0.0f;
  bool active = false;
  int outFrames = 0;
  bool effectShown = false;
  // The alert effect; it reaches nothing once the effect has ended (its handle goes to the next).
  stcEffectName effect;

 protected:
  // One frame of following lookTarget (the reach, the alert effect of a watch, the turn).
  void lookStep();
  // The looker and the looked-at object that the stage data promise; missing ones are reported.
  virtual bool requireLookObjects();
  void stopEffect();
  bool effectAlive() const;
};

// 33: the owner watches for prey, follows the nearest within reach and eats it.
class clsGimmickAction_BugEater : public clsGimmickAction_TargetLook {
 public:
  void setup() override;
  void update() override;

  int eatTimer = 0;
  // The prey chosen this frame: its distance and whether it is of material 6.
  float preyDistance = 0.0f;
  bool preyIsMaterial6 = false;

 protected:
  // The prey is chosen every frame; only the owner must exist.
  bool requireLookObjects() override { return looker != nullptr; }

 private:
  void choosePrey();
};

}  // namespace Tavrin
