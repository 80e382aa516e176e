#pragma once
// A small data tree the game boots on: every database table, the three fonts, a texture pack, the
// animation banks loaded at start (the screen animations, the loading overlay and marks, the
// stages' backgrounds), stages 101 and 102 with their map rectangle, background, entry records and
// a few plain objects, and every sound bank, all drawn in plain shapes and colours. Written with
// the project's own writers, for trying the game and for tests that run it.
#include <string>

namespace tools {

// The stages of the tree and their entries.
constexpr int kSampleFirstStage = 101;
constexpr int kSampleSecondStage = 102;

// Writes the tree under root (root + "/data/..."); false, with the reason in error, on a failure.
bool writeSampleDataTree(const std::string& root, std::string& error);

}  // namespace tools
