// The map page: rooms from the map table, the free cursor (speed, clamp, easing, zoom, snap),
// travel and restart with their questions and what leaving for a stage writes, blocked travel,
// and the time-attack records (times, lines, pages, resets).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/framework/LoadManager.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/TimeAttackRecords.h"
#include "game/menu/MenuHooks.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/game/menu/MenuTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using menutest::MenuFixture;
using menutest::MenuInputState;

stcMapTableData mapRow(int id, std::initializer_list<std::pair<int, int>> cells) {
  stcMapTableData row{};
  row.id = id;
  for (const auto& [col, value] : cells) row.cells[col] = value;
  return row;
}

stcTimeAttack timeAttack(int id, int start, int kind, std::initializer_list<int> route = {}) {
  stcTimeAttack record{};
  record.id = id;
  record.startStage = start;
  record.goalType = kind;
  int i = 0;
  for (const int stage : route) record.routeStages[i++] = stage;
  return record;
}

// Row 0: stage 101 on two cells (columns 2 and 3), a corridor, stage 102; row 1: stage 103.
class MapPageTest : public MenuFixture {
 protected:
  MapPageTest() {
    g_dbTables.mapTableData = {mapRow(1, {{2, 101}, {3, 101}, {4, -2}, {5, 102}}), mapRow(2, {{5, 103}})};
    for (int id : {610, 611, 612, 620, 621, 622, 630, 631, 632, 695, 696}) {
      stcMapTexture texture{};
      texture.id = id;
      g_dbTables.mapTexture.push_back(texture);
    }
    g_menuHooks.runningStageId = [this] { return runningStage; };
    g_menuHooks.leaveStage = [this](int stage) { calls.push_back("leave " + std::to_string(stage)); };
    g_menuHooks.startStage = [this](int stage, const stcTimeAttack* record) {
      calls.push_back("start " + std::to_string(stage) + " " + std::to_string(record != nullptr ? record->id : 0));
    };
    for (int stage : {101, 102, 103}) setFlag(kFlagStageVisitedBase + stage, 1);
  }
  ~MapPageTest() override {
    menu.reset();
    resetLoadManagerState();
    resetMenuState();
    screenFadeReset();  // travelling fades the screen out
    g_dbTables.mapTableData.clear();
    g_dbTables.mapTexture.clear();
    g_dbTables.timeAttack.clear();
  }
  // A menu opened on the map page (flag 5101) with the running stage of the hook.
  void openMap() {
    setFlag(5101, 1);
    makeMenu();
    openToPage();
    ASSERT_EQ(menu->state_, MENU_STATE_MAP);
  }
  static void holdKey(int button) { Dovk::Input::g_keyboard.m_state[g_keyBindings.keyboard[button].code] = 0x80; }

  int runningStage = 101;
  std::vector<std::string> calls;
};

TEST_F(MapPageTest, RoomsComeFromTheTableAndAStageOnSeveralCellsSitsAtTheirMean) {
  makeMenu();
  ASSERT_EQ(menu->mapRooms_.size(), 5u);
  EXPECT_EQ(menu->mapRooms_[0]->isFirstCell, 1);
  EXPECT_EQ(menu->mapRooms_[1]->isFirstCell, 0) << "the second cell of stage 101";
  EXPECT_EQ(menu->mapRooms_[2]->stageId, -2);
  float col = 0.0f;
  float row = 0.0f;
  menu->getStageMapPosition(101, col, row);
  EXPECT_EQ(col, 2.5f);
  EXPECT_EQ(row, 0.0f);
  menu->getStageMapPosition(999, col, row);
  EXPECT_EQ(col, 0.0f) << "a stage without rooms sits at (0, 0)";
  struct Case {
    int x, y;
    int stage;
  };
  // Boxes of +-57 x +-46 around each cell point (col * 57, row * 46), edges included; the first
  // room of the list wins where they overlap; corridors are never found.
  const Case cases[] = {{114, 0, 101}, {228, 0, 101},  {57, 46, 101},  {56, 0, 0},
                        {285, 0, 102}, {285, 46, 102}, {285, 47, 103}, {342, 92, 103}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(menu->findMapRoomAt(c.x, c.y), c.stage);
  }
}

TEST_F(MapPageTest, TheCursorStartsOnTheRunningStageMovesSixPixelsAHeldHalfStepAndStaysInsideTheVisitedMap) {
  runningStage = 507;
  g_dbTables.mapTableData.push_back(mapRow(3, {{1, 506}}));
  setFlag(kFlagStageVisitedBase + 506, 1);
  openMap();
  // 507 shows as 506 (column 1, row 2).
  EXPECT_EQ(menu->hoverStageId_, 506);
  EXPECT_EQ(menu->mapCursorX_, 57.0f);
  EXPECT_EQ(menu->mapCursorY_, 92.0f);
  struct Case {
    const char* what;
    int button;  // held key, -1 none
    int frames;
    float x, y;
  };
  // Visited columns 1 to 5 and rows 0 to 2: x within (1 - 1.5) * 57 and (5 + 1.5) * 57, y within
  // -1.5 * 46 and 3.5 * 46.
  const Case cases[] = {
      {"Right for a frame", BUTTON_RIGHT, 1, 60.0f, 92.0f},
      {"Up for ten frames", BUTTON_UP, 10, 60.0f, 62.0f},
      {"Left stops at the bound", BUTTON_LEFT, 40, -28.5f, 62.0f},
      {"Down stops at the bound", BUTTON_DOWN, 40, -28.5f, 161.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (int f = 0; f < c.frames; ++f) {
      holdKey(c.button);
      frame();
      Dovk::Input::g_keyboard = Dovk::Input::CKeyboard{};
    }
    EXPECT_FLOAT_EQ(menu->mapCursorX_, c.x);
    EXPECT_FLOAT_EQ(menu->mapCursorY_, c.y);
  }
  EXPECT_EQ(g_lastInputDevice, kInputDeviceKeyboard);
  EXPECT_EQ(menu->hoverStageId_, 0) << "no stage under the cursor";
}

TEST_F(MapPageTest, WithoutInputTheCursorEasesToTheHoveredStageAndTheZoomStaysInItsLimits) {
  openMap();
  menu->mapCursorX_ = 120.0f;
  menu->mapCursorY_ = 10.0f;
  frame();
  // Stage 101 sits at (2.5 * 57, 0) = (142.5, 0): a tenth of the way each frame.
  EXPECT_FLOAT_EQ(menu->mapCursorX_, 120.0f * 0.9f + 142.5f * 0.1f);
  EXPECT_FLOAT_EQ(menu->mapCursorY_, 9.0f);
  struct Case {
    std::uint32_t wheel;
    float from;
    float zoom;
  };
  const Case cases[] = {{kMouseWheelBelow, 1.0f, 0.9f},
                        {kMouseWheelBelow, 0.55f, 0.5f},
                        {kMouseWheelAbove, 0.5f, 0.6f},
                        {kMouseWheelAbove, 0.95f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    menu->mapZoom_ = c.from;
    g_mouseBits = c.wheel;
    frame();
    EXPECT_FLOAT_EQ(menu->mapZoom_, c.zoom);
  }
}

TEST_F(MapPageTest, ADragPansTheMapAgainstTheMouseAndAClickSnapsToTheVisitedStageUnderIt) {
  openMap();
  ASSERT_EQ(menu->hoverStageId_, 101);
  const float startX = menu->mapCursorX_;
  // The held button moves the map once the mouse moves: a tenth of the mouse's move against it,
  // times the cursor speed (6).
  MenuInputState::pointAt(600, 300);
  ASSERT_TRUE(menu->isCursorOffControls(true));
  g_mouseBits = kMouseLeftDown | kMouseLeftHeld;
  frame();
  EXPECT_EQ(menu->mapCursorX_, startX) << "a press alone does not drag";
  hoverAt(620, 290);
  g_mouseBits = kMouseLeftHeld;
  frame();
  EXPECT_EQ(menu->isDragging_, 1);
  EXPECT_FLOAT_EQ(menu->mapCursorX_, startX - 12.0f);
  EXPECT_FLOAT_EQ(menu->mapCursorY_, 6.0f);
  // The release after a drag neither snaps nor selects: the cursor eases back to the hovered stage.
  g_mouseBits = kMouseLeftReleased;
  frame();
  EXPECT_EQ(menu->isDragging_, 0);
  EXPECT_EQ(menu->isSnapping_, 0);
  EXPECT_FLOAT_EQ(menu->mapCursorX_, (startX - 12.0f) * 0.9f + startX * 0.1f);
  // A click without a drag snaps to the visited stage under the mouse (102 at 5 * 57, 0), a tenth of
  // the way a frame, and the stage becomes the hovered one once the cursor is over its room.
  const float fromX = menu->mapCursorX_;
  const float fromY = menu->mapCursorY_;
  clickAt(480 + static_cast<int>(285.0f - fromX), 272);
  frame();
  EXPECT_EQ(menu->isSnapping_, 1);
  EXPECT_FLOAT_EQ(menu->snapTargetX_, 285.0f);
  EXPECT_FLOAT_EQ(menu->mapCursorX_, fromX + (285.0f - fromX) * 0.1f);
  EXPECT_FLOAT_EQ(menu->mapCursorY_, fromY - fromY * 0.1f);
  frames(60);
  EXPECT_NEAR(menu->mapCursorX_, 285.0f, 0.5f);
  EXPECT_EQ(menu->hoverStageId_, 102);
  // A drag that starts on a tab does not move the map.
  const float restX = menu->mapCursorX_;
  hoverRect(kMenuRectTabCollection);
  g_mouseBits = kMouseLeftDown | kMouseLeftHeld;
  frame();
  const stcMenuRect& tab = menu->hitRects_[kMenuRectTabCollection];
  hoverAt((tab.left + tab.right) / 2 + 2, (tab.top + tab.bottom) / 2);
  g_mouseBits = kMouseLeftHeld;
  frame();
  EXPECT_EQ(menu->isDragging_, 0);
  EXPECT_NEAR(menu->mapCursorX_, restX, 0.5f);
}

TEST_F(MapPageTest, CrossAsksToTravelToAnotherStageToRestartThisOneAndRefusesABlockedOrUnvisitedOne) {
  struct Case {
    const char* what;
    int hovered;
    float col, row;
    bool lockTower;
    int subState;
  };
  const Case cases[] = {
      {"the running stage", 101, 2.5f, 0.0f, false, kMapSubRestartAsk},
      {"another visited stage", 102, 5.0f, 0.0f, false, kMapSubTravelAsk},
      {"a stage not visited", 104, 5.0f, 1.0f, false, 0},
      {"no stage", 0, -1.0f, -1.0f, false, 0},
      {"a tower stage while the tower is locked", 403, 5.0f, 1.0f, true, kMapSubBlocked},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setFlag(kFlagStageVisitedBase + 403, 1);
    setFlag(41456, c.lockTower ? 1 : 0);
    openMap();
    menu->hoverStageId_ = c.hovered;
    menu->hoverCol_ = c.col;
    menu->hoverRow_ = c.row;
    press(BUTTON_CROSS);
    frame();
    EXPECT_EQ(menu->subState_, c.subState);
    if (c.subState == kMapSubTravelAsk || c.subState == kMapSubRestartAsk) {
      EXPECT_EQ(menu->travelStageId_, c.hovered);
      EXPECT_EQ(menu->choice_, 1);
    }
    menu.reset();
  }
}

TEST_F(MapPageTest, YesToTravelFadesOutLeavesTheStageStartsTheNewOneSavesAndCloses) {
  // The background save writes its file here.
  frameworktest::ScratchDirectory scratch;
  openMap();
  menu->hoverStageId_ = 102;
  menu->hoverCol_ = 5.0f;
  menu->hoverRow_ = 0.0f;
  press(BUTTON_CROSS);
  frames(13);
  ASSERT_EQ(menu->subState_, kMapSubTravelAsk);
  ASSERT_EQ(menu->subFrame_, kMenuPageActiveFrame);
  menu->choice_ = 0;
  press(BUTTON_CROSS);
  frames(13);
  // The dialog stays shown on yes, and the page leaves.
  EXPECT_EQ(menu->subState_, kMapSubTravelling);
  EXPECT_EQ(alphaOf(menu->dialog_), 255u);
  frames(29);
  EXPECT_TRUE(calls.empty());
  EXPECT_TRUE(menu->isOpen_);
  frame();
  EXPECT_EQ(calls, (std::vector<std::string>{"leave 102", "start 102 0"}));
  EXPECT_FALSE(menu->isOpen_);
  EXPECT_EQ(g_saveData.continueStage, 102);
  EXPECT_EQ(g_saveData.savePointStage, 102);
  EXPECT_EQ(g_saveData.continueEntry, 0);
  EXPECT_EQ(g_saveData.savePoint, 0);
  EXPECT_EQ(g_saveData.girlColorState, 1);
  EXPECT_EQ(getLoadManager().queueSize(1), 1u) << "the background save";
  resetLoadManagerState();
}

TEST_F(MapPageTest, ARunningTimeAttackBlocksItsCourseExceptItsStartStageFromItself) {
  g_dbTables.timeAttack = {timeAttack(7, 101, 0, {102, 103})};
  struct Case {
    int running;
    int target;
    bool blocked;
  };
  const Case cases[] = {{101, 101, false}, {102, 101, true},  {101, 102, true},
                        {101, 103, true},  {103, 104, false}, {102, 102, true}};
  makeMenu();
  setFlag(kFlagTimeAttackMenuRun, 1);
  g_saveData.timeAttackId = 7;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.running << " to " << c.target);
    runningStage = c.running;
    EXPECT_EQ(isTravelBlocked(c.target), c.blocked);
  }
  setFlag(kFlagTimeAttackMenuRun, 0);
  EXPECT_FALSE(isTravelBlocked(102)) << "no time attack running";
}

// A run whose save holds no time attack (id 0, as a run that ended leaves it) has no course to
// block: nothing is refused, and no missing record is looked up and reported; an id the table
// lacks is reported and blocks nothing either.
TEST_F(MapPageTest, ARunningTimeAttackOfNoRecordBlocksNothing) {
  g_dbTables.timeAttack = {timeAttack(7, 101, 0, {102, 103})};
  struct Case {
    int id;
    bool reported;
  };
  const Case cases[] = {{0, false}, {9, true}};
  makeMenu();
  runningStage = 101;
  setFlag(kFlagTimeAttackMenuRun, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    g_dbTables.reportedMisses.clear();
    g_saveData.timeAttackId = c.id;
    testsupport::DebugCapture capture;
    EXPECT_FALSE(isTravelBlocked(102));
    EXPECT_EQ(capture.text().find("has no record") != std::string::npos, c.reported) << capture.text();
  }
  setFlag(kFlagTimeAttackMenuRun, 0);
}

TEST_F(MapPageTest, RecordTimesShowMinutesSecondsAndHundredthsAndNoRecordAsTheMaximum) {
  struct Case {
    int id;
    std::int32_t frames;
    const char* text;
  };
  const Case cases[] = {
      {1, 0, "00:00:00"},      {2, 3, "00:00:05"},      {3, 3600 + 61, "01:01:01"},
      {4, 359999, "99:59:98"}, {5, 360000, "99:59:99"}, {6, -1, "99:59:99"},
      {40, 90, "00:01:50"},    {41, 90, "99:59:99"},  // no place in the save image
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    setTimeAttackBestTime(c.id, c.frames);
    std::string text;
    formatRecordTime(text, timeAttack(c.id, 101, 0));
    EXPECT_EQ(text, c.text);
  }
}

TEST_F(MapPageTest, TheRecordListHoldsTheUnlockedAttacksNumbersSeveralOfAStageAndHasNoEmptyLastPage) {
  struct Case {
    int unlocked;  // attacks 1 to unlocked of twelve single ones
    int lines;
    int pages;
  };
  const Case cases[] = {{0, 0, 1}, {1, 1, 1}, {8, 8, 1}, {9, 9, 2}, {12, 12, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unlocked);
    g_dbTables.timeAttack.clear();
    for (int id = 1; id <= 12; ++id) {
      g_dbTables.timeAttack.push_back(timeAttack(id, 100 + id, 0));
      setFlag(kFlagTimeAttackClearedBase + id, id <= c.unlocked ? 1 : 0);
    }
    makeMenu();
    menu->buildRecordLines();
    EXPECT_EQ(menu->recordLines_.size(), static_cast<std::size_t>(c.lines));
    EXPECT_EQ(menu->recordPageCount_, c.pages);
  }
  // Two attacks of one stage (kind 2) are numbered; with one of them locked neither is listed.
  g_dbTables.timeAttack = {timeAttack(1, 101, 2), timeAttack(2, 101, 2), timeAttack(3, 102, 0)};
  for (int id = 1; id <= 3; ++id) setFlag(kFlagTimeAttackClearedBase + id, 1);
  menu->buildRecordLines();
  ASSERT_EQ(menu->recordLines_.size(), 3u);
  EXPECT_EQ(menu->recordLines_[0].variant, 1);
  EXPECT_EQ(menu->recordLines_[1].variant, 2);
  EXPECT_EQ(menu->recordLines_[2].variant, 0);
  setFlag(kFlagTimeAttackClearedBase + 2, 0);
  menu->buildRecordLines();
  ASSERT_EQ(menu->recordLines_.size(), 1u);
  EXPECT_EQ(menu->recordLines_[0].variant, 0);
}

// Only quests (kind 2) are numbered in the list, by their places among their stage's attacks, and
// only quests wait for every attack of their stage: the several attacks of a stage of another kind
// are listed plain, each as soon as it is cleared.
TEST_F(MapPageTest, TheRecordListNumbersOnlyQuestsAndOnlyQuestsWaitForTheirStagesOtherAttacks) {
  struct Case {
    int kind;
    bool thirdCleared;
    std::vector<int> variants;  // of the lines listed, in table order
  };
  const Case cases[] = {{0, true, {0, 0, 0}}, {1, true, {0, 0, 0}}, {2, true, {1, 0, 2}},
                        {0, false, {0, 0}},   {1, false, {0, 0}},   {2, false, {0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << (c.thirdCleared ? ", all cleared" : ", third locked"));
    g_dbTables.timeAttack = {timeAttack(1, 101, c.kind), timeAttack(2, 102, 0), timeAttack(3, 101, c.kind)};
    for (int id = 1; id <= 3; ++id) setFlag(kFlagTimeAttackClearedBase + id, id < 3 || c.thirdCleared ? 1 : 0);
    makeMenu();
    menu->buildRecordLines();
    std::vector<int> variants;
    for (const stcMenuRecordLine& line : menu->recordLines_) variants.push_back(line.variant);
    EXPECT_EQ(variants, c.variants);
  }
}

// The choice row has three places: a stage with more time attacks offers its first three, and the
// cursor wraps over those (a fourth would be drawn nowhere and clicked on another rectangle).
TEST_F(MapPageTest, AStageWithMoreThanThreeTimeAttacksOffersItsFirstThree) {
  // The background save of the departure writes its file here.
  frameworktest::ScratchDirectory scratch;
  for (int id = 1; id <= 4; ++id) {
    g_dbTables.timeAttack.push_back(timeAttack(id, 101, 2));
    setFlag(kFlagTimeAttackClearedBase + id, 1);
  }
  setFlag(kFlagTimeAttackTrophy, 1);
  openMap();
  press(BUTTON_TRIANGLE);
  frame();
  ASSERT_EQ(menu->subState_, kMapSubTimeAttackChoose);
  frames(12);
  ASSERT_EQ(menu->subFrame_, kMenuPageActiveFrame);
  std::vector<int> choices;
  for (int button : {BUTTON_LEFT, BUTTON_LEFT, BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_RIGHT}) {
    repeat(button);
    frame();
    choices.push_back(menu->listChoice_);
  }
  EXPECT_EQ(choices, (std::vector<int>{2, 1, 2, 0, 1}));
  // The third place's button decides the third time attack, which the question then starts.
  clickRect(kMenuRectTimeAttackChoice0 + 2);
  frame();
  EXPECT_EQ(menu->subState_, kMapSubTimeAttackChoose);
  EXPECT_EQ(menu->subFrame_, kMenuPageActiveFrame) << "a click decides only on the choice the cursor is on";
  repeat(BUTTON_RIGHT);
  frame();
  clickRect(kMenuRectTimeAttackChoice0 + 2);
  frames(13);
  ASSERT_EQ(menu->subState_, kMapSubTimeAttackAsk);
  EXPECT_EQ(menu->listChoice_, 2);
  frames(12);
  menu->choice_ = 0;
  press(BUTTON_CROSS);
  frames(13 + 30);
  EXPECT_EQ(calls, (std::vector<std::string>{"leave 101", "start 101 3"}));
  resetLoadManagerState();
}

TEST_F(MapPageTest, SelectResetsTheChosenRecordToNoRecord) {
  g_dbTables.timeAttack = {timeAttack(3, 101, 2), timeAttack(4, 101, 2)};
  for (int id : {3, 4}) {
    setFlag(kFlagTimeAttackClearedBase + id, 1);
    setTimeAttackBestTime(id, 1234);
  }
  setFlag(kFlagTimeAttackTrophy, 1);
  openMap();
  press(BUTTON_SELECT);
  frame();
  ASSERT_EQ(menu->subState_, kMapSubResetChoose);
  frames(12);
  repeat(BUTTON_RIGHT);
  frame();
  EXPECT_EQ(menu->listChoice_, 1);
  press(BUTTON_CROSS);
  frames(13);
  ASSERT_EQ(menu->subState_, kMapSubResetAsk);
  frames(12);
  menu->choice_ = 0;
  press(BUTTON_CROSS);
  frames(13);
  EXPECT_EQ(menu->subState_, 0);
  EXPECT_EQ(timeAttackBestTime(3), 1234);
  EXPECT_EQ(timeAttackBestTime(4), kTimeAttackNoRecord);
}

}  // namespace
}  // namespace Tavrin
