/*
 * Turns the part tree of the current animation sequence into a flat list of textured quads and
 * queues them on the map when the gimmick is drawn. The list is rebuilt once the players are set
 * up: buildSprites finds the sequence by the motion's magnitude, and clsPoseWalk goes down the
 * tree with a place, scale and rotation that the keys change. Drawing then combines the stored
 * quads with the layer scale, body angle and camera. The horizontal mirror is split: the walk puts
 * it into the places, the draw into the quads' size and angle.
 */
#include "game/gimmick/MapGimmickTexture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

#include "game/framework/DrawBuffers.h"
#include "game/world/Anime.h"
#include "game/world/GraResHolder.h"
#include "game/world/Map.h"
#include "game/world/MapCamera.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "source/Mirrow/GraAnmPlayer.h"

namespace Tavrin {

namespace {

using Dovk::Mirrow::CGraAnmDatBank;
using Dovk::Mirrow::CGraAnmRes;
using Dovk::Mirrow::CGraAnmSet;
using Dovk::Mirrow::CMirrowResTex;
using Dovk::Mirrow::SAnmKey;
using Dovk::Mirrow::SAnmPart;

constexpr double kPoseDegreesToRadians = std::numbers::pi / 180.0;

// Where the walk stands: the place of the current part (world orientation), the accumulated
// scale and the accumulated rotation in degrees.
struct stcPoseTransform {
  float x = 0.0f;
  float y = 0.0f;
  float scaleX = 1.0f;
  float scaleY = 1.0f;
  float degrees = 0.0f;
};

// A key moves its part by its place scaled and turned by what lies above it, then scales and turns
// what lies below it. Places are stored in picture orientation, hence the sign.
stcPoseTransform applyKey(const stcPoseTransform& in, const SAnmKey& key, float mirror) {
  // The place is scaled first and turned second: a key at (10, 0) below a scale of 0.5 and a turn
  // of 90 degrees adds 0 to x and -5 to y.
  stcPoseTransform out = in;
  const double a = static_cast<double>(in.degrees) * kPoseDegreesToRadians;
  const double px = -(static_cast<double>(in.scaleX) * key.posX);
  const double py = -(static_cast<double>(in.scaleY) * key.posY);
  // Only the x offset is mirrored. The rotation is passed on as it is, because draw reverses each
  // quad's angle for a negative motion.
  out.x = static_cast<float>(in.x + (px * std::cos(a) - py * std::sin(a)) * mirror);
  out.y = static_cast<float>(in.y + px * std::sin(a) + py * std::cos(a));
  // Key scales are percentages and multiply down the tree: 50 below a scale of 0.5 gives 0.25.
  out.scaleX = key.scaleX * in.scaleX / 100.0f;
  out.scaleY = key.scaleY * in.scaleY / 100.0f;
  out.degrees = in.degrees + Dovk::Mirrow::keyRotationDegrees(key);
  return out;
}

class clsPoseWalk {
 public:
  clsPoseWalk(CGraAnmDatBank& bank, float mirror, std::vector<stcTextureSprite>& out)
      : bank_(bank), mirror_(mirror), out_(out) {}

  // The part at first and its later siblings, each with the transform the chain came with; the
  // parts take their turns from the last sibling back to the first, as the animation draws them.
  void chain(const CGraAnmSet& set, std::int32_t first, const stcPoseTransform& in, int depth) {
    if (depth >= kTexturePoseMaxDepth) return;
    std::vector<const SAnmPart*> parts;
    for (const SAnmPart* part = set.part(first); part != nullptr; part = set.part(part->sibling)) {
      // The count runs over the whole walk, not per chain, so a loop of siblings ends here; the
      // parts gathered so far are still walked.
      if (++visits_ > kTexturePoseMaxParts) break;
      parts.push_back(part);
    }
    for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
      const SAnmPart& part = **it;
      const SAnmKey* key = firstKey(set, part);
      const stcPoseTransform here = key != nullptr ? applyKey(in, *key, mirror_) : in;
      // Children add their sprites before the part's own. A part without a usable key hands the
      // incoming transform on unchanged and shows nothing itself.
      chain(set, part.child, here, depth + 1);
      if (key != nullptr) resource(*key, here, depth);
    }
  }

 private:
  static const SAnmKey* firstKey(const CGraAnmSet& set, const SAnmPart& part) {
    if (part.keyCount == 0 || part.firstKey >= set.keyCapacity()) return nullptr;
    return set.keys() + part.firstKey;
  }

  void resource(const SAnmKey& key, const stcPoseTransform& at, int depth) {
    if (key.resource < 0) return;
    CGraAnmRes* res = bank_.resource(key.resource);
    if (res == nullptr) return;
    if (res->isSet()) {
      const auto& nested = static_cast<const CGraAnmSet&>(*res);
      // For a nested set the key's first rectangle value is a sequence number, not a texture
      // position.
      const Dovk::Mirrow::SAnmSeq* seq = nested.findAnime(static_cast<std::uint16_t>(key.rect[0]));
      if (seq != nullptr) chain(nested, seq->rootPart, at, depth + 1);
    } else if (res->isTexture()) {
      sprite(static_cast<CMirrowResTex&>(*res), key, at);
    }
  }

  void sprite(CMirrowResTex& res, const SAnmKey& key, const stcPoseTransform& at) {
    // The texture's reference passes to the sprite stored below; releaseTextureSprites gives it
    // back.
    Dovk::Gra::CGraTexWin* texture = nullptr;
    res.tex(texture);
    if (texture == nullptr) return;
    // At least 1, so a texture of size 0 cannot cause a division by zero below.
    const float texWidth = std::max<float>(texture->width_, 1.0f);
    const float texHeight = std::max<float>(texture->height_, 1.0f);
    stcTextureSprite s;
    s.texture = texture;
    s.x = at.x;
    s.y = at.y;
    s.cornerX = key.pivotX;
    s.cornerY = key.pivotY;
    s.scaleX = at.scaleX;
    s.scaleY = at.scaleY;
    s.angle = static_cast<float>(at.degrees * kPoseDegreesToRadians);
    const float rx = key.rect[0];
    const float ry = key.rect[1];
    s.width = key.rect[2];
    s.height = key.rect[3];
    // A rectangle at x 32, 64 wide, in a texture 256 wide gives u from 0.125 to 0.375.
    s.uMin = rx / texWidth;
    s.vMin = ry / texHeight;
    s.uMax = (rx + s.width) / texWidth;
    s.vMax = (ry + s.height) / texHeight;
    // A flipped key shows its rectangle mirrored, as the animation draws it.
    if ((key.flags & Dovk::Mirrow::KEY_FLAG_FLIP_H) != 0) std::swap(s.uMin, s.uMax);
    if ((key.flags & Dovk::Mirrow::KEY_FLAG_FLIP_V) != 0) std::swap(s.vMin, s.vMax);
    out_.push_back(s);
  }

  CGraAnmDatBank& bank_;
  float mirror_;
  std::vector<stcTextureSprite>& out_;
  int visits_ = 0;
};

}  // namespace

std::vector<stcTextureSprite> flattenFirstKeyPose(const CGraAnmSet& set, std::int32_t rootPart, CGraAnmDatBank& bank,
                                                  float mirror) {
  std::vector<stcTextureSprite> sprites;
  clsPoseWalk(bank, mirror < 0.0f ? -1.0f : 1.0f, sprites).chain(set, rootPart, stcPoseTransform{}, 0);
  return sprites;
}

// The emptied list makes a second call do nothing, so the destructor can follow release without
// giving a reference back twice.
void releaseTextureSprites(std::vector<stcTextureSprite>& sprites) {
  for (stcTextureSprite& sprite : sprites) releaseGraResHolder(sprite.texture);
  sprites.clear();
}

clsMapGimmick_Texture::~clsMapGimmick_Texture() { releaseTextureSprites(sprites_); }

void clsMapGimmick_Texture::onPlayersSetUp() { buildSprites(); }

void clsMapGimmick_Texture::buildSprites() {
  // The old references go first; after an early return below, the gimmick simply has no sprites to
  // draw.
  releaseTextureSprites(sprites_);
  const clsAnime* anime = actor()->anime();
  const Dovk::Mirrow::CGraAnmPlayer* player = anime != nullptr ? anime->currentPlayer() : nullptr;
  const CGraAnmSet* set = anime != nullptr ? anime->currentSet() : nullptr;
  Dovk::Mirrow::CGraAnmMgr* manager = Dovk::Mirrow::CGraAnmMgr::s_singleton;
  CGraAnmDatBank* bank = manager != nullptr && player != nullptr ? manager->bank(player->bankId_) : nullptr;
  if (set == nullptr || bank == nullptr) return;
  const int motion = actor()->motion();
  // Widened before the absolute value is taken, since the lowest int has no positive counterpart
  // in an int.
  const long long magnitude = std::llabs(static_cast<long long>(motion));
  // Without this check the cast below would cut motion 65537 down to sequence 1.
  if (magnitude > 0xFFFF) return;
  const Dovk::Mirrow::SAnmSeq* seq = set->findAnime(static_cast<std::uint16_t>(magnitude));
  if (seq == nullptr) return;
  sprites_ = flattenFirstKeyPose(*set, seq->rootPart, *bank, motion < 0 ? -1.0f : 1.0f);
}

void clsMapGimmick_Texture::release() {
  clsMapGimmick_Anime::release();
  releaseTextureSprites(sprites_);
}

void clsMapGimmick_Texture::update() {
  clsGimmick::update();
  syncFromBody();
  stepScaleTween();
  actor()->update(false);
}

void clsMapGimmick_Texture::draw() {
  const clsVector3 s = getLayerScale(scale);
  const clsVector3 p = getLayerOffset(getDrawPosition());
  clsGimmick::draw();
  if (boundsDirty != 0 || boundsValid == 0) updateAnimeBounds();
  if (!isInView() || !isVisible() || map_ == nullptr) return;
  const clsVector3 base = map_->camera() != nullptr ? map_->camera()->toCameraOffset(p) : p;
  // Motion 0 counts as positive, as in buildSprites. The stored places already carry this sign, so
  // it goes into sx but not into the offset.
  const float facing = actor()->motion() >= 0 ? 1.0f : -1.0f;
  const float bodyAngle = getAngle();
  for (auto it = sprites_.rbegin(); it != sprites_.rend(); ++it) {
    const stcTextureSprite& sprite = *it;
    const float sx = facing * s.x * sprite.scaleX;
    const float sy = s.y * sprite.scaleY;
    const stcSpriteVector offset =
        rotateVector2D(stcSpriteVector{sprite.x * s.x, sprite.y * s.y, 0.0f, 1.0f}, bodyAngle);
    // Mirroring the picture (by the motion's sign or a negative scale) turns each quad the other
    // way about its place.
    float angle = sprite.angle;
    if (facing * s.x < 0.0f) angle = -angle;
    // With both axes mirrored the two reversals cancel, since that equals a half turn.
    if (s.y < 0.0f) angle = -angle;
    const float width = sprite.width * sx;
    const float height = sprite.height * sy;
    // A mirrored quad is anchored from its other edge: width 64, corner 10 and sx -1 give -10 + 64
    // = 54.
    const float cornerX = sprite.cornerX * sx - (sx < 0.0f ? width : 0.0f);
    const float cornerY = sprite.cornerY * sy - (sy < 0.0f ? height : 0.0f);
    const stcSpriteVector at{-(offset.x + base.x), -(offset.y + base.y), position_.z, 1.0f};
    map_->queueSprite(std::make_unique<clsMapSpriteRequest>(sprite.texture, at, angle + bodyAngle, width, height,
                                                            sprite.uMin, sprite.vMin, sprite.uMax, sprite.vMax, cornerX,
                                                            cornerY));
  }
}

}  // namespace Tavrin
