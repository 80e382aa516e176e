#pragma once
// Small creatures on animated gimmicks: a woodlouse that patrols, lets the characters push it
// around, turns toward and follows a character it sees and rolls up into a ball when picked up or
// thrown; a spider web that holds what touches it (a sticky web the player wriggles out of, a
// springy one that flings its catch away after a moment); a spider whose catch zone makes the girl
// lose. A facing of +1 walks toward growing world x; the woodlouse's motions carry its facing as
// their sign. Phases live in the owner's gimmick state. Main thread only; each action belongs to
// its owner gimmick.
#include <vector>

#include "game/gimmick/GimmickAction.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"
#include "game/world/physics/PhysicsAdapter.h"

class b2Joint;

namespace Tavrin {

class clsCharacter;
class clsMapGimmick_Anime;
struct stcCreatureGait;

enum eSOWBUG_PHASE {
  SOWBUG_PATROL = 0,
  SOWBUG_FOLLOW = 1,
  SOWBUG_BALL = 2,
  SOWBUG_UNROLL = 3,
  SOWBUG_NOTICE = 4,
  SOWBUG_GIVE_UP = 5,
};

// 80: the woodlouse. Motions (times the facing): motionBase + 1010 walk, motionBase + 1020 turn,
// 1100 ball, motionBase + 1110 unroll, 3000 notice, 3100 give up; motionBase is 1000 when calm and 0
// when agitated.
class clsGimmickAction_SowBug : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  // The girl (or the giant carrying her) when she is coloured and within sight; else null.
  clsCharacter* seenCharacter() const;
  // The object touches the woodlouse from above.
  bool standsOn(const clsObject* object) const;

  int solidDelay = 10;
  stcFrameCounter timer;
  stcFrameCounter solidTimer;
  clsObjectRef<clsMapGimmick_Anime> louse;
  clsObjectRef<clsCharacter> target;
  int walkSpeed = 200;
  int patrolWidth = 500;
  int sightDistance = 500;
  int ballFrames = 30;
  clsVector3 home{0.0f, 0.0f, 0.0f, 1.0f};
  int facing = 1;
  int motionBase = 1000;
  int pushFacing = 0;

 private:
  void play(int motion);
  // Its walk and turn, calm or agitated.
  stcCreatureGait gait() const;
  // The direction a pushing character gives (0: none pushes); pushFacing follows it.
  int pushDirection();
  void turnTo(int d);
  void walk();
  void rollUp();
  void updateSolidity();
  void restoreBody();
};

struct stcWebCatch {
  // A gone catch took the joint with its body; a joint made later may take its address.
  clsObjectRef<clsObject> object;
  stcJointName joint;
};

enum eWEB_PHASE { WEB_READY = 0, WEB_HOLDING = 1, WEB_RESTING = 2 };

// 81: a web of kind 0 (sticky, always ready) or 1 (springy: ready, holding its catch, resting). A
// web that loses its colour, is disabled or goes lets go of everything it holds; a catch that is
// gone is forgotten.
class clsGimmickAction_SpiderWeb : public clsGimmickAction {
 public:
  ~clsGimmickAction_SpiderWeb() override;
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void preStep() override;
  void update() override;
  void setEnable(bool on) override;

  stcFrameCounter timer;
  std::vector<stcWebCatch> caught;
  int webKind = 0;

 private:
  bool jointExists(const stcWebCatch& entry) const;
  // The joint the entry names while it still joins the web to the catch's body; null otherwise.
  b2Joint* heldJoint(const stcWebCatch& entry) const;
  void release(const stcWebCatch& entry, bool destroyJoint);
  void releaseAll();
};

// 91: a spider whose catch zone (hit kind 5) makes the girl lose once.
class clsGimmickAction_Spider : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  stcFrameCounter timer;
  clsObjectRef<clsMapGimmick_Anime> spider;
};

}  // namespace Tavrin
