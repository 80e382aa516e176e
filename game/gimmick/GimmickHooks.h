#pragma once
// What the gimmick actions ask of the layers above them (the player actions, the demo controller,
// the running stage task), filled at start-up by those layers. An empty member: the request goes
// nowhere (the miss request is also reported as a missing hook). Main thread only.
#include <cstdint>
#include <functional>
#include <memory>

namespace Tavrin {

class clsCharacter;
class clsGimmickAction_ClearQuest;
class clsObject;

// An event script that a gimmick action runs beside the demo controller and steps itself (the
// boss Viola's scenes); owned by that action.
class clsGimmickScript {
 public:
  virtual ~clsGimmickScript() = default;
  // Sets the script up with the two objects handed to the event and the first event word, and
  // starts it paced on time channel 0; a script whose file did not load does not start.
  virtual void start(clsObject* objectA, clsObject* objectB, std::int32_t value0) = 0;
  // One frame of the script.
  virtual void update() = 0;
  // Ends it at once; harmless when it does not run.
  virtual void stop() = 0;
  virtual bool isRunning() const = 0;
};

// The demo controller's answer to an event a gimmick action asks for: started; refused while
// another event runs (worth asking again); or refused for good (no record, its flag conditions,
// a script that does not load), which asking again cannot change.
enum eGIMMICK_EVENT_START { GIMMICK_EVENT_STARTED = 0, GIMMICK_EVENT_BUSY = 1, GIMMICK_EVENT_REFUSED = 2 };

struct stcGimmickHooks {
  // Asks for the miss event 201000 with `selector` (object: what caused it, other: a second
  // object or null).
  std::function<void(clsObject* object, clsObject* other, int selector)> requestMiss;
  // Starts event eventId now with the ten request words and subject as the first object handed
  // to the event (the second is null); the answer says whether it started and, if not, why.
  std::function<eGIMMICK_EVENT_START(std::int32_t eventId, const std::int32_t* words, clsObject* subject)> startEvent;
  // Starts player action id on the character with arg, target and the 18 values (0x7FFFFFFF
  // unset); false when refused.
  std::function<bool(clsCharacter* character, int id, int arg, clsObject* target, const std::int32_t* values)>
      startPlayerAction;
  // The character's water amount (0 to 500) and its setter, which keeps it in that range.
  std::function<int(const clsCharacter* character)> waterAmount;
  std::function<void(clsCharacter* character, int amount)> setWaterAmount;
  // The running stage task's trophy mark of this stage start: true for the first claim after the
  // start, false afterwards (and without a running stage).
  std::function<bool()> claimStageTrophy;
  // The running stage task records the quest time attack as completed.
  std::function<void(clsGimmickAction_ClearQuest* action)> clearTimeAttackQuest;
  // The running stage task ends its time attack at a boss's defeat (a goal of that kind is
  // recorded as cleared).
  std::function<void()> clearTimeAttack;
  // Loads the script of event eventId for a gimmick action to run itself: null when the event
  // table has no record of exactly that id; a script that never runs when its name is refused or
  // its file does not load.
  std::function<std::shared_ptr<clsGimmickScript>(std::int32_t eventId)> loadEventScript;
};
extern stcGimmickHooks g_gimmickHooks;

// The miss request of a gimmick action, through the hook.
void requestGimmickMiss(clsObject* object, clsObject* other, int selector);

}  // namespace Tavrin
