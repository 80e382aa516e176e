#pragma once
// Game text: the three game fonts ("data/font/font0.bin" to "font2.bin") over the engine's bitmap
// font, a proportional width table per font, multi-line layout with alignment, the language
// forms of digits and punctuation, and button icons in place of the placeholders ① to ⑳ that
// show what the player has bound to a game button. Texts are UTF-8 from the string tables.
//
// Texts from the data are always drawn as text, never used as a format.
//
// Lifecycle: loadFontFiles queues the three files (start task), each followed by the set-up of its
// slot, which lets the file go (a font keeps its glyph table and its texture, not the file);
// buildCharacterTable gives the contexts their width tables (setting up a slot whose file still
// waits), setTextRenderer gives the contexts the frame's renderer, and releaseFontFiles lets
// everything go at shutdown. A font that did not load has no context: its
// texts are not drawn and measure 0. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "source/File/File.h"
#include "source/GraUtil/font/MojiFont.h"
#include "source/GraUtil/font/MojiFontDraw.h"

namespace Dovk::Gra::Renderer {
class CGraRenderer;
}

namespace Tavrin {

constexpr std::int32_t kGameFontCount = 3;
constexpr std::int32_t kFontWidthTableSize = 75;

struct stcFontSlot {
  Dovk::File::CFileRef file;  // the font file while it loads; empty once the font is made from it
  std::unique_ptr<Dovk::Framework::GraUtil::CMojiFont> font;
  std::unique_ptr<Dovk::Framework::GraUtil::CMojiFontDraw> draw;  // null unless the font loaded
  std::int32_t cellWidth = 0;
  std::int32_t cellHeight = 0;
};
extern stcFontSlot g_fontSlots[kGameFontCount];

// Appends the loads of the three font files to load queue 1, each into its slot's file holder.
void loadFontFiles();
// Makes the slot's font from its loaded file, which the slot then lets go, and, when the font
// loaded, its context with glyph width and height both at the cell width.
void setupFontSlot(std::int32_t slot);
// setupFontSlot of each font not made yet (or whose file waits), and each context's width table
// (widths and downward offsets).
void buildCharacterTable();
// Releases the three files, fonts and contexts (shutdown).
void releaseFontFiles();
// The renderer every context records into (set every frame before drawing).
void setTextRenderer(Dovk::Gra::Renderer::CGraRenderer* renderer);

// The fixed-pitch metrics of a one-byte character in a font, in texels of its cell: how far the pen
// advances and how far below the line the glyph is drawn. False when the font's width table has
// no entry for it: such a character advances half a cell and half the character spacing, and a
// character of several bytes a whole cell and the spacing.
bool textCharMetrics(std::int32_t font, char code, float& advance, float& offset);

// The language form of a text. Language 1 (Japanese): "0123456789.,-+: " become their full-width
// forms ("," like "." becomes U+FF0E, "-" U+2212, space U+3000). Language 0 (English): "^" becomes
// "," and "#" a double quote. Other languages: unchanged. -1 means g_languageId.
std::string textToFullWidth(const std::string& text, std::int32_t language);
// The text with every icon placeholder replaced by its room (ideographic spaces for the icons
// drawn over it), or by what the controller column says, for the device inputGetIconDevice(false)
// chooses.
std::string textExpandIcons(const std::string& text);
// The width of the language form of the text at the font's cell size, times scale; 0 without a
// context.
float textMeasure(std::int32_t font, const std::string& text, float scale);
// Draws the language form of the text with its top-left at (x, y); nothing without a context.
void textDrawString(std::int32_t font, const std::string& text, float x, float y, float z, std::uint32_t colour);
// The pieces of text between the delimiters, in order; the piece after the last delimiter is
// always there (a text without the delimiter is one piece).
void textSplit(const std::string& text, std::vector<std::string>& out, char delimiter);
// Draws lines below one another with their icons. Horizontal 0: x is the centre of the first
// character cell, 1: each line centred on x, 2: each line ends at x, other: lines start at x.
// Vertical 0: y is the centre of the first line, 1: the block centred on y, 2: the block ends half
// a line above y, other: the first line's top at y. World 1: (x, y) is a world point placed
// against the map camera. The context's spacing and glyph size are the same afterwards.
void textDraw(const std::vector<std::string>& lines, std::int32_t font, float x, float y, float z, float scale,
              std::uint32_t colour, std::int32_t horizontal, std::int32_t vertical, std::int32_t world);
// The width textDraw gives one line at the scale (its language form, with the room of its icons); 0
// without a context.
float textLineWidth(std::int32_t font, const std::string& line, float scale);
// One line, centred vertically on y, on the screen.
void textDrawSingle(const std::string& text, std::int32_t font, float x, float y, float z, float scale,
                    std::uint32_t colour, std::int32_t horizontal);
// Draws the icons of the placeholders of one line (before expansion) at the places the expanded
// line leaves for them, each glyphWidth x lineHeight.
void textDrawIcons(std::int32_t font, const std::string& text, float x, float y, float z, float glyphWidth,
                   float lineHeight, float spacing, std::uint32_t colour, float halfScale);

}  // namespace Tavrin
