#pragma once
// The slime spawner (kind 5): a point of the stage that makes slime blobs through the slime
// manager when its Slime action asks for one. It has no body and no picture, does nothing per
// frame and reports itself as a slime object. Main thread only.
//
// Each slime it makes carries the spawner's record id as its value (handed on to the slimes split
// from it), which is how a slime's spawner is found again (findSlimeSpawner).
#include <cstdint>
#include <vector>

#include "game/gimmick/Gimmick.h"

namespace Tavrin {

class clsSlime;

class clsMapGimmick_Particle : public clsGimmick {
 public:
  int getKind() const override { return OBJECT_KIND_SLIME; }
  void update() override {}
  void preStep() override {}
  void setLinearVelocity(float, float) override {}
  void draw() override {}
  void init(clsMap* map, const stcMapGimmick* record) override;

  // A slime of slimeSize and slimeColor at spawnPosition, unless the spawner is disabled or the
  // slime manager already holds maxSlimes slimes (when maxSlimes is not below 0).
  void spawnSlime();

  std::vector<std::int32_t> slimeHandles;
  std::int32_t maxSlimes = 3;
  std::int32_t slimeSize = 1;
  clsVector3 spawnPosition{0.0f, 0.0f, 0.0f, 1.0f};
  std::int32_t slimeColor = 0;
};

// The spawner of the map that made slime (or the slime it was split from); null when none.
clsMapGimmick_Particle* findSlimeSpawner(const clsMap* map, const clsSlime& slime);

}  // namespace Tavrin
