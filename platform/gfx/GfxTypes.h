#pragma once
// Values and descriptions shared by every graphics device of this platform: result codes, the
// reference-counted object base, formats and the state descriptions the engine's renderer asks
// for. Nothing here touches a graphics library.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform::gfx {

// Results are 32-bit codes: 0 or more is success, negative is failure. The failure values are
// the ones the engine prints in its error boxes and compares against for a lost device.
using Result = std::int32_t;
constexpr Result kOk = 0;
constexpr Result kErrorNotImplemented = static_cast<Result>(0x80004001u);
constexpr Result kErrorFail = static_cast<Result>(0x80004005u);
constexpr Result kErrorOutOfMemory = static_cast<Result>(0x8007000Eu);
constexpr Result kErrorInvalidArg = static_cast<Result>(0x80070057u);
constexpr Result kErrorInvalidCall = static_cast<Result>(0x887A0001u);
constexpr Result kErrorNotFound = static_cast<Result>(0x887A0002u);
constexpr Result kErrorUnsupported = static_cast<Result>(0x887A0004u);
constexpr Result kErrorDeviceRemoved = static_cast<Result>(0x887A0005u);
constexpr Result kErrorDeviceReset = static_cast<Result>(0x887A0007u);
constexpr bool failed(Result result) { return result < 0; }
constexpr bool succeeded(Result result) { return result >= 0; }

// Base of every device object. The count starts at 1 for the creator; the object deletes itself
// at the last release. Counting is thread-safe; what deletion does is up to the device.
class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  void addRef() { count_.fetch_add(1, std::memory_order_relaxed); }
  // Returns the count after the release.
  std::int32_t release() {
    const std::int32_t left = count_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) destroy();
    return left;
  }
  std::int32_t refCount() const { return count_.load(std::memory_order_relaxed); }

 protected:
  virtual ~Object() = default;
  // Called at the last release; deletes the object unless the device defers it.
  virtual void destroy() { delete this; }

 private:
  std::atomic<std::int32_t> count_{1};
};

// Holds one reference. Assigning a pointer takes a new reference on it before dropping the old one.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : object_(object) {
    if (object_ != nullptr) object_->addRef();
  }
  Ref(const Ref& other) : Ref(other.object_) {}
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  template <class U>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}
  ~Ref() { reset(); }
  Ref& operator=(const Ref& other) {
    Ref copy(other);
    swap(copy);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    Ref moved(std::move(other));
    swap(moved);
    return *this;
  }
  Ref& operator=(T* object) {
    Ref copy(object);
    swap(copy);
    return *this;
  }
  // Takes over a reference that the caller already owns (a freshly made object).
  static Ref adopt(T* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  void reset() {
    if (object_ != nullptr) std::exchange(object_, nullptr)->release();
  }
  void swap(Ref& other) noexcept { std::swap(object_, other.object_); }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool operator==(const Ref& other) const { return object_ == other.object_; }
  bool operator==(const T* other) const { return object_ == other; }

 private:
  T* object_ = nullptr;
};

// Pixel, vertex-element and view formats. Component order in each name is the order in memory,
// lowest address (or lowest bits for packed formats) first.
enum class Format : std::uint32_t {
  Unknown = 0,
  R32G32B32A32_FLOAT,
  R32G32B32A32_UINT,
  R32G32B32A32_SINT,
  R32G32B32_FLOAT,
  R32G32B32_UINT,
  R32G32B32_SINT,
  R16G16B16A16_FLOAT,
  R16G16B16A16_UNORM,
  R16G16B16A16_SNORM,
  R32G32_FLOAT,
  R32G32_UINT,
  R32G32_SINT,
  R11G11B10_FLOAT,
  R8G8B8A8_UNORM,
  R8G8B8A8_SNORM,
  R16G16_FLOAT,
  R16G16_UNORM,
  R16G16_SNORM,
  R32_FLOAT,
  R32_UINT,
  R32_SINT,
  R24G8_TYPELESS,
  D24_UNORM_S8_UINT,
  R24_UNORM_X8_TYPELESS,
  R8G8_UNORM,
  R8G8_SNORM,
  R16_FLOAT,
  R16_TYPELESS,
  D16_UNORM,
  R16_UNORM,
  R16_SNORM,
  R8_UNORM,
  R8_SNORM,
  A8_UNORM,
  BC1_UNORM,
  BC2_UNORM,
  BC3_UNORM,
  B5G6R5_UNORM,
  B5G5R5A1_UNORM,
  B8G8R8A8_UNORM,
  B4G4R4A4_UNORM,
  Count
};
const char* formatName(Format format);
// Bytes of one pixel (one 4 x 4 block for the block-compressed formats).
std::uint32_t formatBytes(Format format);
bool isBlockCompressed(Format format);
// Every channel an unsigned normalized number: what is written there is held within 0 to 1.
bool isUnsignedNormalized(Format format);
bool isDepthFormat(Format format);

enum class Usage : std::uint32_t { Default, Immutable, Dynamic };

enum BindFlag : std::uint32_t {
  kBindVertexBuffer = 0x1,
  kBindIndexBuffer = 0x2,
  kBindConstantBuffer = 0x4,
  kBindShaderResource = 0x8,
  kBindRenderTarget = 0x20,
  kBindDepthStencil = 0x40,
};

struct BufferDesc {
  std::uint32_t byteWidth = 0;
  Usage usage = Usage::Default;
  std::uint32_t bindFlags = 0;
  bool cpuWrite = false;  // needed for map
};

struct TextureDesc {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t mipLevels = 1;
  Format format = Format::Unknown;
  Usage usage = Usage::Default;
  std::uint32_t bindFlags = 0;
};

// Initial contents: rows of rowPitch bytes, top row first (block rows for compressed formats).
struct InitialData {
  const void* data = nullptr;
  std::uint32_t rowPitch = 0;
  std::uint32_t byteSize = 0;  // bytes readable at data; 0 means rowPitch x rows
};

// Comparisons numbered as the engine's render-state words number them.
enum class Comparison : std::uint32_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
// Stencil operations numbered as the engine's render-state words number them.
enum class StencilOp : std::uint32_t {
  Keep,
  Zero,
  Replace,
  IncrementSaturate,
  DecrementSaturate,
  Invert,
  Increment,
  Decrement
};

struct StencilFace {
  StencilOp fail = StencilOp::Keep;
  StencilOp depthFail = StencilOp::Keep;
  StencilOp pass = StencilOp::Keep;
  Comparison function = Comparison::Always;
  bool operator==(const StencilFace&) const = default;
};

struct DepthStencilDesc {
  bool depthEnable = true;
  bool depthWrite = true;
  Comparison depthFunction = Comparison::Less;
  bool stencilEnable = false;
  std::uint8_t stencilReadMask = 0xFF;
  std::uint8_t stencilWriteMask = 0xFF;
  StencilFace front;
  StencilFace back;
  bool operator==(const DepthStencilDesc&) const = default;
};

enum class FillMode : std::uint32_t { Solid, Wireframe };
enum class CullMode : std::uint32_t { None, Front, Back };

// Front faces are those whose corners run clockwise on the screen (y down) unless
// frontCounterClockwise is set.
struct RasterizerDesc {
  FillMode fill = FillMode::Solid;
  CullMode cull = CullMode::Back;
  bool frontCounterClockwise = false;
  std::int32_t depthBias = 0;
  float depthBiasClamp = 0.0f;
  float slopeScaledDepthBias = 0.0f;
  bool depthClip = true;
  bool scissor = false;
  bool multisample = false;
  bool antialiasedLine = false;
  bool operator==(const RasterizerDesc&) const = default;
};

enum class Filter : std::uint32_t { Point, Linear };
enum class AddressMode : std::uint32_t { Clamp, Wrap, Border };

struct SamplerDesc {
  Filter filter = Filter::Linear;
  AddressMode addressU = AddressMode::Clamp;
  AddressMode addressV = AddressMode::Clamp;
  AddressMode addressW = AddressMode::Clamp;
  float mipLodBias = 0.0f;
  std::uint32_t maxAnisotropy = 1;
  Comparison comparison = Comparison::Never;
  float borderColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float minLod = 0.0f;
  float maxLod = 3.402823466e+38f;
};

// Blend factors in the order of the engine's factor codes.
enum class Blend : std::uint32_t {
  Zero,
  One,
  SrcColor,
  InvSrcColor,
  SrcAlpha,
  InvSrcAlpha,
  DestColor,
  InvDestColor,
  DestAlpha,
  InvDestAlpha,
  SrcAlphaSaturate
};
enum class BlendOp : std::uint32_t { Add, Subtract, ReverseSubtract, Min, Max };

constexpr std::uint32_t kMaxRenderTargets = 8;

// One blend equation for every target; blending and the write mask may differ per target.
struct BlendDesc {
  bool alphaToCoverage = false;
  bool enable[kMaxRenderTargets] = {};
  Blend srcColor = Blend::One;
  Blend destColor = Blend::Zero;
  BlendOp colorOp = BlendOp::Add;
  Blend srcAlpha = Blend::One;
  Blend destAlpha = Blend::Zero;
  BlendOp alphaOp = BlendOp::Add;
  std::uint8_t writeMask[kMaxRenderTargets] = {15, 15, 15, 15, 15, 15, 15, 15};
};

enum class Topology : std::uint32_t { Undefined, LineList, TriangleList, TriangleStrip };
enum class IndexFormat : std::uint32_t { Uint16, Uint32 };

// Top-left origin, y down, in pixels of the bound targets.
struct Viewport {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float minDepth = 0.0f;
  float maxDepth = 1.0f;
};

struct ScissorRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;
};

// One element of an input layout: it feeds the vertex-shader input of the same semantic name
// and index.
struct InputElement {
  std::string semanticName;
  std::uint32_t semanticIndex = 0;
  Format format = Format::Unknown;
  std::uint32_t slot = 0;
  std::uint32_t offset = 0;
  bool perInstance = false;
  std::uint32_t stepRate = 0;
};

constexpr std::uint32_t kConstantBufferSlots = 14;
constexpr std::uint32_t kTextureSlots = 16;
constexpr std::uint32_t kSamplerSlots = 16;

enum class ShaderStage : std::uint32_t { Vertex = 0, Pixel = 1 };

// What reflection tells about one stage of a shader program.
struct ShaderVariableInfo {
  std::string name;
  std::uint32_t offset = 0;  // bytes from the start of its buffer
  std::uint32_t size = 0;    // bytes
};
enum class ConstantBufferKind : std::uint32_t { Constant, Texture };
struct ConstantBufferInfo {
  std::string name;  // "$Globals" for the stage's loose uniforms
  ConstantBufferKind kind = ConstantBufferKind::Constant;
  std::uint32_t size = 0;  // bytes the buffer must have
  std::vector<ShaderVariableInfo> variables;
};
enum class ResourceKind : std::uint32_t { ConstantBuffer, Texture, Sampler, RwTexture, Structured, ByteAddress };
struct BoundResourceInfo {
  std::string name;
  ResourceKind kind = ResourceKind::Texture;
  std::uint32_t bindPoint = 0;
};
struct InputParameterInfo {
  std::string semanticName;
  std::uint32_t semanticIndex = 0;
};
struct ShaderReflection {
  ShaderStage stage = ShaderStage::Vertex;
  std::vector<ConstantBufferInfo> constantBuffers;  // index = bind slot
  std::vector<BoundResourceInfo> boundResources;    // constant buffers, textures, samplers
  std::vector<InputParameterInfo> inputs;           // vertex stage, in input order
};

// One display mode of an output. The refresh rate is a fraction (59.94 Hz is 59940 / 1000).
struct ModeDesc {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t refreshNumerator = 0;
  std::uint32_t refreshDenominator = 0;
  Format format = Format::Unknown;
  bool interlaced = false;
  bool stretched = false;  // scaling: stretched, else unspecified
};

}  // namespace platform::gfx
