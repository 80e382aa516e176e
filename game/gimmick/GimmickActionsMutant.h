#pragma once
// Enemies on animated gimmicks: a walking mutant that patrols, follows a character it sees inside
// its sight box and dies when it is crushed or struck by a thrown object; and a spear trap that
// thrusts out and pulls back on a timed cycle. Several records of one of these types on a gimmick
// share one running state: the one that runs takes over the state of the one that was running and
// stops the others. A facing of +1 walks toward growing world x; the mutant's motions carry its
// facing as their sign. Phases live in the owner's gimmick state. Main thread only; each action
// belongs to its owner gimmick.
#include "game/gimmick/GimmickAction.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsMapGimmick_Anime;

enum eMUTANT_PHASE { MUTANT_PATROL = 0, MUTANT_FOLLOW = 1, MUTANT_DYING = 2 };

// 83: motions (times the facing) 1010 walk, 1020 turn, 1040 die.
class clsGimmickAction_HumanTypeMutant : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;
  void postStep() override;

  // What the mutant follows when it sees its watched character inside its sight box: the object
  // args[5] names, else the character; null when it sees nobody.
  clsObject* seenObject() const;
  // Plays the death, leaves every collision category but 0x80 and posts its sound.
  void die();

  stcFrameCounter timer;
  clsObjectRef<clsObject> target;
  int walkSpeed = 200;
  int patrolWidth = 500;
  int sightX = 500;
  int sightY = 500;
  clsVector3 home{0.0f, 0.0f, 0.0f, 1.0f};
  int facing = 1;
  bool keepFollowing = false;

 private:
  clsMapGimmick_Anime* self() const;
  // True when a character's push opposes its walk.
  bool isPushedBack(const clsObject* character) const;
  bool checkCrushed();
  bool checkStruck();
};

enum eSPEAR_PHASE { SPEAR_RETRACTED = 0, SPEAR_THRUSTING = 1, SPEAR_OUT = 2, SPEAR_RETRACTING = 3 };

// 84: a spear that thrusts (sequence 1010), stays out, retracts (sequence 1020) and stays drawn
// back, each phase on its own timer.
class clsGimmickAction_Spear : public clsGimmickAction {
 public:
  clsGimmickAction_Spear();
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  stcFrameCounter cycleTimer;
  stcFrameCounter startTimer;
  bool active = false;
  int retractedFrames = 0;
  int outFrames = 0;
  bool armed = false;

 private:
  void enterPhase(clsMapGimmick_Anime& spear, int phase, int sequence, float speed);
};

}  // namespace Tavrin
