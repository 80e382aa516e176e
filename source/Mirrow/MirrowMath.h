#pragma once
// The component's arithmetic: interpolation progress, colour products and conversions that stay
// defined for any number a damaged bank can produce.
#include <cstdint>

#include "source/Mirrow/MirrowFormat.h"

namespace Dovk::Mirrow {

// The weight in percent of the end value at frame f between keys at f1 and f2 (d; the start
// value weighs 100 - d). Types 0 and 1 give 0. A type above 6 reports its assertion and is linear.
float lerpPercent(std::uint32_t lerp, std::uint32_t parameter, float f, float f1, float f2);

// d = min(255, d x s / 255) per byte (normal) or min(255, d x s / 128) (double range).
std::uint32_t multiplyColour(std::uint32_t d, std::uint32_t s, bool doubleRange);
// (start x e + end x d) / 100 per byte, truncated and clamped.
std::uint32_t blendColour(std::uint32_t start, std::uint32_t end, float e, float d);

// Truncation toward zero, clamped to the target's range (not-a-number gives 0).
std::int32_t toInt(float value);
std::uint32_t toFrame(float value);

// The corner colour of a mesh grid point, red in the lowest byte.
std::uint32_t meshColour(const SAnmMeshVertex& vertex);

}  // namespace Dovk::Mirrow
