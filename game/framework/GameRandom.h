#pragma once
// The game's one source of the small random numbers its objects draw (spray angles, jitter), in
// place of the C runtime's: seedable, so tests and headless runs repeat exactly. The values and
// their range are the C runtime's classic ones (0 to 32767). Main thread only.
#include <cstdint>

namespace Tavrin {

constexpr int kGameRandMax = 0x7FFF;

// The next value, 0 to kGameRandMax.
int gameRand();
// Restarts the sequence; the same seed gives the same values.
void gameSeedRandom(std::uint32_t seed);
// Seed 1, as a program that never seeds sees it; part of resetGameState.
void resetGameRandom();

}  // namespace Tavrin
