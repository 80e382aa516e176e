#include "game/menu/PauseMenu.h"

#include <algorithm>
#include <cstring>

#include "game/Database.h"
#include "game/framework/Cursor.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LaterPiece.h"
#include "game/framework/LoadManager.h"
#include "game/framework/LoadQueue.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/framework/Task.h"
#include "game/menu/DeleteSaveData.h"
#include "game/world/ObjectSound.h"
#include "platform/sound/SoundEngine.h"
#include "platform/ui/MessageBox.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"

namespace Tavrin {

namespace {

// Game flag: the menu opens on the map tab.
constexpr int kFlagOpenOnMap = 5101;
constexpr int kMenuLoadQueue = 1;
constexpr int kFrameMotion = 500;
constexpr int kFrameMotionOptions = 501;
constexpr int kVolumeLevelMax = 5;

// The cell cursor's motions of the key configuration.
constexpr int kKeyCursorMotion = 1900;
constexpr int kKeyCursorWaiting = 1901;

// The graphics manager's vertical-sync setting, or the one read at start-up without it.
bool graphicsVsyncOn() { return g_frameworkHooks.graphicsVsync ? g_frameworkHooks.graphicsVsync() : g_settings.vsync; }

// Japanese motions follow the English ones by this step.
int japaneseStep(int step) { return languageId() == 1 ? step : 0; }

// A sprite of the menu's animation set, placed in screen pixels at depth z.
void setupSprite(clsAnime& anime, int motion, float depth) {
  anime.setup(clsPauseMenu::kAnimeBank, clsPauseMenu::kAnimeFile, clsPauseMenu::kAnimeDataId, motion);
  anime.coordinateMode_ = kAnimeCoordScreen;
  anime.position_ = clsVector3{0.0f, 0.0f, depth, 1.0f};
}

void setDepth(clsAnime& anime, float depth) { anime.setPosition(clsVector3{0.0f, 0.0f, depth, 1.0f}); }

// Alpha of frame f of a fade: f * step, truncated to a byte.
std::uint32_t fadeAlpha(double value) { return static_cast<std::uint32_t>(static_cast<int>(value)) & 0xFFu; }

}  // namespace

clsPauseMenu::clsPauseMenu() : alive_(std::make_shared<clsPauseMenu*>(this)) {
  applySavedVolumes();
  noticeItemId_ = -1;

  // English motions first; the language switch then sets every motion that differs in Japanese.
  setupSprite(dimmer_, 2000, 0.0f);
  setupSprite(frame_, kFrameMotion, -2.0f);
  setupSprite(tabLabelPause_, 111, -5.0f);
  setupSprite(tabLabelMap_, 101, -5.0f);
  setupSprite(tabLabelCollection_, 121, -5.0f);
  setupSprite(tabBar_, 110, -6.0f);
  setupSprite(dialog_, 390, -5.0f);
  setupSprite(pauseTitle_, 302, -3.0f);
  for (stcMenuRow& row : pauseRows_) setupSprite(row.anime, 0, -4.0f);
  setupSprite(bgmGauge_, 316, -3.0f);
  setupSprite(seGauge_, 326, -3.0f);
  setupSprite(bgmKnob_, 315, -4.0f);
  setupSprite(seKnob_, 325, -4.0f);
  setupSprite(languageValue_, 345, -3.0f);
  setupSprite(displayTitle_, 400, -3.0f);
  for (stcMenuRow& row : displayRows_) setupSprite(row.anime, 0, -4.0f);
  setupSprite(resolutionValue_, 422, -3.0f);
  setupSprite(fullScreenValue_, 426, -4.0f);
  setupSprite(borderlessLabel_, 432, -3.0f);
  setupSprite(borderlessValue_, 436, -4.0f);
  setupSprite(vsyncValue_, 442, -4.0f);
  setupSprite(resolutionListFrame_, 450, -3.0f);
  setupSprite(resolutionMarker_, 452, -4.0f);
  setupSprite(keyTitle_, 1000, -3.0f);
  for (stcMenuRow& row : keyRows_) setupSprite(row.anime, 0, -4.0f);
  setupSprite(keyCursor_, 1900, -2.5f);
  setupSprite(keyPageMarker_, 1900, -2.5f);
  setupSprite(keyPageLabel_, 1015, -3.0f);
  setupSprite(mapFrame_, 690, 0.0f);
  setupSprite(mapCursor_, 10, 0.0f);
  for (stcMenuHighlight& highlight : mapHighlights_) setupSprite(highlight.anime, 0, 0.0f);
  setupSprite(collectionCursor_, 10, 0.0f);
  for (stcMenuHighlight& highlight : collectionHighlights_) setupSprite(highlight.anime, 0, 0.0f);
  setupSprite(pageGuide_, 790, -7.0f);
  pageGuide_.position_ = clsVector3{480.0f, 516.0f, -7.0f, 1.0f};
  applyLanguage();

  pauseRows_[0].valueAnime = &bgmKnob_;
  pauseRows_[1].valueAnime = &seKnob_;
  pauseRows_[2].valueAnime = &languageValue_;
  for (int row = 1; row < kDisplayRowCount; ++row) displayRows_[row].valueAnime = &fullScreenValue_;

  laterPiece("Menu: map rooms from the map table and collection items from the collection table");

  // The stage task may go before its loads have run (a newer task replaces it): the callback
  // then finds the token gone and does nothing.
  std::weak_ptr<clsPauseMenu*> token = alive_;
  getLoadManager().enqueue(kMenuLoadQueue, std::make_unique<clsLoadQueueCallBack>([token] {
                             if (const std::shared_ptr<clsPauseMenu*> menu = token.lock()) (*menu)->onSpritesLoaded();
                           }));
}

clsPauseMenu::~clsPauseMenu() {
  alive_.reset();
  releaseSoundObject();
}

std::vector<clsAnime*> clsPauseMenu::sprites() {
  std::vector<clsAnime*> all = {&tabLabelPause_, &tabLabelMap_, &tabLabelCollection_, &dimmer_, &frame_,
                                &tabBar_,        &dialog_,      &pauseTitle_};
  for (stcMenuRow& row : pauseRows_) all.push_back(&row.anime);
  for (clsAnime* anime : {&bgmGauge_, &seGauge_, &bgmKnob_, &seKnob_, &languageValue_, &displayTitle_}) {
    all.push_back(anime);
  }
  for (stcMenuRow& row : displayRows_) all.push_back(&row.anime);
  for (clsAnime* anime : {&resolutionValue_, &fullScreenValue_, &borderlessLabel_, &borderlessValue_, &vsyncValue_,
                          &resolutionListFrame_, &resolutionMarker_, &keyTitle_}) {
    all.push_back(anime);
  }
  for (stcMenuRow& row : keyRows_) all.push_back(&row.anime);
  for (clsAnime* anime : {&keyCursor_, &keyPageMarker_, &keyPageLabel_, &mapFrame_, &mapCursor_}) all.push_back(anime);
  for (stcMenuHighlight& highlight : mapHighlights_) all.push_back(&highlight.anime);
  all.push_back(&collectionCursor_);
  for (stcMenuHighlight& highlight : collectionHighlights_) all.push_back(&highlight.anime);
  all.push_back(&pageGuide_);
  return all;
}

void clsPauseMenu::onSpritesLoaded() {
  for (clsAnime* anime : sprites()) {
    // attachPlayers may move a sprite; the menu keeps its own screen placement.
    const clsVector3 position = anime->position_;
    anime->attachPlayers(true);
    anime->coordinateMode_ = kAnimeCoordScreen;
    anime->setPosition(position);
  }
  reset();
  tab_ = kMenuTabPause;
}

void clsPauseMenu::release() {
  for (clsAnime* anime : sprites()) anime->release();
  mapRooms_.clear();
  collectionItems_.clear();
  recordLines_.clear();
  selectedItem_ = nullptr;
  for (stcMenuHighlight& highlight : collectionHighlights_) highlight.item = nullptr;
  releaseSoundObject();
}

void clsPauseMenu::reset() {
  dialogCancelled_ = 0;
  closeFromViewer_ = 0;
  isOpen_ = 0;
  pauseAllowed_ = 1;
  state_ = MENU_STATE_CLOSED;
  subState_ = 0;
  fullScreen_ = 0;
  borderless_ = 0;
  vsync_ = 0;
  modeCursor_ = 0;
  modeCurrent_ = -1;
  modeCount_ = 0;
  keyColumn_ = 0;
  keyRow_ = 0;
  guideKind_ = 0;

  tab_ = static_cast<std::int8_t>(getFlag(kFlagOpenOnMap) != 0 ? kMenuTabMap : kMenuTabPause);
  if (noticeItemId_ > 0) {
    tab_ = kMenuTabCollection;
    subState_ = kMenuSubStateNoteViewer;
  }

  resetPausePage();
  resetMapPage();
  resetCollectionPage();
  resetDisplayPage();
  resetKeyConfigPage();

  stateFrame_ = 0;
  subFrame_ = 0;

  for (clsAnime* label : {&tabLabelPause_, &tabLabelMap_, &tabLabelCollection_}) {
    label->setColor(kMenuTintHidden);
    label->setPosition(clsVector3{0.0f, 0.0f, -5.0f, 1.0f});
  }
  tabBar_.setColor(kMenuTintHidden);
  setDepth(tabBar_, -6.0f);
  dimmer_.setColor(kMenuTintHidden);
  dimmer_.setPosition(clsVector3{0.0f, 0.0f, 0.0f, 1.0f});
  frame_.setColor(kMenuTintHidden);
  setDepth(frame_, -2.0f);

  applyLanguage();

  noticeItemId_ = -1;
  // A sound object still held would be lost by forgetting it: give it back first.
  releaseSoundObject();
  dragStartId_ = 0;
  isDragging_ = 0;
  isSnapping_ = 0;
  lastMouseX_ = 0;
  lastMouseY_ = 0;
}

void clsPauseMenu::open(int) {
  if (isOpen_ != 0) return;
  reset();
  isOpen_ = 1;
  if (state_ != MENU_STATE_OPENING) {
    state_ = MENU_STATE_OPENING;
    stateFrame_ = 0;
    if (subState_ != kMenuSubStateNoteViewer) {
      subState_ = 0;
      subFrame_ = 0;
    }
    guideKind_ = 0;
    frame_.setMotion(kFrameMotion);
  }
  playMenuSoundId(kMenuSeOpen);
}

void clsPauseMenu::close() {
  isOpen_ = 0;
  if (state_ != MENU_STATE_CLOSED) setState(MENU_STATE_CLOSED);
  releaseSoundObject();
}

void clsPauseMenu::setState(int state) {
  if (state_ == state) return;
  state_ = state;
  stateFrame_ = 0;
  if (subState_ != kMenuSubStateNoteViewer) {
    subState_ = 0;
    subFrame_ = 0;
  }
  if (state == MENU_STATE_DISPLAY) {
    resetDisplayPage();
    guideKind_ = 1;
  } else if (state == MENU_STATE_KEYCONFIG) {
    resetKeyConfigPage();
    guideKind_ = 3;
  } else if (state != MENU_STATE_CLOSING) {
    guideKind_ = 0;
  }
  if (state == MENU_STATE_DISPLAY || state == MENU_STATE_KEYCONFIG) {
    frame_.setMotion(kFrameMotionOptions);
  } else if (state != MENU_STATE_CLOSING) {
    frame_.setMotion(kFrameMotion);
  }
}

void clsPauseMenu::setSubState(int subState) {
  if (subState == subState_) return;
  subState_ = subState;
  subFrame_ = 0;
}

void clsPauseMenu::update() {
  switch (state_) {
    case MENU_STATE_OPENING: updateOpening(); break;
    case MENU_STATE_PAUSE: updatePausePage(); break;
    case MENU_STATE_MAP: updateMapPage(); break;
    case MENU_STATE_COLLECTION: updateCollectionPage(); break;
    case MENU_STATE_CLOSING: updateClosing(); break;
    case MENU_STATE_RESTART: updateRestart(); break;
    case MENU_STATE_DISPLAY: updateDisplayPage(); break;
    case MENU_STATE_KEYCONFIG: updateKeyConfigPage(); break;
    default: return;
  }
  for (clsAnime* anime : {&tabLabelPause_, &tabLabelMap_, &tabLabelCollection_, &tabBar_, &frame_, &dimmer_}) {
    anime->update(true);
  }
}

void clsPauseMenu::draw() {
  switch (state_) {
    case MENU_STATE_OPENING:
      if (tab_ >= kMenuTabPause && tab_ <= kMenuTabCollection) laterPiece("Menu: draw the page of the tab");
      break;
    case MENU_STATE_PAUSE: laterPiece("Menu: clsPauseMenu::drawPausePage"); break;
    case MENU_STATE_MAP: laterPiece("Menu: clsPauseMenu::drawMapPage"); break;
    case MENU_STATE_COLLECTION: laterPiece("Menu: clsPauseMenu::drawCollectionPage"); break;
    case MENU_STATE_CLOSING: laterPiece("Menu: clsPauseMenu::drawClosing"); break;
    case MENU_STATE_DISPLAY:
      laterPiece(subState_ == 1 ? "Menu: clsPauseMenu::drawModeList" : "Menu: clsPauseMenu::drawDisplayPage");
      break;
    case MENU_STATE_KEYCONFIG: laterPiece("Menu: clsPauseMenu::drawKeyConfigPage"); break;
    default: break;
  }
}

void clsPauseMenu::setTabPageTint(int tab, std::uint32_t tint) {
  if (tab == kMenuTabPause) setPausePageTint(tint);
  if (tab == kMenuTabMap) setMapPageTint(tint);
  if (tab == kMenuTabCollection) setCollectionPageTint(tint);
}

void clsPauseMenu::setTabBarMotion() {
  static constexpr int kTabBarMotions[3] = {110, 100, 120};
  if (tab_ < kMenuTabPause || tab_ > kMenuTabCollection) return;
  tabBar_.setMotion(kTabBarMotions[tab_] + japaneseStep(2));
}

void clsPauseMenu::updateOpening() {
  ++stateFrame_;
  const std::uint32_t tint = menuTint(fadeAlpha(stateFrame_ * 8.5));
  for (clsAnime* anime : {&tabLabelPause_, &tabLabelMap_, &tabLabelCollection_, &dimmer_, &frame_}) {
    anime->setColor(tint);
  }
  setTabPageTint(tab_, tint);
  if (stateFrame_ == 1) setTabBarMotion();
  if (stateFrame_ < kMenuFadeFrames) return;
  if (tab_ < kMenuTabPause || tab_ > kMenuTabCollection) {
    setState(MENU_STATE_CLOSING);
    return;
  }
  setState(tab_ + MENU_STATE_PAUSE);
  // The opening has faded the page in already: it starts in its active frame.
  stateFrame_ = kMenuPageActiveFrame;
}

void clsPauseMenu::updateClosing() {
  ++stateFrame_;
  const std::uint32_t tint = menuTint(fadeAlpha(255.0 - stateFrame_ * 8.5));
  for (clsAnime* anime : {&tabLabelPause_, &tabLabelMap_, &tabLabelCollection_, &tabBar_, &dimmer_, &frame_}) {
    anime->setColor(tint);
  }
  setPausePageTint(tint);
  setMapPageTint(tint);
  setDisplayPageTint(tint);
  setModeListTint(tint);
  setKeyConfigTint(tint);
  // Last: the option pages hide the dialog, and a note closed from its viewer fades with the menu.
  setCollectionPageTint(tint);
  if (stateFrame_ != 1 && stateFrame_ >= kMenuFadeFrames) close();
}

bool clsPauseMenu::stepTabPageFrames() {
  const int page = state_ - MENU_STATE_PAUSE;
  if (stateFrame_ < kMenuPageActiveFrame) {
    setTabPageTint(page, menuTint(fadeAlpha(stateFrame_ * 21.25)));
    ++stateFrame_;
    return false;
  }
  if (stateFrame_ == kMenuPageActiveFrame) return true;
  if (stateFrame_ < kMenuPageSwitchFrame) {
    setTabPageTint(page, menuTint(fadeAlpha(255.0 - (stateFrame_ - kMenuPageActiveFrame) * 21.25)));
    ++stateFrame_;
    return false;
  }
  setTabPageTint(page, kMenuTintHidden);
  setTabBarMotion();
  if (tab_ == kMenuTabPause) {
    pauseRow_ = 0;
    syncVolumeGauges();
  }
  setState(tab_ + MENU_STATE_PAUSE);
  if (tab_ == kMenuTabPause) resetPausePage();
  if (tab_ == kMenuTabMap) resetMapPage();
  if (tab_ == kMenuTabCollection) resetCollectionPage();
  return false;
}

bool clsPauseMenu::checkTabSwitch() {
  const int page = state_ - MENU_STATE_PAUSE;
  const int rightTab = (page + 1) % 3;
  const int leftTab = (page + 2) % 3;
  // The collection board drags with the left button: a release that ends a drag is no click.
  const bool clicks = !(page == kMenuTabCollection && isDragging_ != 0);
  if (isMenuPress(BUTTON_R) ||
      (clicks && (isRectClicked(kMenuRectTabPause + rightTab) || isRectClicked(kMenuRectArrowRight)))) {
    playMenuSoundId(kMenuSeCursorSecond);
    playMenuSoundId(kMenuSeCursor);
    tab_ = static_cast<std::int8_t>(rightTab);
    ++stateFrame_;
    return true;
  }
  if (isMenuPress(BUTTON_L) ||
      (clicks && (isRectClicked(kMenuRectTabPause + leftTab) || isRectClicked(kMenuRectArrowLeft)))) {
    playCursorSound();
    ++stateFrame_;
    tab_ = static_cast<std::int8_t>(leftTab);
    return true;
  }
  return false;
}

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
  if (subFrame_ < kMenuPageActiveFrame) {
    stepDialogFadeIn();
    return;
  }
  if (subFrame_ == kMenuPageActiveFrame) {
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
  const bool declined = choice_ == 1 || dialogCancelled_ != 0;
  if (subFrame_ < kMenuPageSwitchFrame) {
    // A yes keeps the dialog shown: the next one follows at once.
    if (declined) {
      stepDialogFadeOut();
    } else {
      ++subFrame_;
    }
    return;
  }
  if (declined) {
    finishDialog(0);
    dialogCancelled_ = 0;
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
  if (subFrame_ < kMenuPageActiveFrame) {
    ++subFrame_;
  } else if (subFrame_ == kMenuPageActiveFrame) {
    if (isMenuPress(BUTTON_CROSS) || isMenuPress(BUTTON_CIRCLE) ||
        (g_mouseBits & (kMouseLeftReleased | kMouseRightReleased)) != 0) {
      ++subFrame_;
      screenFadeStart(0xFF000000u, 15, -10.0f, 0);
      playMenuSoundId(kMenuSeDecide);
    }
  } else if (subFrame_ < kMenuPageSwitchFrame) {
    stepDialogFadeOut();
  } else if (subFrame_ == kMenuPageSwitchFrame) {
    dialog_.setColor(kMenuTintHidden);
    ++subFrame_;
  } else if (subFrame_ < kRestartFrame) {
    ++subFrame_;
  } else {
    setState(MENU_STATE_RESTART);
    subFrame_ = 0;
  }
}

void clsPauseMenu::updateQuitDialog() {
  if (subFrame_ < 0) return;  // quitting: the frame loop ends after this frame
  if (subFrame_ < kMenuPageActiveFrame) {
    stepDialogFadeIn();
    return;
  }
  if (subFrame_ == kMenuPageActiveFrame) {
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
  if (subFrame_ < kMenuPageSwitchFrame) {
    stepDialogFadeOut();
    return;
  }
  setSubState(0);
  dialog_.setColor(kMenuTintHidden);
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

void clsPauseMenu::updateMapPage() {
  for (stcMenuHighlight& highlight : mapHighlights_) highlight.anime.update(true);
  if (subState_ == 0 && checkCloseInput()) return;
  if (!stepTabPageFrames()) return;
  if (subState_ != 0) {
    laterPiece("Menu: map page dialogs (travel, time attack, records)");
    return;
  }
  if (checkTabSwitch()) return;
  laterPiece("Menu: map page decisions (travel, records, time attack)");
  updateCursorKeys();
}

void clsPauseMenu::updateCollectionPage() {
  for (stcMenuHighlight& highlight : collectionHighlights_) highlight.anime.update(true);
  if (subState_ == 0 && checkCloseInput()) return;
  if (!stepTabPageFrames()) return;
  if (subState_ == 0) {
    if (checkTabSwitch()) return;
    laterPiece("Menu: collection page decisions (open the selected item)");
    updateCursorKeys();
    return;
  }
  if (subState_ != kMenuSubStateNoteViewer) {
    laterPiece("Menu: collection page dialogs (event replay, message, head decoration)");
    return;
  }
  // The note viewer: the menu may open on it, so it must at least be left again.
  if (subFrame_ < kMenuPageActiveFrame) {
    ++subFrame_;
    const std::uint32_t tint = menuTint(static_cast<std::uint32_t>(subFrame_ * 255 / 12));
    pageGuide_.setColor(tint);
    dialog_.setColor(tint);
  } else if (subFrame_ == kMenuPageActiveFrame) {
    if (isMenuPress(BUTTON_START)) {
      setState(MENU_STATE_CLOSING);
      closeFromViewer_ = 1;
      playMenuSoundId(kMenuSeClose);
    } else if (isMenuPress(BUTTON_CROSS) || isMenuPress(BUTTON_CIRCLE) || (g_mouseBits & kMouseRightReleased) != 0) {
      ++subFrame_;
      playMenuSoundId(kMenuSeDecide);
    } else {
      laterPiece("Menu: note pages");
      updateCursorKeys();
    }
  } else if (subFrame_ < kMenuPageSwitchFrame) {
    ++subFrame_;
    const std::uint32_t tint = menuTint(static_cast<std::uint32_t>((24 - subFrame_) * 255 / 12));
    pageGuide_.setColor(tint);
    dialog_.setColor(tint);
  } else {
    subState_ = 0;
    pageGuide_.setColor(kMenuTintHidden);
    dialog_.setColor(kMenuTintHidden);
    dialog_.setMotion(390);
    subFrame_ = 0;
  }
}

void clsPauseMenu::updateDisplayPage() {
  for (stcMenuRow& row : displayRows_) row.highlightFrame = std::clamp(row.highlightFrame + 1, 0, 6);
  updateCursorKeys();
  for (clsAnime* anime : {&fullScreenValue_, &borderlessValue_, &vsyncValue_}) anime->update(true);
  if (subState_ == kDisplaySubModeList) {
    updateModeList();
    return;
  }
  if (subState_ != 0) return;
  if (isMenuPress(BUTTON_CROSS) || isRectClicked(kMenuRectModeDecide)) {
    actOnDisplayRow(displayRow_);
  } else if (isCancelPressed() || isRectClicked(kMenuRectBack)) {
    playMenuSoundId(kMenuSeCancel);
    setState(MENU_STATE_PAUSE);
    resetPausePage();
    pauseRow_ = kPauseRowDisplay;
  } else if (isMenuPress(BUTTON_START)) {
    playMenuSoundId(kMenuSeCancel);
    setState(MENU_STATE_CLOSING);
  } else if (isRectClicked(kMenuRectDisplayRow0)) {
    actOnDisplayRow(0);
  } else if (displayRow_ == 1 && ((isRectClicked(kMenuRectFullScreenOff) && borderless_ == 0 && fullScreen_ != 0) ||
                                  (isRectClicked(kMenuRectFullScreenOn) && fullScreen_ == 0))) {
    actOnDisplayRow(1);
  } else if (displayRow_ == 2 && ((isRectClicked(kMenuRectBorderlessOff) && fullScreen_ == 0 && borderless_ != 0) ||
                                  (isRectClicked(kMenuRectBorderlessOn) && borderless_ == 0))) {
    actOnDisplayRow(2);
  } else if (displayRow_ == 3 &&
             ((isRectClicked(kMenuRectVsyncOff) && vsync_ != 0) || (isRectClicked(kMenuRectVsyncOn) && vsync_ == 0))) {
    actOnDisplayRow(3);
  }
}

void clsPauseMenu::actOnDisplayRow(int row) {
  switch (row) {
    case 0:
      playMenuSoundId(kMenuSeDecide);
      setSubState(kDisplaySubModeList);
      guideKind_ = 2;
      getScreenInfo().refreshDisplayModes();
      resetDisplayPage();
      break;
    case 1:
      // Full screen cannot be chosen while borderless is on, nor the reverse.
      if (borderless_ != 0) return;
      playMenuSoundId(kMenuSeDecide);
      fullScreen_ = fullScreen_ != 0 ? 0 : 1;
      updateDisplayRowSprites();
      applyDisplaySettings();
      break;
    case 2:
      if (fullScreen_ != 0) return;
      playMenuSoundId(kMenuSeDecide);
      borderless_ = borderless_ != 0 ? 0 : 1;
      updateDisplayRowSprites();
      applyDisplaySettings();
      break;
    case 3:
      playMenuSoundId(kMenuSeDecide);
      vsync_ = vsync_ != 0 ? 0 : 1;
      updateDisplayRowSprites();
      applyDisplaySettings();
      break;
    default: break;
  }
}

void clsPauseMenu::updateModeList() {
  if (isCancelPressed() || isRectClicked(kMenuRectBack)) {
    playMenuSoundId(kMenuSeCancel);
    setSubState(0);
    guideKind_ = 1;
  } else if (isMenuPress(BUTTON_CROSS) || isRectClicked(kMenuRectModeDecide) ||
             ((g_mouseBits & kMouseLeftReleased) != 0 && isCursorOnModeItem(modeCursor_))) {
    // An empty list has nothing to choose; the current mode is no change.
    if (modeCount_ < 1 || modeCursor_ == modeCurrent_) return;
    playMenuSoundId(kMenuSeDecide);
    modeCurrent_ = modeCursor_;
    placeModeMarker();
    applyDisplaySettings();
  } else if (isMenuPress(BUTTON_START)) {
    playMenuSoundId(kMenuSeCancel);
    setState(MENU_STATE_CLOSING);
  }
}

int clsPauseMenu::modeColumnWidth() const { return 1160 / ((modeCount_ - 1) / 10 + 2); }

bool clsPauseMenu::isCursorOnModeItem(int index) const {
  if (index < 0 || index >= modeCount_) return false;
  const int width = modeColumnWidth();
  const int right = width * (index / 10 + 1);
  const int top = (index % 10) * 33 + 135;
  const std::int32_t rect[4] = {right - 220, top, right, top + 33};
  return cursorInRect(rect);
}

void clsPauseMenu::placeModeMarker() {
  if (modeCurrent_ < 0 || modeCurrent_ >= modeCount_) {
    resolutionMarker_.visible_ = false;
    resolutionMarker_.setColor(kMenuTintHidden);
    return;
  }
  const float x = static_cast<float>(modeColumnWidth() * (modeCurrent_ / 10 + 1) - 249);
  const float y = static_cast<float>((modeCurrent_ % 10) * 33 + 150);
  resolutionMarker_.setPosition(clsVector3{x, y, -4.0f, 1.0f});
  resolutionMarker_.visible_ = true;
  resolutionMarker_.setColor(menuTint(pageAlpha_));
}

void clsPauseMenu::updateModeListCursor(bool up, bool down, bool left, bool right) {
  if (modeCount_ < 1) return;
  const int last = modeCount_ - 1;
  const int lastColumn = last / 10;
  int item = std::clamp<int>(modeCursor_, 0, last);
  const int before = modeCursor_;
  if (right && modeCount_ > 10) {
    item = item / 10 < lastColumn ? std::min(item + 10, last) : item % 10;
    if (item + 10 >= modeCount_) inputLockUntilRelease();
  } else if (left && modeCount_ > 10) {
    item = item / 10 == 0 ? std::min(lastColumn * 10 + item % 10, last) : item - 10;
    if (item / 10 == 0) inputLockUntilRelease();
  }
  if (up) {
    item = item % 10 == 0 ? std::min(item + 9, last) : item - 1;
    if (item % 10 == 0) inputLockUntilRelease();
  } else if (down) {
    item = item + 1 <= last && (item + 1) / 10 == item / 10 ? item + 1 : item / 10 * 10;
    if (item == last || (item + 1) % 10 == 0) inputLockUntilRelease();
  }
  if (item == before && g_cursorMoved) {
    for (int i = 0; i < modeCount_; ++i) {
      if (isCursorOnModeItem(i)) {
        item = i;
        break;
      }
    }
  }
  modeCursor_ = static_cast<std::int8_t>(item);
  if (modeCursor_ != before) playCursorSound();
}

void clsPauseMenu::applyDisplaySettings() {
  if ((vsync_ != 0) != graphicsVsyncOn() && g_frameworkHooks.graphicsSetVsync) {
    g_frameworkHooks.graphicsSetVsync(vsync_ != 0);
  }
  int width = -1;
  int height = -1;
  if (modeCurrent_ >= 0 && modeCurrent_ < modeCount_ && modeCurrent_ < kModeCapacity) {
    width = modes_[modeCurrent_][0];
    height = modes_[modeCurrent_][1];
  }
  const int mode = fullScreen_ != 0   ? WINDOW_MODE_FULL_SCREEN
                   : borderless_ != 0 ? WINDOW_MODE_BORDERLESS
                                      : WINDOW_MODE_WINDOWED;
  getScreenInfo().applyWindowMode(mode, width, height);
  settingsStoreWindowState();
}

void clsPauseMenu::updateDisplayRowSprites() {
  const int jp = languageId() == 1 ? 1 : 0;
  const int full = fullScreen_ != 0 ? 1 : 0;
  const int borderless = borderless_ != 0 ? 1 : 0;
  const int vsync = vsync_ != 0 ? 1 : 0;
  fullScreenValue_.setMotion((displayRow_ == 1 ? 460 : 426) + full);
  borderlessValue_.setMotion((displayRow_ == 2 ? 462 : 436) + 2 * borderless + jp);
  vsyncValue_.setMotion((displayRow_ == 3 ? 466 : 442) + vsync);
  borderlessLabel_.setMotion(432 + 2 * full + jp);
  resolutionValue_.setMotion(422 + 2 * borderless + jp);
}
void clsPauseMenu::updateKeyConfigPage() {
  for (stcMenuRow& row : keyRows_) row.highlightFrame = std::clamp(row.highlightFrame + 1, 0, 6);
  keyCursor_.update(true);
  updateCursorKeys();
  if (subState_ == kKeySubCapture) {
    if (keyDevicePage_ == kKeyPageKeyboard) {
      captureFromKeyboard();
    } else {
      captureFromPad();
    }
    return;
  }
  if (subState_ >= kKeySubLeaveAsk && subState_ <= kKeySubDefaultsAsk) {
    updateKeyDialog();
    return;
  }
  if (subState_ != 0) return;
  const auto enterQuestion = [this](int question) {
    subState_ = question;
    subFrame_ = 0;
    choice_ = 1;
  };
  if (isCancelPressed() || isRectClicked(kMenuRectBack)) {
    playMenuSoundId(kMenuSeCancel);
    if (hasKeyChanges()) {
      enterQuestion(kKeySubLeaveAsk);
    } else {
      setState(MENU_STATE_PAUSE);
      resetPausePage();
      pauseRow_ = kPauseRowKeys;
    }
  } else if (isMenuPress(BUTTON_CROSS) ||
             ((g_mouseBits & kMouseLeftReleased) != 0 && isCursorOnKeyCell(keyRow_, keyColumn_))) {
    subState_ = kKeySubCapture;
    subFrame_ = 0;
    playMenuSoundId(kMenuSeDecide);
    keyCursor_.setMotion(kKeyCursorWaiting);
  } else if (isMenuPress(BUTTON_SQUARE) || isRectClicked(kMenuRectApplyKeys)) {
    if (hasKeyChanges()) {
      playMenuSoundId(kMenuSeDecide);
      commitKeyBindings();
    }
  } else if (isMenuPress(BUTTON_SELECT) || isRectClicked(kMenuRectDefaultKeys)) {
    playMenuSoundId(kMenuSeDecide);
    enterQuestion(kKeySubDefaultsAsk);
  } else if (isMenuPress(BUTTON_START)) {
    playMenuSoundId(kMenuSeCancel);
    if (hasKeyChanges()) {
      setSubState(kKeySubCloseAsk);
      choice_ = 1;
    } else {
      setState(MENU_STATE_CLOSING);
    }
  } else if (isMenuPress(BUTTON_L) || isMenuPress(BUTTON_R) ||
             (keyDevicePage_ == kKeyPagePad && isRectClicked(kMenuRectKeyboardPage)) ||
             (keyDevicePage_ == kKeyPageKeyboard && isRectClicked(kMenuRectPadPage))) {
    keyDevicePage_ = keyDevicePage_ == kKeyPagePad ? kKeyPageKeyboard : kKeyPagePad;
    // The pad page has no stick rows.
    if (keyDevicePage_ == kKeyPagePad && (keyRow_ == 3 || keyRow_ == 4)) {
      keyRow_ = 5;
      keyColumn_ = 0;
    }
    setKeyPageLabelMotion();
    playMenuSoundId(kMenuSeDecide);
    placeKeyCursor();
  }
}

void clsPauseMenu::updateKeyDialog() {
  if (subFrame_ < kMenuPageActiveFrame) {
    ++subFrame_;
  } else if (subFrame_ == kMenuPageActiveFrame) {
    const bool cross = isMenuPress(BUTTON_CROSS);
    if ((cross && choice_ == 0) || isRectClicked(kMenuRectYes)) {
      if (subState_ == kKeySubDefaultsAsk) loadDefaultKeyBindings();
      choice_ = 0;
      playMenuSoundId(kMenuSeDecide);
      ++subFrame_;
    } else if ((cross && choice_ == 1) || isCancelPressed() || isRectClicked(kMenuRectNo)) {
      choice_ = 1;
      playMenuSoundId(kMenuSeCancel);
      ++subFrame_;
    }
  } else {
    ++subFrame_;
    if (subFrame_ > kMenuPageSwitchFrame) {
      dialog_.setColor(kMenuTintHidden);
      const bool yes = choice_ == 0;
      choice_ = 1;
      if (yes && subState_ == kKeySubLeaveAsk) {
        // The edits are dropped: the next visit starts from the bindings.
        setState(MENU_STATE_PAUSE);
        resetPausePage();
        pauseRow_ = kPauseRowKeys;
      } else if (yes && subState_ == kKeySubCloseAsk) {
        setState(MENU_STATE_CLOSING);
      } else {
        setSubState(0);
      }
      return;
    }
  }
  const int alpha = subFrame_ <= kMenuPageActiveFrame ? subFrame_ * 255 / 12 : (24 - subFrame_) * 255 / 12;
  dialog_.setColor(menuTint(static_cast<std::uint32_t>(std::max(alpha, 0))));
}

void clsPauseMenu::captureFromPad() {
  const std::uint32_t pressed = Dovk::Input::g_pads[0].m_pressed;
  std::uint32_t mask = 0;
  for (int bit = 0; bit < 32 && mask == 0; ++bit) {
    // The stick directions are no buttons to bind.
    if (bit >= 16 && bit <= 23) continue;
    if ((pressed & (1u << bit)) != 0) mask = 1u << bit;
  }
  if (mask != 0) {
    const int button = getKeyCellButton(keyRow_, keyColumn_);
    for (int other = 0; other < kGameButtonCount; ++other) {
      if (other != button && editPadMasks_[other] == mask) {
        editPadMasks_[other] = editPadMasks_[button];
        break;
      }
    }
    editPadMasks_[button] = mask;
    playMenuSoundId(kMenuSeDecide);
  } else if (isMenuPress(BUTTON_CIRCLE) || (g_mouseBits & kMouseRightDown) != 0) {
    playMenuSoundId(kMenuSeCancel);
  } else {
    return;
  }
  subState_ = 0;
  subFrame_ = 0;
  keyCursor_.setMotion(kKeyCursorMotion);
}

void clsPauseMenu::captureFromKeyboard() {
  // Left Alt, the lock keys and the codes outside these ranges cannot be bound.
  static constexpr int kAccepted[][2] = {{1, 55},    {57, 57},   {59, 68},   {71, 88},
                                         {125, 146}, {156, 157}, {181, 181}, {199, 211}};
  int key = -1;
  for (const auto& range : kAccepted) {
    for (int code = range[0]; code <= range[1] && key < 0; ++code) {
      if (Dovk::Input::g_keyboard.isTrigger(code)) key = code;
    }
    if (key >= 0) break;
  }
  if (key >= 0) {
    const int button = getKeyCellButton(keyRow_, keyColumn_);
    for (int other = 0; other < kGameButtonCount; ++other) {
      if (other != button && editKeyCodes_[other] == key) {
        editKeyCodes_[other] = editKeyCodes_[button];
        break;
      }
    }
    editKeyCodes_[button] = key;
    playMenuSoundId(kMenuSeDecide);
  } else if (isMenuPress(BUTTON_CIRCLE) || (g_mouseBits & kMouseRightDown) != 0) {
    playMenuSoundId(kMenuSeCancel);
  } else {
    return;
  }
  subState_ = 0;
  subFrame_ = 0;
  keyCursor_.setMotion(kKeyCursorMotion);
}

bool clsPauseMenu::hasKeyChanges() const {
  for (int button = 0; button < kGameButtonCount; ++button) {
    if (editPadMasks_[button] != static_cast<std::uint32_t>(g_keyBindings.controller[button].code)) return true;
    if (editKeyCodes_[button] != g_keyBindings.keyboard[button].code) return true;
  }
  return false;
}

void clsPauseMenu::commitKeyBindings() {
  for (int button = 0; button < kGameButtonCount; ++button) {
    g_keyBindings.controller[button] = {kInputDeviceController, static_cast<std::int32_t>(editPadMasks_[button])};
    g_keyBindings.keyboard[button] = {kInputDeviceKeyboard, editKeyCodes_[button]};
  }
}

void clsPauseMenu::loadDefaultKeyBindings() {
  for (int button = 0; button < kGameButtonCount; ++button) {
    if (keyDevicePage_ == kKeyPagePad) {
      editPadMasks_[button] = kDefaultControllerMasks[button];
    } else {
      editKeyCodes_[button] = kDefaultKeyboardCodes[button];
    }
  }
}

int clsPauseMenu::getKeyRowColumns(int row) const {
  static constexpr int kColumns[kKeyRowCount] = {1, 2, 1, 4, 4, 1, 1, 1, 1, 2, 1, 1};
  if (row < 0 || row >= kKeyRowCount) return -1;
  if (keyDevicePage_ == kKeyPagePad && (row == 3 || row == 4)) return 0;
  return kColumns[row];
}

int clsPauseMenu::getKeyCellButton(int row, int column) {
  static constexpr int kButtons[kKeyRowCount][4] = {
      {BUTTON_UP},
      {BUTTON_LEFT, BUTTON_RIGHT},
      {BUTTON_DOWN},
      {BUTTON_LS_UP, BUTTON_LS_LEFT, BUTTON_LS_DOWN, BUTTON_LS_RIGHT},
      {BUTTON_RS_UP, BUTTON_RS_LEFT, BUTTON_RS_DOWN, BUTTON_RS_RIGHT},
      {BUTTON_CIRCLE},
      {BUTTON_CROSS},
      {BUTTON_SQUARE},
      {BUTTON_TRIANGLE},
      {BUTTON_L, BUTTON_R},
      {BUTTON_START},
      {BUTTON_SELECT},
  };
  if (row < 0 || row >= kKeyRowCount || column < 0 || column >= 4) return 0;
  return kButtons[row][column];
}

int clsPauseMenu::getKeyRowY(int row) {
  static constexpr int kRowY[kKeyRowCount] = {100, 126, 152, 178, 204, 230, 256, 295, 347, 386, 412, 438};
  return row >= 0 && row < kKeyRowCount ? kRowY[row] : -1;
}

bool clsPauseMenu::isCursorOnKeyCell(int row, int column) const {
  if (row < 0 || row >= kKeyRowCount || column < 0 || column >= getKeyRowColumns(row)) return false;
  const int top = getKeyRowY(row);
  const std::int32_t rect[4] = {column == 0 ? 25 : column * 36 + 670, top, column * 36 + 706, top + 36};
  return cursorInRect(rect);
}

void clsPauseMenu::placeKeyCursor() {
  keyPageMarker_.setPosition(clsVector3{keyDevicePage_ == kKeyPageKeyboard ? 853.0f : 920.0f, 71.0f, -2.5f, 1.0f});
  keyCursor_.setPosition(
      clsVector3{static_cast<float>(keyColumn_ * 36 + 688), static_cast<float>(getKeyRowY(keyRow_) + 18), -2.5f, 1.0f});
}

void clsPauseMenu::setKeyPageLabelMotion() {
  keyPageLabel_.setMotion((keyDevicePage_ == kKeyPagePad ? 1015 : 1010) + japaneseStep(1));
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

void clsPauseMenu::updateMapCursor(bool, bool) { laterPiece("Menu: clsPauseMenu::updateMapCursor"); }
void clsPauseMenu::updateCollectionCursor(bool, bool) { laterPiece("Menu: clsPauseMenu::updateCollectionCursor"); }
void clsPauseMenu::updateDisplayCursor(bool up, bool down, bool left, bool right) {
  if (subState_ == kDisplaySubModeList) {
    updateModeListCursor(up, down, left, right);
    return;
  }
  if (subState_ != 0) return;
  const int before = displayRow_;
  int row = displayRow_;
  // A row that cannot change (full screen while borderless, borderless while full screen) is
  // skipped.
  if (up) {
    row = row == 0 ? kDisplayRowCount - 1 : row - 1;
    if (fullScreen_ != 0 && row == 2) {
      row = 1;
    } else if (borderless_ != 0 && row == 1) {
      row = 0;
    }
    if (row == 0) inputLockUntilRelease();
  }
  if (down) {
    row = row == kDisplayRowCount - 1 ? 0 : row + 1;
    if (fullScreen_ != 0 && row == 2) {
      row = 3;
    } else if (borderless_ != 0 && row == 1) {
      row = 2;
    }
    if (row == kDisplayRowCount - 1) inputLockUntilRelease();
  }
  if (row == before && g_cursorMoved) {
    if (isCursorInRect(kMenuRectDisplayRow0)) {
      row = 0;
    } else if (isCursorInRect(kMenuRectDisplayRow0 + 1) && borderless_ == 0) {
      row = 1;
    } else if (isCursorInRect(kMenuRectDisplayRow0 + 2) && fullScreen_ == 0) {
      row = 2;
    } else if (isCursorInRect(kMenuRectDisplayRow0 + 3)) {
      row = 3;
    }
  }
  if (row == before) return;
  displayRow_ = static_cast<std::int8_t>(row);
  playCursorSound();
  displayRows_[before].highlightFrame = 0;
  displayRows_[row].highlightFrame = 0;
  updateDisplayRowSprites();
}
void clsPauseMenu::updateKeyConfigCursor(bool up, bool down, bool left, bool right) {
  if (subState_ >= kKeySubLeaveAsk && subState_ <= kKeySubDefaultsAsk) {
    if (subFrame_ == kMenuPageActiveFrame) updateChoiceCursor(left, right);
    return;
  }
  if (subState_ != 0) return;
  const int lastRow = kKeyRowCount - 1;
  const bool padPage = keyDevicePage_ == kKeyPagePad;
  int row = keyRow_;
  int column = keyColumn_;
  const auto clampColumn = [this, &row, &column] {
    column = std::clamp(column, 0, std::max(getKeyRowColumns(row) - 1, 0));
  };
  if (up) {
    row = row == 0 ? lastRow : row - 1;
    if (padPage && (row == 3 || row == 4)) row = 2;
    clampColumn();
    if (row == 0) inputLockUntilRelease();
  } else if (down) {
    row = row == lastRow ? 0 : row + 1;
    if (padPage && (row == 3 || row == 4)) row = 5;
    clampColumn();
    if (row == lastRow) inputLockUntilRelease();
  } else if (left) {
    const int columns = std::max(getKeyRowColumns(row), 1);
    column = column == 0 ? columns - 1 : column - 1;
    if (column == 0) inputLockUntilRelease();
  } else if (right) {
    const int columns = std::max(getKeyRowColumns(row), 1);
    column = (column + 1) % columns;
    if (column == columns - 1) inputLockUntilRelease();
  }
  if (row == keyRow_ && column == keyColumn_ && g_cursorMoved) {
    for (int r = 0; r < kKeyRowCount; ++r) {
      for (int c = 0; c < getKeyRowColumns(r); ++c) {
        if (isCursorOnKeyCell(r, c)) {
          row = r;
          column = c;
          break;
        }
      }
    }
  }
  if (row == keyRow_ && column == keyColumn_) return;
  if (row != keyRow_) {
    keyRows_[keyRow_].highlightFrame = 0;
    keyRows_[row].highlightFrame = 0;
  }
  keyRow_ = static_cast<std::int8_t>(row);
  keyColumn_ = static_cast<std::int8_t>(column);
  playCursorSound();
  placeKeyCursor();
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

void clsPauseMenu::resetMapPage() {
  setMapPageTint(kMenuTintHidden);
  laterPiece("Menu: clsPauseMenu::resetMapPage");
}

void clsPauseMenu::resetCollectionPage() {
  setCollectionPageTint(kMenuTintHidden);
  laterPiece("Menu: clsPauseMenu::resetCollectionPage");
}

void clsPauseMenu::resetDisplayPage() {
  displayRow_ = 0;
  choice_ = 1;
  const clsScreenInfo& info = getScreenInfo();
  fullScreen_ = info.fullScreen != 0 ? 1 : 0;
  borderless_ = info.borderless != 0 ? 1 : 0;
  vsync_ = graphicsVsyncOn() ? 1 : 0;
  for (clsAnime* anime : {&displayTitle_, &resolutionValue_, &borderlessLabel_}) setDepth(*anime, -3.0f);
  for (clsAnime* anime : {&fullScreenValue_, &borderlessValue_, &vsyncValue_}) setDepth(*anime, -4.0f);
  for (stcMenuRow& row : displayRows_) {
    setDepth(row.anime, -4.0f);
    row.highlightFrame = 6;
  }
  setDepth(dialog_, -5.0f);
  updateDisplayRowSprites();
  setDisplayPageTint(menuTint(pageAlpha_));
  resetModeList();
}

void clsPauseMenu::resetModeList() {
  const clsScreenInfo& info = getScreenInfo();
  const int width = info.borderless != 0 ? info.bufferWidth.load() : info.clientWidth.load();
  const int height = info.borderless != 0 ? info.bufferHeight.load() : info.clientHeight.load();
  modeCursor_ = 0;
  modeCurrent_ = -1;
  modeCount_ = info.modes ? static_cast<std::int8_t>(std::clamp(info.modeCount, 0, kModeCapacity)) : 0;
  std::memset(modes_, 0, sizeof modes_);
  for (int i = 0; i < modeCount_; ++i) {
    modes_[i][0] = info.modes[i].width;
    modes_[i][1] = info.modes[i].height;
    if (modes_[i][0] == width && modes_[i][1] == height) {
      modeCursor_ = static_cast<std::int8_t>(i);
      modeCurrent_ = static_cast<std::int8_t>(i);
    }
  }
  setDepth(resolutionListFrame_, -3.0f);
  setModeListTint(menuTint(pageAlpha_));
  placeModeMarker();
}
void clsPauseMenu::resetKeyConfigPage() {
  keyColumn_ = 0;
  keyRow_ = 0;
  keyDevicePage_ = g_lastInputDevice == kInputDeviceKeyboard ? kKeyPageKeyboard : kKeyPagePad;
  for (int button = 0; button < kGameButtonCount; ++button) {
    editPadMasks_[button] = static_cast<std::uint32_t>(g_keyBindings.controller[button].code);
    editKeyCodes_[button] = g_keyBindings.keyboard[button].code;
  }
  setDepth(keyTitle_, -3.0f);
  setDepth(keyCursor_, -2.5f);
  setDepth(keyPageMarker_, -2.5f);
  setDepth(keyPageLabel_, -3.0f);
  for (stcMenuRow& row : keyRows_) {
    setDepth(row.anime, -4.0f);
    row.highlightFrame = 6;
  }
  setDepth(dialog_, -5.0f);
  setKeyPageLabelMotion();
  setKeyConfigTint(menuTint(pageAlpha_));
  placeKeyCursor();
}

void clsPauseMenu::setPausePageTint(std::uint32_t tint) {
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  for (clsAnime* anime : {&tabBar_, &pauseTitle_, &bgmGauge_, &seGauge_, &bgmKnob_, &seKnob_, &languageValue_}) {
    anime->setColor(tint);
  }
  for (stcMenuRow& row : pauseRows_) row.anime.setColor(tint);
}

void clsPauseMenu::setMapPageTint(std::uint32_t tint) {
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  for (clsAnime* anime : {&tabBar_, &mapFrame_, &mapCursor_}) anime->setColor(tint);
  for (stcMenuHighlight& highlight : mapHighlights_) highlight.anime.setColor(tint);
  for (const auto& room : mapRooms_) room->tint = tint;
}

void clsPauseMenu::setCollectionPageTint(std::uint32_t tint) {
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  tabBar_.setColor(tint);
  collectionCursor_.setColor(tint);
  for (stcMenuHighlight& highlight : collectionHighlights_) highlight.anime.setColor(tint);
  for (const auto& item : collectionItems_) item->tint = tint;
  // An open note or message fades with the closing menu.
  if (closeFromViewer_ != 0) dialog_.setColor(tint);
}

void clsPauseMenu::setDisplayPageTint(std::uint32_t tint) {
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  for (clsAnime* anime :
       {&displayTitle_, &resolutionValue_, &fullScreenValue_, &borderlessLabel_, &borderlessValue_, &vsyncValue_}) {
    anime->setColor(tint);
  }
  for (stcMenuRow& row : displayRows_) row.anime.setColor(tint);
  dialog_.setColor(kMenuTintHidden);
}

void clsPauseMenu::setModeListTint(std::uint32_t tint) {
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  resolutionListFrame_.setColor(tint);
  if (modeCurrent_ < 0) {
    resolutionMarker_.visible_ = false;
    resolutionMarker_.setColor(kMenuTintHidden);
  } else {
    resolutionMarker_.visible_ = true;
    resolutionMarker_.setColor(tint);
  }
  dialog_.setColor(kMenuTintHidden);
}

void clsPauseMenu::setKeyConfigTint(std::uint32_t tint) {
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  for (clsAnime* anime : {&keyTitle_, &keyCursor_, &keyPageMarker_, &keyPageLabel_}) anime->setColor(tint);
  for (stcMenuRow& row : keyRows_) row.anime.setColor(tint);
  dialog_.setColor(kMenuTintHidden);
}

void clsPauseMenu::syncVolumeGauges() {
  bgmGauge_.setFrameValue(static_cast<float>(bgmLevel_));
  bgmKnob_.setFrameValue(static_cast<float>(bgmLevel_));
  seGauge_.setFrameValue(static_cast<float>(seLevel_));
  seKnob_.setFrameValue(static_cast<float>(seLevel_));
}

void clsPauseMenu::applySavedVolumes() {
  bgmLevel_ = static_cast<std::int8_t>(g_saveData.bgmVolume & 0xFF);
  seLevel_ = static_cast<std::int8_t>(g_saveData.seVolume & 0xFF);
  bgmLevel_ = static_cast<std::int8_t>(std::clamp<int>(bgmLevel_, 0, kVolumeLevelMax));
  platform::sound::SoundEngine& engine = platform::sound::soundEngine();
  engine.setGameParameter("BGM_Volume", static_cast<float>(bgmLevel_ * 20));
  engine.setGameParameter("SFX_Volume", static_cast<float>(seLevel_ * 20));
  g_saveData.bgmVolume = bgmLevel_;
  g_saveData.seVolume = seLevel_;
}

void clsPauseMenu::enterDialog(int subState) {
  subState_ = subState;
  choice_ = 1;
  dialog_.setColor(kMenuTintHidden);
  subFrame_ = 0;
}

void clsPauseMenu::stepDialogFadeIn() {
  ++subFrame_;
  dialog_.setColor(menuTint(static_cast<std::uint32_t>(subFrame_ * 255 / 12)));
}

void clsPauseMenu::stepDialogFadeOut() {
  ++subFrame_;
  dialog_.setColor(menuTint(static_cast<std::uint32_t>((24 - subFrame_) * 255 / 12)));
}

void clsPauseMenu::finishDialog(int nextSubState) {
  subState_ = nextSubState;
  dialog_.setColor(kMenuTintHidden);
  choice_ = 1;
  subFrame_ = 0;
}

void clsPauseMenu::playMenuSound(const char* eventName) {
  if (hasSoundObject_ == 0) {
    soundObjectId_ = soundNewGameObject();
    hasSoundObject_ = 1;
  }
  soundPostEvent(soundObjectId_, eventName);
}

void clsPauseMenu::playMenuSoundId(int id) {
  const stcSeString* record = dbFindSeString(id);
  if (record == nullptr) return;
  const std::string name(record->eventName, strnlen(record->eventName, sizeof record->eventName));
  playMenuSound(name.c_str());
}

void clsPauseMenu::playCursorSound() {
  playMenuSoundId(kMenuSeCursorSecond);
  playMenuSoundId(kMenuSeCursor);
}

void clsPauseMenu::releaseSoundObject() {
  if (hasSoundObject_ == 0) return;
  soundReleaseGameObject(soundObjectId_);
  hasSoundObject_ = 0;
}

}  // namespace Tavrin
