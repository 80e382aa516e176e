#pragma once
// The characters' animation seam on the world's animation actor: what the character asks of its
// animation objects, answered by a clsAnimeActor of the animation registry (players of the bank's
// animation sets, "SE" sound keys, hit areas from the bank's records). Main thread only.
#include "game/character/CharacterAnime.h"
#include "game/world/AnimeActor.h"

namespace Tavrin {

class clsCharacterAnimeActor : public clsCharacterAnime {
 public:
  void setup(int bank, int group, const int* dataIds, int count, int motion) override;
  void attachPlayers() override { actor_.attachPlayers(); }
  void releasePlayers() override { actor_.release(); }
  bool isLoaded() const override { return actor_.isAttached() && actor_.currentSet() != nullptr; }
  int getMotion() const override { return actor_.getMotion(); }
  void setMotion(int motion) override { actor_.setMotion(motion); }
  void blendFromShownPose(int frames) override { actor_.blendFromShownPose(frames); }
  int getCurrentEntry() const override { return actor_.current_; }
  void setCurrentEntry(int entry) override { actor_.current_ = entry; }
  float getFrame() const override { return actor_.getFrame(); }
  void setFrame(float frame) override;
  int getCurrentKey() const override;
  void setSpeed(float speed) override { actor_.speed_ = speed; }
  float getSpeed() const override { return actor_.speed_; }
  void passStopKeys() override;
  void update(bool animate) override { actor_.update(animate); }
  void loadSoundKeys() override { actor_.loadSoundKeys(); }
  void setSoundOwner(clsObjectBase* owner) override { actor_.soundOwner_ = owner; }
  void setTimeChannel(stcTimeScaleNode* channel) override;
  void setBasePosition(float x, float y, float z) override { actor_.setBasePosition(x, y, z); }
  clsVector3 getBasePosition() const override { return actor_.basePosition_; }
  void setRotation(float radians) override { actor_.setRotation(radians); }
  void setScale(float x, float y) override { actor_.setScale(x, y); }
  void setVisible(bool on) override { actor_.visible_ = on; }
  bool isVisible() const override { return actor_.visible_; }
  void applyTransform() override { actor_.applyTransform(); }
  void setLayerGroup(const char* layer, const char* group) override { actor_.setLayerGroup(layer, group); }
  void setLayerVisible(const char* layer, bool on) override;
  void setLayerScale(const char* layer, float x, float y) override;
  void setPlayerKeyParam(int key, int value) override;
  void fadeColor(int curve, std::uint32_t rgba, int frames, stcTimeScaleNode* channel) override;
  void fadeLayerColor(const char* layer, std::uint32_t rgba, int frames, int curve, stcTimeScaleNode* channel) override;
  stcHitAreaSource hitAreaSource() const override;
  stcIntRect getHitAreaBox(float scaleX, float scaleY) const override;
  std::unique_ptr<clsCharacterAnime> makeEmbedded(int) const override {
    return std::make_unique<clsCharacterAnimeActor>();
  }

  clsAnimeActor& actor() { return actor_; }
  const clsAnimeActor& actor() const { return actor_; }

 private:
  clsAnimeActor actor_;
};

// The game's characters play through animation actors: the two shared objects become actors of
// this module (built on the first call, after the animation registry, so that they go before it
// at exit). setCharacterAnimes (null, null) brings the stand-ins back. Main thread, at start-up.
void useCharacterAnimeActors();

}  // namespace Tavrin
