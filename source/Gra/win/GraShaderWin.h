#pragma once
// A shader: a vertex and a pixel stage made from two built-in blobs, what reflection says about
// them, one blend state out of six presets and the input layout of the vertex format it is bound
// with. Made only through CGraShaderMgr::createShader. The blobs are not copied: their owner
// keeps them alive for the shader's life. Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/GfxDevice.h"
#include "source/Gra/base/GraShaderBase.h"
#include "source/Gra/base/GraVertexFormatMgr.h"

namespace Dovk::Gra {

class CGraIndexBuffer;
class CGraShaderWin;

enum EBindType : std::int32_t { BIND_TYPE_UNBIND = 0, BIND_TYPE_SEGMENT = 1, BIND_TYPE_STRUCTURED = 2 };

// The six blend presets: 0 opaque, 1 alpha blending, 2 additive, 3 subtractive (destination
// minus source), 4 multiply, 5 destination kept.
extern const CGraBlendDesc kBlendPresets[6];

// What a shader's pixel stage outputs as alpha, as far as its set knows it.
enum EPixelAlpha : std::uint8_t {
  PIXEL_ALPHA_UNKNOWN = 0,         // anything: the renderer makes no guess
  PIXEL_ALPHA_ONE = 1,             // always 1
  PIXEL_ALPHA_VERTEX = 2,          // the alpha of the vertex colour attribute
  PIXEL_ALPHA_VERTEX_TEXTURE = 3,  // that alpha times the alpha sampled from texture unit 0
};

// What lets the renderer draw a draw of this shader with the same pixels for less, given by the
// set that made the shader (setDrawTraits). The twins are shaders of the same set with the same
// vertex stage and format and the same constants.
struct SShaderDrawTraits {
  EPixelAlpha alpha = PIXEL_ALPHA_UNKNOWN;
  // The index in the vertex format of the colour attribute (four 8-bit unsigned normalised
  // components) whose alpha the output takes; -1 for none.
  std::int32_t colourAttribute = -1;
  // For a shader that samples no texture and takes its position through the built-in vertex
  // stage (attribute 0 through WorldMtx and ViewProjectionMtx): the colour, red in the lowest
  // byte, that its output makes of a vertex colour wherever all vertices have that colour, exactly
  // as it lands in an 8-bit target. Null when not told.
  std::uint32_t (*flatColour)(std::uint32_t vertexColour) = nullptr;
  // The same pixel stage without blending: it draws the same where every output alpha is 1 and
  // the blend state leaves the source as it is there (blendHidesWhatIsBehindAtFullAlpha).
  std::weak_ptr<CGraShaderWin> opaque;
  // The same output where texture unit 0 samples opaque white everywhere, without sampling it.
  std::weak_ptr<CGraShaderWin> untextured;
};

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

  // Declares the traits; a twin whose constants are laid out otherwise is refused (assertion)
  // and left out, since a draw's parameter buffer written for this shader must serve the twin.
  void setDrawTraits(const SShaderDrawTraits& traits);
  const SShaderDrawTraits& drawTraits() const { return traits_; }
  // The blend state draws the source colour and alpha as they are wherever the source alpha is 1
  // (no blending, or alpha blending), and writes every channel.
  bool blendHidesWhatIsBehindAtFullAlpha() const;
  // Both stages have the same constant buffers and "$Globals" variables at the same places.
  bool sameConstantLayout(const CGraShaderWin& other) const;

  std::uint32_t vertexStride() const { return boundFormat_ != nullptr ? boundFormat_->stride : 0; }
  const SVertexFormat* boundFormat() const { return boundFormat_; }
  std::int32_t bindType() const { return bind_; }
  const CGraBlendDesc& blendDesc() const { return blend_; }
  platform::gfx::BlendState* blendState() const { return blendState_.get(); }
  platform::gfx::InputLayout* inputLayout() const { return layout_.get(); }
  std::uint32_t shaderAttrCount() const { return shaderAttrCount_; }
  // The inputs the linked vertex stage reads (the compiler drops those that reach no output).
  std::uint32_t vertexInputCount() const { return vertexInputCount_; }
  // Whether a bind with the format gets an input layout: the format has one already (made by the
  // first shader bound with it), or this shader reads every attribute of the format and makes it.
  bool bindsWithFormat(const SVertexFormat& format) const {
    return format.inputLayout || vertexInputCount_ == format.attributeCount;
  }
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
  std::uint32_t vertexInputCount_ = 0;
  std::vector<std::string> attributeNames_;  // "atr%d: index:%d sematic:%s", at most 16
  CGraBlendDesc blend_{};
  platform::gfx::Ref<platform::gfx::BlendState> blendState_;
  SShaderDrawTraits traits_;
};

}  // namespace Dovk::Gra
