#include "game/framework/Settings.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <optional>

#include "game/framework/FrameworkHooks.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "platform/kernel/File.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/ProfileFile.h"
#include "platform/ui/Window.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/system/WinTargetSystem.h"

namespace Tavrin {

stcSettings g_settings;
int g_displayModeIndex = -1;

namespace {

using Dovk::Core::System::CWinTargetSystem;

// Largest window side accepted from the file; anything bigger cannot be a real window.
constexpr int kMaxWindowSide = 16384;
// Window positions are 16-bit numbers in the window system; with a side added they stay far from
// the int range.
constexpr int kMinWindowPosition = -32768;
constexpr int kMaxWindowPosition = 32767;
// Used when the screen size cannot be read (no display yet): the default window of the game.
constexpr int kFallbackWidth = 1280;
constexpr int kFallbackHeight = 720;

class SettingsReader {
 public:
  explicit SettingsReader(const platform::ProfileDocument& document) : document_(document) {}

  std::optional<std::string> text(const std::string& key) const { return document_.value(kSettingsSection, key); }

  // The number under key when it is one and valid(number) holds; otherwise the default, with a
  // note in the debug output when a value was there but damaged.
  template <typename Valid>
  int number(const std::string& key, int fallback, Valid valid) const {
    const auto found = text(key);
    if (!found) return fallback;
    const auto parsed = platform::parseProfileInt(*found);
    if (parsed && valid(*parsed)) return *parsed;
    Dovk::Core::debugPrintf("settings.ini: %s=%s is not valid; %d is used\n", key.c_str(), found->c_str(), fallback);
    return fallback;
  }
  int number(const std::string& key, int fallback) const {
    return number(key, fallback, [](int) { return true; });
  }

 private:
  const platform::ProfileDocument& document_;
};

// Written and read as the bit number + 1 of the mask; 0 stands for no button.
int maskToSetting(std::uint32_t mask) { return mask == 0 ? 0 : std::bit_width(mask); }
std::uint32_t settingToMask(int value) { return value <= 0 ? 0u : 1u << (value - 1); }

// The default window: the first listed 16:9 mode of at least half the screen, else half the
// screen.
void defaultWindowSize(int screenWidth, int screenHeight, int& width, int& height) {
  const clsScreenInfo& info = getScreenInfo();
  for (int i = 0; i < info.modeCount; ++i) {
    const stcDisplaySize size = info.modes[i];
    if (size.width <= 0) continue;
    if (size.width * 2 >= screenWidth && size.height * 2 >= screenHeight &&
        static_cast<double>(size.height) / size.width == kViewAspectInv) {
      width = size.width;
      height = size.height;
      return;
    }
  }
  width = screenWidth / 2;
  height = screenHeight / 2;
}

}  // namespace

std::string settingsPath() { return platform::currentDirectory() + "/settings.ini"; }

bool settingsLoad() { return settingsLoadFrom(settingsPath()); }

bool settingsLoadFrom(const std::string& path) {
  std::vector<std::uint8_t> bytes;
  std::string error;
  const bool existed = platform::readWholeFile(path, bytes, platform::kMaxProfileFileBytes, &error);
  if (!existed && platform::lastFileError() != ENOENT) {
    Dovk::Core::debugPrintf("%s; the default settings are used\n", error.c_str());
  }
  platform::ProfileDocument document = platform::ProfileDocument::parse(bytes.data(), bytes.size());
  if (!document.refusal().empty()) {
    Dovk::Core::debugPrintf("\"%s\" %s; the default settings are used and the file is left as it is\n", path.c_str(),
                            document.refusal().c_str());
  }
  const SettingsReader reader(document);

  clsScreenInfo& info = getScreenInfo();
  info.refreshDisplayModes();
  int screenWidth = platform::getScreenWidth();
  int screenHeight = platform::getScreenHeight();
  int width = 0;
  int height = 0;
  if (screenWidth > 0 && screenHeight > 0) {
    defaultWindowSize(screenWidth, screenHeight, width, height);
  }
  if (width <= 0 || height <= 0) {
    // No screen to measure: a window of the game's default size in the middle of one that fits it.
    width = kFallbackWidth;
    height = kFallbackHeight;
    screenWidth = width;
    screenHeight = height;
  }

  stcSettings& s = g_settings;
  const auto side = [](int value) { return value > 0 && value <= kMaxWindowSide; };
  s.windowWidth = reader.number("ResolutionWidth", width, side);
  s.windowHeight = reader.number("ResolutionHeight", height, side);
  // The position defaults centre the default size, not the size read.
  const auto position = [](int value) { return value >= kMinWindowPosition && value <= kMaxWindowPosition; };
  s.windowX = reader.number("WindowPosX", (screenWidth - width) / 2, position);
  s.windowY = reader.number("WindowPosY", (screenHeight - height) / 2, position);
  s.windowMode = reader.number("WindowMode", 0, [](int value) { return value >= 0 && value <= 2; });
  s.vsync = reader.text("VSync").value_or("false") == "true";
  const auto level = [](int value) { return value >= 0 && value < kVolumeLevels; };
  s.bgmVolume = reader.number("BgmVolume", 3, level);
  s.seVolume = reader.number("SeVolume", 3, level);
  const std::string language = reader.text("Language").value_or("Default");
  s.language = language != "English" && platform::getUserDefaultLocale() == platform::kLocaleJapanese ? 1 : 0;
  s.padType = reader.number("PadType", 0, [](int value) { return value == 0 || value == 1; });
  for (int button = 0; button < kGameButtonCount; ++button) {
    const std::string name = kGameButtonNames[button];
    // A mask is one bit of the 32-bit pad word.
    const int bit = reader.number("Controller" + name, maskToSetting(kDefaultControllerMasks[button]),
                                  [](int value) { return value <= 32; });
    s.controllerMasks[button] = static_cast<std::int32_t>(settingToMask(bit));
    // The keyboard state has 256 keys.
    s.keyboardCodes[button] = reader.number("Keyboard" + name, kDefaultKeyboardCodes[button],
                                            [](int value) { return value >= 0 && value <= 255; });
  }

  const bool full = s.windowMode == WINDOW_MODE_FULL_SCREEN;
  const bool borderless = s.windowMode == WINDOW_MODE_BORDERLESS;
  if (CWinTargetSystem* target = CWinTargetSystem::s_singleton) {
    target->m_fullScreen = full;
    target->m_borderless = borderless;
    target->m_vsync = s.vsync;
  }
  info.fullScreen = full ? 1 : 0;
  info.borderless = borderless ? 1 : 0;

  g_displayModeIndex = -1;
  for (int i = 0; i < info.modeCount; ++i) {
    if (info.modes[i].width == s.windowWidth && info.modes[i].height == s.windowHeight) {
      g_displayModeIndex = i;
      break;
    }
  }
  return existed;
}

void settingsStoreWindowState() {
  stcSettings& s = g_settings;
  const clsScreenInfo& info = getScreenInfo();
  if (const CWinTargetSystem* target = CWinTargetSystem::s_singleton) {
    platform::Rect rect{};
    const platform::WindowHandle window = target->m_window.load();
    if (window != nullptr && platform::getWindowRect(window, rect)) {
      s.windowX = rect.left;
      s.windowY = rect.top;
    }
  }
  if (info.fullScreen != 0) {
    // The window covers the screen: its own place and size are those it had before (which the
    // next start also picks the full-screen mode by), not the screen's size at 0, 0.
    if (info.savedWidth > 0 && info.savedHeight > 0) {
      s.windowWidth = info.savedWidth;
      s.windowHeight = info.savedHeight;
    }
    s.windowX = info.windowX;
    s.windowY = info.windowY;
  } else if (info.borderless != 0) {
    s.windowWidth = info.bufferWidth;
    s.windowHeight = info.bufferHeight;
  } else {
    s.windowWidth = info.clientWidth;
    s.windowHeight = info.clientHeight;
  }
  s.windowMode = info.fullScreen != 0 ? 1 : info.borderless != 0 ? 2 : 0;
  // The graphics manager's vertical-sync setting (the main function sets the hook).
  if (g_frameworkHooks.graphicsVsync) s.vsync = g_frameworkHooks.graphicsVsync();
  s.bgmVolume = g_saveData.bgmVolume;
  s.seVolume = g_saveData.seVolume;
  s.padType = g_lastInputDevice;
  for (int button = 0; button < kGameButtonCount; ++button) {
    s.controllerMasks[button] = g_keyBindings.controller[button].code;
    s.keyboardCodes[button] = g_keyBindings.keyboard[button].code;
  }
}

std::vector<std::string> settingsSectionLines() {
  const stcSettings& s = g_settings;
  std::vector<std::string> lines;
  const auto add = [&lines](const std::string& key, const std::string& value) { lines.push_back(key + "=" + value); };
  add("ResolutionWidth", std::to_string(s.windowWidth));
  add("ResolutionHeight", std::to_string(s.windowHeight));
  add("WindowPosX", std::to_string(s.windowX));
  add("WindowPosY", std::to_string(s.windowY));
  add("WindowMode", std::to_string(s.windowMode));
  add("Vsync", s.vsync ? "true" : "false");
  add("BgmVolume", std::to_string(s.bgmVolume));
  add("SeVolume", std::to_string(s.seVolume));
  add("Language", s.language == 1 ? "Japanese" : "English");
  add("PadType", std::to_string(s.padType));
  // Only Start to R keep a controller key in the file; the others start from their defaults.
  for (int button = BUTTON_START; button <= BUTTON_R; ++button) {
    add(std::string("Controller") + kGameButtonNames[button],
        std::to_string(maskToSetting(static_cast<std::uint32_t>(s.controllerMasks[button]))));
  }
  for (int button = 0; button < kGameButtonCount; ++button) {
    add(std::string("Keyboard") + kGameButtonNames[button], std::to_string(s.keyboardCodes[button]));
  }
  return lines;
}

bool settingsSave() { return settingsSaveTo(settingsPath()); }

bool settingsSaveTo(const std::string& path) {
  settingsStoreWindowState();
  std::string error;
  if (platform::writeProfileSection(kSettingsSection, settingsSectionLines(), path, &error)) return true;
  Dovk::Core::debugPrintf("%s: the settings could not be written: %s\n", path.c_str(), error.c_str());
  return false;
}

void resetSettingsState() {
  g_settings = stcSettings{};
  g_displayModeIndex = -1;
}

}  // namespace Tavrin
