#pragma once
// Climbing: the girl walks to one end of a ladder gimmick (clsAction_Ladder) or a growing plant
// bud (clsAction_LadderBud), mounts it, moves rung by rung under the vertical stick and dismounts
// at either end. While she climbs she is in state 17, the action sets her position every frame
// and her collision mask is narrowed so that she passes through the floors she climbs through.
// The bud's upper end follows its growth, and a bud that withdraws puts her off at the bottom.
// Main thread only, inside the character's update; built by createAction. Neither action owns
// its gimmick.
#include "game/character/Action.h"
#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsMapGimmick;

// Steps of the climb (step_).
constexpr int LADDER_STEP_WALK_TO_BOTTOM = 0;
constexpr int LADDER_STEP_MOUNT_FROM_BELOW = 1;
constexpr int LADDER_STEP_RUNG_UP = 2;
constexpr int LADDER_STEP_DISMOUNT_AT_TOP = 3;
constexpr int LADDER_STEP_WALK_TO_TOP = 100;
constexpr int LADDER_STEP_MOUNT_FROM_ABOVE = 101;
constexpr int LADDER_STEP_RUNG_DOWN = 102;
constexpr int LADDER_STEP_DISMOUNT_AT_BOTTOM = 103;
constexpr int LADDER_STEP_REST = 200;

// The target is the ladder gimmick; values[0] the gimmick id of its other end (only its
// remainder by 10000 counts: the stage's own record of that local id).
class clsAction_Ladder : public clsAction {
 public:
  bool onStart() override;
  // The owner walks again (state 2).
  void onEnd() override;
  bool onUpdate(int nested) override;
  std::uint32_t getFlags() const override { return 2u; }

  // Rung spacing in pixels.
  int rungStep_ = 75;
  // y of the highest place to rest at.
  float topStopY_ = 0.0f;
  // The place the owner holds, the start of the current move.
  clsVector3 from_;
  // The end of the current move.
  clsVector3 to_;
  clsVector3 upperEnd_;
  clsVector3 lowerEnd_;
  // The tilt from the vertical, radians.
  float angle_ = 0.0f;

 protected:
  // The end opposite the gimmick; false when there is none.
  virtual bool findOtherEnd(clsVector3& out) const;
  // The "Ladder" sound switch's state while climbing.
  virtual const char* switchState() const { return "metal"; }
  // The climbing steps; after fallFrames step frames without ground the dismount at the bottom
  // lets the owner fall.
  bool runSteps(float fallFrames);
  // Nothing but the owner and sensors in the 50 pixels wide box from top to bottom above p.
  bool isSpaceFree(const clsVector3& p, int top, int bottom) const;
};

// The target is the bud gimmick; its upper end is the top of its animation's hit areas.
class clsAction_LadderBud final : public clsAction_Ladder {
 public:
  bool onStart() override;
  bool onUpdate(int nested) override;

  clsObjectRef<clsMapGimmick> bud_;

 protected:
  bool findOtherEnd(clsVector3& out) const override;
  const char* switchState() const override { return "ivy"; }
};

}  // namespace Tavrin
