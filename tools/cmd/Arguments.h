#pragma once
// Reading the commands' arguments.
#include <cerrno>
#include <cstdlib>

namespace tools {

// True when text is a whole decimal number from low to high (digits with an optional minus, no
// blanks, nothing after them); the number goes to out.
inline bool wholeNumber(const char* text, long low, long high, long& out) {
  if (text == nullptr ||
      !((text[0] >= '0' && text[0] <= '9') || (text[0] == '-' && text[1] >= '0' && text[1] <= '9'))) {
    return false;
  }
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text, &end, 10);
  return errno == 0 && *end == '\0' && out >= low && out <= high;
}

}  // namespace tools
