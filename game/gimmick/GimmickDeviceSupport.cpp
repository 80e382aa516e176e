/*
 * Helpers without state of their own that look at an object's real type by dynamic_cast, so null
 * or an object of another type is accepted.
 */
#include "game/gimmick/GimmickDeviceSupport.h"

#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/Character.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

clsMapGimmick_Anime* asAnimeGimmick(clsObjectBase* object) { return dynamic_cast<clsMapGimmick_Anime*>(object); }

int animeIdOf(const clsObjectBase* object) {
  const auto* anime = dynamic_cast<const clsMapGimmick_Anime*>(object);
  return anime != nullptr ? anime->animeId : 0;
}

// Calling this on a running timer starts it over.
void restartDeviceTimer(stcFrameCounter& timer) { timer.start(&g_timeChannels[TIME_CHANNEL_B], -1.0f); }

void clearCharacterFall(clsObjectBase* object) {
  if (auto* character = dynamic_cast<clsCharacter*>(object)) character->clearFallHeight();
}

}  // namespace Tavrin
