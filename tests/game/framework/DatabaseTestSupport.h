#pragma once
// Pieces of the database tests: records with every byte set, the file module, and a load run to
// the end.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "game/Database.h"
#include "game/framework/DatabaseFile.h"
#include "game/framework/LoadManager.h"
#include "source/File/FileModule.h"
#include "tests/support/TestSupport.h"

using namespace Tavrin;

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
  // Copied out first: a packed record's field may lie at any address, where no reference may bind.
  for (const T& record : table) ids.push_back(static_cast<int>(record.id));
  return ids;
}

// Runs frames (file manager update, load manager step) until the load queues are empty; false
// after ten seconds, which only a hang reaches. The reads themselves run on the file manager's
// checker thread.
inline bool runLoads() {
  const auto limit = std::chrono::steady_clock::now() + testsupport::kHangBackstop;
  while (!getLoadManager().isIdle()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    Dovk::File::update();
    getLoadManager().update();
    std::this_thread::yield();
  }
  return true;
}

// The file module for the load items, started and stopped with the test.
struct FileModule {
  FileModule() { Dovk::File::initialize(nullptr); }
  ~FileModule() { Dovk::File::terminate(); }
};

}  // namespace databasetest
