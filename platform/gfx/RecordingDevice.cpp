/*
 * Stands in for a graphics device without drawing anything: calls go into the log of a
 * RecordingBackend, and buffers and textures are plain memory. The backend makes the factory and
 * the devices, the factory makes adapters and swap chains, and these objects keep a bare pointer
 * to the backend, which must outlive their use. The usual order in a call with a fault point is
 * log, takeFault, argument checks, so a failed call still shows in the log and an injected code
 * wins over a bad argument. Set calls store what is bound, and a draw copies that into a
 * RecordedDraw when keepDraws is on.
 */
#include "platform/gfx/RecordingDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "platform/gfx/GfxFault.h"
#include "platform/gfx/PlainObjects.h"
#include "platform/gfx/ShaderBlob.h"

namespace platform::gfx {

namespace {

// Only the address matters: it marks the objects made here, and ownedBy compares it. All
// RecordingBackend instances share it, so a device also accepts a resource made through another
// backend.
const char kTag = 0;

// Text past 255 characters is cut off, since snprintf needs the last byte for the terminator. The
// values pass through C varargs, so their types must match the pattern; hence the casts of enums
// to unsigned and of pointers to void*.
std::string format(const char* pattern, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

class RecBuffer final : public Buffer {
 public:
  RecBuffer(const BufferDesc& desc, const void* data) : Buffer(&kTag, desc), bytes(desc.byteWidth, 0) {
    // The source must have byteWidth readable bytes; without a source the buffer stays
    // zero-filled.
    if (data != nullptr) std::memcpy(bytes.data(), data, desc.byteWidth);
  }
  std::vector<std::uint8_t> bytes;
  // True from mapDiscard to unmap; mapDiscard refuses a buffer that is already mapped.
  bool mapped = false;
};

class RecTexture final : public Texture2D {
 public:
  explicit RecTexture(const TextureDesc& desc) : Texture2D(&kTag, desc) {}
  // The color of the last full clear through a view of this texture, which readPixels reports for
  // every pixel. It is kept here and not in the view, so two views of one texture share it.
  float clearColor[4] = {0, 0, 0, 0};
  std::vector<std::uint8_t> uploaded;  // the initial data it was made with, as a device keeps it
};

template <class Base>
class RecShader final : public Base {
 public:
  explicit RecShader(ShaderStage stage) : Base(&kTag, stage) {}
};

// The downcasts hold because each buffer, texture and device tagged with kTag is a RecBuffer,
// RecTexture or RecDevice; a new class using the tag must keep that true.
template <class T, class U>
T* mine(U* object) {
  return ownedBy<T>(&kTag, object);
}

class RecOutput final : public Output {
 public:
  explicit RecOutput(RecordingBackend* backend) : Output(&kTag), backend_(backend) {}
  // With modes null this gives the number of modes; otherwise count is the room on entry and the
  // number written on return. With two modes and room for one, one is copied, count becomes 1 and
  // the result is still kOk.
  Result getDisplayModeList(Format format, std::uint32_t* count, ModeDesc* modes) override {
    if (count == nullptr) return kErrorInvalidArg;
    backend_->record("getDisplayModeList", modes == nullptr ? "count" : "fill");
    if (Result fault = takeFault(modes == nullptr ? FaultPoint::DisplayModeCount : FaultPoint::DisplayModeList);
        failed(fault))
      return fault;
    std::vector<ModeDesc> list;
    // Another format is no error: it gets kOk and a count of 0.
    if (format == Format::R8G8B8A8_UNORM) list = backend_->modes;
    if (modes == nullptr) {
      *count = static_cast<std::uint32_t>(list.size());
      return kOk;
    }
    const auto written = std::min<std::uint32_t>(*count, static_cast<std::uint32_t>(list.size()));
    std::copy_n(list.begin(), written, modes);
    *count = written;
    return kOk;
  }
  // Echoes the wanted mode, refresh rate and format included; the size is replaced only when both
  // backend values are set. With fullScreenWidth 1920 and fullScreenHeight 0, a wanted 800x600
  // comes back unchanged.
  Result findClosestMatchingMode(const ModeDesc& wanted, ModeDesc& closest) override {
    backend_->record("findClosestMatchingMode", format("%ux%u", wanted.width, wanted.height));
    closest = wanted;
    if (backend_->fullScreenWidth > 0 && backend_->fullScreenHeight > 0) {
      closest.width = backend_->fullScreenWidth;
      closest.height = backend_->fullScreenHeight;
    }
    return kOk;
  }

 private:
  RecordingBackend* backend_;
};

// Adapters make factories and factories make adapters, so RecAdapter::getFactory is defined after
// both classes.
class RecFactory;

class RecAdapter final : public Adapter {
 public:
  explicit RecAdapter(RecordingBackend* backend) : Adapter(&kTag), backend_(backend) {}
  Result enumOutputs(std::uint32_t index, Ref<Output>& out) override {
    out.reset();
    backend_->record("enumOutputs", format("%u", index));
    if (Result fault = takeFault(FaultPoint::EnumOutputs); failed(fault)) return fault;
    // The error lets a loop over rising indices stop. Each hit makes a new RecOutput, so asking
    // twice for index 0 gives two distinct pointers.
    if (index >= backend_->outputCount) return kErrorNotFound;
    out = Ref<Output>::adopt(new RecOutput(backend_));
    return kOk;
  }
  Result getDesc(AdapterDesc& out) override {
    backend_->record("getAdapterDesc");
    if (Result fault = takeFault(FaultPoint::AdapterDesc); failed(fault)) return fault;
    out = backend_->adapterDesc;
    return kOk;
  }
  Result getFactory(Ref<Factory>& out) override;

 private:
  RecordingBackend* backend_;
};

class RecDevice final : public Device {
 public:
  explicit RecDevice(RecordingBackend* backend) : Device(&kTag), backend_(backend) {}

  Result createBuffer(const BufferDesc& desc, const void* initialData, Ref<Buffer>& out) override {
    // Emptied before anything can fail, so the caller is not left with an older object after an
    // error.
    out.reset();
    backend_->record("createBuffer", format("bytes=%u usage=%u bind=%u", desc.byteWidth,
                                            static_cast<unsigned>(desc.usage), desc.bindFlags));
    if (Result fault = takeFault(FaultPoint::CreateBuffer); failed(fault)) return fault;
    // Immutable contents are fixed at creation, so they have to be supplied here.
    if (desc.byteWidth == 0 || (desc.usage == Usage::Immutable && initialData == nullptr)) return kErrorInvalidArg;
    out = Ref<Buffer>::adopt(new RecBuffer(desc, initialData));
    return kOk;
  }
  Result createTexture2D(const TextureDesc& desc, const InitialData* initialData, Ref<Texture2D>& out) override {
    out.reset();
    backend_->record("createTexture2D",
                     format("%ux%u %s bind=%u", desc.width, desc.height, formatName(desc.format), desc.bindFlags));
    if (Result fault = takeFault(FaultPoint::CreateTexture); failed(fault)) return fault;
    if (desc.width == 0 || desc.height == 0 || desc.format == Format::Unknown) return kErrorInvalidArg;
    if (desc.usage == Usage::Immutable && (initialData == nullptr || initialData->data == nullptr))
      return kErrorInvalidArg;
    auto* texture = new RecTexture(desc);
    if (initialData != nullptr && initialData->data != nullptr) {
      // A nonzero byteSize wins over the pitch. With byteSize 0, rowPitch 256 and height 64, 16384
      // bytes are copied, and all must be readable. The product is formed in size_t, so it does
      // not wrap at 32 bits.
      const std::size_t size =
          initialData->byteSize != 0 ? initialData->byteSize : std::size_t{initialData->rowPitch} * desc.height;
      const auto* bytes = static_cast<const std::uint8_t*>(initialData->data);
      texture->uploaded.assign(bytes, bytes + size);
    }
    out = Ref<Texture2D>::adopt(texture);
    return kOk;
  }
  // Writes rows into the stored picture, and only for Default usage. For block-compressed formats
  // a row is a row of 4 x 4 blocks: a 10x10 BC1_UNORM texture has (10 + 3) / 4 = 3 rows of 3
  // blocks, so tight is 3 x 8 = 24 bytes and the picture 72.
  Result updateTextureRows(Texture2D* texture, std::uint32_t firstRow, std::uint32_t rowCount, const void* data,
                           std::uint32_t rowPitch) override {
    backend_->record("updateTextureRows",
                     format("%p rows %u+%u pitch %u", static_cast<void*>(texture), firstRow, rowCount, rowPitch));
    auto* own = mine<RecTexture>(texture);
    if (own == nullptr || data == nullptr || own->desc().usage != Usage::Default) return kErrorInvalidArg;
    const TextureDesc& desc = own->desc();
    const bool blocks = isBlockCompressed(desc.format);
    const std::uint32_t rows = blocks ? (desc.height + 3) / 4 : desc.height;
    const std::uint32_t across = blocks ? (desc.width + 3) / 4 : desc.width;
    const std::size_t tight = std::size_t{across} * formatBytes(desc.format);
    if (rowPitch < tight) return kErrorInvalidArg;
    // Kept as a device keeps its picture: tight rows, top first.
    own->uploaded.resize(tight * rows);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Rows past the picture are dropped without an error. Comparing row - firstRow with rowCount
    // avoids the sum firstRow + rowCount, which could wrap. Source rows are rowPitch apart and
    // stored rows tight apart, so padding is not copied.
    for (std::uint32_t row = firstRow; row < rows && row - firstRow < rowCount; ++row) {
      std::memcpy(own->uploaded.data() + tight * row, bytes + std::size_t{rowPitch} * (row - firstRow), tight);
    }
    return kOk;
  }
  // The log shows the format as asked, so it reads UNKNOWN where makePlainView then falls back to
  // the texture's own format.
  Result createShaderResourceView(Texture2D* texture, Format f, Ref<ShaderResourceView>& out) override {
    backend_->record("createShaderResourceView", formatName(f));
    return makePlainView<RecTexture>(&kTag, FaultPoint::CreateShaderResourceView, kBindShaderResource, texture, f, out);
  }
  Result createRenderTargetView(Texture2D* texture, Format f, Ref<RenderTargetView>& out) override {
    backend_->record("createRenderTargetView", formatName(f));
    return makePlainView<RecTexture>(&kTag, FaultPoint::CreateRenderTargetView, kBindRenderTarget, texture, f, out);
  }
  Result createDepthStencilView(Texture2D* texture, Format f, Ref<DepthStencilView>& out) override {
    backend_->record("createDepthStencilView", formatName(f));
    return makePlainView<RecTexture>(&kTag, FaultPoint::CreateDepthStencilView, kBindDepthStencil, texture, f, out);
  }
  // As with the other state calls, each success makes a separate object, even for a description
  // seen before, so equal descriptions do not share a pointer.
  Result createBlendState(const BlendDesc& desc, Ref<BlendState>& out) override {
    backend_->record("createBlendState");
    return makePlainState(&kTag, FaultPoint::CreateBlendState, desc, out);
  }
  Result createDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>& out) override {
    backend_->record("createDepthStencilState");
    return makePlainState(&kTag, FaultPoint::CreateDepthStencilState, desc, out);
  }
  Result createRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>& out) override {
    backend_->record("createRasterizerState");
    return makePlainState(&kTag, FaultPoint::CreateRasterizerState, desc, out);
  }
  Result createSamplerState(const SamplerDesc& desc, Ref<SamplerState>& out) override {
    backend_->record("createSamplerState");
    return makePlainState(&kTag, FaultPoint::CreateSamplerState, desc, out);
  }
  // The blob is a vertex shader whose declared inputs are matched against the elements. Every
  // input needs an element, but an element that feeds no input is accepted.
  Result createInputLayout(const InputElement* elements, std::uint32_t count, const void* blob, std::size_t size,
                           Ref<InputLayout>& out) override {
    out.reset();
    backend_->record("createInputLayout", format("%u elements", count));
    if (Result fault = takeFault(FaultPoint::CreateInputLayout); failed(fault)) return fault;
    if (elements == nullptr || count == 0 || count > 16) return kErrorInvalidArg;
    ParsedShaderBlob parsed;
    ShaderReflection reflection;
    // The order matters: reflection reads the parsed blob, so it runs only once parsing and the
    // stage test have succeeded.
    if (!parseShaderBlob(blob, size, parsed) || parsed.stage != ShaderStage::Vertex ||
        !reflectGlslDeclarations(parsed, reflection))
      return kErrorInvalidArg;
    if (!feedsEveryInput(reflection, elements, count)) return kErrorInvalidArg;
    out = Ref<InputLayout>::adopt(new PlainInputLayout(&kTag, std::vector<InputElement>(elements, elements + count)));
    return kOk;
  }
  // Shared body of the two shader calls. The blob is parsed only to check its form and stage; the
  // new shader is given the stage and nothing else from it.
  template <class ShaderBase>
  Result createShader(const char* name, ShaderStage stage, FaultPoint point, const void* blob, std::size_t size,
                      Ref<ShaderBase>& out) {
    out.reset();
    backend_->record(name);
    if (Result fault = takeFault(point); failed(fault)) return fault;
    ParsedShaderBlob parsed;
    if (!parseShaderBlob(blob, size, parsed) || parsed.stage != stage) return kErrorInvalidArg;
    out = Ref<ShaderBase>::adopt(new RecShader<ShaderBase>(stage));
    return kOk;
  }
  Result createVertexShader(const void* blob, std::size_t size, Ref<VertexShader>& out) override {
    return createShader("createVertexShader", ShaderStage::Vertex, FaultPoint::CreateVertexShader, blob, size, out);
  }
  Result createPixelShader(const void* blob, std::size_t size, Ref<PixelShader>& out) override {
    return createShader("createPixelShader", ShaderStage::Pixel, FaultPoint::CreatePixelShader, blob, size, out);
  }
  // Unlike the create calls, this accepts a blob of either stage.
  Result reflectShader(const void* blob, std::size_t size, ShaderReflection& out) override {
    backend_->record("reflectShader");
    if (Result fault = takeFault(FaultPoint::ReflectShader); failed(fault)) return fault;
    ParsedShaderBlob parsed;
    if (!parseShaderBlob(blob, size, parsed) || !reflectGlslDeclarations(parsed, out)) return kErrorInvalidArg;
    return kOk;
  }

  // Hands out the buffer's own storage, so writes land in bytes at once and a draw sees them even
  // before unmap. The old contents are still there, which callers must not count on: a discarding
  // map on a real device does not promise them.
  Result mapDiscard(Buffer* buffer, void** data) override {
    if (data != nullptr) *data = nullptr;
    backend_->record("mapDiscard", format("%p", static_cast<void*>(buffer)));
    if (Result fault = takeFault(FaultPoint::Map); failed(fault)) return fault;
    RecBuffer* own = mine<RecBuffer>(buffer);
    if (own == nullptr || data == nullptr || own->mapped || own->desc().usage != Usage::Dynamic)
      return kErrorInvalidCall;
    own->mapped = true;
    *data = own->bytes.data();
    return kOk;
  }
  // For a buffer that is null, foreign or not mapped, only the log changes.
  void unmap(Buffer* buffer) override {
    backend_->record("unmap");
    if (RecBuffer* own = mine<RecBuffer>(buffer)) own->mapped = false;
  }
  // Replaces the whole buffer, so data must have byteWidth readable bytes. Neither usage nor the
  // mapped flag is looked at.
  void updateSubresource(Buffer* buffer, const void* data) override {
    backend_->record("updateSubresource");
    RecBuffer* own = mine<RecBuffer>(buffer);
    if (own != nullptr && data != nullptr) std::memcpy(own->bytes.data(), data, own->bytes.size());
  }

  // The log text uses the raw arguments, while only views made here are kept. A null or foreign
  // view leaves an empty entry so that positions hold: in a list of view, null, view the last one
  // stays at index 2.
  void setRenderTargets(std::uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) override {
    std::string detail = format("%u", count);
    for (std::uint32_t k = 0; k < count; ++k)
      detail += format(" %p", views != nullptr ? static_cast<void*>(views[k]) : nullptr);
    detail += format(" depth=%p", static_cast<void*>(depth));
    backend_->record("setRenderTargets", detail);
    targets_.clear();
    for (std::uint32_t k = 0; k < count && k < kMaxRenderTargets; ++k) {
      targets_.emplace_back(views != nullptr ? mine<RenderTargetView>(views[k]) : nullptr);
    }
    depth_ = mine<DepthStencilView>(depth);
  }
  void setViewport(const Viewport& v) override {
    backend_->record("setViewport", format("%g %g %g %g", v.x, v.y, v.width, v.height));
    viewport_ = v;
  }
  void setScissorRect(const ScissorRect& r) override {
    backend_->record("setScissorRect", format("%d %d %d %d", r.left, r.top, r.right, r.bottom));
  }
  // The blend factor is neither logged nor stored; a test can check only the state and the sample
  // mask.
  void setBlendState(BlendState* state, const float*, std::uint32_t sampleMask) override {
    backend_->record("setBlendState", format("%p mask=%u", static_cast<void*>(state), sampleMask));
    blend_ = mine<BlendState>(state);
    sampleMask_ = sampleMask;
  }
  void setDepthStencilState(DepthStencilState* state, std::uint32_t ref) override {
    backend_->record("setDepthStencilState", format("%p ref=%u", static_cast<void*>(state), ref));
    depthStencil_ = mine<DepthStencilState>(state);
    stencilRef_ = ref;
  }
  void setRasterizerState(RasterizerState* state) override {
    backend_->record("setRasterizerState", format("%p", static_cast<void*>(state)));
    rasterizer_ = mine<RasterizerState>(state);
  }
  void setInputLayout(InputLayout* layout) override {
    backend_->record("setInputLayout", format("%p", static_cast<void*>(layout)));
    layout_ = mine<InputLayout>(layout);
  }
  void setVertexBuffer(std::uint32_t slot, Buffer* buffer, std::uint32_t stride, std::uint32_t offset) override {
    backend_->record("setVertexBuffer",
                     format("%u %p stride=%u offset=%u", slot, static_cast<void*>(buffer), stride, offset));
    // Snapshots know only slot 0; bindings to other slots appear in the log alone.
    if (slot == 0) {
      vertexBuffer_ = mine<RecBuffer>(buffer);
      stride_ = stride;
      vertexOffset_ = offset;
    }
  }
  // The index format and offset are only logged. The parameter is called f because the name format
  // would hide the helper.
  void setIndexBuffer(Buffer* buffer, IndexFormat f, std::uint32_t offset) override {
    backend_->record("setIndexBuffer",
                     format("%p %u %u", static_cast<void*>(buffer), static_cast<unsigned>(f), offset));
    indexBuffer_ = mine<Buffer>(buffer);
  }
  void setTopology(Topology topology) override {
    backend_->record("setTopology", format("%u", static_cast<unsigned>(topology)));
    topology_ = topology;
  }
  void setVertexShader(VertexShader* shader) override {
    backend_->record("setVertexShader", format("%p", static_cast<void*>(shader)));
    vertexShader_ = mine<VertexShader>(shader);
  }
  void setPixelShader(PixelShader* shader) override {
    backend_->record("setPixelShader", format("%p", static_cast<void*>(shader)));
    pixelShader_ = mine<PixelShader>(shader);
  }
  void setConstantBuffers(ShaderStage stage, std::uint32_t start, std::uint32_t count,
                          Buffer* const* buffers) override {
    backend_->record("setConstantBuffers",
                     format("%s %u %u", stage == ShaderStage::Vertex ? "vertex" : "pixel", start, count));
    // The mask keeps the index within the two stage rows.
    auto& slots = constants_[static_cast<std::size_t>(stage) & 1];
    // Slots past the last are dropped: start 12 with count 4 sets slots 12 and 13. A null array
    // unbinds the range.
    for (std::uint32_t k = 0; k < count && start + k < kConstantBufferSlots; ++k) {
      slots[start + k] = buffers != nullptr ? mine<RecBuffer>(buffers[k]) : nullptr;
    }
  }
  void setShaderResources(std::uint32_t start, std::uint32_t count, ShaderResourceView* const* views) override {
    backend_->record("setShaderResources", format("%u %u", start, count));
    for (std::uint32_t k = 0; k < count && start + k < kTextureSlots; ++k) {
      resources_[start + k] = views != nullptr ? mine<ShaderResourceView>(views[k]) : nullptr;
    }
  }
  void setSamplers(std::uint32_t start, std::uint32_t count, SamplerState* const* samplers) override {
    backend_->record("setSamplers", format("%u %u", start, count));
    for (std::uint32_t k = 0; k < count && start + k < kSamplerSlots; ++k) {
      samplers_[start + k] = samplers != nullptr ? mine<SamplerState>(samplers[k]) : nullptr;
    }
  }
  // Drops every reference held on bound objects, which destroys those that nobody else holds, and
  // returns topology, sample mask, stencil reference and viewport to their starting values.
  void clearState() override {
    backend_->record("clearState");
    targets_.clear();
    depth_.reset();
    blend_.reset();
    depthStencil_.reset();
    rasterizer_.reset();
    layout_.reset();
    vertexBuffer_.reset();
    indexBuffer_.reset();
    vertexShader_.reset();
    pixelShader_.reset();
    for (auto& stage : constants_) {
      for (auto& slot : stage) slot.reset();
    }
    for (auto& resource : resources_) resource.reset();
    for (auto& sampler : samplers_) sampler.reset();
    topology_ = Topology::Undefined;
    sampleMask_ = 0xFFFFFFFFu;
    stencilRef_ = 0;
    viewport_ = {};
  }

  void clearRenderTarget(RenderTargetView* view, const float color[4]) override {
    backend_->record("clearRenderTarget",
                     format("%p %g %g %g %g", static_cast<void*>(view), color[0], color[1], color[2], color[3]));
    if (RenderTargetView* own = mine<RenderTargetView>(view)) {
      // The cast relies on makePlainView, which refuses textures not made here, so a view with
      // this tag has a RecTexture behind it.
      std::memcpy(static_cast<RecTexture*>(own->texture())->clearColor, color, sizeof(float) * 4);
    }
  }
  // Logged only: clearColor is one value for the whole texture and cannot describe a partial
  // clear, so readPixels does not show it.
  void clearRenderTargetRect(RenderTargetView* view, const float color[4], const ScissorRect& rect) override {
    backend_->record("clearRenderTargetRect",
                     format("%p %g %g %g %g rect %d %d %d %d", static_cast<void*>(view), color[0], color[1], color[2],
                            color[3], rect.left, rect.top, rect.right, rect.bottom));
  }
  // Logged only; no depth or stencil contents are stored.
  void clearDepthStencil(DepthStencilView* view, std::uint32_t flags, float depth, std::uint8_t stencil) override {
    backend_->record("clearDepthStencil", format("%p flags=%u depth=%g stencil=%u", static_cast<void*>(view), flags,
                                                 depth, static_cast<unsigned>(stencil)));
  }
  void draw(std::uint32_t vertexCount, std::uint32_t startVertex) override {
    backend_->record("draw", format("%u %u", vertexCount, startVertex));
    // The call is logged either way. Stopping here saves copying the vertex and constant bytes for
    // every draw.
    if (!backend_->keepDraws) return;
    RecordedDraw recorded = snapshot();
    recorded.count = vertexCount;
    recorded.start = startVertex;
    backend_->recordDraw(std::move(recorded));
  }
  void drawIndexed(std::uint32_t indexCount, std::uint32_t startIndex, std::int32_t baseVertex) override {
    backend_->record("drawIndexed", format("%u %u %d", indexCount, startIndex, baseVertex));
    if (!backend_->keepDraws) return;
    RecordedDraw recorded = snapshot();
    // Tells a reader how to take start: as an index position here, as a vertex position in draw.
    recorded.indexed = true;
    recorded.count = indexCount;
    recorded.start = startIndex;
    recorded.baseVertex = baseVertex;
    backend_->recordDraw(std::move(recorded));
  }
  void flush() override { backend_->record("flush"); }

  Result getAdapter(Ref<Adapter>& out) override {
    out.reset();
    backend_->record("getAdapter");
    if (Result fault = takeFault(FaultPoint::DeviceAdapter); failed(fault)) return fault;
    // The device stores no adapter, so each call gives a new object; compare what it reports, not
    // its pointer.
    out = Ref<Adapter>::adopt(new RecAdapter(backend_));
    return kOk;
  }
  // Every pixel of the rectangle gets the last full clear's color, so draws and uploaded data do
  // not show; the position matters only for the bounds check. The call is not logged.
  Result readPixels(Texture2D* texture, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                    std::vector<std::uint8_t>& rgba) override {
    RecTexture* own = mine<RecTexture>(texture);
    if (own == nullptr || width == 0 || height == 0 || x + width > own->desc().width || y + height > own->desc().height)
      return kErrorInvalidArg;
    rgba.resize(std::size_t{width} * height * 4);
    for (std::size_t p = 0; p < std::size_t{width} * height; ++p) {
      for (int c = 0; c < 4; ++c) {
        // Clamping comes first, because a color outside 0 to 1 would not fit the byte. A value of
        // 0.5 gives 127.5, which lround takes to 128.
        const float value = std::clamp(own->clearColor[c], 0.0f, 1.0f);
        rgba[p * 4 + static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(std::lround(value * 255.0f));
      }
    }
    return kOk;
  }

 private:
  // Copies buffer bytes and state descriptions, so a later map, update or rebind does not alter a
  // draw already kept. The caller fills in the count, the start and, for indexed draws, the base
  // vertex.
  RecordedDraw snapshot() const {
    RecordedDraw d;
    d.topology = topology_;
    // Bytes are taken from the bound offset on: a 96-byte buffer bound at 32 gives 64. An offset
    // at or past the end gives none, and the test also keeps the start iterator inside the vector.
    if (vertexBuffer_ && vertexOffset_ < vertexBuffer_->bytes.size()) {
      d.vertexBytes.assign(vertexBuffer_->bytes.begin() + vertexOffset_, vertexBuffer_->bytes.end());
    }
    d.stride = stride_;
    for (std::size_t stage = 0; stage < 2; ++stage) {
      // Only slot 0 of each stage is copied; a constant buffer in a higher slot does not reach the
      // draw record.
      if (constants_[stage][0]) d.constants[stage] = constants_[stage][0]->bytes;
    }
    // With no state bound, the record keeps the value it started with. The pointer stored in
    // blendState tells that case from a bound state with equal values; the same goes for the other
    // two states.
    if (blend_) d.blend = blend_->desc();
    d.sampleMask = sampleMask_;
    if (depthStencil_) d.depthStencil = depthStencil_->desc();
    d.stencilRef = stencilRef_;
    if (rasterizer_) d.rasterizer = rasterizer_->desc();
    d.blendState = blend_.get();
    d.depthStencilState = depthStencil_.get();
    d.rasterizerState = rasterizer_.get();
    d.vertexShader = vertexShader_.get();
    d.pixelShader = pixelShader_.get();
    d.inputLayout = layout_.get();
    d.indexBuffer = indexBuffer_.get();
    for (const auto& target : targets_) d.targets.push_back(target.get());
    d.depthTarget = depth_.get();
    d.viewport = viewport_;
    for (std::size_t k = 0; k < kTextureSlots; ++k) d.resources[k] = resources_[k].get();
    for (std::size_t k = 0; k < kSamplerSlots; ++k) d.samplers[k] = samplers_[k].get();
    return d;
  }

  RecordingBackend* backend_;
  // Bindings are counted references, so a caller may release its own while an object is still
  // bound.
  std::vector<Ref<RenderTargetView>> targets_;
  Ref<DepthStencilView> depth_;
  Viewport viewport_;
  Ref<BlendState> blend_;
  std::uint32_t sampleMask_ = 0xFFFFFFFFu;
  Ref<DepthStencilState> depthStencil_;
  std::uint32_t stencilRef_ = 0;
  Ref<RasterizerState> rasterizer_;
  Ref<InputLayout> layout_;
  Ref<RecBuffer> vertexBuffer_;
  std::uint32_t stride_ = 0;
  std::uint32_t vertexOffset_ = 0;
  Ref<Buffer> indexBuffer_;
  Topology topology_ = Topology::Undefined;
  Ref<VertexShader> vertexShader_;
  Ref<PixelShader> pixelShader_;
  std::array<std::array<Ref<RecBuffer>, kConstantBufferSlots>, 2> constants_;
  std::array<Ref<ShaderResourceView>, kTextureSlots> resources_;
  std::array<Ref<SamplerState>, kSamplerSlots> samplers_;
};

class RecSwapChain final : public SwapChain {
 public:
  RecSwapChain(RecordingBackend* backend, RecDevice* device, const SwapChainDesc& desc)
      : SwapChain(&kTag), backend_(backend), device_(device), desc_(desc) {}
  // Takes size and format from desc_.mode, so desc_ must be updated first. The previous buffer
  // loses the chain's reference and lives on, at its old size, only while a caller holds it.
  Result makeBuffer() {
    buffer_ = Ref<Texture2D>::adopt(new RecTexture(swapChainBufferDesc(desc_.mode)));
    return kOk;
  }
  Result present(std::uint32_t syncInterval, std::uint32_t flags) override {
    backend_->record("present", format("sync=%u flags=%u", syncInterval, flags));
    if (Result fault = takeFault(FaultPoint::Present); failed(fault)) return fault;
    // Counts successful presents only, while the log also holds those that failed.
    ++backend_->presents;
    backend_->lastSyncInterval = syncInterval;
    return kOk;
  }
  Result getBuffer(std::uint32_t index, Ref<Texture2D>& out) override {
    out.reset();
    backend_->record("getBuffer", format("%u", index));
    if (Result fault = takeFault(FaultPoint::GetBuffer); failed(fault)) return fault;
    // One texture serves whatever bufferCount says. Repeated calls return the same object until
    // resizeBuffers replaces it.
    if (index != 0) return kErrorInvalidCall;
    out = buffer_;
    return kOk;
  }
  Result getContainingOutput(Ref<Output>& out) override {
    out.reset();
    backend_->record("getContainingOutput");
    if (Result fault = takeFault(FaultPoint::ContainingOutput); failed(fault)) return fault;
    // Does not consult outputCount, so an output is returned even when enumOutputs has none to
    // list.
    out = Ref<Output>::adopt(new RecOutput(backend_));
    return kOk;
  }
  Result resizeTarget(const ModeDesc& mode) override {
    backend_->record("resizeTarget",
                     format("%ux%u %u/%u", mode.width, mode.height, mode.refreshNumerator, mode.refreshDenominator));
    if (Result fault = takeFault(FaultPoint::ResizeTarget); failed(fault)) return fault;
    // Only notes the request: the chain's description and buffer change through resizeBuffers.
    backend_->targetMode = mode;
    return kOk;
  }
  Result setFullscreenState(bool fullScreen) override {
    backend_->record("setFullscreenState", fullScreen ? "1" : "0");
    if (Result fault = takeFault(FaultPoint::SetFullscreenState); failed(fault)) return fault;
    backend_->fullScreen = fullScreen;
    // Changed together with the backend's flag, so getDesc agrees with it; a fault above leaves
    // both as they were.
    desc_.windowed = !fullScreen;
    return kOk;
  }
  Result getDesc(SwapChainDesc& out) override {
    backend_->record("getDesc");
    out = desc_;
    return kOk;
  }
  Result resizeBuffers(std::uint32_t count, std::uint32_t width, std::uint32_t height, Format f,
                       bool allowModeSwitch) override {
    backend_->record("resizeBuffers",
                     format("%u %ux%u %s %d", count, width, height, formatName(f), allowModeSwitch ? 1 : 0));
    if (Result fault = takeFault(FaultPoint::ResizeBuffers); failed(fault)) return fault;
    // Checked before desc_ is touched, so a refused call leaves the old description and buffer in
    // place.
    if (width == 0 || height == 0 || count == 0) return kErrorInvalidArg;
    desc_.bufferCount = count;
    desc_.mode.width = width;
    desc_.mode.height = height;
    // Unknown means keep the current format: a chain in B8G8R8A8_UNORM stays so when only its size
    // changes.
    if (f != Format::Unknown) desc_.mode.format = f;
    desc_.allowModeSwitch = allowModeSwitch;
    return makeBuffer();
  }

 private:
  RecordingBackend* backend_;
  // Keeps the device alive as long as the chain. The device holds no reference back, so there is
  // no cycle.
  Ref<RecDevice> device_;
  SwapChainDesc desc_;
  Ref<Texture2D> buffer_;
};

class RecFactory final : public Factory {
 public:
  explicit RecFactory(RecordingBackend* backend) : Factory(&kTag), backend_(backend) {}
  Result enumAdapters(std::uint32_t index, Ref<Adapter>& out) override {
    out.reset();
    backend_->record("enumAdapters", format("%u", index));
    if (Result fault = takeFault(FaultPoint::EnumAdapters); failed(fault)) return fault;
    // There is one adapter, at index 0.
    if (index > 0) return kErrorNotFound;
    out = Ref<Adapter>::adopt(new RecAdapter(backend_));
    return kOk;
  }
  Result createSwapChain(Device* device, const SwapChainDesc& desc, Ref<SwapChain>& out) override {
    out.reset();
    backend_->record("createSwapChain", format("%ux%u %u/%u windowed=%d scaling=%d", desc.mode.width, desc.mode.height,
                                               desc.mode.refreshNumerator, desc.mode.refreshDenominator,
                                               desc.windowed ? 1 : 0, desc.mode.stretched ? 1 : 0));
    if (Result fault = takeFault(FaultPoint::CreateSwapChain); failed(fault)) return fault;
    RecDevice* own = mine<RecDevice>(device);
    if (own == nullptr || desc.mode.width == 0 || desc.mode.height == 0) return kErrorInvalidArg;
    // The chain takes its own reference on the device, so the caller may release the device first.
    auto* chain = new RecSwapChain(backend_, own, desc);
    out = Ref<SwapChain>::adopt(chain);
    chain->makeBuffer();
    // These belong to the backend, not the chain: with several chains they show the latest change
    // by any of them.
    backend_->fullScreen = !desc.windowed;
    backend_->targetMode = desc.mode;
    return kOk;
  }
  Result makeWindowAssociation(WindowHandle, std::uint32_t flags) override {
    backend_->record("makeWindowAssociation", format("%u", flags));
    return kOk;
  }

 private:
  RecordingBackend* backend_;
};

// Makes a new factory instead of finding the one the adapter came from; both act on the same
// backend.
Result RecAdapter::getFactory(Ref<Factory>& out) {
  out.reset();
  backend_->record("getFactory");
  if (Result fault = takeFault(FaultPoint::AdapterFactory); failed(fault)) return fault;
  out = Ref<Factory>::adopt(new RecFactory(backend_));
  return kOk;
}

}  // namespace

// Offers 1280x720 and 1920x1080 at 60/1, in the one format getDisplayModeList answers for. The
// list is read at each query, so a test that changes modes sees the effect at the next call.
RecordingBackend::RecordingBackend() {
  ModeDesc mode;
  mode.format = Format::R8G8B8A8_UNORM;
  mode.refreshNumerator = 60;
  mode.refreshDenominator = 1;
  for (auto [w, h] : {std::pair{1280u, 720u}, std::pair{1920u, 1080u}}) {
    mode.width = w;
    mode.height = h;
    modes.push_back(mode);
  }
  adapterDesc.description = "Recording adapter";
}

RecordingBackend::~RecordingBackend() {
  // Without this the registration would keep a pointer to a destroyed object. A backend that was
  // not installed leaves the current one alone.
  if (installed_) setBackend(nullptr);
}

// Returns a copy. The result is empty for a null or foreign texture and also for one that was
// given no data, so empty alone does not tell which.
std::vector<std::uint8_t> RecordingBackend::uploadedBytes(Texture2D* texture) {
  const RecTexture* own = texture != nullptr ? mine<RecTexture>(texture) : nullptr;
  return own != nullptr ? own->uploaded : std::vector<std::uint8_t>{};
}

void RecordingBackend::install() {
  setBackend(this);
  installed_ = true;
}

Result RecordingBackend::createFactory(Ref<Factory>& out) {
  record("createFactory");
  out = Ref<Factory>::adopt(new RecFactory(this));
  return kOk;
}

Result RecordingBackend::createDevice(DriverType type, std::uint32_t flags, Ref<Device>& out) {
  record("createDevice", format("type=%u flags=%u", static_cast<unsigned>(type), flags));
  for (const auto& [failing, code] : failingDrivers) {
    // The first entry for the type decides. The attempt is in the log but not in devicesMade,
    // which counts only devices handed out.
    if (failing == type) return code;
  }
  ++devicesMade;
  out = Ref<Device>::adopt(new RecDevice(this));
  return kOk;
}

std::size_t RecordingBackend::count(const std::string& name) const {
  return static_cast<std::size_t>(
      std::count_if(calls_.begin(), calls_.end(), [&](const RecordedCall& call) { return call.name == name; }));
}

// Keeps call order and repeats; an empty filter selects everything. After draw, flush, draw, the
// filter draw gives draw, draw.
std::vector<std::string> RecordingBackend::callNames(const std::vector<std::string>& only) const {
  std::vector<std::string> names;
  for (const RecordedCall& call : calls_) {
    if (only.empty() || std::find(only.begin(), only.end(), call.name) != only.end()) names.push_back(call.name);
  }
  return names;
}

// Counters and settings such as presents, devicesMade and fullScreen are kept, so a test that
// clears between steps must compare them with their earlier values.
void RecordingBackend::clearLog() {
  calls_.clear();
  draws_.clear();
}

void RecordingBackend::record(std::string name, std::string detail) {
  calls_.push_back({std::move(name), std::move(detail)});
}

}  // namespace platform::gfx
