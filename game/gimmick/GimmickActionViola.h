#pragma once
// The fight against the second boss, Viola (action type 100), run as one action of the boss, an
// animated gimmick. She stands near one x of the arena, walks when the controlled character comes
// to her half and attacks from the database tables of her phase: bats, rising thorns, knives that
// she places and then launches under a time slow. A coloured knife that touches her with a
// damaging area knocks her down; thrown by the giant at the phase's background she changes phase
// through an event script of her own. In the last phase thrown knives home in on her and leave
// markers; the fifth starts the final, won by giving the falling final object colour in time.
//
// The boss state lives in the owner's gimmickState, where triggers, actions and scripts see and
// set it. The projectiles are other gimmicks of the stage, borrowed by fixed local ids and run as
// entries of this action until their handlers finish them.
//
// Ownership: the owner keeps the action; the action owns its entries (weak references to gimmicks
// the map owns, which a respawn may rebuild) and its own event script. Main thread only, inside the stage
// task's update and physics step.
#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "game/Database.h"
#include "game/gimmick/GimmickAction.h"
#include "game/world/EffectManager.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"

namespace Tavrin {

class clsGimmickScript;
class clsMapGimmick;
class clsMapGimmick_Anime;

enum eVIOLA_STATE {
  VIOLA_STATE_WAIT = 0,
  VIOLA_STATE_WALK = 1,
  VIOLA_STATE_TURN = 2,
  VIOLA_STATE_ATTACK = 3,
  VIOLA_STATE_DOWN = 4,
  VIOLA_STATE_PHASE_CHANGE = 5,
  VIOLA_STATE_DEFEAT = 6,
  VIOLA_STATE_FINAL_START = 7,
  VIOLA_STATE_FINAL = 8,
  VIOLA_STATE_FINAL_WON = 9,
  VIOLA_STATE_FINAL_LOST = 10,
  VIOLA_STATE_ENTRANCE = 11,
};

enum eVIOLA_ATTACK {
  VIOLA_ATTACK_BATS = 0,
  VIOLA_ATTACK_THORNS = 1,
  VIOLA_ATTACK_KNIVES = 2,
  VIOLA_ATTACK_TIME_SLOW = 3,
};

enum eVIOLA_ENTRY {
  VIOLA_ENTRY_FINISHED = -1,
  VIOLA_ENTRY_BAT = 0,
  VIOLA_ENTRY_THORN = 1,
  VIOLA_ENTRY_KNIFE = 2,
  VIOLA_ENTRY_FLYING_KNIFE = 3,
  VIOLA_ENTRY_MARKER = 4,
};

constexpr int kViolaActionType = 100;
// Her stand sequence (before the motion base is added).
constexpr int kViolaStandSequence = 10;
// The markers that start the final.
constexpr int kViolaFinalMarkers = 5;
// A homing knife leaves its marker once it is within this many pixels of the point 150 pixels above
// her origin, where it aims.
constexpr float kViolaMarkerReach = 350.0f;
// The boss's own events: knife attack, win, phase change, loss; and the defeat event.
constexpr int kViolaKnifeEvent = 60602;
constexpr int kViolaWinEvent = 60603;
constexpr int kViolaPhaseEvent = 60604;
constexpr int kViolaLossEvent = 60605;
constexpr int kViolaDefeatEvent = 60601;
// The time attack's result, which ends a time attack run instead.
constexpr int kViolaTimeAttackResultEvent = 200000;

// A bit of the collision masks the fight changes besides those both bosses name (kBossMask...):
// hers while she fights (cleared while the giant throws her, until the phase change ends), and a
// knife's once it has landed.
constexpr std::uint16_t kViolaMaskFight = 0x4;

// A projectile in play.
struct stcViolaEntry {
  clsObjectRef<clsMapGimmick_Anime> object;
  stcFrameCounter counter;
  std::int32_t value = 0;  // thorns: their own delay
  std::int32_t kind = VIOLA_ENTRY_FINISHED;
  stcViolaAttackKnifePattern row{};  // knives: the row that placed them
};

class clsGimmickAction_Viola : public clsGimmickAction {
 public:
  ~clsGimmickAction_Viola() override;
  void setup() override;
  void update() override;
  void postStep() override;
  bool execute(const stcActionRunContext& request) override;

  // The fight (GimmickActionViola.cpp).
  bool isCharacterAtSide() const;
  bool checkKnifeHit();
  bool isThrownAtBackground() const;
  // Starts the boss's own event script; nothing when the event table has no such record.
  void startDemoScript(int eventId);

  // The tables and the attack timeline (GimmickActionViolaAttack.cpp).
  void buildPatternList(int phase);
  void findAttackList(int kind, int phase);
  // One frame of state 3; true once the attack is over.
  bool runAttack();
  bool runAttackPart(int kind, int part);
  bool attackBats(int part);
  bool attackThorns(int part);
  bool attackKnives(int part);
  bool attackTimeSlow(int part);
  // The marks of the current part from mark `firstMark` (1 to 6) on; true once the part is over.
  bool playMarks(const stcViolaAttackPattern& row, int firstMark);

  // The projectiles (GimmickActionViolaEntry.cpp).
  void runEntries();
  // The handler of the entry's kind; true when the projectile is finished.
  bool updateEntry(stcViolaEntry& entry);
  bool updateBat(clsMapGimmick_Anime& bat, const stcFrameCounter& counter);
  bool updateThorn(clsMapGimmick_Anime& thorn, const stcFrameCounter& counter, std::int32_t delay);
  bool updateKnife(clsMapGimmick_Anime& knife, const stcFrameCounter& counter, const stcViolaAttackKnifePattern& row);
  bool updateFlyingKnife(clsMapGimmick_Anime& knife, const stcFrameCounter& counter);
  bool updateMarker(clsMapGimmick_Anime& marker, const stcFrameCounter& counter);
  // A gimmick with an entry of kind 0 or above.
  bool isBusy(const clsObject* object) const;

  stcFrameCounter stateCounter;
  stcFrameCounter waitCounter;
  stcFrameCounter introSoundCounter;
  clsObjectRef<clsMapGimmick_Anime> boss;
  clsObjectRef<clsMapGimmick_Anime> finalObject;
  clsObjectRef<clsObject> sideObjectRight;
  clsObjectRef<clsObject> sideObjectLeft;
  std::int32_t walkSpeed = 500;
  float leftBound = -1100.0f;
  std::int32_t attackKind = 0;
  std::int32_t phase = 1;
  std::vector<const stcViolaAttackPattern*> patterns;
  std::int32_t patternIndex = 0;
  stcViolaAttackList attackParams{};
  const stcViolaAttackThorn* thornRow = nullptr;
  const stcViolaAttackBat* batRow = nullptr;
  const stcViolaAttackKnife* knifeRow = nullptr;
  std::int32_t waitTime = 30;
  std::int32_t attackStep = 0;
  stcFrameCounter attackCounter;
  // A list: handlers append markers while the pass walks it.
  std::list<stcViolaEntry> entries;
  bool introDone = false;
  std::int32_t motionBase = 0;
  std::int32_t hitCount = 0;
  bool finalStarted = false;
  std::shared_ptr<clsGimmickScript> script;
  // Right x, top y, left x, bottom y.
  std::int32_t mapRect[4] = {};
  // The slow's and the aura's effects; each reaches nothing once its effect has ended.
  stcEffectName slowEffect;
  stcEffectName auraEffect;
  bool introSoundPending = false;
  bool timeAttackRun = false;

 private:
  void runState(int state);
  void stateWait();
  void stateDown();
  void statePhaseChange();
  void stateDefeat();
  void stateFinalStart();
  void stateFinal();
  void stateFinalWon();
  void stateFinalLost();
  void stateEntrance();
  void startWalk();
  int facing() const;
  void playSequence(int sequence);
  // The 15 gimmicks at 1270, 1280, ... back at their record places, hidden.
  void resetFallenGimmicks();
  void hidePartners();
  void stopScript();
  void stopSlow();
  // The stage's zoom limits and default look, the camera sent back to it.
  void restoreStageZoom();
  // The map's gimmick at a local id of this stage, or null.
  clsMapGimmick* stageGimmick(long long localId) const;
  clsMapGimmick_Anime* animeGimmick(long long localId) const;
  // The background gimmick of a phase; null without its row or its gimmick.
  clsMapGimmick* backgroundOf(int phaseNo) const;
  const stcViolaAttackPattern* currentPattern() const;
  stcEffectName playEffect(int motion);
  void appendEntry(clsMapGimmick_Anime* object, int kind, float frame);
  bool placeMarker(clsMapGimmick_Anime& knife);
};

}  // namespace Tavrin
