#pragma once
// The object spawner (gimmick kind 6): a supply of identical objects. In state 0 it is a pile from
// which the giant lifts a fresh object each time (lifting it hands him a new child instead of the
// spawner); in state 1 it drops a new object every spawnInterval frames of channel B while fewer
// than maxAlive live. Every child is an animated gimmick built from a copy of the spawner's own
// record (its triggers and actions included); the spawner itself keeps none of them.
//
// Ownership: the spawner owns its children and runs their frame phases itself; they are not in
// the map's gimmick list. A child that is removed (by its own actions, or by falling below the
// map) leaves the living list at once, its index is free for the next child, and it is deleted
// five updates later, so nothing that touched it in the meantime is left reaching a freed object.
// Main thread only.
#include <list>
#include <memory>
#include <vector>

#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/FrameCounter.h"

namespace Tavrin {

struct stcSpawnedChild {
  int index = 0;
  // Updates left before a removed child is deleted; one still in a character's hands waits for it
  // to let go.
  int countdown = 5;
  std::unique_ptr<clsMapGimmick_Anime> child;
};

class clsObjectManager : public clsMapGimmick_Anime {
 public:
  static constexpr int kDeleteCountdown = 5;

  clsObjectManager();
  ~clsObjectManager() override;

  void init(clsMap* map, const stcMapGimmick* record) override;
  void release() override;
  void update() override;
  void preStep() override;
  void rejoin() override;
  void postStep() override;
  // on false: null, and the spawner stays as it is. on true: a new child, already disabled (the
  // object a lifting giant carries), or null while the spawner is full, exhausted or not a pile.
  clsObject* setDisable(bool on) override;
  // Enabled, not disabled, a pile (state 0) with room and its limit not reached.
  bool isActive() const override;
  void draw() override;

  // Builds a child from childRecord; its index (the last freed one first).
  int spawnChild();
  // Every living child waits to be deleted; indices start again at 0.
  void clearChildren();
  // Deletes every child that waits to be deleted, at once.
  void deleteReleased();

  // Whether another child may be made at all.
  bool limitAllows() const { return spawnLimit == -1 || spawnedCount < spawnLimit; }

  std::list<stcSpawnedChild> children;
  std::list<stcSpawnedChild> releaseList;
  std::vector<int> freeIndices;
  int nextIndex = 0;
  stcMapGimmick childRecord{};
  stcMapGimmick ownRecord{};
  int maxAlive = 3;
  int spawnInterval = 30;
  stcFrameCounter spawnTimer;
  int spawnSequence = 1000;
  int spawnLimit = -1;
  int spawnedCount = 0;

 private:
  // The entry leaves the living children; its index is free and it is deleted later.
  std::list<stcSpawnedChild>::iterator retire(std::list<stcSpawnedChild>::iterator entry);
};

}  // namespace Tavrin
