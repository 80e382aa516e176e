#pragma once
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
// Heights above a character's feet at which the call icon (magenta) and the throw guide (green)
// stand, 24 pixels square.
constexpr int kSampleCallIconLift = 140;
constexpr int kSampleThrowGuideLift = 260;

// Set once both books stand in the shelf: the library is cleared, and its achievement (the flag of
// TROPHY_CLEAR_LIBRARY) earned.
constexpr int kSampleShelfFlag = 6015;

// The memory event calls the scene; the memory stage's opening event binds the scene's source as
// object 4, lets it play for 45 units and ends the scene. The replay: the same scene behind the
// curtain (motion 1002, 200 frames) until the player skips it.
constexpr int kSampleMemoryEvent = 103001;
constexpr int kSampleMemoryOpeningEvent = 109001;
constexpr int kSampleReplayEvent = 103002;

}  // namespace tools
