#include "source/Core/WholeNumber.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using Dovk::Core::wholeInt32;

// Cut toward zero inside the range; held at the nearer end outside it (where a plain conversion is
// undefined, and the sanitizer stops the program); 0 for not a number.
TEST(WholeNumber, ValuesAreCutTowardZeroAndHeldInsideTheIntRange) {
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    std::int32_t whole;
  };
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.9, 2},
      {-2.9, -2},
      {2147483646.5, 2147483646},
      {2147483647.0, INT32_MAX},
      {2147483647.9, INT32_MAX},
      {2.1e9f, 2100000000},
      {2147483648.0, INT32_MAX},
      {static_cast<double>(std::numeric_limits<float>::max()), INT32_MAX},
      {kInf, INT32_MAX},
      {-2147483648.0, INT32_MIN},
      {-2147483648.9, INT32_MIN},
      {-1.0e30, INT32_MIN},
      {-kInf, INT32_MIN},
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {-std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(wholeInt32(c.value), c.whole);
  }
}

}  // namespace
