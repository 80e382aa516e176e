#include "source/Gra/win/GraRendererWin.h"

#include <cmath>

#include "source/Gra/GraMgr.h"

namespace Dovk::Gra::Renderer {

namespace {
// Whole pixels from one edge to the other. An edge pair given the wrong way round makes an empty
// viewport rather than a conversion of a negative value to an unsigned count.
float extent(float from, float to) {
  const float size = to - from;
  return size > 0.0f ? std::trunc(size) : 0.0f;
}
}  // namespace

void CGraRendererWin::setViewportNative(float x0, float y0, float x1, float y1) {
  platform::gfx::Device* device = CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr;
  if (device == nullptr) return;
  platform::gfx::Viewport viewport;
  viewport.x = std::trunc(x0);
  viewport.y = std::trunc(y0);
  viewport.width = extent(x0, x1);
  viewport.height = extent(y0, y1);
  viewport.minDepth = 0.0f;
  viewport.maxDepth = 1.0f;
  device->setViewport(viewport);
}

}  // namespace Dovk::Gra::Renderer
