#pragma once
// A bitmap font: a table of glyphs (character code, cell in the font image, width) and the font
// image as a texture. Font files come from the data tree and may be damaged: the reader takes the
// real size of the file and checks every field before it uses it. Main thread only.
//
// Font file (little-endian): SMojiFontHeader, a glyph table of tableLength bytes (24-byte
// records; record 0 holds the glyph count in its word at offset 8, records 1 to N are the glyphs
// sorted by code), a 16-byte info block (its word at offset 8, when nonzero, marks a full-colour
// font) and then the font image, an image file of any kind the decoders read.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace Dovk::File {
class CFileRef;
}
namespace Dovk::Gra {
class CGraTexWin;
}

namespace Dovk::Framework::GraUtil {

static_assert(std::endian::native == std::endian::little, "font records are read as stored");

#pragma pack(push, 1)
struct SMojiFontHeader {
  std::uint16_t imageWidth;
  std::uint16_t imageHeight;
  std::uint16_t cellWidth;
  std::uint16_t cellHeight;
  std::uint16_t pageCount;  // room reserved in the texture list
  std::uint8_t encoding;    // nonzero Shift-JIS, 0 UTF-8
  std::uint8_t unused;
  std::uint32_t tableLength;  // bytes of the glyph table
};
struct SMojiGlyph {
  std::uint64_t cell;  // counted row by row, left to right, across the font image
  std::uint64_t code;  // the character's encoded bytes read as one big-endian number
  std::uint8_t left;   // offset of the glyph inside its cell, in texels
  std::uint8_t width;  // glyph width in texels, minus 1
  std::uint8_t unused[6];
};
#pragma pack(pop)
static_assert(sizeof(SMojiFontHeader) == 16);
static_assert(sizeof(SMojiGlyph) == 24);

constexpr std::size_t kMojiInfoSize = 16;

// What a font file holds, checked: the glyph table copy, the info block and where the image is.
struct SMojiFontLayout {
  SMojiFontHeader header{};
  std::vector<SMojiGlyph> table;  // record 0 (the count) and the glyphs
  std::uint8_t info[kMojiInfoSize] = {};
  std::size_t imageOffset = 0;
  std::size_t imageSize = 0;
};

// Checks a font file of size bytes and fills layout. Null on success, else a text saying what is
// wrong (layout is then unspecified). Any thread; reads nothing outside the data.
const char* parseMojiFontFile(const void* data, std::size_t size, SMojiFontLayout& layout);

class CMojiFont {
 public:
  CMojiFont() = default;
  ~CMojiFont();
  CMojiFont(const CMojiFont&) = delete;
  CMojiFont& operator=(const CMojiFont&) = delete;

  // Loads the file when it is not loaded yet (through the file manager, waiting on the main
  // thread's ring), reads it and releases the reference. A load failure or a damaged file leaves
  // the font unloaded.
  void setFontFile(File::CFileRef& file);
  // Reads a font file held in memory; the image becomes the texture "font.tga". False, with a
  // line on the debug output, for a damaged file or an image that gives no texture.
  bool setFontData(const void* data, std::size_t size);

  // The record index of a code (1 to count), or 0 when the font has no glyph for it.
  std::uint32_t findGlyph(std::uint64_t code) const;
  // Record index 1 to count; callers pass what findGlyph gave (or 1, the fallback).
  const SMojiGlyph* glyph(std::uint32_t index) const;
  // Where a glyph's cell lies: page, and x and y in texels on that page.
  void glyphPlace(const SMojiGlyph& glyph, std::uint64_t& page, std::uint32_t& x, std::uint32_t& y) const;
  // The texture of a page, or null when that page is not loaded.
  Gra::CGraTexWin* pageTexture(std::uint64_t page) const;

  bool loaded() const { return loaded_ != 0; }
  bool fullColour() const;
  std::uint32_t glyphCount() const { return glyphCount_; }
  std::uint16_t cellWidth() const { return cellWidth_; }
  std::uint16_t cellHeight() const { return cellHeight_; }
  std::uint8_t encoding() const { return encoding_; }
  std::int32_t columns() const { return columns_; }
  std::int32_t rows() const { return rows_; }

 private:
  void releaseTextures();

  std::vector<Gra::CGraTexWin*> textures_;  // retained
  std::uint8_t info_[kMojiInfoSize] = {};
  std::uint32_t glyphCount_ = 0;
  std::vector<SMojiGlyph> glyphs_;  // the table copy: record 0 and the glyphs
  std::uint16_t imageWidth_ = 0;
  std::uint16_t imageHeight_ = 0;
  std::uint16_t cellWidth_ = 0;
  std::uint16_t cellHeight_ = 0;
  std::uint16_t pageCount_ = 0;
  std::uint8_t encoding_ = 0;
  std::uint32_t tableLength_ = 0;
  std::int32_t columns_ = 0;
  std::int32_t rows_ = 0;
  std::uint8_t loaded_ = 0;
};

}  // namespace Dovk::Framework::GraUtil
