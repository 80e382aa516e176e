#pragma once
// Compiling the GLSL of shader blobs, linking programs and reading back what a program declares.
// Context thread only.
#include <string_view>
#include <vector>

#include "platform/gfx/ShaderBlob.h"
#include "platform/gfx/gl/GlShareGroup.h"

namespace platform::gfx::gl {

// One stage of a blob's GLSL wrapped for this device (see GlDevice.cpp); 0 when it does not
// compile (the log goes to the debug output).
GLuint compileStage(Functions& gl, ShaderStage stage, std::string_view source);
// 0 when the stages do not link.
GLuint linkProgram(Functions& gl, GLuint vertex, GLuint pixel);
// Reflection of the blob's stage in a program linked from both of its stages.
void reflectProgram(Functions& gl, GLuint program, const ParsedShaderBlob& blob, ShaderReflection& out);
// The program that draws with a vertex and a pixel stage: uniform blocks bound by slot (vertex
// stage from binding 0, pixel stage from kPixelStageBlockBase), samplers given their units,
// attributes with their locations. Leaves the program in use. Name 0 when it does not link.
Program linkDrawProgram(Functions& gl, GLuint vertex, GLuint pixel, const std::vector<ShaderSamplerBinding>& samplers);

}  // namespace platform::gfx::gl
