/*
 * Changes other objects of the stage as a gimmick's record tells it. The one-shot actions do their
 * work inside execute and finish with the common effects; the others set running there and leave
 * the rest to update, which waits for a colour, a sequence end or a countdown, or follows an
 * angle. The two actions that bring template gimmicks back hand the map a callback, because the
 * placing has to come after the rebuild; the callback works on values copied when the request is
 * made. Targets are looked up again on each call, so a target that is gone is skipped.
 */
#include "game/gimmick/GimmickActionsObject.h"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>

#include "game/gimmick/Gimmick.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Box2DWorld.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/PhysicsQuery.h"
#include "game/world/particle/Slime.h"

namespace Tavrin {

namespace {

// An animation showing this data id ends a run just as the sequence end flag does.
constexpr int kEndOfSequenceDataId = 16005;

// Whole degrees brought into 0..359.
int wrapDegrees(double degrees) {
  // The fraction is cut toward zero first; the floored division then lifts negative angles: -30.7
  // becomes -30, floor(-30 / 360) is -1, and -30 + 360 gives 330.
  const double whole = std::trunc(degrees);
  return static_cast<int>(whole - std::floor(whole / 360.0) * 360.0);
}

// Record values are stored as they stand; sums and differences wrap instead of overflowing.
std::int32_t wrappingAdd(std::int32_t a, std::int32_t b) {
  // Unsigned arithmetic wraps by definition where a signed overflow would be undefined: 2147483647
  // + 1 gives -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t wrappingSub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

}  // namespace

// ---- Anime (1) ----

clsMapGimmick_Anime* clsGimmickAction_Anime::animeTarget() const {
  // Null both for a missing target and for one that is not an animated gimmick; execute and update
  // give up in either case.
  return dynamic_cast<clsMapGimmick_Anime*>(target());
}

bool clsGimmickAction_Anime::execute(const stcActionRunContext& request) {
  clsMapGimmick_Anime* anime = animeTarget();
  if (anime == nullptr) return false;
  // With args[7] set and the target in another colour, nothing is played yet: the run is parked,
  // and update starts it once the colours agree.
  if (argSet(7) && record_.args[7] != anime->getColor()) {
    pending = true;
    pendingContext = keptRequest(request);
    // A newer waiting run on the same target replaces the older ones.
    const std::int32_t targetId = argOr(0, -2);
    // Just this owner's actions are searched, and targets are compared by their stored number, not
    // by the object found. A replaced run loses its wait but stays running.
    for (const auto& action : owner_->actions()) {
      auto* other = dynamic_cast<clsGimmickAction_Anime*>(action.get());
      if (other == nullptr || other == this || !other->running) continue;
      if (other->argOr(0, -2) == targetId) other->pending = false;
    }
    running = true;
    return true;
  }
  // Read before the sequence changes, so that args[6] can put the old frame back at the end; it
  // thereby overrides a start frame from args[3].
  const float remembered = anime->getAnimeFrame();
  if (argSet(1)) {
    anime->setAnimeSeq(record_.args[1]);
    anime->setAnimeFrame(static_cast<float>(argOr(3, 0)));
  } else if (argSet(3)) {
    anime->setAnimeFrame(static_cast<float>(record_.args[3]));
  }
  // Speeds are stored in percent: 150 plays at 1.5.
  if (argSet(2)) anime->setAnimeSpeed(static_cast<float>(record_.args[2]) / 100.0f);
  // The ramp starts from the speed in force now, so it must come after args[2] has been applied.
  // Its length in frames is args[5].
  if (argSet(4)) {
    speedFramesLeft = record_.args[5];
    speedFrom = anime->getAnimeSpeed();
    speedTo = static_cast<float>(record_.args[4]) / 100.0f;
  }
  if (argSet(6)) anime->setAnimeFrame(remembered);
  // Tells update to wait for the sequence end before it applies the common effects.
  animeState = 1;
  running = true;
  return true;
}

void clsGimmickAction_Anime::update() {
  clsMapGimmick_Anime* anime = animeTarget();
  if (anime == nullptr) return;
  if (pending) {
    if (argSet(7) && record_.args[7] == anime->getColor()) {
      pending = false;
      // Execute takes its request by reference and can write pendingContext itself, so it is given
      // a local copy. The pending flag is cleared first, since execute may set it again.
      const stcActionRunContext request = pendingContext;
      execute(request);
    }
    // While a run waits, neither the end check nor a speed ramp from an earlier run goes on.
    return;
  }
  // Clearing animeState makes the common effects happen once per started run, although the end
  // flag may stay up for longer.
  if (animeState == 1 && (anime->sequenceEnded != 0 || anime->getAnimeDataId() == kEndOfSequenceDataId)) {
    animeState = 0;
    applyBaseEffects();
    return;
  }
  if (speedFramesLeft > 0) {
    --speedFramesLeft;
    // The share still to go shrinks to 0, so the last step lands on speedTo. From 1.0 to 2.0 over
    // 4 frames, the first update leaves 3, a share of 0.75, and sets 1.25; the fourth sets 2.0.
    const float share = static_cast<float>(speedFramesLeft) / static_cast<float>(record_.args[5]);
    anime->setAnimeSpeed(speedFrom + (speedTo - speedFrom) * (1.0f - share));
  }
}

// ---- CreateGimmick (3) ----

// The template is rebuilt at the map's next safe point (it may be the very gimmick running this
// action); the place and the common effects follow the rebuild, from values taken now.
bool clsGimmickAction_CreateGimmick::execute(const stcActionRunContext&) {
  clsMap* map = ownerMap();
  const std::int32_t id = gimmickFullId(argOr(0, 0), currentStageId());
  clsMapGimmick* templ = requireGimmick(id);
  if (map == nullptr || templ == nullptr) return false;
  // A template already in play is left alone, and so is one marked disabled; the run then reports
  // failure without the common effects.
  if (templ->isEnable() || templ->isDisabled()) return false;
  // Stays empty when args[1] is unset or names nothing that is found; the rebuilt gimmick's own
  // position is then the starting point.
  std::optional<clsVector3> placeAt;
  if (argSet(1)) {
    if (const clsObjectBase* place = findTargetObject(record_.args[1])) placeAt = place->getPosition();
  }
  const clsVector3 shift{static_cast<float>(argOr(2, 0)), static_cast<float>(argOr(3, 0)),
                         static_cast<float>(argOr(4, 0)), 0.0f};
  const bool cast = argSet(5) || argSet(6);
  const float rayX = static_cast<float>(argOr(5, 0));
  const float rayY = static_cast<float>(argOr(6, 0));
  // Everything is captured by value and this action is not, because the rebuild may replace the
  // owner together with its actions. The common effects run inside the callback, on the owner that
  // followUp supplies.
  return map->requestRespawn(id, [placeAt, shift, cast, rayX, rayY, record = record_,
                                  followUp = clsRebuildFollowUp(owner_)](clsMapGimmick& created) {
    created.setEnable(true);
    clsVector3 at = placeAt.value_or(created.getPosition());
    at.x += shift.x;
    at.y += shift.y;
    at.z += shift.z;
    at.w = 1.0f;
    // The ray starts at the shifted place and args[5] and args[6] are its length along x and y.
    // From (100, 200) with args[6] at -300 it ends at (100, -100); ground met at y 50 puts the
    // gimmick at (100, 50).
    if (cast) {
      const float endX = at.x + rayX;
      const float endY = at.y + rayY;
      b2Vec2 hit(endX, endY);
      clsBox2DWorld* world = created.getWorld();
      // Without a world or a hit the gimmick goes to the ray's far end; hit is written again, so
      // it does not matter what the query left in it.
      if (world == nullptr || !rayCastClosestPoint(hit, *world, at.x, at.y, endX, endY)) hit = b2Vec2(endX, endY);
      at.x = hit.x;
      at.y = hit.y;
    }
    created.setPosition(at, true);
    applyActionBaseEffects(record, followUp.owner(created));
  });
}

// ---- ChangeState (6) ----

bool clsGimmickAction_ChangeState::execute(const stcActionRunContext&) {
  // A target that is not a gimmick has no state to change, yet the common effects still follow.
  if (auto* gimmick = dynamic_cast<clsMapGimmick*>(target())) {
    const std::int32_t value = record_.args[1];
    switch (record_.args[2]) {
      case 1: gimmick->gimmickState = wrappingAdd(gimmick->gimmickState, value); break;
      case 2: gimmick->gimmickState = wrappingSub(gimmick->gimmickState, value); break;
      default: gimmick->gimmickState = value; break;
    }
  }
  applyBaseEffects();
  return true;
}

// ---- DestroyGimmick (15) ----

bool clsGimmickAction_DestroyGimmick::execute(const stcActionRunContext& request) {
  // The slime spawner reports the slime kind too, but only a slime is taken away as one.
  if (auto* slime = record_.args[0] == -3 ? dynamic_cast<clsSlime*>(context_.get()) : nullptr) {
    // Slimes go through their manager by handle instead of being flagged like the objects below.
    // If the context is no slime, the ordinary target is used.
    getSlimeManager().destroySlime(slime->handle());
  } else if (clsObject* object = target()) {
    // The object is switched off and marked as removed; it is not deleted here.
    object->setEnable(false);
    object->setRemoved(true);
  }
  // The trigger's object stops its sounds, also when another object was removed.
  if (request.context != nullptr && request.context->hasSoundObject()) request.context->postEvent("Stop_All_Fade");
  applyBaseEffects();
  return true;
}

// ---- RotFrameAnime (28) ----

stcRotFrame rotFrameFor(float radians, std::int32_t fromArg, std::int32_t toArg) {
  // Whole degrees are compared from here on, so the frame changes once per degree of turn.
  const int a = wrapDegrees(static_cast<double>(radians) * 180.0 / std::numbers::pi);
  const std::int32_t rawFrom = isArgSet(fromArg) ? fromArg : 0;
  const int from = wrapDegrees(rawFrom);
  // An end of a whole turn (also the default) means up to the last degree: brought into 0..359 it
  // would come round to 0 and shrink the range to angle 0 alone.
  const std::int32_t rawTo = isArgSet(toArg) ? toArg : 360;
  const int to = rawTo == 360 ? 359 : wrapDegrees(rawTo);
  stcRotFrame out;
  // A plain range: from 30 to 90, an angle of 45 gives frame 15, and both ends belong to the
  // range.
  if (from <= to) {
    if (a < from || a > to) return out;
    out.frame = a - from;
  } else {
    // A range across 0.
    if (a < from && a > to) return out;
    // Past 0 the frame is counted from the start as stored, so that it runs on without a jump.
    // With -30 to 30 the wrapped start is 330: 340 gives 10, 359 gives 29, 0 gives 30 and 10 gives
    // 40. The wider type keeps the difference from overflowing for extreme stored values.
    out.frame = a < from ? static_cast<int>(static_cast<long long>(a) - rawFrom) : a - from;
  }
  out.inRange = true;
  return out;
}

// Just starts the following; the owner's frame is set in update, and this action applies no common
// effects.
bool clsGimmickAction_RotFrameAnime::execute(const stcActionRunContext&) {
  running = true;
  return true;
}

void clsGimmickAction_RotFrameAnime::update() {
  auto* anime = dynamic_cast<clsMapGimmick_Anime*>(owner_);
  if (anime == nullptr) return;
  // Held at 0 on each update, so the animation does not advance by itself between two angles.
  anime->setAnimeSpeed(0.0f);
  const clsMapGimmick* rotating = requireGimmick(record_.args[0]);
  if (rotating == nullptr) {
    // Reported once; the run ends.
    running = false;
    return;
  }
  const stcRotFrame at = rotFrameFor(rotating->getAngle(), record_.args[1], record_.args[2]);
  // Outside the range the last frame shown stays.
  if (!at.inRange || at.frame == -1) return;
  anime->setAnimeFrame(static_cast<float>(at.frame));
}

// ---- ChangeGroup (44) ----

bool clsGimmickAction_ChangeGroup::execute(const stcActionRunContext&) {
  if (clsMap* map = ownerMap()) {
    // The mask is changed in a local copy and written back once, so the map never gets a
    // half-changed one.
    auto mask = static_cast<std::uint32_t>(map->stageMask());
    for (int i = 0; i < 5; ++i) {
      // Keeping the low five bits holds the shift inside the 32-bit mask: 33 names bit 1.
      if (argSet(i)) mask |= 1u << (static_cast<std::uint32_t>(record_.args[i]) & 31u);
    }
    // Clearing comes after setting, so a group named in both halves ends up off. From mask 1,
    // args[0] at 3 and args[5] at 0 give 9 and then 8.
    for (int i = 5; i < 10; ++i) {
      if (argSet(i)) mask &= ~(1u << (static_cast<std::uint32_t>(record_.args[i]) & 31u));
    }
    map->setStageMask(static_cast<int>(mask));
  }
  applyBaseEffects();
  return true;
}

// ---- ChangeStateTouch (49) ----

bool clsGimmickAction_ChangeStateTouch::execute(const stcActionRunContext& request) {
  if (request.context == nullptr) return false;
  running = true;
  // Triggers other than 1 and 2 leave the action running but change neither the state nor the
  // countdown.
  if (request.trigger != 1 && request.trigger != 2) return false;
  if (auto* gimmick = dynamic_cast<clsMapGimmick*>(target())) gimmick->gimmickState = argOr(1, 1);
  // Each touch starts the countdown afresh, so the release comes only when touches have stopped
  // for args[3] updates.
  releaseCountdown = argOr(3, 1);
  return true;
}

void clsGimmickAction_ChangeStateTouch::update() {
  if (releaseCountdown <= 0) return;
  // Passes this point just once, on the step from 1 to 0; after that the check above returns.
  if (--releaseCountdown > 0) return;
  if (auto* gimmick = dynamic_cast<clsMapGimmick*>(target())) gimmick->gimmickState = argOr(2, 0);
  applyBaseEffects();
}

// ---- 402CreateGimmick (52) ----

bool clsGimmickAction_402CreateGimmick::execute(const stcActionRunContext&) {
  const clsMapGimmick* falling = requireGimmick(record_.args[0]);
  if (falling == nullptr || falling->isEnable()) return false;
  // A drop under way is not started again; only the idle state accepts a run.
  if (dropState != 2) return false;
  dropState = 0;
  dropWait = 0;
  const clsObjectBase* place = findTargetObject(argOr(1, -2));
  // Fixed for the whole drop: the place may move during the wait without moving the fall.
  dropPosition = place != nullptr ? place->getPosition() : owner_->getPosition();
  dropPosition.w = 1.0f;
  running = true;
  return true;
}

void clsGimmickAction_402CreateGimmick::update() {
  clsMap* map = ownerMap();
  if (map == nullptr) return;
  // Both gimmicks are rebuilt at the map's next safe point and placed there; the girl's height
  // and the drop's place are taken now.
  if (dropState == 0) {
    // A missing warning gimmick is merely skipped; the drop still follows.
    if (requireGimmick(record_.args[2]) != nullptr) {
      const float y = map->girl() != nullptr ? map->girl()->getPosition().y : dropPosition.y;
      const clsVector3 at{dropPosition.x, y, dropPosition.z, 1.0f};
      map->requestRespawn(record_.args[2], [at](clsMapGimmick& warning) {
        warning.setEnable(true);
        warning.setPosition(at, false);
      });
    }
    dropState = 1;
    // The next 30 updates count this down and the one after them makes the drop.
    dropWait = 30;
  } else if (dropState == 1) {
    if (dropWait > 0) {
      --dropWait;
      return;
    }
    const bool asked =
        requireGimmick(record_.args[0]) != nullptr &&
        map->requestRespawn(record_.args[0], [at = dropPosition, record = record_,
                                              followUp = clsRebuildFollowUp(owner_)](clsMapGimmick& falling) {
          falling.setEnable(true);
          falling.setPosition(at, false);
          if (auto* anime = dynamic_cast<clsMapGimmick_Anime*>(&falling)) anime->updateBody();
          // Through the object, so that the bodies the animation rebuilds keep it too.
          falling.setGravityScale(0.2f);
          applyActionBaseEffects(record, followUp.owner(falling));
        });
    // The callback applies the common effects after a rebuild. If the gimmick is missing or the
    // map turns the request down, they are applied here instead.
    if (!asked) applyBaseEffects();
    // Back to idle, so a later run can start another drop.
    dropState = 2;
    dropWait = 0;
  }
}

// ---- Body (63) ----

bool clsGimmickAction_Body::execute(const stcActionRunContext&) {
  const clsObject* object = target();
  if (b2Body* body = object != nullptr ? object->getBody() : nullptr) {
    // Box2D does not allow a type change while its world is stepping, so this must not run from a
    // contact callback. Values other than 0 and 1 leave the type as it is.
    if (record_.args[1] == 0) body->SetType(b2_staticBody);
    if (record_.args[1] == 1) body->SetType(b2_dynamicBody);
  }
  applyBaseEffects();
  return true;
}

// ---- ChangeColor (68) ----

bool clsGimmickAction_ChangeColor::execute(const stcActionRunContext&) {
  // A colour state lies within 0 to 4; a record without one changes nothing.
  if (!argSet(1)) return false;
  // A stored -1 means the owner's colour; it is a set value, distinct from an unset argument.
  const int colour = record_.args[1] == -1 ? owner_->getColor() : record_.args[1];
  if (clsObject* object = target()) object->setColor(colour, 0, true);
  applyBaseEffects();
  return true;
}

// ---- ExchangeColor (69) ----

bool clsGimmickAction_ExchangeColor::execute(const stcActionRunContext&) {
  if (clsObject* object = target()) {
    // Both colours are read before either is written; otherwise the second write would hand the
    // owner its own colour back.
    const int own = owner_->getColor();
    const int theirs = object->getColor();
    object->setColor(own, 0, true);
    owner_->setColor(theirs, 0, true);
  }
  applyBaseEffects();
  return true;
}

}  // namespace Tavrin
