#include "source/Input/Input.h"

#include <memory>

#include "platform/ui/MessageBox.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Input/Keyboard.h"
#include "source/Input/Mouse.h"
#include "source/Input/Pad.h"

namespace Dovk::Input {

namespace {
// Made and destroyed on the main thread while "DeviceCheckThread" does not run; the thread uses it
// in between.
std::unique_ptr<platform::input::InputSystem> g_directInput;
SInitParam g_param;
}  // namespace

platform::input::InputSystem* directInput() { return g_directInput.get(); }

platform::WindowHandle inputWindow() { return g_param.window != nullptr ? *g_param.window : nullptr; }

void showInputWarning(const char* text) {
  platform::MessageBoxRequest request;
  request.text = text;
  request.caption = "WARNING";
  request.buttons = platform::MessageBoxButtons::Ok;
  request.icon = platform::MessageBoxIcon::Warning;
  platform::showMessageBox(request);
}

bool initialize(const SInitParam* param) {
  Core::printLogHeader("Input", "initialize", true);
  CPadMgr::create();
  g_param = param != nullptr ? *param : SInitParam{};
  resetPads();
  g_keyboard = CKeyboard{};
  g_mouse = CMouse{};

  g_directInput = platform::input::createInputSystem(g_param.instance != nullptr ? *g_param.instance : nullptr);
  if (g_directInput == nullptr) {
    showInputWarning("Direct Input 失敗");
    Core::printLogFooter();
    return true;
  }
  setupController(true);
  startDeviceCheckThread();
  g_mouse.setup(g_directInput.get(), inputWindow());
  g_keyboard.setup(g_directInput.get(), inputWindow());
  Core::printLogFooter();
  return false;
}

int terminate() {
  // The hot-plug thread ends before any device goes, so it cannot be setting up a controller while
  // the devices and the input system are released.
  stopDeviceCheckThread();
  releaseController();
  g_mouse.releaseDevice();
  g_keyboard.releaseDevice();
  g_directInput.reset();
  g_param = SInitParam{};
  CPadMgr::release();
  return 0;
}

void update() {
  updatePads();
  g_mouse.update();
  g_keyboard.update();
}

}  // namespace Dovk::Input
