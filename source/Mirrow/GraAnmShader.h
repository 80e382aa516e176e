#pragma once
// The animation component's shaders: the vertex format "Mirrow_VCT" and four programs (normal,
// bright, masked, masked bright), each made once per blend preset 0 to 5. Made with the manager,
// on the main thread; the renderers have flushed before the manager is released.
#include <cstdint>
#include <memory>

namespace Dovk::Gra {
class CGraShaderWin;
}

namespace Dovk::Mirrow {

enum EMirrowShaderMode : std::int32_t {
  MIRROW_SHADER_NORMAL = 0,
  MIRROW_SHADER_BRIGHT = 1,
  MIRROW_SHADER_MASKED = 2,
  MIRROW_SHADER_MASKED_BRIGHT = 3,
  // Added to one of the four above for a colour-only quad (a key of resource -2): the vertex colour
  // stands for the texel, since no texture is bound to sample.
  MIRROW_SHADER_UNTEXTURED = 4,
  MIRROW_SHADER_MODES = 8,
};
constexpr std::int32_t kMirrowBlendPresets = 6;

class CMirrowShaderSet {
 public:
  // Without the shader manager (no graphics module) the set holds no shaders.
  CMirrowShaderSet();
  ~CMirrowShaderSet();
  CMirrowShaderSet(const CMirrowShaderSet&) = delete;
  CMirrowShaderSet& operator=(const CMirrowShaderSet&) = delete;

  // Null for a mode or preset out of range or a shader that could not be made.
  const std::shared_ptr<Gra::CGraShaderWin>& shader(std::int32_t mode, std::int32_t preset) const;
  std::int32_t formatId() const { return formatId_; }

 private:
  void* vertexBlob_ = nullptr;
  void* pixelBlobs_[MIRROW_SHADER_MODES] = {};
  void* extraVertexBlobs_[MIRROW_SHADER_MODES] = {};
  std::shared_ptr<Gra::CGraShaderWin> shaders_[MIRROW_SHADER_MODES * kMirrowBlendPresets];
  std::int32_t formatId_ = -1;
};

}  // namespace Dovk::Mirrow
