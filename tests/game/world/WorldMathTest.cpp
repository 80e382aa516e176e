/*
 * Pins down the conventions of the vector, matrix, tag and rectangle helpers with small
 * hand-worked cases: what happens to w, the order of rotations and matrix operands, and how odd
 * input is answered. The helpers are plain functions, so the tests share no state and can run in
 * any order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "game/world/WorldMath.h"

namespace {
constexpr float kHalfPi = 1.57079632679f;
}

namespace Tavrin {
namespace {

void expectVector(const clsVector3& v, float x, float y, float z, float w) {
  // A tolerance is needed because the cosine of a rounded quarter turn is not exactly 0.
  EXPECT_NEAR(v.x, x, 1e-5f);
  EXPECT_NEAR(v.y, y, 1e-5f);
  EXPECT_NEAR(v.z, z, 1e-5f);
  EXPECT_NEAR(v.w, w, 1e-5f);
}

TEST(WorldMath, VectorOperationsKeepWAtOneExceptDivision) {
  // The w values 7 and 9 differ from 1 and from each other, so a w copied from either operand
  // shows up. Division alone keeps the 7 of its operand.
  const clsVector3 a{1.0f, 2.0f, 3.0f, 7.0f};
  const clsVector3 b{4.0f, -1.0f, 0.5f, 9.0f};
  expectVector(vec3Add(a, b), 5.0f, 1.0f, 3.5f, 1.0f);
  expectVector(vec3Sub(a, b), -3.0f, 3.0f, 2.5f, 1.0f);
  expectVector(vec3Scale(a, 2.0f), 2.0f, 4.0f, 6.0f, 1.0f);
  expectVector(vec3Div(a, 2.0f), 0.5f, 1.0f, 1.5f, 7.0f);
  expectVector(vec3Mul(a, b), 4.0f, -2.0f, 1.5f, 1.0f);
  expectVector(vec3PointOnLineAtZ(a, 99.0f), 1.0f, 2.0f, 3.0f, 1.0f);
  // Lengths are scaled by 100 on the way from physics, and z is set to 0.
  expectVector(vec3FromPhysics(1.5f, -0.25f), 150.0f, -25.0f, 0.0f, 1.0f);
  expectVector(vec3Identity(), 0.0f, 0.0f, 0.0f, 1.0f);
}

TEST(WorldMath, LerpFollowsItsCurveAndRefusesUnknownCurves) {
  struct Case {
    int curve;
    float t;
    float expected;  // share of the way
  };
  // At t = 0.25 curve 1 gives the square, 0.0625, and curve 2 the square root, 0.5. For curve 1, x
  // becomes 10 + 6.25 = 16.25.
  const Case cases[] = {{0, 0.25f, 0.25f}, {1, 0.25f, 0.0625f}, {2, 0.25f, 0.5f}};
  const clsVector3 start{10.0f, 20.0f, 30.0f, 5.0f};
  const clsVector3 end{110.0f, -80.0f, 30.0f, 5.0f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.curve);
    clsVector3 out;
    // The end comes first and the start last, with the result between them; swapping the two
    // vectors would still compile.
    vec3Lerp(end, c.curve, c.t, out, start);
    expectVector(out, 10.0f + 100.0f * c.expected, 20.0f - 100.0f * c.expected, 30.0f, 1.0f);
  }
  // Filled with ones to show that an unknown curve overwrites the result with the origin rather
  // than leaving it alone.
  clsVector3 out{1.0f, 1.0f, 1.0f, 1.0f};
  vec3Lerp(end, 3, 0.5f, out, start);
  expectVector(out, 0.0f, 0.0f, 0.0f, 1.0f);
}

TEST(WorldMath, RotationsAreRowVectorsTimesMatrices) {
  // A quarter turn about z takes x to y: (1, 0, 0) x Rz = (cos, sin, 0).
  clsVector3 out;
  vec3RotateEuler(clsVector3{1.0f, 0.0f, 0.0f, 1.0f}, 0.0f, 0.0f, kHalfPi, out);
  expectVector(out, 0.0f, 1.0f, 0.0f, 1.0f);
  // About x, y goes to z; about y, z goes to x.
  vec3RotateEuler(clsVector3{0.0f, 1.0f, 0.0f, 1.0f}, kHalfPi, 0.0f, 0.0f, out);
  expectVector(out, 0.0f, 0.0f, 1.0f, 1.0f);
  vec3RotateEuler(clsVector3{0.0f, 0.0f, 1.0f, 0.0f}, 0.0f, kHalfPi, 0.0f, out);
  // The input w of 0 comes back as 0: rotation carries w through, unlike the arithmetic helpers.
  expectVector(out, 1.0f, 0.0f, 0.0f, 0.0f);
  // The order is x, then y, then z.
  vec3RotateEuler(clsVector3{0.0f, 1.0f, 0.0f, 1.0f}, kHalfPi, kHalfPi, 0.0f, out);
  // The x turn takes y to z and the y turn takes z on to x. In the opposite order the result would
  // be (0, 0, 1).
  expectVector(out, 1.0f, 0.0f, 0.0f, 1.0f);
}

TEST(WorldMath, MatrixProductIsRowMajor) {
  stcMatrix4 a = mat4Identity();
  a[3] = 2.0f;  // (0, 3)
  stcMatrix4 b = mat4Identity();
  b[12] = 5.0f;  // (3, 0)
  const stcMatrix4 ab = mat4Multiply(a, b);
  EXPECT_FLOAT_EQ(ab[0], 11.0f);  // 1 + 2 x 5
  EXPECT_FLOAT_EQ(ab[3], 2.0f);
  EXPECT_FLOAT_EQ(ab[12], 5.0f);
  stcMatrix4 dst{};
  mat4Mul(dst, b, a);
  EXPECT_FLOAT_EQ(dst[0], 1.0f);
  // The destination receives b x a, so the sum lands in the other corner: 5 x 2 + 1 = 11. This
  // tells the two operand orders apart.
  EXPECT_FLOAT_EQ(dst[15], 11.0f);
  stcMatrix4 copy{};
  mat4Copy(copy, ab);
  EXPECT_EQ(copy, ab);
}

TEST(WorldMath, TagsTakeEightCharactersZeroPadded) {
  EXPECT_EQ(makeTag8("foot"), (stcTag8{'f', 'o', 'o', 't', 0, 0, 0, 0}));
  // A longer name is cut after eight characters, which leaves no terminating zero in the tag.
  EXPECT_EQ(makeTag8("camera_area"), (stcTag8{'c', 'a', 'm', 'e', 'r', 'a', '_', 'a'}));
  EXPECT_EQ(makeTag8(""), stcTag8{});
}

TEST(WorldMath, RectangleIntersectionTakesCornersInAnyOrder) {
  struct Case {
    stcIntRect a, b;
    bool overlap;
    stcIntRect out;
  };
  // The first corner of the result takes the smaller of the two high edges and the second the
  // larger of the two low edges. In the first case x gives 10 and 15; 10 is below 15, so there is
  // no overlap, yet the result is still written.
  const Case cases[] = {
      {{10, 10, 0, 0}, {20, 20, 15, 15}, false, {10, 10, 15, 15}},
      {{10, 10, 0, 0}, {5, 5, 20, 20}, true, {10, 10, 5, 5}},
      {{0, 0, 10, 10}, {10, 0, 20, 10}, true, {10, 10, 10, 0}},  // a shared edge counts
  };
  for (const Case& c : cases) {
    stcIntRect out;
    EXPECT_EQ(intersectRect(out, c.a, c.b), c.overlap);
    EXPECT_EQ(out.x1, c.out.x1);
    EXPECT_EQ(out.y1, c.out.y1);
    EXPECT_EQ(out.x2, c.out.x2);
    EXPECT_EQ(out.y2, c.out.y2);
  }
}

}  // namespace
}  // namespace Tavrin
