/*
 * Runs a boss fight as one gimmick action: a state machine kept in the owner's gimmickState, plus
 * a list of thorns that each follow a clock of their own. setup() fills in defaults, and the run
 * with trigger 0 reads the record's arguments and picks the first state. Each frame update()
 * handles the current state and then advances the thorns, so a thorn placed by an attack is first
 * handled in the same frame. postStep() looks at the result of the physics step, turns the walking
 * boss at its bounds and turns a thorn hit into the next phase. The phase selects the pattern
 * rows, the timing row and the walking direction.
 */
#include "game/gimmick/GimmickActionBlan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numbers>

#include "game/character/PlayerCharacter.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/gimmick/GimmickBossSupport.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"
#include "platform/kernel/RuntimeAssert.h"

namespace Tavrin {

namespace {

// Read once in setup() into timeAttackRun, which decides between the two endings of the fight.
constexpr int kBlanFlagTimeAttackRun = 5001;
constexpr int kBlanFlagFightReached = 1017;
// Set on the first frame of the defeat state, well before the closing event is asked for.
constexpr int kBlanFlagDefeated = 6007;

// Boss sequences.
constexpr int kBlanSeqWait = 10;
constexpr int kBlanSeqWalk = 20;
constexpr int kBlanSeqTurn = 30;
constexpr int kBlanSeqHit = 5300;
constexpr int kBlanSeqRecover = 5400;

// Thorn sequences.
constexpr int kBlanSeqFallingWait = 2110;
constexpr int kBlanSeqFallingFly = 2100;
constexpr int kBlanSeqFallingOnGiant = 2101;
constexpr int kBlanSeqShowStart = 2000;
constexpr int kBlanSeqShowLaunch = 2010;

// Sound-table entries.
constexpr int kBlanSoundBurst = 93;
constexpr int kBlanSoundFallingPlaced = 94;
constexpr int kBlanSoundBurstLarge = 105;
constexpr int kBlanSoundThornRises = 152;
constexpr int kBlanSoundThornLands = 153;
constexpr int kBlanSoundFallingShown = 154;
constexpr int kBlanSoundFallingLaunched = 155;
constexpr int kBlanSoundFallingOnGiant = 156;
constexpr int kBlanSoundFallingOnGirl = 157;
constexpr int kBlanSoundHit = 158;
constexpr int kBlanSoundDefeat = 159;

// Bits of a thorn's collision mask besides the ground and the girl's reach (kBossMask...): 0x4 it
// burst at once (given colour again while floating), 0x2 it burst.
constexpr std::uint16_t kBlanMaskBurstAtOnce = 0x4;
// Added when the burst starts, whichever way the thorn came to it.
constexpr std::uint16_t kBlanMaskBurst = 0x2;

constexpr float kBlanPi = std::numbers::pi_v<float>;
// Written to time channels A and B by the last hit and put back to 1 by updateDefeat() once the
// boss lies on the ground.
constexpr float kBlanSlowFactor = 5.0f;
// The falling-thorn attack makes the view this much larger until the thorns are launched.
constexpr float kBlanFallingZoomOut = 1.2f;

// Where a thorn row of a size without a rise sequence is reported.
constexpr unsigned kBlanThornSizeLine = 210;

// The size digit is ignored here: 3100, 3200 and 3300 count as rising, and adding 10 gives the
// landed sequences 3110, 3210 and 3310. The burst sequences 3020 and 3030 match neither test.
bool blanIsRise(int sequence) { return sequence / 1000 == 3 && sequence % 100 == 0; }
bool blanIsLanded(int sequence) { return sequence / 1000 == 3 && sequence % 100 == 10; }
// Each burst sequence has its end sequence 10 higher (1500 and 1510, 1600 and 1610, 3020 and
// 3030); updateGroundThorn() relies on that when it adds 10.
bool blanIsBurst(int sequence) { return sequence == 1500 || sequence == 1600 || sequence == 3020; }
bool blanIsBurstEnd(int sequence) { return sequence == 1510 || sequence == 1610 || sequence == 3030; }

// A missing character counts as not cowering, so callers may pass the map's pointers unchecked.
bool blanCowers(const clsCharacter* character) {
  return character != nullptr && character->state_ == CHARA_STATE_COWERING;
}

// Gives null for a null pointer and for a character of another class, so the result has to be
// tested.
clsPlayerCharacter* blanPlayer(clsCharacter* character) { return dynamic_cast<clsPlayerCharacter*>(character); }

// The whole frame of a table time, kept inside the int range.
int blanWholeFrames(double units) {
  // Table times are in units of two frames and may have a fraction: 12.5 units give frame 25, and
  // 12.25 units give 24.5, cut to 24. The range is tested before the cast because casting a double
  // outside the int range is undefined; the negated comparison also catches a NaN.
  const double frames = units * 2.0;
  if (!(frames > static_cast<double>(INT32_MIN))) return INT32_MIN;
  if (frames >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<int>(frames);
}

}  // namespace

clsGimmickAction_Blan::~clsGimmickAction_Blan() {
  thorns.clear();
  patterns.clear();
}

// ---- set-up and start ----

void clsGimmickAction_Blan::setup() {
  // All three clocks run on time channel B, one of the two channels whose factor changes at the
  // defeat.
  stateCounter.startCrossed(&g_timeChannels[TIME_CHANNEL_B]);
  waitCounter.startCrossed(&g_timeChannels[TIME_CHANNEL_B]);
  attackCounter.startCrossed(&g_timeChannels[TIME_CHANNEL_B]);
  // Null when the owner is of another class; update() then skips the boss's states but still
  // advances the thorns.
  boss = dynamic_cast<clsMapGimmick_Anime*>(owner_);
  sideObjectRight = nullptr;
  sideObjectLeft = nullptr;
  walkSpeed = 500;
  rightBound = 700.0f;
  leftBound = -700.0f;
  attackKind = 0;
  phase = 1;
  waitTime = 30;
  thorns.clear();
  // Leaves patternIndex on the last row of phase 1, so the first choice wraps round to the first
  // row.
  buildPatternList(1);
  // The first timing row stands until the first attack looks its own up; its wait is not taken.
  attackParams = g_dbTables.blanAttackList.empty() ? stcBlanAttackList{} : g_dbTables.blanAttackList.front();
  attackStep = 0;
  // Walking direction by phase, at index phase - 1: negative is left, positive is right. Entry 0
  // is used at the start, the others after a hit.
  phaseDirection[0] = -1;
  phaseDirection[1] = 1;
  phaseDirection[2] = -1;
  fallingThornCount = 0;
  // Kept for the whole fight, so a later change of the flag does not switch the ending halfway.
  timeAttackRun = getFlag(kBlanFlagTimeAttackRun) != 0;
}

// Without a context object the action reports that it did not run, and running stays as it was.
// Later triggers only set running, so they cannot restart the fight or replace its arguments.
bool clsGimmickAction_Blan::execute(const stcActionRunContext& request) {
  if (request.context == nullptr) return false;
  running = true;
  // The arguments are read only by the trigger every gimmick fires once at its set-up.
  if (request.trigger != 0) return true;
  // The defaults repeat those of setup(), so an unset argument and a fight without this trigger
  // behave alike.
  walkSpeed = argOr(1, 500);
  sideObjectRight = findTarget(argOr(3, -2));
  sideObjectLeft = findTarget(argOr(4, -2));
  rightBound = static_cast<float>(argOr(5, 700));
  leftBound = static_cast<float>(argOr(6, -700));
  phaseDirection[0] = argOr(7, -1);
  phaseDirection[1] = argOr(8, 1);
  phaseDirection[2] = argOr(9, -1);
  if (boss == nullptr || owner_ == nullptr) return true;
  // Only a start to the left can begin with a walk, and only with room left: with the default
  // bound of -700 a boss at x = 100 walks, one at -700 or beyond waits. A direction of 0 or more
  // begins with the wait.
  if (phaseDirection[0] < 0 && bossX() > leftBound) {
    faceBoss(-1.0f);
    playBoss(kBlanSeqWalk);
    owner_->gimmickState = BLAN_STATE_WALK;
  } else {
    playBoss(kBlanSeqWait);
    owner_->gimmickState = BLAN_STATE_WAIT;
  }
  // Both branches changed the state, and each state expects its clock to start from 0.
  bossSetFrame(stateCounter, 0.0f);
  // The fight was reached before (the stage task starts the battle music by the same flag).
  if (getFlag(kBlanFlagFightReached) != 0) {
    bossShow(boss);
    bossFollowWithCamera(ownerMap(), boss);
  }
  return true;
}

// ---- the boss ----

float clsGimmickAction_Blan::facing() const { return boss != nullptr && boss->getScale().x > 0.0f ? 1.0f : -1.0f; }

// Gives 0 without a boss, so the value means a position only where boss is known to be there.
float clsGimmickAction_Blan::bossX() const { return boss != nullptr ? boss->getPosition().x : 0.0f; }

// May be called without a boss, unlike faceBoss(), which reads the boss's scale unchecked.
void clsGimmickAction_Blan::playBoss(int sequence) {
  if (boss != nullptr) boss->setAnimeSeq(sequence);
}

// The sign of the x scale is the facing direction that facing() reads. The size goes in with it,
// so a caller that wants to keep the size passes the present x scale with its sign changed.
void clsGimmickAction_Blan::faceBoss(float scaleX) {
  const clsVector3 s = boss->getScale();
  boss->setScale(clsVector3{scaleX, s.y, s.z, 1.0f});
}

// Leaves waitCounter alone, so the waiting time already spent still counts after the walk.
void clsGimmickAction_Blan::startWalking() {
  owner_->gimmickState = BLAN_STATE_WALK;
  playBoss(kBlanSeqWalk);
  bossSetFrame(stateCounter, 0.0f);
}

// Gives null for an empty list, whose index is -1. The pointer leads into the patterns vector and
// is void once buildPatternList() has run again.
const stcBlanAttackPattern* clsGimmickAction_Blan::currentPattern() const {
  if (patternIndex < 0 || patternIndex >= static_cast<int>(patterns.size())) return nullptr;
  return &patterns[static_cast<std::size_t>(patternIndex)];
}

// ---- per frame ----

void clsGimmickAction_Blan::update() {
  // The state is read once, so a change made by a handler takes effect in the next frame's
  // dispatch.
  if (owner_ == nullptr) return;
  const int state = owner_->gimmickState;
  // The boss goes to the end of both target lists every frame.
  clsMap* map = ownerMap();
  if (clsMapCamera* camera = map != nullptr ? map->camera() : nullptr; camera != nullptr && boss != nullptr) {
    camera->removeTarget(-1, boss);
    bossFollowWithCamera(map, boss);
  }
  if (boss != nullptr) {
    switch (state) {
      case BLAN_STATE_WAIT: updateWait(); break;
      case BLAN_STATE_WALK: updateWalk(); break;
      case BLAN_STATE_TURN: updateTurn(); break;
      case BLAN_STATE_ATTACK:
        // The wait that follows an attack runs its full length, because updateWait() set
        // waitCounter to 0 when it chose the attack and nothing steps it meanwhile.
        if (runAttack()) {
          owner_->gimmickState = BLAN_STATE_WAIT;
          playBoss(kBlanSeqWait);
          bossSetFrame(stateCounter, 0.0f);
        }
        break;
      case BLAN_STATE_DAMAGE: updateDamage(); break;
      case BLAN_STATE_DEFEAT: updateDefeat(); break;
      default: break;
    }
  }
  // Runs in every state, so thorns finish their timelines even after the attack that placed them
  // has ended or been cut short by a hit.
  updateThorns();
}

// Waits out waitTime, then starts the next pattern; until then a character at the boss's side sets
// it walking. The initial waitTime of 30 means 60 frames, and the clock has to go past 60, not
// just reach it.
void clsGimmickAction_Blan::updateWait() {
  stateCounter.step();
  waitCounter.step();
  if (waitCounter.frame > static_cast<float>(twoFrameUnits(waitTime))) {
    // Without pattern rows for the phase the boss only waits (and still walks when called).
    if (chooseNextPattern()) {
      // Set before the kind is looked at; for a walking pattern startWalking() replaces it at
      // once.
      owner_->gimmickState = BLAN_STATE_ATTACK;
      bossSetFrame(stateCounter, 0.0f);
      bossSetFrame(waitCounter, 0.0f);
      if (attackKind == BLAN_ATTACK_WALK) {
        // The next choice follows the walk at once.
        bossSetFrame(waitCounter, static_cast<float>(twoFrameUnits(waitTime)));
        startWalking();
      } else {
        // Fetches the timing and the wait that follows this attack. attackStep has to go back to 0
        // as well, since the timeline would otherwise resume where the last attack left it.
        findAttackList(attackKind, phase);
        attackStep = 0;
      }
      return;
    }
  }
  if (isCharacterAtSide()) startWalking();
}

// Pushes the boss along the slope at walkSpeed on each frame. Nothing here ends the walk:
// postStep() compares the position with the bounds after the physics step.
void clsGimmickAction_Blan::updateWalk() {
  stateCounter.step();
  // The facing direction laid along the ground the boss stands on; nothing in the air.
  const b2Vec2 d = boss->getGroundNormal(nullptr, facing(), 0.0f, true, nullptr);
  const auto speed = static_cast<float>(walkSpeed);
  boss->addPush(clsVector3{speed * d.x, speed * d.y, 0.0f, 1.0f});
}

void clsGimmickAction_Blan::updateTurn() {
  // The flip waits for the last key of the turning animation; done earlier, it would mirror the
  // boss in mid-turn.
  if (!bossOnEndKey(boss)) return;
  faceBoss(-boss->getScale().x);
  owner_->gimmickState = BLAN_STATE_WAIT;
  playBoss(kBlanSeqWait);
  // Puts the clock at its limit, so the next step in updateWait() carries it past and a new
  // pattern is chosen without another wait.
  bossSetFrame(waitCounter, static_cast<float>(twoFrameUnits(waitTime)));
}

// Plays the knock-back in steps marked by stateCounter: 20 waits for the ground, 80 for the end of
// the hit animation, 81 for the end of the recovery. The waiting steps return before the clock is
// stepped, so their mark still holds on the next frame. Between the marks the clock simply runs.
void clsGimmickAction_Blan::updateDamage() {
  if (stateCounter.crossedFrame(20)) {
    // The clock waits here until the knocked boss stands on ground again.
    if (boss->isOnGentleGround(nullptr, nullptr)) bossSetFrame(stateCounter, 21.0f);
    return;
  }
  if (stateCounter.crossedFrame(80)) {
    if (bossOnEndKey(boss)) {
      playBoss(kBlanSeqRecover);
      bossSetFrame(stateCounter, 81.0f);
    }
    return;
  }
  if (stateCounter.crossedFrame(81)) {
    if (!bossOnEndKey(boss)) return;
    // postStep() has already raised phase, so this loads the rows of the new phase and begins
    // again at the first.
    buildPatternList(phase);
    // The clamp keeps the index within the three entries. After the first hit phase is 2 and entry
    // 1 is taken, which is right by default.
    const int d = phaseDirection[std::clamp(phase, 1, 3) - 1];
    // Walks in the phase's direction only while there is room before the bound on that side.
    if (d < 0 && bossX() > leftBound) {
      faceBoss(-1.0f);
      playBoss(kBlanSeqWalk);
      owner_->gimmickState = BLAN_STATE_WALK;
    } else if (d > 0 && bossX() < rightBound) {
      faceBoss(1.0f);
      playBoss(kBlanSeqWalk);
      owner_->gimmickState = BLAN_STATE_WALK;
    } else if (static_cast<float>(d) * boss->getScale().x > 0.0f) {
      // Already at the end of that direction and facing it: turn round first.
      owner_->gimmickState = BLAN_STATE_TURN;
      playBoss(kBlanSeqTurn);
    } else {
      // Left for a boss that is at the end of its direction but already faces away from it, for
      // example direction 1 at the right bound with a negative scale, and for a direction of 0.
      owner_->gimmickState = BLAN_STATE_WAIT;
      playBoss(kBlanSeqWait);
    }
    return;
  }
  stateCounter.step();
}

// Returns whether the closing event was taken on. A time-attack run uses another event, with two
// parameter words filled in and no owner passed.
bool clsGimmickAction_Blan::startDefeatEvent() {
  std::int32_t words[10] = {};
  if (timeAttackRun) {
    words[0] = 507;
    words[2] = 1;
    return bossStartClosingEvent(kBlanTimeAttackResultEvent, words, nullptr);
  }
  return bossStartClosingEvent(kBlanDefeatEvent, words, owner_);
}

// Plays the defeat in steps marked by stateCounter: 0 records the result, 1 waits for the fall to
// end, 2 starts the fade, 60 asks for the closing event and 200 means finished. Each step moves
// the clock off its mark, so it does its work once.
void clsGimmickAction_Blan::updateDefeat() {
  if (stateCounter.crossedFrame(0)) {
    // The hook is optional. The steps below use the copy taken in setup(), not the flag, so they
    // do not depend on what the hook changes.
    if (g_gimmickHooks.clearTimeAttack) g_gimmickHooks.clearTimeAttack();
    setFlag(kBlanFlagDefeated, 1);
    bossSetFrame(stateCounter, 1.0f);
    return;
  }
  if (stateCounter.crossedFrame(1)) {
    // Both conditions are needed: the animation may end while the boss is still in the air, and
    // slow motion should last until it is down.
    if (bossOnEndKey(boss) && boss->isOnGentleGround(nullptr, nullptr)) {
      g_timeChannels[TIME_CHANNEL_A].factor = 1.0f;
      g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
      bossSetFrame(stateCounter, 2.0f);
    }
    return;
  }
  if (stateCounter.crossedFrame(2)) {
    if (!timeAttackRun) screenFadeStart(0xFF000000u, 30, -10.0f, 0);
    // Takes the clock past 2, otherwise the fade would be started again on the next frame.
    stateCounter.step();
    return;
  }
  if (stateCounter.frame < 60.0f) {
    stateCounter.step();
    return;
  }
  // The test against 200 keeps the event from being asked for twice. It matters in a time-attack
  // run, where the state stays on defeat and this method goes on being called.
  if (!stateCounter.crossedFrame(60) || stateCounter.frame >= 200.0f) return;
  // While another event runs the request is asked again on the next frame: the clock stays on
  // frame 60 with its crossed flag.
  if (!startDefeatEvent()) return;
  // The ordinary ending clears the stage: the thorns are hidden and marked, and updateThorns()
  // takes them off the list later in this same update. A time-attack run leaves boss and thorns as
  // they are.
  if (!timeAttackRun) {
    owner_->gimmickState = BLAN_STATE_WAIT;
    playBoss(kBlanSeqWait);
    for (stcBlanThorn& thorn : thorns) {
      bossHide(thorn.object);
      thorn.kind = kBlanThornFinished;
    }
    boss->setEnable(false);
  }
  bossSetFrame(stateCounter, 200.0f);
}

// ---- after the physics step ----

void clsGimmickAction_Blan::postStep() {
  // While the boss is being knocked back or defeated no further hit is looked for, so one touch
  // cannot cost it two phases.
  if (owner_ == nullptr || boss == nullptr) return;
  const int state = owner_->gimmickState;
  if (state == BLAN_STATE_DAMAGE || state == BLAN_STATE_DEFEAT) return;
  if (state == BLAN_STATE_WALK) {
    const float x = bossX();
    // The bound counts only in the direction the boss faces. A boss beyond the right bound that
    // walks left is let back in instead of turning again.
    if ((facing() > 0.0f && x > rightBound) || (facing() < 0.0f && x < leftBound)) {
      // Stops the boss first, so that it does not slide on past the bound during the turning
      // animation.
      boss->setLinearVelocity(0.0f, 0.0f);
      owner_->gimmickState = BLAN_STATE_TURN;
      playBoss(kBlanSeqTurn);
    }
  }
  // Not a plain question: a hit also throws the boss back and switches the thorn's collisions off.
  // It is tested after the walk, so a hit overrides a turn begun in this step.
  if (!checkThornHit()) return;
  clsMap* map = ownerMap();
  if (map != nullptr) {
    // The hit cuts the attack short, so characters that still cower are released here. Either
    // pointer may be null.
    for (clsCharacter* character : {map->girl(), map->giant()}) {
      if (!blanCowers(character)) continue;
      if (clsPlayerCharacter* player = blanPlayer(character)) player->cower(false);
    }
  }
  // A hit undoes the zoom-out of a falling-thorn attack.
  restoreStageZoom();
  // The first two hits raise phase to 2 and 3 and lead to the damage state; the third makes it 4
  // and leads to the defeat.
  ++phase;
  owner_->gimmickState = phase < 4 ? BLAN_STATE_DAMAGE : BLAN_STATE_DEFEAT;
  playBoss(kBlanSeqHit);
  // Both following states read this clock as their step number and have to begin at 0.
  bossSetFrame(stateCounter, 0.0f);
  if (phase < 4) {
    postSoundTableEvent(*boss, kBlanSoundHit);
  } else {
    g_timeChannels[TIME_CHANNEL_A].factor = kBlanSlowFactor;
    g_timeChannels[TIME_CHANNEL_B].factor = kBlanSlowFactor;
    postSoundTableEvent(*boss, kBlanSoundDefeat);
  }
}

// Looks for a ground thorn that touches the boss and can hurt it. The last four digits of the
// record id are the local id, and those from the first to the last ground-thorn slot are accepted,
// so falling thorns outside that range do not count.
bool clsGimmickAction_Blan::checkThornHit() {
  clsMapGimmick* thorn = bossDamagingToucher(boss != nullptr ? boss->getBody() : nullptr, [](const clsMapGimmick& g) {
    const std::int32_t local = g.record_->id % 10000;
    return local >= kBlanGroundThornFirst && local <= kBlanGroundThornFirst + 10 * (kBlanGroundThornSlots - 1);
  });
  if (thorn == nullptr) return false;
  // Knocked away from the thorn and up; the thorn stops colliding.
  boss->setLinearVelocity(bossX() > thorn->getPosition().x ? 3.0f : -3.0f, 3.0f);
  thorn->setMaskBits(0);
  return true;
}

bool clsGimmickAction_Blan::isCharacterAtSide() const {
  // The owner as side object (an unset argument) never counts.
  return bossIsCharacterAtSide(boss, sideObjectRight, sideObjectLeft, false);
}

// ---- patterns and timing ----

void clsGimmickAction_Blan::buildPatternList(int forPhase) {
  // Keeps the rows of the phase in table order and sets the index to the last one: with 4 rows it
  // is 3, and the next choice is (3 + 1) % 4 = 0. Without rows it is -1, which currentPattern()
  // answers with null.
  patterns.clear();
  for (const stcBlanAttackPattern& row : g_dbTables.blanAttackPattern) {
    if (row.phase == forPhase) patterns.push_back(row);
  }
  patternIndex = static_cast<int>(patterns.size()) - 1;
}

// Takes the rows in turn and passes over a scare whose victim already cowers. Returns false when
// the phase has no rows.
bool clsGimmickAction_Blan::chooseNextPattern() {
  const int n = static_cast<int>(patterns.size());
  if (n == 0) return false;
  const int previous = patternIndex >= 0 && patternIndex < n ? patternIndex : n - 1;
  const clsMap* map = ownerMap();
  const bool girlCowers = map != nullptr && blanCowers(map->girl());
  const bool giantCowers = map != nullptr && blanCowers(map->giant());
  patternIndex = (previous + 1) % n;
  // Ends at the latest back at the previous row, which is then taken even if it is pointless. With
  // 3 rows and previous 2 it tries 0, then 1, then settles on 2; with a single row that row
  // repeats.
  while (patternIndex != previous) {
    const int kind = patterns[static_cast<std::size_t>(patternIndex)].kind;
    const bool pointless =
        (kind == BLAN_ATTACK_SCARE_GIRL && girlCowers) || (kind == BLAN_ATTACK_SCARE_GIANT && giantCowers);
    if (!pointless) break;
    patternIndex = (patternIndex + 1) % n;
  }
  attackKind = patterns[static_cast<std::size_t>(patternIndex)].kind;
  return true;
}

// Takes the first row that matches kind and phase. When none does, the timing and wait of the
// attack before stay in force.
void clsGimmickAction_Blan::findAttackList(int kind, int forPhase) {
  for (const stcBlanAttackList& row : g_dbTables.blanAttackList) {
    if (row.kind != kind || row.phase != forPhase) continue;
    attackParams = row;
    waitTime = row.waitTime;
    return;
  }
}

// Advances the attack by one frame and returns true when it is over. The shared timeline keeps its
// place in attackStep and the two clocks, and calls back for the motions and the parts. The
// captured pattern stays valid because the list is not rebuilt during an attack.
bool clsGimmickAction_Blan::runAttack() {
  const stcBlanAttackPattern* pattern = currentPattern();
  // The state set from outside (a trigger or a script) with no pattern to play: over at once.
  if (pattern == nullptr) return true;
  const stcBossAttackMoves moves{
      [this, pattern] { playBoss(pattern->motion); },
      [this](int part) {
        // The first 30 frames of the start animation follow the boss's clock.
        if (part == 1 && attackCounter.frame < 30.0f) boss->setAnimeFrame(attackCounter.frame);
        return runAttackPart(attackKind, part);
      },
      [this] { playBoss(kBlanSeqWait); },
      [this] { playBoss(attackParams.secondMotion); },
  };
  return bossRunAttackTimeline(attackStep, stateCounter, attackCounter, attackParams, moves);
}

// Passes a part of the timeline on to the method of the attack kind; true means the part is over.
// Walking has no case, since updateWait() turns that kind into the walking state.
bool clsGimmickAction_Blan::runAttackPart(int kind, int part) {
  switch (kind) {
    case BLAN_ATTACK_GROUND_THORNS: return attackGroundThorns(part);
    case BLAN_ATTACK_FALLING_THORNS: return attackFallingThorns(part);
    case BLAN_ATTACK_SCARE_GIRL: return attackScareGirl(part);
    case BLAN_ATTACK_SCARE_GIANT: return attackScareGiant(part);
    default: return false;
  }
}

namespace {

// The marks of part 1 common to every kind: each plays its boss sequence, or ends the part where
// the table gives none.
bool blanPartOneMarks(clsMapGimmick_Anime& boss, const stcBlanAttackPattern& pattern, const stcFrameCounter& clock) {
  // The times are lengths, so the marks are running sums: 10, 5 and 20 units give marks at 10, 15
  // and 35 units, or frames 20, 30 and 70. Adding in double keeps large table values from
  // overflowing.
  const double time1 = pattern.time1;
  const double time2 = time1 + pattern.time2;
  const double time3 = time2 + pattern.time3;
  const int frames[3] = {blanWholeFrames(time1), blanWholeFrames(time2), blanWholeFrames(time3)};
  // Two motions for three marks: the last mark has no sequence of its own.
  const std::int32_t motions[2] = {pattern.motion1, pattern.motion2};
  return bossPartMarks(clock, frames, motions, 0, [&boss](std::int32_t motion) { boss.setAnimeSeq(motion); });
}

}  // namespace

// Gives null while the attack clock's crossed flag is not set, so the marks of part 1 are not
// looked at on such a frame.
const stcBlanAttackPattern* clsGimmickAction_Blan::partOnePattern() const {
  return attackCounter.crossed ? currentPattern() : nullptr;
}

// The work is done in part 1; part 2 ends at once. The thorns are only put in place here and go on
// by their own clocks, independent of how long the attack lasts.
bool clsGimmickAction_Blan::attackGroundThorns(int part) {
  if (part != 1) return part == 2;
  const stcBlanAttackPattern* pattern = partOnePattern();
  if (pattern == nullptr) return false;
  if (attackCounter.crossedFrame(0)) placeGroundThorns(*pattern);
  return blanPartOneMarks(*boss, *pattern, attackCounter);
}

bool clsGimmickAction_Blan::attackFallingThorns(int part) {
  if (part != 1) return part == 2;
  const stcBlanAttackPattern* pattern = partOnePattern();
  if (pattern == nullptr) return false;
  // Thorns and zoom begin together on the first frame of the part. The zoom lasts until the launch
  // below, or until a hit ends it in postStep().
  if (attackCounter.crossedFrame(0)) {
    placeFallingThorns(*pattern);
    bossZoomOut(ownerMap(), kBlanFallingZoomOut);
  }
  // The same time1 launches the thorns in updateFallingThorn(), so the sequences, the shaking and
  // the launch fall together: a time1 of 40 means frame 80 on both clocks.
  if (attackCounter.crossedFrame(twoFrameUnits(pattern->time1))) {
    for (const int id : {kBlanFallingShowA, kBlanFallingShowB}) {
      if (auto* show = dynamic_cast<clsMapGimmick*>(requireTarget(id))) show->setAnimeSeq(kBlanSeqShowLaunch);
    }
    bossShakeCamera(ownerMap(), 5, 30);
    restoreStageZoom();
  }
  return blanPartOneMarks(*boss, *pattern, attackCounter);
}

// Makes the girl cower on the first frame; after that only the boss's own sequences are played.
// Without a map or a girl the attack still runs its course without effect.
bool clsGimmickAction_Blan::attackScareGirl(int part) {
  if (part != 1) return part == 2;
  const stcBlanAttackPattern* pattern = partOnePattern();
  if (pattern == nullptr) return false;
  clsMap* map = ownerMap();
  if (attackCounter.crossedFrame(0) && map != nullptr) {
    clsPlayerCharacter* girl = blanPlayer(map->girl());
    clsPlayerCharacter* giant = blanPlayer(map->giant());
    // The giant sets her down first when he carries her.
    if (girl != nullptr && girl->isDisabled() && giant != nullptr) (void)giant->putDown();
    if (girl != nullptr) girl->cower(true);
  }
  return blanPartOneMarks(*boss, *pattern, attackCounter);
}

bool clsGimmickAction_Blan::attackScareGiant(int part) {
  if (part != 1) return part == 2;
  const stcBlanAttackPattern* pattern = partOnePattern();
  if (pattern == nullptr) return false;
  clsMap* map = ownerMap();
  if (attackCounter.crossedFrame(0) && map != nullptr) {
    if (clsPlayerCharacter* giant = blanPlayer(map->giant())) {
      // Whatever he is handling is put down before he starts to cower.
      if (giant->isHandlingTarget()) (void)giant->putDown();
      giant->cower(true);
    }
  }
  return blanPartOneMarks(*boss, *pattern, attackCounter);
}

// ---- the camera ----

void clsGimmickAction_Blan::restoreStageZoom() {
  // May be called when nothing is zoomed out: postStep() does so on each hit, whatever the attack
  // was.
  clsMap* map = ownerMap();
  if (map != nullptr) map->restoreStageZoom();
}

// ---- thorns ----

clsMapGimmick_Anime* clsGimmickAction_Blan::thornGimmick(int localId) const {
  // The stage provides its thorns at fixed ids: one that is missing is reported and passed over.
  return dynamic_cast<clsMapGimmick_Anime*>(requireTarget(localId));
}

// Finished entries have a negative kind and do not count, so their gimmick can be placed again.
bool clsGimmickAction_Blan::isThornBusy(const clsObject* object) const {
  return std::any_of(thorns.begin(), thorns.end(),
                     [object](const stcBlanThorn& thorn) { return thorn.object == object && thorn.kind >= 0; });
}

// Gives each table row of the pattern's group the next free ground thorn of the stage. The number
// of slots limits the attack: once they are used up, the remaining rows are dropped.
void clsGimmickAction_Blan::placeGroundThorns(const stcBlanAttackPattern& pattern) {
  int slot = 0;
  // The rows of a group follow each other and the groups ascend: the first larger group ends
  // the reading.
  for (const stcBlanAttackThorn& row : g_dbTables.blanAttackThorn) {
    if (row.group > pattern.param) break;
    if (row.group < pattern.param) continue;
    // A size outside the table's range has no rise sequence: the row is reported and left out.
    if (row.size < 1 || row.size > 6) {
      platform::runtimeAssertionReport("row.size >= 1 && row.size <= 6", kGimmickReportSource, kBlanThornSizeLine);
      continue;
    }
    clsMapGimmick_Anime* thorn = thornGimmick(kBlanGroundThornFirst + 10 * slot);
    // Skips thorns that are missing or still in use from an earlier attack. Taking a busy one
    // would leave two entries driving the same object.
    while (thorn == nullptr || isThornBusy(thorn)) {
      if (++slot >= kBlanGroundThornSlots) return;
      thorn = thornGimmick(kBlanGroundThornFirst + 10 * slot);
    }
    // Table and record coordinates have both axes opposite to the world's, hence the signs: a
    // stored y of 200 with an offset of 50 becomes -250. Each placement starts from the record,
    // not from where the thorn last ended up.
    const double storedY = thorn->record_ != nullptr ? static_cast<double>(thorn->record_->posY) : 0.0;
    const float y = static_cast<float>(-(storedY + row.yOffset));
    thorn->setPosition(clsVector3{-static_cast<float>(row.x), y, thorn->getPosition().z, 1.0f}, false);
    // Sizes 4 to 6 reuse the three sequences of sizes 1 to 3, drawn larger. Size 5 gives 3200 at
    // scale 1.6, size 2 gives 3200 at scale 1.
    const float scale = row.size > 3 ? 1.6f : 1.0f;
    thorn->setScale(clsVector3{scale, scale, 1.0f, 1.0f});
    // It comes up in this sequence once its delay is over.
    thorn->setAnimeSeq(3000 + 100 * ((row.size - 1) % 3 + 1));
    stcBlanThorn entry;
    entry.object = thorn;
    // The delay is a negative start of the clock: a delay of 15 starts it at -30, and the thorn
    // appears when it crosses 0.
    entry.counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B],
                               static_cast<float>(blanWholeFrames(-static_cast<double>(row.delay))));
    entry.kind = kBlanThornGround;
    // Stored as a copy, because a hit rebuilds the pattern list while this thorn may still be
    // running.
    entry.pattern = pattern;
    thorns.push_back(entry);
    // Moves past the slot just used, so the next row begins its search behind it.
    if (++slot >= kBlanGroundThornSlots) return;
  }
}

// Queues whole groups of the stage's falling thorns, each at its own recorded place. A thorn that
// is missing or busy is left out and not replaced by another.
void clsGimmickAction_Blan::placeFallingThorns(const stcBlanAttackPattern& pattern) {
  const int selector = pattern.param;
  // Selectors below 3 use 5 thorns a group, the others 10. Selector 4 therefore gives 10 thorns of
  // the first group alone (4 % 3 = 1), and 3 gives both groups, 20 thorns.
  const int count = selector < 3 ? 5 : 10;
  // Selector mod 3: 1 leaves out the group at 350, 2 the group at 450.
  const bool groupA = selector % 3 != 2;
  const bool groupB = selector % 3 != 1;
  for (const int base : {kBlanFallingGroupA, kBlanFallingGroupB}) {
    if ((base == kBlanFallingGroupA && !groupA) || (base == kBlanFallingGroupB && !groupB)) continue;
    for (int i = 0; i < count; ++i) {
      clsMapGimmick_Anime* thorn = thornGimmick(base + 10 * i);
      if (thorn == nullptr || isThornBusy(thorn)) continue;
      stcBlanThorn entry;
      entry.object = thorn;
      entry.counter.startCrossed(&g_timeChannels[TIME_CHANNEL_B]);
      entry.kind = kBlanThornFalling;
      entry.pattern = pattern;
      thorns.push_back(entry);
      postSoundTableEvent(*thorn, kBlanSoundFallingPlaced);
    }
  }
  for (const int id : {kBlanFallingShowA, kBlanFallingShowB}) {
    if (auto* show = dynamic_cast<clsMapGimmick*>(requireTarget(id))) show->setAnimeSeq(kBlanSeqShowStart);
  }
}

// Advances each thorn by one frame and drops the finished ones. fallingThornCount starts again at
// 0 here and is raised by updateFallingThorn(), which uses it to thin out the sounds.
void clsGimmickAction_Blan::updateThorns() {
  fallingThornCount = 0;
  for (stcBlanThorn& thorn : thorns) {
    clsMapGimmick_Anime* object = thorn.object;
    // A thorn that is gone (rebuilt by the stage, say) is done with.
    if (object == nullptr) thorn.kind = kBlanThornFinished;
    // A disabled thorn keeps its entry with the clock standing, and goes on from there when it is
    // enabled again.
    if (thorn.kind < 0 || object == nullptr || object->isDisabled()) continue;
    // A grey ground thorn is still handled with its clock standing; a grey falling one is not.
    if (object->getColor() <= 1 && thorn.kind != kBlanThornGround) continue;
    bool done = false;
    if (thorn.kind == kBlanThornGround) {
      done = updateGroundThorn(object, thorn.counter, thorn.pattern);
    } else if (thorn.kind == kBlanThornFalling) {
      done = updateFallingThorn(object, thorn.counter, thorn.pattern, thorn.touchedGirl, thorn.touchedGiant);
    }
    // Stepped after the handling, so that a clock starting at 0 has its frame 0 seen first.
    // Without colour the clock stands still.
    if (object->getColor() > 1) thorn.counter.step();
    if (done) thorn.kind = kBlanThornFinished;
  }
  // Removed after the loop, since erasing entries while the range-for walks the list would
  // invalidate its iterator.
  thorns.remove_if([](const stcBlanThorn& thorn) { return thorn.kind == kBlanThornFinished; });
}

// One frame of a ground thorn; true when it is finished and hidden. The times count from
// thornTime: with 60, it stops reaching the girl at frame 160, bursts at 180 and goes to its end
// sequence at 280.
bool clsGimmickAction_Blan::updateGroundThorn(clsMapGimmick_Anime* thorn, stcFrameCounter& counter,
                                              const stcBlanAttackPattern& pattern) {
  const double base = pattern.thornTime;
  const int burstFrame = blanWholeFrames(base + 30);
  // The delay is over: the thorn comes up, dynamic while coloured (the giant may lift it).
  if (counter.crossedFrame(0)) {
    thorn->bodyKind = 1;
    // While rising it collides with the ground alone; the record's own bits and the girl's reach
    // come back when it has landed.
    thorn->setMaskBits(kBossMaskGround);
    bossShow(thorn);
    postSoundTableEvent(*thorn, kBlanSoundThornRises);
  }
  // Its timeline starts only once it has landed.
  if (counter.frame > 0.0f && blanIsRise(thorn->sequence)) {
    if (thorn->isOnGentleGround(nullptr, nullptr)) {
      const std::int32_t recordMask = thorn->record_ != nullptr ? thorn->record_->maskBits : 0;
      thorn->setMaskBits(static_cast<std::uint16_t>(recordMask | kBossMaskGirlReach));
      // Turns the rise sequence into the landed one, 3200 into 3210, which also stops this block
      // from running again.
      thorn->setAnimeSeq(thorn->sequence + 10);
      postSoundTableEvent(*thorn, kBlanSoundThornLands);
    }
    // The caller steps the clock after this, so it is set back on each frame until the thorn has
    // landed.
    bossSetFrame(counter, 1.0f);
  }
  // Ten units, or 20 frames, before the burst the thorn stops reaching the girl.
  if (thorn->getColor() == 2 && counter.crossedFrame(blanWholeFrames(base + 20))) {
    thorn->setMaskBits(static_cast<std::uint16_t>(thorn->getMaskBits() & ~kBossMaskGirlReach));
  }
  if (counter.frame > 0.0f && counter.frame < static_cast<float>(burstFrame) && blanIsLanded(thorn->sequence)) {
    if (thorn->getColor() == 1) {
      // Without colour it hangs in the air.
      thorn->setGravityScale(0.0f);
    } else if (thorn->getGravityScale() == 0.0f && thorn->getColor() == 2) {
      // Given colour again it falls and bursts at once.
      thorn->setGravityScale(1.0f);
      // Moves the clock to the burst, so the block below bursts the thorn in this same call.
      bossSetFrame(counter, static_cast<float>(burstFrame));
      thorn->setMaskBits(
          static_cast<std::uint16_t>((thorn->getMaskBits() & ~kBossMaskGirlReach) | kBlanMaskBurstAtOnce));
    }
  }
  // Runs once for a thorn, because the sequences set below no longer count as landed. A thorn
  // without colour waits with its burst until it is coloured again.
  if (counter.frame >= static_cast<float>(burstFrame) && thorn->getColor() > 1 && blanIsLanded(thorn->sequence)) {
    thorn->setGravityScale(1.0f);
    thorn->bodyKind = 0;
    thorn->setMaskBits(static_cast<std::uint16_t>(thorn->getMaskBits() | kBlanMaskBurst));
    // Reads the size back from the sequence: 3210 % 1000 is 210, and divided by 100 gives 2.
    const int size = (std::abs(thorn->sequence) % 1000) / 100;
    if (size == 1) {
      thorn->setAnimeSeq(1500);
      postSoundTableEvent(*thorn, kBlanSoundBurst);
    } else if (size == 2) {
      thorn->setAnimeSeq(3020);
      postSoundTableEvent(*thorn, kBlanSoundBurstLarge);
    } else {
      thorn->setAnimeSeq(1600);
      postSoundTableEvent(*thorn, kBlanSoundBurst);
    }
    bossShakeCamera(ownerMap(), 5, 30);
  }
  // After a burst at once the end comes 30 units after the burst, otherwise 50 units after it.
  const double end = (thorn->getMaskBits() & kBlanMaskBurstAtOnce) != 0 ? base + 60 : base + 80;
  if (counter.frame >= static_cast<float>(blanWholeFrames(end)) && blanIsBurst(thorn->sequence) &&
      thorn->getColor() > 1) {
    thorn->setAnimeSeq(thorn->sequence + 10);
  }
  // Reports the end only when the last animation has played out, so the thorn does not vanish in
  // the middle of it.
  if (blanIsBurstEnd(thorn->sequence) && bossOnEndKey(thorn)) {
    bossHide(thorn);
    return true;
  }
  // A thorn pushes the giant away and makes him put his load down.
  clsMap* map = ownerMap();
  clsCharacter* giant = map != nullptr ? map->giant() : nullptr;
  if (giant != nullptr && thorn->isTouchingObject(giant)) bossThornPushesGiant(*thorn, *giant, false);
  return false;
}

// One frame of a falling thorn: shown and held at its place, launched at time1, then followed
// until it has dropped out of the stage. Returns true when it is finished. The two touched flags
// live in the thorn's entry, so each touch sound is played once per thorn.
bool clsGimmickAction_Blan::updateFallingThorn(clsMapGimmick_Anime* thorn, stcFrameCounter& counter,
                                               const stcBlanAttackPattern& placed, bool& touchedGirl,
                                               bool& touchedGiant) {
  // The boss's current pattern gives the times; the entry's copy only when the phase has none.
  const stcBlanAttackPattern* current = currentPattern();
  const stcBlanAttackPattern& pattern = current != nullptr ? *current : placed;
  const int launch = twoFrameUnits(pattern.time1);
  const stcMapGimmick* record = thorn->record_;
  const float angle = record != nullptr ? static_cast<float>(record->angle) * kBlanPi / 180.0f : 0.0f;
  const float f = thorn->getScale().x > 0.0f ? 1.0f : -1.0f;
  // Shown at its own place, pointing along its angle.
  if (counter.crossedFrame(0)) {
    thorn->bodyKind = 0;
    thorn->setAnimeSeq(kBlanSeqFallingWait);
    bossShow(thorn);
    // An earlier flight ended far from here, so the recorded place has to be set again for each
    // use.
    if (record != nullptr) {
      thorn->setPosition(clsVector3{-static_cast<float>(record->posX), -static_cast<float>(record->posY),
                                    thorn->getPosition().z, 1.0f},
                         false);
    }
    thorn->setAngle(angle, false, false);
    // The count holds the thorns handled before this one in the frame, so the 1st, 10th and 19th
    // make the sound: 20 thorns shown together play it three times, not twenty.
    if (fallingThornCount % 9 == 0) postSoundTableEvent(*thorn, kBlanSoundFallingShown);
  }
  if (counter.crossedFrame(launch)) {
    // Switches the existing body at once, since the launch speed set below needs a dynamic body to
    // act on.
    if (b2Body* body = thorn->getBody()) body->SetType(b2_dynamicBody);
    thorn->bodyKind = 1;
    thorn->setAnimeSeq(kBlanSeqFallingFly);
    thorn->stop();
    // Launch speed 5 along the recorded angle, mirrored in x for a flipped thorn: angle 0 gives
    // (5, 0), or (-5, 0) when flipped, and 90 degrees gives (0, 5) either way.
    thorn->setLinearVelocity(std::cos(angle) * 500.0f * f / 100.0f, std::sin(angle) * 500.0f / 100.0f);
    if (fallingThornCount % 9 == 0) postSoundTableEvent(*thorn, kBlanSoundFallingLaunched);
  }
  if (counter.frame > static_cast<float>(launch)) {
    clsMap* map = ownerMap();
    clsCharacter* giant = map != nullptr ? map->giant() : nullptr;
    clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
    if (giant != nullptr && !touchedGiant && giant->isTouchingBody(thorn->getBody())) {
      postSoundTableEvent(*thorn, kBlanSoundFallingOnGiant);
      touchedGiant = true;
    }
    if (girl != nullptr && !touchedGirl && girl->isTouchingBody(thorn->getBody())) {
      postSoundTableEvent(*thorn, kBlanSoundFallingOnGirl);
      touchedGirl = true;
    }
    // Changes the sequence on the first touch only, as the test needs the flying sequence; the
    // flight itself goes on.
    if (std::abs(thorn->sequence) == kBlanSeqFallingFly && giant != nullptr && thorn->isTouchingObject(giant)) {
      thorn->setAnimeSeq(kBlanSeqFallingOnGiant);
    }
    // It points along its flight.
    const b2Vec2 v = thorn->getLinearVelocity();
    // Gives 0 for level flight in the direction the thorn faces: for (5, 0) unflipped, atan2
    // yields a quarter turn and the same is taken off. Flying straight down gives minus 90 degrees
    // unflipped.
    thorn->setAngle(std::atan2(v.x, -v.y) - f * kBlanPi / 2.0f, true, false);
    // This height ends the entry; landing on something does not.
    if (thorn->getPosition().y < -500.0f) {
      bossHide(thorn);
      return true;
    }
  }
  // Counted at the end, so the sound tests above see only the thorns before this one.
  ++fallingThornCount;
  return false;
}

}  // namespace Tavrin
