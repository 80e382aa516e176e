#pragma once
// A graphics backend that draws nothing and records everything: every call lands in a log, every
// draw is kept with a copy of the state and the data it would have used. Unit tests of the engine
// install it (RecordingBackend::install) and look at the log instead of pixels. Reflection reads
// the shader blobs' GLSL declarations, so real programs can be used.
//
// A colour texture reads back as the colour it was last cleared to (draws are not rasterized).
// Main thread only, like the real device.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxDevice.h"

namespace platform::gfx {

struct RecordedCall {
  std::string name;    // the interface operation, "createBuffer", "present", ...
  std::string detail;  // its arguments in short
};

// What one draw would have used. Object identities are the objects' addresses.
struct RecordedDraw {
  Topology topology = Topology::Undefined;
  bool indexed = false;
  std::uint32_t count = 0;  // vertices, or indices when indexed
  std::uint32_t start = 0;
  std::int32_t baseVertex = 0;
  std::vector<std::uint8_t> vertexBytes;  // contents of the slot-0 vertex buffer from its offset
  std::uint32_t stride = 0;
  std::array<std::vector<std::uint8_t>, 2> constants;  // contents of constant-buffer slot 0 per stage
  BlendDesc blend;
  std::uint32_t sampleMask = 0;
  DepthStencilDesc depthStencil;
  std::uint32_t stencilRef = 0;
  RasterizerDesc rasterizer;
  const void* blendState = nullptr;
  const void* depthStencilState = nullptr;
  const void* rasterizerState = nullptr;
  const void* vertexShader = nullptr;
  const void* pixelShader = nullptr;
  const void* inputLayout = nullptr;
  const void* indexBuffer = nullptr;
  std::vector<const void*> targets;
  const void* depthTarget = nullptr;
  Viewport viewport;
  std::array<const void*, kTextureSlots> resources{};
  std::array<const void*, kSamplerSlots> samplers{};
};

class RecordingBackend final : public Backend {
 public:
  RecordingBackend();
  ~RecordingBackend() override;
  // Makes this the backend of the following creations (and undoes it at destruction).
  void install();

  Result createFactory(Ref<Factory>& out) override;
  Result createDevice(DriverType type, std::uint32_t flags, Ref<Device>& out) override;

  // The bytes a texture of a recording device was made with (its initial data); empty for a
  // texture made without any, for null and for another backend's texture.
  static std::vector<std::uint8_t> uploadedBytes(Texture2D* texture);

  // The log of every object of this backend, in call order.
  const std::vector<RecordedCall>& calls() const { return calls_; }
  std::size_t count(const std::string& name) const;
  // Names of the calls in order, filtered to the given names (all when empty).
  std::vector<std::string> callNames(const std::vector<std::string>& only = {}) const;
  const std::vector<RecordedDraw>& draws() const { return draws_; }
  void clearLog();
  void record(std::string name, std::string detail = {});
  void recordDraw(RecordedDraw draw) { draws_.push_back(std::move(draw)); }

  // Whether draws() gets each draw's copy of the state and data; the log records the draw either
  // way. Off for users that only need the calls made, such as long runs that draw many frames.
  bool keepDraws = true;

  // The display as the backend shows it.
  std::vector<ModeDesc> modes;  // the output's modes of R8G8B8A8_UNORM
  // The size every full-screen request gets, as on a display of that one mode; 0 x 0: the display
  // takes any size asked for.
  std::uint32_t fullScreenWidth = 0;
  std::uint32_t fullScreenHeight = 0;
  std::uint32_t outputCount = 1;  // outputs of adapter 0
  AdapterDesc adapterDesc;
  // Driver types that fail to give a device, with their code.
  std::vector<std::pair<DriverType, Result>> failingDrivers;

  // Swap-chain state, as the last calls left it.
  bool fullScreen = false;
  ModeDesc targetMode;
  std::uint32_t presents = 0;
  std::uint32_t lastSyncInterval = 0;
  std::uint32_t devicesMade = 0;

 private:
  std::vector<RecordedCall> calls_;
  std::vector<RecordedDraw> draws_;
  bool installed_ = false;
};

}  // namespace platform::gfx
