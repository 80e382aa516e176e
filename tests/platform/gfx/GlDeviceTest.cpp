// The OpenGL device under SDL's offscreen driver: pixels drawn and read back.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/GfxFault.h"
#include "platform/gfx/ShaderBlob.h"
#include "platform/gfx/gl/GlShareGroup.h"
#include "platform/gfx/gl/GlSwapChain.h"
#include "platform/ui/Window.h"
#include "tests/platform/gfx/GlTestWindow.h"

namespace {

using namespace platform::gfx;

constexpr const char* kVertexSource = R"(
layout(std140) uniform Globals_VS { mat4 WorldMtx; vec4 Tint; };
layout(location = 0) in vec3 POSITION0;
layout(location = 1) in vec4 COLOR0;
out vec4 vColor;
void main() {
  gl_Position = vec4(POSITION0, 1.0) * WorldMtx;
  vColor = COLOR0 * Tint;
}
)";
constexpr const char* kPixelSource = R"(
layout(std140) uniform Globals_PS { vec3 EdgeColor; float EdgeThreshold; vec2 InvTexSize; };
layout(std140) uniform Extra_PS { vec4 Unused; };
uniform sampler2D diffuseTex;
in vec4 vColor;
layout(location = 0) out vec4 outColor;
void main() {
  outColor = vColor + vec4(EdgeColor * EdgeThreshold, 0.0) * InvTexSize.x + Unused
           + texture(diffuseTex, vec2(0.5)) * EdgeThreshold;
}
)";

struct Vertex {
  float x, y, z;
  std::uint8_t rgba[4];
};

struct GlFixture : testing::Test, gltest::GlTestWindow {
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(open("GlDeviceTest")); }
  void TearDown() override {
    clearFaults();
    close();
  }

  std::vector<std::uint8_t> pixel(Texture2D* texture, std::uint32_t x, std::uint32_t y) {
    std::vector<std::uint8_t> rgba;
    EXPECT_EQ(device->readPixels(texture, x, y, 1, 1, rgba), kOk);
    return rgba;
  }

  // Program, layout and a constant buffer holding the identity as the world matrix and a white tint.
  void makeProgram() {
    vertexBlob = buildShaderBlob(ShaderStage::Vertex, kVertexSource, kPixelSource, {{"diffuseTex", "sampler0", 0, 0}});
    pixelBlob = buildShaderBlob(ShaderStage::Pixel, kVertexSource, kPixelSource, {{"diffuseTex", "sampler0", 0, 0}});
    ASSERT_EQ(device->createVertexShader(vertexBlob.data(), vertexBlob.size(), vertexShader), kOk);
    ASSERT_EQ(device->createPixelShader(pixelBlob.data(), pixelBlob.size(), pixelShader), kOk);
    const InputElement elements[] = {{"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},
                                     {"COLOR", 0, Format::R8G8B8A8_UNORM, 0, 12}};
    ASSERT_EQ(device->createInputLayout(elements, 2, vertexBlob.data(), vertexBlob.size(), layout), kOk);
    float constants[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1, 1};
    BufferDesc desc{sizeof constants, Usage::Default, kBindConstantBuffer};
    ASSERT_EQ(device->createBuffer(desc, constants, globals), kOk);
    const std::vector<std::uint8_t> zeros(32, 0);
    ASSERT_EQ(device->createBuffer({32, Usage::Default, kBindConstantBuffer}, zeros.data(), pixelGlobals), kOk);
    RasterizerDesc raster;
    raster.cull = CullMode::None;
    ASSERT_EQ(device->createRasterizerState(raster, noCull), kOk);
  }

  void bindProgram(RenderTargetView* target, DepthStencilView* depth = nullptr) {
    device->setRenderTargets(1, &target, depth);
    device->setViewport({0, 0, 64, 48, 0, 1});
    device->setVertexShader(vertexShader.get());
    device->setPixelShader(pixelShader.get());
    device->setInputLayout(layout.get());
    Buffer* buffers[] = {globals.get()};
    device->setConstantBuffers(ShaderStage::Vertex, 0, 1, buffers);
    Buffer* pixelBuffers[] = {pixelGlobals.get(), pixelGlobals.get()};
    device->setConstantBuffers(ShaderStage::Pixel, 0, 2, pixelBuffers);
    device->setRasterizerState(noCull.get());
  }

  void drawVertices(const std::vector<Vertex>& vertices, Topology topology) {
    BufferDesc desc{static_cast<std::uint32_t>(vertices.size() * sizeof(Vertex)), Usage::Dynamic, kBindVertexBuffer,
                    true};
    Ref<Buffer> buffer;
    ASSERT_EQ(device->createBuffer(desc, nullptr, buffer), kOk);
    void* data = nullptr;
    ASSERT_EQ(device->mapDiscard(buffer.get(), &data), kOk);
    std::memcpy(data, vertices.data(), desc.byteWidth);
    device->unmap(buffer.get());
    device->setVertexBuffer(0, buffer.get(), sizeof(Vertex), 0);
    device->setTopology(topology);
    device->draw(static_cast<std::uint32_t>(vertices.size()), 0);
  }

  std::vector<std::uint8_t> vertexBlob, pixelBlob;
  Ref<VertexShader> vertexShader;
  Ref<PixelShader> pixelShader;
  Ref<InputLayout> layout;
  Ref<Buffer> globals;
  Ref<Buffer> pixelGlobals;
  Ref<RasterizerState> noCull;
};

TEST_F(GlFixture, ClearedBackBufferReadsBackAfterPresent) {
  const float colour[4] = {1.0f, 0.5f, 0.0f, 1.0f};
  device->clearRenderTarget(backView.get(), colour);
  EXPECT_EQ(swapChain->present(0, 0), kOk);
  EXPECT_EQ(pixel(backBuffer.get(), 0, 0), (std::vector<std::uint8_t>{255, 128, 0, 255}));
  EXPECT_EQ(pixel(backBuffer.get(), 63, 47), (std::vector<std::uint8_t>{255, 128, 0, 255}));
}

TEST_F(GlFixture, TopOfClipSpaceLandsOnRowZeroAndClockwiseIsFront) {
  makeProgram();
  const float black[4] = {0, 0, 0, 1};
  device->clearRenderTarget(backView.get(), black);
  bindProgram(backView.get());
  // A red triangle covering the top half: y = +1 is the top of the viewport, row 0.
  const std::vector<Vertex> top = {
      {-1, 1, 0.5f, {255, 0, 0, 255}}, {3, 1, 0.5f, {255, 0, 0, 255}}, {-1, 0, 0.5f, {255, 0, 0, 255}}};
  drawVertices(top, Topology::TriangleList);
  EXPECT_EQ(pixel(backBuffer.get(), 10, 2), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(pixel(backBuffer.get(), 10, 45), (std::vector<std::uint8_t>{0, 0, 0, 255}));

  // Culling back faces: the triangle above runs clockwise on the screen (left, right, below) and
  // stays; its mirror image is culled.
  RasterizerDesc cullBack;
  cullBack.cull = CullMode::Back;
  Ref<RasterizerState> state;
  ASSERT_EQ(device->createRasterizerState(cullBack, state), kOk);
  device->setRasterizerState(state.get());
  const std::vector<Vertex> clockwise = {
      {-1, 0, 0.5f, {0, 255, 0, 255}}, {3, 0, 0.5f, {0, 255, 0, 255}}, {-1, -2, 0.5f, {0, 255, 0, 255}}};
  const std::vector<Vertex> counterClockwise = {
      {-1, 0, 0.5f, {0, 0, 255, 255}}, {-1, -2, 0.5f, {0, 0, 255, 255}}, {3, 0, 0.5f, {0, 0, 255, 255}}};
  drawVertices(clockwise, Topology::TriangleList);
  drawVertices(counterClockwise, Topology::TriangleList);
  EXPECT_EQ(pixel(backBuffer.get(), 10, 40), (std::vector<std::uint8_t>{0, 255, 0, 255}));
}

TEST_F(GlFixture, DepthRunsFromZeroNearToOneFar) {
  makeProgram();
  TextureDesc depthDesc{64, 48, 1, Format::D24_UNORM_S8_UINT, Usage::Default, kBindDepthStencil};
  Ref<Texture2D> depthTexture;
  ASSERT_EQ(device->createTexture2D(depthDesc, nullptr, depthTexture), kOk);
  Ref<DepthStencilView> depthView;
  ASSERT_EQ(device->createDepthStencilView(depthTexture.get(), Format::Unknown, depthView), kOk);
  const float black[4] = {0, 0, 0, 1};
  device->clearRenderTarget(backView.get(), black);
  device->clearDepthStencil(depthView.get(), kClearDepth | kClearStencil, 1.0f, 0);
  bindProgram(backView.get(), depthView.get());
  DepthStencilDesc less;  // depth test on, less
  Ref<DepthStencilState> depthState;
  ASSERT_EQ(device->createDepthStencilState(less, depthState), kOk);
  device->setDepthStencilState(depthState.get(), 0);
  auto quad = [](float z, std::uint8_t r, std::uint8_t g) {
    return std::vector<Vertex>{{-1, 1, z, {r, g, 0, 255}}, {3, 1, z, {r, g, 0, 255}}, {-1, -3, z, {r, g, 0, 255}}};
  };
  drawVertices(quad(0.2f, 255, 0), Topology::TriangleList);  // near
  drawVertices(quad(0.8f, 0, 255), Topology::TriangleList);  // far: hidden
  EXPECT_EQ(pixel(backBuffer.get(), 30, 20), (std::vector<std::uint8_t>{255, 0, 0, 255}));
  // Depth 0.95 is still inside 0..1 and passes against the cleared 1.0 elsewhere.
  device->clearDepthStencil(depthView.get(), kClearDepth, 1.0f, 0);
  drawVertices(quad(0.95f, 0, 255), Topology::TriangleList);
  EXPECT_EQ(pixel(backBuffer.get(), 30, 20), (std::vector<std::uint8_t>{0, 255, 0, 255}));
}

// Clears of the targets a draw holds bound are made in its framebuffer: like any clear they
// ignore the draw's scissor, colour mask and depth and stencil write masks, and a clear of a
// target that is not bound leaves the bound ones as they are.
TEST_F(GlFixture, ClearsOfBoundTargetsIgnoreThePipelinesMasksAndScissor) {
  makeProgram();
  TextureDesc depthDesc{64, 48, 1, Format::D24_UNORM_S8_UINT, Usage::Default, kBindDepthStencil};
  Ref<Texture2D> depthTexture;
  ASSERT_EQ(device->createTexture2D(depthDesc, nullptr, depthTexture), kOk);
  Ref<DepthStencilView> depthView;
  ASSERT_EQ(device->createDepthStencilView(depthTexture.get(), Format::Unknown, depthView), kOk);
  TextureDesc otherDesc{64, 48, 1, Format::R8G8B8A8_UNORM, Usage::Default, kBindRenderTarget};
  Ref<Texture2D> otherTexture;
  ASSERT_EQ(device->createTexture2D(otherDesc, nullptr, otherTexture), kOk);
  Ref<RenderTargetView> otherView;
  ASSERT_EQ(device->createRenderTargetView(otherTexture.get(), Format::Unknown, otherView), kOk);

  // A pipeline that writes nothing outside a small scissor and no colour, depth or stencil.
  bindProgram(backView.get(), depthView.get());
  RasterizerDesc scissored;
  scissored.cull = CullMode::None;
  scissored.scissor = true;
  Ref<RasterizerState> scissorState;
  ASSERT_EQ(device->createRasterizerState(scissored, scissorState), kOk);
  device->setRasterizerState(scissorState.get());
  device->setScissorRect({0, 0, 4, 4});
  BlendDesc noColour;
  for (std::uint8_t& mask : noColour.writeMask) mask = 0;
  Ref<BlendState> noColourState;
  ASSERT_EQ(device->createBlendState(noColour, noColourState), kOk);
  device->setBlendState(noColourState.get(), nullptr, 0xFFFFFFFFu);
  DepthStencilDesc noWrites;
  noWrites.depthWrite = false;
  noWrites.stencilWriteMask = 0;
  Ref<DepthStencilState> noWritesState;
  ASSERT_EQ(device->createDepthStencilState(noWrites, noWritesState), kOk);
  device->setDepthStencilState(noWritesState.get(), 0);
  auto quad = [](float z, std::uint8_t r, std::uint8_t g) {
    return std::vector<Vertex>{{-1, 1, z, {r, g, 0, 255}}, {3, 1, z, {r, g, 0, 255}}, {-1, -3, z, {r, g, 0, 255}}};
  };
  drawVertices(quad(0.5f, 255, 255), Topology::TriangleList);

  const float blue[4] = {0, 0, 1, 1};
  const float red[4] = {1, 0, 0, 1};
  device->clearRenderTarget(backView.get(), blue);
  device->clearDepthStencil(depthView.get(), kClearDepth | kClearStencil, 0.5f, 0);
  device->clearRenderTarget(otherView.get(), red);  // not bound
  EXPECT_EQ(pixel(backBuffer.get(), 60, 40), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(otherTexture.get(), 60, 40), (std::vector<std::uint8_t>{255, 0, 0, 255}));

  // Drawing on with plain states: the depth is 0.5 everywhere, outside the scissor too.
  device->setRasterizerState(noCull.get());
  device->setBlendState(nullptr, nullptr, 0xFFFFFFFFu);
  DepthStencilDesc less;
  Ref<DepthStencilState> lessState;
  ASSERT_EQ(device->createDepthStencilState(less, lessState), kOk);
  device->setDepthStencilState(lessState.get(), 0);
  drawVertices(quad(0.6f, 255, 0), Topology::TriangleList);  // behind the cleared depth: hidden
  EXPECT_EQ(pixel(backBuffer.get(), 60, 40), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  drawVertices(quad(0.4f, 0, 255), Topology::TriangleList);
  EXPECT_EQ(pixel(backBuffer.get(), 60, 40), (std::vector<std::uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(backBuffer.get(), 2, 2), (std::vector<std::uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(pixel(otherTexture.get(), 2, 2), (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

// A pipeline whose depth and stencil tests always pass and which writes neither draws without the
// depth-stencil view (as the renderer's plain 2D states do); what the view holds must be there
// again for the next pipeline that tests it, across a present and a colour clear between them.
TEST_F(GlFixture, DepthIsKeptWhilePipelinesThatIgnoreItDrawAcrossPresentsAndClears) {
  makeProgram();
  TextureDesc depthDesc{64, 48, 1, Format::D24_UNORM_S8_UINT, Usage::Default, kBindDepthStencil};
  Ref<Texture2D> depthTexture;
  ASSERT_EQ(device->createTexture2D(depthDesc, nullptr, depthTexture), kOk);
  Ref<DepthStencilView> depthView;
  ASSERT_EQ(device->createDepthStencilView(depthTexture.get(), Format::Unknown, depthView), kOk);
  DepthStencilDesc less;
  Ref<DepthStencilState> lessState;
  ASSERT_EQ(device->createDepthStencilState(less, lessState), kOk);
  DepthStencilDesc ignores;  // tests that always pass, no writes
  ignores.depthWrite = false;
  ignores.depthFunction = Comparison::Always;
  ignores.stencilEnable = true;
  Ref<DepthStencilState> ignoresState;
  ASSERT_EQ(device->createDepthStencilState(ignores, ignoresState), kOk);
  auto quad = [](float z, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return std::vector<Vertex>{{-1, 1, z, {r, g, b, 255}}, {3, 1, z, {r, g, b, 255}}, {-1, -3, z, {r, g, b, 255}}};
  };
  const float black[4] = {0, 0, 0, 1};
  device->clearRenderTarget(backView.get(), black);
  bindProgram(backView.get(), depthView.get());
  device->clearDepthStencil(depthView.get(), kClearDepth | kClearStencil, 1.0f, 0);
  device->setDepthStencilState(lessState.get(), 0);
  drawVertices(quad(0.3f, 255, 0, 0), Topology::TriangleList);  // depth 0.3 written
  device->setDepthStencilState(ignoresState.get(), 0);
  drawVertices(quad(0.9f, 0, 255, 0), Topology::TriangleList);  // behind, drawn all the same
  EXPECT_EQ(pixel(backBuffer.get(), 30, 20), (std::vector<std::uint8_t>{0, 255, 0, 255}));

  EXPECT_EQ(swapChain->present(0, 0), kOk);
  device->clearRenderTarget(backView.get(), black);
  drawVertices(quad(0.9f, 0, 0, 255), Topology::TriangleList);
  EXPECT_EQ(pixel(backBuffer.get(), 30, 20), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  device->setDepthStencilState(lessState.get(), 0);
  drawVertices(quad(0.5f, 255, 0, 0), Topology::TriangleList);  // behind the kept 0.3: hidden
  EXPECT_EQ(pixel(backBuffer.get(), 30, 20), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  drawVertices(quad(0.2f, 255, 255, 0), Topology::TriangleList);
  EXPECT_EQ(pixel(backBuffer.get(), 30, 20), (std::vector<std::uint8_t>{255, 255, 0, 255}));
}

// A present and a colour clear open the scissor and every colour channel for their own work; the
// pipeline bound before them must scissor and mask its next draw as it did.
TEST_F(GlFixture, ScissorAndColourMaskHoldForTheDrawAfterAPresentOrAClear) {
  makeProgram();
  RasterizerDesc scissored;
  scissored.cull = CullMode::None;
  scissored.scissor = true;
  Ref<RasterizerState> scissorState;
  ASSERT_EQ(device->createRasterizerState(scissored, scissorState), kOk);
  BlendDesc redOnly;
  for (std::uint8_t& mask : redOnly.writeMask) mask = 1;
  Ref<BlendState> redOnlyState;
  ASSERT_EQ(device->createBlendState(redOnly, redOnlyState), kOk);
  DepthStencilDesc noDepth;
  noDepth.depthEnable = false;
  Ref<DepthStencilState> noDepthState;
  ASSERT_EQ(device->createDepthStencilState(noDepth, noDepthState), kOk);
  struct Case {
    const char* name;
    bool present;  // else a colour clear of the bound target
  };
  const Case cases[] = {{"present", true}, {"clear", false}};
  // One vertex buffer for every draw: a buffer given back would have the device apply everything
  // again anyway.
  const std::vector<Vertex> white = {
      {-1, 1, 0.5f, {255, 255, 255, 255}}, {3, 1, 0.5f, {255, 255, 255, 255}}, {-1, -3, 0.5f, {255, 255, 255, 255}}};
  Ref<Buffer> vertices;
  ASSERT_EQ(device->createBuffer({3 * sizeof(Vertex), Usage::Dynamic, kBindVertexBuffer, true}, nullptr, vertices),
            kOk);
  const auto drawWhite = [&] {
    void* data = nullptr;
    ASSERT_EQ(device->mapDiscard(vertices.get(), &data), kOk);
    std::memcpy(data, white.data(), 3 * sizeof(Vertex));
    device->unmap(vertices.get());
    device->setVertexBuffer(0, vertices.get(), sizeof(Vertex), 0);
    device->setTopology(Topology::TriangleList);
    device->draw(3, 0);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const float black[4] = {0, 0, 0, 1};
    device->clearRenderTarget(backView.get(), black);
    bindProgram(backView.get());
    device->setDepthStencilState(noDepthState.get(), 0);
    device->setRasterizerState(scissorState.get());
    device->setScissorRect({0, 0, 16, 16});
    device->setBlendState(redOnlyState.get(), nullptr, 0xFFFFFFFFu);
    drawWhite();
    if (c.present) {
      EXPECT_EQ(swapChain->present(0, 0), kOk);
    } else {
      device->clearRenderTarget(backView.get(), black);
    }
    // White again: a lost colour mask shows it whole, a lost scissor shows red outside.
    drawWhite();
    EXPECT_EQ(pixel(backBuffer.get(), 4, 4), (std::vector<std::uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(backBuffer.get(), 40, 30), (std::vector<std::uint8_t>{0, 0, 0, 255}));
  }
}

// The device keeps what its framebuffer holds between presents and read-backs: it must still draw
// into the targets it is given when they change, when it goes back to earlier ones, and when a
// texture is made under the name of one that was attached and given back.
TEST_F(GlFixture, DrawsLandInTheTargetsGivenAcrossPresentsReadBacksAndReturnedNames) {
  makeProgram();
  const TextureDesc desc{64, 48, 1, Format::R8G8B8A8_UNORM, Usage::Default, kBindRenderTarget};
  const auto makeTarget = [&](Ref<Texture2D>& texture, Ref<RenderTargetView>& view) {
    ASSERT_EQ(device->createTexture2D(desc, nullptr, texture), kOk);
    ASSERT_EQ(device->createRenderTargetView(texture.get(), Format::Unknown, view), kOk);
  };
  const auto fill = [&](RenderTargetView* view, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    bindProgram(view);
    drawVertices({{-1, 1, 0.5f, {r, g, b, 255}}, {3, 1, 0.5f, {r, g, b, 255}}, {-1, -3, 0.5f, {r, g, b, 255}}},
                 Topology::TriangleList);
  };
  Ref<Texture2D> first, second;
  Ref<RenderTargetView> firstView, secondView;
  ASSERT_NO_FATAL_FAILURE(makeTarget(first, firstView));
  ASSERT_NO_FATAL_FAILURE(makeTarget(second, secondView));
  const float black[4] = {0, 0, 0, 1};
  device->clearRenderTarget(firstView.get(), black);
  device->clearRenderTarget(secondView.get(), black);

  fill(firstView.get(), 255, 0, 0);
  EXPECT_EQ(swapChain->present(0, 0), kOk);
  fill(firstView.get(), 0, 255, 0);  // the same target after a present
  EXPECT_EQ(pixel(first.get(), 10, 10), (std::vector<std::uint8_t>{0, 255, 0, 255}));
  fill(secondView.get(), 0, 0, 255);
  fill(firstView.get(), 255, 255, 0);  // back to the first after a read-back and another target
  EXPECT_EQ(pixel(first.get(), 10, 10), (std::vector<std::uint8_t>{255, 255, 0, 255}));
  EXPECT_EQ(pixel(second.get(), 10, 10), (std::vector<std::uint8_t>{0, 0, 255, 255}));

  // The first target goes while attached; a new one may take its name.
  device->setRenderTargets(0, nullptr, nullptr);
  firstView.reset();
  first.reset();
  Ref<Texture2D> third;
  Ref<RenderTargetView> thirdView;
  ASSERT_NO_FATAL_FAILURE(makeTarget(third, thirdView));
  device->clearRenderTarget(thirdView.get(), black);
  fill(thirdView.get(), 255, 0, 255);
  EXPECT_EQ(pixel(third.get(), 10, 10), (std::vector<std::uint8_t>{255, 0, 255, 255}));
}

TEST_F(GlFixture, ReflectionMatchesTheDeclarationsAndNamesBothStagesGlobals) {
  makeProgram();
  ShaderReflection vertexReflection, pixelReflection;
  ASSERT_EQ(device->reflectShader(vertexBlob.data(), vertexBlob.size(), vertexReflection), kOk);
  ASSERT_EQ(device->reflectShader(pixelBlob.data(), pixelBlob.size(), pixelReflection), kOk);
  ASSERT_EQ(vertexReflection.constantBuffers.size(), 1u);
  EXPECT_EQ(vertexReflection.constantBuffers[0].name, "$Globals");
  EXPECT_EQ(vertexReflection.constantBuffers[0].size, 80u);
  ASSERT_EQ(vertexReflection.inputs.size(), 2u);
  EXPECT_EQ(vertexReflection.inputs[0].semanticName, "POSITION");
  EXPECT_EQ(vertexReflection.inputs[1].semanticName, "COLOR");
  ASSERT_EQ(pixelReflection.constantBuffers.size(), 2u);
  EXPECT_EQ(pixelReflection.constantBuffers[0].name, "$Globals");
  EXPECT_EQ(pixelReflection.constantBuffers[1].name, "Extra");
  const auto& variables = pixelReflection.constantBuffers[0].variables;
  ASSERT_EQ(variables.size(), 3u);
  EXPECT_EQ(variables[0].name, "EdgeColor");
  EXPECT_EQ(variables[0].offset, 0u);
  EXPECT_EQ(variables[0].size, 12u);
  EXPECT_EQ(variables[1].name, "EdgeThreshold");
  EXPECT_EQ(variables[1].offset, 12u);
  EXPECT_EQ(variables[2].offset, 16u);
  EXPECT_EQ(variables[2].size, 8u);
  EXPECT_EQ(pixelReflection.constantBuffers[0].size, 32u);

  // The recording device reads the same layout from the declarations alone.
  for (const auto* blob : {&vertexBlob, &pixelBlob}) {
    ParsedShaderBlob parsed;
    ASSERT_TRUE(parseShaderBlob(blob->data(), blob->size(), parsed));
    ShaderReflection fromDeclarations;
    ASSERT_TRUE(reflectGlslDeclarations(parsed, fromDeclarations));
    const ShaderReflection& fromGl = blob == &vertexBlob ? vertexReflection : pixelReflection;
    ASSERT_EQ(fromDeclarations.constantBuffers.size(), fromGl.constantBuffers.size());
    for (std::size_t b = 0; b < fromGl.constantBuffers.size(); ++b) {
      EXPECT_EQ(fromDeclarations.constantBuffers[b].size, fromGl.constantBuffers[b].size);
      ASSERT_EQ(fromDeclarations.constantBuffers[b].variables.size(), fromGl.constantBuffers[b].variables.size());
      for (std::size_t v = 0; v < fromGl.constantBuffers[b].variables.size(); ++v) {
        EXPECT_EQ(fromDeclarations.constantBuffers[b].variables[v].name, fromGl.constantBuffers[b].variables[v].name);
        EXPECT_EQ(fromDeclarations.constantBuffers[b].variables[v].offset,
                  fromGl.constantBuffers[b].variables[v].offset);
        EXPECT_EQ(fromDeclarations.constantBuffers[b].variables[v].size, fromGl.constantBuffers[b].variables[v].size);
      }
    }
    EXPECT_EQ(fromDeclarations.boundResources.size(), fromGl.boundResources.size());
  }
}

// The engine makes a shader object per blend preset from one pair of blobs, and the animation
// shaders share their vertex source: each source is compiled once; each pair of stages is linked
// once to reflect both its blobs (the program goes again, as no draw uses it yet) and once more for
// its first draw, whichever object of the pair draws.
TEST_F(GlFixture, ShadersOfOneSourceShareTheCompiledStageAndOneProgramPerPair) {
  const gl::ShareGroup& group = *gl::ShareGroup::live;
  const std::uint64_t compiles = group.stageCompiles;
  const std::uint64_t links = group.programLinks;
  makeProgram();
  const auto made = [&] { return std::make_pair(group.stageCompiles - compiles, group.programLinks - links); };
  const std::vector<ShaderSamplerBinding> bindings = {{"diffuseTex", "sampler0", 0, 0}};
  // A second pixel source beside the first, with the same vertex source.
  const std::string otherPixel = std::string(kPixelSource) + "// the other program\n";
  const std::vector<std::uint8_t> otherVertexBlob =
      buildShaderBlob(ShaderStage::Vertex, kVertexSource, otherPixel, bindings);
  const std::vector<std::uint8_t> otherPixelBlob =
      buildShaderBlob(ShaderStage::Pixel, kVertexSource, otherPixel, bindings);
  struct Pair {
    Ref<VertexShader> vertex;
    Ref<PixelShader> pixel;
  };
  std::vector<Pair> pairs;
  // Each object made and reflected as the engine does (vertex, pixel, reflection of both).
  const auto makePair = [&](const std::vector<std::uint8_t>& v, const std::vector<std::uint8_t>& p) {
    Pair pair;
    ASSERT_EQ(device->createVertexShader(v.data(), v.size(), pair.vertex), kOk);
    ASSERT_EQ(device->createPixelShader(p.data(), p.size(), pair.pixel), kOk);
    ShaderReflection reflection;
    ASSERT_EQ(device->reflectShader(v.data(), v.size(), reflection), kOk);
    ASSERT_EQ(device->reflectShader(p.data(), p.size(), reflection), kOk);
    pairs.push_back(std::move(pair));
  };
  for (int preset = 0; preset < 6; ++preset) ASSERT_NO_FATAL_FAILURE(makePair(vertexBlob, pixelBlob));
  EXPECT_EQ(made(), std::make_pair(std::uint64_t{2}, std::uint64_t{1})) << "six objects of one pair of blobs";
  for (int preset = 0; preset < 6; ++preset) ASSERT_NO_FATAL_FAILURE(makePair(otherVertexBlob, otherPixelBlob));
  EXPECT_EQ(made(), std::make_pair(std::uint64_t{3}, std::uint64_t{2})) << "the vertex source is compiled again";

  // Drawing with every object links each pair once.
  const auto drawWith = [&](const Pair& pair) {
    const float black[4] = {0, 0, 0, 1};
    device->clearRenderTarget(backView.get(), black);
    bindProgram(backView.get());
    device->setVertexShader(pair.vertex.get());
    device->setPixelShader(pair.pixel.get());
    drawVertices({{-1, -1, 0, {0, 255, 0, 255}}, {-1, 3, 0, {0, 255, 0, 255}}, {3, -1, 0, {0, 255, 0, 255}}},
                 Topology::TriangleList);
    EXPECT_EQ(pixel(backBuffer.get(), 32, 24)[1], 255);
  };
  for (const Pair& pair : pairs) drawWith(pair);
  EXPECT_EQ(made(), std::make_pair(std::uint64_t{3}, std::uint64_t{4}));

  // Once every object of the first pair is gone (the device's state holds one of the second), its
  // pixel stage and program go, and the vertex stage stays with the second pair: made again, the
  // pixel stage is compiled again, the reflection is the one read before, and the pair is linked at
  // the next draw.
  pairs.erase(pairs.begin(), pairs.begin() + 6);
  vertexShader.reset();
  pixelShader.reset();
  ASSERT_NO_FATAL_FAILURE(makePair(vertexBlob, pixelBlob));
  EXPECT_EQ(made(), std::make_pair(std::uint64_t{4}, std::uint64_t{4}));
  drawWith(pairs.back());
  EXPECT_EQ(made(), std::make_pair(std::uint64_t{4}, std::uint64_t{5}));
}

TEST_F(GlFixture, TextureRowZeroIsSampledAtTheTopAndBgraBytesArriveInOrder) {
  // A 1 x 2 B8G8R8A8 texture: row 0 blue, row 1 red; a render target reads it back top row first.
  const std::uint8_t texels[] = {255, 0, 0, 255, 0, 0, 255, 255};
  TextureDesc desc{1, 2, 1, Format::B8G8R8A8_UNORM, Usage::Default, kBindShaderResource | kBindRenderTarget};
  InitialData data{texels, 4, sizeof texels};
  Ref<Texture2D> texture;
  ASSERT_EQ(device->createTexture2D(desc, &data, texture), kOk);
  EXPECT_EQ(pixel(texture.get(), 0, 0), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  EXPECT_EQ(pixel(texture.get(), 0, 1), (std::vector<std::uint8_t>{255, 0, 0, 255}));
}

TEST_F(GlFixture, BlockCompressedTexturesAreMadeWithTheirBlockRowPitch) {
  // One 4 x 4 DXT1 block is 8 bytes; a 100 x 60 DXT5 image is 25 x 15 blocks of 16 bytes.
  const std::vector<std::uint8_t> block(8, 0);
  TextureDesc small{4, 4, 1, Format::BC1_UNORM, Usage::Immutable, kBindShaderResource};
  InitialData smallData{block.data(), 8, 8};
  Ref<Texture2D> texture;
  EXPECT_EQ(device->createTexture2D(small, &smallData, texture), kOk);
  const std::vector<std::uint8_t> image(8192, 0);
  TextureDesc large{100, 60, 1, Format::BC3_UNORM, Usage::Immutable, kBindShaderResource};
  InitialData largeData{image.data(), 400, static_cast<std::uint32_t>(image.size())};
  EXPECT_EQ(device->createTexture2D(large, &largeData, texture), kOk);
  // Data that ends before the last block row is refused instead of read past its end.
  InitialData shortData{image.data(), 400, 400 * 14};
  EXPECT_EQ(device->createTexture2D(large, &shortData, texture), kErrorInvalidArg);
}

TEST_F(GlFixture, InjectedPresentFailureIsReportedOnceAndANewDeviceKeepsOldObjects) {
  makeProgram();
  injectFault(FaultPoint::Present, kErrorDeviceRemoved);
  EXPECT_EQ(swapChain->present(1, 0), kErrorDeviceRemoved);
  EXPECT_EQ(swapChain->present(1, 0), kOk);
  // A device made again shares the objects of the first one.
  backView.reset();
  backBuffer.reset();
  swapChain.reset();
  device.reset();
  ASSERT_EQ(createDevice(DriverType::Hardware, 0, device), kOk);
  SwapChainDesc chain;
  chain.mode = {64, 48, 60, 1, Format::R8G8B8A8_UNORM};
  chain.window = window;
  ASSERT_EQ(factory->createSwapChain(device.get(), chain, swapChain), kOk);
  ASSERT_EQ(swapChain->getBuffer(0, backBuffer), kOk);
  ASSERT_EQ(device->createRenderTargetView(backBuffer.get(), Format::Unknown, backView), kOk);
  const float black[4] = {0, 0, 0, 1};
  device->clearRenderTarget(backView.get(), black);
  bindProgram(backView.get());
  drawVertices({{-1, 1, 0.5f, {0, 255, 0, 255}}, {3, 1, 0.5f, {0, 255, 0, 255}}, {-1, -3, 0.5f, {0, 255, 0, 255}}},
               Topology::TriangleList);
  EXPECT_EQ(pixel(backBuffer.get(), 5, 5), (std::vector<std::uint8_t>{0, 255, 0, 255}));
}

// A frame of draws that rewrite one dynamic constant buffer and bring new vertices each, read back
// only at the end: each draw must keep the constants and vertices it was given, however the
// device places them (a constant buffer written again with bytes it had before included), through
// a vertex buffer too large for the device's streaming area, and through indexed draws.
TEST_F(GlFixture, QueuedDrawsKeepTheConstantsAndVerticesTheyWereGiven) {
  makeProgram();
  Ref<Buffer> dynamicGlobals;
  ASSERT_EQ(device->createBuffer({80, Usage::Dynamic, kBindConstantBuffer, true}, nullptr, dynamicGlobals), kOk);
  const std::uint16_t indices[] = {0, 1, 2, 2, 1, 0};
  Ref<Buffer> indexBuffer;
  ASSERT_EQ(device->createBuffer({sizeof indices, Usage::Default, kBindIndexBuffer}, indices, indexBuffer), kOk);
  const float black[4] = {0, 0, 0, 1};
  device->clearRenderTarget(backView.get(), black);
  bindProgram(backView.get());
  Buffer* buffers[] = {dynamicGlobals.get()};
  device->setConstantBuffers(ShaderStage::Vertex, 0, 1, buffers);

  enum class Kind { Plain, Large, Indexed, IndexedReversed, IndexedBaseVertex };
  struct Case {
    Kind kind;
    float tint[4];
  };
  const Case cases[] = {
      {Kind::Plain, {1, 0, 0, 1}},           {Kind::Plain, {0, 1, 0, 1}},
      {Kind::Plain, {1, 0, 0, 1}},           {Kind::Large, {0, 0, 1, 1}},
      {Kind::Plain, {1, 1, 0, 1}},           {Kind::Indexed, {0, 1, 1, 1}},
      {Kind::IndexedReversed, {1, 0, 1, 1}}, {Kind::IndexedBaseVertex, {1, 1, 1, 1}},
  };
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    void* data = nullptr;
    ASSERT_EQ(device->mapDiscard(dynamicGlobals.get(), &data), kOk);
    float constants[20] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::memcpy(constants + 16, cases[k].tint, sizeof cases[k].tint);
    std::memcpy(data, constants, sizeof constants);
    device->unmap(dynamicGlobals.get());
    // A triangle covering column strip k (8 pixels wide) from top to bottom.
    const float left = -1.0f + 0.25f * static_cast<float>(k);
    const std::vector<Vertex> triangle = {{left, 3, 0.5f, {255, 255, 255, 255}},
                                          {left + 0.5f, -1, 0.5f, {255, 255, 255, 255}},
                                          {left, -1, 0.5f, {255, 255, 255, 255}}};
    std::vector<Vertex> vertices = triangle;
    if (cases[k].kind == Kind::Large) vertices.resize(300000, triangle[2]);  // 4.8 MB, degenerate after 3
    if (cases[k].kind == Kind::IndexedBaseVertex) vertices.insert(vertices.begin(), 3, triangle[2]);
    BufferDesc desc{static_cast<std::uint32_t>(vertices.size() * sizeof(Vertex)), Usage::Dynamic, kBindVertexBuffer,
                    true};
    Ref<Buffer> vertexBuffer;
    ASSERT_EQ(device->createBuffer(desc, nullptr, vertexBuffer), kOk);
    ASSERT_EQ(device->mapDiscard(vertexBuffer.get(), &data), kOk);
    std::memcpy(data, vertices.data(), desc.byteWidth);
    device->unmap(vertexBuffer.get());
    device->setVertexBuffer(0, vertexBuffer.get(), sizeof(Vertex), 0);
    device->setTopology(Topology::TriangleList);
    device->setIndexBuffer(indexBuffer.get(), IndexFormat::Uint16, 0);
    switch (cases[k].kind) {
      case Kind::Plain:
      case Kind::Large: device->draw(static_cast<std::uint32_t>(vertices.size()), 0); break;
      case Kind::Indexed: device->drawIndexed(3, 0, 0); break;
      case Kind::IndexedReversed: device->drawIndexed(3, 3, 0); break;
      case Kind::IndexedBaseVertex: device->drawIndexed(3, 0, 3); break;
    }
  }
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    SCOPED_TRACE(k);
    const std::vector<std::uint8_t> expected = {static_cast<std::uint8_t>(cases[k].tint[0] * 255),
                                                static_cast<std::uint8_t>(cases[k].tint[1] * 255),
                                                static_cast<std::uint8_t>(cases[k].tint[2] * 255), 255};
    EXPECT_EQ(pixel(backBuffer.get(), static_cast<std::uint32_t>(8 * k + 1), 24), expected);
  }
}

// The entry points after which a driver that runs the calls on a thread of its own (Mesa's) has
// to finish everything queued before it can answer, counted while installed in the device's table.
std::map<std::string, int> g_driverWaits;  // by entry point

template <auto Entry, class Pointer>
struct stcWaitCounted;
template <auto Entry, class R, class... A>
struct stcWaitCounted<Entry, R(APIENTRYP)(A...)> {
  static inline R(APIENTRYP real)(A...) = nullptr;
  static inline const char* name = nullptr;
  static R APIENTRY call(A... arguments) {
    ++g_driverWaits[name];
    return real(arguments...);
  }
  static void install(platform::gfx::gl::Functions& gl, const char* entryName) {
    name = entryName;
    real = gl.*Entry;
    gl.*Entry = &call;
  }
  static void restore(platform::gfx::gl::Functions& gl) { gl.*Entry = real; }
};

// Counts the waiting calls of one device from construction to destruction.
class clsDriverWaitCounter {
 public:
  explicit clsDriverWaitCounter(Device* device)
      : gl_(ownedBy<platform::gfx::gl::GlDeviceAccess>(&platform::gfx::gl::kTag, device)->functions()) {
    g_driverWaits.clear();
    forEach([this](auto counted, const char* name) { counted.install(gl_, name); });
  }
  ~clsDriverWaitCounter() {
    forEach([this](auto counted, const char*) { counted.restore(gl_); });
  }
  clsDriverWaitCounter(const clsDriverWaitCounter&) = delete;
  clsDriverWaitCounter& operator=(const clsDriverWaitCounter&) = delete;

 private:
  template <class Visit>
  static void forEach(Visit visit) {
    using platform::gfx::gl::Functions;
#define DOVK_WAIT_COUNTED(name) visit(stcWaitCounted<&Functions::name, decltype(Functions::name)>{}, "gl" #name);
    DOVK_WAIT_COUNTED(GetError)
    DOVK_WAIT_COUNTED(GetIntegerv)
    DOVK_WAIT_COUNTED(GetString)
    DOVK_WAIT_COUNTED(GetStringi)
    DOVK_WAIT_COUNTED(GenBuffers)
    DOVK_WAIT_COUNTED(GenTextures)
    DOVK_WAIT_COUNTED(GenSamplers)
    DOVK_WAIT_COUNTED(GenFramebuffers)
    DOVK_WAIT_COUNTED(GenVertexArrays)
    DOVK_WAIT_COUNTED(CheckFramebufferStatus)
    DOVK_WAIT_COUNTED(MapBufferRange)
    DOVK_WAIT_COUNTED(UnmapBuffer)
    DOVK_WAIT_COUNTED(ReadPixels)
    DOVK_WAIT_COUNTED(Finish)
    DOVK_WAIT_COUNTED(CreateShader)
    DOVK_WAIT_COUNTED(CreateProgram)
    DOVK_WAIT_COUNTED(GetShaderiv)
    DOVK_WAIT_COUNTED(GetProgramiv)
    DOVK_WAIT_COUNTED(GetUniformLocation)
    DOVK_WAIT_COUNTED(GetAttribLocation)
#undef DOVK_WAIT_COUNTED
  }

  platform::gfx::gl::Functions& gl_;
};

TEST_F(GlFixture, FramesDrawingIntoATargetOfTheirOwnAndMakingBuffersNeverWaitForTheDriver) {
  makeProgram();
  Ref<Texture2D> own;
  Ref<RenderTargetView> ownView;
  Ref<ShaderResourceView> ownPicture;
  ASSERT_EQ(
      device->createTexture2D(
          {64, 48, 1, Format::R8G8B8A8_UNORM, Usage::Default, kBindRenderTarget | kBindShaderResource}, nullptr, own),
      kOk);
  ASSERT_EQ(device->createRenderTargetView(own.get(), Format::Unknown, ownView), kOk);
  ASSERT_EQ(device->createShaderResourceView(own.get(), Format::Unknown, ownPicture), kOk);
  std::vector<Ref<Buffer>> made;
  // A frame as a slime's is drawn: its own target cleared and drawn into, then the back buffer
  // showing that target's picture; with makeBuffer, a buffer made in between as a scratch pool
  // that runs short makes one.
  const auto frame = [&](std::uint8_t red, bool makeBuffer) {
    const float clear[4] = {0, 0, 0, 0};
    device->clearRenderTarget(ownView.get(), clear);
    bindProgram(ownView.get());
    ShaderResourceView* none[] = {nullptr};
    device->setShaderResources(0, 1, none);
    drawVertices({{-1, 1, 0.5f, {red, 0, 0, 255}}, {3, 1, 0.5f, {red, 0, 0, 255}}, {-1, -3, 0.5f, {red, 0, 0, 255}}},
                 Topology::TriangleList);
    if (makeBuffer) {
      made.emplace_back();
      ASSERT_EQ(device->createBuffer({256, Usage::Dynamic, kBindVertexBuffer, true}, nullptr, made.back()), kOk);
    }
    const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
    device->clearRenderTarget(backView.get(), grey);
    bindProgram(backView.get());
    ShaderResourceView* pictures[] = {ownPicture.get()};
    device->setShaderResources(0, 1, pictures);
    drawVertices({{-1, 1, 0.5f, {0, 0, 0, 255}}, {3, 1, 0.5f, {0, 0, 0, 255}}, {-1, -3, 0.5f, {0, 0, 0, 255}}},
                 Topology::TriangleList);
    ASSERT_EQ(swapChain->present(0, 0), kOk);
  };
  // The first frames make what every frame uses (framebuffers, vertex arrays, the rings).
  for (int k = 0; k < 2; ++k) ASSERT_NO_FATAL_FAILURE(frame(255, false));
  {
    clsDriverWaitCounter counter(device.get());
    for (int k = 0; k < 3; ++k) ASSERT_NO_FATAL_FAILURE(frame(static_cast<std::uint8_t>(100 + k), k == 1));
    EXPECT_EQ(g_driverWaits, (std::map<std::string, int>{}));
  }
  // The frames drew all the same: the target holds the last one's colour.
  EXPECT_EQ(pixel(own.get(), 10, 10), (std::vector<std::uint8_t>{102, 0, 0, 255}));
}

// Streamed vertices go into a ring of stores. Each time the ring fills it moves on to its next
// store, which is written again where it is once the frames that drew from it have been shown:
// the driver is asked for new storage (which it allocates and clears) only while a store is made
// (or made larger, as the ring streams more) or when the frame's own draws may still be reading it.
TEST_F(GlFixture, AFullVertexRingWritesItsStoresAgainOnceTheirFramesAreShown) {
  makeProgram();
  // A megabyte of vertices a draw: a triangle over the target, then triangles of no area.
  std::vector<Vertex> vertices(3 * 21845, Vertex{});
  const auto frame = [&](std::uint8_t green, bool present) {
    for (int k = 0; k < 3; ++k) vertices[k] = {k == 1 ? 3.0f : -1.0f, k == 2 ? -3.0f : 1.0f, 0.5f, {0, green, 0, 255}};
    bindProgram(backView.get());
    ASSERT_NO_FATAL_FAILURE(drawVertices(vertices, Topology::TriangleList));
    if (present) {
      ASSERT_EQ(swapChain->present(0, 0), kOk);
    }
  };
  // The stores are made, sized by what a frame streams.
  for (int k = 0; k < 12; ++k) ASSERT_NO_FATAL_FAILURE(frame(1, true));
  struct Case {
    const char* name;
    bool present;
    int newStorage;  // calls for new storage over twelve draws
  };
  const Case cases[] = {
      {"a frame a draw, each shown", true, 0},
      // The stores hold two draws, as the frames before streamed one a frame. The first two it
      // moves on to were left frames ago; every store after them was left in this frame, and each
      // gets new storage, twice as large as the ring grows to what the frame streams.
      {"one frame of twelve draws", false, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<std::string, int> counted;
    {
      clsDriverWaitCounter counter(device.get());
      // Counted beside the waits.
      using NewStorage =
          stcWaitCounted<&platform::gfx::gl::Functions::BufferData, decltype(platform::gfx::gl::Functions::BufferData)>;
      platform::gfx::gl::Functions& gl =
          ownedBy<platform::gfx::gl::GlDeviceAccess>(&platform::gfx::gl::kTag, device.get())->functions();
      NewStorage::install(gl, "glBufferData");
      for (int k = 0; k < 12; ++k) {
        ASSERT_NO_FATAL_FAILURE(frame(static_cast<std::uint8_t>(10 + k), c.present));
      }
      NewStorage::restore(gl);
      counted = g_driverWaits;
    }
    const std::map<std::string, int> expected =
        c.newStorage == 0 ? std::map<std::string, int>{} : std::map<std::string, int>{{"glBufferData", c.newStorage}};
    EXPECT_EQ(counted, expected);
    // Every draw read its own vertices: the last one's colour is shown.
    EXPECT_EQ(pixel(backBuffer.get(), 10, 10), (std::vector<std::uint8_t>{0, 21, 0, 255}));
  }
}

// A driver that runs short of memory says so only when asked. Whatever gets its storage as it is
// made is refused when the driver refused it, also on a device made without the debug flag;
// streamed buffers get theirs as they are written, so their making asks nothing.
GLenum APIENTRY outOfMemory() { return GL_OUT_OF_MEMORY; }

TEST_F(GlFixture, CreationsTheDriverGaveNoStorageAreRefusedWithoutTheDebugFlag) {
  platform::gfx::gl::Functions& gl =
      ownedBy<platform::gfx::gl::GlDeviceAccess>(&platform::gfx::gl::kTag, device.get())->functions();
  const auto realGetError = gl.GetError;
  gl.GetError = &outOfMemory;
  Ref<Texture2D> picture;
  const Result pictureResult = device->createTexture2D(
      {16, 16, 1, Format::R8G8B8A8_UNORM, Usage::Default, kBindShaderResource}, nullptr, picture);
  const std::vector<std::uint8_t> contents(64, 1);
  Ref<Buffer> filled;
  const Result filledResult = device->createBuffer({64, Usage::Default, kBindVertexBuffer}, contents.data(), filled);
  Ref<Buffer> streamed;
  const Result streamedResult = device->createBuffer({64, Usage::Dynamic, kBindVertexBuffer, true}, nullptr, streamed);
  gl.GetError = realGetError;
  EXPECT_EQ(pictureResult, kErrorOutOfMemory);
  EXPECT_EQ(picture.get(), nullptr);
  EXPECT_EQ(filledResult, kErrorOutOfMemory);
  EXPECT_EQ(filled.get(), nullptr);
  EXPECT_EQ(streamedResult, kOk);
}

TEST_F(GlFixture, CallsFromAnotherThreadAreRefused) {
  Result result = kOk;
  std::thread other([&] {
    Ref<Buffer> buffer;
    result = device->createBuffer({16, Usage::Default, kBindVertexBuffer}, nullptr, buffer);
  });
  other.join();
  EXPECT_EQ(result, kErrorInvalidCall);
}

}  // namespace
