/*
 * Adapts a clsAnimeActor to the clsGimmickActor interface, so that gimmick code can drive an
 * animation without knowing the world's actor. Most calls go straight through to the one actor
 * held by value; the others convert argument types and order, keep paired fields equal or look
 * values up in the animation data. Callers get the adapter through the factory at the end, as the
 * class is private to this source.
 */
#include "game/gimmick/GimmickAnimeActor.h"

#include <cstdlib>

#include "game/world/AnimeActor.h"
#include "game/world/AnimeHitArea.h"
#include "source/Mirrow/GraAnmDatBank.h"

namespace Tavrin {

namespace {

class clsGimmickAnimeActor final : public clsGimmickActor {
 public:
  void setup(int bank, int group, int dataId, int motion) override { actor_.setup(bank, group, dataId, motion); }
  void attachPlayers() override { actor_.attachPlayers(); }
  void loadSoundKeys() override { actor_.loadSoundKeys(); }
  void release() override { actor_.release(); }
  bool playersLoaded() const override { return actor_.currentPlayer() != nullptr; }
  int motion() const override { return actor_.getMotion(); }
  void setMotion(int motion) override { actor_.setMotion(motion); }
  float frame() const override { return actor_.getFrame(); }
  // The last frame is set along with the current one, so the jump leaves no stretch of skipped
  // frames between them.
  void setFrame(float frame) override {
    actor_.setFrameValue(frame);
    actor_.lastFrame_ = frame;
  }
  int currentKeyType() const override { return actor_.getCurrentSegment().type; }
  bool playerEnded() const override { return currentKeyType() == Dovk::Mirrow::SEG_TYPE_END; }
  // Looks up the end key of the whole motion without playing it, while playerEnded tells only
  // about the segment being played now. Without a set, a sequence or an end key the result is 0,
  // which a caller cannot tell from an end key at frame 0.
  float endKeyFrame() const override {
    const Dovk::Mirrow::CGraAnmSet* set = actor_.currentSet();
    if (set == nullptr) return 0.0f;
    // A negative motion uses the same sequence as its positive number: -1010 looks up 1010. The
    // wider type matters because the magnitude of the lowest int does not fit an int.
    const long long magnitude = std::llabs(static_cast<long long>(actor_.getMotion()));
    const Dovk::Mirrow::SAnmSeq* seq = set->findAnime(static_cast<std::uint16_t>(magnitude));
    if (seq == nullptr) return 0.0f;
    // A sequence owns segCount consecutive segments of the set's shared array, starting at
    // firstSeg.
    const Dovk::Mirrow::SAnmSegment* segments = set->segments() + seq->firstSeg;
    for (int i = 0; i < seq->segCount; ++i) {
      if (segments[i].type == Dovk::Mirrow::SEG_TYPE_END) return static_cast<float>(segments[i].frame);
    }
    return 0.0f;
  }
  void setSpeed(float speed) override { actor_.speed_ = speed; }
  float playbackSpeed() const override { return actor_.speed_; }
  int currentDataId() const override {
    const auto& entries = actor_.entries();
    const int current = actor_.current_;
    // The sign is tested before the cast, since a negative index would turn into a huge unsigned
    // one. No current entry reads as 0.
    return current >= 0 && static_cast<std::size_t>(current) < entries.size() ? entries[current].dataId : 0;
  }
  // Animation and tweens get the same channel, so both slow down or stop together.
  void setTimeChannel(stcTimeScaleNode* channel) override {
    actor_.timeChannel_ = channel;
    actor_.tweenChannel_ = channel;
  }
  void setScale(float x, float y) override { actor_.setScale(x, y); }
  void place(const clsVector3& base, int drawLayer) override {
    actor_.setBasePosition(base.x, base.y, base.z);
    actor_.layerIndex_ = drawLayer;
  }
  void setRotation(float radians) override { actor_.setRotation(radians); }
  void setSoundOwner(clsObjectBase* owner) override { actor_.soundOwner_ = owner; }
  void update(bool animate) override { actor_.update(animate); }
  void applyTransform() override { actor_.applyTransform(); }
  void setColor(std::uint32_t tint) override { actor_.setColor(tint); }
  void fadeColor(int curve, std::uint32_t colour, int frames, stcTimeScaleNode* channel) override {
    actor_.fadeColor(static_cast<float>(curve), colour, frames, channel);
  }
  void fadeLayerColor(const char* layer, int curve, std::uint32_t colour, int frames,
                      stcTimeScaleNode* channel) override {
    if (layer == nullptr) return;
    // The actor takes the curve as a float behind the frame count, unlike this interface, so the
    // order here matters.
    actor_.fadeLayerColor(animeTag(layer), colour, frames, static_cast<float>(curve), channel);
  }
  void setLayerGroup(const char* layer, const char* group) override { actor_.setLayerGroup(layer, group); }
  void setPlayerKeyParam(int key, int value) override {
    // Both numbers are cut to 16 bits: 65536 would arrive as 0.
    actor_.setPlayerKeyParam(static_cast<std::uint16_t>(key), static_cast<std::uint16_t>(value));
  }
  stcIntRect hitAreaBox(float scaleX, float scaleY) const override {
    // Starts as zeros, so an actor that writes no box yields an empty one at the origin.
    int box[4] = {};
    actor_.getHitAreaBox(box, 1, scaleX, scaleY, 0.0f);
    return stcIntRect{box[0], box[1], box[2], box[3]};
  }
  bool hitAreaSource(stcHitAreaSource& out) const override { return animeHitAreaSource(actor_, out); }
  int fixtureHitKind(const b2Fixture* fixture) const override { return animeFixtureHitKind(actor_, fixture); }
  // Points into this adapter, so it must not be kept longer than the adapter lives.
  const clsAnime* anime() const override { return &actor_; }

 private:
  clsAnimeActor actor_;
};

}  // namespace

// The caller owns the new actor, which has no animation until setup is called.
std::unique_ptr<clsGimmickActor> makeGimmickAnimeActor() { return std::make_unique<clsGimmickAnimeActor>(); }

}  // namespace Tavrin
