#pragma once
// The graphics device of this platform, shaped after what the engine's renderer does: a display
// (factory, adapters, outputs with their mode lists), a device that makes buffers, textures,
// views, states, input layouts and shader programs and draws with them, and a swap chain that
// presents into the engine window. Two implementations exist: OpenGL 3.3 core through SDL2 (the
// default) and a recording device for unit tests (RecordingDevice.h).
//
// Threads: a device and everything made from it are used on the thread that created the device
// (the main thread); the OpenGL device refuses calls from other threads with kErrorInvalidCall.
// Object references may be dropped on any thread.
//
// Conventions every implementation keeps:
// - Every target, the swap chain's buffers included, holds its top row first: row 0 of a
//   texture is what a viewport's top edge shows, and texture coordinate v = 0 samples row 0.
// - Clip space is y up with depth 0 (near) to 1 (far); the viewport maps depth to its range.
// - A 4 x 4 matrix in a constant buffer is 16 floats of which each group of four is one column
//   of the shader's matrix; the engine writes its row-vector matrices transposed, so shaders
//   multiply position * matrix.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxTypes.h"
#include "platform/ui/Window.h"

namespace platform::gfx {

class Device;
class Factory;

// Base of the objects a device makes; the owner tag tells which device family made them, so that
// a device can refuse objects of another implementation.
class DeviceChild : public Object {
 public:
  const void* ownerTag() const { return ownerTag_; }

 protected:
  explicit DeviceChild(const void* ownerTag) : ownerTag_(ownerTag) {}

 private:
  const void* ownerTag_;
};

class Buffer : public DeviceChild {
 public:
  const BufferDesc& desc() const { return desc_; }

 protected:
  Buffer(const void* tag, const BufferDesc& desc) : DeviceChild(tag), desc_(desc) {}
  BufferDesc desc_;
};

class Texture2D : public DeviceChild {
 public:
  const TextureDesc& desc() const { return desc_; }

 protected:
  Texture2D(const void* tag, const TextureDesc& desc) : DeviceChild(tag), desc_(desc) {}
  TextureDesc desc_;
};

// The three kinds of view keep their texture alive.
class View : public DeviceChild {
 public:
  Texture2D* texture() const { return texture_.get(); }
  Format format() const { return format_; }

 protected:
  View(const void* tag, Texture2D* texture, Format format) : DeviceChild(tag), texture_(texture), format_(format) {}
  Ref<Texture2D> texture_;
  Format format_;
};
class ShaderResourceView : public View {
 protected:
  using View::View;
};
class RenderTargetView : public View {
 protected:
  using View::View;
};
class DepthStencilView : public View {
 protected:
  using View::View;
};

template <class Desc>
class StateObject : public DeviceChild {
 public:
  const Desc& desc() const { return desc_; }

 protected:
  StateObject(const void* tag, const Desc& desc) : DeviceChild(tag), desc_(desc) {}
  Desc desc_;
};
class BlendState : public StateObject<BlendDesc> {
 protected:
  using StateObject::StateObject;
};
class DepthStencilState : public StateObject<DepthStencilDesc> {
 protected:
  using StateObject::StateObject;
};
class RasterizerState : public StateObject<RasterizerDesc> {
 protected:
  using StateObject::StateObject;
};
class SamplerState : public StateObject<SamplerDesc> {
 protected:
  using StateObject::StateObject;
};

class InputLayout : public DeviceChild {
 public:
  const std::vector<InputElement>& elements() const { return elements_; }

 protected:
  InputLayout(const void* tag, std::vector<InputElement> elements) : DeviceChild(tag), elements_(std::move(elements)) {}
  std::vector<InputElement> elements_;
};

// A compiled stage of a shader program made from a shader blob (ShaderBlob.h).
class Shader : public DeviceChild {
 public:
  ShaderStage stage() const { return stage_; }

 protected:
  Shader(const void* tag, ShaderStage stage) : DeviceChild(tag), stage_(stage) {}
  ShaderStage stage_;
};
class VertexShader : public Shader {
 protected:
  using Shader::Shader;
};
class PixelShader : public Shader {
 protected:
  using Shader::Shader;
};

class Output : public DeviceChild {
 public:
  // With modes null, *count receives the number of modes of the format; otherwise up to *count
  // modes are written and *count becomes the number written.
  virtual Result getDisplayModeList(Format format, std::uint32_t* count, ModeDesc* modes) = 0;
  // The mode the display takes in full screen when wanted is asked for: the display changes only
  // to modes it has, and a window in full screen covers the mode it got.
  virtual Result findClosestMatchingMode(const ModeDesc& wanted, ModeDesc& closest) = 0;

 protected:
  using DeviceChild::DeviceChild;
};

struct AdapterDesc {
  std::string description;
  std::uint64_t dedicatedVideoMemory = 0;
  std::uint64_t sharedSystemMemory = 0;
};

class Adapter : public DeviceChild {
 public:
  // kErrorNotFound past the last output.
  virtual Result enumOutputs(std::uint32_t index, Ref<Output>& out) = 0;
  virtual Result getDesc(AdapterDesc& out) = 0;
  virtual Result getFactory(Ref<Factory>& out) = 0;

 protected:
  using DeviceChild::DeviceChild;
};

struct SwapChainDesc {
  ModeDesc mode;  // size, refresh rate, format and scaling of the buffers
  std::uint32_t bufferCount = 2;
  WindowHandle window = nullptr;
  bool windowed = true;
  bool allowModeSwitch = false;
};

constexpr std::uint32_t kAssociationNoWindowChanges = 0x1;
constexpr std::uint32_t kAssociationNoAltEnter = 0x2;

class SwapChain : public DeviceChild {
 public:
  // Shows buffer 0 in the window: on the next vertical blank with a sync interval of 1, at once
  // with 0. Fails with kErrorDeviceRemoved or kErrorDeviceReset when the device is gone.
  virtual Result present(std::uint32_t syncInterval, std::uint32_t flags) = 0;
  virtual Result getBuffer(std::uint32_t index, Ref<Texture2D>& out) = 0;
  // The output that shows most of the window.
  virtual Result getContainingOutput(Ref<Output>& out) = 0;
  // Windowed: the window's client area takes the size. Full screen: the display takes the mode.
  virtual Result resizeTarget(const ModeDesc& mode) = 0;
  virtual Result setFullscreenState(bool fullScreen) = 0;
  virtual Result getDesc(SwapChainDesc& out) = 0;
  // Replaces the buffers; a format of Unknown keeps the current one.
  virtual Result resizeBuffers(std::uint32_t count, std::uint32_t width, std::uint32_t height, Format format,
                               bool allowModeSwitch) = 0;

 protected:
  using DeviceChild::DeviceChild;
};

class Factory : public DeviceChild {
 public:
  virtual Result enumAdapters(std::uint32_t index, Ref<Adapter>& out) = 0;
  virtual Result createSwapChain(Device* device, const SwapChainDesc& desc, Ref<SwapChain>& out) = 0;
  virtual Result makeWindowAssociation(WindowHandle window, std::uint32_t flags) = 0;

 protected:
  using DeviceChild::DeviceChild;
};

// Which renderer a device is made on. With OpenGL, Hardware is the normal context and Software
// Mesa's software rasterizer; Reference has no OpenGL counterpart and fails.
enum class DriverType : std::uint32_t { Hardware, Software, Reference };
constexpr std::uint32_t kCreateBgraSupport = 0x20;
// Every device asks the driver whether a creation that gives storage at once (a texture, a buffer
// with its contents) got it. With this flag it also asks after streamed buffers, whose storage
// comes as they are written: a driver that runs its calls on a thread of its own has to finish
// everything queued to answer, which frames that make scratch buffers should not wait for.
constexpr std::uint32_t kCreateDebug = 0x2;

enum ClearFlag : std::uint32_t { kClearDepth = 0x1, kClearStencil = 0x2 };

class Device : public DeviceChild {
 public:
  // Making objects. A failed creation leaves the out reference empty.
  virtual Result createBuffer(const BufferDesc& desc, const void* initialData, Ref<Buffer>& out) = 0;
  virtual Result createTexture2D(const TextureDesc& desc, const InitialData* initialData, Ref<Texture2D>& out) = 0;
  virtual Result createShaderResourceView(Texture2D* texture, Format format, Ref<ShaderResourceView>& out) = 0;
  virtual Result createRenderTargetView(Texture2D* texture, Format format, Ref<RenderTargetView>& out) = 0;
  virtual Result createDepthStencilView(Texture2D* texture, Format format, Ref<DepthStencilView>& out) = 0;
  virtual Result createBlendState(const BlendDesc& desc, Ref<BlendState>& out) = 0;
  virtual Result createDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>& out) = 0;
  virtual Result createRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>& out) = 0;
  virtual Result createSamplerState(const SamplerDesc& desc, Ref<SamplerState>& out) = 0;
  // The layout must match the inputs of the vertex shader made from vertexBlob.
  virtual Result createInputLayout(const InputElement* elements, std::uint32_t count, const void* vertexBlob,
                                   std::size_t blobSize, Ref<InputLayout>& out) = 0;
  virtual Result createVertexShader(const void* blob, std::size_t size, Ref<VertexShader>& out) = 0;
  virtual Result createPixelShader(const void* blob, std::size_t size, Ref<PixelShader>& out) = 0;
  // Reflection of the stage a blob holds.
  virtual Result reflectShader(const void* blob, std::size_t size, ShaderReflection& out) = 0;

  // Writing resources. map with discard hands out memory for the whole buffer, whose old contents
  // are gone; the data reaches the device at unmap.
  virtual Result mapDiscard(Buffer* buffer, void** data) = 0;
  virtual void unmap(Buffer* buffer) = 0;
  // Replaces the whole buffer's contents (byteWidth bytes).
  virtual void updateSubresource(Buffer* buffer, const void* data) = 0;
  // Writes rowCount rows of a default-usage texture from firstRow on: rows of pixels, or rows of
  // 4 x 4 blocks for the block-compressed formats, rowPitch bytes apart at data, top row first.
  // A picture can so be uploaded a band at a time, without a copy of all of it anywhere else.
  // Rows past the texture's end are not written.
  virtual Result updateTextureRows(Texture2D* texture, std::uint32_t firstRow, std::uint32_t rowCount, const void* data,
                                   std::uint32_t rowPitch) = 0;

  // Pipeline state.
  virtual void setRenderTargets(std::uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) = 0;
  virtual void setViewport(const Viewport& viewport) = 0;
  virtual void setScissorRect(const ScissorRect& rect) = 0;
  // A null state brings back the default of its kind.
  virtual void setBlendState(BlendState* state, const float* blendFactor, std::uint32_t sampleMask) = 0;
  virtual void setDepthStencilState(DepthStencilState* state, std::uint32_t stencilRef) = 0;
  virtual void setRasterizerState(RasterizerState* state) = 0;
  virtual void setInputLayout(InputLayout* layout) = 0;
  virtual void setVertexBuffer(std::uint32_t slot, Buffer* buffer, std::uint32_t stride, std::uint32_t offset) = 0;
  virtual void setIndexBuffer(Buffer* buffer, IndexFormat format, std::uint32_t offset) = 0;
  virtual void setTopology(Topology topology) = 0;
  virtual void setVertexShader(VertexShader* shader) = 0;
  virtual void setPixelShader(PixelShader* shader) = 0;
  virtual void setConstantBuffers(ShaderStage stage, std::uint32_t startSlot, std::uint32_t count,
                                  Buffer* const* buffers) = 0;
  virtual void setShaderResources(std::uint32_t startSlot, std::uint32_t count, ShaderResourceView* const* views) = 0;
  virtual void setSamplers(std::uint32_t startSlot, std::uint32_t count, SamplerState* const* samplers) = 0;
  // Unbinds everything and brings back every default state.
  virtual void clearState() = 0;

  // Work.
  virtual void clearRenderTarget(RenderTargetView* view, const float color[4]) = 0;
  // Clears the pixels of a colour target inside rect (top-left origin, right and bottom edges
  // excluded, cut to the target) as clearRenderTarget clears them all; the pipeline's scissor is
  // neither used nor changed.
  virtual void clearRenderTargetRect(RenderTargetView* view, const float color[4], const ScissorRect& rect) = 0;
  virtual void clearDepthStencil(DepthStencilView* view, std::uint32_t flags, float depth, std::uint8_t stencil) = 0;
  virtual void draw(std::uint32_t vertexCount, std::uint32_t startVertex) = 0;
  virtual void drawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex) = 0;
  virtual void flush() = 0;

  // The adapter the device runs on.
  virtual Result getAdapter(Ref<Adapter>& out) = 0;
  // Reads a rectangle of a colour texture as RGBA bytes, top row first (tests and tools).
  virtual Result readPixels(Texture2D* texture, std::uint32_t x, std::uint32_t y, std::uint32_t width,
                            std::uint32_t height, std::vector<std::uint8_t>& rgba) = 0;

 protected:
  using DeviceChild::DeviceChild;
};

// Makes displays and devices; one implementation is current for the process.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual Result createFactory(Ref<Factory>& out) = 0;
  virtual Result createDevice(DriverType type, std::uint32_t flags, Ref<Device>& out) = 0;
};

// The OpenGL backend unless a test installed another one. Main thread only.
Backend& currentBackend();
// Installs a backend for the following creations; null brings back OpenGL.
void setBackend(Backend* backend);
Backend& openGlBackend();

Result createFactory(Ref<Factory>& out);
Result createDevice(DriverType type, std::uint32_t flags, Ref<Device>& out);

}  // namespace platform::gfx
