#pragma once
// The 2D draw buffers and the small sprite functions of the 960 x 544 logical screen.
//
// Draw buffers: three pools of 10240 entries (positions, texture coordinates, colours), handed
// out each frame by running counts that the frame loop sets back to 0 (after the load manager's
// step, before the task step). Gimmicks that draw free-form textured strips take their vertex
// memory from them; the entries are valid for the frame they were taken in. The pools are
// bounded: a frame that asks for more than is left gets what is left, and the first shortfall
// of the frame is reported on the debug output.
//
// Main thread only.
#include <cstdint>
#include <vector>

namespace Dovk::Gra {
class CGraTexWin;
}

namespace Tavrin {

constexpr std::int32_t kDrawBufferEntries = 10240;

struct stcDrawPosition {
  float x, y, z;
};
struct stcDrawTexCoord {
  float u, v;
};
static_assert(sizeof(stcDrawPosition) == 12);
static_assert(sizeof(stcDrawTexCoord) == 8);

struct stcDrawBuffers {
  std::vector<stcDrawPosition> positions;
  std::vector<stcDrawTexCoord> texCoords;
  std::vector<std::uint32_t> colours;
  // Entries handed out this frame, per pool.
  std::int32_t positionCount = 0;
  std::int32_t texCoordCount = 0;
  std::int32_t colourCount = 0;
  bool shortfallReported = false;  // this frame
};
extern stcDrawBuffers g_drawBuffers;

// Empties the pools and fills each with 10240 zeroed entries; the counts start at 0. Start-up.
void initDrawBuffers();
// Frees the pools and forgets the counts (exit, and the reset of the game's state).
void releaseDrawBuffers();
// The frame loop's reset of the three counts.
void resetDrawBufferCounts();

// Entries taken from the three pools at their current counts.
struct stcDrawBufferSpan {
  stcDrawPosition* positions = nullptr;
  stcDrawTexCoord* texCoords = nullptr;
  std::uint32_t* colours = nullptr;
  std::int32_t count = 0;  // what the pools gave: the request, or fewer when they ran out
};
// Takes count entries of each pool and advances the counts: texture coordinates set to 0,
// colours to 0x80808080, positions as the last user left them. A request beyond what is left
// gives what is left (possibly nothing); a negative count gives nothing.
stcDrawBufferSpan takeDrawBufferEntries(std::int32_t count);

// A point of the sprite functions; w is 1 for the results of rotateVector2D.
struct stcSpriteVector {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
};

// Rectangles of the logical screen: either pair of opposite corners.
struct stcRect {
  std::int32_t left, top, right, bottom;
};

// A coordinate cut to a whole pixel, kept inside the int range (a point far off stays far off);
// 0 for not a number.
std::int32_t wholePixel(float value);

// (x cos a - y sin a, x sin a + y cos a, z, 1).
stcSpriteVector rotateVector2D(const stcSpriteVector& point, float angle);
// Writes the intersection of the two normalised rectangles; true when it is not empty (touching
// edges count as overlap).
bool rectIntersect(stcRect& out, const stcRect& a, const stcRect& b);
// Whether the bounding box of the points (truncated to whole pixels) overlaps the map camera's
// view rectangle. False for a count below 1.
bool isPolygonInView(const stcDrawPosition* points, std::int32_t count);

// One textured quad: width x height with its corners taken relative to the pivot (pivotX,
// pivotY), turned by angle radians and moved to the position (at its z), opaque white, drawn as a
// triangle strip with the 2D default shader. A negative width (height) mirrors the texture left
// to right (top to bottom) about the same pivot. The texture is held for the call; null draws
// nothing.
void drawRotatedQuad(const stcSpriteVector& position, float angle, float width, Dovk::Gra::CGraTexWin* texture,
                     float height, float u0, float v0, float u1, float v1, float pivotX, float pivotY);

}  // namespace Tavrin
