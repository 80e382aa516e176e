#include "game/world/Transition.h"

#include <algorithm>
#include <cmath>

namespace Tavrin {

float transitionShare(float f, float endFrame, float curve) {
  if (endFrame < 0.0f) return 0.0f;
  if (endFrame == 0.0f) return 1.0f;
  // A counter never passes its end, but a share outside 0..1 would carry a colour byte below 0
  // or above 255: keep the frame inside the tween.
  const double fd = std::clamp(static_cast<double>(f), 0.0, static_cast<double>(endFrame));
  const double ed = endFrame;
  if (curve == 0.0f) return static_cast<float>(fd / ed);
  const double base = static_cast<double>(curve) + 1.0;
  // The power curve has a base of c + 1, which must be above 0. Curves falling toward -1 reach
  // the end ever sooner; a curve of -1 or below is held at that edge: the end at the first step.
  if (base <= 0.0) return fd > 0.0 ? 1.0f : 0.0f;
  // (1 - b^f) / (1 - b^E) = expm1(f ln b) / expm1(E ln b). For b > 1 both powers may overflow:
  // divide through by b^E, which leaves b^(f - E) times two factors near 1.
  const double lnB = std::log(base);
  double share = 0.0;
  if (base > 1.0) {
    share = std::exp((fd - ed) * lnB) * (-std::expm1(-fd * lnB)) / (-std::expm1(-ed * lnB));
  } else {
    share = std::expm1(fd * lnB) / std::expm1(ed * lnB);
  }
  // A curve that is not a number (or infinite) has no shape: the straight line.
  if (!std::isfinite(share)) share = fd / ed;
  return static_cast<float>(std::clamp(share, 0.0, 1.0));
}

unsigned int clsTransitionColor::blend(float t) const {
  const double td = t;
  unsigned int out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const double a = static_cast<double>(start >> shift & 0xFFu);
    const double b = static_cast<double>(end >> shift & 0xFFu);
    out |= (static_cast<unsigned int>(a * (1.0 - td) + b * td) & 0xFFu) << shift;
  }
  return out;
}

}  // namespace Tavrin
