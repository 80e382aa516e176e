// dovk-soundbank OUTPUT [--plain] [--music-seconds N]: writes a small sample sound bank named after
// the output file: "Play_Music" (a looping tone as music that follows "BGM_Volume", 50 ms long, or
// N seconds), "Stop_Music" (a 500 ms fade), "Play_Footstep" (chosen by the "Footstep" switch:
// "Glass" or "Default") and the trigger "Sting". The file is scrambled as the game stores banks,
// unless --plain is given.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "tools/lib/OggWriter.h"
#include "tools/lib/SoundBankWriter.h"

int main(int argc, char** argv) {
  bool plain = false;
  double musicSeconds = 0.05;
  bool understood = argc >= 2;
  for (int i = 2; i < argc && understood; ++i) {
    if (std::strcmp(argv[i], "--plain") == 0) {
      plain = true;
    } else if (std::strcmp(argv[i], "--music-seconds") == 0 && i + 1 < argc) {
      char* end = nullptr;
      musicSeconds = std::strtod(argv[++i], &end);
      understood = *end == '\0' && musicSeconds > 0.0 && musicSeconds <= 3600.0;
    } else {
      understood = false;
    }
  }
  if (!understood) {
    std::fprintf(stderr, "usage: dovk-soundbank OUTPUT [--plain] [--music-seconds N (up to 3600)]\n");
    return 2;
  }
  using namespace platform::sound;
  tools::BankContent bank;
  bank.name = std::filesystem::path(argv[1]).filename().string();
  tools::SineTone low;
  low.frames = static_cast<std::uint32_t>(musicSeconds * low.rate + 0.5);
  low.frequency = 220.0;
  tools::SineTone high = low;
  high.frames = 2205;
  high.frequency = 880.0;
  high.channels = 1;
  bank.media = {tools::encodeSineOgg(low), tools::encodeSineOgg(high)};
  bank.cues.push_back(
      {"Play_Music", CueKind::Event, {tools::playAction(0, 0.8f, kActionMusic | kActionLoop, 200, "BGM_Volume")}});
  bank.cues.push_back({"Stop_Music", CueKind::Event, {tools::stopAction(StopScope::Music, 500)}});
  tools::BankActionContent glass = tools::playAction(1);
  glass.condition = ConditionKind::Switch;
  glass.group = "Footstep";
  glass.value = "Glass";
  tools::BankActionContent other = tools::playAction(0, 0.5f);
  other.condition = ConditionKind::Switch;
  other.group = "Footstep";
  other.value = "Default";
  bank.cues.push_back({"Play_Footstep", CueKind::Event, {glass, other}});
  bank.cues.push_back({"Sting", CueKind::Trigger, {tools::playAction(1)}});
  const std::vector<std::uint8_t> bytes = plain ? tools::encodeSoundBank(bank) : tools::encodeSoundBankFile(bank);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
