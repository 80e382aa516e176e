#pragma once
// Actions that change other objects of the stage: they play and tune animations, set gimmick
// states, bring template gimmicks into play at a place, remove objects, let an animation follow a
// rotation, switch a body between static and dynamic, switch the map's active groups and set or
// swap colours. Animation targets are animated gimmicks; any other target makes the animation
// part do nothing. Main thread only; each action belongs to its owner gimmick.
#include "game/gimmick/GimmickAction.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsMapGimmick_Anime;

// 1: plays a sequence of the target, optionally at a frame and speed, with a speed ramp; a run
// may wait until the target has a colour state. The common effects follow when the sequence ends.
class clsGimmickAction_Anime : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  int animeState = 0;  // 1 while a started sequence runs
  int speedFramesLeft = 0;
  float speedFrom = 0.0f;
  float speedTo = 0.0f;
  bool pending = false;  // a run waits for its colour condition
  stcActionRunContext pendingContext{};

 private:
  clsMapGimmick_Anime* animeTarget() const;
};

// 3: rebuilds a disabled template gimmick of the stage and places it.
class clsGimmickAction_CreateGimmick : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 6: adds to, subtracts from or sets the target's gimmick state.
class clsGimmickAction_ChangeState : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 15: removes the target, or the slime that caused the run.
class clsGimmickAction_DestroyGimmick : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 28: the owner's animation shows the frame of another gimmick's angle within a range.
class clsGimmickAction_RotFrameAnime : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;
};

// 44: sets and then clears bits of the map's active-group mask.
class clsGimmickAction_ChangeGroup : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 48: only the slot's after-run effects happen.
class clsGimmickAction_SetAvailable : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext&) override { return true; }
};

// 49: the target's state while something touches the owner, and another a few frames after the
// last touch.
class clsGimmickAction_ChangeStateTouch : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  std::int32_t releaseCountdown = 0;
};

// 52: a warning gimmick at the girl's height, then 30 frames later a falling gimmick.
class clsGimmickAction_402CreateGimmick : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  std::int32_t dropState = 2;  // 2 idle, 0 warning to spawn, 1 waiting to drop
  std::int32_t dropWait = 0;
  clsVector3 dropPosition{0.0f, 0.0f, 0.0f, 1.0f};
};

// 63: makes the target's body static or dynamic.
class clsGimmickAction_Body : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 68: gives the target a colour state (or the owner's).
class clsGimmickAction_ChangeColor : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 69: swaps the colour states of the owner and the target.
class clsGimmickAction_ExchangeColor : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// RotFrameAnime's frame for an angle in radians and a range in degrees (args as stored, unset
// taken as 0 and 360); -1 and no frame outside the range.
struct stcRotFrame {
  bool inRange = false;
  int frame = 0;
};
stcRotFrame rotFrameFor(float radians, std::int32_t fromArg, std::int32_t toArg);

}  // namespace Tavrin
