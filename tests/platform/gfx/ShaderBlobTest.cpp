/*
 * Builds shader records from a stage, two GLSL sources and texture bindings, parses them back, and
 * derives constant buffer layouts and vertex inputs from the parsed text. The steps form a chain:
 * buildShaderBlob gives bytes, parseShaderBlob checks them and fills a ParsedShaderBlob, and
 * reflectGlslDeclarations reads the declarations out of that. The tests also pin down where the
 * chain refuses input: the builder answers with an empty blob, the other two with false.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/gfx/ShaderBlob.h"

namespace {

using namespace platform::gfx;

TEST(ShaderBlob, RoundTripKeepsStageSourcesAndBindings) {
  const auto blob = buildShaderBlob(ShaderStage::Pixel, "vs text", "ps text", {{"diffuseTex", "sampler0", 2, 3}});
  // The sources are stored without terminators, 7 bytes for each of the two texts, between the
  // header and the bindings.
  ASSERT_EQ(blob.size(), sizeof(ShaderBlobHeader) + 7 + 7 + sizeof(ShaderBlobBinding));
  ParsedShaderBlob parsed;
  ASSERT_TRUE(parseShaderBlob(blob.data(), blob.size(), parsed));
  EXPECT_EQ(parsed.stage, ShaderStage::Pixel);
  EXPECT_EQ(parsed.vertexSource, "vs text");
  // source() picks the text of the blob's own stage, here the pixel one.
  EXPECT_EQ(parsed.source(), "ps text");
  ASSERT_EQ(parsed.bindings.size(), 1u);
  EXPECT_EQ(parsed.bindings[0].uniformName, "diffuseTex");
  EXPECT_EQ(parsed.bindings[0].samplerName, "sampler0");
  EXPECT_EQ(parsed.bindings[0].textureUnit, 2u);
  EXPECT_EQ(parsed.bindings[0].samplerSlot, 3u);
}

TEST(ShaderBlob, DamagedRecordsAreRefused) {
  const auto good = buildShaderBlob(ShaderStage::Vertex, "v", "p", {{"t", "s", 0, 0}});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Each case starts from the good record and spoils one thing, so a refusal can be put down to
  // that change.
  std::vector<Case> cases;
  cases.push_back({"truncated", {good.begin(), good.end() - 1}});
  cases.push_back({"one byte more", good});
  cases.back().bytes.push_back(0);
  cases.push_back({"wrong magic", good});
  cases.back().bytes[0] = 'X';
  cases.push_back({"stage 2", good});
  cases.back().bytes[8] = 2;
  cases.push_back({"source size beyond the record", good});
  cases.back().bytes[12] = 0xFF;
  cases.push_back({"unterminated name", good});
  // The two one-letter sources follow the header, so + 2 lands on the binding's first name.
  // Filling its 32 bytes leaves no terminating zero.
  std::memset(cases.back().bytes.data() + sizeof(ShaderBlobHeader) + 2, 'a', 32);
  cases.push_back({"texture unit 16", good});
  // The record ends with the binding's texture unit and sampler slot, four bytes each, so this is
  // the unit's low byte. Units run from 0 to 15.
  cases.back().bytes[good.size() - 8] = 16;
  cases.push_back({"header only", {good.begin(), good.begin() + 31}});
  for (const Case& c : cases) {
    ParsedShaderBlob parsed;
    // A marker: a refused record must leave the caller's result as it was.
    parsed.vertexSource = "untouched";
    EXPECT_FALSE(parseShaderBlob(c.bytes.data(), c.bytes.size(), parsed)) << c.what;
    EXPECT_EQ(parsed.vertexSource, "untouched") << c.what;
  }
}

TEST(ShaderBlob, BuilderRefusesNamesAndUnitsTheRecordCannotHold) {
  // A name field holds 32 bytes with its terminator, so 31 characters is the longest name that
  // fits.
  EXPECT_TRUE(buildShaderBlob(ShaderStage::Vertex, "v", "p", {{std::string(32, 'n'), "s", 0, 0}}).empty());
  EXPECT_TRUE(buildShaderBlob(ShaderStage::Vertex, "v", "p", {{"t", "s", 16, 0}}).empty());
  EXPECT_FALSE(buildShaderBlob(ShaderStage::Vertex, "v", "p", {{std::string(31, 'n'), "s", 15, 15}}).empty());
}

// The block suffix _VS is dropped and Globals becomes $Globals, listed first although it is
// declared second. Inputs come out by location, not by their order in the text, and the digit at
// the end of a name becomes its semantic index.
TEST(ShaderBlob, DeclarationsGiveStd140OffsetsSlotsAndInputs) {
  const char* vertex = R"(
    // a comment with uniform Fake_VS { float x; };
    layout(std140) uniform Light_VS { vec4 LightColor; };
    layout(std140) uniform Globals_VS { float A; vec2 B; vec3 C; float D; mat4 M; vec4 Arr[3]; float E; };
    layout(location = 1) in vec4 COLOR0;
    layout(location = 0) in vec3 POSITION0;
    layout(location = 2) in vec2 TEXCOORD1;
    void main() { if (true) { gl_Position = vec4(0.0); } }
  )";
  const auto blob = buildShaderBlob(ShaderStage::Vertex, vertex, "void main() {}");
  ParsedShaderBlob parsed;
  ASSERT_TRUE(parseShaderBlob(blob.data(), blob.size(), parsed));
  ShaderReflection reflection;
  ASSERT_TRUE(reflectGlslDeclarations(parsed, reflection));
  ASSERT_EQ(reflection.constantBuffers.size(), 2u);
  EXPECT_EQ(reflection.constantBuffers[0].name, "$Globals");
  EXPECT_EQ(reflection.constantBuffers[1].name, "Light");
  struct Expected {
    const char* name;
    std::uint32_t offset, size;
  };
  // B is aligned to 8 and C to 16; D fills the four bytes left after C at 28. Array elements take
  // 16 bytes each, so Arr is 48 long. E ends at 148, which the block's size rounds up to 160.
  const Expected expected[] = {{"A", 0, 4},   {"B", 8, 8},     {"C", 16, 12}, {"D", 28, 4},
                               {"M", 32, 64}, {"Arr", 96, 48}, {"E", 144, 4}};
  const auto& variables = reflection.constantBuffers[0].variables;
  // Checked before the loop, which uses the same index into expected.
  ASSERT_EQ(variables.size(), std::size(expected));
  for (std::size_t k = 0; k < variables.size(); ++k) {
    EXPECT_EQ(variables[k].name, expected[k].name);
    EXPECT_EQ(variables[k].offset, expected[k].offset) << expected[k].name;
    EXPECT_EQ(variables[k].size, expected[k].size) << expected[k].name;
  }
  EXPECT_EQ(reflection.constantBuffers[0].size, 160u);
  ASSERT_EQ(reflection.inputs.size(), 3u);
  EXPECT_EQ(reflection.inputs[0].semanticName, "POSITION");
  EXPECT_EQ(reflection.inputs[1].semanticName, "COLOR");
  EXPECT_EQ(reflection.inputs[2].semanticName, "TEXCOORD");
  EXPECT_EQ(reflection.inputs[2].semanticIndex, 1u);
}

}  // namespace

TEST(ShaderBlob, ABlockLargerThanADeviceTakesIsRefusedNotWrappedAround) {
  // 16385 arrays of 4096 matrices add up to just over 4 GiB: summed in 32 bits, the layout
  // would wrap around to a 256 KiB block with offsets that no longer match it.
  std::string wrapping = "layout(std140) uniform Globals_VS {";
  for (int k = 0; k < 16385; ++k) wrapping += " mat4 m" + std::to_string(k) + "[4096];";
  wrapping += " };";
  struct Case {
    const char* what;
    std::string block;
    bool accepted;
  };
  // A mat4 is 64 bytes, so 1024 of them make exactly 65536. One more float would start at that
  // offset and push the block over the limit.
  const Case cases[] = {
      {"64 KiB exactly", "layout(std140) uniform Globals_VS { mat4 M[1024]; };", true},
      {"one float past 64 KiB", "layout(std140) uniform Globals_VS { mat4 M[1024]; float F; };", false},
      {"past 4 GiB", wrapping, false},
  };
  for (const Case& c : cases) {
    const auto blob = buildShaderBlob(ShaderStage::Vertex, c.block, "void main() {}");
    ParsedShaderBlob parsed;
    // The record itself is sound in every case; the refusal has to come from working out the
    // layout.
    ASSERT_TRUE(parseShaderBlob(blob.data(), blob.size(), parsed)) << c.what;
    ShaderReflection reflection;
    EXPECT_EQ(reflectGlslDeclarations(parsed, reflection), c.accepted) << c.what;
    if (c.accepted) {
      ASSERT_EQ(reflection.constantBuffers.size(), 1u) << c.what;
      EXPECT_EQ(reflection.constantBuffers[0].size, 65536u) << c.what;
    }
  }
}
