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

bool stcFrameCounter::step() {
  if (!running) return false;
  if (endFrame >= 0.0f && endFrame <= frame) {
    frame = endFrame;
    running = false;
  } else if (channel == nullptr || !useChannel) {
    frame += 1.0f;
  } else {
    const float product = calcTimeScale(channel);
    if (product > 0.0f) frame += 1.0f / product;
  }
  crossed = std::trunc(previousFrame) != std::trunc(frame);
  previousFrame = frame;
  return crossed;
}

bool stcFrameCounter::crossedFrame(int n) const { return crossed && std::trunc(frame) == static_cast<float>(n); }

}  // namespace Tavrin
