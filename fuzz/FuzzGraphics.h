#pragma once
// The graphics module as the fuzz targets that draw use it: the Core module, the target system and
// the graphics module on the recording device with a small window and a renderer, started once for
// the whole run (the targets keep it for the life of the process). A target that draws shows each
// frame (flip) and clears the device's log, so that neither the scratch buffers nor the log grow.
#include <cstdint>
#include <memory>

#include "platform/gfx/RecordingDevice.h"
#include "source/Core/Core.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/Gra/Gra.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/GraUtil/GraUtil.h"

struct stcFuzzGraphics {
  // onceHeapMiB: the room of each of the once heap's two parts, for what a frame draws.
  explicit stcFuzzGraphics(std::uint32_t onceHeapMiB = 1) {
    // The targets look at no draw: copying each one's state and data would cost most of a frame.
    backend.keepDraws = false;
    backend.install();
    Dovk::Core::initialize();
    Dovk::Core::System::CWinTargetSystem::create(nullptr);
    Dovk::Gra::CGraInitParam param;
    param.gpuLocalUnits = 1;
    param.gpuIoMapUnits = 1;
    param.onceHeapIomapMiB = onceHeapMiB;
    param.onceHeapSysMiB = onceHeapMiB;
    param.windowWidth = 320;
    param.windowHeight = 180;
    param.backBufferWidth = 320;
    param.backBufferHeight = 180;
    Dovk::Gra::initialize(&param);
    Dovk::Framework::GraUtil::initialize();
    renderer = std::make_unique<Dovk::Gra::Renderer::CGraRenderer>();
  }
  platform::gfx::RecordingBackend backend;
  std::unique_ptr<Dovk::Gra::Renderer::CGraRenderer> renderer;
};
