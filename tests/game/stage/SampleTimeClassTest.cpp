// The sample tree's collision bits and the characters' own time: slowing the characters' channel
// (as Viola's time slow does) slows the girl walking and the giant falling and leaves her knife
// flying at its pace; her mask meets her knives from the end of her entrance on, as her fight sets
// it, and not before.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "game/gimmick/GimmickActionViola.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/world/TimeChannels.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleViola.h"

namespace Tavrin {
namespace {

using sampleruntest::runningStage;
using sampleruntest::SampleRun;

constexpr int kTimeClassStage = tools::kSampleViolaStage;
constexpr int kTimeClassKnifeLocalId = 5000;
// The slowness Viola's time slow gives the characters' channel in this test.
constexpr float kTimeClassSlowFactor = 3.0f;
constexpr int kTimeClassFrames = 30;

clsMapGimmick_Anime* timeClassGimmick(clsTask_MainGame& stage, int localId) {
  return dynamic_cast<clsMapGimmick_Anime*>(stage.map.findGimmick(kTimeClassStage * 10000 + localId));
}

// How far each went over the same frames.
struct stcTimeClassDistances {
  float girlWalked = 0.0f;
  float giantFell = 0.0f;
  float knifeFlew = 0.0f;
};

// From the point where the girl walks steadily (A held), the giant is lifted high above the floor
// and one of Viola's knives is sent flying high above the arena at the speed of her launch; then
// kTimeClassFrames frames run with the characters' channel at `factor`.
void timeClassMeasure(SampleRun& run, float factor, stcTimeClassDistances& out) {
  auto from = std::make_shared<std::vector<float>>();
  run.game.check([from, factor] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    clsMapGimmick_Anime* knife = timeClassGimmick(*stage, kTimeClassKnifeLocalId);
    ASSERT_NE(knife, nullptr);
    const clsVector3 giant = stage->giant.getPosition();
    stage->giant.setPosition(clsVector3{giant.x, 900.0f, giant.z, 1.0f}, false);
    stage->giant.stop();
    knife->setEnable(true);
    knife->setVisible(true);
    knife->setPosition(clsVector3{600.0f, 800.0f, knife->getPosition().z, 1.0f}, false);
    knife->setGravityScale(0.0f);
    knife->setLinearVelocity(-10.0f, 0.0f);
    *from = {stage->girl.getPosition().x, stage->giant.getPosition().y, knife->getPosition().x};
    g_timeChannels[TIME_CHANNEL_A].factor = factor;
  });
  run.game.frames(kTimeClassFrames);
  run.game.check([from, &out] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    g_timeChannels[TIME_CHANNEL_A].factor = 1.0f;
    clsMapGimmick_Anime* knife = timeClassGimmick(*stage, kTimeClassKnifeLocalId);
    ASSERT_NE(knife, nullptr);
    out.girlWalked = std::fabs(stage->girl.getPosition().x - (*from)[0]);
    out.giantFell = (*from)[1] - stage->giant.getPosition().y;
    out.knifeFlew = std::fabs(knife->getPosition().x - (*from)[2]);
    knife->setEnable(false);
    knife->setVisible(false);
  });
}

TEST(SampleTimeClass, SlowingTheCharactersTimeSlowsBothCharactersAndNotViolasFlyingKnife) {
  platform::input::FakeInput input;
  SampleRun run;
  sampleruntest::startOnStage(run, kTimeClassStage);
  initGimmickFactory();
  run.untilStage();
  // Past the stage's fade-in, the girl walks towards the lantern.
  run.game.frames(60);
  run.game.check([&input] { sampleruntest::setButton(input, BUTTON_LS_LEFT, true); });
  run.game.frames(30);
  stcTimeClassDistances plain;
  stcTimeClassDistances slowed;
  timeClassMeasure(run, 1.0f, plain);
  timeClassMeasure(run, kTimeClassSlowFactor, slowed);
  run.game.check([&input] { sampleruntest::setButton(input, BUTTON_LS_LEFT, false); });
  EXPECT_EQ(run.game.run(), 0);
  releaseGimmickFactory();
  ASSERT_GT(plain.girlWalked, 60.0f);
  ASSERT_GT(plain.giantFell, 20.0f);
  ASSERT_GT(plain.knifeFlew, 300.0f);
  // The characters go at a third of their pace (the giant's fall gathers speed a third as often
  // and moves a third as far each frame: less than a third of its plain fall).
  EXPECT_NEAR(slowed.girlWalked, plain.girlWalked / kTimeClassSlowFactor, plain.girlWalked * 0.1f);
  EXPECT_LT(slowed.giantFell, plain.giantFell / kTimeClassSlowFactor);
  // Her knife flies on at its own pace.
  EXPECT_NEAR(slowed.knifeFlew, plain.knifeFlew, plain.knifeFlew * 0.02f);
}

// A stop of the game's time (a factor of 0 or below, no number, or endless) holds every body where it
// is, and a body at rest does not fall asleep through it: the girl, who stands on the floor all
// through a long stop, is placed 300 px up in the frame it ends (as a script's Slow(1) and CharSetPos
// do) and falls back to the floor. So does she after a short slowdown.
TEST(SampleTimeClass, AGirlPlacedInTheAirAsAStopEndsFallsBackToTheFloor) {
  struct Case {
    const char* what;
    float factor;
    int frames;  // that the factor holds
  };
  const Case cases[] = {
      {"a stop", 0.0f, 240},      {"a factor below 0", -1.0f, 240}, {"no number", NAN, 240},
      {"endless", INFINITY, 240}, {"a slowdown", 2.0f, 20},
  };
  constexpr int kFallFrames = 60;  // a fall of 300 px takes 48
  SampleRun run;
  sampleruntest::startOnStage(run, tools::kSampleSecondStage);
  initGimmickFactory();
  run.untilStage();
  run.game.frames(60);
  struct stcHeights {
    float floor = 0.0f;
    float placed = 0.0f;
    float after = 0.0f;
  };
  auto heights = std::make_shared<std::vector<stcHeights>>(std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case c = cases[i];
    run.game.check([heights, i, c] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      ASSERT_NE(stage->girl.getBody(), nullptr);
      // She has just been still long enough to sleep: a fresh start for each case.
      stage->girl.getBody()->SetAwake(true);
      (*heights)[i].floor = stage->girl.getPosition().y;
      g_timeChannels[TIME_CHANNEL_GAME].factor = c.factor;
    });
    run.game.frames(c.frames);
    run.game.check([heights, i] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      g_timeChannels[TIME_CHANNEL_GAME].factor = 1.0f;
      clsVector3 place = stage->girl.getPosition();
      place.y += 300.0f;
      stage->girl.setPosition(place, true);
      (*heights)[i].placed = stage->girl.getPosition().y;
    });
    run.game.frames(kFallFrames);
    run.game.check([heights, i] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      (*heights)[i].after = stage->girl.getPosition().y;
    });
  }
  EXPECT_EQ(run.game.run(), 0);
  releaseGimmickFactory();
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    const stcHeights& h = (*heights)[i];
    EXPECT_NEAR(h.placed, h.floor + 300.0f, 1.0f);
    EXPECT_NEAR(h.after, h.floor, 2.0f);
  }
}

// Whether her body and one of her knives meet, by their collision bits.
bool timeClassViolaMeetsKnives(clsTask_MainGame& stage) {
  clsMapGimmick_Anime* boss = timeClassGimmick(stage, tools::kSampleViolaBossLocalId);
  clsMapGimmick_Anime* knife = timeClassGimmick(stage, kTimeClassKnifeLocalId);
  if (boss == nullptr || knife == nullptr) return false;
  return (boss->getMaskBits() & knife->getCategoryBits()) != 0 && (knife->getMaskBits() & boss->getCategoryBits()) != 0;
}

TEST(SampleTimeClass, ViolaMeetsHerKnivesFromTheEndOfHerEntranceOn) {
  SampleRun run;
  sampleruntest::startOnStage(run, kTimeClassStage);
  initGimmickFactory();
  run.untilStage();
  struct stcSeen {
    int framesInEntrance = 0;
    int metInEntrance = 0;
    int framesAfter = 0;
    int metAfter = 0;
  };
  auto seen = std::make_shared<stcSeen>();
  run.game.everyFrame = [seen] {
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr) return;
    clsMapGimmick_Anime* boss = timeClassGimmick(*stage, tools::kSampleViolaBossLocalId);
    if (boss == nullptr) return;
    const bool meets = timeClassViolaMeetsKnives(*stage);
    if (boss->gimmickState == VIOLA_STATE_ENTRANCE) {
      ++seen->framesInEntrance;
      if (meets) ++seen->metInEntrance;
    } else if (seen->framesInEntrance > 0) {
      ++seen->framesAfter;
      if (meets) ++seen->metAfter;
    }
  };
  run.game.frames(300);
  EXPECT_EQ(run.game.run(), 0);
  releaseGimmickFactory();
  EXPECT_GT(seen->framesInEntrance, 150);
  EXPECT_EQ(seen->metInEntrance, 0);
  EXPECT_GT(seen->framesAfter, 50);
  EXPECT_EQ(seen->metAfter, seen->framesAfter);
}

}  // namespace
}  // namespace Tavrin
