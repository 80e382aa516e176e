// The OpenGL 3.3 core device. One context serves every device object of the process: a device
// made while earlier objects are alive shares them (a device made again after a loss keeps the
// states, shaders, textures and buffers of the old one usable). The context is current on the
// thread that made the first device; calls from other threads are refused, and objects released
// there are deleted on that thread at its next call.
//
// Rendering conventions: every target is a framebuffer object whose row 0 is the top row. The
// vertex stage is wrapped so that clip-space y is negated (the top of the viewport lands on row 0)
// and depth 0..1 becomes OpenGL's -1..1; the negation mirrors the winding, so the front-face rule
// is inverted when applied. Presenting copies buffer 0 into the window upside down and stretched
// to the window's size.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFault.h"
#include "platform/gfx/PlainObjects.h"
#include "platform/gfx/ShaderBlob.h"
#include "platform/gfx/gl/GlFormats.h"
#include "platform/gfx/gl/GlFunctions.h"
#include "platform/gfx/gl/GlShaderCompiler.h"
#include "platform/gfx/gl/GlShareGroup.h"
#include "platform/gfx/gl/GlSwapChain.h"
#include "platform/kernel/DebugOutput.h"

namespace platform::gfx::gl {

void logLine(const std::string& text) { outputDebugString("[gl] " + text + "\n"); }
const char kTag = 0;
ShareGroup* ShareGroup::live = nullptr;

std::string reflectionKey(const ParsedShaderBlob& blob) {
  return (blob.stage == ShaderStage::Vertex ? "v" : "p") + stageKey(ShaderStage::Vertex, blob.vertexSource, {}) +
         stageKey(ShaderStage::Pixel, blob.pixelSource, blob.bindings);
}

std::string stageKey(ShaderStage stage, std::string_view source, const std::vector<ShaderSamplerBinding>& bindings) {
  std::string key(1, stage == ShaderStage::Vertex ? 'v' : 'p');
  // Lengths first, so that no source and bindings can read as another.
  key += std::to_string(source.size());
  key += ':';
  key.append(source);
  if (stage == ShaderStage::Pixel) {
    for (const ShaderSamplerBinding& binding : bindings) {
      key += '\0' + binding.uniformName + '\0' + binding.samplerName + '\0' + std::to_string(binding.textureUnit) +
             '\0' + std::to_string(binding.samplerSlot);
    }
  }
  return key;
}

namespace {

GLenum comparison(Comparison c) {
  static constexpr GLenum kTable[] = {GL_NEVER,   GL_LESS,     GL_EQUAL,  GL_LEQUAL,
                                      GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return kTable[static_cast<std::size_t>(c) & 7];
}
GLenum stencilOp(StencilOp op) {
  static constexpr GLenum kTable[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                      GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return kTable[static_cast<std::size_t>(op) & 7];
}
GLenum blendFactor(Blend blend) {
  static constexpr GLenum kTable[] = {GL_ZERO,
                                      GL_ONE,
                                      GL_SRC_COLOR,
                                      GL_ONE_MINUS_SRC_COLOR,
                                      GL_SRC_ALPHA,
                                      GL_ONE_MINUS_SRC_ALPHA,
                                      GL_DST_COLOR,
                                      GL_ONE_MINUS_DST_COLOR,
                                      GL_DST_ALPHA,
                                      GL_ONE_MINUS_DST_ALPHA,
                                      GL_SRC_ALPHA_SATURATE};
  const auto index = static_cast<std::size_t>(blend);
  return index < std::size(kTable) ? kTable[index] : GL_ONE;
}
GLenum blendOp(BlendOp op) {
  static constexpr GLenum kTable[] = {GL_FUNC_ADD, GL_FUNC_SUBTRACT, GL_FUNC_REVERSE_SUBTRACT, GL_MIN, GL_MAX};
  const auto index = static_cast<std::size_t>(op);
  return index < std::size(kTable) ? kTable[index] : GL_FUNC_ADD;
}
GLenum topologyMode(Topology topology) {
  switch (topology) {
    case Topology::LineList: return GL_LINES;
    case Topology::TriangleList: return GL_TRIANGLES;
    case Topology::TriangleStrip: return GL_TRIANGLE_STRIP;
    default: return 0;
  }
}
GLint addressMode(AddressMode mode) {
  switch (mode) {
    case AddressMode::Wrap: return GL_REPEAT;
    case AddressMode::Border: return GL_CLAMP_TO_BORDER;
    default: return GL_CLAMP_TO_EDGE;
  }
}

// --- Device ------------------------------------------------------------------------------------

class GlDevice final : public GlDeviceAccess {
 public:
  GlDevice(Ref<ShareGroup> group, std::uint32_t flags)
      : GlDeviceAccess(&kTag), group_(std::move(group)), gl_(group_->gl), checkErrors_((flags & kCreateDebug) != 0) {
    gl_.GenVertexArrays(1, &vertexArray_);
    gl_.GenFramebuffers(1, &scratchFramebuffer_);
    SamplerDesc defaults;
    defaults.filter = Filter::Linear;
    createSamplerState(defaults, defaultSampler_);
    gl_.BindVertexArray(vertexArray_);
    group_->bound.vertexArray = vertexArray_;
    clearState();
  }

  ShareGroup& group() override { return *group_; }
  Functions& functions() override { return gl_; }
  GLuint scratchFramebuffer() const override { return scratchFramebuffer_; }
  // After work of its own on the framebuffer bindings (present, read-back) the device rebinds.
  void touchTargets() override {
    dirty_ |= kDirtyTargets | kDirtyRaster | kDirtyBlend | kDirtyDepth;
    // The framebuffer binding moved under the device whose state is applied, if another: it
    // applies everything again before it draws or clears in its framebuffer.
    if (group_->bound.pipelineOwner != this) group_->bound.pipelineOwner = nullptr;
  }

  Result createBuffer(const BufferDesc& desc, const void* initialData, Ref<Buffer>& out) override {
    out.reset();
    if (!group_->onOwnerThread()) return kErrorInvalidCall;
    group_->drain();
    if (Result fault = takeFault(FaultPoint::CreateBuffer); failed(fault)) return fault;
    if (desc.byteWidth == 0) return kErrorInvalidArg;
    if (desc.usage == Usage::Immutable && initialData == nullptr) return kErrorInvalidArg;
    if ((desc.bindFlags & (kBindVertexBuffer | kBindIndexBuffer | kBindConstantBuffer)) == 0) return kErrorInvalidArg;
    auto* buffer = new GlBuffer(group_, desc);
    Ref<Buffer> ref = Ref<Buffer>::adopt(buffer);
    if (desc.usage == Usage::Dynamic || desc.cpuWrite) buffer->shadow.assign(desc.byteWidth, 0);
    buffer->streamed = desc.usage == Usage::Dynamic && desc.cpuWrite && (desc.bindFlags & kBindIndexBuffer) == 0 &&
                       initialData == nullptr;
    buffer->ring = (desc.bindFlags & kBindConstantBuffer) != 0 ? 1 : 0;
    buffer->name = group_->newBufferName();
    if (!buffer->streamed) {
      bindCopyWrite(buffer->name);
      const GLenum usage = desc.usage == Usage::Dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
      gl_.BufferData(GL_COPY_WRITE_BUFFER, desc.byteWidth, initialData, usage);
    }
    if ((desc.bindFlags & kBindIndexBuffer) != 0) buffer->measureIdentity(initialData);
    // A buffer given its storage here is asked whether it got it (load time); a streamed one gets
    // its storage as it is written, so only the debug device asks after it.
    if ((checkErrors_ || !buffer->streamed) && gl_.GetError() == GL_OUT_OF_MEMORY) return kErrorOutOfMemory;
    out = std::move(ref);
    return kOk;
  }

  Result createTexture2D(const TextureDesc& desc, const InitialData* initialData, Ref<Texture2D>& out) override {
    out.reset();
    if (!group_->onOwnerThread()) return kErrorInvalidCall;
    group_->drain();
    if (Result fault = takeFault(FaultPoint::CreateTexture); failed(fault)) return fault;
    const TextureFormat format = textureFormat(desc.format);
    if (format.internalFormat == 0 || desc.width == 0 || desc.height == 0 || desc.width > 16384 || desc.height > 16384)
      return kErrorInvalidArg;
    if (format.compressed && !group_->s3tc) return kErrorUnsupported;
    if ((desc.bindFlags & kBindRenderTarget) != 0 && !format.renderable) return kErrorInvalidArg;
    if ((desc.bindFlags & kBindDepthStencil) != 0 && !format.depth) return kErrorInvalidArg;
    if (desc.usage == Usage::Immutable && (initialData == nullptr || initialData->data == nullptr))
      return kErrorInvalidArg;

    // Rows of the upload: pixel rows, or rows of 4 x 4 blocks.
    const std::uint32_t unitBytes = formatBytes(desc.format);
    const std::uint32_t across = format.compressed ? (desc.width + 3) / 4 : desc.width;
    const std::uint32_t rows = format.compressed ? (desc.height + 3) / 4 : desc.height;
    const std::uint32_t tightPitch = across * unitBytes;
    std::vector<std::uint8_t> packed;
    const void* pixels = nullptr;
    if (initialData != nullptr && initialData->data != nullptr) {
      const std::uint32_t pitch = initialData->rowPitch != 0 ? initialData->rowPitch : tightPitch;
      if (pitch < tightPitch) return kErrorInvalidArg;
      const std::uint64_t needed = std::uint64_t{pitch} * (rows - 1) + tightPitch;
      const std::uint64_t available = initialData->byteSize != 0 ? initialData->byteSize : std::uint64_t{pitch} * rows;
      if (available < needed) return kErrorInvalidArg;
      const auto* source = static_cast<const std::uint8_t*>(initialData->data);
      if (pitch == tightPitch) {
        pixels = source;
      } else {
        packed.resize(std::size_t{tightPitch} * rows);
        for (std::uint32_t row = 0; row < rows; ++row) {
          std::memcpy(packed.data() + std::size_t{row} * tightPitch, source + std::size_t{row} * pitch, tightPitch);
        }
        pixels = packed.data();
      }
    }

    auto* texture = new GlTexture(group_, desc);
    Ref<Texture2D> ref = Ref<Texture2D>::adopt(texture);
    texture->name = group_->newTextureName();
    gl_.ActiveTexture(GL_TEXTURE0);
    group_->bound.activeTexture = GL_TEXTURE0;
    group_->bound.textures[0] = 0;  // unbound again below
    gl_.BindTexture(GL_TEXTURE_2D, texture->name);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    if (format.alphaOnly) {
      gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_ZERO);
      gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_G, GL_ZERO);
      gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_ZERO);
      gl_.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_RED);
    }
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    const auto width = static_cast<GLsizei>(desc.width);
    const auto height = static_cast<GLsizei>(desc.height);
    if (format.compressed) {
      const auto size = static_cast<GLsizei>(std::size_t{tightPitch} * rows);
      std::vector<std::uint8_t> zeros;
      if (pixels == nullptr) {
        zeros.assign(static_cast<std::size_t>(size), 0);
        pixels = zeros.data();
      }
      gl_.CompressedTexImage2D(GL_TEXTURE_2D, 0, format.internalFormat, width, height, 0, size, pixels);
    } else {
      gl_.TexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format.internalFormat), width, height, 0, format.format,
                     format.type, pixels);
    }
    gl_.BindTexture(GL_TEXTURE_2D, 0);
    dirty_ |= kDirtyTextures;
    // Pictures are made as stages load, where asking the driver costs nothing that shows; a picture
    // without its storage must not be taken for one that has it.
    const GLenum error = gl_.GetError();
    if (error == GL_OUT_OF_MEMORY) return kErrorOutOfMemory;
    if (error != GL_NO_ERROR) {
      logLine("texture creation failed: error " + std::to_string(error));
      return kErrorInvalidArg;
    }
    out = std::move(ref);
    return kOk;
  }

  template <class ViewBase>
  Result createView(FaultPoint point, std::uint32_t neededBind, Texture2D* texture, Format format, Ref<ViewBase>& out) {
    out.reset();
    if (!group_->onOwnerThread()) return kErrorInvalidCall;
    return makePlainView<GlTexture>(&kTag, point, neededBind, texture, format, out);
  }
  Result createShaderResourceView(Texture2D* texture, Format format, Ref<ShaderResourceView>& out) override {
    return createView(FaultPoint::CreateShaderResourceView, kBindShaderResource, texture, format, out);
  }
  Result createRenderTargetView(Texture2D* texture, Format format, Ref<RenderTargetView>& out) override {
    return createView(FaultPoint::CreateRenderTargetView, kBindRenderTarget, texture, format, out);
  }
  Result createDepthStencilView(Texture2D* texture, Format format, Ref<DepthStencilView>& out) override {
    return createView(FaultPoint::CreateDepthStencilView, kBindDepthStencil, texture, format, out);
  }

  Result createBlendState(const BlendDesc& desc, Ref<BlendState>& out) override {
    return makePlainState(&kTag, FaultPoint::CreateBlendState, desc, out);
  }
  Result createDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>& out) override {
    return makePlainState(&kTag, FaultPoint::CreateDepthStencilState, desc, out);
  }
  Result createRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>& out) override {
    return makePlainState(&kTag, FaultPoint::CreateRasterizerState, desc, out);
  }
  Result createSamplerState(const SamplerDesc& desc, Ref<SamplerState>& out) override {
    out.reset();
    if (!group_->onOwnerThread()) return kErrorInvalidCall;
    if (Result fault = takeFault(FaultPoint::CreateSamplerState); failed(fault)) return fault;
    auto* sampler = new GlSampler(group_, desc);
    Ref<SamplerState> ref = Ref<SamplerState>::adopt(sampler);
    gl_.GenSamplers(1, &sampler->name);
    const GLuint s = sampler->name;
    const bool linear = desc.filter == Filter::Linear;
    gl_.SamplerParameteri(s, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    gl_.SamplerParameteri(s, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl_.SamplerParameteri(s, GL_TEXTURE_WRAP_S, addressMode(desc.addressU));
    gl_.SamplerParameteri(s, GL_TEXTURE_WRAP_T, addressMode(desc.addressV));
    gl_.SamplerParameteri(s, GL_TEXTURE_WRAP_R, addressMode(desc.addressW));
    gl_.SamplerParameterf(s, GL_TEXTURE_LOD_BIAS, desc.mipLodBias);
    gl_.SamplerParameterf(s, GL_TEXTURE_MIN_LOD, desc.minLod);
    gl_.SamplerParameterf(s, GL_TEXTURE_MAX_LOD, desc.maxLod);
    gl_.SamplerParameterfv(s, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
    out = std::move(ref);
    return kOk;
  }

  Result createInputLayout(const InputElement* elements, std::uint32_t count, const void* vertexBlob,
                           std::size_t blobSize, Ref<InputLayout>& out) override {
    out.reset();
    if (!group_->onOwnerThread()) return kErrorInvalidCall;
    if (Result fault = takeFault(FaultPoint::CreateInputLayout); failed(fault)) return fault;
    if (elements == nullptr || count == 0 || count > 16) return kErrorInvalidArg;
    for (std::uint32_t k = 0; k < count; ++k) {
      if (vertexFormat(elements[k].format).components == 0 || elements[k].slot >= 16) return kErrorInvalidArg;
    }
    ShaderReflection reflection;
    if (Result result = reflectShader(vertexBlob, blobSize, reflection); failed(result)) return result;
    if (reflection.stage != ShaderStage::Vertex) return kErrorInvalidArg;
    if (!feedsEveryInput(reflection, elements, count)) return kErrorInvalidArg;
    out = Ref<InputLayout>::adopt(new PlainInputLayout(&kTag, std::vector<InputElement>(elements, elements + count)));
    return kOk;
  }

  // The compiled stage of a source: the one compiled before while anybody holds it, else compiled
  // now. Null when it does not compile.
  std::shared_ptr<const CompiledStage> compiledStage(ShaderStage stage, std::string_view source,
                                                     const std::vector<ShaderSamplerBinding>& bindings) {
    std::string key = stageKey(stage, source, bindings);
    if (auto found = group_->stages.find(key); found != group_->stages.end()) {
      if (std::shared_ptr<CompiledStage> live = found->second.lock()) return live;
    }
    ++group_->stageCompiles;
    const GLuint name = compileStage(gl_, stage, source);
    if (name == 0) return nullptr;
    auto made = std::make_shared<CompiledStage>(
        group_, key, name, stage == ShaderStage::Pixel ? bindings : std::vector<ShaderSamplerBinding>{});
    group_->stages[std::move(key)] = made;
    return made;
  }

  // The program of a pair of stages, linked the first time the pair is asked for; null when it
  // does not link.
  Program* programOf(const CompiledStage& vertex, const CompiledStage& pixel) {
    const auto key = std::make_pair(vertex.serial, pixel.serial);
    auto found = group_->programs.find(key);
    if (found != group_->programs.end()) return found->second.name != 0 ? &found->second : nullptr;
    ++group_->programLinks;
    Program program = linkDrawProgram(gl_, vertex.name, pixel.name, pixel.bindings);
    if (program.name != 0) {
      group_->bound.program = program.name;  // linking left it in use
      dirty_ |= kDirtyProgram;
    }
    auto inserted = group_->programs.emplace(key, std::move(program)).first;
    return inserted->second.name != 0 ? &inserted->second : nullptr;
  }

  template <class ShaderImpl, class ShaderBase>
  Result createShader(ShaderStage stage, FaultPoint point, const void* blob, std::size_t size, Ref<ShaderBase>& out) {
    out.reset();
    if (!group_->onOwnerThread()) return kErrorInvalidCall;
    group_->drain();
    if (Result fault = takeFault(point); failed(fault)) return fault;
    ParsedShaderBlob parsed;
    if (!parseShaderBlob(blob, size, parsed) || parsed.stage != stage) return kErrorInvalidArg;
    std::shared_ptr<const CompiledStage> compiled = compiledStage(stage, parsed.source(), parsed.bindings);
    if (!compiled) return kErrorFail;
    out = Ref<ShaderBase>::adopt(new ShaderImpl(std::move(compiled), stage));
    return kOk;
  }
  Result createVertexShader(const void* blob, std::size_t size, Ref<VertexShader>& out) override {
    return createShader<GlVertexShader>(ShaderStage::Vertex, FaultPoint::CreateVertexShader, blob, size, out);
  }
  Result createPixelShader(const void* blob, std::size_t size, Ref<PixelShader>& out) override {
    return createShader<GlPixelShader>(ShaderStage::Pixel, FaultPoint::CreatePixelShader, blob, size, out);
  }

  Result reflectShader(const void* blob, std::size_t size, ShaderReflection& out) override {
    if (!group_->onOwnerThread()) return kErrorInvalidCall;
    if (Result fault = takeFault(FaultPoint::ReflectShader); failed(fault)) return fault;
    ParsedShaderBlob parsed;
    if (!parseShaderBlob(blob, size, parsed)) return kErrorInvalidArg;
    if (auto found = group_->reflections.find(reflectionKey(parsed)); found != group_->reflections.end()) {
      out = found->second;
      return kOk;
    }
    // The program of the blob's pair of stages tells what both declare: one link reflects the two
    // stages of a pair, with the stages the shader objects of the same sources compiled. A program
    // that draws already is read as it is; one linked here goes again once read, since most pairs
    // are reflected at start and many draw late or never, and a linked program holds the driver's
    // compiled code (the first draw links it again).
    const auto vertex = compiledStage(ShaderStage::Vertex, parsed.vertexSource, parsed.bindings);
    const auto pixel = vertex ? compiledStage(ShaderStage::Pixel, parsed.pixelSource, parsed.bindings) : nullptr;
    if (!pixel) return kErrorFail;
    const auto pair = std::make_pair(vertex->serial, pixel->serial);
    const bool drawing = group_->programs.count(pair) != 0;
    const Program* program = programOf(*vertex, *pixel);
    if (program == nullptr) return kErrorFail;
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
      ParsedShaderBlob each = parsed;
      each.stage = stage;
      ShaderReflection reflection;
      reflectProgram(gl_, program->name, each, reflection);
      group_->reflections.emplace(reflectionKey(each), std::move(reflection));
    }
    if (!drawing) {
      gl_.DeleteProgram(program->name);
      group_->programs.erase(pair);
      group_->forgetBindings();
    }
    out = group_->reflections.at(reflectionKey(parsed));
    return kOk;
  }

  Result mapDiscard(Buffer* buffer, void** data) override {
    if (data != nullptr) *data = nullptr;
    if (!group_->onOwnerThread()) return kErrorInvalidCall;
    if (Result fault = takeFault(FaultPoint::Map); failed(fault)) return fault;
    GlBuffer* own = mine<GlBuffer>(buffer);
    if (own == nullptr || data == nullptr || own->shadow.empty() || own->mapped) return kErrorInvalidCall;
    own->mapped = true;
    *data = own->shadow.data();
    return kOk;
  }
  void unmap(Buffer* buffer) override {
    if (!group_->onOwnerThread()) return;
    GlBuffer* own = mine<GlBuffer>(buffer);
    if (own == nullptr || !own->mapped) return;
    own->mapped = false;
    if (own->streamed) {
      own->written = true;  // placed in the ring by the next draw that reads it
      return;
    }
    if ((own->desc().bindFlags & kBindIndexBuffer) != 0) own->measureIdentity(own->shadow.data());
    // A new store each time: draws still queued keep reading the old one.
    bindCopyWrite(own->name);
    gl_.BufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(own->shadow.size()), own->shadow.data(),
                   GL_STREAM_DRAW);
  }
  void updateSubresource(Buffer* buffer, const void* data) override {
    if (!group_->onOwnerThread()) return;
    GlBuffer* own = mine<GlBuffer>(buffer);
    if (own == nullptr || data == nullptr || own->desc().usage != Usage::Default) return;
    if ((own->desc().bindFlags & kBindIndexBuffer) != 0) own->measureIdentity(data);
    bindCopyWrite(own->name);
    gl_.BufferSubData(GL_COPY_WRITE_BUFFER, 0, own->desc().byteWidth, data);
  }

  Result updateTextureRows(Texture2D* texture, std::uint32_t firstRow, std::uint32_t rowCount, const void* data,
                           std::uint32_t rowPitch) override {
    if (!group_->onOwnerThread()) return kErrorInvalidCall;
    group_->drain();
    GlTexture* own = mine<GlTexture>(texture);
    if (own == nullptr || data == nullptr || own->desc().usage != Usage::Default) return kErrorInvalidArg;
    const TextureDesc& desc = own->desc();
    const TextureFormat format = textureFormat(desc.format);
    const std::uint32_t unitRows = format.compressed ? 4 : 1;
    const std::uint32_t rows = (desc.height + unitRows - 1) / unitRows;
    if (firstRow >= rows || rowCount == 0) return kOk;
    rowCount = std::min(rowCount, rows - firstRow);
    const std::uint32_t across = format.compressed ? (desc.width + 3) / 4 : desc.width;
    const std::uint32_t tight = across * formatBytes(desc.format);
    if (rowPitch < tight) return kErrorInvalidArg;
    gl_.ActiveTexture(GL_TEXTURE0);
    group_->bound.activeTexture = GL_TEXTURE0;
    group_->bound.textures[0] = 0;  // unbound again below
    gl_.BindTexture(GL_TEXTURE_2D, own->name);
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const auto y = static_cast<GLint>(firstRow * unitRows);
    const auto height = static_cast<GLsizei>(std::min(desc.height - firstRow * unitRows, rowCount * unitRows));
    // Rows longer than the picture's are packed first.
    std::vector<std::uint8_t> packed;
    const void* pixels = data;
    if (rowPitch != tight) {
      packed.resize(std::size_t{tight} * rowCount);
      for (std::uint32_t row = 0; row < rowCount; ++row) {
        std::memcpy(packed.data() + std::size_t{row} * tight,
                    static_cast<const std::uint8_t*>(data) + std::size_t{row} * rowPitch, tight);
      }
      pixels = packed.data();
    }
    gl_.PixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (format.compressed) {
      gl_.CompressedTexSubImage2D(GL_TEXTURE_2D, 0, 0, y, static_cast<GLsizei>(desc.width), height,
                                  format.internalFormat, static_cast<GLsizei>(std::size_t{tight} * rowCount), pixels);
    } else {
      gl_.TexSubImage2D(GL_TEXTURE_2D, 0, 0, y, static_cast<GLsizei>(desc.width), height, format.format, format.type,
                        pixels);
    }
    gl_.BindTexture(GL_TEXTURE_2D, 0);
    dirty_ |= kDirtyTextures;
    return kOk;
  }

  void setRenderTargets(std::uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) override {
    count = std::min(count, kMaxRenderTargets);
    for (std::uint32_t k = 0; k < kMaxRenderTargets; ++k) {
      state_.targets[k] = k < count && views != nullptr ? mine<RenderTargetView>(views[k]) : nullptr;
    }
    state_.targetCount = count;
    state_.depth = mine<DepthStencilView>(depth);
    dirty_ |= kDirtyTargets;
  }
  void setViewport(const Viewport& viewport) override {
    state_.viewport = viewport;
    dirty_ |= kDirtyViewport;
  }
  void setScissorRect(const ScissorRect& rect) override {
    state_.scissor = rect;
    dirty_ |= kDirtyViewport;
  }
  void setBlendState(BlendState* state, const float* factor, std::uint32_t sampleMask) override {
    state_.blend = mine<BlendState>(state);
    for (int k = 0; k < 4; ++k) state_.blendFactor[k] = factor != nullptr ? factor[k] : 1.0f;
    state_.sampleMask = sampleMask;
    dirty_ |= kDirtyBlend;
  }
  void setDepthStencilState(DepthStencilState* state, std::uint32_t stencilRef) override {
    state_.depthStencil = mine<DepthStencilState>(state);
    state_.stencilRef = stencilRef;
    dirty_ |= kDirtyDepth;
  }
  void setRasterizerState(RasterizerState* state) override {
    state_.rasterizer = mine<RasterizerState>(state);
    dirty_ |= kDirtyRaster;
  }
  // The setters mark state for the next draw only when it changes: the renderer sets the same
  // layout, index buffer, constant buffers and units for draw after draw.
  void setInputLayout(InputLayout* layout) override {
    if (state_.layout.get() == mine<InputLayout>(layout)) return;
    state_.layout = mine<InputLayout>(layout);
    dirty_ |= kDirtyVertices;
  }
  void setVertexBuffer(std::uint32_t slot, Buffer* buffer, std::uint32_t stride, std::uint32_t offset) override {
    if (slot >= 16) return;
    VertexBinding& binding = state_.vertexBuffers[slot];
    if (binding.buffer.get() == mine<Buffer>(buffer) && binding.stride == stride && binding.offset == offset) return;
    binding = {mine<Buffer>(buffer), stride, offset};
    dirty_ |= kDirtyVertices;
  }
  void setIndexBuffer(Buffer* buffer, IndexFormat format, std::uint32_t offset) override {
    if (state_.indexBuffer.get() == mine<Buffer>(buffer) && state_.indexFormat == format &&
        state_.indexOffset == offset)
      return;
    state_.indexBuffer = mine<Buffer>(buffer);
    state_.indexFormat = format;
    state_.indexOffset = offset;
    dirty_ |= kDirtyVertices;
  }
  void setTopology(Topology topology) override { state_.topology = topology; }
  void setVertexShader(VertexShader* shader) override {
    state_.vertexShader = mine<VertexShader>(shader);
    dirty_ |= kDirtyProgram;
  }
  void setPixelShader(PixelShader* shader) override {
    state_.pixelShader = mine<PixelShader>(shader);
    dirty_ |= kDirtyProgram;
  }
  void setConstantBuffers(ShaderStage stage, std::uint32_t startSlot, std::uint32_t count,
                          Buffer* const* buffers) override {
    auto& slots = state_.constantBuffers[static_cast<std::size_t>(stage) & 1];
    for (std::uint32_t k = 0; k < count && startSlot + k < kConstantBufferSlots; ++k) {
      Buffer* wanted = buffers != nullptr ? mine<Buffer>(buffers[k]) : nullptr;
      if (slots[startSlot + k].get() == wanted) continue;
      slots[startSlot + k] = wanted;
      dirty_ |= kDirtyConstants;
    }
  }
  void setShaderResources(std::uint32_t startSlot, std::uint32_t count, ShaderResourceView* const* views) override {
    for (std::uint32_t k = 0; k < count && startSlot + k < kTextureSlots; ++k) {
      ShaderResourceView* wanted = views != nullptr ? mine<ShaderResourceView>(views[k]) : nullptr;
      if (state_.resources[startSlot + k].get() == wanted) continue;
      state_.resources[startSlot + k] = wanted;
      dirty_ |= kDirtyTextures;
    }
  }
  void setSamplers(std::uint32_t startSlot, std::uint32_t count, SamplerState* const* samplers) override {
    for (std::uint32_t k = 0; k < count && startSlot + k < kSamplerSlots; ++k) {
      GlSampler* wanted = samplers != nullptr ? mine<GlSampler>(samplers[k]) : nullptr;
      if (state_.samplers[startSlot + k].get() == wanted) continue;
      state_.samplers[startSlot + k] = wanted;
      dirty_ |= kDirtyTextures;
    }
  }
  void clearState() override {
    state_ = State{};
    dirty_ = kDirtyAll;
    // GL may have been used behind the device's back between scenes (the window system, a tool):
    // what is bound is looked at afresh, once per scene.
    if (group_->onOwnerThread()) group_->bound = ShareGroup::Bound{};
  }

  void clearRenderTarget(RenderTargetView* view, const float color[4]) override {
    if (!group_->onOwnerThread()) return;
    RenderTargetView* own = mine<RenderTargetView>(view);
    if (own == nullptr || color == nullptr) return;
    // A view the bound targets hold is cleared in the draw framebuffer: the rasterizer then starts
    // the drawing that follows from the clear values instead of running a pass for the clear alone.
    for (std::uint32_t k = 0; k < state_.targetCount; ++k) {
      if (state_.targets[k] != own || !drawTargetsReady()) continue;
      // Clears ignore the pipeline's masks and scissor, as targets of this device expect.
      gl_.Disable(GL_SCISSOR_TEST);
      gl_.ColorMaski(k, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gl_.ClearBufferfv(GL_COLOR, static_cast<GLint>(k), color);
      dirty_ |= kDirtyRaster | kDirtyBlend;
      return;
    }
    bindScratch(textureName(own->texture()), false, false);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.ClearBufferfv(GL_COLOR, 0, color);
    unbindScratch();
  }
  void clearRenderTargetRect(RenderTargetView* view, const float color[4], const ScissorRect& rect) override {
    if (!group_->onOwnerThread()) return;
    RenderTargetView* own = mine<RenderTargetView>(view);
    if (own == nullptr || color == nullptr) return;
    const TextureDesc& size = own->texture()->desc();
    const GLint left = std::clamp<GLint>(rect.left, 0, static_cast<GLint>(size.width));
    const GLint right = std::clamp<GLint>(rect.right, 0, static_cast<GLint>(size.width));
    const GLint top = std::clamp<GLint>(rect.top, 0, static_cast<GLint>(size.height));
    const GLint bottom = std::clamp<GLint>(rect.bottom, 0, static_cast<GLint>(size.height));
    if (right <= left || bottom <= top) return;
    const auto clear = [&](GLint buffer) {
      gl_.Enable(GL_SCISSOR_TEST);
      // Row 0 of every target is its top row, as for the viewport.
      gl_.Scissor(left, top, right - left, bottom - top);
      gl_.ColorMaski(static_cast<GLuint>(buffer), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
      gl_.ClearBufferfv(GL_COLOR, buffer, color);
    };
    for (std::uint32_t k = 0; k < state_.targetCount; ++k) {
      if (state_.targets[k] != own || !drawTargetsReady()) continue;
      clear(static_cast<GLint>(k));
      dirty_ |= kDirtyRaster | kDirtyBlend | kDirtyViewport;
      return;
    }
    bindScratch(textureName(own->texture()), false, false);
    clear(0);
    gl_.Disable(GL_SCISSOR_TEST);
    unbindScratch();
  }
  void clearDepthStencil(DepthStencilView* view, std::uint32_t flags, float depth, std::uint8_t stencil) override {
    if (!group_->onOwnerThread()) return;
    DepthStencilView* own = mine<DepthStencilView>(view);
    if (own == nullptr || (flags & (kClearDepth | kClearStencil)) == 0) return;
    const TextureFormat format = textureFormat(own->texture()->desc().format);
    const bool inDrawFramebuffer = state_.depth == own && drawTargetsReady();
    if (!inDrawFramebuffer) bindScratch(textureName(own->texture()), true, format.stencil);
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.DepthMask(GL_TRUE);
    gl_.StencilMask(0xFF);
    const bool clearStencil = (flags & kClearStencil) != 0 && format.stencil;
    if ((flags & kClearDepth) != 0 && clearStencil) {
      gl_.ClearBufferfi(GL_DEPTH_STENCIL, 0, depth, stencil);
    } else if ((flags & kClearDepth) != 0) {
      gl_.ClearBufferfv(GL_DEPTH, 0, &depth);
    } else if (clearStencil) {
      const GLint value = stencil;
      gl_.ClearBufferiv(GL_STENCIL, 0, &value);
    }
    if (inDrawFramebuffer) {
      dirty_ |= kDirtyRaster | kDirtyDepth;
    } else {
      unbindScratch();
    }
  }

  void draw(std::uint32_t vertexCount, std::uint32_t startVertex) override {
    if (vertexCount == 0 || !prepareDraw()) return;
    gl_.DrawArrays(topologyMode(state_.topology), static_cast<GLint>(startVertex + baseVertex_),
                   static_cast<GLsizei>(vertexCount));
  }
  void drawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex) override {
    if (indexCount == 0 || !state_.indexBuffer || !prepareDraw()) return;
    const bool wide = state_.indexFormat == IndexFormat::Uint32;
    const std::uintptr_t offset = state_.indexOffset + std::uintptr_t{startIndex} * (wide ? 4u : 2u);
    // Through entries that hold their own index the draw takes the vertices in order: the same
    // draw without the index fetch, which costs software rasterizers a good deal per draw.
    const auto* indices = static_cast<GlBuffer*>(state_.indexBuffer.get());
    const std::uintptr_t width = wide ? 4u : 2u;
    if (offset % width == 0 && offset / width + indexCount <= (wide ? indices->identity32 : indices->identity16)) {
      const std::int64_t first = static_cast<std::int64_t>(offset / width) + baseVertex + baseVertex_;
      if (first >= 0 && first <= 0x7FFFFFFF) {
        gl_.DrawArrays(topologyMode(state_.topology), static_cast<GLint>(first), static_cast<GLsizei>(indexCount));
        return;
      }
    }
    gl_.DrawElementsBaseVertex(topologyMode(state_.topology), static_cast<GLsizei>(indexCount),
                               wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset),
                               baseVertex + static_cast<std::int32_t>(baseVertex_));
  }
  void flush() override {
    if (group_->onOwnerThread()) gl_.Flush();
  }

  Result getAdapter(Ref<Adapter>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::DeviceAdapter); failed(fault)) return fault;
    out = makeAdapter();
    return kOk;
  }

  Result readPixels(Texture2D* texture, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                    std::vector<std::uint8_t>& rgba) override {
    if (!group_->onOwnerThread()) return kErrorInvalidCall;
    GlTexture* own = mine<GlTexture>(texture);
    if (own == nullptr || !textureFormat(own->desc().format).renderable) return kErrorInvalidArg;
    if (width == 0 || height == 0 || x + width > own->desc().width || y + height > own->desc().height)
      return kErrorInvalidArg;
    rgba.assign(std::size_t{width} * height * 4, 0);
    bindScratch(own->name, false, false);
    gl_.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    gl_.ReadPixels(static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                   static_cast<GLsizei>(height), GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    unbindScratch();
    return kOk;
  }

  // Attaches one texture to the scratch framebuffer and binds it for drawing and reading.
  void bindScratch(GLuint texture, bool depth, bool stencil) {
    gl_.BindFramebuffer(GL_FRAMEBUFFER, scratchFramebuffer_);
    const GLenum attachment =
        !depth ? GL_COLOR_ATTACHMENT0 : (stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, attachment, GL_TEXTURE_2D, texture, 0);
    const GLenum buffer = depth ? GL_NONE : GL_COLOR_ATTACHMENT0;
    gl_.DrawBuffers(1, &buffer);
    scratchAttachment_ = attachment;
  }
  // Binds the draw framebuffer with this device's targets if they changed (all of its state, as
  // for a draw, if another device or GL behind the devices' back was used since); false when the
  // targets do not form a complete framebuffer.
  bool drawTargetsReady() {
    if (group_->bound.pipelineOwner != this) {
      dirty_ = kDirtyAll;
      group_->bound.pipelineOwner = this;
    }
    if ((dirty_ & kDirtyTargets) != 0) {
      applyTargets();
      dirty_ &= ~kDirtyTargets;
    }
    return targetsComplete_;
  }
  void unbindScratch() {
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, scratchAttachment_, GL_TEXTURE_2D, 0, 0);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    touchTargets();
  }

 protected:
  ~GlDevice() override {
    if (group_->onOwnerThread()) {
      state_ = State{};
      gl_.BindVertexArray(0);
      group_->bound.vertexArray = 0;
      gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
      gl_.DeleteVertexArrays(1, &vertexArray_);
      // Their names are kept for the vertex arrays made anew: each is specified in full again.
      for (const VertexArray& cached : vertexArrays_) spareVertexArrays_.push_back(cached.name);
      for (const GLuint name : spareVertexArrays_) gl_.DeleteVertexArrays(1, &name);
      if (group_->bound.pipelineOwner == this) group_->bound.pipelineOwner = nullptr;
      for (const TargetFramebuffer& each : framebuffers_) gl_.DeleteFramebuffers(1, &each.name);
      gl_.DeleteFramebuffers(1, &scratchFramebuffer_);
    }
    vertexArrays_.clear();
    defaultSampler_.reset();
  }

 private:
  enum : std::uint32_t {
    kDirtyTargets = 1,
    kDirtyViewport = 2,
    kDirtyBlend = 4,
    kDirtyDepth = 8,
    kDirtyRaster = 16,
    kDirtyProgram = 32,
    kDirtyVertices = 64,
    kDirtyConstants = 128,
    kDirtyTextures = 256,
    kDirtyAll = 0x1FF,
  };
  // Target sets kept bound to framebuffers of their own; more in turn are attached anew each time.
  static constexpr std::size_t kMostFramebuffers = 16;
  // The textures of a framebuffer's attachments.
  struct TargetSet {
    GLuint colours[kMaxRenderTargets] = {};
    GLuint depth = 0;
    GLenum depthPoint = GL_DEPTH_STENCIL_ATTACHMENT;
    bool operator==(const TargetSet&) const = default;
  };
  struct TargetFramebuffer {
    GLuint name = 0;
    TargetSet targets;
    bool attached = false;  // holds targets (false: to be attached before use)
    bool complete = false;
    std::uint64_t lastUse = 0;
  };
  // A vertex array made for one program, layout and vertex buffer (none: the ring) at a stride.
  struct VertexArray {
    GLuint name = 0;
    const Program* program = nullptr;
    Ref<InputLayout> layout;
    Ref<Buffer> buffer;
    std::uint32_t stride = 0;
    std::uint32_t offset = 0;
    int slot = 0;
    GLuint indexBuffer = ShareGroup::Bound::kUnknown;
    GLuint ringStore = 0;  // the ring's store its attributes read (a buffer in the ring)
  };
  struct VertexBinding {
    Ref<Buffer> buffer;
    std::uint32_t stride = 0;
    std::uint32_t offset = 0;
  };
  struct State {
    Ref<RenderTargetView> targets[kMaxRenderTargets];
    std::uint32_t targetCount = 0;
    Ref<DepthStencilView> depth;
    Viewport viewport;
    ScissorRect scissor;
    Ref<BlendState> blend;
    float blendFactor[4] = {1, 1, 1, 1};
    std::uint32_t sampleMask = 0xFFFFFFFFu;
    Ref<DepthStencilState> depthStencil;
    std::uint32_t stencilRef = 0;
    Ref<RasterizerState> rasterizer;
    Ref<InputLayout> layout;
    VertexBinding vertexBuffers[16];
    Ref<Buffer> indexBuffer;
    IndexFormat indexFormat = IndexFormat::Uint16;
    std::uint32_t indexOffset = 0;
    Topology topology = Topology::Undefined;
    Ref<VertexShader> vertexShader;
    Ref<PixelShader> pixelShader;
    Ref<Buffer> constantBuffers[2][kConstantBufferSlots];
    Ref<ShaderResourceView> resources[kTextureSlots];
    Ref<GlSampler> samplers[kSamplerSlots];
  };

  Program* currentProgram() {
    auto* vertex = static_cast<GlVertexShader*>(state_.vertexShader.get());
    auto* pixel = static_cast<GlPixelShader*>(state_.pixelShader.get());
    if (vertex == nullptr || pixel == nullptr) return nullptr;
    return programOf(*vertex->compiled, *pixel->compiled);
  }

  // Binds the framebuffer of the bound targets: each set of targets has a framebuffer of its own,
  // made and checked the first time the set is drawn into. Checking a framebuffer makes a driver
  // that runs its calls on a thread of its own finish everything queued first, and attaching other
  // textures has the driver set up the framebuffer anew: a frame that draws into a target of its
  // own and then into the back buffer only binds. A name given back may return as another
  // texture, so a texture's deletion has every set attached afresh when it is next drawn into.
  void applyTargets() {
    TargetSet wanted;
    for (std::uint32_t k = 0; k < kMaxRenderTargets; ++k) {
      wanted.colours[k] = k < state_.targetCount && state_.targets[k] ? textureName(state_.targets[k]->texture()) : 0;
    }
    wanted.depth = state_.depth ? textureName(state_.depth->texture()) : 0;
    wanted.depthPoint = state_.depth && textureFormat(state_.depth->texture()->desc().format).stencil
                            ? GL_DEPTH_STENCIL_ATTACHMENT
                            : GL_DEPTH_ATTACHMENT;
    if (framebuffersAt_ != group_->textureDeletions) {
      // What the framebuffers hold is let go of at once: an attachment keeps a deleted texture's
      // storage alive.
      for (TargetFramebuffer& each : framebuffers_) {
        if (!each.attached) continue;
        gl_.BindFramebuffer(GL_FRAMEBUFFER, each.name);
        for (std::uint32_t k = 0; k < kMaxRenderTargets; ++k) {
          if (each.targets.colours[k] != 0)
            gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + k, GL_TEXTURE_2D, 0, 0);
        }
        if (each.targets.depth != 0)
          gl_.FramebufferTexture2D(GL_FRAMEBUFFER, each.targets.depthPoint, GL_TEXTURE_2D, 0, 0);
        each.attached = false;
      }
      framebuffersAt_ = group_->textureDeletions;
    }
    ++framebufferUses_;
    TargetFramebuffer* found = nullptr;
    for (TargetFramebuffer& each : framebuffers_) {
      if (each.attached && each.targets == wanted) {
        found = &each;
        break;
      }
    }
    if (found == nullptr) found = &attachTargets(wanted);
    found->lastUse = framebufferUses_;
    gl_.BindFramebuffer(GL_FRAMEBUFFER, found->name);
    targetsComplete_ = found->complete;
  }

  // A framebuffer holding the set wanted: one whose textures may be gone, else a new one while
  // there are fewer than kMostFramebuffers, else the one drawn into longest ago, attached anew.
  TargetFramebuffer& attachTargets(const TargetSet& wanted) {
    TargetFramebuffer* chosen = nullptr;
    for (TargetFramebuffer& each : framebuffers_) {
      if (!each.attached) {
        chosen = &each;
        break;
      }
    }
    if (chosen == nullptr && framebuffers_.size() < kMostFramebuffers) {
      chosen = &framebuffers_.emplace_back();
      gl_.GenFramebuffers(1, &chosen->name);
    }
    if (chosen == nullptr) {
      chosen = &*std::min_element(
          framebuffers_.begin(), framebuffers_.end(),
          [](const TargetFramebuffer& a, const TargetFramebuffer& b) { return a.lastUse < b.lastUse; });
    }
    gl_.BindFramebuffer(GL_FRAMEBUFFER, chosen->name);
    GLenum buffers[kMaxRenderTargets];
    for (std::uint32_t k = 0; k < kMaxRenderTargets; ++k) {
      gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + k, GL_TEXTURE_2D, wanted.colours[k], 0);
      buffers[k] = wanted.colours[k] != 0 ? GL_COLOR_ATTACHMENT0 + k : GL_NONE;
    }
    gl_.DrawBuffers(static_cast<GLsizei>(kMaxRenderTargets), buffers);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (wanted.depth != 0) gl_.FramebufferTexture2D(GL_FRAMEBUFFER, wanted.depthPoint, GL_TEXTURE_2D, wanted.depth, 0);
    chosen->targets = wanted;
    chosen->attached = true;
    const GLenum status = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER);
    chosen->complete = status == GL_FRAMEBUFFER_COMPLETE;
    if (!chosen->complete && (state_.targetCount > 0 || state_.depth)) {
      logLine("targets do not form a complete framebuffer: status " + std::to_string(status));
    }
    return *chosen;
  }

  void applyBlend() {
    BlendDesc desc;
    if (state_.blend) desc = state_.blend->desc();
    for (std::uint32_t k = 0; k < kMaxRenderTargets; ++k) {
      if (desc.enable[k]) {
        gl_.Enablei(GL_BLEND, k);
      } else {
        gl_.Disablei(GL_BLEND, k);
      }
      const std::uint8_t mask = desc.writeMask[k];
      gl_.ColorMaski(k, (mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0);
    }
    gl_.BlendFuncSeparate(blendFactor(desc.srcColor), blendFactor(desc.destColor), blendFactor(desc.srcAlpha),
                          blendFactor(desc.destAlpha));
    gl_.BlendEquationSeparate(blendOp(desc.colorOp), blendOp(desc.alphaOp));
    gl_.BlendColor(state_.blendFactor[0], state_.blendFactor[1], state_.blendFactor[2], state_.blendFactor[3]);
    if (desc.alphaToCoverage) {
      gl_.Enable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    } else {
      gl_.Disable(GL_SAMPLE_ALPHA_TO_COVERAGE);
    }
    if (state_.sampleMask != 0xFFFFFFFFu) {
      gl_.Enable(GL_SAMPLE_MASK);
      gl_.SampleMaski(0, state_.sampleMask);
    } else {
      gl_.Disable(GL_SAMPLE_MASK);
    }
  }

  void applyDepthStencil() {
    DepthStencilDesc desc;
    if (state_.depthStencil) desc = state_.depthStencil->desc();
    if (desc.depthEnable) {
      gl_.Enable(GL_DEPTH_TEST);
    } else {
      gl_.Disable(GL_DEPTH_TEST);
    }
    gl_.DepthMask(desc.depthWrite ? GL_TRUE : GL_FALSE);
    gl_.DepthFunc(comparison(desc.depthFunction));
    if (desc.stencilEnable) {
      gl_.Enable(GL_STENCIL_TEST);
    } else {
      gl_.Disable(GL_STENCIL_TEST);
    }
    const auto ref = static_cast<GLint>(state_.stencilRef & 0xFF);
    gl_.StencilFuncSeparate(GL_FRONT, comparison(desc.front.function), ref, desc.stencilReadMask);
    gl_.StencilFuncSeparate(GL_BACK, comparison(desc.back.function), ref, desc.stencilReadMask);
    gl_.StencilOpSeparate(GL_FRONT, stencilOp(desc.front.fail), stencilOp(desc.front.depthFail),
                          stencilOp(desc.front.pass));
    gl_.StencilOpSeparate(GL_BACK, stencilOp(desc.back.fail), stencilOp(desc.back.depthFail),
                          stencilOp(desc.back.pass));
    gl_.StencilMaskSeparate(GL_FRONT_AND_BACK, desc.stencilWriteMask);
  }

  void applyRasterizer() {
    RasterizerDesc desc;
    if (state_.rasterizer) desc = state_.rasterizer->desc();
    if (desc.cull == CullMode::None) {
      gl_.Disable(GL_CULL_FACE);
    } else {
      gl_.Enable(GL_CULL_FACE);
      gl_.CullFace(desc.cull == CullMode::Front ? GL_FRONT : GL_BACK);
    }
    // The y negation of the vertex stage mirrors every triangle: clockwise on the screen is
    // counter-clockwise to OpenGL.
    gl_.FrontFace(desc.frontCounterClockwise ? GL_CW : GL_CCW);
    gl_.PolygonMode(GL_FRONT_AND_BACK, desc.fill == FillMode::Wireframe ? GL_LINE : GL_FILL);
    if (desc.depthBias != 0 || desc.slopeScaledDepthBias != 0.0f) {
      gl_.Enable(GL_POLYGON_OFFSET_FILL);
      gl_.PolygonOffset(desc.slopeScaledDepthBias, static_cast<float>(desc.depthBias));
    } else {
      gl_.Disable(GL_POLYGON_OFFSET_FILL);
    }
    if (desc.depthClip) {
      gl_.Disable(GL_DEPTH_CLAMP);
    } else {
      gl_.Enable(GL_DEPTH_CLAMP);
    }
    if (desc.scissor) {
      gl_.Enable(GL_SCISSOR_TEST);
    } else {
      gl_.Disable(GL_SCISSOR_TEST);
    }
  }

  void bindCopyWrite(GLuint name) {
    if (group_->bound.copyWriteBuffer == name) return;
    gl_.BindBuffer(GL_COPY_WRITE_BUFFER, name);
    group_->bound.copyWriteBuffer = name;
  }
  void bindVertexArray(GLuint name) {
    if (group_->bound.vertexArray == name) return;
    gl_.BindVertexArray(name);
    group_->bound.vertexArray = name;
  }

  // Points the bound vertex array's attributes of a program at their buffers, each at its byte
  // offset, with the ones the program does not read disabled.
  void specifyAttributes(const Program& program, const std::uint32_t* offsets) {
    for (GLint location = 0; location < 16; ++location) gl_.DisableVertexAttribArray(static_cast<GLuint>(location));
    if (!state_.layout) return;
    for (const Program::Attribute& attribute : program.attributes) {
      if (attribute.location < 0) continue;
      const auto& elements = state_.layout->elements();
      const auto element = std::find_if(elements.begin(), elements.end(), [&](const InputElement& e) {
        return e.semanticName == attribute.semantic.semanticName && e.semanticIndex == attribute.semantic.semanticIndex;
      });
      if (element == elements.end()) continue;
      const VertexBinding& binding = state_.vertexBuffers[element->slot & 15];
      if (!binding.buffer) continue;
      auto* buffer = static_cast<GlBuffer*>(binding.buffer.get());
      const VertexFormat format = vertexFormat(element->format);
      const auto location = static_cast<GLuint>(attribute.location);
      gl_.BindBuffer(GL_ARRAY_BUFFER, buffer->streamed ? group_->rings[buffer->ring].name : buffer->name);
      const auto* offset = reinterpret_cast<const void*>(std::uintptr_t{offsets[element->slot & 15]} + element->offset);
      if (format.integer) {
        gl_.VertexAttribIPointer(location, format.components, format.type, static_cast<GLsizei>(binding.stride),
                                 offset);
      } else {
        gl_.VertexAttribPointer(location, format.components, format.type, format.normalized ? GL_TRUE : GL_FALSE,
                                static_cast<GLsizei>(binding.stride), offset);
      }
      gl_.VertexAttribDivisor(location, element->perInstance ? std::max<std::uint32_t>(element->stepRate, 1) : 0);
      gl_.EnableVertexAttribArray(location);
    }
  }

  // The one vertex slot a program reads through the bound layout, or -1 when it reads several
  // (or none). Worked out again only when the program or the layout changes.
  int readSlot(const Program& program) {
    if (&program == slotProgram_ && state_.layout.get() == slotLayout_.get()) return slot_;
    slotProgram_ = &program;
    slotLayout_ = state_.layout;
    slot_ = -1;
    if (!state_.layout) return slot_;
    for (const Program::Attribute& attribute : program.attributes) {
      if (attribute.location < 0) continue;
      for (const InputElement& e : state_.layout->elements()) {
        if (e.semanticName != attribute.semantic.semanticName || e.semanticIndex != attribute.semantic.semanticIndex)
          continue;
        const int slot = static_cast<int>(e.slot & 15);
        if (slot_ == -1) {
          slot_ = slot;
        } else if (slot_ != slot) {
          slot_ = -2;
        }
      }
    }
    if (slot_ < 0) slot_ = -1;
    return slot_;
  }

  // Vertex input through one vertex array per program, layout, buffer and stride. A buffer that
  // lives in the ring is read from the ring's start: the draw's base vertex steps to its range,
  // so a new range needs no new attribute pointers. Anything else (several slots, a range that is
  // not a whole number of vertices in) is specified afresh on the device's own vertex array.
  void applyVertices(const Program& program) {
    baseVertex_ = 0;
    const int slot = readSlot(program);
    const VertexBinding* binding = slot >= 0 ? &state_.vertexBuffers[slot] : nullptr;
    auto* buffer = binding != nullptr ? static_cast<GlBuffer*>(binding->buffer.get()) : nullptr;
    std::uint32_t offsets[16] = {};
    for (int k = 0; k < 16; ++k) {
      const VertexBinding& each = state_.vertexBuffers[k];
      if (!each.buffer) continue;
      auto* own = static_cast<GlBuffer*>(each.buffer.get());
      offsets[k] = static_cast<std::uint32_t>(own->streamed ? own->ringOffset : 0) + each.offset;
    }
    const GLuint indexName = state_.indexBuffer ? static_cast<GlBuffer*>(state_.indexBuffer.get())->name : 0;
    const bool cached = buffer != nullptr && binding->stride != 0 && (offsets[slot] % binding->stride) == 0;
    if (!cached) {
      bindVertexArray(vertexArray_);
      specifyAttributes(program, offsets);
      gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexName);
      return;
    }
    const Ref<Buffer> keyBuffer = buffer->streamed ? Ref<Buffer>() : binding->buffer;
    const std::uint32_t keyOffset = buffer->streamed ? 0 : binding->offset;
    VertexArray* found = nullptr;
    for (VertexArray& each : vertexArrays_) {
      if (each.program == &program && each.layout.get() == state_.layout.get() &&
          each.buffer.get() == keyBuffer.get() && each.stride == binding->stride && each.offset == keyOffset &&
          each.slot == slot) {
        found = &each;
        break;
      }
    }
    if (found == nullptr) {
      VertexArray made;
      made.program = &program;
      made.layout = state_.layout;
      made.buffer = keyBuffer;
      made.stride = binding->stride;
      made.offset = keyOffset;
      made.slot = slot;
      // A name of a forgotten vertex array, else a new one (which waits for the driver).
      if (spareVertexArrays_.empty()) {
        gl_.GenVertexArrays(1, &made.name);
      } else {
        made.name = spareVertexArrays_.back();
        spareVertexArrays_.pop_back();
      }
      bindVertexArray(made.name);
      std::uint32_t base[16] = {};
      base[slot] = keyOffset;
      specifyAttributes(program, base);
      if (buffer->streamed) made.ringStore = group_->rings[buffer->ring].name;
      vertexArrays_.push_back(std::move(made));
      found = &vertexArrays_.back();
    }
    bindVertexArray(found->name);
    if (buffer->streamed && found->ringStore != group_->rings[buffer->ring].name) {
      // The ring moved on to another store: the same attributes, read from there.
      std::uint32_t base[16] = {};
      specifyAttributes(program, base);
      found->ringStore = group_->rings[buffer->ring].name;
    }
    if (found->indexBuffer != indexName) {
      gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexName);
      found->indexBuffer = indexName;
    }
    if (buffer->streamed) baseVertex_ = offsets[slot] / binding->stride;
  }

  void bindTexture(std::uint32_t unit, GLuint texture, GLuint sampler) {
    ShareGroup::Bound& bound = group_->bound;
    if (bound.textures[unit] != texture) {
      if (bound.activeTexture != GL_TEXTURE0 + unit) {
        gl_.ActiveTexture(GL_TEXTURE0 + unit);
        bound.activeTexture = GL_TEXTURE0 + unit;
      }
      gl_.BindTexture(GL_TEXTURE_2D, texture);
      bound.textures[unit] = texture;
    }
    if (bound.samplers[unit] != sampler) {
      gl_.BindSampler(unit, sampler);
      bound.samplers[unit] = sampler;
    }
  }

  void applyTextures(const Program& program) {
    for (const ShaderSamplerBinding& binding : program.samplers) {
      if (binding.textureUnit >= kTextureSlots || binding.samplerSlot >= kSamplerSlots) continue;
      const Ref<ShaderResourceView>& view = state_.resources[binding.textureUnit];
      const Ref<GlSampler>& sampler = state_.samplers[binding.samplerSlot];
      bindTexture(binding.textureUnit, view ? textureName(view->texture()) : 0,
                  sampler ? sampler->name : static_cast<GlSampler*>(defaultSampler_.get())->name);
    }
  }

  // Gives every ring-backed buffer of one ring that the draw reads a range holding its contents:
  // ring 1 the constant buffers of both stages, ring 0 the vertex buffers. A constant buffer
  // written again with the bytes it already has keeps its range.
  void placeStreamedBuffers(const Program& program, int which) {
    ShareGroup::Ring& ring = group_->rings[which];
    if (ring.name == 0 || ring.wantsToShrink(group_->presents)) renewRing(which, 0);
    constexpr std::size_t kMost = 2 * kConstantBufferSlots + 16;
    GlBuffer* needing[kMost];
    std::uint32_t alignments[kMost];
    std::size_t count = 0;
    const auto consider = [&](const Ref<Buffer>& ref, std::uint32_t alignment) {
      if (!ref) return;
      auto* buffer = static_cast<GlBuffer*>(ref.get());
      if (!buffer->streamed || buffer->ring != which) return;
      if (!buffer->written && buffer->ringEpoch == ring.epoch) return;
      if (which == 1 && buffer->ringEpoch == ring.epoch && buffer->placed == buffer->shadow) {
        buffer->written = false;  // same bytes as its range already holds
        return;
      }
      for (std::size_t k = 0; k < count; ++k) {
        if (needing[k] == buffer) return;
      }
      needing[count] = buffer;
      alignments[count] = alignment;
      ++count;
    };
    const int slot = readSlot(program);
    const auto gather = [&] {
      count = 0;
      if (which == 1) {
        for (auto& stage : state_.constantBuffers) {
          for (const Ref<Buffer>& ref : stage) consider(ref, static_cast<std::uint32_t>(ring.uniformAlignment));
        }
        return;
      }
      for (int k = 0; k < 16; ++k) {
        if (slot >= 0 && k != slot) continue;
        // A whole number of vertices in, so that a base vertex reaches the range.
        consider(state_.vertexBuffers[k].buffer, std::max<std::uint32_t>(state_.vertexBuffers[k].stride, 4));
      }
    };
    gather();
    if (count == 0) return;

    GLintptr offsets[kMost] = {};
    const auto lay = [&] {
      GLintptr end = ring.cursor;
      for (std::size_t k = 0; k < count; ++k) {
        offsets[k] = (end + alignments[k] - 1) / alignments[k] * alignments[k];
        end = offsets[k] + static_cast<GLintptr>(needing[k]->shadow.size());
      }
      return end;
    };
    GLintptr end = lay();
    if (end > ring.size) {
      // Full (or too small for this draw): new storage, every placement of the old one is gone.
      renewRing(which, (end - ring.cursor) * 2);
      gather();
      end = lay();
    }
    // The new ranges are gathered and go in with one upload, not a mapping: a driver that runs
    // its work on a thread of its own queues an upload, where a mapping waits for everything
    // queued before it.
    const GLintptr start = offsets[0];
    // A buffer alone goes from its own copy (a batch's vertices: no second copy of a megabyte).
    const void* source = needing[0]->shadow.data();
    if (count > 1) upload_.resize(static_cast<std::size_t>(end - start));
    for (std::size_t k = 0; k < count; ++k) {
      GlBuffer* buffer = needing[k];
      if (count > 1) {
        std::memcpy(upload_.data() + (offsets[k] - start), buffer->shadow.data(), buffer->shadow.size());
        source = upload_.data();
      }
      buffer->ringOffset = offsets[k];
      buffer->ringEpoch = ring.epoch;
      buffer->written = false;
      if (which == 1) buffer->placed = buffer->shadow;
    }
    bindCopyWrite(ring.name);
    gl_.BufferSubData(GL_COPY_WRITE_BUFFER, start, end - start, source);
    ring.cursor = end;
    ring.notePlaced(end - start, group_->presents);
    dirty_ |= which == 1 ? kDirtyConstants : kDirtyVertices;
  }

  // Moves the ring on to its next store, with room for at least `size` bytes (the draw being
  // placed). Writing a store in place needs no new storage, which the driver would allocate and
  // clear: worth it only when the draws that read it are done, else writing it would wait for
  // them. New storage is sized as the ring's comment in GlShareGroup.h tells.
  void renewRing(int which, GLsizeiptr size) {
    using Ring = ShareGroup::Ring;
    Ring& ring = group_->rings[which];
    if (ring.stores[0] == 0) {
      gl_.GenBuffers(Ring::kStores, ring.stores);
      GLint alignment = 0;
      gl_.GetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &alignment);
      if (alignment > 0) ring.uniformAlignment = alignment;
    }
    const GLsizeiptr storage = ring.moveOn(size, group_->presents);
    ring.name = ring.stores[ring.store];
    if (storage != 0) {
      bindCopyWrite(ring.name);
      gl_.BufferData(GL_COPY_WRITE_BUFFER, storage, nullptr, GL_STREAM_DRAW);
    }
  }

  void applyConstants() {
    ShareGroup::Bound& bound = group_->bound;
    for (std::uint32_t stage = 0; stage < 2; ++stage) {
      for (std::uint32_t slot = 0; slot < kConstantBufferSlots; ++slot) {
        const Ref<Buffer>& ref = state_.constantBuffers[stage][slot];
        auto* buffer = static_cast<GlBuffer*>(ref.get());
        ShareGroup::Bound::Range wanted;
        wanted.name = 0;
        if (buffer != nullptr) {
          wanted.name = buffer->streamed ? group_->rings[buffer->ring].name : buffer->name;
          wanted.offset = buffer->streamed ? buffer->ringOffset : 0;
          wanted.size = static_cast<GLsizeiptr>(buffer->desc().byteWidth);
        }
        const GLuint point = (stage == 0 ? 0 : kPixelStageBlockBase) + slot;
        ShareGroup::Bound::Range& current = bound.uniforms[point];
        if (current.name == wanted.name && current.offset == wanted.offset && current.size == wanted.size) continue;
        if (wanted.name == 0) {
          gl_.BindBufferBase(GL_UNIFORM_BUFFER, point, 0);
        } else {
          gl_.BindBufferRange(GL_UNIFORM_BUFFER, point, wanted.name, wanted.offset, wanted.size);
        }
        current = wanted;
      }
    }
  }

  bool prepareDraw() {
    if (!group_->onOwnerThread()) return false;
    group_->drain();
    if (topologyMode(state_.topology) == 0) return false;
    if (group_->bound.pipelineOwner != this) {
      // Another device of the context drew last, or bindings were forgotten: apply everything.
      dirty_ = kDirtyAll;
      group_->bound.pipelineOwner = this;
    }
    if (recordsAt_ != group_->deletions) {
      // A name given back may be handed out again and a program's record may be gone: the vertex
      // arrays, which remember both, are made anew.
      // Their names are kept for the vertex arrays made anew: each is specified in full again.
      for (const VertexArray& cached : vertexArrays_) spareVertexArrays_.push_back(cached.name);
      vertexArrays_.clear();
      slotProgram_ = nullptr;
      slotLayout_.reset();
      program_ = nullptr;
      dirty_ = kDirtyAll;
      recordsAt_ = group_->deletions;
    }
    if ((dirty_ & kDirtyProgram) != 0 || program_ == nullptr) program_ = currentProgram();
    Program* program = program_;
    if (program == nullptr) return false;
    if ((dirty_ & kDirtyTargets) != 0) applyTargets();
    if (!targetsComplete_) {
      dirty_ &= ~kDirtyTargets;
      return false;
    }
    if ((dirty_ & kDirtyViewport) != 0) {
      const Viewport& v = state_.viewport;
      gl_.Viewport(static_cast<GLint>(v.x), static_cast<GLint>(v.y), static_cast<GLsizei>(v.width),
                   static_cast<GLsizei>(v.height));
      gl_.DepthRange(v.minDepth, v.maxDepth);
      const ScissorRect& s = state_.scissor;
      gl_.Scissor(s.left, s.top, std::max(0, s.right - s.left), std::max(0, s.bottom - s.top));
    }
    if ((dirty_ & kDirtyBlend) != 0) applyBlend();
    if ((dirty_ & kDirtyDepth) != 0) applyDepthStencil();
    if ((dirty_ & kDirtyRaster) != 0) applyRasterizer();
    if (group_->bound.program != program->name) {
      gl_.UseProgram(program->name);
      group_->bound.program = program->name;
    }
    placeStreamedBuffers(*program, 1);
    placeStreamedBuffers(*program, 0);
    if ((dirty_ & (kDirtyVertices | kDirtyProgram)) != 0) applyVertices(*program);
    if ((dirty_ & kDirtyConstants) != 0) applyConstants();
    if ((dirty_ & (kDirtyTextures | kDirtyProgram)) != 0) applyTextures(*program);
    dirty_ = 0;
    return true;
  }

  Ref<ShareGroup> group_;
  Functions& gl_;
  GLuint vertexArray_ = 0;
  GLuint scratchFramebuffer_ = 0;
  GLenum scratchAttachment_ = GL_COLOR_ATTACHMENT0;
  bool targetsComplete_ = false;
  // The framebuffers of the target sets drawn into; their attachments hold while no name was
  // given back since framebuffersAt_ (the share group's count of texture deletions).
  std::vector<TargetFramebuffer> framebuffers_;
  std::uint64_t framebuffersAt_ = 0;
  std::uint64_t framebufferUses_ = 0;
  const bool checkErrors_;  // asks the driver after every creation, streamed buffers too (kCreateDebug)
  State state_;
  std::uint32_t dirty_ = kDirtyAll;
  Ref<SamplerState> defaultSampler_;
  Program* program_ = nullptr;    // of the bound stages; looked up again when they change
  std::uint32_t baseVertex_ = 0;  // where the draw's vertices start in a ring-backed buffer
  std::vector<VertexArray> vertexArrays_;
  std::vector<std::uint8_t> upload_;       // the ring ranges of one draw, kept for the next
  std::uint64_t recordsAt_ = 0;            // the share group's deletion count the vertex arrays were made at
  std::vector<GLuint> spareVertexArrays_;  // names of vertex arrays forgotten since
  const Program* slotProgram_ = nullptr;
  Ref<InputLayout> slotLayout_;
  int slot_ = -1;
};

bool hasExtension(Functions& gl, const char* wanted) {
  GLint count = 0;
  gl.GetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint k = 0; k < count; ++k) {
    const auto* name = reinterpret_cast<const char*>(gl.GetStringi(GL_EXTENSIONS, static_cast<GLuint>(k)));
    if (name != nullptr && std::strcmp(name, wanted) == 0) return true;
  }
  return false;
}

class GlBackend final : public Backend {
 public:
  Result createFactory(Ref<Factory>& out) override {
    out = makeFactory();
    return kOk;
  }

  Result createDevice(DriverType type, std::uint32_t flags, Ref<Device>& out) override {
    out.reset();
    if (type == DriverType::Reference) return kErrorUnsupported;
    Ref<ShareGroup> group(ShareGroup::live);
    if (group && !group->onOwnerThread()) return kErrorInvalidCall;
    if (!group) {
      auto* window = static_cast<SDL_Window*>(nativeWindow(currentWindow()));
      if (window == nullptr) return kErrorUnsupported;
      // Mesa reads this when it sets up its screens: it picks the software rasterizer.
      if (type == DriverType::Software) setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
      SDL_GLContext context = SDL_GL_CreateContext(window);
      if (context == nullptr) {
        logLine(std::string("no context: ") + SDL_GetError());
        return kErrorUnsupported;
      }
      auto* made = new ShareGroup;
      group = Ref<ShareGroup>::adopt(made);
      made->window = window;
      made->context = context;
      made->owner.claim();
      if (!made->gl.load()) {
        logLine("the context lacks OpenGL 3.3 core entry points");
        return kErrorUnsupported;
      }
      GLint major = 0, minor = 0;
      made->gl.GetIntegerv(GL_MAJOR_VERSION, &major);
      made->gl.GetIntegerv(GL_MINOR_VERSION, &minor);
      if (major * 10 + minor < 33) {
        logLine("OpenGL " + std::to_string(major) + "." + std::to_string(minor) + " is below 3.3");
        return kErrorUnsupported;
      }
      const auto* renderer = reinterpret_cast<const char*>(made->gl.GetString(GL_RENDERER));
      made->renderer = renderer != nullptr ? renderer : "";
      made->s3tc = hasExtension(made->gl, "GL_EXT_texture_compression_s3tc");
      if (!made->s3tc) logLine("GL_EXT_texture_compression_s3tc is missing: block-compressed textures cannot be made");
      ShareGroup::live = made;
    }
    out = Ref<Device>::adopt(new GlDevice(group, flags));
    return kOk;
  }
};

}  // namespace

}  // namespace platform::gfx::gl

namespace platform::gfx {

namespace {
Backend* g_backend = nullptr;  // main thread only
}

Backend& openGlBackend() {
  static gl::GlBackend backend;
  return backend;
}

Backend& currentBackend() { return g_backend != nullptr ? *g_backend : openGlBackend(); }
void setBackend(Backend* backend) { g_backend = backend; }

Result createFactory(Ref<Factory>& out) {
  out.reset();
  if (Result fault = takeFault(FaultPoint::CreateFactory); failed(fault)) return fault;
  return currentBackend().createFactory(out);
}

Result createDevice(DriverType type, std::uint32_t flags, Ref<Device>& out) {
  out.reset();
  if (Result fault = takeFault(FaultPoint::CreateDevice); failed(fault)) return fault;
  return currentBackend().createDevice(type, flags, out);
}

}  // namespace platform::gfx
