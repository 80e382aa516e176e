#pragma once
// Small actions on items and object properties: collecting items into the save flags, passing a
// call on to another gimmick, passing touches through, slime from a slime spawner, slowing the
// physics time channels, changing water amounts and collision bits. Main thread only; each action
// belongs to its owner gimmick.
#include "game/gimmick/GimmickAction.h"

namespace Tavrin {

// 73: collects an item (a collection flag, a sound, or an item flag); the owner stays hidden
// once the stage's item was taken.
class clsGimmickAction_GetItem : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;
};

// 75: calls the target gimmick (for a slime that caused the run, its spawner).
class clsGimmickAction_CallGimmickAction : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 76 and 78: pass a touch through (a run with an object succeeds).
class clsGimmickAction_Canvas : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override { return request.context != nullptr; }
};
using clsGimmickAction_Clock = clsGimmickAction_Canvas;

// 79: a slime spawner target makes slime when the run comes from the set-up or a gimmick call.
class clsGimmickAction_Slime : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 82: the slowness of the physics time channels A and B (1 normal, 2 half speed, 0 stopped).
class clsGimmickAction_Slow : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 85: sets or adds to the water of a character (0 to 500) or an object (0 to 100); more water
// makes a sound.
class clsGimmickAction_WaterCount : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 95: collision category bits of the target (args 1 to 16 are bits 15 down to 0).
class clsGimmickAction_ChangeCategory : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 96: the same for the collision mask bits.
class clsGimmickAction_ChangeMask : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

}  // namespace Tavrin
