#pragma once
// The book puzzles' player actions, started on the girl by a book's or a bookshelf's PlayerAction
// gimmick action with that gimmick as the target. clsAction_Book (700) makes her take the book
// into her hands in its first update; clsAction_Bookshelf (800) keeps her in bookshelf mode while
// she touches every working zone (hit kind 5) of a shelf that still has a slot not filled by the
// shelf itself, so that the shelf's own actions can take or place books. Both hold her in place
// (flags 2) and put her back to walking (state 2) when they end. Neither owns its gimmick. Main
// thread only, inside the character's update; built by createAction.
#include "game/character/Action.h"
#include "game/world/ObjectRef.h"

namespace Tavrin {

class clsMapGimmick;

class clsAction_Book : public clsAction {
 public:
  // Only a controllable girl on gentle ground with empty hands.
  bool onStart() override;
  void onEnd() override;
  // Started with a step other than 0 it waits for ever.
  bool onUpdate(int nested) override;
  std::uint32_t getFlags() const override { return 2u; }

  clsObjectRef<clsObject> book_;
};

class clsAction_Bookshelf : public clsAction {
 public:
  static constexpr int kSlotCount = 5;
  // Only a controllable owner at a shelf gimmick with a slot that the shelf itself does not fill.
  bool onStart() override;
  void onEnd() override;
  bool onUpdate(int nested) override;
  std::uint32_t getFlags() const override { return 2u; }

  clsObjectRef<clsMapGimmick> bookshelf_;
};

}  // namespace Tavrin
