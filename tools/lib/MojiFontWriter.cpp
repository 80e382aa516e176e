/*
 * Serialises a bitmap font into one byte buffer by appending field after field, so the order of
 * the calls is the file layout; the image bytes go last, unchanged.
 */
#include "tools/lib/MojiFontWriter.h"

namespace tools {

namespace {
template <class T>
void putFontValue(std::vector<std::uint8_t>& out, T value) {
  // Least significant byte first, whatever the host's byte order: 0x1234 as 16 bits becomes 34 12.
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}
}  // namespace

std::vector<std::uint8_t> writeMojiFont(const MojiFontFile& font) {
  std::vector<std::uint8_t> out;
  putFontValue<std::uint16_t>(out, font.imageWidth);
  putFontValue<std::uint16_t>(out, font.imageHeight);
  putFontValue<std::uint16_t>(out, font.cellWidth);
  putFontValue<std::uint16_t>(out, font.cellHeight);
  putFontValue<std::uint16_t>(out, font.pageCount);
  putFontValue<std::uint8_t>(out, font.encoding);
  putFontValue<std::uint8_t>(out, 0);
  // The table's size in bytes counts record 0 as well: two glyphs give 24 * 3 = 72.
  putFontValue<std::uint32_t>(out, static_cast<std::uint32_t>(24 * (font.glyphs.size() + 1)));
  // Record 0: the glyph count in its word at offset 8.
  putFontValue<std::uint64_t>(out, 0);
  putFontValue<std::uint32_t>(out, static_cast<std::uint32_t>(font.glyphs.size()));
  out.insert(out.end(), 12, 0);
  for (const MojiFontGlyph& glyph : font.glyphs) {
    putFontValue<std::uint64_t>(out, glyph.cell);
    putFontValue<std::uint64_t>(out, glyph.code);
    putFontValue<std::uint8_t>(out, glyph.left);
    putFontValue<std::uint8_t>(out, glyph.widthMinus1);
    // Pads the record to 24 bytes: 8 + 8 + 1 + 1 + 6.
    out.insert(out.end(), 6, 0);
  }
  putFontValue<std::uint64_t>(out, 0);
  putFontValue<std::uint32_t>(out, font.fullColour);
  putFontValue<std::uint32_t>(out, 0);
  out.insert(out.end(), font.image.begin(), font.image.end());
  return out;
}

}  // namespace tools
