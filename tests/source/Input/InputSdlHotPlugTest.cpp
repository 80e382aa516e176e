// The Input module on SDL, headless: the window and SDL's video part live on the window thread, a
// virtual controller is plugged in and out, and the module acquires and releases it.
#include <gtest/gtest.h>

#include "platform/input/KeyCodes.h"
#include "source/Core/Core.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/Input/Input.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Pad.h"
#include "tests/support/TestSupport.h"
#include "tests/support/VirtualController.h"

namespace {

using namespace Dovk::Input;
using Dovk::Core::System::CWinTargetSystem;
using testsupport::VirtualController;

// Polls the flag through the singleton, so it may only be called between initialize() and
// terminate(). The hot-plug thread sets the flag at a time of its own, hence the wait.
bool waitForAcquired(bool wanted) {
  return testsupport::waitUntil([wanted] { return CPadMgr::s_singleton->m_acquired.load() == wanted; });
}

TEST(InputOnSdl, VirtualControllerIsAcquiredReleasedAndFoundAgain) {
  g_engineQuitFlag = false;
  CWinTargetSystem::create(nullptr);
  CWinTargetSystem& target = *CWinTargetSystem::s_singleton;
  ASSERT_TRUE(target.createWindow(320, 200, 0, "input", 0));
  platform::WindowHandle window = target.m_window.load();
  void* instance = nullptr;
  // The param holds the addresses of these locals, not their values, so both must stay in scope
  // until terminate().
  const SInitParam param{&instance, &window};
  testsupport::MessageBoxRecorder boxes;

  ASSERT_FALSE(initialize(&param));
  EXPECT_FALSE(CPadMgr::s_singleton->m_acquired.load());
  EXPECT_TRUE(g_keyboard.m_present);

  {
    VirtualController first;
    ASSERT_TRUE(first.attached());
    ASSERT_TRUE(waitForAcquired(true));
    EXPECT_TRUE(CPadMgr::s_singleton->m_xboxLayout.load());
    first.setButton(VirtualController::kButtonA, true);
    first.setAxis(VirtualController::kAxisTriggerLeft, 32767);
    first.setAxis(VirtualController::kAxisLeftX, -32768);
    update();
    EXPECT_EQ(g_pads[0].m_held, 0x1u | kPadLeftTrigger | kPadLeftStickLeft);
    EXPECT_EQ(g_pads[0].m_leftX, -125);
    EXPECT_EQ(g_pads[0].m_rightX, 0);  // the pulled trigger is no right-stick movement

    // The key stays down for exactly one update(), so that frame shows it both held and newly
    // pressed. The release queued below is taken in by the update() after the detach.
    testsupport::pushSdlKey("Left", true);
    update();
    EXPECT_TRUE(g_keyboard.isOn(platform::input::kKeyLeft));
    EXPECT_TRUE(g_keyboard.isTrigger(platform::input::kKeyLeft));
    testsupport::pushSdlKey("Left", false);

    first.detach();
    // No wait is needed here: the frame's own poll fails on the detached controller, and update()
    // releases it on this thread before it returns.
    update();
    EXPECT_FALSE(CPadMgr::s_singleton->m_acquired.load());
    EXPECT_FALSE(first.isOpen());
    EXPECT_EQ(g_pads[0].m_held, 0u);
    EXPECT_EQ(g_pads[0].m_leftX, 0);
  }

  // The module is not started again: the same hot-plug thread must find a controller with another
  // name after the first was released.
  VirtualController second("Second Pad");
  ASSERT_TRUE(second.attached());
  ASSERT_TRUE(waitForAcquired(true));
  second.setButton(VirtualController::kButtonStart, true);
  second.setButton(VirtualController::kButtonDpadUp, true);
  update();
  EXPECT_EQ(g_pads[0].m_held, 0x80u | kPadHatUp);
  EXPECT_TRUE(second.isOpen());

  EXPECT_EQ(terminate(), 0);
  EXPECT_FALSE(second.isOpen());  // released, not leaked
  EXPECT_TRUE(boxes.shown().empty());
  // The window goes last, as the module uses its handle until terminate() has run.
  CWinTargetSystem::release();
  g_engineQuitFlag = false;  // the closed window asked the engine to quit
}

}  // namespace
