#include "game/world/Character.h"

#include "game/framework/LaterPiece.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

stcTimeScaleNode* clsCharacter::getTimeChannel() const { return &g_timeChannels[TIME_CHANNEL_A]; }

void initCharacterAnimes() { laterPiece("Characters: initCharacterAnimes"); }
void resetCharacterAnimes() { laterPiece("Characters: resetCharacterAnimes"); }

}  // namespace Tavrin
