// The window procedure writes the screen information on the window thread while the frame loop
// reads it on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "game/framework/GameWindowProc.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "platform/sound/SoundEngine.h"
#include "platform/ui/MessageBox.h"

using namespace Tavrin;

namespace {

TEST(GameWindowProcRace, ActivationAndSizingMessagesWhileTheLoopReadsTheRecord) {
  clsScreenInfo& info = getScreenInfo();
  info.soundReady = 1;
  platform::sound::SoundEngine& sound = platform::sound::soundEngine();
  const std::uint64_t callsBefore = sound.suspendCalls() + sound.wakeUpCalls();
  std::atomic<bool> done{false};
  std::thread windowThread([&] {
    for (int i = 0; i < 2000; ++i) {
      gameWindowProc(nullptr, platform::kMsgActivate,
                     i % 2 == 0 ? platform::kActivateInactive : platform::kActivateActive, 0);
      gameWindowProc(nullptr, platform::kMsgEnterSizeMove, 0, 0);
      gameWindowProc(nullptr, platform::kMsgSizing, 8, 0);
      gameWindowProc(nullptr, platform::kMsgExitSizeMove, 0, 0);
    }
    done = true;
  });
  while (!done) {
    // What one frame of the loop reads.
    (void)info.active.load();
    (void)info.quit.load();
    (void)info.viewX.load();
    (void)info.viewWidth.load();
    (void)g_inputEnabled.load();
    info.updateViewport();
  }
  windowThread.join();
  EXPECT_EQ(info.active, 1);
  EXPECT_EQ(info.switching, 0);
  // Two calls a round: after a deactivation the sizing move only wakes; after an activation it
  // suspends and wakes.
  EXPECT_EQ(sound.suspendCalls() + sound.wakeUpCalls() - callsBefore, 4000u);
  EXPECT_FALSE(sound.isSuspended());
}

TEST(GameWindowProcRace, TheCloseBoxReadsTheLanguageWhileTheMainThreadChangesIt) {
  clsScreenInfo& info = getScreenInfo();
  info.fullScreen = 0;
  info.quit = 0;
  const std::int16_t languageBefore = languageId();
  // Written by the window thread only, read after the join.
  std::vector<std::string> mismatched;
  int boxes = 0;
  platform::setMessageBoxSink([&](const platform::MessageBoxRequest& box) {
    ++boxes;
    const bool japanese = box.text == "ゲームを終了しますか？" && box.caption == "終了確認";
    const bool english = box.text == "Do you want to exit the game?" && box.caption == "Quit";
    if (!japanese && !english) mismatched.push_back(box.text + " / " + box.caption);
    return platform::kAnswerNo;
  });
  std::atomic<bool> changing{false};
  std::atomic<bool> done{false};
  std::thread windowThread([&] {
    while (!changing) std::this_thread::yield();
    for (int i = 0; i < 500; ++i) gameWindowProc(nullptr, platform::kMsgClose, 0, 0);
    done = true;
  });
  for (std::int16_t language = 0; !done; language = static_cast<std::int16_t>(1 - language)) {
    setLanguageId(language);
    changing = true;
  }
  windowThread.join();
  platform::setMessageBoxSink({});
  setLanguageId(languageBefore);
  EXPECT_EQ(boxes, 500);
  EXPECT_TRUE(mismatched.empty()) << mismatched.front();
  EXPECT_EQ(info.quit, 0);
}

}  // namespace
