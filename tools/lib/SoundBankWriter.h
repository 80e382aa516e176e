#pragma once
// Writes the sound engine's banks (platform/sound/SoundBank.h) from a readable description, and
// the game's scrambled bank files.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/SoundBank.h"

namespace tools {

struct BankActionSpec {
  platform::sound::ActionType type = platform::sound::ActionType::Play;
  std::uint8_t flags = 0;
  platform::sound::ConditionKind condition = platform::sound::ConditionKind::None;
  platform::sound::StopScope scope = platform::sound::StopScope::Object;
  std::uint32_t media = platform::sound::kNoIndex;
  std::uint32_t fadeMs = 0;
  float volume = 1.0f;
  std::string parameter;  // empty: none
  std::string group;
  std::string value;
  std::string target;  // empty: none
};
struct BankCueSpec {
  std::string name;
  platform::sound::CueKind kind = platform::sound::CueKind::Event;
  std::vector<BankActionSpec> actions;
};
struct BankSpec {
  std::string name;
  std::vector<BankCueSpec> cues;
  std::vector<std::vector<std::uint8_t>> media;  // Ogg Vorbis streams
};

// Shorthands for the common actions.
BankActionSpec playAction(std::uint32_t media, float volume = 1.0f, std::uint8_t flags = 0, std::uint32_t fadeMs = 0,
                          const std::string& parameter = {});
BankActionSpec stopAction(platform::sound::StopScope scope, std::uint32_t fadeMs, const std::string& target = {});

// The bank's bytes as the sound engine reads them.
std::vector<std::uint8_t> encodeSoundBank(const BankSpec& bank);
// The bank's bytes as the game stores them in "data/sound/" (scrambled).
std::vector<std::uint8_t> encodeSoundBankFile(const BankSpec& bank);
bool writeSoundBankFile(const std::string& path, const BankSpec& bank);

}  // namespace tools
