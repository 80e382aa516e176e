#pragma once
// Command-line options of the game binary, for tests and tools.
#include <cstdint>
#include <string>

namespace Tavrin {

struct stcGameOptions {
  // Frames to run before the game ends by itself (as if the player quit); 0 runs until the player
  // quits.
  std::int64_t frames = 0;
  // Where the last frame, read back from the back buffer, is written as a PNG file when the game
  // ends normally; empty for none.
  std::string screenshotPath;
};

extern stcGameOptions g_gameOptions;

// Reads the options; false (with the reason in error) on an unknown or malformed option.
bool parseGameOptions(int argc, char** argv, std::string& error);

void resetGameOptions();

}  // namespace Tavrin
