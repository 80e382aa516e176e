// Any bytes as a font's glyph table and a text drawn with it, on the recording graphics device.
// Byte 0 holds switches (Shift-JIS, proportional, wrap mode, outline, width table), bytes 1 and 2
// the cell size, byte 3 the glyph count; then 6 bytes a glyph (cell, 3 code bytes, left, width
// - 1) and the text. The font image is a fixed 64 x 32 picture. Whatever the table holds, the
// file is refused or the text is laid out and drawn without reading outside the glyph table, the
// batch or the text (the sanitizers watch), and the batch never holds more than it can.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzGraphics.h"
#include "fuzz/FuzzQuiet.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/GraUtil/font/MojiFont.h"
#include "source/GraUtil/font/MojiFontDraw.h"
#include "tools/lib/MojiFontWriter.h"
#include "tools/lib/TgaWriter.h"

namespace {

using namespace Dovk::Framework::GraUtil;

std::vector<std::uint8_t> fontImage() {
  tools::TgaImage image;
  image.width = 64;
  image.height = 32;
  image.rows.assign(64 * 32 * 4, 0xFF);
  return tools::writeTga(image);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  silenceDebugOutputOnce();
  static stcFuzzGraphics* graphics = new stcFuzzGraphics;  // lives as long as the process
  static const std::vector<std::uint8_t> image = fontImage();
  if (size < 4) return 0;
  const std::uint8_t switches = data[0];
  tools::MojiFontFile font;
  font.imageWidth = 64;
  font.imageHeight = 32;
  font.cellWidth = static_cast<std::uint16_t>(data[1] % 64 + 1);
  font.cellHeight = static_cast<std::uint16_t>(data[2] % 32 + 1);
  font.encoding = switches & 1;
  font.image = image;
  const std::size_t count = data[3] % 17;
  std::size_t at = 4;
  std::vector<std::uint64_t> codes;
  std::vector<float> widths;
  for (std::size_t i = 0; i < count && at + 6 <= size; ++i, at += 6) {
    const std::uint64_t code = std::uint64_t{data[at + 1]} << 16 | data[at + 2] << 8 | data[at + 3];
    font.glyphs.push_back({data[at], code, data[at + 4], data[at + 5]});
    if (codes.empty() || code > codes.back()) {
      codes.push_back(code);
      widths.push_back(static_cast<float>(data[at + 5] % 32));
    }
  }
  const std::string text(reinterpret_cast<const char*>(data + at), size - at);
  const std::vector<std::uint8_t> file = tools::writeMojiFont(font);

  CMojiFont loaded;
  if (!loaded.setFontData(file.data(), file.size())) return 0;
  Dovk::Gra::Renderer::CGraRenderer& renderer = *graphics->renderer;
  renderer.reset();
  renderer.beginScene();
  {
    CMojiFontDraw context(&loaded);
    context.renderer_ = &renderer;
    context.proportional_ = (switches >> 1) & 1;
    context.wrapMode_ = (switches >> 2) % 4 % 3;
    context.setEdge((switches & 0x10) != 0, 0.5f);
    if ((switches & 0x20) != 0) {
      context.setWidthTable(static_cast<std::int32_t>(codes.size()), codes.data(), widths.data(), nullptr);
    }
    context.draw(static_cast<float>(switches), 8.0f, 0.5f, 0xFFFFFFFFu, text.c_str());
    if (context.batchCount_ < 0 || context.batchCount_ > CMojiFontDraw::kBatchGlyphs) std::abort();
    volatile float width = context.measureText(text.c_str());
    (void)width;
  }
  renderer.endScene();
  renderer.flushAndRender();
  Dovk::Gra::CGraMgr::s_singleton->flip();
  graphics->backend.clearLog();
  return 0;
}
