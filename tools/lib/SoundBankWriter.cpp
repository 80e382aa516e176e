/*
 * Flattens a nested bank description into one byte image: header, cue records, action records,
 * media records, string bytes, then media bytes. Encoding walks the cues once, filling separate
 * buffers whose current sizes serve as the offsets and indexes stored in the records. The header's
 * counts are set after that walk, and only then are the parts joined. The file form is the same
 * image passed through the game's scrambling.
 */
#include "tools/lib/SoundBankWriter.h"

#include <cstring>
#include <fstream>

#include "game/framework/SoundBankScramble.h"

namespace tools {

namespace {

using namespace platform::sound;

// Pool of zero-terminated strings addressed by byte offset from its own start. After add("ab")
// returns 0, the next add returns 3. Equal texts are stored again, not shared.
class Strings {
 public:
  std::uint32_t add(const std::string& text) {
    const auto offset = static_cast<std::uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back('\0');
    return offset;
  }
  // An empty text takes no room and is marked by kNoIndex. Bank and cue names go through add
  // instead, so an empty name still gets a real offset.
  std::uint32_t optional(const std::string& text) { return text.empty() ? kNoIndex : add(text); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// Copies the record's memory as it lies, so the struct's layout is the file layout; T must be
// trivially copyable and hold no pointers.
template <class T>
void appendRecord(std::vector<std::uint8_t>& out, const T& record) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
  out.insert(out.end(), bytes, bytes + sizeof(T));
}

}  // namespace

// Condition, scope, group, value and target keep their defaults; a caller needing them sets them
// on the returned action.
BankActionContent playAction(std::uint32_t media, float volume, std::uint8_t flags, std::uint32_t fadeMs,
                             const std::string& parameter) {
  BankActionContent action;
  action.type = ActionType::Play;
  action.media = media;
  action.volume = volume;
  action.flags = flags;
  action.fadeMs = fadeMs;
  action.parameter = parameter;
  return action;
}

BankActionContent stopAction(StopScope scope, std::uint32_t fadeMs, const std::string& target) {
  BankActionContent action;
  action.type = ActionType::Stop;
  action.scope = scope;
  action.fadeMs = fadeMs;
  action.target = target;
  return action;
}

std::vector<std::uint8_t> encodeSoundBank(const BankContent& bank) {
  Strings strings;
  SoundBankHeader header{};
  std::memcpy(header.magic, kSoundBankMagic, 4);
  header.version = kSoundBankVersion;
  header.nameOffset = strings.add(bank.name);
  std::vector<SoundBankCue> cues;
  std::vector<SoundBankAction> actions;
  for (const BankCueContent& cueContent : bank.cues) {
    SoundBankCue cue{};
    cue.nameOffset = strings.add(cueContent.name);
    // Actions of all cues share one array, so the start index must be taken before this cue's are
    // added: cues with 2 and 3 actions start at 0 and 2.
    cue.firstAction = static_cast<std::uint32_t>(actions.size());
    cue.actionCount = static_cast<std::uint32_t>(cueContent.actions.size());
    cue.kind = static_cast<std::uint8_t>(cueContent.kind);
    for (const BankActionContent& a : cueContent.actions) {
      SoundBankAction action{};
      action.type = static_cast<std::uint8_t>(a.type);
      action.flags = a.flags;
      action.condition = static_cast<std::uint8_t>(a.condition);
      action.scope = static_cast<std::uint8_t>(a.scope);
      action.media = a.media;
      action.fadeMs = a.fadeMs;
      action.volume = a.volume;
      action.parameterOffset = strings.optional(a.parameter);
      action.groupOffset = strings.optional(a.group);
      action.valueOffset = strings.optional(a.value);
      action.targetOffset = strings.optional(a.target);
      actions.push_back(action);
    }
    cues.push_back(cue);
  }
  std::vector<SoundBankMedia> media;
  std::vector<std::uint8_t> mediaBytes;
  for (const auto& stream : bank.media) {
    // The offset counts from the start of the media bytes, not of the file, and is read before the
    // stream is appended: streams of 100 and 50 bytes give {0, 100} and {100, 50}.
    media.push_back({static_cast<std::uint32_t>(mediaBytes.size()), static_cast<std::uint32_t>(stream.size())});
    mediaBytes.insert(mediaBytes.end(), stream.begin(), stream.end());
  }
  header.cueCount = static_cast<std::uint32_t>(cues.size());
  header.actionCount = static_cast<std::uint32_t>(actions.size());
  header.mediaCount = static_cast<std::uint32_t>(media.size());
  header.stringBytes = static_cast<std::uint32_t>(strings.bytes().size());
  header.mediaBytes = static_cast<std::uint32_t>(mediaBytes.size());

  // No part's position is stored in the header fields set here, so the order of these appends is
  // part of the format.
  std::vector<std::uint8_t> out;
  appendRecord(out, header);
  for (const auto& cue : cues) appendRecord(out, cue);
  for (const auto& action : actions) appendRecord(out, action);
  for (const auto& entry : media) appendRecord(out, entry);
  out.insert(out.end(), strings.bytes().begin(), strings.bytes().end());
  out.insert(out.end(), mediaBytes.begin(), mediaBytes.end());
  return out;
}

std::vector<std::uint8_t> encodeSoundBankFile(const BankContent& bank) {
  std::vector<std::uint8_t> bytes = encodeSoundBank(bank);
  // The scrambling covers the entire image, header included, and so must follow the encoding.
  Tavrin::scrambleSoundBank(bytes.data(), bytes.size());
  return bytes;
}

bool writeSoundBankFile(const std::string& path, const BankContent& bank) {
  const std::vector<std::uint8_t> bytes = encodeSoundBankFile(bank);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  // The folder must exist already: a failed open leaves the stream in a failed state, this write
  // then does nothing and the result is false.
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

}  // namespace tools
