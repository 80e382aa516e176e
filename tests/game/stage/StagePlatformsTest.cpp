// Stage 104 of the sample tree with the game's own gimmicks, played headless with scripted input:
// the girl rides the lift from the floor to its top and stays on it, she goes through the pipe and
// comes out at its exit on her feet, and the last frame shows the texture boards, one mirrored.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "game/framework/GameOptions.h"
#include "game/framework/SaveData.h"
#include "game/gimmick/GimmickActionsPipe.h"
#include "game/gimmick/GimmickActionsPlatform.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/MapGimmickParticle.h"
#include "game/gimmick/MapGimmickTexture.h"
#include "game/world/particle/Slime.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/SampleContent.h"
#include "tools/lib/SamplePlatforms.h"
#include "tools/lib/SaveDataWriter.h"

using namespace Tavrin;

namespace {

using sampleruntest::readPng;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;

// The game's gimmicks on the sample tree, continuing at stage 104 and the entry.
void continueAtPlatforms(SampleRun& run, int entry) {
  initGimmickFactory();
  sampleruntest::startOnStage(run, tools::kSamplePlatformStage, entry);
}

template <class T = clsMapGimmick>
T* stageGimmick(int localId) {
  clsTask_MainGame* stage = runningStage();
  if (stage == nullptr) return nullptr;
  return dynamic_cast<T*>(stage->map.findGimmick(tools::kSamplePlatformStage * 10000 + localId));
}

std::pair<std::uint16_t, std::uint16_t> filterOf(const clsObjectBase& object) {
  const b2Fixture* f = object.getBody() != nullptr ? object.getBody()->GetFixtureList() : nullptr;
  if (f == nullptr) return {0xDEAD, 0xDEAD};
  return {f->GetFilterData().categoryBits, f->GetFilterData().maskBits};
}

bool cameraFollows(const clsTask_MainGame& stage, const clsObjectBase* object) {
  for (int list = 0; list < clsMapCamera::kListCount; ++list) {
    for (const stcCameraTarget& t : stage.camera.targets(list)) {
      if (t.object == object) return true;
    }
  }
  return false;
}

int assertionReports(const std::string& output) {
  int count = 0;
  for (std::size_t at = output.find("Assertion failed"); at != std::string::npos;
       at = output.find("Assertion failed", at + 1)) {
    ++count;
  }
  return count;
}

// The reports of a new game on stage 101, played as long.
int baseStageReports() {
  SampleRun run;
  initGimmickFactory();
  run.untilStage();
  run.game.frames(60);
  EXPECT_EQ(run.game.run(), 0);
  return assertionReports(run.game.capture.text());
}

TEST(StagePlatforms, TheStageHoldsItsDevicesAndReportsNothingTheBaseStageDoesNot) {
  SampleRun run;
  continueAtPlatforms(run, 0);
  if (HasFatalFailure()) return;
  run.untilStage();
  run.game.frames(60);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->stageId, tools::kSamplePlatformStage);
    auto* lift = stageGimmick<clsGimmick>(tools::kSampleLiftLocalId);
    ASSERT_NE(lift, nullptr);
    auto* action = dynamic_cast<clsGimmickAction_Lift*>(lift->actions()[0].get());
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(action->liftConfigured);
    EXPECT_FLOAT_EQ(action->pointB[1], static_cast<float>(tools::kSampleLiftTop));
    for (const int id : {tools::kSampleTextureLocalId, tools::kSampleMirroredTextureLocalId}) {
      auto* board = stageGimmick<clsMapGimmick_Texture>(id);
      ASSERT_NE(board, nullptr) << id;
      EXPECT_EQ(board->sprites().size(), 3u) << "the board, the badge and the nested square";
    }
    auto* spawner = stageGimmick<clsMapGimmick_Particle>(tools::kSampleSpawnerLocalId);
    ASSERT_NE(spawner, nullptr);
    ASSERT_EQ(spawner->slimeHandles.size(), 1u) << "one slime at the set-up";
    const clsSlime* slime = getSlimeManager().findSlime(spawner->slimeHandles[0]);
    ASSERT_NE(slime, nullptr);
    EXPECT_EQ(slime->count(), 3);
    EXPECT_EQ(findSlimeSpawner(&stage->map, *slime), spawner);
    // The cart plays its rest motion, its wheels theirs.
    EXPECT_EQ(stageGimmick(tools::kSampleCartLocalId)->getAnimeMotion(), 100);
    EXPECT_EQ(stageGimmick(tools::kSampleWheelsLocalId)->getAnimeMotion(), 110);
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  // The start makes the same reports whatever the stage; the stage itself adds none.
  EXPECT_EQ(assertionReports(run.game.capture.text()), baseStageReports());
}

TEST(StagePlatforms, TheGirlRidesTheLiftFromTheFloorToItsTopAndStaysOnIt) {
  platform::input::FakeInput input;
  SampleRun run;
  continueAtPlatforms(run, 0);
  if (HasFatalFailure()) return;
  run.untilStage();
  run.game.frames(60);
  const float liftTopAtFloor = static_cast<float>(tools::kSampleLiftBottom + tools::kSampleLiftHeight);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(stageGimmick(tools::kSampleLiftLocalId), nullptr);
    EXPECT_FLOAT_EQ(stageGimmick(tools::kSampleLiftLocalId)->getPosition().y,
                    static_cast<float>(tools::kSampleLiftBottom));
    EXPECT_NEAR(stage->girl.getPosition().y, liftTopAtFloor, 2.0f);
    // World x grows to the left of the screen: onto the lift at x 480.
    setButton(input, BUTTON_LS_LEFT, true);
  });
  int waited = 0;
  run.game.step([&] {
    clsTask_MainGame* stage = runningStage();
    return stage == nullptr || stage->girl.getPosition().x >= tools::kSampleLiftX - 10 || ++waited > 200;
  });
  run.game.check([&] {
    setButton(input, BUTTON_LS_LEFT, false);
    ASSERT_LE(waited, 200) << "she never reached the lift";
  });
  // From here on she stands on the lift's top, wherever it is.
  float lowest = 1e9f;
  float highest = -1e9f;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    clsMapGimmick* lift = stageGimmick(tools::kSampleLiftLocalId);
    if (stage == nullptr || lift == nullptr) return;
    const float above = stage->girl.getPosition().y - (lift->getPosition().y + tools::kSampleLiftHeight);
    lowest = std::min(lowest, above);
    highest = std::max(highest, above);
  };
  waited = 0;
  run.game.step([&] {
    clsMapGimmick* lift = stageGimmick(tools::kSampleLiftLocalId);
    return lift == nullptr || lift->getPosition().y >= tools::kSampleLiftTop || ++waited > 400;
  });
  run.game.frames(30);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_LE(waited, 400) << "the lift never reached its top";
    clsMapGimmick* lift = stageGimmick(tools::kSampleLiftLocalId);
    EXPECT_FLOAT_EQ(lift->getPosition().y, static_cast<float>(tools::kSampleLiftTop));
    EXPECT_FLOAT_EQ(lift->getPosition().x, static_cast<float>(tools::kSampleLiftX));
    const clsVector3 girl = stage->girl.getPosition();
    EXPECT_NEAR(girl.y, static_cast<float>(tools::kSampleLiftTop + tools::kSampleLiftHeight), 2.0f);
    EXPECT_GT(girl.x, static_cast<float>(tools::kSampleLiftX - tools::kSampleLiftWidth / 2));
    EXPECT_LT(girl.x, static_cast<float>(tools::kSampleLiftX + tools::kSampleLiftWidth / 2));
    EXPECT_TRUE(lift->isTouchingObject(&stage->girl));
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  // She never sank into the lift nor left it on the way up.
  EXPECT_GT(lowest, -2.0f);
  EXPECT_LT(highest, 2.0f);
}

TEST(StagePlatforms, TheGirlGoesThroughThePipeAndComesOutAtItsExitOnHerFeet) {
  platform::input::FakeInput input;
  SampleRun run;
  continueAtPlatforms(run, 1);
  if (HasFatalFailure()) return;
  run.untilStage();
  run.game.frames(60);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_NEAR(stage->girl.getPosition().y, static_cast<float>(tools::kSampleFloorTop), 2.0f);
    setButton(input, BUTTON_LS_LEFT, true);
  });
  // Into the mouth (kSamplePipeMouthX): the pipe takes her (weightless) and she lets go of the stick.
  int waited = 0;
  run.game.step([&] {
    clsTask_MainGame* stage = runningStage();
    return stage == nullptr || stage->girl.getGravityScale() == 0.0f || ++waited > 300;
  });
  run.game.check([&] {
    setButton(input, BUTTON_LS_LEFT, false);
    ASSERT_LE(waited, 300) << "the pipe never took her";
  });
  run.game.frames(30);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(filterOf(stage->girl), (std::pair<std::uint16_t, std::uint16_t>{0, 0})) << "inside she meets nothing";
    EXPECT_FALSE(cameraFollows(*stage, &stage->girl));
  });
  waited = 0;
  run.game.step([&] {
    clsTask_MainGame* stage = runningStage();
    return stage == nullptr || stage->girl.getGravityScale() == 1.0f || ++waited > 300;
  });
  run.game.frames(30);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_LE(waited, 300) << "the pipe never let her out";
    auto* mouth = stageGimmick<clsGimmick>(tools::kSamplePipeMouthLocalId);
    auto* exit = stageGimmick<clsGimmick>(tools::kSamplePipeExitLocalId);
    ASSERT_NE(mouth, nullptr);
    ASSERT_NE(exit, nullptr);
    const auto& in = dynamic_cast<const clsGimmickAction_Pipe&>(*mouth->actions()[0]);
    const auto& out = dynamic_cast<const clsGimmickAction_Pipe&>(*exit->actions()[0]);
    // She waited inside where the mouth left her, 40 pixels on and 150 up...
    EXPECT_NEAR(static_cast<float>(out.pipeStartX), static_cast<float>(in.pipeStartX + tools::kSamplePipeStepIn), 1.0f);
    EXPECT_NEAR(static_cast<float>(out.pipeStartY), static_cast<float>(in.pipeStartY + tools::kSamplePipeRise), 1.0f);
    // ... and stands on the floor 300 pixels on, at the exit.
    const clsVector3 girl = stage->girl.getPosition();
    EXPECT_NEAR(girl.x, static_cast<float>(out.pipeStartX + tools::kSamplePipeRun), 3.0f);
    EXPECT_NEAR(girl.x, static_cast<float>(tools::kSamplePipeExitX), 30.0f);
    EXPECT_NEAR(girl.y, static_cast<float>(tools::kSampleFloorTop), 2.0f);
    EXPECT_TRUE(stage->girl.isOnGround(-1));
    EXPECT_EQ(filterOf(stage->girl), (std::pair<std::uint16_t, std::uint16_t>{kGirlCategoryBits, kGirlMaskBits}));
    EXPECT_TRUE(cameraFollows(*stage, &stage->girl));
    EXPECT_EQ(getCharacterFacing(&stage->girl), 1) << "facing the way she came out";
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
}

TEST(StagePlatforms, TheLastFrameShowsTheTextureBoardAndItsMirrorImage) {
  const std::filesystem::path workFolder = std::filesystem::current_path();
  SampleRun run;
  continueAtPlatforms(run, 0);
  if (HasFatalFailure()) return;
  run.game.writeSettings("ResolutionWidth=480\nResolutionHeight=272\nWindowMode=0\n");
  const std::string file = run.game.folder() + "/boards.png";
  g_gameOptions.screenshotPath = file;
  run.untilStage();
  run.game.frames(60);
  clsVector3 view{};
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    view = stage->camera.getViewPosition();
  });
  const int result = run.game.run();
  resetGameOptions();
  ASSERT_EQ(result, 0);
  std::error_code ignored;
  std::filesystem::copy_file(file, workFolder / "sample-boards-104.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::vector<std::uint8_t> pixels = readPng(file, width, height);
  ASSERT_FALSE(pixels.empty());
  ASSERT_EQ(width, 480u);
  // The view is 960 x 544 world pixels drawn at half size around the camera's place.
  const auto pixelAt = [&](float worldX, float worldY) {
    const int sx = static_cast<int>(240.0f - (worldX - view.x) / 2.0f);
    const int sy = static_cast<int>(136.0f - (worldY - view.y) / 2.0f);
    const std::size_t at = (static_cast<std::size_t>(sy) * width + static_cast<std::size_t>(sx)) * 4;
    return std::array<int, 3>{pixels[at], pixels[at + 1], pixels[at + 2]};
  };
  // A quarter of a board lies 16 pixels from its middle each way; the lower quarters show the
  // texture itself (the badge and the square cover the upper ones). The first board has the
  // texture's left half on the screen's left (larger world x), its mirror image the other way.
  const float low = static_cast<float>(tools::kSampleFloorTop + tools::kSampleBoardSize / 4);
  const float quarter = static_cast<float>(tools::kSampleBoardSize / 4);
  const std::array<int, 3> blue = {0, 0, 255};
  const std::array<int, 3> yellow = {255, 255, 0};
  const std::array<int, 3> red = {255, 0, 0};
  struct Probe {
    const char* what;
    float x, y;
    std::array<int, 3> colour;
  };
  const float board = static_cast<float>(tools::kSampleTextureX);
  const float mirrored = static_cast<float>(tools::kSampleMirroredTextureX);
  const float high = low + 2.0f * quarter;
  const Probe probes[] = {
      {"board, bottom left", board + quarter, low, blue},
      {"board, bottom right", board - quarter, low, yellow},
      {"board's badge, top right", board - quarter, high, red},
      {"board's square, top left", board + quarter, high, yellow},
      {"mirror image, bottom left", mirrored + quarter, low, yellow},
      {"mirror image, bottom right", mirrored - quarter, low, blue},
      {"mirror image's badge, top left", mirrored + quarter, high, red},
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(p.what);
    const std::array<int, 3> got = pixelAt(p.x, p.y);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], p.colour[c], 8) << "channel " << c;
  }
}

}  // namespace
