#pragma once
// The shader manager: makes every shader and remembers which shader, vertex format and binding
// kind are current on the device, so that draws rebind only on a change. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gfx/GfxDevice.h"

namespace Dovk::Gra {

class CGraShaderWin;
class CGraShaderParameterBufferWin;
struct SVertexFormat;

class CGraShaderMgr {
 public:
  static CGraShaderMgr* s_singleton;
  static void create();
  static void release();

  CGraShaderMgr() = default;
  ~CGraShaderMgr();

  // A new shader with its native stages. When a stage cannot be made the program shows the error
  // box and ends with exit code 1. The shader has no blend state yet: apply setBlendPreset first.
  std::shared_ptr<CGraShaderWin> createShader(const void* vertexBlob, const void* pixelBlob, std::size_t vertexSize,
                                              std::size_t pixelSize);
  // Makes the holder's shader current (rebinding only on a change), lets the holder apply its
  // constants and textures, and drops the reference the caller passed in. Always true.
  bool bindShader(platform::gfx::Device* device, CGraShaderParameterBufferWin* holder, std::int32_t formatId,
                  bool structured);
  // Called by the vertex format registry for every new format.
  void registerVertexFormat(SVertexFormat* format);
  // The renderer cleared the device state: the next bind rebinds whatever it is.
  void setForceRebind() { forceRebind_ = 1; }

  const std::shared_ptr<CGraShaderWin>& currentShader() const { return current_; }
  std::int32_t currentFormat() const { return currentFormat_; }
  std::uint8_t currentKind() const { return currentKind_; }
  std::size_t liveShaderCount() const;
  // Every shader made and not yet gone, in the order they were made.
  std::vector<std::shared_ptr<CGraShaderWin>> liveShaders() const;
  std::size_t formatCount() const { return formats_.size(); }
  // New shaders and new formats are offered to each other while set (the offer does nothing).
  bool notifies() const { return notify_ != 0; }

 private:
  std::shared_ptr<CGraShaderWin> current_;
  std::int32_t currentFormat_ = -1;
  std::uint8_t currentKind_ = 0;
  std::vector<std::weak_ptr<CGraShaderWin>> shaders_;
  std::vector<SVertexFormat*> formats_;
  std::uint8_t notify_ = 1;
  std::uint8_t forceRebind_ = 0;
};

}  // namespace Dovk::Gra
