/*
 * Reads a bitmap font file and answers where each character's glyph lies. The file holds a header,
 * a glyph table, an info block and then an image that fills the rest. setFontData parses into a
 * local layout and makes the texture before it touches the font, so a refused file leaves the
 * previous font in place. To draw, a caller passes a code to findGlyph, the index to glyph, and
 * the record to glyphPlace, whose page number selects the texture.
 */
#include "source/GraUtil/font/MojiFont.h"

#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/File/File.h"
#include "source/Gra/GraTexMgr.h"

namespace Dovk::Framework::GraUtil {

// Returns null on success, otherwise a text naming the fault, in which case the layout may be
// partly filled. Values are copied out with memcpy, so the data needs no alignment.
const char* parseMojiFontFile(const void* data, std::size_t size, SMojiFontLayout& layout) {
  if (data == nullptr) return "no data";
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  if (size < sizeof(SMojiFontHeader)) return "the file is shorter than its header";
  std::memcpy(&layout.header, bytes, sizeof layout.header);
  const SMojiFontHeader& h = layout.header;
  if (h.cellWidth == 0 || h.cellHeight == 0) return "a glyph cell is empty";
  if (h.imageWidth < h.cellWidth || h.imageHeight < h.cellHeight) return "the image holds no whole cell";
  const std::size_t tableEnd = sizeof(SMojiFontHeader) + std::size_t{h.tableLength};
  if (h.tableLength < sizeof(SMojiGlyph)) return "the glyph table has no count record";
  // The first test keeps the subtraction in the second from wrapping below zero.
  if (tableEnd > size || size - tableEnd < kMojiInfoSize) return "the glyph table and info block run past the end";
  std::uint32_t count = 0;
  // Record 0 is no glyph: its bytes from 8 on hold the glyph count, and the glyphs start at record
  // 1.
  std::memcpy(&count, bytes + sizeof(SMojiFontHeader) + 8, sizeof count);
  // The sum is made in 64 bits so that a count of 0xFFFFFFFF cannot wrap to 0. A count of 3 needs
  // 4 records.
  if (std::uint64_t{count} + 1 > h.tableLength / sizeof(SMojiGlyph)) return "the glyph count runs past the table";
  layout.table.resize(std::size_t{count} + 1);
  std::memcpy(layout.table.data(), bytes + sizeof(SMojiFontHeader), layout.table.size() * sizeof(SMojiGlyph));
  // Lookups search the codes by halves.
  for (std::uint32_t i = 2; i <= count; ++i) {
    // Equal neighbours pass; findGlyph then returns whichever of them it meets first.
    if (layout.table[i].code < layout.table[i - 1].code) return "the glyph codes are not in ascending order";
  }
  std::memcpy(layout.info, bytes + tableEnd, kMojiInfoSize);
  layout.imageOffset = tableEnd + kMojiInfoSize;
  layout.imageSize = size - layout.imageOffset;
  return nullptr;
}

CMojiFont::~CMojiFont() { releaseTextures(); }

void CMojiFont::releaseTextures() {
  for (Gra::CGraTexWin*& texture : textures_) Gra::CGraTexWin::release(texture);
  textures_.clear();
}

void CMojiFont::setFontFile(File::CFileRef& file) {
  if (!file) return;
  // A file already in memory is not loaded again.
  if (file->buffer() == nullptr && (!file->load(1, true, nullptr, nullptr, nullptr) || file->buffer() == nullptr)) {
    file.reset();
    return;
  }
  DOVK_ASSERT_TEXT(file->buffer() != nullptr, "data != nullptr");
  setFontData(file->buffer(), file->size());
  // The caller's reference is dropped whether or not the data was accepted.
  file.reset();
}

bool CMojiFont::setFontData(const void* data, std::size_t size) {
  SMojiFontLayout layout;
  if (const char* fault = parseMojiFontFile(data, size, layout)) {
    Core::debugPrintf("CMojiFont : font file refused: %s\n", fault);
    return false;
  }
  Gra::CGraTexWin* texture = nullptr;
  if (Gra::CGraTexMgr::s_singleton != nullptr) {
    Gra::CGraTexMgr::s_singleton->createTextureFromImage(
        texture, static_cast<const std::uint8_t*>(data) + layout.imageOffset, layout.imageSize, "font.tga");
  }
  if (texture == nullptr) {
    Core::debugPrintf("CMojiFont : font file refused: its image gives no texture\n");
    return false;
  }
  releaseTextures();
  const SMojiFontHeader& h = layout.header;
  textures_.reserve(h.pageCount);
  // This is page 0; pageTexture answers null for later pages.
  textures_.push_back(texture);
  std::memcpy(info_, layout.info, kMojiInfoSize);
  glyphCount_ = static_cast<std::uint32_t>(layout.table.size() - 1);
  glyphs_ = std::move(layout.table);
  imageWidth_ = h.imageWidth;
  imageHeight_ = h.imageHeight;
  cellWidth_ = h.cellWidth;
  cellHeight_ = h.cellHeight;
  pageCount_ = h.pageCount;
  encoding_ = h.encoding;
  tableLength_ = h.tableLength;
  // Whole cells only: an image 256 wide with cells of 24 has 10 columns and 16 pixels over. The
  // parser's size check keeps both results at 1 or more, which glyphPlace needs for its divisions.
  columns_ = imageWidth_ / cellWidth_;
  rows_ = imageHeight_ / cellHeight_;
  loaded_ = 1;
  return true;
}

bool CMojiFont::fullColour() const {
  std::uint32_t word = 0;
  std::memcpy(&word, info_ + 8, sizeof word);
  return word != 0;
}

std::uint32_t CMojiFont::findGlyph(std::uint64_t code) const {
  // Starting at 1 skips the count record and keeps middle - 1 from wrapping. With no glyphs the
  // loop does not run, and 0 means not found.
  std::uint32_t low = 1;
  std::uint32_t high = glyphCount_;
  while (low <= high) {
    const std::uint32_t middle = low + (high - low) / 2;
    const std::uint64_t found = glyphs_[middle].code;
    if (found == code) return middle;
    if (found < code) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return 0;
}

const SMojiGlyph* CMojiFont::glyph(std::uint32_t index) const {
  // Index 0, findGlyph's answer for a missing code, gives null here.
  return index >= 1 && index <= glyphCount_ ? &glyphs_[index] : nullptr;
}

void CMojiFont::glyphPlace(const SMojiGlyph& glyph, std::uint64_t& page, std::uint32_t& x, std::uint32_t& y) const {
  const auto columns = static_cast<std::uint64_t>(columns_);
  const auto rows = static_cast<std::uint64_t>(rows_);
  // With 10 columns and 5 rows, cell 73 is column 3 of row 7, which is row 2 on page 1.
  x = static_cast<std::uint32_t>(glyph.cell % columns) * cellWidth_;
  const std::uint64_t row = glyph.cell / columns;
  page = row / rows;
  y = static_cast<std::uint32_t>(row - page * rows) * cellHeight_;
}

Gra::CGraTexWin* CMojiFont::pageTexture(std::uint64_t page) const {
  return page < textures_.size() ? textures_[static_cast<std::size_t>(page)] : nullptr;
}

}  // namespace Dovk::Framework::GraUtil
