#pragma once
// The whole game on the sample data tree inside a test: the tree written into the run's folder,
// the stage tasks' hooks installed (and, when asked, the demo controller and the stage's side of
// the script host), the running stage task found, buttons pressed through the fake input and
// screenshots read back.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "game/character/CharacterHooks.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/SoundManager.h"
#include "game/gimmick/GimmickHooks.h"
#include "game/script/ScriptHooks.h"
#include "game/script/ScriptStage.h"
#include "game/stage/StageHooks.h"
#include "game/stage/StageScriptBridge.h"
#include "game/stage/Task_MainGame.h"
#include "game/world/AnimeHooks.h"
#include "game/world/Map.h"
#include "platform/input/FakeInput.h"
#include "tests/game/framework/GameRunSupport.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SaveDataWriter.h"

namespace sampleruntest {

using namespace Tavrin;
using gameruntest::GameRun;

inline clsTask_MainGame* runningStage() {
  if (g_currentTask == nullptr || g_currentTask->getKind() != kTaskKindMainGame) return nullptr;
  if (g_taskSwitchState != kTaskSwitchRunning) return nullptr;
  return static_cast<clsTask_MainGame*>(g_currentTask);
}

// The game on the sample tree, with the stage tasks installed (and, when asked, the demo controller
// and the stage's side of the script host, so the stage's events play); the hooks go back afterwards.
class SampleRun {
 public:
  enum eEvents { kNoEvents, kWithEvents };
  explicit SampleRun(eEvents events = kNoEvents) {
    std::string error;
    written = tools::writeSampleDataTree(game.folder(), error);
    EXPECT_TRUE(written) << error;
    savedMapHooks_ = g_mapHooks;
    savedFactory_ = g_mapGimmickFactory;
    savedEvent_ = g_soundCurrentEvent;
    // The stage hooks fill gimmick hooks too.
    savedGimmickHooks_ = g_gimmickHooks;
    installStageHooks();
    // The real animation objects, with the run's own watchers still called after them.
    const stcFrameworkHooks watchers = g_frameworkHooks;
    installAnimeHooks();
    const stcFrameworkHooks real = g_frameworkHooks;
    const auto both = [](std::function<void()> first, std::function<void()> second) {
      return [first, second] {
        if (first) first();
        if (second) second();
      };
    };
    g_frameworkHooks.startAnimeObjects = both(real.startAnimeObjects, watchers.startAnimeObjects);
    g_frameworkHooks.animeRegistryAdvance = both(real.animeRegistryAdvance, watchers.animeRegistryAdvance);
    g_frameworkHooks.animeRegistryFreeze = both(real.animeRegistryFreeze, watchers.animeRegistryFreeze);
    g_frameworkHooks.animeRegistryClear = both(real.animeRegistryClear, watchers.animeRegistryClear);
    g_frameworkHooks.clearEffects = both(real.clearEffects, watchers.clearEffects);
    savedCharacterHooks_ = g_characterHooks;
    if (events == kWithEvents) {
      installScriptHooks();
      installStageScriptBridge();
    }
  }
  ~SampleRun() {
    setScriptStage(nullptr);
    g_characterHooks = savedCharacterHooks_;
    g_gimmickHooks = savedGimmickHooks_;
    g_soundCurrentEvent = savedEvent_;
    g_mapHooks = savedMapHooks_;
    g_mapGimmickFactory = savedFactory_;
    resetStageState();
  }
  // The game continues at stage and entry (a save with the continue flag and the further flags
  // set), written before the run.
  void continueAt(int stage, int entry, std::initializer_list<int> flags = {}) {
    stcSaveData image = tools::freshSaveImage();
    image.flags[1003] = 1;
    for (const int flag : flags) image.flags[flag] = 1;
    image.continueStage = stage;
    image.continueEntry = entry;
    std::filesystem::create_directories(game.folder() + "/" + kSaveDataFolder);
    ASSERT_TRUE(tools::writeSaveImageFile(game.folder() + "/" + kSaveDataPath, image));
  }
  // Waits for the stage task to run. The load manager of a test process was built before the
  // animation objects' hooks were installed, so its overlay is the stand-in that never plays its
  // opening: the run moves it to the opening's last motion, as the end of the opening does.
  void untilStage() {
    game.step([] { return runningStage() != nullptr; });
    game.check([] {
      clsLoadIndicator& overlay = getLoadManager().overlay();
      if (overlay.getMotion() < 1000) overlay.setMotion(1000);
    });
  }

  GameRun game;
  bool written = false;

 private:
  stcMapHooks savedMapHooks_;
  stcCharacterHooks savedCharacterHooks_;
  stcGimmickHooks savedGimmickHooks_;
  MapGimmickFactory savedFactory_;
  std::string savedEvent_;
};

// Presses the key of a button (or lets it go) through the fake input.
inline void setButton(platform::input::FakeInput& input, int button, bool down) {
  input.setKey(static_cast<std::uint8_t>(g_keyBindings.keyboard[button].code), down);
}

// A continue save that starts the run on a stage at an entry, with the characters' switch allowed
// (flag 1000).
inline void startOnStage(SampleRun& run, int stageId, int entry = 0) { run.continueAt(stageId, entry, {1000}); }

// Reads a PNG file as RGBA rows; empty on failure.
inline std::vector<std::uint8_t> readPng(const std::string& file, std::uint32_t& width, std::uint32_t& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, file.c_str()) == 0) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) return {};
  width = image.width;
  height = image.height;
  return pixels;
}

}  // namespace sampleruntest
