#pragma once
// The mechanics of stage devices that animate their owner (an animated gimmick) through numbered
// sequences: floor switches that go down while something stands on them and drive a door,
// switches the characters press, stamping presses, bombs and breakable boxes. The sequence
// numbers are the animation data's contract: a switch rests in 1000, goes down in 1010 and comes
// up in 1020 (14 frames each); a door is closed in 1000, opens in 1010 and closes in 1020 (45
// frames each). Main thread only; each action belongs to its owner gimmick.
#include <utility>
#include <vector>

#include "game/gimmick/GimmickAction.h"
#include "game/world/FrameCounter.h"

namespace Tavrin {

class clsMapGimmick_Anime;

// How far a switch animation is pressed (0 up, 1 down) at a frame of its motion: 1010 eases down
// over 14 frames with base 0.93, 1020 eases up the same way; any other motion is up.
float switchCurve(int motion, float frame);
// Plays `to` on the switch and jumps to its frame (0 to 14) whose press value is nearest to the
// value the switch had in motion `from`, so that the switch goes on from where it stood.
void switchContinuityJump(clsMapGimmick_Anime& owner, int from, int to);

// 8: follows the physical press of the owner's working zone (hit kind 5) each physics step.
class clsGimmickAction_FloorSwitch : public clsGimmickAction {
 public:
  void setup() override { wasPressed = false; }
  bool execute(const stcActionRunContext& request) override;
  void postStep() override;

  bool wasPressed = false;

 protected:
  // Something that is not a sensor touches a working-zone fixture of the coloured, enabled owner.
  bool isPressed() const;
};

// 103: a floor switch that opens and closes a door gimmick as its press passes the middle.
class clsGimmickAction_DoorSwitch : public clsGimmickAction_FloorSwitch {
 public:
  clsGimmickAction_DoorSwitch();
  void update() override;

  // Frames of the door's opening sequence paired with the closing frames of the same position.
  std::vector<std::pair<int, int>> doorFrameMap;
};

// 12: a switch the characters press (calls) or light checks.
class clsGimmickAction_Switch : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  std::int32_t pressState = 0;
  std::int32_t pressFrames = 0;

 private:
  bool press();
};

// 16: a stamping block that cycles rest, down and up once started.
class clsGimmickAction_Press : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  bool pressActive = false;
  std::int32_t startDelay = 0;
  std::int32_t seqUp = 0;
  std::int32_t seqDown = 0;
  std::int32_t seqReturn = 0;
  std::int32_t downWait = 0;
  std::int32_t upWait = 0;
};

// 17: a bomb that bursts when touched by an object, on a state change, an event or its fuse, and
// brings an explosion gimmick into play.
class clsGimmickAction_Bomb : public clsGimmickAction {
 public:
  clsGimmickAction_Bomb();
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  stcFrameCounter fuseCounter;

 private:
  bool burst();
  bool spawnExplosion();
};

// 40: a box that crushes the girl when it falls on her and breaks when an animated gimmick hits it.
class clsGimmickAction_Box : public clsGimmickAction {
 public:
  void init(int slotNo, const stcGimmickActionData& record, clsGimmick* owner) override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;
  bool acceptsEvent(clsObjectBase*) override;

  bool broken = false;
  std::int32_t returnSequence = 100;
};

// 45: only the common effects (the base action).
using clsGimmickAction_JumpBridge = clsGimmickAction;

}  // namespace Tavrin
