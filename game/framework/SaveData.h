#pragma once
// The save image: all progress of the player in one fixed 100640-byte record, held in memory as
// g_saveData and stored raw in "savedata/savedata.sav". Its first 100000 bytes are the game flags,
// one byte per flag number. Main thread only.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>

namespace Tavrin {

constexpr int kFlagCount = 100000;
constexpr std::size_t kSaveDataSize = 100640;
constexpr const char* kSaveDataFolder = "savedata";
constexpr const char* kSaveDataPath = "savedata/savedata.sav";

static_assert(std::endian::native == std::endian::little, "the save file is the little-endian memory image");

#pragma pack(push, 1)
// A restart position in pixels with the depth of its layer; w is 1.0 in every saved copy.
struct stcSavePosition {
  float x;
  float y;
  float depth;
  float w;
};

// The file layout, byte for byte (little-endian, no header, no version).
struct stcSaveData {
  std::uint8_t flags[kFlagCount];  // byte N is flag N (0 clear, 1 set)
  std::int32_t continueStage;      // stage number to continue from
  std::int32_t savePointStage;     // stage number of the last save point
  std::int32_t continueEntry;      // entry number to continue from
  std::int32_t savePoint;          // number of the last save point (0 none)
  std::int32_t girlColorState;     // the girl's colour state when saved
  std::int32_t areaTitle;          // area-title animation shown at the last stage start; -1 none yet
  std::int32_t carried0[9];        // carried unchanged
  std::uint8_t padding0[4];
  stcSavePosition restart[2];  // first and second restart position
  std::int16_t bgmVolume;      // music volume level (mirrors the settings)
  std::int16_t seVolume;       // sound-effect volume level (mirrors the settings)
  std::int16_t menuValue;      // kept for the pause menu
  std::uint8_t padding1[2];
  std::int16_t retryCount;
  std::uint8_t carried1[18];     // carried unchanged
  std::int32_t bestTimes[41];    // best time in frames per time-attack id 1 to 40 (index = id)
  std::int32_t timeAttackId;     // running time attack (0 none)
  std::int32_t timeAttackTimer;  // in frames
  std::int32_t throwCount;       // counts to 999
  std::uint8_t carried2[340];    // carried unchanged
};
#pragma pack(pop)

static_assert(sizeof(stcSaveData) == kSaveDataSize);
static_assert(offsetof(stcSaveData, continueStage) == 100000);
static_assert(offsetof(stcSaveData, areaTitle) == 100020);
static_assert(offsetof(stcSaveData, carried0) == 100024);
static_assert(offsetof(stcSaveData, padding0) == 100060);
static_assert(offsetof(stcSaveData, restart) == 100064);
static_assert(offsetof(stcSaveData, bgmVolume) == 100096);
static_assert(offsetof(stcSaveData, menuValue) == 100100);
static_assert(offsetof(stcSaveData, retryCount) == 100104);
static_assert(offsetof(stcSaveData, bestTimes) == 100124);
static_assert(offsetof(stcSaveData, timeAttackId) == 100288);
static_assert(offsetof(stcSaveData, throwCount) == 100296);
static_assert(offsetof(stcSaveData, carried2) == 100300);

// The live save image, read and written directly by every subsystem; only the functions below
// have side effects.
extern stcSaveData g_saveData;

// Flags with rules of their own.
constexpr int kFlagLinked = 151;  // reads as set while flag 445 is clear
constexpr int kFlagLinkGate = 445;
constexpr int kFlagCollectionFirst = 3000;
constexpr int kFlagCollectionLast = 3999;
constexpr int kFlagTimeAttackTrophy = 3305;
constexpr int kCollectionItemNotCounted = 306;
constexpr int kFlagAllAchievements = 6000;
constexpr int kFlagAchievementFirst = 6001;
constexpr int kFlagAchievementLast = 6028;
constexpr int kFlagAllItems = 6005;
constexpr int kFlagAchievementRangeLast = 6099;
constexpr int kFlagAllAchievementsToo = 6100;
constexpr int kCollectionNoticeFrames = 180;

// True for a flag number inside the image. Numbers from data and scripts are checked with this
// before they touch the image.
inline bool isFlagNumber(int id) { return id >= 0 && id < kFlagCount; }

// 1 when id is 151 and flag 445 is clear; otherwise the flag byte. A number outside the image is
// reported and reads as 0.
int getFlag(int id);
// Stores value (0 or 1) with the side effects: collection notices, achievements, the time-attack
// trophy check, the all-items and all-achievements completion. A number outside the image is
// reported and changes nothing.
void setFlag(int id, int value);
// A flag number from a base and an offset out of the data, kept inside the int range (a number
// outside the save image is reported by the flag functions).
int flagNumber(long long base, long long offset);
// setFlag for every id from first to last inclusive, ascending; nothing when first > last. The
// part of the range outside the image is reported and skipped.
void setFlagRange(int first, int last, int value);

// Values of a new game, shared by the resets and by the tools that write save images.
constexpr std::int32_t kNewGameStage = 101;
constexpr std::int32_t kNoAreaTitle = -1;
constexpr std::int32_t kNewGameGirlColorState = 1;
constexpr std::int16_t kDefaultVolume = 3;

// The full reset (start-up, and when the menu deletes the save data).
void resetSaveData();
// The full reset applied to any image.
void resetSaveDataFull(stcSaveData& image);
// The reset used when the save file is missing: flags, stage, area title, the menu value, the
// volumes (from the settings) and the retry count; the rest is left as it is.
void resetSaveDataImage(stcSaveData& image);

// The image a save writes: the fields of source, both positions with w = 1.0, padding zero.
void makeSaveCopy(const stcSaveData& source, stcSaveData& copy);

// The numbers the start and the menu compute with, held to what a stage can have: stage numbers
// make record ids (stage * 10000 + local id) and flag numbers, entries make record ids too.
constexpr std::int32_t kStageNumberLast = 99999;
constexpr std::int32_t kEntryLast = 4999;
inline bool isStageNumber(std::int32_t stage) { return stage >= 0 && stage <= kStageNumberLast; }
inline bool isEntryNumber(std::int32_t entry) { return entry >= 0 && entry <= kEntryLast; }
// A restart position farther out than this, or not a number, is no place on any stage.
constexpr float kRestartPositionLimit = 1.0e7f;
constexpr std::int32_t kTimeAttackIdLast = 40;
static_assert(sizeof(stcSaveData::bestTimes) / sizeof(std::int32_t) == kTimeAttackIdLast + 1);

// Reads the save file into target: the bytes present (at most the image's size) replace the
// beginning of target, and checkSaveDataFields holds what they hold. Missing or unreadable:
// resetSaveDataImage(target). Returns the number of bytes read, -1 when the file could not be read.
long readSaveDataFile(const std::string& path, stcSaveData& target);
// Each field the start and the menu use that holds what the game never writes (a stage or entry
// outside the ranges above, a restart position that is no place, a negative best time or timer, a
// time attack that is none) is reported, naming the file, and set to what a new game has there:
// a bad stage continues the new game's stage at its first entry without a save point, a bad
// restart position drops the save point (the stage starts at its entry). Flags, and every field
// that holds, are kept.
void checkSaveDataFields(stcSaveData& image, const std::string& path);
// Writes the image to the save file through a temporary file, making the folder when it is
// missing; the old file stays intact on any failure. False on a failure, which is reported: the
// same failure again right after is counted instead (see flushSaveDataReports).
[[nodiscard]] bool writeSaveDataFile(const std::string& folder, const std::string& path, const stcSaveData& image);

// Frame count at 60 frames per second as minutes, seconds and hundredths.
void splitFrameTime(int frames, int& minutes, int& seconds, int& hundredths);

// Writes the counts of the repeated reports of flags and of save writes, if any: the game does at
// its end (the last save written), the reset of the state too.
void flushSaveDataReports();

// An all-zero image, then the reset of a new game.
void resetSaveDataState();

}  // namespace Tavrin
