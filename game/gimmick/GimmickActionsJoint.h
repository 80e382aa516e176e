#pragma once
// Actions on the physics of stage objects: joints made (and kept alive), removed and retuned, a
// rope cut free with a kick on its loose end, and pushes by velocity, force and torque. Physics
// units are metres, kilograms and seconds; record positions are pixels (100 to a metre). Main
// thread only, outside the world's step; each action belongs to its owner gimmick. Joints belong
// to the physics world: no action keeps a joint pointer past the call that found it.
#include "game/gimmick/GimmickAction.h"

class b2Joint;

namespace Tavrin {

enum eCREATE_JOINT_KIND {
  CREATE_JOINT_DISTANCE = 0,
  CREATE_JOINT_REVOLUTE = 1,
  CREATE_JOINT_PRISMATIC = 2,
};

// 5: sets the target's horizontal velocity, pushes it with a force (at its centre or a world
// point) and turns it with a torque. Only characters and coloured objects with a body are pushed.
class clsGimmickAction_AddForce : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 7: cuts one end of a rope gimmick and kicks the freed end body.
class clsGimmickAction_BreakRope : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 13: joins two objects with a distance, revolute or prismatic joint and, while running, makes it
// again whenever it is gone (a body rebuilt or the joint destroyed).
class clsGimmickAction_CreateJoint : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void rejoin() override;

  // The joint of the record between its two objects, made now; null when an object, a body or a
  // shared world is missing or the kind is unknown.
  b2Joint* buildJoint();

 private:
  clsObject* firstObject() const;
  clsObject* secondObject() const;
};

// 14: removes the target's joints (all of them, or those with one other object).
class clsGimmickAction_DestroyJoint : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 20: on a state change, retunes the limits and motor of the revolute joint that ties the owner to
// its parent. Only its common effects follow.
class clsGimmickAction_ChangeJointRevolute : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 24: adds a horizontal velocity to a character or gimmick.
class clsGimmickAction_AddAirForce : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

}  // namespace Tavrin
