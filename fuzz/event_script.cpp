// Event script text of any content: it loads as text or is refused, and whatever its code does
// with the host's functions (yields, coroutines, argument words, includes, loaders) and the
// interface functions (ids, points, flags, camera, effects, motion, emitters) ends within the
// instruction and memory bounds without touching memory outside the states.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/FuzzQuiet.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "game/script/ScriptFile.h"
#include "game/world/EffectManager.h"
#include "game/world/TimeChannels.h"
#include "game/world/particle/ParticleManager.h"

using namespace Tavrin;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  const std::string text(reinterpret_cast<const char*>(data), size);
  static_cast<void>(isSafeDataName(text));
  // A queued save writes the save file when the queue is emptied: no files from the fuzzer.
  if (text.find("Save") != std::string::npos) return 0;
  g_scriptInstructionLimit = 5000;
  // Each state stops at this much memory, however fast its code asks for more.
  g_scriptMemoryLimit = std::size_t{4} << 20;
  clsScript script;
  if (script.mainFunction_->loadText(text, "data/script/fuzz.lua")) {
    stcDemoRequest args{};
    args.eventId = 201000;
    args.values[0] = 13;
    script.setup(args, nullptr);
    script.start();
    for (int frame = 0; frame < 8 && !script.update(); ++frame) {
    }
    script.stop();
  }
  // What the interface functions leave in the game's managers and globals goes with the input.
  getEffectManager().clear();
  getParticleManager().clear();
  screenFadeReset();
  resetTimeChannels();
  resetSaveDataState();
  return 0;
}
