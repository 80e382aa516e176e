// The giant's lifting, carrying, throwing and putting down; the girl's item; riding, holding and
// cowering.
#include "game/character/PlayerCharacter.h"
#include "game/framework/LaterPiece.h"

namespace Tavrin {

void clsPlayerCharacter::updateCarryButtons() { laterPiece("Lifting: drop, put down and lift buttons"); }

void clsPlayerCharacter::updateThrowButton() { laterPiece("Lifting: throw aim"); }

void clsPlayerCharacter::updateLift() { laterPiece("Lifting: the lift machine"); }

void clsPlayerCharacter::updateThrow() { laterPiece("Lifting: the throw machine"); }

}  // namespace Tavrin
