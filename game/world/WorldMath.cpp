/*
 * Computes vectors, 4x4 matrices, tags and rectangle overlaps from the arguments alone; nothing is
 * kept between calls. The rotation functions build on mat4Identity and mat4Multiply and append
 * their turn on the right, so with row vectors the turn added first acts first. vec3RotateEuler
 * depends on that order: swapping its calls gives another direction for the same angles.
 */
#include "game/world/WorldMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Tavrin {

clsVector3 vec3Identity() { return clsVector3{}; }

clsVector3 vec3Add(const clsVector3& a, const clsVector3& b) {
  return clsVector3{a.x + b.x, a.y + b.y, a.z + b.z, 1.0f};
}

clsVector3 vec3Sub(const clsVector3& a, const clsVector3& b) {
  return clsVector3{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f};
}

clsVector3 vec3Scale(const clsVector3& a, float s) { return clsVector3{a.x * s, a.y * s, a.z * s, 1.0f}; }

clsVector3 vec3Div(const clsVector3& a, float s) { return clsVector3{a.x / s, a.y / s, a.z / s, a.w}; }

clsVector3 vec3Mul(const clsVector3& a, const clsVector3& b) {
  return clsVector3{a.x * b.x, a.y * b.y, a.z * b.z, 1.0f};
}

// t is not clamped, so a value outside 0..1 runs past the end points, and a negative t with curve
// 2 gives NaN. At t = 0.25 the curves give 0.25, 0.0625 and 0.5. The result is built before it is
// stored, so out may be start or end.
void vec3Lerp(const clsVector3& end, int curve, float t, clsVector3& out, const clsVector3& start) {
  float f = 0.0f;
  switch (curve) {
    case 0: f = t; break;
    case 1: f = t * t; break;
    case 2: f = std::sqrt(t); break;
    default: out = vec3Identity(); return;
  }
  out = clsVector3{start.x + (end.x - start.x) * f, start.y + (end.y - start.y) * f, start.z + (end.z - start.z) * f,
                   1.0f};
}

void vec3RotateEuler(const clsVector3& v, float ax, float ay, float az, clsVector3& out) {
  stcMatrix4 m = mat4Identity();
  mat4RotateX(m, ax);
  mat4RotateY(m, ay);
  mat4RotateZ(m, az);
  const float in[4] = {v.x, v.y, v.z, v.w};
  float r[4];
  // The matrix holds turns only, so its last row and column stay (0, 0, 0, 1) and w comes out as
  // it went in. (1, 0, 0) with az of a quarter turn becomes (0, 1, 0).
  for (int c = 0; c < 4; ++c) {
    r[c] = in[0] * m[c] + in[1] * m[4 + c] + in[2] * m[8 + c] + in[3] * m[12 + c];
  }
  out = clsVector3{r[0], r[1], r[2], r[3]};
}

clsVector3 vec3PointOnLineAtZ(const clsVector3& p, float /*z*/) { return clsVector3{p.x, p.y, p.z, 1.0f}; }

clsVector3 vec3FromPhysics(float x, float y) { return clsVector3{x * 100.0f, y * 100.0f, 0.0f, 1.0f}; }

stcMatrix4 mat4Identity() {
  stcMatrix4 m{};
  m[0] = m[5] = m[10] = m[15] = 1.0f;
  return m;
}

void mat4Copy(stcMatrix4& dst, const stcMatrix4& src) { dst = src; }

stcMatrix4 mat4Multiply(const stcMatrix4& a, const stcMatrix4& b) {
  // The sums go into a separate matrix because each element of a and b is read several times; this
  // is what lets mat4Mul and the rotations store over their own input.
  stcMatrix4 r{};
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 4; ++col) {
      float sum = 0.0f;
      for (int k = 0; k < 4; ++k) sum += a[row * 4 + k] * b[k * 4 + col];
      r[row * 4 + col] = sum;
    }
  }
  return r;
}

void mat4Mul(stcMatrix4& dst, const stcMatrix4& a, const stcMatrix4& b) { dst = mat4Multiply(a, b); }

void mat4RotateX(stcMatrix4& m, float a) {
  stcMatrix4 r = mat4Identity();
  r[5] = std::cos(a);
  r[6] = std::sin(a);
  r[9] = -std::sin(a);
  r[10] = std::cos(a);
  m = mat4Multiply(m, r);
}

void mat4RotateY(stcMatrix4& m, float a) {
  stcMatrix4 r = mat4Identity();
  r[0] = std::cos(a);
  r[2] = -std::sin(a);
  r[8] = std::sin(a);
  r[10] = std::cos(a);
  m = mat4Multiply(m, r);
}

void mat4RotateZ(stcMatrix4& m, float a) {
  stcMatrix4 r = mat4Identity();
  r[0] = std::cos(a);
  r[1] = std::sin(a);
  r[4] = -std::sin(a);
  r[5] = std::cos(a);
  m = mat4Multiply(m, r);
}

// A text of eight or more characters fills the tag without a terminating zero, so compare tags as
// arrays, not as C strings. Null gives an all-zero tag.
stcTag8 makeTag8(const char* text) {
  stcTag8 tag{};
  if (text == nullptr) return tag;
  for (std::size_t i = 0; i < tag.size() && text[i] != '\0'; ++i) tag[i] = text[i];
  return tag;
}

bool intersectRect(stcIntRect& out, const stcIntRect& a, const stcIntRect& b) {
  const int aMaxX = std::max(a.x1, a.x2), aMinX = std::min(a.x1, a.x2);
  const int aMaxY = std::max(a.y1, a.y2), aMinY = std::min(a.y1, a.y2);
  const int bMaxX = std::max(b.x1, b.x2), bMinX = std::min(b.x1, b.x2);
  const int bMaxY = std::max(b.y1, b.y2), bMinY = std::min(b.y1, b.y2);
  // The larger corner comes first. {0, 0, 10, 10} and {10, 5, 20, 15} give {10, 10, 10, 5}: 10 >=
  // 10 and 10 >= 5, so they touch. Without an overlap out is still written, with x1 < x2 or y1 <
  // y2.
  out = stcIntRect{std::min(aMaxX, bMaxX), std::min(aMaxY, bMaxY), std::max(aMinX, bMinX), std::max(aMinY, bMinY)};
  return out.x1 >= out.x2 && out.y1 >= out.y2;
}

}  // namespace Tavrin
