// What the OpenGL device's shaders sample: sampler filters and address modes, the 16-bit, alpha
// and block-compressed formats by their content, and a render target read as a texture. A quad
// over the whole 64 x 48 back buffer samples the texture; chosen pixels are read back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gfx/GfxDevice.h"
#include "platform/gfx/ShaderBlob.h"
#include "platform/ui/Window.h"
#include "tests/platform/gfx/GlTestWindow.h"

namespace {

using namespace platform::gfx;
using Rgba = std::vector<std::uint8_t>;

// Positions are already in clip space and pass straight through, so a quad from -1 to 1 fills the
// viewport. POSITION0 and TEXCOORD0 are the semantic names and indices that the input layout in
// SetUp asks for.
constexpr const char* kSamplingVertexSource = R"(
layout(location = 0) in vec3 POSITION0;
layout(location = 1) in vec2 TEXCOORD0;
out vec2 vUv;
void main() {
  gl_Position = vec4(POSITION0, 1.0);
  vUv = TEXCOORD0;
}
)";
// The uniform has to be called diffuseTex, since the binding built into both blobs ties that name
// to a texture unit and a sampler slot.
constexpr const char* kSamplingPixelSource = R"(
uniform sampler2D diffuseTex;
in vec2 vUv;
layout(location = 0) out vec4 outColor;
void main() { outColor = texture(diffuseTex, vUv); }
)";

// Five floats in a row, 20 bytes: the position at byte 0 and the texture coordinates at byte 12.
// The offsets in SetUp's input layout and the stride given to setVertexBuffer both rest on this
// order.
struct SamplingVertex {
  float x, y, z;
  float u, v;
};

// SetUp makes the parts that stay the same between draws: one program, its input layout and a
// rasterizer state. A test then makes a texture with texture(), draws it with drawSampled() and
// compares what pixel() reads back through near().
struct GlSampling : testing::Test, gltest::GlTestWindow {
  void SetUp() override {
    // An ASSERT that fails inside open() leaves open() alone. This wrapper ends SetUp as well, so
    // no shader is created on a device that is not there.
    ASSERT_NO_FATAL_FAILURE(open("GlSamplingTest"));
    // Texture unit 0 and sampler slot 0, which is why the tests bind their view and sampler at
    // slot 0.
    const std::vector<ShaderSamplerBinding> bindings = {{"diffuseTex", "sampler0", 0, 0}};
    // Both blobs carry both sources and the same bindings; the stage says which source is the
    // blob's own.
    vertexBlob = buildShaderBlob(ShaderStage::Vertex, kSamplingVertexSource, kSamplingPixelSource, bindings);
    pixelBlob = buildShaderBlob(ShaderStage::Pixel, kSamplingVertexSource, kSamplingPixelSource, bindings);
    ASSERT_EQ(device->createVertexShader(vertexBlob.data(), vertexBlob.size(), vertexShader), kOk);
    ASSERT_EQ(device->createPixelShader(pixelBlob.data(), pixelBlob.size(), pixelShader), kOk);
    const InputElement elements[] = {{"POSITION", 0, Format::R32G32B32_FLOAT, 0, 0},
                                     {"TEXCOORD", 0, Format::R32G32_FLOAT, 0, 12}};
    ASSERT_EQ(device->createInputLayout(elements, 2, vertexBlob.data(), vertexBlob.size(), layout), kOk);
    RasterizerDesc raster;
    // Without culling the winding of the quad's two triangles does not matter.
    raster.cull = CullMode::None;
    ASSERT_EQ(device->createRasterizerState(raster, noCull), kOk);
  }
  void TearDown() override { close(); }

  // Failures are recorded with EXPECT, because ASSERT cannot be used in a function that returns a
  // value; the caller may get an empty Ref. For the block formats rowPitch counts a row of blocks:
  // a 4 x 4 BC1 texture is one block of 8 bytes, a BC2 or BC3 one a block of 16.
  Ref<Texture2D> texture(Format format, std::uint32_t width, std::uint32_t height,
                         const std::vector<std::uint8_t>& bytes, std::uint32_t rowPitch) {
    TextureDesc desc{width, height, 1, format, Usage::Default, kBindShaderResource};
    InitialData data{bytes.data(), rowPitch, static_cast<std::uint32_t>(bytes.size())};
    Ref<Texture2D> out;
    EXPECT_EQ(device->createTexture2D(desc, &data, out), kOk);
    return out;
  }

  // Draws the quad over the back buffer with texture coordinates from 0 to (u, v), sampling the
  // texture through the sampler.
  void drawSampled(Texture2D* source, const SamplerDesc& sampler, float u = 1.0f, float v = 1.0f) {
    Ref<ShaderResourceView> view;
    ASSERT_EQ(device->createShaderResourceView(source, Format::Unknown, view), kOk);
    Ref<SamplerState> state;
    ASSERT_EQ(device->createSamplerState(sampler, state), kOk);
    // The back buffer becomes the target before the source view is bound, so a source that was
    // itself the target a moment ago is not read and written at once.
    RenderTargetView* target = backView.get();
    device->setRenderTargets(1, &target, nullptr);
    device->setViewport({0, 0, 64, 48, 0, 1});
    device->setVertexShader(vertexShader.get());
    device->setPixelShader(pixelShader.get());
    device->setInputLayout(layout.get());
    device->setRasterizerState(noCull.get());
    ShaderResourceView* views[] = {view.get()};
    device->setShaderResources(0, 1, views);
    SamplerState* samplers[] = {state.get()};
    device->setSamplers(0, 1, samplers);
    const float black[4] = {0, 0, 0, 0};
    device->clearRenderTarget(backView.get(), black);
    // A strip in the order top left, top right, bottom left, bottom right. v is 0 at the top edge,
    // so row 0 of the texture lands at the top of the picture. Pixel x samples at its centre, u =
    // (x + 0.5) / 64 times the extent: x 8 with extent 1 gives 0.133.
    const SamplingVertex quad[] = {{-1, 1, 0, 0, 0}, {1, 1, 0, u, 0}, {-1, -1, 0, 0, v}, {1, -1, 0, u, v}};
    BufferDesc desc{sizeof quad, Usage::Default, kBindVertexBuffer};
    Ref<Buffer> buffer;
    ASSERT_EQ(device->createBuffer(desc, quad, buffer), kOk);
    device->setVertexBuffer(0, buffer.get(), sizeof(SamplingVertex), 0);
    device->setTopology(Topology::TriangleStrip);
    device->draw(4, 0);
    // Slot 0 is emptied so that the texture can serve as a render target next. The temporary
    // vector lives until the end of the statement, long enough for the call to read its one null
    // entry.
    device->setShaderResources(0, 1, std::vector<ShaderResourceView*>{nullptr}.data());
  }
  // y counts from the top row down. If the read fails and leaves the vector empty, near() refuses
  // it for its size instead of reading past its end.
  Rgba pixel(std::uint32_t x, std::uint32_t y) {
    Rgba rgba;
    EXPECT_EQ(device->readPixels(backBuffer.get(), x, y, 1, 1, rgba), kOk);
    return rgba;
  }
  // Gives the channels as numbers for failure messages, such as "255 0 0 255 "; a std::uint8_t
  // streamed directly would print as a character.
  static std::string text(const Rgba& rgba) {
    std::string out;
    for (std::uint8_t c : rgba) out += std::to_string(c) + " ";
    return out;
  }
  // The tolerance applies to one channel at a time and is inclusive: 127 against 128 passes with 1
  // and fails with 0.
  static bool near(const Rgba& got, const Rgba& want, int tolerance) {
    if (got.size() != want.size()) return false;
    for (std::size_t i = 0; i < got.size(); ++i) {
      if (std::abs(int(got[i]) - int(want[i])) > tolerance) return false;
    }
    return true;
  }

  std::vector<std::uint8_t> vertexBlob, pixelBlob;
  Ref<VertexShader> vertexShader;
  Ref<PixelShader> pixelShader;
  Ref<InputLayout> layout;
  Ref<RasterizerState> noCull;
};

TEST_F(GlSampling, FiltersAndAddressModesPickTheTexelsTheSamplerAsksFor) {
  // 2 x 2 RGBA: red, green on row 0; blue, white on row 1.
  const std::vector<std::uint8_t> texels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
  // The row pitch is 8 bytes: two texels of four bytes.
  Ref<Texture2D> source = texture(Format::R8G8B8A8_UNORM, 2, 2, texels, 8);
  const Rgba red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255}, white = {255, 255, 255, 255};
  // The sampler's border colour (0, 0, 1, 0.5) in bytes. Half of 255 is 127.5, which may be read
  // back as 127 or 128, hence the tolerance of 1 in its case.
  const Rgba border = {0, 0, 255, 128};
  struct Case {
    const char* name;
    Filter filter;
    AddressMode address;
    float extent;  // texture coordinates run from 0 to this across the quad
    std::uint32_t x, y;
    Rgba expected;
    int tolerance;
  };
  // Pixel (56, 6) samples u = 56.5 / 64 = 0.88 and v = 6.5 / 48 = 0.14, so column 1 of row 0,
  // green. The centre pixel sits just past the middle, at u = 0.508 and v = 0.510: point filtering
  // takes white from column 1, row 1, while linear filtering mixes the four texels in slightly
  // unequal shares, which the tolerance of 12 allows for. With extent 2, x 8 gives u = 0.27 and
  // stays inside the texture.
  const Case cases[] = {
      {"point, top left", Filter::Point, AddressMode::Clamp, 1.0f, 8, 6, red, 0},
      {"point, top right", Filter::Point, AddressMode::Clamp, 1.0f, 56, 6, green, 0},
      {"point, bottom left", Filter::Point, AddressMode::Clamp, 1.0f, 8, 42, blue, 0},
      {"point, centre takes one texel", Filter::Point, AddressMode::Clamp, 1.0f, 32, 24, white, 0},
      {"linear, centre blends all four", Filter::Linear, AddressMode::Clamp, 1.0f, 32, 24, {128, 128, 128, 255}, 12},
      // Past 1: u = 1.27 at x 40.
      {"clamp repeats the edge", Filter::Point, AddressMode::Clamp, 2.0f, 40, 6, green, 0},
      {"wrap starts again", Filter::Point, AddressMode::Wrap, 2.0f, 40, 6, red, 0},
      {"border gives its colour", Filter::Point, AddressMode::Border, 2.0f, 40, 6, border, 1},
      {"border inside the texture", Filter::Point, AddressMode::Border, 2.0f, 8, 6, red, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SamplerDesc sampler;
    sampler.filter = c.filter;
    sampler.addressU = sampler.addressV = sampler.addressW = c.address;
    sampler.borderColor[0] = 0.0f;
    sampler.borderColor[1] = 0.0f;
    sampler.borderColor[2] = 1.0f;
    sampler.borderColor[3] = 0.5f;
    drawSampled(source.get(), sampler, c.extent, c.extent);
    const Rgba got = pixel(c.x, c.y);
    EXPECT_TRUE(near(got, c.expected, c.tolerance)) << text(got);
  }
}

TEST_F(GlSampling, SixteenBitAlphaAndBlockFormatsSampleToTheirStoredColours) {
  struct Case {
    const char* name;
    Format format;
    std::uint32_t size;  // width and height
    std::vector<std::uint8_t> bytes;
    std::uint32_t rowPitch;
    Rgba expected;
  };
  // One 4 x 4 block: colour 0 red (0xF800), colour 1 blue (0x001F); indices 0 or 1 for every texel.
  const std::vector<std::uint8_t> redBlock = {0x00, 0xF8, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00};
  // Indices are two bits a texel, so 0x55 is 01 01 01 01: index 1 for the four texels of a row.
  const std::vector<std::uint8_t> blueBlock = {0x00, 0xF8, 0x1F, 0x00, 0x55, 0x55, 0x55, 0x55};
  // BC2 puts eight bytes of alpha, four bits a texel, before the colour block. 8 of 15 widens to 8
  // * 17 = 136.
  std::vector<std::uint8_t> dxt3 = {0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88, 0x88};  // alpha 8 of 15
  dxt3.insert(dxt3.end(), redBlock.begin(), redBlock.end());
  // BC3 starts with two end alphas and then 3-bit indices; indices of zero pick the first end
  // alpha, 0x80 = 128.
  std::vector<std::uint8_t> dxt5 = {0x80, 0x00, 0, 0, 0, 0, 0, 0};  // alpha 0 = 0x80 everywhere
  dxt5.insert(dxt5.end(), blueBlock.begin(), blueBlock.end());
  // The 16-bit texels are stored low byte first. {0xE0, 0x07} is 0x07E0, the six green bits of
  // 5-6-5. {0x00, 0xFC} is 0xFC00: the alpha bit on top, then five red bits. {0xF0, 0xF0} is
  // 0xF0F0: alpha 15, red 0, green 15, blue 0.
  const Case cases[] = {
      {"B5G6R5 red", Format::B5G6R5_UNORM, 1, {0x00, 0xF8}, 2, {255, 0, 0, 255}},
      {"B5G6R5 green", Format::B5G6R5_UNORM, 1, {0xE0, 0x07}, 2, {0, 255, 0, 255}},
      {"B5G5R5A1 red, opaque", Format::B5G5R5A1_UNORM, 1, {0x00, 0xFC}, 2, {255, 0, 0, 255}},
      {"B5G5R5A1 blue, clear", Format::B5G5R5A1_UNORM, 1, {0x1F, 0x00}, 2, {0, 0, 255, 0}},
      {"B4G4R4A4 green, opaque", Format::B4G4R4A4_UNORM, 1, {0xF0, 0xF0}, 2, {0, 255, 0, 255}},
      {"A8 is alpha over black", Format::A8_UNORM, 1, {0x80}, 1, {0, 0, 0, 128}},
      {"DXT1 colour 0", Format::BC1_UNORM, 4, redBlock, 8, {255, 0, 0, 255}},
      {"DXT1 colour 1", Format::BC1_UNORM, 4, blueBlock, 8, {0, 0, 255, 255}},
      {"DXT3 explicit alpha", Format::BC2_UNORM, 4, dxt3, 16, {255, 0, 0, 136}},
      {"DXT5 interpolated alpha", Format::BC3_UNORM, 4, dxt5, 16, {0, 0, 255, 128}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Texture2D> source = texture(c.format, c.size, c.size, c.bytes, c.rowPitch);
    // Stops here if creation failed, before a null texture reaches drawSampled().
    ASSERT_TRUE(source);
    SamplerDesc point;
    point.filter = Filter::Point;
    drawSampled(source.get(), point);
    const Rgba got = pixel(32, 24);
    EXPECT_TRUE(near(got, c.expected, 2)) << text(got);
  }
}

TEST_F(GlSampling, ARenderTargetIsSampledWithItsTopRowAtTheTop) {
  // Both bind flags are needed, since the texture is first drawn into and then sampled. It has no
  // initial data, so its first content comes from the clear below.
  TextureDesc desc{8, 8, 1, Format::R8G8B8A8_UNORM, Usage::Default, kBindShaderResource | kBindRenderTarget};
  Ref<Texture2D> target;
  ASSERT_EQ(device->createTexture2D(desc, nullptr, target), kOk);
  Ref<RenderTargetView> targetView;
  ASSERT_EQ(device->createRenderTargetView(target.get(), Format::Unknown, targetView), kOk);
  // Times 255 these are 63.75, 127.5, 191.25 and 255, expected below as 64, 128, 191 and 255
  // within 1.
  const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
  device->clearRenderTarget(targetView.get(), colour);
  SamplerDesc point;
  point.filter = Filter::Point;
  drawSampled(target.get(), point);
  EXPECT_TRUE(near(pixel(32, 24), {64, 128, 191, 255}, 1)) << text(pixel(32, 24));

  // The top half drawn red into the target (through the same program, from a red texture).
  const std::vector<std::uint8_t> redTexel = {255, 0, 0, 255};
  Ref<Texture2D> red = texture(Format::R8G8B8A8_UNORM, 1, 1, redTexel, 4);
  Ref<ShaderResourceView> redView;
  ASSERT_EQ(device->createShaderResourceView(red.get(), Format::Unknown, redView), kOk);
  Ref<SamplerState> sampler;
  ASSERT_EQ(device->createSamplerState(point, sampler), kOk);
  RenderTargetView* into = targetView.get();
  device->setRenderTargets(1, &into, nullptr);
  // Covers rows 0 to 3 of the target's 8. The target is not cleared again, so rows 4 to 7 keep the
  // first colour and the two halves can be told apart.
  device->setViewport({0, 0, 8, 4, 0, 1});
  ShaderResourceView* views[] = {redView.get()};
  device->setShaderResources(0, 1, views);
  SamplerState* samplers[] = {sampler.get()};
  device->setSamplers(0, 1, samplers);
  const SamplingVertex quad[] = {{-1, 1, 0, 0, 0}, {1, 1, 0, 1, 0}, {-1, -1, 0, 0, 1}, {1, -1, 0, 1, 1}};
  Ref<Buffer> buffer;
  ASSERT_EQ(device->createBuffer({sizeof quad, Usage::Default, kBindVertexBuffer}, quad, buffer), kOk);
  device->setVertexShader(vertexShader.get());
  device->setPixelShader(pixelShader.get());
  device->setInputLayout(layout.get());
  device->setRasterizerState(noCull.get());
  device->setVertexBuffer(0, buffer.get(), sizeof(SamplingVertex), 0);
  device->setTopology(Topology::TriangleStrip);
  device->draw(4, 0);
  drawSampled(target.get(), point);
  // Pixel row 6 samples v = 0.135, row 1 of the target, which was drawn red; row 42 samples v =
  // 0.885, row 7, which holds the clear colour. A target read upside down would swap the two
  // results.
  EXPECT_TRUE(near(pixel(32, 6), {255, 0, 0, 255}, 1)) << text(pixel(32, 6));
  EXPECT_TRUE(near(pixel(32, 42), {64, 128, 191, 255}, 1)) << text(pixel(32, 42));
}

}  // namespace
