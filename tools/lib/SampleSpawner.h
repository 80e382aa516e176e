#pragma once
#include <cstdint>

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
// The books: 30 x 40, the first red, the second blue (red in the lowest byte). The shelf (160 x
// 240, standing on the floor at x 120) draws a row of five slots whose bottoms stand
// kSampleShelfSlotLift above the floor, slot n at sampleShelfSlotX(n) pixels right of its middle on
// the screen: slots 0 and 1, the girl's, dark (kSampleShelfSlotColour) while empty and showing the
// book she put there; slots 2 to 4 hold the shelf's own books.
constexpr int kSampleBookWidth = 30;
constexpr int kSampleBookHeight = 40;
constexpr std::uint32_t kSampleBookColours[2] = {0xff2020e0u, 0xffe02020u};
constexpr int kSampleShelfSlotLift = 150;
constexpr std::uint32_t kSampleShelfSlotColour = 0xff181008u;
constexpr int sampleShelfSlotX(int slot) { return -62 + 31 * slot; }
// Heights above a character's feet at which the call icon (magenta) and the throw guide (green)
// stand, 24 pixels square.
constexpr int kSampleCallIconLift = 140;
constexpr int kSampleThrowGuideLift = 260;

// Set once both books stand in the shelf: the library is cleared, and its achievement (the flag of
// TROPHY_CLEAR_LIBRARY) earned.
constexpr int kSampleShelfFlag = 6015;

// The memory event calls the scene; the memory stage's opening event binds the scene's source as
// object 4, lets it play for kSampleMemorySceneFrames and ends the scene. The replay: the same scene behind the
// curtain (motion 1002, 200 frames) until the player skips it.
constexpr int kSampleMemoryEvent = 103001;
constexpr int kSampleMemoryOpeningEvent = 109001;
constexpr int kSampleReplayEvent = 103002;
// The memory stage's background (red in the lowest byte), and how long its opening event plays it.
constexpr std::uint32_t kSampleMemoryBackground = 0xff1060a0u;
constexpr int kSampleMemorySceneFrames = 180;

}  // namespace tools
