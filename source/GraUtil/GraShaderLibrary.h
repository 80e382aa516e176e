#pragma once
// The built-in shader library of the 2D utilities: twelve small programs, each made once per
// blend preset, with the three 2D vertex formats. Program k in preset p is entry 6k + p.
// Made by GraUtil::initialize after the graphics module, released by GraUtil::terminate; the
// renderer may hold the shaders in recorded commands until its next flush, which comes first.
// Main thread only.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace Dovk::Gra {
class CGraShaderWin;
struct SVertexFormat;
}  // namespace Dovk::Gra

namespace Dovk::Framework::GraUtil {

// The programs, by what their pixel stage does.
enum EGraUtilProgram : std::int32_t {
  PROGRAM_COLOR = 0,              // VC: the vertex colour
  PROGRAM_TEXTURE_COLOR = 1,      // VCT: texture x colour
  PROGRAM_SHADOW = 2,             // VT: black with the texture's alpha
  PROGRAM_COLOR_CUT = 3,          // 0, discarding alpha 0
  PROGRAM_TEXTURE_COLOR_CUT = 4,  // 1, discarding alpha 0
  PROGRAM_SHADOW_CUT = 5,         // 2, discarding alpha 0
  PROGRAM_TINT = 6,               // VC: neutral-grey tint of the vertex colour
  PROGRAM_TEXTURE_TINT = 7,       // VCT: neutral-grey tint of the texture
  PROGRAM_TINT_CUT = 8,           // 6, discarding alpha 0
  PROGRAM_TEXTURE_TINT_CUT = 9,   // 7, discarding alpha 0
  PROGRAM_TEXT = 10,              // VCT: (1, 1, 1, texture alpha) x colour
  PROGRAM_TEXT_EDGE = 11,         // VCT: text with an outline of "EdgeColor"
  PROGRAM_COUNT = 12,
};
constexpr std::int32_t kBlendPresetCount = 6;

class CGraShaderLibrary {
 public:
  static CGraShaderLibrary* s_singleton;
  // Registers the formats and makes the 72 shaders. A shader that cannot be made ends the program
  // (the shader manager's error box).
  static void create();
  static void release();

  CGraShaderLibrary();
  ~CGraShaderLibrary();
  CGraShaderLibrary(const CGraShaderLibrary&) = delete;
  CGraShaderLibrary& operator=(const CGraShaderLibrary&) = delete;

  // Null for a program or preset out of range.
  const std::shared_ptr<Gra::CGraShaderWin>& shader(std::int32_t program, std::int32_t preset) const;
  // The vertex format id of a program (-1 out of range).
  std::int32_t formatId(std::int32_t program) const;
  Gra::SVertexFormat* format(std::int32_t program) const;

  // The blobs as made for the device (a test can build its own shaders from them).
  const void* vertexBlob(std::int32_t program) const { return vertexBlobs_[program]; }
  const void* pixelBlob(std::int32_t program) const { return pixelBlobs_[program]; }

 private:
  // What the renderer may draw each shader's draws with instead (SShaderDrawTraits).
  void declareDrawTraits();

  void* vertexBlobs_[PROGRAM_COUNT] = {};
  void* pixelBlobs_[PROGRAM_COUNT] = {};
  std::size_t vertexBlobSizes_[PROGRAM_COUNT] = {};
  std::size_t pixelBlobSizes_[PROGRAM_COUNT] = {};
  std::shared_ptr<Gra::CGraShaderWin> shaders_[PROGRAM_COUNT * kBlendPresetCount];
  Gra::SVertexFormat* formats_[PROGRAM_COUNT] = {};
};

}  // namespace Dovk::Framework::GraUtil
