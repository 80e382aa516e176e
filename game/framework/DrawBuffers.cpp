/*
 * Hands out per-frame vertex memory from three pools whose counts advance together, and does the
 * geometry for sprites on the logical screen. initDrawBuffers must run before
 * takeDrawBufferEntries can give anything; resetDrawBufferCounts then starts over on the same
 * memory, so spans from the frame before get overwritten. isPolygonInView goes through wholePixel
 * and rectIntersect, while drawRotatedQuad turns its corners with rotateVector2D and takes its
 * vertices from the engine's once heap, not from the pools.
 */
#include "game/framework/DrawBuffers.h"

#include <algorithm>
#include <cmath>

#include "game/framework/FrameworkHooks.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"

namespace Tavrin {

stcDrawBuffers g_drawBuffers;

namespace {

constexpr std::uint32_t kPoolColour = 0x80808080u;
constexpr std::uint32_t kOpaqueWhite = 0xFFFFFFFFu;

stcRect normalised(const stcRect& r) {
  return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right), std::max(r.top, r.bottom)};
}

}  // namespace

std::int32_t wholePixel(float value) {
  constexpr float kLimit = 2147483520.0f;  // the largest float below 2^31
  if (std::isnan(value)) return 0;
  return static_cast<std::int32_t>(std::clamp(value, -kLimit, kLimit));
}

void initDrawBuffers() {
  g_drawBuffers = stcDrawBuffers{};
  g_drawBuffers.positions.assign(kDrawBufferEntries, stcDrawPosition{0.0f, 0.0f, 0.0f});
  g_drawBuffers.texCoords.assign(kDrawBufferEntries, stcDrawTexCoord{0.0f, 0.0f});
  g_drawBuffers.colours.assign(kDrawBufferEntries, 0u);
}

void releaseDrawBuffers() { g_drawBuffers = stcDrawBuffers{}; }

void resetDrawBufferCounts() {
  g_drawBuffers.positionCount = 0;
  g_drawBuffers.texCoordCount = 0;
  g_drawBuffers.colourCount = 0;
  g_drawBuffers.shortfallReported = false;
}

stcDrawBufferSpan takeDrawBufferEntries(std::int32_t count) {
  stcDrawBuffers& b = g_drawBuffers;
  const auto leftIn = [](std::size_t size, std::int32_t used) {
    return std::max<std::int32_t>(0, static_cast<std::int32_t>(size) - used);
  };
  // The smallest remainder counts, so the three spans have equal length. Released pools have size
  // 0 and give 0. With 10200 taken, a request for 100 gets 40; the next one gets null pointers and
  // count 0, without a second message.
  const std::int32_t left =
      std::min({leftIn(b.positions.size(), b.positionCount), leftIn(b.texCoords.size(), b.texCoordCount),
                leftIn(b.colours.size(), b.colourCount)});
  stcDrawBufferSpan span;
  if (count <= 0) return span;
  span.count = std::min(count, left);
  if (span.count < count && !b.shortfallReported) {
    b.shortfallReported = true;
    Dovk::Core::debugPrintf("draw buffers: %d entries asked for, %d left of %d this frame\n", count, left,
                            kDrawBufferEntries);
  }
  if (span.count == 0) return span;
  span.positions = b.positions.data() + b.positionCount;
  span.texCoords = b.texCoords.data() + b.texCoordCount;
  span.colours = b.colours.data() + b.colourCount;
  std::fill_n(span.texCoords, span.count, stcDrawTexCoord{0.0f, 0.0f});
  std::fill_n(span.colours, span.count, kPoolColour);
  b.positionCount += span.count;
  b.texCoordCount += span.count;
  b.colourCount += span.count;
  return span;
}

stcSpriteVector rotateVector2D(const stcSpriteVector& point, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return {point.x * c - point.y * s, point.x * s + point.y * c, point.z, 1.0f};
}

// Both inputs are copied before the write, so out may be a or b. out is written even on false,
// then with right < left or bottom < top. {10,0,0,10} and {10,5,20,8} give {10,5,10,8}, which is
// true at zero width.
bool rectIntersect(stcRect& out, const stcRect& a, const stcRect& b) {
  const stcRect p = normalised(a);
  const stcRect q = normalised(b);
  out = {std::max(p.left, q.left), std::max(p.top, q.top), std::min(p.right, q.right), std::min(p.bottom, q.bottom)};
  return out.right >= out.left && out.bottom >= out.top;
}

// Tests the box, not the shape: a diagonal strip passing just outside a corner of the view can
// still count as in view.
bool isPolygonInView(const stcDrawPosition* points, std::int32_t count) {
  if (points == nullptr || count < 1) return false;
  float left = points[0].x;
  float right = points[0].x;
  float top = points[0].y;
  float bottom = points[0].y;
  for (std::int32_t i = 1; i < count; ++i) {
    left = std::min(left, points[i].x);
    right = std::max(right, points[i].x);
    top = std::min(top, points[i].y);
    bottom = std::max(bottom, points[i].y);
  }
  const stcRect box{wholePixel(left), wholePixel(top), wholePixel(right), wholePixel(bottom)};
  std::int32_t view[4] = {0, 0, 960, 544};
  if (g_frameworkHooks.mapCameraView) g_frameworkHooks.mapCameraView(view);
  stcRect overlap{};
  return rectIntersect(overlap, box, stcRect{view[0], view[1], view[2], view[3]});
}

void drawRotatedQuad(const stcSpriteVector& position, float angle, float width, Dovk::Gra::CGraTexWin* texture,
                     float height, float u0, float v0, float u1, float v1, float pivotX, float pivotY) {
  if (texture == nullptr) return;
  Dovk::Gra::CGraTexWin::retain(texture);
  float left = u0;
  float right = u1;
  float top = v0;
  float bottom = v1;
  // The size is made positive before the corners are built, so mirroring only swaps texture
  // coordinates: width -64 with u 0 to 1 draws 64 wide with u 1 to 0, and the pivot keeps its
  // place.
  if (width < 0.0f) {
    width = -width;
    std::swap(left, right);
  }
  if (height < 0.0f) {
    height = -height;
    std::swap(top, bottom);
  }
  Dovk::Gra::CGraOnceHeap* heap = Dovk::Gra::CGraOnceHeap::s_singleton;
  auto* vertices = heap != nullptr ? static_cast<Dovk::Framework::GraUtil::SVertexVCT*>(
                                         heap->memalign(32, 4 * sizeof(Dovk::Framework::GraUtil::SVertexVCT)))
                                   : nullptr;
  // Without a heap or memory for the four vertices the quad is left out, but control still reaches
  // the release that pairs the retain above.
  if (vertices != nullptr) {
    const stcSpriteVector corners[4] = {{-pivotX, -pivotY, 0.0f, 1.0f},
                                        {width - pivotX, -pivotY, 0.0f, 1.0f},
                                        {-pivotX, height - pivotY, 0.0f, 1.0f},
                                        {width - pivotX, height - pivotY, 0.0f, 1.0f}};
    const float uv[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    for (int i = 0; i < 4; ++i) {
      const stcSpriteVector turned = rotateVector2D(corners[i], angle);
      vertices[i] = {turned.x + position.x, turned.y + position.y, position.z, kOpaqueWhite, uv[i][0], uv[i][1]};
    }
    Dovk::Framework::GraUtil::drawVertexVCT(texture, vertices, 4, Dovk::Gra::Renderer::PRIMITIVE_TRIANGLE_STRIP, -1);
  }
  Dovk::Gra::CGraTexWin::release(texture);
}

}  // namespace Tavrin
