/*
 * Parses the command line in one pass into a local copy, which replaces g_gameOptions only after
 * the last argument is accepted. A failed parse therefore leaves the earlier options as they were.
 */
#include "game/framework/GameOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Tavrin {

stcGameOptions g_gameOptions;

bool parseGameOptions(int argc, char** argv, std::string& error) {
  stcGameOptions options;
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    if (std::strcmp(argument, "--frames") == 0) {
      if (i + 1 >= argc) {
        error = "--frames needs a number of frames";
        return false;
      }
      char* end = nullptr;
      // strtoll sets errno on overflow but does not clear it on success, so a stale ERANGE would
      // refuse a good count.
      errno = 0;
      // The increment consumes the value, so the loop does not take it for an option. "12x" leaves
      // end at the x and is refused.
      const long long frames = std::strtoll(argv[++i], &end, 10);
      // A count too large for the type is refused, not cut to the largest one.
      if (end == argv[i] || *end != '\0' || frames < 0 || errno == ERANGE) {
        error = std::string("--frames: not a frame count: ") + argv[i];
        return false;
      }
      options.frames = frames;
    } else if (std::strcmp(argument, "--screenshot") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        error = "--screenshot needs a file name";
        return false;
      }
      options.screenshotPath = argv[++i];
    } else {
      error = std::string("unknown option: ") + argument;
      return false;
    }
  }
  g_gameOptions = options;
  return true;
}

void resetGameOptions() { g_gameOptions = stcGameOptions{}; }

}  // namespace Tavrin
