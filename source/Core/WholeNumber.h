#pragma once
// Whole numbers from floating-point values that outside data steers (tables, stage and animation
// files, script numbers): converting a value outside the range of the integer type, or not a
// number, is undefined, so every such conversion goes through here.
#include <cmath>
#include <cstdint>

namespace Dovk::Core {

// value cut toward zero, held inside the int32 range (a value far out stays at the nearer end);
// 0 for not a number. A float converts to double exactly, so floats come here too.
inline std::int32_t wholeInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(INT32_MIN)) return INT32_MIN;
  if (value >= static_cast<double>(INT32_MAX)) return INT32_MAX;
  return static_cast<std::int32_t>(value);
}

}  // namespace Dovk::Core
