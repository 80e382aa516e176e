// Every stage of the sample tree paused on the castle map of a player who has seen everything (every
// room, marker and record drawn, the stage's name over its room): nothing asks a table for a record
// it does not have. (scripts/check-sample-menu plays each stage 600 frames before it pauses.)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/gimmick/GimmickFactory.h"
#include "game/menu/MenuHooks.h"
#include "game/menu/PauseMenu.h"
#include "game/script/DemoController.h"
#include "game/stage/Task_MainGame.h"
#include "platform/input/FakeInput.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/SampleMenu.h"

using namespace Tavrin;

namespace {

using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;

// The stage, free of events, when the player can pause it.
clsTask_MainGame* pausableStage() {
  clsTask_MainGame* stage = runningStage();
  if (stage == nullptr || (g_demoController != nullptr && g_demoController->isScriptRunning())) return nullptr;
  return stage;
}

// Presses a button every other 10 frames until done() holds, and lets it go then.
sampleruntest::GameRun::Step pressUntil(platform::input::FakeInput& input, int button,
                                        std::function<bool(clsTask_MainGame&)> done) {
  auto frame = std::make_shared<int>(0);
  return [&input, button, done = std::move(done), frame] {
    clsTask_MainGame* stage = pausableStage();
    if (stage != nullptr && done(*stage)) {
      setButton(input, button, false);
      return true;
    }
    setButton(input, button, stage != nullptr && ++*frame % 20 < 10);
    return false;
  };
}

// One run travels from stage to stage as the map page does at its end.
TEST(SampleMenuStages, TheMapPageOfEveryStageFindsEveryRecordItLooksUp) {
  std::vector<int> stages;
  std::vector<int> flags = {1000, 950, 3305};
  for (const tools::SampleMapCell& cell : tools::sampleMapCells()) {
    if (cell.value <= 0) continue;
    stages.push_back(cell.value);
    flags.push_back(2000 + cell.value);
  }
  for (const tools::SampleCollectionItem& item : tools::sampleCollectionItems()) flags.push_back(3000 + item.id);
  // Attack 1's flag also opens the menu on the map.
  for (const tools::SampleTimeAttack& attack : tools::sampleTimeAttacks()) flags.push_back(5100 + attack.id);
  ASSERT_GE(stages.size(), 8u);
  platform::input::FakeInput input;
  SampleRun run(SampleRun::kWithEvents);
  initGimmickFactory();
  run.continueAt(stages.front(), 0, flags);
  run.game.frameLimit = 400 * static_cast<int>(stages.size());
  run.untilStage();
  std::vector<int> shown;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const int stageId = stages[i];
    run.game.step([stageId] { return pausableStage() != nullptr && runningStage()->stageId == stageId; });
    run.game.frames(10);
    run.game.step(
        pressUntil(input, BUTTON_START, [](clsTask_MainGame& stage) { return stage.pauseMenu.isOpen_ != 0; }));
    run.game.frames(40);
    run.game.check([&shown, stageId] {
      const clsTask_MainGame* stage = runningStage();
      if (stage != nullptr && stage->stageId == stageId && stage->pauseMenu.state_ == MENU_STATE_MAP) {
        shown.push_back(stageId);
      }
    });
    if (i + 1 < stages.size()) run.game.check([next = stages[i + 1]] { g_menuHooks.startStage(next, nullptr); });
  }
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  EXPECT_EQ(shown, stages) << "the stages whose map page was shown";
  const std::vector<std::string> reports = run.game.lines({"Assertion failed"});
  EXPECT_TRUE(reports.empty()) << reports.size() << " reports, the first: " << reports.front();
}

}  // namespace
