/*
 * Checks a sound bank's packed records and turns them into a ParsedBank with its texts resolved.
 * parseSoundBank works out where each table starts from the header's counts, requires the sum to
 * equal the real size, and only then reads records, through readRecord and StringBlock. Media are
 * checked first, then each cue together with its actions. The Ogg bytes are not looked at; the
 * result only says where they lie.
 */
#include "platform/sound/SoundBank.h"

#include <cmath>
#include <cstring>

namespace platform::sound {

namespace {

// Copies record `index` of a table that starts at `offset`; the caller has checked the table fits.
template <class T>
T readRecord(const std::uint8_t* bytes, std::size_t offset, std::size_t index) {
  // Copied rather than cast, because a record in the block need not be aligned for its type.
  T record;
  std::memcpy(&record, bytes + offset + index * sizeof(T), sizeof(T));
  return record;
}

// A view of the bank's string block; it owns nothing, so the bank's bytes must outlive it. The
// texts it gives out are copies.
class StringBlock {
 public:
  StringBlock(const char* begin, std::size_t size) : begin_(begin), size_(size) {}
  // A text at `offset`, which must end inside the block; kNoIndex is the empty text when allowed.
  bool text(std::uint32_t offset, bool optional, std::string& out) const {
    if (offset == kNoIndex) {
      out.clear();
      return optional;
    }
    if (offset >= size_) return false;
    // The search stops at the block's end, so a text without its NUL is refused instead of running
    // into the media.
    const void* end = std::memchr(begin_ + offset, '\0', size_ - offset);
    if (end == nullptr) return false;
    out.assign(begin_ + offset, static_cast<const char*>(end));
    return true;
  }

 private:
  const char* begin_;
  std::size_t size_;
};

bool fail(std::string& error, const char* reason) {
  error = reason;
  return false;
}

}  // namespace

// Builds the result in a local bank and moves it to out at the very end, so a failure at any
// record leaves out empty.
bool parseSoundBank(const void* data, std::size_t size, ParsedBank& out, std::string& error) {
  out = ParsedBank{};
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (bytes == nullptr || size < sizeof(SoundBankHeader)) return fail(error, "sound bank shorter than its header");
  const auto header = readRecord<SoundBankHeader>(bytes, 0, 0);
  if (std::memcmp(header.magic, kSoundBankMagic, 4) != 0) return fail(error, "not a sound bank");
  if (header.version != kSoundBankVersion) return fail(error, "unknown sound bank version");

  // 64-bit sums cannot wrap for 32-bit counts and sizes.
  const std::uint64_t cueOffset = sizeof(SoundBankHeader);
  // For 2 cues, 3 actions and 1 medium, the actions start at 32 + 2 * 16 = 64, the media table at
  // 64 + 3 * 32 = 160 and the strings at 160 + 8 = 168.
  const std::uint64_t actionOffset = cueOffset + std::uint64_t{header.cueCount} * sizeof(SoundBankCue);
  const std::uint64_t mediaTableOffset = actionOffset + std::uint64_t{header.actionCount} * sizeof(SoundBankAction);
  const std::uint64_t stringOffset = mediaTableOffset + std::uint64_t{header.mediaCount} * sizeof(SoundBankMedia);
  const std::uint64_t mediaOffset = stringOffset + header.stringBytes;
  const std::uint64_t end = mediaOffset + header.mediaBytes;
  // Must come before any table is read: equality puts all tables inside the data and also limits
  // the header's counts, which the reserve calls below use.
  if (end != size) return fail(error, "sound bank size does not match its header");

  const StringBlock strings(reinterpret_cast<const char*>(bytes + stringOffset), header.stringBytes);
  ParsedBank bank;
  // A bank is found and unloaded by its name, so an empty one is refused.
  if (!strings.text(header.nameOffset, false, bank.name) || bank.name.empty()) {
    return fail(error, "sound bank without a name");
  }

  bank.media.reserve(header.mediaCount);
  for (std::uint32_t i = 0; i < header.mediaCount; ++i) {
    const auto media = readRecord<SoundBankMedia>(bytes, mediaTableOffset, i);
    if (std::uint64_t{media.offset} + media.size > header.mediaBytes) {
      return fail(error, "sound bank media outside the media block");
    }
    bank.media.push_back(media);
  }

  bank.cues.reserve(header.cueCount);
  for (std::uint32_t i = 0; i < header.cueCount; ++i) {
    const auto record = readRecord<SoundBankCue>(bytes, cueOffset, i);
    BankCue cue;
    if (!strings.text(record.nameOffset, false, cue.name) || cue.name.empty()) {
      return fail(error, "sound bank cue without a name");
    }
    // Checked while still a number, so that the cast gives one of the named kinds; an action's
    // type, condition and scope are treated alike.
    if (record.kind > static_cast<std::uint8_t>(CueKind::Trigger)) return fail(error, "unknown sound bank cue kind");
    cue.kind = static_cast<CueKind>(record.kind);
    // An empty range may start right at the table's end; a range reaching past it is refused.
    if (std::uint64_t{record.firstAction} + record.actionCount > header.actionCount) {
      return fail(error, "sound bank cue actions outside the action table");
    }
    cue.actions.reserve(record.actionCount);
    for (std::uint32_t a = 0; a < record.actionCount; ++a) {
      const auto raw = readRecord<SoundBankAction>(bytes, actionOffset, std::size_t{record.firstAction} + a);
      BankAction action;
      if (raw.type > static_cast<std::uint8_t>(ActionType::Stop)) return fail(error, "unknown sound bank action");
      if (raw.condition > static_cast<std::uint8_t>(ConditionKind::State)) {
        return fail(error, "unknown sound bank condition");
      }
      if (raw.scope > static_cast<std::uint8_t>(StopScope::Music)) return fail(error, "unknown sound bank stop scope");
      action.type = static_cast<ActionType>(raw.type);
      action.flags = raw.flags;
      action.condition = static_cast<ConditionKind>(raw.condition);
      action.scope = static_cast<StopScope>(raw.scope);
      action.media = raw.media;
      action.fadeMs = raw.fadeMs;
      action.volume = raw.volume;
      // The engine indexes its streams with this number without checking again. Stop actions do
      // not use it, so theirs may hold anything.
      if (action.type == ActionType::Play && action.media >= header.mediaCount) {
        return fail(error, "sound bank play action without media");
      }
      // NaN would pass both comparisons, so it is tested for separately.
      if (!std::isfinite(action.volume) || action.volume < 0.0f || action.volume > 1.0f) {
        return fail(error, "sound bank action volume outside 0..1");
      }
      // A condition needs both its group and its value; without one, either may be kNoIndex and
      // becomes the empty text.
      const bool conditional = action.condition != ConditionKind::None;
      if (!strings.text(raw.parameterOffset, true, action.parameter) ||
          !strings.text(raw.groupOffset, !conditional, action.group) ||
          !strings.text(raw.valueOffset, !conditional, action.value) ||
          !strings.text(raw.targetOffset, true, action.target)) {
        return fail(error, "sound bank action text outside the string block");
      }
      cue.actions.push_back(std::move(action));
    }
    bank.cues.push_back(std::move(cue));
  }
  bank.mediaBlockOffset = static_cast<std::size_t>(mediaOffset);
  out = std::move(bank);
  error.clear();
  return true;
}

}  // namespace platform::sound
