#pragma once
// Writes "settings.ini" files for tests and by hand: a section of key=value lines in the order
// given, CR LF line ends, as the game writes it (or with any damage a test wants).
#include <string>
#include <utility>
#include <vector>

namespace tools {

class SettingsFileBuilder {
 public:
  explicit SettingsFileBuilder(std::string section = "Settings") : section_(std::move(section)) {}
  // Adds a line "key=value" (a key given twice is written twice).
  SettingsFileBuilder& set(const std::string& key, const std::string& value);
  SettingsFileBuilder& set(const std::string& key, int value) { return set(key, std::to_string(value)); }
  // Adds a raw line as it is.
  SettingsFileBuilder& line(const std::string& text);
  std::string text() const;
  bool write(const std::string& path) const;

 private:
  std::string section_;
  std::vector<std::string> lines_;
};

// The keys the game writes, in its order, with the values of a default run (the given window,
// windowed, no vertical sync, volumes 3, English, controller, default keys).
SettingsFileBuilder defaultSettingsFile(int width, int height, int windowX, int windowY);

}  // namespace tools
