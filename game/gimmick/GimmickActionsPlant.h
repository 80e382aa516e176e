#pragma once
// Plant devices on animated gimmicks: a flytrap that snaps shut on what lies in its mouth (its
// working zone, hit kind 5) and makes a caught character lose; a mushroom that bounces what lands
// on it, higher for the player who presses jump just before the bounce; a bud that opens when
// watered, lets the girl climb into it and closes as it dries. Phases live in the owner's gimmick
// state. Main thread only; each action belongs to its owner gimmick.
#include <vector>

#include "game/gimmick/GimmickAction.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"

namespace Tavrin {

class clsMapGimmick;
class clsMapGimmick_Anime;

enum eFLYTRAP_PHASE { FLYTRAP_OPEN = 0, FLYTRAP_CLOSING = 1, FLYTRAP_CLOSED = 2 };

// 87: open, it closes (sequence 1010) on what lies in its mouth and stays closed (1020).
class clsGimmickAction_Flytrap : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  stcFrameCounter timer;
  clsObjectRef<clsMapGimmick_Anime> flytrap;
  std::vector<clsObjectRef<clsObject>> victims;

 private:
  // Adds what lies in the mouth; it stops colliding with the objects of categories 8 and 9.
  void collectVictims();
};

struct stcKinokoBouncer {
  float velocityX = 0.0f;  // pixels per second when it landed
  clsObjectRef<clsObject> object;
};

enum eKINOKO_PHASE { KINOKO_RESTING = 0, KINOKO_BOUNCING = 1 };

// 88: resting it plays the record's sequence, bouncing that sequence + 10, with the bounce at its
// frame 10.
class clsGimmickAction_Kinoko : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  stcFrameCounter timer;
  clsObjectRef<clsMapGimmick_Anime> mushroom;
  std::vector<stcKinokoBouncer> bouncers;
  int bounceSpeed = 0;
  int highBounceSpeed = 0;
  int pressWindow = 0;
  int restSequence = 0;
  bool highBounce = false;

 private:
  void addBouncer(clsObject* object);
};

struct stcBudMaskBit {
  clsObjectRef<clsMapGimmick> gimmick;
  bool hadBit9 = false;
};

enum eBUD_PHASE { BUD_CLOSED = 0, BUD_OPENING = 1, BUD_OPEN = 2, BUD_CLOSING = 3 };

// 92: closed, opening, open and closing as it is watered and dries; or, with args[0] set, its
// frame follows its water (closed while fresh water came lately, closing while it dries).
class clsGimmickAction_Bud : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;
  void update() override;

  stcFrameCounter timer;
  clsObjectRef<clsMapGimmick_Anime> bud;
  int openWater = 0;
  int openFrames = 0;
  std::int32_t waterMode = ARG_NULL_VALUE;
  int dryFrames = 0;
  int dryStep = 0;
  int lastWater = 0;
  float openFrame = 0.0f;
  int sequence = 1000;
  std::vector<stcBudMaskBit> savedMaskBits;

 private:
  void updateWaterMode(int water);
  void updatePhases(int water);
  // The water count less one drying step, never below empty (below it the bud would lose its
  // colour).
  void dry(int water);
  void letTheGirlIn();
};

}  // namespace Tavrin
