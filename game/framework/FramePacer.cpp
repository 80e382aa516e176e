/*
 * Measures each frame from beginFrame to endFrame and waits, carries lateness or skips drawing
 * accordingly; beginFrame must come first, since endFrame subtracts its start time.
 */
#include "game/framework/FramePacer.h"

#include "source/Core/system/VirtualVBlank.h"

namespace Tavrin {

std::int64_t gameClockMilliseconds() {
  const std::uint64_t ticksPerMillisecond = Dovk::Core::System::g_performanceFrequency / 1000;
  return static_cast<std::int64_t>(Dovk::Core::System::getCounter() / ticksPerMillisecond);
}

clsFramePacer::clsFramePacer() : clock_(gameClockMilliseconds), wait_(Dovk::Core::System::waitVBlank) {}

void clsFramePacer::reset() {
  carry_ = 0.0f;
  skipDraw_ = false;
  skipCount_ = 0;
}

void clsFramePacer::beginFrame() { frameStart_ = clock_(); }

void clsFramePacer::endFrame() {
  const auto elapsed = static_cast<float>(clock_() - frameStart_);
  if (elapsed < kFramePeriod) {
    const float remaining = kFramePeriod - (elapsed + carry_);
    if (remaining >= 0.0f) {
      wait_();
      // The carry shortens the next frame's target: a wait ending at 17 ms from carry 0 leaves
      // 0.33, so the next target is 16.33.
      carry_ = static_cast<float>(clock_() - frameStart_) - (kFramePeriod - carry_);
    } else {
      // Short frame, still behind: 5 ms with carry 23.33 leaves 11.67, without waiting.
      carry_ = -remaining;
    }
  } else {
    carry_ = elapsed - kFramePeriod + carry_;
  }

  if (carry_ > kFramePeriod) {
    if (skipCount_ < kMaxSkippedDraws) {
      skipDraw_ = true;
      ++skipCount_;
    } else {
      carry_ = 0.0f;
      skipDraw_ = false;
      skipCount_ = 0;
    }
  } else {
    skipDraw_ = false;
    skipCount_ = 0;
  }
}

}  // namespace Tavrin
