// The drawing of the pause page: its rows with their highlights and values, the questions and
// the message of the save-data deletion and of quitting, and its button guide.
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"

namespace Tavrin {

using namespace menuinternal;

void clsPauseMenu::drawPausePage() {
  requestTabPageSprites();
  for (clsAnime* anime : {&dialog_, &pauseTitle_, &bgmGauge_, &seGauge_, &languageValue_}) requestSprite(*anime);
  drawGuideIcons();
  for (int row = 0; row < kPauseRowCount; ++row) {
    stcMenuRow& menuRow = pauseRows_[row];
    const std::uint32_t tint = highlightRow(menuRow, row, pauseRow_);
    // The volume knobs take their row's highlight.
    if ((row == kPauseRowBgm || row == kPauseRowSe) && menuRow.valueAnime != nullptr) {
      menuRow.valueAnime->setColor(tint);
      requestSprite(*menuRow.valueAnime);
    }
  }
  switch (subState_) {
    case kPauseSubDeleteAsk:
      drawDialogString(2012);
      drawYesNo(choice_);
      break;
    case kPauseSubDeleteConfirm:
      drawDialogString(2013);
      drawYesNo(choice_);
      break;
    case kPauseSubDeleted:
      drawDialogString(2014);
      drawOkChoice();
      break;
    case kPauseSubQuitAsk:
      drawDialogString(2026);
      drawYesNo(choice_);
      break;
    default: break;
  }
  drawPauseGuide();
}

}  // namespace Tavrin
