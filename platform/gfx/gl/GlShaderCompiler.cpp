/*
 * Turns the GLSL of shader blobs into GL shader and program objects and reads back what a linked
 * program declares. Source is wrapped, compiled per stage and linked in pairs; reflectProgram then
 * describes one stage of such a program, while linkDrawProgram links a pair and fixes its block
 * bindings and sampler units for drawing. Both put uniform blocks in order with sortBlocksBySlot,
 * so a slot reported by reflection is the slot that drawing binds. Failures are logged and come
 * back as the name 0, with the failed GL object already deleted.
 */
#include "platform/gfx/gl/GlShaderCompiler.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace platform::gfx::gl {

// --- GLSL --------------------------------------------------------------------------------------

namespace {

// The macro renames the vertex source's main to dovkStageMain, so that the main appended here can
// run it and then convert its position. Negating y turns the picture upside down, which present
// undoes when it flips the buffer into the window. Depth goes from 0..w to GL's -w..w: with w = 1,
// z = 0 becomes -1, 0.5 becomes 0 and 1 stays 1. The source must not bring a #version of its own,
// since that directive has to come first.
std::string wrappedSource(ShaderStage stage, std::string_view source) {
  std::string text = "#version 330 core\n";
  if (stage == ShaderStage::Vertex) {
    text += "#define main dovkStageMain\n#line 1\n";
    text += source;
    // The leading newline ends a last source line that has no newline itself; #undef must start a
    // line. Without the #undef, the new main would be renamed too.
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

}  // namespace

GLuint compileStage(Functions& gl, ShaderStage stage, std::string_view source) {
  const std::string text = wrappedSource(stage, source);
  const GLuint shader = gl.CreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
  const char* pointer = text.c_str();
  // With an explicit length GL does not look for a terminator.
  const GLint length = static_cast<GLint>(text.size());
  gl.ShaderSource(shader, 1, &pointer, &length);
  gl.CompileShader(shader);
  // Starts as GL_FALSE, so a query that writes nothing counts as a failed compile.
  GLint ok = GL_FALSE;
  gl.GetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    // Zero-filled, so the message is an empty string when the driver has no log; longer logs are
    // cut to fit.
    char log[2048] = {};
    gl.GetShaderInfoLog(shader, sizeof log - 1, nullptr, log);
    logLine(std::string(stage == ShaderStage::Vertex ? "vertex" : "pixel") + " stage does not compile: " + log);
    gl.DeleteShader(shader);
    return 0;
  }
  return shader;
}

// The caller keeps ownership of both stages, whether or not the link succeeds.
GLuint linkProgram(Functions& gl, GLuint vertex, GLuint pixel) {
  const GLuint program = gl.CreateProgram();
  gl.AttachShader(program, vertex);
  gl.AttachShader(program, pixel);
  gl.LinkProgram(program);
  // A linked program keeps its code without its shaders. Detaching them lets a later DeleteShader
  // free a stage at once; while attached, it would only be marked for deletion.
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

namespace {

// GL reports an array uniform with an index, so the name is cut at the first bracket: "weights[0]"
// becomes "weights". The sampler bindings and reflected variables are matched and listed by this
// bare name.
std::string activeUniformName(Functions& gl, GLuint program, GLuint index) {
  char name[256] = {};
  gl.GetActiveUniformName(program, index, sizeof name - 1, nullptr, name);
  std::string text(name);
  const std::size_t bracket = text.find('[');
  if (bracket != std::string::npos) text.resize(bracket);
  return text;
}

// Returns the bytes of one component, 4 for the types handled here, and gives the shape through
// columns and rows. GLSL names matrices columns first, so mat2x3 is 2 columns of 3 rows. An
// unlisted type is treated as a single 4-byte scalar.
std::uint32_t uniformTypeBytes(GLenum type, std::uint32_t& columns, std::uint32_t& rows) {
  columns = 1;
  switch (type) {
    case GL_FLOAT:
    case GL_INT:
    case GL_UNSIGNED_INT:
    case GL_BOOL: rows = 1; return 4;
    case GL_FLOAT_VEC2:
    case GL_INT_VEC2:
    case GL_UNSIGNED_INT_VEC2:
    case GL_BOOL_VEC2: rows = 2; return 4;
    case GL_FLOAT_VEC3:
    case GL_INT_VEC3:
    case GL_UNSIGNED_INT_VEC3:
    case GL_BOOL_VEC3: rows = 3; return 4;
    case GL_FLOAT_VEC4:
    case GL_INT_VEC4:
    case GL_UNSIGNED_INT_VEC4:
    case GL_BOOL_VEC4: rows = 4; return 4;
    case GL_FLOAT_MAT2:
      columns = 2;
      rows = 2;
      return 4;
    case GL_FLOAT_MAT3:
      columns = 3;
      rows = 3;
      return 4;
    case GL_FLOAT_MAT4:
      columns = 4;
      rows = 4;
      return 4;
    case GL_FLOAT_MAT2x3:
      columns = 2;
      rows = 3;
      return 4;
    case GL_FLOAT_MAT2x4:
      columns = 2;
      rows = 4;
      return 4;
    case GL_FLOAT_MAT3x2:
      columns = 3;
      rows = 2;
      return 4;
    case GL_FLOAT_MAT3x4:
      columns = 3;
      rows = 4;
      return 4;
    case GL_FLOAT_MAT4x2:
      columns = 4;
      rows = 2;
      return 4;
    case GL_FLOAT_MAT4x3:
      columns = 4;
      rows = 3;
      return 4;
    default: rows = 1; return 4;
  }
}

}  // namespace

// The program holds both stages, so each part below has to pick out what belongs to blob.stage.
// Anything the linker dropped as inactive is absent from the result.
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
    // An empty reflected name leaves the block out, so it takes up no slot in the numbering below.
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
    // GL hands the member indices out as signed integers but takes them back as unsigned ones.
    std::vector<GLuint> indices(members.begin(), members.end());
    std::vector<GLint> offsets(indices.size()), types(indices.size()), sizes(indices.size()),
        arrayStrides(indices.size()), matrixStrides(indices.size());
    // The five arrays run parallel to indices: entry m of each describes the same member. One call
    // per property covers the whole block.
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
      // The size runs to the last byte used, without trailing padding. A mat3 with a matrix stride
      // of 16 takes 16 * 2 + 3 * 4 = 44 bytes; a vec3 takes 12.
      std::uint32_t element = columns > 1
                                  ? static_cast<std::uint32_t>(matrixStrides[m]) * (columns - 1) + rows * component
                                  : rows * component;
      // An array adds one stride for each element but the last: float[4] with a stride of 16 takes
      // 4 + 16 * 3 = 52 bytes.
      if (sizes[m] > 1)
        element += static_cast<std::uint32_t>(arrayStrides[m]) * static_cast<std::uint32_t>(sizes[m] - 1);
      variable.size = element;
      block.variables.push_back(std::move(variable));
    }
    // GL does not promise member indices in layout order, so the variables are sorted by offset.
    std::sort(block.variables.begin(), block.variables.end(),
              [](const ShaderVariableInfo& one, const ShaderVariableInfo& two) { return one.offset < two.offset; });
    out.constantBuffers.push_back(std::move(block));
  }
  sortBlocksBySlot(out.constantBuffers);
  // After the sort, a block's position in the list is its slot.
  for (std::size_t slot = 0; slot < out.constantBuffers.size(); ++slot) {
    out.boundResources.push_back(
        {out.constantBuffers[slot].name, ResourceKind::ConstantBuffer, static_cast<std::uint32_t>(slot)});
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
      // Block index -1 means a uniform outside any block. Of those, only sampler2D uniforms are
      // reported.
      if (blockIndex != -1 || type != GL_SAMPLER_2D) continue;
      const std::string name = activeUniformName(gl, program, index);
      for (const ShaderSamplerBinding& binding : blob.bindings) {
        // The blob lists its bindings whether or not the program uses them; matching by name keeps
        // those whose uniform is active.
        if (binding.uniformName == name) found.push_back(binding);
      }
    }
    std::sort(found.begin(), found.end(), [](const ShaderSamplerBinding& a, const ShaderSamplerBinding& b) {
      return a.textureUnit < b.textureUnit;
    });
    // One GLSL sampler stands for two resources, a texture at its unit and a sampler at its slot,
    // which may have different numbers.
    for (const ShaderSamplerBinding& binding : found) {
      out.boundResources.push_back({binding.uniformName, ResourceKind::Texture, binding.textureUnit});
      out.boundResources.push_back({binding.samplerName, ResourceKind::Sampler, binding.samplerSlot});
    }
  } else {
    GLint attributeCount = 0;
    gl.GetProgramiv(program, GL_ACTIVE_ATTRIBUTES, &attributeCount);
    // The location is kept beside each input just for sorting, because GL's attribute order need
    // not follow locations.
    std::vector<std::pair<GLint, InputParameterInfo>> inputs;
    for (GLint a = 0; a < attributeCount; ++a) {
      char name[256] = {};
      GLint size = 0;
      GLenum type = 0;
      gl.GetActiveAttrib(program, static_cast<GLuint>(a), sizeof name - 1, nullptr, &size, &type, name);
      // Built-in inputs such as gl_VertexID can be listed as active but have no location to feed.
      if (std::strncmp(name, "gl_", 3) == 0) continue;
      inputs.emplace_back(gl.GetAttribLocation(program, name), semanticOfInputName(name));
    }
    std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& input : inputs) out.inputs.push_back(std::move(input.second));
  }
}

// Does the per-program setup once, since block bindings and sampler units are stored in the
// program object. When linking fails, the result has name 0 and empty lists.
Program linkDrawProgram(Functions& gl, GLuint vertex, GLuint pixel, const std::vector<ShaderSamplerBinding>& samplers) {
  Program program;
  program.name = linkProgram(gl, vertex, pixel);
  if (program.name != 0) {
    // Uniform blocks: slot order per stage, vertex stage from binding 0, pixel stage from 16.
    GLint blockCount = 0;
    gl.GetProgramiv(program.name, GL_ACTIVE_UNIFORM_BLOCKS, &blockCount);
    for (ShaderStage stage : {ShaderStage::Vertex, ShaderStage::Pixel}) {
      std::vector<ConstantBufferInfo> blocks;
      // Remembers the GL index of each block by name, because sorting reorders blocks and
      // ConstantBufferInfo is given only the name here.
      std::vector<std::pair<std::string, GLuint>> indices;
      for (GLint b = 0; b < blockCount; ++b) {
        char name[256] = {};
        gl.GetActiveUniformBlockName(program.name, static_cast<GLuint>(b), sizeof name - 1, nullptr, name);
        std::string reflected = reflectedBlockName(name, stage);
        if (reflected.empty()) continue;
        ConstantBufferInfo info;
        info.name = reflected;
        blocks.push_back(info);
        indices.emplace_back(reflected, static_cast<GLuint>(b));
      }
      sortBlocksBySlot(blocks);
      // Uniform buffer bindings are shared by both stages, so each gets its own range: slot 2 is
      // binding 2 for the vertex stage and 18 for the pixel stage.
      const std::uint32_t base = stage == ShaderStage::Vertex ? 0 : kPixelStageBlockBase;
      for (std::size_t slot = 0; slot < blocks.size(); ++slot) {
        for (const auto& [name, index] : indices) {
          if (name == blocks[slot].name) gl.UniformBlockBinding(program.name, index, base + static_cast<GLuint>(slot));
        }
      }
    }
    // Uniform1i writes to the program in use, so this has to come before the loop.
    // ShareGroup::bound is not updated here; the caller must record the new program there or
    // forget the old one.
    gl.UseProgram(program.name);
    for (const ShaderSamplerBinding& binding : samplers) {
      const GLint location = gl.GetUniformLocation(program.name, binding.uniformName.c_str());
      // A sampler the linker dropped has no location. Skipping it keeps program.samplers to the
      // active ones.
      if (location < 0) continue;
      gl.Uniform1i(location, static_cast<GLint>(binding.textureUnit));
      program.samplers.push_back(binding);
    }
    GLint attributeCount = 0;
    gl.GetProgramiv(program.name, GL_ACTIVE_ATTRIBUTES, &attributeCount);
    for (GLint a = 0; a < attributeCount; ++a) {
      char name[256] = {};
      GLint size = 0;
      GLenum type = 0;
      gl.GetActiveAttrib(program.name, static_cast<GLuint>(a), sizeof name - 1, nullptr, &size, &type, name);
      if (std::strncmp(name, "gl_", 3) == 0) continue;
      program.attributes.push_back({gl.GetAttribLocation(program.name, name), semanticOfInputName(name)});
    }
  }
  return program;
}

}  // namespace platform::gfx::gl
