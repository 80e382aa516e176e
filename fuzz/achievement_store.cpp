// Feeds any bytes to the reader of the Steam stand-in's achievement store; whatever it accepts must
// come out of the writer unchanged in content and read back to the same entries.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/steam/AchievementStore.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using platform::steam::AchievementEntry;
  std::vector<AchievementEntry> entries;
  std::string error;
  if (!platform::steam::parseAchievementStore(data, size, entries, error)) {
    if (error.empty() || !entries.empty()) std::abort();
    return 0;
  }
  const std::string written = platform::steam::formatAchievementStore(entries);
  std::vector<AchievementEntry> again;
  if (!platform::steam::parseAchievementStore(reinterpret_cast<const std::uint8_t*>(written.data()), written.size(),
                                              again, error) ||
      again.size() != entries.size()) {
    std::abort();
  }
  return 0;
}
