#pragma once
// The display side of the OpenGL device: the output and its modes, the adapter, the factory and
// the swap chain, whose one buffer is a texture that present copies into the window.
// Context thread only.
#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/gl/GlShareGroup.h"

namespace platform::gfx::gl {

// What the swap chain needs of the device that made it.
class GlDeviceAccess : public Device {
 public:
  virtual ShareGroup& group() = 0;
  virtual Functions& functions() = 0;
  virtual GLuint scratchFramebuffer() const = 0;
  // The device's framebuffer and pipeline bindings were changed behind its back: it rebinds them.
  virtual void touchTargets() = 0;

 protected:
  using Device::Device;
};

Ref<Factory> makeFactory();
Ref<Adapter> makeAdapter();

}  // namespace platform::gfx::gl
