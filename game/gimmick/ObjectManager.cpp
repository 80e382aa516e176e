#include "game/gimmick/ObjectManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "game/gimmick/GimmickAction.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/world/Character.h"
#include "game/world/Map.h"
#include "game/world/TimeChannels.h"

namespace Tavrin {

namespace {

constexpr int kObjectManagerArgType = 4;
constexpr int kObjectManagerPile = 0;
constexpr int kObjectManagerSource = 1;
constexpr int kObjectManagerMaxAlive = 3;
constexpr int kObjectManagerSequence = 1000;
constexpr int kObjectManagerInterval = 30;
constexpr std::int32_t kObjectManagerLiftMaskBit = 0x200;

bool objectManagerInHand(const clsMap* map, const clsObject* child) {
  if (map == nullptr) return false;
  for (const clsCharacter* who : {map->girl(), map->giant()}) {
    if (who != nullptr && who->refersTo(child)) return true;
  }
  return false;
}

std::int32_t objectManagerArg(const stcMapGimmick& record, int index, std::int32_t fallback) {
  return isArgSet(record.args[index]) ? record.args[index] : fallback;
}

}  // namespace

clsObjectManager::clsObjectManager() { spawnTimer.channel = &g_timeChannels[TIME_CHANNEL_B]; }

clsObjectManager::~clsObjectManager() {
  // A spawner is released before it goes; one that was not still frees its children.
  if (!children.empty() || !releaseList.empty()) {
    clearChildren();
    deleteReleased();
  }
}

void clsObjectManager::init(clsMap* map, const stcMapGimmick* record) {
  // The spawner is the source, not one of the objects: what the record's trigger and action slots
  // describe happens to the children only.
  ownRecord = *record;
  std::memset(static_cast<void*>(ownRecord.invokers), 0, sizeof ownRecord.invokers);
  std::memset(static_cast<void*>(ownRecord.actions), 0, sizeof ownRecord.actions);
  clsMapGimmick_Anime::init(map, &ownRecord);

  childRecord = *record;
  childRecord.linkGroup = -1;
  childRecord.kind = MAP_GIMMICK_KIND_ANIME;
  childRecord.bodyType = 1;
  childRecord.color = 2;

  maxAlive = kObjectManagerMaxAlive;
  spawnSequence = kObjectManagerSequence;
  spawnInterval = kObjectManagerInterval;
  gimmickState = kObjectManagerPile;
  spawnLimit = -1;
  if (record->argType == kObjectManagerArgType) {
    maxAlive = objectManagerArg(*record, 0, kObjectManagerMaxAlive);
    childRecord.depthOffset = objectManagerArg(*record, 1, 0);
    spawnSequence = objectManagerArg(*record, 2, kObjectManagerSequence);
    spawnInterval = objectManagerArg(*record, 3, kObjectManagerInterval);
    gimmickState = objectManagerArg(*record, 4, kObjectManagerPile);
    spawnLimit = objectManagerArg(*record, 6, -1);
    if (isArgSet(record->args[7]) && record->args[7] > 0) childRecord.maskBits &= ~kObjectManagerLiftMaskBit;
  }
  childRecord.animeSeq = spawnSequence;

  clearChildren();
  releaseList.clear();
  spawnTimer = stcFrameCounter{};
  spawnTimer.channel = &g_timeChannels[TIME_CHANNEL_B];
  spawnTimer.endFrame = -1.0f;
  spawnTimer.running = true;
  // Full from the start: the first automatic child comes in the first update, whatever interval
  // the record gives (twice it may not fit an int; a negative one is reached at once).
  spawnTimer.frame = static_cast<float>(clampToInt32(std::max<long long>(spawnInterval, 2LL * spawnInterval)));
  spawnedCount = 0;
}

void clsObjectManager::release() {
  clearChildren();
  deleteReleased();
  clsMapGimmick_Anime::release();
}

int clsObjectManager::spawnChild() {
  int index = nextIndex;
  if (!freeIndices.empty()) {
    index = freeIndices.back();
    freeIndices.pop_back();
  } else {
    ++nextIndex;
  }
  auto child = std::make_unique<clsMapGimmick_Anime>();
  child->init(getMap(), &childRecord);
  child->setup();
  children.push_back(stcSpawnedChild{index, kDeleteCountdown, std::move(child)});
  if (spawnLimit != -1) ++spawnedCount;
  return index;
}

clsObject* clsObjectManager::setDisable(bool on) {
  if (!on) return nullptr;
  if (static_cast<int>(children.size()) >= maxAlive || !limitAllows() || gimmickState != kObjectManagerPile)
    return nullptr;
  childRecord.animeSeq = spawnSequence;
  spawnChild();
  clsMapGimmick_Anime* child = children.back().child.get();
  (void)child->setDisable(true);
  return child;
}

bool clsObjectManager::isActive() const {
  return isEnable() && !isDisabled() && static_cast<int>(children.size()) < maxAlive && limitAllows() &&
         gimmickState == kObjectManagerPile;
}

std::list<stcSpawnedChild>::iterator clsObjectManager::retire(std::list<stcSpawnedChild>::iterator entry) {
  freeIndices.push_back(entry->index);
  const auto next = std::next(entry);
  releaseList.splice(releaseList.end(), children, entry);
  return next;
}

void clsObjectManager::update() {
  clsMapGimmick_Anime::update();
  if (gimmickState == kObjectManagerSource) {
    const auto interval = static_cast<float>(spawnInterval);
    if (spawnTimer.frame < interval) spawnTimer.step();
    // While the spawner is full the timer waits at the interval: a child comes in the update after
    // a place frees.
    if (spawnTimer.frame >= interval && static_cast<int>(children.size()) < maxAlive && limitAllows()) {
      childRecord.animeSeq = spawnSequence;
      spawnChild();
      spawnTimer.frame = 0.0f;
    }
  }
  for (auto entry = children.begin(); entry != children.end();) {
    entry->child->update();
    entry = entry->child->isRemoved() ? retire(entry) : std::next(entry);
  }
  for (auto entry = releaseList.begin(); entry != releaseList.end();) {
    // A child still in a character's hands (or in its sights) waits until the character lets go.
    if (--entry->countdown > 0 || objectManagerInHand(getMap(), entry->child.get())) {
      ++entry;
      continue;
    }
    entry->child->release();
    entry = releaseList.erase(entry);
  }
  clsMap* map = getMap();
  if (map == nullptr) return;
  const float lowerEdge = map->lowerBound();
  for (auto entry = children.begin(); entry != children.end();) {
    clsMapGimmick_Anime& child = *entry->child;
    if (child.getPosition().y >= lowerEdge) {
      ++entry;
      continue;
    }
    child.setEnable(false);
    child.setRemoved(true);
    entry = retire(entry);
  }
}

void clsObjectManager::preStep() {
  clsMapGimmick_Anime::preStep();
  for (stcSpawnedChild& entry : children) {
    // What the map does for its own gimmicks before a step: objects that are gone leave the touch
    // lists.
    entry.child->pruneTouchList();
    entry.child->preStep();
  }
}

void clsObjectManager::rejoin() {
  clsMapGimmick_Anime::rejoin();
  for (stcSpawnedChild& entry : children) entry.child->rejoin();
}

void clsObjectManager::postStep() {
  clsMapGimmick_Anime::postStep();
  for (stcSpawnedChild& entry : children) entry.child->postStep();
}

void clsObjectManager::draw() {
  clsMapGimmick_Anime::draw();
  for (stcSpawnedChild& entry : children) entry.child->draw();
}

void clsObjectManager::clearChildren() {
  releaseList.splice(releaseList.end(), children);
  nextIndex = 0;
  freeIndices.clear();
}

void clsObjectManager::deleteReleased() {
  for (stcSpawnedChild& entry : releaseList) entry.child->release();
  releaseList.clear();
}

}  // namespace Tavrin
