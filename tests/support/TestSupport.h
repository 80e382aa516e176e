#pragma once
// Helpers for tests: capture of the debug output, a fake performance counter, a recorder of
// message boxes.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/MessageBox.h"

namespace testsupport {

// How long a test waits at most for what another thread, a child process or the desktop is to do
// (a file read, a sound device's pull, a window manager's answer): a backstop that only a hang
// reaches, however busy the machine. A wait returns as soon as what it waits for has happened.
constexpr std::chrono::seconds kHangBackstop{120};

// Looks at the condition every `poll` until it holds, as soon as it holds; false once the backstop
// has passed without it.
template <class Condition>
bool waitUntil(Condition condition, std::chrono::milliseconds poll = std::chrono::milliseconds(1)) {
  const auto deadline = std::chrono::steady_clock::now() + kHangBackstop;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return condition();
    std::this_thread::sleep_for(poll);
  }
  return true;
}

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

// Sets an environment variable for the scope and puts back what was there.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const std::string& value);
  ~ScopedVariable();
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;

 private:
  const char* name_;
  std::unique_ptr<std::string> previous_;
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

// The blocks no longer reachable from anywhere, found by the leak checker now (each is reported on
// the error output); 0 in a build without the checker.
int leaksFoundNow();

// Lines of a text, without their line feeds.
std::vector<std::string> splitLines(const std::string& text);

// A framed, visible window with a client area of 320 x 200 at (100, 150), of the class named with
// that procedure, made on the calling thread (which then reads its messages); null when the window
// system cannot make it.
platform::WindowHandle makeFramedTestWindow(const char* className, platform::WindowProc proc);

// The quads among a device draw's vertices, each as the strip of four it was recorded as: the draw
// itself when it is a strip of four, or every six vertices of the triangle list that the renderer
// joins quads of one state into (0 1 2, then 2 1 3 of each strip).
template <class Vertex>
std::vector<std::array<Vertex, 4>> quadsAsStrips(bool strip, const std::vector<Vertex>& v) {
  std::vector<std::array<Vertex, 4>> quads;
  if (strip) {
    if (v.size() == 4) quads.push_back({v[0], v[1], v[2], v[3]});
    return quads;
  }
  for (std::size_t i = 0; i + 6 <= v.size(); i += 6) quads.push_back({v[i], v[i + 1], v[i + 2], v[i + 5]});
  return quads;
}

}  // namespace testsupport
