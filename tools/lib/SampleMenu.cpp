// The pause menu's part of the sample tree: the sprite set of the menu (data id 10300 of animation
// file 10000, bank 6) drawn as plain boxes at the places of the menu's hit rectangles, with the
// labels of its tabs, rows and values written in the sample's pixel font on a texture of the bank;
// the rest is in SampleMenuBoard.cpp and SampleMenuIcons.cpp.
#include "tools/lib/SampleMenu.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/SampleData.h"
#include "tools/lib/SampleFont.h"

namespace tools {

namespace {

// Colours, red lowest (0xAABBGGRR).
constexpr std::uint32_t kMenuDim = 0xB0000000u;
constexpr std::uint32_t kMenuMargin = 0xFF0C0C0Cu;
constexpr std::uint32_t kMenuPanel = 0xF0503018u;
constexpr std::uint32_t kMenuPanelOptions = 0xF0184830u;
constexpr std::uint32_t kMenuLabel = 0xFFA0A0A0u;
constexpr std::uint32_t kMenuBar = 0xFF20C0FFu;
constexpr std::uint32_t kMenuRow = 0x60FFFFFFu;
constexpr std::uint32_t kMenuHighlight = 0xFF3080E0u;
constexpr std::uint32_t kMenuValue = 0xFF30A040u;
constexpr std::uint32_t kMenuTrack = 0xFF404040u;
// Opaque: the page behind a question or a note does not show through it.
constexpr std::uint32_t kMenuDialog = 0xFF806040u;
constexpr std::uint32_t kMenuCursor = 0xFF00FFFFu;
constexpr std::uint32_t kMenuText = 0xFFFFFFFFu;
constexpr std::uint32_t kMenuTextDark = 0xFF302010u;
constexpr std::uint32_t kMenuTextDim = 0xFF707070u;

// Texels per font pixel of the labels: the large ones match the game's text, the small ones fit
// the page icons.
constexpr int kMenuLabelPixel = 3;
constexpr int kMenuSmallLabelPixel = 2;

enum class eMenuAlign { Centre, Left };

// A box of one colour, or, with a text, that text's label placed in the box (the box itself is
// not drawn).
struct MenuBox {
  float x, y, w, h;
  std::uint32_t colour;
  const char* text = nullptr;
  eMenuAlign align = eMenuAlign::Centre;
  bool small = false;
};

MenuBox menuLabel(float x, float y, float w, float h, const char* text, std::uint32_t colour = kMenuText,
                  eMenuAlign align = eMenuAlign::Centre) {
  return {x, y, w, h, colour, text, align, false};
}

// The name of an options page, top left above its rows.
MenuBox pageTitle(const char* text) { return menuLabel(30, 40, 600, 44, text, kMenuText, eMenuAlign::Left); }

// The outline of a rectangle, four bars of the given thickness.
std::vector<MenuBox> outline(float x, float y, float w, float h, float thickness, std::uint32_t colour) {
  return {{x, y, w, thickness, colour},
          {x, y + h - thickness, w, thickness, colour},
          {x, y, thickness, h, colour},
          {x + w - thickness, y, thickness, h, colour}};
}

// A box centred on the sprite's place.
MenuBox centred(float w, float h, std::uint32_t colour) { return {-w / 2.0f, -h / 2.0f, w, h, colour}; }

std::vector<MenuBox> joined(std::vector<MenuBox> first, const std::vector<MenuBox>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

// One motion: its boxes and labels, or, for a motion whose picture changes with its frame, one set
// of boxes per key frame (the frame held until the next key).
struct MenuMotion {
  int id;
  std::vector<std::vector<MenuBox>> frames;
  std::vector<MrwSegment> segments = {{0, 0, 0, 0}, {30, 0, 0, 0}};
  // Alpha keys of every part: (frame, alpha), straight from one to the next; empty: opaque.
  std::vector<std::pair<std::uint32_t, std::uint8_t>> fades = {};
};

// The labels of every motion, drawn on two textures of the bank (large and small pixels).
struct MenuLabelSheets {
  std::vector<std::string> texts[2];
  SampleTextImage images[2];
  int textures[2] = {0, 0};  // the bank's further texture numbers

  void collect(const std::vector<MenuMotion>& motions) {
    for (const MenuMotion& motion : motions) {
      for (const std::vector<MenuBox>& frame : motion.frames) {
        for (const MenuBox& box : frame) {
          if (box.text == nullptr) continue;
          std::vector<std::string>& list = texts[box.small ? 1 : 0];
          if (std::find(list.begin(), list.end(), box.text) == list.end()) list.emplace_back(box.text);
        }
      }
    }
    images[0] = sampleTextImage(texts[0], kMenuLabelPixel);
    images[1] = sampleTextImage(texts[1], kMenuSmallLabelPixel);
  }
  SampleTextRect rectOf(const MenuBox& box) const {
    const int sheet = box.small ? 1 : 0;
    const auto found = std::find(texts[sheet].begin(), texts[sheet].end(), box.text);
    return images[sheet].rects[static_cast<std::size_t>(found - texts[sheet].begin())];
  }
};

MrwKey menuBoxKey(const MenuBox& box, const MenuLabelSheets& sheets) {
  MrwKey key;
  if (box.text == nullptr) {
    key.resource = kSampleWhite;
    key.rect[2] = 2;
    key.rect[3] = 2;
    key.x = box.x;
    key.y = box.y;
    key.scaleX = box.w / 2.0f * 100.0f;
    key.scaleY = box.h / 2.0f * 100.0f;
  } else {
    const SampleTextRect rect = sheets.rectOf(box);
    const int pixel = box.small ? kMenuSmallLabelPixel : kMenuLabelPixel;
    key.resource = sampleBankTexture(sheets.textures[box.small ? 1 : 0]);
    key.rect[0] = static_cast<std::int16_t>(rect.x);
    key.rect[1] = static_cast<std::int16_t>(rect.y);
    key.rect[2] = static_cast<std::int16_t>(rect.width);
    key.rect[3] = static_cast<std::int16_t>(rect.height);
    // Whole pixels keep the letters sharp; the capitals stand in the middle of the box.
    const float left =
        box.align == eMenuAlign::Left ? box.x + 8.0f : box.x + (box.w - static_cast<float>(rect.width)) / 2.0f;
    key.x = static_cast<float>(static_cast<int>(left));
    key.y =
        static_cast<float>(static_cast<int>(box.y + (box.h - static_cast<float>(kSampleGlyphCapRows * pixel)) / 2.0f));
  }
  key.colourAll(box.colour);
  return key;
}

// The motion as parts of the set: one part per box, its keys at the motion's frames (or its fade).
// The player draws a chain of parts from its last one back: the boxes are chained in reverse, so
// each is drawn over the ones listed before it.
void addMenuMotion(MrwSet& set, const MenuMotion& motion, const MenuLabelSheets& sheets) {
  MrwSequence sequence;
  sequence.id = static_cast<std::uint16_t>(motion.id);
  sequence.rootPart = static_cast<std::uint16_t>(set.parts.size());
  sequence.segments = motion.segments;
  const std::vector<MenuBox>& boxes = motion.frames.front();
  for (std::size_t n = 0; n < boxes.size(); ++n) {
    const std::size_t i = boxes.size() - 1 - n;
    MrwPart part;
    part.tag = "box";
    if (i > 0) part.sibling = static_cast<std::int16_t>(set.parts.size() + 1);
    for (std::size_t frame = 0; motion.fades.empty() && frame < motion.frames.size(); ++frame) {
      MrwKey key = menuBoxKey(motion.frames[frame].at(i), sheets);
      key.frame = static_cast<std::uint32_t>(frame);
      part.keys.push_back(key);
    }
    for (const auto& [frame, alpha] : motion.fades) {
      MrwKey key = menuBoxKey(boxes[i], sheets);
      key.frame = frame;
      key.lerp = 2;
      for (std::uint32_t& corner : key.colour) corner = (corner & 0x00FFFFFFu) | (std::uint32_t{alpha} << 24);
      part.keys.push_back(key);
    }
    set.parts.push_back(part);
  }
  set.sequences.push_back(sequence);
}

// The volume gauge of a row: the track with a fill up to the level, levels 0 to 5 on frames 0 to 5
// (the menu shows the level's frame); the knob stands on the level's cell.
constexpr int kVolumeLevels = 6;
constexpr float kVolumeLeft = 441.0f;
constexpr float kVolumeCell = 44.0f;

std::vector<std::vector<MenuBox>> volumeGauge(float top) {
  std::vector<std::vector<MenuBox>> frames;
  for (int level = 0; level < kVolumeLevels; ++level) {
    const float fill = kVolumeCell * static_cast<float>(level) + kVolumeCell / 2.0f;
    std::vector<MenuBox> boxes = {{kVolumeLeft, top, kVolumeCell * kVolumeLevels, 20, kMenuTrack},
                                  {kVolumeLeft, top, fill, 20, kMenuLabel}};
    // A notch in every cell, so the levels can be counted.
    for (int cell = 1; cell < kVolumeLevels; ++cell) {
      boxes.push_back({kVolumeLeft + kVolumeCell * static_cast<float>(cell) - 1.0f, top, 2, 20, kMenuTrack});
    }
    frames.push_back(boxes);
  }
  return frames;
}

std::vector<std::vector<MenuBox>> volumeKnob(float top) {
  std::vector<std::vector<MenuBox>> frames;
  for (int level = 0; level < kVolumeLevels; ++level) {
    const float x = kVolumeLeft + kVolumeCell * static_cast<float>(level) + (kVolumeCell - 24.0f) / 2.0f;
    frames.push_back({{x, top, 24, 40, kMenuValue}});
  }
  return frames;
}

std::vector<MenuMotion> menuMotions() {
  std::vector<MenuMotion> motions;
  const auto add = [&motions](int motion, std::vector<MenuBox> boxes) {
    motions.push_back({motion, {std::move(boxes)}});
  };
  const auto both = [&add](int english, const std::vector<MenuBox>& boxes, int step = 1) {
    add(english, boxes);
    add(english + step, boxes);
  };
  // Screen, frames and tabs.
  // The dimmer lies behind everything (depth 0), the panel with it; the frames in front of the
  // map and the board are outlines only.
  // The frames leave room for the guide lines' right end (x 930) and the page number (y 488)
  // inside, the lowest guide line (y 514) below; the options frame also for the key page's device
  // names (up to x 949).
  add(2000, {{0, 0, 960, 544, kMenuDim}, {24, 84, 912, 418, kMenuPanel}});
  // The frame of the tab pages hides, left and right of it, what the map and the board draw beyond
  // their panel (it is drawn after them).
  add(500,
      joined(outline(24, 84, 912, 418, 3, kMenuLabel), {{0, 0, 24, 544, kMenuMargin}, {936, 0, 24, 544, kMenuMargin}}));
  add(501, outline(24, 36, 930, 466, 3, kMenuPanelOptions));
  both(111, {{114, 15, 192, 64, kMenuLabel}, menuLabel(114, 15, 192, 64, "PAUSE", kMenuTextDark)}, 2);
  both(101, {{380, 15, 112, 64, kMenuLabel}, menuLabel(380, 15, 112, 64, "MAP", kMenuTextDark)}, 2);
  both(121, {{574, 15, 262, 64, kMenuLabel}, menuLabel(574, 15, 262, 64, "COLLECTION", kMenuTextDark)}, 2);
  // The tab bar marks the tab shown; the arrows point away from the icons of the tab keys (drawn
  // on the inner half of the arrows' places) on every tab, as the tabs go round.
  const std::vector<MenuBox> arrows = {menuLabel(57, 29, 24, 40, "<", kMenuBar),
                                       menuLabel(877, 29, 29, 40, ">", kMenuBar)};
  both(110, joined({{114, 72, 192, 10, kMenuBar}}, arrows), 2);
  both(100, joined({{380, 72, 112, 10, kMenuBar}}, arrows), 2);
  both(120, joined({{574, 72, 262, 10, kMenuBar}}, arrows), 2);
  // The question box holds the question and its choices, and the map's record list (eight rows
  // from y 150, 44 apart in the records' font, from x 240 to 768) drawn over it, above the page
  // number (y 488).
  add(390, {{224, 126, 560, 352, kMenuDialog}});
  // The note's page, above its page number (y 488).
  add(800, {{120, 100, 720, 366, kMenuDialog}});
  add(790, {centred(160, 28, kMenuLabel)});
  // The pause page: its title shows the places of the seven rows and their names; a row's own
  // picture is its highlight. The first three rows name themselves left of their values.
  struct PauseRow {
    float x, y, w, h;
    const char* name;
    float nameWidth;
  };
  const PauseRow pauseRows[7] = {{160, 95, 650, 50, "MUSIC", 281},
                                 {160, 148, 650, 50, "EFFECTS", 281},
                                 {160, 208, 650, 56, "LANGUAGE", 280},
                                 {380, 272, 205, 50, "DISPLAY", 205},
                                 {295, 330, 370, 40, "KEYS", 370},
                                 {355, 380, 260, 40, "QUIT GAME", 260},
                                 {295, 437, 370, 40, "DELETE SAVE DATA", 370}};
  std::vector<MenuBox> title;
  for (const PauseRow& row : pauseRows) title.push_back({row.x, row.y, row.w, row.h, kMenuRow});
  for (const PauseRow& row : pauseRows) title.push_back(menuLabel(row.x, row.y, row.nameWidth, row.h, row.name));
  both(302, title);
  const int pauseMotions[7] = {310, 320, 340, 350, 360, 370, 330};
  for (int i = 0; i < 7; ++i) {
    const PauseRow& row = pauseRows[i];
    both(pauseMotions[i], outline(row.x, row.y, row.w, row.h, 4, kMenuHighlight));
  }
  motions.push_back({316, volumeGauge(110)});
  motions.push_back({326, volumeGauge(163)});
  motions.push_back({315, volumeKnob(100)});
  motions.push_back({325, volumeKnob(153)});
  // The language: both names, the chosen one on its value box (and highlighted on the row).
  const std::vector<MenuBox> languages = {menuLabel(440, 212, 190, 52, "ENGLISH"),
                                          menuLabel(633, 212, 180, 52, "JAPANESE")};
  add(345, joined({{440, 212, 190, 52, kMenuValue}}, languages));
  add(346, joined({{633, 212, 180, 52, kMenuValue}}, languages));
  add(347, joined({{440, 212, 190, 52, kMenuHighlight}}, languages));
  add(348, joined({{633, 212, 180, 52, kMenuHighlight}}, languages));
  // The display options: the names of the rows (the borderless one is a sprite of its own, dimmed
  // while full screen is on), the resolution row's value, and each switch's two values with the
  // one set on its box.
  // The switch rows reach past the borderless row's ON (up to x 875).
  both(400, {{125, 195, 760, 50, kMenuRow},
             {125, 253, 760, 50, kMenuRow},
             {125, 317, 760, 50, kMenuRow},
             {125, 387, 760, 50, kMenuRow},
             pageTitle("DISPLAY"),
             menuLabel(360, 195, 240, 50, "RESOLUTION"),
             menuLabel(130, 253, 360, 50, "FULL SCREEN", kMenuText, eMenuAlign::Left),
             menuLabel(130, 387, 360, 50, "VSYNC", kMenuText, eMenuAlign::Left)});
  const float displayRows[4][4] = {{360, 195, 240, 50}, {125, 253, 760, 50}, {125, 317, 760, 50}, {125, 387, 760, 50}};
  for (int i = 0; i < 4; ++i) {
    const auto& row = displayRows[i];
    both(410 + 10 * i, outline(row[0], row[1], row[2], row[3], 4, kMenuHighlight));
  }
  for (int m : {422, 423}) add(m, {{610, 203, 160, 34, kMenuValue}, menuLabel(610, 203, 160, 34, "CHOOSE")});
  for (int m : {424, 425})
    add(m, {{610, 203, 160, 34, kMenuTrack}, menuLabel(610, 203, 160, 34, "DESKTOP", kMenuTextDim)});
  // A switch's two values, the one set on its box: the motions showing it off, then on.
  const auto switchValues = [&add](const std::vector<int>& offIds, const std::vector<int>& onIds, float y, float offX,
                                   float onX, float w) {
    const std::vector<MenuBox> names = {menuLabel(offX, y, w, 34, "OFF"), menuLabel(onX, y, w, 34, "ON")};
    for (const int m : offIds) add(m, joined({{offX, y, w, 34, kMenuValue}}, names));
    for (const int m : onIds) add(m, joined({{onX, y, w, 34, kMenuValue}}, names));
  };
  switchValues({426, 460}, {427, 461}, 261, 500, 630, 120);
  switchValues({436, 437, 462, 463}, {438, 439, 464, 465}, 325, 500, 710, 160);
  switchValues({442, 466}, {443, 467}, 395, 500, 630, 120);
  for (int m : {432, 433}) add(m, {menuLabel(130, 325, 200, 34, "BORDERLESS", kMenuText, eMenuAlign::Left)});
  for (int m : {434, 435}) add(m, {menuLabel(130, 325, 200, 34, "BORDERLESS", kMenuTextDim, eMenuAlign::Left)});
  both(450, {{60, 120, 840, 360, kMenuPanel}, pageTitle("RESOLUTION")});
  add(452, {{-4, -12, 12, 24, kMenuCursor}});
  // The key configuration: the rows with what their buttons do.
  const int keyRowY[12] = {100, 126, 152, 178, 204, 230, 256, 295, 347, 386, 412, 438};
  const char* const keyRowNames[12] = {
      "UP",           "PICK A TARGET",      "DOWN  PUT DOWN",      "WALK",         "LOOK AROUND", "CALL  BACK",
      "JUMP  DECIDE", "LIFT  THROW  APPLY", "LOOK WITH THE MOUSE", "SWITCH  TABS", "PAUSE",       "GIVE UP  DEFAULTS"};
  std::vector<MenuBox> keyTitle = {{25, 96, 620, 380, kMenuRow}, pageTitle("KEYS AND BUTTONS")};
  // The names at the size of the page's other labels: their capitals fill all but a few pixels of
  // the rows, 26 apart.
  for (int row = 0; row < 12; ++row) {
    keyTitle.push_back(
        menuLabel(25, static_cast<float>(keyRowY[row]), 620, 26, keyRowNames[row], kMenuText, eMenuAlign::Left));
  }
  both(1000, keyTitle);
  for (int row = 0; row < 12; ++row) {
    both(1100 + 10 * row, outline(25, static_cast<float>(keyRowY[row]), 620, 26, 3, kMenuHighlight));
  }
  add(1900, {centred(40, 40, kMenuCursor)});
  add(1901, {centred(44, 44, kMenuBar)});
  // The device pages: the one shown on its value box.
  const auto pageNames = [](bool keyboard) {
    MenuBox keys = menuLabel(818, 41, 64, 64, "KEYS", keyboard ? kMenuText : kMenuTextDim);
    MenuBox pad = menuLabel(885, 41, 64, 64, "PAD", keyboard ? kMenuTextDim : kMenuText);
    keys.small = true;
    pad.small = true;
    return std::vector<MenuBox>{keys, pad};
  };
  for (int m : {1010, 1011}) add(m, joined({{818, 41, 64, 64, kMenuValue}}, pageNames(true)));
  for (int m : {1015, 1016}) add(m, joined({{885, 41, 64, 64, kMenuValue}}, pageNames(false)));
  // The map and the collection: the cursor, the frame of the current stage and the highlights.
  // A map room is a panel 152 x 86 from 26 above its point, behind the stage's name (centred 6
  // above the point in English, on it in Japanese, at most 140 wide) and its records (from 23 below,
  // at most 144 wide in Japanese): the frame lies on the panel's rim, the highlight just outside
  // it, and the cursor (which the zoom leaves at its size) marks the panel's corners on its rim.
  // None of them reaches the texts at the opening zoom. On the board the cursor's corners stand
  // around an item's picture and its name below it.
  const auto corners = [](float left, float top, float right, float bottom) {
    constexpr float kLength = 12.0f;
    constexpr float kThickness = 3.0f;
    constexpr float kRise = 8.0f;
    std::vector<MenuBox> boxes;
    for (const float x : {left, right - kLength}) {
      boxes.push_back({x, top, kLength, kThickness, kMenuCursor});
      boxes.push_back({x, bottom - kThickness, kLength, kThickness, kMenuCursor});
    }
    for (const float x : {left, right - kThickness}) {
      boxes.push_back({x, top, kThickness, kRise, kMenuCursor});
      boxes.push_back({x, bottom - kRise, kThickness, kRise, kMenuCursor});
    }
    return boxes;
  };
  add(10, corners(-76, -26, 76, 60));
  add(690, outline(-76, -26, 152, 86, 3, kMenuBar));
  // The highlights fade in over 20 frames, are held there until they leave, then fade out to
  // frame 40, as the menu fades their texts.
  const std::vector<MrwSegment> highlight = {{0, 0, 0, 0}, {20, 4, 0, 0}, {40, 8, 0, 0}};
  const std::vector<std::pair<std::uint32_t, std::uint8_t>> fades = {{0, 0}, {20, 0xFF}, {40, 0}};
  for (int m : {680, 683, 684, 685}) {
    motions.push_back({m, {outline(-80, -30, 160, 94, 3, kMenuHighlight)}, highlight, fades});
  }
  for (int texture = 1300; texture < 1304; ++texture) {
    motions.push_back({texture + 100, {outline(-24, -26, 48, 38, 3, kMenuHighlight)}, highlight, fades});
  }
  std::sort(motions.begin(), motions.end(), [](const MenuMotion& a, const MenuMotion& b) { return a.id < b.id; });
  return motions;
}

MrwTexture menuLabelTexture(const std::string& name, const SampleTextImage& image) {
  MrwTexture texture;
  texture.name = name;
  texture.width = static_cast<std::uint16_t>(image.width);
  texture.height = static_cast<std::uint16_t>(image.height);
  texture.data = image.bgra;
  return texture;
}

}  // namespace

void addSampleMenu(SampleContent& content) {
  const std::vector<MenuMotion> motions = menuMotions();
  MenuLabelSheets sheets;
  sheets.collect(motions);
  std::vector<MrwTexture>& textures = content.bankTextures[kSampleMenuAnimeFile];
  for (int i = 0; i < 2; ++i) {
    sheets.textures[i] = static_cast<int>(textures.size());
    textures.push_back(menuLabelTexture(i == 0 ? "labels" : "small-labels", sheets.images[i]));
  }
  MrwSet set;
  set.name = sampleSetName(kSampleMenuSetId);
  for (const MenuMotion& motion : motions) addMenuMotion(set, motion, sheets);
  content.banks[kSampleMenuAnimeFile].push_back(set);
  addSampleMenuBoard(content);
  addSampleMenuIcons(content);
}

}  // namespace tools
