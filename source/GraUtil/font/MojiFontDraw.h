#pragma once
// A text context bound to one font: pen, colour, depth, spacing, line height, wrapping, an
// optional outline ("edge"), a per-character hook and a batch of glyph quads. Each draw lays a
// text out (fixed pitch or proportional) and records its glyphs as one triangle-list draw into
// the context's renderer; a text of more glyphs than the batch holds, or of glyphs on several
// font pages, is recorded as one draw per full batch or page. Text is Shift-JIS or UTF-8, as the
// font says. Main thread only.
#include <cstdarg>
#include <cstdint>
#include <vector>

namespace Dovk::Gra::Renderer {
class CGraRenderer;
}

namespace Dovk::Framework::GraUtil {

class CMojiFont;

// Called for every character when set: (code, high code bits, pen x, pen y, depth, drawing,
// position of the next byte in the text). An answer above 0 advances the pen by that much and
// the character draws nothing; 0 or below lets it draw (for an escape, code 0x0B00 + the byte
// after code 11, nothing more happens). The hook may move the position forward, never past the
// text's end.
using MojiCharHook = int (*)(std::uint32_t code, std::uint32_t high, float* penX, float* penY, float z, bool drawing,
                             std::int32_t* position);

class CMojiFontDraw {
 public:
  static constexpr std::int32_t kBatchGlyphs = 384;
  static constexpr std::size_t kFormatBufferSize = 2048;
  static constexpr std::uint64_t kLongVowelShiftJis = 0x815B;
  static constexpr std::uint64_t kLongVowelUtf8 = 0xE383BC;

  struct SGlyphQuad {
    std::int32_t page;
    float left, right, top;  // pen space
    float u0, u1, v0;        // texels
  };

  explicit CMojiFontDraw(CMojiFont* font);
  ~CMojiFontDraw();
  CMojiFontDraw(const CMojiFontDraw&) = delete;
  CMojiFontDraw& operator=(const CMojiFontDraw&) = delete;

  // Colour white, positions 0, clip and wrap limits from the screen, scale 1, no wrapping, drawing.
  void resetLayout();

  // Pen and line start := (x, y); lays the text out, records it and flushes the batch.
  void draw(float x, float y, float z, std::uint32_t colour, const char* text);
  // The same at the current depth.
  void draw(float x, float y, std::uint32_t colour, const char* text);
  // Formats into a 2048-byte buffer (longer texts are cut) and draws; a null format is a bad route
  // and draws an empty text.
  void drawf(float x, float y, float z, std::uint32_t colour, const char* format, ...)
      __attribute__((format(printf, 6, 7)));
  // The width in pixels of the widest line.
  float measureText(const char* text) const;

  // Copies the three arrays (offsets may be null); codes must be ascending.
  void setWidthTable(std::int32_t count, const std::uint64_t* codes, const float* widths, const float* offsets);
  // Binary search: -1 when the table is empty or the code is absent.
  std::int32_t findWidthIndex(std::uint64_t code) const;
  std::int32_t getWidthCount() const { return static_cast<std::int32_t>(widthCodes_.size()); }
  const float* getWidths() const { return widths_.data(); }

  // Outline on or off, with the share of empty neighbours from which the edge colour takes over.
  void setEdge(bool on, float threshold) {
    edge_ = on ? 1 : 0;
    edgeThreshold_ = threshold;
  }

  CMojiFont* font_;
  std::uint32_t colour_ = 0xFFFFFFFFu;  // red in the lowest byte
  float penX_ = 0.0f;
  float penY_ = 0.0f;
  float z_ = 0.0f;
  float lineStartX_ = 0.0f;
  float lineStartY_ = 0.0f;
  float spacing_ = 0.0f;  // added after each character
  std::int16_t lineHeight_ = 0;
  std::int16_t proportional_ = 0;
  float charWidth_ = 0.0f;  // the drawn size of a cell
  float charHeight_ = 0.0f;
  float cellWidth_ = 0.0f;
  float cellHeight_ = 0.0f;
  float clipLeft_ = 0.0f;
  float wrapLimit_ = 0.0f;  // the right edge that wrapping keeps to
  float clipTop_ = 0.0f;
  float clipBottom_ = 0.0f;
  float scale_ = 1.0f;         // kept for the owner
  std::int32_t wrapMode_ = 0;  // 0 none, 1 wrap, 2 wrap once and stop drawing
  std::int32_t noDraw_ = 0;    // layout runs, nothing is recorded
  std::uint8_t edgeRed_ = 0;
  std::uint8_t edgeGreen_ = 0;
  std::uint8_t edgeBlue_ = 0;
  std::int32_t textHeight_ = 0;  // of the last draw
  std::uint8_t edge_ = 0;
  float edgeThreshold_ = 0.0f;
  MojiCharHook hook_ = nullptr;
  std::uint8_t fontSet_ = 0;
  std::uint8_t shiftJis_ = 0;
  SGlyphQuad batch_[kBatchGlyphs] = {};
  std::int32_t batchCount_ = 0;
  Gra::Renderer::CGraRenderer* renderer_ = nullptr;  // set by the owner

 private:
  struct SChar {
    std::uint64_t code = 0;  // the bytes big-endian
    std::int32_t bytes = 0;
  };
  // Decodes the character at text[position]; never reads past the terminator.
  SChar decode(const char* text, std::int32_t position) const;
  void layOut(const char* text);
  void fixedChar(const SChar& c, std::uint64_t previousCode, bool stopped);
  void proportionalChar(const SChar& c, bool stopped);
  // Wraps the pen when the character would pass the limit; true when drawing stops from here.
  bool wrapBefore(bool stopped);
  void addQuad(std::uint64_t page, float left, float right, float top, float u0, float u1, float v0);
  void flush();

  std::vector<std::uint64_t> widthCodes_;
  std::vector<float> widths_;
  std::vector<float> widthOffsets_;
};

}  // namespace Dovk::Framework::GraUtil
