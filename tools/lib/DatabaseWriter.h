#pragma once
// Writes database tables ("data/database/*.dat") and stage files ("data/stage/<a>-<b>.dat"):
// int32 record size, int32 record count, then the records as they are or inside one "MOBRU_V1"
// block of encode type 4. Used by the tests for fixtures and by dovk-database.
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "game/MapGimmickRecord.h"

namespace tools {

using namespace Tavrin;

using Bytes = std::vector<std::uint8_t>;

// A raw table file with the given header fields (which tests may set to damaged values).
Bytes databaseFile(std::int32_t recordSize, std::int32_t count, const Bytes& records);
// A compressed table file: the header, then the records in one type-4 block.
Bytes databaseFileCompressed(std::int32_t recordSize, std::int32_t count, const Bytes& records);
// A type-4 "MOBRU_V1" block holding data.
Bytes distanceLzBlock(const Bytes& data);

// The byte images of records, one after another.
template <class T>
Bytes recordBytes(const std::vector<T>& records) {
  static_assert(std::is_trivially_copyable_v<T>);
  const auto* first = reinterpret_cast<const std::uint8_t*>(records.data());
  return Bytes(first, first + records.size() * sizeof(T));
}

// A whole table file of records, raw or compressed, with a correct header.
template <class T>
Bytes databaseTable(const std::vector<T>& records, bool compressed) {
  const Bytes bytes = recordBytes(records);
  const auto size = static_cast<std::int32_t>(sizeof(T));
  const auto count = static_cast<std::int32_t>(records.size());
  return compressed ? databaseFileCompressed(size, count, bytes) : databaseFile(size, count, bytes);
}

// Writes bytes to path, making missing folders; false on a failure.
bool writeBytesFile(const std::string& path, const Bytes& bytes);

// Writes the stage file of `stage` under root (root + "/" + the game's stage file name).
bool writeStageFile(const std::string& root, int stage, const std::vector<stcMapGimmick>& records, bool compressed);

}  // namespace tools
