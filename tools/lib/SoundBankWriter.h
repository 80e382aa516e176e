#pragma once
// Writes the sound engine's banks (platform/sound/SoundBank.h) from a readable description, and
// the game's scrambled bank files.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sound/SoundBank.h"

namespace tools {

struct BankActionContent {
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
struct BankCueContent {
  std::string name;
  platform::sound::CueKind kind = platform::sound::CueKind::Event;
  std::vector<BankActionContent> actions;
};
struct BankContent {
  std::string name;
  std::vector<BankCueContent> cues;
  std::vector<std::vector<std::uint8_t>> media;  // Ogg Vorbis streams
};

// Shorthands for the common actions.
BankActionContent playAction(std::uint32_t media, float volume = 1.0f, std::uint8_t flags = 0, std::uint32_t fadeMs = 0,
                             const std::string& parameter = {});
BankActionContent stopAction(platform::sound::StopScope scope, std::uint32_t fadeMs, const std::string& target = {});

// The bank's bytes as the sound engine reads them.
std::vector<std::uint8_t> encodeSoundBank(const BankContent& bank);
// The bank's bytes as the game stores them in "data/sound/" (scrambled).
std::vector<std::uint8_t> encodeSoundBankFile(const BankContent& bank);
bool writeSoundBankFile(const std::string& path, const BankContent& bank);

}  // namespace tools
