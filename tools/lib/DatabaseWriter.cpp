/*
 * Builds table files in memory, an eight-byte header and then the records, and puts finished bytes
 * on disk. The raw and the compressed form share header() and differ only in whether the records
 * pass through distanceLzBlock first. writeStageFile joins the two halves, since databaseTable
 * makes the bytes and writeBytesFile stores them.
 */
#include "tools/lib/DatabaseWriter.h"

#include <filesystem>
#include <fstream>

#include "game/Database.h"
#include "tools/lib/MobruWriter.h"

using namespace Tavrin;

namespace tools {
namespace {

// Lowest byte first whatever the host's order: 300 becomes 2C 01 00 00.
void put32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

Bytes header(std::int32_t recordSize, std::int32_t count) {
  Bytes out;
  put32(out, static_cast<std::uint32_t>(recordSize));
  put32(out, static_cast<std::uint32_t>(count));
  return out;
}

}  // namespace

Bytes databaseFile(std::int32_t recordSize, std::int32_t count, const Bytes& records) {
  Bytes out = header(recordSize, count);
  out.insert(out.end(), records.begin(), records.end());
  return out;
}

Bytes databaseFileCompressed(std::int32_t recordSize, std::int32_t count, const Bytes& records) {
  Bytes out = header(recordSize, count);
  const Bytes block = distanceLzBlock(records);
  out.insert(out.end(), block.begin(), block.end());
  return out;
}

Bytes distanceLzBlock(const Bytes& data) { return encodeMobru(4, data); }

bool writeBytesFile(const std::string& path, const Bytes& bytes) {
  std::error_code error;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has no parent to create. An error here is not reported itself: if the folder
  // is still missing, the open below fails.
  if (!parent.empty()) std::filesystem::create_directories(parent, error);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Flushing first lets a failed buffered write show in the result.
  return static_cast<bool>(out.flush());
}

bool writeStageFile(const std::string& root, int stage, const std::vector<stcMapGimmick>& records, bool compressed) {
  return writeBytesFile(root + "/" + stageFileName(stage), databaseTable(records, compressed));
}

}  // namespace tools
