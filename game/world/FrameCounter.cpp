#include "game/world/FrameCounter.h"

#include <cmath>

#include "game/world/TimeChannels.h"

namespace Tavrin {

void stcFrameCounter::start(stcTimeScaleNode* onChannel, float end) {
  channel = onChannel;
  useChannel = true;
  rewind();
  endFrame = end;
  running = true;
  crossed = false;
}

void stcFrameCounter::startCrossed(stcTimeScaleNode* onChannel, float from) {
  start(onChannel, -1.0f);
  frame = from;
  crossed = true;
}

bool stcFrameCounter::step() {
  if (!running) return false;
  if (endFrame >= 0.0f && endFrame <= frame) {
    frame = endFrame;
    running = false;
  } else {
    if (channel == nullptr || !useChannel) {
      frame += 1.0f;
    } else {
      const float product = calcTimeScale(channel);
      if (product > 0.0f) frame += 1.0f / product;
    }
    // Steps of 1 / 3 or 1 / 12 do not add up to a whole end frame exactly: the step that would
    // pass the end lands on it, so the next reader sees the end itself and never a frame beyond.
    if (endFrame >= 0.0f && frame > endFrame) frame = endFrame;
  }
  crossed = std::trunc(previousFrame) != std::trunc(frame);
  previousFrame = frame;
  return crossed;
}

bool stcFrameCounter::crossedFrame(int n) const { return crossed && std::trunc(frame) == static_cast<float>(n); }

}  // namespace Tavrin
