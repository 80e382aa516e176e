#include "game/framework/GameShaders.h"

#include <array>
#include <utility>
#include <vector>

#include "platform/gfx/ShaderBlob.h"
#include "source/Gra/GraShaderMgr.h"
#include "source/Gra/win/GraShaderWin.h"

namespace Tavrin {

std::shared_ptr<Dovk::Gra::CGraShaderWin> g_gameShaders[kGameShaderSlots];

namespace {

// The vertex colour never reaches the output, but the pixel stages still read it in a test that
// is never true: an input that no stage reads is dropped from the program, and the textured 2D
// vertex format binds exactly three inputs.
//
// The engine uploads its row-vector matrices transposed, so each product is position * matrix:
// world, then view, then projection.
constexpr const char* kVertexCutOut = R"(
layout(std140) uniform Globals_VS { mat4 WorldMtx; mat4 ViewMtx; mat4 ProjectionMtx; };
layout(location = 0) in vec3 POSITION0;
layout(location = 1) in vec4 COLOR0;
layout(location = 2) in vec2 TEXCOORD0;
out vec4 vColor;
out vec2 vUv;
void main() {
  gl_Position = ((vec4(POSITION0, 1.0) * WorldMtx) * ViewMtx) * ProjectionMtx;
  vColor = COLOR0;
  vUv = TEXCOORD0;
}
)";
constexpr const char* kPixelCutOut = R"(
in vec4 vColor;
in vec2 vUv;
layout(location = 0) out vec4 outColor;
uniform sampler2D color_texture;
void main() {
  vec4 texel = texture(color_texture, vUv);
  if (texel.a < 0.1 || vColor.a < -1.0) discard;
  outColor = vec4(texel.rgb, 1.0);
}
)";

constexpr const char* kVertexFaintSum = R"(
layout(std140) uniform Globals_VS { mat4 WorldMtx; mat4 ViewMtx; mat4 ProjectionMtx; };
layout(location = 0) in vec3 POSITION0;
layout(location = 1) in vec4 COLOR0;
layout(location = 2) in vec2 TEXCOORD0;
out vec4 vColor;
out vec2 vUv[9];
void main() {
  gl_Position = ((vec4(POSITION0, 1.0) * WorldMtx) * ViewMtx) * ProjectionMtx;
  vColor = COLOR0;
  vec2 uv = clamp(TEXCOORD0, 0.0, 1.0);
  for (int i = 0; i < 9; ++i) vUv[i] = uv;
}
)";
constexpr const char* kPixelFaintSum = R"(
in vec4 vColor;
in vec2 vUv[9];
layout(location = 0) out vec4 outColor;
uniform sampler2D color_texture;
const float kWeights[9] = float[9](0.000276311, 0.000276071, 0.000276071, 0.000275353, 0.000275353,
                                   0.00027416, 0.00027416, 0.0002725, 0.0002725);
void main() {
  vec4 sum = vec4(0.0);
  for (int i = 0; i < 9; ++i) sum += texture(color_texture, vUv[i]) * kWeights[i];
  if (sum.a == 0.0 || vColor.a < -1.0) discard;
  outColor = sum;
}
)";

struct stcGameShaderBlobs {
  std::vector<std::uint8_t> vertex;
  std::vector<std::uint8_t> pixel;
};

using stcGameShaderBlobTable = std::array<stcGameShaderBlobs, kGameShaderKinds>;

stcGameShaderBlobTable makeGameShaderBlobs() {
  const std::vector<platform::gfx::ShaderSamplerBinding> bindings = {{"color_texture", "color_sampler", 0, 0}};
  const char* const sources[kGameShaderKinds][2] = {{kVertexCutOut, kPixelCutOut}, {kVertexFaintSum, kPixelFaintSum}};
  stcGameShaderBlobTable made;
  for (std::size_t kind = 0; kind < made.size(); ++kind) {
    made[kind].vertex = platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Vertex, sources[kind][0],
                                                       sources[kind][1], bindings);
    made[kind].pixel =
        platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Pixel, sources[kind][0], sources[kind][1], bindings);
  }
  return made;
}

// The blobs of both kinds, made once; the shaders point into them, so they live to exit.
const stcGameShaderBlobTable& gameShaderBlobs() {
  static const stcGameShaderBlobTable blobs = makeGameShaderBlobs();
  return blobs;
}

}  // namespace

void createGameShaders() {
  Dovk::Gra::CGraShaderMgr* shaders = Dovk::Gra::CGraShaderMgr::s_singleton;
  if (shaders == nullptr) return;
  const stcGameShaderBlobTable& blobs = gameShaderBlobs();
  for (std::int32_t kind = 0; kind < kGameShaderKinds; ++kind) {
    for (std::int32_t preset = 0; preset < kGameShaderPresets; ++preset) {
      const stcGameShaderBlobs& pair = blobs[static_cast<std::size_t>(kind)];
      auto shader = shaders->createShader(pair.vertex.data(), pair.pixel.data(), pair.vertex.size(), pair.pixel.size());
      if (shader) shader->setBlendPreset(preset);
      g_gameShaders[kind * kGameShaderPresets + preset] = std::move(shader);
    }
  }
  // The cut-out writes alpha 1 wherever it draws: its blended presets draw as its opaque one.
  for (std::int32_t preset = 0; preset < kGameShaderPresets; ++preset) {
    const auto& shader = g_gameShaders[preset];
    if (!shader) continue;
    Dovk::Gra::SShaderDrawTraits traits;
    traits.alpha = Dovk::Gra::PIXEL_ALPHA_ONE;
    traits.opaque = g_gameShaders[0];
    shader->setDrawTraits(traits);
  }
}

void releaseGameShaders() {
  for (auto& slot : g_gameShaders) slot.reset();
}

}  // namespace Tavrin
