// dovk-mobru: packs a file into a "MOBRU_V1" block.
//   dovk-mobru <type> <input> <output>     type 1, 2, 3, 4 or 7
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "tools/lib/MobruWriter.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <type 1|2|3|4|7> <input> <output>\n", argv[0]);
    return 2;
  }
  const auto type = static_cast<std::uint32_t>(std::strtoul(argv[1], nullptr, 10));
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 1;
  }
  const tools::Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const tools::Bytes block = tools::encodeMobru(type, data);
  if (block.empty()) {
    std::fprintf(stderr, "unknown encode type %u\n", type);
    return 2;
  }
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(block.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[3]);
    return 1;
  }
  return 0;
}
