#pragma once
// A budget of bytes for what one source writes to the debug output over time, whatever its lines
// are (a token bucket): up to burst bytes at once, and perTick more at each tick, never more than
// burst in hand. Each line of a text costs at least lineBytes, so that short lines are bounded in
// number as well. A text that does not fit is held back whole and counted, so that the source can
// say once how much it held back. Installed as a thread's gate (platform/kernel/DebugOutput.h),
// it bounds everything that thread writes meanwhile, whichever call writes it. A text its source
// must write whatever the budget says (a notice that it holds lines back, why it stopped) is
// written past it and its cost owed: the ticks that follow pay the debt before anything more is
// admitted, so such texts too stay within the budget over time.
// Not locked: one object is used by one thread.
#include <cstddef>
#include <cstdint>

#include "platform/kernel/DebugOutput.h"

namespace Dovk::Core {

class CLogBudget final : public platform::DebugOutputGate {
 public:
  CLogBudget(std::size_t burst, std::size_t perTick, std::size_t lineBytes);

  // Takes the text's cost (its bytes, at least lineBytes for each line; a text without a line
  // feed counts as one) off the budget when it fits; else holds the text back and counts it.
  bool admit(std::size_t bytes, std::size_t lines) override;
  // Whether admit would take a text of that size now (nothing is taken or counted).
  bool fits(std::size_t bytes, std::size_t lines) const;
  // Takes the cost of a text written past the budget: what the budget lacks is owed.
  void force(std::size_t bytes, std::size_t lines);
  // Gives perTick bytes back, up to burst; a debt is paid first.
  void tick();

  std::size_t burst() const { return burst_; }
  std::size_t perTick() const { return perTick_; }
  std::size_t lineBytes() const { return lineBytes_; }
  // The texts held back since the counts were last taken: their lines and bytes.
  std::uint64_t heldLines() const { return heldLines_; }
  std::uint64_t heldBytes() const { return heldBytes_; }
  void clearHeld();
  // The bytes owed for texts written past the budget.
  std::size_t owed() const { return owed_; }

 private:
  std::size_t burst_;
  std::size_t perTick_;
  std::size_t lineBytes_;
  std::size_t left_;
  std::size_t owed_ = 0;
  std::uint64_t heldLines_ = 0;
  std::uint64_t heldBytes_ = 0;
};

}  // namespace Dovk::Core
