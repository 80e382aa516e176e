#pragma once
// The playable character, the girl (type 0) or the giant (type 1), on the world's character base.
// A physics-bodied object whose main body is built from its main animation's hit areas and whose
// follower body (a sensor) finds what lies within reach. Every frame it reads the player's input
// (only while it is the controlled one), runs its player action chain, its movement states, its
// colour, water and look, and keeps its animation in step with its body.
//
// Ownership: the stage task owns both characters. A character owns its three embedded animation
// objects, the follower body, its action chain and its texture reference; not the main animation
// object (one shared object per type, g_girlAnime and g_giantAnime), the camera, the map or the
// spray group. Main thread only, inside the stage task's update and draw.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/character/Action.h"
#include "game/character/CharacterAnime.h"
#include "game/world/Character.h"
#include "game/world/EffectManager.h"
#include "game/world/FrameCounter.h"
#include "game/world/ObjectRef.h"
#include "game/world/particle/Water.h"

namespace Dovk::Gra {
class CGraTexWin;
}

namespace Tavrin {

class clsMapCamera;
class clsMapGimmick;
struct stcCharaData;
class clsParticleGroup;

// States of a character (clsPlayerCharacter::state_).
enum eCHARA_STATE {
  CHARA_STATE_NONE = 0,
  CHARA_STATE_WALK_START = 2,
  CHARA_STATE_STOPPING = 3,
  CHARA_STATE_WALKING = 4,
  CHARA_STATE_TURNING = 5,
  CHARA_STATE_STANDING = 6,
  CHARA_STATE_LIFTING = 7,
  CHARA_STATE_THROWN = 8,
  CHARA_STATE_LEDGE_TEETER = 9,
  CHARA_STATE_LEDGE_BACK = 10,
  CHARA_STATE_LEDGE_STEP_OFF = 11,
  CHARA_STATE_FALLING = 12,
  CHARA_STATE_HARD_LANDING = 13,
  CHARA_STATE_GETTING_UP = 14,
  CHARA_STATE_WAITING = 15,
  CHARA_STATE_SWITCH_IN = 16,
  CHARA_STATE_LADDER = 17,
  CHARA_STATE_COLOR_ACTION = 18,
  CHARA_STATE_THROWING = 19,
  CHARA_STATE_WAIT_NO_MOTION = 20,
  CHARA_STATE_JUMP_START = 21,
  CHARA_STATE_LANDING = 22,
  CHARA_STATE_RIDING = 24,
  CHARA_STATE_HELD = 26,
  CHARA_STATE_COWERING = 27,
  CHARA_STATE_COWER_END = 28,
};

// Reasons of a miss request.
enum eMISS_REASON {
  MISS_DEADLY_OVERLAP = 0,
  MISS_FATAL_LANDING = 2,
  MISS_CRUSHED = 5,
  MISS_GIVE_UP = 13,
  MISS_OUT_OF_MAP = 14,
};

// The shared main animation objects, one per type; built at program start, set up by the start
// task (initCharacterAnimes, resetCharacterAnimes).
extern clsCharacterAnime* g_girlAnime;
extern clsCharacterAnime* g_giantAnime;
// initCharacterAnimes and resetCharacterAnimes (declared with the character base) set them up.
// Their players go; at shutdown.
void releaseCharacterAnimes();
// Replaces the shared objects (the game's animation actors, or a test's own); null restores the
// stand-ins.
void setCharacterAnimes(clsCharacterAnime* girl, clsCharacterAnime* giant);

class clsPlayerCharacter;
// +1 or -1 from the sign of the main animation's motion; a turn (30, 1030) at frame 8 or later
// counts as done.
int getCharacterFacing(const clsPlayerCharacter* character);

// Targets and calling: one lift or colour target within reach and its marker effect.
struct stcTargetCandidate {
  clsObjectRef<clsObject> object;
  stcEffectName effect;  // the marker's effect; meaningful while active
  float x = 0.0f;        // where the marker stands (pixels)
  float y = 0.0f;
  bool active = false;
};
// The orders of the call candidates (by their fixtures' objects) and of the target candidates:
// -1 a first, 1 b first, 0 either. An object sorts first when it exists, has colour 2 or more,
// can be called, is no character; two gimmicks go by record id (equal ids give 1). The order is
// not transitive (a gimmick ties with a plain object, two gimmicks do not): a sort that needs a
// strict weak order must not be given it.
int compareCallCandidates(const b2Fixture* a, const b2Fixture* b);
int compareTargets(const stcTargetCandidate& a, const stcTargetCandidate& b);

class clsPlayerCharacter : public clsCharacter {
 public:
  clsPlayerCharacter();
  ~clsPlayerCharacter() override;

  // Object operations.
  void setup() override;
  void release() override;
  void update() override;
  void preStep() override;
  void postStep() override;
  std::uint16_t getCategoryBits() const override { return static_cast<std::uint16_t>(categoryBits_); }
  std::uint16_t getMaskBits() const override { return static_cast<std::uint16_t>(maskBits_); }
  void setCategoryBits(std::uint16_t category) override;
  void setMaskBits(std::uint16_t mask) override;
  void setGroupIndex(std::int16_t group) override;
  // Kept for the bodies built later as well (group 0), so that a rebuilt body keeps them.
  void setCategoryAndMask(std::uint16_t category, std::uint16_t mask) override;
  std::int16_t getGroupIndex() const override { return groupIndex_; }
  bool onLightHit(int a, int b) override;
  void setColor(int colour, int arg, bool applyView) override;
  void setViewColor(int colour, int arg) override;
  void fadeColor(int r, int g, int b, int a, int frames, int curve, bool propagate, int channel) override;
  void fadeLayerColor(const char* layer, int part, int r, int g, int b, int a, int frames, int curve, bool propagate,
                      int channel) override;
  void setEnable(bool on) override;
  float getMass() const override;
  virtual clsVector3 getHoldPoint() const;

  // The character base's operations.
  void init(clsMap* map, int type) override;
  bool isFreeState() const override;
  void focusCamera() override;
  int getFacing() const override { return getCharacterFacing(this); }
  void playMotion(int motion) override { playAnime(motion, motion < 0 ? -1 : 1); }
  void blendMotion(int motion, int frames) override;
  int getAnimeMotion() const override { return mainAnime_ != nullptr ? mainAnime_->getMotion() : 0; }
  float getAnimeFrame() const override { return mainAnime_ != nullptr ? mainAnime_->getFrame() : 0.0f; }
  bool isAnimeEnded() const override { return motionEnded(); }
  void placeLiftedObject() override;
  // Also her item and the target of her call.
  bool refersTo(const clsObject* object) const override {
    return clsCharacter::refersTo(object) || (object != nullptr && (heldItem_ == object || callTarget_ == object));
  }
  void setFacing(bool negative) override;
  // A started action goes in front of the chain. An id already pending (in the chain and not
  // ended), an unknown id or an action that refuses to start leaves the chain as it was: false.
  // With all 18 values 0.
  bool startAction(int id, int arg, clsObject* target) override;
  // values: 18 words, 0x7FFFFFFF meaning unset; null for all 0.
  bool startAction(int id, int arg, clsObject* target, const int* values);
  void draw() override;
  void drawWaterGauge() override;
  void setAnimeSpeed(float speed) override;
  void clearFallHeight() override;
  // The centre of the body's fixtures, sensors included (the girl's centre on screen).
  clsVector3 getFixturesCenter() const;

  // Input, only for the controlled character and only while the player locks allow it.
  bool isButtonTriggered(int button) const;
  bool isButtonDown(int button) const;
  int getStickX() const;
  int getStickY() const;
  bool isMouseInput(std::uint32_t mask) const;

  // Player actions.
  // Some action of the chain has the id and has not ended.
  bool hasPendingAction(int id) const;
  std::uint32_t getActionFlags() const override;
  int currentActionId() const override { return action_ ? action_->getId() : -1; }

  // Targets and calling.
  // Rebuilds the call markers and selects the call target.
  void collectCallTargets();
  // Rebuilds the target candidates and selects targetObject_.
  void selectTarget();
  // Whether this character may act on the object (null: targetObject_): the giant lift it, the
  // girl exchange colour with it.
  bool canExchangeColor(clsObject* object) const;
  // Stops every marker effect; the lists stay.
  void stopEffects();

  // Targets and calling: the call markers in search order with the selected one, and the target
  // candidates with the selected one (the giant's lift target, the girl's colour target).
  std::vector<std::shared_ptr<clsMarker>> callMarkers_;
  clsObjectRef<clsObject> callTarget_;
  int callTargetPoint_ = 0;  // a bookshelf's slot, 0 otherwise
  int callTargetKey_ = 0;    // that slot's animation key, 0 otherwise
  int callIndex_ = 0;        // callMarkers_.size(): none selected
  std::vector<stcTargetCandidate> targetCandidates_;
  int targetIndex_ = 0;

  // Lifting, carrying and throwing.
  // The giant asks to lift object (the update's lift button, scripts); nothing when he may not
  // lift it or cannot picture it.
  void lift(clsObject* object);
  // The giant starts aiming a throw of what he carries (object becomes the carried object).
  void startThrowAim(clsObject* object);
  // Puts the carried object down in front of the giant (a carried character 20 px ahead and 25 up);
  // false, changing nothing, when there is no room.
  bool putDown();
  // Where the carried object (not a character) can go down: its position, the giant's (he may step
  // back or stand on it) and the girl's (raised onto it when she stands where it lands). False
  // when there is no such place.
  bool findPutDownPlace(clsVector3& objectPlace, clsVector3& giantPlace, clsVector3& girlPlace);
  // Whether the carried object can leave at throwAngle_: its path is clear and the throw box fits
  // near the release point, which goes to out (may be null).
  bool checkThrowPath(clsVector3* out);
  // Ends a lift: nothing carried, the carried picture cleared.
  void finalizeLift();
  // The carried object's picture on the giant's animation; refresh redoes only what follows the
  // object's colour. False when the object cannot be pictured.
  bool showLiftedObject(clsObject* object, bool refresh);
  void restoreLiftPose(clsObject* object) override;
  // The girl takes the item (a book gimmick) into her hands, or lets it fall.
  void holdItem(clsObject* item);
  void dropItem() override;
  // Riding hides the character inside the carrier until it leaves at the carrier's place.
  void rideCarrier(clsObject* carrier);
  void leaveCarrier();
  void setHolder(clsObject* holder) override;
  void clearHolder() override;
  void cower(bool begin);
  void showCarriedLayer(const char* layer, const char* group) override { setLayerGroup(layer, group); }

  // The aim in degrees (45 while aiming) and the box {maxX, maxY, minX, minY} in pixels that the
  // throw path test fits at the release point.
  int throwAngle_ = 45;
  std::array<std::int32_t, 4> throwBox_{};

 private:
  // The selected call target is the pipe or the cart, whose call takes the put-down button.
  bool callTargetIsPipeOrCart() const;
  void failLift();
  // Stage 2 at its frame 10: the object leaves the world and rides on the giant.
  void raiseLiftedObject();
  // The throw leaves the giant's hands at the release point.
  void releaseThrow(const clsVector3& releasePoint);
  void pictureCarriedGirl(clsCharacter& girl, bool refresh, bool hasFlower);
  bool pictureCarriedGimmick(clsMapGimmick& gimmick);
  void updateThrowBox();
  void setGuideMotion(int motion);
  // The giant's mass data is set again so the body takes the carried load's change at once.
  void reapplyMassData();
  // The current motion again at its frame, so changed layers show.
  void replayMotion();
  // The throw guide and the throw motion while a miss event runs (the draw pass).
  void updateThrowGuideInMiss();

 public:
  // Bodies.
  void rebuildBody();
  void buildBody();
  void buildFollowerBody();

  // Movement.
  void playAnime(int motion, int dir);
  void setMotionFrame(int frame) override;
  bool isFacingNegative() const { return getCharacterFacing(this) == -1; }
  void updateFacing();
  void startJump();
  clsVector3 walkStep(bool towardNegative, int speed);
  bool walkToPoint(const clsVector3& point, int facing, float speedScale);
  void walkToward(const clsVector3& point, float speedScale);
  void updateWalkAndJump();
  void updateMovement(const clsVector3& point, int walk, int stand, int turn, int stop, float speedScale);
  bool isStandingOnSolid() const;
  bool checkCrush();
  bool checkDeadlyOverlap();

  // Look, colour, water and sound.
  bool isFlowerStage() const;
  void setLayerGroup(const char* layer, const char* group);
  void setLayerVisible(const char* layer, bool on);
  void updateHeadLayers();
  void applyLook(int colour, bool flowerLook);
  void setWaterAmount(int amount);
  void addWaterAmount(int delta) { setWaterAmount(waterAmount_ + delta); }
  void emitWater(float lifetime, std::uint32_t particleFlags, std::uint32_t rgba, int angleDegrees, float speed,
                 float offsetX, float offsetY);
  bool canStartColorAction() const;
  bool isTouchingGimmickAction(int actionType, bool colouredOnly) const;
  void updateFootstepSwitch();
  int getFootSurface() const;

  clsCharacterAnime* mainAnime() const { return mainAnime_; }
  const stcCharaData* charaRow() const;

  // Fields other parts of the game read and write directly.
  clsCharacterAnime* mainAnime_ = nullptr;
  int animeEntry_ = 0;
  // The character's own animation objects, of the main animation's kind (made again at init): the
  // hidden follower whose hit areas shape the follower body, the call icon (shown while its
  // visible flag is set) and the throw guide (shown while aiming and throwing).
  std::unique_ptr<clsCharacterAnime> followerAnime_;
  clsMapCamera* camera_ = nullptr;
  std::unique_ptr<clsCharacterAnime> callIconAnime_;
  std::unique_ptr<clsCharacterAnime> throwGuideAnime_;
  std::shared_ptr<clsAction> action_;
  int stateStep_ = 0;
  int lastGroundY_ = -999999;
  int fallLimit_ = 500;
  stcFrameCounter jumpTimer_;
  int jumpCount_ = 0;
  stcFrameCounter walkRamp_;
  stcFrameCounter airCounter_;
  bool wasThrown_ = false;
  int walkSpeed_ = 0;
  stcFrameCounter lieCounter_;
  stcFrameCounter offFloorCounter_;
  stcFrameCounter fallCounter_;
  stcFrameCounter slopeCounter_;
  bool callReady_ = false;
  b2Body* followerBody_ = nullptr;
  clsObjectRef<clsBox2DWorld> followerWorld_;  // the world it lives in
  std::array<bool, 5> takeableColors_{false, true, true, false, false};
  clsObjectRef<clsObject> heldItem_;
  int heldItemSlot_ = -1;
  float extraMass_ = 0.0f;
  float colorBlockTimer_ = 160.0f;
  bool colorActionBlocked_ = false;
  int lastBodyFacing_ = 0;
  clsSprayGroup sprayGroup_;
  int waterAmount_ = 0;
  std::int8_t sprayCooldown_ = 0;
  bool hasFlower_ = false;
  std::array<int, 12> buttons_{8, 6, 8, 1, 6, 6, 6, 10, 2, 3, 5, 9};
  int giveUpCounter_ = 0;
  stcFrameCounter bounceCounter_;
  std::uint32_t categoryBits_ = 1;
  std::uint32_t maskBits_ = 0xFFFF;
  std::int16_t groupIndex_ = 0;
  bool callIconShown_ = false;
  int surfaceKind_ = 1;
  int liftedLook_ = 0;
  bool frictionOff_ = false;
  bool spraySoundOn_ = false;
  bool hasLanded_ = false;
  Dovk::Gra::CGraTexWin* texture_ = nullptr;  // texture 300, retained
  // The texture record init asked the texture manager for; -1 when none is asked for.
  std::int32_t requestedTexture_ = -1;

 private:
  void setState(int state) {
    state_ = state;
    stateStep_ = 0;
    stateTime_ = 0;
  }
  void runActionChain();
  // The call icon and the call button; true when the call was made this update.
  bool updateCallIcon();
  // The previous and next buttons (or the wheel) cycle the target candidates.
  void cycleTargets();
  // The girl's drop, the giant's put-down and lift buttons.
  void updateCarryButtons();
  // The throw button starts aiming.
  void updateThrowButton();
  void updateLift();
  void updateThrow();
  void updateStickRamp();
  void updateFloorFriction();
  void updateBounce();
  void updateWaitWhileNotControlled();
  void updateGiveUp();
  void updateColorBlockTimer();
  void updateColorButton();
  void updateFlower();
  void updateSpray();
  void placeMainAnime();
  void setupLook();
  bool isDisabledCharacter() const { return !isEnable(); }
  int waitMotion() const;
  bool motionEnded() const;
  int currentMotion() const;
  void destroyFollowerBody();
  void releaseTextureUse();

  // The block flag as the timer last saw it.
  bool colorBlockSeen_ = false;
  // The jump timer's frame at the impulse step of this update.
  float jumpTimerAtImpulse_ = 0.0f;
};

}  // namespace Tavrin
