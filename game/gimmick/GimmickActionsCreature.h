#pragma once
// Small creatures and living props on animated gimmicks: an enemy that patrols between two mirrored
// places with its child gimmick, flinches at a shadow and ends on an event; a bird that snatches an
// object away; a plant that grows under its partner, gives way under the girl and shows its growth
// effect; a corpse that answers the girl joined to it, light and events. Their motion numbers are
// the animation data's contract (walking 100, flinching 200, ending 1000; the child adds 10).
// Main thread only; each action belongs to its owner gimmick.
#include <vector>

#include "game/gimmick/GimmickAction.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsMapGimmick;

struct stcZakoWaypoint {
  bool hasTarget = false;
  float targetX = 0.0f;  // pixels
};

// 19: a patrolling enemy (the owner) and its child, the first gimmick whose parent it is.
class clsGimmickAction_ZakoAction : public clsGimmickAction {
 public:
  void init(int slotNo, const stcGimmickActionData& record, clsGimmick* owner) override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;
  // Events of every object but those of material 9.
  bool acceptsEvent(clsObjectBase* object) override;
  // The next place to walk to, unless one is waiting: args[1] (negated when direction is set),
  // plus the x of the object args[4] names when it is set.
  void addWaypoint(bool towardNegative);

  std::vector<stcZakoWaypoint> waypoints;
  bool direction = false;
  bool finished = false;
};

// 30: carries the run's object to its beak and away; its partner plays along.
class clsGimmickAction_Bird : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  int carryState = 0;
  clsObjectRef<clsObject> carried;
  clsObjectRef<clsMapGimmick> partner;
  clsVector3 startPosition{0.0f, 0.0f, 0.0f, 1.0f};
  clsVector3 endPosition{0.0f, 0.0f, 0.0f, 1.0f};
};

// 34: one growth per run over 30 frames of channel B; the girl standing on it falls through at the
// start, and the partner (its leaves) shows while the plant's growing motion plays.
class clsGimmickAction_GrowPlant : public clsGimmickAction {
 public:
  clsGimmickAction_GrowPlant();
  ~clsGimmickAction_GrowPlant() override;
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  int growState = 0;
  stcFrameCounter growCounter;

 private:
  bool retained_ = false;
};

// 41: answers once, to an event, to light near the girl or to the girl joined to it.
class clsGimmickAction_Corpse : public clsGimmickAction {
 public:
  bool execute(const stcActionRunContext& request) override;
  // Events of objects of material 11.
  bool acceptsEvent(clsObjectBase* object) override;

  int consumed = 0;
};

// The effect a growing plant and a watching looker show.
constexpr int kCreatureGrowthEffect = 209900;

}  // namespace Tavrin
