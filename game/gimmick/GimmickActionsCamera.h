#pragma once
// Actions that feed the map camera: a point or object to keep in view, the removal of such
// entries, the camera given back to the controlled character, and the zoom bounds and look point,
// each optionally with a short lock of the player's input while the camera travels. The camera
// keeps one target list per character (0 the girl, 1 the giant; -1 addresses both). Main thread
// only; each action belongs to its owner gimmick.
#include "game/gimmick/GimmickAction.h"

namespace Tavrin {

// 35: the zoom bounds and the look point, set, scaled from the stage's own or reset to them.
class clsGimmickAction_SetZoom : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 42: keeps an object (with an offset) or a fixed point in view, for a while or for good.
class clsGimmickAction_CameraLook : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 46: removes every entry of an object from a target list.
class clsGimmickAction_DeleteCameraLook : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 47: empties both lists and lets the controlled character put its own targets back.
class clsGimmickAction_ResetCameraLook : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

}  // namespace Tavrin
