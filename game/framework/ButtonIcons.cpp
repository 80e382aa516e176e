/*
 * Maps controller masks, keyboard scan codes and mouse bits to cell numbers of one icon sheet, and
 * draws the chosen cell as a tinted quad. The mapping functions touch no texture, so a cell can be
 * worked out without drawing. The draw functions all end in drawIconCell, which fetches the sheet
 * for that one call, turns the cell into texture coordinates and releases the sheet again. A
 * negative cell means draw nothing, while kUnknownIconCell is an ordinary cell that does get
 * drawn.
 */
#include "game/framework/ButtonIcons.h"

#include <bit>

#include "game/framework/KeyBindings.h"
#include "game/framework/TextureManager.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraUtil.h"

namespace Tavrin {

namespace {

// Cells 0 to 99 by scan code; 0xFF marks cells no key uses.
constexpr std::uint8_t kKeyCells[100] = {
    0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x90, 0x7D, 0x10, 0x11, 0x12, 0x13,
    0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x91, 0x1A, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26,
    0x27, 0x92, 0x1B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x2B, 0xD3, 0xFF, 0x01,
    0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58, 0x0F, 0x1D, 0x9D, 0x38, 0xB8,
    0x2A, 0x36, 0x0E, 0xFF, 0x3A, 0x39, 0x1C, 0xFF, 0xC8, 0xCB, 0xD0, 0xCD, 0xD2, 0xC7, 0xCF, 0xC9, 0xD1,
    0x45, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47, 0x48, 0x49, 0x52, 0xB5, 0x37, 0x4A, 0x4E,
};

void drawIconCell(std::int32_t cell, float x, float y, float z, float width, float height, std::uint32_t colour) {
  if (cell < 0) return;
  Dovk::Gra::CGraTexWin* sheet = getTextureManager().getTexture(kIconSheetTexture);
  if (sheet == nullptr) return;
  if (sheet->width_ != 0 && sheet->height_ != 0) {
    const float texWidth = sheet->width_;
    const float texHeight = sheet->height_;
    // Cell 118 is column 6 of row 7, so its corner lies at pixel 768, 896; dividing by the sheet's
    // size below turns that into texture coordinates.
    const float left = static_cast<float>(cell % kIconCellsPerRow * kIconCellPixels);
    const float top = static_cast<float>(cell / kIconCellsPerRow * kIconCellPixels);
    const std::uint32_t colours[4] = {colour, colour, colour, colour};
    Dovk::Framework::GraUtil::drawSprite(sheet, x, y, z, width, height, left / texWidth, top / texHeight,
                                         (left + kIconCellPixels) / texWidth, (top + kIconCellPixels) / texHeight,
                                         colours, Dovk::Framework::GraUtil::kBlendAlpha);
  }
  // Pairs with getTexture above and stands outside the size check, so a sheet without a size is
  // released too.
  Dovk::Gra::CGraTexWin::release(sheet);
}

}  // namespace

std::int32_t padButtonIconCell(std::uint32_t mask, bool xboxLayout) {
  if (xboxLayout) {
    struct stcXboxCell {
      std::uint32_t mask;
      std::int32_t cell;
    };
    static constexpr stcXboxCell kXbox[] = {
        {0x1, 106},    {0x2, 107},    {0x4, 108},    {0x8, 109},    {0x10, 110},  {0x20, 111},
        {0x40, 119},   {0x80, 118},   {0x100, 120},  {0x200, 121},  {0x400, 112}, {0x800, 113},
        {0x1000, 102}, {0x2000, 103}, {0x4000, 104}, {0x8000, 105},
    };
    for (const stcXboxCell& entry : kXbox) {
      if (entry.mask == mask) return entry.cell;
    }
  }
  // Masks missing from the Xbox table arrive here as well. The bit number stands for the button
  // only when exactly one bit is set, so zero and combinations get the unknown cell. Bit 12 gives
  // cell 102, bit 0 gives 122 and bit 16 gives 134.
  if (std::popcount(mask) != 1) return kUnknownIconCell;
  const int bit = std::countr_zero(mask);
  if (bit >= 12 && bit <= 15) return 90 + bit;
  if (bit <= 11) return 122 + bit;
  if (bit <= 23) return 118 + bit;
  return kUnknownIconCell;
}

std::int32_t keyIconCell(std::int32_t scanCode) {
  if (scanCode == 0x9C) return 142;  // numeric-pad Enter
  if (scanCode == 0x53) return 143;  // numeric-pad point
  // Going down from the top, the highest cell wins where a value repeats: 0xFF meets cell 75
  // first, which equals kUnknownIconCell.
  for (std::int32_t cell = 99; cell >= 0; --cell) {
    if (kKeyCells[cell] == scanCode) return cell;
  }
  return kUnknownIconCell;
}

// Compares the whole word, so two bits at once, such as 0x3, give -1 and drawMouseIcon then draws
// nothing.
std::int32_t mouseIconCell(std::uint32_t bits) {
  switch (bits) {
    case 0x1:
    case 0x2: return 100;
    case 0x8: return 101;
    case 0x40: return 117;
    case 0x80:
    case 0x100: return 116;
    default: return -1;
  }
}

void drawPadButtonIcon(std::uint32_t mask, float x, float y, float z, float width, float height, std::uint32_t colour) {
  drawIconCell(padButtonIconCell(mask, g_xboxLayout), x, y, z, width, height, colour);
}

void drawKeyIcon(std::int32_t scanCode, float x, float y, float z, float width, float height, std::uint32_t colour) {
  drawIconCell(keyIconCell(scanCode), x, y, z, width, height, colour);
}

void drawMouseIcon(std::uint32_t bits, float x, float y, float z, float width, float height, std::uint32_t colour) {
  drawIconCell(mouseIconCell(bits), x, y, z, width, height, colour);
}

void drawPadButtonIconAlt(std::uint32_t mask, float x, float y, float z, float width, float height,
                          std::uint32_t colour) {
  drawIconCell(padButtonIconCell(mask, !g_xboxLayout), x, y, z, width, height, colour);
}

void drawIconSheetCell(std::int32_t cell, float x, float y, float z, float width, float height, std::uint32_t colour) {
  drawIconCell(cell, x, y, z, width, height, colour);
}

}  // namespace Tavrin
