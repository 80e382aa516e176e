/*
 * Formats an assertion message into a fixed buffer and sends it to the debug output.
 */
#include "platform/kernel/RuntimeAssert.h"

#include <cstdio>
#include <string_view>

#include "platform/kernel/DebugOutput.h"

namespace platform {

void runtimeAssertionReport(const char* expression, const char* file, unsigned line) {
  char text[1024];
  const int length = std::snprintf(text, sizeof text, "Assertion failed: %s, file %s, line %u\n",
                                   expression != nullptr ? expression : "", file != nullptr ? file : "", line);
  if (length <= 0) return;
  // snprintf returns the length the full text would have: for 1500 only 1023 characters are in the
  // buffer, so the size is capped there.
  const std::size_t size =
      static_cast<std::size_t>(length) < sizeof text ? static_cast<std::size_t>(length) : sizeof text - 1;
  outputDebugString(std::string_view(text, size));
}

}  // namespace platform
