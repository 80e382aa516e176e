#pragma once
// The GLSL of the vertex stage that the built-in programs share (the 2D library's, and the ones
// tests and benchmarks make like them). The position goes through "WorldMtx" and then
// "ViewProjectionMtx" of the stage's "$Globals" (the engine uploads its row-vector matrices
// transposed, so position * matrix); the vertex colour and texture coordinate are passed on as
// vColor and vUv, white and (0, 0) for a format without them. Inputs: POSITION0 at location 0,
// then COLOR0 and TEXCOORD0 in that order.
#include <string>

namespace Dovk::Gra {

std::string builtinVertexStageSource(bool colour, bool texcoord);

}  // namespace Dovk::Gra
