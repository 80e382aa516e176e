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

#include "platform/kernel/Clock.h"
#include "platform/kernel/DebugOutput.h"

namespace testsupport {

DebugCapture::DebugCapture() {
  platform::setDebugOutputSink([this](std::string_view text) {
    std::lock_guard lock(mutex_);
    text_.append(text);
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

namespace {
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
  return __lsan_do_recoverable_leak_check();
#else
  return 0;
#endif
}

}  // namespace testsupport
