/*
 * Builds settings text in memory: set and line append to one ordered list and return the builder
 * so calls chain, and text joins the list under the section header only when asked.
 */
#include "tools/lib/SettingsWriter.h"

#include <cstdio>

#include "game/framework/KeyBindings.h"

using namespace Tavrin;

namespace tools {

SettingsFileBuilder& SettingsFileBuilder::set(const std::string& key, const std::string& value) {
  lines_.push_back(key + "=" + value);
  return *this;
}

SettingsFileBuilder& SettingsFileBuilder::line(const std::string& text) {
  lines_.push_back(text);
  return *this;
}

std::string SettingsFileBuilder::text() const {
  std::string out = "[" + section_ + "]\r\n";
  for (const std::string& line : lines_) out += line + "\r\n";
  return out;
}

bool SettingsFileBuilder::write(const std::string& path) const {
  const std::string content = text();
  // Binary mode keeps the CR LF pairs from text as they are; text mode on Windows would turn each
  // into CR CR LF.
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool wrote = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  // fclose comes first so the file is closed even after a short write, and because buffered bytes
  // may fail only then.
  return std::fclose(file) == 0 && wrote;
}

SettingsFileBuilder defaultSettingsFile(int width, int height, int windowX, int windowY) {
  SettingsFileBuilder file;
  file.set("ResolutionWidth", width).set("ResolutionHeight", height);
  file.set("WindowPosX", windowX).set("WindowPosY", windowY);
  file.set("WindowMode", 0).set("Vsync", "false").set("BgmVolume", 3).set("SeVolume", 3);
  file.set("Language", "English").set("PadType", 0);
  for (int button = BUTTON_START; button <= BUTTON_R; ++button) {
    int bit = 0;
    // Counts shifts until the mask is empty, giving the 1-based place of its highest set bit: 0x10
    // gives 5, an empty mask 0.
    for (std::uint32_t mask = kDefaultControllerMasks[button]; mask != 0; mask >>= 1) ++bit;
    file.set(std::string("Controller") + kGameButtonNames[button], bit);
  }
  for (int button = 0; button < kGameButtonCount; ++button) {
    file.set(std::string("Keyboard") + kGameButtonNames[button], kDefaultKeyboardCodes[button]);
  }
  return file;
}

}  // namespace tools
