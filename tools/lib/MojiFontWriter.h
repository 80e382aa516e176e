#pragma once
// Writer of bitmap font files as CMojiFont reads them: the 16-byte header, the glyph table (a
// count record and one 24-byte record per glyph, written in the order given), the 16-byte info
// block and the font image (an image file, e.g. from writeTga).
#include <cstdint>
#include <vector>

namespace tools {

struct MojiFontGlyph {
  std::uint64_t cell = 0;
  std::uint64_t code = 0;  // the character's bytes read big-endian
  std::uint8_t left = 0;
  std::uint8_t widthMinus1 = 0;
};

struct MojiFontFile {
  std::uint16_t imageWidth = 0;
  std::uint16_t imageHeight = 0;
  std::uint16_t cellWidth = 0;
  std::uint16_t cellHeight = 0;
  std::uint16_t pageCount = 1;
  std::uint8_t encoding = 0;  // nonzero Shift-JIS, 0 UTF-8
  std::vector<MojiFontGlyph> glyphs;
  std::uint32_t fullColour = 0;  // the info block's word at offset 8
  std::vector<std::uint8_t> image;
};

std::vector<std::uint8_t> writeMojiFont(const MojiFontFile& font);

}  // namespace tools
