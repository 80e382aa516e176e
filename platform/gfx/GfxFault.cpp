#include "platform/gfx/GfxFault.h"

#include <array>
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
};
Faults& faults() {
  static Faults instance;
  return instance;
}
}  // namespace

void injectFault(FaultPoint point, Result code, std::uint32_t times, std::uint32_t skip) {
  Faults& all = faults();
  std::lock_guard lock(all.mutex);
  all.points[static_cast<std::size_t>(point)] = {code, times, skip};
}

Result takeFault(FaultPoint point) {
  Faults& all = faults();
  std::lock_guard lock(all.mutex);
  Fault& fault = all.points[static_cast<std::size_t>(point)];
  if (fault.times == 0) return kOk;
  if (fault.skip > 0) {
    --fault.skip;
    return kOk;
  }
  --fault.times;
  return fault.code;
}

void clearFaults() {
  Faults& all = faults();
  std::lock_guard lock(all.mutex);
  all.points.fill({});
}

}  // namespace platform::gfx
