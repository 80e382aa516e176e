// dovk-velka: builds a VELKA archive from files; members are named after the files' base names.
//   dovk-velka [-i] <archive> <file>...     -i writes the indexed form ("VELKAIDX", index = order)
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "tools/lib/VelkaWriter.h"

int main(int argc, char** argv) {
  int first = 1;
  bool indexed = false;
  if (argc > 1 && std::strcmp(argv[1], "-i") == 0) {
    indexed = true;
    first = 2;
  }
  if (argc - first < 2) {
    std::fprintf(stderr, "usage: %s [-i] <archive> <file>...\n", argv[0]);
    return 2;
  }
  std::vector<tools::VelkaMember> members;
  for (int i = first + 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    std::string name = argv[i];
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    members.push_back({name, tools::Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                       static_cast<std::uint16_t>(members.size())});
  }
  const tools::Bytes archive = tools::writeVelka(members, indexed);
  if (archive.empty()) {
    std::fprintf(stderr, "a member name is longer than 40 characters\n");
    return 2;
  }
  std::ofstream out(argv[first], std::ios::binary);
  out.write(reinterpret_cast<const char*>(archive.data()), static_cast<std::streamsize>(archive.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[first]);
    return 1;
  }
  return 0;
}
