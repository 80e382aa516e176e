#pragma once
// Pacing of the frame loop: one frame per 16.666666 ms. Lateness is carried from frame to frame so
// that the average stays at 60 frames per second; an early frame waits for the engine's vertical
// blank; when the carried lateness passes a whole frame, the next frames skip drawing (at most 4
// in a row, after which the lateness is forgotten). Main thread only.
//
// Time is whole milliseconds of the engine's performance counter (gameClockMilliseconds), which
// tests replace: the runtime's processor-time clock would not see time spent waiting.
#include <cstdint>

namespace Tavrin {

// The frame loop's millisecond clock.
std::int64_t gameClockMilliseconds();

class clsFramePacer {
 public:
  static constexpr float kFramePeriod = 16.666666f;
  static constexpr int kMaxSkippedDraws = 4;

  using Clock = std::int64_t (*)();
  using Wait = void (*)();

  // Defaults: gameClockMilliseconds and the engine's waitVBlank.
  clsFramePacer();
  clsFramePacer(Clock clock, Wait wait) : clock_(clock), wait_(wait) {}

  // Loop entry: no lateness, drawing on.
  void reset();
  // Notes the frame start.
  void beginFrame();
  // After the frame's drawing: waits when the frame was early, updates the carried lateness and
  // decides whether the next frame draws.
  void endFrame();

  // The next frame records no scene and presents nothing.
  bool skipDraw() const { return skipDraw_; }
  float carry() const { return carry_; }
  int skipCount() const { return skipCount_; }

 private:
  Clock clock_;
  Wait wait_;
  std::int64_t frameStart_ = 0;
  float carry_ = 0.0f;
  bool skipDraw_ = false;
  int skipCount_ = 0;
};

}  // namespace Tavrin
