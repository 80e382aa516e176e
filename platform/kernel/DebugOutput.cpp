/*
 * Offers each text to the calling thread's gate, then hands it to the one sink all threads share,
 * or to stderr. The gate is a thread-local pointer and needs no lock; the sink is called and
 * replaced under one mutex. A weak thread-local reference beside the gate lets later work find a
 * shared gate without keeping it alive.
 */
#include "platform/kernel/DebugOutput.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {

namespace {
thread_local DebugOutputGate* t_gate = nullptr;
// The shared reference of the last shared gate made the thread's; handed out only while that gate
// is the thread's gate still.
thread_local std::weak_ptr<DebugOutputGate> t_sharedGate;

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
  // Held while the sink runs, and not recursive: a sink must not write debug output or install
  // another sink itself.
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

DebugOutputGate* setThreadDebugOutputGate(const std::shared_ptr<DebugOutputGate>& gate) {
  t_sharedGate = gate;
  return std::exchange(t_gate, gate.get());
}

std::weak_ptr<DebugOutputGate> threadDebugOutputGateRef() {
  if (t_gate == nullptr) return {};
  std::shared_ptr<DebugOutputGate> shared = t_sharedGate.lock();
  // The raw form of setThreadDebugOutputGate leaves t_sharedGate as it was, so it may name an
  // earlier gate; an expired one locks to null and fails here too.
  if (shared.get() != t_gate) return {};
  return shared;
}

HeldThreadDebugOutputGate::HeldThreadDebugOutputGate(const std::weak_ptr<DebugOutputGate>& gate) : held_(gate.lock()) {
  // held_ keeps the gate alive for as long as the thread's raw pointer refers to it.
  if (held_ != nullptr) before_ = setThreadDebugOutputGate(held_.get());
}

HeldThreadDebugOutputGate::~HeldThreadDebugOutputGate() {
  if (held_ != nullptr) setThreadDebugOutputGate(before_);
}

bool admitThreadOutput(std::size_t bytes, std::size_t lines) {
  return t_gate == nullptr || t_gate->admit(bytes, lines);
}

}  // namespace platform
