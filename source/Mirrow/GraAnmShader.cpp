#include "source/Mirrow/GraAnmShader.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/ShaderBlob.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Gra/GraShaderMgr.h"
#include "source/Gra/base/GraVertexFormatMgr.h"
#include "source/Gra/base/GraVertexStageSource.h"
#include "source/Gra/win/GraShaderWin.h"

namespace Dovk::Mirrow {

namespace {

constexpr const char* kFormatName = "Mirrow_VCT";

#define MIRROW_PIXEL_HEAD \
  "in vec4 vColor;\nin vec2 vUv;\nlayout(location = 0) out vec4 outColor;\nuniform sampler2D diffuseTex;\n"
// Bright: the vertex colour works at double range around 0.5, which leaves the texel unchanged;
// below it darkens, above it adds toward white.
#define MIRROW_BRIGHT                                                                              \
  "vec4 bright(vec4 t, vec4 c) {\n"                                                                \
  "  return vec4(t.rgb * 2.0 * max(c.rgb, vec3(0.5)) + 2.0 * min(c.rgb - vec3(0.5), vec3(0.0)),\n" \
  "              t.a * c.a);\n"                                                                    \
  "}\n"

constexpr const char* kPixel[MIRROW_SHADER_MODES] = {
    MIRROW_PIXEL_HEAD "void main() { outColor = texture(diffuseTex, vUv) * vColor; }\n",
    MIRROW_PIXEL_HEAD MIRROW_BRIGHT "void main() { outColor = bright(texture(diffuseTex, vUv), vColor); }\n",
    MIRROW_PIXEL_HEAD
    "void main() {\n  vec4 c = texture(diffuseTex, vUv) * vColor;\n  if (c.a == 0.0) discard;\n  outColor = c;\n}\n",
    MIRROW_PIXEL_HEAD MIRROW_BRIGHT
    "void main() {\n  vec4 c = bright(texture(diffuseTex, vUv), vColor);\n  if (c.a == 0.0) discard;\n"
    "  outColor = c;\n}\n",
    MIRROW_PIXEL_HEAD "void main() { outColor = vColor; }\n",
    MIRROW_PIXEL_HEAD MIRROW_BRIGHT "void main() { outColor = bright(vec4(1.0), vColor); }\n",
    MIRROW_PIXEL_HEAD "void main() {\n  if (vColor.a == 0.0) discard;\n  outColor = vColor;\n}\n",
    MIRROW_PIXEL_HEAD MIRROW_BRIGHT
    "void main() {\n  vec4 c = bright(vec4(1.0), vColor);\n  if (c.a == 0.0) discard;\n  outColor = c;\n}\n",
};

#undef MIRROW_PIXEL_HEAD
#undef MIRROW_BRIGHT

std::int32_t registerFormat() {
  using Gra::SVertexAttribute;
  static const SVertexAttribute kVct[] = {
      {Gra::VERTEX_ATTR_FLOAT32, 3}, {Gra::VERTEX_ATTR_UNORM8, 4}, {Gra::VERTEX_ATTR_FLOAT32, 2}};
  Gra::CGraVertexFormatMgr* manager = Gra::CGraVertexFormatMgr::s_singleton;
  if (manager == nullptr) return -1;
  const std::int32_t id = manager->createVertexFormat(kVct, 3, kFormatName);
  if (id >= 0) return id;
  for (std::int32_t other = 0; other < manager->formatCount(); ++other) {
    if (std::strcmp(manager->getFormat(other)->name, kFormatName) == 0) return other;
  }
  return -1;
}

// What the untextured programs output for one vertex colour: the colour itself; and through the
// bright curve of a white texel, 2 x max(c, 0.5) + 2 x min(c - 0.5, 0) = 2c for each of red, green
// and blue, which an 8-bit target holds as twice the byte, at most 255 (2c x 255 is a whole
// number, far from a rounding boundary), with the alpha as it is.
std::uint32_t mirrowFlatColour(std::uint32_t colour) { return colour; }
std::uint32_t mirrowFlatBrightColour(std::uint32_t colour) {
  std::uint32_t out = colour & 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8)
    out |= std::min<std::uint32_t>(2 * ((colour >> shift) & 0xFF), 255) << shift;
  return out;
}

void* copyBlob(const std::vector<std::uint8_t>& blob, std::size_t& size) {
  size = blob.size();
  void* copy = cv::memory::alloc(static_cast<std::uint32_t>(blob.size()), 128);
  if (copy != nullptr) std::memcpy(copy, blob.data(), blob.size());
  return copy;
}

}  // namespace

CMirrowShaderSet::CMirrowShaderSet() {
  if (Gra::CGraShaderMgr::s_singleton == nullptr) return;
  formatId_ = registerFormat();
  const std::vector<platform::gfx::ShaderSamplerBinding> bindings = {{"diffuseTex", "sampler0", 0, 0}};
  // The vertex stage every built-in program shares: position through the world and view-projection
  // matrices, colour and texture coordinate passed on.
  const std::string vertexSource = Gra::builtinVertexStageSource(true, true);
  const char* vertexText = vertexSource.c_str();
  for (std::int32_t mode = 0; mode < MIRROW_SHADER_MODES; ++mode) {
    std::size_t vertexSize = 0;
    std::size_t pixelSize = 0;
    const auto vertexBlob =
        platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Vertex, vertexText, kPixel[mode], bindings);
    const auto pixelBlob =
        platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Pixel, vertexText, kPixel[mode], bindings);
    // Every program's vertex stage is the same text; the blob names its pixel partner, so each
    // program keeps its own.
    void* vertex = copyBlob(vertexBlob, vertexSize);
    pixelBlobs_[mode] = copyBlob(pixelBlob, pixelSize);
    if (mode == 0) {
      vertexBlob_ = vertex;
    } else {
      extraVertexBlobs_[mode] = vertex;
    }
    for (std::int32_t preset = 0; preset < kMirrowBlendPresets; ++preset) {
      auto& slot = shaders_[mode * kMirrowBlendPresets + preset];
      slot = Gra::CGraShaderMgr::s_singleton->createShader(vertex, pixelBlobs_[mode], vertexSize, pixelSize);
      if (slot) slot->setBlendPreset(preset);
    }
  }
  // Every mode's output alpha is the vertex colour's (attribute 1), times the texel's where it
  // samples one; the untextured mode of each outputs what it would with an opaque white texel.
  for (std::int32_t mode = 0; mode < MIRROW_SHADER_MODES; ++mode) {
    const bool textured = mode < MIRROW_SHADER_UNTEXTURED;
    for (std::int32_t preset = 0; preset < kMirrowBlendPresets; ++preset) {
      const std::shared_ptr<Gra::CGraShaderWin>& slot = shaders_[mode * kMirrowBlendPresets + preset];
      if (!slot) continue;
      Gra::SShaderDrawTraits traits;
      traits.alpha = textured ? Gra::PIXEL_ALPHA_VERTEX_TEXTURE : Gra::PIXEL_ALPHA_VERTEX;
      traits.colourAttribute = 1;
      if (mode == MIRROW_SHADER_UNTEXTURED + MIRROW_SHADER_NORMAL) traits.flatColour = mirrowFlatColour;
      if (mode == MIRROW_SHADER_UNTEXTURED + MIRROW_SHADER_BRIGHT) traits.flatColour = mirrowFlatBrightColour;
      traits.opaque = shaders_[mode * kMirrowBlendPresets];
      if (textured) traits.untextured = shaders_[(mode + MIRROW_SHADER_UNTEXTURED) * kMirrowBlendPresets + preset];
      slot->setDrawTraits(traits);
    }
  }
}

CMirrowShaderSet::~CMirrowShaderSet() {
  for (auto& shader : shaders_) shader.reset();
  cv::memory::free(vertexBlob_);
  for (void*& blob : extraVertexBlobs_) cv::memory::free(blob);
  for (void*& blob : pixelBlobs_) cv::memory::free(blob);
}

const std::shared_ptr<Gra::CGraShaderWin>& CMirrowShaderSet::shader(std::int32_t mode, std::int32_t preset) const {
  static const std::shared_ptr<Gra::CGraShaderWin> kNone;
  if (mode < 0 || mode >= MIRROW_SHADER_MODES || preset < 0 || preset >= kMirrowBlendPresets) return kNone;
  return shaders_[mode * kMirrowBlendPresets + preset];
}

}  // namespace Dovk::Mirrow
