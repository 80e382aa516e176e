#pragma once
// What the characters ask of the event layer above them (the demo controller), filled at
// start-up by that layer. Empty members: no event runs, and a miss request goes nowhere. Main
// thread only.
#include <functional>

namespace Tavrin {

class clsCharacter;
class clsObject;

struct stcCharacterHooks {
  // Asks for the miss event with the reason as its selector (the object: the gimmick that caused
  // it, or null).
  std::function<void(clsCharacter* character, clsObject* object, int reason)> requestMiss;
  // An event scene or scripted fight runs.
  std::function<bool()> demoRunning;
};
extern stcCharacterHooks g_characterHooks;

// The miss request through the hook (a later-piece report while it is empty).
void requestDemo201000(clsCharacter* character, clsObject* object, int reason);
bool isDemoRunning();

}  // namespace Tavrin
