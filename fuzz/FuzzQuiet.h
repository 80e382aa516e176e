#pragma once
// The readers explain every refusal on the debug output; a fuzz run would drown in them.
#include <string_view>

#include "platform/kernel/DebugOutput.h"

inline void silenceDebugOutputOnce() {
  static const bool silenced = [] {
    platform::setDebugOutputSink([](std::string_view) {});
    return true;
  }();
  (void)silenced;
}
