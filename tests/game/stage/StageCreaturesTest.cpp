// The creatures' sample stage (106) played headless with scripted input: the mushroom bounces the
// girl higher for a jump pressed in its window, the flytrap catches her and the stage starts again,
// the giant shows the box he carries, and his thrown box kills the walking mutant.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "game/character/CharacterAnimeActor.h"
#include "game/character/CharacterMotions.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/SaveData.h"
#include "game/gimmick/GimmickActionsMutant.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "platform/input/FakeInput.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/CharacterAnimeWriter.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleCreatures.h"
#include "tools/lib/SaveDataWriter.h"

namespace Tavrin {
namespace {

using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;

// A continue save on the creatures' stage at an entry; the player may switch characters.
void startOnCreatureStage(SampleRun& run, int entry) {
  stcSaveData image = tools::freshSaveImage();
  image.flags[1003] = 1;
  image.flags[1000] = 1;
  image.continueStage = tools::kSampleCreatureStage;
  image.continueEntry = entry;
  std::filesystem::create_directories(run.game.folder() + "/" + kSaveDataFolder);
  ASSERT_TRUE(tools::writeSaveImageFile(run.game.folder() + "/" + kSaveDataPath, image));
}

clsMapGimmick_Anime* creatureGimmick(clsTask_MainGame& stage, int localId) {
  return dynamic_cast<clsMapGimmick_Anime*>(stage.map.findGimmick(tools::kSampleCreatureStage * 10000 + localId));
}

// At entry 0 the girl stands on the floor beside the mushroom and stays there until she is moved;
// the mushroom rests.
TEST(StageCreatures, TheGirlStartsOnTheFloorBesideTheMushroomAndStaysThere) {
  SampleRun run;
  initGimmickFactory();
  startOnCreatureStage(run, 0);
  run.untilStage();
  int frames = 0;
  float highest = 0.0f;
  float lowest = 1e9f;
  bool bounced = false;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    clsMapGimmick_Anime* cap = stage != nullptr ? creatureGimmick(*stage, tools::kSampleMushroomLocalId) : nullptr;
    if (cap == nullptr) return;
    ++frames;
    const float y = stage->girl.getPosition().y;
    highest = std::max(highest, y);
    lowest = std::min(lowest, y);
    bounced = bounced || cap->gimmickState != 0;
  };
  run.game.step([&] { return frames >= 180; });
  EXPECT_EQ(run.game.run(), 0);
  releaseGimmickFactory();
  // Standing, she rests within the bodies' skins of the floor's top; a bounce takes her 127 up.
  EXPECT_NEAR(lowest, static_cast<float>(tools::kSampleFloorTop), 2.0f);
  EXPECT_NEAR(highest, static_cast<float>(tools::kSampleFloorTop), 2.0f);
  EXPECT_FALSE(bounced);
}

TEST(StageCreatures, TheMushroomBouncesTheGirlHigherWhenJumpGoesDownInItsWindowThanOutsideIt) {
  platform::input::FakeInput input;
  SampleRun run;
  initGimmickFactory();
  startOnCreatureStage(run, 0);
  run.untilStage();
  // She walks toward the mushroom (the world's x grows to the left) and jumps onto its cap; from
  // then on she steers in the air toward its middle, as a player does to stay on it.
  bool walking = true;
  // Each bounce: the frame of the cap's bouncing sequence at which jump went down (-1: before the
  // first), and the height the girl reached above the cap afterwards.
  struct Bounce {
    int pressedAt = -1;
    float peak = 0.0f;
  };
  std::vector<Bounce> bounces;
  bool wasBouncing = false;
  bool released = true;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    clsMapGimmick_Anime* cap = stage != nullptr ? creatureGimmick(*stage, tools::kSampleMushroomLocalId) : nullptr;
    if (cap == nullptr) return;
    const float x = stage->girl.getPosition().x;
    if (walking) {
      setButton(input, BUTTON_LS_LEFT, true);
      if (x >= static_cast<float>(tools::kSampleMushroomGirlX) + 15.0f) {
        setButton(input, BUTTON_CROSS, true);
        released = false;
        walking = false;
      }
      return;
    }
    const float fromMiddle = x - static_cast<float>(tools::kSampleMushroomX);
    setButton(input, BUTTON_LS_LEFT, fromMiddle < -8.0f);
    setButton(input, BUTTON_LS_RIGHT, fromMiddle > 8.0f);
    if (!released) {
      setButton(input, BUTTON_CROSS, false);
      released = true;
    }
    const bool bouncing = cap->gimmickState == 1;
    if (bouncing && !wasBouncing) bounces.emplace_back();
    wasBouncing = bouncing;
    if (bounces.empty()) return;
    Bounce& now = bounces.back();
    // The first bounce gets jump just after its bounce, the second in the middle of its window.
    const int frame = static_cast<int>(cap->getAnimeFrame());
    const int wanted = bounces.size() == 1 ? 12 : 6;
    if (bouncing && now.pressedAt < 0 && frame == wanted) {
      setButton(input, BUTTON_CROSS, true);
      released = false;
      now.pressedAt = frame;
    }
    now.peak = std::max(now.peak, stage->girl.getPosition().y - static_cast<float>(tools::kSampleMushroomTop));
  };
  run.game.step([&] { return bounces.size() >= 3 || run.game.frame > 900; });
  EXPECT_EQ(run.game.run(), 0);
  ASSERT_GE(bounces.size(), 3u) << "she did not bounce twice";
  EXPECT_EQ(bounces[0].pressedAt, 12);
  EXPECT_EQ(bounces[1].pressedAt, 6);
  // 5 metres a second take her about 127 pixels up, 9 about 413.
  EXPECT_GT(bounces[0].peak, 100.0f);
  EXPECT_LT(bounces[0].peak, 170.0f);
  EXPECT_GT(bounces[1].peak, 350.0f);
}

TEST(StageCreatures, TheFlytrapCatchesTheGirlAndTheStageStartsAgain) {
  platform::input::FakeInput input;
  SampleRun run(SampleRun::kWithEvents);
  initGimmickFactory();
  startOnCreatureStage(run, tools::kSampleFlytrapEntry);
  run.untilStage();
  const clsTask_MainGame* first = nullptr;
  run.game.check([&] {
    first = runningStage();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->stageId, tools::kSampleCreatureStage);
  });
  // Left alone, nothing moves her into it.
  run.game.frames(150);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_EQ(stage, first);
    EXPECT_NEAR(stage->girl.getPosition().x, 700.0f, 2.0f);
    EXPECT_EQ(creatureGimmick(*stage, tools::kSampleFlytrapLocalId)->gimmickState, 0);
  });
  // She walks toward the flytrap (growing x: to the left of the screen).
  run.game.check([&] { setButton(input, BUTTON_LS_LEFT, true); });
  bool swallowed = false;
  bool shut = false;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr || stage != first) return;
    clsMapGimmick_Anime* flytrap = creatureGimmick(*stage, tools::kSampleFlytrapLocalId);
    if (flytrap == nullptr) return;
    swallowed = swallowed || (stage->girl.isRemoved() && !stage->girl.isEnable());
    shut = shut || flytrap->gimmickState == 2;
    if (flytrap->gimmickState != 0) setButton(input, BUTTON_LS_LEFT, false);
  };
  run.game.step([&] {
    const clsTask_MainGame* stage = runningStage();
    return (stage != nullptr && stage != first) || run.game.frame > 900;
  });
  run.game.check([&] {
    clsTask_MainGame* again = runningStage();
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, first) << "the stage never started again";
    EXPECT_EQ(again->stageId, tools::kSampleCreatureStage);
    EXPECT_EQ(again->entry, tools::kSampleFlytrapEntry);
  });
  run.game.frames(30);
  run.game.check([&] {
    clsTask_MainGame* again = runningStage();
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->girl.isEnable());
    EXPECT_FALSE(again->girl.isRemoved());
    EXPECT_NEAR(again->girl.getPosition().x, 700.0f, 2.0f);
    EXPECT_EQ(creatureGimmick(*again, tools::kSampleFlytrapLocalId)->gimmickState, 0);
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_TRUE(swallowed);
  EXPECT_TRUE(shut);
}

TEST(StageCreatures, TheGiantThrowsTheBoxAtTheMutantAndItDies) {
  platform::input::FakeInput input;
  SampleRun run;
  initGimmickFactory();
  startOnCreatureStage(run, tools::kSampleMutantEntry);
  run.untilStage();
  // The player, one row at a time: a button goes down or up once the stage is ready for it, at
  // least `after` frames after the row before.
  struct Press {
    int button;
    bool down;
    int after;
    std::function<bool(clsTask_MainGame&)> ready;
  };
  const auto always = [](clsTask_MainGame&) { return true; };
  const std::vector<Press> presses = {
      // The giant takes over...
      {BUTTON_L, true, 30, always},
      {BUTTON_L, false, 2, always},
      // ...lifts the box in front of him...
      {BUTTON_SQUARE, true, 30,
       [](clsTask_MainGame& s) { return s.map.controlledType() == CHARA_TYPE_GIANT && s.giant.controllable_; }},
      {BUTTON_SQUARE, false, 2, always},
      // ...and once he carries it, aims for 10 frames and throws.
      {BUTTON_SQUARE, true, 10, [](clsTask_MainGame& s) { return s.giant.liftStage_ == 4; }},
      {BUTTON_SQUARE, false, 10, always},
  };
  std::size_t next = 0;
  int stageFrame = 0;
  int lastPress = 0;
  bool lifted = false;
  int thrownFrame = -1;
  int deathFrame = -1;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr) return;
    ++stageFrame;
    clsMapGimmick_Anime* box = creatureGimmick(*stage, tools::kSampleThrowBoxLocalId);
    clsMapGimmick_Anime* mutant = creatureGimmick(*stage, tools::kSampleMutantLocalId);
    if (box == nullptr || mutant == nullptr) return;
    lifted = lifted || (stage->giant.liftStage_ == 4 && stage->giant.targetObject_ == box);
    if (thrownFrame < 0 && box->gimmickState == 1) thrownFrame = stageFrame;
    if (deathFrame < 0 && mutant->gimmickState == MUTANT_DYING) deathFrame = stageFrame;
    if (next < presses.size() && stageFrame - lastPress >= presses[next].after && presses[next].ready(*stage)) {
      setButton(input, presses[next].button, presses[next].down);
      lastPress = stageFrame;
      ++next;
    }
  };
  run.game.frames(400);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    clsMapGimmick_Anime* mutant = creatureGimmick(*stage, tools::kSampleMutantLocalId);
    ASSERT_NE(mutant, nullptr);
    // Its death has played: it is gone.
    EXPECT_FALSE(mutant->isEnable());
    EXPECT_TRUE(mutant->isRemoved());
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_TRUE(lifted) << "the giant never held the box";
  ASSERT_GT(thrownFrame, 0) << "the box was never thrown";
  ASSERT_GT(deathFrame, thrownFrame) << "the mutant did not die of the throw";
  // The box flew for about a second before it hit.
  EXPECT_LT(deathFrame - thrownFrame, 90);
}

// The giant shows the box he carries in its own colour and shape where he holds it, while the box
// itself is hidden; put down, the box draws itself again and he shows nothing.
TEST(StageCreatures, TheGiantShowsTheBoxHeCarriesUntilHePutsItDown) {
  platform::input::FakeInput input;
  SampleRun run;
  initGimmickFactory();
  startOnCreatureStage(run, tools::kSampleMutantEntry);
  run.untilStage();
  struct stcSeen {
    bool taken = false;
    std::vector<sampleruntest::stcDrawnQuad> giantBody, boxOnGiant, boxItself;
  };
  stcSeen carrying, afterwards;
  stcSeen* wanted = nullptr;
  const std::uint32_t giantColour = tools::characterColour(1);
  const auto mainPlayer = [](const clsPlayerCharacter& c) {
    const auto* actor = dynamic_cast<const clsCharacterAnimeActor*>(c.mainAnime());
    return actor != nullptr ? actor->actor().currentPlayer() : nullptr;
  };
  const sampleruntest::clsDrawnPassWatch watch([&] {
    clsTask_MainGame* stage = runningStage();
    if (wanted == nullptr || stage == nullptr) return;
    clsMapGimmick_Anime* box = creatureGimmick(*stage, tools::kSampleThrowBoxLocalId);
    wanted->giantBody = sampleruntest::drawnQuadsOf(mainPlayer(stage->giant), giantColour);
    if (box == nullptr || box->anime() == nullptr || wanted->giantBody.empty()) return;
    wanted->taken = true;
    wanted->boxOnGiant = sampleruntest::drawnQuadsOf(mainPlayer(stage->giant), tools::kSampleThrowBoxColour);
    wanted->boxItself = sampleruntest::drawnQuadsOf(box->anime()->currentPlayer(), tools::kSampleThrowBoxColour);
    wanted = nullptr;
  });
  using sampleruntest::buttonRow;
  sampleruntest::clsStageScript script({
      // The giant takes over, lifts the box in front of him and carries it for a while...
      buttonRow(input, BUTTON_L, true, 30),
      buttonRow(input, BUTTON_L, false, 2),
      buttonRow(
          input, BUTTON_SQUARE, true, 30,
          [](clsTask_MainGame& s) { return s.map.controlledType() == CHARA_TYPE_GIANT && s.giant.controllable_; }),
      buttonRow(input, BUTTON_SQUARE, false, 2),
      {40, [](clsTask_MainGame& s) { return s.giant.liftStage_ == 4; }, [&](clsTask_MainGame&) { wanted = &carrying; }},
      // ...and puts it down.
      buttonRow(input, BUTTON_CIRCLE, true, 0, [&](clsTask_MainGame&) { return carrying.taken; }),
      buttonRow(input, BUTTON_CIRCLE, false, 2),
      {40, [](clsTask_MainGame& s) { return s.giant.liftStage_ == 0; },
       [&](clsTask_MainGame&) { wanted = &afterwards; }},
  });
  run.game.everyFrame = [&] {
    if (clsTask_MainGame* stage = runningStage()) script.frame(*stage);
  };
  run.game.step([&] { return afterwards.taken || script.frames() > 900; });
  EXPECT_EQ(run.game.run(), 0);
  ASSERT_TRUE(carrying.taken) << "the giant never carried the box (rows done: " << script.rowsDone() << ")";
  ASSERT_TRUE(afterwards.taken) << "the giant never put the box down";
  EXPECT_TRUE(carrying.boxItself.empty());
  ASSERT_EQ(carrying.giantBody.size(), 1u);
  ASSERT_EQ(carrying.boxOnGiant.size(), 1u);
  // The box (50 high, its place at its bottom) stands where an object is held, 200 pixels above
  // his feet.
  const sampleruntest::stcDrawnQuad& body = carrying.giantBody[0];
  const sampleruntest::stcDrawnQuad& box = carrying.boxOnGiant[0];
  const float scale = (body.bottom - body.top) / static_cast<float>(characterShape(1).height);
  EXPECT_NEAR((body.bottom - box.bottom) / scale, kCarriedObjectHeight, 0.5f);
  EXPECT_NEAR((box.bottom - box.top) / scale, 50.0f, 0.5f);
  EXPECT_TRUE(afterwards.boxOnGiant.empty());
  EXPECT_EQ(afterwards.boxItself.size(), 1u);
}

TEST(StageCreatures, EveryCreatureOfTheStagePlaysItsPart600FramesWithoutAReport) {
  SampleRun run(SampleRun::kWithEvents);
  initGimmickFactory();
  startOnCreatureStage(run, tools::kSampleMutantEntry);
  run.untilStage();
  // The reports of the start (of the stage frame every sample stage shares) are not play's.
  std::size_t startReports = 0;
  run.game.check([&] { startReports = run.game.lines({"Assertion failed", "effect "}).size(); });
  std::vector<int> spearPhases;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    clsMapGimmick_Anime* spear = stage != nullptr ? creatureGimmick(*stage, tools::kSampleSpearLocalId) : nullptr;
    if (spear != nullptr && (spearPhases.empty() || spearPhases.back() != spear->gimmickState))
      spearPhases.push_back(spear->gimmickState);
  };
  run.game.frames(600);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    // The enemy walks its beat, the woodlouse its patrol; the looker has turned toward the girl.
    clsMapGimmick_Anime* zako = creatureGimmick(*stage, tools::kSampleZakoLocalId);
    ASSERT_NE(zako, nullptr);
    EXPECT_GE(zako->getPosition().x, tools::kSampleZakoX - tools::kSampleZakoReach - 5.0f);
    EXPECT_LE(zako->getPosition().x, tools::kSampleZakoX + tools::kSampleZakoReach + 5.0f);
    EXPECT_EQ(std::abs(zako->getAnimeMotion()), 100);
    clsMapGimmick_Anime* louse = creatureGimmick(*stage, tools::kSampleSowBugLocalId);
    ASSERT_NE(louse, nullptr);
    EXPECT_EQ(louse->gimmickState, 0);
    EXPECT_GE(louse->getPosition().x, 1810.0f - 40.0f);
    EXPECT_LE(louse->getPosition().x, 1810.0f + 40.0f);
    // The looker aims 100 pixels above the girl's feet.
    clsMapGimmick_Anime* looker = creatureGimmick(*stage, tools::kSampleLookerLocalId);
    ASSERT_NE(looker, nullptr);
    const clsVector3 eye = looker->getPosition();
    const clsVector3 her = stage->girl.getPosition();
    const double toHer = std::atan2(her.y + 100.0 - eye.y, her.x - eye.x) * 180.0 / std::numbers::pi;
    const double facing = looker->getAngle() * 180.0 / std::numbers::pi;
    const double off = std::remainder(facing - toHer, 360.0);
    EXPECT_NEAR(off, 0.0, 2.0) << "looking at " << facing << " degrees, she is at " << toHer;
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.lines({"Assertion failed", "effect "}).size(), startReports) << "play reported a lookup";
  ASSERT_GE(spearPhases.size(), 5u);
  EXPECT_EQ(std::vector<int>(spearPhases.begin(), spearPhases.begin() + 5), (std::vector<int>{0, 1, 2, 3, 0}));
}

}  // namespace
}  // namespace Tavrin
