#pragma once
// What the gimmick actions ask of the layers above them (the player actions, the demo controller,
// the running stage task), filled at start-up by those layers. An empty member: the request goes
// nowhere (the miss request also makes a later-piece report). Main thread only.
#include <cstdint>
#include <functional>

namespace Tavrin {

class clsCharacter;
class clsGimmickAction_ClearQuest;
class clsObject;

struct stcGimmickHooks {
  // Asks for the miss event 201000 with `selector` (object: what caused it, other: a second
  // object or null).
  std::function<void(clsObject* object, clsObject* other, int selector)> requestMiss;
  // Starts event eventId now with the ten request words and subject as the first object handed
  // to the event (the second is null); false when the demo controller refuses.
  std::function<bool(std::int32_t eventId, const std::int32_t* words, clsObject* subject)> startEvent;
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
};
extern stcGimmickHooks g_gimmickHooks;

// The miss request of a gimmick action, through the hook.
void requestGimmickMiss(clsObject* object, clsObject* other, int selector);

}  // namespace Tavrin
