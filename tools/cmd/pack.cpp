// dovk-pack: writes a file's data as packed data for the file layer's after-load step.
//   dovk-pack <block size, 0 for one block> <encode type 1|2|3|4|7> <input> <output>
#include <cstdio>

#include "tools/cmd/Arguments.h"
#include "tools/cmd/CommandFiles.h"
#include "tools/lib/PackedWriter.h"

int main(int argc, char** argv) {
  long blockSize = 0;
  long type = 0;
  if (argc != 5 || !tools::wholeNumber(argv[2], 0, 0xFFFFFFFFL, type) ||
      !tools::wholeNumber(argv[1], 0, 0xFFFFFFFFL, blockSize)) {
    std::fprintf(stderr, "usage: %s <block size, 0 for one block> <encode type> <input> <output>\n", argv[0]);
    return 2;
  }
  if (blockSize > 131072) {
    std::fprintf(stderr, "the block size is at most 131072\n");
    return 2;
  }
  tools::Bytes data;
  if (!tools::readInputFile("dovk-pack", argv[3], data)) return 1;
  if (tools::encodeMobru(static_cast<std::uint32_t>(type), {}).empty()) {
    std::fprintf(stderr, "unknown encode type %ld\n", type);
    return 2;
  }
  const tools::Bytes packed =
      tools::packData(data, blockSize == 0 ? tools::kPackedOneBlock : static_cast<std::uint32_t>(blockSize),
                      static_cast<std::uint32_t>(type));
  return tools::writeOutputFile("dovk-pack", argv[4], packed) ? 0 : 1;
}
