// The device side of the renderer: what each recorded command does at the flush.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/gfx/GfxTypes.h"
#include "platform/kernel/Clock.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Gra/GraShaderMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/base/GraIndexBuffer.h"
#include "source/Gra/base/GraVertexFormatMgr.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/Gra/win/GraTexWin.h"

namespace Dovk::Gra::Renderer {

using namespace platform::gfx;

namespace {
Device* device() { return CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr; }

Topology topologyOf(std::int32_t primitive) {
  switch (primitive) {
    case PRIMITIVE_LINE_LIST: return Topology::LineList;
    case PRIMITIVE_TRIANGLE_LIST: return Topology::TriangleList;
    case PRIMITIVE_TRIANGLE_STRIP: return Topology::TriangleStrip;
    default: return Topology::Undefined;
  }
}

// Vertex data of this size or more has no scratch buffer.
constexpr std::uint64_t kExecScratchVertexLimit = std::uint64_t{8} << 19;
// Draws of more vertices go to the device alone: joining them would save little and cost a copy.
constexpr std::int32_t kExecBatchVertexLimit = 1024;

// A draw under this state reads or changes the depth-stencil surface: a depth test other than
// always, depth writes, a stencil test other than always, or a stencil operation that writes.
bool execStateTouchesDepthStencil(const SRenderStateWords& state) {
  const std::uint32_t depthWrite = (state.a >> 4) & 0xF;
  const std::uint32_t depthFunction = (state.a >> 15) & 0x7;
  const std::uint32_t stencilFunction = state.b & 0x7;
  const std::uint32_t operations = (state.b >> 4) & 0x777;  // fail, depth fail, pass: three bits each
  const std::uint32_t writeMask = (state.b >> 24) & 0xFF;
  return depthWrite != 0 || depthFunction != 7 || stencilFunction != 7 || (writeMask != 0 && operations != 0);
}

// The vertices a draw gives a batch: its primitives as a list, without the vertices left over
// that the draw alone would not have drawn either.
std::uint32_t execBatchVertices(const CGraRenderCommand::SDraw& draw) {
  const auto count = static_cast<std::uint32_t>(draw.vertexCount);
  switch (draw.primitive) {
    case PRIMITIVE_LINE_LIST: return count - count % 2;
    case PRIMITIVE_TRIANGLE_LIST: return count - count % 3;
    case PRIMITIVE_TRIANGLE_STRIP: return count >= 3 ? 3 * (count - 2) : 0;
    default: return 0;
  }
}

// Lines join lines; strips join as one triangle list.
Topology execBatchTopology(std::int32_t primitive) {
  return primitive == PRIMITIVE_LINE_LIST ? Topology::LineList : Topology::TriangleList;
}

// A draw that may share a device draw with its neighbours: a quad or other small strip, or lines,
// that the draw path would draw as it is, with no callback and no constants, units or buffers
// beyond what the batch compares. A triangle list (a line of text, a mesh) is one submission of
// its own already.
bool execMayJoinBatch(const CGraRenderCommand& command) {
  if (command.cmd_ != RENDER_COMMAND_DRAW_PRIMITIVE || command.callback != nullptr || command.clearsInstead) {
    return false;
  }
  const CGraShaderParameterBufferWin* buffer = command.parameterBuffer.get();
  if (buffer == nullptr || !buffer->shader() || buffer->constantsMissing() || buffer->multiPass() ||
      buffer->hasExtraSlots()) {
    return false;
  }
  const auto& draw = command.payload.draw;
  return draw.vertices != nullptr && draw.vertexCount > 0 && draw.vertexCount <= kExecBatchVertexLimit &&
         (draw.primitive == PRIMITIVE_LINE_LIST || draw.primitive == PRIMITIVE_TRIANGLE_STRIP);
}

// Everything but the matrices and constants that a draw gives the device is the same.
bool execSameDrawState(const CGraRenderCommand& head, const CGraRenderCommand& next) {
  if (head.vertexFormat != next.vertexFormat || head.renderState.a != next.renderState.a ||
      head.renderState.b != next.renderState.b ||
      execBatchTopology(head.payload.draw.primitive) != execBatchTopology(next.payload.draw.primitive)) {
    return false;
  }
  const CGraShaderParameterBufferWin* first = head.parameterBuffer.get();
  const CGraShaderParameterBufferWin* second = next.parameterBuffer.get();
  if (first->shader() != second->shader()) return false;
  for (std::int32_t unit = 0; unit < CGraShaderParameterBufferBase::kUnits; ++unit) {
    const auto& a = first->unit(unit);
    const auto& b = second->unit(unit);
    if (a.texture != b.texture || a.filter != b.filter || a.clamp != b.clamp) return false;
  }
  return true;
}

void execSetDrawMatrices(CGraShaderParameterBufferWin* buffer, const SMatrixRegisterEntry& entry) {
  buffer->setMatrix(MATRIX_PROJECTION, &entry.projection.m[0][0]);
  buffer->setMatrix(MATRIX_VIEW, &entry.view.m[0][0]);
  buffer->setMatrix(MATRIX_WORLD, &entry.world.m[0][0]);
  buffer->setMatrix(MATRIX_VIEW_PROJECTION, &entry.viewProjection.m[0][0]);
}

bool execSameMatrices(const SMatrixRegisterEntry& a, const SMatrixRegisterEntry& b) {
  if (&a == &b) return true;
  return std::memcmp(&a.view, &b.view, sizeof a.view) == 0 &&
         std::memcmp(&a.projection, &b.projection, sizeof a.projection) == 0 &&
         std::memcmp(&a.viewProjection, &b.viewProjection, sizeof a.viewProjection) == 0 &&
         std::memcmp(&a.world, &b.world, sizeof a.world) == 0;
}

const Core::SMatrix44& execEntryMatrix(const SMatrixRegisterEntry& entry, std::int32_t slot) {
  switch (slot) {
    case MATRIX_PROJECTION: return entry.projection;
    case MATRIX_VIEW: return entry.view;
    case MATRIX_WORLD: return entry.world;
    default: return entry.viewProjection;
  }
}

// Where a program's constant copies take the matrices that the draw path sets, as setMatrix
// writes them: a draw joining a batch compares the matrices it would be given and the bytes of its
// copies around them with the head's, without writing its copies (they are never drawn).
class clsExecConstantLayout {
 public:
  explicit clsExecConstantLayout(const CGraShaderParameterBufferWin& head) {
    const CGraShaderWin& shader = *head.shader();
    const std::uint32_t sizes[STAGE_COUNT] = {head.vpSize(), head.fpSize()};
    for (std::int32_t stage = 0; stage < STAGE_COUNT; ++stage) {
      SRange taken[4];
      std::int32_t count = 0;
      for (std::int32_t slot = 0; slot < 4; ++slot) {
        const CGraShaderVariable* variable = shader.matrixVariables_[stage][slot];
        if (variable == nullptr || (stage == STAGE_VERTEX ? head.vpData() : head.fpData()) == nullptr) continue;
        const std::uint32_t start = variable->offset;
        std::uint32_t end = start + 4u * (variable->sizeInWords != 0 ? variable->sizeInWords : 16u);
        if (variable->size != 0) end = std::min<std::uint32_t>(end, start + variable->size);
        end = std::min(end, sizes[stage]);
        if (end <= start) continue;
        matrixBytes_[slot] = std::max(matrixBytes_[slot], end - start);
        // Kept in order of their starts.
        std::int32_t at = count++;
        for (; at > 0 && taken[at - 1].begin > start; --at) taken[at] = taken[at - 1];
        taken[at] = {start, end};
      }
      std::uint32_t cursor = 0;
      for (std::int32_t k = 0; k < count; ++k) {
        if (taken[k].begin > cursor) own_[stage][ownCount_[stage]++] = {cursor, taken[k].begin};
        cursor = std::max(cursor, taken[k].end);
      }
      if (sizes[stage] > cursor) own_[stage][ownCount_[stage]++] = {cursor, sizes[stage]};
    }
  }
  // What batchEnd used to learn by setting b's matrices from its entry and comparing the whole
  // copies with a's, which holds those of its own entry.
  bool same(const CGraShaderParameterBufferWin& a, const SMatrixRegisterEntry& aEntry,
            const CGraShaderParameterBufferWin& b, const SMatrixRegisterEntry& bEntry) const {
    if (a.vpSize() != b.vpSize() || a.fpSize() != b.fpSize()) return false;
    if (&aEntry != &bEntry) {
      for (std::int32_t slot = 0; slot < 4; ++slot) {
        if (matrixBytes_[slot] != 0 &&
            std::memcmp(&execEntryMatrix(aEntry, slot), &execEntryMatrix(bEntry, slot), matrixBytes_[slot]) != 0) {
          return false;
        }
      }
    }
    const void* aData[STAGE_COUNT] = {a.vpData(), a.fpData()};
    const void* bData[STAGE_COUNT] = {b.vpData(), b.fpData()};
    for (std::int32_t stage = 0; stage < STAGE_COUNT; ++stage) {
      for (std::int32_t k = 0; k < ownCount_[stage]; ++k) {
        const SRange& range = own_[stage][k];
        if (std::memcmp(static_cast<const std::uint8_t*>(aData[stage]) + range.begin,
                        static_cast<const std::uint8_t*>(bData[stage]) + range.begin, range.end - range.begin) != 0) {
          return false;
        }
      }
    }
    return true;
  }

 private:
  struct SRange {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
  };
  std::uint32_t matrixBytes_[4] = {};  // of each matrix slot, read from the entry
  SRange own_[STAGE_COUNT][5];         // bytes of each stage's copy outside the matrices
  std::int32_t ownCount_[STAGE_COUNT] = {};
};

// Every vertex of the draw has an opaque colour: the alpha byte of its colour attribute (four
// 8-bit unsigned normalised components) is 255. False when the format has no such attribute there.
bool execVerticesOpaque(const CGraRenderCommand::SDraw& draw, const SVertexFormat* format, std::int32_t attribute) {
  if (format == nullptr || attribute < 0 || static_cast<std::uint32_t>(attribute) >= format->attributeCount ||
      format->stride == 0) {
    return false;
  }
  const SVertexAttribute& colour = format->attributes[attribute];
  if (colour.type != VERTEX_ATTR_UNORM8 || (colour.count & 0xFF) != 4) return false;
  const auto* alpha = static_cast<const std::uint8_t*>(draw.vertices) + format->offsets[attribute] + 3;
  for (std::int32_t vertex = 0; vertex < draw.vertexCount; ++vertex) {
    if (alpha[std::size_t{format->stride} * static_cast<std::size_t>(vertex)] != 0xFF) return false;
  }
  return true;
}

// A point of the vertex stage's output: position (attribute 0) x world x view-projection, the
// register's matrices being stored transposed (each of their rows is a column of the engine's).
struct SExecClipPoint {
  float x, y, z, w;
};
SExecClipPoint execClipPoint(const float position[3], const SMatrixRegisterEntry& entry) {
  const float in[4] = {position[0], position[1], position[2], 1.0f};
  float world[4];
  for (int c = 0; c < 4; ++c) {
    world[c] = 0.0f;
    for (int r = 0; r < 4; ++r) world[c] += in[r] * entry.world.m[c][r];
  }
  float clip[4];
  for (int c = 0; c < 4; ++c) {
    clip[c] = 0.0f;
    for (int r = 0; r < 4; ++r) clip[c] += world[r] * entry.viewProjection.m[c][r];
  }
  return {clip[0], clip[1], clip[2], clip[3]};
}

// Whether the quad (a convex polygon of four corners in order, in clip coordinates) holds the
// centre of every pixel of a viewport of width x height pixels, each with a sixteenth of a pixel to
// spare: far more than the rasterizer's rounding of the corners.
bool execQuadHoldsViewportPixels(const float corners[4][2], float width, float height) {
  const float margin = 2.0f / std::max(width, height) / 16.0f;
  const float inX = 1.0f - 1.0f / width;  // the outermost pixel centres, half a pixel in
  const float inY = 1.0f - 1.0f / height;
  const auto cross = [](const float* a, const float* b, const float* c) {
    return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  };
  // The turn at each corner: all one way for a convex polygon.
  float sign = 0.0f;
  for (int k = 0; k < 4; ++k) {
    const float turn = cross(corners[k], corners[(k + 1) % 4], corners[(k + 2) % 4]);
    if (turn == 0.0f || (sign != 0.0f && (turn > 0.0f) != (sign > 0.0f))) return false;
    sign = turn;
  }
  const float centres[4][2] = {{-inX, -inY}, {inX, -inY}, {inX, inY}, {-inX, inY}};
  for (int k = 0; k < 4; ++k) {
    const float* a = corners[k];
    const float* b = corners[(k + 1) % 4];
    const float length = std::sqrt((b[0] - a[0]) * (b[0] - a[0]) + (b[1] - a[1]) * (b[1] - a[1]));
    for (const float* point : centres) {
      // The signed distance from the edge, inwards positive.
      const float inside = cross(a, b, point) / length * (sign > 0.0f ? 1.0f : -1.0f);
      if (!(inside >= margin)) return false;
    }
  }
  return true;
}

// The command's rectangle as left, right, top and bottom edges.
void rectEdges(const CGraRenderCommand& command, float edges[4]) {
  const auto& r = command.payload.rect;
  edges[0] = static_cast<float>(r.x);
  edges[1] = static_cast<float>(r.x + r.width);
  edges[2] = static_cast<float>(r.y);
  edges[3] = static_cast<float>(r.y + r.height);
}
}  // namespace

void CGraRenderer::execute(CGraRenderCommand& command) {
  switch (command.cmd_) {
    case RENDER_COMMAND_DRAW_PRIMITIVE: cmdProcDrawPrimitive(command); break;
    case RENDER_COMMAND_DRAW_MESH_INSTANCE: cmdProcDrawMeshInstance(command); break;
    case RENDER_COMMAND_NOP:
    case RENDER_COMMAND_NOP2:
    case RENDER_COMMAND_NOP3: break;
    case RENDER_COMMAND_SCREEN_CLIP: rectEdges(command, clip_); break;
    case RENDER_COMMAND_DISPATCH_COMPUTE: cmdProcDispatchCompute(command); break;
    case RENDER_COMMAND_WAIT_GFX_TO_CP: Core::debugPrintf("error:gpuWaitGfxToCp\n"); break;
    case RENDER_COMMAND_WAIT_CP_TO_GFX: Core::debugPrintf("error:gpuWaitCpToGfx\n"); break;
    case RENDER_COMMAND_DEVICE_CALL:
      if ((command.payload.deviceCall.kind == 1 || command.payload.deviceCall.kind == 2) && device() != nullptr) {
        device()->flush();
      }
      break;
    case RENDER_COMMAND_VIEWPORT_OUT_SCENE: rectEdges(command, viewport_); break;
    case RENDER_COMMAND_VIEWPORT_IN_SCENE: {
      const auto& r = command.payload.rect;
      setViewportNative(static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.x + r.width),
                        static_cast<float>(r.y + r.height));
      break;
    }
    case RENDER_COMMAND_BIND_TARGETS: cmdProcBindTargets(command); break;
    case RENDER_COMMAND_BEGIN_SCENE: cmdProcBeginScene(command); break;
    case RENDER_COMMAND_END_SCENE: cmdProcEndScene(command); break;
    default: DOVK_BAD_ROUTE(); break;
  }
}

void CGraRenderer::cmdProcBindTargets(CGraRenderCommand& command) {
  for (int i = 0; i < COLOR_RENDER_TARGETS; ++i) boundColorTargets_[i] = command.payload.targets.colors[i];
  boundDepthTarget_ = command.payload.targets.depth;
}

void CGraRenderer::cmdProcBeginScene(CGraRenderCommand& command) {
  Device* target = device();
  setViewportNative(viewport_[0], viewport_[2], viewport_[1], viewport_[3]);
  RenderTargetView* views[COLOR_RENDER_TARGETS] = {};
  std::uint32_t count = 0;
  for (int i = 0; i < COLOR_RENDER_TARGETS; ++i) {
    if (boundColorTargets_[i] == nullptr) continue;
    boundColorTargets_[i]->slot_ = i;
    views[i] = boundColorTargets_[i]->colorView();
    count = static_cast<std::uint32_t>(i) + 1;
  }
  DepthStencilView* depthView = boundDepthTarget_ != nullptr ? boundDepthTarget_->depthView() : nullptr;
  if (boundDepthTarget_ != nullptr && count == 0) count = 1;
  if (target != nullptr) target->setRenderTargets(count, views, depthView);
  invalidateRenderState();
  inScene_ = true;
  if (target == nullptr) return;

  const auto& scene = command.payload.scene;
  if (scene.clearColorFlag != 0) {
    const float colour[4] = {static_cast<float>(scene.clearColor & 0xFF) / 255.0f,
                             static_cast<float>((scene.clearColor >> 8) & 0xFF) / 255.0f,
                             static_cast<float>((scene.clearColor >> 16) & 0xFF) / 255.0f,
                             static_cast<float>((scene.clearColor >> 24) & 0xFF) / 255.0f};
    for (CGraRenderTarget* colour_target : boundColorTargets_) {
      if (colour_target == nullptr) continue;
      const CGraMgrWin* manager = CGraMgrWin::instance();
      if (colour_target->colorView() == nullptr && manager != nullptr) {
        // A display change may be putting the view back; it runs on this thread, so the wait
        // ends at once unless the change is in progress further up the stack.
        for (int tries = 0; tries < 1000 && manager->displayChanging_; ++tries) platform::sleepMilliseconds(1);
      }
      if (colour_target->colorView() != nullptr) target->clearRenderTarget(colour_target->colorView(), colour);
    }
  }
  // Depth and stencil are cleared together (one pass over the surface, as it is stored), and only
  // for a scene that uses them; a scene that does not leaves the clear owed to the next that does.
  if (CGraRenderTarget* depthTarget = boundDepthTarget_) {
    CGraRenderTarget::SOwedClear& owed = depthTarget->owedDepthClear_;
    if (scene.clearDepthFlag != 0) owed = {true, scene.clearDepth, static_cast<std::uint8_t>(scene.clearStencil)};
    if (owed.owed && scene.depthStencilUsed != 0 && depthTarget->depthView() != nullptr) {
      target->clearDepthStencil(depthTarget->depthView(), kClearDepth | kClearStencil, owed.depth, owed.stencil);
      owed.owed = false;
    }
  }
}

void CGraRenderer::planDraws() {
  CGraVertexFormatMgr* formats = CGraVertexFormatMgr::s_singleton;
  for (CGraRenderCommand& command : commandList().commands) {
    if (command.cmd_ != RENDER_COMMAND_DRAW_PRIMITIVE) continue;
    CGraShaderParameterBufferWin* buffer = command.parameterBuffer.get();
    // A buffer that other holders share keeps its shader: they may draw with it otherwise.
    if (buffer == nullptr || buffer->refCount() != 1 || !buffer->shader() || buffer->multiPass() ||
        buffer->hasExtraSlots()) {
      continue;
    }
    const auto& draw = command.payload.draw;
    if (draw.vertices == nullptr || draw.vertexCount <= 0) continue;
    const SVertexFormat* format = formats != nullptr ? formats->getFormat(command.vertexFormat) : nullptr;
    if (format == nullptr) continue;
    std::shared_ptr<CGraShaderWin> shader = buffer->shader();
    CGraTexWin* texture = buffer->unit(0).texture;
    // The row a palette texture draws with, as the commit selects it.
    if (texture != nullptr) texture->setClutIndex(0);
    // A twin that reads fewer of the format's attributes cannot make the format's input layout:
    // it waits until a shader that reads them all has made it.
    if (std::shared_ptr<CGraShaderWin> twin = shader->drawTraits().untextured.lock();
        twin && texture != nullptr && texture->drawsWhite() && twin->bindsWithFormat(*format)) {
      shader = std::move(twin);
    }
    const SShaderDrawTraits& traits = shader->drawTraits();
    bool opaque = false;
    switch (traits.alpha) {
      case PIXEL_ALPHA_ONE: opaque = true; break;
      case PIXEL_ALPHA_VERTEX_TEXTURE:
        if (texture == nullptr || !texture->drawsOpaque()) break;
        [[fallthrough]];
      case PIXEL_ALPHA_VERTEX: opaque = execVerticesOpaque(draw, format, traits.colourAttribute); break;
      default: break;
    }
    if (opaque && shader->blendHidesWhatIsBehindAtFullAlpha()) {
      if (std::shared_ptr<CGraShaderWin> twin = traits.opaque.lock(); twin && twin->bindsWithFormat(*format)) {
        shader = std::move(twin);
      }
    }
    if (shader != buffer->shader()) buffer->useTwin(std::move(shader));
  }
}

bool CGraRenderer::drawFillsViewport(const CGraRenderCommand& command, const float viewport[4],
                                     std::uint32_t& colour) const {
  const CGraShaderParameterBufferWin* buffer = command.parameterBuffer.get();
  if (command.cmd_ != RENDER_COMMAND_DRAW_PRIMITIVE || command.callback != nullptr || buffer == nullptr ||
      !buffer->shader() || buffer->constantsMissing() || buffer->multiPass() || buffer->hasExtraSlots()) {
    return false;
  }
  const CGraShaderWin& shader = *buffer->shader();
  const SShaderDrawTraits& traits = shader.drawTraits();
  const CGraBlendDesc& blend = shader.blendDesc();
  // One colour made of the vertex colour, written over what lies behind, culling nothing.
  if (traits.flatColour == nullptr || blend.colorOp != 0 || blend.alphaOp != 0 || (blend.sampleMask & 15) != 15 ||
      execStateTouchesDepthStencil(command.renderState) || ((command.renderState.a >> 29) & 0x7) != 0) {
    return false;
  }
  const auto& draw = command.payload.draw;
  if (draw.primitive != PRIMITIVE_TRIANGLE_STRIP || draw.vertexCount != 4 || draw.vertices == nullptr) return false;
  CGraVertexFormatMgr* formats = CGraVertexFormatMgr::s_singleton;
  const SVertexFormat* format = formats != nullptr ? formats->getFormat(command.vertexFormat) : nullptr;
  const std::int32_t attribute = traits.colourAttribute;
  if (format == nullptr || format->attributeCount < 2 || attribute < 1 ||
      static_cast<std::uint32_t>(attribute) >= format->attributeCount ||
      format->attributes[0].type != VERTEX_ATTR_FLOAT32 || (format->attributes[0].count & 0xFF) < 3 ||
      !execVerticesOpaque(draw, format, attribute)) {
    return false;
  }
  const auto* bytes = static_cast<const std::uint8_t*>(draw.vertices);
  std::uint32_t first = 0;
  std::memcpy(&first, bytes + format->offsets[attribute], sizeof first);
  const SMatrixRegisterEntry* entry = findMatrixEntry(command.sequence);
  if (entry == nullptr) return false;
  float corners[4][2];
  for (std::int32_t vertex = 0; vertex < 4; ++vertex) {
    const std::uint8_t* at = bytes + std::size_t{format->stride} * static_cast<std::size_t>(vertex);
    std::uint32_t each = 0;
    std::memcpy(&each, at + format->offsets[attribute], sizeof each);
    if (each != first) return false;  // one colour, not a gradient
    float position[3];
    std::memcpy(position, at + format->offsets[0], sizeof position);
    const SExecClipPoint clip = execClipPoint(position, *entry);
    // In front, and well inside the depth range: nothing of it is clipped away.
    if (!(clip.w > 1e-6f) || !(clip.z >= 1e-4f * clip.w) || !(clip.z <= (1.0f - 1e-4f) * clip.w)) return false;
    // The strip's order (0, 1, 2), (1, 2, 3) goes round the quad as 0, 1, 3, 2.
    const std::int32_t place = vertex < 2 ? vertex : 5 - vertex;
    corners[place][0] = clip.x / clip.w;
    corners[place][1] = clip.y / clip.w;
  }
  // The viewport as the device is given it: whole pixels.
  const float width = std::trunc(viewport[1] - viewport[0]);
  const float height = std::trunc(viewport[3] - viewport[2]);
  if (!(width >= 1.0f) || !(height >= 1.0f) || !execQuadHoldsViewportPixels(corners, width, height)) return false;
  colour = traits.flatColour(first);
  return true;
}

void CGraRenderer::planClears() {
  std::vector<CGraRenderCommand>& commands = commandList().commands;
  CGraRenderTarget* bound[COLOR_RENDER_TARGETS];
  std::copy(std::begin(boundColorTargets_), std::end(boundColorTargets_), bound);
  float viewport[4];  // for the next scene's begin: left, right, top, bottom
  std::copy(std::begin(viewport_), std::end(viewport_), viewport);
  float current[4] = {};               // the device's within a scene
  CGraRenderCommand* scene = nullptr;  // the begin of the scene while nothing was drawn in it
  bool reboundInScene = false;         // targets bound since that begin: its clear reached others
  for (CGraRenderCommand& command : commands) {
    switch (command.cmd_) {
      case RENDER_COMMAND_BIND_TARGETS:
        std::copy(std::begin(command.payload.targets.colors), std::end(command.payload.targets.colors), bound);
        reboundInScene = true;
        break;
      case RENDER_COMMAND_VIEWPORT_OUT_SCENE: rectEdges(command, viewport); break;
      case RENDER_COMMAND_VIEWPORT_IN_SCENE: rectEdges(command, current); break;
      case RENDER_COMMAND_BEGIN_SCENE:
        scene = &command;
        reboundInScene = false;
        std::copy(std::begin(viewport), std::end(viewport), current);
        break;
      case RENDER_COMMAND_DRAW_PRIMITIVE: {
        CGraRenderCommand* begin = std::exchange(scene, nullptr);
        // One colour target, as the draw writes one output and a clear would clear every target;
        // of a format that holds what is written within 0 to 1, as the draw's colour is reckoned
        // (a float target keeps the 2 that a doubling shader writes where a clear would give 1).
        const bool oneTarget =
            bound[0] != nullptr && bound[0]->colorView() != nullptr &&
            platform::gfx::isUnsignedNormalized(bound[0]->colorView()->texture()->desc().format) &&
            std::all_of(bound + 1, std::end(bound), [](CGraRenderTarget* t) { return t == nullptr; });
        std::uint32_t colour = 0;
        if (begin == nullptr || !oneTarget || !drawFillsViewport(command, current, colour)) break;
        // The pixels the viewport covers, as the device is given it.
        const platform::gfx::TextureDesc& size = bound[0]->colorView()->texture()->desc();
        const auto left = static_cast<std::int32_t>(std::max(0.0f, std::trunc(current[0])));
        const auto top = static_cast<std::int32_t>(std::max(0.0f, std::trunc(current[2])));
        const auto right = static_cast<std::int32_t>(
            std::min(static_cast<float>(size.width), std::trunc(current[0]) + std::trunc(current[1] - current[0])));
        const auto bottom = static_cast<std::int32_t>(
            std::min(static_cast<float>(size.height), std::trunc(current[2]) + std::trunc(current[3] - current[2])));
        if (left == 0 && top == 0 && right == static_cast<std::int32_t>(size.width) &&
            bottom == static_cast<std::int32_t>(size.height)) {
          begin->payload.scene.clearColorFlag = 1;
          begin->payload.scene.clearColor = colour;
          command.cmd_ = RENDER_COMMAND_NOP;
          scene = begin;  // still nothing drawn
        } else {
          command.clearsInstead = true;
          command.clearColour = colour;
          command.clearRect[0] = left;
          command.clearRect[1] = top;
          command.clearRect[2] = right;
          command.clearRect[3] = bottom;
          // Where the scene's clear gave the whole target a colour and the rectangle holds most of
          // it (a letterboxed picture), that clear takes the rectangle's colour and the bars around
          // it get the scene's: the same pixels, and fewer of them go through a clear of a part,
          // which a software rasterizer shades pixel by pixel where a clear of the whole is a fill.
          const std::int64_t whole = std::int64_t{size.width} * size.height;
          const std::int64_t inside = std::int64_t{right - left} * (bottom - top);
          if (begin->payload.scene.clearColorFlag != 0 && !reboundInScene && whole - inside < inside) {
            command.clearsAround = true;
            command.clearColour = begin->payload.scene.clearColor;
            begin->payload.scene.clearColor = colour;
          }
        }
        break;
      }
      case RENDER_COMMAND_SCREEN_CLIP:
      case RENDER_COMMAND_NOP:
      case RENDER_COMMAND_NOP2:
      case RENDER_COMMAND_NOP3: break;
      default: scene = nullptr; break;
    }
    // A callback may look at the targets.
    if (command.callback != nullptr) scene = nullptr;
  }
}

void CGraRenderer::cmdProcClearInstead(CGraRenderCommand& command) {
  Device* target = device();
  CGraRenderTarget* colourTarget = boundColorTargets_[0];
  if (target == nullptr || colourTarget == nullptr || colourTarget->colorView() == nullptr) return;
  const std::uint32_t c = command.clearColour;
  const float colour[4] = {static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                           static_cast<float>((c >> 16) & 0xFF) / 255.0f,
                           static_cast<float>((c >> 24) & 0xFF) / 255.0f};
  const std::int32_t left = command.clearRect[0], top = command.clearRect[1];
  const std::int32_t right = command.clearRect[2], bottom = command.clearRect[3];
  const auto clear = [&](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
    if (r <= l || b <= t) return;
    ScissorRect rect;
    rect.left = l;
    rect.top = t;
    rect.right = r;
    rect.bottom = b;
    target->clearRenderTargetRect(colourTarget->colorView(), colour, rect);
  };
  if (!command.clearsAround) return clear(left, top, right, bottom);
  // The bars above and below across the whole width, then those left and right beside the rectangle.
  const platform::gfx::TextureDesc& size = colourTarget->colorView()->texture()->desc();
  const auto width = static_cast<std::int32_t>(size.width), height = static_cast<std::int32_t>(size.height);
  clear(0, 0, width, top);
  clear(0, bottom, width, height);
  clear(0, top, left, bottom);
  clear(right, top, width, bottom);
}

void CGraRenderer::planScenes() {
  std::vector<CGraRenderCommand>& commands = commandList().commands;
  CGraRenderCommand* scene = nullptr;
  CGraRenderTarget* bound[COLOR_RENDER_TARGETS];
  std::copy(std::begin(boundColorTargets_), std::end(boundColorTargets_), bound);
  // The latest colour clear with nothing drawn or run since, and the targets it clears.
  CGraRenderCommand* openClear = nullptr;
  CGraRenderTarget* openTargets[COLOR_RENDER_TARGETS] = {};
  for (CGraRenderCommand& command : commands) {
    switch (command.cmd_) {
      case RENDER_COMMAND_BIND_TARGETS:
        std::copy(std::begin(command.payload.targets.colors), std::end(command.payload.targets.colors), bound);
        break;
      case RENDER_COMMAND_BEGIN_SCENE: {
        scene = &command;
        auto& begin = command.payload.scene;
        begin.depthStencilUsed = 0;
        if (begin.clearColorFlag == 0) break;
        if (openClear != nullptr && std::equal(std::begin(bound), std::end(bound), std::begin(openTargets))) {
          openClear->payload.scene.clearColorFlag = 0;  // cleared again before anything saw it
        }
        openClear = &command;
        std::copy(std::begin(bound), std::end(bound), openTargets);
        break;
      }
      case RENDER_COMMAND_END_SCENE: scene = nullptr; break;
      case RENDER_COMMAND_DRAW_PRIMITIVE:
      case RENDER_COMMAND_DRAW_MESH_INSTANCE:
        openClear = nullptr;
        if (scene != nullptr && execStateTouchesDepthStencil(command.renderState)) {
          scene->payload.scene.depthStencilUsed = 1;
        }
        break;
      case RENDER_COMMAND_SCREEN_CLIP:
      case RENDER_COMMAND_VIEWPORT_OUT_SCENE:
      case RENDER_COMMAND_VIEWPORT_IN_SCENE:
      case RENDER_COMMAND_NOP:
      case RENDER_COMMAND_NOP2:
      case RENDER_COMMAND_NOP3: break;
      default: openClear = nullptr; break;
    }
    // A callback may look at the targets.
    if (command.callback != nullptr) openClear = nullptr;
  }
}

std::size_t CGraRenderer::batchEnd(std::size_t first) {
  std::vector<CGraRenderCommand>& commands = commandList().commands;
  if (first + 1 >= commands.size() || device() == nullptr || CGraMgrWin::instance() == nullptr) return first + 1;
  CGraRenderCommand& head = commands[first];
  if (!execMayJoinBatch(head) || !execMayJoinBatch(commands[first + 1]) ||
      !execSameDrawState(head, commands[first + 1])) {
    return first + 1;
  }
  const SMatrixRegisterEntry* headEntry = findMatrixEntry(head.sequence);
  if (headEntry == nullptr) return first + 1;
  CGraShaderParameterBufferWin* headBuffer = head.parameterBuffer.get();
  execSetDrawMatrices(headBuffer, *headEntry);
  const clsExecConstantLayout layout(*headBuffer);
  const std::uint64_t stride = headBuffer->shader()->vertexStride();
  std::uint64_t bytes = execBatchVertices(head.payload.draw) * stride;
  std::size_t end = first + 1;
  for (; end < commands.size(); ++end) {
    CGraRenderCommand& next = commands[end];
    if (!execMayJoinBatch(next) || !execSameDrawState(head, next)) break;
    const SMatrixRegisterEntry* entry = findMatrixEntry(next.sequence);
    if (entry == nullptr) break;
    CGraShaderParameterBufferWin* buffer = next.parameterBuffer.get();
    if (buffer == headBuffer) {
      // One buffer for both: its constants are the head's once the matrices agree.
      if (!execSameMatrices(*headEntry, *entry)) break;
    } else if (!layout.same(*headBuffer, *headEntry, *buffer, *entry)) {
      break;  // drawn on its own or as a head, it gets its matrices then
    }
    bytes += execBatchVertices(next.payload.draw) * stride;
    if (bytes >= kExecScratchVertexLimit) break;
  }
  return end;
}

void CGraRenderer::cmdProcDrawBatch(std::size_t first, std::size_t end) {
  Device* target = device();
  std::vector<CGraRenderCommand>& commands = commandList().commands;
  CGraRenderCommand& head = commands[first];
  CGraShaderParameterBufferWin* buffer = head.parameterBuffer.get();
  const std::shared_ptr<CGraShaderWin> shader = buffer->shader();
  // batchEnd gave the head its matrices.
  bindRenderState(head.renderState);
  buffer->retain();  // the bind drops one reference
  if (CGraShaderMgr::s_singleton != nullptr) {
    CGraShaderMgr::s_singleton->bindShader(target, buffer, head.vertexFormat, true);
  } else {
    buffer->release();
  }
  if (currentShader_ != shader) currentShader_ = shader;

  const std::uint32_t stride = shader->vertexStride();
  std::uint32_t vertexCount = 0;
  for (std::size_t i = first; i < end; ++i) vertexCount += execBatchVertices(commands[i].payload.draw);
  const std::uint64_t bytes = std::uint64_t{vertexCount} * stride;
  if (bytes == 0) return;
  Ref<Buffer> scratch = CGraMgrWin::instance()->getScratchVertexBuffer(static_cast<std::uint32_t>(bytes));
  if (!scratch) return;
  void* mapped = nullptr;
  if (failed(target->mapDiscard(scratch.get(), &mapped))) return;
  auto* out = static_cast<std::uint8_t*>(mapped);
  for (std::size_t i = first; i < end; ++i) {
    const auto& draw = commands[i].payload.draw;
    const auto* in = static_cast<const std::uint8_t*>(draw.vertices);
    if (draw.primitive != PRIMITIVE_TRIANGLE_STRIP) {
      const std::size_t size = std::size_t{execBatchVertices(draw)} * stride;
      std::memcpy(out, in, size);
      out += size;
      continue;
    }
    // Triangle t of a strip is t, t + 1, t + 2 with the first two swapped for odd t: the order
    // that keeps every triangle's winding and its last vertex.
    for (std::uint32_t t = 0; t + 2 < static_cast<std::uint32_t>(draw.vertexCount); ++t) {
      const std::uint32_t order[3] = {t % 2 == 0 ? t : t + 1, t % 2 == 0 ? t + 1 : t, t + 2};
      for (const std::uint32_t vertex : order) {
        std::memcpy(out, in + std::size_t{vertex} * stride, stride);
        out += stride;
      }
    }
  }
  target->unmap(scratch.get());
  target->setTopology(execBatchTopology(head.payload.draw.primitive));
  CGraIndexBuffer* indices = nullptr;
  if (vertexCount <= CGraIndexBuffer::kSharedEntries) indices = getSharedIndexBuffer();
  shader->setVertex(target, scratch.get(), 1, vertexCount, indices, 0);
  if (indices != nullptr) indices->release();
}

void CGraRenderer::cmdProcEndScene(CGraRenderCommand&) {
  if (Device* target = device()) target->clearState();
  if (CGraShaderMgr::s_singleton != nullptr) CGraShaderMgr::s_singleton->setForceRebind();
  inScene_ = false;
}

void CGraRenderer::cmdProcDrawPrimitive(CGraRenderCommand& command) {
  if (command.clearsInstead) return cmdProcClearInstead(command);
  Device* target = device();
  CGraShaderParameterBufferWin* buffer = command.parameterBuffer.get();
  if (target == nullptr || buffer == nullptr || !buffer->shader()) return;
  if (buffer->constantsMissing()) {
    // Drawn with whatever constants the device holds, the draw would land in the wrong place.
    if (!reportedMissingConstants_) {
      Core::debugPrintf("draw skipped: no room for its shader constants in the frame's once heap\n");
      reportedMissingConstants_ = true;
    }
    return;
  }
  const std::shared_ptr<CGraShaderWin>& shader = buffer->shader();

  const SMatrixRegisterEntry* entry = findMatrixEntry(command.sequence);
  DOVK_ASSERT_TEXT(entry != nullptr, "ite!=matrixRegister_.end()");
  if (entry != nullptr) execSetDrawMatrices(buffer, *entry);
  bindRenderState(command.renderState);

  if (buffer->multiPass()) return;  // no kind of this program has several passes
  buffer->retain();                 // the bind drops one reference
  if (CGraShaderMgr::s_singleton != nullptr) {
    CGraShaderMgr::s_singleton->bindShader(target, buffer, command.vertexFormat, true);
  } else {
    buffer->release();
  }
  if (currentShader_ != shader) currentShader_ = shader;

  const auto& draw = command.payload.draw;
  if (draw.vertexCount <= 0 || draw.vertices == nullptr || CGraMgrWin::instance() == nullptr) return;
  const std::uint64_t bytes = std::uint64_t{static_cast<std::uint32_t>(draw.vertexCount)} * shader->vertexStride();
  // Vertex data of 4 MiB or more has no scratch buffer: the draw is skipped.
  if (bytes == 0 || bytes >= kExecScratchVertexLimit) return;
  Ref<Buffer> scratch = CGraMgrWin::instance()->getScratchVertexBuffer(static_cast<std::uint32_t>(bytes));
  if (!scratch) return;
  void* mapped = nullptr;
  if (failed(target->mapDiscard(scratch.get(), &mapped))) return;
  std::memcpy(mapped, draw.vertices, static_cast<std::size_t>(bytes));
  target->unmap(scratch.get());
  target->setTopology(topologyOf(draw.primitive));
  CGraIndexBuffer* indices = nullptr;
  if (static_cast<std::uint32_t>(draw.vertexCount) <= CGraIndexBuffer::kSharedEntries) indices = getSharedIndexBuffer();
  shader->setVertex(target, scratch.get(), 1, static_cast<std::uint32_t>(draw.vertexCount), indices, 0);
  if (indices != nullptr) indices->release();
}

// Mesh instances have no recorder in this program: the command binds its matrices and state but
// has no mesh data to draw.
void CGraRenderer::cmdProcDrawMeshInstance(CGraRenderCommand& command) {
  CGraShaderParameterBufferWin* buffer = command.parameterBuffer.get();
  const SMatrixRegisterEntry* entry = findMatrixEntry(command.sequence);
  DOVK_ASSERT_TEXT(entry != nullptr, "ite!=matrixRegister_.end()");
  if (buffer != nullptr && entry != nullptr) {
    buffer->setMatrix(MATRIX_PROJECTION, &entry->projection.m[0][0]);
    buffer->setMatrix(MATRIX_VIEW, &entry->view.m[0][0]);
    buffer->setMatrix(MATRIX_VIEW_PROJECTION, &entry->viewProjection.m[0][0]);
    if (command.mesh) {
      Core::SMatrix44 world;
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) world.m[r][c] = command.mesh->world.m[c][r];
      }
      buffer->setMatrix(MATRIX_WORLD, &world.m[0][0]);
    }
  }
  bindRenderState(command.renderState);
}

void CGraRenderer::cmdProcDispatchCompute(CGraRenderCommand& command) {
  CGraShaderParameterBufferWin* buffer = command.parameterBuffer.get();
  const std::shared_ptr<CGraShaderWin> shaderBase = buffer != nullptr ? buffer->shader() : nullptr;
  DOVK_ASSERT_TEXT(shaderBase && shaderBase->isCompute() != false, "shaderBase->isCompute() != false");
  const SMatrixRegisterEntry* entry = findMatrixEntry(command.sequence);
  DOVK_ASSERT_TEXT(entry != nullptr, "ite != matrixRegister_.end()");
  if (buffer != nullptr && entry != nullptr) {
    buffer->setMatrix(MATRIX_VIEW, &entry->view.m[0][0]);
    buffer->setMatrix(MATRIX_PROJECTION, &entry->projection.m[0][0]);
    buffer->setMatrix(MATRIX_VIEW_PROJECTION, &entry->viewProjection.m[0][0]);
  }
  Core::debugPrintf("error:dispatch compute\n");
}

}  // namespace Dovk::Gra::Renderer
