// The device side of the renderer: what each recorded command does at the flush.
#include <cstring>

#include "platform/kernel/Clock.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Gra/GraShaderMgr.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/base/GraIndexBuffer.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/Gra/win/GraShaderWin.h"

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
  if (scene.clearDepthFlag != 0 && boundDepthTarget_ != nullptr && boundDepthTarget_->depthView() != nullptr) {
    target->clearDepthStencil(boundDepthTarget_->depthView(), kClearDepth | kClearStencil, scene.clearDepth,
                              static_cast<std::uint8_t>(scene.clearStencil));
  }
}

void CGraRenderer::cmdProcEndScene(CGraRenderCommand&) {
  if (Device* target = device()) target->clearState();
  if (CGraShaderMgr::s_singleton != nullptr) CGraShaderMgr::s_singleton->setForceRebind();
  inScene_ = false;
}

void CGraRenderer::cmdProcDrawPrimitive(CGraRenderCommand& command) {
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
  if (entry != nullptr) {
    buffer->setMatrix(MATRIX_PROJECTION, &entry->projection.m[0][0]);
    buffer->setMatrix(MATRIX_VIEW, &entry->view.m[0][0]);
    buffer->setMatrix(MATRIX_WORLD, &entry->world.m[0][0]);
    buffer->setMatrix(MATRIX_VIEW_PROJECTION, &entry->viewProjection.m[0][0]);
  }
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
  if (bytes == 0 || bytes >= (std::uint64_t{8} << 19)) return;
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
