// The sample tree's characters and the boss Viola show which way they face: a light mark high on
// their front side, seen in the game's picture, which moves to the other side as they turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/character/CharacterMotions.h"
#include "game/character/PlayerCharacter.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleViola.h"

namespace Tavrin {
namespace {

using sampleruntest::clsRunPicture;
using sampleruntest::holdButton;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;

// A pixel of the mark: a light grey (dimmed with the rest of a waiting character or under a
// stage's wash, still grey); the bodies are of clear colours, the sky is dark.
bool facingIsMark(const std::array<int, 3>& colour) {
  const int most = std::max({colour[0], colour[1], colour[2]});
  const int least = std::min({colour[0], colour[1], colour[2]});
  return most - least <= 16 && least >= 0x60;
}

// Where a mark stands: this far from the body's middle toward its front, and this high above its
// feet.
struct stcFacingSpot {
  float side;    // from the middle toward the front
  float height;  // above the feet
};

// side: +1 when the front is toward the world's growing x.
void expectMarkInFront(const std::vector<std::uint8_t>& pixels, const clsVector3& view, const clsVector3& feet,
                       int side, const stcFacingSpot& spot, float viewWidth = 960.0f) {
  const float front = feet.x + static_cast<float>(side) * spot.side;
  const float back = feet.x - static_cast<float>(side) * spot.side;
  const auto describe = [](const std::array<int, 3>& c) {
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
  };
  const std::array<int, 3> atFront = clsRunPicture::colourAt(pixels, view, front, feet.y + spot.height, viewWidth);
  const std::array<int, 3> atBack = clsRunPicture::colourAt(pixels, view, back, feet.y + spot.height, viewWidth);
  EXPECT_TRUE(facingIsMark(atFront)) << "front: " << describe(atFront);
  EXPECT_FALSE(facingIsMark(atBack)) << "back: " << describe(atBack);
}

// The girl walks a few steps to the left, then the giant (switched to) a few to the right: each
// mark stands on the side its character walked to, the one side for her and the other for him.
TEST(SampleFacingMark, EachCharacterShowsItsFacingOnTheSideItWalkedTo) {
  platform::input::FakeInput input;
  SampleRun run;
  run.continueAt(tools::kSampleSecondStage, 0, {1000});
  clsRunPicture picture(run, "facing-characters");
  initGimmickFactory();
  run.untilStage();
  run.game.frames(20);
  const auto walk = [&run, &input](int button) {
    holdButton(run, input, button, 12);
    run.game.frames(10);
  };
  walk(BUTTON_LS_LEFT);
  holdButton(run, input, BUTTON_L, 1);
  run.game.step([] { return runningStage() != nullptr && runningStage()->giant.controllable_; });
  // The switch moves the view over to him before he takes input.
  run.game.frames(60);
  walk(BUTTON_LS_RIGHT);
  run.game.frames(10);
  struct Seen {
    clsVector3 feet;
    int facing;
  };
  Seen girl{};
  Seen giant{};
  clsVector3 view{};
  run.game.check([&] {
    clsTask_MainGame& stage = *runningStage();
    girl = {stage.girl.getPosition(), stage.girl.getFacing()};
    giant = {stage.giant.getPosition(), stage.giant.getFacing()};
    view = stage.camera.getViewPosition();
  });
  const std::vector<std::uint8_t> pixels = picture.take();
  releaseGimmickFactory();
  ASSERT_FALSE(pixels.empty());
  // A character facing 1 faces the world's growing x (the left of the screen).
  EXPECT_EQ(girl.facing, 1) << "the girl turned to the left";
  EXPECT_EQ(giant.facing, -1) << "the giant turned to the right";
  // The girl's mark stands 5 pixels in from her front edge and 14 below her head (12 square), the
  // giant's 8 in and 24 below (18 square).
  const stcCharacterShape girlShape = characterShape(0);
  const stcCharacterShape giantShape = characterShape(1);
  {
    SCOPED_TRACE("the girl");
    expectMarkInFront(
        pixels, view, girl.feet, 1,
        {static_cast<float>(girlShape.width) / 2.0f - 11.0f, static_cast<float>(girlShape.height) - 20.0f});
  }
  {
    SCOPED_TRACE("the giant");
    expectMarkInFront(
        pixels, view, giant.feet, -1,
        {static_cast<float>(giantShape.width) / 2.0f - 17.0f, static_cast<float>(giantShape.height) - 33.0f});
  }
}

// Viola at her place as her fight begins: the mark stands on the side she faces.
TEST(SampleFacingMark, ViolaShowsWhichWaySheFaces) {
  SampleRun run;
  run.continueAt(tools::kSampleViolaStage, 0, {1000});
  clsRunPicture picture(run, "facing-viola");
  initGimmickFactory();
  run.untilStage();
  run.game.frames(30);
  clsVector3 feet{};
  clsVector3 view{};
  // Her stage's closest view is wider than the screen.
  float viewWidth = 960.0f;
  int facing = 0;
  run.game.check([&] {
    clsTask_MainGame& stage = *runningStage();
    const auto* viola = dynamic_cast<clsMapGimmick_Anime*>(
        stage.map.findGimmick(tools::kSampleViolaStage * 10000 + tools::kSampleViolaBossLocalId));
    ASSERT_NE(viola, nullptr);
    feet = viola->getPosition();
    facing = viola->getScale().x > 0.0f ? 1 : -1;
    view = stage.camera.getViewPosition();
    const stcIntRect rect = stage.camera.getViewRect();
    viewWidth = static_cast<float>(rect.x2 - rect.x1);
  });
  const std::vector<std::uint8_t> pixels = picture.take();
  releaseGimmickFactory();
  ASSERT_FALSE(pixels.empty());
  // Her mark: 16 pixels square, 6 in from her front edge (she is 80 wide), 20 below her head (120).
  SCOPED_TRACE("Viola at x " + std::to_string(feet.x) + ", y " + std::to_string(feet.y) + ", view x " +
               std::to_string(view.x) + ", y " + std::to_string(view.y));
  expectMarkInFront(pixels, view, feet, facing, {26.0f, 92.0f}, viewWidth);
}

}  // namespace
}  // namespace Tavrin
