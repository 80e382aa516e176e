/*
 * Turns small hand-drawn dot patterns into glyphs for the three game fonts and into pictures of
 * whole texts. Both paths look a character up through sampleGlyphDesigns and draw it with
 * paintFontDesign. The game fonts first choose, among a character's designs, one that suits the
 * font's advance and cell, while text pictures take the first design. Glyph width, advance and
 * vertical place come from shared helpers, so that the design chosen, the place it was tested for
 * and the place it is painted agree. The lookup relies on the table listing wider or taller
 * designs first.
 */
#include "tools/lib/SampleFont.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "game/framework/GameText.h"

namespace tools {

namespace {

// One design: the character and its rows from the top (rows left out are blank).
struct FontDesignRow {
  // The character as a UTF-8 string, since the arrows, shapes and stick marks take two or three
  // bytes.
  const char* character;
  // Rows a design leaves out are null pointers through aggregate initialisation. The first row
  // must be given, because the design's width is read from it.
  std::array<const char*, kSampleGlyphRows> rows;
};

// Our own glyphs. A character listed twice has a narrower (or a shorter) design after its first.
// clang-format off
const FontDesignRow kFontDesigns[] = {
    {"0", {".###.", "#...#", "#..##", "#.#.#", "##..#", "#...#", ".###."}},
    {"1", {"..#..", ".##..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {"2", {".###.", "#...#", "....#", "...#.", "..#..", ".#...", "#####"}},
    {"3", {".###.", "#...#", "....#", "..##.", "....#", "#...#", ".###."}},
    {"4", {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."}},
    {"5", {"#####", "#....", "####.", "....#", "....#", "#...#", ".###."}},
    {"6", {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."}},
    {"7", {"#####", "....#", "...#.", "..#..", ".#...", ".#...", ".#..."}},
    {"8", {".###.", "#...#", "#...#", ".###.", "#...#", "#...#", ".###."}},
    {"9", {".###.", "#...#", "#...#", ".####", "....#", "...#.", ".##.."}},
    {"A", {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {"B", {"###.", "#..#", "#..#", "###.", "#..#", "#..#", "###."}},
    {"C", {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {"D", {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {"E", {"####", "#...", "#...", "###.", "#...", "#...", "####"}},
    {"F", {"####", "#...", "#...", "###.", "#...", "#...", "#..."}},
    {"G", {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {"H", {"#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {"I", {"###", ".#.", ".#.", ".#.", ".#.", ".#.", "###"}},
    {"I", {"#", "#", "#", "#", "#", "#", "#"}},
    {"J", {"...#", "...#", "...#", "...#", "...#", "#..#", ".##."}},
    {"J", {"..#", "..#", "..#", "..#", "..#", "#.#", ".#."}},
    {"K", {"#...#", "#..#.", "#.#..", "##...", "#.#..", "#..#.", "#...#"}},
    {"L", {"#...", "#...", "#...", "#...", "#...", "#...", "####"}},
    {"M", {"#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"}},
    {"N", {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"}},
    {"O", {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {"P", {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {"Q", {".###.", "#...#", "#...#", "#...#", "#.#.#", "#..#.", ".##.#"}},
    {"R", {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {"S", {".###", "#...", "#...", ".##.", "...#", "...#", "###."}},
    {"T", {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."}},
    {"T", {"###", ".#.", ".#.", ".#.", ".#.", ".#.", ".#."}},
    {"U", {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {"V", {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {"W", {"#...#", "#...#", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {"X", {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"}},
    {"Y", {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {"Z", {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"}},
    {"a", {"....", "....", ".##.", "...#", ".###", "#..#", ".###"}},
    {"b", {"#...", "#...", "###.", "#..#", "#..#", "#..#", "###."}},
    {"c", {"....", "....", ".###", "#...", "#...", "#...", ".###"}},
    {"d", {"...#", "...#", ".###", "#..#", "#..#", "#..#", ".###"}},
    {"e", {"....", "....", ".##.", "#..#", "####", "#...", ".###"}},
    {"f", {"..##", ".#..", "###.", ".#..", ".#..", ".#..", ".#.."}},
    {"f", {".##", "#..", "###", "#..", "#..", "#..", "#.."}},
    {"g", {"....", "....", ".###", "#..#", "#..#", "#..#", ".###", "...#", ".##."}},
    {"h", {"#...", "#...", "###.", "#..#", "#..#", "#..#", "#..#"}},
    {"i", {".", "#", ".", "#", "#", "#", "#"}},
    {"j", {"...", "..#", "...", "..#", "..#", "..#", "..#", "#.#", ".#."}},
    {"k", {"#...", "#...", "#..#", "#.#.", "##..", "#.#.", "#..#"}},
    {"l", {"#.", "#.", "#.", "#.", "#.", "#.", ".#"}},
    {"m", {".....", ".....", "##.#.", "#.#.#", "#.#.#", "#.#.#", "#.#.#"}},
    {"n", {"....", "....", "###.", "#..#", "#..#", "#..#", "#..#"}},
    {"o", {"....", "....", ".##.", "#..#", "#..#", "#..#", ".##."}},
    {"p", {"....", "....", "###.", "#..#", "#..#", "#..#", "###.", "#...", "#..."}},
    {"q", {"....", "....", ".###", "#..#", "#..#", "#..#", ".###", "...#", "...#"}},
    {"r", {"....", "....", "#.##", "##..", "#...", "#...", "#..."}},
    {"s", {"....", "....", ".###", "#...", ".##.", "...#", "###."}},
    {"t", {".#.", ".#.", "###", ".#.", ".#.", ".#.", "..#"}},
    {"u", {"....", "....", "#..#", "#..#", "#..#", "#..#", ".###"}},
    {"v", {".....", ".....", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {"w", {".....", ".....", "#...#", "#...#", "#.#.#", "#.#.#", ".#.#."}},
    {"x", {".....", ".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#"}},
    {"x", {"....", "....", "#..#", "#..#", ".##.", "#..#", "#..#"}},
    {"y", {"....", "....", "#..#", "#..#", "#..#", "#..#", ".###", "...#", ".##."}},
    {"z", {"....", "....", "####", "...#", ".##.", "#...", "####"}},
    {"!", {"#", "#", "#", "#", "#", ".", "#"}},
    {"\"", {"#.#", "#.#", "...", "...", "...", "...", "..."}},
    {"\"", {"#", "#", ".", ".", ".", ".", "."}},
    {"#", {".#.#.", ".#.#.", "#####", ".#.#.", "#####", ".#.#.", ".#.#."}},
    {"$", {"..#..", ".####", "#.#..", ".###.", "..#.#", "####.", "..#.."}},
    {"%", {"##..#", "##..#", "...#.", "..#..", ".#...", "#..##", "#..##"}},
    {"%", {"#.", "..", ".#", "#.", "..", ".#", ".."}},
    {"&", {".##..", "#..#.", "#.#..", ".#...", "#.#.#", "#..#.", ".##.#"}},
    {"'", {"#", "#", ".", ".", ".", ".", "."}},
    {"(", {"..#", ".#.", "#..", "#..", "#..", ".#.", "..#"}},
    {"(", {".#", "#.", "#.", "#.", "#.", "#.", ".#"}},
    {")", {"#..", ".#.", "..#", "..#", "..#", ".#.", "#.."}},
    {")", {"#.", ".#", ".#", ".#", ".#", ".#", "#."}},
    {"*", {".....", "..#..", "#.#.#", ".###.", "#.#.#", "..#..", "....."}},
    {"+", {".....", "..#..", "..#..", "#####", "..#..", "..#..", "....."}},
    {",", {"..", "..", "..", "..", "..", ".#", ".#", "#."}},
    {",", {"..", "..", "..", "..", "..", ".#", "#."}},
    {",", {".", ".", ".", ".", ".", "#", "#"}},
    {"-", {"....", "....", "....", "####", "....", "....", "...."}},
    {"-", {"..", "..", "..", "##", "..", "..", ".."}},
    {".", {".", ".", ".", ".", ".", ".", "#"}},
    {"/", {"....#", "...#.", "...#.", "..#..", ".#...", ".#...", "#...."}},
    {"/", {".#", ".#", ".#", "##", "#.", "#.", "#."}},
    {":", {".", ".", "#", ".", ".", "#", "."}},
    {";", {"..", "..", ".#", "..", "..", ".#", ".#", "#."}},
    {";", {"..", ".#", "..", "..", ".#", ".#", "#."}},
    {"<", {"...#", "..#.", ".#..", "#...", ".#..", "..#.", "...#"}},
    {"<", {"..", "..", ".#", "#.", ".#", "..", ".."}},
    {"=", {"....", "....", "####", "....", "####", "....", "...."}},
    {">", {"#...", ".#..", "..#.", "...#", "..#.", ".#..", "#..."}},
    {">", {"..", "..", "#.", ".#", "#.", "..", ".."}},
    {"?", {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."}},
    {"?", {".##.", "#..#", "...#", "..#.", ".#..", "....", ".#.."}},
    {"@", {".###.", "#...#", "#.###", "#.#.#", "#.###", "#....", ".####"}},
    {"[", {"###", "#..", "#..", "#..", "#..", "#..", "###"}},
    {"\\", {"#....", ".#...", ".#...", "..#..", "...#.", "...#.", "....#"}},
    {"]", {"###", "..#", "..#", "..#", "..#", "..#", "###"}},
    {"^", {"..#..", ".#.#.", "#...#", ".....", ".....", ".....", "....."}},
    {"_", {".....", ".....", ".....", ".....", ".....", ".....", "#####"}},
    {"`", {"#.", ".#", "..", "..", "..", "..", ".."}},
    {"{", {"..#", ".#.", ".#.", "#..", ".#.", ".#.", "..#"}},
    {"|", {"#", "#", "#", "#", "#", "#", "#", "#", "#"}},
    {"|", {"#", "#", "#", "#", "#", "#", "#"}},
    {"}", {"#..", ".#.", ".#.", "..#", ".#.", ".#.", "#.."}},
    {"~", {".....", ".....", ".#...", "#.#.#", "...#.", ".....", "....."}},
    // The arrows and the shapes of the button labels.
    {"\xE2\x86\x90", {".....", "..#..", ".#...", "#####", ".#...", "..#..", "....."}},
    {"\xE2\x86\x91", {"..#..", ".###.", "#.#.#", "..#..", "..#..", "..#..", "..#.."}},
    {"\xE2\x86\x92", {".....", "..#..", "...#.", "#####", "...#.", "..#..", "....."}},
    {"\xE2\x86\x93", {"..#..", "..#..", "..#..", "..#..", "#.#.#", ".###.", "..#.."}},
    {"\xC3\x97", {".....", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "....."}},
    {"\xE2\x97\x8B", {".....", ".###.", "#...#", "#...#", "#...#", ".###.", "....."}},
    {"\xE2\x96\xA1", {".....", "#####", "#...#", "#...#", "#...#", "#####", "....."}},
    {"\xE2\x96\xB3", {".....", "..#..", ".#.#.", ".#.#.", "#...#", "#####", "....."}},
    // The record star, and the left and right sticks that a pad guide shows as characters.
    {"\xE2\x98\x85", {"..#..", "..#..", "#####", ".###.", ".###.", ".#.#.", "#...#"}},
    {"\xE2\x91\xA6", {".###.", "#...#", "#...#", "#.#.#", "#...#", "#...#", ".###."}},
    {"\xE2\x91\xA7", {".###.", "#...#", "#.#.#", "#.#.#", "#.#.#", "#...#", ".###."}},
};
// clang-format on

// The full-width forms of the Japanese language (textToFullWidth) are drawn with the designs of
// the characters they stand for.
struct FontWideForm {
  // Ties a multi-byte character to the one-byte character whose designs it borrows. The source has
  // to be listed in kFontDesigns, or the wide form ends up with no design at all.
  const char* character;
  const char* from;
};
const FontWideForm kFontWideForms[] = {
    {"\xEF\xBC\x90", "0"}, {"\xEF\xBC\x91", "1"}, {"\xEF\xBC\x92", "2"}, {"\xEF\xBC\x93", "3"}, {"\xEF\xBC\x94", "4"},
    {"\xEF\xBC\x95", "5"}, {"\xEF\xBC\x96", "6"}, {"\xEF\xBC\x97", "7"}, {"\xEF\xBC\x98", "8"}, {"\xEF\xBC\x99", "9"},
    {"\xEF\xBC\x8E", "."}, {"\xEF\xBC\x8B", "+"}, {"\xEF\xBC\x9A", ":"}, {"\xE2\x88\x92", "-"},
};
// The two spaces have no entry in the design table. They are answered with a blank design, and
// sampleFontCharacters lists them by hand.
constexpr const char* kFontSpace = " ";
constexpr const char* kFontIdeographicSpace = "\xE3\x80\x80";

// Expands a table entry to the full nine rows and checks it. "A" gives seven rows of five, so its
// rows eight and nine become "....."; the painter can then index each row and column without
// checks of its own.
SampleGlyphDesign fontDesignOf(const FontDesignRow& row) {
  SampleGlyphDesign design;
  design.character = row.character;
  // The first row sets the width that the others are held to.
  const std::size_t width = std::string(row.rows[0]).size();
  for (const char* text : row.rows) {
    const std::string line = text != nullptr ? text : std::string(width, '.');
    // A typing slip in the table stops the build of the font with the character named, rather than
    // giving a glyph with a ragged edge.
    if (line.size() != width) throw std::logic_error(std::string("uneven rows in the design of ") + row.character);
    design.rows.push_back(line);
  }
  return design;
}

// Keeps nine rows, though each is empty, so that code looping over the rows still finds them. The
// width is 0, which makes the painter draw nothing.
SampleGlyphDesign blankFontDesign(const std::string& character) {
  SampleGlyphDesign design;
  design.character = character;
  design.rows.assign(kSampleGlyphRows, std::string());
  return design;
}

// The bytes of the UTF-8 character at text[at] by its lead byte, cut at the text's end.
std::size_t fontCharacterBytes(const std::string& text, std::size_t at) {
  // The cast matters where char is signed: a lead byte such as 0xE3 would be negative there and
  // count as one byte.
  const auto lead = static_cast<std::uint8_t>(text[at]);
  // 0x41 gives 1, 0xC3 gives 2 and 0xE2 gives 3. A stray continuation byte (0x80 to 0xBF) counts
  // as one, so a loop over malformed text still moves forward.
  const std::size_t bytes = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  return std::min(bytes, text.size() - at);
}

// A design's rows as texels: each pixel a square of `pixel` texels, put at (left, top) of rows
// that are width x height texels.
void paintFontDesign(std::vector<std::string>& texels, const SampleGlyphDesign& design, int pixel, int left, int top) {
  // Inked pixels are set and blank ones skipped, so what the texels already hold stays. With pixel
  // 4, left 0 and top 12, the design pixel in row 1, column 2 covers texel rows 16 to 19 and
  // columns 8 to 11.
  for (int row = 0; row < kSampleGlyphRows; ++row) {
    for (int column = 0; column < design.width(); ++column) {
      if (design.rows[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] != '#') continue;
      for (int y = 0; y < pixel; ++y) {
        for (int x = 0; x < pixel; ++x) {
          // The checked at() throws std::out_of_range when a glyph would leave the grid, so a
          // layout that does not fit shows up as an error rather than a clipped glyph.
          texels.at(static_cast<std::size_t>(top + row * pixel + y))
              .at(static_cast<std::size_t>(left + column * pixel + x)) = '#';
        }
      }
    }
  }
}

// The row of a font's cell where a character's design starts: wide glyphs stand centred in their
// cell on the line of the narrow ones; a glyph the game draws lower is stored that much higher.
int fontDesignTop(const SampleFontLayout& layout, const std::string& character, int offset) {
  // Wide means more than one byte in UTF-8, the same test the other layout functions use.
  const bool wide = character.size() > 1;
  // The line is the row just below the cap rows. In font 1 it is 10 + 7 * 6 = 52, so a wide glyph
  // of 7 * 7 = 49 rows starts at 3 and ends on the same line as a narrow one that starts at 10.
  const int line = layout.capTop + kSampleGlyphCapRows * layout.pixel;
  return (wide ? line - kSampleGlyphCapRows * layout.widePixel : layout.capTop) - offset;
}

}  // namespace

// Spaces are answered first, then full-width forms, then the table itself. An empty result means
// the font lacks the character, and callers must allow for it.
std::vector<SampleGlyphDesign> sampleGlyphDesigns(const std::string& character) {
  std::vector<SampleGlyphDesign> designs;
  if (character == kFontSpace || character == kFontIdeographicSpace) return {blankFontDesign(character)};
  for (const FontWideForm& form : kFontWideForms) {
    if (character != form.character) continue;
    // The recursion goes one level deep, because the sources in kFontWideForms are one-byte
    // characters and not wide forms themselves.
    for (SampleGlyphDesign design : sampleGlyphDesigns(form.from)) {
      // The borrowed design is relabelled, so the glyph is stored under the full-width character
      // and not under its source.
      design.character = character;
      designs.push_back(design);
    }
    return designs;
  }
  for (const FontDesignRow& row : kFontDesigns) {
    // Matches are collected in table order, which is the order of preference sampleFontDesign
    // follows.
    if (character == row.character) designs.push_back(fontDesignOf(row));
  }
  return designs;
}

std::vector<std::string> sampleFontCharacters() {
  std::vector<std::string> characters = {kFontSpace, kFontIdeographicSpace};
  for (const FontDesignRow& row : kFontDesigns) {
    // Characters with several designs, such as "I" or ",", appear more than once in the table but
    // must give one glyph each. The wide forms are added below without this test, as none of them
    // is in the design table.
    if (std::find(characters.begin(), characters.end(), row.character) == characters.end()) {
      characters.emplace_back(row.character);
    }
  }
  for (const FontWideForm& form : kFontWideForms) characters.emplace_back(form.character);
  return characters;
}

SampleFontLayout sampleFontLayout(int font) {
  // Font 0 is the narrow one of the width table (its "I" advances 6 texels), 1 the even one the
  // sample's texts use, 2 the wide one of the resolution list and the records, with the largest
  // pixels its digits leave room for (the map writes the records at half size) and a narrow cell,
  // so that the Japanese form of a record (full-width digits) stays as narrow as the room behind
  // it. The cap line sits low enough that a glyph the game draws lower (g, j, p, q, y) can be
  // stored that much higher.
  switch (font) {
    // The values follow the field order of SampleFontLayout. In fonts 0 and 1 all nine rows just
    // fit below the cap line: 12 + 9 * 4 = 48 and 10 + 9 * 6 = 64. In font 2 they would end at 20
    // + 9 * 8 = 92, past the cell height of 80, so a deep glyph there needs an offset that raises
    // it or a shorter design.
    case 0: return {4, 5, 48, 48, 12, 2};
    case 1: return {6, 7, 64, 64, 10, 2};
    case 2: return {8, 8, 48, 80, 20, 2};
    default: throw std::invalid_argument("no such game font");
  }
}

int sampleFontAdvance(int font, const std::string& character, int& offset) {
  // Fetching the layout first also rejects an unknown font number, by exception, before the width
  // table is asked.
  const SampleFontLayout layout = sampleFontLayout(font);
  // Cleared up front, so wide characters and those the width table does not list come back with no
  // shift.
  offset = 0;
  // In font 1 a wide character advances 64 + 2 * 2 = 68 texels, and a one-byte character outside
  // the width table 64 / 2 + 2 = 34.
  if (character.size() > 1) return layout.cellWidth + 2 * layout.spacing;
  float advance = 0.0f;
  float down = 0.0f;
  if (!Tavrin::textCharMetrics(font, character[0], advance, down)) return layout.cellWidth / 2 + layout.spacing;
  // The width table works in floats; both values are cut to whole texels, toward zero.
  offset = static_cast<int>(down);
  return static_cast<int>(advance);
}

std::optional<SampleGlyphDesign> sampleFontDesign(int font, const std::string& character) {
  const std::vector<SampleGlyphDesign> designs = sampleGlyphDesigns(character);
  if (designs.empty()) return std::nullopt;
  const SampleFontLayout layout = sampleFontLayout(font);
  const int pixel = character.size() > 1 ? layout.widePixel : layout.pixel;
  int offset = 0;
  const int advance = sampleFontAdvance(font, character, offset);
  const int top = fontDesignTop(layout, character, offset);
  for (const SampleGlyphDesign& design : designs) {
    // The rows down to the lowest one inked.
    int rows = 0;
    // Counts rows up to the last one with ink, so the blank rows below a capital do not make it
    // fail the cell test. A blank design gives 0.
    for (int row = 0; row < static_cast<int>(design.rows.size()); ++row) {
      if (design.rows[static_cast<std::size_t>(row)].find('#') != std::string::npos) rows = row + 1;
    }
    // The top can fall below 0 because the offset raises the glyph, so both ends of the cell are
    // tested.
    const bool fitsCell = top >= 0 && top + rows * pixel <= layout.cellHeight;
    // Font 0 advances "I" by 6 texels. Its three-column design needs 3 * 4 + 2 = 14 and is passed
    // over, while the one-column design needs 1 * 4 + 2 = 6 and is taken.
    if (design.width() * pixel + 2 <= advance && fitsCell) return design;
  }
  // Nothing passed both tests, so the last design is used as it is. If it also leaves the cell,
  // the painter throws.
  return designs.back();
}

// Builds one glyph for each character of the pixel font, each in a full cell of '.' and '#'
// texels. The design, the scale and the offset are worked out again per character, since all three
// depend on whether it is wide and on the font's width table.
GameFont sampleGameFont(int font) {
  const SampleFontLayout layout = sampleFontLayout(font);
  GameFont out;
  out.cellWidth = static_cast<std::uint16_t>(layout.cellWidth);
  out.cellHeight = static_cast<std::uint16_t>(layout.cellHeight);
  for (const std::string& character : sampleFontCharacters()) {
    // The optional can be read without a test because sampleFontCharacters lists only characters
    // that have a design.
    const SampleGlyphDesign design = *sampleFontDesign(font, character);
    const bool wide = character.size() > 1;
    const int pixel = wide ? layout.widePixel : layout.pixel;
    // The call below is made for the offset alone; the advance it returns is not needed here.
    int offset = 0;
    (void)sampleFontAdvance(font, character, offset);
    GameFontGlyph glyph;
    glyph.character = character;
    // The inked width in texels, not the cell's. The widest is 5 * 8 = 40, well inside a byte; the
    // spaces get 0.
    glyph.columns = static_cast<std::uint8_t>(design.width() * pixel);
    glyph.texels.assign(static_cast<std::size_t>(layout.cellHeight), std::string(layout.cellWidth, '.'));
    // Narrow glyphs start at the cell's left edge, wide ones are centred. In font 1 a five-column
    // wide glyph starts at (64 - 35) / 2 = 14, the odd texel going to the right.
    const int left = wide ? (layout.cellWidth - design.width() * pixel) / 2 : 0;
    // The same top that sampleFontDesign tested, so a design that passed there stays inside the
    // cell when painted.
    const int top = fontDesignTop(layout, character, offset);
    paintFontDesign(glyph.texels, design, pixel, left, top);
    out.glyphs.push_back(glyph);
  }
  return out;
}

// Counts in design pixels, before any scaling. "A B" gives 5 + 1 + 2 + 1 + 4 = 13: the space
// itself counts two, and the gap beside it makes up the third.
int sampleTextWidth(const std::string& text) {
  int width = 0;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t bytes = fontCharacterBytes(text, at);
    const std::vector<SampleGlyphDesign> designs = sampleGlyphDesigns(text.substr(at, bytes));
    // Text pictures take the first design, having no advance to fit. The 2 stands in for blank and
    // unknown characters, and sampleTextImage must use the same rule.
    const int glyph = designs.empty() || designs.front().width() == 0 ? 2 : designs.front().width();
    // The gap goes in front of each glyph but the first, so a text has no gap at its end.
    width += (width > 0 ? 1 : 0) + glyph;
    at += bytes;
  }
  return width;
}

// Works in three passes: lay out the rectangles and find the picture's size, paint all texts into
// one character grid, then turn the grid into bytes. The grid cannot be made earlier, because its
// width depends on the longest text.
SampleTextImage sampleTextImage(const std::vector<std::string>& texts, int pixel) {
  SampleTextImage image;
  constexpr int kGap = 2;  // texels around each text
  for (const std::string& text : texts) {
    // The rectangle's y uses the height reached so far, so it must be made before the height
    // grows. For "AB" at pixel 2 the rectangle is at (2, 2), 20 wide and 18 high; the height
    // becomes 22 and the next text starts at y 24.
    const SampleTextRect rect{kGap, image.height + kGap, sampleTextWidth(text) * pixel, kSampleGlyphRows * pixel};
    image.rects.push_back(rect);
    image.width = std::max(image.width, rect.width + 2 * kGap);
    image.height += rect.height + 2 * kGap;
  }
  std::vector<std::string> texels(static_cast<std::size_t>(image.height), std::string(image.width, '.'));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string& text = texts[i];
    int x = image.rects[i].x;
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t bytes = fontCharacterBytes(text, at);
      const std::vector<SampleGlyphDesign> designs = sampleGlyphDesigns(text.substr(at, bytes));
      // A character without a design paints nothing but still takes up room below, like a space.
      if (!designs.empty()) paintFontDesign(texels, designs.front(), pixel, x, image.rects[i].y);
      const int glyph = designs.empty() || designs.front().width() == 0 ? 2 : designs.front().width();
      // Steps over the glyph and one design pixel of gap. This must stay in line with
      // sampleTextWidth, or the ink would no longer match the rectangles. The gap added after the
      // last glyph does no harm, as nothing is drawn there.
      x += (glyph + 1) * pixel;
      at += bytes;
    }
  }
  // Four zero bytes per texel make the background fully transparent.
  image.bgra.assign(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * 4, 0);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (texels[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] != '#') continue;
      // All four channels get 0xFF, which is opaque white.
      std::fill_n(&image.bgra[(static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                               static_cast<std::size_t>(x)) *
                              4],
                  4, std::uint8_t{0xFF});
    }
  }
  return image;
}

}  // namespace tools
