/*
 * Works out how far an animation has moved between two keys, and multiplies or mixes colours
 * packed as four bytes. lerpPercent gives the end key's weight in percent; blendColour takes a
 * weight for each of its two colours and mixes them byte by byte. The float conversions limit
 * their input first, because casting a float outside the target's range is undefined in C++.
 */
#include "source/Mirrow/MirrowMath.h"

#include <cmath>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/WholeNumber.h"

namespace Dovk::Mirrow {

float lerpPercent(std::uint32_t lerp, std::uint32_t parameter, float f, float f1, float f2) {
  if (lerp == LERP_TYPE_INHERIT || lerp == LERP_TYPE_STEP) return 0.0f;
  // The span is cut to whole frames, so keys less than one frame apart give 0 and never reach the
  // division.
  const float span = static_cast<float>(toInt(f2 - f1));
  if (span == 0.0f) return 0.0f;
  const float t = (f - f1) / span;
  if (lerp > LERP_TYPE_ACC2) {
    DOVK_ASSERT_TEXT(false, "pKey->lerp>=LERP_TYPE_LINE && pKey->lerp<=LERP_TYPE_ACC2");
    lerp = LERP_TYPE_LINE;
  }
  if (lerp == LERP_TYPE_LINE) return (f - f1) * 100.0f / span;
  const double p = static_cast<double>(static_cast<float>(parameter));
  const double td = static_cast<double>(t);
  double progress = td;
  switch (lerp) {
    case LERP_TYPE_DEC:
      // With parameter 10 the exponent is 2, so halfway this gives 1 - 0.25 = 75 percent, and ACC
      // gives 25.
      progress = 1.0 - std::pow(1.0 - td, static_cast<double>(static_cast<float>(parameter) / 10.0f + 1.0f));
      break;
    case LERP_TYPE_ACC:
      progress = std::pow(td, static_cast<double>(static_cast<float>(parameter) / 10.0f + 1.0f));
      break;
    // With parameter 3, halfway gives 1 - (2 - 1) / 3, about 67 percent; ACC2 gives about 33.
    case LERP_TYPE_DEC2: progress = 1.0 - (std::pow(p + 1.0, 1.0 - td) - 1.0) / p; break;
    case LERP_TYPE_ACC2: progress = (std::pow(p + 1.0, td) - 1.0) / p; break;
    default: break;
  }
  // A parameter of 0 with the exponential curves has no defined progress: such keys move
  // linearly instead of producing values that are not numbers.
  if (!std::isfinite(progress)) progress = td;
  return static_cast<float>(progress) * 100.0f + 0.0f;
}

std::uint32_t multiplyColour(std::uint32_t d, std::uint32_t s, bool doubleRange) {
  const std::uint32_t divisor = doubleRange ? 128u : 255u;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // Only the double range can pass 255: 200 x 200 / 128 = 312, which is then clamped.
    std::uint32_t value = ((d >> shift) & 0xFF) * ((s >> shift) & 0xFF) / divisor;
    if (value > 255) value = 255;
    out |= value << shift;
  }
  return out;
}

std::uint32_t blendColour(std::uint32_t start, std::uint32_t end, float e, float d) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    const float value =
        (static_cast<float>((start >> shift) & 0xFF) * e + static_cast<float>((end >> shift) & 0xFF) * d) / 100.0f;
    std::int32_t byte = toInt(value);
    if (byte < 0) byte = 0;
    if (byte > 255) byte = 255;
    out |= static_cast<std::uint32_t>(byte) << shift;
  }
  return out;
}

std::int32_t toInt(float value) { return Dovk::Core::wholeInt32(value); }

std::uint32_t toFrame(float value) {
  // The negated test also sends not-a-number to 0.
  if (!(value > 0.0f)) return 0;
  if (value >= 4294967040.0f) return 4294967295u;
  return static_cast<std::uint32_t>(value);
}

std::uint32_t meshColour(const SAnmMeshVertex& vertex) {
  return static_cast<std::uint32_t>(vertex.alpha) << 24 | static_cast<std::uint32_t>(vertex.blue) << 16 |
         static_cast<std::uint32_t>(vertex.green) << 8 | vertex.red;
}

}  // namespace Dovk::Mirrow
