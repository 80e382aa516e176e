/*
 * Runs a timed move of one object: execute turns the action's arguments into a stcTransformParam
 * and update plays it, one step of the counter per call. Each step derives a progress t from 0 to
 * 1 and applies it to position, angle and scale, so start and end values are fixed when the move
 * begins. Before the target is placed, carry shifts what stands on it and moverTouchesStopGimmick
 * tests the new place. The common effects come with the last step, and transformActive stays set
 * until they have been applied.
 */
#include "game/gimmick/GimmickActionsTransform.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

#include "game/framework/DrawBuffers.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/PhysicsQuery.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

constexpr int kCarryCharacters = 1;
constexpr int kCarryGimmicks = 4;
constexpr int kCarryDefault = 7;

float degreesToRadians(std::int32_t degrees) { return static_cast<float>(degrees * std::numbers::pi / 180.0); }

// Curve 1 starts slowly, curve 2 starts fast, and any other value is linear. At t = 0.25 they give
// 0.0625, 0.5 and 0.25. All of them keep 0 at 0 and 1 at 1, so a turn ends exactly on its end
// angle.
float easing(int curve, float t) {
  if (curve == 1) return t * t;
  if (curve == 2) return std::sqrt(t);
  return t;
}

void moveBy(clsObjectBase& object, const clsVector3& delta) {
  const clsVector3 p = object.getPosition();
  object.setPosition(clsVector3{p.x + delta.x, p.y + delta.y, p.z + delta.z, 1.0f}, true);
}

}  // namespace

// A duration of 2.75 gives 5 frames, as the fraction is cut off after doubling. The negated
// comparison also sends NaN to 0, and the cap keeps the conversion to int defined for huge
// durations. Zero means that update finishes the move in its first step.
int clsGimmickAction_Transform::endFrame() const {
  const double frames = std::trunc(static_cast<double>(param.duration) * 2.0);
  if (!(frames > 0.0)) return 0;
  return frames >= INT_MAX ? INT_MAX : static_cast<int>(frames);
}

bool clsGimmickAction_Transform::execute(const stcActionRunContext&) {
  running = true;
  if (transformActive) return false;
  clsObject* target = findTarget(argOr(0, -2));
  // Stage data name an object that is not there: nothing moves.
  if (target == nullptr) return false;
  // The move is built in a local and copied to param only once complete, so a run refused above
  // leaves the stored one untouched.
  stcTransformParam p;
  p.target = target;
  p.base = argSet(1) ? findTarget(record_.args[1]) : nullptr;
  p.moveX = argSet(2);
  p.moveY = argSet(3);
  p.moveZ = argSet(4);
  if (p.moveX || p.moveY || p.moveZ) {
    p.startPosition = target->getPosition();
    p.startPosition.w = 1.0f;
    p.endPosition = clsVector3{static_cast<float>(argOr(2, 0)), static_cast<float>(argOr(3, 0)),
                               static_cast<float>(argOr(4, 0)), 1.0f};
    // With a base the coordinates are offsets from where it stands now: 50 with a base at x = 300
    // ends at 350. The base is read only here, so its later movement does not shift the
    // destination.
    if (p.base != nullptr) {
      const clsVector3 b = p.base->getPosition();
      p.endPosition.x += b.x;
      p.endPosition.y += b.y;
      p.endPosition.z += b.z;
    }
  }
  if (argSet(5)) {
    p.rotate = true;
    p.startAngle = target->getAngle();
    // The angle is relative to the present one, unlike position and scale: 90 turns the target a
    // quarter further.
    p.endAngle = p.startAngle + degreesToRadians(record_.args[5]);
  }
  // Only the animated kinds have a scale of their own.
  if (argSet(6) || argSet(7)) {
    if (const auto* anime = dynamic_cast<const clsMapGimmick_Anime*>(target)) {
      p.scaleChange = true;
      p.startScale = anime->getScale();
      p.startScale.w = 1.0f;
      // An axis without an argument heads for the whole part of its present scale, so 1.5 goes to
      // 1.
      p.endScale = clsVector3{argSet(6) ? static_cast<float>(record_.args[6]) : std::trunc(p.startScale.x),
                              argSet(7) ? static_cast<float>(record_.args[7]) : std::trunc(p.startScale.y), 1.0f, 1.0f};
    }
  }
  if (argSet(8)) {
    p.layerChange = true;
    // The sum is made in 64 bits because two 32-bit layers could overflow. A result that does not
    // fit becomes -1, which update's range check ignores.
    const long long layer = static_cast<long long>(record_.args[8]) + (p.base != nullptr ? p.base->getLayer() : 0);
    p.layer = layer >= INT_MIN && layer <= INT_MAX ? static_cast<std::int32_t>(layer) : -1;
  }
  if (argSet(9) && record_.args[9] != 0) {
    p.duration = static_cast<float>(record_.args[9]);
  } else {
    // Without a duration, speeds decide, and the axis that needs longer wins. Going from x = 100
    // to 400 at speed 10 takes 30 units, which endFrame turns into 60 frames. A zero speed leaves
    // its axis out and avoids the division.
    const float sx = static_cast<float>(argOr(18, 0));
    const float sy = static_cast<float>(argOr(19, 0));
    if (sx == 0.0f && sy == 0.0f) {
      p.duration = 1.0f;
    } else {
      const float byX = sx != 0.0f ? std::fabs((p.endPosition.x - p.startPosition.x) / sx) : 0.0f;
      const float byY = sy != 0.0f ? std::fabs((p.endPosition.y - p.startPosition.y) / sy) : 0.0f;
      p.duration = std::max(byX, byY);
    }
  }
  for (int i = 0; i < 4; ++i) p.stopIds[i] = argOr(14 + i, -1);
  p.curve = argOr(10, 0);
  p.counter.start(&g_timeChannels[TIME_CHANNEL_B], -1.0f);
  param = p;
  transformActive = true;
  return true;
}

// Must run before the target is moved: touching is tested at the old place, and only objects
// higher than from.y count as riders. They get the same delta as the mover. The default mask 7
// contains both bits tested here.
void clsGimmickAction_Transform::carry(const clsVector3& from, const clsVector3& to) const {
  clsObject* target = param.target;
  const clsVector3 delta = vec3Sub(to, from);
  const int mask = argOr(13, kCarryDefault);
  const clsMap* map = ownerMap();
  if (map == nullptr) return;
  if ((mask & kCarryCharacters) != 0) {
    for (clsCharacter* c : {map->girl(), map->giant()}) {
      // The mover itself may be a character; skipping it keeps it from being shifted twice.
      if (c == nullptr || c == target) continue;
      if (target->isTouchingObject(c) && c->getPosition().y > from.y) moveBy(*c, delta);
    }
  }
  if ((mask & kCarryGimmicks) != 0) {
    for (clsMapGimmick* g : map->gimmicks()) {
      const b2Body* body = g->getBody();
      if (g == target || body == nullptr || body->GetType() != b2_dynamicBody) continue;
      if (target->isTouchingObject(g) && g->getPosition().y > from.y) moveBy(*g, delta);
    }
  }
}

bool moverTouchesStopGimmick(const clsObject& mover, const clsVector3& at, const std::int32_t* stopIds, int count) {
  bool any = false;
  // With four empty ids the world is never queried, which spares ordinary moves the cost.
  for (int i = 0; i < count; ++i) any = any || stopIds[i] != -1;
  const auto* anime = dynamic_cast<const clsMapGimmick_Anime*>(&mover);
  clsBox2DWorld* world = mover.getWorld();
  if (!any || anime == nullptr || world == nullptr) return false;
  const stcIntRect box = anime->getAnimeHitAreaBox();
  b2Fixture* fixtures[kAABBQueryCapacity] = {};
  stcAABBQueryResult result;
  result.fixtures = fixtures;
  queryAABB(result, *world, wholePixel(static_cast<float>(box.x1) + at.x),
            wholePixel(static_cast<float>(box.y1) + at.y), wholePixel(static_cast<float>(box.x2) + at.x),
            wholePixel(static_cast<float>(box.y2) + at.y));
  // The second bound keeps the loop inside the local buffer whatever count the query reports.
  for (int i = 0; i < result.count && i < kAABBQueryCapacity; ++i) {
    const auto* gimmick = dynamic_cast<const clsMapGimmick*>(getBodyObject(fixtures[i]->GetBody()));
    if (gimmick == nullptr || gimmick->record_ == nullptr) continue;
    const std::int32_t local = gimmick->record_->localId();
    for (int k = 0; k < count; ++k) {
      if (stopIds[k] != -1 && stopIds[k] == local) return true;
    }
  }
  return false;
}

void clsGimmickAction_Transform::update() {
  if (!transformActive) return;
  clsObject* target = param.target;
  if (target == nullptr) {
    // What it moved is gone (deleted by its spawner, rebuilt): the move is over, its effects follow
    // as at its end.
    applyBaseEffects();
    transformActive = false;
    return;
  }
  stcFrameCounter& counter = param.counter;
  counter.step();
  if (counter.crossedFrame(1) && param.layerChange && param.layer >= 0 && param.layer < kMapLayerCount) {
    target->setLayer(param.layer, true);
  }
  const int end = endFrame();
  // A move without frames is done at once; a step past the end (a fast channel) stops at it.
  const float t = end > 0 ? std::min(counter.frame / static_cast<float>(end), 1.0f) : 1.0f;
  if (param.moveX || param.moveY || param.moveZ) {
    const clsVector3 cur = target->getPosition();
    clsVector3 p;
    vec3Lerp(param.endPosition, param.curve, t, p, param.startPosition);
    clsVector3 next = cur;
    // Axes that are not part of the move keep their current value, so other movement along them
    // survives.
    if (param.moveX) next.x = p.x;
    if (param.moveY) next.y = p.y;
    if (param.moveZ) next.z = p.z;
    if (counter.frame > static_cast<float>(end)) counter.frame = static_cast<float>(end);
    carry(cur, next);
    if (moverTouchesStopGimmick(*target, next, param.stopIds, 4)) {
      // The target stays at its last place, and jumping to the end frame makes the check at the
      // bottom finish the move in this same call. The angle and scale still take this step's t, so
      // they stop part way too.
      counter.frame = static_cast<float>(end);
    } else {
      target->setPosition(next, true);
    }
  }
  if (param.rotate) {
    target->setAngle(param.startAngle + (param.endAngle - param.startAngle) * easing(param.curve, t), true, false);
  }
  if (param.scaleChange) {
    if (auto* anime = dynamic_cast<clsMapGimmick_Anime*>(target)) {
      clsVector3 s;
      vec3Lerp(param.endScale, param.curve, t, s, param.startScale);
      // The body and bounds are marked for rebuilding only when the scale really changed.
      if (s.x != anime->scale.x || s.y != anime->scale.y) {
        anime->scale = clsVector3{s.x, s.y, s.z, 1.0f};
        anime->bodyDirty = 1;
        anime->boundsDirty = 1;
        anime->bodyFrame = -1;
      }
    }
  }
  if (counter.frame >= static_cast<float>(end)) {
    // While the effects run, transformActive is still true, so a run of this action started from
    // them would be refused.
    applyBaseEffects();
    transformActive = false;
  }
}

}  // namespace Tavrin
