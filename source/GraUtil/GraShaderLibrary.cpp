/*
 * Holds the GLSL text of the pixel programs and turns each into a vertex blob and a pixel blob,
 * from which one shader per blend preset is made. The constructor does the work in one pass: it
 * registers the vertex formats, builds the blobs, creates the shaders and finally declares their
 * draw traits. The tables are matched by position alone, so the format, program and preset numbers
 * tie them together. The lookups afterwards check ranges and read the filled arrays. The graphics
 * managers have to exist before create: without them the formats or shaders stay empty and lookups
 * answer -1 or null.
 */
#include "source/GraUtil/GraShaderLibrary.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/ShaderBlob.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Singleton.h"
#include "source/Gra/GraShaderMgr.h"
#include "source/Gra/base/GraVertexFormatMgr.h"
#include "source/Gra/base/GraVertexStageSource.h"
#include "source/Gra/win/GraShaderWin.h"

namespace Dovk::Framework::GraUtil {

namespace {

// The values index kFormatNames, the attribute tables in registerFormat and formatIds in the
// constructor, so a new or moved format has to change in all of them together.
enum EFormat : std::int32_t { FORMAT_VC = 0, FORMAT_VT = 1, FORMAT_VCT = 2 };

// The pixel stages share their inputs; textured ones sample "diffuseTex" through "sampler0".
#define DOVK_PIXEL_HEAD "in vec4 vColor;\nin vec2 vUv;\nlayout(location = 0) out vec4 outColor;\n"
// The sampler name must stay the one in the constructor's binding list, which refers to the
// texture by this text.
#define DOVK_TEXTURE_HEAD "uniform sampler2D diffuseTex;\n"
// Neutral-grey tint of t by c: 0.5 leaves t as it is, less darkens it, more adds towards white (so
// even black brightens). The untextured programs tint white.
#define DOVK_TINT \
  "vec3 tint(vec3 t, vec3 c) { return t * 2.0 * min(c, vec3(0.5)) + 2.0 * max(c - vec3(0.5), vec3(0.0)); }\n"

constexpr const char* kPixelColor = DOVK_PIXEL_HEAD "void main() { outColor = vColor; }\n";
constexpr const char* kPixelTextureColor =
    DOVK_PIXEL_HEAD DOVK_TEXTURE_HEAD "void main() { outColor = texture(diffuseTex, vUv) * vColor; }\n";
constexpr const char* kPixelShadow =
    DOVK_PIXEL_HEAD DOVK_TEXTURE_HEAD "void main() { outColor = vec4(0.0, 0.0, 0.0, texture(diffuseTex, vUv).a); }\n";
// A discarded pixel writes neither colour nor depth, unlike one merely blended with alpha 0. The
// test is for exactly 0, so an 8-bit alpha of 1 is still drawn.
constexpr const char* kPixelColorCut =
    DOVK_PIXEL_HEAD "void main() {\n  if (vColor.a == 0.0) discard;\n  outColor = vColor;\n}\n";
// The test is on the product, so a pixel goes when either the texel or the vertex colour has alpha
// 0.
constexpr const char* kPixelTextureColorCut = DOVK_PIXEL_HEAD DOVK_TEXTURE_HEAD
    "void main() {\n  vec4 c = texture(diffuseTex, vUv) * vColor;\n  if (c.a == 0.0) discard;\n  outColor = c;\n}\n";
constexpr const char* kPixelShadowCut = DOVK_PIXEL_HEAD DOVK_TEXTURE_HEAD
    "void main() {\n  float a = texture(diffuseTex, vUv).a;\n  if (a == 0.0) discard;\n"
    "  outColor = vec4(0.0, 0.0, 0.0, a);\n}\n";
constexpr const char* kPixelTint =
    DOVK_PIXEL_HEAD DOVK_TINT "void main() { outColor = vec4(tint(vec3(1.0), vColor.rgb), vColor.a); }\n";
// A texel channel of 0.4 becomes 0.2 with a vertex channel of 0.25, and 0.4 + 0.5 = 0.9 with 0.75.
// Alpha is not tinted but multiplied.
constexpr const char* kPixelTextureTint = DOVK_PIXEL_HEAD DOVK_TEXTURE_HEAD DOVK_TINT
    "void main() {\n  vec4 t = texture(diffuseTex, vUv);\n"
    "  outColor = vec4(tint(t.rgb, vColor.rgb), t.a * vColor.a);\n}\n";
constexpr const char* kPixelTintCut = DOVK_PIXEL_HEAD DOVK_TINT
    "void main() {\n  if (vColor.a == 0.0) discard;\n  outColor = vec4(tint(vec3(1.0), vColor.rgb), vColor.a);\n}\n";
constexpr const char* kPixelTextureTintCut = DOVK_PIXEL_HEAD DOVK_TEXTURE_HEAD DOVK_TINT
    "void main() {\n  vec4 t = texture(diffuseTex, vUv);\n  vec4 c = vec4(tint(t.rgb, vColor.rgb), t.a * vColor.a);\n"
    "  if (c.a == 0.0) discard;\n  outColor = c;\n}\n";
// Only the alpha of the font texture counts here; its colour channels are ignored and the vertex
// colour supplies the glyph's colour.
constexpr const char* kPixelText = DOVK_PIXEL_HEAD DOVK_TEXTURE_HEAD
    "void main() { outColor = vec4(1.0, 1.0, 1.0, texture(diffuseTex, vUv).a) * vColor; }\n";
// Text with an edge: the alpha of the texel and its eight neighbours one texel away. The glyph
// takes the largest of the nine, so the outline grows one texel around it; the share of empty
// neighbours s blends the vertex colour towards "EdgeColor" once it passes the threshold.
constexpr const char* kPixelTextEdge = DOVK_PIXEL_HEAD DOVK_TEXTURE_HEAD
    "layout(std140) uniform Globals_PS { vec3 EdgeColor; float EdgeThreshold; };\n"
    "void main() {\n"
    "  float a[9];\n"
    "  a[0] = textureOffset(diffuseTex, vUv, ivec2(-1, -1)).a;\n"
    "  a[1] = textureOffset(diffuseTex, vUv, ivec2(0, -1)).a;\n"
    "  a[2] = textureOffset(diffuseTex, vUv, ivec2(1, -1)).a;\n"
    "  a[3] = textureOffset(diffuseTex, vUv, ivec2(-1, 0)).a;\n"
    "  a[4] = texture(diffuseTex, vUv).a;\n"
    "  a[5] = textureOffset(diffuseTex, vUv, ivec2(1, 0)).a;\n"
    "  a[6] = textureOffset(diffuseTex, vUv, ivec2(-1, 1)).a;\n"
    "  a[7] = textureOffset(diffuseTex, vUv, ivec2(0, 1)).a;\n"
    "  a[8] = textureOffset(diffuseTex, vUv, ivec2(1, 1)).a;\n"
    "  float largest = 0.0;\n"
    "  float sum = 0.0;\n"
    "  for (int i = 0; i < 9; ++i) {\n"
    "    largest = max(largest, a[i]);\n"
    "    sum += a[i];\n"
    "  }\n"
    "  float s = 1.0 - sum / 9.0;\n"
    "  float t = EdgeThreshold;\n"
    "  float k = t < s ? (s - t) / (1.0 - t) : s;\n"
    "  outColor = vec4((1.0 - k) * vColor.rgb + k * EdgeColor, largest);\n"
    "}\n";

#undef DOVK_PIXEL_HEAD
#undef DOVK_TEXTURE_HEAD
#undef DOVK_TINT

// The format decides which inputs the generated vertex stage passes on, so it must offer what the
// pixel source reads.
struct SProgramSource {
  EFormat format;
  const char* pixel;
};
// Row k is program k of EGraUtilProgram. A row left out would shift the later programs and leave
// the last one with a null source; kAlpha in declareDrawTraits follows the same order.
constexpr SProgramSource kPrograms[PROGRAM_COUNT] = {
    {FORMAT_VC, kPixelColor},
    {FORMAT_VCT, kPixelTextureColor},
    {FORMAT_VT, kPixelShadow},
    {FORMAT_VC, kPixelColorCut},
    {FORMAT_VCT, kPixelTextureColorCut},
    {FORMAT_VT, kPixelShadowCut},
    {FORMAT_VC, kPixelTint},
    {FORMAT_VCT, kPixelTextureTint},
    {FORMAT_VC, kPixelTintCut},
    {FORMAT_VCT, kPixelTextureTintCut},
    {FORMAT_VCT, kPixelText},
    {FORMAT_VCT, kPixelTextEdge},
};
// These names are also the key by which registerFormat finds a format that is already there.
constexpr const char* kFormatNames[3] = {"GraUtil_VC", "GraUtil_VT", "GraUtil_VCT"};

// The id of a format, registering it unless a format of that name exists already.
std::int32_t registerFormat(EFormat which) {
  using Gra::SVertexAttribute;
  // The attributes mirror the vertex structs in GraUtil.h: 12 bytes of position plus 4 of colour
  // make the 16 of SVertexVC, 12 + 8 the 20 of SVertexVT, and 12 + 4 + 8 the 24 of SVertexVCT.
  // Changing one side alone would make the renderer read vertices wrongly.
  static const SVertexAttribute kVc[] = {{Gra::VERTEX_ATTR_FLOAT32, 3}, {Gra::VERTEX_ATTR_UNORM8, 4}};
  static const SVertexAttribute kVt[] = {{Gra::VERTEX_ATTR_FLOAT32, 3}, {Gra::VERTEX_ATTR_FLOAT32, 2}};
  static const SVertexAttribute kVct[] = {
      {Gra::VERTEX_ATTR_FLOAT32, 3}, {Gra::VERTEX_ATTR_UNORM8, 4}, {Gra::VERTEX_ATTR_FLOAT32, 2}};
  Gra::CGraVertexFormatMgr* manager = Gra::CGraVertexFormatMgr::s_singleton;
  if (manager == nullptr) return -1;
  const SVertexAttribute* attributes[3] = {kVc, kVt, kVct};
  const std::uint32_t counts[3] = {2, 2, 3};
  // A negative answer is not final: the name may be taken, in which case the search below finds
  // the id of the existing format.
  const std::int32_t id = manager->createVertexFormat(attributes[which], counts[which], kFormatNames[which]);
  if (id >= 0) return id;
  for (std::int32_t other = 0; other < manager->formatCount(); ++other) {
    if (std::strcmp(manager->getFormat(other)->name, kFormatNames[which]) == 0) return other;
  }
  return -1;
}

// The colour program outputs the vertex colour as it is.
std::uint32_t graUtilFlatColour(std::uint32_t colour) { return colour; }

// Copies a blob into memory the library owns, because the vector it comes from ends with the
// constructor's loop pass while the shaders go on using the bytes. The destructor frees the
// copies.
void* copyBlob(const std::vector<std::uint8_t>& blob) {
  void* copy = cv::memory::alloc(static_cast<std::uint32_t>(blob.size()), 128);
  if (copy != nullptr) std::memcpy(copy, blob.data(), blob.size());
  return copy;
}

}  // namespace

CGraShaderLibrary* CGraShaderLibrary::s_singleton = nullptr;

void CGraShaderLibrary::create() { Core::createSingleton(s_singleton, "CGraShaderLibrary", DOVK_HERE); }
void CGraShaderLibrary::release() { Core::releaseSingleton(s_singleton, "CGraShaderLibrary", DOVK_HERE); }

CGraShaderLibrary::CGraShaderLibrary() {
  std::int32_t formatIds[3];
  for (std::int32_t which = 0; which < 3; ++which) formatIds[which] = registerFormat(static_cast<EFormat>(which));

  // The same list goes to all programs, including the untextured ones that declare no such
  // sampler.
  const std::vector<platform::gfx::ShaderSamplerBinding> bindings = {{"diffuseTex", "sampler0", 0, 0}};
  for (std::int32_t program = 0; program < PROGRAM_COUNT; ++program) {
    const SProgramSource& source = kPrograms[program];
    const std::int32_t id = formatIds[source.format];
    formats_[program] = id >= 0 && Gra::CGraVertexFormatMgr::s_singleton != nullptr
                            ? Gra::CGraVertexFormatMgr::s_singleton->getFormat(id)
                            : nullptr;
    // The two flags ask for colour and texture coordinates: VC gives true and false, VT false and
    // true, VCT true and true.
    const std::string vertex = Gra::builtinVertexStageSource(source.format != FORMAT_VT, source.format != FORMAT_VC);
    // Both calls receive both sources; the stage argument selects which of the two the blob is
    // for.
    const auto vertexBlob =
        platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Vertex, vertex, source.pixel, bindings);
    const auto pixelBlob =
        platform::gfx::buildShaderBlob(platform::gfx::ShaderStage::Pixel, vertex, source.pixel, bindings);
    vertexBlobs_[program] = copyBlob(vertexBlob);
    pixelBlobs_[program] = copyBlob(pixelBlob);
    vertexBlobSizes_[program] = vertexBlob.size();
    pixelBlobSizes_[program] = pixelBlob.size();
    // Without the shader manager the blobs and formats are still filled in, but the shader slots
    // stay empty and useProgram in GraUtil.cpp then answers false.
    if (Gra::CGraShaderMgr::s_singleton == nullptr) continue;
    for (std::int32_t preset = 0; preset < kBlendPresetCount; ++preset) {
      auto& slot = shaders_[program * kBlendPresetCount + preset];
      // The presets of a program share one pair of blobs and differ only in the blend preset set
      // afterwards, so no blob may be freed while one of these shaders is in use.
      slot = Gra::CGraShaderMgr::s_singleton->createShader(vertexBlobs_[program], pixelBlobs_[program],
                                                           vertexBlobSizes_[program], pixelBlobSizes_[program]);
      if (slot) slot->setBlendPreset(preset);
    }
  }
  // Comes after the loop because the traits refer to the preset 0 shader of each program, which
  // must exist by then.
  declareDrawTraits();
}

void CGraShaderLibrary::declareDrawTraits() {
  // The output alpha of each program: the vertex colour's (attribute 1 of the VC and VCT formats),
  // times the texel's for the textured ones; the shadows' and the outlined text's are the
  // texture's own reading and stay unknown.
  constexpr Gra::EPixelAlpha kAlpha[PROGRAM_COUNT] = {
      Gra::PIXEL_ALPHA_VERTEX,         Gra::PIXEL_ALPHA_VERTEX_TEXTURE, Gra::PIXEL_ALPHA_UNKNOWN,
      Gra::PIXEL_ALPHA_VERTEX,         Gra::PIXEL_ALPHA_VERTEX_TEXTURE, Gra::PIXEL_ALPHA_UNKNOWN,
      Gra::PIXEL_ALPHA_VERTEX,         Gra::PIXEL_ALPHA_VERTEX_TEXTURE, Gra::PIXEL_ALPHA_VERTEX,
      Gra::PIXEL_ALPHA_VERTEX_TEXTURE, Gra::PIXEL_ALPHA_VERTEX_TEXTURE, Gra::PIXEL_ALPHA_UNKNOWN,
  };
  for (std::int32_t program = 0; program < PROGRAM_COUNT; ++program) {
    for (std::int32_t preset = 0; preset < kBlendPresetCount; ++preset) {
      const std::shared_ptr<Gra::CGraShaderWin>& slot = shaders_[program * kBlendPresetCount + preset];
      if (!slot) continue;
      Gra::SShaderDrawTraits traits;
      traits.alpha = kAlpha[program];
      // Attribute 1 is the colour in VC and VCT but the texture coordinates in VT, so programs of
      // unknown alpha name no colour attribute.
      traits.colourAttribute = kAlpha[program] == Gra::PIXEL_ALPHA_UNKNOWN ? -1 : 1;
      // Only this program gives the vertex colour unchanged at each pixel: its cut version drops
      // pixels and the tints compute a new colour.
      if (program == PROGRAM_COLOR) traits.flatColour = graUtilFlatColour;
      // The first slot of the program's group is its opaque preset. For program 1 in preset 1,
      // slot 7, this is slot 6.
      traits.opaque = shaders_[program * kBlendPresetCount];
      slot->setDrawTraits(traits);
    }
  }
}

CGraShaderLibrary::~CGraShaderLibrary() {
  for (std::int32_t program = 0; program < PROGRAM_COUNT; ++program) {
    cv::memory::free(vertexBlobs_[program]);
    cv::memory::free(pixelBlobs_[program]);
    vertexBlobs_[program] = pixelBlobs_[program] = nullptr;
  }
  // The shaders point into the blobs; the renderers have flushed before terminate, so nothing
  // draws with them any more.
  for (auto& shader : shaders_) shader.reset();
}

const std::shared_ptr<Gra::CGraShaderWin>& CGraShaderLibrary::shader(std::int32_t program, std::int32_t preset) const {
  // The result is a reference, so the empty answer needs an object that outlives the call.
  static const std::shared_ptr<Gra::CGraShaderWin> kNone;
  if (program < 0 || program >= PROGRAM_COUNT || preset < 0 || preset >= kBlendPresetCount) return kNone;
  return shaders_[program * kBlendPresetCount + preset];
}

std::int32_t CGraShaderLibrary::formatId(std::int32_t program) const {
  // Also answers -1 for a valid program whose format could not be registered.
  if (program < 0 || program >= PROGRAM_COUNT || formats_[program] == nullptr) return -1;
  return formats_[program]->id;
}

Gra::SVertexFormat* CGraShaderLibrary::format(std::int32_t program) const {
  return program >= 0 && program < PROGRAM_COUNT ? formats_[program] : nullptr;
}

}  // namespace Dovk::Framework::GraUtil
