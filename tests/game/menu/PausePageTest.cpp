// The pause page: volume levels into the sound engine and the save image, the language switch,
// the row cursor, the save-data deletion with its two questions, its message and the new game,
// and the question whether to quit.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "game/framework/FrameworkHooks.h"
#include "game/framework/LoadManager.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/Task.h"
#include "platform/kernel/File.h"
#include "platform/sound/SoundEngine.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/game/menu/MenuTestSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using menutest::MenuFixture;

float engineParameter(const char* name) { return platform::sound::soundEngine().gameParameter(name); }

// The sound engine up without an audio device while alive (it keeps game parameters only when
// initialised); one that was up already stays up.
class SoundEngineUp {
 public:
  // When the engine is already initialised the constructor returns with made_ still false, so the
  // destructor leaves that engine running for whoever started it.
  SoundEngineUp() {
    platform::sound::SoundEngine& engine = platform::sound::soundEngine();
    if (engine.isInitialized()) return;
    platform::sound::PlatformSettings settings;
    settings.openDevice = false;
    // The order matters: memory first, then the stream manager, then the engine itself. The chain
    // stops at the first step that fails, and made_ is true only when all three worked.
    made_ = engine.initMemory({}) && engine.createStreamManager({}) && engine.init({}, settings);
    EXPECT_TRUE(made_);
  }
  // Takes down only what this object set up, in the reverse order of the constructor.
  ~SoundEngineUp() {
    if (!made_) return;
    platform::sound::SoundEngine& engine = platform::sound::soundEngine();
    engine.term();
    engine.destroyStreamManager();
    engine.termMemory();
  }
  // A copy would carry made_ along and shut the same global engine down a second time.
  SoundEngineUp(const SoundEngineUp&) = delete;
  SoundEngineUp& operator=(const SoundEngineUp&) = delete;

 private:
  bool made_ = false;
};

// Works on global state: the fade and the framework hooks are copied before a test body runs and
// put back afterwards, so a test may overwrite both freely.
class PausePageTest : public MenuFixture {
 protected:
  PausePageTest() : savedFade_(g_screenFade), savedHooks_(g_frameworkHooks) {}
  ~PausePageTest() override {
    g_screenFade = savedFade_;
    g_frameworkHooks = savedHooks_;
    // The quit question sets this global flag; cleared here, it cannot leak into the next test.
    getScreenInfo().quit = 0;
  }
  // A menu open on the pause page's active frame, the cursor on row.
  void openOnRow(int row) {
    makeMenu();
    openToPage();
    ASSERT_EQ(menu->state_, MENU_STATE_PAUSE);
    menu->pauseRow_ = static_cast<std::int8_t>(row);
    // Drops the sounds of opening the menu, so that a test compares only those its own input
    // causes.
    sounds.clear();
  }
  // Frames with the load manager stepping after each, as the frame loop does.
  void framesWithLoads(int count) {
    // The manager steps after the frame, so work queued by a frame gets its first step in the same
    // round. Plain frame() leaves queued work waiting.
    for (int i = 0; i < count; ++i) {
      frame();
      getLoadManager().update();
    }
  }

 private:
  stcScreenFade savedFade_;
  stcFrameworkHooks savedHooks_;
};

const std::vector<std::string> kCursorSounds = {"se165", "se110"};

// Each case puts a level straight into a fresh menu, gives one input for one frame and then checks
// every place the level must reach: the menu, the save image, the sound engine, the knob and the
// gauge.
TEST_F(PausePageTest, VolumeLevelsStepWrapAndStopAtTheEnds) {
  enum Input { kLeft, kRight, kCrossHeld, kWheelAbove, kWheelBelow };
  struct Case {
    const char* name;
    int row;
    int start;
    Input input;
    int level;
    bool locked;  // a held input stops here until it is released
  };
  // Reaching an end with a held direction and going past it are different steps: 4 to 5 locks the
  // input, while 5 to 0, possible only after a release, does not lock.
  const Case cases[] = {
      {"BGM up to the top", kPauseRowBgm, 4, kRight, 5, true},
      {"BGM wraps from the top after a release", kPauseRowBgm, 5, kRight, 0, false},
      {"BGM down to the bottom", kPauseRowBgm, 1, kLeft, 0, true},
      {"BGM wraps from the bottom", kPauseRowBgm, 0, kLeft, 5, false},
      {"Cross held turns up", kPauseRowBgm, 2, kCrossHeld, 3, false},
      {"SE down with the wheel", kPauseRowSe, 3, kWheelAbove, 2, false},
      {"SE up with the wheel", kPauseRowSe, 3, kWheelBelow, 4, false},
      {"SE up to the top", kPauseRowSe, 4, kRight, 5, true},
  };
  SoundEngineUp engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The frame writes the changed level back to the save image, so both volumes are set again for
    // each case.
    g_saveData.bgmVolume = 2;
    g_saveData.seVolume = 2;
    openOnRow(c.row);
    // level is a reference into the menu and is valid only until menu.reset() below; other is a
    // copy taken before the frame, to compare with afterwards.
    std::int8_t& level = c.row == kPauseRowBgm ? menu->bgmLevel_ : menu->seLevel_;
    const std::int8_t other = c.row == kPauseRowBgm ? menu->seLevel_ : menu->bgmLevel_;
    level = static_cast<std::int8_t>(c.start);
    switch (c.input) {
      case kLeft: repeat(BUTTON_LEFT); break;
      case kRight: repeat(BUTTON_RIGHT); break;
      case kCrossHeld: repeat(BUTTON_CROSS); break;
      // The wheel bits run against their names' direction: above lowers the level (3 to 2) and
      // below raises it (3 to 4).
      case kWheelAbove: g_mouseBits = kMouseWheelAbove; break;
      case kWheelBelow: g_mouseBits = kMouseWheelBelow; break;
    }
    frame();
    EXPECT_EQ(level, c.level);
    const bool bgm = c.row == kPauseRowBgm;
    EXPECT_EQ(bgm ? g_saveData.bgmVolume : g_saveData.seVolume, c.level);
    // The engine takes 20 per level, so levels 0 to 5 become 0 to 100; level 3 gives 60.
    EXPECT_EQ(engineParameter(bgm ? "BGM_Volume" : "SFX_Volume"), c.level * 20.0f);
    EXPECT_EQ((bgm ? menu->bgmKnob_ : menu->seKnob_).getFrame(), static_cast<float>(c.level));
    EXPECT_EQ((bgm ? menu->bgmGauge_ : menu->seGauge_).getFrame(), static_cast<float>(c.level));
    EXPECT_EQ(bgm ? menu->seLevel_ : menu->bgmLevel_, other) << "the other level stays";
    EXPECT_EQ(Dovk::Input::g_pads[0].m_noRepeat, c.locked);
    EXPECT_EQ(soundNames(), kCursorSounds);
    EXPECT_EQ(menu->pauseRow_, c.row);
    menu.reset();
    // The lock lives in the global pad and outlasts the menu, so it is dropped before the next
    // case repeats a button.
    Dovk::Input::resetPads();
  }
}

// The cursor starts on the delete row, so this also shows that a gauge can be dragged while
// another row is chosen.
TEST_F(PausePageTest, DraggingOnAGaugeWalksOneLevelAFrameToTheCellUnderTheCursor) {
  openOnRow(kPauseRowDelete);
  menu->bgmLevel_ = 1;
  const std::int8_t se = menu->seLevel_;
  // The cells of the music gauge lie one after another in hitRects_, so adding 4 to the first
  // gives the cell of level 4.
  const stcMenuRect cell = menu->hitRects_[kMenuRectBgmLevel0 + 4];
  std::vector<int> levels;
  // From level 1 the walk needs three frames (2, 3, 4); the last two show that it stops at the
  // cell and does not overshoot.
  for (int f = 0; f < 5; ++f) {
    menutest::MenuInputState::pointAt((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    g_mouseBits = kMouseLeftHeld;
    frame();
    levels.push_back(menu->bgmLevel_);
  }
  EXPECT_EQ(levels, (std::vector<int>{2, 3, 4, 4, 4}));
  EXPECT_EQ(g_saveData.bgmVolume, 4);
  EXPECT_EQ(menu->seLevel_, se);
  // Without the button held the cursor over a cell changes nothing.
  menutest::MenuInputState::pointAt(menu->hitRects_[kMenuRectBgmLevel0].left + 2, cell.top + 2);
  // The cursor is over the cell of level 0, so a hover mistaken for a drag would pull the level
  // down to 3.
  frame();
  EXPECT_EQ(menu->bgmLevel_, 4);
}

// A save image written by another build or damaged on disk may hold any number as a volume: both
// levels are held to 0..5 before they reach the sound engine, and a level out of range is reported.
TEST_F(PausePageTest, SavedVolumesOutsideTheLevelsAreHeldToThemForMusicAndEffectsAlike) {
  struct Case {
    std::int16_t storedBgm, storedSe;
    int bgm, se;
    bool reported;
  };
  // The large values catch a narrowing to eight bits before the limit is applied: 258 would become
  // 2 and 200 would become -56, held to 0, where 5 is expected for both. The pair 0 and 5 shows
  // that the ends themselves are valid and not reported.
  const Case cases[] = {
      {2, 3, 2, 3, false},  {0, 5, 0, 5, false},   {9, 9, 5, 5, true},   {3, 200, 3, 5, true},
      {200, 3, 5, 3, true}, {-1, -40, 0, 0, true}, {258, 1, 5, 1, true}, {1, -32768, 1, 0, true},
  };
  SoundEngineUp engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "stored " << c.storedBgm << " and " << c.storedSe);
    // The log is emptied for each case, since the last check also demands that valid volumes
    // report nothing.
    capture.clear();
    g_saveData.bgmVolume = c.storedBgm;
    g_saveData.seVolume = c.storedSe;
    // Making the menu is enough to correct the volumes; it is neither opened nor run for a frame
    // here.
    makeMenu();
    EXPECT_EQ(menu->bgmLevel_, c.bgm);
    EXPECT_EQ(menu->seLevel_, c.se);
    EXPECT_EQ(engineParameter("BGM_Volume"), c.bgm * 20.0f);
    EXPECT_EQ(engineParameter("SFX_Volume"), c.se * 20.0f);
    // The corrected level also goes back into the save image, so a stored 9 reads as 5 from here
    // on.
    EXPECT_EQ(g_saveData.bgmVolume, c.bgm);
    EXPECT_EQ(g_saveData.seVolume, c.se);
    EXPECT_EQ(menu->seKnob_.getFrame(), static_cast<float>(c.se));
    EXPECT_EQ(menu->bgmKnob_.getFrame(), static_cast<float>(c.bgm));
    EXPECT_EQ(capture.text().find("volume") != std::string::npos, c.reported) << capture.text();
    menu.reset();
  }
}

// Each case starts in language 0 (English) or 1 (Japanese), gives one input and checks after a
// single frame that the motions and the rectangle already belong to the resulting language.
TEST_F(PausePageTest, TheLanguageChangesAtOnceWithEveryMotionAndRectangle) {
  enum Input { kLeft, kRight, kCross, kClickEnglish, kClickJapanese, kNone };
  struct Case {
    const char* name;
    int row;
    int start;
    Input input;
    int language;
  };
  const Case cases[] = {
      {"Left chooses English", kPauseRowLanguage, 1, kLeft, 0},
      {"Left on English stays", kPauseRowLanguage, 0, kLeft, 0},
      {"Right chooses Japanese", kPauseRowLanguage, 0, kRight, 1},
      {"Right on Japanese stays", kPauseRowLanguage, 1, kRight, 1},
      {"Cross toggles to Japanese", kPauseRowLanguage, 0, kCross, 1},
      {"Cross toggles to English", kPauseRowLanguage, 1, kCross, 0},
      {"a click on Japanese from another row", kPauseRowBgm, 0, kClickJapanese, 1},
      {"a click on English", kPauseRowSe, 1, kClickEnglish, 0},
      {"Cross on another row does not toggle", kPauseRowBgm, 0, kCross, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_languageId = static_cast<std::int16_t>(c.start);
    openOnRow(c.row);
    // openOnRow wrote the row directly, so the motion of the language value is brought in line
    // with that row before the input.
    menu->setLanguageValueMotion();
    switch (c.input) {
      case kLeft: repeat(BUTTON_LEFT); break;
      case kRight: repeat(BUTTON_RIGHT); break;
      // Cross is pressed here, not repeated as in the volume test, where a held Cross turns the
      // level up. That is why Cross on the music row is expected to make no sound.
      case kCross: press(BUTTON_CROSS); break;
      case kClickEnglish: clickRect(kMenuRectEnglish); break;
      case kClickJapanese: clickRect(kMenuRectJapanese); break;
      case kNone: break;
    }
    frame();
    EXPECT_EQ(g_languageId, c.language);
    const int jp = c.language;
    EXPECT_EQ(menu->pauseTitle_.getMotion(), 302 + jp);
    // Most motions checked here have the Japanese one right after the English one, but this label
    // is two apart: 101 and 103.
    EXPECT_EQ(menu->tabLabelMap_.getMotion(), jp != 0 ? 103 : 101);
    EXPECT_EQ(menu->keyRows_[5].anime.getMotion(), 1150 + jp);
    // Four motions cover this value: 345 and 346 off the row, 347 and 348 on it, English first.
    // The click on Japanese from the music row expects 346, so a click changes the language
    // without moving the cursor.
    EXPECT_EQ(menu->languageValue_.getMotion(), (c.row == kPauseRowLanguage ? 347 : 345) + jp);
    EXPECT_EQ(menu->hitRects_[kMenuRectDecide].left, jp != 0 ? 737 : 615);
    // Sound follows the change and not the input: Left while English is already chosen stays
    // silent.
    if (c.language != c.start) {
      EXPECT_EQ(soundNames(), kCursorSounds);
    } else {
      EXPECT_TRUE(sounds.empty());
    }
    menu.reset();
  }
}

// The seven rows run from 0 to 6. A step onto an end row from inside locks the held input, the
// step across the end wraps without a lock, and the mouse jumps to its row at once, such as from 0
// to 4.
TEST_F(PausePageTest, TheRowCursorWrapsLocksAtTheEndsAndFollowsTheMouse) {
  enum Input { kUp, kDown, kHover };
  struct Case {
    int start;
    Input input;
    // Read only by the hover cases; the key cases leave it at 0.
    int hoverRow;
    int row;
    bool locked;
  };
  const Case cases[] = {
      {1, kUp, 0, 0, true},    {0, kUp, 0, 6, false},    {5, kDown, 0, 6, true},   {6, kDown, 0, 0, false},
      {2, kDown, 0, 3, false}, {0, kHover, 4, 4, false}, {6, kHover, 2, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.start << " input " << c.input);
    openOnRow(c.start);
    // Set away from 0, so that the zeros checked after the frame can only come from the cursor
    // move.
    for (stcMenuRow& row : menu->pauseRows_) row.highlightFrame = 6;
    switch (c.input) {
      case kUp: repeat(BUTTON_UP); break;
      case kDown: repeat(BUTTON_DOWN); break;
      case kHover: hoverRect(kMenuRectPauseRow0 + c.hoverRow); break;
    }
    frame();
    EXPECT_EQ(menu->pauseRow_, c.row);
    EXPECT_EQ(Dovk::Input::g_pads[0].m_noRepeat, c.locked);
    EXPECT_EQ(soundNames(), kCursorSounds);
    // Both rows start their highlight again (and count on from the next frame).
    EXPECT_EQ(menu->pauseRows_[c.start].highlightFrame, 0);
    EXPECT_EQ(menu->pauseRows_[c.row].highlightFrame, 0);
    // The language value changes its look with the cursor, 347 on its row and 345 off it, so a
    // move must refresh it as well.
    EXPECT_EQ(menu->languageValue_.getMotion(), c.row == kPauseRowLanguage ? 347 : 345);
    menu.reset();
    Dovk::Input::resetPads();
  }
}

// The display and key pages change state_, while the two questions stay in the pause state and are
// told apart by subState_.
TEST_F(PausePageTest, TheOptionRowsOpenTheirPagesAndTheQuitQuestion) {
  enum Input { kCross, kClickRow, kClickDecide };
  struct Case {
    int row;
    Input input;
    int state;
    int subState;
  };
  const Case cases[] = {
      {kPauseRowDisplay, kCross, MENU_STATE_DISPLAY, 0},
      {kPauseRowDisplay, kClickRow, MENU_STATE_DISPLAY, 0},
      {kPauseRowKeys, kClickDecide, MENU_STATE_KEYCONFIG, 0},
      {kPauseRowQuit, kCross, MENU_STATE_PAUSE, kPauseSubQuitAsk},
      {kPauseRowDelete, kClickRow, MENU_STATE_PAUSE, kPauseSubDeleteAsk},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " input " << c.input);
    openOnRow(c.row);
    // Set to yes on purpose: the check for 1 below then proves that opening a question puts the
    // choice on no.
    menu->choice_ = 0;
    switch (c.input) {
      case kCross: press(BUTTON_CROSS); break;
      case kClickRow: clickRect(kMenuRectPauseRow0 + c.row); break;
      // The decide button carries no row of its own, so the click acts on the row the cursor is
      // on.
      case kClickDecide: clickRect(kMenuRectDecide); break;
    }
    frame();
    EXPECT_EQ(menu->state_, c.state);
    EXPECT_EQ(menu->subState_, c.subState);
    EXPECT_EQ(soundNames(), (std::vector<std::string>{"se111"}));
    if (c.subState != 0) {
      EXPECT_EQ(menu->choice_, 1) << "a question starts on no";
    }
    menu.reset();
  }
}

// The save-data deletion, on a scratch folder holding a save file.
class DeleteSaveDataTest : public PausePageTest {
 protected:
  // Members are built before this body, so the scratch folder exists when the save file is
  // written. The stage, the flag and the two differing volumes are chosen so that a reset image
  // and kept volumes can be told apart.
  DeleteSaveDataTest() {
    saved_ = std::make_unique<stcSaveData>(g_saveData);
    resetSaveData();
    g_saveData.continueStage = 305;
    g_saveData.flags[700] = 1;
    g_saveData.bgmVolume = 1;
    g_saveData.seVolume = 4;
    EXPECT_TRUE(writeSaveDataFile(kSaveDataFolder, kSaveDataPath, g_saveData));
    // Taken after all values are set; imageUntouched() compares against this copy.
    played_ = std::make_unique<stcSaveData>(g_saveData);
  }
  // The fault hook is global, so an empty one is put back even when a test stops early.
  ~DeleteSaveDataTest() override { platform::setFileFaultHookForTesting({}); }

  // Opens the first question on the delete row and runs it to its active frame.
  void askToDelete() {
    openOnRow(kPauseRowDelete);
    press(BUTTON_CROSS);
    frame();
    ASSERT_EQ(menu->subState_, kPauseSubDeleteAsk);
    // The question has to count up to its active frame before an answer is given, so the helper
    // waits for it and asserts that it was reached.
    frames(kMenuPageActiveFrame);
    ASSERT_EQ(menu->subFrame_, kMenuPageActiveFrame);
    sounds.clear();
  }
  // Yes in the question shown: Left moves the choice to yes, Cross decides.
  void answerYes() {
    repeat(BUTTON_LEFT);
    frame();
    ASSERT_EQ(menu->choice_, 0);
    press(BUTTON_CROSS);
    framesWithLoads(1);
  }
  // Compares every byte of the image. The stored volumes 1 and 4 lie within 0 to 5, so opening the
  // menu does not correct them and spoil the comparison.
  bool imageUntouched() const { return std::memcmp(&g_saveData, played_.get(), sizeof g_saveData) == 0; }
  // Yes to both questions while no file can be removed.
  void confirmDeletionWhereNothingCanBeRemoved() {
    // Only removal fails, with EACCES; returning 0 lets every other file operation go ahead.
    platform::setFileFaultHookForTesting(
        [](platform::EFileOp op, const std::string&) { return op == platform::EFileOp::kRemove ? EACCES : 0; });
    askToDelete();
    answerYes();
    // Runs the first question out to its switch frame, where the second one takes its place. The
    // second yes at the end leaves the deletion itself to the caller's frames.
    framesWithLoads(kMenuPageSwitchFrame - kMenuPageActiveFrame);
    ASSERT_EQ(menu->subState_, kPauseSubDeleteConfirm);
    framesWithLoads(kMenuPageActiveFrame);
    answerYes();
  }

  frameworktest::ScratchDirectory scratch_;
  std::unique_ptr<stcSaveData> saved_;
  std::unique_ptr<stcSaveData> played_;
};

TEST_F(DeleteSaveDataTest, NoOrCancelInEitherQuestionGoesBackToTheRowsAndKeepsEverything) {
  enum Answer { kCrossOnNo, kCircle, kRightClick, kClickNo, kCancelOnYes };
  struct Case {
    const char* name;
    bool secondQuestion;  // answered yes to the first
    Answer answer;
    const char* sound;
  };
  const Case cases[] = {
      {"Cross on no in the first", false, kCrossOnNo, "se112"},
      {"Circle in the first", false, kCircle, "se112"},
      {"a right click in the second", true, kRightClick, "se112"},
      {"a click on no in the second", true, kClickNo, "se112"},
      {"cancel while yes is chosen in the second", true, kCancelOnYes, "se112"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    askToDelete();
    if (c.secondQuestion) {
      answerYes();
      frames(kMenuPageSwitchFrame - kMenuPageActiveFrame);
      ASSERT_EQ(menu->subState_, kPauseSubDeleteConfirm);
      frames(kMenuPageActiveFrame);
      // The yes to the first question made sounds of its own, which must not count towards the
      // answer under test.
      sounds.clear();
    }
    switch (c.answer) {
      case kCrossOnNo: press(BUTTON_CROSS); break;
      case kCircle: press(BUTTON_CIRCLE); break;
      case kRightClick: g_mouseBits = kMouseRightDown; break;
      case kClickNo: clickRect(kMenuRectNo); break;
      case kCancelOnYes:
        // Written directly, without a cursor sound, so that the cancel sound is the only one
        // expected.
        menu->choice_ = 0;
        press(BUTTON_CIRCLE);
        break;
    }
    framesWithLoads(1);
    EXPECT_EQ(soundNames(), (std::vector<std::string>{c.sound}));
    EXPECT_EQ(menu->state_, MENU_STATE_PAUSE) << "cancel in a dialog does not close the menu";
    // The dialog fades out and the rows come back.
    framesWithLoads(5);
    // Five frames into the change a cancelled dialog is already fading, whereas a yes to the first
    // question keeps it at 255 at the same point.
    EXPECT_LT(alphaOf(menu->dialog_), 255u);
    // The five frames already run are taken off, so the change still ends exactly on the switch
    // frame.
    framesWithLoads(kMenuPageSwitchFrame - kMenuPageActiveFrame - 5);
    EXPECT_EQ(menu->subState_, 0);
    EXPECT_EQ(menu->dialogCancelled_, 0);
    EXPECT_EQ(alphaOf(menu->dialog_), 0u);
    // An idle manager shows that no deletion was queued, which the file still being there would
    // not prove on its own.
    EXPECT_TRUE(getLoadManager().isIdle());
    EXPECT_TRUE(std::filesystem::exists(kSaveDataPath));
    EXPECT_TRUE(imageUntouched());
    menu.reset();
  }
}

// Follows the whole path: two questions, the queued deletion, the message, the fade to black and
// the restart, which ends with a new stage task.
TEST_F(DeleteSaveDataTest, YesTwiceRemovesTheFileResetsTheImageButKeepsTheVolumesAndRestarts) {
  askToDelete();
  answerYes();
  EXPECT_EQ(soundNames(), (std::vector<std::string>{"se165", "se110", "se111"}));
  // The first question stays shown while the second follows.
  framesWithLoads(5);
  EXPECT_EQ(alphaOf(menu->dialog_), 255u);
  framesWithLoads(kMenuPageSwitchFrame - kMenuPageActiveFrame - 5);
  ASSERT_EQ(menu->subState_, kPauseSubDeleteConfirm);
  framesWithLoads(kMenuPageActiveFrame);
  EXPECT_TRUE(std::filesystem::exists(kSaveDataPath)) << "nothing is deleted before the second yes";
  // The second yes by a click queues the deletion in background mode.
  clickRect(kMenuRectYes);
  // A plain frame, so the load manager does not step and the deletion is still in its queue when
  // the mode and the idle state are checked.
  frame();
  EXPECT_EQ(getLoadManager().mode, LOAD_MODE_BACKGROUND);
  EXPECT_FALSE(getLoadManager().isIdle());
  framesWithLoads(kMenuPageSwitchFrame - kMenuPageActiveFrame);
  EXPECT_FALSE(std::filesystem::exists(kSaveDataPath));
  // Waits up to eight more frames for the message and stops on the first frame that shows it,
  // since the checks below start from there.
  for (int f = 0; f < 8 && menu->subState_ != kPauseSubDeleted; ++f) framesWithLoads(1);
  ASSERT_EQ(menu->subState_, kPauseSubDeleted);
  EXPECT_EQ(getLoadManager().mode, LOAD_MODE_BLOCK);
  EXPECT_EQ(g_saveData.continueStage, kNewGameStage);
  EXPECT_EQ(g_saveData.flags[700], 0);
  EXPECT_EQ(g_saveData.flags[kFlagNewGameAfterDeletion], 1);
  EXPECT_EQ(g_saveData.flags[kFlagSaveDataDeleted], 1);
  // Only the volumes outlive the reset: 1 and 4 are the values the fixture stored, while the stage
  // and flag 700 are back to those of a new game.
  EXPECT_EQ(g_saveData.bgmVolume, 1);
  EXPECT_EQ(g_saveData.seVolume, 4);

  // The message waits for a confirmation, then fades the screen to black.
  frames(20);
  // After 20 frames without input the count still stands on the active frame, so the message does
  // not close by itself.
  EXPECT_EQ(menu->subFrame_, kMenuPageActiveFrame);
  sounds.clear();
  g_mouseBits = kMouseRightReleased;
  frame();
  EXPECT_EQ(soundNames(), (std::vector<std::string>{"se111"}));
  EXPECT_EQ(g_screenFade.target, 0xFF000000u);
  EXPECT_FLOAT_EQ(g_screenFade.depth, -10.0f);
  // The confirming frame already counted one, so these bring the count to 42 with the page still
  // in the pause state; the next frame makes the change.
  frames(42 - kMenuPageActiveFrame - 1);
  EXPECT_EQ(menu->state_, MENU_STATE_PAUSE);
  frame();
  ASSERT_EQ(menu->state_, MENU_STATE_RESTART);

  // The restart fades the menu out, then asks for a new game on stage 101.
  struct FakeStage : clsTask {
    int getKind() const override { return kTaskKindMainGame; }
    void setup(int) override {}
    void init() override {}
  };
  ASSERT_EQ(g_nextTask, nullptr);
  const int switchState = g_taskSwitchState;
  std::vector<std::vector<int>> made;
  FakeStage* stage = nullptr;
  // The hook holds references to locals of this test; the fixture's destructor puts the earlier
  // hooks back.
  g_frameworkHooks.createStageTask = [&](int kind, int stageId, int entry) {
    made.push_back({kind, stageId, entry});
    stage = new FakeStage;
    return stage;
  };
  frames(kMenuFadeFrames);
  EXPECT_EQ(alphaOf(menu->dimmer_), 0u);
  // The first run of fade frames clears the dimmer. The stage is made only on the last frame of a
  // second run of equal length, so this stops one frame before it.
  frames(kMenuFadeFrames - 1);
  EXPECT_TRUE(made.empty());
  frame();
  // One entry means one request, although the frame count was run past the fade: kind 1, the new
  // game's stage, entry 0.
  EXPECT_EQ(made, (std::vector<std::vector<int>>{{1, kNewGameStage, 0}}));
  EXPECT_EQ(g_nextTask, stage);
  EXPECT_EQ(g_taskSwitchState, kTaskSwitchPending);
  EXPECT_EQ(getLoadManager().overlayCounter, 30);
  EXPECT_EQ(alphaOf(menu->dimmer_), 0u) << "the fade does not wrap round";
  // Open until the new task's loads are queued.
  frames(3);
  EXPECT_TRUE(menu->isOpen_);
  // An empty callback is enough to make the queue non-empty, and the next plain frame sees it
  // still waiting and closes the menu.
  getLoadManager().enqueue(2, std::make_unique<clsLoadQueueCallBack>([] {}));
  frame();
  EXPECT_FALSE(menu->isOpen_);
  // The test owns the stage, so the global pointer is cleared before the delete and cannot be left
  // dangling.
  g_nextTask = nullptr;
  delete stage;
  g_taskSwitchState = switchState;
}

TEST_F(DeleteSaveDataTest, AFileThatCannotBeRemovedIsReportedAndNothingIsLost) {
  confirmDeletionWhereNothingCanBeRemoved();
  // The loop ends as soon as the rows are back; 24 frames is only the upper limit before the check
  // below fails.
  for (int f = 0; f < 24 && menu->subState_ != 0; ++f) framesWithLoads(1);
  EXPECT_EQ(menu->subState_, 0) << "back to the rows, no deletion message";
  EXPECT_EQ(boxes.shown().size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(kSaveDataPath));
  EXPECT_TRUE(imageUntouched());
  // Longer than the 42 frames after which the deletion message would restart the game, so a late
  // restart would show up here.
  frames(60);
  EXPECT_EQ(menu->state_, MENU_STATE_PAUSE);
}

// A link that leads nowhere under the save's name holds no save data: once the player has asked
// for the deletion, the save data is gone even where the link itself cannot be removed.
TEST_F(DeleteSaveDataTest, ALinkLeadingNowhereThatCannotBeRemovedCountsAsDeleted) {
  std::filesystem::remove(kSaveDataPath);
  // The link takes the place of the fixture's save file, and its target is never created.
  std::filesystem::create_symlink("nowhere.sav", kSaveDataPath);
  confirmDeletionWhereNothingCanBeRemoved();
  for (int f = 0; f < 24 && menu->subState_ != kPauseSubDeleted; ++f) framesWithLoads(1);
  EXPECT_EQ(menu->subState_, kPauseSubDeleted);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(g_saveData.continueStage, kNewGameStage);
  EXPECT_EQ(g_saveData.flags[700], 0);
}

TEST_F(PausePageTest, YesToQuitEndsTheProgramAndNoGoesBack) {
  enum Answer { kCrossOnYes, kClickYes, kCrossOnNo, kCircle };
  const Answer answers[] = {kCrossOnYes, kClickYes, kCrossOnNo, kCircle};
  for (Answer answer : answers) {
    SCOPED_TRACE(answer);
    openOnRow(kPauseRowQuit);
    press(BUTTON_CROSS);
    frame();
    frames(kMenuPageActiveFrame);
    ASSERT_EQ(menu->subFrame_, kMenuPageActiveFrame);
    sounds.clear();
    switch (answer) {
      case kCrossOnYes:
        // Chosen directly instead of with Left; in the round for no, Cross alone is enough because
        // the question starts there.
        menu->choice_ = 0;
        press(BUTTON_CROSS);
        break;
      case kClickYes: clickRect(kMenuRectYes); break;
      case kCrossOnNo: press(BUTTON_CROSS); break;
      case kCircle: press(BUTTON_CIRCLE); break;
    }
    frame();
    const bool quits = answer == kCrossOnYes || answer == kClickYes;
    // Yes only raises the quit flag; the menu itself stays in the pause state.
    EXPECT_EQ(getScreenInfo().quit.load(), quits ? 1 : 0);
    EXPECT_EQ(menu->state_, MENU_STATE_PAUSE);
    if (!quits) {
      EXPECT_EQ(soundNames(), (std::vector<std::string>{"se112"}));
      frames(kMenuPageSwitchFrame - kMenuPageActiveFrame);
      EXPECT_EQ(menu->subState_, 0);
      EXPECT_EQ(alphaOf(menu->dialog_), 0u);
    }
    // Cleared after each round, or the rounds that answer no would still see the 1 of an earlier
    // yes.
    getScreenInfo().quit = 0;
    menu.reset();
  }
}

}  // namespace
}  // namespace Tavrin
