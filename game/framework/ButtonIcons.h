#pragma once
// Button icons: the pictures of keys, controller buttons and mouse buttons, cells of the icon
// sheet (texture 801 of the texture table: 128 x 128-pixel cells, 16 to a row; cell n at column
// n % 16, row n / 16). Game text shows them in place of its placeholders; the key-configuration
// page draws them directly. Main thread only.
#include <cstdint>

namespace Tavrin {

constexpr std::int32_t kIconSheetTexture = 801;
constexpr std::int32_t kIconCellPixels = 128;
constexpr std::int32_t kIconCellsPerRow = 16;
// The cell of anything the sheet has no picture for.
constexpr std::int32_t kUnknownIconCell = 75;

// The cell of a controller button mask (a bit of the pad word); xboxLayout picks the Xbox
// pictures for the masks that have them.
std::int32_t padButtonIconCell(std::uint32_t mask, bool xboxLayout);
// The cell of a keyboard scan code (DirectInput numbering).
std::int32_t keyIconCell(std::int32_t scanCode);
// The cell of mouse bits (Cursor.h), or -1 for bits that have no picture.
std::int32_t mouseIconCell(std::uint32_t bits);

// One icon as a textured quad from the sheet, alpha-blended, tinted by colour (red in the lowest
// byte). Nothing while the sheet is not loaded. The pad icon follows g_xboxLayout.
void drawPadButtonIcon(std::uint32_t mask, float x, float y, float z, float width, float height, std::uint32_t colour);
void drawKeyIcon(std::int32_t scanCode, float x, float y, float z, float width, float height, std::uint32_t colour);
// Nothing for mouse bits without a picture.
void drawMouseIcon(std::uint32_t bits, float x, float y, float z, float width, float height, std::uint32_t colour);
// The icon of the button in the other pad layout than g_xboxLayout's.
void drawPadButtonIconAlt(std::uint32_t mask, float x, float y, float z, float width, float height,
                          std::uint32_t colour);
// One cell of the sheet by number (a negative cell draws nothing).
void drawIconSheetCell(std::int32_t cell, float x, float y, float z, float width, float height, std::uint32_t colour);

}  // namespace Tavrin
