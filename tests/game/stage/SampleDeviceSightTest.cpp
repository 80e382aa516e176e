// The sample stages' devices are seen where they act: a player standing at an entry sees each one
// whole in the game's picture, neither hidden in the floor nor behind one of the plain boxes that
// every stage stands in a row (on these stages nothing meets those boxes, and a device standing
// where one stands is drawn in front of it).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/gimmick/GimmickFactory.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SampleCreatures.h"
#include "tools/lib/SampleHazards.h"
#include "tools/lib/SamplePlatforms.h"

namespace Tavrin {
namespace {

using sampleruntest::clsRunPicture;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;

std::array<int, 3> sightRgb(std::uint32_t colour) {
  return {static_cast<int>(colour & 0xffu), static_cast<int>((colour >> 8) & 0xffu),
          static_cast<int>((colour >> 16) & 0xffu)};
}

std::string sightDescribe(const std::array<int, 3>& c) {
  return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

TEST(SampleDeviceSight, EachDeviceIsSeenWhereItActsFromItsEntry) {
  struct Case {
    const char* what;
    int stage;
    int entry;
    int localId;
    float dx;  // the point looked at, from the device's place
    float dy;
    std::uint32_t colour;
  };
  const Case cases[] = {
      // Its top is level with the floor's: it lies in the floor, whose colour would hide it.
      {"the lift at rest", tools::kSamplePlatformStage, 0, tools::kSampleLiftLocalId, 0.0f,
       static_cast<float>(tools::kSampleLiftHeight) / 2.0f, tools::kSampleLiftColour},
      // The opening the girl walks into, low on the tube.
      {"the pipe's mouth", tools::kSamplePlatformStage, 1, tools::kSamplePipeMouthLocalId, 0.0f, 40.0f,
       tools::kSamplePipeColour},
      {"the flytrap's mouth", tools::kSampleCreatureStage, tools::kSampleFlytrapEntry, tools::kSampleFlytrapLocalId,
       0.0f, static_cast<float>(tools::kSampleFlytrapHeight) / 2.0f, tools::kSampleFlytrapColour},
      // Its base reaches 60 pixels to either side, over the violet box 20 pixels on.
      {"the catapult's base where the violet box stands", tools::kSampleHazardStage, 1, tools::kSampleCatapultLocalId,
       40.0f, 10.0f, tools::kSampleCatapultColour},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SampleRun run;
    run.continueAt(c.stage, c.entry, {1000});
    clsRunPicture picture(run, "sight-" + std::to_string(c.stage) + "-" + std::to_string(c.localId));
    initGimmickFactory();
    run.untilStage();
    // Past the stage's fade-in.
    run.game.frames(90);
    clsVector3 view{};
    clsVector3 at{};
    run.game.check([&] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      const clsMapGimmick* device = stage->map.findGimmick(c.stage * 10000 + c.localId);
      ASSERT_NE(device, nullptr);
      at = device->getPosition();
      view = stage->camera.getViewPosition();
    });
    const std::vector<std::uint8_t> pixels = picture.take();
    releaseGimmickFactory();
    ASSERT_FALSE(pixels.empty());
    const std::array<int, 3> seen = clsRunPicture::colourAt(pixels, view, at.x + c.dx, at.y + c.dy);
    const std::array<int, 3> want = sightRgb(c.colour);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(seen[k], want[k], 8) << "seen " << sightDescribe(seen) << ", drawn " << sightDescribe(want);
    }
  }
}

}  // namespace
}  // namespace Tavrin
