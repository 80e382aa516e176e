#pragma once
// Lines for the debug output from a source that may say the same thing on every call (a script
// in a loop, a damaged record read every frame): the same line again right after is counted
// instead of written, and the count follows as "<line> (repeated N times)" when another line
// comes or the lines are flushed. A line that follows from a kind and two numbers is recognised
// by them (isRepeat) before its text is made, so a repeat costs no formatting.
// Not locked: one object is used by one thread.
#include <cstdint>
#include <string>

namespace Dovk::Core {

// What a line says, for lines that follow from it: a fixed text naming the kind (compared by
// address, so each kind has one static text) and two numbers. A null kind names no line.
struct SLineKey {
  const char* kind = nullptr;
  std::int64_t first = 0;
  std::int64_t second = 0;
  bool operator==(const SLineKey&) const = default;
};

class CRepeatedLines {
 public:
  // True when key names the last line written, which is then counted once more.
  bool isRepeat(const SLineKey& key);
  // True when line is the last line written, which is then counted once more.
  bool isRepeatLine(const std::string& line);
  // Writes line (a newline follows) unless it is the last line again, which is then counted;
  // key, when it names a kind, is what the line says (see isRepeat).
  void write(std::string line, const SLineKey& key = {});
  // Writes the count of the last line's repeats, if any, and forgets the line.
  void flush();

 private:
  std::string last_;
  SLineKey lastKey_;
  std::int64_t repeats_ = 0;
};

}  // namespace Dovk::Core
