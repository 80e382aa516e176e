// The drawing of the collection page: the pictures of the collected items around the cursor at the
// page's zoom with a mark on those never opened, the highlights with the items' names, the note
// viewer with its page texts, the dialogs and the button guide.
#include <algorithm>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/GameText.h"
#include "game/framework/SaveData.h"
#include "game/framework/TextureManager.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"

namespace Tavrin {

using namespace menuinternal;

namespace {

// The rectangle of the mark of items never opened on its texture (kUnseenMarkTexture).
constexpr float kUnseenMarkWidth = 56.0f;
constexpr float kUnseenMarkHeight = 48.0f;
constexpr int kStringWatchEvent = 2001;

// The collection string of that id in the language of the game, or null (reported by the lookup).
const stcCollectionString* findCollectionString(int id) { return dbFindString(dbCollectionStringTable(), id); }

}  // namespace

// Puts the cursor at the screen centre and lays the collected items out around it. The item loop
// must run before the highlight loop, because it stores the positions that the highlights read.
void clsPauseMenu::drawCollectionPage() {
  Dovk::Gra::CGraTexWin* sheet = takeMenuSheet("30030");
  Dovk::Gra::CGraTexWin* mark = getTextureManager().getTexture(kUnseenMarkTexture);
  requestTabPageSprites();
  // The extra guide icons are requested only when the open note has more than one page to turn.
  if (notePageCount_ > 1) drawGuideIconsAt();
  requestSprite(dialog_);
  const float z = collZoom_;
  // The origin is in units before the zoom, so the later product with z brings the cursor's own
  // spot back to the screen centre. At zoom 2 an item 10 units right of the cursor lands 20 pixels
  // right of the centre. The zoom is a divisor here and must not be zero.
  const float originX = kScreenCentreX / z - collCursorX_;
  const float originY = kScreenCentreY / z - collCursorY_;
  collectionCursor_.setScale(z, z);
  collectionCursor_.setPosition(clsVector3{kScreenCentreX, kScreenCentreY, -2.0f, 1.0f});
  requestSprite(collectionCursor_);
  for (const auto& item : collectionItems_) {
    if (!isItemCollected(item->itemId)) continue;
    // Stored without the zoom, and before the picture is checked, so that a collected item without
    // a picture still gives its highlight a place.
    item->position = clsVector3{item->col * kCollectionCellPixels + originX,
                                item->row * kCollectionCellPixels + originY, -1.0f, 1.0f};
    const stcCollectionTexture* picture = item->texture;
    if (picture == nullptr) continue;
    // Only the alpha of the tint is used; the colour itself is forced to white. A tint of
    // 0x80123456 draws with 0x80FFFFFF.
    const std::uint32_t colour = ((item->tint >> 24) << 24) | 0xFFFFFFu;
    const float left = item->position.x - static_cast<float>(picture->originX) + static_cast<float>(picture->offsetX);
    const float top = item->position.y - static_cast<float>(picture->originY) + static_cast<float>(picture->offsetY);
    drawMenuPicture(sheet, *picture, left * z, top * z, item->position.z, z, colour);
    if (mark != nullptr && menuFlag(kFlagItemOpenedBase, item->itemId) == 0) {
      const std::uint32_t colours[4] = {colour, colour, colour, colour};
      // The mark sits 30 units up and left of the picture's corner. Offset and size are both
      // multiplied by the zoom, so it keeps its place on the picture.
      Dovk::Framework::GraUtil::drawSprite(mark, (left - 30.0f) * z, (top - 30.0f) * z, item->position.z,
                                           kUnseenMarkWidth * z, kUnseenMarkHeight * z, 0.0f, 0.625f, 0.4375f, 1.0f,
                                           colours, 1);
    }
  }
  for (stcMenuHighlight& highlight : collectionHighlights_) {
    if (highlight.item == nullptr) continue;
    const float x = highlight.item->position.x * z;
    const float y = highlight.item->position.y * z;
    // The alpha returned for the highlight is reused for the name, and at zero the name is
    // skipped.
    const std::uint32_t alpha = drawHighlightSprite(highlight.anime, x, y, z, pageAlpha_);
    if (alpha == 0) continue;
    // The name takes two lookups, from the item to its data and from there to the string. If
    // either fails, the highlight stays without a name.
    const stcCollectionData* data = dbFindCollectionData(highlight.item->itemId);
    const stcCollectionString* name = data != nullptr ? findCollectionString(data->nameId) : nullptr;
    if (name == nullptr) continue;
    // The 23 pixels are added after the zoom, so the gap between item and name is the same at any
    // zoom.
    textDraw({menuText(name->text, sizeof name->text)}, name->font, x, y + 23.0f, -3.0f, 1.0f,
             (alpha << 24) | 0xFFFFFFu, 1, 1, 0);
  }
  if (subState_ == kMenuSubStateNoteViewer || subState_ == kCollectionSubPageTurn) drawNoteViewer();
  const auto drawCollectionDialog = [this](int id) {
    if (const stcCollectionString* text = findCollectionString(id)) {
      drawDialogText(text->font, kMenuPageActiveFrame, menuText(text->text, sizeof text->text));
    }
  };
  switch (subState_) {
    case kCollectionSubReplayAsk:
      drawCollectionDialog(kStringWatchEvent);
      drawYesNo(choice_);
      break;
    // For messages and decoration questions the item's parameter is the id of a collection string;
    // in the note viewer it is the id of a note.
    case kCollectionSubMessage:
      if (selectedItem_ != nullptr) drawCollectionDialog(selectedItem_->itemParam);
      break;
    case kCollectionSubDecorationAsk:
      if (selectedItem_ != nullptr) drawCollectionDialog(selectedItem_->itemParam);
      drawYesNo(choice_);
      break;
    default: break;
  }
  drawCollectionGuide();
  drawGuideIcons();
  // Pairs with the two textures taken at the top. Nothing returns in between, and an early return
  // added above would have to release them too.
  Dovk::Gra::CGraTexWin::release(sheet);
  Dovk::Gra::CGraTexWin::release(mark);
}

// The fade runs at 255 / 12 per frame. Before the active frame, frame 6 gives 127; after it, frame
// 24 gives 511 - 510 = 1. During a page turn the alpha stays at 255.
void clsPauseMenu::drawNoteViewer() const {
  int alpha = 255;
  if (subState_ == kMenuSubStateNoteViewer) {
    const int f = subFrame_;
    if (f < kMenuPageActiveFrame) {
      alpha = static_cast<int>(f * 255 / 12.0);
    } else if (f > kMenuPageActiveFrame) {
      alpha = 511 - static_cast<int>(f * 255 / 12.0);
    }
  }
  // The clamp keeps a late frame from wrapping in the shift: frame 25 gives 511 - 531 = -20, which
  // becomes 0.
  const std::uint32_t colour = (static_cast<std::uint32_t>(std::clamp(alpha, 0, 255)) << 24) | 0xFFFFFFu;
  drawNotePageTexts(notePage_, notePageCount_, colour);
  if (selectedItem_ == nullptr) return;
  for (const stcNoteString& record : dbNoteStringTable()) {
    // The viewer counts pages from 0 and the records count from 1. The first record that fits is
    // drawn and ends the search.
    if (record.noteId != selectedItem_->itemParam || record.page != notePage_ + 1) continue;
    std::vector<std::string> lines;
    // A slash in the record's text starts a new line.
    textSplit(menuText(record.text, sizeof record.text), lines, '/');
    textDraw(lines, record.font, kScreenCentreX, kPagedTextTop, -6.0f, 1.0f, colour, 1, 0, 0);
    return;
  }
}

void clsPauseMenu::drawCollectionGuide() const {
  // The longer guide line needs a selected item that has been collected; an empty or uncollected
  // cell gets the line without 2017.
  if (selectedItem_ != nullptr && isItemCollected(selectedItem_->itemId)) {
    drawGuideLine({2016, 2021, 2017, 2031}, kGuideY);
  } else {
    drawGuideLine({2016, 2021, 2031}, kGuideY);
  }
}

}  // namespace Tavrin
