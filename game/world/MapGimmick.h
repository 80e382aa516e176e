#pragma once
// The least of a map gimmick that the map and the objects rely on; the gimmick module derives
// every gimmick kind from it and fills the factory at start-up. Main thread only.
#include <functional>
#include <vector>

#include "game/MapGimmickRecord.h"
#include "game/world/Object.h"

namespace Tavrin {

class clsMapGimmick : public clsObject {
 public:
  int getKind() const override { return OBJECT_KIND_GIMMICK; }

  // Drops touching objects that are disabled or removed; before every physics step.
  virtual void pruneTouchList() {}
  // Makes again the joints the gimmick keeps between objects, once every gimmick's pre-step has
  // rebuilt its body: a body built afresh loses its joints, and the other end of a joint may be
  // rebuilt by a gimmick that comes later in the stage's records.
  virtual void rejoin() {}
  // The map's background pass and its draw pass.
  virtual void drawBehind() {}
  virtual void draw() {}
  // This gimmick, its parent and every gimmick whose parent it is, recursively, each once.
  virtual void collectLinkedGimmicks(std::vector<clsMapGimmick*>& out) { out.push_back(this); }
  // An action of this type (101 keeps the gimmick out of a disable).
  virtual bool hasActionType(int) const { return false; }
  // Plays a sequence of the gimmick's animation; gimmicks without one ignore it.
  virtual void setAnimeSeq(int) {}
  // The hit-area kind of one of the gimmick's fixtures at its animation's current frame (4 and 2
  // the damaging areas): the world's getFixtureHitKind unless a kind knows better.
  virtual int getFixtureHitKind(const b2Fixture* fixture) const;
  // The motion its animation plays; 0 without one.
  virtual int getAnimeMotion() const { return 0; }
  // The frame its animation shows; 0 without one.
  virtual float getAnimeFrame() const { return 0.0f; }
  // {maxX, maxY, minX, minY} of the hit areas of its animation's current motion at the gimmick's
  // scale, relative to its place; zeros without one.
  virtual stcIntRect getAnimeHitAreaBox() const { return {}; }
  // The triggers' per-frame work and the actions' queues.
  virtual void updateGimmick() {}
  // The record's body mode; 1 lets the giant lift the gimmick.
  virtual int getLiftType() const { return 0; }
  // The gimmick that stands in under key (a bookshelf's slots); looking a key up keeps an empty
  // entry for it.
  virtual clsMapGimmick* getSubstitute(int) { return nullptr; }

  // The record belongs to the table the map holds.
  const stcMapGimmick* record_ = nullptr;
  int stageMask_ = 0;
  bool removeWhenFallen_ = false;
  // Shared state that triggers, actions, scripts and the characters read.
  int gimmickState = 0;
  // 0 free, 1 held by the girl, 2 placed on a shelf.
  int bookState = 0;
  // A deadly gimmick makes a character that touches its damaging areas miss with missReason.
  bool deadly = false;
  int missReason = 0;

 protected:
  void collectDisableGroup(std::vector<clsObject*>& out) override {
    std::vector<clsMapGimmick*> linked;
    collectLinkedGimmicks(linked);
    out.assign(linked.begin(), linked.end());
  }
  bool keepsEnabledWhenDisabled() const override { return hasActionType(101); }
};

// Builds the gimmick of the record's kind in memory (or on the heap when memory is null) and
// initialises it from the record; null for a kind it does not know, with nothing built. Filled by
// the gimmick module at start-up; empty: no kind is known.
using MapGimmickFactory = std::function<clsMapGimmick*(const stcMapGimmick* record, class clsMap* map, void* memory)>;
extern MapGimmickFactory g_mapGimmickFactory;

clsMapGimmick* createMapGimmick(const stcMapGimmick* record, clsMap* map, void* memory);

// The object as a map gimmick, or null when it is none (or null).
inline clsMapGimmick* asMapGimmick(clsObject* object) {
  return object != nullptr && object->getKind() == OBJECT_KIND_GIMMICK ? dynamic_cast<clsMapGimmick*>(object) : nullptr;
}
inline const clsMapGimmick* asMapGimmick(const clsObject* object) {
  return object != nullptr && object->getKind() == OBJECT_KIND_GIMMICK ? dynamic_cast<const clsMapGimmick*>(object)
                                                                       : nullptr;
}

}  // namespace Tavrin
