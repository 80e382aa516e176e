/*
 * Builds a few Lua event scripts as text, and the event-table records that point at them. Each
 * record takes its script name from the same function that supplies the text, so a renamed script
 * and its record stay in step. Fields a record doesn't set stay zero from its
 * value-initialisation.
 */
#include "tools/lib/SampleScripts.h"

#include <cstring>
#include <string>

namespace tools {

SampleScript openingScriptStage101() {
  return {"script/Stage101Opening.lua",
          "-- Opening of stage 101: a short pause before the player takes over.\n"
          "function Wait(units)\n"
          "  for i = 1, units * WAIT_RATE do\n"
          "    Yield()\n"
          "  end\n"
          "end\n"
          "\n"
          "function Main()\n"
          "  Wait(30)\n"
          "end\n"};
}

SampleScript missScript() {
  return {"script/Miss.lua",
          "-- A miss: a short pause before the stage starts again.\n"
          "function Main()\n"
          "  for i = 1, 20 * WAIT_RATE do\n"
          "    Yield()\n"
          "  end\n"
          "end\n"};
}

SampleScript colourExchangeScript() {
  // The wait is built from the shared constant, halved because a script unit stands for two
  // frames: 10 frames give 5 units, so the loop yields 5 * WAIT_RATE times. The division is whole,
  // so an odd frame count loses one frame.
  return {"script/ColourExchange.lua",
          "-- The colour exchange: the giver (object 3) shows its colour gone, then the receiver\n"
          "-- (object 2) takes it.\n"
          "function Main()\n"
          "  CharSetViewColor(3, 1, false)\n"
          "  for i = 1, " +
              std::to_string(kSampleColourExchangeFrames / 2) +
              " * WAIT_RATE do\n"
              "    Yield()\n"
              "  end\n"
              "  CharSetColor(2, 2, false)\n"
              "end\n"};
}

// The miss script is listed once, although every miss record names it.
std::vector<SampleScript> sampleScripts() { return {openingScriptStage101(), missScript(), colourExchangeScript()}; }

Tavrin::stcDemoData openingEventStage101() {
  Tavrin::stcDemoData record{};
  record.id = 101001;
  record.stageId = 101;
  const std::string name = openingScriptStage101().name;
  // The extra byte copies the terminating zero.
  std::memcpy(record.scriptName, name.c_str(), name.size() + 1);
  return record;
}

Tavrin::stcDemoData missEvent(int id) {
  Tavrin::stcDemoData record{};
  record.id = id;
  const std::string name = missScript().name;
  std::memcpy(record.scriptName, name.c_str(), name.size() + 1);
  return record;
}

Tavrin::stcDemoData colourExchangeEvent() {
  Tavrin::stcDemoData record{};
  record.id = kSampleColourExchangeEvent;
  const std::string name = colourExchangeScript().name;
  std::memcpy(record.scriptName, name.c_str(), name.size() + 1);
  return record;
}

std::vector<Tavrin::stcDemoData> missEvents() {
  std::vector<Tavrin::stcDemoData> records;
  // Both ends are included: 201001 to 201013 gives 13 records differing only in id.
  for (int id = kSampleFirstMissEvent; id <= kSampleLastMissEvent; ++id) records.push_back(missEvent(id));
  return records;
}

}  // namespace tools
