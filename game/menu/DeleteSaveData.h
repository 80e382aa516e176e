#pragma once
// The load item that removes the save file for the pause menu's save-data deletion. It runs inside
// the load manager's step on the main thread: the first poll only starts it, the second removes
// "savedata/savedata.sav", the third completes. The live image is left alone: the menu resets it
// once the load manager is idle and it has seen that the file is gone.
#include "game/framework/LoadQueue.h"
#include "game/framework/SaveData.h"

namespace Tavrin {

class clsLoadQueueDeleteSaveData : public clsLoadQueue {
 public:
  bool isComplete() override;
  int getKind() const override { return kLoadKindLoadSaveData; }

 private:
  int phase_ = 0;
};

// True when no save file is left at the game's save path (a file that was never there counts as
// deleted).
bool isSaveFileGone();

}  // namespace Tavrin
