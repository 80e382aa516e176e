#pragma once
// The graphics module: started after the Core and File modules, stepped once per frame, stopped
// after the modules that draw through it. Main thread only.
#include <cstdint>

namespace Dovk::Gra {

// Start-up parameters; the constructor sets the defaults.
struct CGraInitParam {
  std::uint32_t reserved = 1024;      // not read by the graphics module
  std::uint32_t gpuLocalUnits = 512;  // first graphics heap, in units of 3 MiB
  std::uint32_t gpuIoMapUnits = 256;  // second graphics heap, in units of 3 MiB
  std::uint32_t onceHeapIomapMiB = 128;
  std::uint32_t onceHeapSysMiB = 64;
  std::uint32_t windowWidth = 1920;
  std::uint32_t windowHeight = 1080;
  std::uint32_t backBufferWidth = 1920;  // used only in borderless mode
  std::uint32_t backBufferHeight = 1080;
  bool fullScreen = false;
  bool borderless = false;                // ignored when fullScreen is set
  std::uint32_t reservedSize = 32000000;  // not read by the graphics module
  const char* windowTitle = "DovkWin";
  std::uint32_t iconId = 0;
  bool vsync = true;  // present on the vertical blank, at the display mode's own rate
};

// Null takes the defaults. Always 0: device failures are reported by the manager's boxes.
int initialize(const CGraInitParam* param);
int update();
int terminate();

}  // namespace Dovk::Gra
