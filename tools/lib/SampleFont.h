#pragma once
// The pixel font of the sample tree, drawn by hand: capitals, small letters, digits and the
// punctuation of printable ASCII on a grid of 7 rows with 2 more below the line, plus the
// full-width forms the Japanese language gives digits and punctuation, the ideographic space, the
// record star and the two stick marks a pad guide keeps as characters. From it come the three
// game fonts (each glyph fitted to the advance the game gives it, see textCharMetrics) and the
// label pictures of the menu's sprites.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/lib/GameFontWriter.h"

namespace tools {

// The game font the sample's texts are written in (the even one of the width table).
constexpr int kSampleTextFont = 1;
// The game font of the time-attack records (the wide one): the map writes them at half size, where
// its wider digits keep them legible in a small window.
constexpr int kSampleRecordFont = 2;

// Rows of the design grid: 7 above the line, 2 below.
constexpr int kSampleGlyphRows = 9;
constexpr int kSampleGlyphCapRows = 7;

struct SampleGlyphDesign {
  std::string character;  // UTF-8
  // kSampleGlyphRows rows of equal width, '#' inked; a blank glyph has rows of width 0.
  std::vector<std::string> rows;
  int width() const { return rows.empty() ? 0 : static_cast<int>(rows.front().size()); }
};

// Every design of a character, widest first (a narrower one stands in where a font's advance is
// too small for the wider); empty when the font does not have the character.
std::vector<SampleGlyphDesign> sampleGlyphDesigns(const std::string& character);
// Every character the font draws, once each.
std::vector<std::string> sampleFontCharacters();

// How a game font lays the designs out: texels per design pixel for characters of one byte and for
// wider ones (centred in their cell), the cell, the row of the cap line, and the spacing of the
// font's record in the Font table (pixels at scale 1).
struct SampleFontLayout {
  int pixel;
  int widePixel;
  int cellWidth;
  int cellHeight;
  int capTop;
  int spacing;
};
SampleFontLayout sampleFontLayout(int font);

// The advance (texels) the game gives a character in the font: the width table's for the
// characters it lists, half a cell and the spacing for the other one-byte characters, a cell and
// twice the spacing for the others; offset is how far below the line the game draws the glyph.
int sampleFontAdvance(int font, const std::string& character, int& offset);
// The design the font draws a character with: the first (the widest, the tallest) that leaves a gap
// of two texels before the next character and fits its cell, else the last; none for a character
// the pixel font does not have.
std::optional<SampleGlyphDesign> sampleFontDesign(int font, const std::string& character);

// Game font 0, 1 or 2 of the sample tree: every character of the pixel font.
GameFont sampleGameFont(int font);

// Texts drawn with the pixel font (each design pixel a square of `pixel` texels, one pixel apart,
// a space three pixels wide), white on clear, one below the other in one picture: BGRA rows, top
// row first, and where each text lies.
struct SampleTextRect {
  int x, y, width, height;
};
struct SampleTextImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bgra;
  std::vector<SampleTextRect> rects;  // one per text, in order
};
SampleTextImage sampleTextImage(const std::vector<std::string>& texts, int pixel);
// The width in design pixels of a text as sampleTextImage lays it out (an unknown character counts
// as a space).
int sampleTextWidth(const std::string& text);

}  // namespace tools
