#pragma once
// Shader blobs: the built-in programs are carried as data records that hold a GLSL program pair
// (a vertex and a pixel stage) and say which stage the record stands for. A device makes the
// record's stage from it and reflects that stage.
//
// Rules for the GLSL text (the device adds "#version 330 core" in front):
// - Vertex inputs are declared "layout(location = N) in TYPE SEMANTICn;": the name is the input's
//   semantic name followed by its index (POSITION0, COLOR0, TEXCOORD1); inputs run in location order.
// - Each stage's loose uniforms live in one std140 block named Globals_VS (vertex) or Globals_PS
//   (pixel), without instance name; reflection calls both "$Globals". Further blocks are named
//   NAME_VS or NAME_PS and reflect as NAME. In each stage "$Globals" takes slot 0, the other
//   blocks follow by name.
// - Textures are sampler2D uniforms of the pixel stage; the record's binding table gives each its
//   texture unit and the sampler slot whose state it samples with.
// - The vertex stage writes gl_Position with depth 0..1 and y up like any clip space; the device
//   turns it into the rendering conventions of its library.
//
// Record layout, little-endian, packed: ShaderBlobHeader, the vertex source, the pixel source,
// bindingCount ShaderBlobBinding records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gfx/GfxTypes.h"

namespace platform::gfx {

#pragma pack(push, 1)
struct ShaderBlobHeader {
  char magic[8];        // "DVKGLSL1"
  std::uint32_t stage;  // 0 vertex, 1 pixel
  std::uint32_t vertexSourceSize;
  std::uint32_t pixelSourceSize;
  std::uint32_t bindingCount;
  std::uint32_t reserved[2];
};
struct ShaderBlobBinding {
  char uniformName[32];  // NUL-terminated
  char samplerName[32];  // NUL-terminated
  std::uint32_t textureUnit;
  std::uint32_t samplerSlot;
};
#pragma pack(pop)
static_assert(sizeof(ShaderBlobHeader) == 32);
static_assert(sizeof(ShaderBlobBinding) == 72);

constexpr std::uint32_t kMaxShaderBlobBindings = 16;

struct ShaderSamplerBinding {
  std::string uniformName;
  std::string samplerName;
  std::uint32_t textureUnit = 0;
  std::uint32_t samplerSlot = 0;
};

struct ParsedShaderBlob {
  ShaderStage stage = ShaderStage::Vertex;
  std::string_view vertexSource;  // views into the record
  std::string_view pixelSource;
  std::vector<ShaderSamplerBinding> bindings;
  std::string_view source() const { return stage == ShaderStage::Vertex ? vertexSource : pixelSource; }
};

// Builds a record. Names longer than 31 bytes are refused (empty result), as are units or slots
// of 16 or more and more than 16 bindings.
std::vector<std::uint8_t> buildShaderBlob(ShaderStage stage, std::string_view vertexSource,
                                          std::string_view pixelSource,
                                          const std::vector<ShaderSamplerBinding>& bindings = {});

// Reads a record of exactly `size` bytes; false (out untouched) when it is not a whole, valid one.
bool parseShaderBlob(const void* data, std::size_t size, ParsedShaderBlob& out);

// Name a reflected block gets from its GLSL name in a stage: "Globals_VS" in the vertex stage is
// "$Globals"; "Light_PS" in the pixel stage is "Light"; a block of the other stage, or without a
// stage suffix, gives an empty name.
std::string reflectedBlockName(std::string_view glslName, ShaderStage stage);
// Slot order of a stage's blocks: "$Globals" first, the others by name.
void sortBlocksBySlot(std::vector<ConstantBufferInfo>& blocks);
// Splits "TEXCOORD1" into "TEXCOORD" and 1; a name without digits has index 0.
InputParameterInfo semanticOfInputName(std::string_view name);

// Reflection from the declarations of the GLSL text alone, with the std140 layout rules: what a
// device without a shader compiler reports (the recording device). Handles the scalar, vector and
// 4 x 4 matrix types and their arrays. False on a declaration it cannot read.
bool reflectGlslDeclarations(const ParsedShaderBlob& blob, ShaderReflection& out);

}  // namespace platform::gfx
