// dovk-pack: writes a file's data as packed data for the file layer's after-load step.
//   dovk-pack <block size, 0 for one block> <encode type 1|2|3|4|7> <input> <output>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tools/lib/PackedWriter.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s <block size, 0 for one block> <encode type> <input> <output>\n", argv[0]);
    return 2;
  }
  const auto blockSize = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const auto type = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (blockSize > 131072) {
    std::fprintf(stderr, "the block size is at most 131072\n");
    return 2;
  }
  std::ifstream in(argv[3], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[3]);
    return 1;
  }
  const tools::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (tools::encodeMobru(type, {}).empty()) {
    std::fprintf(stderr, "unknown encode type %u\n", type);
    return 2;
  }
  const tools::Bytes packed = tools::packData(data, blockSize == 0 ? tools::kPackedOneBlock : blockSize, type);
  std::ofstream out(argv[4], std::ios::binary);
  out.write(reinterpret_cast<const char*>(packed.data()), static_cast<std::streamsize>(packed.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[4]);
    return 1;
  }
  return 0;
}
