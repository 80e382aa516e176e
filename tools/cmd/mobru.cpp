// dovk-mobru: packs a file into a "MOBRU_V1" block.
//   dovk-mobru <type> <input> <output>     type 1, 2, 3, 4 or 7
#include <cstdio>

#include "tools/cmd/Arguments.h"
#include "tools/cmd/CommandFiles.h"
#include "tools/lib/MobruWriter.h"

int main(int argc, char** argv) {
  long type = 0;
  // Accepts the whole 32-bit range; whether the type exists is left to encodeMobru.
  if (argc != 4 || !tools::wholeNumber(argv[1], 0, 0xFFFFFFFFL, type)) {
    std::fprintf(stderr, "usage: %s <type 1|2|3|4|7> <input> <output>\n", argv[0]);
    return 2;
  }
  tools::Bytes data;
  if (!tools::readInputFile("dovk-mobru", argv[2], data)) return 1;
  const tools::Bytes block = tools::encodeMobru(static_cast<std::uint32_t>(type), data);
  // An empty block signals an unknown type. It exits with 2 like a wrong command line, while a
  // failed read or write exits with 1.
  if (block.empty()) {
    std::fprintf(stderr, "unknown encode type %ld\n", type);
    return 2;
  }
  return tools::writeOutputFile("dovk-mobru", argv[3], block) ? 0 : 1;
}
