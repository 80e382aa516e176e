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
// The miss events of every stage, one for each way of missing (a character fell, was crushed,
// touched something deadly, fell out of the map or gave up): a short pause, then the stage
// restarts as the miss event's end does. 201001 is the common one.
constexpr int kSampleFirstMissEvent = 201001;
constexpr int kSampleLastMissEvent = 201013;
SampleScript missScript();
Tavrin::stcDemoData missEvent(int id = kSampleFirstMissEvent);
// Every miss event, kSampleFirstMissEvent to kSampleLastMissEvent.
std::vector<Tavrin::stcDemoData> missEvents();
// The colour exchange's scene, which a colour action plays with the receiver as object A (id 2)
// and the giver as object B (id 3), the giver's colour state already taken: the giver shows its
// colour gone at once, and a sixth of a second later the receiver has it (colour state and look).
constexpr int kSampleColourExchangeEvent = 202000;
constexpr int kSampleColourExchangeFrames = 10;
SampleScript colourExchangeScript();
Tavrin::stcDemoData colourExchangeEvent();

}  // namespace tools
