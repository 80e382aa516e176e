/*
 * Shared building blocks for boss gimmicks: a two-part attack timeline, contact tests, camera
 * changes, the push of a thorn and the start of a closing event. The functions keep no state of
 * their own; the step and both clocks belong to the caller, who passes them in again on each call.
 * bossRunAttackTimeline decides when a part runs, and bossPartMarks can serve inside a part to
 * play motions at frames of the attack clock.
 */
#include "game/gimmick/GimmickBossSupport.h"

#include <box2d/box2d.h>

#include "game/MapGimmickRecord.h"
#include "game/character/PlayerCharacter.h"
#include "game/gimmick/GimmickAction.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/TimeChannels.h"
#include "platform/kernel/RuntimeAssert.h"

namespace Tavrin {

namespace {

constexpr int kBossEndKey = 8;

// Hit kinds of a damaging area.
bool bossIsDamagingKind(int kind) { return kind == 4 || kind == 2; }

// A wait of the attack timeline is over: the clock's last step crossed into its frame or past it.
bool bossWaitIsOver(const stcFrameCounter& clock, int frames) {
  // A clock just set by bossSetFrame counts as crossed, so a wait of 0 frames is over at once,
  // without a step.
  return clock.crossed && clock.frame >= static_cast<float>(frames);
}

}  // namespace

void bossSetFrame(stcFrameCounter& clock, float frame) {
  clock.frame = frame;
  clock.previousFrame = frame;
  clock.crossed = true;
}

bool bossOnEndKey(const clsMapGimmick_Anime* gimmick) {
  return gimmick != nullptr && gimmick->actor() != nullptr && gimmick->actor()->currentKeyType() == kBossEndKey;
}

void bossShow(clsObject* object) {
  if (object == nullptr) return;
  object->setEnable(true);
  object->setVisible(true);
}

void bossHide(clsObject* object) {
  if (object == nullptr) return;
  object->setEnable(false);
  object->setVisible(false);
}

// Advances at most one step per call and returns true only from step 8 on. The path is 0 to 8 in
// order, except that step 3 goes straight to 8 when there is no second motion. runPart and stand
// are called unchecked and must be set; start and secondPartStarts may be empty.
bool bossRunAttackTimeline(int& step, stcFrameCounter& stateClock, stcFrameCounter& attackClock,
                           const stcBlanAttackList& timing, const stcBossAttackMoves& moves) {
  switch (step) {
    case 0:
      bossSetFrame(stateClock, 0.0f);
      attackClock.startCrossed(&g_timeChannels[TIME_CHANNEL_B]);
      step = 1;
      if (moves.start) moves.start();
      return false;
    case 1:
    case 5:
      // The attack clock advances only here, while a part is unfinished, so it stands still during
      // the waits. The call that finishes a part steps neither clock.
      if (moves.runPart(step == 1 ? 1 : 2)) {
        ++step;
        bossSetFrame(stateClock, 0.0f);
      } else {
        stateClock.step();
        attackClock.step();
      }
      return false;
    case 2:
    case 3:
    case 4:
    case 6:
    case 7: {
      // Indexed by step; the zeros at 0, 1 and 5 only fill places, since those steps never get
      // here.
      const std::int32_t times[8] = {
          0, 0, timing.holdTime, timing.pauseTime, timing.secondDelay, 0, timing.secondHoldTime, timing.endTime};
      if (!bossWaitIsOver(stateClock, twoFrameUnits(times[step]))) {
        stateClock.step();
        return false;
      }
      bossSetFrame(stateClock, 0.0f);
      if (step == 2 || step == 6) moves.stand();
      // The choice falls after the pause: a secondMotion of 0 or less ends the attack, skipping
      // the delay, the second part and the end time.
      if (step == 3) {
        step = timing.secondMotion > 0 ? 4 : 8;
      } else {
        if (step == 4) {
          // The second part counts its marks from 0 again instead of going on from where the first
          // one stopped.
          bossSetFrame(attackClock, 0.0f);
          if (moves.secondPartStarts) moves.secondPartStarts();
        }
        ++step;
      }
      return false;
    }
    default: return step >= 8;
  }
}

// frames needs one entry more than motions, as the last one marks the end of the part. With frames
// 10, 30, 60 and two motions, they play at 10 and 30 and the result is true at 60; if the second
// motion is 0, it is already true at 30. A step that passes several marks plays their motions in
// order.
bool bossPartMarks(const stcFrameCounter& attackClock, std::span<const int> frames,
                   std::span<const std::int32_t> motions, std::size_t first,
                   const std::function<void(std::int32_t)>& play) {
  for (std::size_t k = first; k < motions.size(); ++k) {
    if (!attackClock.crossedFrame(frames[k])) continue;
    if (motions[k] <= 0) return true;
    play(motions[k]);
  }
  return attackClock.crossedFrame(frames[motions.size()]);
}

// Walks the body's own fixtures in list order, so the first of them with a match decides which
// gimmick is returned. The hit kind is that of the touching fixture, so a gimmick can hurt with
// one area and not with another. The callback runs last and can rely on record_ being there.
clsMapGimmick* bossDamagingToucher(b2Body* body, const std::function<bool(const clsMapGimmick&)>& counts) {
  if (body == nullptr) return nullptr;
  for (b2Fixture* own = body->GetFixtureList(); own != nullptr; own = own->GetNext()) {
    clsMapGimmick* found = nullptr;
    forEachTouchingContact(body, [&](const stcOwnContact& c) {
      if (c.own != own || c.other->GetBody() == body) return false;
      clsObjectBase* object = getBodyObject(c.other->GetBody());
      if (object == nullptr || object->getKind() != OBJECT_KIND_GIMMICK) return false;
      auto* gimmick = static_cast<clsMapGimmick*>(object);
      if (!bossIsDamagingKind(gimmick->getFixtureHitKind(c.other))) return false;
      if (gimmick->getColor() <= 1 || gimmick->record_ == nullptr || !counts(*gimmick)) return false;
      found = gimmick;
      return true;
    });
    if (found != nullptr) return found;
  }
  return nullptr;
}

// Compares the owner of the touching body, so it does not matter which fixture is met. Contacts
// with the excluded body do not count even if it belongs to the object.
bool bossBodyTouches(b2Body* body, const clsObjectBase* object, const b2Body* excluded) {
  if (object == nullptr) return false;
  bool touches = false;
  forEachTouchingContact(body, [&](const stcOwnContact& c) {
    const b2Body* other = c.other->GetBody();
    touches = other != body && other != excluded && getBodyObject(other) == object;
    return touches;
  });
  return touches;
}

bool bossIsCharacterAtSide(const clsObject* boss, const clsObject* right, const clsObject* left, bool bossMayBeSide) {
  if (boss == nullptr) return false;
  // Exactly x = 0 counts as the left side.
  const clsObject* side = boss->getPosition().x > 0.0f ? right : left;
  if (side == nullptr || side->getBody() == nullptr || (side == boss && !bossMayBeSide)) return false;
  const clsMap* map = boss->getMap();
  if (map == nullptr) return false;
  const clsCharacter* controlled = map->controlledType() == 0 ? map->girl() : map->giant();
  if (controlled == nullptr || controlled->getBody() == nullptr) return false;
  return bossBodyTouches(side->getBody(), controlled, nullptr);
}

// Equal minimum and maximum pin the zoom to one value, on the map and in each of the camera's
// lists. The factor applies to the current maximum, so calls add up: 2.0 with factor 0.5 gives
// 1.0, and a second call 0.5.
void bossZoomOut(clsMap* map, float factor) {
  if (map == nullptr) return;
  const float zoom = map->zoomMax() * factor;
  map->setZoomMin(zoom);
  map->setZoomMax(zoom);
  if (clsMapCamera* camera = map->camera()) {
    for (int i = 0; i < clsMapCamera::kListCount; ++i) {
      camera->zoomMin_[i] = zoom;
      camera->zoomMax_[i] = zoom;
    }
  }
}

void bossShakeCamera(clsMap* map, int period, int duration) {
  if (clsMapCamera* camera = map != nullptr ? map->camera() : nullptr) {
    camera->startShake(clsVector3{-10.0f, 0.0f, 0.0f, 1.0f}, clsVector3{10.0f, 0.0f, 0.0f, 1.0f}, period, duration);
  }
}

void bossFollowWithCamera(clsMap* map, clsObject* boss) {
  if (clsMapCamera* camera = map != nullptr ? map->camera() : nullptr) {
    camera->addTargetObjectAt(-1, boss, clsVector3{0.0f, 100.0f, 0.0f, 1.0f});
  }
}

void bossThornPushesGiant(const clsObject& thorn, clsCharacter& giant, bool onlyTheGirl) {
  const clsVector3 at = giant.getPosition();
  // The push points away from the thorn: one to the right of the giant drives him left. At equal x
  // he goes right.
  const float v = thorn.getPosition().x > at.x ? -3.0f : 3.0f;
  giant.setLinearVelocity(v, 0.5f);
  if (!giant.isHandlingTarget()) return;
  // The load is fetched before putDown, while the giant is still handling it, and is then thrown
  // from 100 above his position in the same direction.
  clsObject* load = giant.targetObject_;
  if (onlyTheGirl && load->getKind() != OBJECT_KIND_CHARACTER) return;
  if (auto* player = dynamic_cast<clsPlayerCharacter*>(&giant)) (void)player->putDown();
  load->setPositionXY(at.x, at.y + 100.0f);
  load->setLinearVelocity(v, 3.0f);
}

// Only a busy answer gives false, telling the caller that the event has not started and can be
// asked for again. A refusal, which also stands for a hook that is not set, is reported but
// returns true, so the caller does not wait for it forever.
bool bossStartClosingEvent(std::int32_t eventId, const std::int32_t* words, clsObject* subject) {
  const eGIMMICK_EVENT_START answer =
      g_gimmickHooks.startEvent ? g_gimmickHooks.startEvent(eventId, words, subject) : GIMMICK_EVENT_REFUSED;
  if (answer == GIMMICK_EVENT_BUSY) return false;
  if (answer == GIMMICK_EVENT_REFUSED) {
    platform::runtimeAssertionReport("boss event started", kGimmickReportSource, kBossEventRefusedLine);
  }
  return true;
}

}  // namespace Tavrin
