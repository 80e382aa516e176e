// The pause menu's castle map and collection board on the sample tree, and the menu's texts.
//
// The map has a room for every stage of the tree, two rows joined by corridors; a part that adds a
// stage adds its room with one line of kBoardMapCells (and a corridor to a neighbour) and its name
// with one line of kBoardStageNames. The rooms show once their stages are visited (flag 2000 +
// stage), the markers of the collection items of their stages once the area's map item is found
// (flag 950 for the stages 101 to 199), the records once the time attacks are cleared (flag 5100 +
// id) and the menu has the time attacks (flag 3305).
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "game/Database.h"
#include "tools/lib/SampleBlan.h"
#include "tools/lib/SampleCreatures.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleFont.h"
#include "tools/lib/SampleHazards.h"
#include "tools/lib/SampleMenu.h"
#include "tools/lib/SamplePlatforms.h"
#include "tools/lib/SampleSpawner.h"

namespace tools {

namespace {

constexpr int kBoardVertical = -1;
constexpr int kBoardHorizontal = -2;

// The map writes a highlighted stage's name centred 6 above its point and the records of its time
// attacks at half size from 23 below it, and the texts do not scale with the map's zoom. Each room
// is a plain panel behind those texts (the name, at most 140 wide, and two lines of records), with
// the rims of the frame and the highlight around it: they all stay off the texts at the opening
// zoom. Rooms stand three columns (171 pixels) and two rows (92 pixels) apart.
constexpr int kBoardRoomHalfWidth = 76;
constexpr int kBoardRoomAbove = 26;
constexpr int kBoardRoomBelow = 60;
constexpr int kBoardRoomWidth = 2 * kBoardRoomHalfWidth;
constexpr int kBoardRoomHeight = kBoardRoomAbove + kBoardRoomBelow;
constexpr int kBoardColPixels = 57;
constexpr int kBoardRowPixels = 46;
constexpr int kBoardRoomCols = 3;
constexpr int kBoardRoomRows = 2;
// A corridor fills the gap between two rooms: the cell right of a room in a row (the next one stays
// empty), the cell below a room between the rows. No two pictures of the map overlap (the rooms
// are drawn at the page's alpha while it fades).
constexpr int kBoardCorridorThickness = 6;
constexpr int kBoardGapAcross = kBoardRoomCols * kBoardColPixels - kBoardRoomWidth;
constexpr int kBoardGapDown = kBoardRoomRows * kBoardRowPixels - kBoardRoomHeight;
// The corridors across run at the height of the names, the ones down at the rooms' middles.
constexpr int kBoardCorridorY = -4;

// First row left to right, down at the end, second row back.
const std::vector<SampleMapCell> kBoardMapCells = {
    {kSampleFirstStage, 3, 4},   {kBoardHorizontal, 4, 4},  {kSampleSecondStage, 6, 4},    {kBoardHorizontal, 7, 4},
    {kSampleSpawnerStage, 9, 4}, {kBoardHorizontal, 10, 4}, {kSamplePlatformStage, 12, 4}, {kBoardVertical, 12, 5},
    {kSampleHazardStage, 12, 6}, {kBoardHorizontal, 10, 6}, {kSampleCreatureStage, 9, 6},  {kBoardHorizontal, 7, 6},
    {kSampleBossStage, 6, 6},    {kBoardHorizontal, 4, 6},  {kSampleViolaStage, 3, 6},
};

// At most 140 pixels wide in the sample's font, as the rooms hold them.
const std::pair<int, const char*> kBoardStageNames[] = {
    {kSampleFirstStage, "ENTRANCE"},    {kSampleSecondStage, "GALLERY"}, {kSampleSpawnerStage, "LIBRARY"},
    {kSamplePlatformStage, "WORKSHOP"}, {kSampleHazardStage, "BOILERS"}, {kSampleCreatureStage, "GARDEN"},
    {kSampleBossStage, "THRONE"},       {kSampleViolaStage, "BALLROOM"},
};

// Timed from entering the stage until leaving it (goal type 1: a gimmick's goal, which the sample
// stages do not have), so ordinary play is not held up by them; the boilers have two quests (goal
// type 2, the kind of the several time attacks of one stage, which the record list numbers).
const std::vector<SampleTimeAttack> kBoardTimeAttacks = {
    {1, kSampleFirstStage, 1},  {2, kSampleSecondStage, 1}, {3, kSampleSpawnerStage, 1},
    {4, kSampleHazardStage, 2}, {5, kSampleHazardStage, 2},
};

// The letter lies in the gallery, the flower in the garden, the ribbon in the boilers.
const std::vector<SampleCollectionItem> kBoardItems = {
    {1, kSampleSecondStage}, {2, kSampleCreatureStage}, {3, kSampleHazardStage}};

// A plain texture of the bank (BGRA bytes) with filled rectangles on a clear ground.
struct BoardRect {
  int x, y, w, h;
  std::uint8_t red, green, blue;
};
MrwTexture boardSheet(const std::string& name, std::uint16_t width, std::uint16_t height,
                      const std::vector<BoardRect>& rects) {
  MrwTexture texture;
  texture.name = name;
  texture.width = width;
  texture.height = height;
  texture.data.assign(static_cast<std::size_t>(width) * height * 4, 0);
  for (const BoardRect& rect : rects) {
    for (int y = rect.y; y < rect.y + rect.h && y < height; ++y) {
      for (int x = rect.x; x < rect.x + rect.w && x < width; ++x) {
        std::uint8_t* pixel = &texture.data[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
        // A lighter rim shows each picture's edge; not white, so that the white texts drawn over the
        // pictures stand out from it.
        const bool rim = x - rect.x < 2 || y - rect.y < 2 || rect.x + rect.w - x <= 2 || rect.y + rect.h - y <= 2;
        const auto shade = [rim](std::uint8_t channel) {
          return rim ? static_cast<std::uint8_t>(std::min(0xFF, channel + 0x60)) : channel;
        };
        pixel[0] = shade(rect.blue);
        pixel[1] = shade(rect.green);
        pixel[2] = shade(rect.red);
        pixel[3] = 0xFF;
      }
    }
  }
  return texture;
}

// A picture whose top-left lies (originX, originY) left of and above the cell's point: centred on
// it unless given.
Tavrin::stcMapTexture boardPicture(int id, int srcX, int srcY, int width, int height,
                                   std::optional<int> originY = std::nullopt,
                                   std::optional<int> originX = std::nullopt) {
  auto record = zeroedRecord<Tavrin::stcMapTexture>();
  record.id = id;
  record.srcX = srcX;
  record.srcY = srcY;
  record.width = width;
  record.height = height;
  record.originX = originX.value_or(width / 2);
  record.originY = originY.value_or(height / 2);
  return record;
}

template <class T>
T boardText(int id, const std::string& text) {
  auto record = zeroedRecord<T>();
  record.id = id;
  copySampleText(record.text, text);
  record.font = kSampleTextFont;
  return record;
}

void addBoardMap(SampleContent& content) {
  int rows = 0;
  for (const SampleMapCell& cell : kBoardMapCells) rows = std::max(rows, cell.row + 1);
  for (int row = 0; row < rows; ++row) {
    auto record = zeroedRecord<Tavrin::stcMapTableData>();
    record.id = row + 1;
    for (const SampleMapCell& cell : kBoardMapCells) {
      if (cell.row == row) record.cells[cell.col] = cell.value;
    }
    content.mapTable.push_back(record);
  }
  // Sheet A: three room pictures, the vertical and the horizontal corridor (three of each). A
  // corridor cell's picture fills the gap right of the room left of it (below the room above it).
  for (int i = 0; i < 3; ++i) {
    content.mapTextures.push_back(
        boardPicture(610 + i, 0, kBoardRoomHeight * i, kBoardRoomWidth, kBoardRoomHeight, kBoardRoomAbove));
    content.mapTextures.push_back(boardPicture(620 + i, 160 + 12 * i, 0, kBoardCorridorThickness, kBoardGapDown,
                                               kBoardRowPixels - kBoardRoomBelow));
    content.mapTextures.push_back(boardPicture(630 + i, 200, 12 * i, kBoardGapAcross, kBoardCorridorThickness,
                                               kBoardCorridorThickness / 2 - kBoardCorridorY,
                                               kBoardColPixels - kBoardRoomHalfWidth));
    content.mapTextures.push_back(boardPicture(613 + i, 100 * i, 0, 94, 72));
  }
  // Sheet C: the collection marker, not yet found and found, in the gap right of the room's lower
  // half, clear of the highlight around the room and of the corridors.
  for (const int id : {695, 696}) {
    Tavrin::stcMapTexture marker = boardPicture(id, id == 695 ? 0 : 12, 0, 12, 12);
    marker.offsetX = kBoardRoomHalfWidth + 11;
    marker.offsetY = 36;
    content.mapTextures.push_back(marker);
  }
  std::vector<MrwTexture>& sheets = content.bankTextures[kSampleMenuAnimeFile];
  sheets.push_back(boardSheet("30010", 256, 256,
                              {{0, 0, kBoardRoomWidth, kBoardRoomHeight, 0x20, 0x40, 0x70},
                               {0, kBoardRoomHeight, kBoardRoomWidth, kBoardRoomHeight, 0x20, 0x48, 0x60},
                               {0, 2 * kBoardRoomHeight, kBoardRoomWidth, kBoardRoomHeight, 0x28, 0x40, 0x68},
                               {160, 0, kBoardCorridorThickness, kBoardGapDown, 0x80, 0x70, 0x50},
                               {172, 0, kBoardCorridorThickness, kBoardGapDown, 0x80, 0x70, 0x50},
                               {184, 0, kBoardCorridorThickness, kBoardGapDown, 0x80, 0x70, 0x50},
                               {200, 0, kBoardGapAcross, kBoardCorridorThickness, 0x80, 0x70, 0x50},
                               {200, 12, kBoardGapAcross, kBoardCorridorThickness, 0x80, 0x70, 0x50},
                               {200, 24, kBoardGapAcross, kBoardCorridorThickness, 0x80, 0x70, 0x50}}));
  sheets.push_back(boardSheet("30011", 512, 128, {{0, 0, 294, 72, 0x60, 0x40, 0xA0}}));
  sheets.push_back(boardSheet("30002", 32, 16, {{0, 0, 12, 12, 0x80, 0x80, 0x80}, {12, 0, 12, 12, 0xFF, 0xD0, 0x20}}));
  // The names: the string table's for the highlights, the map strings' for the record list. The
  // first hall's string is also the one the stage shows as the notice of a collected item (none of
  // the sample stages gives one in play): the map reads right.
  for (const auto& [stage, name] : kBoardStageNames) {
    addSampleString(content, stage, name, kSampleTextFont);
    content.mapStrings.push_back(boardText<Tavrin::stcMapString>(stage, name));
  }
  for (const SampleCollectionItem& item : kBoardItems) {
    const auto map = std::find_if(content.maps.begin(), content.maps.end(),
                                  [&item](const Tavrin::stcMapData& record) { return record.id == item.stage; });
    if (map == content.maps.end()) throw std::logic_error("a collection item in a stage the tree does not have");
    map->collectionId = item.id;
  }
  for (const SampleTimeAttack& attack : kBoardTimeAttacks) {
    auto record = zeroedRecord<Tavrin::stcTimeAttack>();
    record.id = attack.id;
    record.startStage = attack.startStage;
    record.goalType = attack.kind;
    content.timeAttacks.push_back(record);
  }
}

// The collection board: three items in a row (a note, a message, the head decoration), three
// columns (126 pixels) apart, so that the corners of the cursor around one clear the next. The
// board writes an item's name below its point: the pictures stand above it.
constexpr int kBoardItemAbove = 22;
constexpr int kBoardItemCols = 3;

void addBoardCollection(SampleContent& content) {
  struct BoardItem {
    int kind;
    int param;
    const char* name;
  };
  const BoardItem items[] = {{2, 1, "OLD LETTER"}, {3, 10, "PRESSED FLOWER"}, {4, 11, "RIBBON"}};
  auto row = zeroedRecord<Tavrin::stcCollectionTableData>();
  row.id = 1;
  for (std::size_t i = 0; i < std::size(items); ++i) {
    const BoardItem& item = items[i];
    const int id = kBoardItems.at(i).id;
    row.cells[20 + kBoardItemCols * static_cast<int>(i)] = id;
    auto data = zeroedRecord<Tavrin::stcCollectionData>();
    data.id = id;
    data.nameId = id;
    data.textureId = 1300 + static_cast<int>(i);
    data.kind = item.kind;
    data.param = item.param;
    content.collections.push_back(data);
    Tavrin::stcCollectionTexture texture{};
    static_cast<Tavrin::stcMapTexture&>(texture) =
        boardPicture(1300 + static_cast<int>(i), 36 * static_cast<int>(i), 0, 32, 32, kBoardItemAbove);
    content.collectionTextures.push_back(texture);
    content.collectionStrings.push_back(boardText<Tavrin::stcCollectionString>(id, item.name));
  }
  content.collectionTable.push_back(row);
  const std::pair<int, const char*> texts[] = {
      {2001, "WATCH THE EVENT?"}, {10, "A FLOWER FROM/THE CASTLE GARDEN"}, {11, "WEAR THE RIBBON?"}};
  for (const auto& [id, text] : texts)
    content.collectionStrings.push_back(boardText<Tavrin::stcCollectionString>(id, text));
  content.bankTextures[kSampleMenuAnimeFile].push_back(boardSheet(
      "30030", 128, 32,
      {{0, 0, 32, 32, 0xE0, 0xD0, 0x90}, {36, 0, 32, 32, 0xD0, 0x60, 0xA0}, {72, 0, 32, 32, 0x40, 0xA0, 0xE0}}));
  // The note of the letter, two pages, and the page texts.
  const std::pair<int, const char*> pages[] = {{1, "DEAR SISTER,/THE CASTLE IS COLD."}, {2, "COME HOME SOON!"}};
  int id = 1;
  for (const auto& [page, text] : pages) {
    auto record = boardText<Tavrin::stcNoteString>(id++, text);
    record.noteId = 1;
    record.page = page;
    content.noteStrings.push_back(record);
  }
  // The menu draws both page turns at the middle of the guide line, around the icons of their keys
  // (from 38 left to 38 right of the middle): an arrow each, held off to its side by ideographic
  // spaces, as wide in Japanese as in English.
  const std::pair<int, const char*> pageTexts[] = {{9000, "<\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80"},
                                                   {9001, "\xE3\x80\x80\xE3\x80\x80\xE3\x80\x80>"},
                                                   {9002, "PAGE %d OF %d"}};
  for (const auto& [textId, text] : pageTexts)
    content.noteStrings.push_back(boardText<Tavrin::stcNoteString>(textId, text));
}

// The menu's questions, choices and guides. A guide names its buttons with the placeholders the
// game draws as the icons of the keys (or pad buttons) bound to them: ① back, ② decide, ③ apply,
// ④ time attack, ⑤⑥ the tabs, ⑦ the left stick's keys, ⑪ select; each word follows its icon
// without a space. The guides are short, so that the lowest line of a paged view starts right of
// its page turns in the middle of the line, in Japanese too, where the spaces between the entries
// are full width: the first entry, the tabs, is left empty (the tab bar shows the tab keys' icons
// beside its arrows) and the keys that move the cursor have no word.
void addBoardTexts(SampleContent& content) {
  const std::pair<int, const char*> texts[] = {
      {2001, "RESTART THIS STAGE?"},
      {2002, "TRAVEL TO THIS STAGE?"},
      {2004, "TOTAL"},
      {2005, "START THE TIME ATTACK?"},
      {2006, "WHICH TIME ATTACK?"},
      {2007, "1"},
      {2008, "2"},
      {2009, "3"},
      {2010, "YES"},
      {2011, "NO"},
      {2012, "DELETE THE SAVE DATA?"},
      {2013, "REALLY DELETE IT?"},
      {2014, "THE SAVE DATA WAS DELETED."},
      {2015, "YOU CANNOT GO THERE NOW."},
      {2023, "RESET THE RECORD?"},
      {2024, "WHICH RECORD?"},
      {2025, "LEAVE WITHOUT APPLYING?"},
      {2026, "QUIT THE GAME?"},
      {2030, "RESTORE THE DEFAULTS?"},
  };
  for (const auto& [id, text] : texts) addSampleString(content, id, text, kSampleTextFont);
  constexpr const char* kBack = "\xE2\x91\xA0";
  constexpr const char* kDecide = "\xE2\x91\xA1";
  constexpr const char* kApply = "\xE2\x91\xA2";
  constexpr const char* kTimeAttack = "\xE2\x91\xA3";
  constexpr const char* kLeftStick = "\xE2\x91\xA6";
  constexpr const char* kSelect = "\xE2\x91\xAA";
  struct GuideEntry {
    int id;
    const char* icon;
    const char* word;
  };
  const GuideEntry guides[] = {
      {2016, "", ""},
      {2017, kDecide, "OK"},
      {2018, kTimeAttack, "TIME ATTACK"},
      {2019, kApply, "RECORDS"},
      {2021, kLeftStick, ""},
      {2022, kSelect, "RESET"},
      {2027, kApply, "APPLY"},
      {2028, kDecide, "CHANGE"},
      {2029, kSelect, "DEFAULTS"},
      {2031, kBack, "BACK"},
      {2032, kDecide, "CHOOSE"},
  };
  for (const GuideEntry& guide : guides) {
    addSampleString(content, guide.id, std::string(guide.icon) + guide.word, kSampleTextFont);
  }
  // The font of the records (its text is not shown).
  addSampleString(content, 2003, "00:00:00", kSampleRecordFont);
}

}  // namespace

const std::vector<SampleMapCell>& sampleMapCells() { return kBoardMapCells; }
const std::vector<SampleTimeAttack>& sampleTimeAttacks() { return kBoardTimeAttacks; }
const std::vector<SampleCollectionItem>& sampleCollectionItems() { return kBoardItems; }

void addSampleMenuBoard(SampleContent& content) {
  addBoardMap(content);
  addBoardCollection(content);
  addBoardTexts(content);
}

}  // namespace tools
