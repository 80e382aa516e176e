#pragma once
// The gimmick module's factories and its start-up: the map builds every stage record of local id
// 10 or more through g_mapGimmickFactory, which initGimmickFactory fills. Main thread only.
#include "game/world/MapGimmick.h"

namespace Tavrin {

enum eMAP_GIMMICK_KIND {
  MAP_GIMMICK_KIND_BASE = 0,
  MAP_GIMMICK_KIND_ANIME = 1,
  MAP_GIMMICK_KIND_SHAPE = 2,
  MAP_GIMMICK_KIND_ROPE = 3,
  MAP_GIMMICK_KIND_PULLEY = 4,
  MAP_GIMMICK_KIND_PARTICLE = 5,
  MAP_GIMMICK_KIND_SPAWNER = 6,
  MAP_GIMMICK_KIND_FIGURE = 7,
  MAP_GIMMICK_KIND_TEXTURE = 8,
};

// Builds the gimmick class of the record's kind in memory (or on the heap when memory is null)
// and initialises it from the record; null, with nothing built, for a kind outside 0 to 8. Kinds
// whose own class is not built yet are built as the base gimmick.
clsMapGimmick* buildMapGimmick(const stcMapGimmick* record, clsMap* map, void* memory);
// True for a kind whose own class is built.
bool isGimmickKindBuilt(int kind);

// Start-up: the map's gimmick factory builds the gimmick kinds. Shutdown empties it again.
void initGimmickFactory();
void releaseGimmickFactory();

}  // namespace Tavrin
