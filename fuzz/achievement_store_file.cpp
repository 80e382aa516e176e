// Any bytes as achievements.txt through a run of the Steam stand-in: loaded at start, one
// achievement set and stored. A store the reader takes comes back with the new achievement added
// and nothing lost; any other file is kept aside byte for byte before the new store is written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "platform/kernel/File.h"
#include "platform/steam/AchievementStore.h"
#include "platform/steam/SteamClient.h"

namespace {

std::vector<std::uint8_t> readBack(const char* path) {
  std::vector<std::uint8_t> bytes;
  if (!platform::readWholeFile(path, bytes)) bytes.clear();  // a file that is not there reads as empty
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  namespace steam = platform::steam;
  silenceDebugOutputOnce();
  const char* path = steam::kAchievementStoreFile;
  const std::string aside = std::string(path) + ".damaged";
  platform::removeFile(aside);
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  std::vector<steam::AchievementEntry> before;
  std::string error;
  const bool readable = steam::parseAchievementStore(data, size, before, error);

  if (!steam::init()) std::abort();
  steam::UserStats* stats = steam::userStats();
  if (stats == nullptr || !stats->requestCurrentStats()) std::abort();
  steam::runCallbacks();
  const bool added = stats->setAchievement("FUZZ_WON");
  if (!stats->storeStats()) std::abort();
  steam::runCallbacks();
  steam::shutdown();

  std::vector<steam::AchievementEntry> after;
  const std::vector<std::uint8_t> stored = readBack(path);
  if (!steam::parseAchievementStore(stored.data(), stored.size(), after, error)) std::abort();
  if (!readable) {
    if (readBack(aside.c_str()) != std::vector<std::uint8_t>(data, data + size)) std::abort();
    before.clear();
  }
  for (const steam::AchievementEntry& old : before) {
    bool kept = false;
    for (const steam::AchievementEntry& entry : after) {
      kept = kept || (entry.apiName == old.apiName && (entry.achieved || !old.achieved));
    }
    if (!kept) std::abort();
  }
  bool won = false;
  for (const steam::AchievementEntry& entry : after) won = won || (entry.apiName == "FUZZ_WON" && entry.achieved);
  if (added != won) std::abort();
  return 0;
}
