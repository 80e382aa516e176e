#pragma once
// The texture gimmick (kind 8): a still stage object whose picture is the first-key pose of its
// animation, flattened once at set-up into textured quads that the gimmick hands to the map's
// sprite list every frame, instead of letting the animation players draw it. Its body (from the
// hit areas), scale tween, collision settings and colour look are the animated gimmick's; its
// animation never advances. Main thread only.
//
// Ownership: each sprite holds one reference of its texture, given back when the gimmick is
// released (or destroyed without a release).
#include <cstdint>
#include <vector>

#include "game/gimmick/MapGimmickAnime.h"

namespace Dovk::Gra {
class CGraTexWin;
}
namespace Dovk::Mirrow {
class CGraAnmDatBank;
class CGraAnmSet;
}  // namespace Dovk::Mirrow

namespace Tavrin {

// One quad of the flattened pose. Positions are world-oriented pixels relative to the gimmick
// (x grows to the left of the screen, y upwards), before the gimmick's own scale.
struct stcTextureSprite {
  Dovk::Gra::CGraTexWin* texture = nullptr;  // retained
  float x = 0.0f;
  float y = 0.0f;
  // The key's picture-corner offset: the quad's corner lies at minus this from its place.
  float cornerX = 0.0f;
  float cornerY = 0.0f;
  // Accumulated scale factors (1.0 = 100 %).
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float reserved = 0.0f;
  float angle = 0.0f;  // accumulated rotation, radians
  // Source rectangle in pixels and in texture coordinates.
  float width = 0.0f;
  float height = 0.0f;
  float uMin = 0.0f;
  float vMin = 0.0f;
  float uMax = 0.0f;
  float vMax = 0.0f;
};

// A walk over a part tree read from a file meets at most this many parts and nests (children and
// nested sets) at most this deep; the rest is left out.
constexpr int kTexturePoseMaxParts = 1 << 16;
constexpr int kTexturePoseMaxDepth = 64;

// The first-key pose of the part chain from rootPart of set (its siblings and everything below
// them), mirrored in x when mirror is -1: one sprite per key that shows a texture resource of bank,
// in the order the animation draws its layers. Nested animation sets are walked from the root of
// their sequence the key names. Every index read from the file (child, sibling, key, resource) is
// checked; a texture that cannot be made gives no sprite. The caller owns the sprites' texture
// references.
std::vector<stcTextureSprite> flattenFirstKeyPose(const Dovk::Mirrow::CGraAnmSet& set, std::int32_t rootPart,
                                                  Dovk::Mirrow::CGraAnmDatBank& bank, float mirror);
// Gives back the texture of every sprite and empties the list.
void releaseTextureSprites(std::vector<stcTextureSprite>& sprites);

class clsMapGimmick_Texture : public clsMapGimmick_Anime {
 public:
  ~clsMapGimmick_Texture() override;

  void release() override;
  // The base update, the body's place, the scale tween; the animation stands still and the
  // gimmick follows no holder.
  void update() override;
  void draw() override;

  const std::vector<stcTextureSprite>& sprites() const { return sprites_; }

 protected:
  void onPlayersSetUp() override;
  bool filtersHandle() const override { return false; }

 private:
  void buildSprites();

  std::vector<stcTextureSprite> sprites_;
};

}  // namespace Tavrin
