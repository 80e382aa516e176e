// The pause menu's data on the sample tree: a castle map with a named room for every stage, joined
// by corridors, with time attacks and the markers of the collection's items; the pictures that
// change with the volume levels; the highlights and the colour-mode marker that fade out; texts the
// pages write clear of the pictures drawn with them (the rooms and frames of the map, the items of
// the board, the boxes behind the record list and a note, the frame and the switch rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ios>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/framework/ButtonIcons.h"
#include "game/framework/GameText.h"
#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"
#include "source/Gra/decoder/ImgDecoderImy.h"
#include "tests/source/Gra/decoder/DecodeHelper.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleFont.h"
#include "tools/lib/SampleMenu.h"
#include "tools/lib/SampleSpawner.h"

namespace {

// The tree's content, gathered once: the tests only read it.
const tools::SampleContent& gatherSampleContent() {
  static const tools::SampleContent content = [] {
    tools::SampleContent gathered;
    for (const tools::SampleContribution add : tools::sampleContributions()) add(gathered);
    return gathered;
  }();
  return content;
}

constexpr int kMenuFile = 10000;

const tools::MrwSet* findSet(const tools::SampleContent& content, int file, const std::string& name) {
  const auto bank = content.banks.find(file);
  if (bank == content.banks.end()) return nullptr;
  for (const tools::MrwSet& set : bank->second) {
    if (set.name == name) return &set;
  }
  return nullptr;
}

const tools::MrwSequence* findSequence(const tools::MrwSet& set, int motion) {
  for (const tools::MrwSequence& sequence : set.sequences) {
    if (sequence.id == motion) return &sequence;
  }
  return nullptr;
}

// The keys a motion's parts hold at a frame (the last key at or before it, per part of its chain).
std::vector<tools::MrwKey> keysAt(const tools::MrwSet& set, const tools::MrwSequence& sequence, std::uint32_t frame) {
  std::vector<tools::MrwKey> keys;
  for (int part = sequence.rootPart; part >= 0; part = set.parts[static_cast<std::size_t>(part)].sibling) {
    const tools::MrwKey* held = nullptr;
    for (const tools::MrwKey& key : set.parts[static_cast<std::size_t>(part)].keys) {
      if (key.frame <= frame) held = &key;
    }
    if (held != nullptr) keys.push_back(*held);
  }
  return keys;
}

std::vector<int> alphasAt(const tools::MrwSet& set, const tools::MrwSequence& sequence, std::uint32_t frame) {
  std::vector<int> alphas;
  for (const tools::MrwKey& key : keysAt(set, sequence, frame)) alphas.push_back(static_cast<int>(key.colour[0] >> 24));
  return alphas;
}

std::vector<int> repeated(int value, std::size_t count) { return std::vector<int>(count, value); }

// A span of the screen, from the lower coordinate to the higher.
struct stcSpan {
  float from, to;
  bool overlaps(const stcSpan& other) const { return from < other.to && other.from < to; }
};
std::ostream& operator<<(std::ostream& out, const stcSpan& span) { return out << span.from << ".." << span.to; }

// Where the capitals of a line of the sample's texts stand when the game draws it centred on y
// (layouts 0 and 1 of one line) at a scale: a cell of the font is half its texels high at scale 1.
stcSpan capitalsOfLine(float y, float scale) {
  const tools::SampleFontLayout layout = tools::sampleFontLayout(tools::kSampleTextFont);
  const float texel = 0.5f * scale;
  const float top =
      y - static_cast<float>(layout.cellHeight) * texel / 2.0f + static_cast<float>(layout.capTop) * texel;
  return {top, top + static_cast<float>(tools::kSampleGlyphCapRows * layout.pixel) * texel};
}

// The width the game gives a text of the sample's font at scale 1.
float textWidth(const std::string& text) {
  float width = 0.0f;
  for (const char c : text) {
    int offset = 0;
    width += static_cast<float>(tools::sampleFontAdvance(tools::kSampleTextFont, std::string(1, c), offset)) * 0.5f;
  }
  return width;
}

// The rectangles a motion's parts cover at a frame (a box or a label, each as its key places it).
struct stcArea {
  stcSpan x, y;
};
std::vector<stcArea> areasAt(const tools::MrwSet& set, int motion, std::uint32_t frame = 0) {
  std::vector<stcArea> areas;
  const tools::MrwSequence* sequence = findSequence(set, motion);
  if (sequence == nullptr) return areas;
  for (const tools::MrwKey& key : keysAt(set, *sequence, frame)) {
    const float w = static_cast<float>(key.rect[2]) * key.scaleX / 100.0f;
    const float h = static_cast<float>(key.rect[3]) * key.scaleY / 100.0f;
    areas.push_back({{key.x, key.x + w}, {key.y, key.y + h}});
  }
  return areas;
}

const Tavrin::stcMapTexture* findPicture(const std::vector<Tavrin::stcMapTexture>& table, int id) {
  for (const Tavrin::stcMapTexture& picture : table) {
    if (picture.id == id) return &picture;
  }
  return nullptr;
}

// The rows a picture covers about its point (the map draws it originY above the point).
stcSpan picturePlace(const Tavrin::stcMapTexture& picture) {
  return {static_cast<float>(-picture.originY), static_cast<float>(picture.height - picture.originY)};
}

TEST(SampleMenuData, EveryStageHasANamedRoomJoinedToTheOthersByCorridors) {
  const tools::SampleContent& content = gatherSampleContent();
  // Where each cell of the map table lies.
  std::map<std::pair<int, int>, int> cells;
  for (std::size_t row = 0; row < content.mapTable.size(); ++row) {
    for (int col = 0; col < 32; ++col) {
      const int value = content.mapTable[row].cells[col];
      if (value != 0) cells[{col, static_cast<int>(row)}] = value;
    }
  }
  const auto named = [](const auto& table, int id) {
    return std::any_of(table.begin(), table.end(),
                       [id](const auto& record) { return record.id == id && record.text[0] != 0; });
  };
  std::set<int> stages;
  for (const Tavrin::stcMapData& map : content.maps) {
    // The memory scene is called by its stage, never entered.
    if (map.id == tools::kSampleMemoryStage) continue;
    stages.insert(map.id);
    SCOPED_TRACE("stage " + std::to_string(map.id));
    EXPECT_EQ(std::count_if(cells.begin(), cells.end(), [&map](const auto& cell) { return cell.second == map.id; }), 1)
        << "one room";
    EXPECT_TRUE(named(content.strings, map.id)) << "the name its highlight shows";
    EXPECT_TRUE(named(content.mapStrings, map.id)) << "the name of its records";
  }
  ASSERT_GE(stages.size(), 8u);
  // Each corridor leads on both ways it runs (over at most two empty cells) to a room or to a
  // corridor running the same way, and so to a room at both ends; from the first room every other
  // is reached.
  std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> links;
  for (const auto& [place, value] : cells) {
    if (value > 0) continue;
    SCOPED_TRACE("corridor at " + std::to_string(place.first) + "," + std::to_string(place.second));
    const bool vertical = value == -1;
    for (const int way : {-1, 1}) {
      std::pair<int, int> end = place;
      for (int step = 0; step < 3; ++step) {
        end = {end.first + (vertical ? 0 : way), end.second + (vertical ? way : 0)};
        if (cells.count(end) != 0) break;
      }
      ASSERT_TRUE(cells.count(end) == 1 && (cells[end] > 0 || cells[end] == value)) << "leads nowhere";
      links[place].push_back(end);
      links[end].push_back(place);
    }
  }
  std::set<int> reached;
  std::vector<std::pair<int, int>> todo = {links.begin()->first};
  ASSERT_GT(cells[todo.front()], 0) << "the map's first cell with a corridor is a room";
  std::set<std::pair<int, int>> seen = {todo.front()};
  while (!todo.empty()) {
    const std::pair<int, int> at = todo.back();
    todo.pop_back();
    if (cells[at] > 0) reached.insert(cells[at]);
    for (const auto& next : links[at]) {
      if (seen.insert(next).second) todo.push_back(next);
    }
  }
  EXPECT_EQ(reached, stages);
}

TEST(SampleMenuData, TimeAttacksStartInRoomsAndTheRoomsMarkItemsOfTheBoard) {
  const tools::SampleContent& content = gatherSampleContent();
  std::set<int> rooms;
  for (const Tavrin::stcMapTableData& row : content.mapTable) {
    for (const std::int32_t cell : row.cells) rooms.insert(cell);
  }
  std::map<int, int> attacksOfStage;
  ASSERT_GE(content.timeAttacks.size(), 2u);
  for (std::size_t place = 0; place < content.timeAttacks.size(); ++place) {
    const Tavrin::stcTimeAttack& attack = content.timeAttacks[place];
    // The menu sums the best times by place: ids run 1, 2, 3, ... in table order.
    EXPECT_EQ(attack.id, static_cast<int>(place) + 1);
    EXPECT_EQ(rooms.count(attack.startStage), 1u) << "attack " << attack.id;
    ++attacksOfStage[attack.startStage];
  }
  EXPECT_TRUE(std::any_of(attacksOfStage.begin(), attacksOfStage.end(), [](const auto& s) { return s.second > 1; }))
      << "a stage with two time attacks, whose records are numbered";
  // The several time attacks of one stage are quests (kind 2), the kind whose records the record
  // list numbers as the map's highlight does.
  for (const Tavrin::stcTimeAttack& attack : content.timeAttacks) {
    if (attacksOfStage[attack.startStage] > 1) {
      EXPECT_EQ(attack.goalType, 2) << "attack " << attack.id;
    }
  }
  std::set<int> onBoard;
  for (const Tavrin::stcCollectionTableData& row : content.collectionTable) {
    for (const std::int32_t cell : row.cells) onBoard.insert(cell);
  }
  int marked = 0;
  for (const Tavrin::stcMapData& map : content.maps) {
    if (map.collectionId <= 0) continue;
    ++marked;
    SCOPED_TRACE("stage " + std::to_string(map.id));
    EXPECT_EQ(rooms.count(map.id), 1u);
    EXPECT_EQ(onBoard.count(map.collectionId), 1u);
  }
  EXPECT_GE(marked, 2);
}

TEST(SampleMenuData, TheVolumeGaugesAndKnobsShowEveryLevelDifferently) {
  const tools::SampleContent& content = gatherSampleContent();
  const tools::MrwSet* menu = findSet(content, kMenuFile, "010300");
  ASSERT_NE(menu, nullptr);
  // The menu shows level n (0 to 5) as frame n of these motions.
  for (const int motion : {315, 316, 325, 326}) {
    SCOPED_TRACE(motion);
    const tools::MrwSequence* sequence = findSequence(*menu, motion);
    ASSERT_NE(sequence, nullptr);
    std::set<std::vector<std::tuple<float, float, float, float, std::uint32_t>>> pictures;
    for (std::uint32_t level = 0; level < 6; ++level) {
      std::vector<std::tuple<float, float, float, float, std::uint32_t>> picture;
      for (const tools::MrwKey& key : keysAt(*menu, *sequence, level)) {
        picture.emplace_back(key.x, key.y, key.scaleX, key.scaleY, key.colour[0]);
      }
      pictures.insert(picture);
    }
    EXPECT_EQ(pictures.size(), 6u);
  }
}

TEST(SampleMenuData, HighlightsAndTheColourModeMarkerFadeOutOnceTheyEnd) {
  const tools::SampleContent& content = gatherSampleContent();
  const tools::MrwSet* menu = findSet(content, kMenuFile, "010300");
  const tools::MrwSet* marks = findSet(content, kMenuFile, "010400");
  ASSERT_NE(menu, nullptr);
  ASSERT_NE(marks, nullptr);
  // A highlight fades in to frame 20, where it is held, and out to its end at 40 (a leaving one is
  // drawn on until then, wherever it was).
  for (const int motion : {680, 683, 684, 685, 1400, 1401, 1402, 1403}) {
    SCOPED_TRACE(motion);
    const tools::MrwSequence* sequence = findSequence(*menu, motion);
    ASSERT_NE(sequence, nullptr);
    const std::size_t parts = keysAt(*menu, *sequence, 0).size();
    EXPECT_EQ(alphasAt(*menu, *sequence, 0), repeated(0, parts));
    EXPECT_EQ(alphasAt(*menu, *sequence, 20), repeated(255, parts));
    EXPECT_EQ(alphasAt(*menu, *sequence, 40), repeated(0, parts));
    ASSERT_FALSE(sequence->segments.empty());
    EXPECT_EQ(sequence->segments.back().frame, 40u);
  }
  // The stage shows its colour-mode marker from the start: it ends without a picture.
  for (const int motion : {1700, 1701}) {
    SCOPED_TRACE(motion);
    const tools::MrwSequence* sequence = findSequence(*marks, motion);
    ASSERT_NE(sequence, nullptr);
    ASSERT_FALSE(sequence->segments.empty());
    const tools::MrwSegment& end = sequence->segments.back();
    EXPECT_EQ(end.type, 8u) << "an end";
    EXPECT_EQ(alphasAt(*marks, *sequence, 0), repeated(255, 1));
    EXPECT_EQ(alphasAt(*marks, *sequence, end.frame), repeated(0, 1));
  }
}

// Where the capitals of a line of a font stand when the game draws it centred on y at a scale.
stcSpan capitalsIn(int font, float y, float scale) {
  const tools::SampleFontLayout layout = tools::sampleFontLayout(font);
  const float texel = 0.5f * scale;
  const float top =
      y - static_cast<float>(layout.cellHeight) * texel / 2.0f + static_cast<float>(layout.capTop) * texel;
  return {top, top + static_cast<float>(tools::kSampleGlyphCapRows * layout.pixel) * texel};
}

// The width the game gives a text of a font at a scale, in the language's form of it.
float textWidthIn(int font, const std::string& text, float scale, std::int16_t language) {
  const std::string shown = Tavrin::textToFullWidth(text, language);
  float width = 0.0f;
  for (std::size_t at = 0; at < shown.size();) {
    const auto lead = static_cast<std::uint8_t>(shown[at]);
    const std::size_t bytes = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    int offset = 0;
    width += static_cast<float>(tools::sampleFontAdvance(font, shown.substr(at, bytes), offset)) * 0.5f * scale;
    at += bytes;
  }
  return width;
}

int fontOfString(const tools::SampleContent& content, int id) {
  for (const Tavrin::stcString& string : content.strings) {
    if (string.id == id) return string.font;
  }
  ADD_FAILURE() << "no string " << id;
  return 0;
}

// The map writes a highlighted stage's name centred 6 above its point (in Japanese on it) and the
// records of its time attacks at half size, the first line's middle 23 below the point; the texts
// do not scale with the zoom. At the opening zoom every room's picture lies behind both texts, in
// either language, and none of the pictures drawn around them covers any of their letters: the
// frame of the current stage, the highlight, the cursor, the collection marker, and the corridors
// and rooms drawn after it.
TEST(SampleMenuData, TheMapWritesNamesAndRecordsOnTheirRoomsClearOfEverythingElse) {
  using namespace Tavrin::menuinternal;
  const tools::SampleContent& content = gatherSampleContent();
  const tools::MrwSet* menu = findSet(content, kMenuFile, "010300");
  ASSERT_NE(menu, nullptr);
  const int recordFont = fontOfString(content, 2003);
  const tools::SampleFontLayout recordLayout = tools::sampleFontLayout(recordFont);
  const float recordStep = (0.5f * static_cast<float>(recordLayout.cellHeight) + 4.0f) * kMapRecordsScale;
  std::map<int, int> attacksOfStage;
  for (const tools::SampleTimeAttack& attack : tools::sampleTimeAttacks()) ++attacksOfStage[attack.startStage];
  std::map<std::pair<int, int>, int> cells;
  for (const tools::SampleMapCell& cell : tools::sampleMapCells()) cells[{cell.col, cell.row}] = cell.value;
  // Where a picture of the map lies about the point of a room, drawn for the cell (dc, dr) away: a
  // stage's room less its offset sideways, a corridor or a marker plus it.
  const auto placed = [](const Tavrin::stcMapTexture& picture, int dc, int dr, bool stageRoom) {
    const float x = static_cast<float>(dc) * Tavrin::kMapColPixels - static_cast<float>(picture.originX) +
                    static_cast<float>(stageRoom ? -picture.offsetX : picture.offsetX);
    const float y =
        static_cast<float>(dr) * Tavrin::kMapRowPixels + static_cast<float>(picture.offsetY - picture.originY);
    return stcArea{{x, x + static_cast<float>(picture.width)}, {y, y + static_cast<float>(picture.height)}};
  };
  int checked = 0;
  for (const tools::SampleMapCell& room : tools::sampleMapCells()) {
    if (room.value <= 0) continue;
    const int lines = attacksOfStage.count(room.value) != 0 ? attacksOfStage[room.value] : 0;
    for (const std::int16_t language : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "stage " << room.value << ", language " << language);
      std::string name;
      int nameFont = 0;
      for (const Tavrin::stcString& string : content.strings) {
        if (string.id == room.value) {
          name = string.text;
          nameFont = string.font;
        }
      }
      ASSERT_FALSE(name.empty());
      const float nameHalf = textWidthIn(nameFont, name, 1.0f, language) / 2.0f;
      std::vector<std::pair<std::string, stcArea>> texts = {
          {"name", {{-nameHalf, nameHalf}, capitalsIn(nameFont, language == 0 ? -kMapNameRise : 0.0f, 1.0f)}}};
      for (int line = 0; line < lines; ++line) {
        std::string record = "00:00:00";
        if (lines > 1)
          record = std::string("\xE2\x98\x85") + (language == 0 ? " " : "") + std::to_string(line + 1) + " " + record;
        const float half = textWidthIn(recordFont, record, kMapRecordsScale, language) / 2.0f;
        texts.push_back(
            {"record " + std::to_string(line + 1),
             {{-half, half},
              capitalsIn(recordFont, kMapRecordsDrop + static_cast<float>(line) * recordStep, kMapRecordsScale)}});
      }
      std::vector<std::pair<std::string, stcArea>> around;
      for (int pick = 0; pick < 3; ++pick) {
        const Tavrin::stcMapTexture* picture = findPicture(content.mapTextures, 610 + pick);
        ASSERT_NE(picture, nullptr);
        const stcArea behind = placed(*picture, 0, 0, true);
        for (const auto& [what, text] : texts) {
          EXPECT_TRUE(behind.x.from <= text.x.from && text.x.to <= behind.x.to && behind.y.from <= text.y.from &&
                      text.y.to <= behind.y.to)
              << what << " " << text.x << " x " << text.y << " beyond its room " << behind.x << " x " << behind.y;
        }
        for (const auto& [place, value] : cells) {
          const int dc = place.first - room.col;
          const int dr = place.second - room.row;
          // A cell before the room in the table's order is drawn before it, hidden where the room lies.
          if (dr < 0 || (dr == 0 && dc <= 0)) continue;
          const int group = value > 0 ? 610 : value == -1 ? 620 : 630;
          const Tavrin::stcMapTexture* other = findPicture(content.mapTextures, group + pick);
          ASSERT_NE(other, nullptr);
          around.push_back(
              {"the cell " + std::to_string(dc) + "," + std::to_string(dr), placed(*other, dc, dr, value > 0)});
        }
      }
      for (const int marker : {695, 696}) {
        const Tavrin::stcMapTexture* found = findPicture(content.mapTextures, marker);
        ASSERT_NE(found, nullptr);
        around.push_back({"marker", placed(*found, 0, 0, false)});
      }
      for (const int motion : {690, 680, 10}) {
        for (const stcArea& area : areasAt(*menu, motion, 20))
          around.push_back({"motion " + std::to_string(motion), area});
      }
      for (const auto& [what, area] : around) {
        for (const auto& [which, text] : texts) {
          EXPECT_FALSE(area.x.overlaps(text.x) && area.y.overlaps(text.y))
              << what << " " << area.x << " x " << area.y << " over the " << which << " " << text.x << " x " << text.y;
        }
      }
      ++checked;
    }
  }
  EXPECT_GE(checked, 16);
}

// The map's pictures lie side by side, none over another: the page draws them at its alpha while it
// fades, and one under another would show through it.
TEST(SampleMenuData, NoPictureOfTheMapLiesOverAnother) {
  const tools::SampleContent& content = gatherSampleContent();
  struct stcPlaced {
    std::size_t cell;
    bool marker;  // else the cell's own picture
    int id;
    stcArea area;
  };
  std::vector<stcPlaced> pictures;
  const std::vector<tools::SampleMapCell>& cells = tools::sampleMapCells();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    const tools::SampleMapCell& cell = cells[i];
    const float x = static_cast<float>(cell.col) * Tavrin::kMapColPixels;
    const float y = static_cast<float>(cell.row) * Tavrin::kMapRowPixels;
    const int group = cell.value > 0 ? 610 : cell.value == -1 ? 620 : 630;
    // Whichever of its three pictures a cell shows, and either marker of a room.
    std::vector<int> ids = {group, group + 1, group + 2};
    if (cell.value > 0) ids.insert(ids.end(), {695, 696});
    for (const int id : ids) {
      const Tavrin::stcMapTexture* picture = findPicture(content.mapTextures, id);
      ASSERT_NE(picture, nullptr) << id;
      // A stage's room is drawn less its offset sideways, the others plus it.
      const bool room = cell.value > 0 && id < 695;
      const float left =
          x - static_cast<float>(picture->originX) + static_cast<float>(room ? -picture->offsetX : picture->offsetX);
      const float top = y - static_cast<float>(picture->originY) + static_cast<float>(picture->offsetY);
      pictures.push_back(
          {i,
           id >= 695,
           id,
           {{left, left + static_cast<float>(picture->width)}, {top, top + static_cast<float>(picture->height)}}});
    }
  }
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    for (std::size_t j = i + 1; j < pictures.size(); ++j) {
      const stcPlaced& a = pictures[i];
      const stcPlaced& b = pictures[j];
      if (a.cell == b.cell && a.marker == b.marker) continue;  // choices shown one at a time
      EXPECT_FALSE(a.area.x.overlaps(b.area.x) && a.area.y.overlaps(b.area.y))
          << "picture " << a.id << " of the cell " << cells[a.cell].col << "," << cells[a.cell].row << " and " << b.id
          << " of " << cells[b.cell].col << "," << cells[b.cell].row;
    }
  }
}

// The board writes an item's name centred 23 below the item's point, under its picture and its
// highlight; the cursor's corners about the item stay clear of the name, and of the next item's
// picture.
TEST(SampleMenuData, TheBoardWritesItemNamesBelowTheirPicturesAndHighlights) {
  const tools::SampleContent& content = gatherSampleContent();
  const tools::MrwSet* menu = findSet(content, kMenuFile, "010300");
  ASSERT_NE(menu, nullptr);
  const stcSpan name = capitalsOfLine(23.0f, 1.0f);
  ASSERT_FALSE(content.collectionTextures.empty());
  for (const Tavrin::stcCollectionTexture& picture : content.collectionTextures) {
    SCOPED_TRACE("picture " + std::to_string(picture.id));
    EXPECT_FALSE(picturePlace(picture).overlaps(name)) << picturePlace(picture) << ", name " << name;
    for (const stcArea& area : areasAt(*menu, picture.id + 100, 20)) {
      EXPECT_FALSE(area.y.overlaps(name)) << "highlight " << area.y << ", name " << name;
    }
  }
  // The items' columns on the board, 42 pixels each.
  std::vector<int> columns;
  for (const Tavrin::stcCollectionTableData& row : content.collectionTable) {
    for (int col = 0; col < 32; ++col) {
      if (row.cells[col] > 0) columns.push_back(col);
    }
  }
  ASSERT_GE(columns.size(), 2u);
  int nearest = 32;
  for (std::size_t i = 1; i < columns.size(); ++i) nearest = std::min(nearest, columns[i] - columns[i - 1]);
  for (const Tavrin::stcCollectionString& string : content.collectionStrings) {
    const float half = textWidth(string.text) / 2.0f;
    for (const stcArea& corner : areasAt(*menu, 10)) {
      SCOPED_TRACE(string.text);
      EXPECT_FALSE(corner.y.overlaps(name) && corner.x.overlaps({-half, half}))
          << "cursor " << corner.x << " x " << corner.y;
      const float next = static_cast<float>(nearest) * 42.0f;
      for (const Tavrin::stcCollectionTexture& picture : content.collectionTextures) {
        const stcSpan across = {next - static_cast<float>(picture.originX),
                                next - static_cast<float>(picture.originX) + static_cast<float>(picture.width)};
        EXPECT_FALSE(corner.y.overlaps(picturePlace(picture)) && corner.x.overlaps(across))
            << "cursor " << corner.x << " x " << corner.y << " over the next item";
      }
    }
  }
}

// Boxes drawn behind texts hold them whole, and lines of the frames cross none (the guides, the
// page number, the key page's device names).
TEST(SampleMenuData, TheMenuBoxesHoldTheirTextsAndTheFramesCrossNone) {
  using namespace Tavrin::menuinternal;
  const tools::SampleContent& content = gatherSampleContent();
  const tools::MrwSet* menu = findSet(content, kMenuFile, "010300");
  ASSERT_NE(menu, nullptr);
  const stcSpan pageNumber = capitalsOfLine(kPageNumberY, 1.0f);
  const stcSpan guide = capitalsOfLine(kGuideY, 1.0f);
  const stcSpan upperGuide = capitalsOfLine(kGuideUpperY, 1.0f);
  // The map's record list, eight rows from the top of a paged text, in the records' font (its
  // names in the texts' font).
  const int recordFont = fontOfString(content, 2003);
  const float step = 4.0f + static_cast<float>(tools::sampleFontLayout(recordFont).cellHeight) * 0.5f;
  const float lastRow = kPagedTextTop + 7 * step;
  const stcArea list = {
      {kRecordNameX, kRecordTimeX},
      {std::min(capitalsOfLine(kPagedTextTop, 1.0f).from, capitalsIn(recordFont, kPagedTextTop, 1.0f).from),
       std::max(capitalsOfLine(lastRow, 1.0f).to, capitalsIn(recordFont, lastRow, 1.0f).to)}};
  const std::vector<stcArea> dialog = areasAt(*menu, kDialogMotion);
  ASSERT_EQ(dialog.size(), 1u);
  EXPECT_TRUE(dialog[0].x.from <= list.x.from && list.x.to <= dialog[0].x.to && dialog[0].y.from <= list.y.from &&
              list.y.to <= dialog[0].y.to)
      << "question box " << dialog[0].x << " x " << dialog[0].y << ", record list " << list.x << " x " << list.y;
  for (const stcArea& box : areasAt(*menu, kDialogMotionNote)) {
    EXPECT_FALSE(box.y.overlaps(pageNumber)) << "note " << box.y << ", page number " << pageNumber;
  }
  for (const int motion : {kFrameMotion, kFrameMotionOptions}) {
    for (const stcArea& bar : areasAt(*menu, motion)) {
      SCOPED_TRACE("frame " + std::to_string(motion) + " bar " + std::to_string(bar.x.from) + "," +
                   std::to_string(bar.y.from));
      const bool across = bar.x.to - bar.x.from > bar.y.to - bar.y.from;
      if (across) {
        for (const stcSpan& line : {pageNumber, guide, upperGuide}) EXPECT_FALSE(bar.y.overlaps(line)) << line;
      } else if (bar.y.overlaps(upperGuide)) {
        EXPECT_FALSE(bar.x.overlaps({kGuideX - 200.0f, kGuideX})) << "the right end of a guide";
      }
    }
  }
  // The key page's device names (keyboard, pad) with the box of the one shown.
  for (const stcArea& bar : areasAt(*menu, kFrameMotionOptions)) {
    for (const int motion : {1010, 1015}) {
      for (const stcArea& name : areasAt(*menu, motion)) {
        EXPECT_FALSE(bar.x.overlaps(name.x) && bar.y.overlaps(name.y))
            << "motion " << motion << " " << name.x << " x " << name.y << ", bar " << bar.x << " x " << bar.y;
      }
    }
  }
  // Each switch's values, either set, lie on their row of the display page.
  const std::vector<stcArea> rows = areasAt(*menu, 400);
  for (const int motion : {426, 427, 436, 437, 438, 439, 442, 443, 460, 461, 462, 463, 464, 465, 466, 467}) {
    for (const stcArea& value : areasAt(*menu, motion)) {
      const bool onARow = std::any_of(rows.begin(), rows.end(), [&value](const stcArea& row) {
        return row.x.from <= value.x.from && value.x.to <= row.x.to && row.y.from <= value.y.from &&
               value.y.to <= row.y.to;
      });
      EXPECT_TRUE(onARow) << "motion " << motion << ": " << value.x << " x " << value.y;
    }
  }
}

// The drawn line of a text of the sample's fonts in a language: its width and how far its ink
// starts from either end (its spaces are not seen; the room of a button's icon is).
struct stcDrawnLine {
  float width = 0.0f;
  float blankLeft = 0.0f;
  float blankRight = 0.0f;
};
stcDrawnLine drawnLine(const std::string& line, int font, std::int16_t language) {
  const std::string full = Tavrin::textToFullWidth(line, language);
  std::vector<std::pair<float, bool>> pieces;  // the room of each character, and whether it is blank
  for (std::size_t at = 0; at < full.size();) {
    const auto lead = static_cast<std::uint8_t>(full[at]);
    const std::size_t bytes = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const std::string c = full.substr(at, bytes);
    const std::string shown = Tavrin::textExpandIcons(c);
    float room = 0.0f;
    for (std::size_t i = 0; i < shown.size();) {
      const auto first = static_cast<std::uint8_t>(shown[i]);
      const std::size_t length = first < 0xC0 ? 1 : first < 0xE0 ? 2 : first < 0xF0 ? 3 : 4;
      int offset = 0;
      room += static_cast<float>(tools::sampleFontAdvance(font, shown.substr(i, length), offset)) * 0.5f;
      i += length;
    }
    pieces.push_back({room, c == " " || c == "\xE3\x80\x80"});
    at += bytes;
  }
  stcDrawnLine out;
  for (const auto& piece : pieces) out.width += piece.first;
  for (auto it = pieces.begin(); it != pieces.end() && it->second; ++it) out.blankLeft += it->first;
  for (auto it = pieces.rbegin(); it != pieces.rend() && it->second; ++it) out.blankRight += it->first;
  return out;
}

// The paged views (a note of the collection, the map's record list) show their page turns in the
// middle of the lowest line: the icons of the page-turn keys (48 wide, from 38 left of the middle)
// with an arrow text centred on the middle, its ink on the side of the icons its turn goes to, and
// the guide line ends right of them all, in English and in the Japanese form of the texts (its
// spaces full width). The keyboard's icons are the widest.
TEST(SampleMenuData, ThePagedViewsGuidesEndRightOfThePageTurns) {
  using namespace Tavrin::menuinternal;
  const tools::SampleContent& content = gatherSampleContent();
  const auto note = [&content](int id) {
    for (const Tavrin::stcNoteString& record : content.noteStrings) {
      if (record.id == id) return record;
    }
    ADD_FAILURE() << "no note string " << id;
    return Tavrin::stcNoteString{};
  };
  const auto string = [&content](int id) {
    for (const Tavrin::stcString& record : content.strings) {
      if (record.id == id) return record;
    }
    ADD_FAILURE() << "no string " << id;
    return Tavrin::stcString{};
  };
  const stcSpan icons = {kScreenCentreX - 38.0f, kScreenCentreX - 38.0f + 28.0f + 48.0f};
  struct Guide {
    const char* view;
    std::vector<int> ids;
    const char* prefix;
  };
  const Guide guides[] = {{"a note", {2016, 2021, 2017, 2031}, ""}, {"the record list", {2031}, " "}};
  for (const std::int16_t language : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "language " << language);
    const Tavrin::stcNoteString previous = note(9000);
    const Tavrin::stcNoteString next = note(9001);
    const stcDrawnLine back = drawnLine(previous.text, previous.font, language);
    const stcDrawnLine on = drawnLine(next.text, next.font, language);
    const stcSpan backInk = {kScreenCentreX - back.width / 2.0f + back.blankLeft,
                             kScreenCentreX + back.width / 2.0f - back.blankRight};
    const stcSpan onInk = {kScreenCentreX - on.width / 2.0f + on.blankLeft,
                           kScreenCentreX + on.width / 2.0f - on.blankRight};
    EXPECT_LE(backInk.to, icons.from) << "the previous page's text " << backInk;
    EXPECT_GE(onInk.from, icons.to) << "the next page's text " << onInk;
    for (const Guide& guide : guides) {
      SCOPED_TRACE(guide.view);
      std::string line = guide.prefix;
      for (std::size_t i = 0; i < guide.ids.size(); ++i)
        line += (i > 0 ? " " : "") + std::string(string(guide.ids[i]).text);
      const stcDrawnLine drawn = drawnLine(line, string(guide.ids.front()).font, language);
      const float inkLeft = kGuideX - drawn.width + drawn.blankLeft;
      EXPECT_GT(inkLeft, std::max(icons.to, onInk.to)) << "\"" << line << "\"";
    }
  }
}

// The icon sheet stays on the device for the whole game: it is stored in 16-bit B4G4R4A4 pixels,
// half the memory of full colour, which loses nothing of its clear ground and opaque flat greys.
TEST(SampleMenuData, TheIconSheetIsStoredInSixteenBitPixelsOfClearGroundAndOpaqueGreys) {
  const tools::SampleContent& content = gatherSampleContent();
  const auto member = std::find_if(content.commonTextures.begin(), content.commonTextures.end(),
                                   [](const auto& texture) { return texture.name == "icons.imy"; });
  ASSERT_NE(member, content.commonTextures.end());
  Dovk::Gra::CImgDecoderImy decoder(member->image.data(), member->image.size(), "icons.imy");
  void* pixels = nullptr;
  std::uint32_t* palette = nullptr;
  ASSERT_TRUE(decoder.decode(pixels, palette));
  Dovk::Gra::SDecodedImage sheet = decoder.result(pixels, palette);
  EXPECT_EQ(sheet.format, Dovk::Gra::kTextureFormatBgra4444);
  EXPECT_EQ(sheet.width, Tavrin::kIconCellPixels * Tavrin::kIconCellsPerRow);
  EXPECT_EQ(sheet.height, Tavrin::kIconCellPixels * 10);
  if (sheet.format == Dovk::Gra::kTextureFormatBgra4444) {
    const auto* units = static_cast<const std::uint8_t*>(sheet.pixels);
    for (std::size_t at = 0; at + 1 < sheet.pixelBytes; at += 2) {
      const int unit = units[at] | units[at + 1] << 8;
      const int grey = unit & 0xF;
      const bool flat = unit == 0 || unit == (0xF000 | grey << 8 | grey << 4 | grey);
      if (!flat) {
        ADD_FAILURE() << "pixel " << at / 2 << " is 0x" << std::hex << unit;
        break;
      }
    }
  }
  Dovk::Gra::freeDecodedImage(sheet);
}

// The icon sheet names keys and buttons in strokes at least 8 texels thick: two pixels of the menu's
// screen at the smallest size the menu draws an icon (32 pixels for its 128), one pixel of a window
// half that size.
TEST(SampleMenuData, TheIconsNamesAreDrawnInStrokesLegibleAtTheSizeOfTheGuides) {
  const tools::SampleContent& content = gatherSampleContent();
  const auto member = std::find_if(content.commonTextures.begin(), content.commonTextures.end(),
                                   [](const auto& texture) { return texture.name == "icons.imy"; });
  ASSERT_NE(member, content.commonTextures.end());
  const decodertest::Decoded sheet = decodertest::decodeWith<Dovk::Gra::CImgDecoderImy>(
      decodertest::Bytes(member->image.begin(), member->image.end()));
  ASSERT_TRUE(sheet.ok) << sheet.log;
  constexpr int kCell = Tavrin::kIconCellPixels;
  const int width = kCell * Tavrin::kIconCellsPerRow;
  const int height = static_cast<int>(sheet.pixels.size() / 2) / width;
  // The names are white (B4G4R4A4 pixels); the keys' rims are lighter than their faces but not white.
  const auto named = [&sheet](int x, int y) {
    const std::size_t at =
        (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 2;
    return sheet.pixels[at] == 0xFF && sheet.pixels[at + 1] == 0xFF;
  };
  int cells = 0;
  for (int top = 0; top + kCell <= height; top += kCell) {
    for (int left = 0; left < width; left += kCell) {
      SCOPED_TRACE(testing::Message() << "cell " << (top / kCell) * Tavrin::kIconCellsPerRow + left / kCell);
      int thinnest = kCell;
      bool any = false;
      for (const bool across : {true, false}) {
        for (int line = 0; line < kCell; ++line) {
          int run = 0;
          for (int step = 0; step <= kCell; ++step) {
            const int x = left + (across ? step : line);
            const int y = top + (across ? line : step);
            if (step < kCell && named(x, y)) {
              ++run;
              continue;
            }
            if (run > 0) thinnest = std::min(thinnest, run);
            any = any || run > 0;
            run = 0;
          }
        }
      }
      if (!any) continue;
      ++cells;
      EXPECT_GE(thinnest, 8);
    }
  }
  EXPECT_GE(cells, 100);
}

}  // namespace

// The question box (of the quit, travel and time-attack questions) and the note's page hide the
// page behind them.
TEST(SampleMenuData, TheQuestionBoxAndTheNotePageAreOpaque) {
  const tools::SampleContent& content = gatherSampleContent();
  const tools::MrwSet* menu = findSet(content, kMenuFile, "010300");
  ASSERT_NE(menu, nullptr);
  for (const int motion : {390, 800}) {
    SCOPED_TRACE(motion);
    const tools::MrwSequence* sequence = findSequence(*menu, motion);
    ASSERT_NE(sequence, nullptr);
    const std::vector<int> alphas = alphasAt(*menu, *sequence, 0);
    EXPECT_FALSE(alphas.empty());
    EXPECT_EQ(alphas, repeated(0xFF, alphas.size()));
  }
}
