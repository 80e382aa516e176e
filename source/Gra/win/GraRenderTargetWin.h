#pragma once
// Render targets on the platform's graphics device.
#include "platform/gfx/GfxDevice.h"
#include "source/Gra/Renderer/GraRenderTargetBase.h"

namespace Dovk::Gra::Renderer {

class CGraRenderTargetWin : public CGraRenderTargetBase {
 public:
  ~CGraRenderTargetWin() override;

  std::int32_t createColorTarget(std::int32_t format, std::int32_t width, std::int32_t height, std::int32_t a,
                                 std::int32_t b) override;
  std::int32_t createDepthTarget(std::int32_t format, std::int32_t width, std::int32_t height, std::int32_t a,
                                 std::int32_t b) override;
  std::int32_t releaseTargets() override;
  std::int32_t query() override { return 0; }

  // The pitch and the last two arguments are not used on this platform.
  std::int32_t createColorTargetSimple(std::int32_t format, std::int32_t width, std::int32_t height, std::int32_t pitch,
                                       std::int32_t a, std::int32_t b);
  std::int32_t createColorTargetFull(std::int32_t format, std::int32_t width, std::int32_t height, std::int32_t pitch,
                                     std::int32_t a, std::int32_t b);

  // Views given from outside (the swap chain's buffer, a texture made for the target): the new
  // view is retained before the old one is released.
  void setColorView(platform::gfx::RenderTargetView* view);
  void setDepthView(platform::gfx::DepthStencilView* view, platform::gfx::Texture2D* texture);

  platform::gfx::RenderTargetView* colorView() const { return colorView_.get(); }
  platform::gfx::DepthStencilView* depthView() const { return depthView_.get(); }
  platform::gfx::Texture2D* depthTexture() const { return depthTexture_.get(); }

  static platform::gfx::Format colorDeviceFormat(std::int32_t format);
  static platform::gfx::Format depthDeviceFormat(std::int32_t format);

 protected:
  platform::gfx::Ref<platform::gfx::RenderTargetView> colorView_;
  platform::gfx::Ref<platform::gfx::DepthStencilView> depthView_;
  platform::gfx::Ref<platform::gfx::Texture2D> depthTexture_;
};

}  // namespace Dovk::Gra::Renderer
