/*
 * Runs a boss fight as a state machine whose current state is the owner's gimmickState. setup()
 * prepares the first phase, execute() with trigger 0 reads the arguments, and update() then plays
 * the entrance once and runs one state per frame, while postStep() judges walk ends and knife hits
 * after the physics step. The usual round goes from waiting to an attack or a walk; a hit knocks
 * her down, and a throw against the phase's background leads to the next phase. Enough markers
 * open the final, which ends won or lost. The states share stateCounter, and several use its frame
 * as a step marker.
 */
#include "game/gimmick/GimmickActionViola.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/gimmick/GimmickBossSupport.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Character.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/WholeNumber.h"

namespace Tavrin {

namespace {

constexpr float kViolaPi = std::numbers::pi_v<float>;

constexpr int kViolaFlagTimeAttack = 5001;
constexpr int kViolaFlagShowBoss = 1019;
constexpr int kViolaFlagWon = 6002;
constexpr int kViolaFlagInputOff = 915;

constexpr int kViolaWalkSequence = 20;
constexpr int kViolaTurnSequence = 30;
constexpr int kViolaEntranceSequence = 5000;
constexpr int kViolaDownSequence = 5500;
constexpr int kViolaThrownSequence = 5610;
constexpr int kViolaGetUpSequence = 5700;
constexpr int kViolaFinalStartSequence = 5400;
constexpr int kViolaFinalSequence = 5410;
constexpr int kViolaFinalObjectFalling = -6000;
constexpr int kViolaFinalObjectWaiting = -6010;
constexpr int kViolaBackgroundSequence = 1000;

constexpr int kViolaFinalObjectId = 860;
constexpr int kViolaFinalSignId = 920;
constexpr int kViolaEntranceBackgroundId = 7000;
// With steps of 10 the fallen gimmicks are 1270, 1280 and so on up to 1410.
constexpr int kViolaFallenFirstId = 1270;
constexpr int kViolaFallenCount = 15;
constexpr int kViolaPartnerFirstId = 6000;
constexpr int kViolaPartnerCount = 20;

// The down clock: she lies until this frame unless she is thrown or falls out of the arena.
constexpr int kViolaGetUpFrame = 482;
// Below this height during the down state the rest of the lying time is skipped.
constexpr float kViolaFallenOutY = -500.0f;
constexpr float kViolaReappearY = 200.0f;
// Counted in whole frames of stateCounter: frame 719 can still win, frame 720 loses.
constexpr int kViolaFinalTime = 720;
constexpr float kViolaStopFallingY = -1500.0f;

constexpr int kViolaSoundEntrance = 90;
constexpr int kViolaSoundEntranceSecond = 165;
constexpr int kViolaSoundKnockedDown = 162;
constexpr int kViolaAuraEffect = 1800;
constexpr int kViolaEffectId = 209905;

int violaWholeFrame(const stcFrameCounter& counter) { return Dovk::Core::wholeInt32(counter.frame); }

}  // namespace

clsGimmickAction_Viola::~clsGimmickAction_Viola() {
  // The script is shared, so dropping this reference alone would not stop it while someone else
  // still holds one.
  if (script) script->stop();
  script.reset();
  entries.clear();
  patterns.clear();
}

// ---- set-up and start ----

void clsGimmickAction_Viola::setup() {
  for (stcFrameCounter* counter : {&stateCounter, &waitCounter, &introSoundCounter, &attackCounter}) {
    counter->startCrossed(&g_timeChannels[TIME_CHANNEL_B]);
  }
  // The cast gives null when the owner is not an animated gimmick; execute() then refuses to run,
  // and update() and postStep() return at once.
  boss = dynamic_cast<clsMapGimmick_Anime*>(owner_);
  finalObject = nullptr;
  sideObjectRight = nullptr;
  sideObjectLeft = nullptr;
  walkSpeed = 500;
  leftBound = -1100.0f;
  attackKind = 0;
  phase = 1;
  waitTime = 30;
  buildPatternList(1);
  // The timing of the first row; its wait is not taken.
  attackParams = g_dbTables.violaAttackList.empty() ? stcViolaAttackList{} : g_dbTables.violaAttackList.front();
  attackStep = 0;
  introDone = false;
  motionBase = 0;
  hitCount = 0;
  finalStarted = false;
  stopScript();
  slowEffect = {};
  auraEffect = {};
  introSoundPending = false;
  // Read once per set-up, so a flag that changes during the fight does not switch the ending that
  // stateDefeat() chooses.
  timeAttackRun = getFlag(kViolaFlagTimeAttack) != 0;
  // She falls out of the arena and comes back: the map must not remove her.
  if (boss != nullptr) boss->removeWhenFallen_ = false;
}

bool clsGimmickAction_Viola::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr) return false;
  // The arguments are read once, from the trigger that every gimmick fires at its set-up.
  if (request.trigger != 0) return true;
  if (boss == nullptr) {
    // Only an animated gimmick can play the boss.
    running = false;
    return false;
  }
  walkSpeed = argOr(1, 500);
  sideObjectRight = findTarget(argOr(3, -2));
  sideObjectLeft = findTarget(argOr(4, -2));
  leftBound = static_cast<float>(argOr(6, -1100));
  // She stands and walks without gravity. postStep() turns it on when a knife hits her, and
  // stateDown() turns it off again once she gets up.
  boss->setGravityScale(0.0f);
  boss->setAnimeSeq(kViolaStandSequence);
  // If no update() has run since setup(), this state is replaced by the entrance on the next one,
  // because introDone is still false.
  owner_->gimmickState = VIOLA_STATE_WAIT;
  bossSetFrame(stateCounter, 0.0f);
  if (const clsMap* map = ownerMap()) {
    const stcIntRect r = map->getMapRect();
    mapRect[0] = r.x1;
    mapRect[1] = r.y1;
    mapRect[2] = r.x2;
    mapRect[3] = r.y2;
  }
  if (getFlag(kViolaFlagShowBoss) != 0) bossShow(boss);
  return true;
}

// ---- per frame ----

void clsGimmickAction_Viola::update() {
  if (boss == nullptr) return;
  clsMap* map = ownerMap();
  if (!introDone) {
    if (clsMapGimmick* background = stageGimmick(kViolaEntranceBackgroundId)) {
      bossShow(background);
      background->setAnimeSeq(kViolaBackgroundSequence);
    }
    introDone = true;
    boss->setAnimeSeq(kViolaEntranceSequence);
    owner_->gimmickState = VIOLA_STATE_ENTRANCE;
    // Frame 1 passes over the background change at frame 0 of stateEntrance(); the entrance
    // background was already shown above.
    bossSetFrame(stateCounter, 1.0f);
    bossFollowWithCamera(map, boss);
    postSoundTableEvent(*boss, kViolaSoundEntrance);
    bossSetFrame(introSoundCounter, 0.0f);
    introSoundPending = true;
  }
  // This sound has a clock of its own because the entrance ends at frame 180 and rewinds
  // stateCounter, so that clock would not reach 200 in the entrance.
  if (introSoundPending) {
    introSoundCounter.step();
    if (introSoundCounter.crossedFrame(200)) {
      postSoundTableEvent(*boss, kViolaSoundEntranceSecond);
      introSoundPending = false;
    }
  }
  // The markers cut into whichever state is running. Testing before runState() lets
  // stateFinalStart() see frame 0 in this same frame, and finalStarted keeps the change from
  // happening twice.
  if (!finalStarted && hitCount >= kViolaFinalMarkers) {
    owner_->gimmickState = VIOLA_STATE_FINAL_START;
    bossSetFrame(stateCounter, 0.0f);
    finalStarted = true;
  }
  // The state is passed by value, so a state set inside runState() first runs on the next
  // update().
  runState(owner_->gimmickState);
  runEntries();
}

void clsGimmickAction_Viola::runState(int state) {
  switch (state) {
    case VIOLA_STATE_WAIT: stateWait(); break;
    case VIOLA_STATE_WALK:
      stateCounter.step();
      // Only the push happens here. Where the walk ends is decided in postStep(), once the physics
      // step has moved her.
      boss->addPush(clsVector3{static_cast<float>(facing()) * static_cast<float>(walkSpeed), 0.0f, 0.0f, 1.0f});
      break;
    case VIOLA_STATE_TURN:
      // The mirroring waits for the end of the turn animation; flipping the scale earlier would
      // mirror the animation while it plays.
      if (bossOnEndKey(boss)) {
        const clsVector3 s = boss->getScale();
        boss->setScale(clsVector3{s.x * -1.0f, s.y, s.z, 1.0f});
        owner_->gimmickState = VIOLA_STATE_WAIT;
        boss->setAnimeSeq(kViolaStandSequence + motionBase);
      }
      break;
    case VIOLA_STATE_ATTACK:
      if (runAttack()) {
        owner_->gimmickState = VIOLA_STATE_WAIT;
        boss->setAnimeSeq(kViolaStandSequence + motionBase);
        bossSetFrame(stateCounter, 0.0f);
      }
      break;
    case VIOLA_STATE_DOWN: stateDown(); break;
    case VIOLA_STATE_PHASE_CHANGE: statePhaseChange(); break;
    case VIOLA_STATE_DEFEAT: stateDefeat(); break;
    case VIOLA_STATE_FINAL_START: stateFinalStart(); break;
    case VIOLA_STATE_FINAL: stateFinal(); break;
    case VIOLA_STATE_FINAL_WON: stateFinalWon(); break;
    case VIOLA_STATE_FINAL_LOST: stateFinalLost(); break;
    case VIOLA_STATE_ENTRANCE: stateEntrance(); break;
    default: break;
  }
}

void clsGimmickAction_Viola::stateWait() {
  stateCounter.step();
  // Walking and turning neither step nor clear this clock, so an interrupted wait goes on from
  // where it stood. It is rewound when an attack starts.
  waitCounter.step();
  // Without pattern rows for the phase she has nothing to play and keeps waiting.
  if (waitCounter.frame > static_cast<float>(twoFrameUnits(waitTime)) && !patterns.empty()) {
    owner_->gimmickState = VIOLA_STATE_ATTACK;
    bossSetFrame(stateCounter, 0.0f);
    bossSetFrame(waitCounter, 0.0f);
    // The test for an empty list above also keeps n from being 0 in the modulo below.
    const int n = static_cast<int>(patterns.size());
    // Takes the next row and wraps round; the sum is made in 64 bits so that a large index cannot
    // overflow. With 3 rows, index 2 gives 6 % 3 = 0, and the unset index -1 gives 3 % 3 = 0, the
    // first row. Index -5 gives -1, which the next line lifts to 2.
    patternIndex = static_cast<int>((static_cast<long long>(patternIndex) + 1 + n) % n);
    if (patternIndex < 0) patternIndex += n;
    attackKind = patterns[static_cast<std::size_t>(patternIndex)]->kind;
    // The timing depends on both kind and phase, so attackKind must be set first.
    findAttackList(attackKind, phase);
    attackStep = 0;
  } else if (phase < 4 && isCharacterAtSide()) {
    // Reached only while no attack is due, so a due attack goes before the walk. From phase 4 on
    // she does not walk away from the character.
    startWalk();
  }
}

void clsGimmickAction_Viola::startWalk() {
  owner_->gimmickState = VIOLA_STATE_WALK;
  boss->setAnimeSeq(kViolaWalkSequence);
  bossSetFrame(stateCounter, 0.0f);
}

// A scale x of exactly 0 counts as facing -1.
int clsGimmickAction_Viola::facing() const { return boss->getScale().x > 0.0f ? 1 : -1; }

void clsGimmickAction_Viola::playSequence(int sequence) {
  // The sum is made in 64 bits and clamped, as a large sequence number plus motionBase could
  // overflow an int.
  boss->setAnimeSeq(clampToInt32(static_cast<long long>(motionBase) + sequence));
}

void clsGimmickAction_Viola::stateDown() {
  // The clock doubles as a step marker here: 0 clears up, 1 waits for the landing, 2 to 481 is
  // lying or being thrown, 482 starts getting up, 483 waits for that animation, 484 chooses where
  // to go and 485 turns. A step that waits returns without stepping the clock, so it is entered
  // again next frame.
  if (stateCounter.crossedFrame(0)) {
    resetFallenGimmicks();
    bossSetFrame(stateCounter, 1.0f);
  }
  if (stateCounter.crossedFrame(1)) {
    // The clock waits at 1 until she has landed.
    if (boss->isDisabled() || boss->isOnGentleGround(nullptr, nullptr)) {
      bossSetFrame(stateCounter, 2.0f);
      restoreStageZoom();
    }
    return;
  }
  const int f = violaWholeFrame(stateCounter);
  if (f >= 2 && f < kViolaGetUpFrame) {
    // The clock stands still during a throw, so she cannot get up by time in mid-air.
    if (boss->isThrown()) {
      // The absolute value lets the negative number of the same sequence count as already playing,
      // so the animation is not restarted every frame.
      if (std::abs(boss->sequence) != kViolaThrownSequence) boss->setAnimeSeq(kViolaThrownSequence);
      if (isThrownAtBackground()) {
        // Stopping first leaves script empty if the next one cannot be loaded; statePhaseChange()
        // then moves on at once instead of running the old one.
        stopScript();
        // Must come before startDemoScript(), which hands motionBase to the script.
        if (phase == 3) motionBase = 1;
        startDemoScript(kViolaPhaseEvent);
        boss->setGravityScale(0.0f);
        // statePhaseChange() gives the kViolaMaskFight bits back; the giant-reach bit returns only
        // with the next knife hit.
        boss->setMaskBits(static_cast<std::uint16_t>(boss->getMaskBits() & ~(kViolaMaskFight | kBossMaskGiantReach)));
        boss->stop();
        owner_->gimmickState = VIOLA_STATE_PHASE_CHANGE;
        bossSetFrame(stateCounter, 0.0f);
        return;
      }
    } else {
      stateCounter.step();
    }
    if (std::abs(boss->sequence) == kViolaThrownSequence && boss->isOnGentleGround(nullptr, nullptr)) {
      // She lands lying.
      boss->setAnimeSeq(kViolaDownSequence);
      boss->setAnimeFrame(26.0f);
    }
    // Jumping to 482 makes the next update() start the get-up steps, wherever the lying time
    // stood.
    if (boss->getPosition().y < kViolaFallenOutY) bossSetFrame(stateCounter, static_cast<float>(kViolaGetUpFrame));
    return;
  }
  if (stateCounter.crossedFrame(kViolaGetUpFrame)) {
    boss->setGravityScale(0.0f);
    boss->stop();
    // Takes back the bit that postStep() set when she was knocked down.
    boss->setMaskBits(static_cast<std::uint16_t>(boss->getMaskBits() & ~kBossMaskGiantReach));
    boss->setAnimeSeq(kViolaGetUpSequence);
    bossSetFrame(stateCounter, static_cast<float>(kViolaGetUpFrame + 1));
    return;
  }
  if (stateCounter.crossedFrame(kViolaGetUpFrame + 1)) {
    if (bossOnEndKey(boss)) {
      // She gets up above where she lies, at the height she stands at, and walks back from there.
      const float x = boss->getPosition().x;
      Dovk::Core::debugPrintf("boss Viola got up at x %.0f\n", static_cast<double>(x));
      boss->setPositionXY(x, kViolaReappearY);
      bossSetFrame(stateCounter, static_cast<float>(kViolaGetUpFrame + 2));
    }
    return;
  }
  if (stateCounter.crossedFrame(kViolaGetUpFrame + 2)) {
    const float x = boss->getPosition().x;
    // A band of 20 beyond the left bound counts as being in place. With the bound at -1100, x =
    // -1110 waits facing right and x = -1130 walks right, back to the bound. At x = -500 she has
    // to walk left: at once if she faces left, after a turn if she faces right.
    const float near = leftBound - 20.0f;
    const clsVector3 s = boss->getScale();
    if (x >= near && x < leftBound) {
      boss->setScale(clsVector3{1.0f, s.y, s.z, 1.0f});
      owner_->gimmickState = VIOLA_STATE_WAIT;
      boss->setAnimeSeq(kViolaStandSequence + motionBase);
      bossSetFrame(stateCounter, 0.0f);
    } else if (x < near) {
      boss->setScale(clsVector3{1.0f, s.y, s.z, 1.0f});
      startWalk();
    } else if (facing() > 0) {
      boss->setAnimeSeq(kViolaTurnSequence);
      bossSetFrame(stateCounter, static_cast<float>(kViolaGetUpFrame + 3));
    } else {
      startWalk();
    }
    return;
  }
  if (stateCounter.crossedFrame(kViolaGetUpFrame + 3)) {
    if (bossOnEndKey(boss)) {
      const clsVector3 s = boss->getScale();
      boss->setScale(clsVector3{s.x * -1.0f, s.y, s.z, 1.0f});
      startWalk();
    }
    return;
  }
  stateCounter.step();
}

void clsGimmickAction_Viola::statePhaseChange() {
  // Nothing of the new phase is set up until the script has ended, so the phase number and
  // patterns stay the old ones while it plays.
  if (script && script->isRunning()) {
    // Held while it runs: the script may end the fight's lifetime of anything but this action.
    const std::shared_ptr<clsGimmickScript> held = script;
    held->update();
    return;
  }
  ++phase;
  Dovk::Core::debugPrintf("boss Viola phase %d\n", phase);
  // Pattern lists are built for phases up to 4. No throw leads beyond that, because
  // isThrownAtBackground() refuses from phase 4 on.
  if (phase < 5) buildPatternList(phase);
  if (phase == 4) {
    auraEffect = playEffect(kViolaAuraEffect);
    motionBase = 1;
  }
  stopScript();
  // Restores the bits that stateDown() cleared when the throw hit the background.
  boss->setMaskBits(static_cast<std::uint16_t>(boss->getMaskBits() | kViolaMaskFight));
  owner_->gimmickState = VIOLA_STATE_WAIT;
  boss->setAnimeSeq(kViolaStandSequence + motionBase);
  bossFollowWithCamera(ownerMap(), boss);
  bossSetFrame(stateCounter, 0.0f);
}

void clsGimmickAction_Viola::stateDefeat() {
  // The clock divides the defeat: time runs normally again at 60, the story's fade starts at 260,
  // the stage zoom is restored up to 340, and then the closing event is asked for. A won final
  // enters at 260, so the first part is passed over.
  if (stateCounter.crossedFrame(60)) {
    g_timeChannels[TIME_CHANNEL_A].factor = 1.0f;
    g_timeChannels[TIME_CHANNEL_B].factor = 1.0f;
    // Moving to 61 leaves this step behind, so the channel factors are written once.
    bossSetFrame(stateCounter, 61.0f);
    return;
  }
  const float f = stateCounter.frame;
  if (f < 260.0f) {
    stateCounter.step();
    return;
  }
  if (stateCounter.crossedFrame(260)) {
    if (!timeAttackRun) {
      screenFadeStart(0xFF000000u, 30, -10.0f, 0);
      setFlag(kViolaFlagInputOff, 1);
    }
    bossSetFrame(stateCounter, 261.0f);
    return;
  }
  if (f < 340.0f) {
    restoreStageZoom();
    stateCounter.step();
    return;
  }
  // Frame 400 marks the ending as done. Until an event is accepted the clock stays between 340 and
  // 400 without stepping, which is what repeats the request.
  if (f >= 400.0f) return;
  std::int32_t words[10] = {};
  if (timeAttackRun) {
    words[0] = 603;
    words[1] = 3;
    words[2] = 0;
    words[3] = 1;
    // While another event runs she asks again on the next frame.
    if (!bossStartClosingEvent(kViolaTimeAttackResultEvent, words, nullptr)) return;
  } else {
    if (!bossStartClosingEvent(kViolaDefeatEvent, words, owner_)) return;
    owner_->gimmickState = VIOLA_STATE_WAIT;
    boss->setAnimeSeq(kViolaStandSequence);
    bossHide(boss);
    bossHide(finalObject);
    clsMap* map = ownerMap();
    if (clsCharacter* girl = map != nullptr ? map->girl() : nullptr) girl->setColor(1, 0, true);
  }
  bossSetFrame(stateCounter, 400.0f);
  stopScript();
}

void clsGimmickAction_Viola::stateFinalStart() {
  clsMap* map = ownerMap();
  if (stateCounter.crossedFrame(0)) {
    boss->setAnimeSeq(kViolaFinalStartSequence);
    finalObject = animeGimmick(kViolaFinalObjectId);
    if (finalObject != nullptr) {
      bossShow(finalObject);
      finalObject->setAnimeSeq(kViolaFinalObjectFalling);
    }
    bossShow(stageGimmick(kViolaFinalSignId));
    bossSetFrame(stateCounter, 1.0f);
    bossShakeCamera(map, 10, 60);
    bossFollowWithCamera(map, boss);
    resetFallenGimmicks();
    for (stcViolaEntry& entry : entries) {
      // Markers stay visible into the final, unlike at a knife hit, where postStep() hides them
      // along with the other entries.
      if (entry.kind == VIOLA_ENTRY_MARKER) continue;
      bossHide(entry.object);
      entry.kind = VIOLA_ENTRY_FINISHED;
    }
    hidePartners();
    getEffectManager().stop(auraEffect);
    auraEffect = {};
    return;
  }
  const int f = violaWholeFrame(stateCounter);
  if (f < 60) {
    // It falls 5 pixels a frame from height 700.
    if (finalObject != nullptr) {
      // Frame 0 returned above with the clock at 1, so the first height set is 695 and the last,
      // at frame 59, is 405. From 60 to 120 the object rests there before the final begins.
      finalObject->setPositionXY(finalObject->getPosition().x, 700.0f - 5.0f * static_cast<float>(f));
      finalObject->alwaysAnimate = 1;
    }
    stateCounter.step();
    return;
  }
  if (stateCounter.crossedFrame(120)) {
    owner_->gimmickState = VIOLA_STATE_FINAL;
    bossSetFrame(stateCounter, 0.0f);
    return;
  }
  stateCounter.step();
}

void clsGimmickAction_Viola::stateFinal() {
  if (stateCounter.crossedFrame(0)) {
    Dovk::Core::debugPrintf("boss Viola final began\n");
    boss->setAnimeSeq(kViolaFinalSequence);
    if (finalObject != nullptr) finalObject->setAnimeSeq(kViolaFinalObjectWaiting);
  }
  const int f = violaWholeFrame(stateCounter);
  if (f < kViolaFinalTime) {
    // Colour 2 on the final object wins at once, on whichever frame within the time it is seen.
    if (finalObject != nullptr && finalObject->getColor() == 2) {
      finalObject->setMaskBits(static_cast<std::uint16_t>(finalObject->getMaskBits() & ~kBossMaskGirlReach));
      owner_->gimmickState = VIOLA_STATE_FINAL_WON;
      startDemoScript(kViolaWinEvent);
      bossSetFrame(attackCounter, 1.0f);
      bossSetFrame(stateCounter, 0.0f);
    } else {
      stateCounter.step();
    }
    return;
  }
  if (f < kViolaFinalTime + 1) {
    Dovk::Core::debugPrintf("boss Viola final's time ran out\n");
    owner_->gimmickState = VIOLA_STATE_FINAL_LOST;
    startDemoScript(kViolaLossEvent);
    bossSetFrame(stateCounter, 0.0f);
  }
}

void clsGimmickAction_Viola::stateFinalWon() {
  // The clock is not stepped here: frame 0 holds until the win script has ended.
  if (stateCounter.crossedFrame(0)) {
    if (script && script->isRunning()) {
      const std::shared_ptr<clsGimmickScript> held = script;
      held->update();
    } else {
      stopScript();
      owner_->gimmickState = VIOLA_STATE_DEFEAT;
      // Starts the defeat at its fade, past the part that resets the time channels.
      bossSetFrame(stateCounter, 260.0f);
      setFlag(kViolaFlagWon, 1);
    }
  }
  // The map does not remove her when she falls, as setup() switched that off, so the fall has to
  // be ended here.
  if (boss->getPosition().y < kViolaStopFallingY) {
    boss->stop();
    boss->setGravityScale(0.0f);
  }
}

void clsGimmickAction_Viola::stateFinalLost() {
  // Frame 0 holds while the loss script runs. Afterwards the clock moves to 1 and is not stepped
  // again, so the miss is requested once.
  if (!stateCounter.crossedFrame(0)) return;
  if (script && script->isRunning()) {
    const std::shared_ptr<clsGimmickScript> held = script;
    held->update();
    return;
  }
  clsMap* map = ownerMap();
  requestGimmickMiss(map != nullptr ? map->girl() : nullptr, nullptr, 14);
  bossSetFrame(stateCounter, 1.0f);
}

void clsGimmickAction_Viola::stateEntrance() {
  if (stateCounter.crossedFrame(0)) {
    if (phase >= 1) {
      if (clsMapGimmick* background = backgroundOf(phase)) {
        bossShow(background);
        background->setAnimeSeq(kViolaBackgroundSequence);
      }
    }
    // Phase 1 has no earlier background to hide.
    if (phase >= 2) bossHide(backgroundOf(phase - 1));
    bossSetFrame(stateCounter, 1.0f);
    return;
  }
  // In phase 1 she stands where she is; in later phases she walks in, and postStep() ends that
  // walk.
  if (stateCounter.crossedFrame(180)) {
    if (phase == 1) {
      owner_->gimmickState = VIOLA_STATE_WAIT;
      boss->setAnimeSeq(kViolaStandSequence);
    } else {
      owner_->gimmickState = VIOLA_STATE_WALK;
      boss->setAnimeSeq(kViolaWalkSequence);
    }
    // The fight bits are set only when the entrance is over.
    boss->setMaskBits(static_cast<std::uint16_t>(boss->getMaskBits() | kViolaMaskFight));
    bossSetFrame(stateCounter, 0.0f);
    return;
  }
  stateCounter.step();
}

// ---- after the physics step ----

void clsGimmickAction_Viola::postStep() {
  if (boss == nullptr) return;
  const int s = owner_->gimmickState;
  // No knife hit counts during a phase change or the defeat; a hit would throw her back into the
  // down state in the middle of either.
  if (s == VIOLA_STATE_PHASE_CHANGE || s == VIOLA_STATE_DEFEAT) return;
  if (s == VIOLA_STATE_WALK) {
    // Both ends compare with her place: a walk to the right is the walk back into it.
    const float x = boss->getPosition().x;
    if (facing() > 0 && x > leftBound) {
      // Without this the velocity from the last push would carry her on past the bound.
      boss->setLinearVelocity(0.0f, 0.0f);
      owner_->gimmickState = VIOLA_STATE_WAIT;
      boss->setAnimeSeq(kViolaStandSequence + motionBase);
    } else if (facing() < 0 && x < leftBound) {
      boss->setLinearVelocity(0.0f, 0.0f);
      // With the bound at -1100, walking left to x = -1101 starts the turn. The turn leaves her
      // facing right, in place and waiting.
      owner_->gimmickState = VIOLA_STATE_TURN;
      boss->setAnimeSeq(kViolaTurnSequence);
    }
  }
  // The phase is tested first because checkKnifeHit() is more than a question: it hides the knife
  // and drops its entry.
  if (phase >= 4 || !checkKnifeHit()) return;
  for (stcViolaEntry& entry : entries) {
    if (entry.kind == VIOLA_ENTRY_FINISHED) continue;
    bossHide(entry.object);
    entry.kind = VIOLA_ENTRY_FINISHED;
  }
  hidePartners();
  postSoundTableEvent(*boss, kViolaSoundKnockedDown);
  // Gravity brings her down to the ground that stateDown() waits for at frame 1.
  boss->setGravityScale(1.0f);
  boss->setMaskBits(static_cast<std::uint16_t>(boss->getMaskBits() | kBossMaskGiantReach));
  owner_->gimmickState = VIOLA_STATE_DOWN;
  boss->setAnimeSeq(kViolaDownSequence);
  // She always lies facing right, whichever way she stood, so getting up inside the arena normally
  // needs a turn before the walk left.
  boss->setScale(clsVector3{1.0f, boss->getScale().y, boss->getScale().z, 1.0f});
  bossSetFrame(stateCounter, 0.0f);
  if (calcTimeScale(&g_timeChannels[TIME_CHANNEL_A]) > 1.0f) {
    // The hit ends a time slow.
    g_timeChannels[TIME_CHANNEL_A].factor = 1.0f;
    stopSlow();
  }
}

bool clsGimmickAction_Viola::checkKnifeHit() {
  clsMapGimmick* knife = bossDamagingToucher(boss != nullptr ? boss->getBody() : nullptr, [](const clsMapGimmick& g) {
    // The remainder strips the stage part from the id: 35123 gives 5123, which is in the first
    // range, while 35650 gives 5650, which lies between the two and does not count.
    const int local = g.record_->id % 10000;
    return !g.isDisabled() && ((local >= 5000 && local <= 5199) || (local >= 5700 && local <= 5799));
  });
  if (knife == nullptr) return false;
  const auto found = std::find_if(entries.begin(), entries.end(),
                                  [knife](const stcViolaEntry& entry) { return entry.object == knife; });
  // A knife from the list is hidden and erased here, before postStep() finishes the remaining
  // entries. One that is not in the list still counts as a hit but stays as it is.
  if (found != entries.end()) {
    bossHide(knife);
    entries.erase(found);
  }
  return true;
}

bool clsGimmickAction_Viola::isCharacterAtSide() const {
  // An unset side argument gives her as side object: her own contacts with the character count.
  return bossIsCharacterAtSide(boss, sideObjectRight, sideObjectLeft, true);
}

bool clsGimmickAction_Viola::isThrownAtBackground() const {
  if (boss == nullptr || boss->getBody() == nullptr || !boss->isThrown()) return false;
  const clsMap* map = ownerMap();
  const clsCharacter* giant = map != nullptr ? map->giant() : nullptr;
  // The throw has to be the giant's and still in progress, in a phase that has a next one.
  if (giant == nullptr || giant->throwStage_ == 0 || phase >= 4) return false;
  // An x of exactly 0 counts as the left half, so he must face right there.
  const float x = giant->getPosition().x;
  const int giantFacing = giant->getFacing();
  // He faces the middle of the arena.
  if (!((x <= 0.0f && giantFacing > 0) || (x > 0.0f && giantFacing < 0))) return false;
  // A phase without a table row, or whose row names no gimmick of the stage, gives null, and then
  // no throw counts as a hit on the background.
  const clsMapGimmick* background = backgroundOf(phase);
  return background != nullptr && bossBodyTouches(background->getBody(), giant, boss->getBody());
}

void clsGimmickAction_Viola::startDemoScript(int eventId) {
  // Without a loader or a loaded script the current script is left running, so a caller that needs
  // it gone stops it first.
  if (!g_gimmickHooks.loadEventScript) return;
  std::shared_ptr<clsGimmickScript> next = g_gimmickHooks.loadEventScript(eventId);
  if (!next) return;
  stopScript();
  script = next;
  // finalObject is null until stateFinalStart() has looked it up, so the scripts of the phase
  // changes start without it.
  next->start(boss, finalObject, motionBase);
}

// ---- helpers ----

void clsGimmickAction_Viola::resetFallenGimmicks() {
  for (int i = 0; i < kViolaFallenCount; ++i) {
    clsMapGimmick* g = stageGimmick(kViolaFallenFirstId + 10 * i);
    if (g == nullptr || g->record_ == nullptr) continue;
    const stcMapGimmick& r = *g->record_;
    // The record holds both coordinates with the opposite sign: posX 300 and posY 200 become -300
    // and -200. The depth is kept from the gimmick.
    g->setPosition(clsVector3{-static_cast<float>(r.posX), -static_cast<float>(r.posY), g->getPosition().z, 1.0f},
                   false);
    // The record's angle is in degrees and becomes radians: 90 gives about 1.57.
    g->setAngle(static_cast<float>(r.angle) * kViolaPi / 180.0f, false, false);
    bossHide(g);
  }
}

void clsGimmickAction_Viola::hidePartners() {
  // With steps of 10 this covers the local ids 6000 to 6190.
  for (int i = 0; i < kViolaPartnerCount; ++i) bossHide(stageGimmick(kViolaPartnerFirstId + 10 * i));
}

void clsGimmickAction_Viola::stopScript() {
  if (script) script->stop();
  script.reset();
}

void clsGimmickAction_Viola::stopSlow() {
  getEffectManager().stop(slowEffect);
  // Clearing the name keeps a later stop from referring to an effect that has already ended.
  slowEffect = {};
}

void clsGimmickAction_Viola::restoreStageZoom() {
  clsMap* map = ownerMap();
  if (map == nullptr || map->stageRecord() == nullptr) return;
  map->restoreStageZoom();
  // Only the x of the default look survives; the other value goes back to 0 before the camera is
  // sent there.
  map->setDefaultLook(map->defaultLook().x, 0.0f);
  map->lookAtDefault(30, -1);
}

clsMapGimmick* clsGimmickAction_Viola::stageGimmick(long long localId) const {
  // Local ids only: larger numbers would wrap into other gimmicks of the stage.
  if (owner_ == nullptr || localId < 0 || localId > 9999) return nullptr;
  return dynamic_cast<clsMapGimmick*>(owner_->findGimmick(static_cast<int>(localId)));
}

clsMapGimmick_Anime* clsGimmickAction_Viola::animeGimmick(long long localId) const {
  return dynamic_cast<clsMapGimmick_Anime*>(stageGimmick(localId));
}

clsMapGimmick* clsGimmickAction_Viola::backgroundOf(int phaseNo) const {
  const stcViolaChangeBg* row = dbFindViolaChangeBg(phaseNo);
  if (row == nullptr) return nullptr;
  // The id is computed in 64 bits so that stageGimmick() can test its range before narrowing it:
  // slot 3 gives 7030, while slot 300 gives 10000, which is refused.
  return stageGimmick(kViolaEntranceBackgroundId + 10LL * row->bgSlot);
}

stcEffectName clsGimmickAction_Viola::playEffect(int motion) {
  stcEffectRequest request = initEffectRequest(kViolaEffectId, motion, clsVector3{0.0f, 0.0f, 5.0f, 1.0f});
  request.followTarget = boss;
  clsMEEffectManager& effects = getEffectManager();
  // The name is returned so that the caller can stop the effect later, as stateFinalStart() does
  // with the aura.
  return effects.nameOf(effects.play(request));
}

}  // namespace Tavrin
