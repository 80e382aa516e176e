// The boss Viola's projectiles: bats, rising thorns, knives (placed, then flying) and the markers
// of her last phase, each a stage gimmick run as an entry of the boss's action every frame until
// its handler finishes it.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/framework/GameRandom.h"
#include "game/gimmick/GimmickActionViola.h"
#include "game/gimmick/GimmickBossSupport.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/Object.h"
#include "game/world/ObjectBase.h"
#include "game/world/TimeChannels.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

namespace {

constexpr float kViolaEntryPi = std::numbers::pi_v<float>;

// A carried projectile of this material is still handled.
constexpr int kViolaCarriedMaterial = 15;
constexpr int kViolaKnifeLandSound = 161;
constexpr int kViolaMarkerFirstId = 5500;
constexpr int kViolaPartnerOffset = 1000;

void violaClearMask(clsMapGimmick_Anime& gimmick, int bits) {
  gimmick.setMaskBits(static_cast<std::uint16_t>(gimmick.getMaskBits() & ~bits));
}

// The knife's partner: the gimmick whose record id is the knife's + 1000.
clsMapGimmick_Anime* violaPartnerOf(const clsMapGimmick_Anime& knife) {
  const clsMap* map = knife.getMap();
  if (map == nullptr || knife.record_ == nullptr) return nullptr;
  const long long id = static_cast<long long>(knife.record_->id) + kViolaPartnerOffset;
  if (id > INT32_MAX) return nullptr;
  return dynamic_cast<clsMapGimmick_Anime*>(map->findGimmick(static_cast<int>(id)));
}

}  // namespace

void clsGimmickAction_Viola::runEntries() {
  // The handlers may append (a homing knife leaves a marker); the list keeps the walk valid and the
  // new entry is visited in the same pass.
  for (stcViolaEntry& entry : entries) {
    if (entry.kind < VIOLA_ENTRY_BAT) continue;
    clsMapGimmick_Anime* object = entry.object;
    if (object == nullptr) {
      entry.kind = VIOLA_ENTRY_FINISHED;
      continue;
    }
    // Being carried, it waits, clock and all, unless its material keeps it going or it flies.
    if (object->isDisabled() && !(object->record_ != nullptr && object->record_->material == kViolaCarriedMaterial) &&
        entry.kind != VIOLA_ENTRY_FLYING_KNIFE) {
      continue;
    }
    const bool done = updateEntry(entry);
    // A grey projectile stands still; only a flying knife counts on while grey.
    if ((object->getColor() > 1 || entry.kind == VIOLA_ENTRY_FLYING_KNIFE) && entry.counter.running) {
      entry.counter.step();
    }
    if (done) entry.kind = VIOLA_ENTRY_FINISHED;
  }
  entries.remove_if([](const stcViolaEntry& e) { return e.kind == VIOLA_ENTRY_FINISHED; });
}

bool clsGimmickAction_Viola::updateEntry(stcViolaEntry& entry) {
  clsMapGimmick_Anime& object = *entry.object;
  switch (entry.kind) {
    case VIOLA_ENTRY_BAT: return updateBat(object, entry.counter);
    case VIOLA_ENTRY_THORN: return updateThorn(object, entry.counter, entry.value);
    case VIOLA_ENTRY_KNIFE: return updateKnife(object, entry.counter, entry.row);
    case VIOLA_ENTRY_FLYING_KNIFE: return updateFlyingKnife(object, entry.counter);
    case VIOLA_ENTRY_MARKER: return updateMarker(object, entry.counter);
    default: return false;
  }
}

bool clsGimmickAction_Viola::updateBat(clsMapGimmick_Anime& bat, const stcFrameCounter& counter) {
  if (counter.crossedFrame(0)) {
    bat.setGravityScale(0.0f);
    bat.setMaskBits(0);
    bat.setAnimeSeq(7100);
    bossShow(&bat);
    if (bat.record_ != nullptr) {
      bat.setPosition(clsVector3{-static_cast<float>(bat.record_->posX), -static_cast<float>(bat.record_->posY),
                                 bat.getPosition().z, 1.0f},
                      false);
    }
  }
  if (counter.crossedFrame(100)) {
    bat.setMaskBits(kBossMaskGirlReach);
    bat.setAnimeSeq(7000 + 10 * (gameRand() % 3));
  }
  if (counter.frame > 100.0f && bat.getColor() == 1) {
    // Its colour was taken: it gets it back at once and leaves.
    bat.setMaskBits(0);
    bat.setColor(2, 0, true);
    bat.setAnimeSeq(7200);
  }
  bool finished = false;
  if (attackKind == VIOLA_ATTACK_TIME_SLOW && attackStep == 1) {
    if (attackCounter.crossedFrame(200)) {
      bat.setMaskBits(0);
      bat.setAnimeSeq(7200);
    }
    if (attackCounter.frame >= 400.0f) finished = true;
  }
  if (std::abs(bat.sequence) == 7200 && bossOnEndKey(&bat)) finished = true;
  if (!finished) return false;
  bossHide(&bat);
  return true;
}

bool clsGimmickAction_Viola::updateThorn(clsMapGimmick_Anime& thorn, const stcFrameCounter& counter,
                                         std::int32_t delay) {
  const long long a = thornRow != nullptr ? thornRow->riseDelay1 : 0;
  const long long b = thornRow != nullptr ? thornRow->riseDelay2 : 0;
  if (counter.crossedFrame(0)) {
    bossShow(&thorn);
    // The warning.
    thorn.setAnimeSeq(2000);
  }
  if (counter.crossedFrame(twoFrameUnits(a + b + delay))) thorn.setAnimeSeq(1000);
  if (counter.crossedFrame(twoFrameUnits(a + b + delay + 90))) thorn.setAnimeSeq(1010);
  if (std::abs(thorn.sequence) == 1010 && bossOnEndKey(&thorn)) {
    bossHide(&thorn);
    return true;
  }
  const clsMap* map = ownerMap();
  clsCharacter* giant = map != nullptr ? map->giant() : nullptr;
  if (std::abs(thorn.sequence) == 1000 && !bossOnEndKey(&thorn) && giant != nullptr && thorn.isTouchingObject(giant)) {
    // It pushes the giant aside; carrying the girl, he sets her down and she is thrown up and aside.
    bossThornPushesGiant(thorn, *giant, true);
  }
  return false;
}

bool clsGimmickAction_Viola::updateKnife(clsMapGimmick_Anime& knife, const stcFrameCounter& counter,
                                         const stcViolaAttackKnifePattern& row) {
  if (counter.crossedFrame(0)) {
    // Its delay is over: it comes into view.
    knife.setGravityScale(0.0f);
    knife.caught_ = 0;
    knife.rotatable = 0;
    if (b2Body* body = knife.getBody()) body->SetFixedRotation(true);
    bossShow(&knife);
    knife.setRemoved(false);
    knife.setAnimeSeq(6000);
    violaClearMask(knife, kBossMaskGirlReach | kBossMaskGiantReach);
  }
  const float f = counter.frame;
  if (f >= 0.0f && f <= 60.0f) {
    // It slides in 60 frames from its start to its place.
    const double t = static_cast<double>(f) / 60.0;
    const double x = -static_cast<double>(row.x) - t * (static_cast<double>(row.x2) - row.x);
    const double y = -static_cast<double>(row.y) - t * (static_cast<double>(row.y2) - row.y);
    knife.setPosition(clsVector3{static_cast<float>(x), static_cast<float>(y), knife.getPosition().z, 1.0f}, false);
  }
  if (f >= 60.0f && knife.getColor() == 2) {
    // It shows where it will fly, once, and turns grey.
    if (clsMapGimmick_Anime* partner = violaPartnerOf(knife)) {
      bossShow(partner);
      const float a = knife.getAngle() + kViolaEntryPi / 2.0f;
      const clsVector3 at = knife.getPosition();
      partner->setPosition(
          clsVector3{at.x + 1000.0f * std::cos(a), at.y + 1000.0f * std::sin(a), partner->getPosition().z, 1.0f},
          false);
      partner->setAnimeSeq(2000);
      partner->setAngle(a, true, true);
    }
    knife.setColor(1, 0, true);
  }
  // A placed knife ends only by flying or by being cleared.
  return false;
}

bool clsGimmickAction_Viola::updateFlyingKnife(clsMapGimmick_Anime& knife, const stcFrameCounter& counter) {
  const int launch = twoFrameUnits(knifeRow != nullptr ? knifeRow->launchTime : 0);
  clsMapGimmick_Anime* partner = violaPartnerOf(knife);
  if (counter.crossedFrame(0)) {
    if (!knife.isEnable()) {
      // Lifted away (or never shown) before it could fly.
      bossHide(partner);
      return true;
    }
    knife.setGravityScale(0.0f);
    bossShow(&knife);
  }
  if (counter.crossedFrame(launch)) {
    violaClearMask(knife, kBossMaskGirlReach | kBossMaskGiantReach);
    knife.setColor(2, 0, true);
    bossHide(partner);
  }
  if (counter.frame <= static_cast<float>(launch)) return false;
  const int mask = knife.getMaskBits();
  constexpr int kReach = kBossMaskGirlReach | kBossMaskGiantReach;
  // Only a knife at a standstill is launched: one that moves is left to go its way.
  if (knife.getBody() != nullptr && knife.getGravityScale() == 0.0f && knife.getLinearVelocity().Length() == 0.0f) {
    // It flies towards where its partner was shown.
    const float a = knife.getAngle() + kViolaEntryPi / 2.0f;
    knife.setLinearVelocity(10.0f * std::cos(a), 10.0f * std::sin(a));
  }
  if ((mask & kBossMaskGround) != 0 && knife.isOnGround(-1) && (mask & kReach) == 0) {
    knife.setGravityScale(1.0f);
    if (phase == 4) {
      knife.setMaskBits(static_cast<std::uint16_t>(mask | kReach | kViolaMaskFight));
    } else {
      // It lands grey and silent; given colour again, it can knock her down.
      knife.setMaskBits(static_cast<std::uint16_t>(mask | kBossMaskGirlReach | kViolaMaskFight));
      knife.setColor(1, 0, true);
      knife.setMuteColorLossSound(true);
    }
    postSoundTableEvent(knife, kViolaKnifeLandSound);
  } else if (knife.getColor() > 1 && (mask & kBossMaskGirlReach) != 0) {
    // Coloured again by the girl: now the giant may lift it.
    knife.setMaskBits(static_cast<std::uint16_t>((mask & ~kBossMaskGirlReach) | kBossMaskGiantReach));
  } else if (knife.isDisabled()) {
    knife.setGravityScale(1.0f);
    violaClearMask(knife, kBossMaskGiantReach | kBossMaskGround);
  } else if (knife.isThrown() && knife.getColor() == 2) {
    const clsVector3 at = knife.getPosition();
    const clsVector3 target = boss->getPosition();
    const float dx = target.x - at.x;
    const float dy = target.y + 150.0f - at.y;
    const b2Vec2 v = knife.getLinearVelocity();
    const bool toward = (dx > 0.0f && v.x > 0.0f) || (dx < 0.0f && v.x < 0.0f);
    if (phase == 4 && toward) {
      // It homes in on the point above her.
      if (knife.getGravityScale() > 0.0f) knife.setGravityScale(0.0f);
      const float a = std::atan2(dx, -dy);
      knife.setAngle(a + kViolaEntryPi, true, true);
      if (dx * dx + dy * dy < kViolaMarkerReach * kViolaMarkerReach) {
        (void)placeMarker(knife);
        bossHide(&knife);
        return true;
      }
      knife.setAngle(a + kViolaEntryPi, true, true);
      knife.setLinearVelocity(10.0f * std::cos(a - kViolaEntryPi / 2.0f), 10.0f * std::sin(a - kViolaEntryPi / 2.0f));
    } else {
      // It points along its flight.
      knife.setAngle(std::atan2(v.x, -v.y) + kViolaEntryPi, true, true);
    }
  }
  const clsVector3 at = knife.getPosition();
  if (at.x > static_cast<float>(mapRect[0]) || at.x < static_cast<float>(mapRect[2]) ||
      at.y < static_cast<float>(mapRect[3])) {
    bossHide(&knife);
    return true;
  }
  return false;
}

bool clsGimmickAction_Viola::placeMarker(clsMapGimmick_Anime& knife) {
  // The final needs this many markers; a knife arriving after the last one leaves none.
  if (hitCount >= kViolaFinalMarkers) return false;
  clsMapGimmick_Anime* marker = animeGimmick(kViolaMarkerFirstId + 10LL * hitCount);
  ++hitCount;
  Dovk::Core::debugPrintf("boss Viola hit by a thrown knife, %d of %d\n", hitCount, kViolaFinalMarkers);
  // A marker the stage lacks is skipped: the hit still counts towards the final.
  if (marker == nullptr) return false;
  marker->setPosition(knife.getPosition(), false);
  marker->setAngle(knife.getAngle(), false, false);
  marker->setColor(1, 0, true);
  appendEntry(marker, VIOLA_ENTRY_MARKER, 0.0f);
  return true;
}

bool clsGimmickAction_Viola::updateMarker(clsMapGimmick_Anime& marker, const stcFrameCounter& counter) {
  // Grey, its clock stands: frame 0 holds every frame.
  if (counter.crossedFrame(0) && !marker.isEnable()) {
    marker.setGravityScale(0.0f);
    marker.stop();
    bossShow(&marker);
    marker.setCategoryBits(0);
    marker.setMaskBits(0);
    marker.setAnimeSeq(6000);
  }
  // Markers stay until the defeat.
  return false;
}

}  // namespace Tavrin
