// Call targets and lift or colour targets of a character: the two searches, their order, the
// selection and the markers.
#include "game/character/PlayerCharacter.h"
#include "game/framework/LaterPiece.h"

namespace Tavrin {

void clsPlayerCharacter::collectCallTargets() { laterPiece("Character targets: collectCallTargets"); }

void clsPlayerCharacter::selectTarget() { laterPiece("Character targets: selectTarget"); }

bool clsPlayerCharacter::canExchangeColor(clsObject*) const {
  laterPiece("Character targets: canExchangeColor");
  return false;
}

void clsPlayerCharacter::stopEffects() { laterPiece("Character targets: started effects are stopped"); }

bool clsPlayerCharacter::updateCallIcon() {
  laterPiece("Character targets: the call icon and the call");
  return false;
}

void clsPlayerCharacter::cycleTargets() { laterPiece("Character targets: target cycling"); }

}  // namespace Tavrin
