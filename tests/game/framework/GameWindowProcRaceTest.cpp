// The window procedure writes the screen information on the window thread while the frame loop
// reads it on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "game/framework/GameWindowProc.h"
#include "game/framework/LaterPiece.h"
#include "game/framework/ScreenInfo.h"

using namespace Tavrin;

namespace {

TEST(GameWindowProcRace, ActivationAndSizingMessagesWhileTheLoopReadsTheRecord) {
  clsScreenInfo& info = getScreenInfo();
  info.soundReady = 1;
  std::atomic<int> soundCalls{0};
  g_laterPieceObserver = [&](const char*) { ++soundCalls; };
  std::atomic<bool> done{false};
  std::thread windowThread([&] {
    for (int i = 0; i < 2000; ++i) {
      gameWindowProc(nullptr, platform::kMsgActivate, i % 2 == 0 ? platform::kActivateInactive : platform::kActivateActive, 0);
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
  g_laterPieceObserver = nullptr;
  EXPECT_EQ(info.active, 1);
  EXPECT_EQ(info.switching, 0);
  // Two calls a round: after a deactivation the sizing move only wakes; after an activation it
  // suspends and wakes.
  EXPECT_EQ(soundCalls.load(), 4000);
}

}  // namespace
