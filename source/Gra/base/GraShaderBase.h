#pragma once
// What the engine learns about a shader from its blobs: per stage the constant buffers by name,
// the "$Globals" variables, the four standard matrices; the pixel stage's texture and sampler
// bind points. CGraShaderWin (win/GraShaderWin.h) fills it. Main thread only.
#include <cstdint>
#include <map>
#include <string>

#include "platform/gfx/GfxDevice.h"

namespace Dovk::Gra {

// One "$Globals" variable; owned by its stage's map.
struct CGraShaderVariable {
  std::uint32_t handle = 0;  // its index in the stage's reflection
  std::uint16_t sizeInWords = 0;
  std::uint16_t offset = 0;  // bytes from the start of the buffer
  std::uint16_t size = 0;    // bytes
};

// Seven words: sample mask, colour and alpha operations, source colour and alpha factors,
// destination colour and alpha factors.
struct CGraBlendDesc {
  std::uint32_t sampleMask;
  std::uint32_t colorOp;
  std::uint32_t alphaOp;
  std::uint32_t srcColor;
  std::uint32_t srcAlpha;
  std::uint32_t destColor;
  std::uint32_t destAlpha;
};
static_assert(sizeof(CGraBlendDesc) == 28);

// Stage indices of the per-stage tables.
enum EShaderStage : std::int32_t { STAGE_VERTEX = 0, STAGE_PIXEL = 1, STAGE_COUNT = 2 };
// Matrix slots, as the parameter buffers' setMatrix numbers them.
enum EMatrixSlot : std::int32_t {
  MATRIX_PROJECTION = 0,
  MATRIX_VIEW = 1,
  MATRIX_WORLD = 2,
  MATRIX_VIEW_PROJECTION = 3
};

class CGraShaderBase {
 public:
  static constexpr std::int32_t kMaxConstantBuffers = 15;
  static constexpr const char* kMatrixNames[4] = {"ProjectionMtx", "ViewMtx", "WorldMtx", "ViewProjectionMtx"};

  struct SConstantBufferSlot {
    platform::gfx::Ref<platform::gfx::Buffer> native;  // only for "$Globals"
    std::uint32_t handle = 0;
    std::uint32_t offset = 0;  // where the buffer starts in the stage's running layout
    std::uint32_t size = 0;
  };

  CGraShaderBase() = default;
  virtual ~CGraShaderBase();
  CGraShaderBase(const CGraShaderBase&) = delete;
  CGraShaderBase& operator=(const CGraShaderBase&) = delete;

  virtual bool isCompute() const = 0;
  // Stores the descriptor, reflects the blobs and makes the blend state; false on success.
  virtual bool setBlend(const CGraBlendDesc& desc) = 0;
  virtual bool query() const = 0;
  // Copies wordCount words of source into a mapped copy of mappedSize bytes, at the variable's
  // offset plus firstWord words; what would fall outside the variable or the copy is not written.
  virtual void copyConstants(void* mapped, std::uint32_t mappedSize, const CGraShaderVariable* variable,
                             std::uint32_t firstWord, std::uint32_t wordCount, const void* source) const = 0;

  // The "$Globals" variable of a stage, or null.
  const CGraShaderVariable* variable(std::int32_t stage, const std::string& name) const;

  std::map<std::string, std::int32_t> constantBufferNames_[STAGE_COUNT];
  SConstantBufferSlot constantBuffers_[STAGE_COUNT][kMaxConstantBuffers];
  std::int32_t constantBufferCount_[STAGE_COUNT] = {0, 0};
  std::int32_t globalsIndex_[STAGE_COUNT] = {-1, -1};
  std::map<std::string, CGraShaderVariable*> variables_[STAGE_COUNT];
  std::uint32_t globalsSize_[STAGE_COUNT] = {0, 0};
  CGraShaderVariable* matrixVariables_[STAGE_COUNT][4] = {};
  std::map<std::string, std::int32_t> resources_;  // pixel-stage textures and samplers
  std::int32_t textureUnitCount_ = 0;
  std::map<std::string, std::int32_t> rwResources_;
  bool rwFlags_[16] = {};
  std::int32_t rwUnitCount_ = 0;

 protected:
  void clearReflection();
};

}  // namespace Dovk::Gra
