/*
 * Holds back a line that equals the one just written and reports the number of repeats once a
 * different line or a flush comes. An empty last_ means that no line is remembered.
 */
#include "source/Core/Debug/RepeatedLines.h"

#include "source/Core/Debug/DebugPrint.h"

namespace Dovk::Core {

bool CRepeatedLines::isRepeat(const SLineKey& key) {
  // Without the null test, a default key would match the cleared lastKey_ and count a repeat of
  // nothing.
  if (key.kind == nullptr || !(key == lastKey_)) return false;
  ++repeats_;
  return true;
}

bool CRepeatedLines::isRepeatLine(const std::string& line) {
  if (last_.empty() || line != last_) return false;
  ++repeats_;
  return true;
}

void CRepeatedLines::write(std::string line, const SLineKey& key) {
  if (!last_.empty() && line == last_) {
    ++repeats_;
    // The same text may arrive under a new key; remembering it lets isRepeat catch the next one.
    lastKey_ = key;
    return;
  }
  // The old line's count must go out before the new line is written.
  flush();
  debugPrintf("%s\n", line.c_str());
  last_ = std::move(line);
  lastKey_ = key;
}

void CRepeatedLines::flush() {
  if (repeats_ > 0) debugPrintf("%s (repeated %lld times)\n", last_.c_str(), static_cast<long long>(repeats_));
  repeats_ = 0;
  last_.clear();
  lastKey_ = {};
}

}  // namespace Dovk::Core
