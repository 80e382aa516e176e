// An effect an event's script plays on a character of the sample tree is drawn on her, and stays on
// her when the view moves away: in the numbers the game places it by, and in the game's picture.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "game/gimmick/GimmickFactory.h"
#include "game/script/DemoController.h"
#include "game/world/EffectManager.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/SampleSpawner.h"

namespace Tavrin {
namespace {

using sampleruntest::clsRunPicture;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;

// Stage 101's opening event plays the chosen call marker's look (effect 10400, motion 1100, a
// magenta frame) at the girl (id 0), kAbove pixels over her feet (where nothing stands in front of
// it), then moves the view 300 pixels along the world's x and holds it there.
constexpr float kAbove = 160.0f;
constexpr char kOpening[] =
    "function Main()\n"
    "  for i = 1, 10 do Yield() end\n"
    "  EffectPlay(1, 10400, 1100, 0, 0, 160, 0)\n"
    "  for i = 1, 10 do Yield() end\n"
    "  CameraMove(-1, -300, 0, 0, 0, 0)\n"
    "  while true do CameraMove(-1, 0, 0, 0, 0, 0) Yield() end\n"
    "end\n";

// Where the game draws the effect and the girl's point in one frame.
struct stcSeen {
  clsVector3 view{};
  clsVector3 girl{};
  float effectX = 0.0f;
  float effectY = 0.0f;
};

stcSeen seeEffect() {
  stcSeen seen;
  const clsTask_MainGame& stage = *runningStage();
  seen.view = stage.camera.getViewPosition();
  seen.girl = stage.girl.getPosition();
  const clsScript* script = getDemoController().script_;
  EXPECT_TRUE(script != nullptr && script->effectIds_.count(1) == 1);
  if (script == nullptr || script->effectIds_.count(1) == 0) return seen;
  const clsAnimeActor* actor = getEffectManager().findActor(script->effectIds_.at(1).handle);
  EXPECT_NE(actor, nullptr);
  if (actor == nullptr || actor->currentPlayer() == nullptr) return seen;
  seen.effectX = actor->currentPlayer()->posX_;
  seen.effectY = actor->currentPlayer()->posY_;
  return seen;
}

TEST(SampleEffectView, AnEffectPlayedOnTheGirlStaysOnHerAsTheViewMoves) {
  SampleRun run(SampleRun::kWithEvents);
  {
    std::ofstream opening(run.game.folder() + "/data/script/Stage101Opening.lua", std::ios::trunc);
    opening << kOpening;
  }
  clsRunPicture picture(run, "effect-on-the-girl");
  initGimmickFactory();
  run.untilStage();
  run.game.frames(15);
  stcSeen before;
  run.game.check([&before] { before = seeEffect(); });
  run.game.frames(20);
  stcSeen after;
  run.game.check([&after] { after = seeEffect(); });
  const std::vector<std::uint8_t> pixels = picture.take();
  releaseGimmickFactory();

  EXPECT_GT(std::fabs(after.view.x - before.view.x), 200.0f) << "the view moved away";
  // The world's x and y grow toward the screen's left and top: the girl's point is drawn at
  // view - point, and so is the effect played there, at both views.
  for (const stcSeen& seen : {before, after}) {
    EXPECT_NEAR(seen.effectX, seen.view.x - seen.girl.x, 1.0f);
    EXPECT_NEAR(seen.effectY, seen.view.y - (seen.girl.y + kAbove), 1.0f);
  }
  ASSERT_FALSE(pixels.empty());
  // The frame's sides stand 15 to 19 pixels either side of the point, in the chosen marker's
  // magenta as the stage's light dims it (red and blue alike, no green).
  const float side = static_cast<float>(tools::kSampleCallMarkerWidth) / 2.0f - 2.0f;
  for (const float dx : {side, -side}) {
    SCOPED_TRACE(dx);
    const std::array<int, 3> colour =
        clsRunPicture::colourAt(pixels, after.view, after.girl.x + dx, after.girl.y + kAbove);
    EXPECT_GE(colour[0], 128);
    EXPECT_LE(colour[1], 16);
    EXPECT_NEAR(colour[2], colour[0], 8);
  }
}

}  // namespace
}  // namespace Tavrin
