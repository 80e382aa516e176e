#include "game/framework/SaveDataQueue.h"

#include "game/framework/LoadManager.h"
#include "game/framework/Settings.h"
#include "platform/ui/MessageBox.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

namespace {

// Frames of the saving mark: the write waits until it shows, the item until it has played.
constexpr int kWriteFrame = 15;
constexpr int kDoneFrame = 32;

enum eSavePhase { SAVE_WAIT_MARK = 0, SAVE_WRITE = 1, SAVE_WAIT_END = 2, SAVE_ASK_RETRY = 3 };

}  // namespace

bool clsLoadQueueLoadSaveData::isComplete() {
  switch (phase_) {
    case 0: phase_ = 1; return false;
    case 1:
      if (target_ != nullptr) readSaveDataFile(kSaveDataPath, *target_);
      // The volume levels belong to the settings, whatever the file held.
      g_saveData.bgmVolume = static_cast<std::int16_t>(g_settings.bgmVolume);
      g_saveData.seVolume = static_cast<std::int16_t>(g_settings.seVolume);
      phase_ = 2;
      return false;
    default: return true;
  }
}

clsLoadQueueSaveSaveData::clsLoadQueueSaveSaveData(const stcSaveData* source, clsLoadIndicator* savingMark)
    : savingMark_(savingMark != nullptr ? savingMark : &getLoadManager().savingMark()),
      askerGate_(platform::threadDebugOutputGateRef()) {
  if (source == nullptr) {
    Dovk::Core::debugPrintf("clsLoadQueueSaveSaveData: no image to save\n");
    return;
  }
  copy_ = std::make_unique<stcSaveData>();
  makeSaveCopy(*source, *copy_);
}

clsLoadQueueSaveSaveData::~clsLoadQueueSaveSaveData() {
  // After a write or a No in the retry box the item only waits for the mark: nothing is left to do.
  if (!copy_ || phase_ == SAVE_WAIT_END) return;
  const platform::HeldThreadDebugOutputGate gate(askerGate_);
  if (!writeSaveDataFile(kSaveDataFolder, kSaveDataPath, *copy_)) {
    Dovk::Core::debugPrintf("clsLoadQueueSaveSaveData: the save could not be written before the end\n");
  }
}

void clsLoadQueueSaveSaveData::start() { savingMark_->restart(); }

bool clsLoadQueueSaveSaveData::markReached(int frame) const {
  return static_cast<int>(savingMark_->getFrame()) >= frame;
}

bool clsLoadQueueSaveSaveData::askRetry() {
  platform::MessageBoxRequest box;
  box.caption = "Error";
  box.text = g_languageId == 1 ? "セーブデータの保存に失敗しました。\n再度セーブデータの保存を行いますか？"
                               : "Failed to save.\nWould you like to try again?";
  box.buttons = platform::MessageBoxButtons::YesNo;
  box.icon = platform::MessageBoxIcon::Information;
  // Where nobody can answer, Yes would write again, fail again and ask again on every other frame
  // for ever: the save is given up as a player's No gives it up, the old file left as it was.
  box.unattendedAnswer = platform::kAnswerNo;
  return platform::showMessageBox(box) == platform::kAnswerYes;
}

bool clsLoadQueueSaveSaveData::isComplete() {
  if (!copy_) return true;
  const platform::HeldThreadDebugOutputGate gate(askerGate_);
  switch (phase_) {
    case SAVE_WAIT_MARK:
      if (markReached(kWriteFrame)) phase_ = SAVE_WRITE;
      return false;
    case SAVE_WRITE:
      phase_ = writeSaveDataFile(kSaveDataFolder, kSaveDataPath, *copy_) ? SAVE_WAIT_END : SAVE_ASK_RETRY;
      return false;
    case SAVE_WAIT_END: return markReached(kDoneFrame);
    case SAVE_ASK_RETRY:
      // Yes tries again; No gives the save up, leaving the old file as it was.
      phase_ = askRetry() ? SAVE_WRITE : SAVE_WAIT_END;
      return false;
    default: return true;
  }
}

}  // namespace Tavrin
