#pragma once
// A started Input module on the fake input system, for the input tests.
#include <gtest/gtest.h>

#include "platform/input/FakeInput.h"
#include "source/Input/Input.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Mouse.h"
#include "source/Input/Pad.h"
#include "tests/support/TestSupport.h"

namespace inputtest {

struct InputFixture : testing::Test {
  ~InputFixture() override {
    if (Dovk::Input::CPadMgr::s_singleton != nullptr) Dovk::Input::terminate();
    // The records outlive the module; the next test in this process must not see our sticks,
    // buttons or keys still held.
    Dovk::Input::resetPads();
    Dovk::Input::g_keyboard = Dovk::Input::CKeyboard{};
    Dovk::Input::g_mouse = Dovk::Input::CMouse{};
  }

  // Starts the module on the fake with a window.
  bool start() { return Dovk::Input::initialize(&param); }
  // Starts the module and stops its hot-plug thread, so that the controller changes only when the
  // test says so.
  void startWithoutHotPlug() {
    ASSERT_FALSE(start());
    Dovk::Input::stopDeviceCheckThread();
  }

  platform::input::FakeInput fake;
  testsupport::MessageBoxRecorder boxes;
  int windowStandIn = 0;  // the fake never looks behind the handle
  void* instance = nullptr;
  platform::WindowHandle window = reinterpret_cast<platform::WindowHandle>(&windowStandIn);
  Dovk::Input::SInitParam param{&instance, &window};
};

}  // namespace inputtest
