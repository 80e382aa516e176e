#pragma once
// Player actions: special movement modes that a stage object, a script or the character itself
// puts on a playable character (ladders, ledges, books, the colour exchange...). While one runs it
// drives the character's position, state and animation; when it finishes the character falls back
// to the action it interrupted.
//
// Ownership: every action lives in a shared pointer. The character holds the newest action of its
// chain (clsPlayerCharacter::action_); each action holds the one it interrupted in next_, so the
// chain runs from the newest to the oldest, normally ending in a default action, which never
// finishes. An action does not own its owner character or its target object. Main thread only,
// inside the stage task's update.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"

namespace Tavrin {

class clsPlayerCharacter;
class clsObject;
struct stcTimeScaleNode;

// eACTION_ID: the value of stcActionParams::id.
constexpr int ACTION_DEFAULT = 0;
constexpr int ACTION_COLOR = 600;
constexpr int ACTION_BOOK = 700;
constexpr int ACTION_BOOKSHELF = 800;
constexpr int ACTION_FALL = 1200;
constexpr int ACTION_FALL_LIKELY = 1300;
constexpr int ACTION_FALL_LIKELY_JUMP = 1400;
constexpr int ACTION_LADDER = 3020;
constexpr int ACTION_LADDER_BUD = 3030;
// A plain action during which the character keeps its facing.
constexpr int ACTION_KEEP_FACING = 9000;

constexpr int kActionValueCount = 18;

// What an action is started with. values use 0x7FFFFFFF (ARG_NULL_VALUE) for unset. The action
// may run for many frames: its target is held by a reference that reads null once it is gone.
struct stcActionParams {
  std::int32_t id = 0;
  // The initial step.
  std::int32_t arg = 0;
  // The object the action works on; may be null or gone. Not owned.
  clsObjectRef<clsObject> target;
  std::array<std::int32_t, kActionValueCount> values{};
  std::array<std::int32_t, 2> reserved{};
};

class clsAction {
 public:
  clsAction();
  clsAction(const clsAction&) = delete;
  clsAction& operator=(const clsAction&) = delete;
  // Releases next_, and with it the older part of the chain that nobody else holds.
  virtual ~clsAction();

  // Takes the owner and a copy of params, enters step params->arg; false when onStart refuses.
  [[nodiscard]] virtual bool start(clsPlayerCharacter* owner, const stcActionParams* params);
  // The acceptance test and set-up of a kind of action.
  virtual bool onStart() { return true; }
  // onEnd, then the action counts as ended (its id is no longer pending).
  virtual void end();
  virtual void onEnd() {}
  // Once per frame for every action of the chain: steps the counters, runs onUpdate and then the
  // older action with nested 1; an older action that finishes is dropped from the chain without
  // its end. nested is 0 only for the newest action, the one that may drive the owner's motion
  // and state. True when this action has finished.
  virtual bool update(int nested);
  // True when finished; a plain action never finishes.
  virtual bool onUpdate(int) { return false; }
  virtual void onLightHit(int, int) {}
  // What the action lets the character do; bit 0 clear holds the girl in place.
  virtual std::uint32_t getFlags() const { return 0xFFFFu; }
  // The characters' channel A.
  virtual stcTimeScaleNode* getTimeChannel() const;

  int getId() const { return params_.id; }
  bool hasEnded() const { return ended_; }
  std::shared_ptr<clsAction> getNextAction() const { return next_; }
  void setNextAction(std::shared_ptr<clsAction> next) { next_ = std::move(next); }

  // values[n], or fallback when it is unset (or n is not a value index).
  int valueOr(int n, int fallback) const;
  // step_ = n with fresh step and sub-step counters, sub-step 0, entry work not done.
  void changeStep(int n);
  // subStep_ = n with a fresh sub-step counter.
  void changeSubStep(int n);
  float stepFrame() const { return stepCounter_.frame; }
  float subStepFrame() const { return subStepCounter_.frame; }
  // -2 the owner, -1 the girl of the owner's map, otherwise the first gimmick of the map whose
  // record id is id; null when there is none.
  clsObject* findObject(int id) const;
  // The give-up test of a walk to a start point: the step has lasted 120 frames, or the owner has
  // moved less than a pixel in more than 20 updates in a row, neither in this update nor in the
  // last frame's step (a turn does not count as stuck).
  bool isStuck();
  // The owner's main animation plays motion m on the owner's own entry, mirrored by its facing;
  // a motion already playing on that entry keeps its frame.
  void playOwnerMotion(int m);
  // The owner's state_ = n, its state step 0.
  void setOwnerState(int n);

  // The kinds of action and the character read and write these directly. Every counter runs on
  // channel A without an end.
  stcFrameCounter totalCounter_;
  int step_ = 0;
  stcFrameCounter stepCounter_;
  int subStep_ = 0;
  stcFrameCounter subStepCounter_;
  // Stepped only by isStuck.
  stcFrameCounter stuckCounter_;
  bool stepEntered_ = false;
  std::shared_ptr<clsAction> next_;
  stcActionParams params_;
  clsPlayerCharacter* owner_ = nullptr;
  bool ended_ = false;
};

// The action of id for owner, built and started with {id, arg, target, values, 0, 0}; empty when
// the id is not known or the action refuses to start (the built action is released). values: 18
// words; null gives 18 zeros.
[[nodiscard]] std::shared_ptr<clsAction> createAction(clsPlayerCharacter* owner, int id, int arg, clsObject* target,
                                                      const int* values);

// Tests build kinds of action of their own: the override's action for an id, or null to leave
// the id to the table. Returns the override it replaces; an empty one leaves the table alone.
using ActionBuildOverride = std::function<std::shared_ptr<clsAction>(int id)>;
ActionBuildOverride setActionBuildOverride(ActionBuildOverride buildOverride);

}  // namespace Tavrin
