/*
 * Assembles the shared vertex shader text, varying the inputs and the output assignments with the
 * two flags.
 */
#include "source/Gra/base/GraVertexStageSource.h"

namespace Dovk::Gra {

std::string builtinVertexStageSource(bool colour, bool texcoord) {
  std::string text =
      "layout(std140) uniform Globals_VS { mat4 WorldMtx; mat4 ViewProjectionMtx; };\n"
      "layout(location = 0) in vec3 POSITION0;\n";
  // Locations are given out without gaps: with both inputs colour is 1 and texcoord 2, while
  // texcoord alone takes 1. Vertex attributes must follow the same order.
  int location = 1;
  if (colour) text += "layout(location = " + std::to_string(location++) + ") in vec4 COLOR0;\n";
  if (texcoord) text += "layout(location = " + std::to_string(location++) + ") in vec2 TEXCOORD0;\n";
  text +=
      "out vec4 vColor;\n"
      "out vec2 vUv;\n"
      "void main() {\n"
      "  vec4 world = vec4(POSITION0, 1.0) * WorldMtx;\n"
      "  gl_Position = world * ViewProjectionMtx;\n";
  text += colour ? "  vColor = COLOR0;\n" : "  vColor = vec4(1.0);\n";
  text += texcoord ? "  vUv = TEXCOORD0;\n" : "  vUv = vec2(0.0);\n";
  text += "}\n";
  return text;
}

}  // namespace Dovk::Gra
