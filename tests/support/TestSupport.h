#pragma once
// Helpers for tests: capture of the debug output, a fake performance counter, a recorder of
// message boxes.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/MessageBox.h"

namespace testsupport {

// Collects everything written to the debug output while alive.
class DebugCapture {
 public:
  DebugCapture();
  ~DebugCapture();
  std::string text() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

// Replaces the performance counter with a value the test sets.
class FakeCounter {
 public:
  explicit FakeCounter(std::uint64_t start = 0);
  ~FakeCounter();
  void set(std::uint64_t ticks);
  void advance(std::uint64_t ticks);
  std::uint64_t now() const;
};

// Sees every message box and answers with queued answers (the default button when none is queued).
class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  void queueAnswer(int answer);
  std::vector<platform::MessageBoxRequest> shown() const;

 private:
  mutable std::mutex mutex_;
  std::vector<platform::MessageBoxRequest> shown_;
  std::deque<int> answers_;
};

// Lines of a text, without their line feeds.
std::vector<std::string> splitLines(const std::string& text);

}  // namespace testsupport
