#pragma once
// The renderer's viewport on the platform's device.
#include "source/Gra/Renderer/GraRendererBase.h"

namespace Dovk::Gra::Renderer {

class CGraRendererWin : public CGraRendererBase {
 public:
  // One viewport with its top-left corner at (x0, y0) (truncated), x1 - x0 wide and y1 - y0 high,
  // depth 0 to 1.
  void setViewportNative(float x0, float y0, float x1, float y1) override;
};

}  // namespace Dovk::Gra::Renderer
