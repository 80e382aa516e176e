// The pause page: the volumes, the language, the entries of the option pages, quitting, and the
// deletion of the save data with its two questions, its message and the restart of the game.
#include <algorithm>
#include <string>

#include "game/Database.h"
#include "game/framework/Cursor.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/framework/Task.h"
#include "game/menu/DeleteSaveData.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"
#include "platform/sound/SoundEngine.h"
#include "platform/ui/MessageBox.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

using namespace menuinternal;

namespace {

constexpr int kVolumeLevelMax = 5;

// A volume of the save image as a level: one outside the levels (a damaged save, or one of another
// build) is held to the nearest and reported.
std::int8_t savedVolumeLevel(std::int16_t stored, const char* what) {
  const int level = std::clamp<int>(stored, 0, kVolumeLevelMax);
  if (level != stored) {
    Dovk::Core::debugPrintf("clsPauseMenu: the saved %s volume %d lies outside 0 to %d; %d is used\n", what, stored,
                            kVolumeLevelMax, level);
  }
  return static_cast<std::int8_t>(level);
}

}  // namespace

void clsPauseMenu::updatePausePage() {
  for (stcMenuRow& row : pauseRows_) row.highlightFrame = std::clamp(row.highlightFrame + 1, 0, 6);
  languageValue_.update(true);
  if (subState_ == 0 && checkCloseInput()) return;
  if (!stepTabPageFrames()) return;
  switch (subState_) {
    case 0: break;
    case kPauseSubDeleteAsk:
    case kPauseSubDeleteConfirm: updateDeleteDialog(); return;
    case kPauseSubDeleteWait: updateDeleteWait(); return;
    case kPauseSubDeleted: updateDeletedMessage(); return;
    case kPauseSubQuitAsk: updateQuitDialog(); return;
    default: return;
  }
  if (checkTabSwitch()) return;
  const auto chosen = [this](int row) {
    return pauseRow_ == row &&
           (isMenuPress(BUTTON_CROSS) || isRectClicked(kMenuRectPauseRow0 + row) || isRectClicked(kMenuRectDecide));
  };
  if (chosen(kPauseRowDelete)) {
    enterDialog(kPauseSubDeleteAsk);
    playMenuSoundId(kMenuSeDecide);
  } else if (chosen(kPauseRowDisplay)) {
    setState(MENU_STATE_DISPLAY);
    playMenuSoundId(kMenuSeDecide);
  } else if (chosen(kPauseRowKeys)) {
    setState(MENU_STATE_KEYCONFIG);
    playMenuSoundId(kMenuSeDecide);
  } else if (chosen(kPauseRowQuit)) {
    setSubState(kPauseSubQuitAsk);
    choice_ = 1;
    playMenuSoundId(kMenuSeDecide);
  } else {
    updateCursorKeys();
  }
}

void clsPauseMenu::updateDeleteDialog() {
  // A yes keeps the dialog shown: the next one follows at once.
  const bool declined = choice_ == 1 || dialogCancelled_ != 0;
  stcDialogStep step;
  step.fadeOut = declined;
  switch (stepDialog(step)) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active: {
      bool decided = true;
      if (isRectClicked(kMenuRectYes)) {
        choice_ = 0;
        playMenuSoundId(kMenuSeDecide);
      } else if (isRectClicked(kMenuRectNo)) {
        choice_ = 1;
        playMenuSoundId(kMenuSeCancel);
      } else if (isMenuPress(BUTTON_CROSS)) {
        playMenuSoundId(choice_ == 0 ? kMenuSeDecide : kMenuSeCancel);
      } else if (isCancelPressed()) {
        dialogCancelled_ = 1;
        playMenuSoundId(kMenuSeCancel);
      } else {
        decided = false;
        updateCursorKeys();
      }
      if (!decided) return;
      ++subFrame_;
      if (subState_ == kPauseSubDeleteConfirm && choice_ == 0 && dialogCancelled_ == 0) queueSaveDataDeletion();
      return;
    }
    case eDialogPhase::Finished: break;
  }
  if (declined) {
    finishDialog(0);
    return;
  }
  subState_ = subState_ == kPauseSubDeleteAsk ? kPauseSubDeleteConfirm : kPauseSubDeleteWait;
  choice_ = 1;
  subFrame_ = 0;
}

void clsPauseMenu::queueSaveDataDeletion() {
  clsLoadManager& loads = getLoadManager();
  loads.mode = LOAD_MODE_BACKGROUND;
  loads.enqueue(kMenuLoadQueue, std::make_unique<clsLoadQueueDeleteSaveData>());
  loads.requestLoadMode(LOAD_MODE_BLOCK);
}

void clsPauseMenu::updateDeleteWait() {
  if (!getLoadManager().isIdle()) return;
  if (!isSaveFileGone()) {
    // The file is still there: nothing was deleted, so the progress in memory stays as it is and
    // the player is told instead of being shown the deletion message.
    Dovk::Core::debugPrintf("The save data was not deleted; the game goes on with it\n");
    platform::MessageBoxRequest box;
    box.caption = "Error";
    box.text = languageId() == 1 ? "セーブデータの削除に失敗しました。" : "Failed to delete the save data.";
    box.buttons = platform::MessageBoxButtons::Ok;
    box.icon = platform::MessageBoxIcon::Error;
    platform::showMessageBox(box);
    playMenuSoundId(kMenuSeCancel);
    finishDialog(0);
    return;
  }
  // The volumes belong to the settings: a new game keeps the ones the player set.
  const std::int16_t bgm = g_saveData.bgmVolume;
  const std::int16_t se = g_saveData.seVolume;
  resetSaveData();
  g_saveData.bgmVolume = bgm;
  g_saveData.seVolume = se;
  setFlag(kFlagNewGameAfterDeletion, 1);
  setFlag(kFlagSaveDataDeleted, 1);
  subState_ = kPauseSubDeleted;
  subFrame_ = 0;
}

void clsPauseMenu::updateDeletedMessage() {
  constexpr int kRestartFrame = 42;
  if (subFrame_ > kMenuPageSwitchFrame) {
    if (subFrame_ < kRestartFrame) {
      ++subFrame_;
    } else {
      setState(MENU_STATE_RESTART);
      subFrame_ = 0;
    }
    return;
  }
  stcDialogStep step;
  step.fadeIn = false;
  switch (stepDialog(step)) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active:
      if (isMenuPress(BUTTON_CROSS) || isMenuPress(BUTTON_CIRCLE) ||
          (g_mouseBits & (kMouseLeftReleased | kMouseRightReleased)) != 0) {
        ++subFrame_;
        screenFadeStart(0xFF000000u, 15, -10.0f, 0);
        playMenuSoundId(kMenuSeDecide);
      }
      return;
    case eDialogPhase::Finished:
      dialog_.setColor(kMenuTintHidden);
      ++subFrame_;
      return;
  }
}

void clsPauseMenu::updateQuitDialog() {
  if (subFrame_ < 0) return;  // quitting: the frame loop ends after this frame
  switch (stepDialog()) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active: {
      const bool cross = isMenuPress(BUTTON_CROSS);
      if (isRectClicked(kMenuRectYes) || (cross && choice_ == 0)) {
        subFrame_ = -1;
        getScreenInfo().quit = 1;
      } else if (isRectClicked(kMenuRectNo) || (cross && choice_ == 1) || isCancelPressed()) {
        playMenuSoundId(kMenuSeCancel);
        ++subFrame_;
      } else {
        updateCursorKeys();
      }
      return;
    }
    case eDialogPhase::Finished:
      setSubState(0);
      dialog_.setColor(kMenuTintHidden);
      return;
  }
}

void clsPauseMenu::setLanguageValueMotion() {
  languageValue_.setMotion((pauseRow_ == kPauseRowLanguage ? 347 : 345) + (languageId() != 0 ? 1 : 0));
}

void clsPauseMenu::updatePauseCursor(bool up, bool down, bool left, bool right) {
  if (subState_ != 0) {
    updateDialogChoice(left, right);
    return;
  }
  const int oldRow = pauseRow_;
  const int oldBgm = bgmLevel_;
  const int oldSe = seLevel_;
  const int oldLanguage = languageId();
  const auto stepLevel = [](std::int8_t& level, int step, int lockAt) {
    level = static_cast<std::int8_t>((level + step) % kVolumeLevels);
    if (level == lockAt) inputLockUntilRelease();
  };
  // Cross held on a volume row turns it up like Right.
  if ((pauseRow_ == kPauseRowBgm || pauseRow_ == kPauseRowSe) && isMenuRepeat(BUTTON_CROSS)) right = true;
  if (left || (g_mouseBits & kMouseWheelAbove) != 0) {
    if (pauseRow_ == kPauseRowBgm) stepLevel(bgmLevel_, kVolumeLevels - 1, 0);
    if (pauseRow_ == kPauseRowSe) stepLevel(seLevel_, kVolumeLevels - 1, 0);
    if (pauseRow_ == kPauseRowLanguage && languageId() != 0) setLanguageId(0);
  } else if (right || (g_mouseBits & kMouseWheelBelow) != 0) {
    if (pauseRow_ == kPauseRowBgm) stepLevel(bgmLevel_, 1, kVolumeLevelMax);
    if (pauseRow_ == kPauseRowSe) stepLevel(seLevel_, 1, kVolumeLevelMax);
    if (pauseRow_ == kPauseRowLanguage && languageId() != 1) setLanguageId(1);
  } else if (up) {
    pauseRow_ = static_cast<std::int8_t>((pauseRow_ + kPauseRowCount - 1) % kPauseRowCount);
    if (pauseRow_ == 0) inputLockUntilRelease();
  } else if (down) {
    pauseRow_ = static_cast<std::int8_t>((pauseRow_ + 1) % kPauseRowCount);
    if (pauseRow_ == kPauseRowCount - 1) inputLockUntilRelease();
  }
  if (pauseRow_ == oldRow && g_cursorMoved) {
    for (int row = 0; row < kPauseRowCount; ++row) {
      if (isCursorInRect(kMenuRectPauseRow0 + row)) {
        pauseRow_ = static_cast<std::int8_t>(row);
        break;
      }
    }
  }
  // Dragging on a gauge walks the level one step a frame towards the cell under the cursor.
  const auto dragLevel = [this](std::int8_t& level, int firstCell) {
    int target = level;
    for (int cell = 0; cell < kVolumeLevels; ++cell) {
      if (isCursorInRect(firstCell + cell)) target = cell;
    }
    if (target < level) level = static_cast<std::int8_t>((level + kVolumeLevels - 1) % kVolumeLevels);
    if (target > level) level = static_cast<std::int8_t>((level + 1) % kVolumeLevels);
  };
  const bool leftHeld = (g_mouseBits & kMouseLeftHeld) != 0;
  if (leftHeld && isCursorInRect(kMenuRectPauseRow0 + kPauseRowBgm)) {
    dragLevel(bgmLevel_, kMenuRectBgmLevel0);
  } else if (leftHeld && isCursorInRect(kMenuRectPauseRow0 + kPauseRowSe)) {
    dragLevel(seLevel_, kMenuRectSeLevel0);
  } else if (isRectClicked(kMenuRectEnglish)) {
    setLanguageId(0);
  } else if (isRectClicked(kMenuRectJapanese)) {
    setLanguageId(1);
  }
  if (pauseRow_ == kPauseRowLanguage && languageId() == oldLanguage && isMenuPress(BUTTON_CROSS)) {
    setLanguageId(languageId() == 0 ? 1 : 0);
  }

  if (pauseRow_ != oldRow) {
    playCursorSound();
    pauseRows_[oldRow].highlightFrame = 0;
    pauseRows_[pauseRow_].highlightFrame = 0;
    syncVolumeGauges();
    setLanguageValueMotion();
  }
  platform::sound::SoundEngine& engine = platform::sound::soundEngine();
  if (bgmLevel_ != oldBgm) {
    bgmLevel_ = static_cast<std::int8_t>(std::clamp<int>(bgmLevel_, 0, kVolumeLevelMax));
    engine.setGameParameter("BGM_Volume", static_cast<float>(bgmLevel_ * 20));
    g_saveData.bgmVolume = bgmLevel_;
    playCursorSound();
    bgmGauge_.setFrameValue(static_cast<float>(bgmLevel_));
    bgmKnob_.setFrameValue(static_cast<float>(bgmLevel_));
  }
  if (seLevel_ != oldSe) {
    engine.setGameParameter("SFX_Volume", static_cast<float>(seLevel_ * 20));
    g_saveData.seVolume = seLevel_;
    playCursorSound();
    seGauge_.setFrameValue(static_cast<float>(seLevel_));
    seKnob_.setFrameValue(static_cast<float>(seLevel_));
  }
  if (languageId() != oldLanguage) {
    playCursorSound();
    applyLanguage();
    setLanguageValueMotion();
  }
}

void clsPauseMenu::resetPausePage() {
  pauseRow_ = 0;
  setDepth(dialog_, -5.0f);
  for (clsAnime* anime : {&pauseTitle_, &bgmGauge_, &seGauge_, &languageValue_}) setDepth(*anime, -3.0f);
  setDepth(bgmKnob_, -4.0f);
  setDepth(seKnob_, -4.0f);
  for (stcMenuRow& row : pauseRows_) {
    setDepth(row.anime, -4.0f);
    row.highlightFrame = 6;
  }
  setLanguageValueMotion();
  setPausePageTint(kMenuTintHidden);
  dialog_.setColor(kMenuTintHidden);
  syncVolumeGauges();
}

void clsPauseMenu::setPausePageTint(std::uint32_t tint) {
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  for (clsAnime* anime : {&tabBar_, &pauseTitle_, &bgmGauge_, &seGauge_, &bgmKnob_, &seKnob_, &languageValue_}) {
    anime->setColor(tint);
  }
  for (stcMenuRow& row : pauseRows_) row.anime.setColor(tint);
}

void clsPauseMenu::syncVolumeGauges() {
  bgmGauge_.setFrameValue(static_cast<float>(bgmLevel_));
  bgmKnob_.setFrameValue(static_cast<float>(bgmLevel_));
  seGauge_.setFrameValue(static_cast<float>(seLevel_));
  seKnob_.setFrameValue(static_cast<float>(seLevel_));
}

void clsPauseMenu::applySavedVolumes() {
  bgmLevel_ = savedVolumeLevel(g_saveData.bgmVolume, "music");
  seLevel_ = savedVolumeLevel(g_saveData.seVolume, "effects");
  platform::sound::SoundEngine& engine = platform::sound::soundEngine();
  engine.setGameParameter("BGM_Volume", static_cast<float>(bgmLevel_ * 20));
  engine.setGameParameter("SFX_Volume", static_cast<float>(seLevel_ * 20));
  g_saveData.bgmVolume = bgmLevel_;
  g_saveData.seVolume = seLevel_;
}

void clsPauseMenu::updateRestart() {
  ++stateFrame_;
  // The fade ends at 0: the page stays hidden while the new game is started.
  const std::uint32_t tint = menuTint(fadeAlpha(std::max(0.0, 255.0 - stateFrame_ * 8.5)));
  for (clsAnime* anime : {&tabLabelPause_, &tabLabelMap_, &tabLabelCollection_, &tabBar_, &dimmer_, &frame_}) {
    anime->setColor(tint);
  }
  setPausePageTint(tint);
  if (stateFrame_ == kMenuFadeFrames) {
    subFrame_ = 0;
    return;
  }
  if (stateFrame_ < kMenuFadeFrames) return;
  ++subFrame_;
  if (subFrame_ == kMenuFadeFrames) {
    getLoadManager().showIndicator();
    clsTask* task =
        g_frameworkHooks.createStageTask ? g_frameworkHooks.createStageTask(1, kMenuRestartStage, 0) : nullptr;
    if (task != nullptr) {
      task->requestSwitch();
    } else {
      Dovk::Core::debugPrintf("clsPauseMenu: no stage task can be made for the new game\n");
    }
    return;
  }
  // The menu goes as soon as the new task's loads are queued.
  if (!getLoadManager().isIdle()) close();
}

}  // namespace Tavrin
