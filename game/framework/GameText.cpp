/*
 * Turns UTF-8 strings into positioned draws on one of three font contexts. A line first gets its
 * language form, then its icon placeholders are swapped for blank room; the expanded string is
 * measured and drawn as glyphs, while the unexpanded one is walked again to put the icons over the
 * gaps. Both passes must agree on every advance, or icons drift away from their room. The shared
 * state is g_fontSlots plus the size and spacing fields of each context, which layout changes
 * temporarily. Slots must be set up before width tables and a renderer can be given to them.
 */
#include "game/framework/GameText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string_view>

#include "game/Database.h"
#include "game/framework/ButtonIcons.h"
#include "game/framework/Cursor.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/LoadQueueFile.h"
#include "game/framework/Settings.h"

namespace Tavrin {

// Indexed by font number. The slots begin empty, so text calls made before a font is set up find
// no context and return early.
stcFontSlot g_fontSlots[kGameFontCount];

namespace {

using Dovk::Framework::GraUtil::CMojiFont;
using Dovk::Framework::GraUtil::CMojiFontDraw;

// The proportional widths: code, the widths in fonts 0, 1, 2 and the downward offsets, in pixels
// at the full cell size. Codes ascend: the context looks them up by halves.
struct stcCharWidth {
  char code;
  // One column per font. Drawing at scale 1 uses half the cell, so '0' in font 0, 30 wide here,
  // advances 15 pixels in textDrawIcons.
  float width[kGameFontCount];
  float offset[kGameFontCount];
};
// clang-format off
constexpr stcCharWidth kCharWidths[kFontWidthTableSize] = {
    {' ', {18, 24, 16}, {}}, {'!', {12, 24, 18}, {}}, {'"', {12, 24, 24}, {}}, {'\'', {12, 24, 14}, {}},
    {'(', {12, 32, 24}, {}}, {')', {12, 32, 24}, {}}, {'+', {30, 48, 44}, {}}, {',', {12, 24, 16}, {}},
    {'-', {12, 32, 32}, {}}, {'.', {12, 24, 16}, {}},
    {'0', {30, 36, 44}, {}}, {'1', {30, 36, 44}, {}}, {'2', {30, 36, 44}, {}}, {'3', {30, 36, 44}, {}},
    {'4', {30, 36, 44}, {}}, {'5', {30, 36, 44}, {}}, {'6', {30, 36, 44}, {}}, {'7', {30, 36, 44}, {}},
    {'8', {30, 36, 44}, {}}, {'9', {30, 36, 44}, {}},
    {':', {12, 24, 16}, {}}, {'?', {28, 36, 36}, {}},
    {'A', {34, 36, 48}, {}}, {'B', {30, 32, 40}, {}}, {'C', {34, 36, 50}, {}}, {'D', {32, 36, 54}, {}},
    {'E', {28, 32, 34}, {}}, {'F', {28, 28, 34}, {}}, {'G', {34, 34, 56}, {}},
    {'H', {32, 36, 52}, {}}, {'I', {6, 24, 22}, {}}, {'J', {26, 32, 26}, {}}, {'K', {32, 34, 46}, {}},
    {'L', {30, 32, 36}, {}}, {'M', {34, 38, 58}, {}}, {'N', {32, 36, 48}, {}},
    {'O', {36, 34, 58}, {}}, {'P', {28, 34, 42}, {}}, {'Q', {38, 36, 56}, {}}, {'R', {32, 34, 46}, {}},
    {'S', {30, 32, 38}, {}}, {'T', {34, 38, 38}, {}}, {'U', {32, 34, 46}, {}},
    {'V', {34, 42, 48}, {}}, {'W', {42, 38, 64}, {}}, {'X', {32, 42, 48}, {}}, {'Y', {32, 36, 50}, {}},
    {'Z', {32, 36, 42}, {}},
    {'a', {34, 26, 36}, {}}, {'b', {32, 30, 38}, {}}, {'c', {32, 26, 28}, {}}, {'d', {32, 28, 39}, {}},
    {'e', {32, 28, 36}, {}}, {'f', {28, 26, 26}, {}}, {'g', {30, 30, 38}, {6, 6, 20}},
    {'h', {32, 28, 38}, {}}, {'i', {14, 14, 22}, {}}, {'j', {18, 26, 26}, {6, 6, 14}}, {'k', {30, 26, 38}, {}},
    {'l', {14, 22, 22}, {}}, {'m', {40, 38, 52}, {}}, {'n', {30, 30, 40}, {}},
    {'o', {34, 26, 40}, {}}, {'p', {32, 32, 38}, {4, 6, 16}}, {'q', {36, 32, 38}, {4, 6, 16}},
    {'r', {28, 28, 32}, {}}, {'s', {28, 30, 30}, {}}, {'t', {28, 28, 28}, {}}, {'u', {30, 36, 38}, {}},
    {'v', {30, 36, 38}, {}}, {'w', {40, 36, 48}, {}}, {'x', {32, 34, 38}, {}}, {'y', {32, 30, 40}, {4, 6, 18}},
    {'z', {32, 26, 34}, {}},
    {'|', {24, 48, 48}, {}},
};
// clang-format on

constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
constexpr std::string_view kCircledEight = "\xE2\x91\xA7";  // ⑧

// What a placeholder stands for on the controller.
enum ePadIcons { PAD_BUTTONS, PAD_KEEP_CHARACTER, PAD_CIRCLED_EIGHT, PAD_REMOVED };

// One row drives both textExpandIcons and textDrawIcons, so a change to buttonCount or pad moves
// the blank room and the icons together. With PAD_BUTTONS, buttonCount applies to the controller
// as well as the keyboard.
struct stcIconPlaceholder {
  std::uint32_t code;  // the placeholder's UTF-8 bytes read big-endian
  std::int32_t buttons[4];
  std::int32_t buttonCount;  // keyboard: keys of these buttons (0: the mouse picture instead)
  std::uint32_t mouseBits;
  ePadIcons pad;  // controller: the buttons' pictures (buttonCount of them) or a stand-in
};
// ⑩, ⑫ and ⑬ have no row, so they pass through as ordinary characters. The right-hand column
// matters only when controller icons are chosen; the mouse rows have no buttons and are told apart
// by buttonCount 0.
constexpr stcIconPlaceholder kPlaceholders[] = {
    {0xE291A0, {8}, 1, 0, PAD_BUTTONS},                      // ① "Circle"
    {0xE291A1, {7}, 1, 0, PAD_BUTTONS},                      // ② "Cross"
    {0xE291A2, {6}, 1, 0, PAD_BUTTONS},                      // ③ "Square"
    {0xE291A3, {9}, 1, 0, PAD_BUTTONS},                      // ④ "Triangle"
    {0xE291A4, {10}, 1, 0, PAD_BUTTONS},                     // ⑤ "L"
    {0xE291A5, {11}, 1, 0, PAD_BUTTONS},                     // ⑥ "R"
    {0xE291A6, {16, 18, 17, 19}, 4, 0, PAD_KEEP_CHARACTER},  // ⑦ left-stick keys
    {0xE291A7, {20, 22, 21, 23}, 4, 0, PAD_KEEP_CHARACTER},  // ⑧ right-stick keys
    {0xE291A8, {4}, 1, 0, PAD_BUTTONS},                      // ⑨ "Start"
    {0xE291AA, {5}, 1, 0, PAD_BUTTONS},                      // ⑪ "Select"
    {0xE291AD, {2, 3}, 2, 0, PAD_BUTTONS},                   // ⑭ "Left", "Right"
    {0xE291AE, {1}, 1, 0, PAD_BUTTONS},                      // ⑮ "Down"
    {0xE291AF, {20, 21}, 2, 0, PAD_CIRCLED_EIGHT},           // ⑯ right-stick up and down keys
    {0xE291B0, {}, 0, 0x1, PAD_REMOVED},                     // ⑰ mouse left button
    {0xE291B1, {}, 0, 0x8, PAD_REMOVED},                     // ⑱ mouse right button
    {0xE291B2, {}, 0, 0x40, PAD_REMOVED},                    // ⑲ mouse middle button
    {0xE291B3, {}, 0, 0x80, PAD_REMOVED},                    // ⑳ mouse wheel
};

// Null means the character is ordinary text. The code is 64 bits wide, so a longer sequence is
// compared in full and cannot match a row by its low bytes.
const stcIconPlaceholder* findPlaceholder(std::uint64_t code) {
  for (const stcIconPlaceholder& p : kPlaceholders) {
    if (p.code == code) return &p;
  }
  return nullptr;
}

// Bytes of the character at text[at] by its lead byte (1 to 6), cut at the text's end.
std::size_t characterBytes(const std::string& text, std::size_t at) {
  // char may be signed, which would make a byte such as 0xE2 negative and fail the test for 0x80
  // and above. The index must lie inside the text.
  const auto lead = static_cast<std::uint8_t>(text[at]);
  std::size_t bytes = 1;
  if (lead >= 0x80) {
    if (lead <= 0xDF) {
      bytes = 2;
    } else if (lead <= 0xEF) {
      bytes = 3;
    } else if (lead <= 0xF7) {
      bytes = 4;
    } else if (lead <= 0xFB) {
      bytes = 5;
    } else if (lead <= 0xFD) {
      bytes = 6;
    }
  }
  // A text ending in the two bytes E2 91 gives 2 rather than 3, so callers neither read past the
  // end nor step beyond it, and the cut character is not looked up as a placeholder.
  return std::min(bytes, text.size() - at);
}

// Packs the bytes with the first one highest: ① is E2 91 A0 and becomes 0xE291A0. Six bytes need
// 48 bits, hence the 64-bit result. The byte count must come from characterBytes, as no bounds are
// checked here.
std::uint64_t characterCode(const std::string& text, std::size_t at, std::size_t bytes) {
  std::uint64_t code = 0;
  for (std::size_t i = 0; i < bytes; ++i) code = (code << 8) | static_cast<std::uint8_t>(text[at + i]);
  return code;
}

bool keyboardIcons() { return inputGetIconDevice(false) == kInputDeviceKeyboard; }

// Gives null for a number out of range as well as for a font without a context, so callers need
// one test. The slot keeps ownership: the pointer is dead once the slot is set up again or
// released.
CMojiFontDraw* context(std::int32_t font) {
  if (font < 0 || font >= kGameFontCount) return nullptr;
  return g_fontSlots[font].draw.get();
}

// The Font table's record of a font is the one at the font's position; a short table gives 0s.
stcFontData fontRecord(std::int32_t font) {
  const auto& table = g_dbTables.fontData;
  if (font < 0 || static_cast<std::size_t>(font) >= table.size()) return stcFontData{font, 0, 0};
  return table[static_cast<std::size_t>(font)];
}

// A context set to draw a font at a scale (its spacing and glyph size as the text functions give
// them); it has its own back when this ends.
class clsScaledFontContext {
 public:
  // The initialisers save the old values before the body overwrites them. The font number is used
  // unchecked, so context() must have accepted it first. Glyph sizes are halved but spacing is
  // not: a 64-pixel cell at scale 1 draws 32 pixels wide, with charSpacing added whole.
  clsScaledFontContext(CMojiFontDraw& draw, std::int32_t font, float scale)
      : draw_(draw), keptSpacing_(draw.spacing_), keptWidth_(draw.charWidth_), keptHeight_(draw.charHeight_) {
    const stcFontSlot& slot = g_fontSlots[font];
    draw.spacing_ = static_cast<float>(fontRecord(font).charSpacing) * scale;
    draw.charWidth_ = static_cast<float>(slot.cellWidth) * scale * 0.5f;
    draw.charHeight_ = static_cast<float>(slot.cellHeight) * scale * 0.5f;
  }
  ~clsScaledFontContext() {
    draw_.spacing_ = keptSpacing_;
    draw_.charWidth_ = keptWidth_;
    draw_.charHeight_ = keptHeight_;
  }
  // A copy would write the kept values back a second time, possibly over settings made since.
  clsScaledFontContext(const clsScaledFontContext&) = delete;
  clsScaledFontContext& operator=(const clsScaledFontContext&) = delete;

 private:
  CMojiFontDraw& draw_;
  float keptSpacing_;
  float keptWidth_;
  float keptHeight_;
};

}  // namespace

void loadFontFiles() {
  static const char* const kPaths[kGameFontCount] = {"data/font/font0.bin", "data/font/font1.bin",
                                                     "data/font/font2.bin"};
  for (std::int32_t slot = 0; slot < kGameFontCount; ++slot) {
    // The item is given the address of the slot's holder, which stays valid because the slots are
    // global. The load is queued ahead of the set-up, which needs the holder filled.
    getLoadManager().enqueue(1, std::make_unique<clsLoadQueueFile>(kPaths[slot], &g_fontSlots[slot].file));
    // Each font is made as soon as its file is read, which it then lets go: the three files are
    // never held at once.
    getLoadManager().enqueue(1, std::make_unique<clsLoadQueueCallBack>([slot] { setupFontSlot(slot); }));
  }
}

void setupFontSlot(std::int32_t slot) {
  if (slot < 0 || slot >= kGameFontCount) return;
  stcFontSlot& s = g_fontSlots[slot];
  // The context holds a plain pointer to the font, so it goes before the font is replaced. The new
  // context starts without the width table and renderer given to the old one; buildCharacterTable
  // and setTextRenderer have to supply them again.
  s.draw.reset();
  s.font = std::make_unique<CMojiFont>();
  // The font copies its glyph table and hands its image to the device, then lets go of the slot's
  // reference: the file's memory is given back at the file manager's next update.
  s.font->setFontFile(s.file);
  s.cellWidth = s.font->cellWidth();
  s.cellHeight = s.font->cellHeight();
  // A failed load leaves a font object without a context. buildCharacterTable then tries the slot
  // again only if it still holds a file.
  if (!s.font->loaded()) return;
  s.draw = std::make_unique<CMojiFontDraw>(s.font.get());
  // These sizes apply when textMeasure or textDrawString is called directly; textDraw and
  // textLineWidth replace them for the length of their call.
  s.draw->charWidth_ = static_cast<float>(s.cellWidth);
  s.draw->charHeight_ = static_cast<float>(s.cellWidth);
}

void buildCharacterTable() {
  // Codes are widened to 64 bits to match what characterCode produces, going through an unsigned
  // byte so that no sign bits are spread.
  std::array<std::uint64_t, kFontWidthTableSize> codes{};
  for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = static_cast<std::uint8_t>(kCharWidths[i].code);
  for (std::int32_t font = 0; font < kGameFontCount; ++font) {
    // A slot made as its file loaded is made already; one whose file waits is made now.
    if (!g_fontSlots[font].font || g_fontSlots[font].file) setupFontSlot(font);
    // Fetched after the set-up above, which may have replaced the context. A font without one is
    // skipped and the others still get their tables.
    CMojiFontDraw* draw = context(font);
    if (draw == nullptr) continue;
    std::array<float, kFontWidthTableSize> widths{};
    std::array<float, kFontWidthTableSize> offsets{};
    // Picks this font's column out of the per-character rows: for font 2, 'g' gives width 38 and
    // offset 20.
    for (std::size_t i = 0; i < codes.size(); ++i) {
      widths[i] = kCharWidths[i].width[font];
      offsets[i] = kCharWidths[i].offset[font];
    }
    draw->setWidthTable(kFontWidthTableSize, codes.data(), widths.data(), offsets.data());
  }
}

void releaseFontFiles() {
  for (stcFontSlot& slot : g_fontSlots) {
    // The context points into the font, so it is released first.
    slot.draw.reset();
    slot.font.reset();
    slot.file.reset();
    slot.cellWidth = 0;
    slot.cellHeight = 0;
  }
}

void setTextRenderer(Dovk::Gra::Renderer::CGraRenderer* renderer) {
  for (stcFontSlot& slot : g_fontSlots) {
    if (slot.draw) slot.draw->renderer_ = renderer;
  }
}

// Reads the constant table alone, so it works before any font is loaded. On false, advance and
// offset are left as the caller had them.
bool textCharMetrics(std::int32_t font, char code, float& advance, float& offset) {
  if (font < 0 || font >= kGameFontCount) return false;
  const auto found = std::lower_bound(std::begin(kCharWidths), std::end(kCharWidths), code,
                                      [](const stcCharWidth& entry, char c) { return entry.code < c; });
  // The search stops at the first code not below the one asked for, which may be another
  // character: ';' lands on '?', so equality has to be tested.
  if (found == std::end(kCharWidths) || found->code != code) return false;
  advance = found->width[font];
  offset = found->offset[font];
  return true;
}

// Working byte by byte is sound for UTF-8, since every byte compared is ASCII and the bytes of
// longer characters are 0x80 or above. A second pass changes nothing, which textDraw relies on: it
// converts a line, and textDrawString converts it again.
std::string textToFullWidth(const std::string& text, std::int32_t language) {
  if (language == -1) language = g_languageId;
  std::string out;
  // The longest replacement is three bytes for one, so the string does not grow again while it is
  // filled.
  out.reserve(text.size() * 3);
  for (const char c : text) {
    if (language == 1) {
      if (c >= '0' && c <= '9') {
        out += "\xEF\xBC";
        // Only the last byte varies: '7' gives EF BC 97, which is U+FF17.
        out += static_cast<char>(0x90 + (c - '0'));  // U+FF10 + digit
        continue;
      }
      switch (c) {
        case '.':
        case ',':
          out += "\xEF\xBC\x8E";  // U+FF0E
          continue;
        case '-':
          out += "\xE2\x88\x92";  // U+2212
          continue;
        case '+':
          out += "\xEF\xBC\x8B";  // U+FF0B
          continue;
        case ':':
          out += "\xEF\xBC\x9A";  // U+FF1A
          continue;
        case ' ': out += kIdeographicSpace; continue;
        default: break;
      }
    } else if (language == 0) {
      if (c == '^') {
        out += ',';
        continue;
      }
      if (c == '#') {
        out += '"';
        continue;
      }
    }
    out += c;
  }
  return out;
}

// For the keyboard, ⑦ becomes four spaces and ⑰ one. For the controller, ⑦ stays, ⑯ turns into ⑧
// and ⑰ vanishes, since no branch below appends anything for PAD_REMOVED.
std::string textExpandIcons(const std::string& text) {
  const bool keyboard = keyboardIcons();
  std::string out;
  // The widest growth is a three-byte placeholder turning into four three-byte spaces, 12 bytes,
  // so four times the input is enough.
  out.reserve(text.size() * 4);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t bytes = characterBytes(text, at);
    const stcIconPlaceholder* p = bytes == 3 ? findPlaceholder(characterCode(text, at, bytes)) : nullptr;
    if (p == nullptr) {
      out.append(text, at, bytes);
    } else if (keyboard) {
      // A mouse row has no buttons but its picture still needs one cell.
      const std::int32_t room = p->buttonCount > 0 ? p->buttonCount : 1;
      for (std::int32_t i = 0; i < room; ++i) out += kIdeographicSpace;
    } else if (p->pad == PAD_BUTTONS) {
      for (std::int32_t i = 0; i < p->buttonCount; ++i) out += kIdeographicSpace;
    } else if (p->pad == PAD_KEEP_CHARACTER) {
      out.append(text, at, bytes);
    } else if (p->pad == PAD_CIRCLED_EIGHT) {
      out += kCircledEight;
    }
    at += bytes;
  }
  return out;
}

// Placeholders are measured as the characters they are, not as icon room; textLineWidth is the one
// that matches textDraw. Scale multiplies the result only and leaves the context's settings alone.
float textMeasure(std::int32_t font, const std::string& text, float scale) {
  const CMojiFontDraw* draw = context(font);
  if (draw == nullptr) return 0.0f;
  return draw->measureText(textToFullWidth(text, -1).c_str()) * scale;
}

// Uses whatever size and spacing the context has at the moment: the scaled ones inside textDraw,
// the slot's own otherwise. Placeholders are not expanded here.
void textDrawString(std::int32_t font, const std::string& text, float x, float y, float z, std::uint32_t colour) {
  CMojiFontDraw* draw = context(font);
  if (draw == nullptr) return;
  draw->draw(x, y, z, colour, textToFullWidth(text, -1).c_str());
}

// The output is cleared first, so text must not be one of its elements. "a||b" split at '|' gives
// "a", "" and "b"; an empty text gives one empty piece.
void textSplit(const std::string& text, std::vector<std::string>& out, char delimiter) {
  out.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t found = text.find(delimiter, start);
    if (found == std::string::npos) break;
    out.push_back(text.substr(start, found - start));
    start = found + 1;
  }
  // After a trailing delimiter start equals the text's length, which substr accepts, giving an
  // empty last piece.
  out.push_back(text.substr(start));
}

void textDraw(const std::vector<std::string>& lines, std::int32_t font, float x, float y, float z, float scale,
              std::uint32_t colour, std::int32_t horizontal, std::int32_t vertical, std::int32_t world) {
  CMojiFontDraw* draw = context(font);
  if (draw == nullptr || lines.empty()) return;
  // The subtraction flips both axes: with the camera at (100, 50), the point (30, 20) lands at
  // (70, 30). Without the hook the camera counts as (0, 0).
  if (world == 1) {
    float cameraX = 0.0f;
    float cameraY = 0.0f;
    if (g_frameworkHooks.mapCameraPosition) g_frameworkHooks.mapCameraPosition(cameraX, cameraY);
    x = cameraX - x;
    y = cameraY - y;
  }
  // Must precede the reads below, which take the scaled values back out of the context, and must
  // live until the last line is drawn.
  const clsScaledFontContext scaled(*draw, font, scale);
  const float spacing = draw->spacing_;
  const float glyphWidth = draw->charWidth_;
  const float lineHeight = draw->charHeight_;
  const float lineGap = static_cast<float>(fontRecord(font).lineGap) * scale;

  const auto count = static_cast<float>(lines.size());
  // Gaps lie between lines only: three lines of 20 with a gap of 4 give 2 * 4 + 3 * 20 = 68.
  const float total = (count - 1.0f) * lineGap + count * lineHeight;
  // Turns y into the top of the first line. With y 200, that block of 68 starts at 190 for case 0,
  // at 166 for case 1 and at 122 for case 2, where it ends at 190.
  switch (vertical) {
    case 0: y -= lineHeight / 2.0f; break;
    case 1: y -= total / 2.0f; break;
    case 2: y -= total + lineHeight / 2.0f; break;
    default: break;
  }
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string full = textToFullWidth(lines[i], -1);
    const std::string expanded = textExpandIcons(full);
    // Measured after expansion, so centring and right alignment count the room of the icons.
    const float width = draw->measureText(expanded.c_str());
    float shift = 0.0f;
    switch (horizontal) {
      case 0: shift = -glyphWidth / 2.0f; break;
      case 1: shift = -width / 2.0f; break;
      case 2: shift = -width; break;
      default: break;
    }
    const float lineX = x + shift;
    const float lineY = y + static_cast<float>(i) * (lineHeight + lineGap);
    // Gets the unexpanded line, because the placeholders are gone from the expanded one. Both
    // calls share the same origin, and the halved scale brings table widths to the drawn size.
    textDrawIcons(font, full, lineX, lineY, z, glyphWidth, lineHeight, spacing, colour, scale * 0.5f);
    textDrawString(font, expanded, lineX, lineY, z, colour);
  }
}

float textLineWidth(std::int32_t font, const std::string& line, float scale) {
  CMojiFontDraw* draw = context(font);
  if (draw == nullptr) return 0.0f;
  const clsScaledFontContext scaled(*draw, font, scale);
  // The result is computed before the context gets its own settings back, so it reflects the
  // scaled size.
  return draw->measureText(textExpandIcons(textToFullWidth(line, -1)).c_str());
}

void textDrawSingle(const std::string& text, std::int32_t font, float x, float y, float z, float scale,
                    std::uint32_t colour, std::int32_t horizontal) {
  // The text is one line whatever it contains; splitting is left to the caller.
  textDraw({text}, font, x, y, z, scale, colour, horizontal, 1, 0);
}

// Follows the pen across the line without drawing glyphs, adding for each character the advance
// its expanded form takes. Spacing and sizes arrive already scaled, while widths from the table
// still need halfScale.
void textDrawIcons(std::int32_t font, const std::string& text, float x, float y, float z, float glyphWidth,
                   float lineHeight, float spacing, std::uint32_t colour, float halfScale) {
  const CMojiFontDraw* draw = context(font);
  const bool keyboard = keyboardIcons();
  const float step = glyphWidth + spacing;
  float offset = 0.0f;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t bytes = characterBytes(text, at);
    const std::uint64_t code = characterCode(text, at, bytes);
    const stcIconPlaceholder* p = bytes == 3 ? findPlaceholder(code) : nullptr;
    // Moved on before the branches, so that each continue below still makes progress.
    at += bytes;
    if (p == nullptr) {
      if (bytes == 1) {
        const std::int32_t index = draw != nullptr ? draw->findWidthIndex(code) : -1;
        // A table width stands alone, with no spacing added; a one-byte character without an entry
        // takes half of cell plus spacing.
        offset += index >= 0 ? draw->getWidths()[index] * halfScale : step / 2.0f;
      } else {
        offset += step;
      }
      continue;
    }
    if (!keyboard && p->pad != PAD_BUTTONS) {
      // Removed placeholders take no room; the ones that stay as a character take one.
      if (p->pad != PAD_REMOVED) offset += step;
      continue;
    }
    if (keyboard && p->buttonCount == 0) {
      drawMouseIcon(p->mouseBits, x + offset, y, z, glyphWidth, lineHeight, colour);
    }
    // The step comes before each icon but the first, and once more after the loop: four keys sit
    // at 0, 1, 2 and 3 steps and the pen ends at 4, matching the four spaces of the expanded line.
    // A mouse picture skips the loop and takes that final step alone.
    for (std::int32_t i = 0; i < p->buttonCount; ++i) {
      if (i > 0) offset += step;
      const float left = x + offset;
      if (keyboard) {
        // Bindings are looked up at each draw, so a rebound key shows its new picture the next
        // time the line is drawn.
        drawKeyIcon(inputGetBinding(kInputDeviceKeyboard, p->buttons[i]), left, y, z, glyphWidth, lineHeight, colour);
      } else {
        drawPadButtonIcon(static_cast<std::uint32_t>(inputGetBinding(kInputDeviceController, p->buttons[i])), left, y,
                          z, glyphWidth, lineHeight, colour);
      }
    }
    offset += step;
  }
}

}  // namespace Tavrin
