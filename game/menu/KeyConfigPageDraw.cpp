// The drawing of the key configuration: the rows with their highlights, an icon per binding cell
// of the device page shown (the stick's picture in the pad page's stick rows), the hints of the
// pad's other layout, the button guide and the questions.
#include "game/framework/ButtonIcons.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"

namespace Tavrin {

using namespace menuinternal;

namespace {

constexpr float kKeyCellX = 670.0f;
constexpr float kKeyCellSize = 36.0f;
constexpr float kKeyHintX = 830.0f;
constexpr float kKeyIconDepth = -4.0f;
// Icon sheet cells: the left and right stick, the right mouse button, the wheel.
constexpr int kIconCellLeftStick = 114;
constexpr int kIconCellRightStick = 115;
constexpr int kIconCellRightMouse = 101;
constexpr int kIconCellWheel = 116;

}  // namespace

void clsPauseMenu::drawKeyConfigPage() {
  for (clsAnime* anime : {&dimmer_, &frame_, &keyTitle_, &keyCursor_, &keyPageMarker_, &keyPageLabel_}) {
    requestSprite(*anime);
  }
  for (int row = 0; row < kKeyRowCount; ++row) highlightRow(keyRows_[row], row, keyRow_);
  const std::uint32_t text = textColour();
  const std::uint32_t red = (static_cast<std::uint32_t>(pageAlpha_) << 24) | 0xFFu;
  const bool keyboard = keyDevicePage_ == kKeyPageKeyboard;
  for (int row = 0; row < kKeyRowCount; ++row) {
    const auto y = static_cast<float>(getKeyRowY(row));
    if (!keyboard && (row == 3 || row == 4)) {
      drawIconSheetCell(row == 3 ? kIconCellLeftStick : kIconCellRightStick, kKeyCellX, y, kKeyIconDepth, kKeyCellSize,
                        kKeyCellSize, text);
      continue;
    }
    for (int column = 0; column < getKeyRowColumns(row); ++column) {
      const int button = getKeyCellButton(row, column);
      const float x = kKeyCellX + kKeyCellSize * static_cast<float>(column);
      const std::uint32_t colour = row == keyRow_ && column == keyColumn_ ? red : text;
      if (keyboard) {
        drawKeyIcon(editKeyCodes_[button], x, y, kKeyIconDepth, kKeyCellSize, kKeyCellSize, colour);
      } else {
        drawPadButtonIcon(editPadMasks_[button], x, y, kKeyIconDepth, kKeyCellSize, kKeyCellSize, colour);
      }
    }
  }
  drawIconSheetCell(kIconCellRightMouse, kKeyHintX, 230.0f, kKeyIconDepth, kKeyCellSize, kKeyCellSize, text);
  drawPadButtonIconAlt(0x40, kKeyHintX, 295.0f, kKeyIconDepth, kKeyCellSize, kKeyCellSize, text);
  drawIconSheetCell(kIconCellWheel, kKeyHintX, 126.0f, kKeyIconDepth, kKeyCellSize, kKeyCellSize, text);
  drawPadButtonIconAlt(0x1, kKeyHintX, 256.0f, kKeyIconDepth, kKeyCellSize, kKeyCellSize, text);
  if (subState_ != kKeySubCapture) drawKeyConfigGuide();
  if (subState_ == kKeySubLeaveAsk || subState_ == kKeySubCloseAsk) {
    requestSprite(dialog_);
    drawDialogString(2025);
    drawYesNo(choice_);
  } else if (subState_ == kKeySubDefaultsAsk) {
    requestSprite(dialog_);
    drawDialogString(2030);
    drawYesNo(choice_);
  }
}

void clsPauseMenu::drawKeyConfigGuide() const {
  drawGuideLine({2016, 2017, 2028, 2031}, kGuideY);
  drawGuideLine({2027, 2029}, kGuideUpperY);
}

}  // namespace Tavrin
