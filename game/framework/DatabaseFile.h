#pragma once
// Reading database and stage files from a byte buffer of known size.
//
// File form (little-endian): int32 record size, int32 record count, then either count records of
// the kind's fixed size, or, when the eight bytes at offset 8 are "MOBRU_V1", one compressed block
// (encode type 4 only) that decodes to them. The header's record size only sizes the decode of a
// compressed file; records are always taken at the kind's own size.
//
// Files come from disk and may be short or damaged: every count and size is checked against the
// real size of the buffer before anything is read, and a file that fails a check adds nothing to
// its table. Any thread may parse; the functions share no state.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace Tavrin {

// Decodes a type-4 "MOBRU_V1" block of blockSize bytes into destination, producing at most limit
// bytes; *outputSize receives the bytes produced. Returns destination, or null when nothing was
// decoded. The engine's compressed-block decoder has this form.
using DbBlockDecoder = std::uint8_t* (*)(const void* block, std::uint32_t blockSize, std::uint8_t* destination,
                                         std::uint32_t limit, std::uint32_t* outputSize);

// The decoder the game's load items use.
extern const DbBlockDecoder kDbBlockDecoder;

enum class eDbFileError {
  kNone,
  kShortHeader,      // fewer than the 8 header bytes
  kBadCount,         // negative record count
  kShortRecords,     // raw file shorter than count records
  kBadRecordSize,    // compressed file whose header record size cannot size the records
  kWrongEncodeType,  // compressed block of another encode type than 4
  kDamagedBlock,     // compressed block whose header does not fit the file or cannot hold the records
  kShortDecoded,     // compressed block that decoded to fewer bytes than the records need
  kNoDecoder,        // compressed file but no decoder given
};

struct stcDbFileResult {
  eDbFileError error = eDbFileError::kNone;
  std::string message;  // why the file was refused; empty on success
  explicit operator bool() const { return error == eDbFileError::kNone; }
};

// The records of one file, checked: count records of recordSize bytes at data. data points into
// the file buffer (raw form) or into decoded (compressed form), so it lives as long as both.
struct stcDbFileRecords {
  const std::uint8_t* data = nullptr;
  std::uint32_t count = 0;
  std::vector<std::uint8_t> decoded;
};

// Encode type 4 decoding of the block at `block` (blockSize real bytes) into destination, which
// holds capacity bytes. Another encode type prints "エンコードタイプが違う" on the standard output
// and decodes nothing. A block that decodes past capacity is cut at capacity. *decodedSize
// receives min(decoded size, capacity). False when nothing was decoded.
bool decodeMobruBlock(void* destination, std::uint32_t* decodedSize, std::uint32_t capacity, const void* block,
                      std::uint32_t blockSize, DbBlockDecoder decoder);

// Checks a file of `size` bytes and finds its records of recordSize bytes.
stcDbFileResult dbReadTableFile(const std::uint8_t* file, std::size_t size, std::size_t recordSize,
                                DbBlockDecoder decoder, stcDbFileRecords& out);

// Inserts count records, as one block in file order, before the first record of the table whose
// id is not below the first new record's id (binary search; the table is not re-sorted).
template <class T>
void dbInsertSorted(std::vector<T>& table, const std::uint8_t* records, std::uint32_t count) {
  if (count == 0) return;
  std::vector<T> fresh(count);
  std::memcpy(fresh.data(), records, static_cast<std::size_t>(count) * sizeof(T));
  const std::int32_t firstId = fresh.front().id;
  std::size_t low = 0;
  std::size_t high = table.size();
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (table[middle].id < firstId) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  table.insert(table.begin() + static_cast<std::ptrdiff_t>(low), fresh.begin(), fresh.end());
}

// Reads a whole table file into table (sorted insert). On a refusal the table is unchanged.
template <class T>
stcDbFileResult dbParseTable(const std::uint8_t* file, std::size_t size, std::vector<T>& table,
                             DbBlockDecoder decoder) {
  stcDbFileRecords records;
  stcDbFileResult result = dbReadTableFile(file, size, sizeof(T), decoder, records);
  if (result) dbInsertSorted(table, records.data, records.count);
  return result;
}

}  // namespace Tavrin
