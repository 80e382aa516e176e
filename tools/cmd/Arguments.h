#pragma once
// Reading the commands' arguments.
#include <cstdlib>

namespace tools {

// True when text is a whole decimal number from low to high; the number goes to out.
inline bool wholeNumber(const char* text, long low, long high, long& out) {
  char* end = nullptr;
  out = std::strtol(text, &end, 10);
  return end != text && *end == '\0' && out >= low && out <= high;
}

}  // namespace tools
