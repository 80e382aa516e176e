/*
 * Turns one object toward another by a bounded step per frame, and builds a prey-eating creature
 * on that same step. The creature's update() picks its prey afresh, hands it to lookStep() through
 * lookTarget, then chooses a motion from the distance found. lookStep() leaves early while the
 * target is out of reach or a watch is off; otherwise it clamps whole degrees to the arc, picks a
 * turning direction and writes radians back to the looker. setup() has to run first, since it
 * fills the arc and the turn limit.
 */
#include "game/gimmick/GimmickActionsLook.h"

#include <cmath>
#include <numbers>

#include "game/gimmick/GimmickActionsCreature.h"
#include "game/gimmick/GimmickCreatureSupport.h"
#include "game/world/Box2DWorld.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"

namespace Tavrin {

namespace {

// Stands for no limit: it exceeds the largest difference lookStep() can get, so the whole turn is
// made in one frame.
constexpr float kLookNoTurnLimit = 2147483647.0f;
constexpr float kLookReach = 400.0f;
constexpr float kLookWideReach = 1200.0f;
constexpr int kLookFadeFrames = 30;
constexpr int kLookEffectMotion = 20;
constexpr float kLookCharacterAim = 100.0f;

constexpr int kEaterStill = 1000;
constexpr int kEaterAwake = 1001;
constexpr int kEaterStillMotion = 400;
constexpr int kEaterAwakeMotion = 1000;
constexpr float kEaterSight = 256.0f;
constexpr float kEaterReach = 192.0f;
constexpr int kEaterWatch = 200;
constexpr int kEaterNear = 210;
constexpr int kEaterBite = 230;
constexpr int kEaterBiteRight = 231;
constexpr int kEaterBiteLeft = 232;
constexpr int kEaterChew = 240;
constexpr int kEaterSwallow = 250;
constexpr int kEaterDigestFrames = 170;
constexpr int kEaterSwallowAt = 40;
// Prey of this animation counts only while it shows its exposed motion.
constexpr int kEaterShyPreyAnime = 16028;
constexpr int kEaterShyPreyMotion = 400;
constexpr double kLookDegreeNoise = 1e-3;

// A whole number of degrees in [0, 360) from any angle in degrees.
int lookWholeDegrees(double degrees) {
  if (!std::isfinite(degrees)) return 0;
  // Cut toward zero, but an angle that went through radians and back keeps its whole degree.
  const double reduced = std::fmod(degrees, 360.0);
  // Example: 89.9999999 is nudged to just over 90 and cut to 90, where plain truncation would give
  // 89. The nudge can also lift 359.9999 to 360, which the next line brings back to 0.
  const int whole = static_cast<int>(std::trunc(reduced + (reduced >= 0.0 ? kLookDegreeNoise : -kLookDegreeNoise)));
  if (whole >= 360) return whole - 360;
  return whole < 0 ? whole + 360 : whole;
}

// Floor brings negative arguments up: -20 becomes 340. 360 becomes 0, so the look action's default
// limits 0 and 360 end up equal and rangeIsSet() reports no arc.
int lookArgDegrees(std::int32_t value) {
  return lookWholeDegrees(static_cast<double>(value) - std::floor(static_cast<double>(value) / 360.0) * 360.0);
}

float lookDistance(const clsVector3& a, const clsVector3& b) {
  const double dx = static_cast<double>(a.x) - b.x;
  const double dy = static_cast<double>(a.y) - b.y;
  const double dz = static_cast<double>(a.z) - b.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

bool isBite(int motion) { return motion == kEaterBite || motion == kEaterBiteRight || motion == kEaterBiteLeft; }

}  // namespace

float lookWrapDegrees(float degrees) {
  float wrapped = degrees - std::floor(degrees / 360.0f) * 360.0f;
  if (wrapped < 0.0f) wrapped += 360.0f;
  return wrapped;
}

// The limits are cut to whole degrees but the angle keeps its fraction, so 200.5 lies outside an
// arc that ends at 200.
bool angleInRange(float angle, float from, float to) {
  const float a = lookWrapDegrees(angle);
  const float lo = std::trunc(lookWrapDegrees(from));
  const float hi = std::trunc(lookWrapDegrees(to));
  if (lo > hi) return a >= lo || a <= hi;
  return a >= lo && a <= hi;
}

float clampAngle(int angleMin, float angle, int angleMax) {
  if (angleInRange(angle, static_cast<float>(angleMin), static_cast<float>(angleMax))) return angle;
  // The signed way from the angle to a limit, in (-180, 180]. On the arc 340 to 200 an angle of
  // 250 has gaps of 90 and -50, so 200 is returned.
  const auto signedGap = [angle](int limit) {
    float d = lookWrapDegrees(static_cast<float>(limit) - angle);
    if (d > 180.0f) d -= 360.0f;
    return d;
  };
  return std::fabs(signedGap(angleMax)) > std::fabs(signedGap(angleMin)) ? static_cast<float>(angleMin)
                                                                         : static_cast<float>(angleMax);
}

// ---- TargetLook (29) ----

clsGimmickAction_TargetLook::~clsGimmickAction_TargetLook() { stopEffect(); }

void clsGimmickAction_TargetLook::setup() {
  looker = findTarget(argOr(0, -2));
  lookTarget = findTarget(record_.args[1]);
  angleMin = lookArgDegrees(argOr(2, 0));
  angleMax = lookArgDegrees(argOr(3, 360));
  active = false;
  outFrames = 0;
  effectShown = false;
  maxTurn = argSet(4) ? static_cast<float>(record_.args[4]) : kLookNoTurnLimit;
}

bool clsGimmickAction_TargetLook::requireLookObjects() {
  if (looker == nullptr) looker = requireTarget(argOr(0, -2));
  if (lookTarget == nullptr) lookTarget = requireTarget(record_.args[1]);
  return looker != nullptr && lookTarget != nullptr;
}

bool clsGimmickAction_TargetLook::execute(const stcActionRunContext&) {
  if (!requireLookObjects()) return false;
  running = true;
  // With args[5] set, lookStep() follows only while active holds, and a run is what raises it. A
  // repeated run also clears the fade.
  if (argSet(5)) {
    active = true;
    outFrames = 0;
  }
  applyBaseEffects();
  return true;
}

bool clsGimmickAction_TargetLook::effectAlive() const { return getEffectManager().lives(effect); }

void clsGimmickAction_TargetLook::stopEffect() {
  if (!effectShown) return;
  getEffectManager().stop(effect);
  effectShown = false;
}

// Enabling restores nothing: once switched off, a watch waits for the next execute() to become
// active again.
void clsGimmickAction_TargetLook::setEnable(bool enable) {
  if (enable) return;
  stopEffect();
  active = false;
  outFrames = 0;
}

void clsGimmickAction_TargetLook::update() { lookStep(); }

void clsGimmickAction_TargetLook::lookStep() {
  if (looker == nullptr || lookTarget == nullptr || owner_ == nullptr) return;
  clsVector3 aim = lookTarget->getPosition();
  aim.w = 1.0f;
  if (lookTarget->getKind() == OBJECT_KIND_CHARACTER) aim.y += kLookCharacterAim;
  const float distance = lookDistance(owner_->getPosition(), aim);
  const b2Body* body = owner_->getBody();
  if (!argSet(5)) {
    if (distance > kLookReach) return;
  } else {
    if (!active) {
      stopEffect();
      return;
    }
    if (effectShown && !effectAlive()) effectShown = false;
    if (effectShown) {
      getEffectManager().setAlpha(1.0f - static_cast<float>(outFrames) / kLookFadeFrames, effect.handle);
    } else if (body != nullptr) {
      stcEffectRequest request =
          initEffectRequest(kCreatureGrowthEffect, kLookEffectMotion, clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
      request.unusedInt = 2;
      clsMEEffectManager& effects = getEffectManager();
      effect = effects.nameOf(effects.play(request));
      // An effect the manager did not make is asked for again on the next frame.
      effectShown = !effect.empty();
    }
    if (effectShown && body != nullptr && body->GetFixtureList() != nullptr) {
      const b2Vec2 centre = getFixturesCenter(body, true);
      getEffectManager().setPosition(effect.handle, clsVector3{centre.x, centre.y, owner_->getPosition().z, 1.0f});
    }
    const std::int32_t widening = record_.args[6];
    const bool wide = argSet(6) && widening != 0 && gimmickFlagIsSet(widening);
    if (distance > (wide ? kLookWideReach : kLookReach)) {
      // After 30 frames out of reach the watch ends, and the next call stops the effect in the
      // !active branch above. Meanwhile the looker holds its angle.
      if (++outFrames >= kLookFadeFrames) active = false;
      return;
    }
    // Back in reach, the fade is undone two frames at a time: 20 frames out take 10 to recover.
    outFrames = outFrames > 2 ? outFrames - 2 : 0;
    if (effectShown && body == nullptr) stopEffect();
  }
  const clsVector3 from = looker->getPosition();
  const double dy = static_cast<double>(aim.y) - from.y;
  const double dx = static_cast<double>(aim.x) - from.x;
  float desired = static_cast<float>(lookWholeDegrees(std::atan2(dy, dx) * kDegreesPerRadian));
  float current = static_cast<float>(lookWholeDegrees(static_cast<double>(looker->getAngle()) * kDegreesPerRadian));
  const bool ranged = rangeIsSet();
  if (ranged) {
    desired = clampAngle(angleMin, desired, angleMax);
    current = clampAngle(angleMin, current, angleMax);
  }
  float diff = lookWrapDegrees(desired - current);
  if (diff > 180.0f) diff -= 360.0f;
  // Never across the directions outside the arc (without an arc: never across 0 degrees).
  const float below = static_cast<float>(angleMin - 1);
  const float above = static_cast<float>(angleMax + 1);
  // Example on the arc 340 to 200: from 190 to 350 the short way is +160, but 339 lies on it, so
  // diff becomes -200 and the looker turns back through 0.
  if (diff > 0.0f) {
    if (angleInRange(below, current, desired) || angleInRange(above, current, desired)) diff -= 360.0f;
  } else if (diff < 0.0f) {
    if (angleInRange(below, desired, current) || angleInRange(above, desired, current)) diff += 360.0f;
  }
  float step = diff;
  // A remainder smaller than the limit is turned whole, so the looker lands on the direction
  // instead of swinging past it.
  if (!(std::fabs(maxTurn) > std::fabs(diff))) step = diff > 0.0f ? maxTurn : (diff < 0.0f ? -maxTurn : 0.0f);
  float angle = current + step;
  if (ranged) angle = clampAngle(angleMin, angle, angleMax);
  looker->setAngle(angle / kDegreesPerRadian, true, false);
}

// ---- BugEater (33) ----

void clsGimmickAction_BugEater::setup() {
  // The arguments sit elsewhere than in the look action: args[0] is the turn limit, args[1] and
  // args[2] the arc. The default arc is stored as 340 to 200.
  looker = owner_;
  lookTarget = nullptr;
  angleMin = lookArgDegrees(argOr(1, -20));
  angleMax = lookArgDegrees(argOr(2, 200));
  maxTurn = argSet(0) ? static_cast<float>(record_.args[0]) : kLookNoTurnLimit;
  active = false;
  outFrames = 0;
  effectShown = false;
  eatTimer = 0;
  // Works from the start, without a trigger.
  running = true;
}

// Keeps the nearest acceptable gimmick. lookTarget is cleared first, and preyDistance and
// preyIsMaterial6 mean something only while it is set.
void clsGimmickAction_BugEater::choosePrey() {
  lookTarget = nullptr;
  const clsMap* map = ownerMap();
  if (map == nullptr) return;
  const clsVector3 at = owner_->getPosition();
  for (clsMapGimmick* g : map->gimmicks()) {
    if (g == owner_ || !g->isEnable() || g->record_ == nullptr) continue;
    const int material = g->record_->material;
    if (material != 6 && material != 9) continue;
    if (g->record_->animeId == kEaterShyPreyAnime) {
      const int motion = g->getAnimeMotion();
      if (motion != kEaterShyPreyMotion && motion != -kEaterShyPreyMotion) continue;
    }
    clsVector3 point = g->getPosition();
    // The distance is measured to the body's centre, while lookStep() still aims at the prey's
    // position.
    if (g->getBody() != nullptr) {
      const b2Vec2 centre = creatureCentre(*g, true);
      point.x = centre.x;
      point.y = centre.y;
    }
    const float d = lookDistance(point, at);
    // A prey exactly 256 pixels away still counts, and of two equally far the earlier in the map's
    // order stays.
    if (d > kEaterSight || (lookTarget != nullptr && !(d < preyDistance))) continue;
    lookTarget = g;
    preyDistance = d;
    preyIsMaterial6 = material == 6;
  }
}

void clsGimmickAction_BugEater::update() {
  clsMapGimmick_Anime* self = creatureAnime(owner_);
  if (self == nullptr) return;
  const int state = self->gimmickState;
  const int motion = self->getAnimeMotion();
  // The state's sign picks the side to play. A motion already running with either sign is left
  // alone, so it is not restarted every frame.
  const auto playSigned = [&](int wanted) {
    if (motion != wanted && motion != -wanted) self->setAnimeSeq(state < 0 ? -wanted : wanted);
  };
  if (state == kEaterStill || state == -kEaterStill) {
    playSigned(kEaterStillMotion);
    return;
  }
  if (state == kEaterAwake || state == -kEaterAwake) {
    playSigned(kEaterAwakeMotion);
    return;
  }
  choosePrey();
  if (lookTarget != nullptr) lookStep();
  // A bite still playing holds the timer at 170, so digestion counts from the bite's end. The turn
  // above goes on meanwhile.
  if (isBite(motion) && self->sequenceEnded == 0) {
    eatTimer = kEaterDigestFrames;
    return;
  }
  if (eatTimer > 0) {
    // Counting down from 170, chewing starts at once and has 130 frames, then swallowing gets the
    // last 40. No new motion is chosen until the count reaches 0.
    if (eatTimer == kEaterDigestFrames) self->setAnimeSeq(kEaterChew);
    if (eatTimer == kEaterSwallowAt) self->setAnimeSeq(kEaterSwallow);
    --eatTimer;
    return;
  }
  auto* prey = dynamic_cast<clsMapGimmick*>(lookTarget.get());
  int chosen = kEaterWatch;
  // From beyond 192 up to 256 pixels the prey is turned toward but just watched. Within 192,
  // material 9 is bitten even without a touch; material 6 gets the near motion until it touches,
  // then a bite chosen by the sign of its own motion.
  if (lookTarget != nullptr && preyDistance <= kEaterReach) {
    if (prey != nullptr) {
      if (self->isTouchingObject(prey)) {
        chosen = !preyIsMaterial6 ? kEaterBite : (prey->getAnimeMotion() >= 0 ? kEaterBiteRight : kEaterBiteLeft);
      } else {
        chosen = preyIsMaterial6 ? kEaterNear : kEaterBite;
      }
    } else {
      chosen = kEaterNear;
    }
  }
  // Leaving here when nothing changes also keeps the prey's event actions to one run for each bite
  // begun.
  if (chosen == motion) return;
  self->setAnimeSeq(chosen);
  // What it bites runs the actions that answer to it.
  if (isBite(chosen) && prey != nullptr) {
    if (auto* eaten = dynamic_cast<clsGimmick*>(prey)) eaten->runEventActions(self, 0);
  }
}

}  // namespace Tavrin
