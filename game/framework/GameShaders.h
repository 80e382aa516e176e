#pragma once
// The game's own shader programs beside the engine's 2D library: two kinds, each made once per
// blend preset (0 opaque, 1 alpha, 2 additive, 3 subtractive, 4 multiply, 5 destination kept).
// Slot = kind x 6 + preset. Both take the textured 2D vertex (position, colour, texture
// coordinate), transform the position by "WorldMtx", "ViewMtx" and "ProjectionMtx" and sample
// "color_texture" through "color_sampler":
//   kind 0, alpha cut-out: the texel with alpha 1; a texel of alpha below 0.1 is discarded; the
//     vertex colour does not reach the output;
//   kind 1, faint sum: nine weighted samples of the (clamped) texture coordinate, about 0.0025 of
//     the texel in all; a sum of alpha 0 is discarded.
// The slime draws with slot 1 (kind 0, alpha). Made once after the engine's graphics and 2D
// modules have started, released before the graphics module stops. Main thread only.
#include <cstdint>
#include <memory>

namespace Dovk::Gra {
class CGraShaderWin;
}

namespace Tavrin {

constexpr std::int32_t kGameShaderKinds = 2;
constexpr std::int32_t kGameShaderPresets = 6;
constexpr std::int32_t kGameShaderSlots = kGameShaderKinds * kGameShaderPresets;

extern std::shared_ptr<Dovk::Gra::CGraShaderWin> g_gameShaders[kGameShaderSlots];

// Fills the twelve slots (releasing what they held). Without a shader manager the slots stay
// empty.
void createGameShaders();
// Empties the twelve slots.
void releaseGameShaders();

}  // namespace Tavrin
