#pragma once
// The base of every gimmick action: one action slot of a stage record, run by the triggers linked
// to it (at once or after its delay), followed by the slot's common after-effects (calls on other
// gimmicks, flags, the owner's gimmick state). Types with an effect of their own derive from it;
// types whose effect is not built yet are built as this base. Main thread only.
//
// Ownership: the owning gimmick keeps the action alive (shared pointer); a queued request holds
// its context object by reference (it may be gone when the request runs) and its trigger by a
// plain pointer (the trigger belongs to the same owner).
#include <list>
#include <memory>

#include "game/MapGimmickRecord.h"
#include "game/world/ObjectRef.h"

class b2Fixture;
class b2Contact;

namespace Tavrin {

class clsGimmick;
class clsGimmickInvoker;
class clsMap;
class clsMapGimmick;
class clsObject;
class clsObjectBase;

// One run of an action, immediate or queued.
struct stcActionRunContext {
  clsObjectRef<clsObjectBase> context;   // the object that caused the trigger, or null
  int trigger = 0;                       // the firing trigger's number; 12 for event actions
  clsGimmickInvoker* invoker = nullptr;  // null for event actions
  int countdown = 0;                     // frames left before the run
  int value = 0;                         // event value of runEventActions
  // The fixtures and contact of a touch live for the step that reported them: a queued run gets
  // none of them, only whether the other fixture was a sensor.
  b2Fixture* param1 = nullptr;  // touch triggers: the owner's fixture
  b2Fixture* param2 = nullptr;  // touch triggers: the other fixture
  b2Contact* param3 = nullptr;  // body touch triggers: the contact
  bool otherIsSensor = false;   // touch triggers: param2 is a sensor
};

// The request as it is kept past the step that made it (a queued run, a run that waits for
// something): the fixtures and contact left out.
stcActionRunContext keptRequest(const stcActionRunContext& request);

// The trigger number of event actions.
constexpr int kEventActionTrigger = 12;
// Where an action reports a gimmick that its record names and the stage does not hold.
constexpr unsigned kGimmickMissingLine = 160;

// Frames a request waits for a record delay (two frames per unit), kept inside the int range.
int actionDelayFrames(std::int32_t delay);
// A value worked out from record values in 64 bits, brought back into the int range: the data may
// hold any 32-bit value, and their sums and products must not overflow.
std::int32_t clampToInt32(long long value);
// Record times in 2-frame units as frames, kept inside the int range.
std::int32_t twoFrameUnits(long long units);
// A flag number from a base and an offset out of the data, kept inside the int range (a number
// outside the save image is reported by the flag functions).
int flagNumber(long long base, long long offset);

class clsGimmickAction {
 public:
  clsGimmickAction() = default;
  clsGimmickAction(const clsGimmickAction&) = delete;
  clsGimmickAction& operator=(const clsGimmickAction&) = delete;

  virtual ~clsGimmickAction();
  virtual void init(int slotNo, const stcGimmickActionData& record, clsGimmick* owner);
  virtual void setup() {}
  // Per-frame work while running (and the owner has colour).
  virtual void update() {}
  // Each physics step while running and enabled.
  virtual void preStep() {}
  // After every gimmick's pre-step of the step, while running and enabled: the joints the action
  // keeps are made again here, once both ends have their bodies of this step.
  virtual void rejoin() {}
  virtual void postStep() {}
  // The type's effect; false means the action did not run. The base applies the common effects.
  virtual bool execute(const stcActionRunContext& request);
  virtual void draw() {}
  virtual void drawBack() {}
  virtual void setEnable(bool) {}
  // Whether this action takes part in the owner's event actions for object.
  virtual bool acceptsEvent(clsObjectBase*) { return false; }

  // The queue, then update while running and the owner has colour above 1.
  void tick();
  // One run for request: the effect and, when it ran, the after-effects.
  bool run(const stcActionRunContext& request);
  // Appends a request that runs when its countdown has run out.
  void queue(const stcActionRunContext& request);
  // The state and flags of the slot's common effects.
  void applyBaseEffects();
  // -1 the girl, -2 the owner, -3 the object of the running request, -4 the giant, any other id
  // the gimmick of that local id in the owner's stage; null when none.
  clsObject* findTarget(int id) const;
  clsObjectBase* findTargetObject(int id) const;

  int slotNo() const { return slotNo_; }
  int type() const { return record_.type; }
  const stcGimmickActionData& record() const { return record_; }
  clsGimmick* owner() const { return owner_; }
  clsObjectBase* context() const { return context_; }
  std::size_t queuedCount() const { return requests_.size(); }
  bool enabled = false;
  bool running = false;

 protected:
  // args[n], or d when the record leaves it unset.
  std::int32_t argOr(int n, std::int32_t d) const { return isArgSet(record_.args[n]) ? record_.args[n] : d; }
  bool argSet(int n) const { return isArgSet(record_.args[n]); }
  // The object args[0] names (the owner when unset).
  clsObject* target() const { return findTarget(argOr(0, -2)); }
  clsMap* ownerMap() const;
  // The stage the owner's map plays (the owner's record's stage without a stage record).
  int currentStageId() const;
  // The map's gimmick with that full record id. Stage data only name gimmicks that exist; one that
  // does not is reported ("gimmick != nullptr") and gives null, and the caller does nothing.
  clsMapGimmick* requireGimmick(std::int32_t fullId) const;
  // findTarget for an object the record says is there: a gimmick id that finds nothing is
  // reported as requireGimmick does.
  clsObject* requireTarget(int id) const;

  // What every frame's tick reads comes first, within the object's first cache line with the
  // flags above; the record it seldom reads follows.
  int slotNo_ = 0;
  clsGimmick* owner_ = nullptr;
  clsObjectRef<clsObjectBase> context_;
  std::list<stcActionRunContext> requests_;
  stcGimmickActionData record_{};
};

// The common effects of an action record on its owner: the owner's gimmick state and the record's
// flags. For effects that follow a gimmick's rebuild, when the action itself may be gone with it.
void applyActionBaseEffects(const stcGimmickActionData& record, clsMapGimmick* owner);

// Who the common effects that follow a rebuild go to (applyActionBaseEffects), taken when the
// rebuild is asked for and read when the map has done it: the owner while it is still there, or
// the rebuilt gimmick when that is the owner itself, built anew in its place; else nobody.
class clsRebuildFollowUp {
 public:
  explicit clsRebuildFollowUp(clsMapGimmick* owner);
  clsMapGimmick* owner(clsMapGimmick& rebuilt) const;

 private:
  clsObjectRef<clsMapGimmick> owner_;
  // Compared, never followed.
  const void* ownerPlace_ = nullptr;
};

// Builds the action class of the slot's type and initialises it; null for a type outside 0 to 108.
std::shared_ptr<clsGimmickAction> createGimmickAction(clsGimmick* owner, int slotNo,
                                                      const stcGimmickActionData& record);
// True for a type whose own behaviour is built; the others are built as the base action.
bool isActionTypeBuilt(int type);

}  // namespace Tavrin
