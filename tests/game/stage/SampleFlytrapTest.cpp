// Stage 106's flytrap takes the girl only where she is drawn touching it: a jump that comes down
// onto its far corner brushes it for a moment in the picture too, before she is caught; jumped from
// where a player stops her (her front half her width short of it, J with A held), she clears it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/CharacterAnimeWriter.h"
#include "tools/lib/SampleCreatures.h"

namespace Tavrin {
namespace {

using sampleruntest::drawnQuadsOf;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;
using sampleruntest::stcDrawnQuad;

constexpr int kFlytrapStage = tools::kSampleCreatureStage;
// The flytrap's mouth in world x, and how far the girl reaches either side of her place.
constexpr float kFlytrapNearX = static_cast<float>(tools::kSampleFlytrapX - tools::kSampleFlytrapWidth / 2);
constexpr float kFlytrapFarX = static_cast<float>(tools::kSampleFlytrapX + tools::kSampleFlytrapWidth / 2);

clsMapGimmick_Anime* flytrapOf(clsTask_MainGame& stage) {
  return dynamic_cast<clsMapGimmick_Anime*>(
      stage.map.findGimmick(kFlytrapStage * 10000 + tools::kSampleFlytrapLocalId));
}

// Whether two drawn quads cover a common patch (more than a rounding's width each way).
bool flytrapQuadsOverlap(const stcDrawnQuad& a, const stcDrawnQuad& b) {
  const auto left = [](const stcDrawnQuad& q) { return *std::min_element(q.cornerX, q.cornerX + 4); };
  const auto right = [](const stcDrawnQuad& q) { return *std::max_element(q.cornerX, q.cornerX + 4); };
  const float across = std::min(right(a), right(b)) - std::max(left(a), left(b));
  const float down = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return across > 0.5f && down > 0.5f;
}

struct stcFlytrapJump {
  bool caught = false;
  // Frames in which her picture and its open mouth's overlapped, up to the frame it closed.
  int drawnTouching = 0;
  float landedBackX = 0.0f;
};

TEST(SampleFlytrap, TheGirlIsCaughtOnlyWhereHerPictureMeetsItsAndJumpsOverItFromWhereAPlayerStops) {
  struct Case {
    const char* what;
    // Where she stands before A goes down: her front this far short of its mouth (0: at her entry).
    float stopShort;
    // Frames A is held before J goes down too.
    int walkFrames;
    bool caught;
  };
  const Case cases[] = {
      {"walking from her entry, J 12 frames after A: she comes down onto its far corner", 0.0f, 12, true},
      {"walking from her entry, J 20 frames after A", 0.0f, 20, false},
      {"stopped half her width short, J with A held", tools::characterShape(0).width / 2.0f, 0, false},
      {"stopped against it, J with A held: her front foot meets it as she leaves the floor", 2.0f, 0, true},
  };
  const float halfWidth = static_cast<float>(tools::characterShape(0).width) / 2.0f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::input::FakeInput input;
    SampleRun run;
    run.continueAt(kFlytrapStage, tools::kSampleFlytrapEntry, {1000});
    initGimmickFactory();
    run.untilStage();
    auto seen = std::make_shared<stcFlytrapJump>();
    const sampleruntest::clsDrawnPassWatch watch([seen] {
      clsTask_MainGame* stage = runningStage();
      clsMapGimmick_Anime* trap = stage != nullptr ? flytrapOf(*stage) : nullptr;
      if (trap == nullptr || seen->caught || trap->anime() == nullptr) return;
      for (const stcDrawnQuad& her :
           drawnQuadsOf(sampleruntest::characterMainPlayer(stage->girl), tools::characterColour(0))) {
        for (const stcDrawnQuad& mouth : drawnQuadsOf(trap->anime()->currentPlayer(), tools::kSampleFlytrapColour)) {
          if (flytrapQuadsOverlap(her, mouth)) ++seen->drawnTouching;
        }
      }
    });
    run.game.everyFrame = [seen] {
      clsTask_MainGame* stage = runningStage();
      clsMapGimmick_Anime* trap = stage != nullptr ? flytrapOf(*stage) : nullptr;
      if (trap != nullptr && trap->gimmickState != 0) seen->caught = true;
    };
    // Past the stage's fade-in.
    run.game.frames(60);
    if (c.stopShort > 0.0f) {
      run.game.check([&c, halfWidth] {
        clsTask_MainGame* stage = runningStage();
        ASSERT_NE(stage, nullptr);
        const clsVector3 at = stage->girl.getPosition();
        stage->girl.setPosition(clsVector3{kFlytrapNearX - c.stopShort - halfWidth, at.y, at.z, 1.0f}, false);
        stage->girl.stop();
      });
      run.game.frames(10);
    }
    run.game.check([&input] { setButton(input, BUTTON_LS_LEFT, true); });
    run.game.frames(c.walkFrames);
    run.game.check([&input] { setButton(input, BUTTON_CROSS, true); });
    run.game.frames(10);
    run.game.check([&input] { setButton(input, BUTTON_CROSS, false); });
    run.game.frames(60);
    run.game.check([&input, seen, halfWidth] {
      setButton(input, BUTTON_LS_LEFT, false);
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      seen->landedBackX = stage->girl.getPosition().x - halfWidth;
    });
    EXPECT_EQ(run.game.run(), 0);
    releaseGimmickFactory();
    EXPECT_EQ(seen->caught, c.caught);
    // Caught, her picture met its mouth first; not caught, she came down beyond it.
    if (c.caught) EXPECT_GT(seen->drawnTouching, 0);
    if (!c.caught) EXPECT_GT(seen->landedBackX, kFlytrapFarX);
  }
}

}  // namespace
}  // namespace Tavrin
