#pragma once
// A shader: a vertex and a pixel stage made from two built-in blobs, what reflection says about
// them, one blend state out of six presets and the input layout of the vertex format it is bound
// with. Made only through CGraShaderMgr::createShader. The blobs are not copied: their owner
// keeps them alive for the shader's life. Main thread only.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxDevice.h"
#include "source/Gra/base/GraShaderBase.h"
#include "source/Gra/base/GraVertexFormatMgr.h"

namespace Dovk::Gra {

class CGraIndexBuffer;

enum EBindType : std::int32_t { BIND_TYPE_UNBIND = 0, BIND_TYPE_SEGMENT = 1, BIND_TYPE_STRUCTURED = 2 };

// The six blend presets: 0 opaque, 1 alpha blending, 2 additive, 3 subtractive (destination
// minus source), 4 multiply, 5 destination kept.
extern const CGraBlendDesc kBlendPresets[6];

class CGraShaderWin : public CGraShaderBase {
 public:
  static constexpr std::int32_t TEX_UNIT_MAX = 16;

  CGraShaderWin() = default;
  ~CGraShaderWin() override;

  bool isCompute() const override { return false; }
  bool setBlend(const CGraBlendDesc& desc) override;
  bool query() const override { return false; }
  void copyConstants(void* mapped, std::uint32_t mappedSize, const CGraShaderVariable* variable,
                     std::uint32_t firstWord, std::uint32_t wordCount, const void* source) const override;

  // Preset 0 to 5 (not range-checked beyond refusing other numbers).
  void setBlendPreset(std::int32_t preset);
  void bindSegmentVp(platform::gfx::Device* device, std::int32_t formatId);
  void bindStructuredVp(platform::gfx::Device* device, std::int32_t formatId);
  void unbind() { bind_ = BIND_TYPE_UNBIND; }
  // One draw with the bound input layout: indexed through the index buffer when one is given.
  void setVertex(platform::gfx::Device* device, platform::gfx::Buffer* vertexBuffer, std::int32_t segments,
                 std::uint32_t vertexCount, CGraIndexBuffer* indexBuffer, std::uint32_t indexOffset);
  void createInputLayout(bool structured);
  static platform::gfx::Format getDataFormat(std::int32_t type, std::int32_t count);

  // Native creation (CGraShaderMgr::createShader): the stage from its blob.
  platform::gfx::Result createNative(platform::gfx::Device* device, const void* vertexBlob, std::size_t vertexSize,
                                     const void* pixelBlob, std::size_t pixelSize, const char** failedStage);

  std::uint32_t vertexStride() const { return boundFormat_ != nullptr ? boundFormat_->stride : 0; }
  const SVertexFormat* boundFormat() const { return boundFormat_; }
  std::int32_t bindType() const { return bind_; }
  const CGraBlendDesc& blendDesc() const { return blend_; }
  platform::gfx::BlendState* blendState() const { return blendState_.get(); }
  platform::gfx::InputLayout* inputLayout() const { return layout_.get(); }
  std::uint32_t shaderAttrCount() const { return shaderAttrCount_; }
  const std::vector<std::string>& attributeNames() const { return attributeNames_; }

  const void* vertexBlob_ = nullptr;
  std::size_t vertexBlobSize_ = 0;
  const void* pixelBlob_ = nullptr;
  std::size_t pixelBlobSize_ = 0;
  platform::gfx::Ref<platform::gfx::VertexShader> vertexShader_;
  platform::gfx::Ref<platform::gfx::PixelShader> pixelShader_;

 private:
  void bind(platform::gfx::Device* device, std::int32_t formatId, bool structured);
  bool reflectStage(platform::gfx::Device* device, std::int32_t stage);
  bool addGlobals(platform::gfx::Device* device, std::int32_t stage, std::int32_t index,
                  const platform::gfx::ConstantBufferInfo& info, std::uint32_t& runningOffset);

  SVertexFormat* boundFormat_ = nullptr;
  std::int32_t bind_ = BIND_TYPE_UNBIND;
  platform::gfx::Ref<platform::gfx::InputLayout> layout_;
  std::uint32_t shaderAttrCount_ = 0;
  std::vector<std::string> attributeNames_;  // "atr%d: index:%d sematic:%s", at most 16
  CGraBlendDesc blend_{};
  platform::gfx::Ref<platform::gfx::BlendState> blendState_;
};

}  // namespace Dovk::Gra
