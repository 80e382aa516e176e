// dovk-sampledata: writes the sample data tree the game boots on.
//   dovk-sampledata DIR
// Afterwards DIR holds "data/"; run the game with DIR as its working folder.
#include <cstdio>
#include <string>

#include "tools/lib/SampleData.h"

int main(int argc, char** argv) {
  // A DIR that reads as an option (--help) is not taken for a folder name.
  if (argc != 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: dovk-sampledata DIR\n");
    return 2;
  }
  std::string error;
  if (!tools::writeSampleDataTree(argv[1], error)) {
    std::fprintf(stderr, "dovk-sampledata: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
