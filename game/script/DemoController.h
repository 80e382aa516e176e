#pragma once
// The demo controller: runs at most one event scene at a time from the event table. It checks the
// event's flag conditions, loads and starts its script, takes control from the player while it
// runs, lets the player skip miss events and collection replays, and when the script ends gives
// control back, applies the event's end flags and starts a request reserved meanwhile. Event
// 201000 is the miss event (restarts the stage); 90000 to 99999 are collection replays.
//
// One controller for the whole run (g_demoController, built by getDemoController). The stage task writes game_ and map_
// at its set-up; it reaches the stage task's own operations through clsScriptStage. Main thread only.
#include <cstdint>

#include "game/script/DemoRequest.h"
#include "game/world/ObjectRef.h"

namespace Tavrin {

class clsCharacter;
class clsMap;
class clsObject;
class clsScript;
class clsTask_MainGame;
struct stcDemoData;

enum eDEMO_KIND { DEMO_KIND_NONE = 0, DEMO_KIND_MISS = 1, DEMO_KIND_EVENT = 2, DEMO_KIND_COLLECTION = 3 };

constexpr int kMissEventId = 201000;
constexpr int kFlagCollectionReplay = 920;

class clsDemoController {
 public:
  clsDemoController();
  ~clsDemoController();
  clsDemoController(const clsDemoController&) = delete;
  clsDemoController& operator=(const clsDemoController&) = delete;

  // Once at start-up: no stage, no event, nothing reserved, a new script.
  void init();
  // Starts an event now; false when one runs already or the event cannot start (unknown id,
  // unmet flags, a script that does not load), with nothing changed.
  bool start(const stcDemoRequest& request);
  // Keeps the request for when the running event ends; false, with nothing stored, when one is
  // reserved already.
  bool reserve(const stcDemoRequest& request);
  // Once per frame from the stage task's (or the memory scene's) update.
  void update();
  // Once per frame from the same tasks' screen pass: the skip prompt.
  void drawPrompt();
  // Ends the bookkeeping of an event; also the stage task's exit for an event cut off. A reserved
  // request is dropped with it: the end of an event that starts it takes it out first.
  void finishEvent();
  // The exit of the stage task game: when the controller follows it, a running event is finished
  // and nothing that refers to the stage's objects stays (the reserved request, the objects of the
  // script's arguments, the character control goes back to), and the controller follows no stage.
  // Nothing for a task it does not follow (one that waited to run and never did).
  void leaveStage(clsTask_MainGame* game);

  // An event script runs.
  bool isScriptRunning() const;
  // The string drawPrompt shows this frame: 100 during a miss event, 114 during a collection
  // replay once the curtain lets it be skipped, 0 for none (also while skipping).
  int skipPromptId() const;

  clsTask_MainGame* game_ = nullptr;
  clsMap* map_ = nullptr;
  stcDemoRequest pending_{};
  bool hasPending_ = false;
  // Owned; created by init, deleted at program end (deleteScript).
  clsScript* script_ = nullptr;
  int kind_ = DEMO_KIND_NONE;
  clsObjectRef<clsCharacter> returnCharacter_;
  bool skipping_ = false;
  int skipStep_ = 0;
  int skipCountdown_ = 0;
  // Set when an event has ended and play resumes; the stage task reads and clears it.
  std::uint8_t resumed_ = 0;

  // The shutdown half of init: the script is deleted and the stage links cleared.
  void deleteScript();

 private:
  bool loadEvent(const stcDemoRequest& request, int id);
  bool checkFlags(const stcDemoData& record) const;
  void beginEvent();
  void beginMissEvent(const stcDemoRequest& request);
  void end(bool skipped);
  void endEvent();
  void endMissEvent();
  void applyEndFlags(const stcDemoData& record) const;
  bool skipInput() const;
  clsCharacter* character(int type) const;
};

// The one controller, built on first use (getDemoController); null before that. Whoever ends the
// program may delete it (and set it back to null).
extern clsDemoController* g_demoController;
clsDemoController& getDemoController();

// The miss request of a character that missed (fell, was crushed, gave up...), of a gimmick
// action or of a boss: starts the miss event with the selector, or reserves it while another
// event runs; dropped while the miss event itself runs or a request is reserved.
void requestDemo201000(clsObject* object, clsObject* other, int selector);

// The miss event played for a selector.
int missEventForSelector(int selector);

// The opening event of a stage (or of a memory scene) at its set-up: the first event record of
// that stage that starts, with the record's opening values and no objects; nothing while flag 300
// is set. True when one started.
bool setupStageDemoTriggers(int stageId);

}  // namespace Tavrin
