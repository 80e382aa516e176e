#pragma once
// The least of a playable character that the map and the character switch rely on: the fields
// they read and write and the operations they call. The character module builds the girl and
// the giant on it. Main thread only.
#include <memory>

#include "game/world/Object.h"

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
  // +1 or -1, from the motion of the main animation actor.
  virtual int getFacing() const { return 1; }
  // Plays motion on the main actor unless it is already its motion; the actor's entry goes back
  // to the character's default entry first.
  virtual void playMotion(int motion) { motion_ = motion; }
  bool isLifting() const { return throwStage_ == 1 || throwStage_ == 2; }

  bool controllable_ = false;
  bool active_ = false;
  int state_ = 0;
  int stateTime_ = 0;
  int charaType_ = CHARA_TYPE_GIRL;
  clsObject* targetObject_ = nullptr;
  clsObject* carrier_ = nullptr;
  int liftStage_ = 0;
  int throwStage_ = 0;
  bool held_ = false;
  int motion_ = 0;
};

}  // namespace Tavrin
