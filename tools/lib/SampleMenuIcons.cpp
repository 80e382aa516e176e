// The texture table's pictures the menu draws on the sample tree: the unseen mark of the collection
// (texture 800) and the icon sheet of keys, pad buttons and mouse buttons (texture 801), each icon a
// grey key (a round button for the pad's) with the name of its key or button, so that the guides
// and the key configuration show what is bound. The menu draws an icon 32 or 36 pixels square: a
// name has at most three letters (three in letters of 3 x 5 pixels, one or two in the sample font's
// 5 x 7), and the pad's START and BACK are pictures, all large enough to read in a window half the
// size of the menu's screen.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/framework/ButtonIcons.h"
#include "tools/lib/ImyWriter.h"
#include "tools/lib/SampleFont.h"
#include "tools/lib/SampleMenu.h"
#include "tools/lib/TexturePackWriter.h"

namespace tools {

namespace {

// The names of the keys, by scan code (DirectInput numbering, as the settings keep them).
const std::pair<int, const char*> kIconKeyNames[] = {
    {0x01, "ESC"},
    {0x02, "1"},
    {0x03, "2"},
    {0x04, "3"},
    {0x05, "4"},
    {0x06, "5"},
    {0x07, "6"},
    {0x08, "7"},
    {0x09, "8"},
    {0x0A, "9"},
    {0x0B, "0"},
    {0x0C, "-"},
    {0x0D, "="},
    {0x0E, "BS"},
    {0x0F, "TAB"},
    {0x10, "Q"},
    {0x11, "W"},
    {0x12, "E"},
    {0x13, "R"},
    {0x14, "T"},
    {0x15, "Y"},
    {0x16, "U"},
    {0x17, "I"},
    {0x18, "O"},
    {0x19, "P"},
    {0x1A, "["},
    {0x1B, "]"},
    {0x1C, "ENT"},
    {0x1D, "CTL"},
    {0x1E, "A"},
    {0x1F, "S"},
    {0x20, "D"},
    {0x21, "F"},
    {0x22, "G"},
    {0x23, "H"},
    {0x24, "J"},
    {0x25, "K"},
    {0x26, "L"},
    {0x27, ";"},
    {0x28, "'"},
    {0x29, "`"},
    {0x2A, "SFT"},
    {0x2B, "\\"},
    {0x2C, "Z"},
    {0x2D, "X"},
    {0x2E, "C"},
    {0x2F, "V"},
    {0x30, "B"},
    {0x31, "N"},
    {0x32, "M"},
    {0x33, ","},
    {0x34, "."},
    {0x35, "/"},
    {0x36, "SFT"},
    {0x37, "*"},
    {0x38, "ALT"},
    {0x39, "SPC"},
    {0x3A, "CAP"},
    {0x3B, "F1"},
    {0x3C, "F2"},
    {0x3D, "F3"},
    {0x3E, "F4"},
    {0x3F, "F5"},
    {0x40, "F6"},
    {0x41, "F7"},
    {0x42, "F8"},
    {0x43, "F9"},
    {0x44, "F10"},
    {0x45, "NUM"},
    {0x47, "7"},
    {0x48, "8"},
    {0x49, "9"},
    {0x4A, "-"},
    {0x4B, "4"},
    {0x4C, "5"},
    {0x4D, "6"},
    {0x4E, "+"},
    {0x4F, "1"},
    {0x50, "2"},
    {0x51, "3"},
    {0x52, "0"},
    {0x53, "."},
    {0x57, "F11"},
    {0x58, "F12"},
    {0x7D, "YEN"},
    {0x90, "^"},
    {0x91, "@"},
    {0x92, ":"},
    {0x9C, "ENT"},
    {0x9D, "CTL"},
    {0xB5, "/"},
    {0xB8, "ALT"},
    {0xC7, "HOM"},
    {0xC8, "\xE2\x86\x91"},
    {0xC9, "PGU"},
    {0xCB, "\xE2\x86\x90"},
    {0xCD, "\xE2\x86\x92"},
    {0xCF, "END"},
    {0xD0, "\xE2\x86\x93"},
    {0xD1, "PGD"},
    {0xD2, "INS"},
    {0xD3, "DEL"},
};

// Pad buttons by mask: the Xbox names, and the others' (their own cells).
struct IconPadName {
  std::uint32_t mask;
  const char* xbox;
  const char* other;
};
const IconPadName kIconPadNames[] = {
    {0x1, "A", "\xC3\x97"},
    {0x2, "B", "\xE2\x97\x8B"},
    {0x4, "X", "\xE2\x96\xA1"},
    {0x8, "Y", "\xE2\x96\xB3"},
    {0x10, "LB", "L1"},
    {0x20, "RB", "R1"},
    {0x40, "#BACK", "SEL"},
    {0x80, "#START", "#START"},
    {0x100, "L3", "L3"},
    {0x200, "R3", "R3"},
    {0x400, "LT", "L2"},
    {0x800, "RT", "R2"},
    {0x1000, "\xE2\x86\x91", "\xE2\x86\x91"},
    {0x2000, "\xE2\x86\x92", "\xE2\x86\x92"},
    {0x4000, "\xE2\x86\x93", "\xE2\x86\x93"},
    {0x8000, "\xE2\x86\x90", "\xE2\x86\x90"},
    {0x10000, "L\xE2\x86\x91", "L\xE2\x86\x91"},
    {0x20000, "L\xE2\x86\x92", "L\xE2\x86\x92"},
    {0x40000, "L\xE2\x86\x93", "L\xE2\x86\x93"},
    {0x80000, "L\xE2\x86\x90", "L\xE2\x86\x90"},
    {0x100000, "R\xE2\x86\x91", "R\xE2\x86\x91"},
    {0x200000, "R\xE2\x86\x92", "R\xE2\x86\x92"},
    {0x400000, "R\xE2\x86\x93", "R\xE2\x86\x93"},
    {0x800000, "R\xE2\x86\x90", "R\xE2\x86\x90"},
};

// The mouse buttons and wheel, the sticks of the pad page and the stand-in for what has no picture.
const std::pair<std::uint32_t, const char*> kIconMouseNames[] = {
    {0x1, "LMB"}, {0x8, "RMB"}, {0x40, "MMB"}, {0x80, "WHL"}};

// The pictures that stand for a name beginning with "#".
struct IconPicture {
  const char* name;
  std::vector<const char*> rows;
};
// clang-format off
const IconPicture kIconPictures[] = {
    // The pad's menu button (three bars) and its view button (two boxes over each other).
    {"#START", {"#######", ".......", ".......", "#######", ".......", ".......", "#######"}},
    {"#BACK",  {"#####..", "#...#..", "#.#####", "#.#...#", "###...#", "..#...#", "..#####"}},
};
// Letters and digits of 3 x 5 pixels, for the names of three characters.
const std::pair<char, std::array<const char*, 5>> kIconSmallLetters[] = {
    {'A', {".#.", "#.#", "###", "#.#", "#.#"}}, {'B', {"##.", "#.#", "##.", "#.#", "##."}},
    {'C', {".##", "#..", "#..", "#..", ".##"}}, {'D', {"##.", "#.#", "#.#", "#.#", "##."}},
    {'E', {"###", "#..", "##.", "#..", "###"}}, {'F', {"###", "#..", "##.", "#..", "#.."}},
    {'G', {".##", "#..", "#.#", "#.#", ".##"}}, {'H', {"#.#", "#.#", "###", "#.#", "#.#"}},
    {'I', {"###", ".#.", ".#.", ".#.", "###"}}, {'J', {"..#", "..#", "..#", "#.#", ".#."}},
    {'K', {"#.#", "#.#", "##.", "#.#", "#.#"}}, {'L', {"#..", "#..", "#..", "#..", "###"}},
    {'M', {"#.#", "###", "#.#", "#.#", "#.#"}}, {'N', {"##.", "#.#", "#.#", "#.#", "#.#"}},
    {'O', {".#.", "#.#", "#.#", "#.#", ".#."}}, {'P', {"##.", "#.#", "##.", "#..", "#.."}},
    {'Q', {".#.", "#.#", "#.#", "##.", ".##"}}, {'R', {"##.", "#.#", "##.", "#.#", "#.#"}},
    {'S', {".##", "#..", ".#.", "..#", "##."}}, {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'U', {"#.#", "#.#", "#.#", "#.#", "###"}}, {'V', {"#.#", "#.#", "#.#", "#.#", ".#."}},
    {'W', {"#.#", "#.#", "###", "###", "#.#"}}, {'X', {"#.#", "#.#", ".#.", "#.#", "#.#"}},
    {'Y', {"#.#", "#.#", ".#.", ".#.", ".#."}}, {'Z', {"###", "..#", ".#.", "#..", "###"}},
    {'0', {"###", "#.#", "#.#", "#.#", "###"}}, {'1', {".#.", "##.", ".#.", ".#.", "###"}},
    {'2', {"##.", "..#", ".#.", "#..", "###"}}, {'3', {"##.", "..#", ".#.", "..#", "##."}},
    {'4', {"#.#", "#.#", "###", "..#", "..#"}}, {'5', {"###", "#..", "##.", "..#", "##."}},
    {'6', {".##", "#..", "###", "#.#", "###"}}, {'7', {"###", "..#", ".#.", ".#.", ".#."}},
    {'8', {"###", "#.#", "###", "#.#", "###"}}, {'9', {"###", "#.#", "###", "..#", "##."}},
};
// clang-format on
constexpr int kIconCellLeftStick = 114;
constexpr int kIconCellRightStick = 115;

constexpr int kIconCell = Tavrin::kIconCellPixels;
constexpr int kIconsPerRow = Tavrin::kIconCellsPerRow;
constexpr int kIconRows = 10;
// An icon is a key (square corners) or a pad's button (round corners) as wide as the cell and
// lower, in its middle: the key page draws its icons 36 pixels square on rows 26 apart, and the keys
// stay clear of each other there. The key's light rim holds its dark face, where its name stands.
constexpr int kIconEdge = 4;
constexpr int kIconTop = 20;
constexpr int kIconBottom = kIconCell - 20;
constexpr int kIconRim = 8;
constexpr int kIconButtonCorner = 30;
constexpr int kIconFaceWidth = kIconCell - 2 * (kIconEdge + kIconRim);
constexpr int kIconFaceHeight = kIconBottom - kIconTop - 2 * kIconRim;
constexpr int kIconLargestPixel = 10;
// The sheet is kept on the device for the whole game, so its pixels are B4G4R4A4 (half the memory
// of B8G8R8A8): flat greys over a clear ground need no more. The greys (four bits, the same in each
// channel): the keys' light rim, a key's face, the darker face of a pad's button, and the white names.
constexpr std::uint16_t kIconRimGrey = 0xE;
constexpr std::uint16_t kIconKeyFace = 0x7;
constexpr std::uint16_t kIconPadFace = 0x3;
constexpr std::uint16_t kIconNameGrey = 0xF;

// The opaque grey pixel at (x, y) of the sheet.
void putIconPixel(ImyImage& sheet, int x, int y, std::uint16_t grey) {
  const std::uint16_t pixel = static_cast<std::uint16_t>(0xF000 | grey << 8 | grey << 4 | grey);
  const std::size_t at = static_cast<std::size_t>(y) * sheet.rowBytes + static_cast<std::size_t>(x) * 2;
  sheet.pixels[at] = static_cast<std::uint8_t>(pixel);
  sheet.pixels[at + 1] = static_cast<std::uint8_t>(pixel >> 8);
}

// The key or button of a cell: its light rim and face over a clear ground; a button's corners are
// rounded.
void drawIconKey(ImyImage& sheet, int cell, bool button) {
  const int left = cell % kIconsPerRow * kIconCell;
  const int top = cell / kIconsPerRow * kIconCell;
  constexpr int right = kIconCell - kIconEdge;
  // How far a point lies outside the rounded outline shrunk by inset (0 or less: inside).
  const auto outside = [button](int x, int y, int inset) {
    if (!button) return 0;
    const int radius = kIconButtonCorner - inset;
    const int cx = std::clamp(x, kIconEdge + kIconButtonCorner, right - 1 - kIconButtonCorner);
    const int cy = std::clamp(y, kIconTop + kIconButtonCorner, kIconBottom - 1 - kIconButtonCorner);
    const int dx = x - cx;
    const int dy = y - cy;
    return dx * dx + dy * dy - radius * radius;
  };
  for (int y = kIconTop; y < kIconBottom; ++y) {
    for (int x = kIconEdge; x < right; ++x) {
      if (outside(x, y, 0) > 0) continue;
      const bool rim = x < kIconEdge + kIconRim || x >= right - kIconRim || y < kIconTop + kIconRim ||
                       y >= kIconBottom - kIconRim || outside(x, y, kIconRim) > 0;
      putIconPixel(sheet, left + x, top + y, rim ? kIconRimGrey : button ? kIconPadFace : kIconKeyFace);
    }
  }
}

// The picture of a name, rows of '#' (inked) and '.': a picture of its own, its letters of 3 x 5
// pixels for three characters, else its characters in the sample font.
std::vector<std::string> iconNameRows(const std::string& name) {
  for (const IconPicture& picture : kIconPictures) {
    if (name == picture.name) return {picture.rows.begin(), picture.rows.end()};
  }
  const bool threeLetters =
      name.size() == 3 && std::all_of(name.begin(), name.end(), [](char c) { return (c & 0x80) == 0; });
  if (threeLetters) {
    std::vector<std::string> rows(5);
    for (const char c : name) {
      const auto found = std::find_if(std::begin(kIconSmallLetters), std::end(kIconSmallLetters),
                                      [c](const auto& letter) { return letter.first == c; });
      if (found == std::end(kIconSmallLetters)) throw std::logic_error("no small letter for the icon " + name);
      for (std::size_t row = 0; row < rows.size(); ++row)
        rows[row] += (rows[row].empty() ? "" : ".") + std::string(found->second[row]);
    }
    return rows;
  }
  const SampleTextImage text = sampleTextImage({name}, 1);
  const SampleTextRect& rect = text.rects.front();
  std::vector<std::string> rows;
  for (int y = 0; y < rect.height; ++y) {
    std::string row;
    for (int x = 0; x < rect.width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(rect.y + y) * static_cast<std::size_t>(text.width) +
                              static_cast<std::size_t>(rect.x + x)) *
                             4;
      row += text.bgra[at + 3] != 0 ? '#' : '.';
    }
    rows.push_back(row);
  }
  // Down to the lowest inked row (the capitals' line for a name without a descender).
  while (rows.size() > static_cast<std::size_t>(kSampleGlyphCapRows) && rows.back().find('#') == std::string::npos) {
    rows.pop_back();
  }
  return rows;
}

// The name in white in the middle of the cell's face, as large as it fits there (on a button inside
// the rounding of its rim too).
void drawIconName(ImyImage& sheet, int cell, const std::string& name, bool button) {
  const std::vector<std::string> rows = iconNameRows(name);
  const int width = std::max(static_cast<int>(rows.front().size()), 1);
  const int height = std::max(static_cast<int>(rows.size()), 1);
  int pixel = std::min({kIconLargestPixel, kIconFaceWidth / width, kIconFaceHeight / height});
  // The name's corner from the middle of the rounding of the rim's inside.
  const auto inside = [width, height](int size) {
    const int reach = kIconButtonCorner - kIconRim;
    const int dx = std::max(0, kIconEdge + kIconButtonCorner - (kIconCell - width * size) / 2);
    const int dy = std::max(0, kIconTop + kIconButtonCorner - (kIconTop + kIconBottom - height * size) / 2);
    return dx * dx + dy * dy <= reach * reach;
  };
  while (button && pixel > 1 && !inside(pixel)) --pixel;
  const int left = cell % kIconsPerRow * kIconCell + (kIconCell - width * pixel) / 2;
  const int top = cell / kIconsPerRow * kIconCell + (kIconTop + kIconBottom - height * pixel) / 2;
  for (int y = 0; y < height * pixel; ++y) {
    for (int x = 0; x < width * pixel; ++x) {
      if (rows[static_cast<std::size_t>(y / pixel)][static_cast<std::size_t>(x / pixel)] != '#') continue;
      putIconPixel(sheet, left + x, top + y, kIconNameGrey);
    }
  }
}

ImyImage iconSheet() {
  ImyImage icons;
  icons.bitsPerPixel = 12;
  icons.rowBytes = kIconCell * kIconsPerRow * 2;
  icons.height = kIconCell * kIconRows;
  icons.pixels.assign(static_cast<std::size_t>(icons.rowBytes) * static_cast<std::size_t>(icons.height), 0);
  std::vector<int> buttons = {kIconCellLeftStick, kIconCellRightStick};
  for (const IconPadName& pad : kIconPadNames) {
    for (const bool xbox : {true, false}) {
      const int cell = Tavrin::padButtonIconCell(pad.mask, xbox);
      if (cell >= 0 && cell != Tavrin::kUnknownIconCell) buttons.push_back(cell);
    }
  }
  const auto isButton = [&buttons](int cell) {
    return std::find(buttons.begin(), buttons.end(), cell) != buttons.end();
  };
  for (int cell = 0; cell < kIconsPerRow * kIconRows; ++cell) drawIconKey(icons, cell, isButton(cell));
  std::vector<std::pair<int, std::string>> names;
  for (const auto& [code, name] : kIconKeyNames) {
    const int cell = Tavrin::keyIconCell(code);
    if (cell != Tavrin::kUnknownIconCell) names.emplace_back(cell, name);
  }
  for (const IconPadName& pad : kIconPadNames) {
    names.emplace_back(Tavrin::padButtonIconCell(pad.mask, true), pad.xbox);
    names.emplace_back(Tavrin::padButtonIconCell(pad.mask, false), pad.other);
  }
  for (const auto& [bits, name] : kIconMouseNames) names.emplace_back(Tavrin::mouseIconCell(bits), name);
  names.emplace_back(kIconCellLeftStick, "LS");
  names.emplace_back(kIconCellRightStick, "RS");
  names.emplace_back(Tavrin::kUnknownIconCell, "?");
  // A cell named twice (the same key on the main block and the number pad) keeps its first name.
  std::vector<int> named;
  for (const auto& [cell, name] : names) {
    if (cell < 0 || std::find(named.begin(), named.end(), cell) != named.end()) continue;
    named.push_back(cell);
    drawIconName(icons, cell, name, isButton(cell));
  }
  icons.storage = ImyStorage::Compressed16;
  return icons;
}

}  // namespace

void addSampleMenuIcons(SampleContent& content) {
  // The unseen mark: the menu draws the lower left 56 x 48 of the image over an item's upper left
  // corner (from 30 left of and above it); a yellow tag saying NEW stands above the item in it, its
  // letters three texels a pixel, as large as the page's texts.
  constexpr int kMarkSide = 128;
  constexpr int kTagLeft = 1;
  constexpr int kTagTop = 80;
  constexpr int kTagWidth = 54;
  constexpr int kTagHeight = 25;
  constexpr int kTagPixel = 3;
  ImyImage mark;
  mark.bitsPerPixel = 32;
  mark.rowBytes = kMarkSide * 4;
  mark.height = kMarkSide;
  mark.pixels.assign(static_cast<std::size_t>(mark.rowBytes) * kMarkSide, 0);
  const SampleTextImage tag = sampleTextImage({"NEW"}, kTagPixel);
  const SampleTextRect& word = tag.rects.front();
  for (int y = 0; y < kTagHeight; ++y) {
    for (int x = 0; x < kTagWidth; ++x) {
      const int wordX = word.x + x - (kTagWidth - word.width) / 2;
      const int wordY = word.y + y - (kTagHeight - kSampleGlyphCapRows * kTagPixel) / 2;
      const bool ink = wordX >= 0 && wordX < tag.width && wordY >= 0 && wordY < tag.height &&
                       tag.bgra[(static_cast<std::size_t>(wordY) * static_cast<std::size_t>(tag.width) +
                                 static_cast<std::size_t>(wordX)) *
                                    4 +
                                3] != 0;
      std::uint8_t* pixel =
          &mark.pixels[(static_cast<std::size_t>(kTagTop + y) * kMarkSide + static_cast<std::size_t>(kTagLeft + x)) *
                       4];
      pixel[0] = ink ? 0x10 : 0x20;
      pixel[1] = ink ? 0x20 : 0xD0;
      pixel[2] = ink ? 0x30 : 0xFF;
      pixel[3] = 0xFF;
    }
  }
  content.commonTextures.push_back({"unseen.imy", writeImy(mark)});
  content.textures.push_back(textureRecord(800, 0, 800, "common", "unseen.imy"));
  content.commonTextures.push_back({"icons.imy", writeImy(iconSheet())});
  content.textures.push_back(textureRecord(801, 0, 801, "common", "icons.imy"));
}

}  // namespace tools
