/*
 * Records 2D shapes into the current renderer, one command per call. A draw function first asks
 * for a renderer that is in a scene, then takes its vertices from the once heap or uses the
 * caller's, sets program and vertex format on the renderer, and ends in renderVertex. The sprite
 * functions meet in drawSpriteCore and the line functions in drawLine3. Program, format and
 * texture stay set on the renderer after the call. initialize must have made the shader library,
 * or useProgram refuses and nothing is recorded.
 */
#include "source/GraUtil/GraUtil.h"

#include <cmath>
#include <utility>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraShaderLibrary.h"

namespace Dovk::Framework::GraUtil {

Gra::Renderer::CGraRenderer* g_graUtilRenderer = nullptr;
// Starts as the opaque preset, so callers who pass -1 get no blending until this is changed.
std::int32_t g_graUtilDefaultShader = 0;
std::int32_t g_graUtilCameraCount = 1;

int initialize() {
  Core::printLogHeader("GraUtil", "initialize", true);
  // Must be set before the camera manager is created, since create reads it to know how many
  // cameras to make.
  g_graUtilCameraCount = 2;
  CGraOrthoCameraMgr::create();
  CGraShaderLibrary::create();
  Core::printLogFooter();
  return 0;
}

int terminate() {
  Core::printLogHeader("GraUtil", "terminate", false);
  // Reverse order of initialize. The renderer must have flushed before this, as recorded commands
  // may still hold the library's shaders.
  CGraShaderLibrary::release();
  CGraOrthoCameraMgr::release();
  Core::printLogFooter();
  return 0;
}

namespace {

constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// The renderer to record into, or null when drawing is not possible now.
Gra::Renderer::CGraRenderer* recordingRenderer() {
  Gra::Renderer::CGraRenderer* renderer = g_graUtilRenderer;
  // The null test has to come first because the status is read through the renderer.
  if (renderer == nullptr || renderer->commandList().renderStatus_ != Gra::Renderer::RENDER_STATUS_IN_SCENE)
    return nullptr;
  return renderer;
}

// The preset a shader argument stands for, or -1 for one out of range (nothing is drawn).
std::int32_t presetOf(std::int32_t shader) {
  // The default is looked up once and then checked like any other value: -1 with a default of 1
  // gives 1, while 6, or -1 with a default of -1, gives -1.
  const std::int32_t preset = shader == -1 ? g_graUtilDefaultShader : shader;
  return preset >= 0 && preset < kBlendPresetCount ? preset : -1;
}

// Makes the library program current on the renderer; false when it does not exist.
bool useProgram(Gra::Renderer::CGraRenderer* renderer, std::int32_t program, std::int32_t shader) {
  // All checks come before the first write, so a false answer leaves the renderer's shader and
  // vertex format as they were.
  const CGraShaderLibrary* library = CGraShaderLibrary::s_singleton;
  const std::int32_t preset = presetOf(shader);
  if (library == nullptr || preset < 0) return false;
  const auto& chosen = library->shader(program, preset);
  if (!chosen) return false;
  renderer->shaderForRenderVertex_ = chosen;
  renderer->vertexFormat_ = library->formatId(program);
  return true;
}

template <class Vertex>
Vertex* takeVertices(std::uint32_t bytes) {
  // The memory is uninitialised and is not freed here; it belongs to the once heap and must last
  // until the renderer's flush, as the command refers to the vertices in place. Null means no heap
  // or no room.
  Gra::CGraOnceHeap* heap = Gra::CGraOnceHeap::s_singleton;
  return heap != nullptr ? static_cast<Vertex*>(heap->memalign(32, bytes)) : nullptr;
}

}  // namespace

void drawBoxLine(float x, float y, float z, float width, float height, std::uint32_t colour, std::int32_t shader) {
  Gra::Renderer::CGraRenderer* renderer = recordingRenderer();
  // The preset is checked before memory is taken, so a call that draws nothing uses none of the
  // once heap.
  if (renderer == nullptr || presetOf(shader) < 0) return;
  // Eight vertices of 16 bytes.
  auto* v = takeVertices<SVertexVC>(128);
  if (v == nullptr || !useProgram(renderer, PROGRAM_COLOR, shader)) return;
  const float right = x + width;
  const float bottom = y + height;
  // The top edge runs one pixel further so that the line list closes the top-right corner.
  v[0] = {x, y, z, colour};
  // With x = 10 and width = 20, right is 30 and this end lies at 31.
  v[1] = {right + 1.0f, y, z, colour};
  v[2] = {right, y, z, colour};
  v[3] = {right, bottom, z, colour};
  // Each pair of vertices is a separate line: after the top and right edges come the left and the
  // bottom one.
  v[4] = {x, y, z, colour};
  v[5] = {x, bottom, z, colour};
  v[6] = {x, bottom, z, colour};
  v[7] = {right, bottom, z, colour};
  renderer->renderVertex(0.0f, z, v, sizeof(SVertexVC), 8, Gra::Renderer::PRIMITIVE_LINE_LIST);
}

void drawBox(float x, float y, float z, float width, float height, std::uint32_t colour, std::int32_t shader) {
  Gra::Renderer::CGraRenderer* renderer = recordingRenderer();
  if (renderer == nullptr || presetOf(shader) < 0) return;
  auto* v = takeVertices<SVertexVC>(64);
  if (v == nullptr || !useProgram(renderer, PROGRAM_COLOR, shader)) return;
  // The strip order is top-left, top-right, bottom-left, bottom-right, so vertices 0, 1, 2 and 1,
  // 2, 3 form the two triangles of the box.
  v[0] = {x, y, z, colour};
  v[1] = {x + width, y, z, colour};
  v[2] = {x, y + height, z, colour};
  v[3] = {x + width, y + height, z, colour};
  renderer->renderVertex(0.0f, z, v, sizeof(SVertexVC), 4, Gra::Renderer::PRIMITIVE_TRIANGLE_STRIP);
}

void drawLine3(float x0, float y0, float z0, float x1, float y1, float z1, std::uint32_t colour, std::int32_t shader) {
  Gra::Renderer::CGraRenderer* renderer = recordingRenderer();
  if (renderer == nullptr || presetOf(shader) < 0) return;
  auto* v = takeVertices<SVertexVC>(128);
  if (v == nullptr || !useProgram(renderer, PROGRAM_COLOR, shader)) return;
  v[0] = {x0, y0, z0, colour};
  v[1] = {x1, y1, z1, colour};
  // The command is sorted by the depth of the first end, even when the second end lies at another
  // depth.
  renderer->renderVertex(0.0f, z0, v, sizeof(SVertexVC), 2, Gra::Renderer::PRIMITIVE_LINE_LIST);
}

void drawLine(float x0, float y0, float z, float x1, float y1, std::uint32_t colour, std::int32_t shader) {
  drawLine3(x0, y0, z, x1, y1, z, colour, shader);
}

void drawSprite(Gra::CGraTexWin* texture, float x, float y, float z, float width, float height, float left, float top,
                float right, float bottom, const std::uint32_t* colours, std::int32_t shader) {
  // An angle of zero selects the unrotated branch, so the pivot has no effect.
  drawSpriteCore(texture, x, y, z, width, height, left, top, right, bottom, 0.0f, 0.0f, 0.0f, colours, shader);
}

void drawSpriteRot(Gra::CGraTexWin* texture, float x, float y, float z, float width, float height, float left,
                   float top, float right, float bottom, float angle, float pivotX, float pivotY,
                   const std::uint32_t* colours, std::int32_t shader) {
  drawSpriteCore(texture, x, y, z, width, height, left, top, right, bottom, angle, pivotX, pivotY, colours, shader);
}

void drawSpriteCore(Gra::CGraTexWin* texture, float x, float y, float z, float width, float height, float left,
                    float top, float right, float bottom, float angle, float pivotX, float pivotY,
                    const std::uint32_t* colours, std::int32_t shader) {
  Gra::Renderer::CGraRenderer* renderer = recordingRenderer();
  if (renderer == nullptr || texture == nullptr || presetOf(shader) < 0) return;
  auto* v = takeVertices<SVertexVCT>(96);
  if (v == nullptr || !useProgram(renderer, PROGRAM_TEXTURE_COLOR, shader)) return;
  // Done after useProgram, so a refused draw leaves the renderer's texture unit alone.
  Gra::CGraTexWin::assignRetainedHandle(renderer->textureUnits_[0], texture);

  // A negative size mirrors: same rectangle, texture coordinates exchanged.
  if (width < 0.0f) {
    // A width of -32 with coordinates 0 to 1 becomes 32 with 1 to 0. This has to precede the
    // corner and pivot calculations, which expect positive sizes.
    width = -width;
    std::swap(left, right);
  }
  if (height < 0.0f) {
    height = -height;
    std::swap(top, bottom);
  }
  const std::uint32_t white[4] = {kWhite, kWhite, kWhite, kWhite};
  const std::uint32_t* c = colours != nullptr ? colours : white;
  float corners[4][2];
  // Without rotation the corners come straight from the rectangle, free of the rounding that sine
  // and cosine would bring.
  if (angle == 0.0f) {
    corners[0][0] = x;
    corners[0][1] = y;
    corners[1][0] = x + width;
    corners[1][1] = y;
    corners[2][0] = x;
    corners[2][1] = y + height;
    corners[3][0] = x + width;
    corners[3][1] = y + height;
  } else {
    // The pivot is measured from the centre: width 40 and pivotX 10 give px = 30, so the left
    // corners lie 30 before the turning point and the right ones 10 after it.
    const float px = width / 2.0f + pivotX;
    const float py = height / 2.0f + pivotY;
    const float cx = x + px;
    const float cy = y + py;
    const float offsets[4][2] = {{-px, -py}, {width - px, -py}, {-px, height - py}, {width - px, height - py}};
    const float cosA = std::cos(angle);
    const float sinA = std::sin(angle);
    for (int i = 0; i < 4; ++i) {
      const float dx = offsets[i][0];
      const float dy = offsets[i][1];
      // A positive angle turns the x axis towards the y axis: at a quarter turn the offset (1, 0)
      // becomes (0, 1), from the right edge towards the bottom.
      corners[i][0] = cx + dx * cosA - dy * sinA;
      corners[i][1] = cy + dx * sinA + dy * cosA;
    }
  }
  // Same corner order as corners and colours, which the loop below joins by index.
  const float uv[4][2] = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
  for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], z, c[i], uv[i][0], uv[i][1]};
  renderer->renderVertex(0.0f, z, v, sizeof(SVertexVCT), 4, Gra::Renderer::PRIMITIVE_TRIANGLE_STRIP);
}

namespace {
template <class Vertex>
float meanDepth(const Vertex* vertices, std::int32_t count) {
  // The count must be above 0, as it is the divisor; both callers return early otherwise. Depths
  // 0, 3 and 6 give 3.
  float sum = 0.0f;
  for (std::int32_t i = 0; i < count; ++i) sum += vertices[i].z;
  return sum / static_cast<float>(count);
}
}  // namespace

void drawVertexVC(const SVertexVC* vertices, std::int32_t count, std::int32_t primitive, std::int32_t shader) {
  Gra::Renderer::CGraRenderer* renderer = recordingRenderer();
  if (renderer == nullptr || vertices == nullptr || count <= 0) return;
  // No separate preset check is needed here, because no heap memory is taken and useProgram
  // refuses a bad preset itself.
  if (!useProgram(renderer, PROGRAM_COLOR, shader)) return;
  renderer->renderVertex(0.0f, meanDepth(vertices, count), vertices, sizeof(SVertexVC), count, primitive);
}

void drawVertexVCT(Gra::CGraTexWin* texture, const SVertexVCT* vertices, std::int32_t count, std::int32_t primitive,
                   std::int32_t shader) {
  Gra::Renderer::CGraRenderer* renderer = recordingRenderer();
  if (renderer == nullptr || texture == nullptr || vertices == nullptr || count <= 0) return;
  if (!useProgram(renderer, PROGRAM_TEXTURE_COLOR, shader)) return;
  Gra::CGraTexWin::assignRetainedHandle(renderer->textureUnits_[0], texture);
  renderer->renderVertex(0.0f, meanDepth(vertices, count), vertices, sizeof(SVertexVCT), count, primitive);
}

}  // namespace Dovk::Framework::GraUtil
