/*
 * Holds what all pages of the menu share: the sprites, the state and its frame counters, the
 * fades, the dialog timeline and the sound object. The constructor sets the sprites up and queues
 * their attachment; open resets everything and starts the opening, after which update runs one
 * step of the current state per call and draw shows it. State changes go through setState, which
 * restarts the counters. During a tab switch tab_ already names the page wanted while state_ still
 * names the page shown, until the fade-out ends. Fades are a frame count times a fixed step, cut
 * to a byte.
 */
#include "game/menu/PauseMenu.h"

#include <algorithm>
#include <cstring>

#include "game/Database.h"
#include "game/framework/Cursor.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/LoadQueue.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/framework/Task.h"
#include "game/menu/MenuInternal.h"
#include "game/world/ObjectSound.h"
#include "platform/sound/SoundEngine.h"
#include "platform/ui/MessageBox.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"

namespace Tavrin {

using namespace menuinternal;

namespace {

// Game flag: the menu opens on the map tab.
constexpr int kFlagOpenOnMap = 5101;

// A sprite of the menu's animation set, placed in screen pixels at depth z.
void setupMenuSprite(clsAnime& anime, int motion, float depth) {
  anime.setup(clsPauseMenu::kAnimeBank, clsPauseMenu::kAnimeFile, clsPauseMenu::kAnimeDataId, motion);
  anime.coordinateMode_ = kAnimeCoordScreen;
  anime.position_ = clsVector3{0.0f, 0.0f, depth, 1.0f};
}

}  // namespace

clsPauseMenu::clsPauseMenu() : alive_(std::make_shared<clsPauseMenu*>(this)) {
  applySavedVolumes();
  noticeItemId_ = -1;

  // English motions first; the language switch then sets every motion that differs in Japanese.
  setupMenuSprite(dimmer_, 2000, 0.0f);
  // The depths of the dimmer, the frame, the tab labels and the tab bar are written again in
  // reset, so a change to one of them has to be made in both places.
  setupMenuSprite(frame_, kFrameMotion, -2.0f);
  setupMenuSprite(tabLabelPause_, 111, -5.0f);
  setupMenuSprite(tabLabelMap_, 101, -5.0f);
  setupMenuSprite(tabLabelCollection_, 121, -5.0f);
  setupMenuSprite(tabBar_, 110, -6.0f);
  setupMenuSprite(dialog_, 390, -5.0f);
  setupMenuSprite(pauseTitle_, 302, -3.0f);
  for (stcMenuRow& row : pauseRows_) setupMenuSprite(row.anime, 0, -4.0f);
  setupMenuSprite(bgmGauge_, 316, -3.0f);
  setupMenuSprite(seGauge_, 326, -3.0f);
  setupMenuSprite(bgmKnob_, 315, -4.0f);
  setupMenuSprite(seKnob_, 325, -4.0f);
  setupMenuSprite(languageValue_, 345, -3.0f);
  setupMenuSprite(displayTitle_, 400, -3.0f);
  for (stcMenuRow& row : displayRows_) setupMenuSprite(row.anime, 0, -4.0f);
  setupMenuSprite(resolutionValue_, 422, -3.0f);
  setupMenuSprite(fullScreenValue_, 426, -4.0f);
  setupMenuSprite(borderlessLabel_, 432, -3.0f);
  setupMenuSprite(borderlessValue_, 436, -4.0f);
  setupMenuSprite(vsyncValue_, 442, -4.0f);
  setupMenuSprite(resolutionListFrame_, 450, -3.0f);
  setupMenuSprite(resolutionMarker_, 452, -4.0f);
  setupMenuSprite(keyTitle_, 1000, -3.0f);
  for (stcMenuRow& row : keyRows_) setupMenuSprite(row.anime, 0, -4.0f);
  setupMenuSprite(keyCursor_, 1900, -2.5f);
  setupMenuSprite(keyPageMarker_, 1900, -2.5f);
  setupMenuSprite(keyPageLabel_, 1015, -3.0f);
  setupMenuSprite(mapFrame_, 690, 0.0f);
  setupMenuSprite(mapCursor_, 10, 0.0f);
  for (stcMenuHighlight& highlight : mapHighlights_) setupMenuSprite(highlight.anime, 0, 0.0f);
  setupMenuSprite(collectionCursor_, 10, 0.0f);
  for (stcMenuHighlight& highlight : collectionHighlights_) setupMenuSprite(highlight.anime, 0, 0.0f);
  setupMenuSprite(pageGuide_, 790, kPageGuideDepth);
  // setupMenuSprite puts a sprite at the origin, but this one has a place of its own, which
  // resetPageGuide sets again.
  pageGuide_.position_ = clsVector3{kScreenCentreX, kPageGuideY, kPageGuideDepth, 1.0f};
  applyLanguage();

  // These pointers lead to members of this same object, so they would be wrong in a copied or
  // moved menu. The pause rows after the language row get no value sprite here and keep null.
  pauseRows_[0].valueAnime = &bgmKnob_;
  pauseRows_[1].valueAnime = &seKnob_;
  pauseRows_[2].valueAnime = &languageValue_;
  for (int row = 1; row < kDisplayRowCount; ++row) displayRows_[row].valueAnime = &fullScreenValue_;

  buildMapRooms();
  buildCollectionItems();

  // The stage task may go before its loads have run (a newer task replaces it): the callback
  // then finds the token gone and does nothing.
  std::weak_ptr<clsPauseMenu*> token = alive_;
  // Locking the token keeps the small pointer holder alive, not the menu, so the check relies on
  // the callback and the menu's destruction running on the same thread.
  getLoadManager().enqueue(kMenuLoadQueue, std::make_unique<clsLoadQueueCallBack>([token] {
                             if (const std::shared_ptr<clsPauseMenu*> menu = token.lock()) (*menu)->onSpritesLoaded();
                           }));
}

// alive_ is the lasting owner of the token, so dropping it first makes a callback still in the
// queue find nothing. The sound release does nothing if release or close has already given the
// object back.
clsPauseMenu::~clsPauseMenu() {
  alive_.reset();
  releaseSoundObject();
}

// Both the attachment and the release walk this list, so a new sprite member that is not added
// here gets neither. The value sprites of the rows are listed by their own members and not through
// valueAnime, which keeps each sprite in the list once.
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
  // reset may choose the map or the collection tab, so the pause tab has to be set after it. open
  // calls reset again and so reads the map flag anew.
  reset();
  tab_ = kMenuTabPause;
}

void clsPauseMenu::release() {
  for (clsAnime* anime : sprites()) anime->release();
  mapRooms_.clear();
  collectionItems_.clear();
  recordLines_.clear();
  // The selected item and the highlights hold plain pointers to items that collectionItems_ owned;
  // they would dangle after the clear above.
  selectedItem_ = nullptr;
  for (stcMenuHighlight& highlight : collectionHighlights_) highlight.item = nullptr;
  releaseSoundObject();
}

// Writes state_ directly instead of calling setState, which would keep a note viewer's sub-state.
// A requested note is read here and forgotten near the end, so one request counts for one reset.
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
  // A requested note wins over the map flag: with the flag set and item 12 requested, the menu
  // starts on the collection tab in the note viewer. open looks at subState_ after this method
  // returns, so a page reset that cleared it would lose the note.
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

// A call while the menu is open returns before reset, which would otherwise throw away the page in
// use. The opening sound comes last because reset gives the sound object back; posting it then
// registers a new one.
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

// setState leaves the note viewer's sub-state standing even here; the reset in the next open
// clears it.
void clsPauseMenu::close() {
  isOpen_ = 0;
  if (state_ != MENU_STATE_CLOSED) setState(MENU_STATE_CLOSED);
  releaseSoundObject();
}

// Asking for the state already set changes nothing, so its frame counters run on. When the note
// viewer's sub-state is kept, subFrame_ is kept with it.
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
  // The two option pages share one frame motion and the other states use the tab frame. Closing
  // changes neither the motion nor guideKind_, so the page that is fading out keeps its look.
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

// The state at the start of the call decides which step runs. When updateClosing closes the menu,
// the shared sprites still advance in that frame, and the next call returns at the default case.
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

// While opening, state_ does not name a page yet, so tab_ picks the drawing. The restart state has
// no case and draws nothing here.
void clsPauseMenu::draw() {
  switch (state_) {
    case MENU_STATE_OPENING:
      if (tab_ == kMenuTabPause) drawPausePage();
      if (tab_ == kMenuTabMap) drawMapPage();
      if (tab_ == kMenuTabCollection) drawCollectionPage();
      break;
    case MENU_STATE_PAUSE: drawPausePage(); break;
    case MENU_STATE_MAP: drawMapPage(); break;
    case MENU_STATE_COLLECTION: drawCollectionPage(); break;
    case MENU_STATE_CLOSING: drawClosing(); break;
    case MENU_STATE_DISPLAY:
      if (subState_ == kDisplaySubModeList) {
        drawModeList();
      } else {
        drawDisplayPage();
      }
      break;
    case MENU_STATE_KEYCONFIG: drawKeyConfigPage(); break;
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
  // The table follows the tab numbers, and the check above keeps the index inside it. The Japanese
  // motions lie 2 higher: the map tab uses 100, or 102 in Japanese.
  tabBar_.setMotion(kTabBarMotions[tab_] + japaneseStep(2));
}

void clsPauseMenu::updateOpening() {
  ++stateFrame_;
  // 30 frames of 8.5 make exactly 255; frame 1 gives 8 and frame 15 gives 127. A 31st frame would
  // give 263, which wraps to 7, so the count has to stop at kMenuFadeFrames.
  const std::uint32_t tint = menuTint(fadeAlpha(stateFrame_ * 8.5));
  for (clsAnime* anime : {&tabLabelPause_, &tabLabelMap_, &tabLabelCollection_, &dimmer_, &frame_}) {
    anime->setColor(tint);
  }
  setTabPageTint(tab_, tint);
  if (stateFrame_ == 1) setTabBarMotion();
  if (stateFrame_ < kMenuFadeFrames) return;
  // A tab outside 0 to 2 has no page state, and the addition below would land on an unrelated one,
  // so the menu closes instead.
  if (tab_ < kMenuTabPause || tab_ > kMenuTabCollection) {
    setState(MENU_STATE_CLOSING);
    return;
  }
  // The page states follow each other in tab order, so tab 1 becomes state 3, the map. This
  // setState zeroes stateFrame_, which is why the active frame is written after it.
  setState(tab_ + MENU_STATE_PAUSE);
  // The opening has faded the page in already: it starts in its active frame.
  stateFrame_ = kMenuPageActiveFrame;
}

// The mirror of the opening: 255 falls by 8.5 a frame and reaches 0 at frame 30, when the menu
// closes. state_ no longer tells which page was left, so each page gets the tint.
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

// Twelve steps of 21.25 make 255. Frames 0 to 11 tint with 0, 21 and so on up to 233, and frame 12
// returns true without counting, so the page stays active until something adds 1. Frames 13 to 23
// then run from 233 down to 21, and frame 24 makes the switch.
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
  // page still stands for the old page and tab_ for the new one, so the old page is hidden before
  // setState moves on. setState also zeroes stateFrame_, so the new page begins its fade-in at
  // frame 0 once its reset has run.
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

// The tabs form a ring: from pause (0), right is the map (1) and left is the collection (2).
// Adding 2 instead of taking 1 away keeps the remainder from going negative. The tab rectangles
// must stay in tab order, since they are found by adding the tab number. R is tested first and
// wins when both buttons are pressed.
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
    // Leaving frame 12 is what starts the fade-out; stepTabPageFrames does the actual change of
    // page at frame 24.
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

void clsPauseMenu::resetPageGuide() {
  pageGuide_.coordinateMode_ = kAnimeCoordScreen;
  pageGuide_.setPosition(clsVector3{kScreenCentreX, kPageGuideY, kPageGuideDepth, 1.0f});
  pageGuide_.setColor(kMenuTintHidden);
}

void clsPauseMenu::enterDialog(int subState) {
  subState_ = subState;
  // A question starts on no, so confirming it at once declines.
  choice_ = 1;
  dialog_.setColor(kMenuTintHidden);
  subFrame_ = 0;
}

// Counts before it tints, so the first call gives alpha 21 and the twelfth the full 255.
void clsPauseMenu::stepDialogFadeIn() {
  ++subFrame_;
  dialog_.setColor(menuTint(static_cast<std::uint32_t>(subFrame_ * 255 / 12)));
}

// Meant for counts that become 13 to 24, where the alpha falls from 233 to 0. At 25 the product
// turns negative and its low byte would be 235, showing the box again, so stepDialog stops calling
// this at frame 24.
void clsPauseMenu::stepDialogFadeOut() {
  ++subFrame_;
  dialog_.setColor(menuTint(static_cast<std::uint32_t>((24 - subFrame_) * 255 / 12)));
}

// Sets both choice_ and dialogCancelled_ back, so a caller has to read the answer before calling
// this.
void clsPauseMenu::finishDialog(int nextSubState) {
  subState_ = nextSubState;
  dialogCancelled_ = 0;
  dialog_.setColor(kMenuTintHidden);
  choice_ = 1;
  subFrame_ = 0;
}

void clsPauseMenu::stepPageTurn(int viewSubState) {
  if (++subFrame_ < kMenuPageSwitchFrame) return;
  subState_ = viewSubState;
  subFrame_ = kMenuPageActiveFrame;
}

// The counter stops at its limit, so after the departure is due, further calls go on returning
// true until subFrame_ is set anew. Starting from 0, the 30th call is the first to return true.
bool clsPauseMenu::stepDeparture() {
  if (subFrame_ < kMenuDepartureFrames) ++subFrame_;
  return subFrame_ >= kMenuDepartureFrames;
}

// setState keeps the note viewer's sub-state and subFrame_ for the closing fade, while a message's
// sub-state goes back to 0.
bool clsPauseMenu::closeFromViewerOnStart() {
  if (!isMenuPress(BUTTON_START)) return false;
  setState(MENU_STATE_CLOSING);
  closeFromViewer_ = 1;
  playMenuSoundId(kMenuSeClose);
  return true;
}

// The phase returned belongs to the frame as it began: the call that lifts subFrame_ from 11 to 12
// still returns Opening, and the one from 23 to 24 still returns Closing. Without fadeIn or
// fadeOut the box's tint is left alone, so a dialog that stayed shown can pass to the next without
// a flicker.
clsPauseMenu::eDialogPhase clsPauseMenu::stepDialog(const stcDialogStep& step) {
  if (subFrame_ < kMenuPageActiveFrame) {
    if (!step.fadeIn) {
      ++subFrame_;
      return eDialogPhase::Opening;
    }
    stepDialogFadeIn();
    // subFrame_ has already been stepped here, so the companion gets the same alpha as the box.
    if (step.companion != nullptr) step.companion->setColor(menuTint(static_cast<std::uint32_t>(subFrame_ * 255 / 12)));
    return eDialogPhase::Opening;
  }
  // Nothing counts in this phase; it is returned again on each call until the page adds 1 to
  // subFrame_.
  if (subFrame_ == kMenuPageActiveFrame) return eDialogPhase::Active;
  if (subFrame_ < kMenuPageSwitchFrame) {
    if (step.fadeOut) {
      stepDialogFadeOut();
      if (step.companion != nullptr) {
        step.companion->setColor(menuTint(static_cast<std::uint32_t>((24 - subFrame_) * 255 / 12)));
      }
    } else {
      ++subFrame_;
    }
    return eDialogPhase::Closing;
  }
  return eDialogPhase::Finished;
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
  // The event name is a fixed-size field that may fill its whole width without a terminator, so
  // its length is bounded and a terminated copy is handed on.
  const std::string name(record->eventName, strnlen(record->eventName, sizeof record->eventName));
  playMenuSound(name.c_str());
}

void clsPauseMenu::playCursorSound() {
  playMenuSoundId(kMenuSeCursorSecond);
  playMenuSoundId(kMenuSeCursor);
}

// hasSoundObject_ alone tells whether the id is valid, since the old id is left in place. That
// makes repeated calls harmless, which the callers need: close, release, reset and the destructor
// may follow one another.
void clsPauseMenu::releaseSoundObject() {
  if (hasSoundObject_ == 0) return;
  soundReleaseGameObject(soundObjectId_);
  hasSoundObject_ = 0;
}

}  // namespace Tavrin
