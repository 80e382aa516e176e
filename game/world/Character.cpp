#include "game/world/Character.h"

#include "game/world/TimeChannels.h"

namespace Tavrin {

// initCharacterAnimes and resetCharacterAnimes are the character module's (its shared animation
// objects live there).
stcTimeScaleNode* clsCharacter::getTimeChannel() const { return &g_timeChannels[TIME_CHANNEL_A]; }

}  // namespace Tavrin
