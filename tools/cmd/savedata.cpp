// dovk-savedata: writes a save image for trying the game by hand.
//   dovk-savedata OUT [--stage N] [--entry N] [--flag N]... [--best-time ID FRAMES]...
// Starts from a fresh image; --flag sets game flag N (0 to 99999), --best-time the best time of
// time attack ID (1 to 40) in frames (60 a second). The folders of OUT are made as needed.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "tools/cmd/Arguments.h"
#include "tools/lib/SaveDataWriter.h"

using namespace Tavrin;

namespace {

int usage() {
  std::fprintf(stderr, "usage: dovk-savedata OUT [--stage N] [--entry N] [--flag N]... [--best-time ID FRAMES]...\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // An OUT that reads as an option (--help) is not taken for a file name.
  if (argc < 2 || argv[1][0] == '-') return usage();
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
    } else if (std::strcmp(option, "--best-time") == 0 && i + 1 < argc &&
               tools::wholeNumber(argument, 1, static_cast<long>(std::size(image.bestTimes)) - 1, value)) {
      long frames = 0;
      if (!tools::wholeNumber(argv[++i], 0, 0x7fffffff, frames)) return usage();
      image.bestTimes[value] = static_cast<std::int32_t>(frames);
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
