#pragma once
// What the two boss fights (Blan and Viola) share. Main thread only.
#include <cstdint>

namespace Tavrin {

class clsObject;

// Where a boss reports the event that closes its fight when the demo controller refuses it for
// good.
constexpr unsigned kBossEventRefusedLine = 200;

// Asks the demo controller for the event that closes a boss fight (the defeat, or a time
// attack's result). While another event runs the answer is false and the boss asks again on a
// later frame; an event that cannot start at all (no record, flags against it, a script that does
// not load, no demo controller) is reported and the answer is true, as for one that started: the
// fight goes on without it.
bool bossStartClosingEvent(std::int32_t eventId, const std::int32_t* words, clsObject* subject);

}  // namespace Tavrin
