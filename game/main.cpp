/*
 * Parses the command line, then runs the game through winMain between installing and releasing the
 * game hooks, and returns its result.
 */
#include <cstdio>
#include <string>

#include "game/framework/GameMain.h"
#include "game/framework/GameOptions.h"
#include "game/stage/GameHooks.h"
#include "platform/SanitizerDefaults.h"
#include "platform/kernel/Process.h"
#include "source/Core/system/WinTargetSystem.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

int main(int argc, char** argv) {
  platform::ignoreFileSizeLimitSignal();
  std::string error;
  // Bad options end the program with code 2 before there are hooks to release.
  if (!Tavrin::parseGameOptions(argc, argv, error)) {
    std::fprintf(stderr, "tavrin: %s\nusage: tavrin [--frames N] [--screenshot FILE.png]\n", error.c_str());
    return 2;
  }
  Tavrin::installGameHooks();
  const int result = Dovk::Core::System::winMain(Tavrin::gameMain);
  Tavrin::releaseGameHooks();
  return result;
}
