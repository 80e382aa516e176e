#pragma once
// "settings.ini" in the current directory, section "Settings": window, display, sound, language
// and key settings. Read once before the engine starts, written once at a normal shutdown; in
// between the values live in g_settings. Main thread only.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "game/framework/KeyBindings.h"

namespace Tavrin {

struct stcSettings {
  std::int32_t windowWidth = 0;  // client area in pixels
  std::int32_t windowHeight = 0;
  std::int32_t windowX = 0;  // screen position of the window
  std::int32_t windowY = 0;
  std::int32_t windowMode = 0;  // 0 windowed, 1 full screen, 2 borderless full screen
  bool vsync = false;
  std::int32_t bgmVolume = 0;  // volume levels 0 to 5
  std::int32_t seVolume = 0;
  std::int16_t language = 0;  // g_languageId: 1 Japanese, otherwise English
  std::int32_t padType = 0;   // device used last: 0 controller, 1 keyboard
  std::int32_t controllerMasks[kGameButtonCount] = {};
  std::int32_t keyboardCodes[kGameButtonCount] = {};
};

extern stcSettings g_settings;
// The language of the game's texts: 1 Japanese, otherwise English.
inline std::int16_t& g_languageId = g_settings.language;
// The window thread reads the language (the close box) while the main thread may change it: that
// read and every change made while the window thread runs go through these two.
inline std::int16_t languageId() { return std::atomic_ref<std::int16_t>(g_languageId).load(std::memory_order_relaxed); }
inline void setLanguageId(std::int16_t id) {
  std::atomic_ref<std::int16_t>(g_languageId).store(id, std::memory_order_relaxed);
}
// Index in the screen information's display-mode list of the size read from the file; -1 none.
extern int g_displayModeIndex;

constexpr const char* kSettingsSection = "Settings";
constexpr int kVolumeLevels = 6;  // volume levels 0 to 5

// The current directory's "settings.ini".
std::string settingsPath();
// Reads every key (defaults for missing or damaged ones) into g_settings, refreshes the
// display-mode list, and copies the window mode and vertical sync into the target system and the
// screen information. True when the file existed.
bool settingsLoad();
bool settingsLoadFrom(const std::string& path);
// Takes the current window, volume, device and key state back into g_settings.
void settingsStoreWindowState();
// The section's lines in the order they are written.
std::vector<std::string> settingsSectionLines();
// settingsStoreWindowState, then replaces the section in the file. False when the file could not
// be written (the old one is then left as it was).
bool settingsSave();
[[nodiscard]] bool settingsSaveTo(const std::string& path);

// Settings as before the file is read.
void resetSettingsState();

}  // namespace Tavrin
