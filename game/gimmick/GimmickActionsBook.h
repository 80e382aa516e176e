#pragma once
// The book puzzle's gimmick actions. A bookshelf (93) has up to five slots that the girl fills
// with the books she carries: calling a slot puts her book in (taking the one there, if any) or
// takes the book out; the shelf remembers each slot's gimmick in its substitute map and shows the
// books through keyed parameters of its animation. Once every slot holds its own book the shelf
// sets its flag and may clear the time-attack quest. A book (94) may start the stage on a shelf.
// Main thread only; each action belongs to its owner gimmick.
#include "game/gimmick/GimmickAction.h"

namespace Tavrin {

class clsGimmick;

// 93: args 0 to 4 the book expected in slots 0 to 4 (0 or unset: none), 5 the flag set when
// complete (0 or unset: none), 6 to 10 the slot starts filled by the shelf itself (> 0), 11 the
// time-attack quest is cleared when complete (non-zero).
class clsGimmickAction_Bookshelf : public clsGimmickAction {
 public:
  static constexpr int kSlotCount = 5;
  void setup() override;
  // While running and the shelf's state is 0: the completion test.
  void update() override;
  // Fails without an object; only a call by the girl acts, every other run succeeds doing nothing.
  bool execute(const stcActionRunContext& request) override;

  // Whether every slot that expects a book holds it.
  bool isComplete() const;

  clsGimmick* shelf = nullptr;
  // Full record ids (stage x 10000 + local id); 0 none.
  int slotBooks[kSlotCount] = {};
  int completeFlag = 0;
  bool questDone = false;
};

// 94: args 0 the shelf's local id, 1 the slot number 1 to 5. Run by the set-up trigger only: the
// book starts the stage in that slot.
class clsGimmickAction_Book : public clsGimmickAction {
 public:
  void setup() override;
  bool execute(const stcActionRunContext& request) override;

  clsGimmick* book = nullptr;
};

}  // namespace Tavrin
