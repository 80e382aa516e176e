#pragma once
// Writes game font files ("data/font/font0.bin" to "font2.bin", the bitmap font format that
// writeMojiFont writes) from a list of characters: each glyph gets a cell of its own, drawn from
// its texel rows (opaque white where a row has '#', transparent elsewhere) or, without rows, as a
// simple block, opaque white over its first `columns` texel columns (0 columns: a blank glyph,
// like the ideographic space). The image is a 32-bit TGA.
//
// The font format treats its first glyph (the lowest code) as the stand-in for missing
// characters, which is never drawn: the writer puts a blank glyph of code 1 there, so that every
// character given is drawn.
#include <cstdint>
#include <string>
#include <vector>

namespace tools {

struct GameFontGlyph {
  std::string character;     // one UTF-8 character
  std::uint8_t columns = 0;  // the glyph's width in the table (and the block's)
  // The picture, from the cell's top-left corner down: a '#' is an opaque texel. Empty: the block.
  std::vector<std::string> texels = {};
};

struct GameFont {
  std::uint16_t cellWidth = 32;
  std::uint16_t cellHeight = 32;
  std::vector<GameFontGlyph> glyphs;  // any order; codes must differ
};

// The font file. Throws std::invalid_argument for an empty character, one of more than 8 bytes,
// two equal characters, more columns than a cell has or texel rows larger than the cell.
std::vector<std::uint8_t> writeGameFont(const GameFont& font);
// Writes root + "/data/font/font<index>.bin"; false on a failure.
bool writeGameFontFile(const std::string& root, int index, const GameFont& font);

}  // namespace tools
