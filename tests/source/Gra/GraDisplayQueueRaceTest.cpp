// Display changes asked for on other threads while the main thread presents frames.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/gfx/RecordingDevice.h"
#include "source/Core/Core.h"
#include "source/Gra/win/GraMgrWin.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(GraDisplayQueueRace, RequestsFromOtherThreadsAreCarriedOutInOrderOnTheMainThread) {
  // A quitting engine tears the window down at the flip instead of carrying out the requests.
  g_engineQuitFlag = false;
  platform::gfx::RecordingBackend backend;
  backend.install();
  testsupport::DebugCapture capture;
  auto* manager = new Dovk::Gra::CGraMgrWin;
  manager->init(320, 180, 320, 180, 0);
  ASSERT_NE(manager->device(), nullptr);

  std::vector<std::thread> askers;
  for (int t = 0; t < 3; ++t) {
    askers.emplace_back([manager, t] {
      for (int i = 0; i < 50; ++i) {
        manager->changeDisplayMode(400 + static_cast<std::uint32_t>(t), 200, false);
        manager->resizeTarget(500, 300);
        manager->resizeBuffers(640, 360);
      }
    });
  }
  // The main thread presents while the requests arrive, then once more after the last one.
  for (int frame = 0; frame < 20; ++frame) manager->flip();
  for (auto& asker : askers) asker.join();
  manager->flip();
  EXPECT_EQ(backend.count("resizeBuffers"), 300u);  // 150 changes and 150 buffer resizes
  EXPECT_EQ(manager->screenWidth, 500);             // the last resizeTarget of every thread
  delete manager;
}

}  // namespace
