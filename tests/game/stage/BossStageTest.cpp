// The boss stage of the sample data tree played headless with scripted input: the girl steps out of
// the thorns' way, the giant lifts the thorns the boss raises in front of him and throws them at it
// until it falls and its defeat event brings play on to the next stage; standing still, the girl
// sees the first thorn rise beside her and is caught by a later one, and the stage starts again;
// with empty boss tables the stage simply runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickActionBlan.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/script/DemoController.h"
#include "game/script/Script.h"
#include "game/world/TimeChannels.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/BlanTableWriter.h"
#include "tools/lib/SampleBlan.h"
#include "tools/lib/SaveDataWriter.h"

namespace Tavrin::stagetest {
namespace {

using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;

// A continue save at the boss stage, with switching between the characters allowed.
void writeBossStageSave(SampleRun& run) {
  stcSaveData image = tools::freshSaveImage();
  image.flags[1003] = 1;
  image.flags[1000] = 1;
  image.continueStage = tools::kSampleBossStage;
  image.continueEntry = 0;
  std::filesystem::create_directories(run.game.folder() + "/" + kSaveDataFolder);
  ASSERT_TRUE(tools::writeSaveImageFile(run.game.folder() + "/" + kSaveDataPath, image));
}

clsMapGimmick* stageGimmick(clsTask_MainGame& stage, int localId) {
  return stage.map.findGimmick(tools::kSampleBossStage * 10000 + localId);
}

clsGimmickAction_Blan* bossFight(clsTask_MainGame& stage) {
  auto* boss = dynamic_cast<clsGimmick*>(stageGimmick(stage, tools::kSampleBossLocalId));
  if (boss == nullptr || boss->actions().empty()) return nullptr;
  return dynamic_cast<clsGimmickAction_Blan*>(boss->actions().front().get());
}

bool isLandedGroundThorn(const clsObject* object) {
  const auto* thorn = dynamic_cast<const clsMapGimmick_Anime*>(object);
  if (thorn == nullptr || thorn->record_ == nullptr) return false;
  const int local = thorn->record_->id % 10000;
  const bool slot = local >= tools::kSampleBossFirstThornLocalId && local < tools::kSampleBossFirstThornLocalId + 80;
  return slot && (thorn->sequence == 3110 || thorn->sequence == 3210 || thorn->sequence == 3310);
}

// Runs until the condition holds for the running stage, at most `limit` frames; `*timedOut` tells
// afterwards whether the limit ended it.
void bossStageWaitFor(SampleRun& run, std::function<bool(clsTask_MainGame&)> condition, int limit,
                      std::shared_ptr<bool> timedOut) {
  auto left = std::make_shared<int>(limit);
  run.game.step([condition, left, timedOut] {
    clsTask_MainGame* stage = runningStage();
    if (stage != nullptr && condition(*stage)) return true;
    *timedOut = --*left <= 0;
    return *timedOut;
  });
}

TEST(BossStage, TheGiantThrowsThornsAtTheBossUntilItFallsAndItsDefeatEventRuns) {
  platform::input::FakeInput input;
  SampleRun run(SampleRun::kWithEvents);
  initGimmickFactory();
  writeBossStageSave(run);
  run.game.frameLimit = 6000;
  run.untilStage();

  std::set<int> bossStates;
  std::set<int> eventsSeen;
  int girlCowered = 0;
  std::size_t mostThornsLent = 0;
  int hitsTaken = 0;
  // The least opaque screen fade while the boss stage ran its defeat event.
  std::uint32_t clearestAfterDefeat = 0xFFu;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    clsGimmickAction_Blan* fight = stage != nullptr ? bossFight(*stage) : nullptr;
    if (fight == nullptr) return;
    bossStates.insert(fight->owner()->gimmickState);
    mostThornsLent = std::max(mostThornsLent, fight->thorns.size());
    hitsTaken = fight->phase - 1;
    if (stage->girl.state_ == CHARA_STATE_COWERING) ++girlCowered;
    if (g_demoController != nullptr && g_demoController->isScriptRunning()) {
      eventsSeen.insert(g_demoController->script_->args_.eventId);
    }
    if (eventsSeen.count(tools::kSampleBossDefeatEvent) != 0) {
      clearestAfterDefeat = std::min(clearestAfterDefeat, g_screenFade.current >> 24);
    }
  };
  run.game.check([] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->stageId, tools::kSampleBossStage);
    ASSERT_NE(bossFight(*stage), nullptr);
    EXPECT_TRUE(stage->giant.isEnable());
  });

  // The girl steps out of the way of the thorn that rises at her place (world x falls to the right).
  auto late = std::make_shared<bool>(false);
  run.game.check([&] { setButton(input, BUTTON_LS_RIGHT, true); });
  bossStageWaitFor(
      run, [](clsTask_MainGame& s) { return s.girl.getPosition().x < tools::kSampleBossGirlX - 80.0f; }, 200, late);
  run.game.check([&] {
    setButton(input, BUTTON_LS_RIGHT, false);
    EXPECT_FALSE(*late) << "the girl never stepped aside";
    setButton(input, BUTTON_L, true);
  });
  run.game.frames(2);
  run.game.check([&] { setButton(input, BUTTON_L, false); });
  bossStageWaitFor(
      run, [](clsTask_MainGame& s) { return s.giant.controllable_; }, 200, late);
  // Start-up and the switch ask for rows every stage lacks; the fight itself finds all it asks for.
  std::size_t reportsBeforeFight = 0;
  run.game.check([&] {
    EXPECT_FALSE(*late) << "control never went to the giant";
    reportsBeforeFight = run.game.lines({"Assertion failed"}).size();
  });

  for (int hit = 1; hit <= 3; ++hit) {
    auto noThorn = std::make_shared<bool>(false);
    auto noLift = std::make_shared<bool>(false);
    auto noAim = std::make_shared<bool>(false);
    auto missed = std::make_shared<bool>(false);
    bossStageWaitFor(
        run, [](clsTask_MainGame& s) { return isLandedGroundThorn(s.giant.targetObject_); }, 1200, noThorn);
    run.game.check([&, hit, noThorn] {
      EXPECT_FALSE(*noThorn) << "no thorn to lift before hit " << hit;
      setButton(input, BUTTON_SQUARE, true);
    });
    run.game.frames(2);
    run.game.check([&] { setButton(input, BUTTON_SQUARE, false); });
    bossStageWaitFor(
        run, [](clsTask_MainGame& s) { return s.giant.liftStage_ == 4; }, 200, noLift);
    run.game.check([&, hit, noLift] {
      EXPECT_FALSE(*noLift) << "the giant never carried thorn " << hit;
      setButton(input, BUTTON_SQUARE, true);
    });
    bossStageWaitFor(
        run, [](clsTask_MainGame& s) { return s.giant.throwStage_ == 1; }, 30, noAim);
    run.game.frames(3);
    run.game.check([&, hit, noAim] {
      EXPECT_FALSE(*noAim) << "the giant never aimed thorn " << hit;
      setButton(input, BUTTON_SQUARE, false);
    });
    bossStageWaitFor(
        run,
        [hit](clsTask_MainGame& s) {
          const clsGimmickAction_Blan* fight = bossFight(s);
          return fight != nullptr && fight->phase > hit;
        },
        400, missed);
    run.game.check([hit, missed] { EXPECT_FALSE(*missed) << "thorn " << hit << " never hit the boss"; });
  }

  auto noDefeat = std::make_shared<bool>(false);
  bossStageWaitFor(
      run, [&](clsTask_MainGame&) { return eventsSeen.count(tools::kSampleBossDefeatEvent) != 0; }, 1500, noDefeat);
  run.game.frames(1);
  run.game.check([&] {
    EXPECT_FALSE(*noDefeat) << "the defeat event never started";
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    clsGimmickAction_Blan* fight = bossFight(*stage);
    ASSERT_NE(fight, nullptr);
    EXPECT_EQ(fight->phase, 4);
    EXPECT_EQ(getFlag(6007), 1);
    EXPECT_TRUE(fight->thorns.empty());
    EXPECT_FALSE(stageGimmick(*stage, tools::kSampleBossLocalId)->isEnable());
    EXPECT_EQ(g_timeChannels[TIME_CHANNEL_B].factor, 1.0f);
    // The hit that ended her scare set her on her feet again.
    EXPECT_NE(stage->girl.state_, CHARA_STATE_COWERING);
    EXPECT_EQ(g_screenFade.current >> 24, 0xFFu) << "the fall faded the screen to black";
  });
  // The event brings the screen back and play goes on at the next stage.
  auto stayed = std::make_shared<bool>(false);
  run.game.step([stayed, left = std::make_shared<int>(900)] {
    const clsTask_MainGame* stage = runningStage();
    if (stage != nullptr && stage->stageId == tools::kSampleBossNextStage && !g_demoController->isScriptRunning())
      return true;
    *stayed = --*left <= 0;
    return *stayed;
  });
  // The stage's loading shows its own fade from black.
  run.game.frames(90);
  run.game.check([&] {
    EXPECT_FALSE(*stayed) << "play never went on at the next stage";
    EXPECT_LE(clearestAfterDefeat, 0x10u) << "the boss stage never came back from black";
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->stageId, tools::kSampleBossNextStage);
    EXPECT_EQ(stage->entry, 0);
    EXPECT_FALSE(stage->retry);
    EXPECT_EQ(g_screenFade.current >> 24, 0u) << "the screen stays black";
    EXPECT_TRUE(stage->girl.controllable_ || stage->giant.controllable_);
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  EXPECT_EQ(hitsTaken, 3);
  // It walked, turned, attacked, was hit and fell; it scared the girl and lent out thorns.
  for (int state = BLAN_STATE_WAIT; state <= BLAN_STATE_DEFEAT; ++state)
    EXPECT_EQ(bossStates.count(state), 1u) << state;
  EXPECT_GT(girlCowered, 0);
  EXPECT_GE(mostThornsLent, 2u);
  EXPECT_EQ(eventsSeen.count(kMissEventId), 0u);
  // Every sound and event the fight asked for has its row.
  EXPECT_EQ(run.game.lines({"Assertion failed"}).size(), reportsBeforeFight);
}

// The defeat as the third hit leaves it, without the slow motion: the clock on frame 0, entered.
void defeatBossFight(clsGimmickAction_Blan& fight) {
  fight.phase = 4;
  fight.owner()->gimmickState = BLAN_STATE_DEFEAT;
  fight.boss->setAnimeSeq(5300);
  fight.stateCounter.frame = 0.0f;
  fight.stateCounter.previousFrame = 0.0f;
  fight.stateCounter.crossed = true;
}

TEST(BossStage, ADefeatEventWaitsForAnotherEventAndOneThatCannotStartIsReportedOnceAndTheFightEnds) {
  for (const sampleruntest::stcClosingEventCase& c : sampleruntest::kClosingEventCases) {
    SCOPED_TRACE(c.name);
    SampleRun run(SampleRun::kWithEvents);
    initGimmickFactory();
    writeBossStageSave(run);
    run.game.frameLimit = 2000;
    run.untilStage();
    auto result = std::make_shared<sampleruntest::stcClosingEventRun>();
    sampleruntest::runBossClosingEvent(
        run, tools::kSampleBossDefeatEvent, c,
        [](clsTask_MainGame& stage) {
          clsGimmickAction_Blan* fight = bossFight(stage);
          ASSERT_NE(fight, nullptr);
          defeatBossFight(*fight);
        },
        600, result);
    run.game.check([&c] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      // The sample's defeat event goes on to the next stage once it has run.
      if (!c.scriptMissing) {
        EXPECT_EQ(stage->stageId, tools::kSampleBossNextStage);
        return;
      }
      clsGimmickAction_Blan* fight = bossFight(*stage);
      ASSERT_NE(fight, nullptr);
      EXPECT_EQ(fight->owner()->gimmickState, BLAN_STATE_WAIT);
      EXPECT_FALSE(fight->boss->isEnable()) << "the boss never left";
      EXPECT_TRUE(fight->thorns.empty());
    });
    EXPECT_EQ(run.game.run(), 0);
    EXPECT_EQ(run.game.stepsLeft(), 0u);
    sampleruntest::expectClosingEventOutcome(c, *result, tools::kSampleBossDefeatEvent);
  }
}

// A player still reading the screen is given a moment: the first thorn rises beside the girl, and
// only a later attack catches her where she stands.
TEST(BossStage, WhenNobodyMovesAThornCatchesTheGirlAndTheStageStartsAgain) {
  SampleRun run(SampleRun::kWithEvents);
  initGimmickFactory();
  writeBossStageSave(run);
  run.game.frameLimit = 3000;
  run.untilStage();
  clsTask_MainGame* first = nullptr;
  bool missPlayed = false;
  int frame = 0;
  int missFrame = -1;
  std::vector<float> thornsBeforeMiss;
  run.game.check([&] { first = runningStage(); });
  run.game.everyFrame = [&] {
    ++frame;
    if (g_demoController != nullptr && g_demoController->kind_ == DEMO_KIND_MISS && !missPlayed) {
      missPlayed = true;
      missFrame = frame;
    }
    clsTask_MainGame* stage = runningStage();
    clsGimmickAction_Blan* fight = stage == first && stage != nullptr ? bossFight(*stage) : nullptr;
    if (fight == nullptr || missPlayed) return;
    for (const stcBlanThorn& thorn : fight->thorns) {
      if (!isLandedGroundThorn(thorn.object)) continue;
      const float x = thorn.object->getPosition().x;
      if (std::none_of(thornsBeforeMiss.begin(), thornsBeforeMiss.end(),
                       [x](float seen) { return std::abs(seen - x) < 1.0f; }))
        thornsBeforeMiss.push_back(x);
    }
  };
  auto late = std::make_shared<bool>(false);
  bossStageWaitFor(
      run, [&](clsTask_MainGame& s) { return &s != first && s.retry; }, 1500, late);
  run.game.check([&] {
    EXPECT_FALSE(*late) << "the stage never started again";
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->stageId, tools::kSampleBossStage);
    EXPECT_EQ(stage->entry, 0);
    // The fight starts afresh.
    clsGimmickAction_Blan* fight = bossFight(*stage);
    ASSERT_NE(fight, nullptr);
    EXPECT_EQ(fight->phase, 1);
    EXPECT_TRUE(fight->thorns.empty());
  });
  run.game.frames(5);
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  EXPECT_TRUE(missPlayed);
  // The first thorn landed beside her and left her standing; she was caught well after the start.
  ASSERT_FALSE(thornsBeforeMiss.empty());
  EXPECT_NEAR(thornsBeforeMiss.front(), static_cast<float>(tools::kSampleBossWarningThornX), 2.0f);
  EXPECT_GE(missFrame, 480);
}

TEST(BossStage, WithEmptyBossTablesTheStageRuns600FramesAndTheBossOnlyWaits) {
  SampleRun run(SampleRun::kWithEvents);
  initGimmickFactory();
  writeBossStageSave(run);
  ASSERT_TRUE(tools::writeBlanTables(run.game.folder(), {}, {}, {}, false));
  run.game.frameLimit = 1500;
  run.untilStage();
  int stageFrames = 0;
  run.game.everyFrame = [&] {
    if (runningStage() != nullptr) ++stageFrames;
  };
  run.game.frames(600);
  run.game.check([] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_TRUE(g_dbTables.blanAttackPattern.empty());
    clsGimmickAction_Blan* fight = bossFight(*stage);
    ASSERT_NE(fight, nullptr);
    // It walked to its bound, turned and waits there.
    EXPECT_EQ(fight->owner()->gimmickState, BLAN_STATE_WAIT);
    EXPECT_LT(fight->boss->getPosition().x, static_cast<float>(tools::kSampleBossLeftBound));
    EXPECT_EQ(fight->phase, 1);
    EXPECT_TRUE(fight->thorns.empty());
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  EXPECT_GE(stageFrames, 600);
}

}  // namespace
}  // namespace Tavrin::stagetest
