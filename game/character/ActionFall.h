#pragma once
// The actions that take a character off the place it stands on: the held drop into another map
// layer (clsAction_Fall), the teeter at a ledge that ends in walking back or stepping off
// (clsAction_Fall_Likely), and the ledge that the character jumps from along an arc to a landing
// point when it faces the right way and stands close enough (clsAction_Fall_Likely_Jump). Main
// thread only, inside the character's update; built by createAction.
#include <memory>

#include "game/character/Action.h"
#include "game/world/WorldMath.h"

namespace Tavrin {

// values[0]: frames the owner is held before the drop; values[1] (or 1): layers it drops by.
class clsAction_Fall final : public clsAction {
 public:
  bool onUpdate(int nested) override;
  std::uint32_t getFlags() const override { return 2u; }

  // The owner's position when the hold began.
  clsVector3 startPos_;
  // Nothing lay within 150 pixels under the start position in the new layer.
  bool noGroundBelow_ = false;
};

// values[0]: the object whose local frame holds the edge point (0 or unset: world coordinates);
// values[1]: -1 the drop lies toward decreasing x, else toward increasing x (also the teeter's
// direction, 0 meaning the owner's facing); values[2], values[3]: the edge point; values[4] set:
// the owner must stand on the target rather than touch it; values[5] set and not 0: the owner
// never steps off by itself. Runs while the owner touches the target.
class clsAction_Fall_Likely final : public clsAction {
 public:
  bool onStart() override;
  bool onUpdate(int nested) override;
  bool isTouchingTarget() const;

  // The edge in world pixels, recomputed every update.
  clsVector3 edge_;
  // The stick pointed to the drop in the last update; true at the start, so that a stick already
  // held toward the drop does not step off before it has been let go once.
  bool wasTowardDrop_ = true;
};

// The ledge values 0 to 5 as above, plus values[6]: unset, values[7] and values[8] are the
// landing point in the world; else the record id of the gimmick they are an offset from (turned
// with its body); values[9]: the greatest distance from which the jump starts; values[10]: the
// height of the arc. Owns the ledge action it runs until the jump starts.
class clsAction_Fall_Likely_Jump final : public clsAction {
 public:
  ~clsAction_Fall_Likely_Jump() override;
  bool onStart() override;
  bool onUpdate(int nested) override;
  void onLightHit(int a, int b) override;

  clsVector3 startPos_;
  // Recomputed every update.
  clsVector3 landing_;
  std::shared_ptr<clsAction_Fall_Likely> inner_;

 private:
  // False when the landing gimmick is missing.
  bool findLanding();
};

}  // namespace Tavrin
