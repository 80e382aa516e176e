#pragma once
#include <cstdint>

#include "game/character/ShelfMarkers.h"

// What the tests need to know of stage 103 of the sample tree (SampleSpawner.cpp): its pile and
// crate source, its bookshelf and books, and the events that call the memory scene of stage 109.
namespace tools {

constexpr int kSampleSpawnerStage = 103;
constexpr int kSampleMemoryStage = 109;

// Local ids: the pile (the giant lifts a fresh crate from it) and the source (a crate every 60
// frames, each removed 150 frames later; the memory stage has one too, of the same local id).
constexpr int kSamplePileLocalId = 20;
constexpr int kSampleSourceLocalId = 21;
constexpr int kSampleSourceInterval = 60;
constexpr int kSampleCrateLife = 150;
// The bookshelf, the two books it waits for (the first book's id and the next) and the lamp
// that starts the memory event when touched.
constexpr int kSampleShelfLocalId = 30;
constexpr int kSampleFirstBookLocalId = 31;
constexpr int kSampleLampLocalId = 40;
// The books: 30 x 40, the first red, the second blue (red in the lowest byte). They lie on the
// floor and fall back onto it when the girl puts one down away from the shelf: they meet only
// what carries kSampleLooseItemBit in its category (the floor and the end walls of the stage),
// never the characters. The shelf (160 x 240, standing on the floor at x 120; its place, from
// which its call markers are measured, kSampleShelfRaise above the floor) draws a row of five
// slots whose bottoms stand kSampleShelfSlotLift above the floor, slot n at sampleShelfSlotX(n)
// pixels right of its middle on the screen: slots 0 and 1, the girl's, each right under the call
// marker of that slot (so the marked slot is the one L acts on), dark while empty in a shade of
// the book it waits for (kSampleShelfSlotColours: the red book's slot on the left) and showing the
// book she put there; slots 2 to 4 hold the shelf's own books.
constexpr int kSampleBookWidth = 30;
constexpr int kSampleBookHeight = 40;
constexpr std::uint32_t kSampleBookColours[2] = {0xff2020e0u, 0xffe02020u};
constexpr std::int32_t kSampleLooseItemBit = 0x1000;
constexpr int kSampleShelfX = 120;
constexpr int kSampleShelfRaise = 100;
constexpr int kSampleShelfSlotLift =
    kSampleShelfRaise + static_cast<int>(Tavrin::kShelfMarkerRise) - kSampleBookHeight / 2;
// The bookshelf: slate grey, unlike the brown floor it stands on (red in the lowest byte).
constexpr std::uint32_t kSampleShelfColour = 0xff908080u;
constexpr std::uint32_t kSampleShelfSlotColours[2] = {0xff181060u, 0xff601810u};
// The girl's two slots lie under their markers (the world's x grows to the left of the screen);
// the shelf's own books fill the room left on either side.
constexpr int kSampleShelfGirlSlots = 2;
constexpr int kSampleShelfOwnBookWidth = 22;
constexpr int sampleShelfSlotX(int slot) {
  constexpr int kOwnSlotX[3] = {-67, 34, 59};
  if (slot >= 0 && slot < kSampleShelfGirlSlots)
    return -static_cast<int>(Tavrin::shelfMarkerShift(kSampleShelfGirlSlots, slot));
  return slot >= kSampleShelfGirlSlots && slot < 5 ? kOwnSlotX[slot - kSampleShelfGirlSlots] : 0;
}
// The call markers (a frame around the point the game marks, 38 x 50): white around each thing L
// can call, magenta around the one L calls now.
constexpr int kSampleCallMarkerWidth = 38;
constexpr int kSampleCallMarkerHeight = 50;
constexpr std::uint32_t kSampleCallMarkerColour = 0xffffffffu;
constexpr std::uint32_t kSampleChosenCallMarkerColour = 0xffff00ffu;
// The target markers (over what K acts on: the giant's lift, the girl's colour): a solid cyan
// square over the selected target, a light blue frame over each other one in reach, each standing
// this high above the target's centre (the girl's lies some 33 pixels above her feet). A marker
// lies at its target's depth, behind both characters (they are drawn nearer than their place), so
// over the girl waiting inside the giant it is seen only clear of his head, 200 pixels above the
// floor.
constexpr int kSampleTargetMarkerSize = 30;
constexpr int kSampleTargetMarkerEdge = 4;
constexpr int kSampleTargetMarkerLift = 180;
constexpr std::uint32_t kSampleTargetMarkerColour = 0xffffe000u;
constexpr std::uint32_t kSampleOtherTargetColour = 0xffffb090u;
// Heights above a character's feet at which the call icon (magenta) and the throw guide (green)
// stand, 24 pixels square.
constexpr int kSampleCallIconLift = 140;
constexpr int kSampleThrowGuideLift = 260;

// Set once both books stand in the shelf: the library is cleared, and its achievement (the flag of
// TROPHY_CLEAR_LIBRARY) earned. A text high above the floor near the shelf (kSampleLibraryTextLocalId, string
// kSampleLibraryText) fades in then and stays.
constexpr int kSampleShelfFlag = 6015;
constexpr int kSampleLibraryTextLocalId = 35;
constexpr int kSampleLibraryText = 103010;
constexpr int kSampleLibraryTextX = 280;
constexpr int kSampleLibraryTextY = 500;

// The memory event calls the scene; the memory stage's opening event binds the scene's source as
// object 4, lets it play for kSampleMemorySceneFrames and ends the scene. The replay: the same scene behind the
// curtain (motion 1002, 200 frames) until the player skips it.
constexpr int kSampleMemoryEvent = 103001;
constexpr int kSampleMemoryOpeningEvent = 109001;
constexpr int kSampleReplayEvent = 103002;
// The memory stage's background (red in the lowest byte; a dark purple, unlike its orange-brown
// crates), and how long its opening event plays it.
constexpr std::uint32_t kSampleMemoryBackground = 0xff601848u;
constexpr int kSampleMemorySceneFrames = 180;

}  // namespace tools
