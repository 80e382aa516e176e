#include "game/world/Transition.h"

#include <cmath>

namespace Tavrin {

float transitionShare(float f, float endFrame, float curve) {
  if (endFrame < 0.0f) return 0.0f;
  if (endFrame == 0.0f) return 1.0f;
  if (curve == 0.0f) return f / endFrame;
  const double base = static_cast<double>(curve) + 1.0;
  const double fd = f;
  const double ed = endFrame;
  if (base > 0.0) {
    // (1 - b^f) / (1 - b^E) = expm1(f ln b) / expm1(E ln b). For b > 1 both powers may overflow:
    // divide through by b^E, which leaves b^(f - E) times two factors near 1.
    const double lnB = std::log(base);
    double share = 0.0;
    if (base > 1.0) {
      share = std::exp((fd - ed) * lnB) * (-std::expm1(-fd * lnB)) / (-std::expm1(-ed * lnB));
    } else {
      share = std::expm1(fd * lnB) / std::expm1(ed * lnB);
    }
    return static_cast<float>(share);
  }
  // A curve of -1 or below has no meaningful power curve; the plain formula stands where it is
  // finite and the straight line elsewhere, so no NaN reaches a tweened value.
  const double share = (1.0 - std::pow(base, fd)) / (1.0 - std::pow(base, ed));
  return std::isfinite(share) ? static_cast<float>(share) : f / endFrame;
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
