// The fonts of the sample tree, read as the game reads them: every character of the tree's texts, in
// the English and the Japanese form the game gives them, has a glyph with a picture of its own that
// ends before the next character starts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "game/framework/GameText.h"
#include "source/Gra/decoder/ImgDecoderTga.h"
#include "source/GraUtil/font/MojiFont.h"
#include "tests/source/Gra/decoder/DecodeHelper.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleData.h"

namespace {

namespace fs = std::filesystem;
using Dovk::Framework::GraUtil::SMojiFontLayout;

// The UTF-8 characters of a text.
std::vector<std::string> charactersOf(const std::string& text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<std::uint8_t>(text[at]);
    const std::size_t bytes = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    out.push_back(text.substr(at, bytes));
    at += bytes;
  }
  return out;
}

// A font file of the tree: its glyph table and its image as the game decodes it.
struct SampleFontFile {
  explicit SampleFontFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const decodertest::Bytes bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const char* fault = Dovk::Framework::GraUtil::parseMojiFontFile(bytes.data(), bytes.size(), layout);
    EXPECT_EQ(fault, nullptr) << path << ": " << fault;
    if (fault != nullptr) return;
    const decodertest::Bytes picture(
        bytes.begin() + static_cast<std::ptrdiff_t>(layout.imageOffset),
        bytes.begin() + static_cast<std::ptrdiff_t>(layout.imageOffset + layout.imageSize));
    image = decodertest::decodeWith<Dovk::Gra::CImgDecoderTga>(picture);
    EXPECT_TRUE(image.ok) << image.log;
  }

  // The cell of a character as rows of '#' (opaque) and '.', or no rows without a glyph.
  std::vector<std::string> cell(const std::string& character) const {
    std::uint64_t code = 0;
    for (const char c : character) code = (code << 8) | static_cast<std::uint8_t>(c);
    const std::uint32_t columns = layout.header.imageWidth / layout.header.cellWidth;
    for (std::size_t i = 1; i < layout.table.size(); ++i) {
      if (layout.table[i].code != code) continue;
      const std::uint64_t index = layout.table[i].cell;
      const std::uint32_t left = static_cast<std::uint32_t>(index % columns) * layout.header.cellWidth;
      const std::uint32_t top = static_cast<std::uint32_t>(index / columns) * layout.header.cellHeight;
      std::vector<std::string> rows;
      for (std::uint32_t y = top; y < top + layout.header.cellHeight; ++y) {
        std::string row;
        for (std::uint32_t x = left; x < left + layout.header.cellWidth; ++x) {
          row += image.pixels[(static_cast<std::size_t>(y) * layout.header.imageWidth + x) * 4 + 3] != 0 ? '#' : '.';
        }
        rows.push_back(row);
      }
      return rows;
    }
    return {};
  }

  SMojiFontLayout layout;
  decodertest::Decoded image;
};

// The right-most opaque column of a cell, -1 for a blank one; and the lowest and highest rows.
int inkRight(const std::vector<std::string>& cell) {
  int right = -1;
  for (const std::string& row : cell) right = std::max(right, static_cast<int>(row.find_last_of('#')));
  return right;
}
int inkTop(const std::vector<std::string>& cell) {
  for (std::size_t y = 0; y < cell.size(); ++y) {
    if (cell[y].find('#') != std::string::npos) return static_cast<int>(y);
  }
  return -1;
}

TEST(SampleFonts, EveryCharacterOfTheTextsHasAPictureOfItsOwnThatEndsBeforeTheNextCharacter) {
  char pattern[] = "/tmp/sample_fonts_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::string error;
  ASSERT_TRUE(tools::writeSampleDataTree(folder, error)) << error;
  tools::SampleContent content;
  for (const tools::SampleContribution add : tools::sampleContributions()) add(content);
  // The texts of the tables, and those the game makes: a resolution of the list, a time, a record.
  std::vector<std::string> texts = {"1920x1080", "00:12:34", "\xE2\x98\x85 2 01:02:03"};
  for (const auto& record : content.strings) texts.emplace_back(record.text);
  for (const auto& record : content.mapStrings) texts.emplace_back(record.text);
  for (const auto& record : content.collectionStrings) texts.emplace_back(record.text);
  for (const auto& record : content.noteStrings) texts.emplace_back(record.text);
  std::set<std::string> characters;
  for (const std::string& text : texts) {
    for (const int language : {0, 1}) {
      // The placeholders become room for the icons drawn over them.
      for (const std::string& c : charactersOf(Tavrin::textExpandIcons(Tavrin::textToFullWidth(text, language)))) {
        characters.insert(c);
      }
    }
  }
  ASSERT_TRUE(characters.count("\xEF\xBC\x91")) << "the Japanese form of a digit";
  const std::set<std::string> blanks = {" ", "\xE3\x80\x80"};
  for (int font = 0; font < Tavrin::kGameFontCount; ++font) {
    SCOPED_TRACE("font " + std::to_string(font));
    const SampleFontFile file(folder + "/data/font/font" + std::to_string(font) + ".bin");
    if (!file.image.ok) continue;
    std::map<std::vector<std::string>, std::string> pictures;
    for (const std::string& c : characters) {
      SCOPED_TRACE("\"" + c + "\"");
      const std::vector<std::string> cell = file.cell(c);
      ASSERT_FALSE(cell.empty()) << "no glyph";
      EXPECT_EQ(inkRight(cell) < 0, blanks.count(c) == 1);
      if (blanks.count(c) != 0) continue;
      const auto [other, unique] = pictures.emplace(cell, c);
      EXPECT_TRUE(unique) << "drawn like \"" << other->second << "\"";
      // A character of one byte advances by the width table (half a cell when it has no width), a
      // wider one by a cell: two texels stay clear before the next.
      float advance = static_cast<float>(file.layout.header.cellWidth);
      float offset = 0.0f;
      if (c.size() == 1 && !Tavrin::textCharMetrics(font, c[0], advance, offset)) advance /= 2.0f;
      EXPECT_LE(static_cast<float>(inkRight(cell)) + 3.0f, advance);
    }
    // The full stop sits low in its cell and the apostrophe high, as read.
    EXPECT_GT(inkTop(file.cell(".")), inkTop(file.cell("'")));
  }
  fs::remove_all(folder);
}

// The strokes of a cell's ink, across and down: the thinnest run of ink, or the cell's side when it
// has none.
int thinnestStroke(const std::vector<std::string>& cell) {
  int thinnest = static_cast<int>(cell.size());
  const auto note = [&thinnest](int run) {
    if (run > 0) thinnest = std::min(thinnest, run);
  };
  for (const std::string& row : cell) {
    int run = 0;
    for (const char texel : row) {
      run = texel == '#' ? run + 1 : (note(run), 0);
    }
    note(run);
  }
  for (std::size_t x = 0; !cell.empty() && x < cell.front().size(); ++x) {
    int run = 0;
    for (const std::string& row : cell) run = row[x] == '#' ? run + 1 : (note(run), 0);
    note(run);
  }
  return thinnest;
}

// The menu writes the map's records at half size in the font of string 2003, the other texts at
// full size in their own fonts: at those sizes each stroke of a character is at least two pixels
// of the 960 x 544 screen (a font's cell is drawn at half its texels at full size), one pixel of a
// window half as wide, where the texts still read.
TEST(SampleFonts, TheMenusTextsHaveStrokesOfTwoPixelsAtTheSizesTheMenuWritesThem) {
  char pattern[] = "/tmp/sample_strokes_XXXXXX";
  const std::string folder = mkdtemp(pattern);
  std::string error;
  ASSERT_TRUE(tools::writeSampleDataTree(folder, error)) << error;
  tools::SampleContent content;
  for (const tools::SampleContribution add : tools::sampleContributions()) add(content);
  struct Texts {
    int font;
    float scale;
    std::vector<std::string> texts;
  };
  std::vector<Texts> cases;
  for (const auto& record : content.strings) {
    if (record.id == 2003) {
      // A record of a stage with several time attacks, and its time in the Japanese form too.
      cases.push_back({record.font, 0.5f, {"\xE2\x98\x85 2 01:23:45"}});
    } else {
      cases.push_back({record.font, 1.0f, {record.text}});
    }
  }
  for (const Texts& c : cases) {
    SCOPED_TRACE(testing::Message() << "font " << c.font << " at " << c.scale);
    const SampleFontFile file(folder + "/data/font/font" + std::to_string(c.font) + ".bin");
    if (!file.image.ok) continue;
    for (const std::string& text : c.texts) {
      for (const int language : {0, 1}) {
        for (const std::string& character : charactersOf(Tavrin::textToFullWidth(text, language))) {
          const std::vector<std::string> cell = file.cell(character);
          if (cell.empty() || inkRight(cell) < 0) continue;
          EXPECT_GE(static_cast<float>(thinnestStroke(cell)) * 0.5f * c.scale, 2.0f) << "\"" << character << "\"";
        }
      }
    }
  }
  fs::remove_all(folder);
}

}  // namespace
