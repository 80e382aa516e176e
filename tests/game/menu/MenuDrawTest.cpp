// What the page drawings compute: the fade of the dialog texts, the integer formats of data texts,
// the row highlights, and where the map's rooms and the board's items land at zoom 1.0 and 0.5.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/menu/MenuHooks.h"
#include "game/menu/MenuInternal.h"
#include "tests/game/menu/MenuTestSupport.h"

namespace Tavrin {
namespace {

using menutest::MenuFixture;

// Runs tables of worked cases through the menu's drawing arithmetic. The text cases call free
// functions and need no menu. The others build one through the fixture, set its state directly,
// run a single draw step and read back a sprite's alpha or an object's position. They fill global
// database tables, which the teardown empties again for the next test.
class MenuDrawTest : public MenuFixture {
 protected:
  ~MenuDrawTest() override {
    // This destructor runs before the fixture's own, so the menu is destroyed here, while the
    // tables and menu state still stand; the fixture's later reset then finds nothing to do.
    menu.reset();
    resetMenuState();
    g_dbTables.mapTableData.clear();
    g_dbTables.collectionTableData.clear();
  }
};

TEST(MenuDrawText, DialogTextsFadeInOverNFramesAndOutOverTheNextN) {
  struct Case {
    int frame;
    std::uint32_t alpha;
  };
  // The rise is 255 * frame / 12 truncated: frame 6 gives 127. The fall is not its mirror: k
  // frames past 12 it expects 256 - 255 * k / 12, so frame 18 gives 256 - 127 = 129. Frames before
  // the start and from 24 on give 0.
  const Case cases[] = {{-1, 0},   {0, 0},    {6, 127}, {11, 233}, {12, 255},
                        {13, 235}, {18, 129}, {23, 23}, {24, 0},   {40, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    EXPECT_EQ(menuinternal::menuTextFadeAlpha(c.frame, 12), c.alpha);
  }
}

TEST(MenuDrawText, DataFormatsTakeOnlyTheirIntegerConversions) {
  struct Case {
    std::string format;
    std::vector<long long> args;
    std::string text;
  };
  // Conversions other than integer ones stay as text and use up no argument, so the 9 reaches %d
  // past %s, %n and %x. A %d without an argument also stays, and surplus arguments are ignored.
  const Case cases[] = {
      {"PAGE %d OF %d", {2, 3}, "PAGE 2 OF 3"},
      {"%02d/%u", {7, 12}, "07/12"},
      {"%ld%%", {50}, "50%"},
      {"%s %n %x %d", {9}, "%s %n %x 9"},
      {"%d and %d", {1}, "1 and %d"},
      {"no conversion", {1, 2}, "no conversion"},
      {"ends with %", {1}, "ends with %"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(formatIntegerText(c.format, c.args), c.text);
  }
}

TEST(MenuDrawText, AWidthOrPrecisionBeyondTheRoomOfTheTextIsCutToItAndTheNumberShows) {
  struct Case {
    std::string format;
    std::string text;
  };
  // One conversion yields at most 63 characters: 62 of padding and the digit. Text around it is
  // not counted, and %063d just fits.
  const std::string room(62, ' ');
  const Case cases[] = {
      {"%100d", room + "7"},
      {"[%.2147483648d]", "[" + std::string(62, '0') + "7]"},
      {"%-99999999999u|", "7" + room + "|"},
      {"%063d", std::string(62, '0') + "7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(formatIntegerText(c.format, {7}), c.text);
  }
}

TEST_F(MenuDrawTest, TheCursorRowShowsAsItsHighlightGrowsAndTheOthersFadeAsTheirsGrows) {
  makeMenu();
  menu->pageAlpha_ = 255;
  struct Case {
    int highlight;
    bool cursor;
    std::uint32_t alpha;
  };
  // With the cursor alpha is 255 * highlight / 6, so 3 gives 127; without it the remainder counts,
  // so 2 gives 255 * 4 / 6 = 170.
  const Case cases[] = {{6, true, 255}, {6, false, 0}, {0, true, 0}, {0, false, 255}, {3, true, 127}, {2, false, 170}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.highlight << (c.cursor ? " cursor" : ""));
    stcMenuRow& row = menu->pauseRows_[1];
    row.highlightFrame = c.highlight;
    // The row is reused by each case, so a request left from the previous one would hide a missing
    // one.
    row.anime.drawRequest_ = false;
    menu->highlightRow(row, 1, c.cursor ? 1 : 0);
    EXPECT_EQ(alphaOf(row.anime), c.alpha);
    EXPECT_TRUE(row.anime.drawRequest_);
  }
}

TEST_F(MenuDrawTest, RoomsAndItemsAreShownAboutTheCursorAtTheScreenCentreScaledByTheZoom) {
  stcMapTableData rooms{};
  rooms.cells[1] = 101;
  rooms.cells[3] = 102;
  stcMapTableData second{};
  second.id = 1;
  second.cells[1] = 103;
  g_dbTables.mapTableData = {rooms, second};
  makeMenu();
  struct Case {
    float zoom;
    float cursorX, cursorY;
    std::size_t room;
    float x, y;  // the room's position, and its point on the screen (position x zoom)
  };
  // Position is 480 / zoom + 57 * column - cursorX, and 272 / zoom + 46 * row - cursorY. Column 3
  // at zoom 0.5: 960 + 171 - 57 = 1074.
  const Case cases[] = {
      {1.0f, 57.0f, 46.0f, 2, 480.0f, 272.0f},   // column 1, row 1 under the cursor
      {1.0f, 57.0f, 46.0f, 1, 594.0f, 226.0f},   // column 3, row 0
      {0.5f, 57.0f, 46.0f, 1, 1074.0f, 498.0f},  // column 3: screen x 537
      {0.5f, 0.0f, 0.0f, 0, 1017.0f, 544.0f},    // column 1, row 0: screen (508.5, 272)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " room " << c.room);
    menu->mapZoom_ = c.zoom;
    menu->mapCursorX_ = c.cursorX;
    menu->mapCursorY_ = c.cursorY;
    menu->drawMapPage();
    const clsVector3& at = menu->mapRooms_[c.room]->position;
    EXPECT_FLOAT_EQ(at.x, c.x);
    EXPECT_FLOAT_EQ(at.y, c.y);
    EXPECT_FLOAT_EQ(at.z, -1.0f);
  }
  // The board: at zoom 1.0 with the cursor on (84, 42), the item at column 2, row 1 is at the
  // centre.
  stcCollectionTableData board{};
  stcCollectionTableData boardRow{};
  boardRow.cells[2] = 7;
  g_dbTables.collectionTableData = {board, boardRow};
  // The menu already exists when the board's table is filled, so its items are built explicitly
  // here.
  menu->buildCollectionItems();
  g_saveData.flags[kFlagCollectionFirst + 7] = 1;
  menu->collZoom_ = 1.0f;
  menu->collCursorX_ = 84.0f;
  menu->collCursorY_ = 42.0f;
  menu->drawCollectionPage();
  // Empty cells make no item; the assertion also guards the index below.
  ASSERT_EQ(menu->collectionItems_.size(), 1u);
  const clsVector3& item = menu->collectionItems_[0]->position;
  EXPECT_FLOAT_EQ(item.x, 480.0f);
  EXPECT_FLOAT_EQ(item.y, 272.0f);
  EXPECT_FLOAT_EQ(item.z, -1.0f);
}

}  // namespace
}  // namespace Tavrin
