/*
 * Runs the dangers and fluids of a stage: flames that burn in cycles, needles that pin what falls
 * on them, seeds that are shot and burst, splashes, a water level set by two valves and liquid
 * particles. Triggers enter through execute, which mostly accepts or refuses them, while the work
 * that takes time is stepped in update. Flames and seeds use the current animation sequence as
 * their state; the water and the needles keep theirs in a gimmickState. A shot passes from the
 * shooter's execute to its update at a set animation frame, then to a follow-up on the rebuilt
 * seed.
 */
#include "game/gimmick/GimmickActionsHazard.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "game/framework/LoadManager.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickDeviceSupport.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"

namespace Tavrin {

namespace {

constexpr int kHazardTriggerTouchStart = 1;
constexpr int kHazardTriggerShadow = 5;

// Flame sequences.
constexpr int kFlameLighting = 110;
constexpr int kFlameLightingWeak = 111;
constexpr int kFlameOut = 120;
constexpr int kFlameOutWeak = 121;
constexpr int kFlameBurning = 130;
constexpr int kFlameBurningWeak = 131;
constexpr int kFlameDestroyed = 1000;
constexpr int kMachineOff = 100;
constexpr int kFlameWeakFrames = 60;

// Needles.
constexpr int kCrateAnime = 16015;
// Taken from args[0] to get the height at which a crate is held: 500 gives 431.
constexpr int kNeedlePinOffset = 69;

// Seeds.
constexpr int kSeedRest = 200;
constexpr int kSeedShooting = 210;
constexpr int kSeedBurst = 310;
constexpr float kSeedShotFrame = 5.0f;
constexpr int kSeedCount = 5;
constexpr int kSeedLifeFrames = 180;
constexpr int kSeedBounces = 3;
constexpr int kSeedFollowedShooter = 16025;
constexpr int kSeedCameraFrames = 120;
constexpr int kSeedIgnoredAnime = 2004;

// Splash.
constexpr int kSplashEffect = 209900;
constexpr int kSplashMotion = 10;

// Water.
constexpr int kWaterMoveFrames = 60;

}  // namespace

// ---- FireMachine (21) ----

bool clsGimmickAction_FireMachine::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr) return false;
  // Only the shadow trigger depends on the flame: it is refused while the owner shows sequence
  // 100, 120 or 121. Other triggers with an object pass whatever is shown.
  if (request.trigger == kHazardTriggerShadow && owner_ != nullptr) {
    const int motion = owner_->getAnimeMotion();
    if (motion == kMachineOff || motion == kFlameOut || motion == kFlameOutWeak) return false;
  }
  return true;
}

// ---- FireMachineFire (22) ----

void clsGimmickAction_FireMachineFire::init(int slotNo, const stcGimmickActionData& record, clsGimmick* owner) {
  clsGimmickAction::init(slotNo, record, owner);
  fireCounter = 0;
  weakFrames = 0;
  // The cycle runs by itself only if args[0] is set and not 0; otherwise update leaves lighting
  // and putting out to others.
  fireAuto = argSet(0) && record_.args[0] != 0;
}

bool clsGimmickAction_FireMachineFire::execute(const stcActionRunContext& request) {
  running = true;
  return request.context != nullptr;
}

// Steps the automatic cycle first and the recovery of a weak flame second. Both stand still while
// the girl is held, and a flame at sequence 1000 is left as it is for good.
void clsGimmickAction_FireMachineFire::update() {
  clsMapGimmick_Anime* flame = asAnimeGimmick(owner_);
  if (flame == nullptr) return;
  const clsMap* map = ownerMap();
  const clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
  // An action that holds the girl in place holds the flame's cycle too.
  if (girl != nullptr && (girl->getActionFlags() & 1u) == 0) return;
  int motion = flame->getAnimeMotion();
  if (motion == kFlameDestroyed) return;
  if (fireAuto) {
    ++fireCounter;
    // Lighting and burning share one count. With args[2] = 180 and args[1] = 120 the flame goes
    // out 180 updates after it began to light, and lights again 120 updates later.
    if (motion == kFlameLighting || motion == kFlameLightingWeak || motion == kFlameBurning ||
        motion == kFlameBurningWeak) {
      if (fireCounter >= argOr(2, 0)) {
        fireCounter = 0;
        // A weak flame goes out by the weak sequence, but the next one always starts at full
        // strength.
        const bool weak = motion == kFlameLightingWeak || motion == kFlameBurningWeak;
        flame->setAnimeSeq(weak ? kFlameOutWeak : kFlameOut);
      }
    } else if (motion == kFlameOut || motion == kFlameOutWeak) {
      if (fireCounter >= argOr(1, 0)) {
        fireCounter = 0;
        flame->setAnimeSeq(kFlameLighting);
      }
    }
    // Read again, because the cycle may just have changed the sequence and a flame that has gone
    // out must not count as weak.
    motion = flame->getAnimeMotion();
  }
  if (motion == kFlameLightingWeak || motion == kFlameBurningWeak) {
    // After 60 updates as a weak flame it burns at full strength. fireCounter is left alone, so
    // recovering does not lengthen the burn.
    if (++weakFrames >= kFlameWeakFrames) {
      flame->setAnimeSeq(kFlameBurning);
      weakFrames = 0;
    }
  }
}

// ---- Needle (55) ----

bool restsOnSomething(const clsObject& object) {
  // Walks the touching contacts until one counts as ground. Sensors, dynamic bodies and characters
  // do not count, so a crate lying on another moving crate is not at rest.
  b2Body* body = object.getBody();
  if (body == nullptr) return false;
  const float centreY = getFixturesCenter(body, true).y;
  bool rests = false;
  forEachTouchingContact(body, [&](const stcOwnContact& c) {
    if (c.own->IsSensor() || c.other->IsSensor()) return false;
    const b2Body* otherBody = c.other->GetBody();
    if (otherBody->GetType() == b2_dynamicBody) return false;
    const clsObjectBase* other = getBodyObject(otherBody);
    if (other != nullptr && other->getKind() == OBJECT_KIND_CHARACTER) return false;
    // Without a contact point the world manifold has nothing valid at points[0], which is read
    // below.
    if (c.contact->GetManifold()->pointCount <= 0) return false;
    b2WorldManifold manifold;
    getContactWorldManifold(c.contact, manifold);
    // Met above the object's middle: something it leans on or hangs from, not its ground.
    if (manifold.points[0].y * PTM_RATIO > centreY) return false;
    // The normal may point either way, depending on which fixture comes first in the contact, so
    // both signs are accepted. A flat floor gives 90 or -90 and passes; a wall gives 0 or 180 and
    // does not. Slopes of up to 60 degrees count as ground.
    const float degrees = std::atan2(manifold.normal.y, manifold.normal.x) * 180.0f / std::numbers::pi_v<float>;
    rests = (degrees >= 30.0f && degrees <= 150.0f) || (degrees >= -150.0f && degrees <= -30.0f);
    return rests;
  });
  return rests;
}

bool clsGimmickAction_Needle::execute(const stcActionRunContext& request) {
  // Anything but a gimmick with a movable body, such as a character or something already pinned,
  // succeeds without a change.
  auto* pinned = dynamic_cast<clsMapGimmick*>(request.context.get());
  b2Body* body = pinned != nullptr ? pinned->getBody() : nullptr;
  if (body == nullptr || body->GetType() == b2_staticBody) return true;
  clsMapGimmick* state = requireGimmick(record_.args[1]);
  if (state == nullptr) return false;
  const bool crate = animeIdOf(pinned) == kCrateAnime;
  const clsVector3 at = pinned->getPosition();
  bool pinHere = false;
  float pinY = 0.0f;
  // Without a pin height (reported) a crate is pinned once it rests, like anything else.
  if (crate && isArgSet(record_.getRequiredArg(0))) {
    // The subtraction is done in 64 bits so that an extreme arg cannot overflow.
    pinY = static_cast<float>(static_cast<long long>(record_.args[0]) - kNeedlePinOffset);
    // Heights grow upwards, so this is true once the crate has sunk to the pin height or below.
    pinHere = at.y <= pinY;
  }
  if (pinHere) {
    // The crate is put exactly at the pin height, so how far it sank in its last step does not
    // show.
    pinned->setPosition(clsVector3{at.x, pinY, at.z, 1.0f}, false);
    if (b2Body* now = pinned->getBody()) now->SetType(b2_staticBody);
  } else if (restsOnSomething(*pinned)) {
    body->SetType(b2_staticBody);
  }
  // The state gimmick is updated even if nothing was pinned in this run. A crate always sets 2;
  // anything else only raises 0 to 1 and so never undoes the 2.
  if (crate) {
    state->gimmickState = 2;
  } else if (state->gimmickState == 0) {
    state->gimmickState = 1;
  }
  return true;
}

// ---- SeedShooter (26) ----

clsMapGimmick* clsGimmickAction_SeedShooter::freeSeed(bool report) const {
  // Takes the first seed in args 1 to 5 that is disabled, which is what marks it as free. execute
  // asks for missing ids to be reported; the shot itself looks them up quietly.
  const clsMap* map = ownerMap();
  if (map == nullptr) return nullptr;
  for (int i = 1; i <= kSeedCount; ++i) {
    if (!argSet(i)) continue;
    clsMapGimmick* seed = report ? requireGimmick(record_.args[i]) : map->findGimmick(record_.args[i]);
    if (seed != nullptr && seed != owner_ && !seed->isEnable()) return seed;
  }
  return nullptr;
}

bool clsGimmickAction_SeedShooter::execute(const stcActionRunContext&) {
  running = true;
  clsMapGimmick_Anime* shooter = asAnimeGimmick(owner_);
  if (shooter == nullptr) return false;
  const int motion = shooter->getAnimeMotion();
  // The shooting sequence counts under either sign, so a shot in progress is not started again.
  if (motion == kSeedShooting || motion == -kSeedShooting) return false;
  // Only makes sure that a seed is free now; none is reserved, and shoot picks one again.
  if (freeSeed(true) == nullptr) return false;
  shooter->setAnimeSeq(kSeedShooting);
  return true;
}

void clsGimmickAction_SeedShooter::update() {
  clsMapGimmick_Anime* shooter = asAnimeGimmick(owner_);
  if (shooter == nullptr) return;
  const float frame = shooter->getAnimeFrame();
  // True only in the update in which the animation reaches or passes frame 5. At speed 1, frame 5
  // gives 1 > 0 and shoots, while frame 6 gives 1 > 1 and does not. Without the second test a seed
  // would leave on each later frame.
  if (shooter->getAnimeMotion() == kSeedShooting && std::floor(frame) >= kSeedShotFrame &&
      shooter->getAnimeSpeed() > frame - kSeedShotFrame) {
    shoot();
  } else if (shooter->sequenceEnded != 0) {
    shooter->setAnimeSeq(kSeedRest);
  }
}

void clsGimmickAction_SeedShooter::shoot() {
  clsMap* map = ownerMap();
  if (map == nullptr) return;
  getLoadManager().setLoadMode(LOAD_MODE_BACKGROUND);
  const clsMapGimmick* free = freeSeed(false);
  // The seeds may all be in use by the time the shot frame comes; the shot is then dropped.
  if (free == nullptr || free->record_ == nullptr) return;
  // The seed is rebuilt at the map's next safe point; where it leaves, its push and whether the
  // camera follows it are taken now.
  const clsVector3 muzzle = owner_->localToWorld(clsVector3{32.0f, 0.0f, 0.0f, 1.0f});
  const clsVector3 at{muzzle.x, muzzle.y, owner_->getPosition().z + 1.0f, 1.0f};
  // args[0] is in hundredths: 250 gives a force of 2.5, which is (2.5, 0) at angle 0 and (0, 2.5)
  // at a quarter turn.
  const float force = static_cast<float>(argOr(0, 0)) * 0.01f;
  const float angle = owner_->getAngle();
  const b2Vec2 push(force * std::cos(angle), force * std::sin(angle));
  const clsMapGimmick_Anime* shooter = asAnimeGimmick(owner_);
  const bool followed = shooter != nullptr && shooter->getAnimeDataId() == kSeedFollowedShooter;
  // The follow-up runs later, so it takes copies of the values and of the record and does not use
  // this action. The common effects wait for it too and are applied only once the seed has been
  // rebuilt.
  map->requestRespawn(free->record_->id, [at, push, followed, map, record = record_,
                                          followUp = clsRebuildFollowUp(owner_)](clsMapGimmick& seed) {
    seed.setEnable(true);
    if (clsMapGimmick_Anime* anime = asAnimeGimmick(&seed)) anime->updateBody();
    seed.setPosition(at, false);
    // The seed is enabled and placed before it is pushed. Box2D applies forces to dynamic bodies
    // only, hence the type check.
    if (b2Body* body = seed.getBody(); body != nullptr && body->GetType() == b2_dynamicBody) {
      body->ApplyForceToCenter(push, true);
    }
    if (followed && map->camera() != nullptr) {
      // The camera follows the seed for at most 120 frames; burst removes the target earlier,
      // using the same -1.
      stcCameraTarget target = stcCameraTarget::init(&seed, clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
      target.lifetime = kSeedCameraFrames;
      map->camera()->addTarget(-1, target);
    }
    applyActionBaseEffects(record, followUp.owner(seed));
  });
}

// ---- SeedBullet (27) ----

void clsGimmickAction_SeedBullet::setup() {
  lifeFrames = kSeedLifeFrames;
  bouncesLeft = argOr(0, kSeedBounces);
}

// Ends the camera's interest and starts the burst sequence. The seed stays enabled until update
// sees that sequence end.
void clsGimmickAction_SeedBullet::burst() {
  clsMap* map = ownerMap();
  if (map != nullptr && map->camera() != nullptr) map->camera()->removeTarget(-1, owner_);
  if (owner_ != nullptr) owner_->setAnimeSeq(kSeedBurst);
}

bool clsGimmickAction_SeedBullet::execute(const stcActionRunContext& request) {
  running = true;
  if (request.trigger != kHazardTriggerTouchStart) return true;
  if (request.otherIsSensor) return false;
  // At 0 the seed is already bursting, so further touches must not start the burst again. Touching
  // a gimmick of anime 2004 costs no bounce.
  if (bouncesLeft <= 0 || animeIdOf(request.context) == kSeedIgnoredAnime) return true;
  // With the default of 3 the first two touches only count down and the third bursts the seed.
  if (--bouncesLeft == 0) burst();
  return true;
}

void clsGimmickAction_SeedBullet::update() {
  const clsMapGimmick_Anime* seed = asAnimeGimmick(owner_);
  // Tested before the life countdown below, so a burst begun by the countdown is not cut short in
  // the same update by the end mark of the previous sequence.
  if (bouncesLeft == 0 && seed != nullptr && seed->sequenceEnded != 0) owner_->setEnable(false);
  // Stops at 0, so running out of time bursts the seed once.
  if (lifeFrames > 0 && --lifeFrames == 0) {
    bouncesLeft = 0;
    burst();
  }
}

// ---- SplashEffect (59) ----

clsGimmickAction_SplashEffect::~clsGimmickAction_SplashEffect() { getEffectManager().stop(splash); }

void clsGimmickAction_SplashEffect::setup() {
  splash = {};
  splashPosition = clsVector3{0.0f, 0.0f, 0.0f, 1.0f};
}

bool clsGimmickAction_SplashEffect::splashLives() const { return getEffectManager().lives(splash); }

// Starts the splash and leaves the common effects to update, which applies them when the splash
// has ended. Only when no splash could be made are they applied at once.
bool clsGimmickAction_SplashEffect::execute(const stcActionRunContext&) {
  running = true;
  if (owner_ == nullptr) return false;
  clsVector3 at = owner_->getPosition();
  at.w = 1.0f;
  if (argSet(0) && record_.args[0] > 0) {
    const clsMapGimmick* surface = requireGimmick(record_.args[0]);
    if (surface == nullptr) return false;
    // The splash keeps the owner's x and takes its height from the surface: a surface at -220 with
    // args[1] = 20 puts it at -200.
    at.y = static_cast<float>(argOr(1, 0)) + surface->getPosition().y;
  }
  splashPosition = at;
  clsMEEffectManager& effects = getEffectManager();
  const stcEffectRequest request = initEffectRequest(kSplashEffect, kSplashMotion, clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
  splash = effects.nameOf(effects.play(request));
  if (splash.empty()) {
    // The manager made no splash (it said why): it is over at once, and the common effects follow.
    applyBaseEffects();
    return true;
  }
  effects.setPosition(splash.handle, splashPosition);
  return true;
}

void clsGimmickAction_SplashEffect::update() {
  if (splash.empty()) return;
  if (!splashLives()) {
    // The name is cleared first, so later updates return at the top and the common effects follow
    // once for each splash.
    splash = {};
    applyBaseEffects();
    return;
  }
  if (!argSet(0) || record_.args[0] <= 0) return;
  // Looked up each update, as the surface may move or disappear. If it is gone, the splash stays
  // at its last height.
  const clsMap* map = ownerMap();
  const clsMapGimmick* surface = map != nullptr ? map->findGimmick(record_.args[0]) : nullptr;
  if (surface == nullptr) return;
  splashPosition.y = static_cast<float>(argOr(1, 0)) + surface->getPosition().y;
  getEffectManager().setPosition(splash.handle, splashPosition);
}

// ---- 301Water (43) ----

float clsGimmickAction_301Water::levelHeight(int level, bool moving) {
  // Level 1 has two heights: -216 as the goal of a move and -220 when the water is placed directly
  // on the first update.
  switch (level) {
    case 1: return moving ? -216.0f : -220.0f;
    case 2: return -722.0f;
    default: return 0.0f;
  }
}

void clsGimmickAction_301Water::setup() {
  // -1 means that no move is under way; 0 and above count the steps of one.
  moveStep = -1;
  waterStarted = false;
}

bool clsGimmickAction_301Water::findParts(stcWaterParts& out, bool report) const {
  const clsMap* map = ownerMap();
  if (map == nullptr || owner_ == nullptr || owner_->record() == nullptr) return false;
  const auto find = [&](std::int32_t id) { return report ? requireGimmick(id) : map->findGimmick(id); };
  out.valveA = find(record_.args[0]);
  out.valveB = find(record_.args[1]);
  // The second water gimmick has the id after the owner's. The sum is made in 64 bits and capped,
  // so the largest id does not wrap to a negative one.
  out.partner = find(static_cast<std::int32_t>(std::min<long long>(owner_->record()->id + 1LL, INT32_MAX)));
  return out.valveA != nullptr && out.valveB != nullptr && out.partner != nullptr;
}

bool clsGimmickAction_301Water::execute(const stcActionRunContext& request) {
  stcWaterParts parts;
  if (!findParts(parts, true)) return false;
  running = true;
  // Only gimmicks float: they are held still in the water, which a character must never be.
  auto* floater = dynamic_cast<clsMapGimmick*>(request.context.get());
  // A floater enters the list once, however often it touches, since update would otherwise move it
  // once for each entry. The two water gimmicks themselves are kept out.
  if (request.trigger == kHazardTriggerTouchStart && floater != nullptr && floater != owner_ &&
      floater != parts.partner && std::find(floaters.begin(), floaters.end(), floater) == floaters.end()) {
    floaters.push_back(floater);
  }
  return true;
}

// Works in a fixed order: drop lost floaters, hold the rest still, read the valves, place the
// water on the first update, then advance a move or start one. Nothing happens unless both valves
// and the partner are found.
void clsGimmickAction_301Water::update() {
  stcWaterParts parts;
  if (!findParts(parts, false)) return;
  // A floater that is gone (a spawned crate deleted, a gimmick rebuilt) floats no more.
  std::erase(floaters, nullptr);
  for (clsObject* floater : floaters) {
    if (b2Body* body = floater->getBody(); body != nullptr && body->GetType() != b2_staticBody) {
      body->SetType(b2_staticBody);
    }
  }
  // Valve A counts at state 0 and valve B at state 1. A = 0 and B = 1 give level 2, A = 0 and B =
  // 0 give 1, and A = 1 and B = 0 give 0.
  const int level = (parts.valveA->gimmickState == 0 ? 1 : 0) + (parts.valveB->gimmickState == 1 ? 1 : 0);
  clsMapGimmick* water[2] = {owner_, parts.partner};
  if (!waterStarted) {
    waterStarted = true;
    // The first update sets the level without a slide, so a stage entered with turned valves shows
    // its water in place.
    if (level != owner_->gimmickState) {
      owner_->gimmickState = level;
      for (clsMapGimmick* w : water) {
        const clsVector3 at = w->getPosition();
        w->setPosition(clsVector3{at.x, levelHeight(level, false), at.z, 1.0f}, false);
      }
    }
  }
  if (moveStep >= 0) {
    ++moveStep;
    clsVector3 p;
    // The fraction runs from 1/60 to 1, so step 30 is halfway and the last step lands on moveTo.
    vec3Lerp(moveTo, 0, static_cast<float>(moveStep) / static_cast<float>(moveFrames), p, moveFrom);
    // Read before the loop moves the owner; afterwards the difference that carries the floaters
    // would be 0.
    const clsVector3 old = owner_->getPosition();
    for (clsMapGimmick* w : water) {
      const clsVector3 at = w->getPosition();
      w->setPosition(clsVector3{at.x, p.y, at.z, 1.0f}, true);
    }
    const clsVector3 delta{p.x - old.x, p.y - old.y, 0.0f, 1.0f};
    clsCharacter* girl = ownerMap()->girl();
    for (clsObject* floater : floaters) {
      const clsVector3 at = floater->getPosition();
      floater->setPosition(clsVector3{at.x + delta.x, at.y + delta.y, at.z, 1.0f}, false);
      // The floaters are static while held, so physics does not carry the girl; she is shifted by
      // the same difference as the floater she touches.
      if (girl != nullptr && floater->isTouchingObject(girl)) {
        const clsVector3 g = girl->getPosition();
        girl->setPosition(clsVector3{g.x + delta.x, g.y + delta.y, g.z, 1.0f}, true);
      }
    }
    if (moveStep >= moveFrames) {
      moveStep = -1;
      // The new level is recorded only when the move ends. A valve turned meanwhile is noticed in
      // a later update, which starts the next move from there.
      owner_->gimmickState = moveLevel;
    }
  } else if (level != owner_->gimmickState) {
    const clsVector3 at = owner_->getPosition();
    moveLevel = level;
    moveFrom = clsVector3{at.x, at.y, at.z, 1.0f};
    moveTo = clsVector3{at.x, levelHeight(level, true), at.z, 1.0f};
    // The first step is taken in the next update, because the stepping branch above has already
    // been passed.
    moveStep = 0;
    moveFrames = kWaterMoveFrames;
  }
}

// ---- CreateLiquid (67) ----

bool clsGimmickAction_CreateLiquid::execute(const stcActionRunContext&) {
  clsObject* source = target();
  clsMap* map = ownerMap();
  clsBox2DWorld* world = map != nullptr ? map->getLayerWorld(kSteppedMapLayer) : nullptr;
  if (source == nullptr || world == nullptr) return false;
  // Keeps the index within the five colours 0 to 4, whatever the source reports.
  const int colour = std::clamp(source->getColor(), 0, 4);
  const std::uint32_t word = source->colorTable()[static_cast<std::size_t>(colour)];
  // The word is unpacked from its lowest byte up: 0x04030201 gives the components 1, 2, 3 and 4.
  const stcParticleColor rgba{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                              static_cast<std::uint8_t>(word >> 16), static_cast<std::uint8_t>(word >> 24)};
  const clsVector3 at = source->getPosition();
  // args[1] and args[2] are offsets from the source's position. The result is dropped, so the
  // common effects follow whether or not a particle was made.
  static_cast<void>(createLiquidParticle(
      *world, static_cast<float>(argOr(1, 0)) + at.x, static_cast<float>(argOr(2, 0)) + at.y,
      b2Vec2(static_cast<float>(argOr(4, 0)), static_cast<float>(argOr(5, 0))), rgba, static_cast<float>(argOr(6, 0))));
  applyBaseEffects();
  return true;
}

// ---- LightTrace (53) ----

bool clsGimmickAction_LightTrace::execute(const stcActionRunContext&) {
  static_cast<void>(target());
  return true;
}

}  // namespace Tavrin
