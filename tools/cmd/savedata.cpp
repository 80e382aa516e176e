// dovk-savedata: writes a save image for trying the game by hand.
//   dovk-savedata OUT [--stage N] [--entry N] [--flag N]...
// Starts from a fresh image; --flag sets game flag N (0 to 99999).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/cmd/Arguments.h"
#include "tools/lib/SaveDataWriter.h"

using namespace Tavrin;

namespace {

int usage() {
  std::fprintf(stderr, "usage: dovk-savedata OUT [--stage N] [--entry N] [--flag N]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  stcSaveData image = tools::freshSaveImage();
  for (int i = 2; i < argc; ++i) {
    if (i + 1 >= argc) return usage();
    long value = 0;
    const char* option = argv[i];
    const char* argument = argv[++i];
    if (std::strcmp(option, "--flag") == 0 && tools::wholeNumber(argument, 0, kFlagCount - 1, value)) {
      image.flags[value] = 1;
    } else if (std::strcmp(option, "--stage") == 0 && tools::wholeNumber(argument, 0, 0x7fffffff, value)) {
      image.continueStage = static_cast<std::int32_t>(value);
    } else if (std::strcmp(option, "--entry") == 0 && tools::wholeNumber(argument, 0, 0x7fffffff, value)) {
      image.continueEntry = static_cast<std::int32_t>(value);
    } else {
      return usage();
    }
  }
  if (!tools::writeSaveImageFile(argv[1], image)) {
    std::fprintf(stderr, "dovk-savedata: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
