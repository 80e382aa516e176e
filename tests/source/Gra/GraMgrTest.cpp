// The graphics module and manager on the recording device.
#include <gtest/gtest.h>

#include <thread>

#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/system/VirtualVBlank.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/base/GraMemMgr.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "tests/source/Gra/GraFixture.h"

namespace {

using namespace platform::gfx;
using Dovk::Gra::CGraInitParam;
using gratest::GraFixture;

// Starts, changes and stops the graphics manager on the recording device and compares the device
// calls, message boxes and debug text that come of it. GraFixture's constructor brings up Core and
// the target system, and start runs the module's own start-up, so a locale, display mode or fault
// meant for the start-up has to be set before it. Later steps go through manager, with clearLog
// where earlier calls would blur the result. Loops that start the module more than once end it
// themselves and remake the target system, which serves for one window.
ModeDesc mode(std::uint32_t width, std::uint32_t height, std::uint32_t numerator, std::uint32_t denominator) {
  return {width, height, numerator, denominator, Format::R8G8B8A8_UNORM};
}

// Starts up by hand instead of through the fixture, so that the shutdown happens inside the test,
// where its lines can still be compared.
TEST(GraModule, SingletonLinesAppearInOrderAtStartAndShutdown) {
  RecordingBackend backend;
  backend.install();
  gratest::useLocale("en_US.UTF-8");
  Dovk::Core::initialize();
  Dovk::Core::System::CWinTargetSystem::create(nullptr);
  // Begins once Core and the target system are up, which keeps the lines of their start-up out of
  // the text.
  testsupport::DebugCapture capture;
  CGraInitParam param = gratest::smallParam();
  EXPECT_EQ(Dovk::Gra::initialize(&param), 0);
  EXPECT_EQ(Dovk::Gra::terminate(), 0);
  std::vector<std::string> singletonLines;
  for (const std::string& line : testsupport::splitLines(capture.text())) {
    // rfind with position 0 matches at the start of the line or not at all.
    if (line.rfind("Create Singleton [CGra", 0) == 0 || line.rfind("Release Singleton [CGra", 0) == 0)
      singletonLines.push_back(line);
  }
  // The release order is not the creation order reversed: CGraTexMgr and CGraMgr, made last, go
  // first, but CGraMemMgr, made before the others, goes ahead of CGraDelayFreeMgr and
  // CGraEffectShaderMgr. The whole list is compared, so a singleton added or moved shows up here.
  const std::vector<std::string> expected = {
      "Create Singleton [CGraMemMgr] ",
      "Create Singleton [CGraOnceHeap] ",
      "Create Singleton [CGraVertexFormatMgr] ",
      "Create Singleton [CGraDelayFreeMgr] ",
      "Create Singleton [CGraShaderMgr] ",
      "Create Singleton [CGraEffectShaderMgr] ",
      "Create Singleton [CGraMgr] ",
      "Create Singleton [CGraTexMgr] ",
      "Release Singleton [CGraTexMgr] ",
      "Release Singleton [CGraMgr] ",
      "Release Singleton [CGraOnceHeap] ",
      "Release Singleton [CGraVertexFormatMgr] ",
      "Release Singleton [CGraShaderMgr] ",
      "Release Singleton [CGraMemMgr] ",
      "Release Singleton [CGraDelayFreeMgr] ",
      "Release Singleton [CGraEffectShaderMgr] ",
  };
  EXPECT_EQ(singletonLines, expected);
  EXPECT_NE(capture.text().find("* Module     : Gra "), std::string::npos);
  EXPECT_NE(capture.text().find("CGraOnceHeap Iomap[2] "), std::string::npos);
  Dovk::Core::System::CWinTargetSystem::release();
  Dovk::Core::terminate();
  // Releasing the target system closed its window, which asks the engine to quit.
  g_engineQuitFlag = false;
}

TEST_F(GraFixture, DefaultParametersAskForTheDocumentedHeapsAndA1080pWindowedDeviceWithVsync) {
  const CGraInitParam defaults;
  // The parameters count in units of kUnitBytes; the products have to be 1536 MiB and 768 MiB.
  EXPECT_EQ(defaults.gpuLocalUnits * Dovk::Gra::CGraMemMgr::kUnitBytes, 1536ull << 20);
  EXPECT_EQ(defaults.gpuIoMapUnits * Dovk::Gra::CGraMemMgr::kUnitBytes, 768ull << 20);
  EXPECT_EQ(Dovk::Gra::initialize(nullptr), 0);
  // initialize was called directly to pass null, so the fixture has to be told that there is a
  // module to end.
  started = true;
  EXPECT_EQ(Dovk::Gra::CGraMemMgr::s_singleton->heapSize(0), 1536ull << 20);
  EXPECT_EQ(Dovk::Gra::CGraMemMgr::s_singleton->heapSize(1), 768ull << 20);
  EXPECT_EQ(Dovk::Gra::CGraOnceHeap::s_singleton->heapSize(), 128ull << 20);
  EXPECT_EQ(Dovk::Gra::CGraOnceHeap::s_singleton->heapSizeSys(), 64ull << 20);
  // The text gives the size, the refresh rate as a fraction, the window flag and the scaling.
  EXPECT_EQ(lastDetail("createSwapChain"), "1920x1080 60/1 windowed=1 scaling=0");
  EXPECT_EQ(lastDetail("createDevice"),
            "type=0 flags=" + std::to_string(kCreateBgraSupport | Dovk::Gra::CGraMgrWin::kDeviceFlags));
  manager().flip();
  // A sync interval of 1 shows that vsync is on unless the parameters turn it off.
  EXPECT_EQ(lastDetail("present"), "sync=1 flags=0");
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(GraFixture, FullScreenWinsOverBorderlessAndUsesTheWindowSize) {
  CGraInitParam param = gratest::smallParam();
  param.fullScreen = true;
  param.borderless = true;
  param.backBufferWidth = 640;
  param.backBufferHeight = 360;
  start(param);
  EXPECT_TRUE(manager().fullScreen);
  EXPECT_FALSE(manager().borderless);
  // The window's 320 x 180 is used, and the 640 x 360 asked for the back buffer is not.
  EXPECT_EQ(lastDetail("createSwapChain"), "320x180 60/1 windowed=0 scaling=0");
}

TEST_F(GraFixture, BorderlessUsesTheSeparateBackBufferSize) {
  CGraInitParam param = gratest::smallParam();
  param.borderless = true;
  param.backBufferWidth = 640;
  param.backBufferHeight = 360;
  start(param);
  EXPECT_TRUE(manager().borderless);
  // Still windowed=1: to the swap chain borderless is a window, whose buffers here are 640 x 360
  // while the window was asked for at 320 x 180.
  EXPECT_EQ(lastDetail("createSwapChain"), "640x360 60/1 windowed=1 scaling=0");
  EXPECT_EQ(manager().backBufferTarget_->width_, 640);
}

TEST_F(GraFixture, RefreshRateRuleAgainstListedModes) {
  struct Case {
    const char* what;
    std::vector<ModeDesc> modes;
    bool vsync;
    const char* swapChain;
  };
  // Among the modes of the size asked for, the rate nearest to 60 Hz wins and its fraction is
  // passed on as listed. 59940/1000 is 0.06 away and beats 75, which is 15 away; 58 and 62 are
  // both 2 away, so the first stays. A zero denominator counts as 0 Hz, 60 away, and loses to 30.
  // With vsync off, or no mode of the size, the answer is 60/1.
  const std::vector<Case> cases = {
      {"59.94 and 75 Hz: the nearest",
       {mode(320, 180, 75, 1), mode(320, 180, 59940, 1000)},
       true,
       "320x180 59940/1000 windowed=1 scaling=0"},
      {"an exact 60 after others",
       {mode(320, 180, 59940, 1000), mode(320, 180, 60000, 1001), mode(320, 180, 60, 1)},
       true,
       "320x180 60/1 windowed=1 scaling=0"},
      {"first of equal distances",
       {mode(320, 180, 58, 1), mode(320, 180, 62, 1)},
       true,
       "320x180 58/1 windowed=1 scaling=0"},
      {"no mode of the size", {mode(1920, 1080, 75, 1)}, true, "320x180 60/1 windowed=1 scaling=0"},
      {"a zero denominator counts as 0 Hz",
       {mode(320, 180, 60, 0), mode(320, 180, 30, 1)},
       true,
       "320x180 30/1 windowed=1 scaling=0"},
      {"vsync off asks for 60/1", {mode(320, 180, 75, 1)}, false, "320x180 60/1 windowed=1 scaling=0"},
  };
  for (const Case& c : cases) {
    g_engineQuitFlag = false;  // the previous case's target system set it when its window closed
    RecordingBackend local;
    // Takes the place of the fixture's backend for one case. The fixture's own is installed again
    // after the loop, when this one is gone.
    local.install();
    local.modes = c.modes;
    CGraInitParam param = gratest::smallParam();
    param.vsync = c.vsync;
    // Called directly, which leaves started false, because the loop ends the module itself.
    Dovk::Gra::initialize(&param);
    std::string detail;
    for (const auto& call : local.calls()) {
      if (call.name == "createSwapChain") detail = call.detail;
    }
    EXPECT_EQ(detail, c.swapChain) << c.what;
    Dovk::Gra::CGraMgrWin::instance()->flip();
    EXPECT_EQ(local.lastSyncInterval, c.vsync ? 1u : 0u) << c.what;
    // The same rule picks the rate of a display change.
    Dovk::Gra::CGraMgrWin::instance()->changeDisplayMode(320, 180, false);
    std::string resize;
    for (const auto& call : local.calls()) {
      if (call.name == "resizeTarget") resize = call.detail;
    }
    // Cutting the swap chain's text before " windowed" leaves the form that resizeTarget logs,
    // such as 320x180 59940/1000.
    EXPECT_EQ(resize, std::string(detail).substr(0, detail.find(" windowed"))) << c.what;
    Dovk::Gra::terminate();
    Dovk::Core::System::CWinTargetSystem::release();
    Dovk::Core::System::CWinTargetSystem::create(nullptr);
  }
  backend.install();
}

TEST_F(GraFixture, NoOutputGives60Hz) {
  // Without an output there is no mode list to choose from, so the rate is the same 60/1 as when
  // no mode has the size.
  backend.outputCount = 0;
  start();
  EXPECT_EQ(lastDetail("createSwapChain"), "320x180 60/1 windowed=1 scaling=0");
}

TEST_F(GraFixture, StartUpFailuresShowTheirNumberedBoxes) {
  struct Case {
    FaultPoint point;
    std::uint32_t times;
    const char* text;
  };
  // Each failing step has a box number of its own, which tells how far the start-up came; 104, a
  // failed allocation, has its own test below. CreateDevice has to fail three times because three
  // driver types are tried: after one or two failures the next type would succeed and no box would
  // appear.
  const std::vector<Case> cases = {
      {FaultPoint::CreateFactory, 1, "ERROR_CODE:80004005\nPROCESS_NUMBER:101\nFailed to initialize the window."},
      {FaultPoint::EnumAdapters, 1, "ERROR_CODE:80004005\nPROCESS_NUMBER:102\nFailed to initialize the window."},
      {FaultPoint::DisplayModeCount, 1, "ERROR_CODE:80004005\nPROCESS_NUMBER:103\nFailed to initialize the window."},
      {FaultPoint::DisplayModeList, 1, "ERROR_CODE:80004005\nPROCESS_NUMBER:105\nFailed to initialize the window."},
      {FaultPoint::AdapterDesc, 1, "ERROR_CODE:80004005\nPROCESS_NUMBER:106\nFailed to initialize the window."},
      {FaultPoint::CreateDevice, 3, "ERROR_CODE:80004005\nPROCESS_NUMBER:107\nFailed to create the DX11 Device."},
      {FaultPoint::CreateSwapChain, 1, "ERROR_CODE:80004005\nPROCESS_NUMBER:108\nFailed to create the swap-chain."},
      {FaultPoint::GetBuffer, 1, "ERROR_CODE:80004005\nPROCESS_NUMBER:109\nFailed to initialize the window."},
      {FaultPoint::CreateRenderTargetView, 1,
       "ERROR_CODE:80004005\nPROCESS_NUMBER:110\nFailed to initialize the window."},
  };
  for (const Case& c : cases) {
    injectFault(c.point, kErrorFail, c.times);
    // A recorder for each case, so that the count of boxes starts at zero.
    testsupport::MessageBoxRecorder recorder;
    CGraInitParam param = gratest::smallParam();
    Dovk::Gra::initialize(&param);
    // Exactly one box: the first failure must not be followed by boxes from later steps.
    ASSERT_EQ(recorder.shown().size(), 1u) << c.text;
    EXPECT_EQ(recorder.shown()[0].text, c.text);
    EXPECT_EQ(recorder.shown()[0].caption, "Error");
    EXPECT_EQ(recorder.shown()[0].icon, platform::MessageBoxIcon::Warning);
    // A start-up that failed is ended in the same way as one that succeeded.
    Dovk::Gra::terminate();
    clearFaults();
    Dovk::Core::System::CWinTargetSystem::release();  // one window per target system
    Dovk::Core::System::CWinTargetSystem::create(nullptr);
  }
}

TEST_F(GraFixture, ModeArrayThatCannotBeAllocatedShowsTheBoxWithoutCode) {
  gratest::useLocale("ja_JP.UTF-8");
  // Allocation fails while this manager is made and set up, and works again before it is deleted.
  cv::memory::failAllocationsForTesting(true);
  auto* manager = new Dovk::Gra::CGraMgrWin;
  manager->init(320, 180, 320, 180, 0);
  cv::memory::failAllocationsForTesting(false);
  delete manager;
  // Box 104 has no ERROR_CODE line, while the same failure in a display change, box 203, gives
  // 8007000e.
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"PROCESS_NUMBER:104\nウィンドウの初期化に失敗しました。"}));
}

TEST_F(GraFixture, ModeArrayThatCannotBeAllocatedInADisplayChangeShowsBox203) {
  start();
  cv::memory::failAllocationsForTesting(true);
  manager().changeDisplayMode(640, 360, false);
  cv::memory::failAllocationsForTesting(false);
  EXPECT_EQ(boxTexts(),
            (std::vector<std::string>{"ERROR_CODE:8007000e\nPROCESS_NUMBER:203\nFailed to resize the window size."}));
  // A failure has to clear the flag, because changes are ignored while it is set.
  EXPECT_FALSE(manager().displayChanging_);
  EXPECT_EQ(manager().screenWidth, 320);
}

TEST_F(GraFixture, DeviceCreationTriesHardwareThenTheSoftwareRenderers) {
  // Both listed types refuse, so the third attempt, type=2, makes the device. No box appears,
  // since a box is due when all three have failed.
  backend.failingDrivers = {{DriverType::Hardware, kErrorUnsupported}, {DriverType::Software, kErrorUnsupported}};
  start();
  EXPECT_EQ(backend.callNames({"createDevice"}).size(), 3u);
  EXPECT_EQ(lastDetail("createDevice"),
            "type=2 flags=" + std::to_string(kCreateBgraSupport | Dovk::Gra::CGraMgrWin::kDeviceFlags));
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(GraFixture, JapaneseLocaleGivesTheJapaneseTexts) {
  // The fixture's constructor chose English; this replaces it before start can show a box.
  gratest::useLocale("ja_JP.UTF-8");
  injectFault(FaultPoint::CreateDevice, kErrorInvalidArg, 3);
  start();
  EXPECT_EQ(
      boxTexts(),
      (std::vector<std::string>{"ERROR_CODE:80070057\nPROCESS_NUMBER:107\nDX11のデバイスの作成に失敗しました。"}));
}

TEST_F(GraFixture, PresentFailureOfALostDeviceShowsBox501AndRecreationRestoresTheDevice) {
  start();
  injectFault(FaultPoint::Present, kErrorFail);
  manager().flip();
  EXPECT_FALSE(manager().deviceLost_);  // other failures are ignored
  injectFault(FaultPoint::Present, kErrorDeviceRemoved);
  manager().flip();
  EXPECT_TRUE(manager().deviceLost_);
  EXPECT_EQ(boxTexts(), (std::vector<std::string>{"ERROR_CODE:887a0005\nPROCESS_NUMBER:501\nDevice Lost!!。"}));

  backend.clearLog();
  EXPECT_EQ(manager().recreateDevice(320, 180, false), 0);
  EXPECT_FALSE(manager().deviceLost_);
  // The recreated swap chain asks for scaling=1, where the one made at start asks for scaling=0.
  EXPECT_EQ(lastDetail("createSwapChain"), "320x180 60/1 windowed=1 scaling=1");
  // kCreateBgraSupport, which the device made at start is asked for, is not among these flags.
  EXPECT_EQ(lastDetail("createDevice"), "type=0 flags=" + std::to_string(Dovk::Gra::CGraMgrWin::kDeviceFlags));
  EXPECT_NE(manager().backBufferTarget_->colorView(), nullptr);
  EXPECT_NE(manager().depthTarget_->depthView(), nullptr);
  EXPECT_EQ(backend.devicesMade, 2u);
  // A display change and a flip have to work with the new device and its views.
  manager().changeDisplayMode(320, 180, false);
  manager().flip();
  // The two presents that failed earlier are not in this count.
  EXPECT_EQ(backend.presents, 1u);
  EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(GraFixture, RecreationFailuresShowBoxesWithBlanksAndReturnTheCode) {
  start();
  struct Case {
    FaultPoint point;
    std::uint32_t times;
    const char* text;
  };
  // These texts have a blank after each line break, unlike the start-up's boxes. One manager goes
  // through all the rows, so a failure at any of these steps has to leave it fit for another
  // attempt.
  const std::vector<Case> cases = {
      {FaultPoint::CreateDevice, 3, "ERROR_CODE:887a0005\n PROCESS_NUMBER:401\n Failed to create the D3D11_device."},
      {FaultPoint::DeviceAdapter, 1, "ERROR_CODE:887a0005\n PROCESS_NUMBER:403\n Failed to create the adapter."},
      {FaultPoint::AdapterFactory, 1, "ERROR_CODE:887a0005\n PROCESS_NUMBER:404\n Failed to create the factory."},
      {FaultPoint::CreateSwapChain, 1, "ERROR_CODE:887a0005\n PROCESS_NUMBER:405\n Failed to create the swapchain."},
      {FaultPoint::GetBuffer, 1, "ERROR_CODE:887a0005\n PROCESS_NUMBER:406\n Failed to get the buffer."},
  };
  for (const Case& c : cases) {
    injectFault(c.point, kErrorDeviceRemoved, c.times);
    testsupport::MessageBoxRecorder recorder;
    EXPECT_EQ(manager().recreateDevice(320, 180, false), kErrorDeviceRemoved);
    ASSERT_EQ(recorder.shown().size(), 1u);
    EXPECT_EQ(recorder.shown()[0].text, c.text);
    clearFaults();
  }
  // A failed view creation returns without a box; the next try succeeds.
  injectFault(FaultPoint::CreateRenderTargetView, kErrorOutOfMemory);
  testsupport::MessageBoxRecorder recorder;
  EXPECT_EQ(manager().recreateDevice(320, 180, false), kErrorOutOfMemory);
  EXPECT_TRUE(recorder.shown().empty());
  // After six failed attempts the same manager still gets its device back.
  EXPECT_EQ(manager().recreateDevice(320, 180, false), 0);
}

TEST_F(GraFixture, DisplayChangeFailuresShowTheirBoxesAndClearTheFlag) {
  start();
  struct Case {
    FaultPoint point;
    Result code;
    const char* text;
  };
  // The rows follow the steps of a display change. The first step tells two failures apart: the
  // unsupported result has the number 201_0 and a text of its own, while a general failure gets
  // 201. Box 203, for a failed allocation, is tested further up.
  const std::vector<Case> cases = {
      {FaultPoint::ContainingOutput, kErrorUnsupported,
       "ERROR_CODE:DXGI_ERROR_UNSUPPORTED\nPROCESS_NUMBER:201_0\nThe specified device interface or feature level is "
       "not supported on this system."},
      {FaultPoint::ContainingOutput, kErrorFail,
       "ERROR_CODE:80004005\nPROCESS_NUMBER:201\nFailed to resize the window size."},
      {FaultPoint::DisplayModeCount, kErrorFail,
       "ERROR_CODE:80004005\nPROCESS_NUMBER:202\nFailed to resize the window size."},
      {FaultPoint::DisplayModeList, kErrorFail,
       "ERROR_CODE:80004005\nPROCESS_NUMBER:204\nFailed to resize the window size."},
      {FaultPoint::ResizeTarget, kErrorFail,
       "ERROR_CODE:80004005\nPROCESS_NUMBER:205\nFailed to resize the window size."},
      {FaultPoint::SetFullscreenState, kErrorFail,
       "ERROR_CODE:80004005\nPROCESS_NUMBER:206\nFailed to resize the window size."},
      {FaultPoint::ResizeBuffers, kErrorFail,
       "ERROR_CODE:80004005\nPROCESS_NUMBER:208\nFailed to resize the window size."},
      {FaultPoint::GetBuffer, kErrorFail, "ERROR_CODE:80004005\nPROCESS_NUMBER:209\nFailed to resize the window size."},
      {FaultPoint::CreateRenderTargetView, kErrorFail,
       "ERROR_CODE:80004005\nPROCESS_NUMBER:210\nFailed to resize the window size."},
  };
  for (const Case& c : cases) {
    injectFault(c.point, c.code);
    testsupport::MessageBoxRecorder recorder;
    // The size differs from the current 320 x 180, so a change that went through by mistake would
    // show as a screenWidth of 640.
    manager().changeDisplayMode(640, 360, true);
    ASSERT_EQ(recorder.shown().size(), 1u) << c.text;
    EXPECT_EQ(recorder.shown()[0].text, c.text);
    EXPECT_FALSE(manager().displayChanging_);
    EXPECT_EQ(manager().screenWidth, 320);  // the change did not complete
  }
  // The steps before a failure stay in force: the target was resized and full screen set.
  EXPECT_TRUE(backend.fullScreen);
  EXPECT_EQ(backend.targetMode.width, 640u);
}

TEST_F(GraFixture, DisplayChangesInTheThreeWindowModes) {
  start();
  // Full screen: mode, full-screen state, buffers, views, depth.
  backend.clearLog();
  manager().changeDisplayMode(1280, 720, true);
  // callNames keeps the order of the log and leaves out calls that are not listed. The views come
  // last because they are made for the resized buffers: a view from before the resize would belong
  // to the old ones.
  EXPECT_EQ(backend.callNames({"resizeTarget", "setFullscreenState", "resizeBuffers", "getBuffer",
                               "createRenderTargetView", "createDepthStencilView"}),
            (std::vector<std::string>{"resizeTarget", "setFullscreenState", "resizeBuffers", "getBuffer",
                                      "createRenderTargetView", "createDepthStencilView"}));
  EXPECT_EQ(lastDetail("resizeTarget"), "1280x720 60/1");
  EXPECT_EQ(lastDetail("resizeBuffers"), "2 1280x720 R8G8B8A8_UNORM 1");
  EXPECT_TRUE(backend.fullScreen);
  EXPECT_TRUE(manager().fullScreen);
  EXPECT_EQ(manager().screenWidth, 1280);
  EXPECT_EQ(manager().depthTarget_->width_, 1280);
  // Windowed again.
  manager().changeDisplayMode(640, 360, false);
  EXPECT_FALSE(backend.fullScreen);
  EXPECT_EQ(manager().screenHeight, 360);
  // Borderless: the target takes the monitor, the buffers the chosen resolution; only the
  // target's size becomes the screen size.
  backend.clearLog();
  manager().resizeTarget(1920, 1080);
  manager().resizeBuffers(960, 544);
  // resizeTarget and resizeBuffers leave the full-screen state alone, unlike changeDisplayMode.
  EXPECT_EQ(backend.count("setFullscreenState"), 0u);
  EXPECT_EQ(lastDetail("resizeBuffers"), "2 960x544 R8G8B8A8_UNORM 1");
  EXPECT_EQ(manager().screenWidth, 1920);
  // This follows the target as well, although the buffers themselves are 960 wide.
  EXPECT_EQ(manager().backBufferWidth, 1920u);
  // The depth target follows the buffers, since it has to match the size of the colour target it
  // is bound with.
  EXPECT_EQ(manager().depthTarget_->width_, 960);
  EXPECT_TRUE(boxes.shown().empty());
}

// A display whose only full-screen mode is 1280 x 800: full screen at 512 x 384 gets that mode,
// and the buffers, the depth target and the screen size follow it; a window keeps the size asked.
// The target is asked for the size wanted either way (the display picks its mode for it).
TEST_F(GraFixture, FullScreenTakesTheModeTheDisplayGivesAndAWindowTheSizeAsked) {
  struct Case {
    bool full;
    const char* target;
    const char* buffers;
    std::int32_t screenWidth, screenHeight;
  };
  // Full screen comes first, so the windowed row also shows that the 1280 x 800 of the display
  // does not stick when the window returns.
  const Case cases[] = {
      {true, "512x384 60/1", "2 1280x800 R8G8B8A8_UNORM 1", 1280, 800},
      {false, "512x384 60/1", "2 512x384 R8G8B8A8_UNORM 1", 512, 384},
  };
  start();
  backend.fullScreenWidth = 1280;
  backend.fullScreenHeight = 800;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.full ? "full screen" : "windowed");
    backend.clearLog();
    manager().changeDisplayMode(512, 384, c.full);
    EXPECT_EQ(lastDetail("resizeTarget"), c.target);
    EXPECT_EQ(lastDetail("resizeBuffers"), c.buffers);
    EXPECT_EQ(manager().screenWidth, c.screenWidth);
    EXPECT_EQ(manager().screenHeight, c.screenHeight);
    EXPECT_EQ(manager().depthTarget_->width_, c.screenWidth);
    EXPECT_EQ(manager().fullScreen, c.full);
  }
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(GraFixture, ChangeWhileAChangeRunsDoesNothing) {
  start();
  backend.clearLog();
  // Set by hand to stand for a change in progress.
  manager().displayChanging_ = true;
  manager().changeDisplayMode(640, 360, true);
  manager().resizeTarget(640, 360);
  manager().resizeBuffers(640, 360);
  // All three requests are turned away before they reach the device.
  EXPECT_TRUE(backend.calls().empty());
  // Put back so that the teardown meets a manager with no change in progress.
  manager().displayChanging_ = false;
}

TEST_F(GraFixture, ChangesAskedForOnAnotherThreadHappenAtTheNextFlip) {
  start();
  backend.clearLog();
  std::thread windowThread([this] { manager().changeDisplayMode(800, 450, false); });
  // Joined before the checks: the request has been made in full and still nothing has been
  // resized. The join also keeps the two threads from using the manager at once.
  windowThread.join();
  EXPECT_EQ(backend.count("resizeTarget"), 0u);
  EXPECT_EQ(manager().screenWidth, 320);
  manager().flip();
  EXPECT_EQ(backend.count("resizeTarget"), 1u);
  EXPECT_EQ(manager().screenWidth, 800);
  // They come after the present of the flip that carries them out.
  const auto order = backend.callNames({"present", "resizeTarget"});
  EXPECT_EQ(order, (std::vector<std::string>{"present", "resizeTarget"}));
}

TEST_F(GraFixture, ScratchBuffersComeFromPowerOfTwoClassesPooledPerFrame) {
  start();
  auto& pool = manager();
  // A request gets the smallest power of two above its size, never one equal to it: 7 bytes fit
  // the 8-byte class, but 8 bytes go to 16. At the upper end 2097151 gives 2097152, and 2097152
  // gives 4194304.
  EXPECT_EQ(pool.getScratchVertexBuffer(8)->desc().byteWidth, 16u);
  EXPECT_EQ(pool.getScratchVertexBuffer(7)->desc().byteWidth, 8u);
  EXPECT_EQ(pool.getScratchVertexBuffer(2097151)->desc().byteWidth, 2097152u);
  EXPECT_EQ(pool.getScratchVertexBuffer(2097152)->desc().byteWidth, 4194304u);
  // 4194304 would need a class above 4 MiB, and there is none, so the answer is an empty Ref.
  EXPECT_FALSE(pool.getScratchVertexBuffer(4194304));
  // Three flips lead through the other sets and back to the one used above.
  pool.flip();
  pool.flip();
  pool.flip();
  backend.clearLog();
  // The set made the one 16-byte buffer its first round asked for, and makes the rest now.
  Ref<Buffer> first = pool.getScratchVertexBuffer(8);
  // These references are dropped at once, and still each call makes another buffer: what was
  // handed out is not given again in the same round, whether or not it is still held. 180 requests
  // less the one existing buffer make 179 creations.
  for (int i = 1; i < 180; ++i) pool.getScratchVertexBuffer(8);
  EXPECT_EQ(backend.count("createBuffer"), 179u);
  Ref<Buffer> extra = pool.getScratchVertexBuffer(8);
  EXPECT_EQ(backend.count("createBuffer"), 180u);
  EXPECT_NE(extra.get(), first.get());
  // The set comes round again three flips later, with the buffers made in it.
  pool.flip();
  EXPECT_NE(pool.getScratchVertexBuffer(8).get(), first.get());
  pool.flip();
  pool.flip();
  backend.clearLog();
  EXPECT_EQ(pool.getScratchVertexBuffer(8).get(), first.get());
  // The request above and these 180 take the 181 buffers the set has made, so none has to be
  // created.
  for (int i = 1; i < 181; ++i) pool.getScratchVertexBuffer(8);
  EXPECT_EQ(backend.count("createBuffer"), 0u);
}

// Nothing is made ahead of a frame's asking: a stage that draws a few quads a frame holds a few
// buffers, not the thousands a set of every class would.
TEST_F(GraFixture, StartMakesNoScratchBuffer) {
  start();
  std::size_t scratch = 0;
  // The log has not been cleared since the backend was installed, so it covers the whole start-up.
  for (const auto& call : backend.calls()) {
    // Dynamic vertex buffers: the scratch pools' kind.
    if (call.name == "createBuffer" && call.detail.find("usage=2 bind=1") != std::string::npos) ++scratch;
  }
  EXPECT_EQ(scratch, 0u);
}

// A set gives back what its rounds no longer hand out once kTrimRounds rounds have passed; what a
// round still uses stays.
TEST_F(GraFixture, ScratchBuffersNoLongerAskedForAreGivenBack) {
  start();
  auto& pool = manager();
  // Kept because the byte counts below ask for this set by its index.
  const int set = pool.poolSet_;
  std::vector<Ref<Buffer>> busyRound;
  for (int i = 0; i < 40; ++i) busyRound.push_back(pool.getScratchVertexBuffer(100));  // 128-byte class
  // The test's own references go, so the 40 buffers counted next are kept by the pool itself.
  busyRound.clear();
  EXPECT_EQ(pool.scratchBytes(set), 40u * 128u);
  // Later rounds of the set ask for three.
  for (std::uint32_t round = 0; round < 2 * Dovk::Gra::CGraMgrWin::kTrimRounds; ++round) {
    // A flip moves on to the next set, so kPoolSets flips come back to this one; the sets between
    // are asked for nothing.
    for (int k = 0; k < Dovk::Gra::CGraMgrWin::kPoolSets; ++k) pool.flip();
    for (int i = 0; i < 3; ++i) pool.getScratchVertexBuffer(100);
  }
  // 37 of the 40 buffers have been given back: 5120 bytes have become 384.
  EXPECT_EQ(pool.scratchBytes(set), 3u * 128u);
}

// A frame that asks for more than a set may hold gets nothing past it, told once, and no box (a
// box is for a buffer the device could not make); the next round of the set has its buffers again.
TEST_F(GraFixture, ScratchBuffersStopAtTheCapOfTheirSet) {
  start();
  auto& pool = manager();
  // 2 MiB is itself a power of two, so it falls in the class above. At 4 MiB each, 16 buffers
  // reach the cap of 64 MiB.
  const std::uint64_t each = 4u << 20;  // the class of a 2 MiB request
  const std::uint64_t fit = Dovk::Gra::CGraMgrWin::kMostScratchBytes / each;
  capture.clear();
  std::vector<Ref<Buffer>> held;
  for (std::uint64_t i = 0; i < fit; ++i) held.push_back(pool.getScratchVertexBuffer(2u << 20));
  for (const Ref<Buffer>& buffer : held) EXPECT_TRUE(buffer);
  EXPECT_FALSE(pool.getScratchVertexBuffer(2u << 20));
  // A request of another class, 128 bytes, is refused as well: the cap counts the bytes of the
  // whole set, not of one class.
  EXPECT_FALSE(pool.getScratchVertexBuffer(100));
  EXPECT_EQ(capture.text(), "draws skipped: the frame's scratch vertex buffers hold 64 MiB, their most\n");
  EXPECT_TRUE(boxes.shown().empty());
  held.clear();
  // Comes back to the full set, whose buffers can be handed out again without making new ones.
  for (int k = 0; k < Dovk::Gra::CGraMgrWin::kPoolSets; ++k) pool.flip();
  EXPECT_TRUE(pool.getScratchVertexBuffer(2u << 20));
}

TEST_F(GraFixture, ScratchBufferThatCannotBeMadeShowsBox301) {
  start();
  injectFault(FaultPoint::CreateBuffer, kErrorOutOfMemory);
  EXPECT_FALSE(manager().getScratchVertexBuffer(100000));
  EXPECT_EQ(
      boxTexts(),
      (std::vector<std::string>{"ERROR_CODE:8007000e\nPROCESS_NUMBER:301\nFailed to create scratch vertex buffer."}));
  // The failed creation must leave nothing behind in the pool that a later request of the same
  // class would be given.
  EXPECT_TRUE(manager().getScratchVertexBuffer(100000));
}

TEST_F(GraFixture, CpuLoadIsTheShareOfAPeriodBetweenFrameStartAndFlip) {
  // Replaces the clock before start, so that the stamps taken during the start-up come from it
  // too.
  testsupport::FakeCounter counter(1'000'000);
  start();
  EXPECT_EQ(manager().getCpuLoad(), 0.0f);
  // One frame at 60 Hz in ticks of the counter; a load of 100 is one such period.
  const std::uint64_t period = Dovk::Core::System::g_performanceFrequency / 60;
  counter.advance(period / 2);
  manager().flip();
  EXPECT_EQ(manager().getCpuLoad(), 0.0f);  // the oldest slot has no frame start yet
  counter.advance(period / 2);
  manager().flip();
  EXPECT_EQ(manager().getCpuLoad(), 0.0f);  // the oldest slot's frame has started but not flipped
  // At the third flip the oldest slot has both of its stamps, half a period apart: (period / 2) /
  // period is 50 percent.
  counter.advance(period / 2);
  manager().flip();
  EXPECT_FLOAT_EQ(manager().getCpuLoad(), 50.0f);
  // A display change starts the stamps over at slot 0: frames whose stamps do not pair up report
  // nothing rather than a wrapped-around difference.
  manager().changeDisplayMode(320, 180, false);
  for (int frame = 0; frame < 4; ++frame) {
    counter.advance(period / 2);
    manager().flip();
    EXPECT_GE(manager().getCpuLoad(), 0.0f) << frame;
    // 200 would be two whole periods of work. A difference that had wrapped round would lie far
    // outside these bounds.
    EXPECT_LE(manager().getCpuLoad(), 200.0f) << frame;
  }
  EXPECT_EQ(manager().getGpuLoad(), 0.0f);
}

TEST_F(GraFixture, QuitFlagTurnsTheFlipIntoTheWindowsTeardown) {
  start();
  backend.clearLog();
  g_engineQuitFlag = true;
  manager().flip();
  EXPECT_EQ(backend.count("present"), 0u);
  // The window is gone already, so the fixture's teardown has to manage without one.
  EXPECT_EQ(manager().window_, nullptr);
}

TEST_F(GraFixture, VerticalBlankCallbackClearsTheSecondCounterOnlyAfterStart) {
  // Not 0 to begin with, so that the check below can see it cleared.
  Dovk::Core::System::g_virtualVBlank.m_vblankCount[1] = 5;
  start();
  ASSERT_NE(Dovk::Core::System::g_vblankCallback.load(), nullptr);
  // Takes the function pointer out of the atomic and calls it in place of a real vertical blank.
  Dovk::Core::System::g_vblankCallback.load()();
  EXPECT_EQ(Dovk::Core::System::g_virtualVBlank.m_vblankCount[1].load(), 0u);
  Dovk::Gra::terminate();
  // The module was ended inside the test to see the callback removed, so the fixture must not end
  // it a second time.
  started = false;
  // A vertical blank after the shutdown must find no callback into a module that has ended.
  EXPECT_EQ(Dovk::Core::System::g_vblankCallback.load(), nullptr);
}

}  // namespace
