#pragma once
// What the tests read of the sample tree's hazards and machines stage (SampleHazards.cpp): its
// number, the places of its devices and the values they run with.

#include <cstdint>

namespace tools {

constexpr int kSampleHazardStage = 105;
// Entry 0: the girl stands on the spring, which throws with this power (hundredths of a metre per
// second).
constexpr int kSampleSpringPower = 600;
// Entry 1: the lever the girl stands by loads the catapult, which throws its box at this angle
// (degrees) and power toward the needles.
constexpr int kSampleCatapultAngle = 70;
constexpr int kSampleCatapultPower = 82;
constexpr int kSampleCatapultBoxLocalId = 42;
// The catapult (local id kSampleCatapultLocalId) stands on the floor at x 880, partly where the
// stage frame's violet box stands: a base 120 x 30 (red in the lowest byte) drawn in front of the
// box, with its bucket on top.
constexpr int kSampleCatapultLocalId = 40;
constexpr std::uint32_t kSampleCatapultColour = 0xff205080u;
// Entry 2: the giant stands under the crane's hook; the girl by its lever.
constexpr int kSampleCraneHookLocalId = 61;
// Entry 3: the flame ahead of the girl, on and out in turn (frames).
constexpr int kSampleFlameLocalId = 80;
constexpr int kSampleFlameOnFrames = 120;
constexpr int kSampleFlameOffFrames = 60;

}  // namespace tools
