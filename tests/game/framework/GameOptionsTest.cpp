// The command line of the game binary: what is accepted, and that a refused line gives a reason
// and changes no option.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/framework/GameOptions.h"

using namespace Tavrin;

namespace {

bool parse(std::vector<std::string> arguments, std::string& error) {
  // Inserted before any pointer is taken, since growing the vector later could move the strings
  // and leave argv dangling.
  arguments.insert(arguments.begin(), "tavrin");
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  // Ends argv with a null as main receives it, outside the count: "--frames 120" gives a count of
  // 3 and four entries.
  argv.push_back(nullptr);
  return parseGameOptions(static_cast<int>(arguments.size()), argv.data(), error);
}

TEST(GameOptions, FrameCountsAreWholeNumbersThatFit) {
  struct Case {
    const char* text;
    bool accepted;
    std::int64_t frames;
  };
  const Case cases[] = {
      {"120", true, 120},
      {"0", true, 0},
      {"9223372036854775807", true, INT64_MAX},
      {"9223372036854775808", false, 0},
      {"99999999999999999999", false, 0},
      {"-1", false, 0},
      {"12x", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g_gameOptions = stcGameOptions{};
    // No case expects 7, so a refused "12x" that still stored 12 or 0 would show.
    g_gameOptions.frames = 7;
    std::string error;
    EXPECT_EQ(parse({"--frames", c.text}, error), c.accepted);
    EXPECT_EQ(g_gameOptions.frames, c.accepted ? c.frames : 7);
    EXPECT_EQ(error.empty(), c.accepted);
  }
  // The options are global, so the last case's frame count would otherwise reach later tests in
  // this process.
  g_gameOptions = stcGameOptions{};
}

}  // namespace
