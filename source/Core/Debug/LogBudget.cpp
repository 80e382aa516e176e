#include "source/Core/Debug/LogBudget.h"

#include <algorithm>
#include <cstdint>

namespace Dovk::Core {

CLogBudget::CLogBudget(std::size_t burst, std::size_t perTick, std::size_t lineBytes)
    : burst_(burst), perTick_(perTick), lineBytes_(lineBytes), left_(burst) {}

bool CLogBudget::fits(std::size_t bytes, std::size_t lines) const {
  lines = std::max<std::size_t>(lines, 1);
  // Compared by division first: a count of lines past what the budget holds overflows nothing.
  return bytes <= left_ && (lineBytes_ == 0 || lines <= left_ / lineBytes_);
}

bool CLogBudget::admit(std::size_t bytes, std::size_t lines) {
  lines = std::max<std::size_t>(lines, 1);
  if (fits(bytes, lines)) {
    left_ -= std::max(bytes, lines * lineBytes_);
    return true;
  }
  heldLines_ += lines;
  heldBytes_ += bytes;
  return false;
}

void CLogBudget::force(std::size_t bytes, std::size_t lines) {
  lines = std::max<std::size_t>(lines, 1);
  // A count of lines that would overflow the cost is past any budget: it costs all there is.
  const std::size_t cost =
      lineBytes_ != 0 && lines > SIZE_MAX / lineBytes_ ? SIZE_MAX : std::max(bytes, lines * lineBytes_);
  if (cost <= left_) {
    left_ -= cost;
    return;
  }
  owed_ = cost - left_ > SIZE_MAX - owed_ ? SIZE_MAX : owed_ + (cost - left_);
  left_ = 0;
}

void CLogBudget::tick() {
  const std::size_t gain = std::min(perTick_, burst_);
  const std::size_t paid = std::min(gain, owed_);
  owed_ -= paid;
  left_ = std::min(burst_, left_ + (gain - paid));
}

void CLogBudget::clearHeld() {
  heldLines_ = 0;
  heldBytes_ = 0;
}

}  // namespace Dovk::Core
