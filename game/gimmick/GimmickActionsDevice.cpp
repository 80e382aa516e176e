/*
 * Drives three physical devices, each a small state machine whose state lives in the gimmick's
 * gimmickState. Runs arrive through execute(), which lays the args that are set over the defaults
 * and starts a drop, a load, a ride or a break; update() then moves the device on by timer,
 * position or animation key. State changes restart a shared kind of timer where the next state
 * counts time, so a new transition has to do the same. The catapult and the barrel meet in the
 * thrown mark: the one sets it on what it throws, and the other takes in a thrown girl who touches
 * it and starts rolling when thrown itself.
 */
#include "game/gimmick/GimmickActionsDevice.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "game/character/PlayerCharacter.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickChain.h"
#include "game/gimmick/GimmickDeviceSupport.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"

namespace Tavrin {

namespace {

constexpr int kDeviceTriggerCall = 6;
constexpr int kDeviceEndKey = 8;

// Suspended ceiling.
constexpr int kCeilingDrop = 300;  // pixels below its start it falls to without args
constexpr float kCeilingChainEnd = 71.0f;
constexpr float kCeilingChainOffset = 24.0f;
constexpr int kCeilingChainTexture = 1001;
constexpr int kSoundCeilingMove = 118;
constexpr int kSoundCeilingHalt = 119;
constexpr int kSoundCeilingRise = 51;
constexpr int kSoundCeilingLand = 52;
constexpr float kCeilingLandFall = 20.0f;

// Catapult.
constexpr int kCatapultIdle = 1000;
constexpr int kCatapultThrow = 1010;
constexpr int kCatapultReset = 1020;
constexpr int kLoaderLoading = 1110;
constexpr int kLoaderDone = 1120;
constexpr float kLoaderReadyFrame = 10.0f;
constexpr int kBucket = 5;
constexpr int kGirlThrownMotion = 60;

// Barrel.
constexpr int kBarrelStanding = 1000;
constexpr int kBarrelRidden = 1010;
constexpr int kBarrelRolling = 1020;
constexpr int kBarrelBreaking = 1030;
constexpr int kSoundBarrelRoll = 48;
constexpr int kSoundBarrelStop = 126;
constexpr int kSoundBarrelIn = 127;
constexpr int kSoundBarrelOut = 128;
// Standing and rolling are single bits, so update() can swap one for the other and leave the
// remaining category bits alone. The broken value replaces the whole category.
constexpr std::uint16_t kBarrelCategoryStanding = 0x20;
constexpr std::uint16_t kBarrelCategoryRolling = 0x04;
constexpr std::uint16_t kBarrelCategoryBroken = 0x80;

bool deviceAtEndKey(const clsMapGimmick_Anime& anime) { return anime.actor()->currentKeyType() == kDeviceEndKey; }

// A record height (stored negated) as a world y, kept inside the int range.
std::int32_t deviceRecordY(std::int32_t stored) { return clampToInt32(-static_cast<long long>(stored)); }

// Stays true once the count is at or past the limit, so a step that jumps over the exact number
// isn't missed.
bool deviceTimerReached(const stcFrameCounter& timer, std::int32_t frames) {
  return timer.frame >= static_cast<float>(frames);
}

}  // namespace

// ---- SuspendedCeiling (74) ----

void clsGimmickAction_SuspendedCeiling::init(int slotNo, const stcGimmickActionData& record, clsGimmick* owner) {
  // These values stand until a run replaces those whose args are set; a fresh init brings them
  // back.
  waitFrames = 60;
  fallFrames = 120;
  fallAccel = 5.0f;
  bottomFrames = 60;
  riseFrames = 120;
  riseSpeed = 5.0f;
  dropRequested = false;
  wasLanded = false;
  moveSound = 0;
  dropStartY = 0.0f;
  clsGimmickAction::init(slotNo, record, owner);
  // Read after the base init, which is given the owner. The place taken here later holds the
  // ceiling's x and the chain's upper end.
  home = owner_ != nullptr ? owner_->getPosition() : clsVector3{};
  home.w = 1.0f;
  // The fraction is dropped: a ceiling starting at y 900.6 gets a top of 900 and, without args, a
  // bottom of 600.
  topY = static_cast<std::int32_t>(home.y);
  bottomY = topY - kCeilingDrop;
  lastY = topY;
  if (owner_ != nullptr) owner_->gimmickState = CEILING_UP;
  restartDeviceTimer(timer);
}

bool clsGimmickAction_SuspendedCeiling::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr || owner_ == nullptr || owner_->getColor() <= 1) return false;
  // Every run that gets this far reads the settings again, whatever its trigger, so they can
  // change in the middle of a fall.
  if (argSet(0)) waitFrames = record_.args[0];
  if (argSet(1)) fallFrames = record_.args[1];
  // Given in tenths: 50 is the default of 5.0. The rise speed below is taken whole.
  if (argSet(2)) fallAccel = static_cast<float>(record_.args[2]) / 10.0f;
  if (argSet(3)) bottomFrames = record_.args[3];
  if (argSet(4)) riseFrames = record_.args[4];
  if (argSet(5)) riseSpeed = static_cast<float>(record_.args[5]);
  // Heights are stored negated, so a stored -450 means y 450. The helper negates in a wider type
  // and clamps, because the negative of the smallest int doesn't fit in 32 bits.
  if (argSet(6)) topY = deviceRecordY(record_.args[6]);
  if (argSet(7)) bottomY = deviceRecordY(record_.args[7]);
  // A call in the other states is dropped and not queued. In the up state it is kept in
  // dropRequested until the wait is over.
  if (request.trigger == kDeviceTriggerCall && owner_->gimmickState == CEILING_UP) {
    dropRequested = true;
    if (clsMapGimmick_Anime* anime = asAnimeGimmick(owner_)) anime->bodyKind = 1;
    // Enabling builds the body again, dynamic now.
    owner_->setEnable(true);
  }
  return true;
}

void clsGimmickAction_SuspendedCeiling::update() {
  clsMapGimmick_Anime* ceiling = asAnimeGimmick(owner_);
  if (ceiling == nullptr) return;
  // The ceiling moves by the velocities set below, so gravity is kept at 0; otherwise it would add
  // to the fall and work against the rise.
  if (ceiling->getGravityScale() != 0.0f) ceiling->setGravityScale(0.0f);
  const float y = ceiling->getPosition().y;
  switch (ceiling->gimmickState) {
    case CEILING_UP:
      // A rise can end by its time before the top is reached, so the up state goes on lifting what
      // is still below topY.
      if (y < static_cast<float>(topY) && ceiling->getLiftType() != 0) {
        ceiling->setLinearVelocity(0.0f, riseSpeed);
      } else {
        ceiling->bodyKind = 0;
        ceiling->stop();
      }
      // The wait runs from entering the up state, not from the call. After a long rest the count
      // has already reached its limit and a call drops the ceiling at the next update; an earlier
      // call waits out the remainder.
      if (!deviceTimerReached(timer, twoFrameUnits(waitFrames))) {
        timer.step();
      } else if (dropRequested) {
        // Needed again here, because the resting branch above may have set the kind to 0 in this
        // same update.
        ceiling->bodyKind = 1;
        ceiling->gimmickState = CEILING_FALLING;
        restartDeviceTimer(timer);
        dropRequested = false;
        dropStartY = y;
        postSoundTableEvent(*ceiling, kSoundCeilingMove);
        moveSound = 1;
      }
      break;
    case CEILING_FALLING:
    case CEILING_BOTTOM: {
      // Both states speed the ceiling up while it is above bottomY, so one whose fall time has run
      // out keeps falling in the bottom state. From rest with 5.0 the speeds set are -5, -10, -15.
      if (y > static_cast<float>(bottomY)) {
        const b2Vec2 v = ceiling->getLinearVelocity();
        const clsMap* map = ownerMap();
        clsCharacter* giant = map != nullptr ? map->giant() : nullptr;
        if (giant != nullptr && giant->getPosition().y < y && ceiling->isTouchingObject(giant)) {
          // The giant holds the ceiling up: it only goes where he pushes it.
          const float giantVy = giant->getLinearVelocity().y;
          if (giantVy > 0.0f) ceiling->setLinearVelocity(0.0f, v.y - giantVy);
        } else {
          ceiling->setLinearVelocity(0.0f, v.y - fallAccel);
        }
      }
      timer.step();
      if (ceiling->gimmickState == CEILING_FALLING) {
        // Whichever comes first ends the fall, so a ceiling held up on its way still gets to rise
        // again.
        if (deviceTimerReached(timer, twoFrameUnits(fallFrames)) || y <= static_cast<float>(bottomY)) {
          ceiling->gimmickState = CEILING_BOTTOM;
          restartDeviceTimer(timer);
        }
      } else if (deviceTimerReached(timer, twoFrameUnits(bottomFrames))) {
        ceiling->gimmickState = CEILING_RISING;
        restartDeviceTimer(timer);
        // The moving sound is 1 while it plays, 2 when a standstill has halted it and 3 when a
        // landing or the rise has. From 2 it can resume during the same drop; from 3 only the next
        // drop starts it again.
        if (moveSound == 1) {
          moveSound = 3;
          postSoundTableEvent(*ceiling, kSoundCeilingHalt);
        }
        postSoundTableEvent(*ceiling, kSoundCeilingRise);
      }
      break;
    }
    case CEILING_RISING:
      ceiling->setLinearVelocity(0.0f, y < static_cast<float>(topY) ? riseSpeed : 0.0f);
      timer.step();
      if (deviceTimerReached(timer, twoFrameUnits(riseFrames)) || y >= static_cast<float>(topY)) {
        ceiling->gimmickState = CEILING_UP;
        restartDeviceTimer(timer);
        ceiling->postEvent("SuspendedCeilingStop");
      }
      break;
    default: break;
  }
  // The chain keeps the ceiling under its anchor.
  const clsVector3 at = ceiling->getPosition();
  ceiling->setPosition(clsVector3{home.x, at.y, at.z, 1.0f}, true);
  playMoveSounds(ceiling->gimmickState);
  const bool landed = ceiling->isOnGentleGround(nullptr, nullptr);
  // Reacts to the change from air to ground, so a ceiling resting on something doesn't repeat the
  // sounds.
  if (landed && !wasLanded) {
    moveSound = 3;
    postSoundTableEvent(*ceiling, kSoundCeilingHalt);
    // The second sound needs a fall of more than 20: dropped from y 900, the ceiling lands without
    // it at 880 and with it at 879.
    if (dropStartY - ceiling->getPosition().y > kCeilingLandFall) postSoundTableEvent(*ceiling, kSoundCeilingLand);
  }
  wasLanded = landed;
}

void clsGimmickAction_SuspendedCeiling::playMoveSounds(int phase) {
  // Whole numbers are compared, so movement within the same whole y counts as standing still.
  const auto y = static_cast<std::int32_t>(owner_->getPosition().y);
  if (y == lastY && moveSound == 1) {
    moveSound = 2;
    postSoundTableEvent(*owner_, kSoundCeilingHalt);
  } else if (y < lastY && (phase == CEILING_FALLING || phase == CEILING_BOTTOM) && moveSound == 2) {
    // Only downward movement brings the sound back, and only in the two states that let the
    // ceiling fall.
    moveSound = 1;
    postSoundTableEvent(*owner_, kSoundCeilingMove);
  }
  lastY = y;
}

void clsGimmickAction_SuspendedCeiling::draw() {
  const clsMapGimmick_Anime* ceiling = asAnimeGimmick(owner_);
  if (ceiling == nullptr) return;
  // Both chain ends sit this far above their places: 71 at scale 1, 142 at scale 2. The upper end
  // stays at the starting place, moved by args[8] when set, and the lower one follows the ceiling.
  const float lift = kCeilingChainEnd * ceiling->getScale().y;
  clsVector3 anchor{home.x, home.y + lift + (argSet(8) ? static_cast<float>(record_.args[8]) : 0.0f), 0.0f, 1.0f};
  const clsVector3 at = ceiling->getPosition();
  clsVector3 end{at.x, at.y + lift, at.z, 1.0f};
  const clsMap* map = ownerMap();
  if (map != nullptr && map->camera() != nullptr) {
    // Both ends are converted together, since the chain is drawn between them and they must share
    // one frame of reference.
    anchor = map->camera()->toCameraOffset(anchor);
    end = map->camera()->toCameraOffset(end);
  }
  drawChain(kCeilingChainTexture + ceiling->getViewColor(), end, anchor, end.z + 1.0f, kCeilingChainOffset);
}

// ---- Catapult (77) ----

b2Vec2 clsGimmickAction_Catapult::throwVelocity(int angleDegrees, float power, std::int32_t recordScaleX) {
  const float a = static_cast<float>(angleDegrees) * std::numbers::pi_v<float> / 180.0f;
  // The bucket throws away from the side the picture faces.
  const float side = recordScaleX < 0 ? 1.0f : -1.0f;
  // Only x carries the side. Angle 30 with power 100 gives (-8.66, 5) for a record scale of 100
  // and (8.66, 5) for -100.
  return b2Vec2(std::cos(a) * power * side * 10.0f / 100.0f, std::sin(a) * power * 10.0f / 100.0f);
}

void clsGimmickAction_Catapult::setup() {
  // Clears what an earlier use left behind and restores the default angle, power and wait, which a
  // run may then replace.
  catapult = owner_;
  loader = nullptr;
  passengers.clear();
  launchAngle = 30;
  launchPower = 100.0f;
  waitFrames = 60;
  restartDeviceTimer(timer);
}

bool clsGimmickAction_Catapult::execute(const stcActionRunContext& request) {
  running = true;
  // States numbered above the loaded one refuse the run, so a throw or reset under way isn't
  // disturbed. The test relies on the order of the state constants.
  if (request.context == nullptr || catapult == nullptr || catapult->gimmickState > CATAPULT_LOADED) return false;
  if (argSet(1)) launchPower = static_cast<float>(record_.args[1]);
  if (argSet(2)) launchAngle = record_.args[2];
  // Converted once here, so update() compares the value as it stands; the ceiling converts at each
  // comparison instead.
  if (argSet(3)) waitFrames = twoFrameUnits(record_.args[3]);
  if (request.trigger == kDeviceTriggerCall && catapult->getColor() > 1) {
    // A context that is no map gimmick gives null, and update() then goes by the timer instead of
    // the loader's animation.
    loader = dynamic_cast<clsMapGimmick*>(request.context.get());
    if (loader != nullptr) loader->setAnimeSeq(kLoaderLoading);
    catapult->gimmickState = CATAPULT_LOADED;
    restartDeviceTimer(timer);
  }
  return true;
}

void clsGimmickAction_Catapult::collectPassengers() {
  b2Body* body = catapult->getBody();
  forEachTouchingContact(body, [&](const stcOwnContact& c) {
    // Only contacts of the catapult's own bucket fixture with something solid count. The walk
    // never stops early, because every object in the bucket has to be found.
    if (catapult->getFixtureHitKind(c.own) != kBucket || c.other->IsSensor()) return false;
    clsObjectBase* other = getBodyObject(c.other->GetBody());
    // Characters and gimmicks wait for the throw; one that is gone by then is not thrown.
    auto* object = dynamic_cast<clsObject*>(other);
    if (object == nullptr || object == catapult ||
        (other->getKind() != OBJECT_KIND_CHARACTER && other->getKind() != OBJECT_KIND_GIMMICK)) {
      return false;
    }
    // An object may touch the bucket with several fixtures, yet it must be listed only once.
    if (std::find(passengers.begin(), passengers.end(), object) == passengers.end()) passengers.push_back(object);
    return false;
  });
}

void clsGimmickAction_Catapult::throwPassengers() {
  // Without a record the scale counts as 100, which throws toward negative x.
  const std::int32_t scaleX = catapult->record_ != nullptr ? catapult->record_->scaleX : 100;
  const b2Vec2 v = throwVelocity(launchAngle, launchPower, scaleX);
  // Matches the side used in throwVelocity(), so the sign of the girl's motion agrees with her
  // flight: -60 toward negative x, 60 toward positive x.
  const int side = scaleX < 0 ? 1 : -1;
  for (clsObject* passenger : passengers) {
    if (passenger == nullptr) continue;
    if (auto* character = dynamic_cast<clsPlayerCharacter*>(passenger)) {
      character->state_ = CHARA_STATE_THROWN;
      character->stateStep_ = 0;
      const int motion = kGirlThrownMotion * side;
      if (character->charaType_ == CHARA_TYPE_GIRL && character->getAnimeMotion() != motion) {
        character->playMotion(motion);
      }
    }
    // Stopped first, so earlier movement doesn't mix with the throw and the new velocity isn't
    // wiped out. The thrown mark is what lets a barrel take in a girl who flies into it.
    passenger->stop();
    passenger->setLinearVelocity(v.x, v.y);
    passenger->setThrown(true);
  }
  passengers.clear();
}

void clsGimmickAction_Catapult::update() {
  clsMapGimmick_Anime* self = asAnimeGimmick(catapult);
  if (self == nullptr) return;
  switch (self->gimmickState) {
    case CATAPULT_LOADED: {
      bool ready = false;
      // With a loader its animation decides the moment and the timer isn't stepped; without one
      // the wait has to run out.
      if (loader != nullptr) {
        ready = loader->getAnimeFrame() >= kLoaderReadyFrame;
      } else {
        if (!deviceTimerReached(timer, waitFrames)) timer.step();
        ready = deviceTimerReached(timer, waitFrames);
      }
      if (ready) {
        // Gathered before the throwing motion starts, while the passengers still lie in the
        // bucket. They get their velocity when the restarted timer crosses frame 1.
        collectPassengers();
        self->gimmickState = CATAPULT_THROWING;
        self->setAnimeSeq(kCatapultThrow);
        restartDeviceTimer(timer);
      }
      break;
    }
    case CATAPULT_THROWING:
      timer.step();
      if (timer.crossedFrame(1)) {
        throwPassengers();
      } else if (deviceAtEndKey(*self)) {
        self->gimmickState = CATAPULT_RESETTING;
        self->setAnimeSeq(kCatapultReset);
        // The loader is released only when the throwing motion has come to its end key.
        if (loader != nullptr) loader->setAnimeSeq(kLoaderDone);
        restartDeviceTimer(timer);
      }
      break;
    case CATAPULT_RESETTING:
      if (deviceAtEndKey(*self)) {
        self->gimmickState = CATAPULT_IDLE;
        self->setAnimeSeq(kCatapultIdle);
      }
      break;
    default: break;
  }
}

// ---- Barrel (86) ----

void clsGimmickAction_Barrel::setup() {
  // The action works on its owner until a run with args[0] points it at another gimmick.
  barrel = owner_;
  savedScale = clsVector3{0.0f, 0.0f, 0.0f, 1.0f};
  rolling = false;
  lastAngle = 0.0f;
  rollSound = false;
  restartDeviceTimer(timer);
}

clsMapGimmick_Anime* clsGimmickAction_Barrel::barrelAnime() const { return asAnimeGimmick(barrel); }

void clsGimmickAction_Barrel::mount(clsCharacter& girl) {
  if (auto* player = dynamic_cast<clsPlayerCharacter*>(&girl)) player->rideCarrier(barrel);
  clsMapGimmick_Anime* anime = barrelAnime();
  // Only a standing barrel changes its motion. One that is rolling when the girl gets in keeps the
  // rolling one.
  if (anime != nullptr && anime->sequence == kBarrelStanding) anime->setAnimeSeq(kBarrelRidden);
}

bool clsGimmickAction_Barrel::execute(const stcActionRunContext& request) {
  if (request.context == nullptr) return false;
  // Without args[0] the run marks this action as running; with it, the run acts on the named
  // barrel and leaves the flag as it was.
  if (!argSet(0)) {
    running = true;
  } else {
    barrel = dynamic_cast<clsMapGimmick*>(requireTarget(record_.args[0]));
    if (barrel == nullptr) return false;
  }
  const int trigger = request.trigger;
  if (trigger == 1 || trigger == 2 || trigger == 3 || trigger == 7) {
    auto* character = dynamic_cast<clsPlayerCharacter*>(request.context.get());
    if (character == nullptr || character->charaType_ != CHARA_TYPE_GIRL) return true;
    // Works as a toggle: a girl in this barrel gets out, one without a carrier gets in, and one in
    // another carrier is left alone.
    if (character->carrier_ == barrel) {
      // She can get out only at a speed below 1. In a faster barrel nothing happens, though the
      // run still returns true.
      if (barrel->getLinearVelocity().Length() < 1.0f) {
        character->leaveCarrier();
        clsMapGimmick_Anime* anime = barrelAnime();
        if (anime != nullptr && anime->sequence == kBarrelRidden) anime->setAnimeSeq(kBarrelStanding);
        postSoundTableEvent(*barrel, kSoundBarrelOut);
      }
    } else if (character->carrier_ == nullptr) {
      mount(*character);
      postSoundTableEvent(*barrel, kSoundBarrelIn);
    }
  } else if (trigger == kDeviceTriggerCall && barrel->gimmickState != BARREL_BREAKING) {
    // Not reached while the barrel is already breaking, so the motion and the timer don't start
    // over.
    breakBarrel();
  }
  return true;
}

bool clsGimmickAction_Barrel::checkRiders() {
  // The result tells whether the barrel is still whole, and it is also true when there was nothing
  // to check. After false the caller must not set a state of its own, because breakBarrel() has
  // already set one.
  b2Body* body = barrel->getBody();
  if (!barrel->isEnable() || body == nullptr || barrel->getColor() <= 1) return true;
  const clsMap* map = ownerMap();
  clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
  bool broke = false;
  forEachTouchingContact(body, [&](const stcOwnContact& c) {
    if (c.other->IsSensor()) return false;
    const clsObjectBase* other = getBodyObject(c.other->GetBody());
    // A thrown girl gets in by contact alone, without a run, provided no carrier holds her yet.
    if (other != nullptr && other == girl && girl->isThrown() && girl->carrier_ == nullptr) {
      mount(*girl);
      return true;
    }
    // A standing barrel doesn't break here. A rolling one does when its own fixture of hit kind 0
    // meets a solid fixture of another gimmick whose category lacks the lowest bit.
    if (rolling && other != nullptr && other != barrel && other->getKind() == OBJECT_KIND_GIMMICK &&
        barrel->getFixtureHitKind(c.own) == 0 && (c.other->GetFilterData().categoryBits & 1u) == 0) {
      broke = true;
      return true;
    }
    return false;
  });
  // Broken after the walk: the body changes under it.
  if (broke) breakBarrel();
  return !broke;
}

void clsGimmickAction_Barrel::breakBarrel() {
  clsMapGimmick_Anime* anime = barrelAnime();
  if (anime == nullptr) return;
  const clsMap* map = ownerMap();
  clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
  const clsVector3 at = anime->getPosition();
  const float depth = girl != nullptr ? girl->getPosition().z - 5.0f : at.z;
  anime->setPosition(clsVector3{at.x, at.y, depth, 1.0f}, false);
  savedScale = anime->getScale();
  anime->gimmickState = BARREL_BREAKING;
  anime->setCategoryBits(kBarrelCategoryBroken);
  anime->setMaskBit(8, false);
  anime->setMaskBit(9, false);
  anime->bodyKind = 2;
  restartDeviceTimer(timer);
  anime->setAngle(0.0f, false, true);
  anime->setAnimeSeq(kBarrelBreaking);
  // A girl inside is let out now; otherwise she would stay bound to a gimmick that update()
  // switches off and removes after the motion.
  if (auto* player = dynamic_cast<clsPlayerCharacter*>(girl); player != nullptr && player->carrier_ == barrel) {
    player->leaveCarrier();
  }
}

void clsGimmickAction_Barrel::update() {
  clsMapGimmick_Anime* anime = barrelAnime();
  if (anime == nullptr) return;
  const float angle = anime->getAngle();
  // A turn counts from one degree per update, about 0.01745, since the angles are in radians.
  const bool turning = std::fabs(angle - lastAngle) >= std::numbers::pi_v<float> / 180.0f;
  // Both are needed, so a barrel that spins in the air or slides without turning makes no rolling
  // sound.
  const bool rollingNow = anime->isOnGround(-1) && turning;
  // The flag gives one start and one stop for each roll instead of a sound in every update.
  if (rollingNow && !rollSound) {
    postSoundTableEvent(*anime, kSoundBarrelRoll);
    rollSound = true;
  } else if (!rollingNow && rollSound) {
    postSoundTableEvent(*anime, kSoundBarrelStop);
    rollSound = false;
  }
  switch (anime->gimmickState) {
    case BARREL_STANDING:
      // The check comes first so that riders are taken in even when the barrel isn't thrown, and
      // so that a barrel broken by it doesn't go on to the rolling state.
      if (checkRiders() && anime->isThrown()) {
        rolling = true;
        anime->setAnimeSeq(kBarrelRolling);
        anime->rotatable = 1;
        if (b2Body* body = anime->getBody()) body->SetFixedRotation(false);
        anime->gimmickState = BARREL_ROLLING;
        // Clears the standing bit, sets the rolling one and keeps the others: 0x21 becomes 0x05.
        // The way back below mirrors it.
        anime->setCategoryBits(
            static_cast<std::uint16_t>((anime->getCategoryBits() & ~kBarrelCategoryStanding) | kBarrelCategoryRolling));
      }
      break;
    case BARREL_ROLLING:
      if (checkRiders() && anime->isDisabled()) {
        rolling = false;
        const clsMap* map = ownerMap();
        const clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
        // The girl may still be inside when the roll ends, so the motion follows whether this
        // barrel is her carrier. The barrel is then set upright and its rotation fixed again.
        anime->setAnimeSeq(girl != nullptr && girl->carrier_ == barrel ? kBarrelRidden : kBarrelStanding);
        anime->setAngle(0.0f, false, true);
        anime->rotatable = 0;
        if (b2Body* body = anime->getBody()) body->SetFixedRotation(true);
        anime->gimmickState = BARREL_STANDING;
        anime->setCategoryBits(
            static_cast<std::uint16_t>((anime->getCategoryBits() & ~kBarrelCategoryRolling) | kBarrelCategoryStanding));
      }
      break;
    case BARREL_BREAKING:
      timer.step();
      // Kept in place until the breaking motion has reached its end key, so that the motion is
      // seen in full.
      if (deviceAtEndKey(*anime)) {
        anime->setEnable(false);
        anime->setRemoved(true);
      }
      break;
    default: break;
  }
  // Read again because the code above may have set the angle to 0. The value from the top would
  // make that correction look like a turn in the next update.
  lastAngle = anime->getAngle();
}

}  // namespace Tavrin
