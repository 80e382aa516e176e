#pragma once
// What the pause menu asks of the stage task, which lives in the layer above the menu: the stage it
// plays, leaving it for another stage, the new stage task of a travel, and the characters' head
// decoration. The stage hooks fill these at start-up; tests fill their own. An empty member means
// there is no stage task: the call does nothing, or the default written beside it applies.
// Main thread only.
#include <functional>

namespace Tavrin {

struct stcTimeAttack;

struct stcMenuHooks {
  // The stage of the running stage task, or -1 when the current task is none.
  std::function<int()> runningStageId;
  // The running stage task is left for stage: the time-attack bookkeeping of leaving it.
  std::function<void(int stage)> leaveStage;
  // A new stage task (start kind 1) on stage at entry 0, running the time attack of record (null
  // for none), becomes the next task.
  std::function<void(int stage, const stcTimeAttack* record)> startStage;
  // Both characters of the running stage task show or hide their head decoration by the flags.
  std::function<void()> updateHeadLayers;
};

extern stcMenuHooks g_menuHooks;

// The collection cursor kept between openings of the menu (board pixels, not saved).
struct stcCollectionCursor {
  float x = 912.0f;
  float y = 736.0f;
};
extern stcCollectionCursor g_collectionCursor;

// The menu's process-wide state back to its start: no hooks, the collection cursor at its start.
void resetMenuState();

}  // namespace Tavrin
