#include "game/framework/SaveData.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/framework/FrameworkHooks.h"
#include "game/framework/Settings.h"
#include "platform/kernel/File.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Debug/RepeatedLines.h"

namespace Tavrin {

stcSaveData g_saveData;

namespace {

bool inRange(int id, int first, int last) { return id >= first && id <= last; }

// Flag numbers outside the image come from data that is read again and again (a stage's flower
// flag is asked for on every frame of the character's look): a repeat of the last report is
// counted, not written, and not formatted either.
Dovk::Core::CRepeatedLines& flagReports() {
  static Dovk::Core::CRepeatedLines reports;
  return reports;
}
constexpr char kGetFlagOutside[] = "getFlag outside";
constexpr char kSetFlagOutside[] = "setFlag outside";
constexpr char kSetFlagRangeOutside[] = "setFlagRange outside";

// A save that cannot be written (a folder the game may not write in) fails the same way at every
// save point and every retry: said once, then counted, the count written when a save is written
// again or the game ends.
Dovk::Core::CRepeatedLines& saveWriteReports() {
  static Dovk::Core::CRepeatedLines reports;
  return reports;
}

void reportFlagNumber(const char* kind, int first, int last, std::string (*describe)(int, int)) {
  if (!flagReports().isRepeat({kind, first, last})) flagReports().write(describe(first, last), {kind, first, last});
}

// Sets 6005 once every collection item but 306 is set; the table comes from the database. A table
// with no counted item (its file missing or damaged) completes nothing: the achievement is
// permanent and must not be given for data that failed to load.
void checkAllCollectionItems() {
  if (!g_frameworkHooks.collectionIds) return;
  int counted = 0;
  for (const int id : g_frameworkHooks.collectionIds()) {
    if (id == kCollectionItemNotCounted) continue;
    // Ids come from the data file: the sum is formed only for ids that can have a flag, so that
    // an id near the int limit cannot overflow.
    if (id < 0 || id >= kFlagCount - kFlagCollectionFirst) {
      Dovk::Core::debugPrintf("setFlag: collection record %d has no flag\n", id);
      continue;
    }
    if (g_saveData.flags[kFlagCollectionFirst + id] == 0) return;
    ++counted;
  }
  if (counted == 0) {
    Dovk::Core::debugPrintf("setFlag: the collection table has no items to complete\n");
    return;
  }
  setFlag(kFlagAllItems, 1);
}

bool allAchievementsSet() {
  for (int id = kFlagAchievementFirst; id <= kFlagAchievementLast; ++id) {
    if (g_saveData.flags[id] == 0) return false;
  }
  return true;
}

// A save file of another size than the image was not written by this game as it is: what the
// image holds of it is read, and the file itself is kept under a second name, so that the next
// save (which replaces it) loses none of its bytes.
void keepWrongSizeSaveAside(const std::string& path, std::size_t got) {
  const char* file = path.c_str();
  if (got < kSaveDataSize) {
    Dovk::Core::debugPrintf("%s: %zu of %zu bytes; the rest keeps its values\n", file, got, kSaveDataSize);
  } else {
    Dovk::Core::debugPrintf("%s: longer than the %zu bytes of a save; the first %zu are read\n", file, kSaveDataSize,
                            kSaveDataSize);
  }
  // A file no save has replaced since an earlier start kept it aside is kept under that name
  // already: one name for each damaged file, however often the game starts with it.
  const std::string kept = platform::keptAsidePath(path);
  if (!kept.empty()) {
    Dovk::Core::debugPrintf("%s: the file is kept as it was as %s already\n", file, kept.c_str());
    return;
  }
  const std::string aside = platform::freeAsidePath(path);
  if (!aside.empty() && platform::linkFile(path, aside)) {
    Dovk::Core::debugPrintf("%s: the file is kept as it was as %s\n", file, aside.c_str());
  } else {
    Dovk::Core::debugPrintf("%s: the file could not be kept aside (error %d); the next save replaces it\n", file,
                            aside.empty() ? EEXIST : platform::lastFileError());
  }
}

}  // namespace

int flagNumber(long long base, long long offset) {
  return static_cast<int>(std::clamp<long long>(base + offset, INT32_MIN, INT32_MAX));
}

int getFlag(int id) {
  if (!isFlagNumber(id)) {
    reportFlagNumber(kGetFlagOutside, id, 0, [](int flag, int) {
      return "getFlag: flag " + std::to_string(flag) + " is outside the save image";
    });
    return 0;
  }
  if (id == kFlagLinked && g_saveData.flags[kFlagLinkGate] == 0) return 1;
  return g_saveData.flags[id];
}

void setFlag(int id, int value) {
  if (!isFlagNumber(id)) {
    reportFlagNumber(kSetFlagOutside, id, 0, [](int flag, int) {
      return "setFlag: flag " + std::to_string(flag) + " is outside the save image";
    });
    return;
  }
  const bool wasClear = g_saveData.flags[id] == 0;
  if (id == kFlagLinked && g_saveData.flags[kFlagLinkGate] == 0) {
    value = 1;
  } else {
    if (inRange(id, kFlagCollectionFirst, kFlagCollectionLast) && value == 1 && wasClear) {
      const int item = id - kFlagCollectionFirst;
      // The collection table's record kind, and the stage task's pick-up notice.
      if (g_frameworkHooks.collectionKind && g_frameworkHooks.collectionKind(item) == 2 &&
          g_frameworkHooks.showCollectionNotice) {
        g_frameworkHooks.showCollectionNotice(item, kCollectionNoticeFrames);
      }
    }
    if (id == kFlagTimeAttackTrophy && value == 1) {
      if (g_frameworkHooks.checkTimeAttackTrophies) g_frameworkHooks.checkTimeAttackTrophies();
    } else if (inRange(id, kFlagAllAchievements, kFlagAchievementRangeLast) && value == 1 && wasClear) {
      if (g_frameworkHooks.unlockSteamAchievement) g_frameworkHooks.unlockSteamAchievement(id - kFlagAchievementFirst);
    }
  }
  g_saveData.flags[id] = static_cast<std::uint8_t>(value);
  if (inRange(id, kFlagCollectionFirst, kFlagCollectionLast) && value == 1) checkAllCollectionItems();
  if (id == kFlagAllAchievements || id == kFlagAllAchievementsToo || value != 1) return;
  if (allAchievementsSet()) {
    setFlag(kFlagAllAchievements, 1);
    setFlag(kFlagAllAchievementsToo, 1);
  }
}

void setFlagRange(int first, int last, int value) {
  if (first > last) return;
  if (first < 0 || last >= kFlagCount) {
    reportFlagNumber(kSetFlagRangeOutside, first, last, [](int from, int to) {
      return "setFlagRange: flags " + std::to_string(from) + " to " + std::to_string(to) +
             " reach outside the save image";
    });
    first = first < 0 ? 0 : first;
    last = last >= kFlagCount ? kFlagCount - 1 : last;
  }
  for (int id = first; id <= last; ++id) setFlag(id, value);
}

void resetSaveData() { resetSaveDataFull(g_saveData); }

void resetSaveDataFull(stcSaveData& image) {
  std::memset(image.flags, 0, sizeof image.flags);
  image.continueStage = kNewGameStage;
  image.savePointStage = kNewGameStage;
  image.continueEntry = 0;
  image.savePoint = 0;
  image.girlColorState = kNewGameGirlColorState;
  image.areaTitle = kNoAreaTitle;
  image.bgmVolume = kDefaultVolume;
  image.seVolume = kDefaultVolume;
  image.menuValue = 0;
  image.retryCount = 0;
  for (int id = 1; id <= 40; ++id) image.bestTimes[id] = 0;
  image.timeAttackId = 0;
  image.timeAttackTimer = 0;
  image.throwCount = 0;
}

void resetSaveDataImage(stcSaveData& image) {
  std::memset(image.flags, 0, sizeof image.flags);
  image.continueStage = kNewGameStage;
  image.areaTitle = kNoAreaTitle;
  image.menuValue = 0;
  image.bgmVolume = static_cast<std::int16_t>(g_settings.bgmVolume);
  image.seVolume = static_cast<std::int16_t>(g_settings.seVolume);
  image.retryCount = 0;
}

void makeSaveCopy(const stcSaveData& source, stcSaveData& copy) {
  std::memset(&copy, 0, sizeof copy);
  std::memcpy(copy.flags, source.flags, sizeof copy.flags);
  copy.continueStage = source.continueStage;
  copy.savePointStage = source.savePointStage;
  copy.continueEntry = source.continueEntry;
  copy.savePoint = source.savePoint;
  copy.girlColorState = source.girlColorState;
  copy.areaTitle = source.areaTitle;
  std::memcpy(copy.carried0, source.carried0, sizeof copy.carried0);
  for (int i = 0; i < 2; ++i) {
    copy.restart[i] = source.restart[i];
    copy.restart[i].w = 1.0f;
  }
  copy.bgmVolume = source.bgmVolume;
  copy.seVolume = source.seVolume;
  copy.menuValue = source.menuValue;
  // Everything from the retry count to the end.
  constexpr std::size_t tail = offsetof(stcSaveData, retryCount);
  std::memcpy(reinterpret_cast<std::uint8_t*>(&copy) + tail, reinterpret_cast<const std::uint8_t*>(&source) + tail,
              sizeof(stcSaveData) - tail);
}

long readSaveDataFile(const std::string& path, stcSaveData& target) {
  // Opened without waiting: a FIFO under the name must not hang the start.
  const int fd = platform::openFile(path, platform::EFileOpen::kRead);
  if (fd < 0) {
    const int code = platform::lastFileError();
    if (code == ENODEV || code == EISDIR) {
      Dovk::Core::debugPrintf("%s: not a regular file; the save data starts new\n", path.c_str());
    }
    resetSaveDataImage(target);
    return -1;
  }
  // Read into a buffer first, so that a read error in the middle leaves the target untouched; one
  // byte more than the image tells a longer file.
  std::vector<std::uint8_t> bytes(kSaveDataSize + 1);
  const long result = platform::readFileUpTo(fd, bytes.data(), bytes.size());
  platform::closeFile(fd);
  if (result < 0) {
    Dovk::Core::debugPrintf("%s: read error %d; the save data starts new\n", path.c_str(), platform::lastFileError());
    resetSaveDataImage(target);
    return -1;
  }
  const auto got = std::min(static_cast<std::size_t>(result), kSaveDataSize);
  if (static_cast<std::size_t>(result) != kSaveDataSize) keepWrongSizeSaveAside(path, got);
  std::memcpy(&target, bytes.data(), got);
  checkSaveDataFields(target, path);
  return static_cast<long>(got);
}

void checkSaveDataFields(stcSaveData& image, const std::string& path) {
  const char* file = path.c_str();
  if (!isStageNumber(image.continueStage) || !isEntryNumber(image.continueEntry)) {
    Dovk::Core::debugPrintf("%s: stage %d, entry %d is no place to continue from; the game continues from stage %d\n",
                            file, image.continueStage, image.continueEntry, kNewGameStage);
    image.continueStage = kNewGameStage;
    image.continueEntry = 0;
    image.savePoint = 0;
  }
  if (!isStageNumber(image.savePointStage)) {
    Dovk::Core::debugPrintf("%s: save point stage %d is no stage; the save point is dropped\n", file,
                            image.savePointStage);
    image.savePointStage = image.continueStage;
    image.savePoint = 0;
  }
  for (int i = 0; i < 2; ++i) {
    stcSavePosition& at = image.restart[i];
    const bool place = std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.depth) &&
                       std::fabs(at.x) <= kRestartPositionLimit && std::fabs(at.y) <= kRestartPositionLimit &&
                       std::fabs(at.depth) <= kRestartPositionLimit;
    if (place) continue;
    Dovk::Core::debugPrintf("%s: restart position %d is no place; the stage starts at its entry\n", file, i + 1);
    at = stcSavePosition{0.0f, 0.0f, 0.0f, 1.0f};
    image.savePoint = 0;
  }
  for (int id = 0; id <= kTimeAttackIdLast; ++id) {
    if (image.bestTimes[id] >= 0) continue;
    Dovk::Core::debugPrintf("%s: best time %d of time attack %d is dropped\n", file, image.bestTimes[id], id);
    image.bestTimes[id] = 0;
  }
  if (image.timeAttackId < 0 || image.timeAttackId > kTimeAttackIdLast) {
    Dovk::Core::debugPrintf("%s: time attack %d is none; no time attack runs\n", file, image.timeAttackId);
    image.timeAttackId = 0;
  }
  if (image.timeAttackTimer < 0) {
    Dovk::Core::debugPrintf("%s: time attack timer %d starts again at 0\n", file, image.timeAttackTimer);
    image.timeAttackTimer = 0;
  }
}

bool writeSaveDataFile(const std::string& folder, const std::string& path, const stcSaveData& image) {
  if (!platform::makeDirectory(folder)) {
    saveWriteReports().write(folder + ": cannot make the folder: " + std::strerror(platform::lastFileError()));
    return false;
  }
  std::string error;
  if (!platform::replaceFile(path, &image, sizeof image, &error)) {
    saveWriteReports().write(path + ": cannot write the save data: " + error);
    return false;
  }
  saveWriteReports().flush();
  return true;
}

void splitFrameTime(int frames, int& minutes, int& seconds, int& hundredths) {
  minutes = frames / 3600;
  seconds = (frames / 60) % 60;
  // The share of a second left over, in hundredths, cut toward zero; whole-number arithmetic
  // keeps e.g. 3 frames at exactly 5.
  hundredths = (frames % 60) * 100 / 60;
}

void flushSaveDataReports() {
  flagReports().flush();
  saveWriteReports().flush();
}

void resetSaveDataState() {
  flushSaveDataReports();
  std::memset(&g_saveData, 0, sizeof g_saveData);
  resetSaveData();
}

}  // namespace Tavrin
