// The game on the sample tree's hazards and machines stage, driven by scripted input: the spring
// throws the girl as high as its power gives, the lever loads the catapult that throws its box onto
// the needles, the crane carries the giant up, and the burning flame is a miss after which the
// stage starts again. Normal play on the stage reports nothing of the database.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "game/character/PlayerCharacter.h"
#include "game/gimmick/GimmickActionsSpring.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tests/support/TestSupport.h"
#include "tools/lib/SampleHazards.h"

namespace Tavrin::stagehazardtest {
namespace {

using sampleruntest::holdButton;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;
using sampleruntest::startOnStage;

clsGimmick* stageGimmick(clsTask_MainGame& stage, int localId) {
  return dynamic_cast<clsGimmick*>(stage.map.findGimmick(tools::kSampleHazardStage * 10000 + localId));
}

// The stage at an entry with its events and the game's gimmicks; input through the fake devices.
class StageHazards : public testing::Test {
 protected:
  void start(int entry) {
    initGimmickFactory();
    startOnStage(run, tools::kSampleHazardStage, entry);
    run.untilStage();
  }
  // Queues a press of a button for two frames and its release.
  void press(int button) { holdButton(run, input, button, 2); }

  platform::input::FakeInput input;
  testsupport::DebugCapture capture;
  SampleRun run{SampleRun::kWithEvents};
};

TEST_F(StageHazards, TheSpringThrowsTheGirlAsHighAsItsPowerGives) {
  start(0);
  run.game.frames(60);
  float startY = 0.0f;
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->girl.controllable_);
    startY = stage->girl.getPosition().y;
    EXPECT_NEAR(startY, 210.0f, 2.0f) << "she stands on the spring's plate";
  });
  float apex = startY;
  run.game.everyFrame = [&] {
    if (clsTask_MainGame* stage = runningStage()) apex = std::max(apex, stage->girl.getPosition().y);
  };
  press(BUTTON_CROSS);
  run.game.frames(90);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_NEAR(stage->girl.getPosition().y, startY, 2.0f) << "back on the spring";
  });
  EXPECT_EQ(run.game.run(), 0);
  // Thrown at v = 6 m/s: v^2 / 2g = 1.84 m, less what the steps of a sixtieth of a second take.
  const float v = static_cast<float>(tools::kSampleSpringPower) / 100.0f;
  EXPECT_NEAR(apex - startY, v * v / (2.0f * 9.8f) * 100.0f, 8.0f);
  EXPECT_EQ(capture.text().find("file Database"), std::string::npos) << capture.text();
}

TEST_F(StageHazards, TheGirlPullsTheLeverAndTheCatapultThrowsItsBoxOntoTheNeedles) {
  start(1);
  run.game.frames(30);
  float startY = 0.0f;
  float startX = 0.0f;
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    clsGimmick* box = stageGimmick(*stage, tools::kSampleCatapultBoxLocalId);
    ASSERT_NE(box, nullptr);
    startX = box->getPosition().x;
    startY = box->getPosition().y;
  });
  float highest = 0.0f;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    clsGimmick* box = stage != nullptr ? stageGimmick(*stage, tools::kSampleCatapultBoxLocalId) : nullptr;
    if (box != nullptr) highest = std::max(highest, box->getPosition().y);
  };
  press(BUTTON_CIRCLE);
  run.game.frames(150);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    clsGimmick* box = stageGimmick(*stage, tools::kSampleCatapultBoxLocalId);
    ASSERT_NE(box, nullptr);
    // Thrown at 70 degrees with 8.2 m/s it rises about 3 m and lands 4.4 m further on, on the
    // needles, which hold it.
    EXPECT_GT(highest - startY, 250.0f);
    EXPECT_NEAR(box->getPosition().x - startX, 440.0f, 40.0f);
    ASSERT_NE(box->getBody(), nullptr);
    EXPECT_EQ(box->getBody()->GetType(), b2_staticBody);
    EXPECT_EQ(stageGimmick(*stage, 40)->gimmickState, 0) << "the catapult is idle again";
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(capture.text().find("file Database"), std::string::npos) << capture.text();
}

TEST_F(StageHazards, TheCraneCarriesTheGiantUpOnceTheGirlWindsItIn) {
  start(2);
  run.game.frames(30);
  // The giant takes over and hangs on the hook above him.
  press(BUTTON_L);
  run.game.frames(40);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->giant.controllable_);
  });
  press(BUTTON_CIRCLE);
  run.game.frames(10);
  float startY = 0.0f;
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->giant.getHolder(), stageGimmick(*stage, tools::kSampleCraneHookLocalId));
    startY = stage->giant.getPosition().y;
  });
  // Back to the girl, who works the lever: out first (it is near its longest), then in.
  press(BUTTON_L);
  run.game.frames(40);
  press(BUTTON_CIRCLE);
  run.game.frames(20);
  press(BUTTON_CIRCLE);
  run.game.frames(60);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->girl.controllable_);
    auto* hook = dynamic_cast<clsMapGimmick_Anime*>(stageGimmick(*stage, tools::kSampleCraneHookLocalId));
    ASSERT_NE(hook, nullptr);
    auto* crane = dynamic_cast<clsGimmickAction_Crane*>(hook->actions().front().get());
    ASSERT_NE(crane, nullptr);
    EXPECT_FLOAT_EQ(crane->ropeLength, 250.0f);
    EXPECT_EQ(crane->held, &stage->giant);
    // The rope went out from 486 to its longest, 520 pixels, then in to its shortest, 250.
    EXPECT_NEAR(stage->giant.getPosition().y - startY, (520.0f - 250.0f) - (520.0f - 486.0f), 20.0f);
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(capture.text().find("file Database"), std::string::npos) << capture.text();
}

TEST_F(StageHazards, TouchingTheBurningFlameIsAMissAndTheStageStartsAgain) {
  start(3);
  run.game.frames(20);
  float startX = 0.0f;
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    startX = stage->girl.getPosition().x;
    EXPECT_EQ(stage->retry, false);
  });
  // She walks into the flame while it burns (it burns its first 120 frames).
  run.game.check([this] { setButton(input, BUTTON_LS_LEFT, true); });
  bool missed = false;
  run.game.step([&] {
    clsTask_MainGame* stage = runningStage();
    missed = stage != nullptr && stage->map.missFlag_ != 0;
    return missed;
  });
  run.game.check([this] { setButton(input, BUTTON_LS_LEFT, false); });
  // The miss event ends and a new stage task starts the stage again at the same entry.
  run.game.step([] {
    clsTask_MainGame* stage = runningStage();
    return stage != nullptr && stage->retry;
  });
  run.game.frames(10);
  run.game.check([&] {
    EXPECT_TRUE(missed);
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->stageId, tools::kSampleHazardStage);
    EXPECT_EQ(stage->entry, 3);
    EXPECT_NEAR(stage->girl.getPosition().x, startX, 1.0f);
    EXPECT_EQ(stage->map.missFlag_, 0);
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(capture.text().find("file Database"), std::string::npos) << capture.text();
}

}  // namespace
}  // namespace Tavrin::stagehazardtest
