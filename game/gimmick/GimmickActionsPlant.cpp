/*
 * Runs three plants: one that closes on what touches it and removes it, a mushroom that throws
 * objects up, and a bud that opens with water and takes the girl in. Setup finds the animated
 * owner and must come first, as update does nothing without it. Execute starts a plant, reads
 * arguments or gathers touching objects; update moves the phase kept in gimmickState forward by
 * animation frames or by the timer. Touched objects are held in lists whose entries can turn null
 * when an object goes, so update drops such entries before using them.
 */
#include "game/gimmick/GimmickActionsPlant.h"

#include <algorithm>
#include <climits>

#include "game/character/Action.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/SaveData.h"
#include "game/gimmick/GimmickCreatureSupport.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/GimmickInvoker.h"
#include "game/world/Map.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

constexpr int kPlantWorkingZone = 5;
constexpr int kPlantSurface = 0;

constexpr int kFlytrapClosing = 1010;
constexpr int kFlytrapClosed = 1020;
// Before this frame of the closing sequence the plant still catches newcomers.
constexpr int kFlytrapMouthOpenFrames = 8;
constexpr int kFlytrapSwallowFrame = 12;
// Clears bits 8 and 9 (0x0300) of a victim's collision mask and keeps the rest.
constexpr std::uint16_t kFlytrapVictimMask = 0xFCFF;
constexpr int kFlytrapTrophyFlag = 6024;

constexpr int kKinokoBounceFrame = 10;
constexpr int kKinokoJumpButton = 7;
constexpr std::uint32_t kKinokoMouseJump = 1;

constexpr int kBudEnterMotion = 1120;
constexpr int kBudEnterFrame = 26;
constexpr int kBudClosingSound = 133;
constexpr int kBudUpButton = 0;
// Stick values below this count as up; -96 itself does not.
constexpr int kBudStickUp = -96;
constexpr int kBudLinkedMaskBit = 9;

void plantStartTimer(stcFrameCounter& timer) { timer.start(&g_timeChannels[TIME_CHANNEL_B], -1.0f); }

}  // namespace

// ---- Flytrap (87) ----

void clsGimmickAction_Flytrap::setup() {
  plantStartTimer(timer);
  flytrap = creatureAnime(owner_);
  victims.clear();
}

bool clsGimmickAction_Flytrap::execute(const stcActionRunContext& request) {
  running = true;
  return request.context != nullptr;
}

void clsGimmickAction_Flytrap::collectVictims() {
  if (flytrap == nullptr) return;
  creatureForEachTouchOfKind(*flytrap, kPlantWorkingZone, [this](b2Fixture*, b2Fixture* other, b2Contact*) {
    if (other->IsSensor()) return false;
    auto* object = dynamic_cast<clsObject*>(getBodyObject(other->GetBody()));
    // An object touching with several fixtures, or caught on an earlier update, is listed once.
    if (object == nullptr || std::find(victims.begin(), victims.end(), object) != victims.end()) return false;
    victims.push_back(object);
    // Taken away the moment it is caught, and not given back in this action.
    object->setMaskBits(static_cast<std::uint16_t>(object->getMaskBits() & kFlytrapVictimMask));
    return false;
  });
}

void clsGimmickAction_Flytrap::update() {
  if (flytrap == nullptr) return;
  // A victim that is gone since (deleted while the plant was grey, say) is nobody's to swallow.
  std::erase(victims, nullptr);
  clsMap* map = ownerMap();
  const int phase = flytrap->gimmickState;
  if (phase == FLYTRAP_OPEN) {
    collectVictims();
    if (victims.empty()) return;
    flytrap->setAnimeSeq(kFlytrapClosing);
    flytrap->gimmickState = FLYTRAP_CLOSING;
    for (clsObject* victim : victims) {
      if (auto* player = dynamic_cast<clsPlayerCharacter*>(victim)) player->colorActionBlocked_ = true;
    }
    return;
  }
  // A closed plant has no way back to open here, so it catches once.
  if (phase != FLYTRAP_CLOSING) return;
  const int frame = creatureFrame(flytrap);
  // Victims can join during frames 0 to 7; later arrivals are not swallowed.
  if (frame < kFlytrapMouthOpenFrames) collectVictims();
  if (frame == kFlytrapSwallowFrame) {
    // Without a map, or with a miss already flagged, nobody is swallowed.
    if (map == nullptr || map->missFlag_ != 0) return;
    clsObject* firstCharacter = nullptr;
    for (clsObject* victim : victims) {
      if (victim->getKind() == OBJECT_KIND_CHARACTER) {
        // The camera lets go of a character before it is switched off, so it does not go on
        // following one that is gone.
        map->removeFromCameraTargets(victim);
        if (firstCharacter == nullptr) firstCharacter = victim;
      }
      victim->setEnable(false);
      victim->setVisible(false);
      victim->setRemoved(true);
    }
    // Swallowed once: the frame may show for more than one update.
    victims.clear();
    if (firstCharacter != nullptr) {
      // The flag is written only when args[1] asks for it and it is still 0.
      if (argSet(1) && record_.args[1] != 0 && getFlag(kFlytrapTrophyFlag) == 0) setFlag(kFlytrapTrophyFlag, 1);
      // However many characters were caught, one miss is requested, for the first in the list.
      requestGimmickMiss(firstCharacter, flytrap, 0);
    }
  } else if (flytrap->sequenceEnded != 0) {
    flytrap->setAnimeSeq(kFlytrapClosed);
    flytrap->gimmickState = FLYTRAP_CLOSED;
  }
}

// ---- Kinoko (88) ----

void clsGimmickAction_Kinoko::setup() {
  plantStartTimer(timer);
  mushroom = creatureAnime(owner_);
  bouncers.clear();
  // The bounce plays this number plus 10: a rest sequence of 1000 bounces with 1010.
  restSequence = owner_ != nullptr && owner_->record() != nullptr ? owner_->record()->animeSeq : 0;
  highBounce = false;
}

void clsGimmickAction_Kinoko::addBouncer(clsObject* object) {
  for (const stcKinokoBouncer& b : bouncers) {
    if (b.object == object) return;
  }
  // The sideways speed is noted at the first touch, so the throw can give it back after the object
  // has slowed down on the cap. A second touch does not replace it.
  bouncers.push_back({object->getPostStepVelocity().x, object});
}

bool clsGimmickAction_Kinoko::execute(const stcActionRunContext& request) {
  running = true;
  if (request.context == nullptr) return false;
  if (argSet(0)) bounceSpeed = record_.args[0];
  if (argSet(1)) highBounceSpeed = record_.args[1];
  if (argSet(2)) pressWindow = twoFrameUnits(record_.args[2]);
  // The settings above are taken over for other triggers too; only a touch goes on to gather
  // bouncers.
  if (request.trigger != INVOKER_TOUCHING || mushroom == nullptr) return true;
  if (creatureIsColoured(mushroom) && request.context->getKind() == OBJECT_KIND_CHARACTER) {
    creatureResetFall(request.context);
  }
  auto* object = dynamic_cast<clsObject*>(request.context.get());
  // Touches during a bounce are not gathered here; update collects what is on the surface at the
  // throwing frame.
  if (mushroom->gimmickState == KINOKO_RESTING && object != nullptr) addBouncer(object);
  return true;
}

void clsGimmickAction_Kinoko::update() {
  if (mushroom == nullptr) return;
  // A bouncer that is gone since is not bounced.
  std::erase_if(bouncers, [](const stcKinokoBouncer& b) { return b.object == nullptr; });
  if (mushroom->gimmickState == KINOKO_RESTING) {
    if (bouncers.empty()) return;
    mushroom->setAnimeSeq(restSequence + 10);
    mushroom->gimmickState = KINOKO_BOUNCING;
    // A jump press from the bounce before must not raise this one.
    highBounce = false;
    return;
  }
  if (mushroom->gimmickState != KINOKO_BOUNCING) return;
  const clsMap* map = ownerMap();
  const int frame = creatureFrame(mushroom);
  // With a window of 4, a press counts on frames 6 to 10. Presses are checked before the surface
  // is searched, so a player must already be listed for one to count.
  if (frame >= kKinokoBounceFrame - pressWindow && frame <= kKinokoBounceFrame) {
    for (const stcKinokoBouncer& b : bouncers) {
      const auto* player = dynamic_cast<const clsPlayerCharacter*>(b.object.get());
      if (player != nullptr &&
          (player->isButtonTriggered(kKinokoJumpButton) || player->isMouseInput(kKinokoMouseJump))) {
        highBounce = true;
      }
    }
  }
  if (frame == kKinokoBounceFrame) {
    // Picks up what landed after the bounce began. Objects already listed keep the speed noted at
    // their first touch.
    creatureForEachTouchOfKind(*mushroom, kPlantSurface, [this](b2Fixture*, b2Fixture* other, b2Contact*) {
      if (other->IsSensor()) return false;
      auto* object = dynamic_cast<clsObject*>(getBodyObject(other->GetBody()));
      if (object == nullptr) return false;
      if (object->getKind() == OBJECT_KIND_CHARACTER) creatureResetFall(object);
      addBouncer(object);
      return false;
    });
    for (const stcKinokoBouncer& b : bouncers) {
      const auto* character = dynamic_cast<const clsCharacter*>(b.object.get());
      // The high speed goes to the controlled character alone; the others are thrown at the normal
      // speed even after a timely press.
      const bool controlled = character != nullptr && map != nullptr && map->controlledType() == character->charaType_;
      const int speed = controlled && highBounce ? highBounceSpeed : bounceSpeed;
      // Both speeds are divided by 100 for the body: a sideways 250 and a bounce of 1200 give
      // (2.5, 12).
      b.object->setLinearVelocity(b.velocityX / 100.0f, static_cast<float>(speed) / 100.0f);
    }
    // If the frame shows for a second update, only what still touches the surface is thrown again.
    bouncers.clear();
  } else if (mushroom->sequenceEnded != 0) {
    mushroom->setAnimeSeq(restSequence);
    mushroom->gimmickState = KINOKO_RESTING;
    bouncers.clear();
  }
}

// ---- Bud (92) ----

void clsGimmickAction_Bud::setup() {
  plantStartTimer(timer);
  bud = creatureAnime(owner_);
  openWater = argOr(1, 50);
  openFrames = twoFrameUnits(argOr(2, 30));
  // Kept as stored: whether it is set decides in update between the water mode and the phases.
  waterMode = record_.args[0];
  dryFrames = twoFrameUnits(argOr(3, 5));
  dryStep = argOr(4, 1);
  // Starting from the present count keeps the first update from taking old water for a new
  // watering.
  lastWater = owner_ != nullptr ? owner_->getWaterCount() : 0;
  openFrame = 0.0f;
  sequence = 1000;
  savedMaskBits.clear();
}

bool clsGimmickAction_Bud::execute(const stcActionRunContext&) {
  running = true;
  if (bud == nullptr) return false;
  // The animation stands still; update places its frame or lets it run.
  bud->setAnimeSpeed(0.0f);
  if (argSet(5)) sequence = record_.args[5];
  bud->setAnimeSeq(sequence);
  // The last key frame belongs to the sequence just set, so it is read after that.
  openFrame = bud->getEndKeyFrame();
  return true;
}

void clsGimmickAction_Bud::dry(int water) {
  const long long less = static_cast<long long>(water) - dryStep;
  // Held between 0 and the present count, so a negative step cannot add water: 3 less 5 gives 0.
  // The wider type keeps the subtraction from overflowing.
  bud->setWaterCount(static_cast<int>(std::clamp<long long>(less, 0, water > 0 ? water : 0)));
}

void clsGimmickAction_Bud::update() {
  if (bud == nullptr) return;
  std::vector<clsMapGimmick*> linked;
  bud->collectLinkedGimmicks(linked);
  // A linked part carried away freezes the bud where it stands.
  for (const clsMapGimmick* g : linked) {
    if (g->isDisabled()) return;
  }
  const int water = bud->getWaterCount();
  if (isArgSet(waterMode)) {
    updateWaterMode(water);
  } else {
    updatePhases(water);
  }
  // Keeps the count read at the start of this update, before drying or the limit of 99 changed it.
  lastWater = water;
  letTheGirlIn();
}

void clsGimmickAction_Bud::updateWaterMode(int water) {
  // Each rise in water closes the bud's phase again and restarts its wait.
  if (water > lastWater) {
    bud->gimmickState = BUD_CLOSED;
    timer.rewind();
  } else {
    timer.step();
  }
  const float twiceDry = 2.0f * static_cast<float>(dryFrames);
  // While closing, one dryStep is lost per period, until a new watering.
  if (bud->gimmickState == BUD_CLOSING && timer.frame >= twiceDry) {
    dry(water);
    timer.rewind();
  } else if (bud->gimmickState == BUD_CLOSED && timer.frame >= 2.0f * static_cast<float>(openFrames)) {
    // The timer is not rewound here, so if the wait was at least as long as a drying period, the
    // first drying can come on the next update.
    bud->gimmickState = BUD_CLOSING;
  }
  // Water serves as a percentage of the last frame: 50 with an openFrame of 41 gives 20.5, shown
  // as 20.
  const float shown = std::trunc(static_cast<float>(water) * openFrame / 100.0f);
  if (bud->getAnimeFrame() != shown) bud->setAnimeFrame(shown);
  // Taken down to 99, so a later return to 100 can count as a rise again.
  if (bud->getWaterCount() == 100) bud->setWaterCount(99);
}

void clsGimmickAction_Bud::updatePhases(int water) {
  const bool watered = water > lastWater;
  switch (bud->gimmickState) {
    case BUD_CLOSED:
      // The count has to exceed the limit: with the default of 50, opening starts at 51.
      if (water > openWater) {
        bud->setAnimeSpeed(1.0f);
        bud->gimmickState = BUD_OPENING;
        timer.rewind();
        savedMaskBits.clear();
        std::vector<clsMapGimmick*> linked;
        bud->collectLinkedGimmicks(linked);
        for (clsMapGimmick* g : linked) {
          // Whether bit 9 was set is noted before it is cleared, so closing can restore it just
          // where it was.
          savedMaskBits.push_back({g, (g->getMaskBits() & (1u << kBudLinkedMaskBit)) != 0});
          g->setMaskBit(kBudLinkedMaskBit, false);
        }
        return;
      }
      if (watered) {
        timer.rewind();
      } else {
        timer.step();
      }
      // Left unwatered, a closed bud slowly loses what it has, so slow watering may never reach
      // the limit.
      if (timer.frame >= 2.0f * static_cast<float>(dryFrames)) {
        dry(water);
        timer.rewind();
      }
      return;
    case BUD_OPENING:
      if (bud->sequenceEnded != 0) {
        bud->gimmickState = BUD_OPEN;
        timer.rewind();
      }
      return;
    case BUD_OPEN:
      if (watered) {
        // Watering an open bud restarts its wait and so keeps it open.
        timer.rewind();
      } else {
        timer.step();
      }
      if (water == 100) bud->setWaterCount(99);
      if (timer.frame >= 2.0f * static_cast<float>(openFrames)) {
        // Closing shows the sequence backwards by hand, so the speed is set to 0 and the frame
        // starts just below the end.
        bud->setAnimeFrame(openFrame - 2.0f);
        bud->setAnimeSpeed(0.0f);
        bud->gimmickState = BUD_CLOSING;
        timer.rewind();
        postSoundTableEvent(*bud, kBudClosingSound);
      }
      return;
    case BUD_CLOSING:
      timer.step();
      if (bud->getAnimeFrame() > 0.0f) {
        // With an openFrame of 40, a timer at 10 shows frame 30. Once the frame is no longer above
        // 0, the next update finishes the closing.
        bud->setAnimeFrame(openFrame - timer.frame);
        return;
      }
      bud->setAnimeFrame(0.0f);
      bud->setAnimeSpeed(0.0f);
      // Emptied, so it must be watered past the limit again before it reopens.
      bud->setWaterCount(0);
      bud->gimmickState = BUD_CLOSED;
      timer.rewind();
      for (const stcBudMaskBit& saved : savedMaskBits) {
        // Parts that are gone, or had no bit 9 before the opening, are passed over.
        if (saved.hadBit9 && saved.gimmick != nullptr) saved.gimmick->setMaskBit(kBudLinkedMaskBit, true);
      }
      savedMaskBits.clear();
      return;
    default: return;
  }
}

void clsGimmickAction_Bud::letTheGirlIn() {
  // The way in exists only in this motion and after frame 26.
  if (bud->getAnimeMotion() != kBudEnterMotion || bud->getAnimeFrame() <= static_cast<float>(kBudEnterFrame)) return;
  clsMap* map = ownerMap();
  auto* girl = dynamic_cast<clsPlayerCharacter*>(map != nullptr ? map->girl() : nullptr);
  // Bit 0 of her action flags must be set, and she must not be climbing in already, or the action
  // would restart on each update.
  if (girl == nullptr || (girl->getActionFlags() & 1u) == 0 || girl->currentActionId() == ACTION_LADDER_BUD) return;
  // Either the held button or the stick pushed far enough is sufficient.
  if (!girl->isButtonDown(kBudUpButton) && girl->getStickY() >= kBudStickUp) return;
  stcIntRect hers;
  if (!creatureCharacterHitBox(*girl, hers)) return;
  stcIntRect overlap;
  // The two hit boxes must overlap in world space; the overlap itself is not used.
  if (!intersectRect(overlap, creatureWorldHitBox(*bud), hers)) return;
  // Without the hook she stays outside; the values passed are zeros.
  if (g_gimmickHooks.startPlayerAction) {
    const std::int32_t values[kActionValueCount] = {};
    g_gimmickHooks.startPlayerAction(girl, ACTION_LADDER_BUD, 0, bud, values);
  }
}

}  // namespace Tavrin
