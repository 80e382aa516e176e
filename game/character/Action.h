#pragma once
// A player action of a character: a chain of actions, newest first, each pointing at the one it
// interrupted. The character runs the newest one every update; one that reports it has ended is
// replaced by the one it interrupted. Main thread only.
//
// This is the least of the model: the default action (id 0) and the chain. The factory builds
// only the default action; every other id is refused until the actions themselves exist.
#include <cstdint>
#include <memory>

namespace Tavrin {

class clsCharacter;
class clsObject;

constexpr int ACTION_DEFAULT = 0;
constexpr int ACTION_COLOR = 600;
constexpr int ACTION_LADDER = 3020;
constexpr int ACTION_LADDER_BUD = 3030;

// The parameter block of an action: 18 values, 0x7FFFFFFF meaning unset.
constexpr int kActionValueCount = 18;

class clsAction {
 public:
  clsAction(clsCharacter* owner, int id) : owner_(owner), id_(id) {}
  clsAction(const clsAction&) = delete;
  clsAction& operator=(const clsAction&) = delete;
  virtual ~clsAction() = default;

  // False refuses the start; the chain stays as it was.
  virtual bool start() { return true; }
  // One update; true when the action has ended.
  virtual bool update(int) { return false; }
  // Called once when the action leaves the chain.
  virtual void end() { ended_ = true; }
  // Flags of what the action lets the character do; all with the default action.
  virtual std::uint32_t getFlags() const { return 0xFFFFu; }
  virtual bool onLightHit(int, int) { return false; }

  int getId() const { return id_; }
  bool hasEnded() const { return ended_; }
  std::shared_ptr<clsAction> getNextAction() const { return next_; }
  void setNextAction(std::shared_ptr<clsAction> next) { next_ = std::move(next); }

 protected:
  clsCharacter* owner_;
  int id_;
  bool ended_ = false;

 private:
  std::shared_ptr<clsAction> next_;
};

// The action of that id for the owner, started; null when the id is not known or its start is
// refused.
std::shared_ptr<clsAction> createAction(clsCharacter* owner, int id, int arg, clsObject* target, const int* values);

}  // namespace Tavrin
