#pragma once
// The profiler page: named timing sections of a frame measured with the performance counter and
// shown as shares of one vertical-blank period. Main thread only; the record lists have no lock.
#include <cstdint>

#include "source/Core/Debug/DeveMenu.h"

namespace Dovk::Core::Debug {

class CDeveProfiler : public CDeveTextMenu {
 public:
  static constexpr int kMaxSections = 48;
  static CDeveProfiler* s_pOwn_;

  struct SSection {
    std::uint64_t start;
    std::uint64_t accumulated;
    const char* name;
    std::uint32_t countAndFlag;  // call count in the low 31 bits, print-once flag in the top bit
    std::uint32_t count() const { return countAndFlag & 0x7FFFFFFFu; }
    bool printOnce() const { return (countAndFlag & 0x80000000u) != 0; }
  };

  CDeveProfiler();
  ~CDeveProfiler() override;

  bool update(SDeveInput* input) override;
  void draw() override;

  // Starts (or restarts) a section of the running frame. Does nothing without a profiler, when
  // disabled, or with 48 sections already running.
  static void begin(const char* name, bool printOnce);
  // Ends a section: the ticks since its start, also added to its time; 0 when there is no such
  // section.
  static std::uint64_t end(const char* name);

  void setEnabled(bool enabled) { m_enabled = enabled; }
  int runningCount() const { return m_runningCount; }
  int displayCount() const { return m_displayCount; }
  const SSection& displaySection(int index) const { return m_display[index]; }

 private:
  SSection m_running[kMaxSections] = {};
  int m_runningCount = 0;
  SSection m_display[kMaxSections] = {};
  int m_displayCount = 0;
  std::uint64_t m_frameStart = 0;
  bool m_enabled = true;
};

// Times a scope as one profiler section.
class CDeveProfileScope {
 public:
  explicit CDeveProfileScope(const char* name, bool printOnce = false) : m_name(name) {
    CDeveProfiler::begin(name, printOnce);
  }
  ~CDeveProfileScope() { CDeveProfiler::end(m_name); }

 private:
  const char* m_name;
};

}  // namespace Dovk::Core::Debug
