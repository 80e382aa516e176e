// What every page drawing of the menu shares: the dialog texts and choices, the button guide lines,
// the row highlights, the guide icons, the sprites of the tab pages and the picture of the closing
// menu; and the integer formatting of texts from the data.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/Database.h"
#include "game/framework/ButtonIcons.h"
#include "game/framework/GameText.h"
#include "game/framework/KeyBindings.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"
#include "source/Mirrow/GraAnmDatBank.h"

namespace Tavrin {

using namespace menuinternal;

namespace {

constexpr float kDialogTextY = 250.0f;
constexpr float kChoiceRowY = 320.0f;
constexpr float kDialogDepth = -6.0f;
constexpr float kChoiceSpacing = 160.0f;
constexpr float kGuideDepth = -4.0f;
// Also serves as the single choice of drawOkChoice.
constexpr int kStringYes = 2010;
constexpr int kStringNo = 2011;
// This text is a format that takes the page and the page count, in that order.
constexpr int kNotePageNumber = 9002;
constexpr int kNotePreviousPage = 9000;
constexpr int kNoteNextPage = 9001;
// The characters one integer conversion of a data text can fill.
constexpr long long kFieldRoom = 63;

// The texture coordinates of a picture's rectangle on its sheet.
void mapPictureCoordinates(const stcMapTexture& picture, const Dovk::Gra::CGraTexWin& sheet, float uv[4]) {
  // A sheet size of zero is replaced by one so that the divisions below stay defined.
  const float width = sheet.width_ != 0 ? static_cast<float>(sheet.width_) : 1.0f;
  const float height = sheet.height_ != 0 ? static_cast<float>(sheet.height_) : 1.0f;
  // In floats: the table's numbers may be anything, and their sum must not wrap.
  const float left = static_cast<float>(picture.srcX);
  const float top = static_cast<float>(picture.srcY);
  // The order is left, top, right, bottom. A picture 32 wide at srcX 64 on a sheet 256 wide runs
  // from 0.25 to 0.375.
  uv[0] = left / width;
  uv[1] = top / height;
  uv[2] = (left + static_cast<float>(picture.width)) / width;
  uv[3] = (top + static_cast<float>(picture.height)) / height;
}

// The digits of format from at (at moves past them) as a number of at most kFieldRoom; empty
// without digits.
std::string boundedDigits(const std::string& format, std::size_t& at) {
  const std::size_t first = at;
  long long value = 0;
  while (at < format.size() && std::isdigit(static_cast<unsigned char>(format[at])) != 0) {
    // Capping at every digit keeps the product small however long the run of digits is: "120" goes
    // 1, 12, 63. The cast in the loop condition matters because isdigit is undefined for negative
    // characters, which multi-byte text can contain.
    value = std::min<long long>(value * 10 + (format[at] - '0'), kFieldRoom);
    ++at;
  }
  // An empty result leaves the conversion without a width, which differs from a width of zero.
  return at == first ? std::string() : std::to_string(value);
}

}  // namespace

namespace menuinternal {

// Returns the texture of the named sheet, or null when the bank has no such resource or it isn't a
// texture. The map page hands each sheet back with release after drawing.
Dovk::Gra::CGraTexWin* takeMenuSheet(const char* name) {
  Dovk::Mirrow::CGraAnmRes* resource = findAnimeBankResource(animeTag(name));
  if (resource == nullptr || !resource->isTexture()) return nullptr;
  Dovk::Gra::CGraTexWin* texture = nullptr;
  // The cast is valid only because isTexture was checked first.
  static_cast<Dovk::Mirrow::CMirrowResTex*>(resource)->tex(texture);
  return texture;
}

// The position must already be zoomed: zoom scales only the size here. A null sheet draws nothing,
// so callers can pass on the result of takeMenuSheet unchecked.
void drawMenuPicture(Dovk::Gra::CGraTexWin* sheet, const stcMapTexture& picture, float x, float y, float z, float zoom,
                     std::uint32_t colour) {
  if (sheet == nullptr) return;
  float uv[4];
  mapPictureCoordinates(picture, *sheet, uv);
  const std::uint32_t colours[4] = {colour, colour, colour, colour};
  Dovk::Framework::GraUtil::drawSprite(sheet, x, y, z, static_cast<float>(picture.width) * zoom,
                                       static_cast<float>(picture.height) * zoom, uv[0], uv[1], uv[2], uv[3], colours,
                                       1);
}

// Pages count from zero and are shown from one: page 0 of 3 is formatted with 1 and 3. Any string
// missing from the table is simply left out.
void drawNotePageTexts(int page, int pageCount, std::uint32_t colour) {
  const std::vector<stcNoteString>& notes = dbNoteStringTable();
  if (const stcNoteString* number = dbFindNoteString(notes, kNotePageNumber)) {
    const std::string text = formatIntegerText(menuText(number->text, sizeof number->text), {page + 1, pageCount});
    textDraw({text}, number->font, kScreenCentreX, kPageNumberY, kPageGuideDepth, 1.0f, colour, 1, 1, 0);
  }
  const auto drawTurn = [&notes, colour](int id) {
    if (const stcNoteString* turn = dbFindNoteString(notes, id)) {
      textDraw({menuText(turn->text, sizeof turn->text)}, turn->font, kScreenCentreX, kPageGuideY, kPageGuideDepth,
               1.0f, colour, 1, 1, 0);
    }
  };
  // The first page has no previous hint and the last no next hint, so a single page shows just its
  // number.
  if (page > 0) drawTurn(kNotePreviousPage);
  if (page + 1 < pageCount) drawTurn(kNoteNextPage);
}

}  // namespace menuinternal

// Replaces the integer conversions of a data text with args, in order: "%02d/%d" with 3 and 12
// gives "03/12". The format comes from data, so each conversion is parsed and rebuilt here rather
// than handed to printf whole, which could read arguments that don't exist.
std::string formatIntegerText(const std::string& format, const std::vector<long long>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      out += format[i];
      continue;
    }
    // A doubled percent sign gives one and uses no argument.
    if (i + 1 < format.size() && format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // A conversion: flags, width and precision in digits, then d, i or u. The width and the
    // precision are cut to the room of the text: a field of billions of characters from the data
    // would take printf seconds to count out, and one past the int range fails it.
    std::size_t end = i + 1;
    while (end < format.size() && format[end] != '\0' && std::strchr("-+ 0#", format[end]) != nullptr) ++end;
    // The percent sign and flags are kept as written. The loop above tests for a zero character
    // because strchr also finds the terminator, and would otherwise take that character for a
    // flag.
    std::string spec = format.substr(i, end - i);
    spec += boundedDigits(format, end);
    if (end < format.size() && format[end] == '.') {
      ++end;
      // A dot without digits stays a lone dot, which printf reads as precision zero.
      spec += "." + boundedDigits(format, end);
    }
    // Length modifiers change nothing here: every argument is formatted at full width.
    while (end < format.size() && (format[end] == 'h' || format[end] == 'l')) ++end;
    const bool integer = end < format.size() && (format[end] == 'd' || format[end] == 'i' || format[end] == 'u');
    if (!integer || next >= args.size()) {
      // Only the percent sign is copied; the following rounds copy the rest as plain text, so
      // "%5s" or a conversion without an argument left stays visible as written.
      out += format[i];
      continue;
    }
    // A width of 63 just fits beside the terminator. A sign in front of 63 digits makes 64
    // characters, and snprintf drops the last.
    char text[kFieldRoom + 1];
    if (format[end] == 'u') {
      // The ll length matches the 64-bit arguments. A negative argument under u wraps, as -1 does
      // to 18446744073709551615.
      std::snprintf(text, sizeof text, (spec + "llu").c_str(), static_cast<unsigned long long>(args[next]));
    } else {
      std::snprintf(text, sizeof text, (spec + "lld").c_str(), args[next]);
    }
    out += text;
    ++next;
    // This leaves i on the conversion letter, and the loop's own increment steps past it.
    i = end;
  }
  return out;
}

// Splits the text into lines at slashes and fades it by subFrame_: n is the number of frames until
// it is fully visible.
void clsPauseMenu::drawDialogText(int font, int n, const std::string& text) const {
  std::vector<std::string> lines;
  textSplit(text, lines, '/');
  const std::uint32_t alpha = menuTextFadeAlpha(subFrame_, n);
  textDraw(lines, font, kScreenCentreX, kDialogTextY, kDialogDepth, 1.0f, (alpha << 24) | 0xFFFFFFu, 1, 1, 0);
}

// Uses the same fade length as the yes/no and OK choices, so question and answers appear together.
void clsPauseMenu::drawDialogString(int id) const {
  if (const stcString* record = findMenuString(id)) {
    drawDialogText(record->font, kMenuPageActiveFrame, menuText(record->text, sizeof record->text));
  }
}

// Draws the texts side by side with the selected one in its own colour. An index outside the list
// leaves them all grey.
void clsPauseMenu::drawChoiceRow(float spacing, const std::vector<std::string>& texts, int font, int selected,
                                 int n) const {
  const std::uint32_t alpha = menuTextFadeAlpha(subFrame_, n) << 24;
  const auto count = static_cast<float>(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The row is centred whatever its length: two texts at spacing 160 stand 80 pixels either side
    // of the centre, three at -160, 0 and 160.
    const float x = kScreenCentreX - (count - 1.0f) * spacing * 0.5f + static_cast<float>(i) * spacing;
    const std::uint32_t colour = static_cast<int>(i) == selected ? alpha | 0xFFu : alpha | 0x808080u;
    textDraw({texts[i]}, font, x, kChoiceRowY, kDialogDepth, 1.0f, colour, 1, 1, 0);
  }
}

// Yes is choice 0 and no is choice 1. Both strings must exist, or neither is drawn, and both use
// the font of yes.
void clsPauseMenu::drawYesNo(int selected) const {
  const stcString* yes = findMenuString(kStringYes);
  const stcString* no = findMenuString(kStringNo);
  if (yes == nullptr || no == nullptr) return;
  drawChoiceRow(kChoiceSpacing, {menuText(yes->text, sizeof yes->text), menuText(no->text, sizeof no->text)}, yes->font,
                selected, kMenuPageActiveFrame);
}

void clsPauseMenu::drawOkChoice() const {
  const stcString* ok = findMenuString(kStringYes);
  if (ok == nullptr) return;
  // A single text has no spacing to apply, so it stands at the centre, and index 0 keeps it
  // selected.
  drawChoiceRow(kChoiceSpacing, {menuText(ok->text, sizeof ok->text)}, ok->font, 0, kMenuPageActiveFrame);
}

// Joins the given strings into one line. A negative fontId takes the font of the first string
// found; a given one that isn't in the table suppresses the whole line.
void clsPauseMenu::drawGuideLine(const std::vector<int>& ids, float y, const std::string& prefix, int fontId) const {
  std::string line = prefix;
  int font = -1;
  if (fontId >= 0) {
    const stcString* record = findMenuString(fontId);
    if (record == nullptr) return;
    font = record->font;
  }
  bool first = true;
  for (const int id : ids) {
    const stcString* record = findMenuString(id);
    if (record == nullptr) continue;
    if (font < 0) font = record->font;
    // The space goes before every entry but the first one found, so a missing string leaves no
    // double space.
    if (!first) line += ' ';
    line += menuText(record->text, sizeof record->text);
    first = false;
  }
  // Without a fixed font and without any string found there is nothing to draw.
  if (font < 0) return;
  textDraw({line}, font, kGuideX, y, kGuideDepth, 1.0f, textColour(), 2, 1, 0);
}

void clsPauseMenu::drawPauseGuide() const { drawGuideLine({2016, 2017, 2031}, kGuideY); }

void clsPauseMenu::drawDisplayGuide() const { drawGuideLine({2016, 2032, 2031}, kGuideY); }

// Crossfades a row as the cursor moves and returns the tint it used. highlightFrame must stay
// within 0 to 6, or the share leaves the range of the page's alpha and may turn negative before
// the unsigned cast.
std::uint32_t clsPauseMenu::highlightRow(stcMenuRow& row, int index, int cursorRow) const {
  const double a = pageAlpha_;
  // With a page alpha of 240 at frame 3, both kinds of row get 120. At frame 6 the cursor's row
  // has 240 and any other row 0. Working in double keeps the division from truncating early.
  const double share = a * row.highlightFrame / 6.0;
  const std::uint32_t tint = menuTint(static_cast<std::uint32_t>(index == cursorRow ? share : a - share));
  row.anime.setColor(tint);
  requestSprite(row.anime);
  return tint;
}

void clsPauseMenu::requestTabPageSprites() {
  for (clsAnime* anime : {&tabLabelPause_, &tabLabelMap_, &tabLabelCollection_, &tabBar_, &dimmer_, &frame_}) {
    requestSprite(*anime);
  }
}

// Draws the icons of the two tab buttons in the current colour of frame_, so they fade along with
// it. The bindings are read from the menu's edit arrays, not from g_keyBindings.
void clsPauseMenu::drawGuideIcons() const {
  const Dovk::Mirrow::CGraAnmPlayer* player = frame_.currentPlayer();
  if (player == nullptr) return;
  const std::uint32_t colour = player->colour_;
  // Both conditions are needed: once no controller is present the keyboard icons return, even if
  // it was the last device used.
  if (g_controllerPresent && g_lastInputDevice == kInputDeviceController) {
    drawPadButtonIcon(editPadMasks_[BUTTON_L], 81.0f, 33.0f, -4.0f, 32.0f, 32.0f, colour);
    drawPadButtonIcon(editPadMasks_[BUTTON_R], 845.0f, 33.0f, -4.0f, 32.0f, 32.0f, colour);
  } else {
    drawKeyIcon(editKeyCodes_[BUTTON_L], 81.0f, 33.0f, -4.0f, 32.0f, 32.0f, colour);
    drawKeyIcon(editKeyCodes_[BUTTON_R], 845.0f, 33.0f, -4.0f, 32.0f, 32.0f, colour);
  }
}

// The same for the left and right buttons, placed relative to pageGuide_ and tinted with its
// colour.
void clsPauseMenu::drawGuideIconsAt() const {
  const Dovk::Mirrow::CGraAnmPlayer* player = pageGuide_.currentPlayer();
  if (player == nullptr) return;
  const std::uint32_t colour = player->colour_;
  const clsVector3 at = pageGuide_.getPosition();
  if (g_controllerPresent && g_lastInputDevice == kInputDeviceController) {
    // The icons are 48 pixels wide but only 28 apart, so their boxes overlap by 20.
    drawPadButtonIcon(editPadMasks_[BUTTON_LEFT], at.x - 38.0f, at.y - 24.0f, at.z, 48.0f, 48.0f, colour);
    drawPadButtonIcon(editPadMasks_[BUTTON_RIGHT], at.x - 10.0f, at.y - 24.0f, at.z, 48.0f, 48.0f, colour);
  } else {
    drawKeyIcon(editKeyCodes_[BUTTON_LEFT], at.x - 38.0f, at.y - 24.0f, at.z, 48.0f, 48.0f, colour);
    drawKeyIcon(editKeyCodes_[BUTTON_RIGHT], at.x - 10.0f, at.y - 24.0f, at.z, 48.0f, 48.0f, colour);
  }
}

// Runs the ordinary drawing of whichever page tab_, guideKind_ and subState_ still name, so these
// must keep their values while the menu closes.
void clsPauseMenu::drawClosing() {
  if (tab_ == kMenuTabPause) {
    switch (guideKind_) {
      case 0: drawPausePage(); break;
      case 1:
        // The mode list can also be a sub state of the display page, so kind 1 has to check which
        // of the two is up.
        if (subState_ == kDisplaySubModeList) {
          drawModeList();
        } else {
          drawDisplayPage();
        }
        break;
      case 2: drawModeList(); break;
      case 3: drawKeyConfigPage(); break;
      default: break;
    }
  } else if (tab_ == kMenuTabMap) {
    drawMapPage();
  } else if (tab_ == kMenuTabCollection) {
    drawCollectionPage();
  }
}

}  // namespace Tavrin
