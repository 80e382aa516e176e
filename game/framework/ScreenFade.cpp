/*
 * Blends one packed ARGB colour into another over a counted run of steps. fadeStart records both
 * ends and the step count, and fadeUpdate recomputes the colour from those ends each time, so
 * truncation never accumulates. A step of -1 means idle and makes an update do nothing. The
 * screenFade functions apply the same rules to the shared g_screenFade.
 */
#include "game/framework/ScreenFade.h"

#include <climits>

namespace Tavrin {

stcScreenFade g_screenFade;

std::uint32_t lerpArgb(std::uint32_t a, std::uint32_t b, double t) {
  std::uint32_t result = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double from = static_cast<double>((a >> shift) & 0xff);
    const double to = static_cast<double>((b >> shift) & 0xff);
    // Cut toward zero, then keep the low byte, so a t outside 0..1 wraps as it always did.
    const auto channel = static_cast<std::int64_t>(from + (to - from) * t);
    result |= (static_cast<std::uint32_t>(channel) & 0xffu) << shift;
  }
  return result;
}

void fadeStart(stcScreenFade& fade, std::uint32_t target, int frames, float depth, std::uint16_t priority) {
  // Durations come from scripts and data: keep the doubling inside the int range.
  const long long doubled = static_cast<long long>(frames) * 2;
  const int steps = doubled > INT_MAX ? INT_MAX : doubled < INT_MIN ? INT_MIN : static_cast<int>(doubled);
  // An equal priority replaces the running fade. A finished fade drops to 0, so it blocks nothing.
  if (fade.priority > priority) return;
  fade.target = target;
  if (steps == 0) {
    fade.current = target;
    fade.start = target;
    fade.step = -1;
    fade.count = -1;
  } else {
    // Starting from the colour shown now lets a fade interrupt another without a jump.
    fade.start = fade.current;
    fade.count = steps;
    fade.step = 0;
  }
  fade.depth = depth;
  fade.priority = priority;
}

void fadeUpdate(stcScreenFade& fade) {
  if (fade.step < 0) return;
  fade.step += 1;
  // With frames 2 the count is 4: three updates blend at 1/4, 1/2 and 3/4, and the fourth stores
  // the exact target. A negative count ends here on the first update.
  if (fade.step >= fade.count) {
    fade.current = fade.target;
    fade.step = -1;
    fade.priority = 0;
    return;
  }
  const auto ratio = static_cast<float>(static_cast<double>(fade.step) / static_cast<double>(fade.count));
  fade.current = lerpArgb(fade.start, fade.target, ratio);
}

void screenFadeStart(std::uint32_t target, int frames, float depth, std::uint16_t priority) {
  fadeStart(g_screenFade, target, frames, depth, priority);
}

void screenFadeUpdate() { fadeUpdate(g_screenFade); }

void screenFadeReset() { g_screenFade = stcScreenFade{}; }

}  // namespace Tavrin
