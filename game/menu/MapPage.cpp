// The map page: the castle map of visited stages built from the map table, the free cursor with its
// zoom, drag and snap, travel and restart with their questions, and the time attacks (start, record
// list, record reset).
#include <algorithm>
#include <cmath>
#include <memory>

#include "game/Database.h"
#include "game/framework/Cursor.h"
#include "game/framework/GameRandom.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/SaveDataQueue.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/Settings.h"
#include "game/framework/TimeAttackRecords.h"
#include "game/menu/MenuHooks.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"

namespace Tavrin {

using namespace menuinternal;

namespace {

// Map table cells: none, the two kinds of connecting cells.
constexpr int kMapCellNone = 0;
// Cells of -3 and 0 are treated alike: buildMapRooms makes no room for either.
constexpr int kMapCellNoneToo = -3;
// Connecting cells are negative, so the tests for a stage id above 0 keep them out of hit testing
// and markers.
constexpr int kMapCellVertical = -1;
constexpr int kMapCellHorizontal = -2;
// Picture groups of the map texture table: three pictures each.
constexpr int kMapTextureRoom = 610;
// resetMapPage adds 0 to 2 to a group's base, so a vertical connection shows texture 620, 621 or
// 622.
constexpr int kMapTextureVertical = 620;
constexpr int kMapTextureHorizontal = 630;
constexpr int kMapTextureMarker = 695;
constexpr int kMapTextureMarkerCollected = 696;
// Stages with a large room of their own: the picture, the highlight and the click rectangle.
struct stcMapLargeRoom {
  int stageId;
  int texture;
  int highlightMotion;
  // Rectangle index, tested with the map's zoom applied when the player clicks the hovered room.
  int rect;
};
constexpr stcMapLargeRoom kMapLargeRooms[] = {{1, 613, 683, 48}, {11, 614, 684, 49}, {407, 615, 685, 50}};
constexpr int kMapHighlightMotion = 680;
// The stage the menu shows in place of 507.
constexpr int kMapStageShownFor507 = 506;
// Area flags of areas 1 to 6 (949 + area); other areas share one.
constexpr int kFlagAreaMapItemBase = 949;
// Follows directly on the six area flags: stage 407 is area 4 and reads 953, while stage 11 is
// area 0 and reads this one.
constexpr int kFlagOtherAreasMapItem = 956;
// The lock of stages 401 to 405.
constexpr int kFlagTowerLock = 41456;
// Setting this flag lifts the lock even while kFlagTowerLock stays set.
constexpr int kFlagTowerUnlock = 41458;
constexpr float kMapCursorSpeed = 6.0f;

// Returns an entry of the constant table, or null for a stage drawn with the ordinary room
// picture, highlight and rectangle. Callers take null as the sign to use those defaults.
const stcMapLargeRoom* mapLargeRoom(int stageId) {
  for (const stcMapLargeRoom& room : kMapLargeRooms) {
    if (room.stageId == stageId) return &room;
  }
  return nullptr;
}

}  // namespace

// Reads the flag at base + id, with 0 as the answer for an id outside the flag range. A bad id
// from a table therefore reads as a flag that isn't set.
int menuFlag(int base, int id) {
  // The sum is formed only for ids that can have a flag, so an id near the int limit cannot
  // overflow.
  if (id < -base || id >= kFlagCount - base) return 0;
  return getFlag(base + id);
}

// Leaves a flag that is already nonzero untouched, so a value other than 1 survives. Ids outside
// the range are ignored, as in menuFlag.
void setMenuFlagOnce(int base, int id) {
  if (id < -base || id >= kFlagCount - base) return;
  if (getFlag(base + id) == 0) setFlag(base + id, 1);
}

// The page rebuilds this list whenever it needs it and picks from it with listChoice_. The order
// must therefore stay the same between the choice, the question and the start or reset that
// follows.
void listStageTimeAttacks(std::vector<const stcTimeAttack*>& out, int stageId) {
  collectTimeAttacks(out, stageId, true);
}

bool isTimeAttackUnlocked(const stcTimeAttack& record) { return menuFlag(kFlagTimeAttackClearedBase, record.id) != 0; }

// An id that has no record slot is formatted as kTimeAttackNoRecord rather than being looked up.
void formatRecordTime(std::string& out, const stcTimeAttack& record) {
  const int frames = isTimeAttackRecordId(record.id) ? timeAttackBestTime(record.id) : kTimeAttackNoRecord;
  out = formatTimeAttackTime(frames);
}

// Applies two independent rules: a time attack started from the menu closes the stages of its own
// course, and the tower lock closes stages 402 to 405. Both depend on where the player stands as
// well as on the target.
bool isTravelBlocked(int stageId) {
  const int current = clsPauseMenu::currentMapStage();
  if (getFlag(kFlagTimeAttackMenuRun) != 0) {
    const stcTimeAttack* record = runningTimeAttack();
    // Standing on the start stage and choosing it again is exempt, so the attack can be restarted
    // from there. From elsewhere the start stage counts as part of the course and is refused.
    if (record != nullptr && !(current == record->startStage && current == stageId)) {
      bool onCourse = record->startStage > 0 && record->startStage == stageId;
      // Route entries of 0 or below are skipped as unused places.
      for (const std::int32_t stage : record->routeStages) {
        if (stage > 0 && stage == stageId) onCourse = true;
      }
      if (onCourse) return true;
    }
  }
  // Under the lock, 402 to 405 are refused from everywhere, but 401 only from inside. From 403 the
  // player can't travel to 401; from 300 he can.
  if (getFlag(kFlagTowerLock) != 0 && getFlag(kFlagTowerUnlock) == 0) {
    const auto inTower = [](int stage) { return stage >= 402 && stage <= 405; };
    if (inTower(stageId) || (inTower(current) && stageId == 401)) return true;
  }
  return false;
}

// Gives the stage the map treats as the player's place. Without the hook, or with a negative id
// from it, that is kMenuRestartStage, so callers always get a usable id unless that constant is
// changed.
int clsPauseMenu::currentMapStage() {
  const int stage = g_menuHooks.runningStageId ? g_menuHooks.runningStageId() : -1;
  if (stage < 0) return kMenuRestartStage;
  return stage == 507 ? kMapStageShownFor507 : stage;
}

// Turns each non-empty table cell into a room, row by row, with the table index as its map row. A
// stage that covers several cells gets several rooms with the same stageId. resetMapPage relies on
// these rooms for positions, so they must be built first.
void clsPauseMenu::buildMapRooms() {
  mapRooms_.clear();
  for (std::size_t r = 0; r < g_dbTables.mapTableData.size(); ++r) {
    const stcMapTableData& record = g_dbTables.mapTableData[r];
    for (int c = 0; c < 32; ++c) {
      const int value = record.cells[c];
      if (value == kMapCellNone || value == kMapCellNoneToo) continue;
      auto room = std::make_unique<stcMenuMapRoom>();
      room->stageId = value;
      room->texture = dbFindMapTexture(value == kMapCellVertical     ? kMapTextureVertical
                                       : value == kMapCellHorizontal ? kMapTextureHorizontal
                                                                     : kMapTextureRoom);
      room->col = static_cast<float>(c);
      room->row = static_cast<float>(r);
      room->tint = 0;
      // Marks one room per id, the first in table order. If a stage fills four cells, the upper
      // left one keeps 1 and the other three drop to 0. The search over earlier rooms must run
      // before this one is added, or it would find itself.
      room->isFirstCell = 1;
      for (const auto& earlier : mapRooms_) {
        if (earlier->stageId == value) room->isFirstCell = 0;
      }
      mapRooms_.push_back(std::move(room));
    }
  }
}

// Puts the cursor and hover on the current stage, picks pictures and markers afresh and measures
// the visited part of the map. The rooms themselves are kept; buildMapRooms makes those.
void clsPauseMenu::resetMapPage() {
  const int stage = currentMapStage();
  // With no stage running, the last known position is kept instead of being looked up for the
  // fallback stage.
  if (g_menuHooks.runningStageId && g_menuHooks.runningStageId() >= 0) {
    getStageMapPosition(stage, currentCol_, currentRow_);
  }
  mapCursorX_ = currentCol_ * kMapColPixels;
  mapCursorY_ = currentRow_ * kMapRowPixels;
  hoverCol_ = currentCol_;
  hoverRow_ = currentRow_;
  hoverStageId_ = stage;
  recordScroll_ = 0;
  recordPageCount_ = 1;
  // The minimum starts above the last column, 31, and the maximum at the first, so the first
  // visited room sets both. updateMapFreeCursor derives the cursor's limits from these four
  // values.
  mapMinCol_ = 32;
  mapMaxCol_ = 0;
  mapMinRow_ = 32;
  mapMaxRow_ = 0;
  mapZoom_ = 1.0f;
  for (clsAnime* anime : {&mapFrame_, &mapCursor_}) {
    anime->coordinateMode_ = kAnimeCoordScreen;
    anime->setColor(kMenuTintHidden);
  }
  for (stcMenuHighlight& highlight : mapHighlights_) {
    highlight.anime.coordinateMode_ = kAnimeCoordScreen;
    highlight.anime.setColor(kMenuTintHidden);
  }
  for (const auto& room : mapRooms_) {
    room->tint = kMenuTintHidden;
    // Drawn for each room, even a large one that ignores it, so the number of random draws per
    // reset equals the number of rooms.
    const int pick = gameRand() % 3;
    room->marker = nullptr;
    if (room->stageId == kMapCellVertical) {
      room->texture = dbFindMapTexture(kMapTextureVertical + pick);
    } else if (room->stageId == kMapCellHorizontal) {
      room->texture = dbFindMapTexture(kMapTextureHorizontal + pick);
    } else if (room->stageId > 0) {
      // Large rooms have one fixed picture; the others vary between 610 and 612.
      const stcMapLargeRoom* large = mapLargeRoom(room->stageId);
      room->texture = dbFindMapTexture(large != nullptr ? large->texture : kMapTextureRoom + pick);
      // Stage ids carry their area in the hundreds: 407 / 100 gives 4, which selects flag 949 + 4
      // = 953. Without the area's flag, no marker is shown for its stages.
      const int area = room->stageId / 100;
      const int areaFlag = area >= 1 && area <= 6 ? kFlagAreaMapItemBase + area : kFlagOtherAreasMapItem;
      if (getFlag(areaFlag) != 0) {
        const stcMapData* map = dbFindMapData(room->stageId);
        const int item = map != nullptr ? map->collectionId : 0;
        // A stage without map data or without a collection item stays unmarked.
        if (item > 0) {
          room->marker = dbFindMapTexture(menuFlag(kFlagCollectionFirst, item) != 0 ? kMapTextureMarkerCollected
                                                                                    : kMapTextureMarker);
        }
      }
    }
    if (isStageVisited(room->stageId)) {
      mapMinCol_ = std::min(mapMinCol_, static_cast<int>(room->col));
      mapMaxCol_ = std::max(mapMaxCol_, static_cast<int>(room->col));
      mapMinRow_ = std::min(mapMinRow_, static_cast<int>(room->row));
      mapMaxRow_ = std::max(mapMaxRow_, static_cast<int>(room->row));
    }
  }
  resetPageGuide();
  // Must follow the hover fields set above, which it copies into the highlight. The snap target is
  // then set to the cursor itself, so the page doesn't open with a glide to an old target.
  updateMapHighlights();
  snapTargetX_ = mapCursorX_;
  snapTargetY_ = mapCursorY_;
}

// Applies one colour to the page's parts and keeps its top byte as the page's alpha: 0x80FFFFFF
// gives 0x80.
void clsPauseMenu::setMapPageTint(std::uint32_t tint) {
  pageAlpha_ = static_cast<std::uint8_t>(tint >> 24);
  for (clsAnime* anime : {&tabBar_, &mapFrame_, &mapCursor_}) anime->setColor(tint);
  for (stcMenuHighlight& highlight : mapHighlights_) highlight.anime.setColor(tint);
  for (const auto& room : mapRooms_) room->tint = tint;
}

// Each room answers for one cell's size on every side of its position, so a room in column 5
// covers columns 4 to 6. Neighbouring boxes overlap, and the room earlier in the table wins.
// Returns 0 when the point hits no stage; connecting cells are passed over.
int clsPauseMenu::findMapRoomAt(int x, int y) const {
  for (const auto& room : mapRooms_) {
    if (room->stageId <= 0) continue;
    const int left = static_cast<int>(room->col * kMapColPixels - kMapColPixels);
    const int right = static_cast<int>(room->col * kMapColPixels + kMapColPixels);
    const int top = static_cast<int>(room->row * kMapRowPixels - kMapRowPixels);
    const int bottom = static_cast<int>(room->row * kMapRowPixels + kMapRowPixels);
    if (x >= left && x <= right && y >= top && y <= bottom) return room->stageId;
  }
  return 0;
}

// Averages the cells of a stage to get its centre. A stage on columns 4 and 5 and rows 7 and 8
// lies at 4.5, 7.5. A stage that isn't on the map gives 0, 0, which also avoids dividing by zero.
void clsPauseMenu::getStageMapPosition(int stageId, float& col, float& row) const {
  float sumCol = 0.0f;
  float sumRow = 0.0f;
  int count = 0;
  for (const auto& room : mapRooms_) {
    if (room->stageId != stageId) continue;
    sumCol += room->col;
    sumRow += room->row;
    ++count;
  }
  col = count > 0 ? sumCol / static_cast<float>(count) : 0.0f;
  row = count > 0 ? sumRow / static_cast<float>(count) : 0.0f;
}

// True when the hovered stage is visited, has time attacks and every one of them is unlocked. The
// empty list is tested first because all_of is true for it.
bool clsPauseMenu::hoveredStageHasTimeAttacks() const {
  if (hoverStageId_ < 1 || !isStageVisited(hoverStageId_)) return false;
  std::vector<const stcTimeAttack*> attacks;
  listStageTimeAttacks(attacks, hoverStageId_);
  if (attacks.empty()) return false;
  return std::all_of(attacks.begin(), attacks.end(),
                     [](const stcTimeAttack* record) { return isTimeAttackUnlocked(*record); });
}

// Returns -1 with nothing hovered, which the caller must test before using it as a rectangle
// index.
int clsPauseMenu::hoveredRoomRect() const {
  if (hoverStageId_ == 0) return -1;
  const stcMapLargeRoom* large = mapLargeRoom(hoverStageId_);
  return large != nullptr ? large->rect : kMenuRectMapRoom;
}

// Runs the page for one frame. Highlights advance first, so they keep moving through dialogs and
// page frames that return early. Closing is possible only from the free cursor state and is
// checked before stepTabPageFrames, so it doesn't wait for that step.
void clsPauseMenu::updateMapPage() {
  for (stcMenuHighlight& highlight : mapHighlights_) highlight.anime.update(true);
  if (subState_ == 0 && checkCloseInput()) return;
  if (!stepTabPageFrames()) return;
  switch (subState_) {
    case 0: updateMapDecisions(); return;
    case kMapSubTravelAsk:
    case kMapSubRestartAsk:
    case kMapSubTimeAttackAsk:
    case kMapSubResetAsk: updateMapQuestion(); return;
    case kMapSubTimeAttackChoose:
    case kMapSubResetChoose: updateMapTimeAttackChoice(); return;
    case kMapSubTravelling:
    case kMapSubRestarting:
    case kMapSubTimeAttackStarting: updateMapLeaving(); return;
    case kMapSubBlocked: updateMapMessage(); return;
    case kMapSubRecords:
    case kMapSubRecordsTurn: updateMapRecords(); return;
    default: return;
  }
}

// Tests the inputs in a fixed order and takes the first that applies: tab switch, records, travel
// or restart, time attack, record reset. The cursor keys are read only when none of them did, so
// one press has one effect.
void clsPauseMenu::updateMapDecisions() {
  if (checkTabSwitch()) return;
  const bool timeAttacks = getFlag(kFlagTimeAttackTrophy) != 0;
  // While the map is dragged, a mouse button belongs to the drag and must not trigger a button or
  // room.
  const bool clicks = isDragging_ == 0;
  const int roomRect = hoveredRoomRect();
  const int decideRect = timeAttacks ? kMenuRectMapDecideTimeAttack : kMenuRectDecide;
  const bool hoveredVisited = hoverStageId_ >= 1 && isStageVisited(hoverStageId_);
  // Starts a dialog from frame 0 with a hidden tint, so it opens from the beginning whatever the
  // last dialog left behind.
  const auto enterMapDialog = [this](int subState) {
    subState_ = subState;
    dialog_.setColor(kMenuTintHidden);
    subFrame_ = 0;
    playMenuSoundId(kMenuSeDecide);
  };
  if (timeAttacks && (isMenuPress(BUTTON_SQUARE) || (clicks && isRectClicked(kMenuRectRecords)))) {
    subState_ = kMapSubRecords;
    subFrame_ = 0;
    buildRecordLines();
    playMenuSoundId(kMenuSeDecide);
    return;
  }
  if (isMenuPress(BUTTON_CROSS) ||
      (clicks && ((roomRect >= 0 && isZoomedRectClicked(roomRect, mapZoom_)) || isRectClicked(decideRect)))) {
    if (!hoveredVisited) return;
    if (isTravelBlocked(hoverStageId_)) {
      enterMapDialog(kMapSubBlocked);
      return;
    }
    // Comparing floats for equality works because both positions come from the same average over
    // the same rooms. The hovered current stage means restart, another one means travel.
    const bool here = hoverCol_ == currentCol_ && hoverRow_ == currentRow_;
    travelStageId_ = hoverStageId_;
    // The question opens on No, so pressing the decide button twice doesn't leave the stage.
    choice_ = 1;
    enterMapDialog(here ? kMapSubRestartAsk : kMapSubTravelAsk);
    return;
  }
  if (timeAttacks && (isMenuPress(BUTTON_TRIANGLE) || (clicks && isRectClicked(kMenuRectTimeAttack)))) {
    if (!hoveredStageHasTimeAttacks()) return;
    travelStageId_ = hoverStageId_;
    if (isTravelBlocked(travelStageId_)) {
      enterMapDialog(kMapSubBlocked);
      return;
    }
    std::vector<const stcTimeAttack*> attacks;
    listStageTimeAttacks(attacks, travelStageId_);
    listChoice_ = 0;
    // A single attack needs no list: its index is 0 and its question opens directly, on No. With
    // several, the list comes first and leads to the question.
    if (attacks.size() <= 1) choice_ = 1;
    enterMapDialog(attacks.size() > 1 ? kMapSubTimeAttackChoose : kMapSubTimeAttackAsk);
    return;
  }
  // Follows the same path as the time attack start, but has no travel check, since resetting a
  // record doesn't leave the stage.
  if (timeAttacks && (isMenuPress(BUTTON_SELECT) || (clicks && isRectClicked(kMenuRectResetRecord)))) {
    if (!hoveredStageHasTimeAttacks()) return;
    travelStageId_ = hoverStageId_;
    std::vector<const stcTimeAttack*> attacks;
    listStageTimeAttacks(attacks, travelStageId_);
    listChoice_ = 0;
    if (attacks.size() < 2) choice_ = 1;
    enterMapDialog(attacks.size() >= 2 ? kMapSubResetChoose : kMapSubResetAsk);
    return;
  }
  updateCursorKeys();
}

// Handles the yes/no questions through the phases of stepDialog. Input is taken in the Active
// phase, and the answer is acted on once the dialog has finished.
void clsPauseMenu::updateMapQuestion() {
  const bool declined = choice_ == 1 || dialogCancelled_ != 0;
  stcDialogStep step;
  // After Yes to leaving, the dialog isn't faded out by itself: it stays until updateMapLeaving
  // clears it. No, a cancel and the record reset return to the map, so there it fades.
  step.fadeOut = declined || subState_ == kMapSubResetAsk;
  switch (stepDialog(step)) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active:
      if (isMenuPress(BUTTON_CROSS)) {
        playMenuSoundId(choice_ == 0 ? kMenuSeDecide : kMenuSeCancel);
      } else if (isRectClicked(kMenuRectYes)) {
        choice_ = 0;
        playMenuSoundId(kMenuSeDecide);
      } else if (isRectClicked(kMenuRectNo) || isCancelPressed()) {
        choice_ = 1;
        dialogCancelled_ = 1;
        playMenuSoundId(kMenuSeCancel);
      } else {
        updateCursorKeys();
        return;
      }
      // Moves on from the active frame, where the dialog waits. The choice can no longer change
      // after this, because updateMapCursor accepts it only on that frame.
      ++subFrame_;
      return;
    case eDialogPhase::Finished: break;
  }
  if (declined) {
    finishDialog(0);
    return;
  }
  if (subState_ == kMapSubResetAsk) {
    std::vector<const stcTimeAttack*> attacks;
    listStageTimeAttacks(attacks, travelStageId_);
    // The list is built anew here, so the index is checked against its present size before use.
    if (listChoice_ >= 0 && static_cast<std::size_t>(listChoice_) < attacks.size()) {
      setTimeAttackBestTime(attacks[static_cast<std::size_t>(listChoice_)]->id, kTimeAttackNoRecord);
    }
    finishDialog(0);
    return;
  }
  // Yes: the screen goes black while the page leaves for the stage.
  const int leaving = subState_ == kMapSubTravelAsk    ? kMapSubTravelling
                      : subState_ == kMapSubRestartAsk ? kMapSubRestarting
                                                       : kMapSubTimeAttackStarting;
  screenFadeStart(0xFF000000u, 15, -10.0f, 0);
  subState_ = leaving;
  choice_ = 1;
  subFrame_ = 0;
}

// Picks one of a stage's time attacks, then passes to the start or reset question. listChoice_ is
// kept for that question's final step.
void clsPauseMenu::updateMapTimeAttackChoice() {
  switch (stepDialog()) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active: {
      // Only the selected row's rectangle is tested. A click on another row works because moving
      // the mouse there first selects it in updateMapCursor.
      const bool decided = isMenuPress(BUTTON_CROSS) || isRectClicked(kMenuRectTimeAttackChoice0 + listChoice_);
      if (decided) choice_ = 0;  // the list's choice is the answer
      answerQuestion(decided);
      return;
    }
    case eDialogPhase::Finished: break;
  }
  if (dialogCancelled_ != 0) {
    finishDialog(0);
    return;
  }
  finishDialog(subState_ == kMapSubTimeAttackChoose ? kMapSubTimeAttackAsk : kMapSubResetAsk);
}

// Waits for stepDeparture, then leaves the old stage, starts the new one, records it as the
// continue point, queues the save and closes the menu.
void clsPauseMenu::updateMapLeaving() {
  if (!stepDeparture()) return;
  if (g_menuHooks.leaveStage) g_menuHooks.leaveStage(travelStageId_);
  // Stays null for travel and restart, which tells the start hook that no time attack was chosen.
  const stcTimeAttack* record = nullptr;
  if (subState_ == kMapSubTimeAttackStarting) {
    std::vector<const stcTimeAttack*> attacks;
    listStageTimeAttacks(attacks, travelStageId_);
    if (listChoice_ >= 0 && static_cast<std::size_t>(listChoice_) < attacks.size()) {
      record = attacks[static_cast<std::size_t>(listChoice_)];
    }
  }
  if (g_menuHooks.startStage) g_menuHooks.startStage(travelStageId_, record);
  g_saveData.continueStage = travelStageId_;
  g_saveData.savePointStage = travelStageId_;
  g_saveData.continueEntry = 0;
  g_saveData.savePoint = 0;
  g_saveData.girlColorState = 1;
  // The queue entry is given the address of g_saveData, so the continue fields above are filled in
  // before it is queued.
  getLoadManager().enqueue(kMenuLoadQueue, std::make_unique<clsLoadQueueSaveSaveData>(&g_saveData));
  dialog_.setColor(0);
  subFrame_ = 0;
  close();
}

// Shows the refusal for a blocked stage. There is no choice to make, so either menu button or the
// release of either mouse button dismisses it.
void clsPauseMenu::updateMapMessage() {
  switch (stepDialog()) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active:
      if (isMenuPress(BUTTON_CROSS) || isMenuPress(BUTTON_CIRCLE) ||
          (g_mouseBits & (kMouseLeftReleased | kMouseRightReleased)) != 0) {
        playMenuSoundId(kMenuSeDecide);
        ++subFrame_;
      }
      return;
    case eDialogPhase::Finished: finishDialog(0); return;
  }
}

// A page turn runs to its end before input is read again. The button that opened the list also
// closes it, but a left click doesn't, unlike in updateMapMessage.
void clsPauseMenu::updateMapRecords() {
  if (subState_ == kMapSubRecordsTurn) {
    stepPageTurn(kMapSubRecords);
    return;
  }
  switch (stepDialog()) {
    case eDialogPhase::Opening:
    case eDialogPhase::Closing: return;
    case eDialogPhase::Active:
      if (isMenuPress(BUTTON_CROSS) || isMenuPress(BUTTON_CIRCLE) || isMenuPress(BUTTON_SQUARE) ||
          (g_mouseBits & kMouseRightReleased) != 0) {
        playMenuSoundId(kMenuSeDecide);
        ++subFrame_;
      } else {
        updateCursorKeys();
      }
      return;
    case eDialogPhase::Finished: finishDialog(0); return;
  }
}

// Gives left and right their meaning in each sub state: free cursor, dialog answer, time attack
// list or record page. Outside the free cursor they count only on the active frame, so a dialog
// that is opening or closing ignores them.
void clsPauseMenu::updateMapCursor(bool left, bool right) {
  switch (subState_) {
    case 0: updateMapFreeCursor(); return;
    case kMapSubTravelAsk:
    case kMapSubRestartAsk:
    case kMapSubTimeAttackAsk:
    case kMapSubResetAsk:
      if (subFrame_ == kMenuPageActiveFrame) updateDialogChoice(left, right);
      return;
    case kMapSubTimeAttackChoose:
    case kMapSubResetChoose: {
      if (subFrame_ != kMenuPageActiveFrame || travelStageId_ < 1 || !isStageVisited(travelStageId_)) return;
      std::vector<const stcTimeAttack*> attacks;
      listStageTimeAttacks(attacks, travelStageId_);
      // The list shows at most kMapTimeAttackChoices rows, so the selection is kept within that
      // number too.
      const int count = std::min(static_cast<int>(attacks.size()), kMapTimeAttackChoices);
      if (count < 1) return;
      const int before = listChoice_;
      if (left) {
        // Adding count keeps the remainder from going negative: with three entries, left from 0
        // gives (0 - 1 + 3) % 3 = 2.
        listChoice_ = static_cast<std::int8_t>((listChoice_ - 1 + count) % count);
        // Input is locked at the first entry, and at the last one going right, so a held key stops
        // at the end instead of wrapping round.
        if (listChoice_ == 0) inputLockUntilRelease();
      } else if (right) {
        listChoice_ = static_cast<std::int8_t>((listChoice_ + 1) % count);
        if (listChoice_ == count - 1) inputLockUntilRelease();
      }
      // The mouse selects only when the keys didn't and it has moved, so a resting pointer can't
      // undo a key press.
      if (listChoice_ == before && g_cursorMoved) {
        for (int i = 0; i < count; ++i) {
          if (isCursorInRect(kMenuRectTimeAttackChoice0 + i)) listChoice_ = static_cast<std::int8_t>(i);
        }
      }
      if (listChoice_ != before) playCursorSound();
      return;
    }
    case kMapSubRecords: {
      if (subFrame_ == kMenuPageActiveFrame) turnPage(recordScroll_, recordPageCount_, left, right, kMapSubRecordsTurn);
      return;
    }
    default: return;
  }
}

// Moves the map cursor by steering, dragging or a snap to a clicked stage, then updates what it
// hovers. Hover, highlight and sound change only on frames in which the cursor moved.
void clsPauseMenu::updateMapFreeCursor() {
  // Remembers the stage hovered when the button went down, so the control test can tell a press
  // that began on a stage from one that began on empty map.
  if ((g_mouseBits & kMouseLeftDown) != 0) dragStartId_ = hoverStageId_;
  const stcFreeCursorFrame frame =
      readFreeCursorFrame(mapCursorX_, mapCursorY_, mapZoom_, isCursorOffControls(dragStartId_ > 0));
  // Steering or the end of a drag makes the present place the new target, or the cursor would be
  // pulled back to an earlier snap.
  if (frame.steered || frame.dragEnded) {
    snapTargetX_ = mapCursorX_;
    snapTargetY_ = mapCursorY_;
  }
  if (frame.clicked) {
    const int stage = findMapRoomAt(static_cast<int>(frame.pointX), static_cast<int>(frame.pointY));
    if (stage > 0 && isStageVisited(stage)) {
      float col = 0.0f;
      float row = 0.0f;
      getStageMapPosition(stage, col, row);
      snapTargetX_ = col * kMapColPixels;
      snapTargetY_ = row * kMapRowPixels;
      isSnapping_ = 1;
    }
  }
  // The cursor may go one and a half cells past the visited columns: with 3 to 10 visited, the
  // limits are 1.5 and 11.5 cells.
  const float boundsX[2] = {(static_cast<float>(mapMinCol_) - 1.5f) * kMapColPixels,
                            (static_cast<float>(mapMaxCol_) + 1.5f) * kMapColPixels};
  const float boundsY[2] = {(static_cast<float>(mapMinRow_) - 1.5f) * kMapRowPixels,
                            (static_cast<float>(mapMaxRow_) + 1.5f) * kMapRowPixels};
  if (!moveFreeCursor(mapCursorX_, mapCursorY_, frame, snapTargetX_, snapTargetY_, kMapCursorSpeed, boundsX, boundsY)) {
    if (hoverStageId_ > 0 && isDragging_ == 0) {
      float col = 0.0f;
      float row = 0.0f;
      getStageMapPosition(hoverStageId_, col, row);
      // At rest, the cursor closes a tenth of the gap to the stage's centre each frame: 100 pixels
      // off becomes 90, then 81.
      mapCursorX_ = mapCursorX_ * 0.9f + col * kMapColPixels * 0.1f;
      mapCursorY_ = mapCursorY_ * 0.9f + row * kMapRowPixels * 0.1f;
    }
  } else {
    const int stage = findMapRoomAt(static_cast<int>(mapCursorX_), static_cast<int>(mapCursorY_));
    if (stage > 0 && isStageVisited(stage)) {
      // Stores the stage's centre rather than the cell under the cursor, so a large stage has one
      // hover position and can be compared with the current one.
      getStageMapPosition(stage, hoverCol_, hoverRow_);
      if (stage != hoverStageId_) playCursorSound();
      hoverStageId_ = stage;
    } else {
      // No stage lies at -1, so an empty or unvisited place can't be mistaken for the player's own
      // position.
      hoverCol_ = -1.0f;
      hoverRow_ = -1.0f;
      hoverStageId_ = 0;
    }
    updateMapHighlights();
  }
  mapZoom_ = stepFreeCursorZoom(mapZoom_);
}

// Keeps one highlight on the hovered stage and changes to another entry only when the stage
// changes, so its animation doesn't restart on each movement within a stage.
void clsPauseMenu::updateMapHighlights() {
  if (mapHighlights_[highlightIndex_].stageId == hoverStageId_) {
    // The stage may have been hovered at another place (the reset that ran before the stage task
    // was current took the first stage at (0, 0)): the highlight stays on the stage's rooms.
    mapHighlights_[highlightIndex_].col = hoverCol_;
    mapHighlights_[highlightIndex_].row = hoverRow_;
    return;
  }
  stcMenuHighlight& entering = advanceHighlights(mapHighlights_, highlightIndex_);
  entering.stageId = hoverStageId_;
  entering.col = hoverCol_;
  entering.row = hoverRow_;
  // With nothing hovered, the entry takes id 0 without restarting an animation. The next call with
  // id 0 then returns early.
  if (hoverStageId_ > 0) {
    const stcMapLargeRoom* large = mapLargeRoom(hoverStageId_);
    restartHighlight(entering.anime, large != nullptr ? large->highlightMotion : kMapHighlightMotion);
  }
}

// Rebuilds the record list from its first page, in the order of the time attack table. Attacks
// that aren't unlocked are left out.
void clsPauseMenu::buildRecordLines() {
  recordScroll_ = 0;
  recordPageCount_ = 1;
  recordLines_.clear();
  const std::vector<stcMapString>& names = dbMapStringTable();
  for (const stcTimeAttack& record : g_dbTables.timeAttack) {
    if (!isTimeAttackUnlocked(record)) continue;
    stcMenuRecordLine line;
    // A quest (one of several time attacks of its stage) shows once every attack of its stage is
    // cleared, numbered by its place among them.
    if (record.goalType == 2) {
      std::vector<const stcTimeAttack*> attacks;
      listStageTimeAttacks(attacks, record.startStage);
      if (std::any_of(attacks.begin(), attacks.end(),
                      [](const stcTimeAttack* other) { return !isTimeAttackUnlocked(*other); })) {
        continue;
      }
      if (attacks.size() >= 2) {
        // The search compares addresses, so record must remain a reference to the table entry; a
        // copy wouldn't be found. The number shown counts from 1, and a stage with a single attack
        // gets none.
        const auto place = std::find(attacks.begin(), attacks.end(), &record) - attacks.begin();
        line.variant = static_cast<int>(place) + 1;
      }
    }
    line.name = dbFindString(names, record.startStage);
    formatRecordTime(line.time, record);
    recordLines_.push_back(std::move(line));
  }
  // A full last page is the last one: no empty page follows it.
  const int lines = static_cast<int>(recordLines_.size());
  // Rounds up to whole pages. If a page held 8 lines, 8 would give 1 page and 9 would give 2. An
  // empty list still counts as one page.
  recordPageCount_ = std::max(1, (lines + kMapRecordsPerPage - 1) / kMapRecordsPerPage);
}

}  // namespace Tavrin
