// The sample tree shows what K acts on before it is pressed: a solid cyan square over the selected
// target of the character under control and a light blue frame over each other target in its
// reach, seen in the game's picture.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/gimmick/GimmickActionViola.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleSpawner.h"
#include "tools/lib/SampleViola.h"

namespace Tavrin {
namespace {

using sampleruntest::clsRunPicture;
using sampleruntest::halfWidthOf;
using sampleruntest::holdButton;
using sampleruntest::putGirlByGiant;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::startOnStage;
using sampleruntest::stcGirlByGiant;
using sampleruntest::stcGirlPutDown;

// The selected marker's cyan and the other markers' light blue (under the stage's wash too).
bool markerIsCyan(const std::array<int, 3>& c) { return c[0] <= 0x50 && c[1] >= 0xa0 && c[2] >= 0xc0; }
bool markerIsLightBlue(const std::array<int, 3>& c) {
  return c[0] >= 0x60 && c[0] <= 0xc0 && c[1] >= 0x88 && c[1] <= 0xd8 && c[2] >= 0xd0;
}

std::string describeColour(const std::array<int, 3>& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// Where the picture shows the world: the camera's view rectangle fills it (the stage's zoom sets
// its size; the world's x grows to the left of the screen).
struct stcPictureView {
  clsVector3 middle;
  float width;
  float height;
  // What the stage's camera shows.
  static stcPictureView of(const clsTask_MainGame& stage) {
    const stcIntRect rect = stage.camera.getViewRect();
    return {stage.camera.getViewPosition(), static_cast<float>(rect.x2 - rect.x1),
            static_cast<float>(rect.y2 - rect.y1)};
  }
  std::array<int, 3> colourAt(const std::vector<std::uint8_t>& pixels, float x, float y) const {
    const auto w = static_cast<float>(clsRunPicture::kWidth);
    const auto h = static_cast<float>(clsRunPicture::kHeight);
    const int sx = static_cast<int>(w / 2.0f - (x - middle.x) * w / width);
    const int sy = static_cast<int>(h / 2.0f - (y - middle.y) * h / height);
    const std::size_t at = (static_cast<std::size_t>(sy) * clsRunPicture::kWidth + static_cast<std::size_t>(sx)) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
  }
  // Whether a pixel within a step of the world point has the colour (a marker's thin edges fall
  // between the picture's pixels).
  template <class Test>
  bool seenNear(const std::vector<std::uint8_t>& pixels, float x, float y, Test test) const {
    for (const float dx : {-6.0f, -3.0f, 0.0f, 3.0f, 6.0f}) {
      for (const float dy : {-6.0f, -3.0f, 0.0f, 3.0f, 6.0f}) {
        if (test(colourAt(pixels, x + dx, y + dy))) return true;
      }
    }
    return false;
  }
};

// Stage 108: the girl waits at her entry right behind the giant, who is under control; Viola lies
// knocked down before him. Her marker is the selected one, a cyan square standing above her; the
// girl's a light blue frame, hollow, above the girl.
TEST(SampleTargetMarker, TheSelectedTargetHasACyanSquareAndEveryOtherALightBlueFrame) {
  platform::input::FakeInput input;
  SampleRun run(SampleRun::kWithEvents);
  run.continueAt(tools::kSampleViolaStage, 0, {1000});
  clsRunPicture picture(run, "target-markers");
  initGimmickFactory();
  run.untilStage();
  run.game.frames(20);
  holdButton(run, input, BUTTON_L, 5);
  run.game.step([] {
    const clsTask_MainGame* stage = runningStage();
    if (stage == nullptr) return false;
    const auto* boss = dynamic_cast<const clsMapGimmick_Anime*>(
        stage->map.findGimmick(tools::kSampleViolaStage * 10000 + tools::kSampleViolaBossLocalId));
    return boss != nullptr && boss->gimmickState == VIOLA_STATE_DOWN && stage->giant.targetCandidates_.size() == 2;
  });
  // Lying still, and the view settled on the giant.
  run.game.frames(30);
  // What the giant's search found (the objects only as addresses: the run ends before they are
  // looked at).
  struct stcSeenCandidate {
    const void* object;
    float x;
    float y;
  };
  std::vector<stcSeenCandidate> candidates;
  const void* selected = nullptr;
  const void* girl = nullptr;
  stcPictureView view{};
  run.game.check([&] {
    clsTask_MainGame& stage = *runningStage();
    for (const stcTargetCandidate& c : stage.giant.targetCandidates_) candidates.push_back({c.object.get(), c.x, c.y});
    selected = stage.giant.targetObject_.get();
    girl = static_cast<const clsObject*>(&stage.girl);
    view = stcPictureView::of(stage);
  });
  const std::vector<std::uint8_t> pixels = picture.take();
  releaseGimmickFactory();
  ASSERT_FALSE(pixels.empty());
  ASSERT_EQ(candidates.size(), 2u);
  const float size = static_cast<float>(tools::kSampleTargetMarkerSize);
  const float lift = static_cast<float>(tools::kSampleTargetMarkerLift);
  for (const stcSeenCandidate& candidate : candidates) {
    const bool isSelected = candidate.object == selected;
    SCOPED_TRACE(candidate.object == girl ? "over the girl" : "over Viola");
    EXPECT_EQ(isSelected, candidate.object != girl) << "Viola is the selected target";
    const float middleY = candidate.y + lift + size / 2.0f;
    const std::array<int, 3> middle = view.colourAt(pixels, candidate.x, middleY);
    // A light blue edge runs round the frame, 4 pixels thick: its top and its sides.
    const float edgeY = candidate.y + lift + size - 2.0f;
    const float sideX = (size - 4.0f) / 2.0f;
    if (isSelected) {
      EXPECT_TRUE(markerIsCyan(middle)) << describeColour(middle);
    } else {
      EXPECT_FALSE(markerIsCyan(middle) || markerIsLightBlue(middle)) << "hollow: " << describeColour(middle);
      EXPECT_TRUE(view.seenNear(pixels, candidate.x, edgeY, markerIsLightBlue)) << "its top";
      EXPECT_TRUE(view.seenNear(pixels, candidate.x + sideX, middleY, markerIsLightBlue)) << "a side";
      EXPECT_TRUE(view.seenNear(pixels, candidate.x - sideX, middleY, markerIsLightBlue)) << "the other side";
    }
    // Nothing of a marker right above the target's middle, below the marker.
    const std::array<int, 3> below = view.colourAt(pixels, candidate.x, candidate.y + lift - 10.0f);
    EXPECT_FALSE(markerIsCyan(below) || markerIsLightBlue(below)) << describeColour(below);
  }
}

// The girl waiting inside the giant's body (the two pass through each other) is his selected
// target: her cyan square shows over her, not hidden behind him, wherever in him she stands.
// Stage 102 at its entry, the giant under control; world x grows to the left of the screen.
TEST(SampleTargetMarker, TheGirlWaitingInsideTheGiantShowsHerCyanSquare) {
  const float giantHalf = halfWidthOf(CHARA_TYPE_GIANT);
  const float girlHalf = halfWidthOf(CHARA_TYPE_GIRL);
  const stcGirlByGiant cases[] = {
      {"at his middle", 0.0f},
      {"against his left side", giantHalf - girlHalf},
      {"half over his right side", -giantHalf},
  };
  for (const stcGirlByGiant& c : cases) {
    SCOPED_TRACE(c.where);
    platform::input::FakeInput input;
    SampleRun run;
    startOnStage(run, tools::kSampleSecondStage);
    if (HasFatalFailure()) return;
    clsRunPicture picture(run, "target-marker-inside-giant");
    initGimmickFactory();
    run.untilStage();
    stcGirlPutDown put;
    putGirlByGiant(run, input, c.offset, put);
    // Standing, and the view settled on the giant.
    run.game.frames(40);
    bool selected = false;
    float placedAt = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
    stcPictureView view{};
    run.game.check([&] {
      ASSERT_NE(runningStage(), nullptr);
      clsTask_MainGame& stage = *runningStage();
      placedAt = stage.girl.getPosition().x - stage.giant.getPosition().x;
      for (const stcTargetCandidate& candidate : stage.giant.targetCandidates_) {
        if (candidate.object != &stage.girl) continue;
        x = candidate.x;
        y = candidate.y;
        selected = stage.giant.targetObject_ == &stage.girl;
      }
      view = stcPictureView::of(stage);
    });
    const std::vector<std::uint8_t> pixels = picture.take();
    releaseGimmickFactory();
    ASSERT_FALSE(pixels.empty());
    ASSERT_TRUE(put.giantControlled);
    EXPECT_NEAR(placedAt, c.offset, 2.0f);
    ASSERT_TRUE(selected) << "she is not the giant's selected target";
    const float size = static_cast<float>(tools::kSampleTargetMarkerSize);
    const std::array<int, 3> middle =
        view.colourAt(pixels, x, y + static_cast<float>(tools::kSampleTargetMarkerLift) + size / 2.0f);
    EXPECT_TRUE(markerIsCyan(middle)) << describeColour(middle);
  }
}

// Stage 101 at its start, the giant the girl's partner: the floor switch beside the girl works by
// its colour and is nothing K acts on, so her search finds no target (no square shows over it);
// with the giant under control, his search finds the girl alone, and hers shows nothing of its own.
TEST(SampleTargetMarker, OnTheFirstStageOnlyWhatTheCharacterUnderControlCanActOnIsATarget) {
  platform::input::FakeInput input;
  SampleRun run;
  startOnStage(run, tools::kSampleFirstStage);
  if (HasFatalFailure()) return;
  initGimmickFactory();
  run.untilStage();
  run.game.frames(40);
  std::size_t girlTargetsAtStart = 99;
  const void* girlTargetAtStart = &input;
  run.game.check([&] {
    ASSERT_NE(runningStage(), nullptr);
    const clsTask_MainGame& stage = *runningStage();
    ASSERT_TRUE(stage.girl.controllable_);
    girlTargetsAtStart = stage.girl.targetCandidates_.size();
    girlTargetAtStart = stage.girl.targetObject_.get();
  });
  holdButton(run, input, BUTTON_L, 5);
  run.game.frames(40);
  bool giantControlled = false;
  std::vector<const void*> giantTargets;
  std::size_t girlTargets = 99;
  const void* girl = nullptr;
  run.game.check([&] {
    ASSERT_NE(runningStage(), nullptr);
    const clsTask_MainGame& stage = *runningStage();
    giantControlled = stage.giant.controllable_;
    for (const stcTargetCandidate& c : stage.giant.targetCandidates_) giantTargets.push_back(c.object.get());
    girlTargets = stage.girl.targetCandidates_.size();
    girl = static_cast<const clsObject*>(&stage.girl);
  });
  EXPECT_EQ(run.game.run(), 0);
  releaseGimmickFactory();
  EXPECT_EQ(girlTargetsAtStart, 0u) << "the girl's reach found something at her start";
  EXPECT_EQ(girlTargetAtStart, nullptr);
  ASSERT_TRUE(giantControlled);
  EXPECT_EQ(giantTargets, std::vector<const void*>{girl}) << "the giant's targets";
  EXPECT_EQ(girlTargets, 0u) << "the girl's targets while the giant is under control";
}

}  // namespace
}  // namespace Tavrin
