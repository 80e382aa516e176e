#pragma once
// The start task: the first task of the game. It queues everything the whole game loads once
// (database tables, fonts, shared animations, resident textures, particle textures, the save
// image), waits until every load queue is empty, chooses the start (a new game at stage 101, or
// the saved stage and entry) and switches to a stage task there. It draws nothing. Main thread.
#include "game/framework/Task.h"

namespace Tavrin {

class clsTask_GameStart : public clsTask {
 public:
  int getKind() const override { return kTaskKindGameStart; }
  void setup(int argument) override;
  void init() override;

 private:
  void onUpdate();
  void loadsQueued() {}
};

// The stage task the start task switches to: the stage and entry of a new game or of the save.
void chooseStartStage(int& stageId, int& entry);

}  // namespace Tavrin
