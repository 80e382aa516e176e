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

class clsTask_MainGame;

// The stage and entry of a new game (every flag cleared, then 918 and 2101 set) or of the save.
void chooseStartStage(int& stageId, int& entry);
// The stage task the start task switches to, for the chosen stage (marked visited); a menu run
// of a time attack left unfinished is ended first. The caller owns the task.
clsTask_MainGame* createStartStageTask();

}  // namespace Tavrin
