// The hot-plug thread sets up and publishes controllers while the main thread's frames poll,
// fold and drop them.
#include <gtest/gtest.h>

#include "platform/input/FakeInput.h"
#include "platform/kernel/Clock.h"
#include "source/Input/Input.h"
#include "source/Input/Pad.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace Dovk::Input;

TEST(InputRace, ControllersComeAndGoWhileFramesRun) {
  platform::input::FakeInput fake;
  testsupport::MessageBoxRecorder boxes;
  int windowStandIn = 0;
  void* instance = nullptr;
  platform::WindowHandle window = reinterpret_cast<platform::WindowHandle>(&windowStandIn);
  const SInitParam param{&instance, &window};
  ASSERT_FALSE(initialize(&param));

  platform::input::JoystickState pressed;
  pressed.buttons[0] = 0x80;
  int found = 0;
  for (int cycle = 0; cycle < 8; ++cycle) {
    const int id = fake.plugController(cycle % 2 == 0 ? "Controller (XBOX 360 For Windows)" : "Wireless Controller");
    fake.setControllerState(id, pressed);
    // Frames run while the hot-plug thread finds the controller.
    if (testsupport::waitUntil([] {
          update();
          return g_pads[0].m_held != 0;
        })) {
      ++found;
    }
    // Half the time the controller fails a poll and is found again, else it goes away.
    if (cycle % 2 == 0) {
      fake.failControllerPolls(id, 1);
      for (int frame = 0; frame < 50; ++frame) {
        update();
        platform::sleepMilliseconds(1);
      }
    }
    fake.unplugController(id);
    for (int frame = 0; frame < 5; ++frame) update();
    EXPECT_EQ(g_pads[0].m_held, 0u);
  }
  EXPECT_EQ(found, 8);
  EXPECT_EQ(terminate(), 0);
  EXPECT_EQ(fake.liveDevices(), 0);
  EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
