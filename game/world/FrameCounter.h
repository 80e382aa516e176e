#pragma once
// A frame counter that follows a time channel: on a channel whose product is p it advances by
// 1 / p a step, so it crosses a whole frame on the channel's pace. Plain value; main thread only.

namespace Tavrin {

struct stcTimeScaleNode;

struct stcFrameCounter {
  stcTimeScaleNode* channel = nullptr;  // null = plain frames
  bool useChannel = true;               // false: plain frames even with a channel
  float frame = 0.0f;
  float previousFrame = 0.0f;
  float endFrame = 0.0f;  // the counter stops here; below 0 = never
  bool running = false;
  bool crossed = false;  // the last step entered a new whole frame

  // From frame 0 on the channel, running, stopping at the end frame (below 0: never).
  void start(stcTimeScaleNode* onChannel, float end);
  // Running without an end from frame `from` on the channel; a fresh counter counts as having
  // crossed into its frame, so a check of frame `from` holds at once.
  void startCrossed(stcTimeScaleNode* onChannel, float from = 0.0f);
  // Back to frame 0 without changing whether it runs.
  void rewind() {
    frame = 0.0f;
    previousFrame = 0.0f;
  }

  // Only while running: stops at the end frame, otherwise advances (not at all on a stopped
  // channel) but never past the end frame. Returns crossed.
  bool step();
  // The last step crossed into whole frame n.
  bool crossedFrame(int n) const;
};

}  // namespace Tavrin
