#pragma once
// Writer of the Steam stand-in's achievement store ("achievements.txt"): the header line, then one
// line per achievement with its API name, state, display name and description separated by tabs.
// Written line by line as given (no sorting, no checks), so that tests can also build damaged files.
#include <string>
#include <vector>

namespace tools {

struct AchievementLine {
  std::string apiName;
  bool achieved = false;
  std::string displayName;
  std::string description;
};

std::string writeAchievementStore(const std::vector<AchievementLine>& lines);

}  // namespace tools
