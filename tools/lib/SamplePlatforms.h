#pragma once
// Stage 104 of the sample tree: the standard frame with two entries, a lift the girl rides up, a
// pipe that carries her from its mouth to its exit, a cart with its wheels, two texture gimmicks
// (one mirrored) and a slime spawner. World x grows to the left of the screen.
#include <cstdint>

namespace tools {

constexpr int kSamplePlatformStage = 104;

// The lift: a 120 x 20 slab at x 480 whose top lies level with the floor, so the girl of entry 0
// (at x 300) walks onto it; it is drawn over the floor, seen where it lies. Once she has stood on
// it for 60 frames it rises to lift height 480 (its top at 500) in 120 frames and stays there.
constexpr int kSampleLiftLocalId = 20;
constexpr int kSampleLiftX = 480;
constexpr int kSampleLiftWidth = 120;
constexpr int kSampleLiftHeight = 20;
constexpr int kSampleLiftBottom = 180;
constexpr int kSampleLiftTop = 480;
constexpr int kSampleLiftWaitFrames = 60;
constexpr int kSampleLiftTravelFrames = 120;
constexpr std::uint32_t kSampleLiftColour = 0xff40a060u;  // red in the lowest byte

// The pipe: its mouth at x 825, a 60 x 120 opening standing on the floor that the girl of entry 1
// (at x 700) walks into, seen whole between the green and the violet box of the stage frame. It
// takes her 40 pixels on and 150 up in 60 frames; 62 frames after she went in, the exit at x 1125
// carries her 300 pixels on and 150 down in another 60 frames and lets her out.
constexpr int kSamplePipeMouthLocalId = 21;
constexpr int kSamplePipeExitLocalId = 22;
constexpr int kSamplePipeMouthX = 825;
constexpr int kSamplePipeExitX = 1125;
constexpr int kSamplePipeStepIn = 40;
constexpr int kSamplePipeRise = 150;
constexpr int kSamplePipeRun = 300;
// The pipe's tubes, 60 wide and 220 high, stand on the floor, grey.
constexpr std::uint32_t kSamplePipeColour = 0xff707070u;

// The cart and its wheels, standing on the floor at x 1450.
constexpr int kSampleCartLocalId = 23;
constexpr int kSampleWheelsLocalId = 24;

// The texture gimmicks: a board 64 pixels square of a four-colour texture (red top left, green top
// right, blue bottom left, yellow bottom right) standing on the floor at x 40, with a red badge
// and a yellow square over its top half, and its mirror image at x 120.
constexpr int kSampleTextureLocalId = 25;
constexpr int kSampleMirroredTextureLocalId = 27;
constexpr int kSampleTextureX = 40;
constexpr int kSampleMirroredTextureX = 120;
constexpr int kSampleBoardSize = 64;

// The slime spawner at (1650, 320); it makes one slime (of three particles) at the stage's set-up.
constexpr int kSampleSpawnerLocalId = 26;

}  // namespace tools
