#pragma once
// Hazards and liquids of a stage: a flame that burns and goes out in turn and the machine that
// carries it, needles that pin what falls on them, a plant that shoots seeds and the seeds that
// bounce and burst, a splash that rides a water surface, a body of water whose level two valves
// set and which lifts what floats on it, and a single drop of liquid. The sequence numbers are the
// animation data's contract: a flame lights in 110, burns in 130 and goes out in 120 (111, 131
// and 121 the same while weakened, 1000 destroyed); a seed plant rests in 200 and shoots in 210; a
// seed bursts in 310. Main thread only; each action belongs to its owner gimmick.
#include <cstdint>
#include <vector>

#include "game/gimmick/GimmickAction.h"
#include "game/world/EffectManager.h"
#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

// 21: the machine that carries a flame: a shadow call reaches it only while its flame burns.
class clsGimmickAction_FireMachine : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 22: a flame that, on its own (args[0]), burns args[2] frames and is out args[1] frames in turn,
// and comes back from a weakened look after 60 frames. It stands still while the girl's current
// action holds her.
class clsGimmickAction_FireMachineFire : public clsGimmickAction {
 public:
  void init(int slotNo, const stcGimmickActionData& record, clsGimmick* owner) override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  std::int32_t fireCounter = 0;
  bool fireAuto = false;
  std::int32_t weakFrames = 0;
};

// 55: needles pin the gimmick that touched them: a crate falling past the pin height is put at it,
// anything else once it rests on something; the needles' state gimmick (full id args[1]) learns
// what was pinned (2 a crate, else 1).
class clsGimmickAction_Needle : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// Whether an object rests on something: a touching contact of its body with a solid fixture of a
// body that is not dynamic and belongs to no character, met below the centre of the object's
// fixtures and with a normal between 30 and 150 degrees from the horizontal.
bool restsOnSomething(const clsObject& object);

// 26: a plant that shoots one of its seed gimmicks (full ids args[1] to args[5]) that is not in
// play, with a force of args[0] / 100 along its own angle.
class clsGimmickAction_SeedShooter : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;

 private:
  // The first seed not in play; null when all are (or none is named). Missing seeds are reported.
  clsMapGimmick* freeSeed(bool report) const;
  void shoot();
};

// 27: a seed that bursts after its bounces (args[0] or 3) or after 180 frames, whichever comes
// first, and then leaves play.
class clsGimmickAction_SeedBullet : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  std::int32_t bouncesLeft = 0;
  std::int32_t lifeFrames = 0;

 private:
  void burst();
};

// 59: a splash effect at the owner that rides the surface gimmick (full id args[0]) at args[1]
// pixels above it until it ends; then the common effects follow.
class clsGimmickAction_SplashEffect : public clsGimmickAction {
 public:
  ~clsGimmickAction_SplashEffect() override;
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  clsVector3 splashPosition{0.0f, 0.0f, 0.0f, 1.0f};
  // The splash; it reaches nothing once the splash has ended (a later effect may take its handle).
  stcEffectName splash;

 private:
  bool splashLives() const;
};

// 43: a body of water (the owner and the gimmick whose record id follows it) whose level 0, 1 or
// 2 follows two valves (full ids args[0] and args[1]): valve A shut (state 0) and valve B open
// (state 1) each raise it a level. It moves over 60 frames and carries the gimmicks that fell in
// (they are held still in it) and the girl standing on them.
class clsGimmickAction_301Water : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  // The height of a level on the first update (placed at once) and while moving.
  static float levelHeight(int level, bool moving);

  bool waterStarted = false;
  clsVector3 moveFrom{0.0f, 0.0f, 0.0f, 1.0f};
  clsVector3 moveTo{0.0f, 0.0f, 0.0f, 1.0f};
  std::int32_t moveStep = -1;
  std::int32_t moveFrames = 0;
  std::int32_t moveLevel = 0;
  // Gimmicks that fell in; one that is gone is forgotten.
  std::vector<clsObjectRef<clsObject>> floaters;

 private:
  struct stcWaterParts {
    clsObjectRef<clsMapGimmick> valveA;
    clsObjectRef<clsMapGimmick> valveB;
    clsObjectRef<clsMapGimmick> partner;
  };
  // The valves and the second water gimmick; false, with a report when asked, when one is missing.
  bool findParts(stcWaterParts& out, bool report) const;
};

// 67: one drop of liquid in layer 3 at the target (args[0]) offset by args[1], args[2] pixels,
// with velocity args[4], args[5] metres per second, the target's colour and lifetime args[6].
class clsGimmickAction_CreateLiquid : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

// 53: succeeds without an effect.
class clsGimmickAction_LightTrace : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
};

}  // namespace Tavrin
