#pragma once
// The small value types every game object, the camera, the animation objects and the scripts
// share: a four-float vector, 32-bit colours, row-major 4x4 matrices for Euler rotations, 8-byte
// tags and integer rectangles. Plain values without ownership; any thread may use them.
#include <array>
#include <cstdint>

namespace Tavrin {

// Angles in the data are degrees; the maths takes radians.
constexpr float kRadiansPerDegree = 3.14159265358979f / 180.0f;
constexpr float kDegreesPerRadian = 180.0f / 3.14159265358979f;

// Positions are pixels; w is 1 for points and most operations keep it at 1.
struct alignas(16) clsVector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
};
static_assert(sizeof(clsVector3) == 16);

// One 32-bit colour word: red in the lowest byte, then green, blue, alpha in the highest byte.
struct clsColor {
  std::uint32_t value = 0;

  static clsColor fromBytes(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
    return clsColor{(r & 0xFFu) | (g & 0xFFu) << 8 | (b & 0xFFu) << 16 | (a & 0xFFu) << 24};
  }
  std::uint32_t red() const { return value & 0xFFu; }
  std::uint32_t green() const { return value >> 8 & 0xFFu; }
  std::uint32_t blue() const { return value >> 16 & 0xFFu; }
  std::uint32_t alpha() const { return value >> 24; }
};

// Sixteen floats, element (r, c) at index r x 4 + c; points are row vectors on the left (p x M).
using stcMatrix4 = std::array<float, 16>;

clsVector3 vec3Identity();
clsVector3 vec3Add(const clsVector3& a, const clsVector3& b);
clsVector3 vec3Sub(const clsVector3& a, const clsVector3& b);
clsVector3 vec3Scale(const clsVector3& a, float s);
// Keeps a.w (the only operation that does).
clsVector3 vec3Div(const clsVector3& a, float s);
clsVector3 vec3Mul(const clsVector3& a, const clsVector3& b);
// out = start + (end - start) x f(t), f(t) = t (curve 0), t x t (curve 1), sqrt(t) (curve 2);
// any other curve gives the identity vector.
void vec3Lerp(const clsVector3& end, int curve, float t, clsVector3& out, const clsVector3& start);
// out = v x Rx(ax) x Ry(ay) x Rz(az), all four components of v taking part.
void vec3RotateEuler(const clsVector3& v, float ax, float ay, float az, clsVector3& out);
// p as a point; z does not change the result.
clsVector3 vec3PointOnLineAtZ(const clsVector3& p, float z);
// Physics metres to pixels: (100 x, 100 y, 0, 1).
clsVector3 vec3FromPhysics(float x, float y);

stcMatrix4 mat4Identity();
void mat4Copy(stcMatrix4& dst, const stcMatrix4& src);
stcMatrix4 mat4Multiply(const stcMatrix4& a, const stcMatrix4& b);
// dst may be a or b.
void mat4Mul(stcMatrix4& dst, const stcMatrix4& a, const stcMatrix4& b);
// M = M x R for a rotation of a radians about the axis.
void mat4RotateX(stcMatrix4& m, float a);
void mat4RotateY(stcMatrix4& m, float a);
void mat4RotateZ(stcMatrix4& m, float a);

// The first 8 characters of text, zero-padded: the key form of part tags and fixture names.
using stcTag8 = std::array<char, 8>;
stcTag8 makeTag8(const char* text);

// An integer rectangle {x1, y1, x2, y2} with its corners in any order.
struct stcIntRect {
  int x1 = 0;
  int y1 = 0;
  int x2 = 0;
  int y2 = 0;
};
// out = {maxX, maxY, minX, minY} of the overlap; true when the rectangles overlap (touching
// edges count).
bool intersectRect(stcIntRect& out, const stcIntRect& a, const stcIntRect& b);

}  // namespace Tavrin
