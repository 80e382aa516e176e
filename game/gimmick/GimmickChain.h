#pragma once
// Chains and ropes that hang a device from its anchor, drawn as a row of textured quads: from the
// hanging end toward the anchor in pieces of at most 128 pixels, each piece a strip of the chain's
// texture (the last, shorter piece takes the lower part of it). Main thread only; drawing only
// inside a scene of the 3D pass.
#include <vector>

#include "game/world/WorldMath.h"

namespace Tavrin {

constexpr float kChainPieceLength = 128.0f;
// More pieces than this are never drawn: a line that long has come apart from its stage.
constexpr int kMostChainPieces = 1024;

// One quad as drawSpriteRot takes it: its corner (x, y) on screen, its length along the line, the
// top of its texture strip and its turn; the quad turns about the line point at (x + offset, y).
struct stcChainPiece {
  float x = 0.0f;
  float y = 0.0f;
  float length = 0.0f;
  float v0 = 0.0f;
  float angle = 0.0f;
};

// The pieces of the line from the hanging end to the anchor (world pixels, camera-relative), the
// line drawn `offset` pixels left of the texture's left edge. None for a line of no length (or of
// a length that is not a number).
std::vector<stcChainPiece> chainPieces(const clsVector3& hangingEnd, const clsVector3& anchor, float offset);

// Draws those pieces at depth z with the game texture textureNumber, white and with shader preset
// 1, holding the texture only while drawing. Nothing while the texture is not loaded. The number
// of pieces drawn.
int drawChain(int textureNumber, const clsVector3& hangingEnd, const clsVector3& anchor, float z, float offset);

}  // namespace Tavrin
