#pragma once
// A small data tree the game boots on: every database table, the three fonts, a texture pack, the
// animation banks loaded at start (the screen animations, the loading overlay and marks, the
// stages' backgrounds), stages 101, 102 and 104 with their map rectangle, background, entry records
// and a few plain objects (in stage 101 a floor switch with its door, in stage 104 the devices of
// SamplePlatforms.h), and every sound bank, all drawn in plain shapes and colours. Written with the project's own
// writers, for trying the game and for tests that run it. The tree is gathered from parts (see SampleContent.h) before
// it is written.
#include <string>

namespace tools {

// The stages of the tree and their entries.
constexpr int kSampleFirstStage = 101;
constexpr int kSampleSecondStage = 102;

// Stage 101's floor switch and the door it drives (local ids): the switch is a plate on the floor
// at x 400 whose working zone goes down while something stands on it; the door at x 470 stands on
// the floor, 200 pixels high, and slides 240 pixels up while it opens (and down again as it
// closes), so the open door lets the girl pass below it.
constexpr int kSampleSwitchLocalId = 14;
constexpr int kSampleDoorLocalId = 15;
// The sound-table entry the door posts as it starts to slide either way.
constexpr int kSampleDoorSound = 301;
// The event of the sound table's stop entry: it stops the voices of the object it is posted on.
constexpr const char* kSampleStopEvent = "Stop_Object";

// Writes the tree under root (root + "/data/..."); false, with the reason in error, on a failure.
// With boxRows above 1, the first stage holds that many rows of its three plain boxes (the further
// rows spread over the map), so that the cost of many animated gimmicks can be measured on the
// stage as it is played.
bool writeSampleDataTree(const std::string& root, std::string& error, int boxRows = 1);

struct SampleContent;

// Parts of the tree for whoever needs only those: the game's fonts, and the animation bank of one
// file number of the content (its sets, group tables and textures); false on a failure.
bool writeSampleFonts(const std::string& root);
bool writeSampleBank(const std::string& root, const SampleContent& content, int file);

}  // namespace tools
