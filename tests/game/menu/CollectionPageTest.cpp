// The collection page: the board from the collection table, the selection of the nearest
// collected item, the event replay (and its flag when the event cannot start), the note viewer's
// pages, and the head decoration question.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/framework/ScreenFade.h"
#include "game/menu/MenuHooks.h"
#include "game/script/DemoController.h"
#include "game/stage/StageHooks.h"
#include "tests/game/menu/MenuTestSupport.h"

namespace Tavrin {
namespace {

using menutest::MenuFixture;

stcCollectionData item(int id, int kind, int param) {
  stcCollectionData record{};
  record.id = id;
  record.textureId = 1300 + id;
  record.kind = kind;
  record.param = param;
  return record;
}

stcNoteString notePage(int id, int note, int page) {
  stcNoteString record{};
  record.id = id;
  record.noteId = note;
  record.page = page;
  return record;
}

// Row 0: items 1 (event 88001) at column 2 and 2 (note 5) at column 3; row 1: items 3 (message)
// and 4 (head decoration) at columns 2 and 4.
class CollectionPageTest : public MenuFixture {
 protected:
  CollectionPageTest() {
    stcCollectionTableData row0{};
    row0.cells[2] = 1;
    row0.cells[3] = 2;
    stcCollectionTableData row1{};
    row1.id = 1;
    row1.cells[2] = 3;
    row1.cells[4] = 4;
    g_dbTables.collectionTableData = {row0, row1};
    g_dbTables.collectionData = {item(1, 1, 88001), item(2, 2, 5), item(3, 3, 40), item(4, 4, 41)};
    for (int id = 1301; id <= 1304; ++id) {
      stcCollectionTexture texture{};
      texture.id = id;
      g_dbTables.collectionTexture.push_back(texture);
    }
    g_dbTables.noteStringsEn = {notePage(1, 5, 1), notePage(2, 5, 3), notePage(3, 5, 2), notePage(4, 6, 1)};
    g_menuHooks.updateHeadLayers = [this] { ++headUpdates; };
  }
  ~CollectionPageTest() override {
    menu.reset();
    resetMenuState();
    screenFadeReset();  // a closing menu fades the screen out
    resetStageState();
    g_dbTables.collectionTableData.clear();
    g_dbTables.collectionData.clear();
    g_dbTables.collectionTexture.clear();
    g_dbTables.noteStringsEn.clear();
  }
  void collect(int id) { g_saveData.flags[kFlagCollectionFirst + id] = 1; }
  // The menu opened on the collection tab with the item selected.
  void openOn(int id) {
    makeMenu();
    menu->open(0);
    menu->tab_ = kMenuTabCollection;
    frames(kMenuFadeFrames);
    ASSERT_EQ(menu->state_, MENU_STATE_COLLECTION);
    ASSERT_NE(menu->selectedItem_, nullptr);
    ASSERT_EQ(menu->selectedItem_->itemId, id);
  }

  int headUpdates = 0;
};

TEST_F(CollectionPageTest, TheResetSelectsTheCollectedItemNearestTheKeptCursorAndNothingWithoutOne) {
  makeMenu();
  ASSERT_EQ(menu->collectionItems_.size(), 4u);
  EXPECT_EQ(menu->collectionItems_[2]->itemId, 3) << "row by row, each from the left";
  struct Case {
    std::vector<int> collected;
    float cursorX, cursorY;
    int selected;  // 0 none
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 126.0f, 38.0f, 2},  // nearest (3 * 42, 0 * 42 - 4)
      {{1, 2, 3, 4}, 84.0f, 17.0f, 1},   // items 1 and 3 equally near: the first wins
      {{3, 4}, 0.0f, 0.0f, 3},
      {{}, 0.0f, 0.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selected);
    std::memset(g_saveData.flags + kFlagCollectionFirst, 0, 10);
    for (int id : c.collected) collect(id);
    g_collectionCursor = {c.cursorX, c.cursorY};
    menu->resetCollectionPage();
    if (c.selected == 0) {
      EXPECT_EQ(menu->selectedItem_, nullptr);
      continue;
    }
    ASSERT_NE(menu->selectedItem_, nullptr);
    EXPECT_EQ(menu->selectedItem_->itemId, c.selected);
    EXPECT_EQ(menu->collCursorX_, menu->selectedItem_->col * 42.0f);
    EXPECT_EQ(menu->collCursorY_, menu->selectedItem_->row * 42.0f - 4.0f);
  }
  // With nothing collected the inverted bounds hold the cursor at the lower ones.
  menu->open(0);
  menu->tab_ = kMenuTabCollection;
  frames(kMenuFadeFrames + 1);
  EXPECT_EQ(menu->collCursorX_, 1281.0f);
  EXPECT_EQ(menu->collCursorY_, 1281.0f);
  press(BUTTON_CROSS);
  frame();
  EXPECT_EQ(menu->subState_, 0) << "nothing to open";
}

TEST_F(CollectionPageTest, ADragPansTheBoardAndAClickSnapsToTheCollectedItemUnderTheMouseOnly) {
  for (int id : {1, 2, 4}) collect(id);
  g_collectionCursor = {84.0f, -4.0f};
  openOn(1);
  frames(30);
  const float startX = menu->collCursorX_;
  const float startY = menu->collCursorY_;
  // Wherever the press starts, a held button drags once the mouse moves.
  menutest::MenuInputState::pointAt(100, 100);
  g_mouseBits = kMouseLeftDown | kMouseLeftHeld;
  frame();
  hoverAt(90, 110);
  g_mouseBits = kMouseLeftHeld;
  frame();
  EXPECT_FLOAT_EQ(menu->collCursorX_, startX + 6.0f);
  EXPECT_FLOAT_EQ(menu->collCursorY_, startY - 6.0f);
  g_mouseBits = kMouseLeftReleased;
  frame();
  struct Case {
    const char* what;
    float x, y;  // the board point clicked
    bool snaps;
  };
  // Each item is found within a cell's width of its point (col * 42, row * 42); item 3 (84, 42) is
  // not collected, item 4 (168, 42) is.
  const Case cases[] = {
      {"an item not collected", 84.0f, 63.0f, false},
      {"a collected item", 180.0f, 60.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    menu->isSnapping_ = 0;
    const float fromX = menu->collCursorX_;
    clickAt(480 + static_cast<int>(c.x - fromX), 272 + static_cast<int>(c.y - menu->collCursorY_));
    frame();
    EXPECT_EQ(menu->isSnapping_, c.snaps ? 1 : 0);
    if (!c.snaps) continue;
    EXPECT_EQ(menu->collSnapX_, 168);
    EXPECT_EQ(menu->collSnapY_, 42);
    EXPECT_FLOAT_EQ(menu->collCursorX_, fromX + (168.0f - fromX) * 0.1f);
  }
  frames(60);
  EXPECT_NEAR(menu->collCursorX_, 168.0f, 0.5f);
  EXPECT_NEAR(menu->collCursorY_, 42.0f, 0.5f);
}

TEST_F(CollectionPageTest, AReplayThatCannotStartLeavesNoReplayFlagAndTheMenuCloses) {
  collect(1);
  g_collectionCursor = {84.0f, -4.0f};
  openOn(1);
  press(BUTTON_CROSS);
  frame();
  ASSERT_EQ(menu->subState_, kCollectionSubReplayAsk);
  frames(12);
  menu->choice_ = 0;
  press(BUTTON_CROSS);
  frames(13);
  ASSERT_EQ(menu->subState_, kCollectionSubReplaying);
  frames(29);
  EXPECT_TRUE(menu->isOpen_);
  frame();
  EXPECT_FALSE(menu->isOpen_);
  EXPECT_EQ(getFlag(kFlagItemOpenedBase + 1), 1);
  // Event 88001 is not in the event table: no replay runs, so its flag is not left set.
  EXPECT_EQ(getFlag(kFlagCollectionReplay), 0);
}

// The replay question answered: no or Circle keeps the board; yes fades out and closes the menu,
// marks the item opened and starts the event with the replay flag, which stays set only while
// the event runs.
TEST_F(CollectionPageTest, TheReplayQuestionKeepsTheBoardOnNoAndOnYesClosesAndRunsTheEventFlagged) {
  struct Case {
    const char* what;
    int choice;
    bool cancel;  // Circle instead of Cross
    bool eventKnown;
    bool closes;
    bool replaying;  // the event runs and the replay flag is set
  };
  const Case cases[] = {
      {"no", 1, false, true, false, false},
      {"yes cancelled with Circle", 0, true, true, false, false},
      {"yes, the event starts", 0, false, true, true, true},
      {"yes, the event is not in the table", 0, false, false, true, false},
  };
  std::filesystem::create_directories("data/script");
  std::ofstream("data/script/replay.lua") << "function Main() while true do Yield() end end";
  clsDemoController& controller = getDemoController();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_saveData.flags[kFlagItemOpenedBase + 1] = 0;
    g_saveData.flags[kFlagCollectionReplay] = 0;
    controller.init();
    g_dbTables.demoData.clear();
    if (c.eventKnown) {
      stcDemoData record{};
      record.id = 88001;
      std::snprintf(record.scriptName, sizeof record.scriptName, "%s", "script/replay.lua");
      g_dbTables.demoData.push_back(record);
    }
    collect(1);
    g_collectionCursor = {84.0f, -4.0f};
    openOn(1);
    press(BUTTON_CROSS);
    frame();
    ASSERT_EQ(menu->subState_, kCollectionSubReplayAsk);
    frames(12);
    menu->choice_ = static_cast<std::int8_t>(c.choice);
    press(c.cancel ? BUTTON_CIRCLE : BUTTON_CROSS);
    frames(13);
    if (c.closes) {
      ASSERT_EQ(menu->subState_, kCollectionSubReplaying);
      frames(30);
    }
    EXPECT_EQ(menu->isOpen_ != 0, !c.closes);
    if (!c.closes) {
      EXPECT_EQ(menu->state_, MENU_STATE_COLLECTION);
      EXPECT_EQ(menu->subState_, 0);
    }
    EXPECT_EQ(getFlag(kFlagItemOpenedBase + 1), c.closes ? 1 : 0);
    EXPECT_EQ(getFlag(kFlagCollectionReplay), c.replaying ? 1 : 0);
    EXPECT_EQ(controller.isScriptRunning(), c.replaying);
    menu.reset();
  }
  controller.init();
  controller.deleteScript();
  g_dbTables.demoData.clear();
}

TEST_F(CollectionPageTest, ANoteOpensOnItsFirstPageCountsItsLargestPageAndTurnsUpToItsEnds) {
  collect(2);
  g_collectionCursor = {126.0f, -4.0f};
  openOn(2);
  press(BUTTON_CROSS);
  frame();
  ASSERT_EQ(menu->subState_, kMenuSubStateNoteViewer);
  EXPECT_EQ(menu->dialog_.getMotion(), 800);
  EXPECT_EQ(menu->notePage_, 0);
  EXPECT_EQ(menu->notePageCount_, 3);
  EXPECT_EQ(getFlag(kFlagItemOpenedBase + 2), 1);
  frames(12);
  struct Case {
    int button;
    int page;
  };
  const Case cases[] = {{BUTTON_LEFT, 0}, {BUTTON_RIGHT, 1}, {BUTTON_RIGHT, 2}, {BUTTON_RIGHT, 2}, {BUTTON_LEFT, 1}};
  for (const Case& c : cases) {
    repeat(c.button);
    frame();
    // The page turn runs its frames, then the viewer takes input again.
    frames(24);
    EXPECT_EQ(menu->subState_, kMenuSubStateNoteViewer);
    EXPECT_EQ(menu->notePage_, c.page);
  }
  menu->openNote(77);
  EXPECT_EQ(menu->notePageCount_, 1) << "a note without pages has one empty page";
}

// The stage task hands over the note just picked up; an item the board has no cell for (a table
// that lacks it, or no item of that number at all) has nothing to show: the menu opens on the board,
// reports the item, and no page turn leaves the pages there are.
TEST_F(CollectionPageTest, ANoticeOfAnItemWithoutACellOnTheBoardOpensTheBoardAndTurnsNoPage) {
  g_dbTables.collectionData.push_back(item(9, kCollectionItemNote, 5));
  struct Case {
    const char* what;
    int notice;
    bool viewer;
    int pageAfterRight;
    bool reported;
  };
  const Case cases[] = {
      {"a note on the board", 2, true, 1, false},
      {"a note with no cell", 9, false, 0, true},
      {"an item the tables do not hold", 77, false, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    capture.clear();
    for (int id : {2, 9, 77}) collect(id);
    makeMenu();
    menu->noticeItemId_ = c.notice;
    openToPage();
    ASSERT_EQ(menu->state_, MENU_STATE_COLLECTION);
    EXPECT_EQ(menu->subState_, c.viewer ? kMenuSubStateNoteViewer : 0);
    EXPECT_EQ(menu->dialog_.getMotion(), c.viewer ? 800 : 390);
    EXPECT_EQ(menu->notePageCount_, c.viewer ? 3 : 0);
    frames(12);
    sounds.clear();
    repeat(BUTTON_RIGHT);
    frame();
    EXPECT_EQ(menu->notePage_, c.pageAfterRight);
    EXPECT_EQ(soundNames().empty(), !c.viewer) << "a page turn sounds only where it turns";
    EXPECT_EQ(capture.text().find("no cell on the collection board") != std::string::npos, c.reported)
        << capture.text();
    menu.reset();
  }
}

TEST_F(CollectionPageTest, TheDecorationQuestionStartsOnTheCurrentStateAndOnlyAnAnswerChangesIt) {
  struct Case {
    bool worn;
    int answer;  // -1 cancel
    int flag;
    int updates;
  };
  const Case cases[] = {{true, -1, 1, 0}, {false, 0, 1, 1}, {true, 1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    collect(4);
    headUpdates = 0;
    g_saveData.flags[kFlagHeadDecoration] = c.worn ? 1 : 0;
    g_collectionCursor = {168.0f, 38.0f};
    openOn(4);
    press(BUTTON_CROSS);
    frame();
    ASSERT_EQ(menu->subState_, kCollectionSubDecorationAsk);
    EXPECT_EQ(menu->choice_, c.worn ? 0 : 1);
    frames(12);
    if (c.answer < 0) {
      press(BUTTON_CIRCLE);
    } else {
      menu->choice_ = static_cast<std::int8_t>(c.answer);
      press(BUTTON_CROSS);
    }
    frames(13);
    EXPECT_EQ(menu->subState_, 0);
    EXPECT_EQ(getFlag(kFlagHeadDecoration), c.flag);
    EXPECT_EQ(headUpdates, c.updates);
    menu.reset();
  }
}

}  // namespace
}  // namespace Tavrin
