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
#include "platform/kernel/DebugOutput.h"

namespace platform::gfx::gl {

namespace {

constexpr std::uint32_t kPixelStageBlockBase = 16;  // uniform-buffer bindings of the pixel stage

void logLine(const std::string& text) { outputDebugString("[gl] " + text + "\n"); }

// --- Share group: the context and what outlives single devices ---------------------------------

struct Program {
  GLuint name = 0;
  struct Attribute {
    GLint location;
    InputParameterInfo semantic;
  };
  std::vector<Attribute> attributes;
  std::vector<ShaderSamplerBinding> samplers;  // active sampler2D uniforms
};

class ShareGroup : public Object {
 public:
  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  Functions gl;
  std::thread::id owner;
  bool s3tc = false;
  std::string renderer;
  std::uint64_t nextSerial = 1;
  std::map<std::pair<std::uint64_t, std::uint64_t>, Program> programs;
  std::map<std::string, ShaderReflection> reflections;

  bool onOwnerThread() const { return std::this_thread::get_id() == owner; }

  // GL deletions: at once on the owner thread, else queued for its next call.
  void dispose(std::function<void(Functions&)> deletion) {
    if (onOwnerThread()) {
      drain();
      deletion(gl);
      return;
    }
    std::lock_guard lock(pendingMutex_);
    pending_.push_back(std::move(deletion));
  }
  void drain() {
    std::vector<std::function<void(Functions&)>> work;
    {
      std::lock_guard lock(pendingMutex_);
      work.swap(pending_);
    }
    for (auto& deletion : work) deletion(gl);
  }
  void forgetShader(std::uint64_t serial) {
    for (auto it = programs.begin(); it != programs.end();) {
      if (it->first.first == serial || it->first.second == serial) {
        if (it->second.name != 0) gl.DeleteProgram(it->second.name);
        it = programs.erase(it);
      } else {
        ++it;
      }
    }
  }

  static ShareGroup* live;

 protected:
  ~ShareGroup() override {
    if (live == this) live = nullptr;
    if (context == nullptr) return;
    if (!onOwnerThread()) {
      logLine("context released off its thread: left to the process end");
      return;
    }
    drain();
    for (auto& [key, program] : programs) {
      if (program.name != 0) gl.DeleteProgram(program.name);
    }
    SDL_GL_DeleteContext(context);
  }

 private:
  std::mutex pendingMutex_;
  std::vector<std::function<void(Functions&)>> pending_;
};
ShareGroup* ShareGroup::live = nullptr;

// The tag that marks objects of this implementation.
const char kTag = 0;

// --- Objects -----------------------------------------------------------------------------------

// A device object that owns one GL name of the share group (0 until it is made); the name is
// deleted on the context's thread when the last reference goes, by the Functions entry Delete.
template <class Base, class Desc, auto Delete>
class GlNamedObject : public Base {
 public:
  GlNamedObject(Ref<ShareGroup> group, const Desc& desc) : Base(&kTag, desc), group_(std::move(group)) {}
  GLuint name = 0;

 protected:
  void destroy() override {
    const GLuint n = name;
    group_->dispose([n](Functions& gl) {
      if (n != 0) (gl.*Delete)(1, &n);
    });
    delete this;
  }

 private:
  Ref<ShareGroup> group_;
};

class GlBuffer final : public GlNamedObject<Buffer, BufferDesc, &Functions::DeleteBuffers> {
 public:
  using GlNamedObject::GlNamedObject;
  std::vector<std::uint8_t> shadow;  // what map hands out
  bool mapped = false;
};
using GlTexture = GlNamedObject<Texture2D, TextureDesc, &Functions::DeleteTextures>;
using GlSampler = GlNamedObject<SamplerState, SamplerDesc, &Functions::DeleteSamplers>;

GLuint textureName(Texture2D* texture) { return texture != nullptr ? static_cast<GlTexture*>(texture)->name : 0; }

template <class Base>
class GlShader final : public Base {
 public:
  GlShader(Ref<ShareGroup> group, ShaderStage stage) : Base(&kTag, stage), group_(std::move(group)) {}
  GLuint name = 0;
  std::uint64_t serial = 0;
  std::vector<ShaderSamplerBinding> bindings;

 protected:
  void destroy() override {
    const GLuint n = name;
    const std::uint64_t s = serial;
    ShareGroup* group = group_.get();
    group_->dispose([n, s, group](Functions& gl) {
      group->forgetShader(s);
      if (n != 0) gl.DeleteShader(n);
    });
    delete this;
  }

 private:
  Ref<ShareGroup> group_;
};
using GlVertexShader = GlShader<VertexShader>;
using GlPixelShader = GlShader<PixelShader>;

template <class T, class U>
T* mine(U* object) {
  return ownedBy<T>(&kTag, object);
}

// --- GLSL --------------------------------------------------------------------------------------

std::string wrappedSource(ShaderStage stage, std::string_view source) {
  std::string text = "#version 330 core\n";
  if (stage == ShaderStage::Vertex) {
    text += "#define main dovkStageMain\n#line 1\n";
    text += source;
    text +=
        "\n#undef main\n"
        "void main() {\n"
        "  dovkStageMain();\n"
        "  gl_Position = vec4(gl_Position.x, -gl_Position.y, 2.0 * gl_Position.z - gl_Position.w, gl_Position.w);\n"
        "}\n";
  } else {
    text += "#line 1\n";
    text += source;
    text += "\n";
  }
  return text;
}

GLuint compileStage(Functions& gl, ShaderStage stage, std::string_view source) {
  const std::string text = wrappedSource(stage, source);
  const GLuint shader = gl.CreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* pointer = text.c_str();
  const GLint length = static_cast<GLint>(text.size());
  gl.ShaderSource(shader, 1, &pointer, &length);
  gl.CompileShader(shader);
  GLint ok = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[2048] = {};
    gl.GetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    logLine(std::string(stage == ShaderStage::Vertex ? "vertex" : "pixel") + " stage does not compile: " + log);
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

GLuint linkProgram(Functions& gl, GLuint vertex, GLuint pixel) {
  const GLuint program = gl.CreateProgram();
  gl.AttachShader(program, vertex);
  gl.AttachShader(program, pixel);
  gl.LinkProgram(program);
  gl.DetachShader(program, vertex);
  gl.DetachShader(program, pixel);
  GLint ok = GL_FALSE;
  gl.GetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    char log[2048] = {};
    gl.GetProgramInfoLog(program, sizeof log - 1, nullptr, log);
    logLine(std::string("program does not link: ") + log);
    gl.DeleteProgram(program);
    return 0;
  }
  return program;
}

std::string activeUniformName(Functions& gl, GLuint program, GLuint index) {
  char name[256] = {};
  gl.GetActiveUniformName(program, index, sizeof name - 1, nullptr, name);
  std::string text(name);
  const std::size_t bracket = text.find('[');
  if (bracket != std::string::npos) text.resize(bracket);
  return text;
}

std::uint32_t uniformTypeBytes(GLenum type, std::uint32_t& columns, std::uint32_t& rows) {
  columns = 1;
  switch (type) {
    case GL_FLOAT: case GL_INT: case GL_UNSIGNED_INT: case GL_BOOL: rows = 1; return 4;
    case GL_FLOAT_VEC2: case GL_INT_VEC2: case GL_UNSIGNED_INT_VEC2: case GL_BOOL_VEC2: rows = 2; return 4;
    case GL_FLOAT_VEC3: case GL_INT_VEC3: case GL_UNSIGNED_INT_VEC3: case GL_BOOL_VEC3: rows = 3; return 4;
    case GL_FLOAT_VEC4: case GL_INT_VEC4: case GL_UNSIGNED_INT_VEC4: case GL_BOOL_VEC4: rows = 4; return 4;
    case GL_FLOAT_MAT2: columns = 2; rows = 2; return 4;
    case GL_FLOAT_MAT3: columns = 3; rows = 3; return 4;
    case GL_FLOAT_MAT4: columns = 4; rows = 4; return 4;
    case GL_FLOAT_MAT2x3: columns = 2; rows = 3; return 4;
    case GL_FLOAT_MAT2x4: columns = 2; rows = 4; return 4;
    case GL_FLOAT_MAT3x2: columns = 3; rows = 2; return 4;
    case GL_FLOAT_MAT3x4: columns = 3; rows = 4; return 4;
    case GL_FLOAT_MAT4x2: columns = 4; rows = 2; return 4;
    case GL_FLOAT_MAT4x3: columns = 4; rows = 3; return 4;
    default: rows = 1; return 4;
  }
}

// Reflection of one stage of a linked program.
void reflectProgram(Functions& gl, GLuint program, const ParsedShaderBlob& blob, ShaderReflection& out) {
  out = {};
  out.stage = blob.stage;
  GLint blockCount = 0;
  gl.GetProgramiv(program, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
  for (GLint b = 0; b < blockCount; ++b) {
    char glslName[256] = {};
    gl.GetActiveUniformBlockName(program, static_cast<GLuint>(b), sizeof glslName - 1, nullptr, glslName);
    ConstantBufferInfo block;
    block.name = reflectedBlockName(glslName, blob.stage);
    if (block.name.empty()) continue;
    GLint dataSize = 0, memberCount = 0;
    gl.GetActiveUniformBlockiv(program, static_cast<GLuint>(b), GL_UNIFORM_BLOCK_DATA_SIZE, &dataSize);
    gl.GetActiveUniformBlockiv(program, static_cast<GLuint>(b), GL_UNIFORM_BLOCK_ACTIVE_UNIFORMS, &memberCount);
    block.size = static_cast<std::uint32_t>(dataSize);
    std::vector<GLint> members(static_cast<std::size_t>(memberCount));
    if (memberCount > 0) {
      gl.GetActiveUniformBlockiv(program, static_cast<GLuint>(b), GL_UNIFORM_BLOCK_ACTIVE_UNIFORM_INDICES,
                                 members.data());
    }
    std::vector<GLuint> indices(members.begin(), members.end());
    std::vector<GLint> offsets(indices.size()), types(indices.size()), sizes(indices.size()),
        arrayStrides(indices.size()), matrixStrides(indices.size());
    if (!indices.empty()) {
      const auto count = static_cast<GLsizei>(indices.size());
      gl.GetActiveUniformsiv(program, count, indices.data(), GL_UNIFORM_OFFSET, offsets.data());
      gl.GetActiveUniformsiv(program, count, indices.data(), GL_UNIFORM_TYPE, types.data());
      gl.GetActiveUniformsiv(program, count, indices.data(), GL_UNIFORM_SIZE, sizes.data());
      gl.GetActiveUniformsiv(program, count, indices.data(), GL_UNIFORM_ARRAY_STRIDE, arrayStrides.data());
      gl.GetActiveUniformsiv(program, count, indices.data(), GL_UNIFORM_MATRIX_STRIDE, matrixStrides.data());
    }
    for (std::size_t m = 0; m < indices.size(); ++m) {
      ShaderVariableInfo variable;
      variable.name = activeUniformName(gl, program, indices[m]);
      variable.offset = static_cast<std::uint32_t>(offsets[m]);
      std::uint32_t columns = 1, rows = 1;
      const std::uint32_t component = uniformTypeBytes(static_cast<GLenum>(types[m]), columns, rows);
      std::uint32_t element = columns > 1 ? static_cast<std::uint32_t>(matrixStrides[m]) * (columns - 1) + rows * component
                                          : rows * component;
      if (sizes[m] > 1) element += static_cast<std::uint32_t>(arrayStrides[m]) * static_cast<std::uint32_t>(sizes[m] - 1);
      variable.size = element;
      block.variables.push_back(std::move(variable));
    }
    std::sort(block.variables.begin(), block.variables.end(),
              [](const ShaderVariableInfo& a, const ShaderVariableInfo& b) { return a.offset < b.offset; });
    out.constantBuffers.push_back(std::move(block));
  }
  sortBlocksBySlot(out.constantBuffers);
  for (std::size_t slot = 0; slot < out.constantBuffers.size(); ++slot) {
    out.boundResources.push_back({out.constantBuffers[slot].name, ResourceKind::ConstantBuffer,
                                  static_cast<std::uint32_t>(slot)});
  }
  if (blob.stage == ShaderStage::Pixel) {
    GLint uniformCount = 0;
    gl.GetProgramiv(program, GL_ACTIVE_UNIFORMS, &uniformCount);
    std::vector<ShaderSamplerBinding> found;
    for (GLint u = 0; u < uniformCount; ++u) {
      const auto index = static_cast<GLuint>(u);
      GLint type = 0, blockIndex = -1;
      gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_TYPE, &type);
      gl.GetActiveUniformsiv(program, 1, &index, GL_UNIFORM_BLOCK_INDEX, &blockIndex);
      if (blockIndex != -1 || type != GL_SAMPLER_2D) continue;
      const std::string name = activeUniformName(gl, program, index);
      for (const ShaderSamplerBinding& binding : blob.bindings) {
        if (binding.uniformName == name) found.push_back(binding);
      }
    }
    std::sort(found.begin(), found.end(), [](const ShaderSamplerBinding& a, const ShaderSamplerBinding& b) {
      return a.textureUnit < b.textureUnit;
    });
    for (const ShaderSamplerBinding& binding : found) {
      out.boundResources.push_back({binding.uniformName, ResourceKind::Texture, binding.textureUnit});
      out.boundResources.push_back({binding.samplerName, ResourceKind::Sampler, binding.samplerSlot});
    }
  } else {
    GLint attributeCount = 0;
    gl.GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attributeCount);
    std::vector<std::pair<GLint, InputParameterInfo>> inputs;
    for (GLint a = 0; a < attributeCount; ++a) {
      char name[256] = {};
      GLint size = 0;
      GLenum type = 0;
      gl.GetActiveAttrib(program, static_cast<GLuint>(a), sizeof name - 1, nullptr, &size, &type, name);
      if (std::strncmp(name, "gl_", 3) == 0) continue;
      inputs.emplace_back(gl.GetAttribLocation(program, name), semanticOfInputName(name));
    }
    std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& input : inputs) out.inputs.push_back(std::move(input.second));
  }
}

GLenum comparison(Comparison c) {
  static constexpr GLenum kTable[] = {GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
  return kTable[static_cast<std::size_t>(c) & 7];
}
GLenum stencilOp(StencilOp op) {
  static constexpr GLenum kTable[] = {GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
  return kTable[static_cast<std::size_t>(op) & 7];
}
GLenum blendFactor(Blend blend) {
  static constexpr GLenum kTable[] = {GL_ZERO,          GL_ONE,       GL_SRC_COLOR,           GL_ONE_MINUS_SRC_COLOR,
                                      GL_SRC_ALPHA,     GL_ONE_MINUS_SRC_ALPHA, GL_DST_COLOR, GL_ONE_MINUS_DST_COLOR,
                                      GL_DST_ALPHA,     GL_ONE_MINUS_DST_ALPHA, GL_SRC_ALPHA_SATURATE};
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

class GlDevice;

class GlOutput final : public Output {
 public:
  explicit GlOutput(WindowHandle window) : Output(&kTag), window_(window) {}
  Result getDisplayModeList(Format format, std::uint32_t* count, ModeDesc* modes) override {
    if (count == nullptr) return kErrorInvalidArg;
    if (Result fault = takeFault(modes == nullptr ? FaultPoint::DisplayModeCount : FaultPoint::DisplayModeList);
        failed(fault))
      return fault;
    std::vector<ModeDesc> list;
    if (format == Format::R8G8B8A8_UNORM || format == Format::B8G8R8A8_UNORM) {
      DisplayMode mode;
      for (int index = 0; enumDisplayModes(window_, index, mode); ++index) {
        ModeDesc desc;
        desc.width = static_cast<std::uint32_t>(mode.width);
        desc.height = static_cast<std::uint32_t>(mode.height);
        desc.refreshNumerator = static_cast<std::uint32_t>(mode.refreshRate);
        desc.refreshDenominator = 1;
        desc.format = format;
        list.push_back(desc);
      }
    }
    if (modes == nullptr) {
      *count = static_cast<std::uint32_t>(list.size());
      return kOk;
    }
    const std::uint32_t written = std::min<std::uint32_t>(*count, static_cast<std::uint32_t>(list.size()));
    std::copy_n(list.begin(), written, modes);
    *count = written;
    return kOk;
  }

 private:
  WindowHandle window_;
};

class GlFactory;

class GlAdapter final : public Adapter {
 public:
  GlAdapter() : Adapter(&kTag) {}
  Result enumOutputs(std::uint32_t index, Ref<Output>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::EnumOutputs); failed(fault)) return fault;
    if (index > 0) return kErrorNotFound;
    out = Ref<Output>::adopt(new GlOutput(currentWindow()));
    return kOk;
  }
  Result getDesc(AdapterDesc& out) override {
    if (Result fault = takeFault(FaultPoint::AdapterDesc); failed(fault)) return fault;
    out = {};
    out.description = ShareGroup::live != nullptr && !ShareGroup::live->renderer.empty()
                          ? "OpenGL " + ShareGroup::live->renderer
                          : std::string("OpenGL");
    return kOk;
  }
  Result getFactory(Ref<Factory>& out) override;
};

class GlSwapChain;

class GlDevice final : public Device {
 public:
  explicit GlDevice(Ref<ShareGroup> group) : Device(&kTag), group_(std::move(group)), gl_(group_->gl) {
    gl_.GenVertexArrays(1, &vertexArray_);
    gl_.GenFramebuffers(1, &drawFramebuffer_);
    gl_.GenFramebuffers(1, &scratchFramebuffer_);
    SamplerDesc defaults;
    defaults.filter = Filter::Linear;
    createSamplerState(defaults, defaultSampler_);
    gl_.BindVertexArray(vertexArray_);
    clearState();
  }

  ShareGroup& group() { return *group_; }
  Functions& functions() { return gl_; }
  GLuint scratchFramebuffer() const { return scratchFramebuffer_; }
  // After work of its own on the framebuffer bindings (present, read-back) the device rebinds.
  void touchTargets() { dirty_ |= kDirtyTargets | kDirtyRaster | kDirtyBlend | kDirtyDepth; }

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
    gl_.GenBuffers(1, &buffer->name);
    gl_.BindBuffer(GL_COPY_WRITE_BUFFER, buffer->name);
    const GLenum usage = desc.usage == Usage::Dynamic ? GL_STREAM_DRAW : GL_STATIC_DRAW;
    gl_.BufferData(GL_COPY_WRITE_BUFFER, desc.byteWidth, initialData, usage);
    if (desc.usage == Usage::Dynamic || desc.cpuWrite) buffer->shadow.assign(desc.byteWidth, 0);
    if (gl_.GetError() == GL_OUT_OF_MEMORY) return kErrorOutOfMemory;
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
    gl_.GenTextures(1, &texture->name);
    gl_.ActiveTexture(GL_TEXTURE0);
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

  template <class ShaderImpl, class ShaderBase>
  Result createShader(ShaderStage stage, FaultPoint point, const void* blob, std::size_t size, Ref<ShaderBase>& out) {
    out.reset();
    if (!group_->onOwnerThread()) return kErrorInvalidCall;
    group_->drain();
    if (Result fault = takeFault(point); failed(fault)) return fault;
    ParsedShaderBlob parsed;
    if (!parseShaderBlob(blob, size, parsed) || parsed.stage != stage) return kErrorInvalidArg;
    const GLuint name = compileStage(gl_, stage, parsed.source());
    if (name == 0) return kErrorFail;
    auto* shader = new ShaderImpl(group_, stage);
    shader->name = name;
    shader->serial = group_->nextSerial++;
    shader->bindings = parsed.bindings;
    out = Ref<ShaderBase>::adopt(shader);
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
    std::string key(1, parsed.stage == ShaderStage::Vertex ? 'v' : 'p');
    key.append(static_cast<const char*>(blob), size);
    if (auto found = group_->reflections.find(key); found != group_->reflections.end()) {
      out = found->second;
      return kOk;
    }
    const GLuint vertex = compileStage(gl_, ShaderStage::Vertex, parsed.vertexSource);
    const GLuint pixel = vertex != 0 ? compileStage(gl_, ShaderStage::Pixel, parsed.pixelSource) : 0;
    const GLuint program = pixel != 0 ? linkProgram(gl_, vertex, pixel) : 0;
    if (vertex != 0) gl_.DeleteShader(vertex);
    if (pixel != 0) gl_.DeleteShader(pixel);
    if (program == 0) return kErrorFail;
    ShaderReflection reflection;
    reflectProgram(gl_, program, parsed, reflection);
    gl_.DeleteProgram(program);
    group_->reflections.emplace(std::move(key), reflection);
    out = std::move(reflection);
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
    // A new store each time: draws still queued keep reading the old one.
    gl_.BindBuffer(GL_COPY_WRITE_BUFFER, own->name);
    gl_.BufferData(GL_COPY_WRITE_BUFFER, static_cast<GLsizeiptr>(own->shadow.size()), own->shadow.data(),
                   GL_STREAM_DRAW);
  }
  void updateSubresource(Buffer* buffer, const void* data) override {
    if (!group_->onOwnerThread()) return;
    GlBuffer* own = mine<GlBuffer>(buffer);
    if (own == nullptr || data == nullptr || own->desc().usage != Usage::Default) return;
    gl_.BindBuffer(GL_COPY_WRITE_BUFFER, own->name);
    gl_.BufferSubData(GL_COPY_WRITE_BUFFER, 0, own->desc().byteWidth, data);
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
  void setInputLayout(InputLayout* layout) override {
    state_.layout = mine<InputLayout>(layout);
    dirty_ |= kDirtyVertices;
  }
  void setVertexBuffer(std::uint32_t slot, Buffer* buffer, std::uint32_t stride, std::uint32_t offset) override {
    if (slot >= 16) return;
    state_.vertexBuffers[slot] = {mine<Buffer>(buffer), stride, offset};
    dirty_ |= kDirtyVertices;
  }
  void setIndexBuffer(Buffer* buffer, IndexFormat format, std::uint32_t offset) override {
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
      slots[startSlot + k] = buffers != nullptr ? mine<Buffer>(buffers[k]) : nullptr;
    }
    dirty_ |= kDirtyConstants;
  }
  void setShaderResources(std::uint32_t startSlot, std::uint32_t count, ShaderResourceView* const* views) override {
    for (std::uint32_t k = 0; k < count && startSlot + k < kTextureSlots; ++k) {
      state_.resources[startSlot + k] = views != nullptr ? mine<ShaderResourceView>(views[k]) : nullptr;
    }
    dirty_ |= kDirtyTextures;
  }
  void setSamplers(std::uint32_t startSlot, std::uint32_t count, SamplerState* const* samplers) override {
    for (std::uint32_t k = 0; k < count && startSlot + k < kSamplerSlots; ++k) {
      state_.samplers[startSlot + k] = samplers != nullptr ? mine<GlSampler>(samplers[k]) : nullptr;
    }
    dirty_ |= kDirtyTextures;
  }
  void clearState() override {
    state_ = State{};
    dirty_ = kDirtyAll;
  }

  void clearRenderTarget(RenderTargetView* view, const float color[4]) override {
    if (!group_->onOwnerThread()) return;
    RenderTargetView* own = mine<RenderTargetView>(view);
    if (own == nullptr || color == nullptr) return;
    bindScratch(textureName(own->texture()), false, false);
    // Clears ignore the pipeline's masks and scissor, as targets of this device expect.
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.ColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.ClearBufferfv(GL_COLOR, 0, color);
    unbindScratch();
  }
  void clearDepthStencil(DepthStencilView* view, std::uint32_t flags, float depth, std::uint8_t stencil) override {
    if (!group_->onOwnerThread()) return;
    DepthStencilView* own = mine<DepthStencilView>(view);
    if (own == nullptr || (flags & (kClearDepth | kClearStencil)) == 0) return;
    const TextureFormat format = textureFormat(own->texture()->desc().format);
    bindScratch(textureName(own->texture()), true, format.stencil);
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
    unbindScratch();
  }

  void draw(std::uint32_t vertexCount, std::uint32_t startVertex) override {
    if (vertexCount == 0 || !prepareDraw()) return;
    gl_.DrawArrays(topologyMode(state_.topology), static_cast<GLint>(startVertex), static_cast<GLsizei>(vertexCount));
  }
  void drawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex) override {
    if (indexCount == 0 || !state_.indexBuffer || !prepareDraw()) return;
    const bool wide = state_.indexFormat == IndexFormat::Uint32;
    const std::uintptr_t offset = state_.indexOffset + std::uintptr_t{startIndex} * (wide ? 4u : 2u);
    gl_.DrawElementsBaseVertex(topologyMode(state_.topology), static_cast<GLsizei>(indexCount),
                               wide ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset),
                               baseVertex);
  }
  void flush() override {
    if (group_->onOwnerThread()) gl_.Flush();
  }

  Result getAdapter(Ref<Adapter>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::DeviceAdapter); failed(fault)) return fault;
    out = Ref<Adapter>::adopt(new GlAdapter);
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
      gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
      gl_.DeleteVertexArrays(1, &vertexArray_);
      gl_.DeleteFramebuffers(1, &drawFramebuffer_);
      gl_.DeleteFramebuffers(1, &scratchFramebuffer_);
    }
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
    const auto key = std::make_pair(vertex->serial, pixel->serial);
    auto found = group_->programs.find(key);
    if (found != group_->programs.end()) return found->second.name != 0 ? &found->second : nullptr;
    Program program;
    program.name = linkProgram(gl_, vertex->name, pixel->name);
    if (program.name != 0) {
      // Uniform blocks: slot order per stage, vertex stage from binding 0, pixel stage from 16.
      GLint blockCount = 0;
      gl_.GetProgramiv(program.name, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
      for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
        std::vector<ConstantBufferInfo> blocks;
        std::vector<std::pair<std::string, GLuint>> indices;
        for (GLint b = 0; b < blockCount; ++b) {
          char name[256] = {};
          gl_.GetActiveUniformBlockName(program.name, static_cast<GLuint>(b), sizeof name - 1, nullptr, name);
          std::string reflected = reflectedBlockName(name, stage);
          if (reflected.empty()) continue;
          ConstantBufferInfo info;
          info.name = reflected;
          blocks.push_back(info);
          indices.emplace_back(reflected, static_cast<GLuint>(b));
        }
        sortBlocksBySlot(blocks);
        const std::uint32_t base = stage == ShaderStage::Vertex ? 0 : kPixelStageBlockBase;
        for (std::size_t slot = 0; slot < blocks.size(); ++slot) {
          for (const auto& [name, index] : indices) {
            if (name == blocks[slot].name) gl_.UniformBlockBinding(program.name, index, base + static_cast<GLuint>(slot));
          }
        }
      }
      gl_.UseProgram(program.name);
      for (const ShaderSamplerBinding& binding : pixel->bindings) {
        const GLint location = gl_.GetUniformLocation(program.name, binding.uniformName.c_str());
        if (location < 0) continue;
        gl_.Uniform1i(location, static_cast<GLint>(binding.textureUnit));
        program.samplers.push_back(binding);
      }
      GLint attributeCount = 0;
      gl_.GetProgramiv(program.name, GL_ACTIVE_ATTRIBUTES, &attributeCount);
      for (GLint a = 0; a < attributeCount; ++a) {
        char name[256] = {};
        GLint size = 0;
        GLenum type = 0;
        gl_.GetActiveAttrib(program.name, static_cast<GLuint>(a), sizeof name - 1, nullptr, &size, &type, name);
        if (std::strncmp(name, "gl_", 3) == 0) continue;
        program.attributes.push_back({gl_.GetAttribLocation(program.name, name), semanticOfInputName(name)});
      }
      dirty_ |= kDirtyProgram;
    }
    auto inserted = group_->programs.emplace(key, std::move(program)).first;
    return inserted->second.name != 0 ? &inserted->second : nullptr;
  }

  void applyTargets() {
    gl_.BindFramebuffer(GL_FRAMEBUFFER, drawFramebuffer_);
    GLenum buffers[kMaxRenderTargets];
    for (std::uint32_t k = 0; k < kMaxRenderTargets; ++k) {
      const GLuint name = k < state_.targetCount && state_.targets[k] ? textureName(state_.targets[k]->texture()) : 0;
      gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0 + k, GL_TEXTURE_2D, name, 0);
      buffers[k] = name != 0 ? GL_COLOR_ATTACHMENT0 + k : GL_NONE;
    }
    gl_.DrawBuffers(static_cast<GLsizei>(kMaxRenderTargets), buffers);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
    if (state_.depth) {
      const TextureFormat format = textureFormat(state_.depth->texture()->desc().format);
      gl_.FramebufferTexture2D(GL_FRAMEBUFFER, format.stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                               GL_TEXTURE_2D, textureName(state_.depth->texture()), 0);
    }
    const GLenum status = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER);
    targetsComplete_ = status == GL_FRAMEBUFFER_COMPLETE;
    if (!targetsComplete_ && (state_.targetCount > 0 || state_.depth)) {
      logLine("targets do not form a complete framebuffer: status " + std::to_string(status));
    }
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
    gl_.StencilOpSeparate(GL_BACK, stencilOp(desc.back.fail), stencilOp(desc.back.depthFail), stencilOp(desc.back.pass));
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

  void applyVertices(const Program& program) {
    gl_.BindVertexArray(vertexArray_);
    for (GLint location = 0; location < 16; ++location) gl_.DisableVertexAttribArray(static_cast<GLuint>(location));
    if (state_.layout) {
      for (const Program::Attribute& attribute : program.attributes) {
        if (attribute.location < 0) continue;
        const auto& elements = state_.layout->elements();
        const auto element = std::find_if(elements.begin(), elements.end(), [&](const InputElement& e) {
          return e.semanticName == attribute.semantic.semanticName &&
                 e.semanticIndex == attribute.semantic.semanticIndex;
        });
        if (element == elements.end()) continue;
        const VertexBinding& binding = state_.vertexBuffers[element->slot & 15];
        if (!binding.buffer) continue;
        const VertexFormat format = vertexFormat(element->format);
        const auto location = static_cast<GLuint>(attribute.location);
        gl_.BindBuffer(GL_ARRAY_BUFFER, static_cast<GlBuffer*>(binding.buffer.get())->name);
        const auto* offset = reinterpret_cast<const void*>(std::uintptr_t{binding.offset} + element->offset);
        if (format.integer) {
          gl_.VertexAttribIPointer(location, format.components, format.type, static_cast<GLsizei>(binding.stride), offset);
        } else {
          gl_.VertexAttribPointer(location, format.components, format.type, format.normalized ? GL_TRUE : GL_FALSE,
                                  static_cast<GLsizei>(binding.stride), offset);
        }
        gl_.VertexAttribDivisor(location, element->perInstance ? std::max<std::uint32_t>(element->stepRate, 1) : 0);
        gl_.EnableVertexAttribArray(location);
      }
    }
    gl_.BindBuffer(GL_ELEMENT_ARRAY_BUFFER,
                   state_.indexBuffer ? static_cast<GlBuffer*>(state_.indexBuffer.get())->name : 0);
  }

  void applyTextures(const Program& program) {
    for (const ShaderSamplerBinding& binding : program.samplers) {
      gl_.ActiveTexture(GL_TEXTURE0 + binding.textureUnit);
      const Ref<ShaderResourceView>& view = state_.resources[binding.textureUnit];
      gl_.BindTexture(GL_TEXTURE_2D, view ? textureName(view->texture()) : 0);
      const Ref<GlSampler>& sampler = state_.samplers[binding.samplerSlot];
      gl_.BindSampler(binding.textureUnit,
                      sampler ? sampler->name : static_cast<GlSampler*>(defaultSampler_.get())->name);
    }
  }

  bool prepareDraw() {
    if (!group_->onOwnerThread()) return false;
    group_->drain();
    if (topologyMode(state_.topology) == 0) return false;
    Program* program = currentProgram();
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
    if ((dirty_ & kDirtyProgram) != 0) gl_.UseProgram(program->name);
    if ((dirty_ & (kDirtyVertices | kDirtyProgram)) != 0) applyVertices(*program);
    if ((dirty_ & kDirtyConstants) != 0) {
      for (std::uint32_t stage = 0; stage < 2; ++stage) {
        for (std::uint32_t slot = 0; slot < kConstantBufferSlots; ++slot) {
          const Ref<Buffer>& buffer = state_.constantBuffers[stage][slot];
          gl_.BindBufferBase(GL_UNIFORM_BUFFER, (stage == 0 ? 0 : kPixelStageBlockBase) + slot,
                             buffer ? static_cast<GlBuffer*>(buffer.get())->name : 0);
        }
      }
    }
    if ((dirty_ & (kDirtyTextures | kDirtyProgram)) != 0) applyTextures(*program);
    dirty_ = 0;
    return true;
  }

  Ref<ShareGroup> group_;
  Functions& gl_;
  GLuint vertexArray_ = 0;
  GLuint drawFramebuffer_ = 0;
  GLuint scratchFramebuffer_ = 0;
  GLenum scratchAttachment_ = GL_COLOR_ATTACHMENT0;
  bool targetsComplete_ = false;
  State state_;
  std::uint32_t dirty_ = kDirtyAll;
  Ref<SamplerState> defaultSampler_;
};

// --- Swap chain --------------------------------------------------------------------------------

class GlSwapChain final : public SwapChain {
 public:
  GlSwapChain(GlDevice* device, const SwapChainDesc& desc) : SwapChain(&kTag), device_(device), desc_(desc) {}

  Result makeBuffer() {
    buffer_.reset();
    return device_->createTexture2D(swapChainBufferDesc(desc_.mode), nullptr, buffer_);
  }

  Result present(std::uint32_t syncInterval, std::uint32_t) override {
    ShareGroup& group = device_->group();
    if (!group.onOwnerThread()) return kErrorInvalidCall;
    if (Result fault = takeFault(FaultPoint::Present); failed(fault)) return fault;
    auto* window = static_cast<SDL_Window*>(nativeWindow(desc_.window));
    if (window == nullptr || !buffer_) return kErrorInvalidCall;
    const int interval = syncInterval > 0 ? 1 : 0;
    if (interval != swapInterval_) {
      SDL_GL_SetSwapInterval(interval);  // refused by drivers without a display: presents then run free
      swapInterval_ = interval;
    }
    if (window != group.window) SDL_GL_MakeCurrent(window, group.context);
    Functions& gl = device_->functions();
    int drawableWidth = 0, drawableHeight = 0;
    SDL_GL_GetDrawableSize(window, &drawableWidth, &drawableHeight);
    gl.BindFramebuffer(GL_READ_FRAMEBUFFER, device_->scratchFramebuffer());
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, textureName(buffer_.get()), 0);
    gl.ReadBuffer(GL_COLOR_ATTACHMENT0);
    gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const GLenum back = GL_BACK;
    gl.DrawBuffers(1, &back);
    gl.Disable(GL_SCISSOR_TEST);
    gl.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const auto width = static_cast<GLint>(buffer_->desc().width);
    const auto height = static_cast<GLint>(buffer_->desc().height);
    const bool sameSize = width == drawableWidth && height == drawableHeight;
    // Row 0 of the buffer is the top; the window's row 0 is the bottom.
    gl.BlitFramebuffer(0, 0, width, height, 0, drawableHeight, drawableWidth, 0, GL_COLOR_BUFFER_BIT,
                       sameSize ? GL_NEAREST : GL_LINEAR);
    gl.FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl.BindFramebuffer(GL_FRAMEBUFFER, 0);
    SDL_GL_SwapWindow(window);
    if (window != group.window) SDL_GL_MakeCurrent(group.window, group.context);
    device_->touchTargets();
    return kOk;
  }

  Result getBuffer(std::uint32_t index, Ref<Texture2D>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::GetBuffer); failed(fault)) return fault;
    if (index != 0 || !buffer_) return kErrorInvalidCall;
    out = buffer_;
    return kOk;
  }
  Result getContainingOutput(Ref<Output>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::ContainingOutput); failed(fault)) return fault;
    out = Ref<Output>::adopt(new GlOutput(desc_.window));
    return kOk;
  }
  Result resizeTarget(const ModeDesc& mode) override {
    if (Result fault = takeFault(FaultPoint::ResizeTarget); failed(fault)) return fault;
    if (mode.width == 0 || mode.height == 0) return kErrorInvalidArg;
    targetWidth_ = mode.width;
    targetHeight_ = mode.height;
    if (fullScreen_) {
      return setWindowFullScreen(desc_.window, true, static_cast<int>(mode.width), static_cast<int>(mode.height))
                 ? kOk
                 : kErrorUnsupported;
    }
    Rect rect;
    if (!getWindowRect(desc_.window, rect)) return kErrorInvalidCall;
    setWindowPos(desc_.window, rect.left, rect.top, static_cast<int>(mode.width), static_cast<int>(mode.height));
    return kOk;
  }
  Result setFullscreenState(bool fullScreen) override {
    if (Result fault = takeFault(FaultPoint::SetFullscreenState); failed(fault)) return fault;
    const int width = static_cast<int>(targetWidth_ != 0 ? targetWidth_ : desc_.mode.width);
    const int height = static_cast<int>(targetHeight_ != 0 ? targetHeight_ : desc_.mode.height);
    if (!setWindowFullScreen(desc_.window, fullScreen, width, height)) return kErrorUnsupported;
    fullScreen_ = fullScreen;
    desc_.windowed = !fullScreen;
    return kOk;
  }
  Result getDesc(SwapChainDesc& out) override {
    out = desc_;
    return kOk;
  }
  Result resizeBuffers(std::uint32_t count, std::uint32_t width, std::uint32_t height, Format format,
                       bool allowModeSwitch) override {
    if (Result fault = takeFault(FaultPoint::ResizeBuffers); failed(fault)) return fault;
    if (width == 0 || height == 0 || count == 0) return kErrorInvalidArg;
    const SwapChainDesc previous = desc_;
    desc_.bufferCount = count;
    desc_.mode.width = width;
    desc_.mode.height = height;
    if (format != Format::Unknown) desc_.mode.format = format;
    desc_.allowModeSwitch = allowModeSwitch;
    const Result result = makeBuffer();
    if (failed(result)) {
      desc_ = previous;
      makeBuffer();
    }
    return result;
  }

 private:
  Ref<GlDevice> device_;
  SwapChainDesc desc_;
  Ref<Texture2D> buffer_;
  int swapInterval_ = -1;
  bool fullScreen_ = false;
  std::uint32_t targetWidth_ = 0;
  std::uint32_t targetHeight_ = 0;
};

class GlFactory final : public Factory {
 public:
  GlFactory() : Factory(&kTag) {}
  Result enumAdapters(std::uint32_t index, Ref<Adapter>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::EnumAdapters); failed(fault)) return fault;
    if (index > 0) return kErrorNotFound;
    out = Ref<Adapter>::adopt(new GlAdapter);
    return kOk;
  }
  Result createSwapChain(Device* device, const SwapChainDesc& desc, Ref<SwapChain>& out) override {
    out.reset();
    if (Result fault = takeFault(FaultPoint::CreateSwapChain); failed(fault)) return fault;
    GlDevice* own = mine<GlDevice>(device);
    if (own == nullptr || nativeWindow(desc.window) == nullptr || desc.mode.width == 0 || desc.mode.height == 0)
      return kErrorInvalidArg;
    if (!own->group().onOwnerThread()) return kErrorInvalidCall;
    auto* chain = new GlSwapChain(own, desc);
    Ref<SwapChain> ref = Ref<SwapChain>::adopt(chain);
    if (Result result = chain->makeBuffer(); failed(result)) return result;
    if (!desc.windowed) {
      if (Result result = chain->setFullscreenState(true); failed(result)) return result;
    }
    out = std::move(ref);
    return kOk;
  }
  Result makeWindowAssociation(WindowHandle, std::uint32_t) override { return kOk; }
};

Result GlAdapter::getFactory(Ref<Factory>& out) {
  out.reset();
  if (Result fault = takeFault(FaultPoint::AdapterFactory); failed(fault)) return fault;
  out = Ref<Factory>::adopt(new GlFactory);
  return kOk;
}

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
    out = Ref<Factory>::adopt(new GlFactory);
    return kOk;
  }

  Result createDevice(DriverType type, std::uint32_t, Ref<Device>& out) override {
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
      made->owner = std::this_thread::get_id();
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
    out = Ref<Device>::adopt(new GlDevice(group));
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
