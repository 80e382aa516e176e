#include "source/Gra/win/GraRendererWin.h"

#include "source/Gra/GraMgr.h"

namespace Dovk::Gra::Renderer {

void CGraRendererWin::setViewportNative(float x0, float y0, float x1, float y1) {
  platform::gfx::Device* device = CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr;
  if (device == nullptr) return;
  platform::gfx::Viewport viewport;
  viewport.x = static_cast<float>(static_cast<std::int32_t>(x0));
  viewport.y = static_cast<float>(static_cast<std::int32_t>(y0));
  viewport.width = static_cast<float>(static_cast<std::uint32_t>(x1 - x0));
  viewport.height = static_cast<float>(static_cast<std::uint32_t>(y1 - y0));
  viewport.minDepth = 0.0f;
  viewport.maxDepth = 1.0f;
  device->setViewport(viewport);
}

}  // namespace Dovk::Gra::Renderer
