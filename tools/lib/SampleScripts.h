#pragma once
// Event scripts of the sample data tree, as Lua text. Each entry is a file under "data/" (the
// event table names it without that prefix) with its text.
#include <string>
#include <vector>

#include "game/Database.h"

namespace tools {

struct SampleScript {
  std::string name;  // path under "data/", as the event record's script name
  std::string text;
};

// The opening event of stage 101: the player waits while it runs (about one second), then
// control comes back.
SampleScript openingScriptStage101();
std::vector<SampleScript> sampleScripts();
// The event record that starts it when stage 101 is set up (no flag conditions, no end flags).
Tavrin::stcDemoData openingEventStage101();
// The miss event of every stage (a character fell, was crushed or touched something deadly): a
// short pause, then the stage restarts as the miss event's end does.
SampleScript missScript();
Tavrin::stcDemoData missEvent();

}  // namespace tools
