#pragma once
// A render target: one colour surface or one depth-stencil surface that a renderer binds.
// Main thread only.
#include <cstdint>

namespace Dovk::Gra::Renderer {

// Colour surface formats of a colour target.
enum class EColorSurfaceFormat : std::int32_t {
  B8G8R8A8_UNORM = 0,
  R8G8_UNORM = 1,
  R8_UNORM = 2,
  R32_FLOAT = 3,
  R32G32_FLOAT = 4,
  R16G16_FLOAT = 5,
  R11G11B10_FLOAT = 6,
  R16G16B16A16_FLOAT = 7,
  COLOR_SURFACE_MAX = 8,
};
// Depth formats of a depth target.
enum class EDepthSurfaceFormat : std::int32_t { D24_UNORM_S8_UINT = 0, D16_UNORM = 1, DEPTH_SURFACE_MAX = 2 };

class CGraRenderTargetBase {
 public:
  enum EKind : std::int32_t { KIND_NONE = -1, KIND_COLOR = 0, KIND_DEPTH = 1 };

  // A reference-counted memory block the base can hold; empty on this platform.
  struct SMemoryHolder {
    void* block = nullptr;
    std::int32_t count = 0;
  };

  CGraRenderTargetBase() = default;
  virtual ~CGraRenderTargetBase();
  CGraRenderTargetBase(const CGraRenderTargetBase&) = delete;
  CGraRenderTargetBase& operator=(const CGraRenderTargetBase&) = delete;

  // Negative device codes on failure.
  virtual std::int32_t createColorTarget(std::int32_t format, std::int32_t width, std::int32_t height, std::int32_t a,
                                         std::int32_t b) = 0;
  virtual std::int32_t createDepthTarget(std::int32_t format, std::int32_t width, std::int32_t height, std::int32_t a,
                                         std::int32_t b) = 0;
  // -1 when nothing was held.
  virtual std::int32_t releaseTargets() = 0;
  virtual std::int32_t query() = 0;

  std::int32_t format_ = 0;
  std::int32_t kind_ = KIND_NONE;
  std::int32_t width_ = 0;
  std::int32_t height_ = 0;
  std::int32_t slot_ = 0;  // the colour slot it was last bound at
  // A depth-stencil clear a scene asked for without testing or writing depth or stencil: the
  // surface is cleared with these values only before the next scene that does, unless another
  // clear takes its place first. Kept on the target, so every renderer that binds it sees it.
  struct SOwedClear {
    bool owed = false;
    float depth = 1.0f;
    std::uint8_t stencil = 0;
  };
  SOwedClear owedDepthClear_;
  SMemoryHolder* holders_[2] = {nullptr, nullptr};
};

}  // namespace Dovk::Gra::Renderer
