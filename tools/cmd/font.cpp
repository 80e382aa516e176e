// dovk-font: builds a game font file of block glyphs (each glyph opaque white over its first
// columns, blank with 0 columns), for sample data and trying out text layouts.
//   dovk-font <font.bin> <cell width> <cell height> <character>=<columns>...
// Characters are given as UTF-8, e.g. A=30 "　=0" (an ideographic space) "１=32".
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

#include "tools/cmd/Arguments.h"
#include "tools/lib/GameFontWriter.h"

int main(int argc, char** argv) {
  long width = 0;
  long height = 0;
  if (argc < 5 || !tools::wholeNumber(argv[2], 1, 255, width) || !tools::wholeNumber(argv[3], 1, 255, height)) {
    std::fprintf(stderr, "usage: %s <font.bin> <cell width 1-255> <cell height 1-255> <character>=<columns>...\n",
                 argv[0]);
    return 2;
  }
  tools::GameFont font;
  font.cellWidth = static_cast<std::uint16_t>(width);
  font.cellHeight = static_cast<std::uint16_t>(height);
  for (int i = 4; i < argc; ++i) {
    const std::string glyph = argv[i];
    const std::size_t equals = glyph.rfind('=');
    long columns = 0;
    if (equals == std::string::npos || equals == 0 ||
        !tools::wholeNumber(glyph.c_str() + equals + 1, 0, width, columns)) {
      std::fprintf(stderr, "bad glyph \"%s\": <character>=<columns 0-%ld>\n", argv[i], width);
      return 2;
    }
    font.glyphs.push_back({glyph.substr(0, equals), static_cast<std::uint8_t>(columns)});
  }
  std::vector<std::uint8_t> bytes;
  try {
    bytes = tools::writeGameFont(font);
  } catch (const std::invalid_argument& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
