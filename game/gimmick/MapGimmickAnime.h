#pragma once
// The animated gimmick (kind 1), the most common stage object: its picture is a layered key-frame
// animation and its body is rebuilt from the hit areas of the frame it shows. It plays sequences,
// switches named layers to the group of its colour, stands still while it has no colour, hangs
// from a holder, tweens its scale and makes an empty particle group that collects the water it
// emits (released, it forgets the group, which stays in the particle system with its drops).
//
// The animation itself is reached through clsGimmickActor, a thin seam over the world's animation
// actor (GimmickAnimeActor.h); g_gimmickActorFactory lets tests give actors of their own. Main
// thread only.
#include <cstdint>
#include <functional>
#include <memory>

#include "game/gimmick/Gimmick.h"
#include "game/world/FrameCounter.h"
#include "game/world/HitAreaBody.h"
#include "game/world/particle/Water.h"

namespace Tavrin {

class clsAnime;
class clsParticleGroup;

// What the animated gimmick uses of its animation actor.
class clsGimmickActor {
 public:
  virtual ~clsGimmickActor() = default;
  // One player entry for dataId of bank and group, showing motion.
  virtual void setup(int bank, int group, int dataId, int motion) = 0;
  virtual void attachPlayers() = 0;
  virtual void loadSoundKeys() = 0;
  virtual void release() = 0;
  virtual bool playersLoaded() const = 0;
  virtual int motion() const = 0;
  virtual void setMotion(int motion) = 0;
  virtual float frame() const = 0;
  // The current player's frame and the frame from which sound keys fire.
  virtual void setFrame(float frame) = 0;
  // Type of the key at the current frame: 8 the end key, 4 a stop key.
  virtual int currentKeyType() const = 0;
  virtual bool playerEnded() const = 0;
  virtual float endKeyFrame() const = 0;
  virtual void setSpeed(float speed) = 0;
  // The playback speed (1.0 normal); an actor that keeps none plays at 1.0.
  virtual float playbackSpeed() const { return 1.0f; }
  // The data id of the current animation entry; 0 without one.
  virtual int currentDataId() const { return 0; }
  virtual void setTimeChannel(stcTimeScaleNode* channel) = 0;
  virtual void setScale(float x, float y) = 0;
  // Base position (picture coordinates), draw layer and the sprite position with the offset tween.
  virtual void place(const clsVector3& base, int drawLayer) = 0;
  virtual void setRotation(float radians) = 0;
  virtual void setSoundOwner(clsObjectBase* owner) = 0;
  virtual void update(bool animate) = 0;
  virtual void applyTransform() = 0;
  virtual void setColor(std::uint32_t tint) = 0;
  virtual void fadeColor(int curve, std::uint32_t colour, int frames, stcTimeScaleNode* channel) = 0;
  virtual void fadeLayerColor(const char* layer, int curve, std::uint32_t colour, int frames,
                              stcTimeScaleNode* channel) = 0;
  // Layer and group names of at most 8 characters.
  virtual void setLayerGroup(const char* layer, const char* group) = 0;
  virtual void setPlayerKeyParam(int key, int value) = 0;
  // {x1, y1, x2, y2} of every hit area of the current motion at the scale.
  virtual stcIntRect hitAreaBox(float scaleX, float scaleY) const = 0;
  // The current frame's hit areas; false without players.
  virtual bool hitAreaSource(stcHitAreaSource& out) const = 0;
  // The hit-area key of a fixture built from these hit areas at the current frame.
  virtual int fixtureHitKind(const b2Fixture*) const { return 0; }
  // The world's animation object behind the seam, if any.
  virtual const clsAnime* anime() const { return nullptr; }
};

using GimmickActorFactory = std::function<std::unique_ptr<clsGimmickActor>()>;
// Builds each animated gimmick's actor; empty: the world's animation actor.
extern GimmickActorFactory g_gimmickActorFactory;

// The 8-character layer name of an animation id ("%06d"), cut to 8 characters.
void gimmickAnimeLayerName(char (&out)[9], int animeId);

class clsMapGimmick_Anime : public clsGimmick {
 public:
  clsMapGimmick_Anime();
  ~clsMapGimmick_Anime() override;

  void setup() override;
  void release() override;
  void update() override;
  void preStep() override;
  std::uint16_t getCategoryBits() const override { return static_cast<std::uint16_t>(categoryBits); }
  std::uint16_t getMaskBits() const override { return static_cast<std::uint16_t>(maskBits); }
  void setCategoryAndMask(std::uint16_t category, std::uint16_t mask) override;
  void setCategoryBits(std::uint16_t category) override;
  void setCategoryBit(int bit, bool on) override;
  void setMaskBits(std::uint16_t mask) override;
  void setMaskBit(int bit, bool on) override;
  void setGroupIndex(std::int16_t group) override;
  std::int16_t getGroupIndex() const override { return groupIndex; }
  void setSensor(bool on) override;
  void setColor(int colour, int propagate, bool show) override;
  void setViewColor(int colour, int propagate) override;
  void fadeColor(int r, int g, int b, int a, int frames, int curve, bool propagate, int channel) override;
  void fadeLayerColor(const char* layer, int part, int r, int g, int b, int a, int frames, int curve, bool propagate,
                      int channel) override;
  void setEnable(bool on) override;
  void clearHolder() override;
  void init(clsMap* map, const stcMapGimmick* record) override;
  void draw() override;
  int getLiftType() const override { return bodyKind; }
  int getFixtureHitKind(const b2Fixture* fixture) const override;
  bool getAnimeState(stcGimmickAnimeState& out) const override;
  int getAnimeMotion() const override { return actor_->motion(); }
  stcIntRect getAnimeHitAreaBox() const override { return actor_->hitAreaBox(scale.x, scale.y); }

  virtual void updateBody();
  virtual void updateAnimeBounds();
  virtual clsVector3 getDrawPosition() const { return getPosition(); }

  void setAnimeSeq(int seq) override;
  void setAnimeFrame(float frame);
  // The actor's playback speed (1.0 normal) and the data id of its current entry.
  float getAnimeSpeed() const { return actor_->playbackSpeed(); }
  void setAnimeSpeed(float speed) { actor_->setSpeed(speed); }
  int getAnimeDataId() const { return actor_->currentDataId(); }
  float getAnimeFrame() const override { return actor_->frame(); }
  void scaleTo(const clsVector3& target, int frames, float power);
  void setScale(const clsVector3& value);
  clsVector3 getScale() const { return scale; }
  float getEndKeyFrame() const { return actor_ != nullptr ? actor_->endKeyFrame() : 0.0f; }
  // One drop of water from the gimmick; nothing without its particle group. The particle index, or
  // -1 when none was made.
  int emitWater(int lifetime, std::uint32_t rgba, int angleDegrees, float speed, float offsetX, float offsetY);
  // Layer groups of the colour (below 0: the view colour).
  void applyColorLayers(int colour);
  void rebuildBody();
  // The bounds, turned with the picture and placed at its parallax position, overlap the live
  // camera's view; true without bounds or without a camera.
  bool isInView() const;
  clsGimmickActor* actor() const { return actor_.get(); }
  const clsAnime* anime() const { return actor_->anime(); }
  clsParticleGroup* particleGroup() const { return drops_.get(); }

  int animeId = 0;
  int bodyFrame = -1;
  int sequence = 0;
  int startFrame = 0;
  std::uint8_t rotatable = 0;
  int bodyKind = 0;
  float mass = 0.0f;
  float friction = 0.0f;
  float restitution = 0.0f;
  std::int32_t categoryBits = 0;
  std::int32_t maskBits = 0;
  std::int16_t groupIndex = 0;
  std::uint8_t sensor = 0;
  std::uint8_t alwaysAnimate = 0;
  std::uint8_t animateWhenColored = 1;
  std::uint8_t bodyDirty = 1;
  std::uint8_t boundsValid = 0;
  std::uint8_t boundsDirty = 1;
  std::uint8_t clipping = 1;
  std::uint8_t sequenceEnded = 0;
  stcIntRect bounds;
  clsVector3 scale{0.0f, 0.0f, 0.0f, 1.0f};
  stcFrameCounter scaleCounter;
  clsVector3 scaleFrom{0.0f, 0.0f, 0.0f, 1.0f};
  clsVector3 scaleTarget{0.0f, 0.0f, 0.0f, 1.0f};
  float scalePower = 0.0f;
  b2Vec2 bodyVelocity{0.0f, 0.0f};
  float bodyAngularVelocity = 0.0f;
  float angleOffset = 0.0f;

 protected:
  int waterColourThreshold() const override;
  // Set-up, once the players stand at their first frame and before they take their time channel.
  virtual void onPlayersSetUp() {}
  // The handle fixtures of one stage object get a filter of their own (applyHandleFilter).
  virtual bool filtersHandle() const { return true; }
  // One step of the scale tween while it runs.
  void stepScaleTween();

 private:
  void applyHandleFilter();
  clsVector3 hangingPoint() const;

  std::unique_ptr<clsGimmickActor> actor_;
  clsSprayGroup drops_;
};

}  // namespace Tavrin
