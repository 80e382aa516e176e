/*
 * Holds the table of motion lengths and the two body boxes, and answers lookups in them by a plain
 * search or index, with a fallback for unknown input.
 */
#include "game/character/CharacterMotions.h"

#include <cstdlib>

namespace Tavrin {

namespace {
// 40 is the colour charge, held while the button is; 50 the pose of a colour exchange.
constexpr stcCharacterMotionLength kMotions[] = {
    {10, 20},  {20, 0},    {30, 16},   {40, 0},    {50, 20},   {60, 0},    {70, 12},   {80, 20},   {90, 12},
    {200, 20}, {220, 0},   {310, 20},  {320, 30},  {330, 30},  {400, 60},  {410, 20},  {1000, 30}, {1010, 20},
    {1020, 0}, {1030, 16}, {1040, 60}, {1050, 20}, {1080, 20}, {1090, 12}, {1100, 90}, {1500, 0},  {1510, 12},
    {1600, 0}, {1610, 12}, {1900, 0},  {1980, 0},  {2010, 0},  {4000, 0},  {4010, 20}, {9000, 0},
};
constexpr stcCharacterShape kShapes[2] = {{50, 120}, {90, 200}};
}  // namespace

std::span<const stcCharacterMotionLength> characterMotions() { return kMotions; }

stcCharacterShape characterShape(int type) { return kShapes[type == 1 ? 1 : 0]; }

int characterMotionLength(int motion) {
  // The sign of a motion carries the facing, so -30 finds the row of 30 and gives 16 frames; a
  // motion without a row, such as 260, gives 30.
  const int m = std::abs(motion);
  for (const stcCharacterMotionLength& entry : kMotions) {
    if (entry.motion == m) return entry.frames;
  }
  return kDefaultMotionLength;
}

}  // namespace Tavrin
