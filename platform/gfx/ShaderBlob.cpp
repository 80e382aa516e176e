/*
 * Packs a vertex and a pixel GLSL source plus sampler bindings into one byte blob, reads such a
 * blob back, and works out reflection data from the GLSL text without compiling it.
 * buildShaderBlob and parseShaderBlob share one layout (header, vertex text, pixel text,
 * fixed-size binding records), so a change to one needs the same change in the other.
 * reflectGlslDeclarations takes the parsed blob, splits its source into tokens, lays out uniform
 * blocks by std140 rules and numbers them by sorted name. Bad input gives an empty vector or
 * false, and both parsers write their out parameter just before returning true.
 */
#include "platform/gfx/ShaderBlob.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>

namespace platform::gfx {

namespace {

// Eight characters with no terminator, so it has to be copied and compared by sizeof, not as a C
// string.
constexpr char kMagic[8] = {'D', 'V', 'K', 'G', 'L', 'S', 'L', '1'};

// Fits names of up to 31 characters, leaving room for the terminator that readName looks for. A
// name with a zero byte inside is refused because readName would cut it short there. The field is
// cleared first, so the bytes after the name are zero and equal input gives equal blobs.
bool copyName(const std::string& name, char (&out)[32]) {
  if (name.size() >= sizeof out || name.find('\0') != std::string::npos) return false;
  std::memset(out, 0, sizeof out);
  std::memcpy(out, name.data(), name.size());
  return true;
}

// A name field is valid when a terminator lies inside it.
bool readName(const char (&field)[32], std::string& out) {
  const void* end = std::memchr(field, '\0', sizeof field);
  if (end == nullptr) return false;
  out.assign(field, static_cast<const char*>(end));
  return true;
}

// --- GLSL declarations -------------------------------------------------------------------------

struct Token {
  std::string text;
  bool identifier = false;
  bool number = false;
};

// Splits GLSL into identifiers, numbers and single characters, dropping white space, comments and
// preprocessor lines. "vec4 a[2];" becomes vec4, a, [, 2, ], and ;. Macros are not expanded, so
// declarations have to be spelled out in the source to be found.
std::vector<Token> tokenize(std::string_view source) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  bool lineStart = true;
  while (i < source.size()) {
    const char c = source[i];
    if (c == '\n') {
      lineStart = true;
      ++i;
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++i;
      continue;
    }
    // lineStart survives leading blanks, so an indented directive is skipped too. The newline
    // itself is left for the next pass, which sets lineStart again.
    if (lineStart && c == '#') {  // preprocessor line: skipped whole
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    lineStart = false;
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '/') {
      while (i < source.size() && source[i] != '\n') ++i;
      continue;
    }
    if (c == '/' && i + 1 < source.size() && source[i + 1] == '*') {
      const std::size_t end = source.find("*/", i + 2);
      // A comment that is never closed swallows the rest of the source.
      i = end == std::string_view::npos ? source.size() : end + 2;
      continue;
    }
    Token token;
    if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      const std::size_t start = i;
      while (i < source.size() && (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '_')) ++i;
      token.text.assign(source.substr(start, i - start));
      token.identifier = true;
    } else if (std::isdigit(static_cast<unsigned char>(c))) {
      const std::size_t start = i;
      while (i < source.size() && (std::isalnum(static_cast<unsigned char>(source[i])) || source[i] == '.')) ++i;
      token.text.assign(source.substr(start, i - start));
      token.number = true;
    } else {
      token.text.assign(1, c);
      ++i;
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Size and alignment are kept apart because they differ for three-component vectors: 12 bytes,
// aligned to 16.
struct Std140Type {
  std::uint32_t alignment;
  std::uint32_t size;
};

// Covers scalars, two- to four-component vectors and mat4. Any other type, such as mat3 or a
// struct, gives nullopt, which makes parseBlockMembers refuse the whole block instead of guessing
// offsets.
std::optional<Std140Type> std140Type(const std::string& name) {
  if (name == "float" || name == "int" || name == "uint" || name == "bool") return Std140Type{4, 4};
  for (const char* prefix : {"vec", "ivec", "uvec", "bvec"}) {
    const std::size_t length = std::strlen(prefix);
    if (name.size() == length + 1 && name.compare(0, length, prefix) == 0) {
      const char n = name[length];
      if (n == '2') return Std140Type{8, 8};
      if (n == '3') return Std140Type{16, 12};
      if (n == '4') return Std140Type{16, 16};
    }
  }
  if (name == "mat4" || name == "mat4x4") return Std140Type{16, 64};
  return std::nullopt;
}

// Next multiple of alignment, which must not be zero: 20 with 16 gives 35 / 16 * 16 = 32, and 32
// stays 32.
std::uint64_t roundUp(std::uint64_t value, std::uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

bool isQualifier(const std::string& word) {
  return word == "highp" || word == "mediump" || word == "lowp" || word == "flat" || word == "smooth" ||
         word == "noperspective" || word == "centroid";
}

// The largest constant block a device takes (4096 four-component registers). The layout is summed
// in 64 bits and refused past it, so that many large arrays cannot wrap the offsets around.
constexpr std::uint64_t kMaxBlockBytes = 65536;

// Reads the members of a block from tokens[i] (just after '{') up to the closing '}'.
bool parseBlockMembers(const std::vector<Token>& tokens, std::size_t& i, ConstantBufferInfo& block) {
  // First free byte after the members so far. For "vec3 a; float b; vec2 c;" a is at 0 and leaves
  // 12, b fits at 12 and leaves 16, c is at 16 and leaves 24, and the block size becomes 32.
  std::uint64_t offset = 0;
  while (i < tokens.size() && tokens[i].text != "}") {
    // Member layout qualifiers such as row_major change the matrix layout: not supported here.
    if (tokens[i].text == "layout") return false;
    while (i < tokens.size() && isQualifier(tokens[i].text)) ++i;
    if (i >= tokens.size() || !tokens[i].identifier) return false;
    const std::optional<Std140Type> type = std140Type(tokens[i].text);
    if (!type) return false;
    ++i;
    // One pass per name, since a declaration can list several of one type, as in "vec2 a, b[3];".
    for (;;) {
      if (i >= tokens.size() || !tokens[i].identifier) return false;
      ShaderVariableInfo variable;
      variable.name = tokens[i].text;
      ++i;
      std::uint32_t count = 0;  // 0: not an array
      if (i < tokens.size() && tokens[i].text == "[") {
        // The array length has to be a literal number; a named constant or an expression fails the
        // parse.
        if (i + 2 >= tokens.size() || !tokens[i + 1].number || tokens[i + 2].text != "]") return false;
        const unsigned long parsed = std::strtoul(tokens[i + 1].text.c_str(), nullptr, 10);
        // An element takes at least 16 bytes, so more than 4096 of them could not fit in
        // kMaxBlockBytes anyway. This also catches a number too large for strtoul, which returns
        // its maximum then.
        if (parsed == 0 || parsed > 4096) return false;
        count = static_cast<std::uint32_t>(parsed);
        i += 3;
      }
      if (count == 0) {
        offset = roundUp(offset, type->alignment);
        variable.offset = static_cast<std::uint32_t>(offset);
        variable.size = type->size;
        offset += type->size;
      } else {
        // std140 pads each array element to a multiple of 16 bytes. The reported size leaves out
        // the padding after the last element, while the offset moves past it: "float w[3]" has
        // stride 16 and size 2 * 16 + 4 = 36, and the next member starts no earlier than 48 bytes
        // on.
        const std::uint32_t stride = static_cast<std::uint32_t>(roundUp(type->size, 16));
        offset = roundUp(offset, 16);
        variable.offset = static_cast<std::uint32_t>(offset);
        variable.size = stride * (count - 1) + type->size;
        offset += std::uint64_t{stride} * count;
      }
      // Checked after each member, so offset starts every step at 65536 or less. One member adds
      // at most 4096 * 64 bytes, which keeps the casts to 32 bits above from losing anything.
      if (offset > kMaxBlockBytes) return false;
      block.variables.push_back(std::move(variable));
      if (i < tokens.size() && tokens[i].text == ",") {
        ++i;
        continue;
      }
      break;
    }
    if (i >= tokens.size() || tokens[i].text != ";") return false;
    ++i;
  }
  if (i >= tokens.size()) return false;
  ++i;  // '}'
  block.size = static_cast<std::uint32_t>(roundUp(offset, 16));
  return true;
}

// Looks at tokens from begin up to but not including end.
bool statementHas(const std::vector<Token>& tokens, std::size_t begin, std::size_t end, const char* word) {
  for (std::size_t k = begin; k < end; ++k) {
    if (tokens[k].text == word) return true;
  }
  return false;
}

}  // namespace

// Both sources go into the blob whatever the stage. Too many bindings, a name that does not fit or
// a slot out of range gives an empty vector, never a partial blob.
std::vector<std::uint8_t> buildShaderBlob(ShaderStage stage, std::string_view vertexSource,
                                          std::string_view pixelSource,
                                          const std::vector<ShaderSamplerBinding>& bindings) {
  if (bindings.size() > kMaxShaderBlobBindings) return {};
  // Keeps both lengths well inside the header's 32-bit size fields.
  if (vertexSource.size() > 0x7FFFFFFF || pixelSource.size() > 0x7FFFFFFF) return {};
  ShaderBlobHeader header{};
  std::memcpy(header.magic, kMagic, sizeof kMagic);
  header.stage = static_cast<std::uint32_t>(stage);
  header.vertexSourceSize = static_cast<std::uint32_t>(vertexSource.size());
  header.pixelSourceSize = static_cast<std::uint32_t>(pixelSource.size());
  header.bindingCount = static_cast<std::uint32_t>(bindings.size());
  std::vector<std::uint8_t> blob(sizeof header);
  std::memcpy(blob.data(), &header, sizeof header);
  blob.insert(blob.end(), vertexSource.begin(), vertexSource.end());
  blob.insert(blob.end(), pixelSource.begin(), pixelSource.end());
  for (const ShaderSamplerBinding& binding : bindings) {
    ShaderBlobBinding record{};
    if (!copyName(binding.uniformName, record.uniformName) || !copyName(binding.samplerName, record.samplerName))
      return {};
    if (binding.textureUnit >= kTextureSlots || binding.samplerSlot >= kSamplerSlots) return {};
    record.textureUnit = binding.textureUnit;
    record.samplerSlot = binding.samplerSlot;
    // The record is appended as it lies in memory, so the blob has the host's byte order and
    // struct layout, which parseShaderBlob relies on when it copies the bytes back.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
    blob.insert(blob.end(), bytes, bytes + sizeof record);
  }
  return blob;
}

// The sources in the result are views into data, not copies, so the caller has to keep those bytes
// alive and unchanged while using it. The binding names are copied. On failure out is left as it
// was.
bool parseShaderBlob(const void* data, std::size_t size, ParsedShaderBlob& out) {
  if (data == nullptr || size < sizeof(ShaderBlobHeader)) return false;
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  ShaderBlobHeader header;
  // Copied out rather than cast, because data may have any alignment.
  std::memcpy(&header, bytes, sizeof header);
  if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0) return false;
  if (header.stage > 1 || header.bindingCount > kMaxShaderBlobBindings) return false;
  // Added up in 64 bits so that large size fields cannot wrap to a small total. The exact match
  // refuses both cut-off and trailing bytes, and it is what keeps the pointers and reads below
  // inside the buffer.
  const std::uint64_t expected = std::uint64_t{sizeof header} + header.vertexSourceSize + header.pixelSourceSize +
                                 std::uint64_t{header.bindingCount} * sizeof(ShaderBlobBinding);
  if (expected != size) return false;
  const char* vertex = reinterpret_cast<const char*>(bytes + sizeof header);
  const char* pixel = vertex + header.vertexSourceSize;
  if (std::memchr(vertex, '\0', header.vertexSourceSize) != nullptr) return false;
  if (std::memchr(pixel, '\0', header.pixelSourceSize) != nullptr) return false;
  ParsedShaderBlob parsed;
  parsed.stage = header.stage == 0 ? ShaderStage::Vertex : ShaderStage::Pixel;
  parsed.vertexSource = std::string_view(vertex, header.vertexSourceSize);
  parsed.pixelSource = std::string_view(pixel, header.pixelSourceSize);
  const std::uint8_t* records = bytes + sizeof header + header.vertexSourceSize + header.pixelSourceSize;
  for (std::uint32_t k = 0; k < header.bindingCount; ++k) {
    ShaderBlobBinding record;
    // The records follow text of arbitrary length and so may be unaligned; hence the copy here as
    // well.
    std::memcpy(&record, records + std::size_t{k} * sizeof record, sizeof record);
    ShaderSamplerBinding binding;
    if (!readName(record.uniformName, binding.uniformName) || !readName(record.samplerName, binding.samplerName))
      return false;
    if (record.textureUnit >= kTextureSlots || record.samplerSlot >= kSamplerSlots) return false;
    binding.textureUnit = record.textureUnit;
    binding.samplerSlot = record.samplerSlot;
    parsed.bindings.push_back(std::move(binding));
  }
  out = std::move(parsed);
  return true;
}

// Strips the stage suffix: "Light_PS" in the pixel stage gives "Light", and "Globals_PS" gives
// "$Globals". A name with the other stage's suffix, with none, or made of the suffix alone gives
// an empty string, which the caller takes as "not a block of this stage".
std::string reflectedBlockName(std::string_view glslName, ShaderStage stage) {
  const std::string_view suffix = stage == ShaderStage::Vertex ? "_VS" : "_PS";
  if (glslName.size() <= suffix.size() || glslName.substr(glslName.size() - suffix.size()) != suffix) return {};
  const std::string_view base = glslName.substr(0, glslName.size() - suffix.size());
  if (base == "Globals") return "$Globals";
  return std::string(base);
}

// Puts $Globals first and the others in byte order of their names. The position in the result
// becomes the slot: Light, $Globals, Bones turn into $Globals 0, Bones 1, Light 2. Code that
// assigns buffer slots must use this same order.
void sortBlocksBySlot(std::vector<ConstantBufferInfo>& blocks) {
  std::stable_sort(blocks.begin(), blocks.end(), [](const ConstantBufferInfo& a, const ConstantBufferInfo& b) {
    const bool aGlobals = a.name == "$Globals";
    const bool bGlobals = b.name == "$Globals";
    // Just one of the two is $Globals here, so a comes first exactly when it is that one.
    if (aGlobals != bGlobals) return aGlobals;
    return a.name < b.name;
  });
}

// Splits trailing digits off as the index: "TEXCOORD1" gives TEXCOORD and 1. Without digits the
// index keeps its default. With more than four, the digits are still cut from the name but the
// index is not set.
InputParameterInfo semanticOfInputName(std::string_view name) {
  std::size_t digits = name.size();
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(name[digits - 1]))) --digits;
  InputParameterInfo info;
  info.semanticName.assign(name.substr(0, digits));
  if (digits < name.size() && name.size() - digits <= 4) {
    info.semanticIndex =
        static_cast<std::uint32_t>(std::strtoul(std::string(name.substr(digits)).c_str(), nullptr, 10));
  }
  return info;
}

// Walks the top-level statements once, collecting uniform blocks, sampler2D uniforms and vertex
// inputs, then orders and numbers them. It does not check that the GLSL is valid, but a
// declaration it cannot describe fails the whole reflection.
bool reflectGlslDeclarations(const ParsedShaderBlob& blob, ShaderReflection& out) {
  const std::vector<Token> tokens = tokenize(blob.source());
  ShaderReflection reflection;
  reflection.stage = blob.stage;
  struct Input {
    std::uint32_t location;
    InputParameterInfo info;
  };
  std::vector<Input> inputs;
  struct Sampler {
    std::string name;
  };
  std::vector<std::string> samplers;

  // Index of the first token of the current top-level statement. It has to be moved on after every
  // block, body and semicolon, or the qualifier searches below would see words of an earlier
  // statement.
  std::size_t statement = 0;
  std::size_t i = 0;
  while (i < tokens.size()) {
    const std::string& text = tokens[i].text;
    if (text == "{") {
      // A block declaration "uniform NAME {", or a function body to skip.
      if (i >= 2 && tokens[i - 1].identifier && tokens[i - 2].text == "uniform") {
        ConstantBufferInfo block;
        const std::string glslName = tokens[i - 1].text;
        ++i;
        if (!parseBlockMembers(tokens, i, block)) return false;
        if (i < tokens.size() && tokens[i].identifier) return false;  // instance names are not used
        if (i >= tokens.size() || tokens[i].text != ";") return false;
        ++i;
        block.name = reflectedBlockName(glslName, blob.stage);
        // A block meant for the other stage has been parsed, and can fail the call, but is left
        // out here and takes no slot.
        if (!block.name.empty()) reflection.constantBuffers.push_back(std::move(block));
        statement = i;
        continue;
      }
      // Starts on the opening brace itself, so depth goes to 1 first and returns to 0 at the
      // matching brace. Skipping the body keeps local variables from being taken for declarations.
      int depth = 0;
      for (; i < tokens.size(); ++i) {
        if (tokens[i].text == "{") ++depth;
        if (tokens[i].text == "}" && --depth == 0) break;
      }
      if (i >= tokens.size()) return false;
      ++i;
      statement = i;
      continue;
    }
    if (text == ";") {
      const std::size_t end = i;
      // Needs at least a type and a name, with the name right before the semicolon. "uniform
      // sampler2D tex;" ends in sampler2D, tex, which is what the two lookups below rely on.
      if (end >= statement + 2 && tokens[end - 1].identifier) {
        const std::string& name = tokens[end - 1].text;
        const std::string& type = tokens[end - 2].text;
        if (statementHas(tokens, statement, end, "uniform") && type == "sampler2D") {
          samplers.push_back(name);
        } else if (blob.stage == ShaderStage::Vertex && statementHas(tokens, statement, end, "in")) {
          // layout ( location = N ) in TYPE NAME ;
          std::optional<std::uint32_t> location;
          // The bound k + 2 < end keeps the three-token match inside this statement.
          // "layout(location = 3) in vec2 uv;" gives 3.
          for (std::size_t k = statement; k + 2 < end; ++k) {
            if (tokens[k].text == "location" && tokens[k + 1].text == "=" && tokens[k + 2].number) {
              location = static_cast<std::uint32_t>(std::strtoul(tokens[k + 2].text.c_str(), nullptr, 10));
            }
          }
          // Inputs are ordered by location below, so one without an explicit location has no place
          // and fails the call.
          if (!location) return false;
          inputs.push_back({*location, semanticOfInputName(name)});
        }
      }
      ++i;
      statement = i;
      continue;
    }
    ++i;
  }

  // Must come before the loop, which uses each block's index as its slot.
  sortBlocksBySlot(reflection.constantBuffers);
  for (std::size_t slot = 0; slot < reflection.constantBuffers.size(); ++slot) {
    reflection.boundResources.push_back(
        {reflection.constantBuffers[slot].name, ResourceKind::ConstantBuffer, static_cast<std::uint32_t>(slot)});
  }
  if (blob.stage == ShaderStage::Pixel) {
    for (const std::string& name : samplers) {
      const auto binding = std::find_if(blob.bindings.begin(), blob.bindings.end(),
                                        [&](const ShaderSamplerBinding& b) { return b.uniformName == name; });
      // A pixel sampler needs a binding with its uniform name, or there would be no slots to
      // report. The binding yields two resources: a texture under the uniform name and a sampler
      // under the sampler name. Samplers found in a vertex source are not reported.
      if (binding == blob.bindings.end()) return false;
      reflection.boundResources.push_back({binding->uniformName, ResourceKind::Texture, binding->textureUnit});
      reflection.boundResources.push_back({binding->samplerName, ResourceKind::Sampler, binding->samplerSlot});
    }
  }
  // Reports inputs by location rather than by place in the source; those with equal locations keep
  // their source order.
  std::stable_sort(inputs.begin(), inputs.end(),
                   [](const Input& a, const Input& b) { return a.location < b.location; });
  for (Input& input : inputs) reflection.inputs.push_back(std::move(input.info));
  out = std::move(reflection);
  return true;
}

}  // namespace platform::gfx
