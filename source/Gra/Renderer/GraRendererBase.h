#pragma once
// The device side of a renderer: the bound targets, the viewport and clip rectangles, the render
// state last given to the device and the shader last bound. Used during the flush on the main
// thread.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "platform/gfx/GfxDevice.h"
#include "source/Gra/Renderer/GraRenderCommand.h"

namespace Dovk::Gra {
class CGraShaderWin;
}

namespace Dovk::Gra::Renderer {

class CGraRenderTarget;

class CGraRendererBase {
 public:
  CGraRendererBase();
  virtual void setViewportNative(float x0, float y0, float x1, float y1) = 0;
  virtual ~CGraRendererBase();
  CGraRendererBase(const CGraRendererBase&) = delete;
  CGraRendererBase& operator=(const CGraRendererBase&) = delete;

  // Binds the depth-stencil and rasterizer state of a block, each only when what makes it differs
  // from what the device has. Depth-stencil states are made once per distinct state and kept.
  void bindRenderState(const SRenderStateWords& state);
  // Forgets what the device has (after a scene begin), so the next bind sets everything.
  void invalidateRenderState();

  CGraRenderTarget* boundColorTargets_[6] = {};
  CGraRenderTarget* boundDepthTarget_ = nullptr;
  float viewport_[4] = {};  // left, right, top, bottom
  float clip_[4] = {};
  SRenderStateWords cachedState_;
  std::shared_ptr<CGraShaderWin> currentShader_;
  bool inScene_ = false;

  std::size_t depthStencilStateCount() const { return depthStencilStates_.size(); }

 private:
  bool cacheValid_ = false;
  std::unordered_map<std::uint64_t, platform::gfx::Ref<platform::gfx::DepthStencilState>> depthStencilStates_;
};

}  // namespace Dovk::Gra::Renderer
