/*
 * Runs floor switches, doors, hand switches, presses, bombs and boxes from the state of their own
 * animation: the current motion number serves as the phase, and a finished sequence or a counter
 * moves it on. Floor switch and door share switchCurve, which turns motion and frame into how far
 * a switch is pressed, so the door follows what its switch shows. Where a movement is reversed
 * midway, the old frame is read before the new sequence is set, and a matching frame is then
 * chosen to avoid a visible jump. In the other devices, execute mostly records a request that
 * update completes later.
 */
#include "game/gimmick/GimmickActionsSwitch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "game/Database.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/TimeChannels.h"
#include "source/Core/WholeNumber.h"

namespace Tavrin {

namespace {

constexpr int kSwitchFrames = 14;
constexpr double kSwitchEase = 0.93;
constexpr int kRest = 1000;
constexpr int kGoingDown = 1010;  // a door: opening
constexpr int kComingUp = 1020;   // a door: closing
constexpr int kWorkingZone = 5;
constexpr int kShortPressDataId = 160500;
constexpr int kPressSound = 91;
constexpr int kBoxEvent = 12;
constexpr int kStageWithoutCrush = 205;

clsMapGimmick_Anime* asAnime(clsObject* object) { return dynamic_cast<clsMapGimmick_Anime*>(object); }

// The girl may work a device: her current action allows it (or she has none) and she stands on
// ground.
bool girlMayWork(const clsCharacter* girl) {
  return girl != nullptr && (girl->getActionFlags() & 1u) != 0 && girl->isOnGround(-1);
}

}  // namespace

// Gives 0 for released to 1 for fully down, moving fast at first and then slower; dividing by the
// 14-frame total makes the end exactly 1. Frame 7 is about 0.62 going down and 0.38 coming up. Any
// other motion, rest included, counts as released.
float switchCurve(int motion, float frame) {
  const double full = 1.0 - std::pow(kSwitchEase, kSwitchFrames);
  const double eased = (1.0 - std::pow(kSwitchEase, static_cast<double>(frame))) / full;
  if (motion == kGoingDown) return frame >= kSwitchFrames ? 1.0f : static_cast<float>(eased);
  if (motion == kComingUp) return frame >= kSwitchFrames ? 0.0f : static_cast<float>(1.0 - eased);
  return 0.0f;
}

// Tries frames 0 to 14 of the new motion and takes the one whose level is nearest, the earlier one
// on a tie. Leaving 1010 at frame 7 (about 0.62) enters 1020 at frame 4 (about 0.61). The level
// has to be read before setAnimeSeq replaces the motion.
void switchContinuityJump(clsMapGimmick_Anime& owner, int from, int to) {
  const float pressed = switchCurve(from, owner.getAnimeFrame());
  owner.setAnimeSeq(to);
  int best = 0;
  float bestDistance = 0.0f;
  for (int i = 0; i <= kSwitchFrames; ++i) {
    const float distance = std::fabs(switchCurve(to, static_cast<float>(i)) - pressed);
    if (i == 0 || distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  owner.setAnimeFrame(static_cast<float>(best));
}

// ---- FloorSwitch (8) ----

bool clsGimmickAction_FloorSwitch::execute(const stcActionRunContext&) {
  running = true;
  return true;
}

// Pressed means that a solid fixture of another body touches a working-zone fixture. A switch that
// is disabled, has no body or has a colour of 1 or less never counts as pressed.
bool clsGimmickAction_FloorSwitch::isPressed() const {
  const b2Body* body = owner_->getBody();
  if (!owner_->isEnable() || body == nullptr || owner_->getColor() <= 1) return false;
  for (const b2Fixture* own = body->GetFixtureList(); own != nullptr; own = own->GetNext()) {
    if (owner_->getFixtureHitKind(own) != kWorkingZone) continue;
    for (const b2ContactEdge* edge = body->GetContactList(); edge != nullptr; edge = edge->next) {
      const b2Contact* contact = edge->contact;
      if (!contact->IsTouching()) continue;
      const b2Fixture* other = nullptr;
      // Box2D may list the switch's fixture on either side of a contact, so both are tried; a
      // contact of a different own fixture leaves other null.
      if (contact->GetFixtureA() == own) {
        other = contact->GetFixtureB();
      } else if (contact->GetFixtureB() == own) {
        other = contact->GetFixtureA();
      }
      if (other != nullptr && other->GetBody() != body && !other->IsSensor()) return true;
    }
  }
  return false;
}

void clsGimmickAction_FloorSwitch::postStep() {
  clsMapGimmick_Anime* self = asAnime(owner_);
  if (self == nullptr) return;
  const bool pressed = isPressed();
  const int motion = self->getAnimeMotion();
  // Only a change of the pressed state starts a motion, so a weight that stays does not restart
  // the sequence. After a finished 1020 the level is 0, and the search then starts 1010 from frame
  // 0.
  if (pressed && !wasPressed) {
    if (motion == kRest) {
      self->setAnimeSeq(kGoingDown);
      self->setAnimeFrame(0.0f);
    } else if (motion == kComingUp) {
      switchContinuityJump(*self, kComingUp, kGoingDown);
    }
  } else if (!pressed && wasPressed && motion == kGoingDown) {
    switchContinuityJump(*self, kGoingDown, kComingUp);
  }
  wasPressed = pressed;
}

// ---- DoorSwitch (103) ----

clsGimmickAction_DoorSwitch::clsGimmickAction_DoorSwitch()
    : doorFrameMap{{0, 44},  {6, 36},  {10, 35}, {15, 34}, {19, 33}, {21, 32}, {22, 31}, {23, 30},
                   {25, 29}, {26, 28}, {28, 27}, {29, 26}, {30, 25}, {31, 24}, {32, 23}, {33, 21},
                   {34, 20}, {35, 18}, {36, 15}, {37, 12}, {38, 8},  {39, 3},  {44, 0}} {}

void clsGimmickAction_DoorSwitch::update() {
  clsMapGimmick_Anime* self = asAnime(owner_);
  clsMapGimmick_Anime* door = asAnime(findTarget(argOr(0, -2)));
  if (self == nullptr || door == nullptr) return;
  const float pressed = switchCurve(self->getAnimeMotion(), self->getAnimeFrame());
  // The door opens once the switch is more than half down, about frame 6 on the way down; args[1]
  // of 0 inverts this, so that pressing closes it.
  const bool opens = (pressed > 0.5f) == (argOr(1, 1) != 0);
  const int motion = door->getAnimeMotion();
  if (opens) {
    if (motion == kRest) {
      door->setAnimeSeq(kGoingDown);
      door->setAnimeFrame(0.0f);
      door->setAnimeSpeed(1.0f);
    } else if (motion == kComingUp) {
      const int f = Dovk::Core::wholeInt32(door->getAnimeFrame());
      door->setAnimeSeq(kGoingDown);
      // Searching from the back finds the smallest closing frame not below the current one:
      // closing frame 10 meets {37, 12}, so opening resumes at 37 with speed 1 - 0.925 * 0.4 =
      // 0.63. Past the table, the first pair starts the opening from 0.
      auto pair = doorFrameMap.front();
      for (auto it = doorFrameMap.rbegin(); it != doorFrameMap.rend(); ++it) {
        if (it->second >= f) {
          pair = *it;
          break;
        }
      }
      const int g = pair.first;
      door->setAnimeFrame(static_cast<float>(g));
      door->setAnimeSpeed(1.0f - std::clamp(static_cast<float>(g) / 40.0f, 0.0f, 1.0f) * 0.4f);
    }
  } else if (motion == kGoingDown) {
    const int f = Dovk::Core::wholeInt32(door->getAnimeFrame());
    door->setAnimeSeq(kComingUp);
    // The same search the other way: opening frame 30 meets {30, 25}, so closing resumes at 25.
    // Past the table, the last pair starts the closing from 0.
    auto pair = doorFrameMap.back();
    for (const auto& entry : doorFrameMap) {
      if (entry.first >= f) {
        pair = entry;
        break;
      }
    }
    const int g = pair.second;
    door->setAnimeFrame(static_cast<float>(g));
    // The later the closing is entered, the slower it runs: frame 0 gives speed 1, frame 25 about
    // 0.53, and from frame 36 on it is 0.05.
    const double eased = (1.0 - std::pow(1.05, g)) / (1.0 - std::pow(1.05, 36));
    door->setAnimeSpeed(1.0f - static_cast<float>(std::clamp(eased, 0.0, 1.0)) * 0.95f);
  }
}

// ---- Switch (12) ----

bool clsGimmickAction_Switch::press() {
  pressState = 1;
  pressFrames = 0;
  if (clsMapGimmick_Anime* self = asAnime(owner_)) {
    self->setAnimeSeq(self->getAnimeMotion() == kComingUp ? kGoingDown : kComingUp);
  }
  return true;
}

bool clsGimmickAction_Switch::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr) return false;
  clsMap* map = ownerMap();
  clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
  switch (request.trigger) {
    // Only answers whether the girl can use the switch now; nothing is pressed.
    case 4: return girlMayWork(girl) && owner_->isTouchingObject(girl);
    case 5:
      if (girl != nullptr) {
        owner_->onCharacterCall(girl);
        // Passes the girl's call on to as many as three further gimmicks; an unset or zero id is
        // skipped.
        for (int i = 0; i < 3; ++i) {
          if (!argSet(i) || record_.args[i] == 0) continue;
          if (auto* other = dynamic_cast<clsGimmick*>(owner_->findGimmick(record_.args[i])))
            other->onCharacterCall(girl);
        }
      }
      return press();
    case 7: return press();
    default: return false;
  }
}

void clsGimmickAction_Switch::update() {
  if (pressState != 1) return;
  const clsMapGimmick_Anime* self = asAnime(owner_);
  const int dataId = self != nullptr ? self->getAnimeDataId() : 0;
  const int last = dataId == kShortPressDataId || dataId == -kShortPressDataId ? 5 : 10;
  // Tested before counting, so the effects come on the 6th or 11th update after the press.
  if (pressFrames == last) {
    pressState = 0;
    applyBaseEffects();
  }
  ++pressFrames;
}

// ---- Press (16) ----

void clsGimmickAction_Press::setup() {
  const std::int32_t base = argOr(2, 0);
  // Multiplied in 64 bits and clamped, so a large argument cannot overflow. An argument of 2 gives
  // the sequences 300, 310 and 320.
  seqReturn = clampToInt32(base * 100LL + 100);
  seqDown = clampToInt32(base * 100LL + 110);
  seqUp = clampToInt32(base * 100LL + 120);
  downWait = record_.args[0];
  upWait = record_.args[1];
  pressActive = false;
  startDelay = argSet(3) ? twoFrameUnits(record_.args[3]) : 0;
}

bool clsGimmickAction_Press::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr) return false;
  if (request.trigger == 5) {
    // A shadow call hurries the block on; the run itself counts as failed.
    const clsMapGimmick_Anime* self = asAnime(owner_);
    const int motion = owner_->getAnimeMotion();
    // A zero wait runs out at the next update that counts it. At the bottom both waits are
    // cleared, so the block rises and then drops again without resting at the top.
    if (motion == seqReturn || motion == seqUp) {
      upWait = 0;
    } else if (motion == seqDown && self != nullptr && self->sequenceEnded != 0) {
      downWait = 0;
      upWait = 0;
    }
    return false;
  }
  pressActive = true;
  return true;
}

void clsGimmickAction_Press::update() {
  if (!pressActive) return;
  if (startDelay > 0) {
    --startDelay;
    return;
  }
  clsMapGimmick_Anime* self = asAnime(owner_);
  if (self == nullptr) return;
  const int motion = self->getAnimeMotion();
  const bool ended = self->sequenceEnded != 0;
  // The cycle is up, return, wait, down, wait, up. Each wait ends when it falls below 0, so 30
  // lasts 31 updates, and it is reloaded from the record as it ends, which also undoes a hurried
  // wait.
  if (motion == seqUp && ended) {
    self->setAnimeSeq(seqReturn);
  } else if (motion == seqReturn) {
    if (--upWait < 0) {
      self->setAnimeSeq(seqDown);
      upWait = record_.args[1];
      if (const stcSeString* sound = dbFindSeString(kPressSound)) self->postEvent(sound->eventName);
    }
  } else if (motion == seqDown && ended) {
    if (--downWait < 0) {
      self->setAnimeSeq(seqUp);
      downWait = record_.args[0];
    }
  }
}

// ---- Bomb (17) ----

clsGimmickAction_Bomb::clsGimmickAction_Bomb() { fuseCounter.start(&g_timeChannels[TIME_CHANNEL_B], -1.0f); }

bool clsGimmickAction_Bomb::execute(const stcActionRunContext& request) {
  if (request.context == nullptr) return false;
  running = true;
  // Triggers 1 and 9 burst the bomb only for objects that are not characters; the event trigger
  // bursts it whatever the context is.
  const bool byObject =
      (request.trigger == 1 || request.trigger == 9) && request.context->getKind() != OBJECT_KIND_CHARACTER;
  if (!byObject && request.trigger != kEventActionTrigger) return false;
  return burst();
}

// Speed goes back to 1 because the fuse may have changed it. The result is that of the explosion
// alone: the bomb's own sequence has started even when this returns false.
bool clsGimmickAction_Bomb::burst() {
  if (clsMapGimmick_Anime* self = asAnime(owner_)) {
    self->setAnimeSeq(kRest);
    self->setAnimeSpeed(1.0f);
  }
  return spawnExplosion();
}

bool clsGimmickAction_Bomb::spawnExplosion() {
  clsMap* map = ownerMap();
  clsMapGimmick* explosion = requireGimmick(record_.args[0]);
  if (map == nullptr || explosion == nullptr) return false;
  if (explosion->isEnable()) {
    const auto* anime = dynamic_cast<const clsMapGimmick_Anime*>(explosion);
    const bool ended = anime != nullptr && anime->sequenceEnded != 0;
    // The last explosion still shows.
    if (explosion->getAnimeMotion() != kRest || !ended) return false;
  }
  // Rebuilt at the map's next safe point, at the bomb's place of now.
  return map->requestRespawn(record_.args[0], [at = owner_->getPosition()](clsMapGimmick& spawned) {
    spawned.setEnable(true);
    spawned.setPosition(at, false);
  });
}

void clsGimmickAction_Bomb::update() {
  clsMapGimmick_Anime* self = asAnime(owner_);
  if (argSet(1)) {
    const std::int32_t fuse = record_.args[1];
    const std::int32_t end = twoFrameUnits(fuse);
    // A fuse of no length has no pace to set.
    if (fuseCounter.frame == 0.0f && fuse > 0 && self != nullptr)
      self->setAnimeSpeed(100.0f / static_cast<float>(fuse));
    // The counter stops once it reaches the end, so the fuse bursts the bomb a single time. The
    // pace set at frame 0 is 100 / fuse, so a fuse of 50 plays at speed 2.
    if (fuseCounter.frame < static_cast<float>(end)) {
      fuseCounter.step();
      if (fuseCounter.crossedFrame(end)) burst();
    }
  }
  // The bomb is hidden only after its burst sequence has played out.
  if (self != nullptr && self->isEnable() && self->getAnimeMotion() == kRest && self->sequenceEnded != 0) {
    self->setEnable(false);
  }
}

// ---- Box (40) ----

void clsGimmickAction_Box::init(int slotNo, const stcGimmickActionData& record, clsGimmick* owner) {
  clsGimmickAction::init(slotNo, record, owner);
  broken = false;
}

bool clsGimmickAction_Box::acceptsEvent(clsObjectBase*) { return !argSet(3) || record_.args[3] < 1; }

bool clsGimmickAction_Box::execute(const stcActionRunContext& request) {
  if (request.context == nullptr) return false;
  running = true;
  clsMapGimmick_Anime* self = asAnime(owner_);
  if (request.trigger == 2) {
    clsMap* map = ownerMap();
    clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
    if (girl == nullptr) return false;
    const float above = owner_->getPosition().y - girl->getPosition().y;
    // A box without gentle ground under it and more than 99 above the girl counts as falling on
    // her, except in one stage: at heights 350 and 240 the difference of 110 requests the miss.
    // Otherwise the run succeeds only if she can work the box and touches it.
    if (!owner_->isOnGentleGround(nullptr, nullptr) && above > 99.0f && currentStageId() != kStageWithoutCrush) {
      requestGimmickMiss(owner_, nullptr, 0);
      return true;
    }
    return girlMayWork(girl) && girl->isTouchingObject(owner_);
  }
  if (request.trigger == kBoxEvent) {
    const int motion = owner_->getAnimeMotion();
    if ((motion == 100 || motion == 300) && self != nullptr) {
      // Kept before 1000 replaces it, so that update can put the box back into the sequence it had
      // when whole.
      returnSequence = motion;
      self->setAnimeSeq(kRest);
    }
    broken = true;
    return true;
  }
  return false;
}

void clsGimmickAction_Box::update() {
  clsMapGimmick_Anime* self = asAnime(owner_);
  // Waits for the breaking sequence to end, then restores the earlier sequence before hiding the
  // box, so it is not left on its broken picture.
  if (!broken || self == nullptr || self->sequenceEnded == 0) return;
  self->setAnimeSeq(returnSequence);
  self->setEnable(false);
}

}  // namespace Tavrin
