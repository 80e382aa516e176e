/*
 * Checks how the input module starts, updates and shuts down when it runs on a scripted fake of
 * the platform's input devices. The tests start it through the fixture or initialize(), then
 * compare the pad manager singleton, the global pad, keyboard and mouse records, the fake's device
 * logs, the message boxes and the debug output with what they expect. start() returns true for
 * failure, and a device that can't be set up doesn't count as one. terminate() releases the
 * devices and the singleton, so it closes each run.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/source/Input/InputTestSupport.h"

namespace {

using namespace Dovk::Input;
using platform::input::FakeDeviceKind;
using platform::input::FakeFailures;

using InputModuleFixture = inputtest::InputFixture;

// Pads the value, not the label, to width and closes the frame. The banner's lines come to 102
// characters: a 15-character label + 85 + 2, or 2 + 98 + 2. The value must not be longer than
// width, as the unsigned difference would wrap to a huge count.
std::string framed(const std::string& label, const std::string& value, int width) {
  std::string line = label + value;
  line.append(static_cast<std::size_t>(width) - value.size(), ' ');
  return line + " *";
}

// work holds the lines expected between the "initialize" and "...." lines, in order. The build
// date, time and name are fixed text here, so the module has to print exactly these.
std::vector<std::string> banner(const std::vector<std::string>& work) {
  std::vector<std::string> lines = {
      "** DovkLog " + std::string(91, '*'),
      framed("* Module     : ", "Input", 85),
      framed("* Build Date : ", "Mar 10 2017", 85),
      framed("* Build Time : ", "11:10:52", 85),
      framed("* Build Name : ", "Dovk", 85),
      framed("* Build Ver  : ", "", 85),
      framed("* ", "initialize", 98),
  };
  lines.insert(lines.end(), work.begin(), work.end());
  lines.push_back(framed("* ", "....", 98));
  lines.push_back(std::string(102, '*'));
  return lines;
}

TEST_F(InputModuleFixture, InitializePrintsTheBannerWithThePadManagerAndTerminateOnlyItsRelease) {
  // Set up before start(), so that the banner is caught from its first line.
  testsupport::DebugCapture capture;
  EXPECT_FALSE(start());
  EXPECT_EQ(testsupport::splitLines(capture.text()), banner({"Create Singleton [CPadMgr] "}));
  capture.clear();
  EXPECT_EQ(terminate(), 0);
  EXPECT_EQ(testsupport::splitLines(capture.text()), (std::vector<std::string>{"Release Singleton [CPadMgr] "}));
  EXPECT_EQ(CPadMgr::s_singleton, nullptr);
}

TEST_F(InputModuleFixture, MissingInputSystemShowsItsBoxAndReportsFailure) {
  fake.setSystemFails(true);
  testsupport::DebugCapture capture;
  EXPECT_TRUE(start());
  // The same banner as in a good start: the pad manager is created even though the start fails,
  // and it still has to be terminated.
  EXPECT_EQ(testsupport::splitLines(capture.text()), banner({"Create Singleton [CPadMgr] "}));
  const auto shown = boxes.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, "Direct Input 失敗");
  EXPECT_EQ(shown[0].caption, "WARNING");
  EXPECT_EQ(shown[0].icon, platform::MessageBoxIcon::Warning);
  EXPECT_EQ(CPadMgr::s_singleton->m_deviceCheckThread, nullptr);
  // The records stay zero, the pads report nothing and still update.
  update();
  EXPECT_FALSE(g_keyboard.m_present);
  EXPECT_FALSE(g_mouse.m_present);
  EXPECT_EQ(g_pads[0].m_held, 0u);
  EXPECT_TRUE(g_pads[0].m_connected);
  EXPECT_EQ(terminate(), 0);
}

TEST_F(InputModuleFixture, DevicesAreSetUpAsTheEngineReadsThem) {
  fake.plugController("Controller (XBOX 360 For Windows)");
  ASSERT_FALSE(start());
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_NE(CPadMgr::s_singleton->m_deviceCheckThread, nullptr);
  EXPECT_EQ(CPadMgr::s_singleton->m_firstRepeatDelay, 22);
  EXPECT_EQ(CPadMgr::s_singleton->m_repeatInterval, 6);
  EXPECT_TRUE(g_keyboard.m_present);
  EXPECT_EQ(g_keyboard.m_repeatDelay, 20);
  EXPECT_TRUE(g_mouse.m_present);

  const auto logs = fake.deviceLogs();
  ASSERT_EQ(logs.size(), 3u);  // controller, mouse, keyboard in that order
  const auto& controller = logs[0];
  EXPECT_EQ(controller.kind, FakeDeviceKind::Controller);
  EXPECT_EQ(controller.format, platform::input::DataFormat::Joystick);
  // Background access lets the controller be read while the window isn't in front; the mouse and
  // keyboard below are foreground only.
  EXPECT_EQ(controller.cooperativeFlags, platform::input::kCoopNonExclusive | platform::input::kCoopBackground);
  EXPECT_EQ(controller.window, window);
  EXPECT_EQ(controller.axisMinimum, -1000);
  EXPECT_EQ(controller.axisMaximum, 1000);
  EXPECT_TRUE(controller.acquired);
  EXPECT_EQ(logs[1].kind, FakeDeviceKind::Mouse);
  EXPECT_EQ(logs[1].format, platform::input::DataFormat::Mouse);
  EXPECT_EQ(logs[1].cooperativeFlags, platform::input::kCoopNonExclusive | platform::input::kCoopForeground);
  EXPECT_TRUE(logs[1].relativeAxes);
  EXPECT_TRUE(logs[1].acquired);
  EXPECT_EQ(logs[2].kind, FakeDeviceKind::Keyboard);
  EXPECT_EQ(logs[2].format, platform::input::DataFormat::Keyboard);
  EXPECT_EQ(logs[2].cooperativeFlags, platform::input::kCoopNonExclusive | platform::input::kCoopForeground);
  EXPECT_TRUE(logs[2].acquired);

  terminate();
  EXPECT_EQ(fake.liveDevices(), 0);
  // The fake keeps the logs of released devices, so their final state can still be read after
  // terminate().
  for (const auto& log : fake.deviceLogs()) {
    EXPECT_TRUE(log.released);
    EXPECT_FALSE(log.acquired);  // unacquired before release
  }
}

TEST_F(InputModuleFixture, SetUpFailuresAtStartShowTheirWarnings) {
  struct Case {
    FakeDeviceKind device;
    FakeFailures failures;
    const char* text;
  };
  // Takes a pointer to member, so that a case names the one step that fails while the others keep
  // their defaults.
  auto failing = [](bool FakeFailures::*step) {
    FakeFailures failures;
    failures.*step = true;
    return failures;
  };
  const Case cases[] = {
      {FakeDeviceKind::Controller, failing(&FakeFailures::setDataFormat),
       "コントローラーのデータフォーマットを設定できません"},
      {FakeDeviceKind::Controller, failing(&FakeFailures::setCooperativeLevel),
       "コントローラーの協調モード設定できません"},
      {FakeDeviceKind::Controller, failing(&FakeFailures::setAxisRange), "コントローラーのプロパティを設定できません"},
      {FakeDeviceKind::Keyboard, failing(&FakeFailures::create), "NO KEYBOARD!"},
      {FakeDeviceKind::Keyboard, failing(&FakeFailures::setDataFormat),
       "キーボードのデータフォーマットを設定できません"},
      {FakeDeviceKind::Keyboard, failing(&FakeFailures::setCooperativeLevel), "キーボードの協調モードを設定できません"},
      {FakeDeviceKind::Mouse, failing(&FakeFailures::create), "NO MOUSE!"},
      {FakeDeviceKind::Mouse, failing(&FakeFailures::setDataFormat), "マウスのデータフォーマットを設定できません"},
      {FakeDeviceKind::Mouse, failing(&FakeFailures::setCooperativeLevel), "マウスの協調モードを設定できません"},
      {FakeDeviceKind::Mouse, failing(&FakeFailures::setRelativeAxisMode), "マウスのプロパティを設定できません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // A fresh script per case; it takes over from the fixture's one while it lives.
    platform::input::FakeInput local;
    // Also new per case, so shown() holds just this case's box.
    testsupport::MessageBoxRecorder recorder;
    // A controller is plugged in for all ten cases and fails only when it is the device under
    // test. One of three devices fails each time, which is why two stay alive below.
    local.plugController("Controller (Xbox One For Windows)",
                         c.device == FakeDeviceKind::Controller ? c.failures : FakeFailures{});
    if (c.device == FakeDeviceKind::Keyboard) local.setKeyboardFailures(c.failures);
    if (c.device == FakeDeviceKind::Mouse) local.setMouseFailures(c.failures);
    // A failed device shows a warning but the start still succeeds, unlike a missing input system.
    EXPECT_FALSE(initialize(&param));
    const auto shown = recorder.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, c.text);
    EXPECT_EQ(shown[0].caption, "WARNING");
    EXPECT_EQ(shown[0].icon, platform::MessageBoxIcon::Warning);
    // A device that failed its set-up is not kept; the other two are.
    EXPECT_EQ(local.liveDevices(), 2);
    // m_acquired follows the controller alone; keyboard and mouse failures leave it set.
    EXPECT_EQ(CPadMgr::s_singleton->m_acquired.load(), c.device != FakeDeviceKind::Controller);
    EXPECT_EQ(g_keyboard.m_device == nullptr, c.device == FakeDeviceKind::Keyboard);
    EXPECT_EQ(g_mouse.m_device == nullptr, c.device == FakeDeviceKind::Mouse);
    // Updating has to work while the failed device is absent. terminate() then clears the module,
    // as the next case initializes it again.
    update();
    terminate();
    EXPECT_EQ(local.liveDevices(), 0);
  }
}

}  // namespace
