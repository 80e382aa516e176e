// dovk-database: builds and checks database tables and stage files by hand.
//   dovk-database pack RECORD_SIZE RECORDS OUT [--compressed]
//       OUT = header + the records of the file RECORDS (whole records of RECORD_SIZE bytes).
//   dovk-database stage STAGE RECORDS ROOT [--compressed]
//       writes the stage's file under ROOT ("data/stage/<a>-<b>.dat") from 7982-byte records.
//   dovk-database check RECORD_SIZE FILE
//       reads FILE as the game does and says how many records it holds, or why it is refused.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/DatabaseFile.h"
#include "platform/kernel/File.h"
#include "tools/cmd/Arguments.h"
#include "tools/lib/DatabaseWriter.h"

using namespace Tavrin;

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: dovk-database pack RECORD_SIZE RECORDS OUT [--compressed]\n"
               "       dovk-database stage STAGE RECORDS ROOT [--compressed]\n"
               "       dovk-database check RECORD_SIZE FILE\n");
  return 2;
}

// Reads RECORDS and checks that it holds whole records.
bool readRecords(const char* path, long recordSize, tools::Bytes& out) {
  if (!platform::readWholeFile(path, out)) {
    std::fprintf(stderr, "dovk-database: cannot read %s\n", path);
    return false;
  }
  if (out.size() % static_cast<std::size_t>(recordSize) != 0 ||
      out.size() / static_cast<std::size_t>(recordSize) > 0x7FFFFFFF) {
    std::fprintf(stderr, "dovk-database: %s holds %zu bytes, not whole records of %ld\n", path, out.size(), recordSize);
    return false;
  }
  return true;
}

tools::Bytes table(long recordSize, const tools::Bytes& records, bool compressed) {
  const auto size = static_cast<std::int32_t>(recordSize);
  const auto count = static_cast<std::int32_t>(records.size() / static_cast<std::size_t>(recordSize));
  return compressed ? tools::databaseFileCompressed(size, count, records) : tools::databaseFile(size, count, records);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return usage();
  const std::string command = argv[1];
  long value = 0;
  if (command == "check" && argc == 4 && tools::wholeNumber(argv[2], 1, 1 << 20, value)) {
    std::vector<std::uint8_t> file;
    if (!platform::readWholeFile(argv[3], file)) {
      std::fprintf(stderr, "dovk-database: cannot read %s\n", argv[3]);
      return 1;
    }
    stcDbFileRecords records;
    const stcDbFileResult result =
        dbReadTableFile(file.data(), file.size(), static_cast<std::size_t>(value), kDbBlockDecoder, records);
    if (!result) {
      std::printf("%s: refused: %s\n", argv[3], result.message.c_str());
      return 1;
    }
    std::printf("%s: %u records of %ld bytes%s\n", argv[3], records.count, value,
                records.decoded.empty() ? "" : " (compressed)");
    return 0;
  }
  const bool compressed = argc == 6 && std::strcmp(argv[5], "--compressed") == 0;
  if (argc != 5 && !compressed) return usage();
  tools::Bytes records;
  if (command == "pack" && tools::wholeNumber(argv[2], 1, 1 << 20, value)) {
    if (!readRecords(argv[3], value, records)) return 1;
    if (!tools::writeBytesFile(argv[4], table(value, records, compressed))) {
      std::fprintf(stderr, "dovk-database: cannot write %s\n", argv[4]);
      return 1;
    }
    return 0;
  }
  if (command == "stage" && tools::wholeNumber(argv[2], -0x7FFFFFFFL, 0x7FFFFFFFL, value)) {
    if (!readRecords(argv[3], sizeof(stcMapGimmick), records)) return 1;
    const std::string path = std::string(argv[4]) + "/" + stageFileName(static_cast<int>(value));
    if (!tools::writeBytesFile(path, table(sizeof(stcMapGimmick), records, compressed))) {
      std::fprintf(stderr, "dovk-database: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
    return 0;
  }
  return usage();
}
