// The pause menu's states: opening and closing with their fades, the tab page timeline with its
// switches and wrap, the dialog timeline, the note viewer the menu can open on, its sounds on its
// own sound object, and what survives the stage task going before its loads.
#include <gtest/gtest.h>

#include "game/framework/LoadManager.h"
#include "tests/game/menu/MenuTestSupport.h"

namespace Tavrin {
namespace {

using menutest::MenuFixture;
using menutest::MenuInputState;

// Notes picked up in play: items 3 and 7, both on the collection board (row 0, columns 1 and 2).
class PauseMenuTest : public MenuFixture {
 protected:
  // Fills the global tables before a test builds its menu. The row is zeroed first, so the cells
  // other than 1 and 2 hold 0. The notes get parameters 53 and 57, which differ from their ids, so
  // the two numbers cannot be confused unnoticed.
  PauseMenuTest() {
    stcCollectionTableData row{};
    row.cells[1] = 3;
    row.cells[2] = 7;
    g_dbTables.collectionTableData = {row};
    for (const int id : {3, 7}) {
      stcCollectionData note{};
      note.id = id;
      note.kind = kCollectionItemNote;
      note.param = 50 + id;
      g_dbTables.collectionData.push_back(note);
    }
  }
  // The menu goes first, while the tables are still filled; the base class would destroy it only
  // after this body. Clearing matters because the constructor appends to collectionData, and the
  // notes would otherwise pile up from test to test.
  ~PauseMenuTest() override {
    menu.reset();
    g_dbTables.collectionTableData.clear();
    g_dbTables.collectionData.clear();
  }
};

// The starting values that the other tests build on: closed, pause allowed, the pause tab, and -1
// for no notice. The sprites checked here have alpha 0, so a loaded menu shows nothing until it is
// opened.
TEST_F(PauseMenuTest, TheLoadedMenuIsClosedAllowedAndHidden) {
  makeMenu();
  EXPECT_EQ(menu->isOpen_, 0);
  EXPECT_EQ(menu->pauseAllowed_, 1);
  EXPECT_EQ(menu->state_, MENU_STATE_CLOSED);
  EXPECT_EQ(menu->tab_, kMenuTabPause);
  EXPECT_EQ(menu->noticeItemId_, -1);
  EXPECT_EQ(alphaOf(menu->dimmer_), 0u);
  EXPECT_EQ(alphaOf(menu->frame_), 0u);
  EXPECT_EQ(alphaOf(menu->pauseRows_[3].anime), 0u);
  // Screen sprites at the depths of their pages.
  EXPECT_EQ(menu->frame_.coordinateMode_, kAnimeCoordScreen);
  EXPECT_EQ(menu->frame_.getPosition().z, -2.0f);
  EXPECT_EQ(menu->tabLabelMap_.getPosition().z, -5.0f);
  EXPECT_EQ(menu->pageGuide_.getPosition().x, 480.0f);
  EXPECT_EQ(menu->pageGuide_.getPosition().y, 516.0f);
  // A row points at the sprite of its value, which is another member of the same menu, or holds
  // null when it has none. The pointers are tied to this one object and have to be set anew for
  // another.
  EXPECT_EQ(menu->pauseRows_[0].valueAnime, &menu->bgmKnob_);
  EXPECT_EQ(menu->pauseRows_[2].valueAnime, &menu->languageValue_);
  EXPECT_EQ(menu->pauseRows_[3].valueAnime, nullptr);
  EXPECT_EQ(menu->displayRows_[0].valueAnime, nullptr);
  EXPECT_EQ(menu->displayRows_[2].valueAnime, &menu->fullScreenValue_);
  // Nothing is posted until the menu makes a sound.
  EXPECT_TRUE(sounds.empty());
  // The sound object is not taken at loading but with the first sound that is really played.
  EXPECT_EQ(menu->hasSoundObject_, 0);
}

// open() picks the tab: a waiting note leads to the collection page with its viewer, otherwise
// flag 5101 leads to the map, otherwise the pause page comes up.
TEST_F(PauseMenuTest, OpeningFadesInOverThirtyFramesOntoTheTabItChose) {
  struct Case {
    const char* name;
    bool mapFlag;  // game flag 5101
    int noticeId;  // handed over by the stage task
    int state;     // after the opening
    int tab;
    int subState;
    int tabBarMotion;
  };
  const Case cases[] = {
      {"pause tab", false, -1, MENU_STATE_PAUSE, kMenuTabPause, 0, 110},
      {"map tab by flag", true, -1, MENU_STATE_MAP, kMenuTabMap, 0, 100},
      {"a note picked up", false, 7, MENU_STATE_COLLECTION, kMenuTabCollection, kMenuSubStateNoteViewer, 120},
      {"the note wins over the flag", true, 7, MENU_STATE_COLLECTION, kMenuTabCollection, kMenuSubStateNoteViewer, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeMenu();
    sounds.clear();
    // Written in both directions, because the flag is global and an earlier row may have left it
    // set.
    setFlag(5101, c.mapFlag ? 1 : 0);
    // The notice has to be set before open(), which reads it and puts it back to -1, so that the
    // same note does not come up again at a later opening.
    menu->noticeItemId_ = c.noticeId;
    menu->open(0);
    EXPECT_EQ(menu->isOpen_, 1);
    EXPECT_EQ(menu->state_, MENU_STATE_OPENING);
    EXPECT_EQ(menu->noticeItemId_, -1) << "the notice is consumed";
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0].event, "se108");
    EXPECT_EQ(sounds[0].object, lastObject) << "a sound object of the menu's own";

    // Stops one frame short of the end, so the state must still be opening after 29 frames. The
    // thirtieth frame, run below, is the one that changes it.
    for (int f = 1; f < kMenuFadeFrames; ++f) {
      frame();
      if (f == 1 || f == 15 || f == 29) {
        // One frame adds 255 / 30 = 8.5 and the fraction is dropped when the alpha is stored: 8
        // after frame 1, 127 after frame 15 and 246 after frame 29.
        const std::uint32_t alpha = static_cast<std::uint32_t>(f * 8.5);
        EXPECT_EQ(alphaOf(menu->dimmer_), alpha) << f;
        EXPECT_EQ(alphaOf(menu->tabLabelCollection_), alpha) << f;
        EXPECT_EQ(menu->pageAlpha_, alpha) << "the tab's page fades with the menu, frame " << f;
      }
      ASSERT_EQ(menu->state_, MENU_STATE_OPENING) << f;
    }
    // Checked before the last frame of the fade: the bar must already show the chosen tab while
    // the menu fades in, not just once the page takes over.
    EXPECT_EQ(menu->tabBar_.getMotion(), c.tabBarMotion);
    frame();
    EXPECT_EQ(menu->state_, c.state);
    EXPECT_EQ(menu->tab_, c.tab);
    EXPECT_EQ(menu->subState_, c.subState);
    EXPECT_EQ(alphaOf(menu->frame_), 255u);
    EXPECT_EQ(menu->pageAlpha_, 255);
    // The page has faded in together with the menu, so its counter starts at the active frame and
    // skips the page's own fade-in.
    EXPECT_EQ(menu->stateFrame_, kMenuPageActiveFrame);
    // The page does not fade in a second time: it stays in its active frame at full alpha.
    frames(3);
    EXPECT_EQ(menu->stateFrame_, kMenuPageActiveFrame);
    EXPECT_EQ(menu->pageAlpha_, 255);
    menu.reset();
  }
}

// A second open() must not restart the fade or repeat the sound. close() shuts the menu at once,
// without the fade that a button starts.
TEST_F(PauseMenuTest, ASecondOpenDoesNothingAndAClosedMenuDoesNotEvenFade) {
  makeMenu();
  menu->open(0);
  frames(5);
  sounds.clear();
  menu->open(0);
  EXPECT_EQ(menu->stateFrame_, 5);
  EXPECT_TRUE(sounds.empty());

  menu->close();
  EXPECT_EQ(menu->isOpen_, 0);
  EXPECT_EQ(menu->state_, MENU_STATE_CLOSED);
  // The sprite gets a fade that would visibly change its alpha. Four frames later the alpha is
  // still the same, which shows that a closed menu does not step its sprites.
  menu->dimmer_.fadeColor(0.0f, menuTint(200), 10);
  const std::uint32_t before = alphaOf(menu->dimmer_);
  frames(4);
  EXPECT_EQ(alphaOf(menu->dimmer_), before);
}

// The tabs run pause, map, collection and wrap at both ends. The press changes tab_ at once, while
// state_ stays on the old page until that has faded out, so the two differ for a while.
TEST_F(PauseMenuTest, TabsSwitchWithWrapThroughAFadeOutAndTheNewPagesFadeIn) {
  // Indexed by tab in the order pause, map, collection.
  const int kTabBarMotions[] = {110, 100, 120};
  enum Input { kR, kL, kArrowRight, kArrowLeft, kLabel };
  struct Case {
    int from;
    Input input;
    int labelTab;  // the tab whose label is clicked
    int to;
  };
  const Case cases[] = {
      {kMenuTabPause, kR, 0, kMenuTabMap},
      {kMenuTabPause, kL, 0, kMenuTabCollection},
      {kMenuTabMap, kR, 0, kMenuTabCollection},
      {kMenuTabMap, kL, 0, kMenuTabPause},
      {kMenuTabCollection, kR, 0, kMenuTabPause},
      {kMenuTabCollection, kL, 0, kMenuTabMap},
      {kMenuTabPause, kArrowRight, 0, kMenuTabMap},
      {kMenuTabCollection, kArrowLeft, 0, kMenuTabMap},
      {kMenuTabPause, kLabel, kMenuTabCollection, kMenuTabCollection},
      {kMenuTabMap, kLabel, kMenuTabCollection, kMenuTabCollection},
      {kMenuTabCollection, kLabel, kMenuTabPause, kMenuTabPause},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.from << " input " << c.input << " to " << c.to);
    makeMenu();
    openToPage();
    // Puts the menu straight onto the starting page. Tab and state have to agree, and the 12
    // frames after it bring the page to its active frame, as a switch would be ignored earlier.
    menu->tab_ = static_cast<std::int8_t>(c.from);
    menu->setState(c.from + MENU_STATE_PAUSE);
    frames(kMenuPageActiveFrame);
    ASSERT_EQ(menu->stateFrame_, kMenuPageActiveFrame);
    sounds.clear();

    switch (c.input) {
      case kR: press(BUTTON_R); break;
      case kL: press(BUTTON_L); break;
      case kArrowRight: clickRect(kMenuRectArrowRight); break;
      case kArrowLeft: clickRect(kMenuRectArrowLeft); break;
      // The label rectangles follow each other in the order of the tabs, so the tab number is the
      // offset from the first one.
      case kLabel: clickRect(kMenuRectTabPause + c.labelTab); break;
    }
    frame();
    EXPECT_EQ(menu->tab_, c.to);
    EXPECT_EQ(menu->stateFrame_, kMenuPageActiveFrame + 1);
    EXPECT_EQ(soundNames(), (std::vector<std::string>{"se165", "se110"}));

    // Frames 13 to 23 fade the old page out; it stays the current state.
    frame();
    // A page fades by 255 / 12 = 21.25 a frame, with the fraction dropped. One step leaves 233.75,
    // stored as 233; eleven steps leave 21.25, stored as 21, and the switching frame then sets 0.
    EXPECT_EQ(menu->pageAlpha_, static_cast<std::uint32_t>(255 - 21.25));
    frames(10);
    EXPECT_EQ(menu->state_, c.from + MENU_STATE_PAUSE);
    EXPECT_EQ(menu->stateFrame_, kMenuPageSwitchFrame);
    EXPECT_EQ(menu->pageAlpha_, static_cast<std::uint32_t>(255 - 11 * 21.25));
    // Frame 24 switches.
    frame();
    EXPECT_EQ(menu->state_, c.to + MENU_STATE_PAUSE);
    EXPECT_EQ(menu->stateFrame_, 0);
    EXPECT_EQ(menu->pageAlpha_, 0);
    EXPECT_EQ(menu->tabBar_.getMotion(), kTabBarMotions[c.to]);
    // The new page fades in over 12 frames and becomes active.
    frames(6);
    // After six frames the alpha is five steps, 106.25 stored as 106, so the fade-in runs one step
    // behind the number of frames.
    EXPECT_EQ(menu->pageAlpha_, static_cast<std::uint32_t>(5 * 21.25));
    frames(6);
    EXPECT_EQ(menu->stateFrame_, kMenuPageActiveFrame);
    EXPECT_TRUE(menu->isOpen_);
    menu.reset();
  }
}

// Once a switch has begun it runs to its end. Presses during the fade-out and the following
// fade-in are dropped, not kept for later, so the tab stays on the map.
TEST_F(PauseMenuTest, ATabSwitchIsOnlyTakenInThePagesActiveFrame) {
  makeMenu();
  openToPage();
  press(BUTTON_R);
  frame();
  ASSERT_EQ(menu->tab_, kMenuTabMap);
  // An L during the fade-out does not turn the switch around.
  press(BUTTON_L);
  frame();
  EXPECT_EQ(menu->tab_, kMenuTabMap);
  // One frame took the R and one ignored the L; these eleven make thirteen, the number a switch
  // needs from the press to the new state.
  frames(11);
  ASSERT_EQ(menu->state_, MENU_STATE_MAP);
  // Nor during the new page's fade-in.
  press(BUTTON_R);
  frame();
  EXPECT_EQ(menu->tab_, kMenuTabMap);
}

// Start closes the menu even while a page is still fading in, unlike a tab switch, which has to
// wait for the active frame.
TEST_F(PauseMenuTest, StartCircleARightClickOrTheBackButtonCloseTheMenuOverThirtyFrames) {
  enum Input { kStart, kCircle, kRightClick, kBackButton, kStartDuringFadeIn };
  const Input inputs[] = {kStart, kCircle, kRightClick, kBackButton, kStartDuringFadeIn};
  for (Input in : inputs) {
    SCOPED_TRACE(in);
    makeMenu();
    openToPage();
    if (in == kStartDuringFadeIn) {
      press(BUTTON_R);
      // Thirteen frames are the one that takes the press, eleven of fade-out and the one that
      // switches, so the map page stands at the very start of its fade-in.
      frames(13);  // the map page is fading in
      ASSERT_EQ(menu->state_, MENU_STATE_MAP);
      ASSERT_LT(menu->stateFrame_, kMenuPageActiveFrame);
    }
    sounds.clear();
    switch (in) {
      case kStart:
      case kStartDuringFadeIn: press(BUTTON_START); break;
      case kCircle: press(BUTTON_CIRCLE); break;
      case kRightClick: g_mouseBits = kMouseRightDown; break;
      case kBackButton: clickRect(kMenuRectBack); break;
    }
    frame();
    EXPECT_EQ(menu->state_, MENU_STATE_CLOSING);
    EXPECT_EQ(soundNames(), (std::vector<std::string>{"se109"}));

    frames(10);
    EXPECT_EQ(alphaOf(menu->dimmer_), static_cast<std::uint32_t>(255 - 10 * 8.5));
    // Ten steps of 8.5 leave 255 - 85 = 170. The same value is expected for the page that had
    // barely begun to fade in: closing counts down from full alpha, not from the alpha the page
    // had.
    EXPECT_EQ(menu->pageAlpha_, static_cast<std::uint32_t>(255 - 10 * 8.5));
    // Start again while closing changes nothing.
    press(BUTTON_START);
    // Together with the ten frames above this makes 29. The menu must still be closing and still
    // hold its sound object; the thirtieth frame ends both.
    frames(19);
    EXPECT_TRUE(menu->isOpen_);
    EXPECT_EQ(menu->state_, MENU_STATE_CLOSING);
    EXPECT_TRUE(released.empty());
    frame();
    EXPECT_FALSE(menu->isOpen_);
    EXPECT_EQ(menu->state_, MENU_STATE_CLOSED);
    EXPECT_EQ(alphaOf(menu->dimmer_), 0u);
    // The sound object goes back with the close.
    EXPECT_EQ(released, (std::vector<std::uint32_t>{lastObject}));
    EXPECT_EQ(menu->hasSoundObject_, 0);
    menu.reset();
    // The list is shared by the rows, and the check for an empty list during the next fade needs
    // it cleared.
    released.clear();
  }
}

// The buttons pass through three gates: input enabled, player 0 active and a tick of channel A.
// The right mouse button passes through none of them, so the menu can still be closed with it when
// the pad and keyboard are shut out.
TEST_F(PauseMenuTest, ButtonsNeedInputForPlayerZeroAndATickOfChannelAButTheMouseAlwaysCloses) {
  struct Case {
    const char* name;
    bool inputEnabled;
    int player;
    bool tick;
    bool rightClick;  // else Start
    bool closes;
  };
  const Case cases[] = {
      {"start", true, 0, true, false, true},
      {"start with input disabled", false, 0, true, false, false},
      {"start of another player", true, 1, true, false, false},
      {"start between two ticks of channel A", true, 0, false, false, false},
      {"right click with input disabled", false, 0, true, true, true},
      {"right click of another player between ticks", true, 1, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    makeMenu();
    openToPage();
    g_inputEnabled = c.inputEnabled ? 1 : 0;
    g_activePlayer = c.player;
    // Channel A gates the buttons here, whereas the directions read by readCursorKeys() work
    // without its tick.
    g_timeChannels[TIME_CHANNEL_A].tick = c.tick;
    if (c.rightClick) {
      g_mouseBits = kMouseRightDown;
    } else {
      press(BUTTON_START);
    }
    frame();
    EXPECT_EQ(menu->state_, c.closes ? MENU_STATE_CLOSING : MENU_STATE_PAUSE);
    g_inputEnabled = 1;
    g_activePlayer = 0;
    g_timeChannels[TIME_CHANNEL_A].tick = true;
    menu.reset();
  }
}

// One counter, subFrame_, drives the whole dialog: it rises to 12 during the fade-in, the decision
// pushes it to 13, and the fade-out carries it to 24.
TEST_F(PauseMenuTest, TheDialogTimelineFadesInTakesItsDecisionAndFadesOut) {
  makeMenu();
  // Set to the other answer first, so that the 1 found afterwards proves that enterDialog() resets
  // the choice. The same is done before finishDialog().
  menu->choice_ = 0;
  menu->enterDialog(6);
  EXPECT_EQ(menu->subState_, 6);
  EXPECT_EQ(menu->choice_, 1);
  EXPECT_EQ(alphaOf(menu->dialog_), 0u);
  // The n-th step gives n * 21.25 without the fraction: 63.75 becomes 63, the fourth step is
  // exactly 85 and the twelfth is 255.
  const std::uint32_t fadeIn[] = {21, 42, 63, 85, 106, 127, 148, 170, 191, 212, 233, 255};
  for (int f = 0; f < 12; ++f) {
    menu->stepDialogFadeIn();
    EXPECT_EQ(alphaOf(menu->dialog_), fadeIn[f]) << f;
  }
  EXPECT_EQ(menu->subFrame_, 12);
  // The fade-out counts on from the frame after the active one, so the counter has to be moved
  // past 12 before stepDialogFadeOut() is called.
  ++menu->subFrame_;  // the decision
  // The alpha is (23 - subFrame_) * 21.25: 212 at frame 13, since 10 * 21.25 = 212.5, and 0 at
  // frame 23. The first step therefore drops from 255 past 233 straight to 212.
  const std::uint32_t fadeOut[] = {212, 191, 170, 148, 127, 106, 85, 63, 42, 21, 0};
  for (int f = 0; f < 11; ++f) {
    menu->stepDialogFadeOut();
    EXPECT_EQ(alphaOf(menu->dialog_), fadeOut[f]) << f;
  }
  EXPECT_EQ(menu->subFrame_, 24);
  menu->choice_ = 0;
  menu->finishDialog(0);
  EXPECT_EQ(menu->subState_, 0);
  EXPECT_EQ(menu->subFrame_, 0);
  EXPECT_EQ(menu->choice_, 1);
}

// Start leaves the viewer by closing the whole menu, which keeps the sub-state and sets
// closeFromViewer_. Cross and Circle lead back to the board and leave the menu open.
TEST_F(PauseMenuTest, TheNoteViewerTheMenuOpensOnClosesWithStartOrGoesBackToTheBoard) {
  struct Case {
    int button;
    int state;  // after the press and 12 further frames
    int subState;
    bool fromViewer;
  };
  const Case cases[] = {
      {BUTTON_START, MENU_STATE_CLOSING, kMenuSubStateNoteViewer, true},
      {BUTTON_CROSS, MENU_STATE_COLLECTION, 0, false},
      {BUTTON_CIRCLE, MENU_STATE_COLLECTION, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.button);
    makeMenu();
    menu->noticeItemId_ = 3;
    openToPage();
    ASSERT_EQ(menu->state_, MENU_STATE_COLLECTION);
    ASSERT_EQ(menu->subState_, kMenuSubStateNoteViewer);
    // The viewer fades in on its own timeline while the page stays in its active frame.
    frames(12);
    EXPECT_EQ(menu->subFrame_, 12);
    EXPECT_EQ(alphaOf(menu->pageGuide_), 255u);
    // Circle is no close here: the viewer takes it.
    sounds.clear();
    press(c.button);
    // The first frame takes the press and the twelve others bring the viewer back to the board.
    // The same number is well short of the 30 that closing needs, so the Start row is still
    // closing.
    frames(13);
    EXPECT_EQ(menu->state_, c.state);
    EXPECT_EQ(menu->subState_, c.subState);
    EXPECT_EQ(menu->closeFromViewer_ != 0, c.fromViewer);
    EXPECT_EQ(soundNames()[0], c.button == BUTTON_START ? "se109" : "se111");
    if (!c.fromViewer) {
      EXPECT_EQ(alphaOf(menu->dialog_), 0u);
      EXPECT_EQ(menu->dialog_.getMotion(), 390);
      // Back on the board, Circle closes.
      press(BUTTON_CIRCLE);
      frame();
      EXPECT_EQ(menu->state_, MENU_STATE_CLOSING);
    }
    menu.reset();
  }
}

// When the menu closes from the viewer, the note has to follow the 30-frame fade of the menu, not
// its own 12-frame one, or it would vanish before the background.
TEST_F(PauseMenuTest, ANoteClosedFromItsViewerFadesOutWithTheMenu) {
  makeMenu();
  menu->noticeItemId_ = 3;
  openToPage();
  frames(12);
  press(BUTTON_START);
  // One frame for the press and ten of fading: 255 - 10 * 8.5 = 170 for the note and the dimmer
  // alike.
  frames(11);
  ASSERT_EQ(menu->state_, MENU_STATE_CLOSING);
  EXPECT_EQ(alphaOf(menu->dialog_), static_cast<std::uint32_t>(255 - 10 * 8.5));
  EXPECT_EQ(alphaOf(menu->dimmer_), alphaOf(menu->dialog_));
}

// The value is planted after open(), which has chosen a valid tab by then. With no page to go to,
// the opening ends in the closing state, and the menu shuts after another full fade.
TEST_F(PauseMenuTest, ATabOutsideTheThreePagesClosesTheMenuAtTheEndOfTheOpening) {
  makeMenu();
  menu->open(0);
  menu->tab_ = 5;
  frames(kMenuFadeFrames);
  EXPECT_EQ(menu->state_, MENU_STATE_CLOSING);
  EXPECT_EQ(menu->stateFrame_, 0);
  frames(kMenuFadeFrames);
  EXPECT_FALSE(menu->isOpen_);
}

// The state picks the handler, and the sub-state picks the cursor within the page. Closing and
// opening have no handler for a turn, so Right changes nothing there even with a sub-state that
// would turn pages elsewhere.
TEST_F(PauseMenuTest, DirectionsGoToTheCursorHandlerOfTheState) {
  makeMenu();
  // Pages that turn with Right: the map's record list and the collection's note viewer, each in
  // its active frame with three pages.
  menu->recordPageCount_ = 3;
  menu->notePageCount_ = 3;
  menu->subFrame_ = kMenuPageActiveFrame;
  struct Case {
    int state;
    int subState;
    int recordPage;  // after Right
    int notePage;
  };
  // The page numbers add up over the rows, as nothing resets them: the map row turns the record
  // list to 1, the collection row turns the note to 1, and the last two rows must leave both at 1.
  const Case cases[] = {
      {MENU_STATE_MAP, kMapSubRecords, 1, 0},
      {MENU_STATE_COLLECTION, kMenuSubStateNoteViewer, 1, 1},
      {MENU_STATE_CLOSING, kMapSubRecords, 1, 1},
      {MENU_STATE_OPENING, kMenuSubStateNoteViewer, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // The fields are written directly, because setState() would clear the sub-state and its frame
    // for most of these rows.
    menu->state_ = c.state;
    menu->subState_ = c.subState;
    menu->subFrame_ = kMenuPageActiveFrame;
    repeat(BUTTON_RIGHT);
    menu->updateCursorKeys();
    MenuInputState::clearInput();
    EXPECT_EQ(menu->recordScroll_, c.recordPage);
    EXPECT_EQ(menu->notePage_, c.notePage);
  }
  menu->subState_ = 0;
  // Down moves the cursor of the state's page only.
  menu->state_ = MENU_STATE_PAUSE;
  // The repeat is set once and not cleared between the calls, so the same held Down reaches the
  // three pages in turn. Each page must move its own row and leave the rows of the others as they
  // were.
  repeat(BUTTON_DOWN);
  menu->updateCursorKeys();
  EXPECT_EQ(menu->pauseRow_, 1);
  menu->state_ = MENU_STATE_DISPLAY;
  menu->updateCursorKeys();
  EXPECT_EQ(menu->displayRow_, 1);
  EXPECT_EQ(menu->pauseRow_, 1);
  menu->state_ = MENU_STATE_KEYCONFIG;
  menu->updateCursorKeys();
  EXPECT_EQ(menu->keyRow_, 1);
  EXPECT_EQ(menu->displayRow_, 1);
}

// A change of state clears the sub-state and its frame, except that the note viewer survives the
// change to the collection page. Without the exception the menu could not open on a note.
TEST_F(PauseMenuTest, StateChangesKeepARequestedNoteAndSetTheGuideAndFrame) {
  struct Case {
    int state;
    int guide;
    int frameMotion;
  };
  const Case cases[] = {
      {MENU_STATE_DISPLAY, 1, 501},
      {MENU_STATE_KEYCONFIG, 3, 501},
      {MENU_STATE_CLOSING, 3, 501},  // closing keeps guide and frame of the page it leaves
      {MENU_STATE_PAUSE, 0, 500},
  };
  makeMenu();
  // Setting the current state again does nothing, so the first row needs a menu that is not on the
  // display page. Passing on to the key configuration makes sure of that.
  menu->setState(MENU_STATE_DISPLAY);
  menu->setState(MENU_STATE_KEYCONFIG);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    // Values other than zero, so that the zeros expected after setState() can only come from its
    // reset.
    menu->subState_ = 2;
    menu->subFrame_ = 7;
    menu->setState(c.state);
    EXPECT_EQ(menu->state_, c.state);
    EXPECT_EQ(menu->subState_, 0);
    EXPECT_EQ(menu->subFrame_, 0);
    EXPECT_EQ(menu->guideKind_, c.guide);
    EXPECT_EQ(menu->frame_.getMotion(), c.frameMotion);
  }
  menu->subState_ = kMenuSubStateNoteViewer;
  menu->subFrame_ = 7;
  menu->setState(MENU_STATE_COLLECTION);
  EXPECT_EQ(menu->subState_, kMenuSubStateNoteViewer);
  EXPECT_EQ(menu->subFrame_, 7);
  // The same state again is no change at all.
  menu->stateFrame_ = 9;
  menu->setState(MENU_STATE_COLLECTION);
  EXPECT_EQ(menu->stateFrame_, 9);
}

// The sound's row is looked up before a sound object is taken, so the missing row for opening
// leaves the menu without one. The first sound that has a row takes object 41, and the later ones
// reuse it.
TEST_F(PauseMenuTest, AMissingSoundRowIsSilentAndTheSoundObjectIsTakenOnce) {
  makeMenu();
  g_dbTables.seStrings.erase(g_dbTables.seStrings.begin());  // row 108
  menu->open(0);
  EXPECT_TRUE(sounds.empty());
  EXPECT_EQ(menu->hasSoundObject_, 0);
  menu->playCursorSound();
  menu->playMenuSoundId(kMenuSeDecide);
  EXPECT_EQ(sounds, (std::vector<menutest::stcSoundCall>{{41, "se165"}, {41, "se110"}, {41, "se111"}}));
  // A reset gives a held object back rather than forgetting it.
  menu->reset();
  EXPECT_EQ(released, (std::vector<std::uint32_t>{41}));
  EXPECT_EQ(menu->hasSoundObject_, 0);
}

TEST_F(PauseMenuTest, AMenuGoneBeforeItsLoadsLeavesTheirCallbackWithNothingToDo) {
  // The stage task can be replaced before the load queue reaches the menu's callback.
  menu = std::make_unique<clsPauseMenu>();
  menu.reset();
  loadAll();
  EXPECT_TRUE(getLoadManager().isIdle());
  // And a menu that stays gets its sprites.
  makeMenu();
  EXPECT_TRUE(menu->pauseRows_[6].anime.isAttached());
}

// Two sprites from the ends of their arrays are checked by name, and the empty registry covers the
// rest. The opening sound took object 41, so release() has to hand that back too.
TEST_F(PauseMenuTest, ReleaseLetsEverySpriteGo) {
  makeMenu();
  menu->open(0);
  menu->release();
  EXPECT_TRUE(menu->keyRows_[11].anime.isReleased());
  EXPECT_TRUE(menu->collectionHighlights_[3].anime.isReleased());
  EXPECT_TRUE(constructAnimeRegistry().live.empty());
  EXPECT_EQ(released, (std::vector<std::uint32_t>{41}));
}

}  // namespace
}  // namespace Tavrin
