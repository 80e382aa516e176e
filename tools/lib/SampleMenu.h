#pragma once
// The pause menu's part of the sample tree (see addSampleMenu), in three files: the sprite set
// (SampleMenu.cpp), the castle map, the collection board and the menu's texts (SampleMenuBoard.cpp)
// and the texture table's unseen mark and button icons (SampleMenuIcons.cpp).
#include <string>
#include <vector>

#include "tools/lib/SampleContent.h"

namespace tools {

// The menu's animation file (bank 6) and its sprite set.
constexpr int kSampleMenuAnimeFile = 10000;
constexpr int kSampleMenuSetId = 10300;

// The castle map: a room per stage (its cell), the corridors between them (-1 vertical, -2
// horizontal), the stages' names, the collection items whose markers the rooms show, the time
// attacks and their best-time ids; the collection board with its items and notes; the menu's texts
// in the string table.
void addSampleMenuBoard(SampleContent& content);
// The texture table's unseen mark (800) and the icon sheet (801), each key and button labelled.
void addSampleMenuIcons(SampleContent& content);

// A cell of the castle map's table.
struct SampleMapCell {
  int value;  // a stage, or -1 / -2 for a corridor
  int col;
  int row;
};
const std::vector<SampleMapCell>& sampleMapCells();

// The time attacks of the sample tree: their ids (1, 2, ...), start stages and kinds (goal types), in
// table order.
struct SampleTimeAttack {
  int id;
  int startStage;
  int kind;
};
const std::vector<SampleTimeAttack>& sampleTimeAttacks();

// The collection items: their ids (collected with flag 3000 + id) and the stages whose map rooms
// mark them.
struct SampleCollectionItem {
  int id;
  int stage;
};
const std::vector<SampleCollectionItem>& sampleCollectionItems();

}  // namespace tools
