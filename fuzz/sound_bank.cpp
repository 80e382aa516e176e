// A sound bank file of any size and content, as the game reads it from "data/sound/": unscrambled
// in memory, then given to the sound engine, which parses it, reads every medium's headers and runs
// each of its cues into the mixer, which decodes the voices as they play.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "game/framework/SoundBankScramble.h"
#include "platform/sound/SoundEngine.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace platform::sound;
  silenceDebugOutputOnce();
  static SoundEngine* engine = [] {
    auto* made = new SoundEngine();
    PlatformSettings platformSettings;
    platformSettings.openDevice = false;
    if (!made->initMemory({}) || !made->createStreamManager({}) || !made->init({}, platformSettings) ||
        !made->initMusic({}) || !made->registerGameObject(0, 1)) {
      std::abort();
    }
    return made;
  }();
  std::vector<std::uint8_t> bytes(data, data + size);
  Tavrin::unscrambleSoundBank(bytes.data(), bytes.size());
  ParsedBank parsed;
  std::string error;
  const bool readable = parseSoundBank(bytes.data(), bytes.size(), parsed, error);
  const BankResult result = engine->loadBank(bytes.data(), bytes.size());
  if (!readable && result != BankResult::Damaged) std::abort();
  if (result != BankResult::Loaded) return 0;
  std::int16_t mixed[64 * 2];
  for (const BankCue& cue : parsed.cues) {
    if (cue.kind == CueKind::Event) {
      engine->postEvent(cue.name, 0);
    } else {
      engine->postTrigger(cue.name, 0);
    }
    engine->mix(mixed, 64);
  }
  engine->renderAudio();
  if (!engine->unloadBank(parsed.name)) std::abort();
  return 0;
}
