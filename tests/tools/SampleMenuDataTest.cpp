// The pause menu's data on the sample tree: a castle map with a named room for every stage, joined
// by corridors, with time attacks and the markers of the collection's items; the pictures that
// change with the volume levels; the highlights and the colour-mode marker that fade out; texts the
// pages write clear of the pictures drawn with them (the rooms and frames of the map, the items of
// the board, the boxes behind the record list and a note, the frame and the switch rows).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "game/menu/MenuInternal.h"
#include "game/menu/PauseMenu.h"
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
  // Each corridor has a room at both ends; from the first room every other is reached.
  std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> links;
  for (const auto& [place, value] : cells) {
    if (value > 0) continue;
    SCOPED_TRACE("corridor at " + std::to_string(place.first) + "," + std::to_string(place.second));
    const bool vertical = value == -1;
    const std::pair<int, int> ends[2] = {{place.first - (vertical ? 0 : 1), place.second - (vertical ? 1 : 0)},
                                         {place.first + (vertical ? 0 : 1), place.second + (vertical ? 1 : 0)}};
    for (const auto& end : ends) {
      ASSERT_TRUE(cells.count(end) == 1 && cells[end] > 0) << "leads nowhere";
    }
    links[ends[0]].push_back(ends[1]);
    links[ends[1]].push_back(ends[0]);
  }
  std::set<int> reached;
  std::vector<std::pair<int, int>> todo = {links.begin()->first};
  std::set<std::pair<int, int>> seen = {todo.front()};
  while (!todo.empty()) {
    const std::pair<int, int> at = todo.back();
    todo.pop_back();
    reached.insert(cells[at]);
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

// The map writes a room's name on a line that ends kMapTextGap above the room's picture (or the
// cursor's reach, when that is higher) and its records, at full size, on lines from kMapTextGap
// below the picture (or the cursor's reach); the room's picture scales with the zoom, the texts do
// not. The pictures drawn with the room (its corridors, its marker, the frame of the current stage
// and the highlight) stay clear of both at every zoom, the rooms of the other rows at the opening
// zoom.
TEST(SampleMenuData, TheMapWritesNamesAndRecordsClearOfThePicturesAroundThem) {
  using Tavrin::menuinternal::kMapCursorReach;
  using Tavrin::menuinternal::kMapTextGap;
  const tools::SampleContent& content = gatherSampleContent();
  const tools::MrwSet* menu = findSet(content, kMenuFile, "010300");
  ASSERT_NE(menu, nullptr);
  const tools::SampleFontLayout layout = tools::sampleFontLayout(tools::kSampleTextFont);
  const float lineHeight = 0.5f * static_cast<float>(layout.cellHeight);
  const float lineStep = lineHeight + 4.0f;  // the line gap of the sample's fonts
  // The most records a room shows: the stage with the most time attacks.
  std::map<int, int> attacksOfStage;
  for (const tools::SampleTimeAttack& attack : tools::sampleTimeAttacks()) ++attacksOfStage[attack.startStage];
  int recordLines = 0;
  for (const auto& stage : attacksOfStage) recordLines = std::max(recordLines, stage.second);
  ASSERT_GE(recordLines, 2);
  std::map<std::pair<int, int>, int> cells;
  for (const tools::SampleMapCell& cell : tools::sampleMapCells()) cells[{cell.col, cell.row}] = cell.value;
  std::map<int, std::string> names;
  for (const Tavrin::stcString& string : content.strings) names[string.id] = string.text;
  for (const float zoom : {1.0f, 0.75f, 0.5f}) {
    // Room pictures 610 to 612, horizontal corridors 630 to 632.
    for (int pick = 0; pick < 3; ++pick) {
      SCOPED_TRACE(testing::Message() << "zoom " << zoom << ", picture " << pick);
      const Tavrin::stcMapTexture* room = findPicture(content.mapTextures, 610 + pick);
      const Tavrin::stcMapTexture* across = findPicture(content.mapTextures, 630 + pick);
      ASSERT_NE(room, nullptr);
      ASSERT_NE(across, nullptr);
      const auto scaled = [zoom](const stcSpan& span) { return stcSpan{span.from * zoom, span.to * zoom}; };
      const stcSpan picture = scaled(picturePlace(*room));
      const float nameBottom = std::min(picture.from, -kMapCursorReach) - kMapTextGap;
      const float recordsTop = std::max(picture.to, kMapCursorReach) + kMapTextGap;
      std::vector<stcSpan> texts = {capitalsOfLine(nameBottom - lineHeight / 2.0f, 1.0f)};
      for (int line = 0; line < recordLines; ++line) {
        texts.push_back(capitalsOfLine(recordsTop + lineHeight / 2.0f + static_cast<float>(line) * lineStep, 1.0f));
      }
      std::vector<std::pair<std::string, stcSpan>> drawn = {{"room", picture},
                                                            {"corridor", scaled(picturePlace(*across))}};
      for (const int marker : {695, 696}) {
        const Tavrin::stcMapTexture* found = findPicture(content.mapTextures, marker);
        ASSERT_NE(found, nullptr);
        const stcSpan place = picturePlace(*found);
        drawn.push_back({"marker", scaled({place.from + static_cast<float>(found->offsetY),
                                           place.to + static_cast<float>(found->offsetY)})});
      }
      for (const int motion : {690, 680}) {
        for (const stcArea& area : areasAt(*menu, motion, 20)) drawn.push_back({"motion", scaled(area.y)});
      }
      for (const auto& [what, place] : drawn) {
        for (const stcSpan& text : texts)
          EXPECT_FALSE(place.overlaps(text)) << what << " " << place << ", text " << text;
      }
    }
  }
  // At the opening zoom the texts stay clear of the rooms of the other rows whose pictures they
  // would reach across; a corridor going down from a room would cross its records; a name reaches
  // no other room of its row.
  const Tavrin::stcMapTexture* roomPicture = findPicture(content.mapTextures, 610);
  const stcSpan picture = picturePlace(*roomPicture);
  const float roomHalf = static_cast<float>(roomPicture->width) / 2.0f;
  for (const tools::SampleMapCell& room : tools::sampleMapCells()) {
    if (room.value <= 0) continue;
    SCOPED_TRACE("stage " + std::to_string(room.value));
    const int lines = attacksOfStage.count(room.value) != 0 ? attacksOfStage[room.value] : 0;
    if (lines > 0) {
      EXPECT_EQ(cells.count({room.col, room.row + 1}), 0u) << "a corridor below the records";
    }
    const float nameBottom = std::min(picture.from, -kMapCursorReach) - kMapTextGap;
    const float recordsTop = std::max(picture.to, kMapCursorReach) + kMapTextGap;
    const stcSpan name = capitalsOfLine(nameBottom - lineHeight / 2.0f, 1.0f);
    const stcSpan records = {recordsTop, recordsTop + static_cast<float>(lines) * lineStep};
    float reach = 1000.0f;
    for (const tools::SampleMapCell& other : tools::sampleMapCells()) {
      if (other.value <= 0 || other.value == room.value) continue;
      const float dx = static_cast<float>(std::abs(other.col - room.col)) * Tavrin::kMapColPixels;
      const float dy = static_cast<float>(other.row - room.row) * Tavrin::kMapRowPixels;
      if (other.row == room.row) {
        reach = std::min(reach, dx - roomHalf);
        continue;
      }
      const stcSpan place = {picture.from + dy, picture.to + dy};
      if (dx - roomHalf < textWidth(names[room.value]) / 2.0f) {
        EXPECT_FALSE(place.overlaps(name)) << "the room of stage " << other.value;
      }
      if (lines > 0) EXPECT_FALSE(place.overlaps(records)) << "the room of stage " << other.value;
    }
    EXPECT_LT(textWidth(names[room.value]) / 2.0f, reach) << names[room.value];
  }
}

// The board writes an item's name centred 23 below the item's point, under its picture and its
// highlight.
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
  // The map's record list, eight rows from the top of a paged text.
  const tools::SampleFontLayout layout = tools::sampleFontLayout(tools::kSampleTextFont);
  const float step = 4.0f + static_cast<float>(layout.cellHeight) * 0.5f;
  const stcArea list = {{kRecordNameX, kRecordTimeX},
                        {capitalsOfLine(kPagedTextTop, 1.0f).from, capitalsOfLine(kPagedTextTop + 7 * step, 1.0f).to}};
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
