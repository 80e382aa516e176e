#pragma once
// The fight against the first boss, Blan: one action (type 98) of the boss gimmick, an animated
// gimmick. The boss walks between two bounds, plays the attacks of the current fight phase from the
// boss tables of the database in table order, and lends the stage's thorn gimmicks (fixed local
// ids) to its attacks: ground thorns rise from a group of the thorn table, land, can be lifted and
// thrown by the giant and burst after their time; falling thorns fly from their own places. A
// coloured ground thorn that touches the boss with a damaging area is a hit; the third hit is the
// defeat, which slows time, ends a time attack and starts the defeat (or result) event.
//
// The boss state lives in the owner's gimmickState (eBLAN_STATE) so that triggers and scripts see
// it. Every clock of the fight counts on time channel B; table times are units of 2 frames.
//
// Ownership: the owner gimmick keeps the action alive; the thorn entries hold plain pointers to
// stage gimmicks, which live as long as the map. The pattern rows are copied from the database at
// each phase, so a reload of the tables never leaves the fight reading freed rows. Main thread
// only, inside the stage task's update and physics step.
#include <cstdint>
#include <list>
#include <vector>

#include "game/Database.h"
#include "game/gimmick/GimmickAction.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"

namespace Tavrin {

class clsMapGimmick_Anime;
class clsObject;

enum eBLAN_STATE {
  BLAN_STATE_WAIT = 0,
  BLAN_STATE_WALK = 1,
  BLAN_STATE_TURN = 2,
  BLAN_STATE_ATTACK = 3,
  BLAN_STATE_DAMAGE = 4,
  BLAN_STATE_DEFEAT = 5,
};

enum eBLAN_ATTACK {
  BLAN_ATTACK_GROUND_THORNS = 0,
  BLAN_ATTACK_FALLING_THORNS = 1,
  BLAN_ATTACK_SCARE_GIRL = 2,
  BLAN_ATTACK_SCARE_GIANT = 3,
  BLAN_ATTACK_WALK = 4,
};

// Kinds of a thorn entry.
constexpr int kBlanThornGround = 0;
constexpr int kBlanThornFalling = 1;
constexpr int kBlanThornFinished = -1;

// The stage's thorn gimmicks (local ids): ground-thorn slot s at 3000 + 10 s, the two falling-thorn
// groups from 450 and 350 in steps of 10, and the two gimmicks that play the falling attack.
constexpr int kBlanGroundThornFirst = 3000;
constexpr int kBlanGroundThornSlots = 8;
constexpr int kBlanFallingGroupA = 450;
constexpr int kBlanFallingGroupB = 350;
constexpr int kBlanFallingShowA = 250;
constexpr int kBlanFallingShowB = 260;

// The events the defeat starts.
constexpr int kBlanDefeatEvent = 50601;
constexpr int kBlanTimeAttackResultEvent = 200000;

// One thorn lent to the boss.
struct stcBlanThorn {
  clsObjectRef<clsMapGimmick_Anime> object;
  stcFrameCounter counter;  // channel B; stepped only while the thorn is coloured
  int kind = kBlanThornGround;
  stcBlanAttackPattern pattern{};  // the pattern that placed the thorn
  bool touchedGirl = false;
  bool touchedGiant = false;
};

class clsGimmickAction_Blan : public clsGimmickAction {
 public:
  ~clsGimmickAction_Blan() override;

  void setup() override;
  void update() override;
  void postStep() override;
  bool execute(const stcActionRunContext& request) override;

  // The controlled character touches the side object of the boss's half of the arena.
  bool isCharacterAtSide() const;
  // A coloured ground thorn touches the boss with a damaging area: the boss is knocked away from
  // it and the thorn stops colliding.
  bool checkThornHit();

  // The phase's pattern rows in table order; the next choice takes the first.
  void buildPatternList(int phase);
  // The timing row of (kind, phase); nothing changes without one.
  void findAttackList(int kind, int phase);
  // The next pattern of the phase, passing over a scare of a character that already cowers. False,
  // with nothing chosen, when the phase has no rows.
  bool chooseNextPattern();
  // One frame of the attack timeline; true once the attack is over.
  bool runAttack();
  bool runAttackPart(int kind, int part);
  bool attackGroundThorns(int part);
  bool attackFallingThorns(int part);
  bool attackScareGirl(int part);
  bool attackScareGiant(int part);
  void updateThorns();
  bool updateGroundThorn(clsMapGimmick_Anime* thorn, stcFrameCounter& counter, const stcBlanAttackPattern& pattern);
  bool updateFallingThorn(clsMapGimmick_Anime* thorn, stcFrameCounter& counter, const stcBlanAttackPattern& placed,
                          bool& touchedGirl, bool& touchedGiant);

  // The current pattern row; null when the phase has none.
  const stcBlanAttackPattern* currentPattern() const;
  // An entry of the list uses the gimmick (kind 0 or above).
  bool isThornBusy(const clsObject* object) const;

  stcFrameCounter stateCounter;
  stcFrameCounter waitCounter;
  clsObjectRef<clsMapGimmick_Anime> boss;
  clsObjectRef<clsObject> sideObjectRight;
  clsObjectRef<clsObject> sideObjectLeft;
  std::int32_t walkSpeed = 500;
  float rightBound = 700.0f;
  float leftBound = -700.0f;
  int attackKind = 0;
  int phase = 1;
  std::vector<stcBlanAttackPattern> patterns;
  int patternIndex = -1;
  stcBlanAttackList attackParams{};
  std::int32_t waitTime = 30;
  int attackStep = 0;
  stcFrameCounter attackCounter;
  std::list<stcBlanThorn> thorns;
  int phaseDirection[3] = {-1, 1, -1};
  int fallingThornCount = 0;
  bool timeAttackRun = false;

 private:
  // The boss faces +1 while its scale x is above 0, else -1.
  float facing() const;
  float bossX() const;
  void playBoss(int sequence);
  void faceBoss(float scaleX);
  void startWalking();
  void restoreStageZoom();
  void updateWait();
  void updateWalk();
  void updateTurn();
  void updateDamage();
  void updateDefeat();
  // Part 2 of every kind ends at once; part 1 runs while the attack clock's last step crossed a
  // whole frame: the current pattern then, null otherwise.
  const stcBlanAttackPattern* partOnePattern() const;
  // The story's defeat event, or the time attack's result; false while another event runs (one
  // that cannot start at all is reported and counts as settled).
  bool startDefeatEvent();
  void placeGroundThorns(const stcBlanAttackPattern& pattern);
  void placeFallingThorns(const stcBlanAttackPattern& pattern);
  clsMapGimmick_Anime* thornGimmick(int localId) const;
};

}  // namespace Tavrin
