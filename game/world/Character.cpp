#include "game/world/Character.h"

#include "game/world/TimeChannels.h"

namespace Tavrin {

stcTimeScaleNode* clsCharacter::getTimeChannel() const { return &g_timeChannels[TIME_CHANNEL_A]; }

}  // namespace Tavrin
