#pragma once
// Start-up of the graphics module for tests: the Core module, the target system and the graphics
// module on the recording device (or on OpenGL), with small heaps, an English locale and the
// message boxes and debug output captured.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gfx/GfxFault.h"
#include "platform/gfx/RecordingDevice.h"
#include "source/Core/Core.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/Gra/Gra.h"
#include "source/Gra/win/GraMgrWin.h"
#include "tests/support/TestSupport.h"

namespace gratest {

inline void useLocale(const char* lang) {
  unsetenv("LC_ALL");
  unsetenv("LC_MESSAGES");
  setenv("LANG", lang, 1);
}

// Small heaps keep the tests quick; the window is small too.
inline Dovk::Gra::CGraInitParam smallParam() {
  Dovk::Gra::CGraInitParam param;
  param.gpuLocalUnits = 1;
  param.gpuIoMapUnits = 1;
  param.onceHeapIomapMiB = 1;
  param.onceHeapSysMiB = 1;
  param.windowWidth = 320;
  param.windowHeight = 180;
  param.backBufferWidth = 320;
  param.backBufferHeight = 180;
  return param;
}

struct GraFixture : testing::Test {
  explicit GraFixture(bool recording = true) {
    if (recording) backend.install();
    useLocale("en_US.UTF-8");
    g_engineQuitFlag = false;
    Dovk::Core::initialize();
    Dovk::Core::System::CWinTargetSystem::create(nullptr);
  }
  ~GraFixture() override {
    if (started) Dovk::Gra::terminate();
    Dovk::Core::System::CWinTargetSystem::release();
    Dovk::Core::terminate();
    platform::gfx::clearFaults();
    platform::setDisplayModesForTesting(nullptr);
    g_engineQuitFlag = false;
  }
  void start(const Dovk::Gra::CGraInitParam& param = smallParam()) {
    Dovk::Gra::initialize(&param);
    started = true;
  }
  Dovk::Gra::CGraMgrWin& manager() { return *Dovk::Gra::CGraMgrWin::instance(); }
  // The detail of the last logged call of that name.
  std::string lastDetail(const std::string& name) const {
    std::string detail = "<none>";
    for (const auto& call : backend.calls()) {
      if (call.name == name) detail = call.detail;
    }
    return detail;
  }
  std::vector<std::string> boxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : boxes.shown()) texts.push_back(box.text);
    return texts;
  }

  platform::gfx::RecordingBackend backend;
  testsupport::MessageBoxRecorder boxes;
  testsupport::DebugCapture capture;
  bool started = false;
};

}  // namespace gratest
