#pragma once
// A graphics backend for benchmarks that hands out the OpenGL backend's devices wrapped in a
// device that counts and times the calls doing the device's work: the clears, and the draw
// submission (the draws, which apply the state the setters recorded and place the mapped vertex
// and constant data, and whole-buffer updates). The setters, maps and unmaps only record state
// or hand out the device's copy, and are passed through untimed. Times are processor time of the
// calling thread (a fraction of a microsecond per timed call), so the game itself pays nothing for
// them and the benchmark only pays while the backend is installed.
//
// Main thread only, as the devices are. The factory and the adapter are wrapped too, so that a
// swap chain is made on the wrapped device.
#include <time.h>

#include <cstdint>
#include <vector>

#include "platform/gfx/GfxDevice.h"

namespace bench {

struct stcDeviceCallTimes {
  std::uint64_t clears = 0;  // colour and depth-stencil clears
  std::uint64_t depthClears = 0;
  std::uint64_t draws = 0;  // draw and drawIndexed calls
  // Draws whose pair of shaders differs from the previous draw's: the software rasterizer sets up
  // both stages again for each.
  std::uint64_t programChanges = 0;
  double clearSeconds = 0;
  double submitSeconds = 0;  // draws and buffer updates
  // The first draw of each frame (after the present), set apart: the caller sets newFrame when a
  // frame begins.
  bool newFrame = false;
  std::uint64_t firstDraws = 0;
  std::uint64_t vertices = 0, firstDrawVertices = 0;  // vertices (or indices) the draws take
  double firstDrawSeconds = 0;
  // The size of the last swap chain made.
  std::uint32_t width = 0, height = 0;
};

namespace detail {

inline const int kTimedTag = 0;

inline double threadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Adds the time of its own lifetime to a total.
class clsCallTimer {
 public:
  explicit clsCallTimer(double& total) : total_(total), start_(threadCpuSeconds()) {}
  ~clsCallTimer() { total_ += threadCpuSeconds() - start_; }
  clsCallTimer(const clsCallTimer&) = delete;
  clsCallTimer& operator=(const clsCallTimer&) = delete;

 private:
  double& total_;
  double start_;
};

using namespace platform::gfx;

class clsTimedDevice;

class clsTimedFactory final : public Factory {
 public:
  clsTimedFactory(Ref<Factory> inner, stcDeviceCallTimes& times)
      : Factory(&kTimedTag), inner_(std::move(inner)), times_(times) {}
  Result enumAdapters(std::uint32_t index, Ref<Adapter>& out) override;
  Result createSwapChain(Device* device, const SwapChainDesc& desc, Ref<SwapChain>& out) override;
  Result makeWindowAssociation(platform::WindowHandle window, std::uint32_t flags) override {
    return inner_->makeWindowAssociation(window, flags);
  }

 private:
  Ref<Factory> inner_;
  stcDeviceCallTimes& times_;
};

class clsTimedAdapter final : public Adapter {
 public:
  clsTimedAdapter(Ref<Adapter> inner, stcDeviceCallTimes& times)
      : Adapter(&kTimedTag), inner_(std::move(inner)), times_(times) {}
  Result enumOutputs(std::uint32_t index, Ref<Output>& out) override { return inner_->enumOutputs(index, out); }
  Result getDesc(AdapterDesc& out) override { return inner_->getDesc(out); }
  Result getFactory(Ref<Factory>& out) override {
    Ref<Factory> factory;
    const Result result = inner_->getFactory(factory);
    out = factory ? Ref<Factory>::adopt(new clsTimedFactory(factory, times_)) : Ref<Factory>();
    return result;
  }

 private:
  Ref<Adapter> inner_;
  stcDeviceCallTimes& times_;
};

class clsTimedDevice final : public Device {
 public:
  clsTimedDevice(Ref<Device> inner, stcDeviceCallTimes& times)
      : Device(&kTimedTag), inner_(std::move(inner)), times_(times) {}
  Device* inner() const { return inner_.get(); }

  Result createBuffer(const BufferDesc& desc, const void* data, Ref<Buffer>& out) override {
    return inner_->createBuffer(desc, data, out);
  }
  Result createTexture2D(const TextureDesc& desc, const InitialData* data, Ref<Texture2D>& out) override {
    return inner_->createTexture2D(desc, data, out);
  }
  Result createShaderResourceView(Texture2D* texture, Format format, Ref<ShaderResourceView>& out) override {
    return inner_->createShaderResourceView(texture, format, out);
  }
  Result createRenderTargetView(Texture2D* texture, Format format, Ref<RenderTargetView>& out) override {
    return inner_->createRenderTargetView(texture, format, out);
  }
  Result createDepthStencilView(Texture2D* texture, Format format, Ref<DepthStencilView>& out) override {
    return inner_->createDepthStencilView(texture, format, out);
  }
  Result createBlendState(const BlendDesc& desc, Ref<BlendState>& out) override {
    return inner_->createBlendState(desc, out);
  }
  Result createDepthStencilState(const DepthStencilDesc& desc, Ref<DepthStencilState>& out) override {
    return inner_->createDepthStencilState(desc, out);
  }
  Result createRasterizerState(const RasterizerDesc& desc, Ref<RasterizerState>& out) override {
    return inner_->createRasterizerState(desc, out);
  }
  Result createSamplerState(const SamplerDesc& desc, Ref<SamplerState>& out) override {
    return inner_->createSamplerState(desc, out);
  }
  Result createInputLayout(const InputElement* elements, std::uint32_t count, const void* blob, std::size_t size,
                           Ref<InputLayout>& out) override {
    return inner_->createInputLayout(elements, count, blob, size, out);
  }
  Result createVertexShader(const void* blob, std::size_t size, Ref<VertexShader>& out) override {
    return inner_->createVertexShader(blob, size, out);
  }
  Result createPixelShader(const void* blob, std::size_t size, Ref<PixelShader>& out) override {
    return inner_->createPixelShader(blob, size, out);
  }
  Result reflectShader(const void* blob, std::size_t size, ShaderReflection& out) override {
    return inner_->reflectShader(blob, size, out);
  }

  Result mapDiscard(Buffer* buffer, void** data) override { return inner_->mapDiscard(buffer, data); }
  void unmap(Buffer* buffer) override { inner_->unmap(buffer); }
  void updateSubresource(Buffer* buffer, const void* data) override {
    clsCallTimer timer(times_.submitSeconds);
    inner_->updateSubresource(buffer, data);
  }

  void setRenderTargets(std::uint32_t count, RenderTargetView* const* views, DepthStencilView* depth) override {
    inner_->setRenderTargets(count, views, depth);
  }
  void setViewport(const Viewport& viewport) override { inner_->setViewport(viewport); }
  void setScissorRect(const ScissorRect& rect) override { inner_->setScissorRect(rect); }
  void setBlendState(BlendState* state, const float* factor, std::uint32_t mask) override {
    inner_->setBlendState(state, factor, mask);
  }
  void setDepthStencilState(DepthStencilState* state, std::uint32_t ref) override {
    inner_->setDepthStencilState(state, ref);
  }
  void setRasterizerState(RasterizerState* state) override { inner_->setRasterizerState(state); }
  void setInputLayout(InputLayout* layout) override { inner_->setInputLayout(layout); }
  void setVertexBuffer(std::uint32_t slot, Buffer* buffer, std::uint32_t stride, std::uint32_t offset) override {
    inner_->setVertexBuffer(slot, buffer, stride, offset);
  }
  void setIndexBuffer(Buffer* buffer, IndexFormat format, std::uint32_t offset) override {
    inner_->setIndexBuffer(buffer, format, offset);
  }
  void setTopology(Topology topology) override { inner_->setTopology(topology); }
  void setVertexShader(VertexShader* shader) override {
    vertexShader_ = shader;
    inner_->setVertexShader(shader);
  }
  void setPixelShader(PixelShader* shader) override {
    pixelShader_ = shader;
    inner_->setPixelShader(shader);
  }
  void setConstantBuffers(ShaderStage stage, std::uint32_t start, std::uint32_t count,
                          Buffer* const* buffers) override {
    inner_->setConstantBuffers(stage, start, count, buffers);
  }
  void setShaderResources(std::uint32_t start, std::uint32_t count, ShaderResourceView* const* views) override {
    inner_->setShaderResources(start, count, views);
  }
  void setSamplers(std::uint32_t start, std::uint32_t count, SamplerState* const* samplers) override {
    inner_->setSamplers(start, count, samplers);
  }
  void clearState() override { inner_->clearState(); }
  Result updateTextureRows(Texture2D* texture, std::uint32_t firstRow, std::uint32_t rowCount, const void* data,
                           std::uint32_t rowPitch) override {
    return inner_->updateTextureRows(texture, firstRow, rowCount, data, rowPitch);
  }

  void clearRenderTarget(RenderTargetView* view, const float colour[4]) override {
    ++times_.clears;
    clsCallTimer timer(times_.clearSeconds);
    inner_->clearRenderTarget(view, colour);
  }
  void clearRenderTargetRect(RenderTargetView* view, const float colour[4], const ScissorRect& rect) override {
    ++times_.clears;
    clsCallTimer timer(times_.clearSeconds);
    inner_->clearRenderTargetRect(view, colour, rect);
  }
  void clearDepthStencil(DepthStencilView* view, std::uint32_t flags, float depth, std::uint8_t stencil) override {
    ++times_.clears;
    ++times_.depthClears;
    clsCallTimer timer(times_.clearSeconds);
    inner_->clearDepthStencil(view, flags, depth, stencil);
  }
  void draw(std::uint32_t count, std::uint32_t start) override {
    const double before = startDraw(count);
    inner_->draw(count, start);
    endDraw(before);
  }
  void drawIndexed(std::uint32_t count, std::uint32_t start, std::int32_t base) override {
    const double before = startDraw(count);
    inner_->drawIndexed(count, start, base);
    endDraw(before);
  }
  void flush() override { inner_->flush(); }

  Result getAdapter(Ref<Adapter>& out) override {
    Ref<Adapter> adapter;
    const Result result = inner_->getAdapter(adapter);
    out = adapter ? Ref<Adapter>::adopt(new clsTimedAdapter(adapter, times_)) : Ref<Adapter>();
    return result;
  }
  Result readPixels(Texture2D* texture, std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height,
                    std::vector<std::uint8_t>& rgba) override {
    return inner_->readPixels(texture, x, y, width, height, rgba);
  }

 private:
  double startDraw(std::uint32_t vertices) {
    ++times_.draws;
    if (vertexShader_ != drawnVertexShader_ || pixelShader_ != drawnPixelShader_) {
      ++times_.programChanges;
      drawnVertexShader_ = vertexShader_;
      drawnPixelShader_ = pixelShader_;
    }
    times_.vertices += vertices;
    if (times_.newFrame) times_.firstDrawVertices += vertices;
    return threadCpuSeconds();
  }
  void endDraw(double before) {
    const double spent = threadCpuSeconds() - before;
    times_.submitSeconds += spent;
    if (times_.newFrame) {
      times_.newFrame = false;
      ++times_.firstDraws;
      times_.firstDrawSeconds += spent;
    }
  }

  Ref<Device> inner_;
  stcDeviceCallTimes& times_;
  // Compared only, never followed: which shaders are set and which the last draw used.
  const void* vertexShader_ = nullptr;
  const void* pixelShader_ = nullptr;
  const void* drawnVertexShader_ = nullptr;
  const void* drawnPixelShader_ = nullptr;
};

inline Result clsTimedFactory::enumAdapters(std::uint32_t index, Ref<Adapter>& out) {
  Ref<Adapter> adapter;
  const Result result = inner_->enumAdapters(index, adapter);
  out = adapter ? Ref<Adapter>::adopt(new clsTimedAdapter(adapter, times_)) : Ref<Adapter>();
  return result;
}

inline Result clsTimedFactory::createSwapChain(Device* device, const SwapChainDesc& desc, Ref<SwapChain>& out) {
  // The swap chain presents through the OpenGL device itself.
  auto* timed = device != nullptr && device->ownerTag() == &kTimedTag ? static_cast<clsTimedDevice*>(device) : nullptr;
  times_.width = desc.mode.width;
  times_.height = desc.mode.height;
  return inner_->createSwapChain(timed != nullptr ? timed->inner() : device, desc, out);
}

}  // namespace detail

// Installed with platform::gfx::setBackend for the devices made while it is; the counts and
// times go to times.
class clsTimedBackend final : public platform::gfx::Backend {
 public:
  explicit clsTimedBackend(stcDeviceCallTimes& times) : times_(times) {}
  platform::gfx::Result createFactory(platform::gfx::Ref<platform::gfx::Factory>& out) override {
    platform::gfx::Ref<platform::gfx::Factory> factory;
    const platform::gfx::Result result = platform::gfx::openGlBackend().createFactory(factory);
    out = factory ? platform::gfx::Ref<platform::gfx::Factory>::adopt(new detail::clsTimedFactory(factory, times_))
                  : platform::gfx::Ref<platform::gfx::Factory>();
    return result;
  }
  platform::gfx::Result createDevice(platform::gfx::DriverType type, std::uint32_t flags,
                                     platform::gfx::Ref<platform::gfx::Device>& out) override {
    platform::gfx::Ref<platform::gfx::Device> device;
    const platform::gfx::Result result = platform::gfx::openGlBackend().createDevice(type, flags, device);
    out = device ? platform::gfx::Ref<platform::gfx::Device>::adopt(new detail::clsTimedDevice(device, times_))
                 : platform::gfx::Ref<platform::gfx::Device>();
    return result;
  }

 private:
  stcDeviceCallTimes& times_;
};

}  // namespace bench
