/*
 * Cuts the line between two ends into short quads and draws them with one texture. chainPieces
 * does the geometry alone and needs no texture, so its result depends only on its arguments.
 * drawChain fetches the texture first, passes the pieces to the sprite drawing in order, and gives
 * the texture back once at the end.
 */
#include "game/gimmick/GimmickChain.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "game/framework/TextureManager.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"

namespace Tavrin {

namespace {

constexpr std::int32_t kChainShader = 1;

}  // namespace

std::vector<stcChainPiece> chainPieces(const clsVector3& hangingEnd, const clsVector3& anchor, float offset) {
  std::vector<stcChainPiece> pieces;
  const float dx = anchor.x - hangingEnd.x;
  const float dy = anchor.y - hangingEnd.y;
  const float length = std::sqrt(dx * dx + dy * dy);
  // A zero length would divide by zero below, and one that is not finite would spoil each
  // coordinate, so both give an empty list.
  if (!std::isfinite(length) || length <= 0.0f) return pieces;
  // The quads run from their line point back toward the hanging end.
  const float angle = std::atan2(-dy, -dx) + std::numbers::pi_v<float> / 2.0f;
  const float ux = dx / length;
  const float uy = dy / length;
  float px = hangingEnd.x;
  float py = hangingEnd.y;
  float remaining = length;
  // A line of 300 pixels gives pieces of 128, 128 and 44; remaining then falls to -84, which ends
  // the loop.
  while (remaining > 0.0f && static_cast<int>(pieces.size()) < kMostChainPieces) {
    const float l = std::min(remaining, kChainPieceLength);
    px += ux * l;
    py += uy * l;
    stcChainPiece piece;
    // World axes are negated for the screen, and the corner lies offset pixels left of the line
    // point.
    piece.x = -px - offset;
    piece.y = -py;
    piece.length = l;
    // A piece of 32 pixels gets v0 = 0.75, so the texture keeps its scale instead of being
    // squeezed.
    piece.v0 = (kChainPieceLength - l) / kChainPieceLength;
    piece.angle = angle;
    pieces.push_back(piece);
    remaining -= kChainPieceLength;
  }
  return pieces;
}

int drawChain(int textureNumber, const clsVector3& hangingEnd, const clsVector3& anchor, float z, float offset) {
  Dovk::Gra::CGraTexWin* texture = getTextureManager().getTexture(textureNumber);
  if (texture == nullptr) return 0;
  const float width = static_cast<float>(texture->width_);
  const std::vector<stcChainPiece> pieces = chainPieces(hangingEnd, anchor, offset);
  const std::uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (const stcChainPiece& piece : pieces) {
    // The pivot is given from the quad's centre: offset - width / 2 across and half a length up
    // meet the line point.
    Dovk::Framework::GraUtil::drawSpriteRot(texture, piece.x, piece.y, z, width, piece.length, 0.0f, piece.v0, 1.0f,
                                            1.0f, piece.angle, offset - width / 2.0f, -piece.length / 2.0f, white,
                                            kChainShader);
  }
  Dovk::Gra::CGraTexWin::release(texture);
  return static_cast<int>(pieces.size());
}

}  // namespace Tavrin
