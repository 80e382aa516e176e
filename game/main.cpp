#include <cstdio>
#include <string>

#include "game/framework/GameMain.h"
#include "game/framework/GameOptions.h"
#include "platform/SanitizerDefaults.h"
#include "platform/kernel/Process.h"
#include "source/Core/system/WinTargetSystem.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace Tavrin {
// The program wires the hooks of the layers above the framework (game/gimmick/GimmickFactory.h);
// declared here because the framework's headers may not name them.
void initGimmickFactory();
void releaseGimmickFactory();
}  // namespace Tavrin

int main(int argc, char** argv) {
  platform::ignoreFileSizeLimitSignal();
  std::string error;
  if (!Tavrin::parseGameOptions(argc, argv, error)) {
    std::fprintf(stderr, "tavrin: %s\nusage: tavrin [--frames N] [--screenshot FILE.png]\n", error.c_str());
    return 2;
  }
  Tavrin::initGimmickFactory();
  const int result = Dovk::Core::System::winMain(Tavrin::gameMain);
  Tavrin::releaseGimmickFactory();
  return result;
}
