#include "platform/kernel/DebugOutput.h"

#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex& sinkMutex() {
  static std::mutex mutex;
  return mutex;
}
DebugOutputSink& sink() {
  static DebugOutputSink installed;
  return installed;
}
}  // namespace

void outputDebugString(std::string_view text) {
  std::lock_guard lock(sinkMutex());
  if (sink()) {
    sink()(text);
    return;
  }
  std::fwrite(text.data(), 1, text.size(), stderr);
}

void setDebugOutputSink(DebugOutputSink newSink) {
  std::lock_guard lock(sinkMutex());
  sink() = std::move(newSink);
}

}  // namespace platform
