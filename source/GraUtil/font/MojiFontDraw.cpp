/*
 * Lays out Shift-JIS or UTF-8 text and records its glyphs as textured quads in the context's
 * renderer. draw sets the pen and line start, then layOut decodes the text, offers characters to
 * the hook, wraps, and hands them to the fixed or the proportional path, which queues a quad and
 * moves the pen. Quads gather in batch_ until flush, which reads colour, depth and edge settings
 * only then, so a draw has to flush before the next text changes them. measureText adds up
 * advances without touching the pen or the batch.
 */
#include "source/GraUtil/font/MojiFontDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "source/Core/Debug/DebugPrint.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/Gra/win/GraShaderParameterBufferWin.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/Gra/win/GraTexWin.h"
#include "source/GraUtil/GraShaderLibrary.h"
#include "source/GraUtil/GraUtil.h"
#include "source/GraUtil/font/MojiFont.h"

namespace Dovk::Framework::GraUtil {

namespace {

constexpr std::uint32_t kNewline = 10;
constexpr std::uint32_t kEscape = 11;

// A shader constant by name: the pixel stage first, then the vertex stage. At most the words
// given are copied, however large the variable is.
void setShaderParameter(Gra::CGraShaderParameterBufferWin* buffer, const char* name, const float* values,
                        std::uint32_t valueWords) {
  const auto& shader = buffer->shader();
  if (!shader) return;
  struct SStage {
    std::int32_t stage;
    void* (Gra::CGraShaderParameterBufferBase::*copy)();
    std::uint32_t size;
  };
  const SStage stages[] = {{Gra::STAGE_PIXEL, &Gra::CGraShaderParameterBufferBase::fpBuffer, buffer->fpSize()},
                           {Gra::STAGE_VERTEX, &Gra::CGraShaderParameterBufferBase::vpBuffer, buffer->vpSize()}};
  for (const SStage& s : stages) {
    const Gra::CGraShaderVariable* variable = shader->variable(s.stage, name);
    if (variable == nullptr) continue;
    // The size may come in words or only in bytes; with neither, the caller's count stands. Taking
    // the smaller count keeps values from being read past its end: a four-word variable given two
    // values gets two.
    std::uint32_t words = variable->sizeInWords != 0 ? variable->sizeInWords : variable->size / 4u;
    if (words == 0) words = valueWords;
    shader->copyConstants((buffer->*s.copy)(), s.size, variable, 0, std::min(words, valueWords), values);
  }
}

}  // namespace

// Takes the cell size and encoding once, so a font that loads later leaves fontSet_ at 0 and draw
// refuses to run. The drawn size starts equal to the cell, a scale of 1.
CMojiFontDraw::CMojiFontDraw(CMojiFont* font) : font_(font) {
  if (font_ != nullptr && font_->loaded()) {
    cellWidth_ = font_->cellWidth();
    cellHeight_ = font_->cellHeight();
    fontSet_ = 1;
    shiftJis_ = font_->encoding() != 0 ? 1 : 0;
  }
  resetLayout();
  charWidth_ = cellWidth_;
  charHeight_ = cellHeight_;
  lineHeight_ = static_cast<std::int16_t>(cellHeight_ + 1.0f);
}

CMojiFontDraw::~CMojiFontDraw() = default;

// Leaves character size, line height, spacing, edge and hook alone. The limits are the last pixel
// column and row, 1279 for a width of 1280, or -1 without a graphics manager.
void CMojiFontDraw::resetLayout() {
  colour_ = 0xFFFFFFFFu;
  penX_ = penY_ = z_ = lineStartX_ = lineStartY_ = 0.0f;
  auto* manager = static_cast<Gra::CGraMgrWin*>(Gra::CGraMgr::s_singleton);
  const float width = manager != nullptr ? static_cast<float>(manager->screenWidth) : 0.0f;
  const float height = manager != nullptr ? static_cast<float>(manager->screenHeight) : 0.0f;
  clipLeft_ = 0.0f;
  wrapLimit_ = width - 1.0f;
  clipTop_ = 0.0f;
  clipBottom_ = height - 1.0f;
  scale_ = 1.0f;
  wrapMode_ = 0;
  noDraw_ = 0;
}

// Clears first, so a count of 0 or null codes or widths removes the old table. Empty widthOffsets_
// mean no vertical shift.
void CMojiFontDraw::setWidthTable(std::int32_t count, const std::uint64_t* codes, const float* widths,
                                  const float* offsets) {
  widthCodes_.clear();
  widths_.clear();
  widthOffsets_.clear();
  if (count <= 0 || codes == nullptr || widths == nullptr) return;
  widthCodes_.assign(codes, codes + count);
  widths_.assign(widths, widths + count);
  if (offsets != nullptr) widthOffsets_.assign(offsets, offsets + count);
}

std::int32_t CMojiFontDraw::findWidthIndex(std::uint64_t code) const {
  if (widthCodes_.empty() || code < widthCodes_.front() || code > widthCodes_.back()) return -1;
  const auto found = std::lower_bound(widthCodes_.begin(), widthCodes_.end(), code);
  if (found == widthCodes_.end() || *found != code) return -1;
  return static_cast<std::int32_t>(found - widthCodes_.begin());
}

// Keeps the raw bytes instead of a Unicode value, because the font's glyph codes are stored that
// way: UTF-8 E3 81 82 gives code 0xE38182 and 3 bytes. The longest form, 6 bytes, still fits the
// 64-bit code.
CMojiFontDraw::SChar CMojiFontDraw::decode(const char* text, std::int32_t position) const {
  const auto* p = reinterpret_cast<const std::uint8_t*>(text) + position;
  SChar c;
  const std::uint8_t lead = p[0];
  std::int32_t more = 0;
  if (shiftJis_ != 0) {
    if (((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) && p[1] != 0) more = 1;
  } else if (lead >= 0x80) {
    // A stray continuation byte, 0x80 to 0xBF, also lands here and takes one following byte with
    // it; 0xFE and 0xFF match no branch and stand alone.
    if (lead <= 0xDF) {
      more = 1;
    } else if (lead <= 0xEF) {
      more = 2;
    } else if (lead <= 0xF7) {
      more = 3;
    } else if (lead <= 0xFB) {
      more = 4;
    } else if (lead <= 0xFD) {
      more = 5;
    }
  }
  c.code = lead;
  c.bytes = 1;
  // A sequence cut short by the terminator ends there.
  for (std::int32_t i = 1; i <= more && p[i] != 0; ++i) {
    c.code = (c.code << 8) | p[i];
    ++c.bytes;
  }
  return c;
}

// Tests the full charWidth_, even for a narrow proportional glyph. With a limit of 639 and a width
// of 24, a pen at 615 still fits and one at 616 wraps. After a mode 2 stop the pen goes on
// wrapping, so textHeight_ counts undrawn lines too.
bool CMojiFontDraw::wrapBefore(bool stopped) {
  if (wrapMode_ == 0 || !(wrapLimit_ < penX_ + charWidth_)) return stopped;
  penX_ = lineStartX_;
  penY_ += static_cast<float>(lineHeight_);
  return stopped || wrapMode_ == 2;
}

void CMojiFontDraw::addQuad(std::uint64_t page, float left, float right, float top, float u0, float u1, float v0) {
  // A glyph on a page that is not loaded has nothing to be drawn from.
  if (font_->pageTexture(page) == nullptr) return;
  const auto pageIndex = static_cast<std::int32_t>(page);
  // One draw binds one page, and the batch has a fixed size: either starts a new draw.
  if (batchCount_ == kBatchGlyphs || (batchCount_ > 0 && batch_[0].page != pageIndex)) flush();
  batch_[batchCount_++] = {pageIndex, left, right, top, u0, u1, v0};
}

// Draws the whole cell at charWidth_ whatever the glyph's own width. The pen moves even when
// nothing is drawn, so noDraw_ and stopped text keep the same layout. Table widths and offsets are
// in cell units, which unit scales to the drawn size.
void CMojiFontDraw::fixedChar(const SChar& c, std::uint64_t previousCode, bool stopped) {
  const float unit = charWidth_ / cellWidth_;
  float offsetY = 0.0f;
  const std::int32_t widthIndex = c.bytes == 1 ? findWidthIndex(c.code) : -1;
  if (widthIndex >= 0 && !widthOffsets_.empty()) offsetY = widthOffsets_[static_cast<std::size_t>(widthIndex)] * unit;
  const std::uint32_t index = font_->findGlyph(c.code);
  const SMojiGlyph* glyph = font_->glyph(index);
  const std::uint64_t longVowel = shiftJis_ != 0 ? kLongVowelShiftJis : kLongVowelUtf8;
  // The pen goes back over the part of the previous cell that the mark's width leaves, less 2.
  // With cell and character width 24 and a width byte of 19, it moves by 2 - (24 - 19) = -3.
  if (c.bytes >= 2 && c.code == previousCode && c.code == longVowel && glyph != nullptr) {
    // Two marks in a row join into one line.
    penX_ = penX_ + 2.0f - (charWidth_ - unit * glyph->width);
  }
  // Index 0 means no glyph and record 1 is the fallback, which takes up room but is not drawn.
  if (!stopped && noDraw_ == 0 && index > 1) {
    std::uint64_t page = 0;
    std::uint32_t cellX = 0;
    std::uint32_t cellY = 0;
    font_->glyphPlace(*glyph, page, cellX, cellY);
    addQuad(page, penX_, penX_ + charWidth_, penY_ + offsetY, static_cast<float>(cellX),
            static_cast<float>(cellX) + cellWidth_, static_cast<float>(cellY));
  }
  // Without a table entry a single byte takes half a full advance: charWidth_ 24 and spacing_ 2
  // give 13, against 26 for a multi-byte character. A table width is used without spacing_.
  if (c.bytes == 1) {
    penX_ += widthIndex >= 0 ? widths_[static_cast<std::size_t>(widthIndex)] * unit : (spacing_ + charWidth_) / 2.0f;
  } else {
    penX_ += charWidth_ + spacing_;
  }
}

void CMojiFontDraw::proportionalChar(const SChar& c, bool stopped) {
  std::uint32_t index = font_->findGlyph(c.code);
  const bool found = index > 1;
  // A missing glyph borrows the width of record 1 for its advance but leaves a gap, since found
  // was settled before the index is replaced.
  if (index == 0) index = 1;
  const SMojiGlyph* glyph = font_->glyph(index);
  const float widthByte = glyph != nullptr ? glyph->width : 0.0f;
  // The stored width is one less than the real one: a byte of 9 means 10 texels, and a 24-texel
  // cell drawn at 12 makes that 5 pixels. The pen then moves 6 plus spacing_.
  const float advance = charWidth_ / cellWidth_ * (widthByte + 1.0f);
  if (!stopped && noDraw_ == 0 && found) {
    std::uint64_t page = 0;
    std::uint32_t cellX = 0;
    std::uint32_t cellY = 0;
    font_->glyphPlace(*glyph, page, cellX, cellY);
    const float u0 = static_cast<float>(cellX) + glyph->left;
    addQuad(page, penX_, penX_ + advance, penY_, u0, u0 + widthByte + 1.0f, static_cast<float>(cellY));
  }
  penX_ += advance + 1.0f + spacing_;
}

// A mode 2 stop lasts until the next newline in the text; characters up to there still go through
// the hook and the advance rules.
void CMojiFontDraw::layOut(const char* text) {
  const auto length = static_cast<std::int32_t>(std::strlen(text));
  std::int32_t position = 0;
  std::uint64_t previousCode = 0;
  bool stopped = false;
  while (position < length) {
    const SChar c = decode(text, position);
    position += c.bytes;
    if (c.code == kNewline) {
      penX_ = lineStartX_;
      penY_ += static_cast<float>(lineHeight_);
      stopped = false;
      previousCode = c.code;
      continue;
    }
    if (hook_ != nullptr) {
      const auto low = static_cast<std::uint32_t>(c.code);
      const auto high = static_cast<std::uint32_t>(c.code >> 32);
      std::int32_t next = position;
      int answer = 0;
      // An escape and its argument byte make one hook call: 11 followed by 5 arrives as code
      // 0x0B05. previousCode keeps its value, so long vowel marks around an escape still join.
      // Without a hook, code 11 is laid out like other characters.
      if (c.code == kEscape) {
        if (position >= length) break;
        const auto argument = static_cast<std::uint8_t>(text[position]);
        next = position + 1;
        answer = hook_(0x0B00u + argument, 0, &penX_, &penY_, z_, noDraw_ == 0, &next);
        // The lower bound makes the loop move on whatever the hook writes, and the upper one keeps
        // decode from starting beyond the terminator.
        position = std::clamp(next, position + 1, length);
        if (answer > 0) penX_ += static_cast<float>(answer);
        continue;
      }
      answer = hook_(low, high, &penX_, &penY_, z_, noDraw_ == 0, &next);
      position = std::clamp(next, position, length);
      if (answer > 0) {
        penX_ += static_cast<float>(answer);
        previousCode = c.code;
        continue;
      }
    }
    stopped = wrapBefore(stopped);
    if (proportional_ != 0) {
      proportionalChar(c, stopped);
    } else {
      fixedChar(c, previousCode, stopped);
    }
    previousCode = c.code;
  }
}

void CMojiFontDraw::draw(float x, float y, float z, std::uint32_t colour, const char* text) {
  z_ = z;
  draw(x, y, colour, text);
}

void CMojiFontDraw::draw(float x, float y, std::uint32_t colour, const char* text) {
  if (fontSet_ == 0 || font_ == nullptr || !font_->loaded()) {
    Core::debugPrintf("ファイルの設定ができてない！\n");
    return;
  }
  penX_ = lineStartX_ = x;
  penY_ = lineStartY_ = y;
  colour_ = colour;
  if (text != nullptr) layOut(text);
  // Counts the last line too: one newline at a line height of 25 gives 50.
  textHeight_ = static_cast<std::int32_t>(penY_ - lineStartY_ + static_cast<float>(lineHeight_));
  flush();
}

void CMojiFontDraw::drawf(float x, float y, float z, std::uint32_t colour, const char* format, ...) {
  char buffer[kFormatBufferSize];
  buffer[0] = '\0';
  if (format == nullptr) {
    Core::reportBadRoute(__FILE__, 992);
  } else {
    std::va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
  }
  draw(x, y, z, colour, buffer);
}

// Follows the branches of layOut but leaves out wrapping and the joining of long vowel marks, so
// such text can come out narrower than measured.
float CMojiFontDraw::measureText(const char* text) const {
  if (text == nullptr || font_ == nullptr || !font_->loaded()) return 0.0f;
  const auto length = static_cast<std::int32_t>(std::strlen(text));
  const float unit = charWidth_ / cellWidth_;
  float widest = 0.0f;
  float line = 0.0f;
  std::int32_t position = 0;
  // Scratch pen for the hook: what it writes here does not count towards the width, only its
  // answer does.
  float penX = 0.0f;
  float penY = 0.0f;
  while (position < length) {
    const SChar c = decode(text, position);
    position += c.bytes;
    if (c.code == kNewline) {
      widest = std::max(widest, line);
      line = 0.0f;
      continue;
    }
    if (hook_ != nullptr) {
      std::int32_t next = position;
      int answer = 0;
      if (c.code == kEscape) {
        if (position >= length) break;
        const auto argument = static_cast<std::uint8_t>(text[position]);
        next = position + 1;
        answer = hook_(0x0B00u + argument, 0, &penX, &penY, z_, false, &next);
        position = std::clamp(next, position + 1, length);
        if (answer > 0) line += static_cast<float>(answer);
        continue;
      }
      answer = hook_(static_cast<std::uint32_t>(c.code), static_cast<std::uint32_t>(c.code >> 32), &penX, &penY, z_,
                     false, &next);
      position = std::clamp(next, position, length);
      if (answer > 0) {
        line += static_cast<float>(answer);
        continue;
      }
    }
    if (proportional_ != 0) {
      std::uint32_t index = font_->findGlyph(c.code);
      if (index == 0) index = 1;
      const SMojiGlyph* glyph = font_->glyph(index);
      const float widthByte = glyph != nullptr ? glyph->width : 0.0f;
      line += (widthByte + 1.0f) * charWidth_ / cellWidth_ + 1.0f + spacing_;
    } else if (c.bytes == 1) {
      const std::int32_t widthIndex = findWidthIndex(c.code);
      line += widthIndex >= 0 ? widths_[static_cast<std::size_t>(widthIndex)] * unit : (spacing_ + charWidth_) / 2.0f;
    } else {
      line += charWidth_ + spacing_;
    }
  }
  return std::max(widest, line);
}

void CMojiFontDraw::flush() {
  const std::int32_t count = batchCount_;
  // Emptied before the checks below, so quads that cannot be drawn are dropped instead of mixing
  // into a later text.
  batchCount_ = 0;
  Gra::Renderer::CGraRenderer* renderer = renderer_;
  if (count == 0 || renderer == nullptr ||
      renderer->commandList().renderStatus_ != Gra::Renderer::RENDER_STATUS_IN_SCENE)
    return;
  Gra::CGraTexWin* texture = font_->pageTexture(static_cast<std::uint64_t>(batch_[0].page));
  const CGraShaderLibrary* library = CGraShaderLibrary::s_singleton;
  if (texture == nullptr || library == nullptr || texture->width_ == 0 || texture->height_ == 0) return;
  const std::int32_t program =
      font_->fullColour() ? PROGRAM_TEXTURE_COLOR : (edge_ != 0 ? PROGRAM_TEXT_EDGE : PROGRAM_TEXT);
  const auto& shader = library->shader(program, 1);
  const std::int32_t format = library->formatId(program);
  if (!shader) return;
  Gra::CGraOnceHeap* heap = Gra::CGraOnceHeap::s_singleton;
  // 144 bytes are six vertices of 24 each, so a full batch takes 55296. When the heap gives
  // nothing, the batch is dropped.
  auto* vertices =
      heap != nullptr ? static_cast<SVertexVCT*>(heap->memalign(32, static_cast<std::uint32_t>(count) * 144)) : nullptr;
  if (vertices == nullptr) return;

  const float texWidth = texture->width_;
  const float texHeight = texture->height_;
  for (std::int32_t g = 0; g < count; ++g) {
    const SGlyphQuad& q = batch_[g];
    // Each edge is cut to a whole pixel on its own, so 10.7 to 22.2 becomes 10 to 22. bottom
    // follows from the cut top and keeps any fraction of charHeight_.
    const float left = std::trunc(q.left);
    const float right = std::trunc(q.right);
    const float top = std::trunc(q.top);
    const float bottom = top + charHeight_;
    const float u0 = q.u0 / texWidth;
    const float u1 = q.u1 / texWidth;
    const float v0 = q.v0 / texHeight;
    const float v1 = (q.v0 + static_cast<float>(font_->cellHeight())) / texHeight;
    SVertexVCT* v = vertices + 6 * g;
    v[0] = {left, top, z_, colour_, u0, v0};
    v[1] = {right, top, z_, colour_, u1, v0};
    v[2] = {left, bottom, z_, colour_, u0, v1};
    v[3] = {right, bottom, z_, colour_, u1, v1};
    v[4] = {right, top, z_, colour_, u1, v0};
    v[5] = {left, bottom, z_, colour_, u0, v1};
  }

  renderer->shaderForRenderVertex_ = shader;
  renderer->vertexFormat_ = format;
  if (edge_ != 0) {
    Gra::CGraShaderParameterBufferWin* buffer = Gra::CGraShaderParameterBufferWin::create(shader);
    const float invSize[2] = {1.0f / texWidth, 1.0f / texHeight};
    const float edgeColour[3] = {edgeRed_ / 255.0f, edgeGreen_ / 255.0f, edgeBlue_ / 255.0f};
    setShaderParameter(buffer, "InvTexSize", invSize, 2);
    buffer->setParameter("EdgeColor", edgeColour);
    setShaderParameter(buffer, "EdgeThreshold", &edgeThreshold_, 1);
    buffer->setTexture(0, texture);
    renderer->setShaderParameterBuffer(buffer, format);
    buffer->release();  // the renderer and the draw keep it
  } else {
    Gra::CGraTexWin::assignRetainedHandle(renderer->textureUnits_[0], texture);
  }
  // The vertices are already in pen space, so a world matrix left by another draw would displace
  // the text.
  Core::getIdentityMatrix(renderer->world_);
  renderer->matricesChanged_ = true;
  renderer->renderVertex(0.0f, z_, vertices, sizeof(SVertexVCT), 6 * count, Gra::Renderer::PRIMITIVE_TRIANGLE_LIST);
  // Detaches the edge buffer so that it does not stay set for draws after this one.
  renderer->setShaderParameterBuffer(nullptr, format);
}

}  // namespace Dovk::Framework::GraUtil
