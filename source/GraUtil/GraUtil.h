#pragma once
// The 2D drawing utilities: boxes, lines, sprites and caller-built vertex lists, each recorded as
// one draw command into the renderer named by g_graUtilRenderer, with the programs of the
// built-in shader library. Also starts and stops the shader library and the orthographic camera
// manager. Main thread only.
//
// Every draw function does nothing (silently) outside a scene, without a renderer, with an empty
// texture, with a blend preset outside 0 to 5 or when the once heap of the frame is full, so
// callers need no checks of their own. The shader argument is a blend preset 0 to 5 (0 opaque,
// 1 alpha blending, 2 additive, 3 subtractive, 4 multiply, 5 destination kept), or -1 for
// g_graUtilDefaultShader.
#include <cstdint>

namespace Dovk::Gra {
class CGraTexWin;
namespace Renderer {
class CGraRenderer;
}
}  // namespace Dovk::Gra

namespace Dovk::Framework::GraUtil {

// Vertex layouts of the three 2D formats; colours are 32-bit words with red in the lowest byte.
struct SVertexVC {
  float x, y, z;
  std::uint32_t colour;
};
struct SVertexVT {
  float x, y, z;
  float u, v;
};
struct SVertexVCT {
  float x, y, z;
  std::uint32_t colour;
  float u, v;
};
static_assert(sizeof(SVertexVC) == 16);
static_assert(sizeof(SVertexVT) == 20);
static_assert(sizeof(SVertexVCT) == 24);

// The renderer the draw functions record into (null at start). The game sets its main renderer
// every frame; the developer view swaps in its own while it draws.
extern Gra::Renderer::CGraRenderer* g_graUtilRenderer;
// The blend preset a draw function uses when given -1.
extern std::int32_t g_graUtilDefaultShader;
// The blend preset of alpha blending: what is drawn covers the picture as much as its alpha says.
constexpr std::int32_t kBlendAlpha = 1;
// How many orthographic cameras the camera manager makes; initialize sets 2.
extern std::int32_t g_graUtilCameraCount;

// After the graphics module: the camera manager, then the shader library. Both answer 0.
int initialize();
// Releases the shader library, then the camera manager.
int terminate();

// A box outline: four lines, the top one a pixel longer to the right.
void drawBoxLine(float x, float y, float z, float width, float height, std::uint32_t colour, std::int32_t shader = -1);
// A filled box.
void drawBox(float x, float y, float z, float width, float height, std::uint32_t colour, std::int32_t shader = -1);
void drawLine3(float x0, float y0, float z0, float x1, float y1, float z1, std::uint32_t colour,
               std::int32_t shader = -1);
// A line with both ends at depth z.
void drawLine(float x0, float y0, float z, float x1, float y1, std::uint32_t colour, std::int32_t shader = -1);

// A textured quad. A negative width (height) mirrors the sprite: the rectangle is the same as for
// the positive size, the left and right (top and bottom) texture coordinates are exchanged.
// colours: four words for the corners top-left, top-right, bottom-left, bottom-right, or null
// for opaque white. The texture is put in the renderer's texture unit 0 (retained there).
void drawSprite(Gra::CGraTexWin* texture, float x, float y, float z, float width, float height, float left, float top,
                float right, float bottom, const std::uint32_t* colours, std::int32_t shader = -1);
// The same turned by angle radians about the sprite's centre moved by (pivotX, pivotY).
void drawSpriteRot(Gra::CGraTexWin* texture, float x, float y, float z, float width, float height, float left,
                   float top, float right, float bottom, float angle, float pivotX, float pivotY,
                   const std::uint32_t* colours, std::int32_t shader = -1);
void drawSpriteCore(Gra::CGraTexWin* texture, float x, float y, float z, float width, float height, float left,
                    float top, float right, float bottom, float angle, float pivotX, float pivotY,
                    const std::uint32_t* colours, std::int32_t shader);

// Caller-built vertex lists, recorded in place: the vertices must stay valid until the renderer's
// flush (take them from the once heap). primitive: 0 line list, 1 triangle list, 2 triangle strip.
// The sort key is the mean depth of the vertices; an empty list (or texture) records nothing.
void drawVertexVC(const SVertexVC* vertices, std::int32_t count, std::int32_t primitive, std::int32_t shader = -1);
void drawVertexVCT(Gra::CGraTexWin* texture, const SVertexVCT* vertices, std::int32_t count, std::int32_t primitive,
                   std::int32_t shader = -1);

}  // namespace Dovk::Framework::GraUtil
