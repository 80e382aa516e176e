/*
 * Runs both sides of a shelf puzzle: one action lets the girl exchange books with a shelf's slots
 * and tests the arrangement, the other puts a book into a slot at stage set-up. They meet in the
 * shelf's substitute map, where a slot is null when empty, names the gimmick it holds, or names
 * the shelf itself when it counts as filled. Setup turns arguments into full record ids, execute
 * changes the map and the shown key together, and update compares the map with those ids. The
 * shelf has to mark its self-filled slots before a book is run, because the book's key depends on
 * how many slots are not marked.
 */
#include "game/gimmick/GimmickActionsBook.h"

#include <cstdint>
#include <cstdlib>

#include "game/character/PlayerCharacter.h"
#include "game/framework/SaveData.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/GimmickInvoker.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Map.h"

namespace Tavrin {

namespace {

constexpr int kShelfBookShelved = 2;
constexpr int kShelfKeyBase = 1100;
constexpr int kShelfSetupTrigger = 0;
constexpr int kShelfSoundPlaceBook = 138;
constexpr int kShelfSoundPlaced = 68;
constexpr int kShelfSoundPlaceOther = 56;
constexpr int kShelfSoundTakeBook = 69;
// The item of this sequence is no book: it has a sound of its own.
constexpr int kShelfOtherItemSequence = 1014;

// The shelf shows a book through a keyed parameter of its animation (16-bit keys, so the negative
// slot keys wrap as the players keep them).
void shelfShowBook(clsGimmick& shelf, int key, int value) {
  // A shelf that is not an animated gimmick just shows nothing; the slot map changes all the same.
  if (auto* animated = dynamic_cast<clsMapGimmick_Anime*>(&shelf)) animated->actor()->setPlayerKeyParam(key, value);
}

// A gimmick without a record reads as sequence 0, so the sound choice treats it as an ordinary
// book.
int shelfRecordSequence(const clsMapGimmick& gimmick) {
  return gimmick.record_ != nullptr ? gimmick.record_->animeSeq : 0;
}

}  // namespace

// ---- Bookshelf (93) ----

void clsGimmickAction_Bookshelf::setup() {
  shelf = owner_;
  const int stage = currentStageId();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const std::int32_t expected = argOr(slot, 0);
    // On stage 3 the local id 12 becomes 30012, the form record ids have. Zero or less is kept,
    // and isComplete() skips that slot.
    slotBooks[slot] = expected >= 1 ? stage * 10000 + expected % 10000 : expected;
    // The shelf as its own substitute marks the slot as filled: execute() leaves it alone and a
    // book does not count it as open.
    if (shelf != nullptr && argOr(6 + slot, 0) > 0) shelf->fillSubstituteWithSelf(slot);
  }
  completeFlag = argOr(5, 0);
  questDone = false;
}

// Compares record ids, not pointers. A slot that expects nothing is skipped even when something
// stands in it.
bool clsGimmickAction_Bookshelf::isComplete() const {
  if (shelf == nullptr) return false;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    if (slotBooks[slot] <= 0) continue;
    const clsMapGimmick* held = shelf->getSubstitute(slot);
    if (held == nullptr || held->record_ == nullptr || held->record_->id != slotBooks[slot]) return false;
  }
  return true;
}

void clsGimmickAction_Bookshelf::update() {
  if (shelf == nullptr || shelf->gimmickState != 0 || !isComplete()) return;
  // Written once: a flag already set stays as it is, and an unset flag argument names none.
  if (completeFlag != 0 && getFlag(completeFlag) == 0) setFlag(completeFlag, 1);
  if (!questDone && argOr(11, 0) != 0) {
    // update() comes here again for as long as the books stay right, so this limits the hook to
    // one call per setup.
    questDone = true;
    if (g_gimmickHooks.clearTimeAttackQuest) g_gimmickHooks.clearTimeAttackQuest(nullptr);
  }
}

bool clsGimmickAction_Bookshelf::execute(const stcActionRunContext& request) {
  if (request.context == nullptr) return false;
  running = true;
  if (request.trigger != INVOKER_CALL_CHARA || shelf == nullptr) return true;
  auto* girl = dynamic_cast<clsPlayerCharacter*>(request.context.get());
  if (girl == nullptr || girl->charaType_ != CHARA_TYPE_GIRL) return true;
  const int slot = girl->callTargetPoint_;
  const int key = girl->callTargetKey_;
  clsMapGimmick* inSlot = shelf->getSubstitute(slot);
  // A slot the shelf fills itself has nothing to take or give.
  if (inSlot == shelf) return true;
  if (clsMapGimmick* book = asMapGimmick(girl->heldItem_)) {
    // Read while the book is still in her hands, because the number is needed after the exchange.
    const int bookSlot = girl->heldItemSlot_;
    // For an occupied slot she takes its item in exchange; the entry is then overwritten below, so
    // it needs no clearing.
    if (inSlot != nullptr) {
      girl->holdItem(inSlot);
    } else {
      girl->dropItem();
    }
    book->bookState = kShelfBookShelved;
    shelf->setSubstitute(slot, dynamic_cast<clsGimmick*>(book));
    // A book with slot number 3 is shown with the value 1103; the value 0 is used for a slot that
    // has been emptied.
    shelfShowBook(*shelf, key, bookSlot + kShelfKeyBase);
    if (shelfRecordSequence(*book) != kShelfOtherItemSequence) {
      postSoundTableEvent(*girl, kShelfSoundPlaceBook);
      postSoundTableEvent(*girl, kShelfSoundPlaced);
    } else {
      postSoundTableEvent(*girl, kShelfSoundPlaceOther);
    }
  } else if (inSlot != nullptr) {
    shelf->setSubstitute(slot, nullptr);
    shelfShowBook(*shelf, key, 0);
    girl->holdItem(inSlot);
    postSoundTableEvent(*girl, kShelfSoundTakeBook);
  }
  return true;
}

// ---- Book (94) ----

void clsGimmickAction_Book::setup() { book = owner_; }

bool clsGimmickAction_Book::execute(const stcActionRunContext& request) {
  if (request.context == nullptr) return false;
  if (request.trigger != kShelfSetupTrigger || book == nullptr) return true;
  const std::int32_t shelfId = argOr(0, 0);
  const std::int32_t slotNumber = argOr(1, 0);
  clsMap* map = ownerMap();
  if (shelfId <= 0 || slotNumber <= 0 || map == nullptr) return true;
  auto* shelf = dynamic_cast<clsGimmick*>(map->findGimmick(currentStageId() * 10000 + shelfId % 10000));
  if (shelf == nullptr) return true;
  int open = 0;
  for (int slot = 0; slot < clsGimmickAction_Bookshelf::kSlotCount; ++slot) {
    // Empty and occupied slots both count as open; only self-filled ones do not.
    if (shelf->getSubstitute(slot) != shelf) ++open;
  }
  int counted = 0;
  for (int slot = 0; slot < clsGimmickAction_Bookshelf::kSlotCount; ++slot) {
    if (shelf->getSubstitute(slot) == shelf) continue;
    // The slot number counts all slots from 1, self-filled ones included. Naming a self-filled
    // slot matches nothing, and the book is not shelved.
    if (slot + 1 == slotNumber) {
      book->bookState = kShelfBookShelved;
      shelf->setSubstitute(slotNumber - 1, book);
      const int motion = std::abs(book->getAnimeMotion());
      // With five open slots the second gives key 5 - 1 - 6 = -2 and the last -5. The motion's
      // sign is its facing and is dropped: -1203 gives 3, shown as 1103.
      shelfShowBook(*shelf, static_cast<std::int16_t>(open - counted - 6), motion % 100 + kShelfKeyBase);
      break;
    }
    ++counted;
  }
  return true;
}

}  // namespace Tavrin
