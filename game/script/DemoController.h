#pragma once
// The demo controller as far as the stage task needs it: it starts and runs the events of a stage
// (entry events, the save-point restore, the end of a quest run). This is the least form: it keeps
// the request of a started event and never runs a script, so no event is ever running. The
// scripting module replaces it. Main thread only.
#include <cstdint>

namespace Tavrin {

class clsMap;
class clsObject;
class clsTask;

// The argument block of an event.
struct stcDemoRequest {
  std::int32_t eventId = 0;
  std::int32_t kind = 0;  // kind selector
  std::int32_t args[3] = {};
  std::int32_t values[6] = {};
  clsObject* subjects[3] = {};
};

void clearDemoRequest(stcDemoRequest& request);

// The script of the running event; running_ is set while it runs.
class clsScript {
 public:
  virtual ~clsScript() = default;
  bool running_ = false;
  int eventId_ = 0;
};

class clsDemoController {
 public:
  // Creates the controller's script (the main function, once).
  void init();
  // Starts an event unless one runs; true when started.
  bool start(const stcDemoRequest& request);
  // One frame of the running event.
  void update();
  // The skip prompt of the running event (2D passes).
  void drawPrompt();
  // Stops the running event.
  void finishEvent();

  clsTask* task_ = nullptr;
  clsMap* map_ = nullptr;
  bool resumed_ = false;
  clsScript* script_ = nullptr;
  stcDemoRequest request_;
};

extern clsDemoController* g_demoController;
// Built on first use, with its pending request cleared.
clsDemoController& getDemoController();

}  // namespace Tavrin
