// Actions named after device sounds (steps of the trigger flow only) and the actions that post
// sound-engine events, states and switches by name.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/framework/SoundManager.h"
#include "game/gimmick/GimmickActionsSound.h"
#include "platform/sound/SoundEngine.h"
#include "tests/game/gimmick/GimmickStageActionSupport.h"
#include "tests/support/TestSupport.h"

namespace Tavrin {
namespace {

using gimmicktest::kOther;
using gimmicktest::kOwner;
using gimmicktest::kStage;
using gimmicktest::stcSoundCall;
using tools::gimmickRecord;

// Runs sound-related gimmick actions on a small stage and compares what each run leaves behind.
// The fixture builds the stage from records, call() runs the owner's action, and the checks then
// read the save flags, the gimmick's state, the list of recorded sound calls and the global name
// of the current event. State changes are read from the sound engine itself. Since flags, recorded
// sounds and the event name outlive a single stage, tests that loop over cases reset the ones they
// check before building again.
class GimmickActionsSoundTest : public gimmicktest::ActionStageFixture {
 protected:
  void SetUp() override {
    ActionStageFixture::SetUp();
    // The event name is a global that tests here overwrite, so it is kept for TearDown to put
    // back.
    savedEvent_ = g_soundCurrentEvent;
  }
  void TearDown() override {
    g_soundCurrentEvent = savedEvent_;
    ActionStageFixture::TearDown();
  }
  // strncpy pads a short name with zeros but leaves no terminator when the text fills the field.
  // The 31-character event name used below still fits a 32-byte field with its zero.
  static stcMapGimmick named(int type, std::vector<std::pair<int, int>> args, const char* name, const char* name2) {
    stcMapGimmick r = caller(type, std::move(args));
    std::strncpy(r.actions[0].name, name, sizeof r.actions[0].name);
    std::strncpy(r.actions[0].name2, name2, sizeof r.actions[0].name2);
    return r;
  }

 private:
  std::string savedEvent_;
};

TEST_F(GimmickActionsSoundTest, DeviceSoundActionsAreStepsOfTheFlowWithTheirOwnEffects) {
  struct Case {
    int type;
    bool effects;
    bool running;
  };
  // Effects and running are independent: 23 and 57 apply effects and are done, 56 and 60 apply
  // them and keep running, and the others run on without effects.
  const Case cases[] = {{23, true, false}, {51, false, true}, {56, true, true},  {57, true, false}, {58, false, true},
                        {60, true, true},  {61, false, true}, {64, false, true}, {65, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    map.release();
    // Flags live in the save data, so without this reset a flag from the previous case would be
    // counted in this one.
    resetSaveData();
    stcMapGimmick r = caller(c.type, {});
    // A state other than the initial 0 shows whether the effects were applied: the gimmick ends at
    // 4 with them and stays at 0 without.
    r.actions[0].state = 4;
    build({r});
    EXPECT_TRUE(isActionTypeBuilt(c.type));
    EXPECT_TRUE(call());
    EXPECT_EQ(flagsSet(), c.effects ? 3 : 2);
    EXPECT_EQ(gimmick(kOwner)->gimmickState, c.effects ? 4 : 0);
    EXPECT_EQ(action().running, c.running);
    EXPECT_TRUE(sounds.empty());
  }
}

// There is no call() here on purpose: the flag has to be set by building the stage alone.
TEST_F(GimmickActionsSoundTest, ShadowsSoundIsRunningFromItsSetUpOn) {
  build({caller(56, {})});
  EXPECT_TRUE(action().running);
}

TEST_F(GimmickActionsSoundTest, ASpikeWallAppliesItsEffectsOnceMoreAtItsMotionsEndFrame) {
  struct Case {
    int motion;
    float startFrame;
    int againCount;
  };
  // The end frame belongs to the motion, whatever its sign: 910 and -910 react near 387 and 20
  // near 509, while the swapped pairs give no second application.
  const Case cases[] = {{910, 387.0f, 1}, {-910, 387.0f, 1}, {20, 509.0f, 1}, {910, 509.0f, 0}, {20, 387.0f, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.motion << " from " << c.startFrame);
    map.release();
    resetSaveData();
    stcMapGimmick r = caller(62, {}, kOwner, MAP_GIMMICK_KIND_ANIME);
    r.color = 2;
    build({r});
    actorOf(kOwner).currentMotion = c.motion;
    actorOf(kOwner).currentFrame = c.startFrame;
    EXPECT_TRUE(call());
    EXPECT_EQ(flagsSet(), 3);
    // Drops the flags of the call itself, so the loop counts only what the updates add.
    clearFlags();
    int again = 0;
    for (int i = 0; i < 8; ++i) {
      frame();  // the actor moves one frame per update
      if (getFlag(gimmicktest::kEffectFlag) != 0) ++again;
      // Cleared after every frame, so an effect applied in two frames would count as 2 and not
      // pass for one.
      clearFlags();
    }
    EXPECT_EQ(again, c.againCount);
  }
}

TEST_F(GimmickActionsSoundTest, ASawRunAskingForTheMotionItShowsFails) {
  stcMapGimmick r = caller(66, {{0, 30}}, kOwner, MAP_GIMMICK_KIND_ANIME);
  build({r, caller(66, {}, kOther)});
  EXPECT_TRUE(call());
  EXPECT_EQ(anime(kOwner)->sequence, 30);
  EXPECT_EQ(flagsSet(), 2);
  clearFlags();
  // The first call has already switched to sequence 30, so the same request now returns false and
  // leaves no flag, not even the 2 of a plain run.
  EXPECT_FALSE(call());
  EXPECT_EQ(flagsSet(), 0);
  EXPECT_TRUE(call(kOther));  // without a sequence: nothing to play
  EXPECT_EQ(flagsSet(), 2);
}

TEST_F(GimmickActionsSoundTest, EventsGoToTheTargetAGivenSoundObjectOrTheGameSoundLayer) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> args;
    int on;  // 0 the target's sound object, else the sound object id; -1 the game's sound layer
  };
  const Case cases[] = {
      {"the target's own sound object", {{0, kOther}}, 0},
      {"a given sound object", {{1, 7}}, 7},
      {"the game's sound layer", {{1, 0}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    map.release();
    sounds.clear();
    // Emptied so that the check for "" further down proves that posting to a sound object leaves
    // the global name alone.
    g_soundCurrentEvent.clear();
    build({named(70, c.args, "Play_Gear_Loop_With_A_Long_Name", ""), gimmickRecord(kStage, kOther, 0)});
    EXPECT_TRUE(call());
    EXPECT_EQ(flagsSet(), 2);
    // The game's layer is recognised by two signs together: no call on a sound object, and the
    // name stored in the global.
    if (c.on < 0) {
      EXPECT_TRUE(sounds.empty());
      EXPECT_EQ(g_soundCurrentEvent, "Play_Gear_Loop_With_A_Long_Name");
      continue;
    }
    const std::uint32_t id = c.on == 0 ? gimmick(kOther)->soundObjectId() : static_cast<std::uint32_t>(c.on);
    EXPECT_EQ(sounds, (std::vector<stcSoundCall>{{id, "Play_Gear_Loop_With_A_Long_Name"}}));
    EXPECT_EQ(g_soundCurrentEvent, "");
  }
}

TEST_F(GimmickActionsSoundTest, ANameFillingItsWholeFieldIsReadToTheFieldsEnd) {
  stcMapGimmick r = caller(70, {{1, 3}});
  // The reader has to stop at the field's size, as no zero ends the text; the expected result is
  // exactly 32 letters.
  std::memset(r.actions[0].name, 'A', sizeof r.actions[0].name);  // no terminating zero
  build({r});
  EXPECT_TRUE(call());
  EXPECT_EQ(sounds, (std::vector<stcSoundCall>{{3u, std::string(32, 'A')}}));
}

TEST_F(GimmickActionsSoundTest, SwitchesGoToTheTargetOrAGivenSoundObject) {
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given);
    map.release();
    sounds.clear();
    std::vector<std::pair<int, int>> args{{0, kOther}};
    // The target stays in the arguments, so this case also shows that a given sound object wins
    // over it.
    if (given) args.emplace_back(1, 9);
    build({named(72, args, "Material", "Wood"), gimmickRecord(kStage, kOther, 0)});
    EXPECT_TRUE(call());
    const std::uint32_t id = given ? 9u : gimmick(kOther)->soundObjectId();
    EXPECT_EQ(sounds, (std::vector<stcSoundCall>{{id, "Material=Wood"}}));
  }
}

TEST_F(GimmickActionsSoundTest, AStateActionSetsTheSoundEnginesState) {
  platform::sound::SoundEngine& engine = platform::sound::soundEngine();
  // The engine is shared by the process. The test starts and ends it only when nobody else has,
  // and otherwise just restores the one state it changes.
  const bool made = !engine.isInitialized();
  if (made) {
    platform::sound::PlatformSettings platformSettings;
    platformSettings.openDevice = false;
    // The order matters: memory first, then the stream manager, then the engine. The && stops at
    // the first step that fails, and the shutdown below runs in reverse.
    ASSERT_TRUE(engine.initMemory({}) && engine.createStreamManager({}) && engine.init({}, platformSettings));
  }
  const std::string before = engine.state("Area");
  build({named(71, {}, "Area", "Forest")});
  EXPECT_TRUE(call());
  EXPECT_EQ(engine.state("Area"), "Forest");
  if (made) {
    engine.term();
    engine.destroyStreamManager();
    engine.termMemory();
  } else {
    engine.setState("Area", before);
  }
}

TEST_F(GimmickActionsSoundTest, ATargetThatIsNotThereIsReportedAndTheRunFails) {
  // No record on this stage has the id 99, so looking up the target finds nothing.
  build({named(70, {{0, 99}}, "Play", "")});
  testsupport::DebugCapture capture;
  EXPECT_FALSE(call());
  EXPECT_NE(capture.text().find("gimmick != nullptr"), std::string::npos);
  EXPECT_EQ(flagsSet(), 0);
  EXPECT_TRUE(sounds.empty());
}

}  // namespace
}  // namespace Tavrin
