#include "platform/kernel/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {

namespace {
thread_local DebugOutputGate* t_gate = nullptr;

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
  if (t_gate != nullptr &&
      !t_gate->admit(text.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')))) {
    return;
  }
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

DebugOutputGate* setThreadDebugOutputGate(DebugOutputGate* gate) { return std::exchange(t_gate, gate); }

bool admitThreadOutput(std::size_t bytes, std::size_t lines) {
  return t_gate == nullptr || t_gate->admit(bytes, lines);
}

}  // namespace platform
