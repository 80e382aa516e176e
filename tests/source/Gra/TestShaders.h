#pragma once
// Small shader programs for the renderer's tests: a position-colour program like the 2D
// library's first one, and a textured one whose pixel stage has "$Globals" of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/ShaderBlob.h"
#include "source/Core/Core.h"
#include "source/Gra/GraShaderMgr.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/base/GraVertexFormatMgr.h"
#include "source/Gra/base/GraVertexStageSource.h"
#include "source/Gra/win/GraShaderWin.h"

namespace gratest {

// A vertex colour of red, green, blue and alpha bytes, as the renderer's vertices hold it.
constexpr std::uint32_t packRgba(std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) {
  return r | (g << 8) | (b << 16) | (a << 24);
}

// Has the renderer take vertices in pixels of a width x height target, the origin at its top left
// (depth passed through).
inline void usePixelProjection(Dovk::Gra::Renderer::CGraRenderer& renderer, float width, float height) {
  Dovk::Core::getIdentityMatrix(renderer.projection_);
  renderer.projection_.m[0][0] = 2.0f / width;
  renderer.projection_.m[1][1] = -2.0f / height;
  renderer.projection_.m[3][0] = -1.0f;
  renderer.projection_.m[3][1] = 1.0f;
}

constexpr const char* kColourPixel = R"(
in vec4 vColor;
layout(location = 0) out vec4 outColor;
void main() { outColor = vColor; }
)";

constexpr const char* kTexturedPixel = R"(
layout(std140) uniform Globals_PS { vec3 EdgeColor; float EdgeThreshold; mat4 ViewProjectionMtx; };
uniform sampler2D diffuseTex;
in vec4 vColor;
in vec2 vUv;
layout(location = 0) out vec4 outColor;
void main() {
  outColor = texture(diffuseTex, vUv) * vColor + vec4(EdgeColor * EdgeThreshold, 0.0) * ViewProjectionMtx[0][0];
}
)";

struct Program {
  Program(const std::string& vertex, const char* pixel)
      : vertexBlob(platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Vertex, vertex, pixel,
                                                  {{"diffuseTex", "sampler0", 0, 0}})),
        pixelBlob(platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Pixel, vertex, pixel,
                                                 {{"diffuseTex", "sampler0", 0, 0}})) {}
  std::shared_ptr<Dovk::Gra::CGraShaderWin> make(std::int32_t preset) const {
    auto shader = Dovk::Gra::CGraShaderMgr::s_singleton->createShader(vertexBlob.data(), pixelBlob.data(),
                                                                      vertexBlob.size(), pixelBlob.size());
    shader->setBlendPreset(preset);
    return shader;
  }
  std::vector<std::uint8_t> vertexBlob;
  std::vector<std::uint8_t> pixelBlob;
};

inline const Program& colourProgram() {
  static const Program program(Dovk::Gra::builtinVertexStageSource(true, false), kColourPixel);
  return program;
}
inline const Program& texturedProgram() {
  static const Program program(Dovk::Gra::builtinVertexStageSource(true, true), kTexturedPixel);
  return program;
}

constexpr const char* kTextureTimesColourPixel = R"(
uniform sampler2D diffuseTex;
in vec4 vColor;
in vec2 vUv;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(diffuseTex, vUv) * vColor; }
)";

// A textured program (texture x colour) and the program that outputs the colour alone, both on
// the position-colour-texture vertex stage, each in the six blend presets; with declared, their
// draw traits as the engine's sets declare them: output alpha the vertex colour's (times the
// texel's), the untextured twin for an opaque white texel, the opaque twin in preset 0.
struct TwinSet {
  explicit TwinSet(bool declared) {
    static const Program texturedPair(Dovk::Gra::builtinVertexStageSource(true, true), kTextureTimesColourPixel);
    static const Program colourPair(Dovk::Gra::builtinVertexStageSource(true, true), kColourPixel);
    for (std::int32_t preset = 0; preset < 6; ++preset) {
      textured[preset] = texturedPair.make(preset);
      untextured[preset] = colourPair.make(preset);
    }
    if (!declared) return;
    for (std::int32_t preset = 0; preset < 6; ++preset) {
      Dovk::Gra::SShaderDrawTraits traits;
      traits.colourAttribute = 1;
      traits.alpha = Dovk::Gra::PIXEL_ALPHA_VERTEX_TEXTURE;
      traits.opaque = textured[0];
      traits.untextured = untextured[preset];
      textured[preset]->setDrawTraits(traits);
      traits.alpha = Dovk::Gra::PIXEL_ALPHA_VERTEX;
      traits.opaque = untextured[0];
      traits.untextured.reset();
      traits.flatColour = [](std::uint32_t colour) { return colour; };
      untextured[preset]->setDrawTraits(traits);
    }
  }
  std::shared_ptr<Dovk::Gra::CGraShaderWin> textured[6];
  std::shared_ptr<Dovk::Gra::CGraShaderWin> untextured[6];
};

// The 2D library's vertex formats.
inline std::int32_t registerVc() {
  const Dovk::Gra::SVertexAttribute attributes[] = {{Dovk::Gra::VERTEX_ATTR_FLOAT32, 3},
                                                    {Dovk::Gra::VERTEX_ATTR_UNORM8, 4}};
  return Dovk::Gra::CGraVertexFormatMgr::s_singleton->createVertexFormat(attributes, 2, "GraUtil_VC");
}
inline std::int32_t registerVct() {
  const Dovk::Gra::SVertexAttribute attributes[] = {
      {Dovk::Gra::VERTEX_ATTR_FLOAT32, 3}, {Dovk::Gra::VERTEX_ATTR_UNORM8, 4}, {Dovk::Gra::VERTEX_ATTR_FLOAT32, 2}};
  return Dovk::Gra::CGraVertexFormatMgr::s_singleton->createVertexFormat(attributes, 3, "GraUtil_VCT");
}

struct VcVertex {
  float x, y, z;
  std::uint32_t colour;  // red in the lowest byte
};
struct VctVertex {
  float x, y, z;
  std::uint32_t colour;  // red in the lowest byte
  float u, v;
};

}  // namespace gratest
