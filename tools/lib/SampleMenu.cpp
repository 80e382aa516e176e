// The pause menu's part of the sample tree: the sprite set of the menu (data id 10300 of animation
// file 10000, bank 6) drawn as plain boxes at the places of the menu's hit rectangles, the picture
// sheets of the map and the collection (textures of that bank), the unseen mark and the icon sheet
// of the texture table, the menu's texts, the map and collection tables and the menu's sounds.
//
// The castle map names rooms for stages 101 and 102 joined by a corridor; a part that adds a stage
// adds its room with one line of kSampleMapRooms (and a corridor to a neighbour).
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "game/Database.h"
#include "platform/sound/SoundEngine.h"
#include "tools/lib/ImyWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/TexturePackWriter.h"

namespace tools {

namespace {

// The menu's sprite set: file and data id of the menu.
constexpr int kMenuAnimeFile = 10000;
constexpr int kMenuSetId = 10300;

// Colours, red lowest (0xAABBGGRR).
constexpr std::uint32_t kMenuDim = 0xB0000000u;
constexpr std::uint32_t kMenuPanel = 0xF0503018u;
constexpr std::uint32_t kMenuPanelOptions = 0xF0184830u;
constexpr std::uint32_t kMenuLabel = 0xFFA0A0A0u;
constexpr std::uint32_t kMenuBar = 0xFF20C0FFu;
constexpr std::uint32_t kMenuRow = 0x60FFFFFFu;
constexpr std::uint32_t kMenuHighlight = 0xFF3080E0u;
constexpr std::uint32_t kMenuValue = 0xFF40D060u;
constexpr std::uint32_t kMenuDialog = 0xF0806040u;
constexpr std::uint32_t kMenuCursor = 0xFF00FFFFu;

struct MenuBox {
  float x, y, w, h;
  std::uint32_t colour;
};

// One motion of the set: its boxes as sibling parts, and its timeline (the segments).
void addMenuMotion(MrwSet& set, int motion, const std::vector<MenuBox>& boxes,
                   const std::vector<MrwSegment>& segments = {{0, 0, 0, 0}, {30, 0, 0, 0}}) {
  MrwSequence sequence;
  sequence.id = static_cast<std::uint16_t>(motion);
  sequence.rootPart = static_cast<std::uint16_t>(set.parts.size());
  sequence.segments = segments;
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    const MenuBox& box = boxes[i];
    MrwPart part;
    part.tag = "box";
    if (i + 1 < boxes.size()) part.sibling = static_cast<std::int16_t>(set.parts.size() + 1);
    MrwKey key;
    key.resource = kSampleWhite;
    key.rect[2] = 2;
    key.rect[3] = 2;
    key.x = box.x;
    key.y = box.y;
    key.scaleX = box.w / 2.0f * 100.0f;
    key.scaleY = box.h / 2.0f * 100.0f;
    key.colourAll(box.colour);
    part.keys.push_back(key);
    set.parts.push_back(part);
  }
  set.sequences.push_back(sequence);
}

// The outline of a rectangle, four bars of the given thickness.
std::vector<MenuBox> outline(float x, float y, float w, float h, float thickness, std::uint32_t colour) {
  return {{x, y, w, thickness, colour},
          {x, y + h - thickness, w, thickness, colour},
          {x, y, thickness, h, colour},
          {x + w - thickness, y, thickness, h, colour}};
}

// A box centred on the sprite's place.
MenuBox centred(float w, float h, std::uint32_t colour) { return {-w / 2.0f, -h / 2.0f, w, h, colour}; }

MrwSet menuSpriteSet() {
  MrwSet set;
  set.name = sampleSetName(kMenuSetId);
  std::vector<std::pair<int, std::vector<MenuBox>>> motions;
  const auto add = [&motions](int motion, std::vector<MenuBox> boxes) { motions.emplace_back(motion, boxes); };
  const auto both = [&add](int english, std::vector<MenuBox> boxes, int step = 1) {
    add(english, boxes);
    add(english + step, boxes);
  };
  // Screen, frames and tabs.
  // The dimmer lies behind everything (depth 0), the panel with it; the frames in front of the
  // map and the board are outlines only.
  add(2000, {{0, 0, 960, 544, kMenuDim}, {40, 84, 880, 412, kMenuPanel}});
  add(500, outline(40, 84, 880, 412, 4, kMenuLabel));
  add(501, outline(36, 36, 888, 464, 4, kMenuPanelOptions));
  both(111, {{114, 15, 192, 64, kMenuLabel}}, 2);
  both(101, {{380, 15, 112, 64, kMenuLabel}}, 2);
  both(121, {{574, 15, 262, 64, kMenuLabel}}, 2);
  // The tab bar marks the tab shown and frames the arrows; the arrows are outlines, because the
  // icons of the L and R keys are drawn inside them (behind the bar).
  const std::vector<MenuBox> leftArrow = outline(57, 29, 56, 40, 3, kMenuBar);
  const std::vector<MenuBox> rightArrow = outline(850, 29, 56, 40, 3, kMenuBar);
  const auto tabBar = [&both](int motion, MenuBox mark, const std::vector<std::vector<MenuBox>>& arrows) {
    std::vector<MenuBox> boxes = {mark};
    for (const std::vector<MenuBox>& arrow : arrows) boxes.insert(boxes.end(), arrow.begin(), arrow.end());
    both(motion, boxes, 2);
  };
  tabBar(110, {114, 72, 192, 10, kMenuBar}, {leftArrow});
  tabBar(100, {380, 72, 112, 10, kMenuBar}, {leftArrow, rightArrow});
  tabBar(120, {574, 72, 262, 10, kMenuBar}, {rightArrow});
  add(390, {{280, 200, 400, 150, kMenuDialog}});
  add(800, {{120, 100, 720, 380, kMenuDialog}});
  add(790, {centred(160, 28, kMenuLabel)});
  // The pause page: its title shows the places of the seven rows; a row's own picture is its
  // highlight.
  const float pauseRows[7][4] = {{160, 95, 650, 50},  {160, 148, 650, 50}, {160, 208, 650, 56}, {380, 272, 205, 50},
                                 {295, 330, 370, 40}, {355, 380, 260, 40}, {295, 437, 370, 40}};
  std::vector<MenuBox> title;
  for (const auto& row : pauseRows) title.push_back({row[0], row[1], row[2], row[3], kMenuRow});
  both(302, title);
  const int pauseMotions[7] = {310, 320, 340, 350, 360, 370, 330};
  for (int i = 0; i < 7; ++i) {
    const auto& row = pauseRows[i];
    both(pauseMotions[i], outline(row[0], row[1], row[2], row[3], 4, kMenuHighlight));
  }
  add(316, {{441, 110, 264, 20, kMenuLabel}});
  add(326, {{441, 163, 264, 20, kMenuLabel}});
  add(315, {{441, 100, 24, 40, kMenuValue}});
  add(325, {{441, 153, 24, 40, kMenuValue}});
  add(345, {{440, 212, 190, 52, kMenuValue}});
  add(346, {{633, 212, 180, 52, kMenuValue}});
  add(347, {{440, 212, 190, 52, kMenuHighlight}});
  add(348, {{633, 212, 180, 52, kMenuHighlight}});
  // The display options.
  both(400, {{125, 195, 665, 50, kMenuRow},
             {125, 253, 665, 50, kMenuRow},
             {125, 317, 665, 50, kMenuRow},
             {125, 387, 665, 50, kMenuRow}});
  const float displayRows[4][4] = {{360, 195, 240, 50}, {125, 253, 665, 50}, {125, 317, 665, 50}, {125, 387, 665, 50}};
  for (int i = 0; i < 4; ++i) {
    const auto& row = displayRows[i];
    both(410 + 10 * i, outline(row[0], row[1], row[2], row[3], 4, kMenuHighlight));
  }
  for (int m : {422, 423, 424, 425}) add(m, {{610, 203, 160, 34, kMenuValue}});
  for (int m : {426, 427, 460, 461}) add(m, {{(m % 2) != 0 ? 630.0f : 500.0f, 261, 120, 34, kMenuValue}});
  for (int m : {432, 433, 434, 435}) add(m, {{130, 325, 200, 34, kMenuLabel}});
  for (int m : {436, 437, 438, 439, 462, 463, 464, 465})
    add(m, {{(m / 2) % 2 != 0 ? 710.0f : 500.0f, 325, 160, 34, kMenuValue}});
  for (int m : {442, 443, 466, 467}) add(m, {{(m % 2) != 0 ? 630.0f : 500.0f, 395, 120, 34, kMenuValue}});
  both(450, {{60, 120, 840, 360, kMenuPanel}});
  add(452, {{-4, -12, 12, 24, kMenuCursor}});
  // The key configuration.
  both(1000, {{25, 96, 620, 380, kMenuRow}});
  const int keyRowY[12] = {100, 126, 152, 178, 204, 230, 256, 295, 347, 386, 412, 438};
  for (int row = 0; row < 12; ++row) {
    both(1100 + 10 * row, outline(25, static_cast<float>(keyRowY[row]), 620, 26, 3, kMenuHighlight));
  }
  add(1900, {centred(40, 40, kMenuCursor)});
  add(1901, {centred(44, 44, kMenuBar)});
  for (int m : {1010, 1011}) add(m, {{818, 41, 64, 64, kMenuValue}});
  for (int m : {1015, 1016}) add(m, {{885, 41, 64, 64, kMenuValue}});
  // The map and the collection: cursor, the frame of the current stage, the highlights (in over
  // 20 frames, held there until they leave, then out to frame 40).
  add(10, {centred(18, 4, kMenuCursor), centred(4, 18, kMenuCursor)});
  add(690, outline(-32, -25, 64, 50, 3, kMenuBar));
  const std::vector<MrwSegment> highlight = {{0, 0, 0, 0}, {20, 4, 0, 0}, {40, 8, 0, 0}};
  for (auto& [motion, boxes] : motions) addMenuMotion(set, motion, boxes);
  for (int m : {680, 683, 684, 685}) addMenuMotion(set, m, outline(-36, -28, 72, 56, 4, kMenuHighlight), highlight);
  for (int texture = 1300; texture < 1304; ++texture) {
    addMenuMotion(set, texture + 100, outline(-26, -26, 52, 52, 4, kMenuHighlight), highlight);
  }
  std::sort(set.sequences.begin(), set.sequences.end(),
            [](const MrwSequence& a, const MrwSequence& b) { return a.id < b.id; });
  return set;
}

// A plain texture of the bank (BGRA bytes) with filled rectangles on a clear ground.
struct SheetRect {
  int x, y, w, h;
  std::uint8_t red, green, blue;
};
MrwTexture sheetTexture(const std::string& name, std::uint16_t width, std::uint16_t height,
                        const std::vector<SheetRect>& rects) {
  MrwTexture texture;
  texture.name = name;
  texture.width = width;
  texture.height = height;
  texture.data.assign(static_cast<std::size_t>(width) * height * 4, 0);
  for (const SheetRect& rect : rects) {
    for (int y = rect.y; y < rect.y + rect.h && y < height; ++y) {
      for (int x = rect.x; x < rect.x + rect.w && x < width; ++x) {
        std::uint8_t* pixel = &texture.data[(static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4];
        // A lighter rim shows each picture's edge.
        const bool rim = x - rect.x < 2 || y - rect.y < 2 || rect.x + rect.w - x <= 2 || rect.y + rect.h - y <= 2;
        pixel[0] = rim ? 0xFF : rect.blue;
        pixel[1] = rim ? 0xFF : rect.green;
        pixel[2] = rim ? 0xFF : rect.red;
        pixel[3] = 0xFF;
      }
    }
  }
  return texture;
}

Tavrin::stcMapTexture picture(int id, int srcX, int srcY, int width, int height) {
  auto record = zeroedRecord<Tavrin::stcMapTexture>();
  record.id = id;
  record.srcX = srcX;
  record.srcY = srcY;
  record.width = width;
  record.height = height;
  // Centred on the cell's point.
  record.originX = width / 2;
  record.originY = height / 2;
  return record;
}

// The rooms of the castle map: a stage's cell, or a corridor (-1 vertical, -2 horizontal).
struct SampleMapCell {
  int value;
  int col;
  int row;
};
const std::vector<SampleMapCell> kSampleMapRooms = {
    {kSampleFirstStage, 6, 4},
    {-2, 7, 4},
    {kSampleSecondStage, 8, 4},
};

void addMenuMap(SampleContent& content) {
  int rows = 0;
  for (const SampleMapCell& cell : kSampleMapRooms) rows = std::max(rows, cell.row + 1);
  for (int row = 0; row < rows; ++row) {
    auto record = zeroedRecord<Tavrin::stcMapTableData>();
    record.id = row + 1;
    for (const SampleMapCell& cell : kSampleMapRooms) {
      if (cell.row == row) record.cells[cell.col] = cell.value;
    }
    content.mapTable.push_back(record);
  }
  // Sheet A: three room pictures, the vertical and the horizontal corridor (three of each).
  for (int i = 0; i < 3; ++i) {
    content.mapTextures.push_back(picture(610 + i, 52 * i, 0, 52, 40));
    content.mapTextures.push_back(picture(620 + i, 160 + 12 * i, 0, 10, 46));
    content.mapTextures.push_back(picture(630 + i, 0, 48 + 12 * i, 57, 10));
    content.mapTextures.push_back(picture(613 + i, 100 * i, 0, 94, 72));
  }
  // Sheet C: the collection marker, not yet found and found.
  Tavrin::stcMapTexture marker = picture(695, 0, 0, 12, 12);
  marker.offsetX = 18;
  marker.offsetY = -12;
  content.mapTextures.push_back(marker);
  marker = picture(696, 12, 0, 12, 12);
  marker.offsetX = 18;
  marker.offsetY = -12;
  content.mapTextures.push_back(marker);
  std::vector<MrwTexture>& sheets = content.bankTextures[kMenuAnimeFile];
  sheets.push_back(sheetTexture("30010", 256, 128,
                                {{0, 0, 52, 40, 0x30, 0x60, 0xA0},
                                 {52, 0, 52, 40, 0x30, 0x70, 0x90},
                                 {104, 0, 52, 40, 0x40, 0x60, 0x90},
                                 {160, 0, 34, 46, 0x80, 0x70, 0x50},
                                 {0, 48, 57, 34, 0x80, 0x70, 0x50}}));
  sheets.push_back(sheetTexture("30011", 512, 128, {{0, 0, 294, 72, 0x60, 0x40, 0xA0}}));
  sheets.push_back(
      sheetTexture("30002", 32, 16, {{0, 0, 12, 12, 0xA0, 0xA0, 0xA0}, {12, 0, 12, 12, 0xFF, 0xD0, 0x20}}));
}

// The collection board: three items in a row (a note, a message, the head decoration).
void addMenuCollection(SampleContent& content) {
  struct SampleItem {
    int id;
    int kind;
    int param;
    int nameId;
    const char* name;
  };
  const SampleItem items[] = {{1, 2, 1, 1, "OLD LETTER"}, {2, 3, 10, 2, "PRESSED FLOWER"}, {3, 4, 11, 3, "RIBBON"}};
  auto row = zeroedRecord<Tavrin::stcCollectionTableData>();
  row.id = 1;
  for (std::size_t i = 0; i < std::size(items); ++i) {
    const SampleItem& item = items[i];
    row.cells[20 + i] = item.id;
    auto data = zeroedRecord<Tavrin::stcCollectionData>();
    data.id = item.id;
    data.nameId = item.nameId;
    data.textureId = 1300 + static_cast<int>(i);
    data.kind = item.kind;
    data.param = item.param;
    content.collections.push_back(data);
    Tavrin::stcCollectionTexture texture{};
    static_cast<Tavrin::stcMapTexture&>(texture) =
        picture(1300 + static_cast<int>(i), 36 * static_cast<int>(i), 0, 32, 32);
    content.collectionTextures.push_back(texture);
    auto name = zeroedRecord<Tavrin::stcCollectionString>();
    name.id = item.nameId;
    copySampleText(name.text, item.name);
    content.collectionStrings.push_back(name);
  }
  content.collectionTable.push_back(row);
  const std::pair<int, const char*> texts[] = {
      {2001, "WATCH THE EVENT"}, {10, "A FLOWER FROM/THE CASTLE GARDEN"}, {11, "WEAR THE RIBBON"}};
  for (const auto& [id, text] : texts) {
    auto record = zeroedRecord<Tavrin::stcCollectionString>();
    record.id = id;
    copySampleText(record.text, text);
    content.collectionStrings.push_back(record);
  }
  content.bankTextures[kMenuAnimeFile].push_back(sheetTexture(
      "30030", 128, 32,
      {{0, 0, 32, 32, 0xE0, 0xD0, 0x90}, {36, 0, 32, 32, 0xD0, 0x60, 0xA0}, {72, 0, 32, 32, 0x40, 0xA0, 0xE0}}));
  // The note of the letter, two pages, and the page texts.
  const std::pair<int, const char*> pages[] = {{1, "DEAR SISTER/THE CASTLE IS COLD"}, {2, "COME HOME SOON"}};
  int id = 1;
  for (const auto& [page, text] : pages) {
    auto record = zeroedRecord<Tavrin::stcNoteString>();
    record.id = id++;
    record.noteId = 1;
    record.page = page;
    copySampleText(record.text, text);
    content.noteStrings.push_back(record);
  }
  const std::pair<int, const char*> pageTexts[] = {
      {9000, "PREVIOUS PAGE"}, {9001, "NEXT PAGE"}, {9002, "PAGE %d OF %d"}};
  for (const auto& [textId, text] : pageTexts) {
    auto record = zeroedRecord<Tavrin::stcNoteString>();
    record.id = textId;
    copySampleText(record.text, text);
    content.noteStrings.push_back(record);
  }
}

void addMenuTexts(SampleContent& content) {
  const std::pair<int, const char*> texts[] = {
      {2001, "RESTART THIS STAGE"},
      {2002, "TRAVEL TO THIS STAGE"},
      {2004, "TOTAL"},
      {2005, "START THE TIME ATTACK"},
      {2006, "CHOOSE THE TIME ATTACK"},
      {2007, "1"},
      {2008, "2"},
      {2009, "3"},
      {2010, "YES"},
      {2011, "NO"},
      {2012, "DELETE THE SAVE DATA"},
      {2013, "REALLY DELETE IT"},
      {2014, "THE SAVE DATA WAS DELETED"},
      {2015, "YOU CANNOT GO THERE NOW"},
      {2016, "Q E TABS"},
      {2017, "J DECIDE"},
      {2018, "C TIME ATTACK"},
      {2019, "K RECORDS"},
      {2021, "WASD MOVE"},
      {2022, "TAB RESET"},
      {2023, "RESET THE RECORD"},
      {2024, "CHOOSE THE RECORD"},
      {2025, "LEAVE WITHOUT APPLYING"},
      {2026, "QUIT THE GAME"},
      {2027, "K APPLY"},
      {2028, "J CHANGE"},
      {2029, "TAB DEFAULTS"},
      {2030, "RESTORE THE DEFAULTS"},
      {2031, "L BACK"},
      {2032, "J CHOOSE"},
      {kSampleSecondStage, "SECOND HALL"},
  };
  for (const auto& [id, text] : texts) addSampleString(content, id, text, 0);
  for (const auto& [id, text] : {std::pair<int, const char*>{kSampleFirstStage, "FIRST HALL"},
                                 std::pair<int, const char*>{kSampleSecondStage, "SECOND HALL"}}) {
    auto record = zeroedRecord<Tavrin::stcMapString>();
    record.id = id;
    copySampleText(record.text, text);
    content.mapStrings.push_back(record);
  }
}

// The texture table's unseen mark (texture 800: a yellow tag in the lower left of its image) and
// the icon sheet (texture 801: 128-pixel cells, 16 a row, each a grey key with a light rim).
void addMenuTextures(SampleContent& content) {
  ImyImage mark;
  mark.bitsPerPixel = 32;
  mark.rowBytes = 128 * 4;
  mark.height = 128;
  mark.pixels.assign(static_cast<std::size_t>(mark.rowBytes) * mark.height, 0);
  for (int y = 80; y < 128; ++y) {
    for (int x = 0; x < 56; ++x) {
      std::uint8_t* pixel = &mark.pixels[(static_cast<std::size_t>(y) * 128 + static_cast<std::size_t>(x)) * 4];
      pixel[0] = 0x20;
      pixel[1] = 0xD0;
      pixel[2] = 0xFF;
      pixel[3] = 0xFF;
    }
  }
  mark.storage = ImyStorage::Compressed32;
  content.commonTextures.push_back({"unseen.imy", writeImy(mark)});
  content.textures.push_back(textureRecord(800, 0, 800, "common", "unseen.imy"));
  constexpr int kCell = 128;
  constexpr int kIconsWidth = kCell * 16;
  constexpr int kIconsHeight = kCell * 10;
  ImyImage icons;
  icons.bitsPerPixel = 32;
  icons.rowBytes = kIconsWidth * 4;
  icons.height = kIconsHeight;
  icons.pixels.assign(static_cast<std::size_t>(icons.rowBytes) * kIconsHeight, 0);
  for (int y = 0; y < kIconsHeight; ++y) {
    for (int x = 0; x < kIconsWidth; ++x) {
      const int cx = x % kCell;
      const int cy = y % kCell;
      if (cx < 8 || cy < 8 || cx >= kCell - 8 || cy >= kCell - 8) continue;
      const bool rim = cx < 20 || cy < 20 || cx >= kCell - 20 || cy >= kCell - 20;
      std::uint8_t* pixel =
          &icons.pixels[(static_cast<std::size_t>(y) * kIconsWidth + static_cast<std::size_t>(x)) * 4];
      const std::uint8_t grey = rim ? 0xF0 : 0x70;
      pixel[0] = grey;
      pixel[1] = grey;
      pixel[2] = grey;
      pixel[3] = 0xFF;
    }
  }
  icons.storage = ImyStorage::Compressed32;
  content.commonTextures.push_back({"icons.imy", writeImy(icons)});
  content.textures.push_back(textureRecord(801, 0, 801, "common", "icons.imy"));
}

}  // namespace

void addSampleMenu(SampleContent& content) {
  content.banks[kMenuAnimeFile].push_back(menuSpriteSet());
  addMenuMap(content);
  addMenuCollection(content);
  addMenuTexts(content);
  addMenuTextures(content);
}

}  // namespace tools
