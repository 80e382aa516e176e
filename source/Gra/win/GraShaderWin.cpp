/*
 * Builds a drawable shader from two compiled stage blobs and issues draws with it. createNative
 * makes the stage objects and remembers the blobs; setBlend then reflects those blobs into the
 * tables of constants and resource units, creates the "$Globals" buffers and makes the blend
 * state. After that, a bind selects the vertex format with its input layout and sets blend state
 * and stages on the device, and setVertex draws. Twin checks and constant copies read the
 * reflected tables, so they need a setBlend first.
 */
#include "source/Gra/win/GraShaderWin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Gra/GraMgr.h"
#include "source/Gra/base/GraIndexBuffer.h"

namespace Dovk::Gra {

using namespace platform::gfx;

namespace {
enum : std::uint32_t { OP_OFF = 0, OP_ADD = 1, OP_SUBTRACT = 2, OP_REV_SUBTRACT = 3, OP_MIN = 4, OP_MAX = 5 };
// The numbers must stay equal to those of the device's Blend values, because blendFactor casts a
// code straight across. The operation codes above are free of this, since blendOp translates them
// one by one.
enum : std::uint32_t {
  F_ZERO = 0,
  F_ONE = 1,
  F_SRC_COLOR = 2,
  F_INV_SRC_COLOR = 3,
  F_SRC_ALPHA = 4,
  F_INV_SRC_ALPHA = 5,
  F_DEST_COLOR = 6,
  F_INV_DEST_COLOR = 7,
  F_DEST_ALPHA = 8,
  F_INV_DEST_ALPHA = 9,
  F_SRC_ALPHA_SAT = 10
};

BlendOp blendOp(std::uint32_t code) {
  switch (code) {
    case OP_SUBTRACT: return BlendOp::Subtract;
    case OP_REV_SUBTRACT: return BlendOp::ReverseSubtract;
    case OP_MIN: return BlendOp::Min;
    case OP_MAX: return BlendOp::Max;
    default: return BlendOp::Add;  // 0 (off) and add
  }
}
// A code above 10 becomes One instead of being cast to a value outside the enumeration.
Blend blendFactor(std::uint32_t code) { return code <= F_SRC_ALPHA_SAT ? static_cast<Blend>(code) : Blend::One; }
}  // namespace

const CGraBlendDesc kBlendPresets[6] = {
    {15, OP_OFF, OP_OFF, F_ONE, F_ONE, F_ZERO, F_ZERO},
    {15, OP_ADD, OP_ADD, F_SRC_ALPHA, F_SRC_ALPHA, F_INV_SRC_ALPHA, F_INV_SRC_ALPHA},
    {15, OP_ADD, OP_ADD, F_SRC_ALPHA, F_ONE, F_ONE, F_ONE},
    {15, OP_REV_SUBTRACT, OP_REV_SUBTRACT, F_SRC_ALPHA, F_SRC_ALPHA, F_ONE, F_ONE},
    {15, OP_ADD, OP_ADD, F_DEST_COLOR, F_SRC_ALPHA, F_ZERO, F_INV_SRC_ALPHA},
    {1, OP_ADD, OP_ADD, F_ZERO, F_ZERO, F_ONE, F_ONE},
};

CGraShaderWin::~CGraShaderWin() {
  attributeNames_.clear();
  blendState_.reset();
  layout_.reset();
  pixelShader_.reset();
  vertexShader_.reset();
}

// failedStage is written only on failure and must not be null then. A missing device is reported
// as a failure of the vertex stage, the first one that would have needed it.
Result CGraShaderWin::createNative(Device* device, const void* vertexBlob, std::size_t vertexSize,
                                   const void* pixelBlob, std::size_t pixelSize, const char** failedStage) {
  if (device == nullptr) {
    *failedStage = "CreateVertexShader";
    return kErrorInvalidCall;
  }
  if (Result result = device->createVertexShader(vertexBlob, vertexSize, vertexShader_); failed(result)) {
    *failedStage = "CreateVertexShader";
    return result;
  }
  // A blob is recorded only once its stage object exists. reflectStage and createInputLayout read
  // it again later through this pointer, and reflectStage skips a stage whose pointer is still
  // null.
  vertexBlob_ = vertexBlob;
  vertexBlobSize_ = vertexSize;
  if (Result result = device->createPixelShader(pixelBlob, pixelSize, pixelShader_); failed(result)) {
    *failedStage = "CreatePixelShader";
    return result;
  }
  pixelBlob_ = pixelBlob;
  pixelBlobSize_ = pixelSize;
  return kOk;
}

// A number outside 0 to 5 leaves the present blend and reflection untouched.
void CGraShaderWin::setBlendPreset(std::int32_t preset) {
  if (preset < 0 || preset >= 6) {
    DOVK_BAD_ROUTE();
    return;
  }
  setBlend(kBlendPresets[preset]);
}

// Records the variables of one stage's "$Globals" and creates the native buffer that holds them.
// runningOffset grows by the plain sizes of the variables; the caller rounds it up afterwards.
// False only when the native buffer cannot be created.
bool CGraShaderWin::addGlobals(Device* device, std::int32_t stage, std::int32_t index, const ConstantBufferInfo& info,
                               std::uint32_t& runningOffset) {
  globalsIndex_[stage] = index;
  std::uint32_t sum = 0;
  std::uint32_t handle = 0;
  for (const ShaderVariableInfo& member : info.variables) {
    auto* variable = new CGraShaderVariable;
    variable->handle = handle++;
    variable->sizeInWords = static_cast<std::uint16_t>(member.size / 4);
    variable->offset = static_cast<std::uint16_t>(member.offset);
    variable->size = static_cast<std::uint16_t>(member.size);
    // emplace leaves an existing entry alone, and the table holds plain pointers. On a repeated
    // name the earlier variable is therefore deleted here and the later one takes its place.
    auto [slot, inserted] = variables_[stage].emplace(member.name, variable);
    if (!inserted) {
      delete slot->second;
      slot->second = variable;
    }
    runningOffset += member.size;
    sum += member.size;
  }
  // The buffer must reach past the last variable with its padding: the reflected layout size,
  // which is never below the sum of the sizes.
  const std::uint32_t byteWidth = std::max(info.size, (sum + 15) / 16 * 16);
  // Example: variables of 64 and 12 bytes sum to 76, which rounds up to 80; a larger reflected
  // size wins over that.
  globalsSize_[stage] = byteWidth;
  constantBuffers_[stage][index].size = byteWidth;
  // An empty "$Globals" counts as success and gets no native buffer.
  if (byteWidth == 0) return true;
  BufferDesc desc;
  desc.byteWidth = byteWidth;
  desc.usage = Usage::Dynamic;
  desc.bindFlags = kBindConstantBuffer;
  desc.cpuWrite = true;
  return succeeded(device->createBuffer(desc, nullptr, constantBuffers_[stage][index].native));
}

// A stage without a blob, or one that cannot be reflected, also returns true and simply adds
// nothing to the tables. False means that a "$Globals" buffer could not be created, which makes
// setBlend stop.
bool CGraShaderWin::reflectStage(Device* device, std::int32_t stage) {
  const void* blob = stage == STAGE_VERTEX ? vertexBlob_ : pixelBlob_;
  const std::size_t size = stage == STAGE_VERTEX ? vertexBlobSize_ : pixelBlobSize_;
  if (blob == nullptr) return true;
  ShaderReflection reflection;
  if (failed(device->reflectShader(blob, size, reflection))) return true;
  if (stage == STAGE_VERTEX) vertexInputCount_ = static_cast<std::uint32_t>(reflection.inputs.size());
  // Constant buffers past kMaxConstantBuffers are ignored, so that an index below this count fits
  // the per-stage array.
  constantBufferCount_[stage] =
      std::min<std::int32_t>(static_cast<std::int32_t>(reflection.constantBuffers.size()), kMaxConstantBuffers);
  std::uint32_t runningOffset = 0;
  auto addBuffer = [&](std::int32_t index) -> bool {
    const ConstantBufferInfo& info = reflection.constantBuffers[static_cast<std::size_t>(index)];
    if (info.kind != ConstantBufferKind::Constant) {
      DOVK_BAD_ROUTE();
      return true;
    }
    constantBufferNames_[stage][info.name] = index;
    // Only "$Globals" moves the running offset. If it holds 76 bytes of variables and comes first,
    // it gets offset 0 and the buffers after it get 80.
    constantBuffers_[stage][index].offset = runningOffset;
    constantBuffers_[stage][index].handle = static_cast<std::uint32_t>(index);
    if (info.name == "$Globals") {
      if (!addGlobals(device, stage, index, info, runningOffset)) return false;
      runningOffset = (runningOffset + 15) / 16 * 16;
    }
    return true;
  };
  // The vertex stage takes its constant buffers in reflected order. The pixel stage walks its
  // bound resources instead, since it also has to collect texture and read-write units.
  if (stage == STAGE_VERTEX) {
    for (std::int32_t index = 0; index < constantBufferCount_[stage]; ++index) {
      if (!addBuffer(index)) return false;
    }
    return true;
  }
  for (const BoundResourceInfo& resource : reflection.boundResources) {
    switch (resource.kind) {
      case ResourceKind::ConstantBuffer:
        // The bind point serves as the index of the reflected buffer too; one at or past the count
        // is skipped.
        if (resource.bindPoint < static_cast<std::uint32_t>(constantBufferCount_[stage]) &&
            !addBuffer(static_cast<std::int32_t>(resource.bindPoint)))
          return false;
        break;
      case ResourceKind::Texture:
      case ResourceKind::Sampler:
        resources_[resource.name] = static_cast<std::int32_t>(resource.bindPoint);
        // This is the highest unit plus one, not the number of textures: a single texture at unit
        // 3 gives 4.
        textureUnitCount_ = std::max(textureUnitCount_, static_cast<std::int32_t>(resource.bindPoint) + 1);
        break;
      default:
        // Every kind not named above lands here. The flag tells read-write textures from the rest
        // and is kept for units 0 to 15 only.
        rwResources_[resource.name] = static_cast<std::int32_t>(resource.bindPoint);
        if (resource.bindPoint < 16) rwFlags_[resource.bindPoint] = resource.kind == ResourceKind::RwTexture;
        rwUnitCount_ = std::max(rwUnitCount_, static_cast<std::int32_t>(resource.bindPoint) + 1);
        break;
    }
  }
  return true;
}

// Mind the result: false means it ran to its end, true that it stopped early because there was no
// device or a "$Globals" buffer could not be made. The description is stored even without a
// device.
bool CGraShaderWin::setBlend(const CGraBlendDesc& desc) {
  blend_ = desc;
  // Reflection below adds to the tables and raises the unit counts by maximum, so the results of
  // an earlier call have to go first.
  clearReflection();
  Device* device = CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr;
  if (device == nullptr) return true;
  if (!reflectStage(device, STAGE_VERTEX)) return true;
  if (!reflectStage(device, STAGE_PIXEL)) return true;
  for (std::int32_t stage = 0; stage < STAGE_COUNT; ++stage) {
    for (int slot = 0; slot < 4; ++slot) {
      // The names are looked up once here for each stage; null marks a matrix that the stage does
      // not declare.
      const auto found = variables_[stage].find(kMatrixNames[slot]);
      matrixVariables_[stage][slot] = found != variables_[stage].end() ? found->second : nullptr;
    }
    if (globalsIndex_[stage] == -1) globalsSize_[stage] = 0;
  }
  BlendDesc native;
  native.alphaToCoverage = false;
  // One active operation turns blending on for colour and alpha together. The other one, if off,
  // then acts as an add, because blendOp maps it so.
  const bool blending = desc.colorOp != OP_OFF || desc.alphaOp != OP_OFF;
  for (std::uint32_t target = 0; target < kMaxRenderTargets; ++target) {
    native.enable[target] = blending;
    native.writeMask[target] = 15;
  }
  native.srcColor = blendFactor(desc.srcColor);
  native.destColor = blendFactor(desc.destColor);
  native.colorOp = blendOp(desc.colorOp);
  native.srcAlpha = blendFactor(desc.srcAlpha);
  native.destAlpha = blendFactor(desc.destAlpha);
  native.alphaOp = blendOp(desc.alphaOp);
  blendState_.reset();
  device->createBlendState(native, blendState_);
  return false;
}

// Of the presets, 0 passes by having no blending and 1 by its factors. Presets 2 and 3 keep the
// whole destination, 4 scales the source colour by the destination, and 5 fails on its mask of 1.
bool CGraShaderWin::blendHidesWhatIsBehindAtFullAlpha() const {
  if ((blend_.sampleMask & 15) != 15) return false;
  if (blend_.colorOp == OP_OFF && blend_.alphaOp == OP_OFF) return true;
  // source x (1 or its alpha) + destination x (0 or one minus the source alpha): the source alone
  // at alpha 1.
  const auto source = [](std::uint32_t factor) { return factor == F_ONE || factor == F_SRC_ALPHA; };
  const auto destination = [](std::uint32_t factor) { return factor == F_ZERO || factor == F_INV_SRC_ALPHA; };
  const auto adds = [](std::uint32_t op) { return op == OP_ADD || op == OP_OFF; };
  return adds(blend_.colorOp) && adds(blend_.alphaOp) && source(blend_.srcColor) && source(blend_.srcAlpha) &&
         destination(blend_.destColor) && destination(blend_.destAlpha);
}

// Equal table sizes together with every name of this shader being found in the other prove that
// the other has no extra variable, so one direction of lookup is enough.
bool CGraShaderWin::sameConstantLayout(const CGraShaderWin& other) const {
  for (std::int32_t stage = 0; stage < STAGE_COUNT; ++stage) {
    if (globalsSize_[stage] != other.globalsSize_[stage] || globalsIndex_[stage] != other.globalsIndex_[stage] ||
        constantBufferCount_[stage] != other.constantBufferCount_[stage] ||
        constantBufferNames_[stage] != other.constantBufferNames_[stage] ||
        variables_[stage].size() != other.variables_[stage].size()) {
      return false;
    }
    for (const auto& [name, variable] : variables_[stage]) {
      const CGraShaderVariable* twin = other.variable(stage, name);
      if (twin == nullptr || twin->offset != variable->offset || twin->size != variable->size ||
          twin->sizeInWords != variable->sizeInWords) {
        return false;
      }
    }
  }
  return true;
}

// The twins are held weakly, so this shader does not keep them alive, and an empty or expired one
// is skipped. Both shaders need their reflection before this call, as the layouts are compared
// here and not again at draw time.
void CGraShaderWin::setDrawTraits(const SShaderDrawTraits& traits) {
  traits_ = traits;
  // The loop works on this shader's own copy of the traits, so refusing a twin leaves the caller's
  // structure unchanged.
  for (std::weak_ptr<CGraShaderWin>* twin : {&traits_.opaque, &traits_.untextured}) {
    const std::shared_ptr<CGraShaderWin> shader = twin->lock();
    if (!shader) continue;
    const bool fits = sameConstantLayout(*shader);
    DOVK_ASSERT_TEXT(fits, "twin->sameConstantLayout");
    if (!fits) twin->reset();
  }
}

// Copies words into a variable and cuts off what would run past the variable or the mapped buffer.
// source points at the data for firstWord, not at the start of the variable. Example: offset 64,
// size 16, firstWord 1 and four words give bytes 68 to 84, cut at 80, so 12 bytes are copied.
void CGraShaderWin::copyConstants(void* mapped, std::uint32_t mappedSize, const CGraShaderVariable* variable,
                                  std::uint32_t firstWord, std::uint32_t wordCount, const void* source) const {
  if (mapped == nullptr || variable == nullptr || source == nullptr) return;
  // The sums are made in 64 bits so that a large word index cannot wrap round to a small offset
  // and get past the limits below.
  const std::uint64_t start = variable->offset + std::uint64_t{firstWord} * 4;
  std::uint64_t end = start + std::uint64_t{wordCount} * 4;
  // A variable of size 0 sets no limit of its own; the mapped size still does.
  const std::uint64_t variableEnd = variable->size != 0 ? variable->offset + std::uint64_t{variable->size} : end;
  end = std::min({end, variableEnd, std::uint64_t{mappedSize}});
  if (end <= start) return;
  std::memcpy(static_cast<std::uint8_t*>(mapped) + start, source, static_cast<std::size_t>(end - start));
}

// The row is the type and the column the component count less one: type 5 with count 4 gives
// R8G8B8A8_UNORM. Three components exist only for the 32-bit types; other combinations assert and
// return Unknown.
Format CGraShaderWin::getDataFormat(std::int32_t type, std::int32_t count) {
  static constexpr Format kTable[8][4] = {
      {Format::R32_FLOAT, Format::R32G32_FLOAT, Format::R32G32B32_FLOAT, Format::R32G32B32A32_FLOAT},
      {Format::R16_FLOAT, Format::R16G16_FLOAT, Format::Unknown, Format::R16G16B16A16_FLOAT},
      {Format::R8_SNORM, Format::R8G8_SNORM, Format::Unknown, Format::R8G8B8A8_SNORM},
      {Format::R16_SNORM, Format::R16G16_SNORM, Format::Unknown, Format::R16G16B16A16_SNORM},
      {Format::R32_SINT, Format::R32G32_SINT, Format::R32G32B32_SINT, Format::R32G32B32A32_SINT},
      {Format::R8_UNORM, Format::R8G8_UNORM, Format::Unknown, Format::R8G8B8A8_UNORM},
      {Format::R16_UNORM, Format::R16G16_UNORM, Format::Unknown, Format::R16G16B16A16_UNORM},
      {Format::R32_UINT, Format::R32G32_UINT, Format::R32G32B32_UINT, Format::R32G32B32A32_UINT},
  };
  // Only the low byte is the component count, so 0x104 counts as 4.
  const std::int32_t components = count & 0xFF;
  const Format format =
      type >= 0 && type < 8 && components >= 1 && components <= 4 ? kTable[type][components - 1] : Format::Unknown;
  DOVK_ASSERT_TEXT(format != Format::Unknown, "format != DXGI_FORMAT_UNKNOWN");
  return format;
}

// Pairs the vertex stage's inputs with the bound format's attributes purely by position, so both
// must list them in the same order. When the counts differ it prints both and makes no layout.
void CGraShaderWin::createInputLayout(bool structured) {
  Device* device = CGraMgr::s_singleton != nullptr ? CGraMgr::s_singleton->device() : nullptr;
  if (device == nullptr || boundFormat_ == nullptr) return;
  ShaderReflection reflection;
  if (failed(device->reflectShader(vertexBlob_, vertexBlobSize_, reflection))) return;
  shaderAttrCount_ = static_cast<std::uint32_t>(reflection.inputs.size());
  if (boundFormat_->attributeCount != shaderAttrCount_) {
    Core::debugPrintf("Format:%s , %d segments\n", boundFormat_->name, static_cast<int>(boundFormat_->attributeCount));
    Core::debugPrintf("...but shader attributeCount:%d\n", static_cast<int>(shaderAttrCount_));
    return;
  }
  std::vector<InputElement> elements;
  attributeNames_.clear();
  for (std::uint32_t i = 0; i < shaderAttrCount_; ++i) {
    const InputParameterInfo& input = reflection.inputs[i];
    // The names stop at 16, while the elements go on for every input.
    if (attributeNames_.size() < 16) {
      char name[128];
      std::snprintf(name, sizeof name, "atr%d: index:%d sematic:%s", static_cast<int>(i),
                    static_cast<int>(input.semanticIndex), input.semanticName.c_str());
      attributeNames_.emplace_back(name);
    }
    InputElement element;
    element.semanticName = input.semanticName;
    element.semanticIndex = input.semanticIndex;
    element.format = getDataFormat(boundFormat_->attributes[i].type, boundFormat_->attributes[i].count);
    element.slot = 0;
    element.offset = boundFormat_->offsets[i];  // each element follows the one before it
    element.perInstance = !structured;
    element.stepRate = 0;
    elements.push_back(std::move(element));
  }
  layout_.reset();
  if (failed(device->createInputLayout(elements.data(), static_cast<std::uint32_t>(elements.size()), vertexBlob_,
                                       vertexBlobSize_, layout_)))
    return;
  // The format keeps a reference too, so a shader bound with it later takes this layout without
  // reflecting again.
  boundFormat_->inputLayout = layout_;
}

// Works on the input layout only when the format changes. An unknown format id asserts and keeps
// the format and layout of the bind before. The layout itself reaches the device in setVertex.
void CGraShaderWin::bind(Device* device, std::int32_t formatId, bool structured) {
  DOVK_ASSERT(isCompute() == false);
  SVertexFormat* format =
      CGraVertexFormatMgr::s_singleton != nullptr ? CGraVertexFormatMgr::s_singleton->getFormat(formatId) : nullptr;
  DOVK_ASSERT(format);
  if (format != nullptr && format != boundFormat_) {
    boundFormat_ = format;
    // The layout of the format bound before must not feed this format's vertices, even when
    // no layout can be made for this one.
    layout_.reset();
    if (!format->inputLayout) {
      createInputLayout(structured);
    } else {
      layout_ = format->inputLayout;
    }
  }
  if (device != nullptr) {
    // The sample mask is not part of the blend state object, so it has to be passed with each
    // bind.
    device->setBlendState(blendState_.get(), nullptr, blend_.sampleMask);
    device->setVertexShader(vertexShader_.get());
    device->setPixelShader(pixelShader_.get());
  }
  bind_ = structured ? BIND_TYPE_STRUCTURED : BIND_TYPE_SEGMENT;
}

void CGraShaderWin::bindSegmentVp(Device* device, std::int32_t formatId) { bind(device, formatId, false); }
void CGraShaderWin::bindStructuredVp(Device* device, std::int32_t formatId) { bind(device, formatId, true); }

// Needs a bind first, which supplies the layout and the stride. With an index buffer vertexCount
// is the number of indices to draw; one without a native buffer is treated as none. segments is
// only checked, not used for the draw.
void CGraShaderWin::setVertex(Device* device, Buffer* vertexBuffer, std::int32_t segments, std::uint32_t vertexCount,
                              CGraIndexBuffer* indexBuffer, std::uint32_t indexOffset) {
  DOVK_ASSERT(bind_ != BIND_TYPE_UNBIND);
  DOVK_ASSERT(segments >= 1);
  if (device == nullptr) return;
  device->setInputLayout(layout_.get());
  device->setVertexBuffer(0, vertexBuffer, vertexStride(), 0);
  if (indexBuffer != nullptr && indexBuffer->native() != nullptr) {
    // The index width follows from the entry count alone: 65535 entries are read as 16-bit
    // indices, 65536 as 32-bit. The contents must have been written in the same width.
    device->setIndexBuffer(indexBuffer->native(),
                           indexBuffer->entryCount() < 65536 ? IndexFormat::Uint16 : IndexFormat::Uint32, indexOffset);
    device->drawIndexed(vertexCount, 0, 0);
  } else {
    device->draw(vertexCount, 0);
  }
}

}  // namespace Dovk::Gra
