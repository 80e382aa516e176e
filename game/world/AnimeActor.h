#pragma once
// The animation object of things that stand in the world (characters, animated gimmicks, the
// map's layers and background, effects): a base position plus an offset that can glide, a scale
// that can glide, the map layer nearest to its depth, and sound keys: keys of the parts tagged
// "SE" post a sound event on the sound owner when playback crosses their frame (both ends of the
// checked range included, so a key on the boundary of two checks fires once).
//
// Each frame the owner calls update, then places the object (setBasePosition and applyTransform;
// applyTransform requests its drawing). Owners set the scale before the first placement. Main
// thread only.
#include <string>
#include <vector>

#include "game/world/Anime.h"
#include "game/world/ObjectBase.h"
#include "game/world/ObjectRef.h"
#include "game/world/Transition.h"

namespace Tavrin {

class clsObjectBase;

struct stcAnimeSoundKey {
  int frame = 0;
  std::string eventName;
  bool fired = false;
};

class clsAnimeActor : public clsAnime {
 public:
  clsAnimeActor();
  ~clsAnimeActor() override;

  // As clsAnime::setMotion, then the motion's sound keys; the sound-key check starts at the
  // current frame.
  void setMotion(int motion) override;
  // Tweens, sound keys, colour fade, animate flag.
  void update(bool animate) override;
  // Position = base + offset; players' scale with the motion's mirror; requests drawing.
  void applyTransform();
  void setBasePosition(float x, float y, float z);
  // Stored; players' scale x takes the motion's sign.
  void setScale(float sx, float sy);
  void scaleTo(float sx, float sy, int frames, float curve);
  void shiftTo(float x, float y, int frames, float curve);
  // Jumps without firing the keys passed over.
  void setFrame(unsigned frame);
  void loadSoundKeys();
  void fireSoundKeys(float current, float last);

  const std::vector<stcAnimeSoundKey>& soundKeys() const { return soundKeys_; }

  clsVector3 basePosition_{0.0f, 0.0f, 0.0f, 1.0f};
  clsVector3 spare_{0.0f, 0.0f, 0.0f, 1.0f};
  int layerIndex_ = 0;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  clsVector3 offset_{0.0f, 0.0f, 0.0f, 1.0f};
  clsTransition<clsVector3> offsetTween_;
  clsTransition<clsVector3> scaleTween_;
  stcTimeScaleNode* tweenChannel_;
  // The object whose sound game object plays the keys; null (or gone) keeps them silent. An actor
  // may outlive its owner (the characters' shared animations do).
  clsObjectRef<clsObjectBase> soundOwner_;
  float lastFrame_ = 0.0f;

 private:
  float mirrorSign() const { return getMotion() < 0 ? -1.0f : 1.0f; }
  std::vector<stcAnimeSoundKey> soundKeys_;
};

}  // namespace Tavrin
