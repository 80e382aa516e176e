#pragma once
// Helpers for the tests of the Steam stand-in and the game's achievements: the store file lives in
// the current directory, so each test works in a fresh folder of its own.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "platform/kernel/File.h"
#include "platform/steam/AchievementStore.h"
#include "platform/steam/SteamClient.h"

namespace steamtest {

// Makes a new empty folder the current directory while alive; afterwards the client is stopped,
// the file faults are cleared, the old directory comes back and the folder is removed.
class ScopedStoreFolder {
 public:
  ScopedStoreFolder() : previous_(std::filesystem::current_path()) {
    std::string pattern = (std::filesystem::temp_directory_path() / "dovk-steam-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    folder_ = pattern;
    std::filesystem::current_path(folder_);
  }
  ~ScopedStoreFolder() {
    platform::steam::shutdown();
    platform::steam::failInitForTesting(false);
    platform::setFileFaultHookForTesting({});
    std::filesystem::current_path(previous_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  ScopedStoreFolder(const ScopedStoreFolder&) = delete;
  ScopedStoreFolder& operator=(const ScopedStoreFolder&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

// Makes every file call of the kind fail with the error number, as if the system had refused it,
// until stopFailingFileCalls or the end of the folder's life.
inline void failFileCalls(platform::EFileOp failing, int error) {
  platform::setFileFaultHookForTesting(
      [failing, error](platform::EFileOp op, const std::string&) { return op == failing ? error : 0; });
}

inline void stopFailingFileCalls() { platform::setFileFaultHookForTesting({}); }

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline bool fileExists(const std::string& path) { return std::filesystem::exists(path); }

// Entries of the store file as the client would read them at its next start.
inline std::vector<platform::steam::AchievementEntry> storedEntries() {
  std::vector<platform::steam::AchievementEntry> entries;
  std::string error;
  platform::steam::loadAchievementStore(platform::steam::kAchievementStoreFile, entries, error);
  return entries;
}

}  // namespace steamtest
