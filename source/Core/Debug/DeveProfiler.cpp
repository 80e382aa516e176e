/*
 * Measures named sections between frames and lists them as a page. The static begin and end calls
 * fill the running list through s_pOwn_; update merges that list into the display list and empties
 * it, and draw sorts, prints and empties the display list. Sections are matched by the content of
 * their names, and repeated begin/end pairs within a frame add up in one record.
 */
#include "source/Core/Debug/DeveProfiler.h"

#include <algorithm>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/system/VirtualVBlank.h"

namespace Dovk::Core::Debug {

CDeveProfiler* CDeveProfiler::s_pOwn_ = nullptr;

CDeveProfiler::CDeveProfiler() {
  // A failed assertion only reports, so a second profiler still takes over s_pOwn_. The destructor
  // therefore clears the pointer only if it still names the object being destroyed.
  DOVK_ASSERT(s_pOwn_ == NULL);
  s_pOwn_ = this;
  m_frameStart = System::getCounter();
}

CDeveProfiler::~CDeveProfiler() {
  if (s_pOwn_ == this) s_pOwn_ = nullptr;
}

void CDeveProfiler::begin(const char* name, bool printOnce) {
  CDeveProfiler* self = s_pOwn_;
  if (self == nullptr || !self->m_enabled || self->m_runningCount >= kMaxSections) return;
  SSection* section = nullptr;
  for (int i = self->m_runningCount - 1; i >= 0; --i) {
    if (std::strcmp(self->m_running[i].name, name) == 0) {
      section = &self->m_running[i];
      break;
    }
  }
  if (section == nullptr) {
    // The record keeps the name pointer, not a copy, and draw reads it later, so names must
    // outlive the frame; string literals do.
    section = &self->m_running[self->m_runningCount++];
    *section = {0, 0, name, 0};
  }
  // The mask keeps an overflowing count out of the top bit, which holds the print-once flag.
  const std::uint32_t count = (section->count() + 1) & 0x7FFFFFFFu;
  section->countAndFlag = count | (printOnce ? 0x80000000u : 0u);
  section->start = System::getCounter();
}

std::uint64_t CDeveProfiler::end(const char* name) {
  CDeveProfiler* self = s_pOwn_;
  if (self == nullptr || !self->m_enabled) return 0;
  for (int i = self->m_runningCount - 1; i >= 0; --i) {
    SSection& section = self->m_running[i];
    if (std::strcmp(section.name, name) == 0) {
      const std::uint64_t ticks = System::getCounter() - section.start;
      section.accumulated += ticks;
      return ticks;
    }
  }
  return 0;
}

bool CDeveProfiler::update(SDeveInput*) {
  for (int i = 0; i < m_runningCount; ++i) {
    const SSection& running = m_running[i];
    SSection* shown = nullptr;
    for (int j = 0; j < m_displayCount; ++j) {
      if (std::strcmp(m_display[j].name, running.name) == 0) {
        shown = &m_display[j];
        break;
      }
    }
    if (shown == nullptr) {
      if (m_displayCount < kMaxSections) m_display[m_displayCount++] = running;
    } else {
      shown->accumulated = running.accumulated;
      // Time and count are replaced by the newest frame's, not summed, while the flag stays as it
      // was when the section entered the display list. This matters when updates pass without a
      // draw.
      shown->countAndFlag = (shown->countAndFlag & 0x80000000u) | running.count();
    }
  }
  m_frameStart = System::getCounter();
  // Sections still open are dropped here: an end that comes after this finds no record and returns
  // 0.
  m_runningCount = 0;
  return false;
}

void CDeveProfiler::draw() {
  if (!m_enabled) return;
  // Sorting by name keeps rows in a steady order whichever section began first.
  std::sort(m_display, m_display + m_displayCount,
            [](const SSection& a, const SSection& b) { return std::strcmp(a.name, b.name) < 0; });
  setTextSize(20);
  addDrawItem(0, 0, m_textSize, 0xFFFF00FF, "PROFILER");
  // A rate of zero or less counts as 1, so the division below has a valid divisor.
  const std::int32_t rate = g_vblankRate.load() > 0 ? g_vblankRate.load() : 1;
  const std::uint64_t period = System::g_performanceFrequency / static_cast<std::uint64_t>(rate);
  int y = 0;
  for (int i = 0; i < m_displayCount && i < kMaxSections; ++i) {
    SSection& section = m_display[i];
    // Thousandths divided by 10 give percent. With a counter of 10,000,000 ticks per second and a
    // rate of 60, the period is 166,666 ticks; 16,666 accumulated ticks give 10.0% and, on the
    // next line, 1666 microseconds.
    const double share = static_cast<double>(section.accumulated * 1000) / static_cast<double>(period) / 10.0;
    const int microseconds = static_cast<int>(section.accumulated * 1000 / (System::g_performanceFrequency / 1000));
    const int count = static_cast<int>(section.count());
    if (section.printOnce()) {
      debugPrintf("%-12s : %5.1f%% %6dusec [%2d]\n", section.name, share, microseconds, count);
      section.countAndFlag &= 0x7FFFFFFFu;
      // A section sent to the debug output takes no row, so y stays put and the page shows no gap.
      continue;
    }
    print(120, y, 0xFFFFFFFF, "%2d %5.1f%%%6d [%2d] %-12s\n", i, share, microseconds, count, section.name);
    y += 25;
  }
  m_displayCount = 0;
}

}  // namespace Dovk::Core::Debug
