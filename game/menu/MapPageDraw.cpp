// The drawing of the map page: the pictures of the visited stages, their connecting cells and
// collection markers around the cursor at the page's zoom, the frame of the current stage, the
// highlights with the names and records of their stages, the total of the best times, the record
// list, the button guides and the dialogs.
#include <cstdio>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/GameText.h"
#include "game/framework/SaveData.h"
#include "game/framework/Settings.h"
#include "game/framework/TimeAttackRecords.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"

namespace Tavrin {

using namespace menuinternal;

namespace {

// The star that numbers the time attacks of a stage with several (U+2605).
constexpr const char* kRecordStar = "\xE2\x98\x85";
// The menu string with this id lends only its font here, for the times under the highlights and in
// the record list.
constexpr int kStringRecordFont = 2003;
constexpr int kStringTotalTime = 2004;
// Times are counted in frames at 60 a second, so an hour is 60 * 60 * 60.
constexpr int kFramesPerHour = 216000;
// Passed to the guide lines so that their font doesn't depend on which entry happens to come
// first.
constexpr int kStringGuideFont = 2016;

}  // namespace

// Requests the sprites, texts and pictures of one frame of the page. The record list replaces the
// cursor, frame, highlights and rooms, while the guide, dialogs and tab icons follow in either
// case. The three sheets taken at the top are released on the last line, so an early return added
// in between would skip that release.
void clsPauseMenu::drawMapPage() {
  Dovk::Gra::CGraTexWin* sheetRooms = takeMenuSheet("30010");
  Dovk::Gra::CGraTexWin* sheetLarge = takeMenuSheet("30011");
  Dovk::Gra::CGraTexWin* sheetMarkers = takeMenuSheet("30002");
  requestTabPageSprites();
  if (recordPageCount_ > 1) drawGuideIconsAt();
  requestSprite(dialog_);
  const float z = mapZoom_;
  // Adding the origin to a board position and multiplying by the zoom gives the screen position,
  // with the cursor's own point landing on the screen centre. At zoom 0.5, a cell 100 board pixels
  // right of the cursor appears 50 screen pixels right of the centre. The zoom must not be zero.
  const float originX = kScreenCentreX / z - mapCursorX_;
  const float originY = kScreenCentreY / z - mapCursorY_;
  const bool records = subState_ == kMapSubRecords || subState_ == kMapSubRecordsTurn;
  if (!records) {
    // The cursor stays at the centre and the map moves under it.
    mapCursor_.setPosition(clsVector3{kScreenCentreX, kScreenCentreY, -2.0f, 1.0f});
    requestSprite(mapCursor_);
    for (const auto& room : mapRooms_) {
      if (room->col != currentCol_ || room->row != currentRow_) continue;
      // A connecting cell has a negative id, so it gets no frame. The search ends at the first
      // room on the current cell, framed or not.
      if (room->stageId > 0 && isStageVisited(room->stageId)) {
        mapFrame_.setScale(z, z);
        mapFrame_.setPosition(clsVector3{z * (currentCol_ * kMapColPixels + originX),
                                         z * (currentRow_ * kMapRowPixels + originY), -z, 1.0f});
        requestSprite(mapFrame_);
      }
      break;
    }
    const bool english = languageId() == 0;
    for (stcMenuHighlight& highlight : mapHighlights_) {
      if (highlight.stageId <= 0) continue;
      const float x = (highlight.col * kMapColPixels + originX) * z;
      const float y = (highlight.row * kMapRowPixels + originY) * z;
      // This requests the sprite as well as returning the text's alpha, so it must come before the
      // test that skips the texts: the highlight's motion is still shown while its text is fully
      // faded.
      const std::uint32_t alpha = drawHighlightSprite(highlight.anime, x, y, z, pageAlpha_);
      if (alpha == 0) continue;
      const std::uint32_t colour = (alpha << 24) | 0xFFFFFFu;
      if (const stcString* name = findMenuString(highlight.stageId)) {
        textDraw({menuText(name->text, sizeof name->text)}, name->font, x, english ? y - kMapNameRise : y, -3.0f, 1.0f,
                 colour, 1, 1, 0);
      }
      std::vector<const stcTimeAttack*> attacks;
      listStageTimeAttacks(attacks, highlight.stageId);
      // An empty list starts as false, so a stage without time attacks shows only its name.
      bool allUnlocked = !attacks.empty();
      for (const stcTimeAttack* record : attacks) allUnlocked = allUnlocked && isTimeAttackUnlocked(*record);
      if (!allUnlocked || getFlag(kFlagTimeAttackTrophy) == 0) continue;
      std::string text;
      for (std::size_t i = 0; i < attacks.size(); ++i) {
        // Numbers appear only when there are several times to tell apart. With two in English, the
        // text starts with the star, " 1 ", the first time and a slash, then the same with 2.
        if (attacks.size() > 1) {
          std::string number;
          uintToString(number, static_cast<unsigned>(i + 1));
          text += std::string(kRecordStar) + (english ? " " : "") + number + " ";
        }
        std::string time;
        formatRecordTime(time, *attacks[i]);
        text += time + "/";
      }
      std::vector<std::string> lines;
      textSplit(text, lines, '/');
      if (const stcString* font = findMenuString(kStringRecordFont)) {
        textDraw(lines, font->font, x, y + kMapRecordsDrop, -4.0f, kMapRecordsScale, colour, 1, 0, 0);
      }
    }
    // Unlike the test for one stage, this starts true even when the table is empty, so the trophy
    // flag then decides alone.
    bool everyUnlocked = true;
    for (const stcTimeAttack& record : g_dbTables.timeAttack)
      everyUnlocked = everyUnlocked && isTimeAttackUnlocked(record);
    if (getFlag(kFlagTimeAttackTrophy) != 0 && everyUnlocked) drawTotalRecordTime();
  }
  drawMapGuide();
  if (records) {
    drawRecordList();
  } else {
    // The rooms: a stage spanning several cells is drawn once, from its first cell; a stage not
    // visited leaves a hole, and so does a connecting cell that leads into such a hole.
    const auto roomAt = [this](float col, float row) -> const stcMenuMapRoom* {
      // The coordinates are compared as exact floats, so callers must pass whole cell numbers. The
      // first room on a cell wins.
      for (const auto& other : mapRooms_) {
        if (other->col == col && other->row == row) return other.get();
      }
      return nullptr;
    };
    const auto leadsIntoHole = [&roomAt](float col, float row) {
      // Only an unvisited stage counts as a hole. A cell with no room, or with another connecting
      // piece, does not hide its neighbour.
      const stcMenuMapRoom* other = roomAt(col, row);
      return other != nullptr && other->stageId > 0 && !isStageVisited(other->stageId);
    };
    for (const auto& room : mapRooms_) {
      // The position is stored before zooming, and each drawing below multiplies by the zoom after
      // subtracting its picture's offsets, so the offsets scale with the map.
      room->position =
          clsVector3{room->col * kMapColPixels + originX, room->row * kMapRowPixels + originY, -1.0f, 1.0f};
      // Only the alpha of the room's tint is used; the colour itself stays white.
      const std::uint32_t colour = ((room->tint >> 24) << 24) | 0xFFFFFFu;
      const stcMapTexture* picture = room->texture;
      const clsVector3& at = room->position;
      if (room->stageId > 0) {
        if (!isStageVisited(room->stageId) || room->isFirstCell == 0 || picture == nullptr) continue;
        // These three stages take their picture from the second sheet, with fixed offsets in place
        // of the table's.
        const bool large = room->stageId == 1 || room->stageId == 11 || room->stageId == 407;
        // For a stage picture a positive offsetX moves it left, while for markers and connecting
        // pieces it moves right. With originX 10 and offsetX 4, the stage picture is drawn 14
        // pixels left of the cell position and a marker 6 pixels left, before zooming.
        const float dx = large ? 47.0f : static_cast<float>(picture->originX) + static_cast<float>(picture->offsetX);
        const float dy = large ? 36.0f : static_cast<float>(picture->originY) - static_cast<float>(picture->offsetY);
        drawMenuPicture(large ? sheetLarge : sheetRooms, *picture, (at.x - dx) * z, (at.y - dy) * z, at.z, z, colour);
        // The marker is reached only after the stage's picture passed the tests above, so an
        // unvisited stage doesn't reveal it.
        if (const stcMapTexture* marker = room->marker) {
          drawMenuPicture(sheetMarkers, *marker,
                          (at.x - static_cast<float>(marker->originX) + static_cast<float>(marker->offsetX)) * z,
                          (at.y - static_cast<float>(marker->originY) + static_cast<float>(marker->offsetY)) * z,
                          at.z + 0.5f, z, colour);
        }
        continue;
      }
      const float col = room->col;
      const float row = room->row;
      // Id -1 joins the cells above and below it, so either neighbour being a hole hides it. The
      // cast yields the whole row number that the exact comparison in roomAt needs.
      if (room->stageId == -1 && (leadsIntoHole(col, static_cast<float>(static_cast<int>(row - 1.0f))) ||
                                  leadsIntoHole(col, static_cast<float>(static_cast<int>(row + 1.0f))))) {
        continue;
      }
      // Id -2 does the same for the cells to the left and right.
      if (room->stageId == -2 && (leadsIntoHole(static_cast<float>(static_cast<int>(col - 1.0f)), row) ||
                                  leadsIntoHole(static_cast<float>(static_cast<int>(col + 1.0f)), row))) {
        continue;
      }
      // Ids of zero or below -2 draw nothing.
      if ((room->stageId != -1 && room->stageId != -2) || picture == nullptr) continue;
      drawMenuPicture(sheetRooms, *picture,
                      (at.x - static_cast<float>(picture->originX) + static_cast<float>(picture->offsetX)) * z,
                      (at.y - static_cast<float>(picture->originY) + static_cast<float>(picture->offsetY)) * z, at.z, z,
                      colour);
    }
  }
  switch (subState_) {
    case kMapSubTravelAsk:
      drawDialogString(2002);
      drawYesNo(choice_);
      break;
    case kMapSubRestartAsk:
      drawDialogString(2001);
      drawYesNo(choice_);
      break;
    case kMapSubTimeAttackAsk:
      drawDialogString(2005);
      drawYesNo(choice_);
      break;
    case kMapSubResetAsk:
      drawDialogString(2023);
      drawYesNo(choice_);
      break;
    case kMapSubBlocked:
      drawDialogString(2015);
      drawOkChoice();
      break;
    case kMapSubTimeAttackChoose:
    case kMapSubResetChoose: {
      // The question is drawn before the stage is checked, so without a visited travel stage it
      // appears with no choices under it.
      drawDialogString(subState_ == kMapSubTimeAttackChoose ? 2006 : 2024);
      if (travelStageId_ <= 0 || !isStageVisited(travelStageId_)) break;
      std::vector<const stcTimeAttack*> attacks;
      listStageTimeAttacks(attacks, travelStageId_);
      std::vector<std::string> texts;
      int font = -1;
      for (int i = 0; i < static_cast<int>(attacks.size()) && i < kMapTimeAttackChoices; ++i) {
        // The choices are labelled by consecutive string ids from 2007, one per time attack, up to
        // the fixed limit.
        const stcString* choice = findMenuString(2007 + i);
        if (choice == nullptr) continue;
        // The first label sets the font for the row. If it is not found, the font stays at -1 and
        // no row is drawn.
        if (i == 0) font = choice->font;
        texts.push_back(menuText(choice->text, sizeof choice->text));
      }
      if (font >= 0) drawChoiceRow(160.0f, texts, font, listChoice_, kMenuPageActiveFrame);
      break;
    }
    default: break;
  }
  drawGuideIcons();
  for (Dovk::Gra::CGraTexWin* sheet : {sheetRooms, sheetLarge, sheetMarkers}) Dovk::Gra::CGraTexWin::release(sheet);
}

// Chooses the one or two guide lines by the sub state, the hovered stage and the trophy flag.
void clsPauseMenu::drawMapGuide() const {
  // Both lines are written in the font of the tabs' entry, whichever entries they hold.
  const bool records = subState_ == kMapSubRecords || subState_ == kMapSubRecordsTurn;
  if (records) {
    drawGuideLine({2031}, kGuideY, " ", kStringGuideFont);
    return;
  }
  const bool hoveredVisited = hoverStageId_ > 0 && isStageVisited(hoverStageId_);
  // Entry 2017 is offered only over a visited stage.
  if (hoveredVisited) {
    drawGuideLine({2016, 2021, 2017, 2031}, kGuideY, {}, kStringGuideFont);
  } else {
    drawGuideLine({2016, 2021, 2031}, kGuideY, {}, kStringGuideFont);
  }
  // Without the trophy flag the upper line, which names the records and time attacks, is left out.
  if (getFlag(kFlagTimeAttackTrophy) == 0) return;
  // The records entry always follows a space, also when the time-attack entries are left out.
  if (hoveredStageHasTimeAttacks()) {
    drawGuideLine({2018, 2022, 2019}, kGuideUpperY, {}, kStringGuideFont);
  } else {
    drawGuideLine({2019}, kGuideUpperY, " ", kStringGuideFont);
  }
}

// Draws one page of recordLines_, each with its stage name and time, then the page number and
// turning hints.
void clsPauseMenu::drawRecordList() const {
  const stcString* fontString = findMenuString(kStringRecordFont);
  const int font = fontString != nullptr ? fontString->font : 0;
  const stcFontData* fontData = dbFindFontData(font);
  // The font number comes from data, so it is checked before it indexes the slots; outside the
  // range the height counts as zero.
  const float cellHeight = font >= 0 && font < kGameFontCount ? static_cast<float>(g_fontSlots[font].cellHeight) : 0.0f;
  // A line gap of 10 and a cell height of 40 give a step of 30 pixels.
  const float step = (fontData != nullptr ? static_cast<float>(fontData->lineGap) : 0.0f) + 0.5f * cellHeight;
  const bool english = languageId() == 0;
  float y = kPagedTextTop;
  // recordScroll_ counts pages, not lines. The last page may be shorter, hence the second limit in
  // the loop.
  const int first = recordScroll_ * kMapRecordsPerPage;
  for (int i = first; i < first + kMapRecordsPerPage && i < static_cast<int>(recordLines_.size()); ++i) {
    const stcMenuRecordLine& line = recordLines_[static_cast<std::size_t>(i)];
    // A stage without a name in the map strings shows its time alone.
    if (line.name != nullptr) {
      textDraw({menuText(line.name->text, sizeof line.name->text)}, line.name->font, kRecordNameX, y, -6.0f, 1.0f,
               textColour(), 0, 1, 0);
    }
    std::string time;
    // A variant of zero means the line needs no number.
    if (line.variant > 0) {
      std::string number;
      intToString(number, line.variant);
      time = std::string(kRecordStar) + (english ? " " : "") + number + " ";
    }
    time += line.time;
    textDraw({time}, font, english ? kRecordTimeX : kRecordTimeXJapanese, y, -6.0f, 1.0f, textColour(), 2, 1, 0);
    y += step;
  }
  drawNotePageTexts(recordScroll_, recordPageCount_, textColour());
}

// Adds up the best times of the unlocked time attacks and draws the sum under its label.
void clsPauseMenu::drawTotalRecordTime() const {
  std::uint32_t total = 0;
  for (std::size_t place = 0; place < g_dbTables.timeAttack.size(); ++place) {
    if (!isTimeAttackUnlocked(g_dbTables.timeAttack[place])) continue;
    // The place in the table picks the stored time (the times are kept by id, and the ids run
    // 1, 2, 3, ... in table order); a place beyond the save image's times counts nothing.
    const int id = static_cast<int>(place) + 1;
    if (isTimeAttackRecordId(id)) total += static_cast<std::uint32_t>(timeAttackBestTime(id));
  }
  // For example, 223290 frames give 1 hour, 2 minutes, 1 second and 30 left-over frames, which
  // become 50 hundredths: 01:02:01:50.
  int hours = static_cast<int>(total / kFramesPerHour);
  int minutes = static_cast<int>(total / 3600 % 60);
  int seconds = static_cast<int>(total / 60 % 60);
  int hundredths = static_cast<int>(static_cast<float>(total % 60) / 60.0f * 100.0f);
  // The display has two digits for hours, so longer totals are shown as 99:59:59:99.
  if (hours >= 100) {
    hours = 99;
    minutes = 59;
    seconds = 59;
    hundredths = 99;
  }
  const stcString* label = findMenuString(kStringTotalTime);
  if (label == nullptr) return;
  char time[32];
  std::snprintf(time, sizeof time, "%02d:%02d:%02d:%02d", hours, minutes, seconds, hundredths);
  textDraw({menuText(label->text, sizeof label->text) + " " + time}, label->font, kScreenCentreX, kTotalRecordTimeY,
           -4.0f, 1.0f, textColour(), 1, 1, 0);
}

}  // namespace Tavrin
