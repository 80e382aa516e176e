// Call targets and lift or colour targets of a character: the two searches, their order, the
// selection and the markers.
#include "game/character/PlayerCharacter.h"
#include "game/framework/LaterPiece.h"

namespace Tavrin {

void clsPlayerCharacter::collectCallTargets() { laterPiece("Character targets: collectCallTargets"); }

void clsPlayerCharacter::selectTarget() { laterPiece("Character targets: selectTarget"); }

bool clsPlayerCharacter::canExchangeColor(clsObject* object) const {
  if (object == nullptr) object = targetObject_;
  if (object == nullptr) return false;
  if (charaType_ == CHARA_TYPE_GIANT) {
    const bool liftable = (object->getMaskBits() & 0x200u) != 0 || object->getKind() == OBJECT_KIND_SLIME;
    if (!liftable) return false;
    if (object->getKind() != OBJECT_KIND_CHARACTER && object->getColor() < 2) return false;
    return liftStage_ != 0 || object->isActive();
  }
  if ((object->getMaskBits() & 0x100u) == 0 || object->getColor() < 1) return false;
  return object->getColor() != getColor();
}

void clsPlayerCharacter::stopEffects() { laterPiece("Character targets: started effects are stopped"); }

bool clsPlayerCharacter::updateCallIcon() {
  laterPiece("Character targets: the call icon and the call");
  return false;
}

void clsPlayerCharacter::cycleTargets() { laterPiece("Character targets: target cycling"); }

}  // namespace Tavrin
