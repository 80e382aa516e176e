// Call targets and lift or colour targets of a character: the two searches, their order, the
// selection and the markers.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "game/character/PlayerCharacter.h"
#include "game/character/ShelfMarkers.h"
#include "game/world/AnimeHitArea.h"
#include "game/world/Box2DWorld.h"
#include "game/world/EffectManager.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "game/world/MapGimmick.h"
#include "game/world/PhysicsQuery.h"
#include "game/world/particle/ParticleSystem.h"

namespace Tavrin {

namespace {

constexpr int kMarkerEffect = 10400;
// Each candidate's marker plays 1010 until the candidate is the selected one, then 1000;
// selectTarget picks between them anew for every marker it places.
constexpr int kTargetMotion = 1010;
constexpr int kSelectedTargetMotion = 1000;
constexpr int kBookshelfAction = 93;
constexpr int kShelfSlots = 5;
// The hit kind of a device's working zone: a shelf is called through it.
constexpr int kWorkingZoneKind = 5;
// Gimmicks of this record material are not the giant's to call.
constexpr int kGirlOnlyMaterial = 12;
// Record kind and material that the giant may lift whatever their lift type.
constexpr int kLiftableKind = 6;
constexpr int kLiftableMaterial = 15;
constexpr int kCowerMotion = 4000;

// These three are positions in buttons_, not button numbers. With the table that init fills,
// position 8 gives button 2, position 9 gives button 3 and position 0 gives button 8.
constexpr int kPreviousButton = 8;
constexpr int kNextButton = 9;
constexpr int kCallButton = 0;
// Bits for isMouseInput, which tests them against the mouse state; each is an alternative to the
// button of the same role.
constexpr std::uint32_t kMouseCall = 8;
constexpr std::uint32_t kMousePrevious = 0x80;
constexpr std::uint32_t kMouseNext = 0x100;

// Null both for a missing fixture and for a body whose owner is no clsObject, so callers have to
// test the result.
clsObject* objectOf(const b2Fixture* fixture) {
  if (fixture == nullptr) return nullptr;
  return dynamic_cast<clsObject*>(getBodyObject(fixture->GetBody()));
}

// A gimmick kind may know its fixtures' hit kinds better than the world.
int hitKindOf(const b2Fixture* fixture, clsObject* owner) {
  if (clsMapGimmick* gimmick = asMapGimmick(owner)) return gimmick->getFixtureHitKind(fixture);
  return getFixtureHitKind(fixture);
}

// A negative result puts a before b. The tests run from strongest to weakest, and the first one
// that tells the two apart decides: coloured first, then callable, then anything that is no
// character, then the lower record id.
int compareObjects(clsObject* a, clsObject* b) {
  // A missing object goes behind a present one, and two missing ones tie.
  if (a == nullptr || b == nullptr) {
    if (a == b) return 0;
    return a == nullptr ? 1 : -1;
  }
  const bool colouredA = a->getColor() >= 2;
  const bool colouredB = b->getColor() >= 2;
  if (colouredA != colouredB) return colouredA ? -1 : 1;
  // The ranking asks without naming a caller, while collectCallTargets passes the character itself
  // when it decides whether an object is let in.
  const bool callableA = a->canCallByCharacter(nullptr);
  const bool callableB = b->canCallByCharacter(nullptr);
  if (callableA != callableB) return callableA ? -1 : 1;
  const bool characterA = a->getKind() == OBJECT_KIND_CHARACTER;
  const bool characterB = b->getKind() == OBJECT_KIND_CHARACTER;
  if (characterA != characterB) return characterA ? 1 : -1;
  const clsMapGimmick* gimmickA = asMapGimmick(a);
  const clsMapGimmick* gimmickB = asMapGimmick(b);
  // Ids are compared only between two gimmicks that both have a record; every other pair that gets
  // this far is a tie.
  if (gimmickA == nullptr || gimmickB == nullptr || gimmickA->record_ == nullptr || gimmickB->record_ == nullptr) {
    return 0;
  }
  // Equal ids give 1 whichever way round they are asked. sortCandidates swaps only on a negative
  // result, so such a pair keeps its search order.
  return gimmickA->record_->id < gimmickB->record_->id ? -1 : 1;
}

// The orders tie a gimmick with a plain object but not two gimmicks, so they are not transitive:
// a library sort may run past the ends on them. This one only moves an entry before its
// neighbour that it sorts before, and keeps ties in search order.
template <class T, class Compare>
void sortCandidates(std::vector<T>& items, Compare compare) {
  // Insertion sort by neighbour swaps. Ids 7, 3, 5 become 3, 7, 5 in the first round and 3, 5, 7
  // in the second. The test j > 0 comes before the comparison, so items[j - 1] always exists.
  for (std::size_t i = 1; i < items.size(); ++i) {
    for (std::size_t j = i; j > 0 && compare(items[j], items[j - 1]) < 0; --j) std::swap(items[j], items[j - 1]);
  }
}

// Candidates are the same when they point to the same object; position and marker play no part.
// This keeps an object with several fixtures or particles down to one entry.
bool hasCandidate(const std::vector<stcTargetCandidate>& candidates, const clsObject* object) {
  return std::any_of(candidates.begin(), candidates.end(),
                     [object](const stcTargetCandidate& c) { return c.object == object; });
}

// The centre is taken once, at the time of the search. The marker fields are left for selectTarget
// to fill after merging and sorting.
void addCandidate(std::vector<stcTargetCandidate>& candidates, clsObject* object) {
  const clsVector3 centre = object->getCenterPos();
  stcTargetCandidate candidate;
  candidate.object = object;
  candidate.x = centre.x;
  candidate.y = centre.y;
  candidates.push_back(candidate);
}

bool isGiant(const clsObject* object) {
  if (object->getKind() != OBJECT_KIND_CHARACTER) return false;
  const auto* character = dynamic_cast<const clsCharacter*>(object);
  return character != nullptr && character->charaType_ == CHARA_TYPE_GIANT;
}

// Whether the giant may take up the object that t belongs to.
bool giantMayLift(clsObject& object, const b2Fixture* t) {
  if (!object.isActive()) return false;
  // An object held by something of a colour below 2 cannot be taken away from its holder.
  if (const clsObject* holder = object.getHolder(); holder != nullptr && holder->getColor() < 2) return false;
  if (const clsMapGimmick* gimmick = asMapGimmick(&object); gimmick != nullptr && object.getColor() >= 2) {
    const stcMapGimmick* record = gimmick->record_;
    // These gimmicks may be taken through any of their fixtures, sensors included. The next test
    // asks the other coloured gimmicks for lift type 1 and a solid fixture.
    if (record != nullptr && (record->kind == kLiftableKind || record->material == kLiftableMaterial)) return true;
    if (gimmick->getLiftType() == 1 && !t->IsSensor()) return true;
  }
  // Characters need no colour, only a solid fixture. Whatever is neither a character nor a gimmick
  // accepted above ends here as false.
  return object.getKind() == OBJECT_KIND_CHARACTER && !t->IsSensor();
}

// One of the five rays from the follower body's centre to the sides of t meets nothing but the
// character, t's own body and the other character.
bool canSee(clsBox2DWorld& world, const b2Vec2& from, const b2Fixture* t, const b2Body* mainBody,
            const b2Body* otherBody) {
  stcRayCastFilter filter;
  filter.includeSensors = 0;
  filter.category = 0xFFFF;
  filter.mask = 0xFFFF;
  // The three bodies left out are the ones that would otherwise block nearly every ray: the
  // searcher's own, the target's and the other character's. The last may be null when there is no
  // other character to leave out.
  filter.ignoreBodies[0] = mainBody;
  filter.ignoreBodies[1] = t->GetBody();
  filter.ignoreBodies[2] = otherBody;
  // One clear ray is enough, so a target half hidden behind a wall still counts; it is refused
  // only when all five are blocked.
  for (int side = 0; side < 5; ++side) {
    const b2Vec2 to = getShapeSidePoint(t, side);
    if (!rayCastTest(world, from.x, from.y, to.x, to.y, &filter)) return true;
  }
  return false;
}

}  // namespace

int compareCallCandidates(const b2Fixture* a, const b2Fixture* b) { return compareObjects(objectOf(a), objectOf(b)); }

// Both searches share compareObjects, so call targets and lift or colour targets are ranked by the
// same rules.
int compareTargets(const stcTargetCandidate& a, const stcTargetCandidate& b) {
  return compareObjects(a.object, b.object);
}

// ---- call targets ----

void clsPlayerCharacter::collectCallTargets() {
  // Markers outlive the update in which they are made: the search marks all of them stale, clears
  // the mark on those whose object is found again, adds markers for new objects and drops the
  // rest. The selected marker then fills callTarget_, which updateCallIcon reads later in the same
  // update.
  if ((charaType_ == CHARA_TYPE_GIRL && isFlowerStage()) || carrier_ != nullptr || followerBody_ == nullptr ||
      !controllable_) {
    callMarkers_.clear();
    // Without markers nothing is selected: a call must not reach an object no longer marked.
    callTarget_ = nullptr;
    callTargetPoint_ = 0;
    callTargetKey_ = 0;
    return;
  }
  std::array<b2Fixture*, kAABBQueryCapacity> found{};
  stcAABBQueryResult result;
  result.fixtures = found.data();
  if (clsBox2DWorld* world = getWorld()) {
    // The search box is 50 wide and 175 high, standing on the character's position: at (100, 40)
    // it spans x 75 to 125 and y 40 to 215.
    const int x = static_cast<int>(position_.x);
    const int y = static_cast<int>(position_.y);
    queryAABB(result, *world, x + 25, y + 175, x - 25, y);
  }
  // The count is held within the array, so the copy cannot run past the end of found.
  std::vector<b2Fixture*> fixtures(found.begin(), found.begin() + std::clamp(result.count, 0, kAABBQueryCapacity));
  if (fixtures.size() > 1) sortCandidates(fixtures, compareCallCandidates);

  for (const std::shared_ptr<clsMarker>& marker : callMarkers_) marker->stale_ = true;
  for (b2Fixture* fixture : fixtures) {
    clsObject* object = objectOf(fixture);
    if (object == nullptr || object == this || object->getColor() < 2 || !object->canCallByCharacter(this)) continue;
    clsMapGimmick* gimmick = asMapGimmick(object);
    const bool shelf = gimmick != nullptr && gimmick->hasActionType(kBookshelfAction);
    // A shelf is met through each of its fixtures in the box; only its working zone lets it
    // through.
    if (shelf && gimmick->getFixtureHitKind(fixture) != kWorkingZoneKind) continue;
    if (gimmick != nullptr && charaType_ == CHARA_TYPE_GIANT && gimmick->record_ != nullptr &&
        gimmick->record_->material == kGirlOnlyMaterial) {
      continue;
    }
    // Found again: its markers stay (all of them, a shelf has one per slot).
    bool known = false;
    for (const std::shared_ptr<clsMarker>& marker : callMarkers_) {
      if (marker->owner_ != object) continue;
      marker->stale_ = false;
      known = true;
    }
    // This also catches an object met through a second fixture in the same search: the marker
    // added for the first one is already in the list.
    if (known) continue;
    const clsVector3 at = object->getPosition();
    if (!shelf) {
      auto marker = std::make_shared<clsMarker>();
      marker->init(object, 0, 0, clsVector3{0.0f, 0.0f, -at.z, 1.0f});
      marker->start();
      callMarkers_.push_back(std::move(marker));
      continue;
    }
    // One marker per filled slot; a slot that the shelf stands in itself is empty.
    int filled = 0;
    // The filled slots are counted first because both the sideways shift and the key of every
    // marker depend on the total.
    for (int slot = 0; slot < kShelfSlots; ++slot) {
      if (gimmick->getSubstitute(slot) != gimmick) ++filled;
    }
    if (filled < 1 || filled > kShelfMarkerMostSlots) continue;
    const clsVector3 centre = gimmick->getCenterPos();
    const stcMapGimmick* record = gimmick->record_;
    // Record scales are percentages: 150 gives 1.5. A gimmick without a record counts as unscaled.
    const float scaleX = record != nullptr ? static_cast<float>(record->scaleX) / 100.0f : 1.0f;
    const float scaleY = record != nullptr ? static_cast<float>(record->scaleY) / 100.0f : 1.0f;
    // k counts filled slots only, while slot keeps the shelf's own numbering. With slots 1 and 3
    // filled, the first marker gets slot 1 and 2 - 6 - 0 = -4, the second slot 3 and 2 - 6 - 1 =
    // -5.
    int k = 0;
    for (int slot = 0; slot < kShelfSlots; ++slot) {
      if (gimmick->getSubstitute(slot) == gimmick) continue;
      const float shift = shelfMarkerShift(filled, k);
      auto marker = std::make_shared<clsMarker>();
      marker->init(
          object, slot, filled - 6 - k,
          clsVector3{at.x - centre.x + shift * scaleX, at.y - centre.y + kShelfMarkerRise * scaleY, -at.z, 1.0f});
      marker->start();
      callMarkers_.push_back(std::move(marker));
      ++k;
    }
  }
  // What is still stale was not found in this search.
  std::erase_if(callMarkers_, [](const std::shared_ptr<clsMarker>& m) { return m->stale_; });

  const int n = static_cast<int>(callMarkers_.size());
  callIndex_ = std::clamp(callIndex_, 0, n);
  // The target is cleared before the selection is read, so a frame without markers leaves nothing
  // to call.
  callTarget_ = nullptr;
  callTargetPoint_ = 0;
  callTargetKey_ = 0;
  // While the character cowers the markers stay up, but the buttons do not move the selection. The
  // test for n also keeps the remainders below from dividing by zero.
  if (state_ != CHARA_STATE_COWERING && state_ != CHARA_STATE_COWER_END && n > 0) {
    if (isButtonTriggered(buttons_[kPreviousButton]) || isMouseInput(kMousePrevious)) {
      // Adding n before taking 1 away keeps the sum from going negative: from index 0 of 3, (0 + 3
      // - 1) % 3 gives 2, the last one.
      callIndex_ = (callIndex_ + n - 1) % n;
    }
    if (isButtonTriggered(buttons_[kNextButton]) || isMouseInput(kMouseNext)) callIndex_ = (callIndex_ + n + 1) % n;
  }
  // The selected marker hands over its owner together with its two values, so for a shelf the
  // target includes which slot was meant.
  for (int i = 0; i < n; ++i) {
    clsMarker& marker = *callMarkers_[static_cast<std::size_t>(i)];
    const bool selected = i == callIndex_;
    if (selected) {
      callTarget_ = dynamic_cast<clsObject*>(marker.owner_.get());
      callTargetPoint_ = marker.valueA_;
      callTargetKey_ = marker.valueB_;
    }
    marker.setVariant(selected);
  }
}

// ---- lift and colour targets ----

void clsPlayerCharacter::selectTarget() {
  // The candidate list is built anew from two sources, the follower body's contacts and the
  // particles nearby. It is then merged for the girl, sorted and matched with the previous list,
  // so that a target found again keeps its marker.
  const bool girl = charaType_ == CHARA_TYPE_GIRL;
  const bool giantBusy = !girl && (liftStage_ != 0 || (throwStage_ >= 1 && throwStage_ <= 3));
  // Leaving here keeps the list and targetObject_ as they are. During a lift or throw that
  // matters: placeLiftedObject and buildBody go on using targetObject_ as the object in the
  // giant's hands.
  if ((girl && isFlowerStage()) || giantBusy || carrier_ != nullptr || followerBody_ == nullptr || !controllable_) {
    return;
  }
  targetObject_ = nullptr;
  std::vector<stcTargetCandidate> previous = std::move(targetCandidates_);
  // A moved-from vector has no promised content, so it is emptied before it is filled again.
  targetCandidates_.clear();

  if (clsBox2DWorld* world = getWorld()) {
    clsCharacter* other = nullptr;
    if (map_ != nullptr) other = girl ? map_->giant() : map_->girl();
    // The other character must not hide a target behind it; it is left out of the rays only while
    // it is enabled and has a body.
    const b2Body* otherBody = other != nullptr && other != this && other->isEnable() ? other->getBody() : nullptr;
    const b2Vec2 from = Tavrin::getFixturesCenter(followerBody_, true);
    forEachTouchingContact(followerBody_, [&](const stcOwnContact& c) {
      b2Fixture* t = c.other;
      if (t->GetBody() == body_ || t->GetBody() == followerBody_) return false;
      clsObject* object = objectOf(t);
      if (object == nullptr || object == this) return false;
      // The girl needs a fixture with a hit kind above 0; the giant goes by giantMayLift.
      if (girl ? hitKindOf(t, object) <= 0 : !giantMayLift(*object, t)) return false;
      // The rays come after the plain tests, so they are cast only for fixtures that could be
      // targets at all.
      if (!canSee(*world, from, t, body_, otherBody)) return false;
      if (girl) {
        const int colour = object->getColor();
        if (isGiant(object)) return false;
        // The range is tested before the colour is used as an index. With the table from init only
        // colours 1 and 2 pass; a colour of 5 or more is refused, not read past the end.
        if (colour < 0 || colour >= static_cast<int>(takeableColors_.size()) ||
            !takeableColors_[static_cast<std::size_t>(colour)]) {
          return false;
        }
        if (!canExchangeColor(object)) return false;
      }
      if (!hasCandidate(targetCandidates_, object)) addCandidate(targetCandidates_, object);
      return false;
    });

    if (world->hasParticleSystem()) {
      clsParticleSystem* system = world->getParticleSystem();
      // The particle radius is in world units and is turned into game units by PTM_RATIO before
      // the fixed 175 is added.
      const float reach = system->getRadius() * 0.5f * PTM_RATIO + 175.0f;
      // The search circle lies ahead of the character and at body height, not at the feet: with
      // facing 1, position (500, 0) gives the centre (547, 101).
      const float px = position_.x + static_cast<float>(getCharacterFacing(this)) * 47.0f;
      const float py = position_.y + 101.0f;
      const b2Vec2* positions = system->getPositionBuffer();
      void* const* owners = system->getUserDataBuffer();
      for (int index = 0; index < system->getParticleCount(); ++index) {
        if (!system->isParticleAlive(index) || owners[index] == nullptr) continue;
        // Every particle with an owner carries the game object it belongs to.
        auto* owner = static_cast<clsObject*>(owners[index]);
        // The girl looks for any colour but her own, the giant for colours of 2 and up.
        if (girl ? owner->getColor() == getColor() : owner->getColor() <= 1) continue;
        if (!owner->isEnable() || owner->isDisabled() || owner->getKind() == OBJECT_KIND_WATER) continue;
        const float dx = positions[index].x * PTM_RATIO - px;
        const float dy = positions[index].y * PTM_RATIO - py;
        // An owner is listed once, however many of its particles are in reach. No ray is cast
        // here, so a wall in between does not rule it out.
        if (std::hypot(dx, dy) > reach || hasCandidate(targetCandidates_, owner)) continue;
        addCandidate(targetCandidates_, owner);
      }
    }
  }

  // The girl sees linked gimmicks as one target, marked at their middle.
  if (girl) {
    // The first member found stays in the list and stands for its group; the others are removed
    // after their centres are added up. Groups of 0 or below are not linked.
    for (std::size_t i = 0; i < targetCandidates_.size(); ++i) {
      const clsMapGimmick* first = asMapGimmick(targetCandidates_[i].object);
      if (first == nullptr || first->record_ == nullptr || first->record_->linkGroup <= 0) continue;
      const int group = first->record_->linkGroup;
      float sumX = targetCandidates_[i].x;
      float sumY = targetCandidates_[i].y;
      int count = 1;
      // j moves on only when nothing is erased, since after an erase the next entry has slid into
      // the same place.
      for (std::size_t j = i + 1; j < targetCandidates_.size();) {
        const clsMapGimmick* other = asMapGimmick(targetCandidates_[j].object);
        if (other == nullptr || other->record_ == nullptr || other->record_->linkGroup != group) {
          ++j;
          continue;
        }
        sumX += targetCandidates_[j].x;
        sumY += targetCandidates_[j].y;
        ++count;
        targetCandidates_.erase(targetCandidates_.begin() + static_cast<std::ptrdiff_t>(j));
      }
      // Three members at x 100, 200 and 600 put the marker at 300. Only members found by this
      // search count.
      targetCandidates_[i].x = sumX / static_cast<float>(count);
      targetCandidates_[i].y = sumY / static_cast<float>(count);
    }
  }
  if (targetCandidates_.size() >= 2) sortCandidates(targetCandidates_, compareTargets);

  const int n = static_cast<int>(targetCandidates_.size());
  if (n > 0 && controllable_) {
    // If the list shrinks the selection moves to its last entry: index 3 with two candidates left
    // becomes 1.
    targetIndex_ = std::clamp(targetIndex_, 0, n - 1);
    targetObject_ = targetCandidates_[static_cast<std::size_t>(targetIndex_)].object;
    // A motion number may be negative, the same motion mirrored, so its size is compared. While
    // the girl cowers, all markers move 80 toward the side she faces.
    const bool cowering = girl && mainAnime_ != nullptr && std::abs(mainAnime_->getMotion()) == kCowerMotion;
    const float shift = cowering ? 80.0f * static_cast<float>(getCharacterFacing(this)) : 0.0f;
    clsMEEffectManager& effects = getEffectManager();
    for (int i = 0; i < n; ++i) {
      stcTargetCandidate& candidate = targetCandidates_[static_cast<std::size_t>(i)];
      const int motion = i == targetIndex_ ? kSelectedTargetMotion : kTargetMotion;
      const clsVector3 at{candidate.x + shift, candidate.y, candidate.object->getPosition().z, 1.0f};
      const auto kept = std::find_if(previous.begin(), previous.end(), [&candidate](const stcTargetCandidate& c) {
        return c.object == candidate.object && c.active;
      });
      // A marker the manager did not make (its cap reached), or ended since (a stage's end), is asked
      // for again.
      if (kept != previous.end() && effects.lives(kept->effect)) {
        // The running effect is taken over and only moved and switched, so it does not start again
        // every update.
        candidate.effect = kept->effect;
        effects.setPosition(candidate.effect.handle, at);
        effects.setMotion(candidate.effect.handle, motion);
      } else {
        stcEffectRequest request = initEffectRequest(kMarkerEffect, motion, at);
        // Shown until the search drops the candidate.
        request.autoRemove = false;
        candidate.effect = effects.nameOf(effects.play(request));
      }
      // From here on the candidate owns a marker; the loop below and stopEffects stop only those
      // with this mark.
      candidate.active = true;
    }
  }
  // Candidates that dropped out lose their marker. One still listed passed its effect on above or
  // got a new one, so stopping it here would put out a marker in use.
  for (const stcTargetCandidate& old : previous) {
    if (!old.active || hasCandidate(targetCandidates_, old.object)) continue;
    if (camera_ != nullptr) camera_->removeTarget(-1, old.object);
    getEffectManager().stop(old.effect);
  }
}

// Only the index changes here. update runs this after selectTarget, so the new choice reaches
// targetObject_ and the markers in the next search.
void clsPlayerCharacter::cycleTargets() {
  if (targetCandidates_.empty()) return;
  const int n = static_cast<int>(targetCandidates_.size());
  if (isButtonTriggered(buttons_[kPreviousButton]) || isMouseInput(kMousePrevious)) {
    targetIndex_ = (targetIndex_ + n - 1) % n;
  }
  // Both buttons in one frame cancel out: from 0 of 3 the first step gives 2, the second (2 + 3 +
  // 1) % 3 = 0.
  if (isButtonTriggered(buttons_[kNextButton]) || isMouseInput(kMouseNext)) targetIndex_ = (targetIndex_ + n + 1) % n;
}

// ---- colour and lift rule ----

bool clsPlayerCharacter::canExchangeColor(clsObject* object) const {
  // A null argument means the current target, so callers may ask about it without naming it.
  if (object == nullptr) object = targetObject_;
  if (object == nullptr) return false;
  if (charaType_ == CHARA_TYPE_GIANT) {
    // 0x200 is the category that buildFollowerBody gives the giant's follower body and 0x100 the
    // girl's, so each mask test asks whether the object meets that character's follower at all.
    const bool liftable = (object->getMaskBits() & 0x200u) != 0 || object->getKind() == OBJECT_KIND_SLIME;
    if (!liftable) return false;
    // Characters may be lifted without a colour; anything else needs colour 2 or more.
    if (object->getKind() != OBJECT_KIND_CHARACTER && object->getColor() < 2) return false;
    // The object has to be active only to begin with; once a lift is running that is no longer
    // asked.
    return liftStage_ != 0 || object->isActive();
  }
  if ((object->getMaskBits() & 0x100u) == 0 || object->getColor() < 1) return false;
  return object->getColor() != getColor();
}

// ---- effects and the call ----

void clsPlayerCharacter::stopEffects() {
  // The lists keep their entries. Clearing the mark stops a second call from stopping the same
  // effect twice, and makes selectTarget ask for a new marker if it runs again.
  clsMEEffectManager& effects = getEffectManager();
  for (stcTargetCandidate& candidate : targetCandidates_) {
    // Only the marker itself: its handle may belong to another effect by now.
    if (candidate.active) effects.stop(candidate.effect);
    candidate.active = false;
  }
  for (const std::shared_ptr<clsMarker>& marker : callMarkers_) marker->stop();
}

bool clsPlayerCharacter::updateCallIcon() {
  // The result is true only when a call was made; update then leaves out the carry buttons.
  // callReady_ is what the end of the last full update left.
  const bool shown = (!action_ || action_->hasEnded()) && callReady_ && callTarget_ != nullptr;
  const bool girl = charaType_ == CHARA_TYPE_GIRL;
  // Motions are set only when the icon appears or goes. Setting them every frame would hold the
  // animation at its start.
  if (shown && !callIconShown_) {
    callIconAnime_->setMotion(girl ? 1800 : 1900);
    callIconAnime_->setFrame(0.0f);
    callIconAnime_->setVisible(true);
  } else if (!shown && callIconShown_) {
    callIconAnime_->setMotion(girl ? 1810 : 1910);
  }
  // The icon is updated while it is not shown as well, so its closing motion can play out.
  callIconAnime_->update(true);
  callIconShown_ = shown;
  // shown already includes a target that is not null, so the call below needs no test of its own.
  if (!shown || !(isButtonTriggered(buttons_[kCallButton]) || isMouseInput(kMouseCall))) return false;
  callTarget_->onCharacterCall(this);
  return true;
}

}  // namespace Tavrin
