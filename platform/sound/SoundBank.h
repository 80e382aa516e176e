#pragma once
// The sound banks of the sound engine: a bank names its events (and triggers) and what each does,
// and carries its media as Ogg Vorbis streams. On disk a bank is one block of packed little-endian
// records:
//
//   SoundBankHeader
//   SoundBankCue     x cueCount     (events and triggers, by name)
//   SoundBankAction  x actionCount  (each cue owns actionCount actions from firstAction)
//   SoundBankMedia   x mediaCount   (offset and size of one Ogg stream in the media block)
//   strings          stringBytes    (NUL-terminated texts; records hold offsets into this block)
//   media            mediaBytes     (the Ogg streams)
//
// parseSoundBank reads the records only; the media stay Ogg Vorbis, which each voice decodes as
// it plays (SoundEngine.h).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sound {

inline constexpr char kSoundBankMagic[4] = {'T', 'S', 'B', 'K'};
inline constexpr std::uint32_t kSoundBankVersion = 1;
// "No string" and "no media" in a record.
inline constexpr std::uint32_t kNoIndex = 0xFFFFFFFFu;

enum class CueKind : std::uint8_t { Event = 0, Trigger = 1 };

enum class ActionType : std::uint8_t {
  Play = 0,  // plays media on the object (music: replaces the music playing, with a fade)
  Stop = 1,  // fades out the voices the scope names
};

// Which voices a stop reaches.
enum class StopScope : std::uint8_t {
  Object = 0,      // the voices on the object (of the target event only, when it names one)
  Everything = 1,  // every voice on every object
  Music = 2,       // the music
};

// An action runs only when its condition holds when the cue is posted.
enum class ConditionKind : std::uint8_t {
  None = 0,
  Switch = 1,  // the object's switch `group` is `value`
  State = 2,   // the global state `group` is `value`
};

enum ActionFlags : std::uint8_t {
  kActionLoop = 0x01,
  kActionMusic = 0x02,
};

#pragma pack(push, 1)
struct SoundBankHeader {
  char magic[4];
  std::uint32_t version;
  std::uint32_t nameOffset;  // the bank's name, by which it is unloaded
  std::uint32_t cueCount;
  std::uint32_t actionCount;
  std::uint32_t mediaCount;
  std::uint32_t stringBytes;
  std::uint32_t mediaBytes;
};
struct SoundBankCue {
  std::uint32_t nameOffset;
  std::uint32_t firstAction;
  std::uint32_t actionCount;
  std::uint8_t kind;  // CueKind
  std::uint8_t reserved[3];
};
struct SoundBankAction {
  std::uint8_t type;              // ActionType
  std::uint8_t flags;             // ActionFlags
  std::uint8_t condition;         // ConditionKind
  std::uint8_t scope;             // StopScope (stop actions)
  std::uint32_t media;            // play: index into the media table
  std::uint32_t fadeMs;           // play: fade-in (music: also the fade-out of the music it replaces); stop: fade-out
  float volume;                   // play: linear gain 0..1
  std::uint32_t parameterOffset;  // play: game parameter (0..100) that scales the volume, or kNoIndex
  std::uint32_t groupOffset;      // condition group, or kNoIndex
  std::uint32_t valueOffset;      // condition value, or kNoIndex
  std::uint32_t targetOffset;     // stop with scope Object: the event whose voices stop, or kNoIndex
};
struct SoundBankMedia {
  std::uint32_t offset;  // into the media block
  std::uint32_t size;
};
#pragma pack(pop)
static_assert(sizeof(SoundBankHeader) == 32);
static_assert(sizeof(SoundBankCue) == 16);
static_assert(sizeof(SoundBankAction) == 32);
static_assert(offsetof(SoundBankAction, fadeMs) == 8);
static_assert(offsetof(SoundBankAction, targetOffset) == 28);
static_assert(sizeof(SoundBankMedia) == 8);

// A bank's records in memory, with texts resolved.
struct BankAction {
  ActionType type = ActionType::Play;
  std::uint8_t flags = 0;
  ConditionKind condition = ConditionKind::None;
  StopScope scope = StopScope::Object;
  std::uint32_t media = kNoIndex;
  std::uint32_t fadeMs = 0;
  float volume = 1.0f;
  std::string parameter;
  std::string group;
  std::string value;
  std::string target;
};
struct BankCue {
  std::string name;
  CueKind kind = CueKind::Event;
  std::vector<BankAction> actions;
};
struct ParsedBank {
  std::string name;
  std::vector<BankCue> cues;
  // Where each Ogg stream lies in the parsed block.
  std::vector<SoundBankMedia> media;
  std::size_t mediaBlockOffset = 0;
};

// Reads a bank of `size` bytes. Every count, offset and size is checked against the real size; a
// play action must name an existing media entry and every text must end inside the string block.
// On failure returns false with a reason in `error` and leaves `out` empty.
[[nodiscard]] bool parseSoundBank(const void* data, std::size_t size, ParsedBank& out, std::string& error);

}  // namespace platform::sound
