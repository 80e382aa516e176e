// Every stage of the sample tree paused on the castle map of a player who has seen everything (every
// room, marker and record drawn, the stage's name on its room): nothing asks a table for a record it
// does not have, and the picture of the map shows the pointed stage's name and records legibly on
// its room, clear of the cursor and the highlight; the key page draws pad buttons round and keys
// square; the pause page finds its icons on the device when it opens, also after ten seconds of play.
// (scripts/check-sample-menu plays each stage 600 frames before it pauses.)
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/framework/ButtonIcons.h"
#include "game/framework/GameOptions.h"
#include "game/framework/SaveData.h"
#include "game/framework/TextureManager.h"
#include "game/framework/TimeAttackRecords.h"
#include "game/gimmick/GimmickFactory.h"
#include "game/menu/MenuHooks.h"
#include "game/menu/PauseMenu.h"
#include "game/script/DemoController.h"
#include "game/stage/Task_MainGame.h"
#include "platform/input/FakeInput.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/win/GraTexWin.h"
#include "tests/game/stage/SampleRunSupport.h"
#include "tools/lib/SampleHazards.h"
#include "tools/lib/SampleMenu.h"

using namespace Tavrin;

namespace {

using sampleruntest::readPng;
using sampleruntest::runningStage;
using sampleruntest::SampleRun;
using sampleruntest::setButton;

// The stage, free of events, when the player can pause it.
clsTask_MainGame* pausableStage() {
  clsTask_MainGame* stage = runningStage();
  if (stage == nullptr || (g_demoController != nullptr && g_demoController->isScriptRunning())) return nullptr;
  return stage;
}

// Presses a button every other 10 frames until done() holds, and lets it go then.
sampleruntest::GameRun::Step pressUntil(platform::input::FakeInput& input, int button,
                                        std::function<bool(clsTask_MainGame&)> done) {
  auto frame = std::make_shared<int>(0);
  return [&input, button, done = std::move(done), frame] {
    clsTask_MainGame* stage = pausableStage();
    if (stage != nullptr && done(*stage)) {
      setButton(input, button, false);
      return true;
    }
    setButton(input, button, stage != nullptr && ++*frame % 20 < 10);
    return false;
  };
}

// One run travels from stage to stage as the map page does at its end.
TEST(SampleMenuStages, TheMapPageOfEveryStageFindsEveryRecordItLooksUp) {
  std::vector<int> stages;
  std::vector<int> flags = {1000, 950, 3305};
  for (const tools::SampleMapCell& cell : tools::sampleMapCells()) {
    if (cell.value <= 0) continue;
    stages.push_back(cell.value);
    flags.push_back(2000 + cell.value);
  }
  for (const tools::SampleCollectionItem& item : tools::sampleCollectionItems()) flags.push_back(3000 + item.id);
  // Attack 1's flag also opens the menu on the map.
  for (const tools::SampleTimeAttack& attack : tools::sampleTimeAttacks()) flags.push_back(5100 + attack.id);
  ASSERT_GE(stages.size(), 8u);
  platform::input::FakeInput input;
  SampleRun run(SampleRun::kWithEvents);
  initGimmickFactory();
  run.continueAt(stages.front(), 0, flags);
  run.game.frameLimit = 400 * static_cast<int>(stages.size());
  run.untilStage();
  std::vector<int> shown;
  for (std::size_t i = 0; i < stages.size(); ++i) {
    const int stageId = stages[i];
    run.game.step([stageId] { return pausableStage() != nullptr && runningStage()->stageId == stageId; });
    run.game.frames(10);
    run.game.step(
        pressUntil(input, BUTTON_START, [](clsTask_MainGame& stage) { return stage.pauseMenu.isOpen_ != 0; }));
    run.game.frames(40);
    run.game.check([&shown, stageId] {
      const clsTask_MainGame* stage = runningStage();
      if (stage != nullptr && stage->stageId == stageId && stage->pauseMenu.state_ == MENU_STATE_MAP) {
        shown.push_back(stageId);
      }
    });
    if (i + 1 < stages.size()) run.game.check([next = stages[i + 1]] { g_menuHooks.startStage(next, nullptr); });
  }
  EXPECT_EQ(run.game.run(), 0);
  EXPECT_EQ(run.game.stepsLeft(), 0u);
  EXPECT_EQ(shown, stages) << "the stages whose map page was shown";
  const std::vector<std::string> reports = run.game.lines({"Assertion failed"});
  EXPECT_TRUE(reports.empty()) << reports.size() << " reports, the first: " << reports.front();
}

}  // namespace

namespace {

// A pixel of the screenshot (RGBA rows) and what the sample menu draws it with.
struct stcShotPixels {
  std::vector<std::uint8_t> rgba;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::array<int, 3> at(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
    return {rgba[i], rgba[i + 1], rgba[i + 2]};
  }
  // White: the menu's texts.
  bool text(int x, int y) const {
    const auto [r, g, b] = at(x, y);
    return r >= 0xF0 && g >= 0xF0 && b >= 0xF0;
  }
  // The yellow of the cursor, the orange of the highlight and of the frame of the current stage.
  bool marking(int x, int y) const {
    const auto [r, g, b] = at(x, y);
    return r >= 0xC0 && g >= 0x60 && b <= 0x40;
  }
};

}  // namespace

// The map opened on the boilers (two time attacks, both cleared) at the page's opening zoom: the
// stage's name and its two records are written on its room, no letter touches the cursor, the
// highlight or the frame around the room, and the records, written at half size, have capitals
// 14 pixels high (7 rows of 2 pixels; half as many in a window half the size, still legible).
TEST(SampleMenuStages, TheMapWritesThePointedStagesNameAndRecordsOnItsRoomLegibly) {
  std::vector<int> flags = {1000, 950, kFlagTimeAttackTrophy};
  for (const tools::SampleMapCell& cell : tools::sampleMapCells()) {
    if (cell.value > 0) flags.push_back(kFlagStageVisitedBase + cell.value);
  }
  for (const tools::SampleTimeAttack& attack : tools::sampleTimeAttacks()) {
    flags.push_back(kFlagTimeAttackClearedBase + attack.id);
  }
  const std::filesystem::path workFolder = std::filesystem::current_path();
  platform::input::FakeInput input;
  SampleRun run;
  run.game.writeSettings("ResolutionWidth=960\nResolutionHeight=544\nWindowMode=0\n");
  const std::string file = run.game.folder() + "/map.png";
  g_gameOptions.screenshotPath = file;
  run.continueAt(tools::kSampleHazardStage, 0, flags);
  run.untilStage();
  run.game.check([] {
    for (const tools::SampleTimeAttack& attack : tools::sampleTimeAttacks()) {
      setTimeAttackBestTime(attack.id, 3600 + 600 * attack.id);
    }
  });
  run.game.frames(20);
  run.game.step(pressUntil(input, BUTTON_START, [](clsTask_MainGame& stage) { return stage.pauseMenu.isOpen_ != 0; }));
  // The page fades in, the highlight of the stage pointed at too (20 frames).
  run.game.frames(60);
  int hovered = 0;
  float zoom = 0.0f;
  run.game.check([&hovered, &zoom] {
    const clsTask_MainGame* stage = runningStage();
    ASSERT_NE(stage, nullptr);
    ASSERT_EQ(stage->pauseMenu.state_, MENU_STATE_MAP);
    hovered = stage->pauseMenu.hoverStageId_;
    zoom = stage->pauseMenu.mapZoom_;
  });
  const int result = run.game.run();
  resetGameOptions();
  ASSERT_EQ(result, 0);
  EXPECT_EQ(hovered, tools::kSampleHazardStage);
  EXPECT_EQ(zoom, 1.0f);
  std::error_code ignored;
  std::filesystem::copy_file(file, workFolder / "sample-menu-map-boilers.png",
                             std::filesystem::copy_options::overwrite_existing, ignored);
  stcShotPixels shot;
  shot.rgba = readPng(file, shot.width, shot.height);
  ASSERT_EQ(shot.rgba.size(), std::size_t{960} * 544 * 4);
  // The pointed stage's point is the middle of the screen; its texts lie about it, between the
  // rooms left and right of its own.
  const int left = 480 - 90;
  const int right = 480 + 90;
  const int top = 272 - 40;
  const int bottom = 272 + 70;
  int inked = 0;
  int touching = 0;
  std::vector<bool> inkedRows(544, false);
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      if (!shot.text(x, y)) continue;
      ++inked;
      inkedRows[static_cast<std::size_t>(y)] = true;
      bool near = false;
      for (int dy = -1; dy <= 1 && !near; ++dy) {
        for (int dx = -1; dx <= 1 && !near; ++dx) near = shot.marking(x + dx, y + dy);
      }
      if (near) ++touching;
    }
  }
  EXPECT_GT(inked, 300) << "the name and the records";
  EXPECT_EQ(touching, 0) << "text pixels on or beside the cursor, the highlight or the frame";
  // The texts' lines: runs of inked rows, the name's first.
  std::vector<int> lineHeights;
  for (int y = top; y < bottom; ++y) {
    if (!inkedRows[static_cast<std::size_t>(y)]) continue;
    int end = y;
    while (end < bottom && inkedRows[static_cast<std::size_t>(end)]) ++end;
    lineHeights.push_back(end - y);
    y = end;
  }
  ASSERT_EQ(lineHeights.size(), 3u) << "the name and the two records of the boilers";
  EXPECT_GE(lineHeights[0], 21) << "rows of the name";
  // A line whose rows fall between pixels has one row fewer at full white.
  for (std::size_t line = 1; line < lineHeights.size(); ++line) EXPECT_GE(lineHeights[line], 13) << "rows of a record";
}

// The key page of the sample tree tells pad buttons from keys: on the pad's page the bound buttons
// and, on both pages, the hints of the pad's other layout (the "A" beside JUMP DECIDE) are round,
// while the keyboard's keys (among them the "A" that walks) are square: a key's light rim fills
// the icon's corner, a round button leaves the page behind it there.
TEST(SampleMenuStages, TheKeyPageDrawsPadButtonsRoundAndKeysSquare) {
  // Each icon is drawn 36 x 36 from its upper left corner (x, y), the key or button lower than
  // that in its middle (from about 5 to 30 below y, so that rows 26 apart stay clear of each other): each
  // is looked at inside a corner of the key's rim.
  struct Icon {
    const char* what;
    int x;
    int y;
    bool lower;  // the lower left corner, else the upper left
    bool round;
  };
  struct Case {
    const char* page;
    int device;
    std::vector<Icon> icons;
  };
  const Case cases[] = {
      {"the keyboard's page",
       kKeyPageKeyboard,
       {{"LIFT THROW APPLY's key", 670, 295, false, false},
        {"LOOK WITH THE MOUSE's key", 670, 347, true, false},
        {"the pad's A beside JUMP DECIDE", 830, 256, true, true},
        {"the pad's BACK beside LIFT THROW APPLY", 830, 295, false, true}}},
      {"the pad's page",
       kKeyPagePad,
       {{"LIFT THROW APPLY's button", 670, 295, false, true},
        {"LOOK WITH THE MOUSE's button", 670, 347, true, true},
        {"the other layout's A beside JUMP DECIDE", 830, 256, true, true}}},
  };
  const std::filesystem::path workFolder = std::filesystem::current_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    platform::input::FakeInput input;
    SampleRun run;
    run.game.writeSettings("ResolutionWidth=960\nResolutionHeight=544\nWindowMode=0\n");
    const std::string file = run.game.folder() + "/keys.png";
    g_gameOptions.screenshotPath = file;
    run.continueAt(tools::kSampleHazardStage, 0, {1000});
    run.untilStage();
    run.game.frames(20);
    run.game.step(
        pressUntil(input, BUTTON_START, [](clsTask_MainGame& stage) { return stage.pauseMenu.isOpen_ != 0; }));
    run.game.frames(30);
    run.game.check([&c] {
      clsPauseMenu& menu = runningStage()->pauseMenu;
      menu.setState(MENU_STATE_KEYCONFIG);
      menu.keyDevicePage_ = c.device;
    });
    run.game.frames(40);
    run.game.check([&c] {
      const clsPauseMenu& menu = runningStage()->pauseMenu;
      ASSERT_EQ(menu.state_, MENU_STATE_KEYCONFIG);
      ASSERT_EQ(menu.keyDevicePage_, c.device);
    });
    const int result = run.game.run();
    resetGameOptions();
    ASSERT_EQ(result, 0);
    std::error_code ignored;
    std::filesystem::copy_file(file,
                               workFolder / (std::string("sample-menu-keys-") + std::to_string(c.device) + ".png"),
                               std::filesystem::copy_options::overwrite_existing, ignored);
    stcShotPixels shot;
    shot.rgba = readPng(file, shot.width, shot.height);
    ASSERT_EQ(shot.rgba.size(), std::size_t{960} * 544 * 4);
    for (const Icon& icon : c.icons) {
      const auto [r, g, b] = shot.at(icon.x + 2, icon.lower ? icon.y + 28 : icon.y + 6);
      const bool rim = r >= 0xC0 && g >= 0xC0 && b >= 0xC0;
      EXPECT_EQ(rim, !icon.round) << icon.what;
    }
  }
}

// A menu can open at any frame: the frame that opens the pause page finds the icon sheet, which the
// page draws its guide from, on the device already, the first time as after ten seconds of play
// without a menu or a prompt (kUnsampledFrames frames of the textures' count, run on at once).
TEST(SampleMenuStages, ThePausePageFindsItsIconsOnTheDeviceWhenItOpens) {
  struct Case {
    const char* what;
    bool played;
  };
  for (const Case& c : {Case{"the first pause", false}, Case{"a pause after ten seconds of play", true}}) {
    SCOPED_TRACE(c.what);
    platform::input::FakeInput input;
    SampleRun run;
    run.continueAt(tools::kSampleHazardStage, 0, {1000});
    run.untilStage();
    run.game.frames(20);
    if (c.played) {
      run.game.check([] {
        for (int k = 0; k < Dovk::Gra::CGraTexMgr::kUnsampledFrames; ++k) Dovk::Gra::CGraTexMgr::s_singleton->update();
      });
    }
    bool opened = false;
    bool ready = false;
    run.game.step(pressUntil(input, BUTTON_START, [&opened, &ready](clsTask_MainGame& stage) {
      if (stage.pauseMenu.isOpen_ == 0) return false;
      opened = true;
      Dovk::Gra::CGraTexWin* sheet = getTextureManager().getTexture(kIconSheetTexture);
      ready = sheet != nullptr && sheet->view_ != nullptr;
      Dovk::Gra::CGraTexWin::release(sheet);
      return true;
    }));
    ASSERT_EQ(run.game.run(), 0);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(ready) << "the frame that opens the page would make the icon sheet inside its drawing";
  }
}
