#include "source/Core/Debug/LogBudget.h"

#include <algorithm>

namespace Dovk::Core {

CLogBudget::CLogBudget(std::size_t burst, std::size_t perTick, std::size_t lineBytes)
    : burst_(burst), perTick_(perTick), lineBytes_(lineBytes), left_(burst) {}

bool CLogBudget::admit(std::size_t bytes, std::size_t lines) {
  lines = std::max<std::size_t>(lines, 1);
  // Compared by division first: a count of lines past what the budget holds overflows nothing.
  if (bytes <= left_ && (lineBytes_ == 0 || lines <= left_ / lineBytes_)) {
    left_ -= std::max(bytes, lines * lineBytes_);
    return true;
  }
  heldLines_ += lines;
  heldBytes_ += bytes;
  return false;
}

void CLogBudget::tick() { left_ = std::min(burst_, left_ + std::min(perTick_, burst_)); }

void CLogBudget::clearHeld() {
  heldLines_ = 0;
  heldBytes_ = 0;
}

}  // namespace Dovk::Core
