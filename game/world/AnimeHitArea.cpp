/*
 * Converts the animation bank's part and key records into the plain tables that a hit-area body is
 * built from, and later tells which hit kind a fixture of such a body has. animeHitAreaSource
 * hands out the converted sets, which stay cached in one static map, one entry for each bank set.
 * A fixture carries the address of a bank part record. getFixtureHitKind finds the animation of
 * the fixture's owner, and animeFixtureHitKind uses that address to find the set, then the part's
 * keys, at the player's current frame.
 */
#include "game/world/AnimeHitArea.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>

#include "game/world/Anime.h"
#include "game/world/Map.h"
#include "game/world/MapGimmick.h"
#include "game/world/ObjectBase.h"
#include "game/world/physics/PhysicsAdapter.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/GraAnmMgr.h"

namespace Tavrin {

using Dovk::Mirrow::CGraAnmSet;
using Dovk::Mirrow::SAnmKey;
using Dovk::Mirrow::SAnmPart;

namespace {

constexpr int kAnimatedGimmickKind = 1;

// A set read once into the body builder's form, keyed by the set and checked against its tables
// (a set object at a reused address is read again).
struct stcReadSet {
  // The bank tables the copy was made from. They are only compared with the set's present tables,
  // to notice that the copy is out of date.
  const SAnmPart* parts = nullptr;
  const SAnmKey* keys = nullptr;
  std::unique_ptr<stcHitAreaSet> set;
};

std::map<const CGraAnmSet*, stcReadSet>& readSets() {
  static std::map<const CGraAnmSet*, stcReadSet> sets;
  return sets;
}

// Returns the cached copy, or makes it on first use. The pointer lasts until this set is read
// again with other tables, which frees the old copy, or until forgetAnimeHitAreaSets empties the
// map. Entries for other sets don't disturb it, since map nodes stay in place.
const stcHitAreaSet* readSet(const CGraAnmSet* bankSet) {
  if (bankSet == nullptr) return nullptr;
  stcReadSet& entry = readSets()[bankSet];
  if (entry.set && entry.parts == bankSet->parts() && entry.keys == bankSet->keys()) return entry.set.get();
  auto set = std::make_unique<stcHitAreaSet>();
  set->parts.resize(bankSet->partCapacity());
  for (std::uint32_t i = 0; i < bankSet->partCapacity(); ++i) {
    const SAnmPart& from = bankSet->parts()[i];
    stcHitAreaPart& to = set->parts[i];
    std::memcpy(to.tag, from.tag, sizeof to.tag);
    to.firstChild = from.child;
    to.nextSibling = from.sibling;
    to.firstKey = from.firstKey;
    to.keyCount = from.keyCount;
    // Keeps the address of the bank's own record, not of the copy: setHolding later looks for a
    // fixture's part by its place in the bank's table.
    to.record = &from;
  }
  set->keys.resize(bankSet->keyCapacity());
  for (std::uint32_t i = 0; i < bankSet->keyCapacity(); ++i) {
    const SAnmKey& from = bankSet->keys()[i];
    stcHitAreaKey& to = set->keys[i];
    to.frame = from.frame;
    to.resource = from.resource;
    to.animeId = from.rect[0];
    to.width = from.rect[2];
    to.height = from.rect[3];
    to.pivotX = from.pivotX;
    to.pivotY = from.pivotY;
    to.x = from.posX;
    to.y = from.posY;
    to.scaleX = from.scaleX;
    to.scaleY = from.scaleY;
    to.rotation = Dovk::Mirrow::keyRotationDegrees(from);
    to.lerp = from.lerp;
    to.lerpParam = from.lerpParam;
    to.hitType = from.hitType;
    to.hitBit = from.hitBit;
  }
  for (std::uint32_t i = 0; i < bankSet->sequenceCount(); ++i) {
    const Dovk::Mirrow::SAnmSeq& seq = bankSet->sequences()[i];
    set->sequences.push_back(stcHitAreaSequence{seq.id, seq.rootPart});
  }
  entry.parts = bankSet->parts();
  entry.keys = bankSet->keys();
  entry.set = std::move(set);
  return entry.set.get();
}

// The set of the bank whose part table holds part, preferring the given one.
const CGraAnmSet* setHolding(const CGraAnmSet* preferred, std::int32_t bankId, const SAnmPart* part) {
  // Compared as addresses: the part may belong to no set at all (a fixture made by hand).
  const auto address = reinterpret_cast<std::uintptr_t>(part);
  const auto holds = [address](const CGraAnmSet* set) {
    if (set == nullptr) return false;
    const auto first = reinterpret_cast<std::uintptr_t>(set->parts());
    // The remainder test accepts only the start of a record: first plus one sizeof(SAnmPart) is
    // the second part, while an address inside a record is refused.
    return address >= first && address < first + std::uintptr_t{set->partCapacity()} * sizeof(SAnmPart) &&
           (address - first) % sizeof(SAnmPart) == 0;
  };
  if (holds(preferred)) return preferred;
  const Dovk::Mirrow::CGraAnmMgr* manager = Dovk::Mirrow::CGraAnmMgr::s_singleton;
  const Dovk::Mirrow::CGraAnmDatBank* bank = manager != nullptr ? manager->bank(bankId) : nullptr;
  if (bank == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < bank->resourceCount(); ++i) {
    const Dovk::Mirrow::CGraAnmRes* resource = bank->resource(static_cast<std::int32_t>(i));
    if (resource != nullptr && resource->isSet() && holds(static_cast<const CGraAnmSet*>(resource))) {
      return static_cast<const CGraAnmSet*>(resource);
    }
  }
  return nullptr;
}

}  // namespace

void forgetAnimeHitAreaSets() { readSets().clear(); }

bool animeHitAreaSource(const clsAnime& anime, stcHitAreaSource& out) {
  const Dovk::Mirrow::CGraAnmPlayer* player = anime.currentPlayer();
  const CGraAnmSet* set = anime.currentSet();
  if (player == nullptr || set == nullptr) return false;
  out.set = readSet(set);
  const std::int32_t bankId = player->bankId_;
  // Captures the bank number by value and asks the manager on each call, so the function holds no
  // pointer to the player. A resource that is absent or isn't a set gives null.
  out.bankSet = [bankId](int resource) -> const stcHitAreaSet* {
    const Dovk::Mirrow::CGraAnmMgr* manager = Dovk::Mirrow::CGraAnmMgr::s_singleton;
    const Dovk::Mirrow::CGraAnmRes* res = manager != nullptr ? manager->getResource(bankId, resource) : nullptr;
    return res != nullptr && res->isSet() ? readSet(static_cast<const CGraAnmSet*>(res)) : nullptr;
  };
  out.frame = player->frame_;
  out.motion = anime.getMotion();
  return true;
}

int getFixtureHitKind(const b2Fixture* fixture) {
  if (fixture == nullptr) return -1;
  const clsObjectBase* owner = getBodyObject(fixture->GetBody());
  if (owner == nullptr) return -1;
  if (owner->getKind() == OBJECT_KIND_GIMMICK) {
    const auto* gimmick = static_cast<const clsMapGimmick*>(owner);
    // Gimmicks of other kinds, or without a record, answer 0 before any animation is looked up.
    if (gimmick->record_ == nullptr || gimmick->record_->kind != kAnimatedGimmickKind) return 0;
  } else if (owner->getKind() != OBJECT_KIND_CHARACTER) {
    return -1;
  }
  const clsAnime* anime = g_mapHooks.objectAnime ? g_mapHooks.objectAnime(*owner) : nullptr;
  return anime != nullptr ? animeFixtureHitKind(*anime, fixture) : -1;
}

int animeFixtureHitKind(const clsAnime& anime, const b2Fixture* fixture) {
  if (fixture == nullptr) return -1;
  const auto* part = static_cast<const SAnmPart*>(getFixtureUserData(fixture));
  const Dovk::Mirrow::CGraAnmPlayer* player = anime.currentPlayer();
  if (part == nullptr || player == nullptr) return -1;
  // The fixture's part may lie in a nested set of the same bank.
  const CGraAnmSet* set = setHolding(anime.currentSet(), player->bankId_, part);
  if (set == nullptr || part->keyCount == 0 || part->firstKey >= set->keyCapacity()) return -1;
  // Cuts the run at the end of the key table: a part with first key 8 and 5 keys in a table of 10
  // reads just keys 8 and 9.
  const std::uint32_t count = std::min<std::uint32_t>(part->keyCount, set->keyCapacity() - part->firstKey);
  int kind = -1;
  for (std::uint32_t i = 0; i < count; ++i) {
    const SAnmKey& key = set->keys()[part->firstKey + i];
    // Skips later keys instead of stopping, so the result doesn't rely on keys sorted by frame.
    // With keys at frames 0, 10 and 20, hit types 1, 0, 1 and bits 3, 4, 5, frame 15 gives 3,
    // because the key at 10 has type 0, and frame 20 gives 5.
    if (static_cast<float>(key.frame) > player->frame_) continue;
    if (key.hitType != 0) kind = key.hitBit;
  }
  return kind;
}

}  // namespace Tavrin
