// The sample tree written with further rows of the first stage's plain boxes, played with the
// game's own gimmicks: every box of every row is on the stage, animated, in its motion and at its
// own place inside the map.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/SampleData.h"

namespace {

using namespace Tavrin;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;

TEST(SampleBoxRows, EveryRowOfBoxesStandsOnTheFirstStageInItsOwnPlace) {
  constexpr int kRows = 4;
  SampleRun run;
  std::string error;
  ASSERT_TRUE(tools::writeSampleDataTree(run.game.folder(), error, kRows)) << error;
  initGimmickFactory();
  run.untilStage();
  run.game.frames(2);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_EQ(stage->stageId, tools::kSampleFirstStage);
    struct Case {
      int localId;
      int motion;
    };
    // The first row keeps its ids; the further rows take ids from 1000 on, three a row.
    const Case cases[] = {{10, 10},   {11, 11},   {12, 12},   {1000, 10}, {1001, 11}, {1002, 12},
                          {1003, 10}, {1004, 11}, {1005, 12}, {1006, 10}, {1007, 11}, {1008, 12}};
    std::set<std::pair<int, int>> places;
    for (const Case& c : cases) {
      SCOPED_TRACE(c.localId);
      auto* box =
          dynamic_cast<clsMapGimmick_Anime*>(stage->map.findGimmick(tools::kSampleFirstStage * 10000 + c.localId));
      ASSERT_NE(box, nullptr);
      EXPECT_NE(box->anime(), nullptr);
      EXPECT_EQ(box->getAnimeMotion(), c.motion);
      const clsVector3 at = box->getPosition();
      EXPECT_GE(at.x, 0.0f);
      EXPECT_LE(at.x, 1920.0f);
      EXPECT_GE(at.y, 0.0f);
      EXPECT_LE(at.y, 1088.0f);
      places.insert({static_cast<int>(at.x), static_cast<int>(at.y)});
    }
    EXPECT_EQ(places.size(), std::size(cases)) << "no two boxes share a place";
    EXPECT_EQ(stage->map.findGimmick(tools::kSampleFirstStage * 10000 + 1009), nullptr) << "no fifth row";
  });
  EXPECT_EQ(run.game.run(), 0);
}

}  // namespace
