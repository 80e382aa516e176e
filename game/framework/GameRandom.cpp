#include "game/framework/GameRandom.h"

namespace Tavrin {

namespace {
std::uint32_t g_randomState = 1;
}  // namespace

int gameRand() {
  // The classic linear congruential step; its upper bits are the well-mixed ones.
  g_randomState = g_randomState * 1103515245u + 12345u;
  return static_cast<int>((g_randomState >> 16) & kGameRandMax);
}

void gameSeedRandom(std::uint32_t seed) { g_randomState = seed; }

void resetGameRandom() { g_randomState = 1; }

}  // namespace Tavrin
