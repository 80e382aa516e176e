// dovk-velka: builds a VELKA archive from files; members are named after the files' base names.
//   dovk-velka [-i] <archive> <file>...     -i writes the indexed form ("VELKAIDX", index = order)
#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "tools/cmd/CommandFiles.h"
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
  // Names are stored lower-cased: two files whose names differ only in case would be one member.
  std::set<std::string> stored;
  for (int i = first + 1; i < argc; ++i) {
    std::string name = argv[i];
    const std::size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    std::string lower = name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!stored.insert(lower).second) {
      std::fprintf(stderr, "dovk-velka: %s: a member named \"%s\" is already in the archive (names ignore case)\n",
                   argv[i], lower.c_str());
      return 2;
    }
    tools::Bytes data;
    if (!tools::readInputFile("dovk-velka", argv[i], data)) return 1;
    members.push_back({name, std::move(data), static_cast<std::uint16_t>(members.size())});
  }
  const tools::Bytes archive = tools::writeVelka(members, indexed);
  if (archive.empty()) {
    std::fprintf(stderr, "a member name is longer than 40 characters\n");
    return 2;
  }
  return tools::writeOutputFile("dovk-velka", argv[first], archive) ? 0 : 1;
}
