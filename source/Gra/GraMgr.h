#pragma once
// The graphics manager: owns the device, the swap chain of the engine window, the back-buffer
// colour target and the depth target; presents frames and measures the processor load of each.
// CGraMgr is what other modules see; CGraMgrWin (win/GraMgrWin.h) does the device work.
#include <cstdint>
#include <mutex>

#include "platform/gfx/GfxDevice.h"

namespace Dovk::Gra {

namespace Renderer {
class CGraRenderer;
class CGraRenderTarget;
}  // namespace Renderer

class CGraMgr {
 public:
  // Written on the main thread under s_useMutex; other threads read it only under that lock
  // (CGraMgrWin::Use).
  static CGraMgr* s_singleton;
  static std::recursive_mutex s_useMutex;
  // Makes the platform's manager (a CGraMgrWin).
  static void create();
  // Reads as gone from another thread before the manager is taken apart, and waits for a thread
  // that holds it to let go.
  static void release();

  CGraMgr() = default;
  virtual ~CGraMgr();
  CGraMgr(const CGraMgr&) = delete;
  CGraMgr& operator=(const CGraMgr&) = delete;

  // On the renderer: the back-buffer target as colour target 0 and the depth target.
  virtual void bindDefaultTargets(Renderer::CGraRenderer* renderer) = 0;
  virtual void flip() = 0;
  // Called on the vertical-blank thread.
  virtual void onVBlank() = 0;
  virtual void reserved() = 0;
  // Percent of a vertical-blank period spent on the graphics work; 0 on this platform.
  virtual float getGpuLoad();
  // Percent of a vertical-blank period spent between the frame start and the flip call.
  virtual float getCpuLoad();

  platform::gfx::Device* device() const { return device_.get(); }

  platform::gfx::Ref<platform::gfx::Device> device_;
  Renderer::CGraRenderTarget* backBufferTarget_ = nullptr;  // owned
  Renderer::CGraRenderTarget* depthTarget_ = nullptr;       // owned
  std::int32_t frameSlot_ = 0;
  std::int32_t oldestSlot_ = 0;
  std::uint64_t gpuFrequency_ = 0;
  std::uint64_t gpuBegin_[3] = {};
  std::uint64_t gpuEnd_[3] = {};
  std::uint64_t frameStart_[3] = {};
  std::uint64_t flipCall_[3] = {};
};

}  // namespace Dovk::Gra
