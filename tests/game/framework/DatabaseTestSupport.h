#pragma once
// Pieces of the database tests: records with every byte set, a load run to the end, and a
// type-4 block decoder for the literal-only blocks the table writer makes.
#include <cstdint>
#include <cstring>
#include <vector>

#include "game/Database.h"
#include "game/framework/DatabaseFile.h"
#include "game/framework/LoadManager.h"

namespace databasetest {

// Records with the given ids; every other byte differs from its neighbours and from the same
// byte of the other records, so that a shifted, cut or swapped record shows.
template <class T>
std::vector<T> makeRecords(const std::vector<int>& ids, int seed = 0) {
  std::vector<T> records(ids.size());
  for (std::size_t r = 0; r < ids.size(); ++r) {
    auto* bytes = reinterpret_cast<std::uint8_t*>(&records[r]);
    for (std::size_t i = 0; i < sizeof(T); ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + r * 71 + seed * 29 + 1);
    records[r].id = ids[r];
  }
  return records;
}

template <class T>
bool sameBytes(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

template <class T>
std::vector<int> idsOf(const std::vector<T>& table) {
  std::vector<int> ids;
  for (const T& record : table) ids.push_back(record.id);
  return ids;
}

// Runs the load manager until its queues are empty (at most `frames` frames); true when they are.
inline bool runLoads(int frames = 200) {
  for (int frame = 0; frame < frames; ++frame) {
    if (getLoadManager().isIdle()) return true;
    getLoadManager().update();
  }
  return getLoadManager().isIdle();
}

// Decodes type-4 blocks made only of literal runs (what tools::distanceLzBlock writes); refuses
// anything else. Stands in for the engine's decoder where the tests exercise the table reader.
inline std::uint8_t* literalBlockDecoder(const void* block, std::uint32_t blockSize, std::uint8_t* destination,
                                         std::uint32_t limit, std::uint32_t* outputSize) {
  const auto* bytes = static_cast<const std::uint8_t*>(block);
  *outputSize = 0;
  if (blockSize < 20) return nullptr;
  std::uint32_t packed;
  std::uint32_t unpacked;
  std::memcpy(&packed, bytes + 12, 4);
  std::memcpy(&unpacked, bytes + 16, 4);
  if (packed > blockSize - 20) return nullptr;
  const std::uint32_t wanted = unpacked < limit ? unpacked : limit;
  std::uint32_t in = 20;
  std::uint32_t out = 0;
  while (out < wanted && in < 20 + packed) {
    const std::uint32_t run = bytes[in++];
    if (run >= 0x80 || in + run > 20 + packed) return nullptr;
    for (std::uint32_t i = 0; i < run && out < wanted; ++i) destination[out++] = bytes[in + i];
    in += run;
  }
  *outputSize = out;
  return destination;
}

}  // namespace databasetest
