/*
 * Lays the glyphs of a font out on one sheet and writes the table that finds them there. Each
 * character is checked and packed into a number, the cells are sorted by that number, and a cell's
 * place in the sorted list then fixes both its position on the sheet and its index in the table.
 * Sorting must therefore come before any drawing.
 */
#include "tools/lib/GameFontWriter.h"

#include <algorithm>
#include <stdexcept>

#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/MojiFontWriter.h"
#include "tools/lib/TgaWriter.h"

namespace tools {

std::vector<std::uint8_t> writeGameFont(const GameFont& font) {
  struct Cell {
    std::uint64_t code;
    std::uint8_t columns;
    const std::vector<std::string>* texels;
  };
  // Code 1 is taken by this cell, so a given character that packs to 1 is refused below as a
  // duplicate.
  std::vector<Cell> cells = {{1, 0, nullptr}};  // the stand-in for missing characters
  for (const GameFontGlyph& glyph : font.glyphs) {
    if (glyph.character.empty() || glyph.character.size() > 8) throw std::invalid_argument("bad character");
    if (glyph.columns > font.cellWidth) throw std::invalid_argument("more columns than the cell has");
    if (glyph.texels.size() > font.cellHeight) throw std::invalid_argument("more texel rows than the cell has");
    for (const std::string& row : glyph.texels) {
      if (row.size() > font.cellWidth) throw std::invalid_argument("a texel row wider than the cell");
    }
    std::uint64_t code = 0;
    // The first byte ends up highest: the UTF-8 bytes C3 A9 give 0xC3A9. Eight bytes just fill the
    // 64 bits, hence the length limit above.
    for (const char c : glyph.character) code = (code << 8) | static_cast<std::uint8_t>(c);
    // The pointer refers into font, which outlives cells.
    cells.push_back({code, glyph.columns, glyph.texels.empty() ? nullptr : &glyph.texels});
  }
  std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) { return a.code < b.code; });
  // After sorting, equal codes are neighbours, so one pass finds them.
  for (std::size_t i = 1; i < cells.size(); ++i) {
    if (cells[i].code == cells[i - 1].code) throw std::invalid_argument("a character given twice");
  }

  // Square-ish sheet: 16 cells to a row.
  constexpr std::size_t kPerRow = 16;
  // Rounds up: 17 cells need (17 + 15) / 16 = 2 rows. Unused cells stay transparent.
  const std::size_t rows = (cells.size() + kPerRow - 1) / kPerRow;
  TgaImage image;
  image.width = static_cast<std::uint16_t>(kPerRow * font.cellWidth);
  image.height = static_cast<std::uint16_t>(rows * font.cellHeight);
  image.rows.assign(std::size_t{image.width} * image.height * 4, 0);
  MojiFontFile file;
  file.imageWidth = image.width;
  file.imageHeight = image.height;
  file.cellWidth = font.cellWidth;
  file.cellHeight = font.cellHeight;
  for (std::size_t n = 0; n < cells.size(); ++n) {
    // With cells of 32 by 32, cell 17 starts at left 32, top 32.
    const std::size_t left = n % kPerRow * font.cellWidth;
    const std::size_t top = n / kPerRow * font.cellHeight;
    const auto opaque = [&](std::size_t x, std::size_t y) {
      std::uint8_t* texel = &image.rows[((top + y) * image.width + left + x) * 4];
      texel[0] = texel[1] = texel[2] = texel[3] = 0xFF;
    };
    if (const std::vector<std::string>* texels = cells[n].texels) {
      for (std::size_t y = 0; y < texels->size(); ++y) {
        for (std::size_t x = 0; x < (*texels)[y].size(); ++x) {
          if ((*texels)[y][x] == '#') opaque(x, y);
        }
      }
    } else {
      for (std::size_t y = 0; y < font.cellHeight; ++y) {
        for (std::size_t x = 0; x < cells[n].columns; ++x) opaque(x, y);
      }
    }
    // The table holds the width less one: 32 columns are stored as 31, and both 0 and 1 as 0.
    const auto width = static_cast<std::uint8_t>(std::max<int>(cells[n].columns, 1) - 1);
    file.glyphs.push_back({n, cells[n].code, 0, width});
  }
  file.image = writeTga(image);
  return writeMojiFont(file);
}

bool writeGameFontFile(const std::string& root, int index, const GameFont& font) {
  // A refused font throws before the file is opened, so an existing file is left as it was.
  return writeBytesFile(root + "/data/font/font" + std::to_string(index) + ".bin", writeGameFont(font));
}

}  // namespace tools
