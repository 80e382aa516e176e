#pragma once
// What a character needs of its animation objects, behind one seam: the motion with its mirror
// sign, the entry it plays from, the frame and the end key, the placement, the named layers and
// keyed parameters of its look, the tint, and the hit areas its bodies are built from.
//
// The game's two shared main animations are animation actors (CharacterAnimeActor.h).
// clsCharacterAnimeStandIn serves the tests (and makes their characters' embedded objects): it keeps
// the values the character sets, advances the frame on the actor's time channel, ends
// each motion after the frame count of its type's motion table and gives every motion the
// type's two boxes ("body", and "foot" under it; a larger sensor box for the follower motion).
// Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "game/character/CharacterMotions.h"
#include "game/world/HitAreaBody.h"
#include "game/world/ObjectBase.h"
#include "game/world/ObjectRef.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

class clsObjectBase;
struct stcTimeScaleNode;

// A layer or group name with a number in it, such as "r%02d" or "%06d" (at most 15 characters).
std::string numberedName(const char* format, int n);

// Keys of the current frame (clsAnime::getCurrentKey).
constexpr int kAnimeKeyStop = 4;
constexpr int kAnimeKeyEnd = 8;

class clsCharacterAnime {
 public:
  clsCharacterAnime() = default;
  clsCharacterAnime(const clsCharacterAnime&) = delete;
  clsCharacterAnime& operator=(const clsCharacterAnime&) = delete;
  virtual ~clsCharacterAnime() = default;

  // Sets up the object's entries (animation data ids) and motion; no players yet.
  virtual void setup(int bank, int group, const int* dataIds, int count, int motion) = 0;
  // Players for every entry; the object joins the animation registry.
  virtual void attachPlayers() = 0;
  virtual void releasePlayers() = 0;
  virtual bool isLoaded() const = 0;

  virtual int getMotion() const = 0;
  // Sets the motion of the current entry (its sign mirrors); a new motion restarts at frame 0.
  virtual void setMotion(int motion) = 0;
  // Leads from the pose shown before the last motion change into the new motion over frames
  // frames; an object that shows no poses changes at once.
  virtual void blendFromShownPose(int /*frames*/) {}
  virtual int getCurrentEntry() const = 0;
  virtual void setCurrentEntry(int entry) = 0;
  virtual float getFrame() const = 0;
  virtual void setFrame(float frame) = 0;
  // kAnimeKeyEnd once the motion has played to its end, kAnimeKeyStop on a stop key, else 0.
  virtual int getCurrentKey() const = 0;
  // The speed the frames advance at (1 normal, 0 held).
  virtual void setSpeed(float speed) = 0;
  virtual float getSpeed() const = 0;
  // The running motion plays on past the stop key it waits at (the current player's pass flag).
  virtual void passStopKeys() = 0;
  // Runs the tweens and the sound keys; the frame advances only when animate.
  virtual void update(bool animate) = 0;
  virtual void loadSoundKeys() = 0;
  virtual void setSoundOwner(clsObjectBase* owner) = 0;
  virtual void setTimeChannel(stcTimeScaleNode* channel) = 0;

  virtual void setBasePosition(float x, float y, float z) = 0;
  virtual clsVector3 getBasePosition() const = 0;
  virtual void setRotation(float radians) = 0;
  virtual void setScale(float x, float y) = 0;
  virtual void setVisible(bool on) = 0;
  virtual bool isVisible() const = 0;
  virtual void applyTransform() = 0;

  virtual void setLayerGroup(const char* layer, const char* group) = 0;
  virtual void setLayerVisible(const char* layer, bool on) = 0;
  virtual void setLayerScale(const char* layer, float x, float y) = 0;
  virtual void setPlayerKeyParam(int key, int value) = 0;
  // Tint fades; frames 0 sets the tint at once.
  virtual void fadeColor(int curve, std::uint32_t rgba, int frames, stcTimeScaleNode* channel) = 0;
  virtual void fadeLayerColor(const char* layer, std::uint32_t rgba, int frames, int curve,
                              stcTimeScaleNode* channel) = 0;

  // The hit areas of the current entry at the current frame and motion.
  virtual stcHitAreaSource hitAreaSource() const = 0;
  // A new object of the same kind, for a character's own embedded objects (follower, call icon,
  // throw guide) of that type: they play through whatever the main animations play through.
  virtual std::unique_ptr<clsCharacterAnime> makeEmbedded(int type) const = 0;
  // {maxX, maxY, minX, minY} of the current motion's hit areas at the scale, mirrored by the
  // motion's sign; zeros without an entry.
  virtual stcIntRect getHitAreaBox(float scaleX, float scaleY) const = 0;
};

class clsCharacterAnimeStandIn : public clsCharacterAnime {
 public:
  // type 0 the girl's shapes and motions, 1 the giant's.
  explicit clsCharacterAnimeStandIn(int type);
  // The shapes and motions of another type.
  void setType(int type);

  void setup(int bank, int group, const int* dataIds, int count, int motion) override;
  void attachPlayers() override { loaded_ = true; }
  void releasePlayers() override { loaded_ = false; }
  bool isLoaded() const override { return loaded_; }
  int getMotion() const override { return motion_; }
  void setMotion(int motion) override;
  int getCurrentEntry() const override { return entry_; }
  void setCurrentEntry(int entry) override { entry_ = entry; }
  float getFrame() const override { return frame_; }
  void setFrame(float frame) override { frame_ = frame; }
  int getCurrentKey() const override;
  void setSpeed(float speed) override { speed_ = speed; }
  float getSpeed() const override { return speed_; }
  void passStopKeys() override { ++passStops; }
  void update(bool animate) override;
  void loadSoundKeys() override {}
  void setSoundOwner(clsObjectBase* owner) override { soundOwner_ = owner; }
  void setTimeChannel(stcTimeScaleNode* channel) override { channel_ = channel; }
  void setBasePosition(float x, float y, float z) override { base_ = clsVector3{x, y, z, 1.0f}; }
  clsVector3 getBasePosition() const override { return base_; }
  void setRotation(float radians) override { rotation_ = radians; }
  void setScale(float x, float y) override {
    scaleX_ = x;
    scaleY_ = y;
  }
  void setVisible(bool on) override { visible_ = on; }
  bool isVisible() const override { return visible_; }
  void applyTransform() override { ++transforms_; }
  void setLayerGroup(const char* layer, const char* group) override;
  void setLayerVisible(const char* layer, bool on) override;
  void setLayerScale(const char* layer, float x, float y) override;
  void setPlayerKeyParam(int key, int value) override { keyParams_[key] = value; }
  void fadeColor(int curve, std::uint32_t rgba, int frames, stcTimeScaleNode* channel) override;
  void fadeLayerColor(const char*, std::uint32_t, int, int, stcTimeScaleNode*) override {}
  stcHitAreaSource hitAreaSource() const override;
  stcIntRect getHitAreaBox(float scaleX, float scaleY) const override;
  std::unique_ptr<clsCharacterAnime> makeEmbedded(int type) const override {
    return std::make_unique<clsCharacterAnimeStandIn>(type);
  }

  // The frame count of a motion of this type (0 loops).
  int motionLength(int motion) const;

  // What the character set, for the game's debug views and the tests.
  std::map<std::string, std::string> layerGroups;
  std::map<std::string, bool> layerVisible;
  std::map<std::string, std::pair<float, float>> layerScales;
  std::map<int, int> keyParams_;
  std::uint32_t tint = 0xFF808080u;
  int transforms_ = 0;
  int passStops = 0;
  float rotation_ = 0.0f;

 private:
  int type_ = 0;
  int motion_ = 0;
  int entry_ = 0;
  float frame_ = 0.0f;
  float speed_ = 1.0f;
  bool loaded_ = false;
  bool visible_ = true;
  float scaleX_ = 1.0f;
  float scaleY_ = 1.0f;
  clsVector3 base_;
  clsObjectRef<clsObjectBase> soundOwner_;
  stcTimeScaleNode* channel_ = nullptr;
  stcHitAreaSet shapes_;
  int bodyWidth_ = 0;
  int bodyHeight_ = 0;
};

}  // namespace Tavrin
