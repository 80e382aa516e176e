// The drawing of the display options: the rows with their highlights and values, and the
// resolution list with the cursor's mode red and the current one yellow.
#include <cstdio>
#include <string>

#include "game/framework/GameText.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"

namespace Tavrin {

using namespace menuinternal;

namespace {

constexpr int kModeListFont = 2;
constexpr int kModeListQuestion = 2025;

}  // namespace

void clsPauseMenu::drawDisplayPage() {
  for (clsAnime* anime : {&dimmer_, &frame_, &displayTitle_, &resolutionValue_, &fullScreenValue_, &borderlessLabel_,
                          &borderlessValue_, &vsyncValue_}) {
    requestSprite(*anime);
  }
  // The row index is compared with the cursor's row to pick out the selected one.
  for (int row = 0; row < kDisplayRowCount; ++row) highlightRow(displayRows_[row], row, displayRow_);
  drawDisplayGuide();
}

void clsPauseMenu::drawModeList() {
  for (clsAnime* anime : {&dimmer_, &frame_, &resolutionListFrame_}) requestSprite(*anime);
  // The marker has no valid place when the current size is not in the list.
  if (modeCurrent_ >= 0 && modeCurrent_ < modeCount_) requestSprite(resolutionMarker_);
  const std::uint32_t alpha = static_cast<std::uint32_t>(pageAlpha_) << 24;
  const int width = modeColumnWidth();
  for (int i = 0; i < modeCount_ && i < kModeCapacity; ++i) {
    char text[32];
    std::snprintf(text, sizeof text, "%dx%d", modes_[i][0], modes_[i][1]);
    // The lowest byte is red, so 0xFF is red and 0xFFFF is yellow. The cursor is tested first: a
    // mode that is both under the cursor and current shows red.
    const std::uint32_t colour = i == modeCursor_    ? alpha | 0xFFu
                                 : i == modeCurrent_ ? alpha | 0xFFFFu
                                                     : alpha | 0xFFFFFFu;
    // Uses the same column edge and line height as the marker and the click rectangles; item 12 of
    // 25 is at x = 580, y = 216. A change to this layout has to be made in all of them.
    textDraw({textToFullWidth(text, 1)}, kModeListFont, static_cast<float>((i / 10 + 1) * width),
             static_cast<float>((i % 10) * 33 + 150), -4.0f, 1.0f, colour, 2, 1, 0);
  }
  // The question and its answers are left out while the menu closes, but the list itself is still
  // drawn.
  if (state_ != MENU_STATE_CLOSING) {
    requestSprite(dialog_);
    drawDialogString(kModeListQuestion);
    drawYesNo(choice_);
  }
  drawDisplayGuide();
}

}  // namespace Tavrin
