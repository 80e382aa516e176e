#pragma once
// The least of a playable character that the map and the character switch rely on: the fields
// they read and write and the operations they call. The character module builds the girl and
// the giant on it. Main thread only.
#include <cstdint>
#include <memory>

#include "game/world/Object.h"
#include "game/world/ObjectRef.h"

namespace Tavrin {

enum eCHARA_TYPE { CHARA_TYPE_GIRL = 0, CHARA_TYPE_GIANT = 1 };

class clsAction;

class clsCharacter : public clsObject {
 public:
  int getKind() const override { return OBJECT_KIND_CHARACTER; }
  stcTimeScaleNode* getTimeChannel() const override;

  // Free to be switched away from or to: states 1 to 6, 15 and 16, or a finished animation in
  // most states.
  virtual bool isFreeState() const { return (state_ >= 1 && state_ <= 6) || state_ == 15 || state_ == 16; }
  // The map camera follows this character.
  virtual void focusCamera() {}
  // The id of the current player action, -1 without one (3020 is the ladder).
  virtual int currentActionId() const { return -1; }
  // What the current action lets the character do (bit 0 clear: it holds the girl in place);
  // 0xFFFF without one.
  virtual std::uint32_t getActionFlags() const { return 0xFFFFu; }
  // +1 or -1, from the motion of the main animation actor.
  virtual int getFacing() const { return 1; }
  // Plays motion on the main actor unless it is already its motion; the actor's entry goes back
  // to the character's default entry first. Here, without an actor, nothing.
  virtual void playMotion(int) {}
  // The same, leading from the pose shown now into the motion over frames frames.
  virtual void blendMotion(int motion, int /*frames*/) { playMotion(motion); }
  // The motion and frame the main animation actor plays (here none: 0 and frame 0). Whoever asks
  // what the character shows asks this: the actor is the one home of the motion.
  virtual int getAnimeMotion() const { return 0; }
  virtual float getAnimeFrame() const { return 0.0f; }
  // Moves the main animation to a frame of its current motion.
  virtual void setMotionFrame(int) {}
  // The main animation's current player has reached its end.
  virtual bool isAnimeEnded() const { return false; }
  // Puts the object this character lifts (targetObject_) on top of it: at the character's x and
  // its y plus 130 for a character or 200 for anything else, keeping the object's z.
  virtual void placeLiftedObject() {}
  bool isLifting() const { return throwStage_ == 1 || throwStage_ == 2; }
  // Something is in his hands: a target that he lifts, carries or aims to throw.
  bool isHandlingTarget() const { return targetObject_ != nullptr && (liftStage_ != 0 || isLifting()); }
  // The character keeps the object from one frame to the next (its target, what it carries, what
  // carries it): a spawner waits with deleting it until the character lets go. The holds are
  // references, so one that is gone reads null either way.
  virtual bool refersTo(const clsObject* object) const {
    return object != nullptr && (targetObject_ == object || carrier_ == object);
  }

  // ---- What the start and stage tasks call of a character. The character module overrides
  // these; here they do nothing, so that a stage runs with two inert characters until then. ----
  // Per-stage set-up on the map (type 0 girl, 1 giant).
  virtual void init(clsMap* map, int type) {
    clsObject::init(map);
    charaType_ = type;
  }
  // Replays the current animations mirrored (left) or not; refocuses the camera when controlled.
  virtual void setFacing(bool) {}
  // The lifting pose of holding object, without animation (the giant starting with the girl).
  virtual void restoreLiftPose(clsObject*) {}
  // Starts a player action; action id 0 with zeros returns to the default action. True on success.
  virtual bool startAction(int, int, clsObject*) { return false; }
  // The girl drops what she holds.
  virtual void dropItem() {}
  // A layer of the animation that pictures what this character carries shows group (the carried
  // gimmick keeps its colour shown there).
  virtual void showCarriedLayer(const char*, const char*) {}
  // Records the character's animations (both 3D passes of the stage task).
  virtual void draw() {}
  // The girl's water gauge in the 2D pass; nothing for the giant.
  virtual void drawWaterGauge() {}
  // ---- end of the stage tasks' calls ----

  // What the stage's devices set on a character: the playback speed of the main animation (1.0
  // normal).
  virtual void setAnimeSpeed(float) {}
  // Placed by a device rather than by a fall: the fall counter starts again and the height the
  // next landing is measured from is the current one, so the landing does no harm.
  virtual void clearFallHeight() {}

  bool controllable_ = false;
  bool active_ = false;
  int state_ = 0;
  int stateTime_ = 0;
  int charaType_ = CHARA_TYPE_GIRL;
  clsObjectRef<clsObject> targetObject_;
  clsObjectRef<clsObject> carrier_;
  int liftStage_ = 0;
  int throwStage_ = 0;
  bool held_ = false;
  // While set, walking does not push the body: the walk goes to capturedWalk_ instead (pixels per
  // second), which the stage's footholds turn into a slow drift.
  bool walkCaptured_ = false;
  clsVector3 capturedWalk_{0.0f, 0.0f, 0.0f, 1.0f};
};

// The two characters' static animation objects: set up by the start task's set-up, rewound at its
// start. The character module defines them.
void initCharacterAnimes();
void resetCharacterAnimes();

// The object as a character, or null when it is none (or null).
inline clsCharacter* asCharacter(clsObject* object) {
  return object != nullptr && object->getKind() == OBJECT_KIND_CHARACTER ? dynamic_cast<clsCharacter*>(object)
                                                                         : nullptr;
}

}  // namespace Tavrin
