// The demo controller on real scripts and a recording stage: events start under their flags, take
// control from the player and give it back, apply their end flags, turn misses into the miss
// event with its selector, keep one reserved request, and are skipped as the player asks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "game/Database.h"
#include "game/framework/Cursor.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/ScreenInfo.h"
#include "game/script/DemoController.h"
#include "game/script/Function.h"
#include "game/script/Script.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"
#include "tests/game/script/ScriptTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/SampleScripts.h"

namespace {

using namespace Tavrin;
using scripttest::RecordingStage;
using scripttest::ScriptFiles;

// Event ids of the fixture's records: kEvent runs a script that ends by itself, kEvent + 1 one
// that loops until something else ends it. kReplay also loops, and its test starts it with the
// collection replay flag set.
constexpr int kEvent = 1000;
constexpr int kReplay = 90001;

// The record is zeroed first and at most size - 1 bytes are copied, so the name stays terminated
// even when the source is too long; it is then cut. The zeros also mean no flags are required,
// forbidden, set or cleared until a test fills them in.
stcDemoData demoRecord(int id, const std::string& script) {
  stcDemoData record{};
  record.id = id;
  std::strncpy(record.scriptName, script.c_str(), sizeof record.scriptName - 1);
  return record;
}

// The demo controller's miss request.
void requestMiss(clsObject* object, clsObject* other, int selector) { requestDemo201000(object, other, selector); }

// Everything but the event id stays zero, so the script's argument values are zero and the request
// does not count as a stage opening.
stcDemoRequest requestFor(int id) {
  stcDemoRequest request{};
  request.eventId = id;
  return request;
}

// Each test drives the one shared controller against a fresh recording stage. Tests start an event
// with start() or requestMiss(), step it with frame(), then read the controller's fields, the
// flags and the stage's log. As the controller outlives the fixture, both constructor and
// destructor bring it back to its initial state.
class DemoControllerTest : public ::testing::Test {
 protected:
  // The members files and stage are built before this body runs, so the scripts are written and
  // the controller is initialised with both in place.
  DemoControllerTest() {
    ScriptFiles::write("data/script/three.lua", "function Main() Yield() Yield() Yield() end");
    ScriptFiles::write("data/script/forever.lua", "function Main() while true do Yield() end end");
    // Thirteen miss events, each with a script file of its own, so that the running script's path
    // tells which record was chosen. One Yield makes each of them end on its second frame.
    for (int id = 201001; id <= 201013; ++id) {
      ScriptFiles::write("data/script/miss" + std::to_string(id) + ".lua", "function Main() Yield() end");
      addEvent(demoRecord(id, "script/miss" + std::to_string(id) + ".lua"));
    }
    addEvent(demoRecord(kEvent, "script/three.lua"));
    addEvent(demoRecord(kEvent + 1, "script/forever.lua"));
    addEvent(demoRecord(kReplay, "script/forever.lua"));
    // The fixture writes no script of this name. A miss that played its own record instead of the
    // one its selector picks would therefore fail to start, and the tests would see no running
    // script.
    addEvent(demoRecord(kMissEventId, "script/none.lua"));
    stcCharaData girlRow{};
    girlRow.categoryBits = 1;
    // The log prints these bits in decimal: 0x1002 is 4098, so a filter set from the girl's row
    // would read "girl filter 1/4098", and the giant's reads "giant filter 4/8".
    girlRow.maskBits = 0x1002;
    stcCharaData giantRow{};
    giantRow.categoryBits = 4;
    giantRow.maskBits = 8;
    g_dbTables.charaData = {girlRow, giantRow};
    controller.init();
    screenFadeReset();  // the tests read the fades the controller starts
    stage.girl.controllable_ = true;
    g_inputEnabled = 1;
    // Cross is bound to a known pad bit and a known key here, so a test can press it by writing
    // those values into the input state directly.
    g_keyBindings.controller[BUTTON_CROSS].code = static_cast<std::int32_t>(kCrossMask);
    g_keyBindings.keyboard[BUTTON_CROSS].code = kCrossKey;
  }
  // This body runs before the members are destroyed, so a script still running is deleted while
  // the stage and its characters exist. The pressed states are globals and are cleared so that a
  // press does not reach the next test.
  ~DemoControllerTest() override {
    controller.init();
    controller.deleteScript();
    screenFadeReset();
    Dovk::Input::g_pads[0].m_pressed = 0;
    Dovk::Input::g_keyboard.m_pressed[kCrossKey] = 0;
  }

  static constexpr std::uint32_t kCrossMask = 0x4000;
  static constexpr int kCrossKey = 0x2D;

  // Adds or replaces a record, keeping the table in id order.
  static stcDemoData& addEvent(const stcDemoData& record) {
    auto& table = g_dbTables.demoData;
    // Finds the first record whose id is not below the new one: either the record to replace or
    // the place to insert before. Adding 1001 to ids 1000 and 90001 stops at 90001 and goes in
    // front of it; with no such record the place is the end and the insert appends. Ids thus stay
    // sorted and unique.
    auto place = std::find_if(table.begin(), table.end(), [&](const stcDemoData& r) { return r.id >= record.id; });
    if (place != table.end() && place->id == record.id) {
      *place = record;
    } else {
      place = table.insert(place, record);
    }
    // The reference is for use straight away: a later insert may move the records.
    return *place;
  }
  // Gives a record to edit in place. An id that is not in the table is added with the three-yield
  // script, so this cannot be used to test for an unknown event.
  static stcDemoData& eventRecord(int id) {
    for (stcDemoData& record : g_dbTables.demoData) {
      if (record.id == id) return record;
    }
    return addEvent(demoRecord(id, "script/three.lua"));
  }

  // One frame as the stage task runs it: the time channels, the controller, the screen fade; a
  // skip is the pad's Cross button going down.
  void frame(bool pressSkip = false) {
    // The press is set for this one update and cleared at the end, so a skip lasts a single frame.
    // The time channels go first because the scripts are paced by one of them, and the fade goes
    // last so that a fade the controller starts gets its first step in the same frame.
    Dovk::Input::g_pads[0].m_pressed = pressSkip ? kCrossMask : 0;
    updateTimeChannels();
    controller.update();
    screenFadeUpdate();
    Dovk::Input::g_pads[0].m_pressed = 0;
  }
  // Frames until the running event has ended; the count, or -1 when it still runs after limit.
  int framesUntilIdle(int limit) {
    // The count includes the frame in which the event ends. When a reserved event starts in that
    // same frame the controller is still running, so the end of the first event is not noticed and
    // counting goes on.
    for (int n = 1; n <= limit; ++n) {
      frame();
      if (!controller.isScriptRunning()) return n;
    }
    return -1;
  }
  // Counts whole log entries, not parts of them: "retry" does not match a longer entry that
  // contains it.
  int count(const std::string& entry) const {
    return static_cast<int>(std::count(stage.log.begin(), stage.log.end(), entry));
  }

  ScriptFiles files;
  RecordingStage stage;
  // A reference to the shared controller, not a copy: what a test leaves in it is there for the
  // next one unless it is reset.
  clsDemoController& controller = getDemoController();
};

TEST_F(DemoControllerTest, AnEventTakesControlAndGivesItBackWithItsEndFlags) {
  stcDemoData& record = eventRecord(kEvent);
  // The flag ids are put in slots with empty (zero) ones before or between them, so the end of the
  // event has to go past empty slots to reach 501 and 502. Flag 502 is set beforehand, as
  // otherwise its clearing would not show.
  record.setFlags[0] = 500;
  record.setFlags[3] = 501;
  record.clearFlags[1] = 502;
  setFlag(502, 1);

  ASSERT_TRUE(controller.start(requestFor(kEvent)));
  EXPECT_EQ(controller.kind_, DEMO_KIND_EVENT);
  EXPECT_FALSE(stage.girl.controllable_);
  EXPECT_FALSE(stage.giant.controllable_);
  EXPECT_FALSE(stage.pauseAllowed);
  EXPECT_EQ(controller.script_->paceChannel_, &g_timeChannels[TIME_CHANNEL_GAME]);
  // The whole log is compared, so the order of the steps counts as well as their presence.
  EXPECT_EQ(stage.log,
            (std::vector<std::string>{"hud normal", "camera clear", "girl fade 128,128,128,255 over 20",
                                      "giant fade 128,128,128,255 over 20", "girl stop effects", "pause refused"}));
  EXPECT_EQ(controller.script_->findObject(0), &stage.girl);
  EXPECT_EQ(controller.script_->findObject(1), &stage.giant);
  // Emptied so that the comparison after the end sees only what ending the event does.
  stage.log.clear();

  EXPECT_EQ(framesUntilIdle(10), 4);  // three yields: the script ends on the fourth frame
  EXPECT_TRUE(stage.girl.controllable_);
  EXPECT_FALSE(stage.giant.controllable_);
  EXPECT_EQ(getFlag(500), 1);
  EXPECT_EQ(getFlag(501), 1);
  EXPECT_EQ(getFlag(502), 0);
  EXPECT_TRUE(stage.pauseAllowed);
  EXPECT_EQ(controller.kind_, DEMO_KIND_NONE);
  EXPECT_EQ(controller.resumed_, 1);
  // The girl had control before the event and gets it back with the focus and the camera. The
  // giant is left without control and is faded to 64 instead of 128.
  EXPECT_EQ(stage.log, (std::vector<std::string>{"girl fade 128,128,128,255 over 20", "giant fade 64,64,64,255 over 20",
                                                 "camera clear", "girl focus", "girl speed 1", "giant speed 1",
                                                 "camera release to girl", "pause allowed"}));
}

TEST_F(DemoControllerTest, AnEventThatCannotStartChangesNothing) {
  struct Case {
    const char* what;
    int id;
    int required;
    int forbidden;
    const char* script;
    bool replay;
    bool starts;
  };
  // A zero flag id means no condition. Flag 600 is set and 601 is clear, so the first case starts;
  // 602 is clear and 603 is set, so requiring the one or forbidding the other refuses the event.
  // The replay case breaks both conditions and starts all the same.
  const Case cases[] = {
      {"flags met", kEvent, 600, 601, "script/three.lua", false, true},
      {"unknown event", 4242, 0, 0, nullptr, false, false},
      {"required flag clear", kEvent, 602, 0, "script/three.lua", false, false},
      {"forbidden flag set", kEvent, 0, 603, "script/three.lua", false, false},
      {"flags unmet in a collection replay", kEvent, 602, 603, "script/three.lua", true, true},
      {"missing script file", kEvent, 0, 0, "script/missing.lua", false, false},
      {"script name climbing out", kEvent, 0, 0, "../data/script/three.lua", false, false},
      {"absolute script name", kEvent, 0, 0, "/data/script/three.lua", false, false},
  };
  setFlag(600, 1);
  setFlag(603, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The unknown event has no script here because eventRecord would add the missing id and make
    // it known.
    if (c.script != nullptr) {
      stcDemoData& record = eventRecord(c.id);
      // strncpy fills the rest of the range with zeros, so a shorter name leaves nothing of the
      // longer one from the case before. The conditions go into slots 2 and 9, so a check of the
      // first slot alone would miss them.
      std::strncpy(record.scriptName, c.script, sizeof record.scriptName - 1);
      record.requiredFlags[2] = c.required;
      record.forbiddenFlags[9] = c.forbidden;
    }
    setFlag(kFlagCollectionReplay, c.replay ? 1 : 0);
    // The finishEvent call that closes each case may add entries of its own, so the log is emptied
    // before the next start is judged.
    stage.log.clear();
    stage.girl.controllable_ = true;
    EXPECT_EQ(controller.start(requestFor(c.id)), c.starts);
    EXPECT_EQ(controller.isScriptRunning(), c.starts);
    // A started event takes control and refuses the pause; a refused one must leave both as they
    // were and write nothing to the stage's log.
    EXPECT_EQ(stage.girl.controllable_, !c.starts);
    EXPECT_EQ(stage.pauseAllowed, !c.starts);
    if (!c.starts) {
      EXPECT_TRUE(stage.log.empty());
    }
    // Called after refused starts too. It frees the controller for the next case, as a start
    // during a running event is refused, and the pause is then allowed again by hand.
    controller.finishEvent();
    stage.pauseAllowed = true;
  }
}

// The first event loops forever, so the refusal cannot come from it having ended. Its arguments
// must still be those of the first request.
TEST_F(DemoControllerTest, ASecondStartWhileAnEventRunsIsRefused) {
  ASSERT_TRUE(controller.start(requestFor(kEvent + 1)));
  EXPECT_FALSE(controller.start(requestFor(kEvent)));
  EXPECT_EQ(controller.script_->args_.eventId, kEvent + 1);
}

TEST_F(DemoControllerTest, TheMissSelectorChoosesTheMissEventAndTheScriptStillSeesEvent201000) {
  struct Case {
    int selector;
    int played;
  };
  // The mapping is not one offset: selectors 5 to 8 add 200997 (5 gives 201002), 9 to 15 add
  // 200998 (9 gives 201007), and 2 alone gives 201006. The others tried, below, between and above
  // these, fall back to 201001.
  const Case cases[] = {{2, 201006},  {5, 201002},  {6, 201003},  {7, 201004},  {8, 201005},  {9, 201007},
                        {10, 201008}, {11, 201009}, {12, 201010}, {13, 201011}, {14, 201012}, {15, 201013},
                        {3, 201001},  {0, 201001},  {-1, 201001}, {16, 201001}, {1, 201001},  {4, 201001}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selector);
    requestMiss(&stage.girl, nullptr, c.selector);
    ASSERT_TRUE(controller.isScriptRunning());
    EXPECT_EQ(controller.kind_, DEMO_KIND_MISS);
    // The path shows which record was played, while the arguments keep the id that was asked for:
    // a script sees the miss event's id whichever variant runs.
    EXPECT_EQ(controller.script_->path_, "data/script/miss" + std::to_string(c.played) + ".lua");
    EXPECT_EQ(controller.script_->args_.eventId, kMissEventId);
    EXPECT_EQ(controller.script_->findObject(2), &stage.girl);
    // Without this the next request would meet a running miss event and be dropped, and the
    // following case would look at the old script.
    controller.finishEvent();
  }
}

TEST_F(DemoControllerTest, AMissFocusesTheCharacterAndRestartsTheStageWithTheEndFlagsOf201000) {
  // Selector 13 plays the record 201011, so the two flags tell which record's end flags are
  // applied: 700 from the requested event must be set, 701 from the played one must not.
  eventRecord(kMissEventId).setFlags[0] = 700;
  eventRecord(201011).setFlags[0] = 701;
  // Control is swapped from the fixture's default, so the log must name the giant where an
  // ordinary start by the girl would name her.
  stage.giant.controllable_ = true;
  stage.girl.controllable_ = false;
  requestMiss(&stage.giant, nullptr, 13);
  ASSERT_TRUE(controller.isScriptRunning());
  // The first five entries are the start that events share, here with the giant in control. From
  // "miss flag" to the filter come the steps of a miss, which is why the camera is cleared and the
  // giant's effects are stopped twice.
  EXPECT_EQ(stage.log, (std::vector<std::string>{"hud normal", "camera clear", "girl fade 128,128,128,255 over 20",
                                                 "giant fade 128,128,128,255 over 20", "giant stop effects",
                                                 "miss flag", "camera clear", "giant focus", "giant stop effects",
                                                 "reset actions", "giant filter 4/8", "pause refused"}));
  stage.log.clear();
  EXPECT_EQ(framesUntilIdle(10), 2);
  // A miss ends with a retry of the stage in place of the fades and the camera release that close
  // an ordinary event.
  EXPECT_EQ(stage.log,
            (std::vector<std::string>{"camera follow override off", "giant filter 4/8", "retry", "pause allowed"}));
  EXPECT_TRUE(stage.giant.controllable_);
  EXPECT_EQ(getFlag(700), 1);
  EXPECT_EQ(getFlag(701), 0);
}

TEST_F(DemoControllerTest, AMissWithoutACharacterStillPlaysAndRestartsTheStage) {
  // A plain object that is neither the girl nor the giant. The steps aimed at a character are left
  // out, with no focus at the start and no filter at either end, but the script plays and the
  // stage is still retried.
  clsObject gimmick;
  requestMiss(&gimmick, nullptr, 5);
  ASSERT_TRUE(controller.isScriptRunning());
  EXPECT_EQ(count("girl focus") + count("giant focus"), 0);
  EXPECT_EQ(framesUntilIdle(10), 2);
  EXPECT_EQ(count("retry"), 1);
  EXPECT_EQ(count("girl filter 1/4098") + count("giant filter 4/8"), 0);
}

TEST_F(DemoControllerTest, AMissDuringAnEventIsReservedOnceAndStartsWhenTheEventEnds) {
  ASSERT_TRUE(controller.start(requestFor(kEvent)));
  requestMiss(&stage.girl, nullptr, 13);
  requestMiss(&stage.giant, nullptr, 5);  // a second miss meanwhile is dropped
  EXPECT_TRUE(controller.hasPending_);
  // The reserved request keeps its own selector, 13, and not the 5 of the miss that came after it.
  // A direct reserve() is refused as well while one is waiting, and leaves the waiting one
  // unchanged.
  EXPECT_EQ(controller.pending_.values[0], 13);
  EXPECT_FALSE(controller.reserve(requestFor(kEvent)));
  EXPECT_EQ(controller.pending_.eventId, kMissEventId);

  // The event has three yields and ends on its fourth frame, so after three frames it must still
  // be running and the miss still waiting.
  EXPECT_EQ(framesUntilIdle(3), -1);
  frame();  // the event ends and the reserved miss starts in the same frame
  ASSERT_TRUE(controller.isScriptRunning());
  EXPECT_EQ(controller.kind_, DEMO_KIND_MISS);
  EXPECT_EQ(controller.script_->path_, "data/script/miss201011.lua");
  EXPECT_FALSE(controller.hasPending_);

  // Nothing is reserved at this point, so the place is free; the request is dropped because a miss
  // is already playing. Otherwise a second miss would start when this one ends.
  requestMiss(&stage.giant, nullptr, 5);  // a miss during the miss event is dropped
  EXPECT_FALSE(controller.hasPending_);
  EXPECT_EQ(framesUntilIdle(10), 2);
  EXPECT_FALSE(controller.isScriptRunning());
}

TEST_F(DemoControllerTest, WhenTheCharacterInControlIsDisabledTheOtherTakesOverWalking) {
  ASSERT_TRUE(controller.start(requestFor(kEvent)));
  // She is disabled after the event took her control, so the choice of who gets it back has to be
  // made at the end and not fixed at the start.
  stage.girl.setEnable(false);
  // Values other than the expected 2 and 0, so that the end is seen to reset both the state and
  // its time.
  stage.giant.state_ = 9;
  stage.giant.stateTime_ = 33;
  EXPECT_EQ(framesUntilIdle(10), 4);
  EXPECT_FALSE(stage.girl.controllable_);
  EXPECT_TRUE(stage.giant.controllable_);
  EXPECT_EQ(stage.giant.state_, 2);
  EXPECT_EQ(stage.giant.stateTime_, 0);
  EXPECT_EQ(count("giant focus"), 1);
}

TEST_F(DemoControllerTest, AThrownGirlsMissSetsItsFlag) {
  for (const bool thrown : {false, true}) {
    SCOPED_TRACE(thrown);
    // Cleared in each round, so a value of 1 can only come from the requests of that round. The
    // finishEvent calls between the requests keep the second miss from being dropped as one made
    // during a miss.
    setFlag(6022, 0);
    stage.thrown = thrown;
    requestMiss(&stage.girl, nullptr, 0);
    EXPECT_EQ(getFlag(6022), thrown ? 1 : 0);
    controller.finishEvent();
    requestMiss(&stage.giant, nullptr, 0);
    EXPECT_EQ(getFlag(6022), thrown ? 1 : 0);  // only the girl counts
    controller.finishEvent();
  }
}

TEST_F(DemoControllerTest, SkippingAMissFadesToBlackAndEndsEightyFramesAfterThePress) {
  // Selector 0 plays 201001. Its script is made endless, so that only the skip can end the event
  // and the frame counts below measure the skip alone.
  std::strncpy(eventRecord(201001).scriptName, "script/forever.lua", 127);
  requestMiss(&stage.girl, nullptr, 0);
  ASSERT_TRUE(controller.isScriptRunning());
  // The prompt is shown while the miss can be skipped and goes to 0 once the skip has begun.
  EXPECT_EQ(controller.skipPromptId(), 100);
  frame();
  frame(true);
  EXPECT_TRUE(controller.skipping_);
  EXPECT_EQ(controller.skipPromptId(), 0);
  EXPECT_EQ(g_screenFade.target, 0xff000000u);
  EXPECT_EQ(g_screenFade.count, 40);
  // The fade to opaque black takes 40 frames and the screen then stays black. After 79 frames the
  // event still runs and no retry has been made; the next frame, the eightieth after the press,
  // ends it, asks for the retry and clears the fade at once.
  for (int n = 1; n < 80; ++n) frame();
  EXPECT_TRUE(controller.isScriptRunning());
  EXPECT_EQ(g_screenFade.current, 0xff000000u);
  EXPECT_EQ(count("retry"), 0);
  frame();
  EXPECT_FALSE(controller.isScriptRunning());
  EXPECT_FALSE(controller.skipping_);
  EXPECT_EQ(g_screenFade.current, 0u);
  EXPECT_EQ(count("retry"), 1);
}

TEST_F(DemoControllerTest, TheSkipIsCrossOnThePadOrTheKeyboardOrAMouseReleaseWhileInputIsOurs) {
  struct Case {
    const char* what;
    std::uint32_t pad;
    bool key;
    std::uint32_t mouse;
    std::uint8_t inputEnabled;
    int player;
    bool skips;
  };
  // In the last two cases all three inputs are down, so what refuses the skip is the disabled
  // input or the other player and not a missing press.
  const Case cases[] = {
      {"pad Cross", kCrossMask, false, 0, 1, 0, true},
      {"keyboard Cross", 0, true, 0, 1, 0, true},
      {"mouse bit 4", 0, false, 4, 1, 0, true},
      {"another pad button", 0x0001, false, 0, 1, 0, false},
      {"other mouse bits", 0, false, 0x3, 1, 0, false},
      {"input disabled", kCrossMask, true, 4, 0, 0, false},
      {"another player owns the input", kCrossMask, true, 4, 1, 1, false},
  };
  std::strncpy(eventRecord(201001).scriptName, "script/forever.lua", 127);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    requestMiss(&stage.girl, nullptr, 0);
    ASSERT_TRUE(controller.isScriptRunning());
    g_inputEnabled = c.inputEnabled;
    g_activePlayer = c.player;
    // The inputs are written directly and the update is called by hand, since frame() would
    // overwrite the pad state with its own.
    Dovk::Input::g_pads[0].m_pressed = c.pad;
    Dovk::Input::g_keyboard.m_pressed[kCrossKey] = c.key ? 0x80 : 0;
    g_mouseBits = c.mouse;
    updateTimeChannels();
    controller.update();
    EXPECT_EQ(controller.skipping_, c.skips);
    // Inputs, owner and the skipping state are put back before the next case, so that a skip
    // accepted in one cannot make the next look skipped.
    Dovk::Input::g_pads[0].m_pressed = 0;
    Dovk::Input::g_keyboard.m_pressed[kCrossKey] = 0;
    g_mouseBits = 0;
    g_inputEnabled = 1;
    g_activePlayer = 0;
    controller.finishEvent();
    controller.skipping_ = false;
  }
}

TEST_F(DemoControllerTest, SkippingAReplayWaitsForTheCurtainThenFadesOutAndBackIn) {
  // Set before the start, which takes the event's kind from it: the controller reports a
  // collection replay, and the end of the event clears the flag again.
  setFlag(kFlagCollectionReplay, 1);
  ASSERT_TRUE(controller.start(requestFor(kReplay)));
  EXPECT_EQ(controller.kind_, DEMO_KIND_COLLECTION);
  EXPECT_EQ(count("replay on"), 1);
  EXPECT_EQ(controller.skipPromptId(), 0);
  frame(true);  // the curtain has not played far enough
  EXPECT_FALSE(controller.skipping_);
  EXPECT_EQ(count("curtain 1003"), 0);

  stage.curtainSkippable = true;
  // A replay shows a prompt of its own, 114, and only once the curtain may be skipped; before that
  // the prompt is 0 and a press does nothing.
  EXPECT_EQ(controller.skipPromptId(), 114);
  frame(true);
  EXPECT_TRUE(controller.skipping_);
  EXPECT_EQ(count("curtain 1003"), 1);
  // The skip has two stages. For 159 frames after the press the fade to black has not begun; frame
  // 160 starts it over 120 frames, and the event ends on frame 280. The stage sound comes back
  // only then, and the screen fades in over another 120 frames.
  for (int n = 1; n < 160; ++n) frame();
  EXPECT_NE(g_screenFade.target, 0xff000000u);
  frame();
  EXPECT_EQ(g_screenFade.target, 0xff000000u);
  EXPECT_EQ(g_screenFade.count, 120);
  for (int n = 1; n < 120; ++n) frame();
  EXPECT_TRUE(controller.isScriptRunning());
  EXPECT_EQ(count("stage sound"), 0);
  frame();
  EXPECT_FALSE(controller.isScriptRunning());
  EXPECT_EQ(count("stage sound"), 1);
  EXPECT_EQ(count("curtain hide"), 1);
  EXPECT_EQ(count("replay off"), 1);
  EXPECT_EQ(count("pause allowed"), 1);  // ended once, not a second time by the same frame
  EXPECT_EQ(g_screenFade.target, 0u);
  EXPECT_EQ(g_screenFade.count, 120);
  EXPECT_EQ(getFlag(kFlagCollectionReplay), 0);
}

TEST_F(DemoControllerTest, OrdinaryEventsOutsideAReplayCannotBeSkippedAndShowNoPrompt) {
  stage.curtainSkippable = true;
  ASSERT_TRUE(controller.start(requestFor(kEvent + 1)));
  EXPECT_EQ(controller.skipPromptId(), 0);
  // Three hundred frames are more than the 280 a replay's skip takes, so a skip wrongly accepted
  // at the start would have ended the event by now. The curtain is skippable here, so that it is
  // not what holds the skip back.
  for (int n = 0; n < 300; ++n) frame(true);
  EXPECT_TRUE(controller.isScriptRunning());
  EXPECT_FALSE(controller.skipping_);
  EXPECT_EQ(count("curtain 1003"), 0);
  EXPECT_EQ(g_screenFade.target, 0u);
}

TEST_F(DemoControllerTest, TheStageExitClosesARunningEvent) {
  // The script loops forever, so the flag can be set only by finishEvent, which must apply the end
  // flags of an event cut short as it does for one that ran out.
  eventRecord(kEvent + 1).setFlags[0] = 800;
  ASSERT_TRUE(controller.start(requestFor(kEvent + 1)));
  controller.finishEvent();
  EXPECT_FALSE(controller.isScriptRunning());
  EXPECT_TRUE(g_activeScripts.empty());
  EXPECT_EQ(getFlag(800), 1);
  EXPECT_TRUE(stage.pauseAllowed);
  EXPECT_EQ(controller.kind_, DEMO_KIND_NONE);
}

// An event that reserves itself as the next runs again and again without end, each run writing a
// line (a report, or why a broken bound stopped it) beside the controller's own lines about the
// event. The log bound is one for all the events: over 450 frames what reaches the log, the
// lines said past the bound (that lines are held back, why a run stopped) with the others, costs no
// more than the bound gives, but for what is still owed at the end (one of each said past it).
TEST_F(DemoControllerTest, AnEndlessChainOfEventsWritesWithinOneLogBound) {
  struct Case {
    const char* what;
    const char* text;
    std::int64_t instructionLimit;
  };
  // The global runs counts the events and keeps its value from one to the next. The first script
  // reports through a flag id of -1 and returns; the second reserves its successor and then loops
  // until the low instruction limit stops it, so the chain has to go on after a stopped run as
  // well.
  const Case cases[] = {
      {"a report in each event", "function Main() runs = (runs or 0) + 1 GetFlag(-1) ReserveDemo(1002) end",
       kDefaultScriptInstructionLimit},
      {"a broken bound in each event", "function Main() runs = (runs or 0) + 1 ReserveDemo(1002) while true do end end",
       20000},
  };
  constexpr int kFrames = 450;
  constexpr std::size_t kMostOwed = 2 * 256;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    controller.init();
    g_scriptInstructionLimit = c.instructionLimit;
    ScriptFiles::write("data/script/chain.lua", c.text);
    addEvent(demoRecord(1002, "script/chain.lua"));
    testsupport::DebugCapture output;
    // Starting does not run Main yet; each frame runs it once and starts the reserved event, so
    // 450 frames give a count of 450 with one more event started and waiting.
    ASSERT_TRUE(controller.start(requestFor(1002)));
    for (int n = 0; n < kFrames; ++n) frame();
    ASSERT_TRUE(controller.isScriptRunning());
    // One event a frame.
    EXPECT_EQ(scripttest::globalText(controller.script_->mainFunction_->luaState_, "runs"), std::to_string(kFrames));
    std::size_t cost = 0;
    for (const std::string& line : testsupport::splitLines(output.text())) {
      // A line costs its length with the line break, but at least kScriptLogLineBytes, so many
      // short lines are not counted as cheap.
      cost += std::max(line.size() + 1, kScriptLogLineBytes);
    }
    EXPECT_LE(cost, kScriptLogBurstBytes + kFrames * kScriptLogBytesPerFrame + kMostOwed)
        << output.text().substr(0, 3000);
    // Shows that the bound was reached. A chain that wrote little would pass the check of the cost
    // without testing anything.
    EXPECT_NE(output.text().find("writes more to the log than its bound"), std::string::npos);
    // The chain does not end by itself. The event now started has not run its Main, so it has
    // reserved nothing and finishing it leaves the controller idle for the next case.
    controller.finishEvent();
  }
}

TEST_F(DemoControllerTest, TheSampleOpeningOfStage101PausesThePlayerAndHandsControlBack) {
  const tools::SampleScript script = tools::openingScriptStage101();
  ScriptFiles::write("data/" + script.name, script.text);
  // A copy, so the record stays usable whatever is later done to the table.
  const stcDemoData record = addEvent(tools::openingEventStage101());
  EXPECT_EQ(record.stageId, 101);
  // The request of a stage's opening, as the stage set-up makes it.
  stcDemoRequest request{};
  request.eventId = record.id;
  std::copy(std::begin(record.openingValues), std::end(record.openingValues), request.values);
  request.stageOpening = 1;
  ASSERT_TRUE(controller.start(request));
  // The limit is far above the 61 frames expected, so a script that is too slow shows its real
  // count, and -1 means it did not end at all.
  const int frames = framesUntilIdle(600);
  EXPECT_EQ(frames, 61);  // 30 units of two frames, then the frame that sees Main return
  EXPECT_TRUE(stage.girl.controllable_);
  EXPECT_TRUE(stage.pauseAllowed);
  EXPECT_EQ(count("pause refused"), 1);
  EXPECT_EQ(count("camera release to girl"), 1);
}

}  // namespace
