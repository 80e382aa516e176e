#pragma once
// Actions named after the sound of a device, and the actions that post sound-engine events,
// states and switches by name. The device-named ones post nothing (a gimmick's sounds come from
// its animation's sound keys and from the named posts): they remain as steps of the trigger and
// action flow, with their own answer to whether a run succeeds, whether the common effects apply
// and whether the action is running. Main thread only; each action belongs to its owner gimmick.
#include "game/gimmick/GimmickAction.h"

namespace Tavrin {

// 23 and 57: the common effects only (the base action).
using clsGimmickAction_SEplay = clsGimmickAction;
using clsGimmickAction_NoiseSe = clsGimmickAction;

// 51, 58, 61, 64, 65: running from their first run on, without common effects.
class clsGimmickAction_RunningSe : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext&) override {
    running = true;
    return true;
  }
};
using clsGimmickAction_LiftSE = clsGimmickAction_RunningSe;
using clsGimmickAction_403MoveNoiseSe = clsGimmickAction_RunningSe;
using clsGimmickAction_OnOffSaw = clsGimmickAction_RunningSe;
using clsGimmickAction_Circulator_Se = clsGimmickAction_RunningSe;
using clsGimmickAction_LargeGear_Se = clsGimmickAction_RunningSe;

// 56: the common effects; running from its set-up on.
class clsGimmickAction_303ShadowsSe : public clsGimmickAction {
 public:
  void setup() override { running = true; }
};

// 60: running, with the common effects.
class clsGimmickAction_SePlayLoop : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext&) override {
    running = true;
    applyBaseEffects();
    return true;
  }
};

// 62: the common effects at the run and once more when the owner's animation reaches its end
// frame (390 in motion 910 or -910, 512 in any other).
class clsGimmickAction_SpikeWall : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  bool spikeActive = false;
};

// 66: plays a sequence on the owner; a run asking for the motion it shows already fails.
class clsGimmickAction_303Saw : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 70: posts the event `name` on the target's sound object, on a given sound object, or through
// the game's sound layer (which remembers it as its current event).
class clsGimmickAction_WwiseEvent : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 71: sets the state group `name` to `name2`.
class clsGimmickAction_WwiseState : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 72: sets the switch group `name` to `name2` on the target's sound object or a given one.
class clsGimmickAction_WwiseSwitch : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

}  // namespace Tavrin
