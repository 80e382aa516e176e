#include "source/Core/Debug/LogBudget.h"

#include <algorithm>

namespace Dovk::Core {

CLogBudget::CLogBudget(std::size_t burst, std::size_t perTick) : burst_(burst), perTick_(perTick), left_(burst) {}

bool CLogBudget::admit(std::size_t bytes, std::size_t lines) {
  if (bytes <= left_) {
    left_ -= bytes;
    return true;
  }
  heldLines_ += std::max<std::size_t>(lines, 1);
  heldBytes_ += bytes;
  return false;
}

void CLogBudget::tick() { left_ = std::min(burst_, left_ + std::min(perTick_, burst_)); }

void CLogBudget::clearHeld() {
  heldLines_ = 0;
  heldBytes_ = 0;
}

}  // namespace Dovk::Core
