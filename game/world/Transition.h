#pragma once
// Tweens: a value moves from a start to an end over the frames of a frame counter, along a power
// curve. Owners keep mixed sets of them and update them once a frame; each update writes the
// value to the owner's output (if set) and steps the counter. Plain values; main thread only.
#include <cstdint>

#include "game/world/FrameCounter.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

// The share of the way done at frame f of end frame E: 0 when E < 0, 1 when E = 0, f / E for
// curve 0, otherwise (1 - (c + 1)^f) / (1 - (c + 1)^E). A curve above 0 starts slowly and ends
// fast, one between -1 and 0 starts fast and ends slowly; -1 and below reach the end at the first
// step after frame 0. Always within 0..1, also for a long tween (where (c + 1)^E overflows a
// float).
float transitionShare(float f, float endFrame, float curve);

template <class T>
class clsTransition {
 public:
  clsTransition() = default;
  clsTransition(const clsTransition&) = default;
  clsTransition& operator=(const clsTransition&) = default;
  virtual ~clsTransition() = default;

  // The one way to start a tween: from `from` to `to` over frames frames of the channel (null:
  // plain frames) along the curve. current = from; the output stays as set. The first update
  // writes `from`, the update at the end frame writes `to` exactly.
  void play(const T& from, const T& to, float curveValue, int frames, stcTimeScaleNode* channel) {
    start = from;
    end = to;
    current = from;
    curve = curveValue;
    counter = stcFrameCounter{};
    counter.start(channel, static_cast<float>(frames));
  }

  // Only while the counter runs: current = start x (1 - t) + end x t, written to the output,
  // then the counter steps; true when it ran. The update at the end frame writes the end value
  // and stops the counter.
  virtual bool update() {
    if (!counter.running) return false;
    current = blend(transitionShare(counter.frame, counter.endFrame, curve));
    if (output != nullptr) *output = current;
    counter.step();
    return true;
  }

  stcFrameCounter counter;
  T* output = nullptr;
  T current{};
  T start{};
  T end{};
  float curve = 0.0f;

 protected:
  virtual T blend(float t) const;
};

template <>
inline float clsTransition<float>::blend(float t) const {
  return start * (1.0f - t) + end * t;
}

template <>
inline clsVector3 clsTransition<clsVector3>::blend(float t) const {
  const float u = 1.0f - t;
  return clsVector3{start.x * u + end.x * t, start.y * u + end.y * t, start.z * u + end.z * t, 1.0f};
}

// In double precision, cut toward zero.
template <>
inline unsigned int clsTransition<unsigned int>::blend(float t) const {
  const double td = t;
  return static_cast<unsigned int>(static_cast<double>(start) * (1.0 - td) + static_cast<double>(end) * td);
}

// A colour tween: each of the four bytes of the word moves on its own.
class clsTransitionColor : public clsTransition<unsigned int> {
 protected:
  unsigned int blend(float t) const override;
};

// A value holder of the same family that keeps its value (the particle emitters' rotation offset
// and tint stay at their creation values).
template <class T>
class clsFade {
 public:
  clsFade() = default;
  explicit clsFade(const T& initial) : value(initial) {}
  const T& get() const { return value; }

  T value{};
};

}  // namespace Tavrin
