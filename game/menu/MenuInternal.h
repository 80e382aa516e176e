#pragma once
// Small helpers that the menu's core and its page files share (not part of the menu's interface).
#include <cstddef>
#include <cstdint>
#include <string>

#include "game/framework/Settings.h"
#include "game/world/Anime.h"

namespace Dovk::Gra {
class CGraTexWin;
}

namespace Tavrin {
struct stcString;
struct stcMapTexture;
}  // namespace Tavrin

namespace Tavrin::menuinternal {

// The load queue the menu appends its work to.
constexpr int kMenuLoadQueue = 1;
// Motions of the menu frame: the tab pages, and the option pages.
constexpr int kFrameMotion = 500;
constexpr int kFrameMotionOptions = 501;
// The dialog box's motion for a note.
constexpr int kDialogMotion = 390;
constexpr int kDialogMotionNote = 800;

// Places on the logical 960 x 544 screen that the pages share. Its centre: the map's and the
// board's cursor stay there while the picture moves under them, their zoom keeps it in place, and
// the dialog texts and choices are centred on it.
constexpr float kScreenCentreX = 480.0f;
constexpr float kScreenCentreY = 272.0f;
// A map highlight writes its stage's name centred this far above its point (in English; in
// Japanese on it) and the records of the stage's time attacks at half size, the first line's middle
// this far below the point.
constexpr float kMapNameRise = 6.0f;
constexpr float kMapRecordsDrop = 23.0f;
constexpr float kMapRecordsScale = 0.5f;
// The button guide: its line right-aligned at kGuideX, and the second line of a page that has two.
constexpr float kGuideX = 930.0f;
constexpr float kGuideY = 514.0f;
constexpr float kGuideUpperY = 480.0f;
// A paged view (the record list, a note): the page guide sprite with the page-turn texts at its
// height, the page number above them, and the top of the page's text.
constexpr float kPageGuideY = 516.0f;
constexpr float kPageGuideDepth = -7.0f;
constexpr float kPageNumberY = 488.0f;
constexpr float kPagedTextTop = 150.0f;
// The record list's columns: the stage names start at one, the times end at the other (the
// Japanese names are wider).
constexpr float kRecordNameX = 240.0f;
constexpr float kRecordTimeX = 768.0f;
constexpr float kRecordTimeXJapanese = 720.0f;
// The total of the best times below the map.
constexpr float kTotalRecordTimeY = 434.0f;

// Japanese motions follow the English ones by this step.
inline int japaneseStep(int step) { return languageId() == 1 ? step : 0; }

inline void setDepth(clsAnime& anime, float depth) { anime.setPosition(clsVector3{0.0f, 0.0f, depth, 1.0f}); }

// Alpha of a fade value, truncated to a byte.
inline std::uint32_t fadeAlpha(double value) { return static_cast<std::uint32_t>(static_cast<int>(value)) & 0xFFu; }

// The sprite is drawn this frame (the animation registry draws its current player once).
inline void requestSprite(clsAnime& anime) { anime.drawRequest_ = true; }

// The fade alpha of the dialog texts at subFrame_ frame of a timeline of length frames: up over
// the first length frames, full at length, down to nothing at twice the length.
std::uint32_t menuTextFadeAlpha(int frame, int length);
// The text of a fixed-size text field of a record (it need not end in a terminator).
std::string menuText(const char* text, std::size_t size);

// The free cursor of the map and the board this frame: the left stick outside its dead zone, and
// half a step for each held direction button (pad 0's held word first, which makes the pad the
// last device and hides the mouse cursor, else the keyboard, which makes it the last device).
void readFreeCursorInput(float& x, float& y);
// The zoom of the map and the board after this frame's right stick and wheel, within 0.5 to 1.0.
float stepFreeCursorZoom(float zoom);
// A string of the language table, or null (reported by the lookup) when it is missing.
const stcString* findMenuString(int id);
// A stage the player has been to (game flag 2000 + stage); the map shows only those. The map's
// connecting cells (-1 and -2) read flags 1999 and 1998.
bool isStageVisited(int stageId);
// A collection item the player has (game flag 3000 + item); the board shows only those.
bool isItemCollected(int itemId);

// A texture of the menu's animation bank by its resource name, retained for the caller (who
// releases it), or null when the bank, the name or a texture of that name is missing.
Dovk::Gra::CGraTexWin* takeMenuSheet(const char* name);
// A picture record's rectangle of its sheet drawn at (x, y, z), its size scaled by zoom, in one
// colour; nothing without the sheet.
void drawMenuPicture(Dovk::Gra::CGraTexWin* sheet, const stcMapTexture& picture, float x, float y, float z, float zoom,
                     std::uint32_t colour);
// The page number of a paged view (note string 9002 as the format of page + 1 and the count) and
// the page-turn texts of the previous and the next page where there is one.
void drawNotePageTexts(int page, int pageCount, std::uint32_t colour);

// The alpha of a highlight's texts: they fade in over the first 20 frames of its motion and out
// over the next 20, at most the page's alpha.
std::uint32_t highlightTextAlpha(const clsAnime& anime, std::uint8_t pageAlpha);
// A highlight that leaves its loop and plays its ending (frame 21 on).
void endHighlight(clsAnime& anime);
// A highlight that plays motion from frame 0, even when it had that motion before.
void restartHighlight(clsAnime& anime, int motion);
// A page's ring of highlights moves on from the one at index, which plays its ending, so that it
// can fade out while the next one fades in: index steps to the next one, which is given back for
// the caller to fill and start.
template <class Highlight, std::size_t N>
Highlight& advanceHighlights(Highlight (&ring)[N], int& index) {
  Highlight& leaving = ring[index];
  if (leaving.anime.getMotion() != 0) endHighlight(leaving.anime);
  index = (index + 1) % static_cast<int>(N);
  return ring[index];
}
// A highlight's sprite at (x, y) on the screen at the page's zoom, drawn this frame; the alpha of
// its texts (highlightTextAlpha).
std::uint32_t drawHighlightSprite(clsAnime& anime, float x, float y, float zoom, std::uint8_t pageAlpha);

}  // namespace Tavrin::menuinternal
