/*
 * Computes the bounding box of an animation's pictures or hit shapes, and adds tweens and sounds
 * to clsAnime. The box query walks the part tree, hands transforms from parent to child and widens
 * one box as it goes. The actor holds its own base position, offset and scale, and applyTransform
 * writes them combined to the players and asks for drawing. A motion change collects that motion's
 * sound keys, and each update posts those passed since the last frame seen.
 */
#include "game/world/AnimeActor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "game/Database.h"
#include "game/world/Map.h"
#include "game/world/ObjectBase.h"
#include "game/world/TimeChannels.h"
#include "source/Mirrow/GraAnmDatBank.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "source/Mirrow/MirrowMath.h"

namespace Tavrin {

using Dovk::Mirrow::CGraAnmPlayer;
using Dovk::Mirrow::CGraAnmSet;
using Dovk::Mirrow::SAnmKey;
using Dovk::Mirrow::SAnmPart;
using Dovk::Mirrow::SAnmSeq;

namespace {

constexpr char kSoundKeyTag[8] = {'S', 'E', 0, 0, 0, 0, 0, 0};
constexpr const char* kStopAllEvent = "StopAll";
// An "SE" key keeps its sound-table id in the switch selector (its resource index stays a valid
// index of the bank, usually none); -1 stops all.
constexpr std::int32_t kStopAllSoundId = -1;
// Parts visited by one walk: the bank guarantees trees, this bounds the work of a large one.
constexpr std::uint32_t kMaxWalkParts = 1u << 16;
constexpr int kMaxNestDepth = 8;

// Visits every part below root: for each part first its child's subtree, then its next sibling's,
// then the part itself (iteratively: sibling chains can be long).
template <class Visit>
void walkPostOrder(const CGraAnmSet& set, std::int32_t root, Visit visit) {
  // For a root A with child B and sibling C the visits come as B, C, A.
  struct stcFrame {
    std::int32_t part;
    int stage;
  };
  std::vector<stcFrame> stack;
  stack.push_back({root, 0});
  std::uint32_t visits = 0;
  while (!stack.empty() && visits < kMaxWalkParts) {
    // push_back may move the stack, so top is written before it and not used after.
    stcFrame& top = stack.back();
    const SAnmPart* part = set.part(top.part);
    if (part == nullptr) {
      stack.pop_back();
      continue;
    }
    if (top.stage == 0) {
      top.stage = 1;
      if (part->child >= 0) stack.push_back({part->child, 0});
    } else if (top.stage == 1) {
      top.stage = 2;
      if (part->sibling >= 0) stack.push_back({part->sibling, 0});
    } else {
      ++visits;
      stack.pop_back();
      visit(*part);
    }
  }
}

// The keys of a part that lie inside the set's key table.
std::uint32_t partKeyCount(const CGraAnmSet& set, const SAnmPart& part) {
  // Tested first so that the subtraction below cannot wrap. In a table of 100 keys, a part that
  // starts at 95 with 10 keys gets 5.
  if (part.firstKey >= set.keyCapacity()) return 0;
  return std::min<std::uint32_t>(part.keyCount, set.keyCapacity() - part.firstKey);
}

// The values of a key that the box query reads.
struct stcBoxKey {
  const SAnmKey* key = nullptr;  // the key whose resource, pivot, shape and flags apply
  float x = 0.0f, y = 0.0f;
  float scaleX = 100.0f, scaleY = 100.0f;
  float rotation = 0.0f;  // degrees
  float width = 0.0f, height = 0.0f;
};

stcBoxKey boxKeyOf(const SAnmKey& key) {
  return stcBoxKey{&key,
                   key.posX,
                   key.posY,
                   key.scaleX,
                   key.scaleY,
                   Dovk::Mirrow::keyRotationDegrees(key),
                   static_cast<float>(key.rect[2]),
                   static_cast<float>(key.rect[3])};
}

// The key in effect at frame: the last key not after it, interpolated toward the next one.
bool boxKeyAt(const CGraAnmSet& set, const SAnmPart& part, float frame, stcBoxKey& out) {
  const std::uint32_t count = partKeyCount(set, part);
  if (count == 0) return false;
  const SAnmKey* keys = set.keys() + part.firstKey;
  // Keys must stand in rising frame order. The first applies even before its own frame, and past
  // the last one the last stays in effect.
  out = boxKeyOf(keys[0]);
  std::uint32_t taken = 0;
  for (std::uint32_t i = 1; i < count; ++i) {
    const auto keyFrame = static_cast<float>(keys[i].frame);
    if (keyFrame == frame) {
      out = boxKeyOf(keys[i]);
      return true;
    }
    if (keyFrame > frame) {
      const SAnmKey& k = keys[taken];
      // Weighs whole frames, and none before the key's own: with keys at 10 and 20, frame 15.7
      // counts as 15.
      const float whole = std::trunc(frame);
      const float w = Dovk::Mirrow::lerpPercent(k.lerp, k.lerpParam, std::max(whole, static_cast<float>(k.frame)),
                                                static_cast<float>(k.frame), keyFrame);
      const stcBoxKey a = boxKeyOf(k);
      const stcBoxKey b = boxKeyOf(keys[i]);
      // w is a percentage: 25 turns 40 and 80 into 50. Width and height are then cut to whole
      // numbers, so 10 and 15 give 11.
      const auto mix = [w](float p, float q) { return (p * (100.0f - w) + q * w) / 100.0f; };
      out = a;
      out.x = mix(a.x, b.x);
      out.y = mix(a.y, b.y);
      out.scaleX = mix(a.scaleX, b.scaleX);
      out.scaleY = mix(a.scaleY, b.scaleY);
      out.rotation = mix(a.rotation, b.rotation);
      out.width = std::trunc(mix(a.width, b.width));
      out.height = std::trunc(mix(a.height, b.height));
      return true;
    }
    out = boxKeyOf(keys[i]);
    taken = i;
  }
  return true;
}

struct stcBoxTransform {
  float x = 0.0f, y = 0.0f;
  float angle = 0.0f;  // degrees
  float scaleX = 1.0f, scaleY = 1.0f;
};

// Widens the caller's box and never shrinks it, so the caller must set its start values. visits_
// runs on through nested sets, and depth rises with children as well as with nested sets.
class clsBoxWalker {
 public:
  clsBoxWalker(int box[4], int mode, std::int32_t bankId) : box_(box), mode_(mode), bankId_(bankId) {}

  void walk(const CGraAnmSet& set, std::int32_t root, const stcBoxTransform& start, float frame, int depth) {
    if (depth > kMaxNestDepth) return;
    // Siblings are visited before the part; the chain is walked from its far end.
    std::vector<std::int32_t> chain;
    for (std::int32_t p = root; p >= 0 && chain.size() <= set.partCapacity(); p = set.part(p)->sibling) {
      if (set.part(p) == nullptr) break;
      chain.push_back(p);
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) one(set, *set.part(*it), start, frame, depth);
  }

 private:
  void one(const CGraAnmSet& set, const SAnmPart& part, const stcBoxTransform& parent, float frame, int depth) {
    if (++visits_ > kMaxWalkParts) return;
    stcBoxKey key;
    const bool hasKey = boxKeyAt(set, part, frame, key);
    stcBoxTransform own = parent;
    if (hasKey) {
      const float a = parent.angle * kRadiansPerDegree;
      const float c = std::cos(a);
      const float s = std::sin(a);
      // Key positions are subtracted: from a parent at 0, 0 with scale 1, position 10, 20 leads to
      // -10, -20, or to 20, -10 when the parent is turned by 90 degrees.
      own.x = parent.x - parent.scaleX * key.x * c + parent.scaleY * key.y * s;
      own.y = parent.y - parent.scaleX * key.x * s - parent.scaleY * key.y * c;
      // Key scales are percentages, transform scales are factors: 50 under a factor of 2 gives 1.
      own.scaleX = key.scaleX * parent.scaleX / 100.0f;
      own.scaleY = key.scaleY * parent.scaleY / 100.0f;
      own.angle = parent.angle + key.rotation;
    }
    if (part.child >= 0) walk(set, part.child, own, frame, depth + 1);
    if (!hasKey) return;
    const SAnmKey& k = *key.key;
    if (k.resource >= 0) {
      Dovk::Mirrow::CGraAnmMgr* manager = Dovk::Mirrow::CGraAnmMgr::s_singleton;
      Dovk::Mirrow::CGraAnmRes* resource = manager != nullptr ? manager->getResource(bankId_, k.resource) : nullptr;
      if (resource == nullptr) return;
      if (resource->isSet()) {
        const auto* nested = static_cast<const CGraAnmSet*>(resource);
        // For a nested set the first two rectangle values are an animation id and a frame offset.
        // A negative id plays 1000, and frame 12 with an offset of 5 reads frame 17 of the nested
        // animation. Both modes follow nested sets.
        const int id = k.rect[0] < 0 ? 1000 : k.rect[0];
        if (const SAnmSeq* seq = nested->findAnime(static_cast<std::uint16_t>(id))) {
          walk(*nested, seq->rootPart, own, frame + static_cast<float>(k.rect[1]), depth + 1);
        }
        return;
      }
      if (resource->isTexture() && mode_ == 0) addRect(k.pivotX, k.pivotY, key.width, key.height, own);
      return;
    }
    // Hit shapes are keys without a resource, and they count only in mode 1.
    if (mode_ != 1) return;
    if (k.hitType == 1) {
      addRect(k.pivotX, k.pivotY, key.width, key.height, own);
    } else if (k.hitType == 2 || k.hitType == 3) {
      const float r = key.width * std::min(own.scaleX, own.scaleY) * 0.5f / 100.0f;
      const float cx = k.pivotX * own.scaleX;
      const float cy = k.pivotY * own.scaleY;
      const float corners[4][2] = {{cx + r, cy + r}, {cx - r, cy + r}, {cx - r, cy - r}, {cx + r, cy - r}};
      for (const auto& corner : corners) add(corner[0], corner[1], own);
    }
  }

  // The rectangle runs from the pivot back by its size: at scale 1, pivot 16, 8 with width 32 and
  // height 16 spans x -16 to 16 and y -8 to 8.
  void addRect(float qx, float qy, float w, float h, const stcBoxTransform& t) {
    const float corners[4][2] = {{qx * t.scaleX, qy * t.scaleY},
                                 {(qx - w) * t.scaleX, qy * t.scaleY},
                                 {(qx - w) * t.scaleX, (qy - h) * t.scaleY},
                                 {qx * t.scaleX, (qy - h) * t.scaleY}};
    for (const auto& corner : corners) add(corner[0], corner[1], t);
  }

  void add(float u, float v, const stcBoxTransform& t) {
    const float a = t.angle * kRadiansPerDegree;
    const float c = std::cos(a);
    const float s = std::sin(a);
    const std::int32_t x = Dovk::Mirrow::toInt(u * c - v * s + t.x);
    const std::int32_t y = Dovk::Mirrow::toInt(u * s + v * c + t.y);
    box_[0] = std::max(box_[0], x);
    box_[1] = std::max(box_[1], y);
    box_[2] = std::min(box_[2], x);
    box_[3] = std::min(box_[3], y);
  }

  int* box_;
  int mode_;
  std::int32_t bankId_;
  std::uint32_t visits_ = 0;
};

}  // namespace

// ---- box query ----

void clsAnime::getHitAreaBox(int box[4], int mode, float scaleX, float scaleY, float angle) const {
  // Both early returns leave this zero box, and starting from zero is what keeps the origin
  // inside.
  box[0] = box[1] = box[2] = box[3] = 0;
  const CGraAnmPlayer* player = currentPlayer();
  const CGraAnmSet* set = currentSet();
  if (player == nullptr || set == nullptr) return;
  const SAnmSeq* seq = set->findAnime(motionSequenceId(motion_));
  if (seq == nullptr) return;
  stcBoxTransform start;
  start.angle = angle;
  start.scaleX = std::fabs(scaleX);
  start.scaleY = std::fabs(scaleY);
  clsBoxWalker walker(box, mode, player->bankId_);
  walker.walk(*set, seq->rootPart, start, player->frame_, 0);
  // The walk used magnitudes, so mirroring is done on the finished box. Negating swaps the roles
  // of the limits: max 30 and min -10 become -30 and 10, and the swap below restores 10 and -30. A
  // negative motion and a negative scaleX cancel out.
  if (motion_ < 0) {
    box[0] = -box[0];
    box[2] = -box[2];
  }
  if (scaleX < 0.0f) {
    box[0] = -box[0];
    box[2] = -box[2];
  }
  if (scaleY < 0.0f) {
    box[1] = -box[1];
    box[3] = -box[3];
  }
  if (box[0] < box[2]) std::swap(box[0], box[2]);
  if (box[1] < box[3]) std::swap(box[1], box[3]);
}

// ---- actor ----

clsAnimeActor::clsAnimeActor() : tweenChannel_(&g_timeChannels[TIME_CHANNEL_GAME]) { offsetTween_.output = &offset_; }

clsAnimeActor::~clsAnimeActor() {
  if (!released_) release();
}

// The base goes first, since the sound keys are looked up by the motion it stores. Taking
// lastFrame_ from the player keeps the next update from counting the step from the old motion's
// frame as played.
void clsAnimeActor::setMotion(int motion) {
  clsAnime::setMotion(motion);
  loadSoundKeys();
  lastFrame_ = getFrame();
}

void clsAnimeActor::update(bool animate) {
  // The tween's output is offset_ itself; the new offset reaches the players with the next
  // applyTransform or setBasePosition.
  offsetTween_.update();
  if (scaleTween_.counter.running && scaleTween_.update()) setScale(scaleTween_.current.x, scaleTween_.current.y);
  if (attached_) {
    const float now = getFrame();
    fireSoundKeys(now, lastFrame_);
    lastFrame_ = now;
  }
  clsAnime::update(animate);
}

void clsAnimeActor::applyTransform() {
  position_ = vec3Add(basePosition_, offset_);
  position_.w = 1.0f;
  clsAnime::setPosition(position_);
  clsAnime::setScale(mirrorSign() * scaleX_, scaleY_);
  drawRequest_ = true;
}

void clsAnimeActor::setBasePosition(float x, float y, float z) {
  basePosition_ = clsVector3{x, y, z, 1.0f};
  layerIndex_ = mapFindNearestLayer(z);
  position_ = vec3Add(basePosition_, offset_);
  position_.w = 1.0f;
  clsAnime::setPosition(position_);
}

void clsAnimeActor::setScale(float sx, float sy) {
  // Stored without the mirror sign, which is put on only for the players, so applyTransform can
  // combine the two afresh each time.
  scaleX_ = sx;
  scaleY_ = sy;
  clsAnime::setScale(mirrorSign() * sx, sy);
}

void clsAnimeActor::scaleTo(float sx, float sy, int frames, float curve) {
  if (frames <= 0) {
    setScale(sx, sy);
    // Keeps a tween under way from overwriting the scale just set.
    scaleTween_.counter.running = false;
    return;
  }
  scaleTween_.play(clsVector3{scaleX_, scaleY_, 0.0f, 1.0f}, clsVector3{sx, sy, 0.0f, 1.0f}, curve, frames,
                   tweenChannel_);
}

void clsAnimeActor::shiftTo(float x, float y, int frames, float curve) {
  if (frames <= 0) {
    offset_ = clsVector3{x, y, 0.0f, 1.0f};
    offsetTween_.counter.running = false;
    return;
  }
  offsetTween_.play(offset_, clsVector3{x, y, 0.0f, 1.0f}, curve, frames, tweenChannel_);
}

void clsAnimeActor::setFrame(unsigned frame) {
  if (CGraAnmPlayer* player = currentPlayer()) player->setFrame(frame);
  // A jump does not count as played: from frame 10 to 50, a key at 30 is not posted, while one at
  // 50 still can be.
  lastFrame_ = static_cast<float>(frame);
}

void clsAnimeActor::loadSoundKeys() {
  soundKeys_.clear();
  const CGraAnmSet* set = currentSet();
  if (set == nullptr) return;
  const SAnmSeq* seq = set->findAnime(motionSequenceId(getMotion()));
  if (seq == nullptr) return;
  std::vector<const SAnmPart*> parts;
  walkPostOrder(*set, seq->rootPart, [&](const SAnmPart& part) {
    // All 8 bytes are compared, so a longer tag that begins with SE does not match.
    if (std::memcmp(part.tag, kSoundKeyTag, sizeof kSoundKeyTag) == 0) parts.push_back(&part);
  });
  for (const SAnmPart* part : parts) {
    const std::uint32_t count = partKeyCount(*set, *part);
    for (std::uint32_t i = 0; i < count; ++i) {
      const SAnmKey& key = set->keys()[part->firstKey + i];
      stcAnimeSoundKey sound;
      sound.frame = static_cast<int>(std::min<std::uint32_t>(key.frame, INT32_MAX));
      if (key.switchSel == kStopAllSoundId) {
        sound.eventName = kStopAllEvent;
      } else if (const stcSeString* entry = dbFindSeString(key.switchSel)) {
        // The name may fill its field without an ending zero, so the field's size bounds the
        // length. An id without an entry leaves the name empty, and such a key posts nothing.
        sound.eventName.assign(entry->eventName, strnlen(entry->eventName, sizeof entry->eventName));
      }
      soundKeys_.push_back(std::move(sound));
    }
  }
}

void clsAnimeActor::fireSoundKeys(float current, float last) {
  if (soundOwner_ == nullptr) return;
  const float speed = speed_;
  // Returns before the loop, so the fired marks stay as they are while the speed is 0.
  if (speed == 0.0f || !std::isfinite(speed)) return;
  for (stcAnimeSoundKey& key : soundKeys_) {
    const auto frame = static_cast<float>(key.frame);
    bool inRange = false;
    if (speed > 0.0f) {
      // Both ends are included, so a key on frame 10 is in range for 8 to 10 and again for 10 to
      // 12; fired stops the second post. When the frame has gone back although the speed is
      // positive, only a key exactly on the current frame counts.
      inRange = last <= current ? (last <= frame && frame <= current) : frame == current;
    } else {
      inRange = current <= frame && frame <= last;
    }
    if (!inRange) {
      key.fired = false;
      continue;
    }
    if (!key.fired && !key.eventName.empty()) soundOwner_->postEvent(key.eventName.c_str());
    key.fired = true;
  }
}

}  // namespace Tavrin
