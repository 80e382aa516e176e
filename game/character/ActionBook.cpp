#include "game/character/ActionBook.h"

#include "game/character/PlayerCharacter.h"
#include "game/world/MapGimmick.h"

namespace Tavrin {

namespace {

constexpr int kBookActionWorkingZone = 5;
constexpr int kBookActionSoundTakeBook = 69;
constexpr int kBookActionSoundTakeOther = 139;

// The sequences of the items that are no books (a different sound).
bool bookActionIsOtherItem(int sequence) { return sequence == 1014 || sequence == 1051 || sequence == 1052; }

}  // namespace

// ---- Book (700) ----

bool clsAction_Book::onStart() {
  if (owner_ == nullptr || !owner_->controllable_ || owner_->heldItem_ != nullptr) return false;
  if (!owner_->isOnGentleGround(nullptr, nullptr)) return false;
  book_ = params_.target;
  return true;
}

void clsAction_Book::onEnd() { setOwnerState(CHARA_STATE_WALK_START); }

bool clsAction_Book::onUpdate(int) {
  if (step_ != 0) return false;
  stepEntered_ = true;
  if (book_ == nullptr) return false;
  owner_->holdItem(book_);
  const auto* gimmick = asMapGimmick(book_);
  const int sequence = gimmick != nullptr && gimmick->record_ != nullptr ? gimmick->record_->animeSeq : 0;
  postSoundTableEvent(*owner_, bookActionIsOtherItem(sequence) ? kBookActionSoundTakeOther : kBookActionSoundTakeBook);
  return true;
}

// ---- Bookshelf (800) ----

bool clsAction_Bookshelf::onStart() {
  if (owner_ == nullptr || !owner_->controllable_) return false;
  bookshelf_ = asMapGimmick(params_.target);
  // Nothing to stand at without a shelf gimmick.
  if (bookshelf_ == nullptr) return false;
  int open = 0;
  for (int slot = 0; slot < kSlotCount; ++slot) {
    // The look-up keeps an empty entry for a slot never used, which counts as open.
    if (bookshelf_->getSubstitute(slot) != bookshelf_) ++open;
  }
  return open > 0;
}

void clsAction_Bookshelf::onEnd() { setOwnerState(CHARA_STATE_WALK_START); }

bool clsAction_Bookshelf::onUpdate(int) {
  // A shelf that is gone (rebuilt, freed with its spawner) has nothing left to stand at.
  if (owner_->isDisabled() || bookshelf_ == nullptr) return true;
  if (step_ != 0) return false;
  stepEntered_ = true;
  const b2Body* body = bookshelf_->getBody();
  if (body == nullptr) return false;
  for (const b2Fixture* fixture = body->GetFixtureList(); fixture != nullptr; fixture = fixture->GetNext()) {
    if (bookshelf_->getFixtureHitKind(fixture) == kBookActionWorkingZone && !owner_->isTouchingFixture(fixture)) {
      return true;
    }
  }
  return false;
}

}  // namespace Tavrin
