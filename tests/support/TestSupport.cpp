/*
 * Constructors here put a test's own debug sink, counter source, message box sink or environment
 * value in place, and destructors take it out again. ScopedVariable brings back the earlier value,
 * but the platform hooks are reset to empty ones, so two live objects of the same kind do not
 * nest. The sinks write into their object under its mutex, which the readers also take before
 * copying the result out. Free functions add a framed window, line splitting and a leak check.
 */
#include "tests/support/TestSupport.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOVK_TEST_LEAK_CHECKER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DOVK_TEST_LEAK_CHECKER 1
#endif
#if defined(DOVK_TEST_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "platform/kernel/Clock.h"
#include "platform/kernel/DebugOutput.h"

namespace testsupport {

namespace {

// The debug output of a test run in a child on an X server, passed on to the standard error stream
// as it comes, so that the parent, which shows it with the time each line came, tells where a child
// that hangs stood. A line that repeats the one before is counted rather than shown (the frame
// loop's trace), its count shown with the next other line and every 600 repeats.
class clsChildEcho {
 public:
  void pass(std::string_view text) {
    for (const char c : text) {
      // Text may arrive in pieces, so a line is gathered across calls and compared only once its
      // newline comes.
      if (c != '\n') {
        line_ += c;
        continue;
      }
      if (line_ == last_) {
        if (++repeats_ % 600 == 0) std::fprintf(stderr, "  (the line above %d times more)\n", repeats_);
      } else {
        // For a, a, a, b this prints a, then a count of 2, then b. A count that is a multiple of
        // 600 was already printed above, and zero means there was no repeat.
        if (repeats_ % 600 != 0) std::fprintf(stderr, "  (the line above %d times more)\n", repeats_);
        std::fprintf(stderr, "%s\n", line_.c_str());
        last_ = line_;
        repeats_ = 0;
      }
      line_.clear();
    }
  }

 private:
  std::string line_;
  std::string last_;
  int repeats_ = 0;
};

}  // namespace

DebugCapture::DebugCapture() {
  // Held by shared pointer so that copies of the sink share one half-gathered line and one repeat
  // count.
  auto echo = std::getenv("DOVK_X11_TEST_CHILD") != nullptr ? std::make_shared<clsChildEcho>() : nullptr;
  platform::setDebugOutputSink([this, echo](std::string_view text) {
    std::lock_guard lock(mutex_);
    text_.append(text);
    if (echo) echo->pass(text);
  });
}

DebugCapture::~DebugCapture() { platform::setDebugOutputSink({}); }

std::string DebugCapture::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

void DebugCapture::clear() {
  std::lock_guard lock(mutex_);
  text_.clear();
}

ScopedVariable::ScopedVariable(const char* name, const std::string& value) : name_(name) {
  // The old value is copied before setenv, which may invalidate the pointer from getenv. A null
  // previous_ means the variable was unset, as distinct from set but empty.
  if (const char* old = std::getenv(name)) previous_ = std::make_unique<std::string>(old);
  setenv(name, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
  if (previous_) {
    setenv(name_, previous_->c_str(), 1);
  } else {
    unsetenv(name_);
  }
}

namespace {
// Global because the source is a plain function with no object to reach, so all FakeCounter
// objects share one tick value.
std::atomic<std::uint64_t> g_fakeTicks{0};
std::uint64_t fakeSource() { return g_fakeTicks.load(); }
}  // namespace

FakeCounter::FakeCounter(std::uint64_t start) {
  g_fakeTicks = start;
  platform::setPerformanceCounterSource(fakeSource);
}
FakeCounter::~FakeCounter() { platform::setPerformanceCounterSource(nullptr); }
void FakeCounter::set(std::uint64_t ticks) { g_fakeTicks = ticks; }
void FakeCounter::advance(std::uint64_t ticks) { g_fakeTicks += ticks; }
std::uint64_t FakeCounter::now() const { return g_fakeTicks.load(); }

MessageBoxRecorder::MessageBoxRecorder() {
  platform::setMessageBoxSink([this](const platform::MessageBoxRequest& request) {
    std::lock_guard lock(mutex_);
    shown_.push_back(request);
    // Queued answers are used up in order, one a box; once none is left the platform's default
    // answer is given.
    if (answers_.empty()) return platform::defaultAnswer(request);
    const int answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

MessageBoxRecorder::~MessageBoxRecorder() { platform::setMessageBoxSink({}); }

void MessageBoxRecorder::queueAnswer(int answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(answer);
}

std::vector<platform::MessageBoxRequest> MessageBoxRecorder::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

platform::WindowHandle makeFramedTestWindow(const char* className, platform::WindowProc proc) {
  platform::WindowClassDesc windowClass;
  windowClass.className = className;
  windowClass.proc = proc;
  // A class name that cannot be registered yields a null window, so callers need to check the
  // result.
  if (!platform::registerWindowClass(windowClass)) return nullptr;
  platform::WindowCreateDesc desc;
  desc.className = className;
  desc.style = platform::kStylePopup | platform::kStyleOverlappedWindow | platform::kStyleVisible;
  desc.x = 100;
  desc.y = 150;
  desc.width = 320;
  desc.height = 200;
  return platform::createWindow(desc);
}

std::vector<std::string> splitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // A final newline adds no empty line, but one in the middle does: "a\n\nb\n" gives "a", "" and
  // "b", and empty text gives no lines.
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

int leaksFoundNow() {
#if defined(DOVK_TEST_LEAK_CHECKER)
  // Nonzero when leaks are found, without ending the process. Builds lacking the checker return 0
  // whatever has leaked.
  return __lsan_do_recoverable_leak_check();
#else
  return 0;
#endif
}

}  // namespace testsupport
