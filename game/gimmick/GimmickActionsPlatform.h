#pragma once
// Floors that the characters ride: a lift shuttling between two points, footholds that turn a
// walk into a slow drift, a rotating floor turned between two sequences and a gear that turns what
// stands on it. Each keeps its passengers on board itself, moving them by its own displacement
// every frame. Main thread only; each action belongs to its owner gimmick and the objects it moves
// to the map.
#include <cstdint>

#include "game/gimmick/GimmickAction.h"
#include "game/world/ObjectRef.h"

namespace Tavrin {

// 99: configured by a run of the owner's set-up trigger, then follows the owner's gimmick state
// for ever: 1 travels to point B, 2 to point A, anything else stays. It moves only while the lift
// object has colour, at the pace of channel B, and stops (state 0) at one of its stop gimmicks.
class clsGimmickAction_Lift : public clsGimmickAction {
 public:
  void setup() override;
  void update() override;
  bool execute(const stcActionRunContext& request) override;

  clsObjectRef<clsMapGimmick> stateOwner;
  clsObjectRef<clsObject> liftObject;
  float pointA[2] = {0.0f, 0.0f};
  float pointB[2] = {0.0f, 0.0f};
  // Pixels per frame.
  float stepX = 0.0f;
  float stepY = 0.0f;
  std::int32_t stopIds[5] = {-1, -1, -1, -1, -1};
  bool liftConfigured = false;
  float lastX = 0.0f;
  float lastY = 0.0f;
  bool moveSoundOn = false;
  bool firstUpdate = true;

 private:
  void updateSound();
};

// 105: while a character stands on the owner its walk is captured and becomes a drift of a fiftieth
// of the walking speed per frame. A character that steps off has its walk let go by the foothold
// that captured it; another foothold's capture stays.
class clsGimmickAction_Foothold : public clsGimmickAction {
 public:
  void setup() override {
    running = true;
    holds[0] = holds[1] = false;
  }
  void update() override;
  bool execute(const stcActionRunContext&) override { return true; }

  // Whether this foothold holds the walk of the girl (0) and of the giant (1).
  bool holds[2] = {false, false};
};

// 108: lets both characters walk again.
class clsGimmickAction_FootholdStopper : public clsGimmickAction {
 public:
  void setup() override { running = true; }
  bool execute(const stcActionRunContext& request) override;
};

// The progress (0 closed to 1 open) of a rotating floor's motion at frame f: 1010 opens and 1020
// closes over 30 frames along a curve of base 1.1; other motions give 0.
float rotationCurve(int motion, float f);

// 107: the owner's gimmick state 1 turns the floor open (1010), 0 closed (1020); a reversal
// half-way goes on from the frame of the same progress.
class clsGimmickAction_RotationFloor : public clsGimmickAction {
 public:
  void setup() override { lastState = 0; }
  void update() override;
  bool execute(const stcActionRunContext& request) override;

  std::int32_t lastState = 0;
};

// 54: turns the owner (hundredths of a degree per frame, at the pace of channel B) and the
// characters standing on it; far from both characters it may turn only its picture, and the body
// catches up when one comes near.
class clsGimmickAction_Gear : public clsGimmickAction {
 public:
  void setup() override;
  void update() override;
  bool execute(const stcActionRunContext& request) override;

  std::int32_t reachRadius = 0;
};

}  // namespace Tavrin
