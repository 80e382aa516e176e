// Database tables and stage files of any size and content, read as several record kinds: a
// refused file leaves the table unchanged, an accepted one adds exactly the announced records.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "game/Database.h"
#include "game/framework/DatabaseFile.h"

using namespace Tavrin;

namespace {

template <class T>
void parseAs(const std::uint8_t* data, std::size_t size) {
  std::vector<T> table(1);
  std::memset(table.data(), 0x5A, sizeof(T));
  const std::vector<T> before = table;
  const stcDbFileResult result = dbParseTable(data, size, table, kDbBlockDecoder);
  if (!result) {
    if (table.size() != 1 || std::memcmp(table.data(), before.data(), sizeof(T)) != 0) std::abort();
    return;
  }
  std::int32_t count;
  std::memcpy(&count, data + 4, sizeof count);
  if (count < 0 || table.size() != 1 + static_cast<std::size_t>(count)) std::abort();
  // Raw records are the file's bytes as they are.
  if (count > 0 && !(size >= 16 && std::memcmp(data + 8, "MOBRU_V1", 8) == 0)) {
    std::int32_t firstId;
    std::memcpy(&firstId, data + 8, sizeof firstId);
    const std::size_t at = before.front().id < firstId ? 1 : 0;
    if (std::memcmp(&table[at], data + 8, static_cast<std::size_t>(count) * sizeof(T)) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  static const bool quietStdout = std::freopen("/dev/null", "w", stdout) != nullptr;
  (void)quietStdout;
  parseAs<stcFontData>(data, size);
  parseAs<stcViolaAttackThornPattern>(data, size);
  parseAs<stcString>(data, size);
  parseAs<stcMapGimmick>(data, size);
  return 0;
}
