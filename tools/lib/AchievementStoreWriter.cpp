/*
 * Builds the store's text in memory: a header, then tab-separated records with achieved as 1 or 0.
 */
#include "tools/lib/AchievementStoreWriter.h"

namespace tools {

std::string writeAchievementStore(const std::vector<AchievementLine>& lines) {
  std::string text = "DovkAchievements 1\n";
  for (const AchievementLine& line : lines) {
    text += line.apiName + (line.achieved ? "\t1\t" : "\t0\t") + line.displayName + "\t" + line.description + "\n";
  }
  return text;
}

}  // namespace tools
