#pragma once
// The animated gimmick's actor in the game: the world's animation actor (clsAnimeActor) behind
// the gimmick's seam. Main thread only.
#include <memory>

#include "game/gimmick/MapGimmickAnime.h"

namespace Tavrin {

std::unique_ptr<clsGimmickActor> makeGimmickAnimeActor();

}  // namespace Tavrin
