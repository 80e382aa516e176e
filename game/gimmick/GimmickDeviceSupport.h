#pragma once
// Small helpers the device actions share (hazards, machines, springs and cranes). Main thread only.
#include "game/world/FrameCounter.h"

namespace Tavrin {

class clsMapGimmick_Anime;
class clsObjectBase;

// The object as an animated gimmick, or null.
clsMapGimmick_Anime* asAnimeGimmick(clsObjectBase* object);
// The animation id of an animated gimmick; 0 for any other object (or none).
int animeIdOf(const clsObjectBase* object);
// A device's timer from frame 0 on time channel B, running with no end.
void restartDeviceTimer(stcFrameCounter& timer);
// A character a device put somewhere lands from where it is now, harmlessly; nothing for other
// objects.
void clearCharacterFall(clsObjectBase* object);

}  // namespace Tavrin
