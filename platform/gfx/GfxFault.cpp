/*
 * Keeps one queued failure per fault point in a process-wide table behind a mutex; an atomic count
 * of the armed points lets takeFault return without locking while nothing is queued.
 */
#include "platform/gfx/GfxFault.h"

#include <array>
#include <atomic>
#include <mutex>

namespace platform::gfx {

namespace {
struct Fault {
  Result code = kOk;
  std::uint32_t times = 0;
  std::uint32_t skip = 0;
};
struct Faults {
  std::mutex mutex;
  std::array<Fault, static_cast<std::size_t>(FaultPoint::Count)> points{};
  // Points with faults left: device calls on every draw ask, and almost always none is armed.
  std::atomic<std::uint32_t> armed{0};
};

// Call with the mutex held after any change that may move a point's times to or from zero:
// takeFault ignores the whole table while the count is 0.
void countArmed(Faults& all) {
  std::uint32_t armed = 0;
  for (const Fault& fault : all.points) armed += fault.times != 0 ? 1 : 0;
  all.armed.store(armed, std::memory_order_release);
}
Faults& faults() {
  static Faults instance;
  return instance;
}
}  // namespace

void injectFault(FaultPoint point, Result code, std::uint32_t times, std::uint32_t skip) {
  Faults& all = faults();
  std::lock_guard lock(all.mutex);
  all.points[static_cast<std::size_t>(point)] = {code, times, skip};
  countArmed(all);
}

Result takeFault(FaultPoint point) {
  Faults& all = faults();
  if (all.armed.load(std::memory_order_acquire) == 0) return kOk;
  std::lock_guard lock(all.mutex);
  Fault& fault = all.points[static_cast<std::size_t>(point)];
  if (fault.times == 0) return kOk;
  // With times 2 and skip 1, the next four calls give success, code, code, success.
  if (fault.skip > 0) {
    --fault.skip;
    return kOk;
  }
  if (--fault.times == 0) countArmed(all);
  return fault.code;
}

void clearFaults() {
  Faults& all = faults();
  std::lock_guard lock(all.mutex);
  all.points.fill({});
  countArmed(all);
}

}  // namespace platform::gfx
