#include "game/gimmick/MapGimmickParticle.h"

#include <algorithm>

#include "game/world/Map.h"
#include "game/world/particle/Slime.h"

namespace Tavrin {

namespace {

constexpr std::int32_t kSpawnerArgType = 5;

// Slimes of the stage: a removed one waits for its deletion but no longer counts, so a slime that
// was just taken away can be made again at once.
std::int32_t stageSlimeCount() {
  const std::vector<clsSlime*>& slimes = getSlimeManager().slimes();
  return static_cast<std::int32_t>(
      std::count_if(slimes.begin(), slimes.end(), [](const clsSlime* s) { return !s->isRemoved(); }));
}

}  // namespace

void clsMapGimmick_Particle::init(clsMap* map, const stcMapGimmick* record) {
  slimeHandles.clear();
  clsGimmick::init(map, record);
  spawnPosition = clsVector3{-static_cast<float>(record->posX), -static_cast<float>(record->posY),
                             static_cast<float>(record->depthOffset), 1.0f};
  maxSlimes = 3;
  slimeSize = 1;
  if (record->argType == kSpawnerArgType) {
    slimeSize = isArgSet(record->args[0]) ? record->args[0] : 1;
    maxSlimes = isArgSet(record->args[1]) ? record->args[1] : -1;
  }
  slimeColor = record->color;
  colour_ = record->color;
  setViewColor(record->color, 0);
}

void clsMapGimmick_Particle::spawnSlime() {
  if (maxSlimes >= 0 && stageSlimeCount() >= maxSlimes) return;
  if (!isEnable() || record_ == nullptr) return;
  slimeHandles.push_back(getSlimeManager().createSlime(stcSlimeDef{record_->id, spawnPosition, slimeSize, slimeColor}));
}

clsMapGimmick_Particle* findSlimeSpawner(const clsMap* map, const clsSlime& slime) {
  if (map == nullptr) return nullptr;
  return dynamic_cast<clsMapGimmick_Particle*>(map->findGimmick(slime.value()));
}

}  // namespace Tavrin
