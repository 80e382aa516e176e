// The whole game on the sample data tree: the start task loads everything and switches to the
// stage of a new game or of the continue save, the stage runs, and two runs with the same input
// go through the same states frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/character/CharacterAnimeActor.h"
#include "game/character/CharacterHooks.h"
#include "game/character/PlayerCharacter.h"
#include "game/framework/GameOptions.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/SoundManager.h"
#include "game/framework/TextureManager.h"
#include "game/gimmick/GimmickActionViola.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/gimmick/MapGimmickAnime.h"
#include "game/script/DemoController.h"
#include "game/script/Script.h"
#include "game/script/ScriptHooks.h"
#include "game/script/ScriptStage.h"
#include "game/stage/StageHooks.h"
#include "game/stage/StageScriptBridge.h"
#include "game/stage/Task_MainGame.h"
#include "game/world/AnimeHooks.h"
#include "game/world/particle/ParticleManager.h"
#include "platform/gfx/ShaderBlob.h"
#include "platform/gfx/gl/GlShareGroup.h"
#include "platform/input/FakeInput.h"
#include "source/Gra/GraShaderMgr.h"
#include "source/Gra/win/GraShaderWin.h"
#include "source/Gra/win/GraTexWin.h"
#include "tests/game/framework/GameRunSupport.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tests/game/world/MapTestSupport.h"
#include "tools/lib/DatabaseWriter.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SampleScripts.h"
#include "tools/lib/SampleViola.h"
#include "tools/lib/SaveDataWriter.h"
#include "tools/lib/TexturePackWriter.h"

using namespace Tavrin;

namespace {

using gameruntest::GameRun;

using sampleruntest::holdButton;
using sampleruntest::readPng;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;
using sampleruntest::startOnStage;

TEST(StageBoot, ANewGameStartsAtStage101Entry0AndPlays) {
  SampleRun run;
  run.untilStage();
  int stageFrames = 0;
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->stageId, 101);
    EXPECT_EQ(stage->entry, 0);
    EXPECT_FALSE(stage->retry);
    EXPECT_EQ(getFlag(918), 1);
    EXPECT_EQ(getFlag(2101), 1);
    // Every table was loaded before the switch, and the save image was read.
    EXPECT_FALSE(g_dbTables.mapData.empty());
    EXPECT_FALSE(g_dbTables.seStrings.empty());
  });
  run.game.everyFrame = [&] {
    if (runningStage() != nullptr) ++stageFrames;
  };
  run.game.frames(90);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(stage->current, nullptr);
    EXPECT_EQ(stage->current->id, kMainGameStatePlay);
    EXPECT_EQ(stage->runStatus, 1);
    EXPECT_TRUE(stage->girl.controllable_);
    EXPECT_EQ(stage->girl.getPosition().x, 300.0f);
    EXPECT_EQ(stage->musicEvent, "BGM_Stage_1");
    // The fade-in of the stage start has ended.
    EXPECT_EQ(g_screenFade.current >> 24, 0u);
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  EXPECT_GE(stageFrames, 90);
}

TEST(StageBoot, ShutdownGivesBackThePlayersOfTheCharactersSharedAnimations) {
  SampleRun run;
  run.untilStage();
  run.game.frames(5);
  run.game.check([] {
    // The game's characters play through animation actors on the sample tree's banks.
    EXPECT_NE(dynamic_cast<clsCharacterAnimeActor*>(g_girlAnime), nullptr);
    EXPECT_NE(dynamic_cast<clsCharacterAnimeActor*>(g_giantAnime), nullptr);
    EXPECT_TRUE(g_girlAnime->isLoaded());
    EXPECT_TRUE(g_giantAnime->isLoaded());
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->girl.mainAnime(), g_girlAnime);
    // Her body comes from the bank's boxes: the body and the foot.
    ASSERT_NE(stage->girl.getBody(), nullptr);
    int fixtures = 0;
    for (const b2Fixture* f = stage->girl.getBody()->GetFixtureList(); f != nullptr; f = f->GetNext()) ++fixtures;
    EXPECT_EQ(fixtures, 2);
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.hookCallCount("character animation release"), 0);
  EXPECT_FALSE(g_girlAnime->isLoaded());
  EXPECT_FALSE(g_giantAnime->isLoaded());
}

// The game makes each of its shader programs once per blend preset, each object with a blend state
// of its own; objects made from the same sources share what the driver compiled. By the first
// stage, every source has been compiled once, and every pair of stages linked once to reflect it
// and once more if it has drawn (the programs that draw are kept).
TEST(StageBoot, TheStartCompilesEachShaderSourceOnceAndLinksEachPairOfStagesOnceToReflectAndOnceToDraw) {
  const platform::gfx::gl::ShareGroup* before = platform::gfx::gl::ShareGroup::live;
  const std::uint64_t compilesBefore = before != nullptr ? before->stageCompiles : 0;
  const std::uint64_t linksBefore = before != nullptr ? before->programLinks : 0;
  SampleRun run;
  run.untilStage();
  run.game.check([&] {
    const platform::gfx::gl::ShareGroup* group = platform::gfx::gl::ShareGroup::live;
    ASSERT_NE(group, nullptr);
    // The sources of the shaders alive, read from their blobs: a pixel stage with the samplers its
    // programs bind.
    std::set<std::string> sources;
    std::map<std::pair<std::string, std::string>, std::vector<const platform::gfx::BlendState*>> pairs;
    const auto shaders = Dovk::Gra::CGraShaderMgr::s_singleton->liveShaders();
    for (const auto& shader : shaders) {
      platform::gfx::ParsedShaderBlob vertex, pixel;
      ASSERT_TRUE(platform::gfx::parseShaderBlob(shader->vertexBlob_, shader->vertexBlobSize_, vertex));
      ASSERT_TRUE(platform::gfx::parseShaderBlob(shader->pixelBlob_, shader->pixelBlobSize_, pixel));
      std::string pixelKey(pixel.pixelSource);
      for (const auto& binding : pixel.bindings) pixelKey += "|" + binding.uniformName + "|" + binding.samplerName;
      const std::string vertexKey(vertex.vertexSource);
      sources.insert("v" + vertexKey);
      sources.insert("p" + pixelKey);
      pairs[{vertexKey, pixelKey}].push_back(shader->blendState());
    }
    for (const auto& [pair, blends] : pairs) {
      EXPECT_EQ(std::set<const platform::gfx::BlendState*>(blends.begin(), blends.end()).size(), blends.size())
          << "objects of one pair share a blend state";
    }
    EXPECT_EQ(group->stageCompiles - compilesBefore, sources.size()) << pairs.size() << " pairs";
    EXPECT_EQ(group->programLinks - linksBefore, pairs.size() + group->programs.size());
    EXPECT_LE(group->programs.size(), pairs.size());
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
}

TEST(StageBoot, AContinueSaveStartsAtItsStageAndEntry) {
  SampleRun run;
  run.continueAt(tools::kSampleSecondStage, 1);
  run.untilStage();
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->stageId, tools::kSampleSecondStage);
    EXPECT_EQ(stage->entry, 1);
    EXPECT_EQ(getFlag(2102), 1);
    // Entry 1 of the sample stage stands 400 pixels right of entry 0.
    EXPECT_EQ(stage->girl.getPosition().x, 700.0f);
  });
  run.game.frames(10);
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
}

TEST(StageBoot, TheOpeningEventOfStage101HoldsThePlayerWhileItRunsAndHandsControlBack) {
  SampleRun run(SampleRun::kWithEvents);
  // The game's own gimmicks: the floor holds the characters (without it they fall out of the map,
  // and the miss starts the stage again).
  initGimmickFactory();
  run.untilStage();
  // The stage's set-up started the opening event: its script runs and nobody has control.
  run.game.check([] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_NE(g_demoController, nullptr);
    ASSERT_TRUE(g_demoController->isScriptRunning());
    EXPECT_EQ(g_demoController->script_->args_.eventId, tools::openingEventStage101().id);
    EXPECT_EQ(g_demoController->kind_, DEMO_KIND_EVENT);
    EXPECT_FALSE(stage->girl.controllable_);
    EXPECT_FALSE(stage->giant.controllable_);
    EXPECT_FALSE(stage->pauseMenu.pauseAllowed_);
  });
  int framesHeld = 0;
  int heldWithControl = 0;
  int stageFrame = 0;
  int endFrame = -1;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr) return;
    if (g_demoController != nullptr && g_demoController->isScriptRunning()) {
      ++framesHeld;
      if (stage->girl.controllable_ || stage->giant.controllable_) ++heldWithControl;
    } else if (endFrame < 0) {
      endFrame = stageFrame;
    }
    ++stageFrame;
  };
  // The script waits 30 units; the run gives it ample time to end.
  run.game.frames(200);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    EXPECT_GT(endFrame, 0) << "the opening event never ended";
    EXPECT_GE(framesHeld, 20);
    EXPECT_EQ(heldWithControl, 0);
    ASSERT_NE(g_demoController, nullptr);
    EXPECT_FALSE(g_demoController->isScriptRunning());
    EXPECT_EQ(g_demoController->kind_, DEMO_KIND_NONE);
    // Control is back with the girl, who had it when the stage began, and play goes on.
    EXPECT_TRUE(stage->girl.controllable_);
    EXPECT_FALSE(stage->giant.controllable_);
    EXPECT_TRUE(stage->pauseMenu.pauseAllowed_);
    ASSERT_NE(stage->current, nullptr);
    EXPECT_EQ(stage->current->id, kMainGameStatePlay);
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
}

TEST(StageBoot, TheStartLoadsTheFourParticleTexturesForTheStage) {
  SampleRun run;
  // The sample's white texture also as the four particle textures, resident as the start loads
  // them.
  std::vector<stcTextureData> textures = {tools::textureRecord(1, 0, 1, "common", "white.tga")};
  for (int number : clsParticleManager::kTextureNumbers)
    textures.push_back(tools::textureRecord(number, 0, number, "common", "white.tga"));
  ASSERT_TRUE(
      tools::writeBytesFile(run.game.folder() + "/data/database/Texture.dat", tools::databaseTable(textures, false)));
  run.untilStage();
  run.game.check([] {
    for (int i = 0; i < clsParticleManager::kTextureCount; ++i) {
      Dovk::Gra::CGraTexWin* texture = getParticleManager().getTexture(i);
      EXPECT_NE(texture, nullptr) << i;
      if (texture != nullptr) Dovk::Gra::CGraTexWin::release(texture);
      // Asked for once among the resident textures and once by the particles (300 is the
      // characters' texture as well).
      const int number = clsParticleManager::kTextureNumbers[i];
      const stcTextureEntry* entry = getTextureManager().findEntry(number);
      ASSERT_NE(entry, nullptr) << i;
      if (number == 300) {
        EXPECT_GE(entry->useCount, 2);
      } else {
        EXPECT_EQ(entry->useCount, 2) << i;
      }
    }
    EXPECT_EQ(getTextureManager().findEntry(1)->useCount, 1);
  });
  run.game.frames(2);
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  EXPECT_EQ(getParticleManager().getTexture(0), nullptr) << "given back at shutdown";
}

TEST(StageBoot, TheGirlStandsOnTheSampleFloorAndWalksRightWhileRightIsHeld) {
  platform::input::FakeInput input;
  SampleRun run;
  // The game's own gimmicks, so that the floor is built from its animation's hit areas (the run
  // puts the factory back).
  initGimmickFactory();
  run.untilStage();
  // Settled on the floor first: the entry points are at the floor's top (y 200).
  run.game.frames(60);
  float startX = 0.0f;
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(stage->girl.controllable_);
    ASSERT_NE(stage->girl.getBody(), nullptr);
    EXPECT_EQ(stage->girl.getBody()->GetType(), b2_dynamicBody);
    EXPECT_NEAR(stage->girl.getPosition().y, 200.0f, 2.0f);
    EXPECT_TRUE(stage->girl.isOnGround(-1));
    EXPECT_NEAR(stage->giant.getPosition().y, 200.0f, 2.0f);
    startX = stage->girl.getPosition().x;
    setButton(input, BUTTON_LS_RIGHT, true);
  });
  float lowestY = 1e9f;
  float highestY = -1e9f;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr) return;
    lowestY = std::min(lowestY, stage->girl.getPosition().y);
    highestY = std::max(highestY, stage->girl.getPosition().y);
  };
  run.game.frames(20);
  run.game.check([&] {
    setButton(input, BUTTON_LS_RIGHT, false);
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    // World x grows to the left of the screen: walking right makes it smaller.
    EXPECT_LT(stage->girl.getPosition().x, startX - 10.0f);
    EXPECT_NEAR(stage->girl.getPosition().y, 200.0f, 2.0f);
    EXPECT_TRUE(stage->girl.isOnGround(-1));
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  // She never sank into the floor nor left it while walking.
  EXPECT_NEAR(lowestY, 200.0f, 2.0f);
  EXPECT_NEAR(highestY, 200.0f, 2.0f);
}

// The lowest point of a body's polygons in world pixels (y grows upwards); a large value without
// any.
float lowestPoint(const b2Body* body) {
  float lowest = 1e9f;
  for (const b2Fixture* f = body != nullptr ? body->GetFixtureList() : nullptr; f != nullptr; f = f->GetNext()) {
    if (f->GetType() != b2Shape::e_polygon) continue;
    const auto* polygon = static_cast<const b2PolygonShape*>(f->GetShape());
    for (int i = 0; i < polygon->m_count; ++i) {
      lowest = std::min(lowest, body->GetWorldPoint(polygon->m_vertices[i]).y * 100.0f);
    }
  }
  return lowest;
}

clsMapGimmick_Anime* sampleGimmick(clsTask_MainGame& stage, int localId) {
  return dynamic_cast<clsMapGimmick_Anime*>(stage.map.findGimmick(tools::kSampleFirstStage * 10000 + localId));
}

// Stage 101 with the game's gimmicks: the girl walks left onto the floor switch, the door beyond
// it slides open, she walks on below it, and once she is off the switch the door closes behind
// her.
TEST(StageBoot, TheGirlOnTheFloorSwitchOpensTheDoorAndItClosesWhenSheLeavesTheSwitch) {
  platform::input::FakeInput input;
  SampleRun run;
  initGimmickFactory();
  run.untilStage();
  run.game.frames(60);
  const float girlHeight = 120.0f;
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    clsMapGimmick_Anime* door = sampleGimmick(*stage, tools::kSampleDoorLocalId);
    ASSERT_NE(door, nullptr);
    ASSERT_NE(sampleGimmick(*stage, tools::kSampleSwitchLocalId), nullptr);
    EXPECT_EQ(door->getAnimeMotion(), 1000);
    // Closed, the door stands on the floor.
    EXPECT_NEAR(lowestPoint(door->getBody()), 200.0f, 2.0f);
    EXPECT_NEAR(stage->girl.getPosition().y, 200.0f, 2.0f);
    setButton(input, BUTTON_LS_LEFT, true);
  });
  // World x grows to the left of the screen: onto the switch at x 400.
  int waited = 0;
  run.game.step([&] {
    clsTask_MainGame* stage = runningStage();
    return stage == nullptr || stage->girl.getPosition().x >= 395.0f || ++waited > 200;
  });
  std::vector<int> doorMotions;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    clsMapGimmick_Anime* door = stage != nullptr ? sampleGimmick(*stage, tools::kSampleDoorLocalId) : nullptr;
    if (door == nullptr) return;
    if (doorMotions.empty() || doorMotions.back() != door->getAnimeMotion())
      doorMotions.push_back(door->getAnimeMotion());
  };
  run.game.check([&] {
    setButton(input, BUTTON_LS_LEFT, false);
    ASSERT_LE(waited, 200) << "she never reached the switch";
  });
  waited = 0;
  run.game.step([&] {
    clsTask_MainGame* stage = runningStage();
    clsMapGimmick_Anime* door = stage != nullptr ? sampleGimmick(*stage, tools::kSampleDoorLocalId) : nullptr;
    return door == nullptr || (door->getAnimeMotion() == 1010 && door->sequenceEnded != 0) || ++waited > 200;
  });
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_LE(waited, 200) << "the door never opened";
    clsMapGimmick_Anime* door = sampleGimmick(*stage, tools::kSampleDoorLocalId);
    // Open, its lowest edge is above her head.
    EXPECT_GT(lowestPoint(door->getBody()), stage->girl.getPosition().y + girlHeight);
    setButton(input, BUTTON_LS_LEFT, true);
  });
  // On below the open door (x 460 to 480) and clear of it beyond.
  waited = 0;
  run.game.step([&] {
    clsTask_MainGame* stage = runningStage();
    return stage == nullptr || stage->girl.getPosition().x >= 520.0f || ++waited > 200;
  });
  run.game.check([&] {
    setButton(input, BUTTON_LS_LEFT, false);
    ASSERT_LE(waited, 200) << "the open door still blocked her";
  });
  run.game.frames(90);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    clsMapGimmick_Anime* door = sampleGimmick(*stage, tools::kSampleDoorLocalId);
    // Off the switch, the door came down again and stands on the floor.
    EXPECT_EQ(door->getAnimeMotion(), 1020);
    EXPECT_NE(door->sequenceEnded, 0);
    EXPECT_NEAR(lowestPoint(door->getBody()), 200.0f, 2.0f);
    EXPECT_GT(stage->girl.getPosition().x, 505.0f);
  });
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  EXPECT_EQ(doorMotions, (std::vector<int>{1000, 1010, 1020}));
}

// A headless run of the game window with the stick held right for a while: the screenshot of the
// last frame shows her where she walked to, and the background where she stood.
TEST(StageBoot, TheLastFrameOfAWalkRightShowsTheGirlAtHerNewPlace) {
  const std::filesystem::path workFolder = std::filesystem::current_path();
  platform::input::FakeInput input;
  SampleRun run;
  initGimmickFactory();
  run.game.writeSettings("ResolutionWidth=480\nResolutionHeight=272\nWindowMode=0\n");
  const std::string file = run.game.folder() + "/walk.png";
  g_gameOptions.screenshotPath = file;
  run.untilStage();
  run.game.frames(60);
  float startX = 0.0f;
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    startX = stage->girl.getPosition().x;
    setButton(input, BUTTON_LS_RIGHT, true);
  });
  run.game.frames(12);
  run.game.check([&] { setButton(input, BUTTON_LS_RIGHT, false); });
  run.game.frames(20);
  clsVector3 girl{};
  clsVector3 view{};
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    girl = stage->girl.getPosition();
    view = stage->camera.getViewPosition();
  });
  const int result = run.game.run();
  resetGameOptions();
  ASSERT_EQ(result, 0);
  std::error_code ignored;
  std::filesystem::copy_file(file, workFolder / "sample-walk-101.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  // She walked (world x grows to the left of the screen) clear of her old place (50 pixels wide) and
  // not as far as the giant's picture (x 155 to 245), which stands still.
  ASSERT_LT(girl.x, startX - 30.0f);
  ASSERT_GT(girl.x, 275.0f - 25.0f);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::vector<std::uint8_t> pixels = readPng(file, width, height);
  ASSERT_FALSE(pixels.empty());
  ASSERT_EQ(width, 480u);
  ASSERT_EQ(height, 272u);
  // The view is 960 x 544 world pixels drawn at half size around the camera's place; a point 60
  // pixels above her feet, at her old and at her new x.
  const auto pixelAt = [&](float worldX) {
    const int sx = static_cast<int>(240.0f - (worldX - view.x) / 2.0f);
    const int sy = static_cast<int>(136.0f - (girl.y + 60.0f - view.y) / 2.0f);
    const std::size_t at = (static_cast<std::size_t>(sy) * width + static_cast<std::size_t>(sx)) * 4;
    return std::array<int, 3>{pixels[at], pixels[at + 1], pixels[at + 2]};
  };
  const std::array<int, 3> background = {0x10, 0x30, 0x70};
  const std::array<int, 3> old = pixelAt(startX);
  const std::array<int, 3> now = pixelAt(girl.x);
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(old[c], background[c], 2) << "her old place still shows her";
  int difference = 0;
  for (int c = 0; c < 3; ++c) difference = std::max(difference, std::abs(now[c] - background[c]));
  EXPECT_GT(difference, 16) << "her new place shows the background";
}

// Positions and velocities of every body of the map's worlds, the characters' places, the
// camera's view and every game flag, folded into one number (FNV-1a).
std::uint64_t stageStateHash(clsTask_MainGame& stage) {
  std::uint64_t hash = 1469598103934665603ull;
  const auto fold = [&hash](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  for (int layer = 0; layer < kMapLayerCount; ++layer) {
    clsBox2DWorld* world = stage.map.getLayerWorld(layer);
    if (world == nullptr) continue;
    for (const b2Body* body = world->world().GetBodyList(); body != nullptr; body = body->GetNext()) {
      const b2Vec2 p = body->GetPosition();
      const b2Vec2 v = body->GetLinearVelocity();
      const float values[] = {p.x, p.y, body->GetAngle(), v.x, v.y, body->GetAngularVelocity()};
      fold(values, sizeof values);
    }
  }
  for (const clsCharacter* character : {&stage.girl, &stage.giant}) {
    const clsVector3 p = character->getPosition();
    const float values[] = {p.x, p.y, p.z};
    fold(values, sizeof values);
    const int states[] = {character->state_, character->controllable_ ? 1 : 0};
    fold(states, sizeof states);
  }
  const clsVector3 view = stage.camera.getViewPosition();
  const float camera[] = {view.x, view.y, view.z, stage.camera.zoomNeeded_};
  fold(camera, sizeof camera);
  fold(g_saveData.flags, sizeof g_saveData.flags);
  return hash;
}

// One run of the sample stage with boxes that fall as the stage's plain objects and a fixed
// script of key presses; the hash of every stage frame.
std::vector<std::uint64_t> scriptedStageRun() {
  platform::input::FakeInput input;
  SampleRun run;
  g_mapGimmickFactory = maptest::buildTestGimmick;
  std::vector<std::uint64_t> hashes;
  int stageFrame = 0;
  run.untilStage();
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    if (stage == nullptr) return;
    // Switch, pause and move keys at fixed stage frames.
    const struct {
      int frame;
      int button;
      bool down;
    } script[] = {{20, BUTTON_RIGHT, true}, {50, BUTTON_RIGHT, false}, {60, BUTTON_L, true},
                  {62, BUTTON_L, false},    {80, BUTTON_START, true},  {82, BUTTON_START, false}};
    for (const auto& key : script) {
      if (key.frame == stageFrame)
        input.setKey(static_cast<std::uint8_t>(g_keyBindings.keyboard[key.button].code), key.down);
    }
    hashes.push_back(stageStateHash(*stage));
    ++stageFrame;
  };
  run.game.frames(120);
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  return hashes;
}

TEST(StageBoot, TwoRunsWithTheSameInputGoThroughTheSameStatesEveryFrame) {
  const std::vector<std::uint64_t> first = scriptedStageRun();
  const std::vector<std::uint64_t> second = scriptedStageRun();
  ASSERT_GE(first.size(), 120u);
  ASSERT_EQ(first.size(), second.size());
  for (std::size_t frame = 0; frame < first.size(); ++frame) {
    ASSERT_EQ(first[frame], second[frame]) << "the runs part at stage frame " << frame;
  }
  // The boxes fall: the state changes from frame to frame.
  EXPECT_NE(first[10], first[11]);
}

// The boss Viola's sample stage, started from a continue save with the game's gimmicks and events.
clsGimmickAction_Viola* sampleViola(clsTask_MainGame& stage) {
  clsMapGimmick_Anime* boss = dynamic_cast<clsMapGimmick_Anime*>(
      stage.map.findGimmick(tools::kSampleViolaStage * 10000 + tools::kSampleViolaBossLocalId));
  if (boss == nullptr || boss->actions().empty()) return nullptr;
  return dynamic_cast<clsGimmickAction_Viola*>(boss->actions().front().get());
}

TEST(StageBoot, OnTheSampleBossStageTheGiantThrowsTheKnockedDownBossAtTheBackgroundAndTheSecondPhaseBegins) {
  platform::input::FakeInput input;
  SampleRun run(SampleRun::kWithEvents);
  initGimmickFactory();
  startOnStage(run, tools::kSampleViolaStage);
  run.untilStage();
  // What the fight went through, in order (state changes of the boss, phase changes).
  std::vector<int> states;
  int phaseTwoFrame = -1;
  bool liftedHer = false;
  int stageFrame = 0;
  // The player: the giant takes over, waiting as he does facing the middle of the arena; once her
  // own knife has knocked her down he lifts her, aims and throws, standing on the phase's background.
  int step = 0;
  int stepFrame = 0;
  run.game.everyFrame = [&] {
    clsTask_MainGame* stage = runningStage();
    clsGimmickAction_Viola* viola = stage != nullptr ? sampleViola(*stage) : nullptr;
    if (viola == nullptr) return;
    ++stageFrame;
    const int state = viola->owner()->gimmickState;
    // Her walks and turns depend on where the characters stand; the rest is the fight's course.
    const bool moving = state == VIOLA_STATE_WALK || state == VIOLA_STATE_TURN;
    if (!moving && (states.empty() || states.back() != state)) states.push_back(state);
    if (viola->phase == 2 && phaseTwoFrame < 0) phaseTwoFrame = stageFrame;
    clsPlayerCharacter& giant = stage->giant;
    liftedHer = liftedHer || (giant.liftStage_ == 4 && giant.targetObject_ == viola->boss);
    const int since = stageFrame - stepFrame;
    const auto next = [&] {
      ++step;
      stepFrame = stageFrame;
    };
    switch (step) {
      case 0:
        if (stageFrame >= 60) {
          setButton(input, BUTTON_L, true);
          next();
        }
        break;
      case 1:
        if (since >= 2) setButton(input, BUTTON_L, false);
        if (stage->map.controlledType() == CHARA_TYPE_GIANT && giant.controllable_ && since >= 30) next();
        break;
      case 2:
        if (state == VIOLA_STATE_DOWN && viola->stateCounter.frame >= 10.0f) {
          setButton(input, BUTTON_SQUARE, true);
          next();
        }
        break;
      case 3:
        if (since >= 2) {
          setButton(input, BUTTON_SQUARE, false);
          next();
        }
        break;
      case 4:
        if (giant.liftStage_ == 4 && since >= 10) {
          setButton(input, BUTTON_SQUARE, true);
          next();
        }
        break;
      case 5:
        if (since >= 10) {
          setButton(input, BUTTON_SQUARE, false);
          next();
        }
        break;
      default: break;
    }
  };
  run.game.frames(900);
  run.game.check([&] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    clsGimmickAction_Viola* viola = sampleViola(*stage);
    ASSERT_NE(viola, nullptr);
    EXPECT_TRUE(liftedHer) << "the giant never carried her";
    ASSERT_GT(phaseTwoFrame, 0) << "the second phase never began";
    EXPECT_EQ(viola->phase, 2);
    EXPECT_EQ(viola->script, nullptr) << "the phase-change script has ended";
    EXPECT_EQ(viola->patterns.size(), 4u);
  });
  EXPECT_EQ(run.game.run(), 0);
  // The entrance, the knife attack and the time slow whose knife knocked her down, the throw to the
  // phase change, the second phase's entrance (showing its background) and its first attack.
  const std::vector<int> expected = {VIOLA_STATE_WAIT,   VIOLA_STATE_ENTRANCE,     VIOLA_STATE_WAIT,
                                     VIOLA_STATE_ATTACK, VIOLA_STATE_WAIT,         VIOLA_STATE_ATTACK,
                                     VIOLA_STATE_DOWN,   VIOLA_STATE_PHASE_CHANGE, VIOLA_STATE_ENTRANCE,
                                     VIOLA_STATE_WAIT,   VIOLA_STATE_ATTACK};
  ASSERT_GE(states.size(), expected.size());
  EXPECT_EQ(std::vector<int>(states.begin(), states.begin() + static_cast<std::ptrdiff_t>(expected.size())), expected);
}

TEST(StageBoot, TheSampleBossStageWithEmptyBossTablesRuns600Frames) {
  SampleRun run(SampleRun::kWithEvents);
  initGimmickFactory();
  startOnStage(run, tools::kSampleViolaStage);
  const std::string tables = run.game.folder() + "/data/database/";
  const auto empty = [&tables](const char* name, auto none) {
    return tools::writeBytesFile(tables + name, tools::databaseTable(decltype(none){}, false));
  };
  ASSERT_TRUE(empty("ViolaAttackPattern.dat", std::vector<stcViolaAttackPattern>{}));
  ASSERT_TRUE(empty("ViolaAttackList.dat", std::vector<stcViolaAttackList>{}));
  ASSERT_TRUE(empty("ViolaAttackThorn.dat", std::vector<stcViolaAttackThorn>{}));
  ASSERT_TRUE(empty("ViolaAttackThornPattern.dat", std::vector<stcViolaAttackThornPattern>{}));
  ASSERT_TRUE(empty("ViolaAttackBat.dat", std::vector<stcViolaAttackBat>{}));
  ASSERT_TRUE(empty("ViolaAttackKnife.dat", std::vector<stcViolaAttackKnife>{}));
  ASSERT_TRUE(empty("ViolaAttackKnifePattern.dat", std::vector<stcViolaAttackKnifePattern>{}));
  ASSERT_TRUE(empty("ViolaChangeBg.dat", std::vector<stcViolaChangeBg>{}));
  run.untilStage();
  run.game.frames(600);
  run.game.check([] {
    clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    clsGimmickAction_Viola* viola = sampleViola(*stage);
    ASSERT_NE(viola, nullptr);
    EXPECT_TRUE(g_dbTables.violaAttackPattern.empty());
    // Past her entrance she waits with nothing to play.
    EXPECT_EQ(viola->owner()->gimmickState, VIOLA_STATE_WAIT);
    EXPECT_TRUE(viola->entries.empty());
  });
  EXPECT_EQ(run.game.run(), 0);
}

TEST(StageBoot, TheSampleBossesDefeatEventWaitsForAnotherEventAndOneThatCannotStartIsReportedOnce) {
  for (const sampleruntest::stcClosingEventCase& c : sampleruntest::kClosingEventCases) {
    SCOPED_TRACE(c.name);
    SampleRun run(SampleRun::kWithEvents);
    initGimmickFactory();
    startOnStage(run, tools::kSampleViolaStage);
    run.game.frameLimit = 1500;
    run.untilStage();
    auto result = std::make_shared<sampleruntest::stcClosingEventRun>();
    sampleruntest::runBossClosingEvent(
        run, kViolaDefeatEvent, c,
        [](clsTask_MainGame& stage) {
          clsGimmickAction_Viola* viola = sampleViola(stage);
          ASSERT_NE(viola, nullptr);
          // The defeat where it asks for its event.
          viola->owner()->gimmickState = VIOLA_STATE_DEFEAT;
          viola->stateCounter.frame = 340.0f;
        },
        300, result);
    run.game.check([&c] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      // The sample's defeat event goes on to the next stage once it has run.
      if (!c.scriptMissing) {
        EXPECT_EQ(stage->stageId, tools::kSampleViolaNextStage);
        return;
      }
      clsGimmickAction_Viola* viola = sampleViola(*stage);
      ASSERT_NE(viola, nullptr);
      EXPECT_FALSE(viola->boss->isVisible());
      EXPECT_EQ(viola->stateCounter.frame, 400.0f);
    });
    EXPECT_EQ(run.game.run(), 0);
    EXPECT_EQ(run.game.stepsLeft(), 0u);
    sampleruntest::expectClosingEventOutcome(c, *result, kViolaDefeatEvent);
  }
}

}  // namespace

// Headless runs of the game on the sample tree with Escape pressed and, for the other pages, the
// key of R (E) once or twice, or the pause page's row of the display options or of the keys
// chosen: the last frame shows the menu's page, drawn from the sample's menu pictures, different
// on each page. In the collection run the save holds the sample's three items, the first one
// opened, so that the board shows them and the unseen mark. The pictures are kept in the working
// folder for a reviewer.
TEST(StageBoot, EscapeOpensTheDrawnPauseMenuAndRShowsTheMapAndTheCollection) {
  struct Case {
    const char* file;
    int tabPresses;
    int rowPresses;  // Down on the pause page, then Cross (0: neither)
    bool collected;
    int state;
  };
  const Case cases[] = {
      {"sample-menu-pause.png", 0, 0, false, MENU_STATE_PAUSE},
      {"sample-menu-map.png", 1, 0, false, MENU_STATE_MAP},
      {"sample-menu-collection.png", 2, 0, true, MENU_STATE_COLLECTION},
      {"sample-menu-display.png", 0, 3, false, MENU_STATE_DISPLAY},
      {"sample-menu-keys.png", 0, 4, false, MENU_STATE_KEYCONFIG},
  };
  const std::filesystem::path workFolder = std::filesystem::current_path();
  std::vector<std::vector<std::uint8_t>> pictures;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    platform::input::FakeInput input;
    SampleRun run;
    run.game.writeSettings("ResolutionWidth=480\nResolutionHeight=272\nWindowMode=0\n");
    const std::string file = run.game.folder() + "/menu.png";
    g_gameOptions.screenshotPath = file;
    run.untilStage();
    if (c.collected) {
      // Collected in an earlier session: straight into the save image, without the pick-up notice
      // that setting the flag now would show (and that would open the menu on the note).
      run.game.check([] {
        for (int item = 1; item <= 3; ++item) g_saveData.flags[kFlagCollectionFirst + item] = 1;
        g_saveData.flags[kFlagItemOpenedBase + 1] = 1;
      });
    }
    run.game.frames(20);
    // A key held for a frame, then let go for a few.
    const auto tap = [&](int button) {
      holdButton(run, input, button, 2);
      run.game.frames(3);
    };
    tap(BUTTON_START);
    // The opening fades in over 30 frames.
    run.game.frames(32);
    for (int i = 0; i < c.tabPresses; ++i) {
      tap(BUTTON_R);
      // The page fades out and the next one in: 24 frames.
      run.game.frames(26);
    }
    if (c.rowPresses > 0) {
      for (int i = 0; i < c.rowPresses; ++i) tap(BUTTON_DOWN);
      tap(BUTTON_CROSS);
      // The pause page fades out and the chosen one in.
      run.game.frames(30);
    }
    int state = -1;
    bool open = false;
    run.game.check([&] {
      clsTask_MainGame* stage = runningStage();
      ASSERT_NE(stage, nullptr);
      state = stage->pauseMenu.state_;
      open = stage->pauseMenu.isOpen_ != 0;
    });
    const int result = run.game.run();
    resetGameOptions();
    ASSERT_EQ(result, 0);
    EXPECT_TRUE(open);
    EXPECT_EQ(state, c.state);
    std::error_code ignored;
    std::filesystem::copy_file(file, workFolder / c.file, std::filesystem::copy_options::overwrite_existing, ignored);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels = readPng(file, width, height);
    ASSERT_EQ(pixels.size(), std::size_t{480} * 272 * 4);
    // Not a flat colour: the menu's panel, bars and boxes give many colours.
    std::vector<std::uint32_t> colours;
    for (std::size_t at = 0; at + 3 < pixels.size(); at += 4 * 7) {
      const std::uint32_t colour = pixels[at] | (pixels[at + 1] << 8) | (pixels[at + 2] << 16);
      if (std::find(colours.begin(), colours.end(), colour) == colours.end()) colours.push_back(colour);
    }
    EXPECT_GE(colours.size(), 5u);
    pictures.push_back(std::move(pixels));
  }
  ASSERT_EQ(pictures.size(), std::size(cases));
  // The pages differ from one another (their tab bars at least).
  for (std::size_t a = 0; a < pictures.size(); ++a) {
    for (std::size_t b = a + 1; b < pictures.size(); ++b) {
      std::size_t differing = 0;
      for (std::size_t at = 0; at < pictures[a].size(); ++at) differing += pictures[a][at] != pictures[b][at] ? 1 : 0;
      EXPECT_GT(differing, 1000u) << a << " and " << b;
    }
  }
}
