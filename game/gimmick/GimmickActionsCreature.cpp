/*
 * Runs four creature actions in which execute() takes a run, checks what it needs and records a
 * request or switches a motion, while update(), where there is one, carries the result on frame by
 * frame. The owner's animation serves as state and clock: its motion number tells what the
 * creature is doing, and its frame and end flag time the steps. The patrolling enemy also uses the
 * sign of the motion for its side, and keeps the next place to walk to in a list that update()
 * refills at each arrival. The corpse has no update() and answers within the run itself.
 */
#include "game/gimmick/GimmickActionsCreature.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "game/character/Action.h"
#include "game/gimmick/GimmickCreatureSupport.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/GimmickInvoker.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

// The enemy's motions; its child plays the same ones plus 10.
constexpr int kZakoWalk = 100;
constexpr int kZakoFlinch = 200;
constexpr int kZakoEnd = 1000;
// Added to the size of the number and not to its sign, so the child plays 110, 210 and 1010, or
// -110, -210 and -1010.
constexpr int kZakoChildOffset = 10;

constexpr int kBirdRest = 100;
constexpr int kBirdCarry = 200;
constexpr int kBirdPartnerRest = 110;
constexpr int kBirdPartnerCarry = 210;
// The beak in the bird's own frame, mirrored with its picture.
constexpr float kBirdBeakX = 96.0f;
constexpr float kBirdBeakY = 60.0f;
// The object travels to the beak over frames 0 to 8, is held there for 9 to 14 and is switched off
// at 15.
constexpr int kBirdLiftFrames = 8;
constexpr int kBirdLetGoFrame = 15;

constexpr int kPlantRest = 100;
constexpr int kPlantGiving = 200;
constexpr int kPlantRising = 210;
constexpr int kPlantLeavesLastFrame = 29;
constexpr int kPlantEffectMotion = 10;
// The girl drops through the plant: the fall action with this first value.
constexpr std::int32_t kPlantFallValue = 16;

constexpr int kCorpseIdle = 100;
constexpr float kCorpseLightReach = 150.0f;
constexpr float kCorpseLightAhead = 75.0f;

// The child walks, flinches and ends with its parent: its motion for the parent's.
void zakoPlayChild(clsMapGimmick& child, int from, int to) {
  // The sign is kept: from 100 to 200 turns 110 into 210 and -110 into -210. A child in another
  // motion is left alone, so a caller that doesn't know which motion the child plays can make one
  // call for each.
  const int motion = child.getAnimeMotion();
  if (motion == from + kZakoChildOffset) child.setAnimeSeq(to + kZakoChildOffset);
  if (motion == -(from + kZakoChildOffset)) child.setAnimeSeq(-(to + kZakoChildOffset));
}

// The first child quietly: a missing one was reported by the run that started the creature.
clsMapGimmick* zakoChild(const clsGimmick* owner) {
  // The search runs anew at each call, so update() holds no pointer to the child across frames.
  // Gimmicks without a record are passed over.
  const clsMap* map = owner != nullptr ? owner->getMap() : nullptr;
  if (map == nullptr || owner->record() == nullptr) return nullptr;
  for (clsMapGimmick* g : map->gimmicks()) {
    if (g->record_ != nullptr && g->record_->parentId == owner->record()->id) return g;
  }
  return nullptr;
}

// An object that is no map gimmick, or has no record, gives -1. Both event filters refuse that:
// one asks for at least 0, the other for exactly 11.
int recordMaterial(const clsObjectBase* object) {
  const auto* gimmick = dynamic_cast<const clsMapGimmick*>(object);
  return gimmick != nullptr && gimmick->record_ != nullptr ? gimmick->record_->material : -1;
}

}  // namespace

// ---- ZakoAction (19) ----

void clsGimmickAction_ZakoAction::init(int slotNo, const stcGimmickActionData& record, clsGimmick* owner) {
  clsGimmickAction::init(slotNo, record, owner);
  // A fresh init makes the patrol start over: the first place is args[1] unnegated, and an enemy
  // that had finished accepts runs again.
  waypoints.clear();
  direction = false;
  finished = false;
}

bool clsGimmickAction_ZakoAction::acceptsEvent(clsObjectBase* object) {
  const int material = recordMaterial(object);
  return material >= 0 && material != 9;
}

void clsGimmickAction_ZakoAction::addWaypoint(bool towardNegative) {
  // At most one place waits at a time, so a run that comes while the enemy is still walking leaves
  // its goal as it is.
  if (!waypoints.empty()) return;
  stcZakoWaypoint point;
  // Without args[1] the entry is queued all the same but marked as no target; update() then passes
  // over it, and it keeps other places from being added.
  point.hasTarget = argSet(1);
  point.targetX = static_cast<float>(argOr(1, 0));
  // Negated before the base is added, so the two places mirror about the object: with args[1] 200
  // and an object at x 1000 they are 1200 and 800. Without args[4] they mirror about x 0.
  if (towardNegative) point.targetX = -point.targetX;
  if (argSet(4)) {
    const clsObject* base = requireTarget(record_.args[4]);
    // Without the object the place is unknown: nothing to walk to until a later run finds it.
    if (base == nullptr) return;
    point.targetX += base->getPosition().x;
  }
  waypoints.push_back(point);
}

bool clsGimmickAction_ZakoAction::execute(const stcActionRunContext& request) {
  // Set before the checks, so a run that returns false raises the flag too.
  running = true;
  if (request.context == nullptr || finished) return false;
  clsMapGimmick* child = creatureRequireChild(owner_);
  if (child == nullptr) return false;
  const int motion = owner_->getAnimeMotion();
  switch (request.trigger) {
    case INVOKER_CALL_SHADOW:
      // Only a walking enemy reacts. One that is already flinching matches neither test, so
      // repeated shadows don't start the flinch again.
      if (motion == kZakoWalk) owner_->setAnimeSeq(kZakoFlinch);
      if (motion == -kZakoWalk) owner_->setAnimeSeq(-kZakoFlinch);
      zakoPlayChild(*child, kZakoWalk, kZakoFlinch);
      return false;
    // Supplies the first place to walk to; from then on update() adds the opposite one at each
    // arrival.
    case INVOKER_CHANGE_STATE: addWaypoint(direction); return true;
    case kEventActionTrigger:
      // The walk and the flinch both lead to the end motion on the side faced. The finished flag
      // then turns away later runs and leaves update() nothing to do but wait for the end of the
      // sequence.
      if (motion == kZakoWalk || motion == kZakoFlinch) owner_->setAnimeSeq(kZakoEnd);
      if (motion == -kZakoWalk || motion == -kZakoFlinch) owner_->setAnimeSeq(-kZakoEnd);
      zakoPlayChild(*child, kZakoWalk, kZakoEnd);
      zakoPlayChild(*child, kZakoFlinch, kZakoEnd);
      finished = true;
      return true;
    default: return true;
  }
}

void clsGimmickAction_ZakoAction::update() {
  clsMapGimmick_Anime* self = creatureAnime(owner_);
  clsMapGimmick* child = zakoChild(owner_);
  if (self == nullptr || child == nullptr) return;
  if (finished) {
    if (self->sequenceEnded != 0) {
      self->setEnable(false);
      child->setEnable(false);
      applyBaseEffects();
    }
    return;
  }
  // The gravity scale is 1 unless args[5] replaces it, and it is written only when the body's
  // value differs.
  const float gravity = static_cast<float>(argOr(5, 1));
  const b2Body* body = self->getBody();
  if (body != nullptr && body->GetGravityScale() != gravity) self->setGravityScale(gravity);
  const int motion = self->getAnimeMotion();
  const int flinchOfChild = kZakoFlinch + kZakoChildOffset;
  if (motion == kZakoFlinch || motion == -kZakoFlinch || motion == flinchOfChild || motion == -flinchOfChild) {
    // Parent and child go back to the walk together, on the side they faced. Until the flinch has
    // ended, the return below keeps walkToX() from being called.
    if (self->sequenceEnded != 0) {
      if (motion == kZakoFlinch) self->setAnimeSeq(kZakoWalk);
      if (motion == -kZakoFlinch) self->setAnimeSeq(-kZakoWalk);
      zakoPlayChild(*child, kZakoFlinch, kZakoWalk);
    }
    return;
  }
  for (auto it = waypoints.begin(); it != waypoints.end(); ++it) {
    if (!it->hasTarget) continue;
    // The fraction is cut toward zero, so 812.7 becomes 812 and -812.7 becomes -812. The clamp
    // comes before the cast because converting a value outside the int range is undefined.
    const double x = std::trunc(static_cast<double>(it->targetX));
    const int goal = static_cast<int>(std::clamp(x, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
    // Until walkToX() returns true the entry stays in the list, and the same goal is tried again
    // in the next update.
    if (!self->walkToX(goal, argOr(6, 100))) break;
    applyBaseEffects();
    // The entry must go before addWaypoint(), which refuses while one is waiting. The iterator is
    // invalid from here on, which is why the loop has to end at the break below.
    waypoints.erase(it);
    direction = !direction;
    addWaypoint(direction);
    // Turns about; the new place is walked to from the next frame.
    if (motion == -kZakoWalk) self->setAnimeSeq(kZakoWalk);
    // Tests the motion read at the top of update(), so an enemy just turned from -100 to 100 isn't
    // turned back here.
    if (motion == kZakoWalk) self->setAnimeSeq(-kZakoWalk);
    const int childMotion = child->getAnimeMotion();
    if (childMotion == -(kZakoWalk + kZakoChildOffset)) child->setAnimeSeq(kZakoWalk + kZakoChildOffset);
    if (childMotion == kZakoWalk + kZakoChildOffset) child->setAnimeSeq(-(kZakoWalk + kZakoChildOffset));
    break;
  }
}

// ---- Bird (30) ----

bool clsGimmickAction_Bird::execute(const stcActionRunContext& request) {
  clsObject* object = creatureRequireContext(request);
  if (object == nullptr) return false;
  // The partner and the owner's animation are both checked before anything changes, so a refused
  // run leaves a carry under way untouched.
  clsMapGimmick* found = requireGimmick(argOr(0, 0));
  clsMapGimmick_Anime* self = creatureAnime(owner_);
  if (found == nullptr || self == nullptr) return false;
  carryState = 1;
  carried = object;
  partner = found;
  self->setAnimeSeq(kBirdCarry);
  partner->setAnimeSeq(kBirdPartnerCarry);
  startPosition = carried->getPosition();
  startPosition.w = 1.0f;
  const float beakX = self->getScale().x < 0.0f ? -kBirdBeakX : kBirdBeakX;
  // The goal is worked out once, from the bird's place at the start of the run, and stays fixed
  // for the whole carry. It takes the object's own depth.
  endPosition = self->localToWorld(clsVector3{beakX, kBirdBeakY, 0.0f, 1.0f});
  endPosition.z = startPosition.z;
  endPosition.w = 1.0f;
  running = true;
  return true;
}

void clsGimmickAction_Bird::update() {
  if (carryState != 1) return;
  clsMapGimmick_Anime* self = creatureAnime(owner_);
  if (self == nullptr) return;
  clsMap* map = ownerMap();
  clsMapCamera* camera = map != nullptr ? map->camera() : nullptr;
  const int f = creatureFrame(self);
  if (f == 1 && carried != nullptr) {
    // Out of every collision while it is carried off.
    carried->setCategoryAndMask(0, 0);
    // The bird goes on both characters' lists, with the view 100 above its origin, and is taken
    // off them when its sequence ends.
    if (camera != nullptr) camera->addTarget(-1, stcCameraTarget::init(self, clsVector3{0.0f, 100.0f, 0.0f, 1.0f}));
  }
  if (f >= 0 && f <= kBirdLiftFrames) {
    if (carried != nullptr) {
      clsVector3 at;
      // Frame 4 gives 4 / 8 = 0.5, half the way to the beak. Without the cast the integer division
      // would give 0 for every frame before the last.
      vec3Lerp(endPosition, 0, static_cast<float>(f) / kBirdLiftFrames, at, startPosition);
      carried->setPosition(at, false);
    }
  } else if (f > kBirdLiftFrames && f < kBirdLetGoFrame) {
    if (carried != nullptr) carried->setPosition(endPosition, false);
  } else if (f == kBirdLetGoFrame) {
    if (carried != nullptr) {
      carried->setEnable(false);
      // The camera entry is looked up by the object, so it has to be removed before the reference
      // is cleared.
      if (camera != nullptr) camera->removeTarget(-1, carried);
      carried = nullptr;
    }
  } else if (self->sequenceEnded != 0) {
    // With the state at 0, update() returns at its first line until another run starts a carry.
    carryState = 0;
    self->setAnimeSeq(kBirdRest);
    if (partner != nullptr) partner->setAnimeSeq(kBirdPartnerRest);
    if (camera != nullptr) camera->removeTarget(-1, self);
  }
}

// ---- GrowPlant (34) ----

clsGimmickAction_GrowPlant::clsGimmickAction_GrowPlant() { growCounter.startCrossed(&g_timeChannels[TIME_CHANNEL_B]); }

clsGimmickAction_GrowPlant::~clsGimmickAction_GrowPlant() {
  if (retained_) getEffectManager().releaseSharedAnime();
}

void clsGimmickAction_GrowPlant::setup() {
  // A repeated setup() takes no second hold on the effect, so the single release in the destructor
  // balances it.
  if (retained_) return;
  getEffectManager().retainSharedAnime(kCreatureGrowthEffect);
  retained_ = true;
}

bool clsGimmickAction_GrowPlant::execute(const stcActionRunContext&) {
  // The partner is the stage's promise: a plant without it does not grow.
  if (requireGimmick(argOr(0, 0)) == nullptr) return false;
  running = true;
  // The counter isn't reset here: a run during a growth lets it go on from its present frame.
  growState = 1;
  return true;
}

void clsGimmickAction_GrowPlant::update() {
  clsMapGimmick_Anime* self = creatureAnime(owner_);
  clsMap* map = ownerMap();
  if (self == nullptr || map == nullptr) return;
  // The partner is tended before the growth test below, because the resting motion that shows it
  // goes on after growState has returned to 0.
  if (clsMapGimmick_Anime* partner = creatureAnime(map->findGimmick(argOr(0, 0)))) {
    if (self->getAnimeMotion() == kPlantRest && self->sequenceEnded == 0 && self->getAnimeSpeed() > 0.0f) {
      // Enabling rebuilds the body: only when it is not shown yet.
      if (!partner->isEnable()) partner->setEnable(true);
      partner->setAnimeSpeed(1.0f);
    } else {
      const int pf = creatureFrame(partner);
      const float speed = partner->getAnimeSpeed();
      // Holds in the update in which the partner has just come to frame 29. At speed 1, frame 29
      // gives 1 > 0 and passes, while frame 30 gives 1 > 1 and fails.
      const bool spent = pf >= kPlantLeavesLastFrame && speed > static_cast<float>(pf - kPlantLeavesLastFrame);
      if ((speed == 0.0f || spent) && partner->isEnable()) partner->setEnable(false);
    }
  }
  if (growState != 1) return;
  if (growCounter.step()) {
    const int frame = static_cast<int>(growCounter.frame);
    if (frame == 1) {
      clsCharacter* girl = map->girl();
      // The height test spares a girl who touches the plant from below, and the hook is tested
      // because it may not be installed.
      if (girl != nullptr && self->isTouchingObject(girl) && girl->getPosition().y > self->getPosition().y &&
          g_gimmickHooks.startPlayerAction) {
        // The values after the first are zero by aggregate initialisation.
        std::int32_t values[kActionValueCount] = {kPlantFallValue};
        g_gimmickHooks.startPlayerAction(girl, ACTION_FALL, 0, self, values);
      }
      const b2Body* sub = self->getSubBody();
      const b2Vec2 centre = sub != nullptr ? getFixturesCenter(sub, true) : b2Vec2(0.0f, 0.0f);
      const clsVector3 at{centre.x, centre.y, self->getPosition().z - 1.0f, 1.0f};
      getEffectManager().play(initEffectRequest(kCreatureGrowthEffect, kPlantEffectMotion, at));
      return;
    }
    if (frame == 10) {
      self->setAnimeSeq(kPlantGiving);
      return;
    }
    if (frame == 20) {
      self->setAnimeSeq(kPlantRising);
      return;
    }
  }
  if (growCounter.crossedFrame(30)) {
    self->setAnimeSeq(kPlantRest);
    // Set back by hand so that the next run counts from 0 again.
    growCounter.frame = 0.0f;
    growState = 0;
  }
}

// ---- Corpse (41) ----

bool clsGimmickAction_Corpse::acceptsEvent(clsObjectBase* object) { return recordMaterial(object) == 11; }

bool clsGimmickAction_Corpse::execute(const stcActionRunContext& request) {
  // Only the event branch sets consumed. It closes the corpse to all later runs, while answers to
  // light or touch leave it open.
  if (request.context == nullptr || consumed != 0) return false;
  clsMap* map = ownerMap();
  clsCharacter* girl = map != nullptr ? map->girl() : nullptr;
  const clsMapGimmick_Anime* self = creatureAnime(owner_);
  const int motion = owner_->getAnimeMotion();
  switch (request.trigger) {
    case kEventActionTrigger:
      // A refused event doesn't use the corpse up, so a later one can still be answered.
      if (motion == kCorpseIdle) return false;
      consumed = 1;
      applyBaseEffects();
      return true;
    case INVOKER_CALL_LIGHT: {
      if (girl == nullptr) return false;
      // The side is the sign of the motion, turned over by a mirrored picture: motion -100 with a
      // negative x scale gives 1.
      float facing = motion >= 0 ? 1.0f : -1.0f;
      if (self != nullptr && self->getScale().x < 0.0f) facing = -facing;
      const clsVector3 at = owner_->getPosition();
      const clsVector3 her = girl->getPosition();
      // The distance is taken from a point ahead of the corpse. With the corpse at x 1000 and
      // facing 1 that point is 1075, so a girl at the same height is near enough from 925 to 1225.
      const double dx = static_cast<double>(her.x) - (static_cast<double>(at.x) + kCorpseLightAhead * facing);
      const double dy = static_cast<double>(her.y) - at.y;
      if (std::sqrt(dx * dx + dy * dy) > kCorpseLightReach) return false;
      [[fallthrough]];
    }
    case INVOKER_TOUCHING:
      // Light that has passed the distance test must meet these conditions too: being near isn't
      // enough, the girl must also be joined to the corpse.
      if (request.context->getKind() != OBJECT_KIND_CHARACTER || girl == nullptr) return false;
      if ((girl->getActionFlags() & 1u) == 0 || girl->findJointWith(owner_) == nullptr) return false;
      applyBaseEffects();
      return true;
    default: applyBaseEffects(); return true;
  }
}

}  // namespace Tavrin
