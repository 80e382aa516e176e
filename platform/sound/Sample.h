#pragma once
// The 16-bit samples a device plays, from what its mixers added up.
#include <algorithm>
#include <cstdint>

namespace platform::sound {

// A mixed sum clipped to the 16-bit range.
inline std::int16_t clippedSample(float sum) { return static_cast<std::int16_t>(std::clamp(sum, -32768.0f, 32767.0f)); }

}  // namespace platform::sound
