#pragma once
// Stage 106 of the sample tree: creatures, plants and enemies on the standard frame with three
// entries. World x grows to the left of the screen; everything stands on the floor (top at y 200)
// unless said otherwise.
#include <cstdint>

namespace tools {

constexpr int kSampleCreatureStage = 106;

// Entry 0: the girl stands on the floor at x 190 between the giant (at x 80) and the mushroom's cap
// (100 wide, its top at y 230) at x 300, clear of the enemy beyond it; jumped onto, the cap bounces her at 5 metres a
// second, or at 9 when jump goes down in the 8 frames up to the bounce (frame 10 of its bouncing sequence), and goes on
// bouncing her until she leaves it.
constexpr int kSampleMushroomLocalId = 20;
constexpr int kSampleMushroomX = 300;
constexpr int kSampleMushroomTop = 230;
constexpr int kSampleMushroomGirlX = 190;
constexpr int kSampleMushroomGiantX = 80;
constexpr int kSampleMushroomBounce = 500;
constexpr int kSampleMushroomHighBounce = 900;
constexpr int kSampleMushroomWindowUnits = 4;

// Entry 1: the girl at x 700; the flytrap's mouth (40 wide, 20 high, red) at x 825, seen whole
// between the green and the violet box of the stage frame, catches whoever walks or falls into it,
// and the miss event restarts the stage; the girl jumps over it. Shut on what it caught it stays
// so, half as high and dark red, and lets everything pass.
constexpr int kSampleFlytrapLocalId = 21;
constexpr int kSampleFlytrapX = 825;
constexpr int kSampleFlytrapWidth = 40;
constexpr int kSampleFlytrapHeight = 20;
constexpr int kSampleFlytrapEntry = 1;
constexpr std::uint32_t kSampleFlytrapColour = 0xff2828d0u;  // red in the lowest byte
constexpr std::uint32_t kSampleShutFlytrapColour = 0xff181870u;

// Entry 2: the giant at x 1050 beside a box of the thrown material (50 wide) at x 1130; the mutant
// (50 x 170) patrols slowly around x 1650, where the box thrown from his hands comes down, and dies
// when it hits.
constexpr int kSampleThrowBoxLocalId = 22;
constexpr int kSampleThrowBoxX = 1130;
constexpr std::uint32_t kSampleThrowBoxColour = 0xffc08040u;  // red in the lowest byte
constexpr int kSampleMutantLocalId = 23;
constexpr int kSampleMutantX = 1650;
constexpr int kSampleMutantEntry = 2;

// The others, out of the way of those runs: the patrolling enemy with its child (40 wide, walking
// between kSampleZakoReach either side of x kSampleZakoX, clear of the giant of entry 1 at x 600)
// under the web, the looker above the flytrap's entry, the bud, and beyond the mutant the woodlouse
// and the spear.
constexpr int kSampleZakoLocalId = 24;
constexpr int kSampleZakoX = 460;
constexpr int kSampleZakoReach = 40;
constexpr int kSampleLookerLocalId = 26;
constexpr int kSampleBudLocalId = 27;
constexpr int kSampleSowBugLocalId = 28;
constexpr int kSampleWebLocalId = 29;
constexpr int kSampleSpearLocalId = 30;

}  // namespace tools
