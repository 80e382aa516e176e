// The collection page: the board of collected items built from the collection table, the free
// cursor with its zoom, drag and snap, and the items opened by their type: an event replayed after a
// question, a note read page by page, a message, and the head decoration worn or not.
#include <algorithm>
#include <cmath>
#include <memory>

#include "game/Database.h"
#include "game/framework/Cursor.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/menu/MenuHooks.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"
#include "game/script/DemoController.h"
#include "game/script/DemoRequest.h"
#include "source/Core/Debug/DebugPrint.h"

namespace Tavrin {

using namespace menuinternal;

namespace {

// The resting point of the cursor on an item lies this much above the item's cell point.
constexpr float kCollectionRestLift = 4.0f;
constexpr float kCollectionCursorSpeed = 6.0f;

}  // namespace

// Makes one item per filled cell, the column from the cell's index (0 to 31) and the row from the
// record's. The selection and the highlights point into this list without owning it, so after a
// rebuild resetCollectionPage must clear them before they are used again.
void clsPauseMenu::buildCollectionItems() {
  collectionItems_.clear();
  for (std::size_t r = 0; r < g_dbTables.collectionTableData.size(); ++r) {
    const stcCollectionTableData& record = g_dbTables.collectionTableData[r];
    for (int c = 0; c < 32; ++c) {
      const int value = record.cells[c];
      if (value <= 0) continue;
      auto item = std::make_unique<stcMenuCollectionItem>();
      item->col = static_cast<float>(c);
      item->row = static_cast<float>(r);
      item->itemId = value;
      // An item without a data record still gets its place on the board, just without texture,
      // type and parameter from the table.
      if (const stcCollectionData* data = dbFindCollectionData(value)) {
        item->itemTextureId = data->textureId;
        item->itemType = data->kind;
        item->itemParam = data->param;
        item->texture = dbFindCollectionTexture(data->textureId);
      }
      collectionItems_.push_back(std::move(item));
    }
  }
}

// Prepares the page for opening. The cursor starts at the noticed item if it is on the board, else
// at the item of the last note, else where it was last remembered; from there it moves to the
// nearest collected item.
void clsPauseMenu::resetCollectionPage() {
  collCursorX_ = g_collectionCursor.x;
  collCursorY_ = g_collectionCursor.y;
  notePage_ = 0;
  notePageCount_ = 0;
  // Also writes the remembered cursor, so a later opening starts from this item.
  const auto restAt = [this](float col, float row) {
    collCursorX_ = col * kCollectionCellPixels;
    collCursorY_ = row * kCollectionCellPixels - kCollectionRestLift;
    g_collectionCursor = {collCursorX_, collCursorY_};
  };
  bool noticeShown = false;
  // A noticed item opens the page directly in the note viewer, with the same steps
  // openSelectedItem takes for a note.
  if (noticeItemId_ > 0) {
    const auto found = std::find_if(collectionItems_.begin(), collectionItems_.end(),
                                    [this](const auto& item) { return item->itemId == noticeItemId_; });
    if (found != collectionItems_.end() && (*found)->col >= 0.0f && (*found)->row >= 0.0f) {
      const stcMenuCollectionItem& item = **found;
      restAt(item.col, item.row);
      subState_ = kMenuSubStateNoteViewer;
      pageGuide_.setColor(kMenuTintHidden);
      dialog_.setColor(kMenuTintHidden);
      dialog_.setMotion(kDialogMotionNote);
      // The note of the first item lying at that cell.
      int noteId = 0;
      for (const auto& other : collectionItems_) {
        if (other->col == item.col && other->row == item.row) {
          noteId = other->itemParam;
          break;
        }
      }
      openNote(noteId);
      setMenuFlagOnce(kFlagItemOpenedBase, noticeItemId_);
      noticeShown = true;
    } else {
      // Nothing on the board to show: the menu opens on the board instead of an empty viewer.
      Dovk::Core::debugPrintf(
          "clsPauseMenu: collection item %d has no cell on the collection board; its note is not shown\n",
          noticeItemId_);
      // The sub state may already be the viewer on entry; without this the page would stay in a
      // viewer with no note opened.
      if (subState_ == kMenuSubStateNoteViewer) subState_ = 0;
    }
  }
  // An item that is not on the board yields -1 for both values and leaves the remembered cursor
  // alone.
  if (!noticeShown && lastNoteItemId_ > 0) {
    float col = -1.0f;
    float row = -1.0f;
    getCollectionItemPosition(lastNoteItemId_, col, row);
    if (col >= 0.0f && row >= 0.0f) restAt(col, row);
  }
  // Used once: the next reset falls back to the remembered cursor unless a new id is set.
  lastNoteItemId_ = -1;
  selectedItem_ = nullptr;
  // The column limits start the wrong way round, 32 lying above the last column 31, so the first
  // collected item sets them both: one in column 5 gives 5 and 5.
  collMinCol_ = 32;
  collMaxCol_ = 0;
  collMinRow_ = 32;
  collMaxRow_ = 0;
  collZoom_ = 1.0f;
  collectionCursor_.coordinateMode_ = kAnimeCoordScreen;
  collectionCursor_.setColor(kMenuTintHidden);
  resetPageGuide();
  for (stcMenuHighlight& highlight : collectionHighlights_) {
    highlight.item = nullptr;
    highlight.anime.coordinateMode_ = kAnimeCoordScreen;
    highlight.anime.setColor(kMenuTintHidden);
  }
  // The collected item nearest to the cursor is selected, the first of equally near ones.
  const float fromX = collCursorX_;
  // The starting point is copied because the loop moves the cursor to each nearer item, while
  // later distances must still be measured from the start. A cursor already resting on a collected
  // item has distance 0 and selects it.
  const float fromY = collCursorY_;
  float nearest = 9999.0f;
  for (const auto& item : collectionItems_) {
    item->tint = kMenuTintHidden;
    const stcCollectionData* data = dbFindCollectionData(item->itemId);
    // Texture data is looked up again at each reset, and an item whose record is not found loses
    // its texture.
    item->itemTextureId = data != nullptr ? data->textureId : 0;
    item->texture = data != nullptr ? dbFindCollectionTexture(item->itemTextureId) : nullptr;
    // Items not yet collected neither widen the cursor's range nor can become the selection.
    if (!isItemCollected(item->itemId)) continue;
    collMinCol_ = std::min(collMinCol_, static_cast<int>(item->col));
    collMaxCol_ = std::max(collMaxCol_, static_cast<int>(item->col));
    collMinRow_ = std::min(collMinRow_, static_cast<int>(item->row));
    collMaxRow_ = std::max(collMaxRow_, static_cast<int>(item->row));
    const float restX = item->col * kCollectionCellPixels;
    const float restY = item->row * kCollectionCellPixels - kCollectionRestLift;
    const float distance = std::sqrt((restX - fromX) * (restX - fromX) + (restY - fromY) * (restY - fromY));
    if (distance < nearest) {
      nearest = distance;
      selectedItem_ = item.get();
      collCursorX_ = restX;
      collCursorY_ = restY;
    }
  }
  // Runs after the loop, when the selection is final; all highlights were emptied above, so a
  // selected item always counts as new here.
  updateCollectionHighlights();
  // The snap target starts under the cursor, replacing one left from an earlier visit.
  collSnapX_ = static_cast<int>(collCursorX_);
  collSnapY_ = static_cast<int>(collCursorY_);
}

void clsPauseMenu::setCollectionPageTint(std::uint32_t tint) {
  // The page's alpha is the tint's top byte: 0x80FFFFFF gives 128.
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  tabBar_.setColor(tint);
  collectionCursor_.setColor(tint);
  for (stcMenuHighlight& highlight : collectionHighlights_) highlight.anime.setColor(tint);
  for (const auto& item : collectionItems_) item->tint = tint;
  // An open note or message fades with the closing menu.
  if (closeFromViewer_ != 0) dialog_.setColor(tint);
}

// The area of an item reaches one whole cell to each side, edges included, so neighbours overlap.
// A point at 3.5 cells lies in the areas of columns 3 and 4 of a row, and the first in list order,
// column 3, wins. Items not collected are returned too; callers check that themselves.
stcMenuCollectionItem* clsPauseMenu::findCollectionItemAt(float x, float y) const {
  for (const auto& item : collectionItems_) {
    if (item->itemId <= 0) continue;
    const int left = static_cast<int>(item->col * kCollectionCellPixels - kCollectionCellPixels);
    const int right = static_cast<int>(item->col * kCollectionCellPixels + kCollectionCellPixels);
    const int top = static_cast<int>(item->row * kCollectionCellPixels - kCollectionCellPixels);
    const int bottom = static_cast<int>(item->row * kCollectionCellPixels + kCollectionCellPixels);
    if (x >= static_cast<float>(left) && x <= static_cast<float>(right) && y >= static_cast<float>(top) &&
        y <= static_cast<float>(bottom)) {
      return item.get();
    }
  }
  return nullptr;
}

// An id lying in several cells gives the first one in list order; an id not on the board gives -1
// for both values.
void clsPauseMenu::getCollectionItemPosition(int id, float& col, float& row) const {
  for (const auto& item : collectionItems_) {
    if (item->itemId == id) {
      col = item->col;
      row = item->row;
      return;
    }
  }
  col = -1.0f;
  row = -1.0f;
}

// The page count is the highest page number among the note's records, not their number: pages 1, 2
// and 4 give 4. A note without records still counts as one page.
void clsPauseMenu::openNote(int noteId) {
  notePage_ = 0;
  int pages = 0;
  for (const stcNoteString& record : dbNoteStringTable()) {
    if (record.noteId == noteId) pages = std::max(pages, static_cast<int>(record.page));
  }
  notePageCount_ = std::max(pages, 1);
}

// The highlights animate in each sub state, even while the rest waits for stepTabPageFrames.
// Closing is checked here on the board alone; the note viewer and the message check for it
// themselves while they are active.
void clsPauseMenu::updateCollectionPage() {
  for (stcMenuHighlight& highlight : collectionHighlights_) highlight.anime.update(true);
  if (subState_ == 0 && checkCloseInput()) return;
  if (!stepTabPageFrames()) return;
  switch (subState_) {
    case 0: updateCollectionDecisions(); return;
    case kCollectionSubReplayAsk: updateReplayQuestion(); return;
    case kCollectionSubReplaying: updateReplay(); return;
    case kCollectionSubDecorationAsk: updateDecorationQuestion(); return;
    case kMenuSubStateNoteViewer:
    case kCollectionSubPageTurn: updateNoteViewer(); return;
    case kCollectionSubMessage: updateCollectionMessage(); return;
    default: return;
  }
}

void clsPauseMenu::updateCollectionDecisions() {
  if (checkTabSwitch()) return;
  const bool selectedCollected = selectedItem_ != nullptr && isItemCollected(selectedItem_->itemId);
  // A press ends the update even when nothing collected is selected, so the cursor keys are not
  // read in that update.
  if (isMenuPress(BUTTON_CROSS)) {
    if (selectedCollected) openSelectedItem();
    return;
  }
  // Clicks do not open the item during a drag. The item's click area follows the zoom, the decide
  // button's does not.
  if (isDragging_ == 0 && selectedCollected &&
      (isZoomedRectClicked(kMenuRectCollectionItem, collZoom_) || isRectClicked(kMenuRectDecide))) {
    openSelectedItem();
    return;
  }
  updateCursorKeys();
}

// The caller must have made sure that an item is selected, as the pointer is not checked here. An
// item of another type stays on the board, though the sound plays and the frame count restarts.
void clsPauseMenu::openSelectedItem() {
  stcMenuCollectionItem& item = *selectedItem_;
  const stcCollectionData* data = dbFindCollectionData(item.itemId);
  const int type = data != nullptr ? data->kind : 0;
  switch (type) {
    case kCollectionItemEvent:
      // An event is not marked as opened yet; updateReplay does that once the question was
      // answered with yes.
      subState_ = kCollectionSubReplayAsk;
      dialog_.setColor(kMenuTintHidden);
      // Choice 0 is yes and 1 is no, so confirming at once replays nothing.
      choice_ = 1;
      break;
    case kCollectionItemNote:
      setMenuFlagOnce(kFlagItemOpenedBase, item.itemId);
      subState_ = kMenuSubStateNoteViewer;
      pageGuide_.setColor(kMenuTintHidden);
      dialog_.setColor(kMenuTintHidden);
      dialog_.setMotion(kDialogMotionNote);
      openNote(item.itemParam);
      break;
    case kCollectionItemMessage:
      setMenuFlagOnce(kFlagItemOpenedBase, item.itemId);
      subState_ = kCollectionSubMessage;
      dialog_.setColor(kMenuTintHidden);
      break;
    case kCollectionItemDecoration:
      setMenuFlagOnce(kFlagItemOpenedBase, item.itemId);
      subState_ = kCollectionSubDecorationAsk;
      dialog_.setColor(kMenuTintHidden);
      // The question starts on the current state.
      choice_ = static_cast<std::int8_t>(getFlag(kFlagHeadDecoration) != 0 ? 0 : 1);
      break;
    default: break;
  }
  // The dialog of the new sub state counts its frames from 0.
  subFrame_ = 0;
  playMenuSoundId(kMenuSeDecide);
}

void clsPauseMenu::updateReplayQuestion() {
  switch (stepDialog()) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active:
      // A click counts only on the button of the current choice; the cross button confirms
      // whichever choice is current.
      answerQuestion(isMenuPress(BUTTON_CROSS) || (choice_ == 0 && isRectClicked(kMenuRectYes)) ||
                     (choice_ == 1 && isRectClicked(kMenuRectNo)));
      return;
    case eDialogPhase::Finished: break;
  }
  // A cancelled question counts as no, even if yes was the current choice.
  if (choice_ == 0 && dialogCancelled_ == 0) {
    finishDialog(kCollectionSubReplaying);
    // The fade to black begins here, and updateReplay holds the event back until stepDeparture is
    // done.
    screenFadeStart(0xFF000000u, 15, -10.0f, 0);
    return;
  }
  finishDialog(0);
}

void clsPauseMenu::updateReplay() {
  if (!stepDeparture()) return;
  if (selectedItem_ != nullptr) {
    setMenuFlagOnce(kFlagItemOpenedBase, selectedItem_->itemId);
    // Set before the start, so the event already finds the flag when it begins.
    setFlag(kFlagCollectionReplay, 1);
    stcDemoRequest request;
    clearDemoRequest(request);
    request.eventId = selectedItem_->itemParam;
    // An event that cannot start leaves no replay running: the flag would otherwise stay set
    // (it is cleared only when a replayed event ends) and make later events skippable.
    if (!getDemoController().start(request)) setFlag(kFlagCollectionReplay, 0);
  }
  dialog_.setColor(0);
  subFrame_ = 0;
  // The menu closes whether or not the event could start.
  close();
}

void clsPauseMenu::updateDecorationQuestion() {
  switch (stepDialog()) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active:
      // Unlike the replay question, releasing the left button confirms the current choice wherever
      // the pointer is.
      answerQuestion(isMenuPress(BUTTON_CROSS) || (g_mouseBits & kMouseLeftReleased) != 0);
      return;
    case eDialogPhase::Finished: break;
  }
  if (dialogCancelled_ == 0) {
    // The choice is turned round for the flag: choice 0 (worn) stores 1, choice 1 stores 0. A
    // cancelled question leaves flag and head layers alone.
    setFlag(kFlagHeadDecoration, choice_ == 0 ? 1 : 0);
    if (g_menuHooks.updateHeadLayers) g_menuHooks.updateHeadLayers();
  }
  finishDialog(0);
}

void clsPauseMenu::updateNoteViewer() {
  // A page turn runs by itself and gets the viewer's sub state to return to, so the note cannot be
  // closed in the middle of it.
  if (subState_ == kCollectionSubPageTurn) {
    stepPageTurn(kMenuSubStateNoteViewer);
    return;
  }
  stcDialogStep step;
  step.companion = &pageGuide_;
  switch (stepDialog(step)) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active:
      if (closeFromViewerOnStart()) return;
      if (isMenuPress(BUTTON_CROSS) || isMenuPress(BUTTON_CIRCLE) || (g_mouseBits & kMouseRightReleased) != 0) {
        // Moving the frame count on from the active frame is what lets the dialog close; the
        // cursor keys are skipped in this update, so no page turns at the same time.
        ++subFrame_;
        playMenuSoundId(kMenuSeDecide);
      } else {
        updateCursorKeys();
      }
      return;
    case eDialogPhase::Finished:
      subState_ = 0;
      pageGuide_.setColor(kMenuTintHidden);
      dialog_.setColor(kMenuTintHidden);
      // The questions and messages share this dialog and do not set a motion when they open, so
      // the note's motion must be taken back here.
      dialog_.setMotion(kDialogMotion);
      subFrame_ = 0;
      return;
  }
}

void clsPauseMenu::updateCollectionMessage() {
  switch (stepDialog()) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active:
      if (closeFromViewerOnStart()) return;
      // Either mouse button closes a message, while a note takes only the right one.
      if (isMenuPress(BUTTON_CROSS) || isMenuPress(BUTTON_CIRCLE) ||
          (g_mouseBits & (kMouseLeftReleased | kMouseRightReleased)) != 0) {
        ++subFrame_;
        playMenuSoundId(kMenuSeDecide);
      }
      return;
    case eDialogPhase::Finished: finishDialog(0); return;
  }
}

void clsPauseMenu::updateCollectionCursor(bool left, bool right) {
  switch (subState_) {
    case 0: updateCollectionFreeCursor(); return;
    case kCollectionSubReplayAsk:
    case kCollectionSubDecorationAsk:
      // Choices, like the pages below, change only on the active frame, so keys pressed while the
      // dialog opens or closes have no effect on them.
      if (subFrame_ == kMenuPageActiveFrame) updateDialogChoice(left, right);
      return;
    case kMenuSubStateNoteViewer: {
      if (subFrame_ == kMenuPageActiveFrame) turnPage(notePage_, notePageCount_, left, right, kCollectionSubPageTurn);
      return;
    }
    default: return;
  }
}

// Reads the input, settles the snap target, moves the cursor and only then selects what lies under
// it. The order matters: the move needs this frame's target, and the selection needs the new
// place.
void clsPauseMenu::updateCollectionFreeCursor() {
  const stcFreeCursorFrame frame = readFreeCursorFrame(collCursorX_, collCursorY_, collZoom_, true);
  // Steering or the end of a drag puts the snap target under the cursor, so an older target cannot
  // pull it back.
  if (frame.steered || frame.dragEnded) {
    collSnapX_ = static_cast<int>(collCursorX_);
    collSnapY_ = static_cast<int>(collCursorY_);
  }
  if (frame.clicked) {
    const stcMenuCollectionItem* item = findCollectionItemAt(frame.pointX, frame.pointY);
    if (item != nullptr && isItemCollected(item->itemId)) {
      float col = 0.0f;
      float row = 0.0f;
      getCollectionItemPosition(item->itemId, col, row);
      // The target is the plain cell point without the resting lift; the easing below brings the
      // cursor to the lifted place once it has stopped.
      collSnapX_ = static_cast<int>(col * kCollectionCellPixels);
      collSnapY_ = static_cast<int>(row * kCollectionCellPixels);
      isSnapping_ = 1;
    }
  }
  // The cursor may go one and a half cells beyond the outermost collected items: columns 3 to 7
  // allow 1.5 to 8.5 cells.
  const float boundsX[2] = {(static_cast<float>(collMinCol_) - 1.5f) * kCollectionCellPixels,
                            (static_cast<float>(collMaxCol_) + 1.5f) * kCollectionCellPixels};
  const float boundsY[2] = {(static_cast<float>(collMinRow_) - 1.5f) * kCollectionCellPixels,
                            (static_cast<float>(collMaxRow_) + 1.5f) * kCollectionCellPixels};
  if (!moveFreeCursor(collCursorX_, collCursorY_, frame, static_cast<float>(collSnapX_), static_cast<float>(collSnapY_),
                      kCollectionCursorSpeed, boundsX, boundsY)) {
    // A cursor that was not moved drifts to the selected item's resting point by a tenth of the
    // remaining way per update: 100 pixels become 90, then 81.
    if (selectedItem_ != nullptr && isDragging_ == 0) {
      collCursorX_ = collCursorX_ * 0.9f + selectedItem_->col * kCollectionCellPixels * 0.1f;
      collCursorY_ = collCursorY_ * 0.9f + (selectedItem_->row * kCollectionCellPixels - kCollectionRestLift) * 0.1f;
    }
  } else {
    stcMenuCollectionItem* item = findCollectionItemAt(collCursorX_, collCursorY_);
    if (item != nullptr && isItemCollected(item->itemId)) {
      if (item != selectedItem_) playCursorSound();
      selectedItem_ = item;
      // Remembers the item's resting point rather than the cursor's own place; over an empty spot
      // the last item stays remembered.
      g_collectionCursor = {item->col * kCollectionCellPixels, item->row * kCollectionCellPixels - kCollectionRestLift};
    } else {
      selectedItem_ = nullptr;
    }
    updateCollectionHighlights();
  }
  collZoom_ = stepFreeCursorZoom(collZoom_);
}

void clsPauseMenu::updateCollectionHighlights() {
  // Nothing restarts while the selection stays the same, so this can be called after each move.
  if (collectionHighlights_[collHighlightIndex_].item == selectedItem_) return;
  stcMenuHighlight& entering = advanceHighlights(collectionHighlights_, collHighlightIndex_);
  entering.item = selectedItem_;
  // An item without a texture, or no selection, still takes over the entry, but its animation is
  // not restarted.
  if (selectedItem_ != nullptr && selectedItem_->texture != nullptr) {
    // The number passed is the texture's id plus 100, so id 7 gives 107.
    restartHighlight(entering.anime, selectedItem_->texture->id + 100);
  }
}

}  // namespace Tavrin
