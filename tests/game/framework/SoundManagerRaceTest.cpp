// The window thread suspends and wakes the sound engine while the main thread posts events and
// renders, and SDL's audio thread (the dummy driver) pulls the mixer.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "game/framework/GameWindowProc.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/SoundManager.h"
#include "source/File/FileMgr.h"
#include "source/File/FileModule.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tools/lib/OggWriter.h"
#include "tools/lib/SoundBankWriter.h"

namespace Tavrin {
namespace {

// Runs both threads against one engine and then checks that no suspend or wake-up was lost and
// that the engine ends awake.
TEST(SoundManagerRace, WindowThreadSuspendsAndWakesWhileTheMainThreadPostsEvents) {
  frameworktest::ScratchDirectory folder;
  Dovk::File::initialize(nullptr);
  tools::SineTone toneSettings;
  toneSettings.frames = 2205;
  tools::BankContent common;
  common.name = "Common.bnk";
  common.media = {tools::encodeSineOgg(toneSettings)};
  common.cues.push_back({"Play", platform::sound::CueKind::Event, {tools::playAction(0)}});
  common.cues.push_back({"Stop_All_Fade",
                         platform::sound::CueKind::Event,
                         {tools::stopAction(platform::sound::StopScope::Everything, 10)}});
  tools::BankContent init = common;
  init.name = "Init.bnk";
  init.cues.clear();
  // Uses the file manager's singleton, so it works only after Dovk::File::initialize.
  const auto path = [](const std::string& bank) {
    return std::string(Dovk::File::CFileMgr::s_singleton->makeRoutePath(5, ("data/sound/" + bank).c_str()));
  };
  // The name "x" is never written; it only yields the folder, which must exist before the banks
  // are stored.
  std::filesystem::create_directories(std::filesystem::path(path("x")).parent_path());
  ASSERT_TRUE(tools::writeSoundBankFile(path("Common.bnk"), common));
  ASSERT_TRUE(tools::writeSoundBankFile(path("Init.bnk"), init));

  clsSoundManager manager;
  ASSERT_TRUE(manager.init());
  platform::sound::SoundEngine& engine = platform::sound::soundEngine();
  clsScreenInfo& info = getScreenInfo();
  info.active = 1;
  info.soundReady = 1;
  // The engine's counters are not assumed to start at zero, so the final check uses the
  // difference.
  const std::uint64_t callsBefore = engine.suspendCalls() + engine.wakeUpCalls();

  std::atomic<bool> done{false};
  std::thread windowThread([&] {
    for (int i = 0; i < 500; ++i) {
      gameWindowProc(nullptr, platform::kMsgActivate, platform::kActivateInactive, 0);
      gameWindowProc(nullptr, platform::kMsgActivate, platform::kActivateActive, 0);
    }
    done = true;
  });
  std::vector<std::int16_t> buffer(256 * 2);
  int frames = 0;
  // Keeps going until the window thread is done, and for at least 100 passes even if that thread
  // finishes early.
  while (!done || frames < 100) {
    // Six plays, then a stop of everything: passes 6, 13, 20 and so on post the stop.
    soundPostEvent(frames % 7 == 6 ? "Stop_All_Fade" : "Play");
    manager.registerGameObject();
    manager.update();
    engine.mix(buffer.data(), 256);
    ++frames;
  }
  // Joined before the shutdown, so no window message reaches the engine while it is being taken
  // down.
  windowThread.join();
  info.soundReady = 0;
  manager.term();
  Dovk::File::terminate();
  // 500 rounds of one suspend and one wake-up make 1000. Each round ends with the activation, so
  // the engine must be awake.
  EXPECT_EQ(engine.suspendCalls() + engine.wakeUpCalls() - callsBefore, 1000u);
  EXPECT_FALSE(engine.isSuspended());
}

}  // namespace
}  // namespace Tavrin
