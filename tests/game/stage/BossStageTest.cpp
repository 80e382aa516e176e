// The boss stage of the sample data tree played headless with scripted input: the girl steps out of
// the thorns' way, the giant lifts the thorns the boss raises in front of him and throws them at it
// until it falls and its defeat event brings play on to the next stage; left at her start, the girl
// sees every thorn announced and none catches her; entered through the defeat event, the next
// stage starts as it does on its own; with empty boss tables the stage simply runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/gimmick/Gimmick.h"
#include "game/gimmick/GimmickActionBlan.h"
#include "game/gimmick/GimmickActionViola.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/script/DemoController.h"
#include "game/script/Script.h"
#include "game/world/TimeChannels.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/BlanTableWriter.h"
#include "tools/lib/SampleBlan.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleViola.h"
#include "tools/lib/SaveDataWriter.h"

namespace Tavrin::stagetest {
namespace {

using sampleruntest::holdButton;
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

// The game run on to the boss stage's start from such a save, the stage's gimmicks made by the
// factory, for at most `frameLimit` frames in all.
void startBossStage(SampleRun& run, int frameLimit) {
  initGimmickFactory();
  writeBossStageSave(run);
  run.game.frameLimit = frameLimit;
  run.untilStage();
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

// Whether a fixture of the gimmick's body has a damaging hit kind now (2 or 4: it catches the girl
// and hurts a boss).
bool isDamaging(const clsMapGimmick_Anime& gimmick) {
  const b2Body* body = gimmick.getBody();
  if (body == nullptr) return false;
  for (const b2Fixture* f = body->GetFixtureList(); f != nullptr; f = f->GetNext()) {
    const int kind = gimmick.getFixtureHitKind(f);
    if (kind == 2 || kind == 4) return true;
  }
  return false;
}

// A landed ground thorn that can hurt the boss: a player lifts it once it has turned green.
bool isArmedGroundThorn(const clsObject* object) {
  const auto* thorn = dynamic_cast<const clsMapGimmick_Anime*>(object);
  return isLandedGroundThorn(object) && thorn != nullptr && isDamaging(*thorn);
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
  startBossStage(run, 6000);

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
        run, [](clsTask_MainGame& s) { return isArmedGroundThorn(s.giant.targetObject_); }, 1200, noThorn);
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

// A green thorn the giant has lifted is shown over his head as it is: green, the colour of a thorn
// that hurts the boss, never the pale of a seed that cannot yet.
TEST(BossStage, TheGiantShowsTheGreenThornHeLiftedGreen) {
  platform::input::FakeInput input;
  SampleRun run(SampleRun::kWithEvents);
  startBossStage(run, 3000);
  run.game.check([&] { setButton(input, BUTTON_L, true); });
  run.game.frames(2);
  run.game.check([&] { setButton(input, BUTTON_L, false); });
  auto noThorn = std::make_shared<bool>(false);
  auto noLift = std::make_shared<bool>(false);
  bossStageWaitFor(
      run, [](clsTask_MainGame& s) { return s.giant.controllable_ && isArmedGroundThorn(s.giant.targetObject_); }, 1200,
      noThorn);
  run.game.check([&] { setButton(input, BUTTON_SQUARE, true); });
  run.game.frames(2);
  run.game.check([&] { setButton(input, BUTTON_SQUARE, false); });
  bossStageWaitFor(
      run, [](clsTask_MainGame& s) { return s.giant.liftStage_ == 4; }, 200, noLift);
  // The frames he carries it, and what his picture drew in them of the thorn's two colours.
  int carried = 0;
  int green = 0;
  int pale = 0;
  const sampleruntest::clsDrawnPassWatch watch([&] {
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr || stage->giant.liftStage_ != 4) return;
    const Dovk::Mirrow::CGraAnmPlayer* giant = sampleruntest::characterMainPlayer(stage->giant);
    if (giant == nullptr || giant->requestCount() == 0) return;
    ++carried;
    if (!sampleruntest::drawnQuadsOf(giant, tools::kSampleBossThornColour).empty()) ++green;
    if (!sampleruntest::drawnQuadsOf(giant, tools::kSampleBossSeedColour).empty()) ++pale;
  });
  run.game.frames(30);
  EXPECT_EQ(run.game.run(), 0);
  releaseGimmickFactory();
  ASSERT_FALSE(*noThorn) << "no green thorn in the giant's reach";
  ASSERT_FALSE(*noLift) << "the giant never carried the thorn";
  ASSERT_GT(carried, 20);
  EXPECT_EQ(green, carried) << "frames he held it up green";
  EXPECT_EQ(pale, 0) << "frames he held it up pale";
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

// A player still learning the fight may leave the girl where she starts and take the giant: for
// a minute she is never caught, and every ground thorn is announced where it comes up, by a
// column a player sees (its drawn height on the 544 pixel screen) standing where it landed, for
// at least 1.5 seconds before it can catch anyone; the first one beside her.
TEST(BossStage, WithTheGiantInHandTheGirlLeftAtHerStartIsSafeAndEveryThornIsAnnouncedFirst) {
  platform::input::FakeInput input;
  SampleRun run(SampleRun::kWithEvents);
  startBossStage(run, 4500);
  clsTask_MainGame* first = nullptr;
  bool missPlayed = false;
  int stageFrames = 0;
  // Each thorn that came up: where, for how many frames it was shown announced before its
  // damaging area armed, how many of them its place was in view (the camera follows the giant:
  // the girl's side may be out of it), the least height on the screen its announcement was drawn
  // with, and the least its foot was drawn above the floor's top line (world pixels).
  struct stcRise {
    float x;
    int warnedFrames;
    int framesInView;
    float drawnHeight;
    float footLow = 1e9f;
  };
  std::vector<stcRise> rises;
  std::map<const clsObject*, stcRise> announced;
  run.game.check([&] {
    first = runningStage();
    setButton(input, BUTTON_L, true);
  });
  run.game.frames(2);
  run.game.check([&] { setButton(input, BUTTON_L, false); });
  const sampleruntest::clsDrawnPassWatch watch([&] {
    clsTask_MainGame* stage = runningStage();
    clsGimmickAction_Blan* fight = stage == first && stage != nullptr ? bossFight(*stage) : nullptr;
    if (fight == nullptr) return;
    // The floor's top line, drawn in the same pass.
    const auto* floor = dynamic_cast<clsMapGimmick_Anime*>(stageGimmick(*stage, tools::kSampleFloorLocalId));
    const std::vector<sampleruntest::stcDrawnQuad> floorQuads = sampleruntest::drawnQuadsOf(
        floor != nullptr ? floor->anime()->currentPlayer() : nullptr, tools::kSampleFloorColour);
    for (const stcBlanThorn& thorn : fight->thorns) {
      const auto found = announced.find(thorn.object.get());
      if (found == announced.end() || thorn.object->anime() == nullptr) continue;
      // The quads are drawn in world pixels around the view: scaled to the screen's height.
      const stcIntRect view = stage->camera.getViewRect();
      const float toScreen = 544.0f / static_cast<float>(std::max(1, view.y2 - view.y1));
      for (const sampleruntest::stcDrawnQuad& quad :
           sampleruntest::drawnQuadsOf(thorn.object->anime()->currentPlayer(), tools::kSampleBossWarningColour)) {
        found->second.drawnHeight = std::min(found->second.drawnHeight, (quad.bottom - quad.top) * toScreen);
        if (floorQuads.size() != 1) continue;
        // Drawn with y down: how far its foot stands above the floor's top line.
        const float foot = floorQuads[0].top - quad.bottom;
        found->second.footLow = std::min(found->second.footLow, foot);
      }
    }
  });
  run.game.everyFrame = [&] {
    if (g_demoController != nullptr && g_demoController->kind_ == DEMO_KIND_MISS) missPlayed = true;
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr || first == nullptr) return;
    if (stage != first) {
      missPlayed = true;
      return;
    }
    ++stageFrames;
    clsGimmickAction_Blan* fight = bossFight(*stage);
    if (fight == nullptr) return;
    for (const stcBlanThorn& thorn : fight->thorns) {
      if (thorn.kind != kBlanThornGround || !thorn.object->isEnable() || !thorn.object->isVisible()) continue;
      const clsObject* object = thorn.object.get();
      if (!isDamaging(*thorn.object)) {
        const float x = thorn.object->getPosition().x;
        auto [at, fresh] = announced.try_emplace(object, stcRise{x, 0, 0, 1e9f});
        ++at->second.warnedFrames;
        const stcIntRect view = stage->camera.getViewRect();
        if (x > static_cast<float>(view.x1) && x < static_cast<float>(view.x2)) ++at->second.framesInView;
      } else if (const auto done = announced.find(object); done != announced.end()) {
        rises.push_back(done->second);
        announced.erase(done);
      }
    }
  };
  run.game.step([&stageFrames, &missPlayed] { return stageFrames >= 3600 || missPlayed; });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  EXPECT_FALSE(missPlayed) << "the girl was caught after " << stageFrames << " frames";
  EXPECT_GE(stageFrames, 3600);
  ASSERT_GE(rises.size(), 4u);
  EXPECT_NEAR(rises.front().x, static_cast<float>(tools::kSampleBossWarningThornX), 2.0f);
  EXPECT_GT(std::count_if(rises.begin(), rises.end(), [](const stcRise& rise) { return rise.framesInView > 0; }), 0);
  for (const stcRise& rise : rises) {
    SCOPED_TRACE(rise.x);
    EXPECT_GE(rise.warnedFrames, tools::kSampleBossThornArmFrames);
    if (rise.framesInView == 0) continue;
    EXPECT_GE(rise.drawnHeight, 100.0f);
    EXPECT_LT(rise.drawnHeight, 1e9f) << "never drawn";
    // The column stands where the thorn landed: on the floor, or on thorns still standing there
    // (nobody lifts them here); never in the floor.
    EXPECT_GE(rise.footLow, -1.0f) << "drawn into the floor";
  }
}

// What a player sees of the next stage, the boss Viola's, some frames after it started.
struct stcNextStageLook {
  int violaState = -1;
  int violaPhase = 0;
  bool violaShown = false;
  float violaX = 0.0f;
  float violaY = 0.0f;
  float zoomMin[2] = {};
  float zoomMax[2] = {};
  std::size_t targets[2] = {};
  float timeA = 0.0f;
  float timeB = 0.0f;
  std::uint32_t fade = 0;
  bool eventRunning = false;
  bool controllable = false;
  std::vector<std::pair<int, int>> flags;
  bool operator==(const stcNextStageLook&) const = default;
};

void PrintTo(const stcNextStageLook& look, std::ostream* out) {
  *out << "Viola state " << look.violaState << " phase " << look.violaPhase << (look.violaShown ? " shown" : " hidden")
       << " at " << look.violaX << "," << look.violaY << "; zoom " << look.zoomMin[0] << "-" << look.zoomMax[0] << "/"
       << look.zoomMin[1] << "-" << look.zoomMax[1] << ", targets " << look.targets[0] << "/" << look.targets[1]
       << "; time " << look.timeA << "/" << look.timeB << "; fade " << look.fade << (look.eventRunning ? "; event" : "")
       << (look.controllable ? "; controllable" : "");
  for (const auto& [flag, value] : look.flags) *out << "; flag " << flag << "=" << value;
}

stcNextStageLook lookAtViolaStage(clsTask_MainGame& stage) {
  stcNextStageLook look;
  auto* boss = dynamic_cast<clsMapGimmick_Anime*>(
      stage.map.findGimmick(tools::kSampleViolaStage * 10000 + tools::kSampleViolaBossLocalId));
  if (boss != nullptr && !boss->actions().empty()) {
    look.violaState = boss->gimmickState;
    if (const auto* fight = dynamic_cast<const clsGimmickAction_Viola*>(boss->actions().front().get()))
      look.violaPhase = fight->phase;
    look.violaShown = boss->isEnable();
    look.violaX = std::round(boss->getPosition().x);
    look.violaY = std::round(boss->getPosition().y);
  }
  for (int list = 0; list < 2; ++list) {
    look.zoomMin[list] = stage.camera.zoomMin_[list];
    look.zoomMax[list] = stage.camera.zoomMax_[list];
    look.targets[list] = stage.camera.targets(list).size();
  }
  look.timeA = g_timeChannels[TIME_CHANNEL_A].factor;
  look.timeB = g_timeChannels[TIME_CHANNEL_B].factor;
  look.fade = g_screenFade.current;
  look.eventRunning = g_demoController != nullptr && g_demoController->isScriptRunning();
  look.controllable = stage.girl.controllable_ || stage.giant.controllable_;
  for (const int flag : {901, 915, 1019, 6002}) look.flags.emplace_back(flag, getFlag(flag));
  return look;
}

// Notes the look of the Viola stage at the given frames of its first run.
void watchViolaStage(SampleRun& run, const std::vector<int>& at, std::vector<stcNextStageLook>& looks) {
  auto frame = std::make_shared<int>(0);
  run.game.everyFrame = [frame, at, &looks] {
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr || stage->stageId != tools::kSampleViolaStage || stage->retry) return;
    ++*frame;
    if (std::find(at.begin(), at.end(), *frame) != at.end()) looks.push_back(lookAtViolaStage(*stage));
  };
}

// Stage 108 entered through Blan's defeat event starts as it does started directly: nothing of
// the fight before (its camera, its time slow, its event, its flags) carries over.
TEST(BossStage, TheNextStageEnteredThroughTheDefeatEventStartsAsADirectStartDoes) {
  const std::vector<int> at = {30, 200, 600};
  std::vector<stcNextStageLook> direct;
  {
    SampleRun run(SampleRun::kWithEvents);
    initGimmickFactory();
    sampleruntest::startOnStage(run, tools::kSampleViolaStage);
    run.game.frameLimit = 2000;
    run.untilStage();
    watchViolaStage(run, at, direct);
    auto late = std::make_shared<bool>(false);
    bossStageWaitFor(
        run, [&](clsTask_MainGame&) { return direct.size() == at.size(); }, 1500, late);
    EXPECT_EQ(run.game.run(), 0);
  }
  std::vector<stcNextStageLook> entered;
  {
    platform::input::FakeInput input;
    SampleRun run(SampleRun::kWithEvents);
    initGimmickFactory();
    writeBossStageSave(run);
    run.game.frameLimit = 5000;
    run.untilStage();
    auto late = std::make_shared<bool>(false);
    // A while of the fight with the giant in hand, a give-up and its restart, then the defeat.
    run.game.frames(300);
    holdButton(run, input, BUTTON_L, 2);
    for (int n = 0; n < 2; ++n) {
      run.game.frames(300);
      run.game.check([&] { setButton(input, BUTTON_SELECT, true); });
      bossStageWaitFor(
          run, [](clsTask_MainGame& s) { return s.retry; }, 600, late);
      run.game.check([&] { setButton(input, BUTTON_SELECT, false); });
    }
    run.game.frames(200);
    holdButton(run, input, BUTTON_L, 2);
    run.game.frames(300);
    run.game.step([] {
      clsTask_MainGame* stage = runningStage();
      clsGimmickAction_Blan* fight = stage != nullptr ? bossFight(*stage) : nullptr;
      if (fight == nullptr) return false;
      defeatBossFight(*fight);
      return true;
    });
    watchViolaStage(run, at, entered);
    bossStageWaitFor(
        run, [&](clsTask_MainGame&) { return entered.size() == at.size(); }, 2500, late);
    EXPECT_EQ(run.game.run(), 0);
  }
  ASSERT_EQ(direct.size(), at.size());
  ASSERT_EQ(entered.size(), at.size());
  for (std::size_t i = 0; i < at.size(); ++i) {
    SCOPED_TRACE(at[i]);
    EXPECT_EQ(entered[i], direct[i]);
  }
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
