// Any bytes as settings.ini through a whole run: read at start, written back at exit, read again.
// A file the reader refuses (UTF-16, too large) is never written; any other file comes back with
// the game's section replaced, and reading it again gives the same settings.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzQuiet.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "platform/kernel/File.h"
#include "platform/kernel/ProfileFile.h"

using namespace Tavrin;

namespace {

std::vector<std::uint8_t> readBack(const char* path) {
  std::vector<std::uint8_t> bytes;
  if (!platform::readWholeFile(path, bytes)) bytes.clear();  // a file that is not there reads as empty
  return bytes;
}

// What the game does with the settings during a run: the window gets the size, the key map the
// bindings, the save image the volumes.
void runSession() {
  clsScreenInfo& info = getScreenInfo();
  info.fullScreen = g_settings.windowMode == 1 ? 1 : 0;
  info.borderless = g_settings.windowMode == 2 ? 1 : 0;
  info.clientWidth = g_settings.windowWidth;
  info.clientHeight = g_settings.windowHeight;
  info.bufferWidth = g_settings.windowWidth;
  info.bufferHeight = g_settings.windowHeight;
  inputSetDefaultBindings();
  g_saveData.bgmVolume = static_cast<std::int16_t>(g_settings.bgmVolume);
  g_saveData.seVolume = static_cast<std::int16_t>(g_settings.seVolume);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  const char* path = "fuzz_whole_settings.ini";
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);
  const std::vector<std::uint8_t> original(data, data + size);
  const platform::ProfileDocument document = platform::ProfileDocument::parse(data, size);
  const bool refused = size > platform::kMaxProfileFileBytes || !document.refusal().empty();

  // A regular file within the limit counts as there, even when its text is refused.
  if (settingsLoadFrom(path) != (size <= platform::kMaxProfileFileBytes)) std::abort();
  runSession();
  const bool saved = settingsSaveTo(path);
  if (saved == refused) std::abort();
  if (refused) {
    if (readBack(path) != original) std::abort();
    return 0;
  }
  const std::vector<std::string> written = settingsSectionLines();
  if (!settingsLoadFrom(path)) std::abort();
  if (settingsSectionLines() != written) std::abort();
  // Only the game's section changed: every other section reads as before.
  const std::vector<std::uint8_t> after = readBack(path);
  const platform::ProfileDocument reread = platform::ProfileDocument::parse(after.data(), after.size());
  for (const char* key : {"A", "Enabled", "ResolutionWidth"}) {
    if (reread.value("Other", key) != document.value("Other", key)) std::abort();
  }
  return 0;
}
