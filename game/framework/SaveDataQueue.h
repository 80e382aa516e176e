#pragma once
// The load items that read and write the save file inside the load manager's step. Both run on
// the main thread and do their file work synchronously, so a save holds up its frame for the time
// of the write.
#include <memory>

#include "platform/kernel/DebugOutput.h"

#include "game/framework/LoadIndicator.h"
#include "game/framework/LoadQueue.h"
#include "game/framework/SaveData.h"

namespace Tavrin {

// Reads "savedata/savedata.sav" into the target (queue 3 at start): a missing file gives the
// partial reset. Afterwards the volume levels of g_saveData are those of the settings.
class clsLoadQueueLoadSaveData : public clsLoadQueue {
 public:
  explicit clsLoadQueueLoadSaveData(stcSaveData* target) : target_(target) {}
  bool isComplete() override;
  int getKind() const override { return kLoadKindLoadSaveData; }

 private:
  stcSaveData* target_;
  int phase_ = 0;
};

// Writes a copy of the image taken at construction, so later changes of the live image are not in
// this save. It waits for the saving mark to show (frame 15 from the mark's restart at the item's
// start), writes, and completes when the mark has played to frame 32. A failed write asks whether to try again; the old
// file stays intact. What its work writes to the debug output (a failed write, the retry box where
// nobody can answer it) passes the debug-output gate of whoever queued it (a script's log bound),
// while that gate lives.
class clsLoadQueueSaveSaveData : public clsLoadQueue {
 public:
  // The indicator is the load manager's saving mark unless given.
  explicit clsLoadQueueSaveSaveData(const stcSaveData* source, clsLoadIndicator* savingMark = nullptr);
  // An item deleted unfinished (the load manager's clear when the game quits while the saving
  // mark shows) writes its copy once, without the retry box, unless the save was written or given
  // up already: quitting must not lose the progress just saved.
  ~clsLoadQueueSaveSaveData() override;
  // The saving mark starts over, so this save's timing counts from its first frame.
  void start() override;
  bool isComplete() override;
  // Frees the copy.
  void finish() override { copy_.reset(); }
  int getKind() const override { return kLoadKindSaveSaveData; }

 private:
  bool markReached(int frame) const;
  // The retry box; true when the player asks for another attempt.
  static bool askRetry();

  std::unique_ptr<stcSaveData> copy_;
  clsLoadIndicator* savingMark_;
  int phase_ = 0;
  // The thread's gate when the item was made.
  std::weak_ptr<platform::DebugOutputGate> askerGate_;
};

}  // namespace Tavrin
