#pragma once
// Devices that run a small state machine on their animated gimmick, with the state in the
// gimmick's gimmickState: a ceiling that hangs on a chain, drops when called, rests at the bottom
// and winds back up; a catapult that throws what stands in its bucket; a barrel the girl rides,
// that rolls when thrown and breaks when it hits something or is called. Each keeps a frame
// counter on time channel B; a phase of N (2-frame units) lasts until it reaches 2 x N. The
// sequence numbers are the animation data's contract (see each class). Main thread only; each
// action belongs to its owner gimmick.
#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "game/gimmick/GimmickAction.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsCharacter;
class clsMapGimmick_Anime;

// Phases of the suspended ceiling.
enum eCEILING_PHASE { CEILING_UP = 0, CEILING_FALLING = 1, CEILING_BOTTOM = 2, CEILING_RISING = 3 };

// 74: a ceiling on a chain from its starting place. Called (trigger 6) while up, it drops after
// its wait, falling faster each frame down to its bottom, rests there and winds back up. Any run
// takes the set args as its new wait, fall time, acceleration x 10, bottom time, rise time, rise
// speed and top and bottom heights (record convention, negated); args[8] lifts the chain's anchor.
class clsGimmickAction_SuspendedCeiling : public clsGimmickAction {
 public:
  void init(int slotNo, const stcGimmickActionData& record, clsGimmick* owner) override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;
  void draw() override;

  stcFrameCounter timer;
  std::int32_t waitFrames = 60;
  std::int32_t fallFrames = 120;
  float fallAccel = 5.0f;
  std::int32_t bottomFrames = 60;
  std::int32_t riseFrames = 120;
  float riseSpeed = 5.0f;
  clsVector3 home{0.0f, 0.0f, 0.0f, 1.0f};
  std::int32_t topY = 0;
  std::int32_t bottomY = 0;
  bool dropRequested = false;
  bool wasLanded = false;
  std::int32_t moveSound = 0;
  std::int32_t lastY = 0;
  float dropStartY = 0.0f;

 private:
  void playMoveSounds(int phase);
};

// Phases of the catapult.
enum eCATAPULT_PHASE { CATAPULT_IDLE = 0, CATAPULT_LOADED = 1, CATAPULT_THROWING = 2, CATAPULT_RESETTING = 3 };

// 77: a catapult that, called by its loader (trigger 6), waits for the loader (or its wait of
// args[3] 2-frame units), then throws what stands in its bucket (hit kind 5) at args[2] degrees
// with args[1] power, away from the side its record's scale faces. Sequences: 1000 idle, 1010
// throwing, 1020 resetting; the loader plays 1110 loading and 1120 after the throw.
class clsGimmickAction_Catapult : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  // The velocity (metres per second) a throw gives at angle degrees with power, the record's
  // x scale choosing the side.
  static b2Vec2 throwVelocity(int angleDegrees, float power, std::int32_t recordScaleX);

  stcFrameCounter timer;
  clsObjectRef<clsMapGimmick> catapult;
  clsObjectRef<clsMapGimmick> loader;
  std::vector<clsObjectRef<clsObject>> passengers;
  std::int32_t launchAngle = 30;
  float launchPower = 100.0f;
  std::int32_t waitFrames = 60;

 private:
  void collectPassengers();
  void throwPassengers();
};

// Phases of the barrel.
enum eBARREL_PHASE { BARREL_STANDING = 0, BARREL_ROLLING = 1, BARREL_BREAKING = 2 };

// 86: a barrel (the owner, or the target of args[0]) the girl gets into by touching or calling it
// and leaves once it is almost still; thrown, it rolls; rolling into a gimmick or called (trigger
// 6) it breaks. Sequences: 1000 standing, 1010 standing with the girl in it, 1020 rolling, 1030
// breaking.
class clsGimmickAction_Barrel : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  stcFrameCounter timer;
  clsObjectRef<clsMapGimmick> barrel;
  clsVector3 savedScale{0.0f, 0.0f, 0.0f, 1.0f};
  bool rolling = false;
  float lastAngle = 0.0f;
  bool rollSound = false;

 private:
  clsMapGimmick_Anime* barrelAnime() const;
  // The girl thrown against the barrel gets in; while rolling, a gimmick met on the rolling side
  // breaks it. False when it broke.
  bool checkRiders();
  void breakBarrel();
  void mount(clsCharacter& girl);
};

}  // namespace Tavrin
