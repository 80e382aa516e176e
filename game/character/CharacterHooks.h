#pragma once
// What the characters ask of the event layer above them (the demo controller), filled at
// start-up by that layer. Empty members: no event runs, and a miss request goes nowhere. Main
// thread only.
#include <functional>
#include <memory>
#include <vector>

namespace Tavrin {

class clsCharacter;
class clsObject;

// The event scene of a colour exchange as the script host runs it; owned by the colour action.
class clsColorScript {
 public:
  virtual ~clsColorScript() = default;
  // One frame of the scene.
  virtual void update() = 0;
  // Ends the scene at once; harmless when it has ended.
  virtual void stop() = 0;
  // Some coroutine of the scene still runs.
  virtual bool isRunning() const = 0;
  // Its Main has not returned yet.
  virtual bool isMainRunning() const = 0;
  // The object bound to a script id (2 the receiver, 3 the giver), or null.
  virtual clsObject* findObject(int id) const = 0;
  // The script id no longer names an object (it was removed).
  virtual void forgetObject(int id) = 0;
  // The particle manager's handles of the scene's emitters that are still its own, by script id (the
  // scene says which are gone).
  virtual std::vector<int> emitterHandles() const = 0;
};

struct stcCharacterHooks {
  // Asks for the miss event with the reason as its selector (the object: the gimmick that caused
  // it, or null).
  std::function<void(clsCharacter* character, clsObject* object, int reason)> requestMiss;
  // An event scene or scripted fight runs.
  std::function<bool()> demoRunning;
  // Loads and starts the colour exchange scene with the receiving object as object A and the
  // giving one as object B, paced on the characters' time channel; null when the scene has no
  // event record or its script does not load.
  std::function<std::shared_ptr<clsColorScript>(clsObject* receiver, clsObject* giver)> startColorScript;
  // Dims the running stage's HUD while a colour charge is held, or undims it.
  std::function<void(bool dimmed)> setHudDimmed;
};
extern stcCharacterHooks g_characterHooks;

// Hands the character's miss to the event layer through the hook (reported as a missing hook
// while it is empty); the demo controller turns it into its miss request.
void forwardCharacterMiss(clsCharacter* character, clsObject* object, int reason);
bool isDemoRunning();

}  // namespace Tavrin
