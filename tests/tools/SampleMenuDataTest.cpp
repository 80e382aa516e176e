// The pause menu's data on the sample tree: a castle map with a named room for every stage, joined
// by corridors, with time attacks and the markers of the collection's items; the pictures that
// change with the volume levels; the highlights and the colour-mode marker that fade out.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "tools/lib/SampleContent.h"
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

}  // namespace
