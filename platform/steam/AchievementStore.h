#pragma once
// The local achievement store of the Steam client stand-in: one text file in the current directory,
// "achievements.txt", which takes the place of the statistics the Steam servers keep for a user.
//
// File layout (UTF-8 bytes, every line ends with a line feed, no carriage returns):
//   DovkAchievements 1
//   <API name> TAB <0|1> TAB <display name> TAB <description>
//   ... one line per achievement, any order on read, written sorted by API name.
// The API name is 1 to 127 bytes of A-Z, a-z, 0-9 and '_'; the state is 0 (locked) or 1
// (achieved); the display name (at most 127 bytes) and the description (at most 255 bytes) may be
// empty and hold no control bytes. An API name appears once; the file holds at most 1024 lines of
// achievements and at most 1 MiB. Anything else is a damaged file.
//
// The file is only ever replaced whole, by the platform's replaceFile: the new content goes to a
// new file beside it, is flushed and then renamed over the old file, so a crash or a failed write
// leaves the previous store in place.
//
// Everything here is called by the client stand-in on the thread that runs the Steam calls (the
// main thread); none of it is thread-safe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform::steam {

inline constexpr const char* kAchievementStoreFile = "achievements.txt";
inline constexpr std::string_view kAchievementStoreHeader = "DovkAchievements 1";
inline constexpr std::size_t kMaxApiNameBytes = 127;
inline constexpr std::size_t kMaxDisplayNameBytes = 127;
inline constexpr std::size_t kMaxDescriptionBytes = 255;
inline constexpr std::size_t kMaxAchievementEntries = 1024;
inline constexpr std::size_t kMaxAchievementStoreBytes = 1024 * 1024;

struct AchievementEntry {
  std::string apiName;
  bool achieved = false;
  std::string displayName;  // empty: the client answers the API name
  std::string description;  // empty: the client answers the API name
};

// True when the name can be stored: 1 to 127 bytes of letters, digits and '_'.
bool isValidApiName(std::string_view name);

// Reads a whole store file of the given real size. On success fills entries (in file order) and
// returns true; on a damaged file leaves entries empty, puts the reason with its line number in
// error and returns false.
bool parseAchievementStore(const std::uint8_t* data, std::size_t size, std::vector<AchievementEntry>& entries,
                           std::string& error);

// The file content for entries (written sorted by API name). The entries must be storable: a valid
// API name, texts within their limits and without control bytes; others are left out.
std::string formatAchievementStore(std::vector<AchievementEntry> entries);

enum class StoreLoadResult { Loaded, Missing, Unreadable, Damaged };

// Reads and parses the file at path. Missing: no such file; Unreadable: it could not be opened or
// read (error says why); Damaged: it was read but refused (error says why). Entries are empty
// unless the result is Loaded.
StoreLoadResult loadAchievementStore(const std::string& path, std::vector<AchievementEntry>& entries,
                                     std::string& error);

}  // namespace platform::steam
