/*
 * Starts, steps and stops the graphics singletons in one place. initialize sets up the graphics
 * memory first, then the format and shader managers, the device with its window, and the texture
 * manager; it installs the IMY hooks last, so packed images are expanded only once all of that has
 * been set up. update steps those singletons that exist, and terminate takes the hooks away before
 * it releases anything.
 */
#include "source/Gra/Gra.h"

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Debug/DeveMenu.h"
#include "source/File/PackedData.h"
#include "source/Gra/EffctShader/GraEffectShaderMgr.h"
#include "source/Gra/GraShaderMgr.h"
#include "source/Gra/GraTexInfoMenu.h"
#include "source/Gra/GraTexMgr.h"
#include "source/Gra/base/GraDelayFreeMgr.h"
#include "source/Gra/base/GraIndexBuffer.h"
#include "source/Gra/base/GraMemMgr.h"
#include "source/Gra/base/GraOnceHeap.h"
#include "source/Gra/base/GraVertexFormatMgr.h"
#include "source/Gra/decoder/ImyFormat.h"
#include "source/Gra/win/GraMgrWin.h"

namespace Dovk::Gra {

namespace {

// The file layer's IMY hooks over the decoders' functions. The file layer hands expand a
// destination of exactly rowBytes x rows bytes.
int imyGetInfoHook(const void* data, std::uint32_t dataSize, std::uint32_t* width, std::uint32_t* height,
                   std::uint32_t* bitsPerPixel, std::uint32_t* paletteCount) {
  return imyGetInfo(data, dataSize, width, height, bitsPerPixel, paletteCount);
}

// The result goes back to the file layer, where 0 makes decodeLoaded treat the block as damaged
// and fail the read.
int imyExpandHook(void* destination, const void* data, std::uint32_t dataSize, std::uint32_t rowBytes,
                  std::uint32_t rows) {
  const std::size_t destinationSize = static_cast<std::size_t>(rowBytes) * rows;
  return static_cast<int>(imyExpand(destination, destinationSize, data, dataSize, rowBytes, rows));
}

}  // namespace

int initialize(const CGraInitParam* param) {
  Core::printLogHeader("Gra", "initialize", true);
  const CGraInitParam defaults;
  const CGraInitParam& p = param != nullptr ? *param : defaults;

  // These units are 3 MiB each, so the default 512 and 256 ask for 1536 MiB and 768 MiB; the once
  // heap below takes plain MiB.
  CGraMemMgr::create(p.gpuLocalUnits, p.gpuIoMapUnits);
  CGraOnceHeap::create(p.onceHeapIomapMiB, p.onceHeapSysMiB);
  CGraVertexFormatMgr::create();
  CGraDelayFreeMgr::create();
  CGraShaderMgr::create();
  CGraEffectShaderMgr::create();
  const SVertexAttribute clearAttributes[] = {{VERTEX_ATTR_FLOAT32, 2}};
  if (CGraVertexFormatMgr::s_singleton != nullptr)
    CGraVertexFormatMgr::s_singleton->createVertexFormat(clearAttributes, 1, "ClearV");

  CGraMgr::create();
  if (CGraMgrWin* manager = CGraMgrWin::instance()) {
    manager->windowTitle = p.windowTitle;
    manager->iconId = p.iconId;
    manager->vsync = p.vsync;
    // Full screen wins over borderless: with both set the mode is 1 and the back buffer follows
    // the window size. Only mode 2 takes the separate size, so a 1280x720 borderless window keeps
    // the default 1920x1080 back buffer.
    const std::int32_t mode = p.fullScreen ? 1 : (p.borderless ? 2 : 0);
    const bool separateBuffer = mode == 2;
    manager->init(p.windowWidth, p.windowHeight, separateBuffer ? p.backBufferWidth : p.windowWidth,
                  separateBuffer ? p.backBufferHeight : p.windowHeight, mode);
  }

  CGraTexMgr::create();
  createSharedIndexBuffer();
  if (Core::Debug::CDeveMenuMgr::s_singleton != nullptr) {
    Core::Debug::CDeveMenuMgr::s_singleton->addPage(new CGraTexInfoMenu());
  }
  // From now on IMY images stored in packed files are expanded as they are read.
  File::setImyHooks(imyGetInfoHook, imyExpandHook);
  Core::printLogFooter();
  return 0;
}

int update() {
  if (CGraDelayFreeMgr::s_singleton != nullptr) CGraDelayFreeMgr::s_singleton->step();
  if (CGraTexMgr::s_singleton != nullptr) CGraTexMgr::s_singleton->update();
  if (CGraOnceHeap::s_singleton != nullptr) CGraOnceHeap::s_singleton->flip(true);
  return 0;
}

int terminate() {
  File::setImyHooks(nullptr, nullptr);
  // The menu's texture goes back while the texture manager still exists; after that manager's
  // release this call would only clear the pointer.
  CGraTexInfoMenu::releaseShownTexture();
  releaseSharedIndexBuffer();
  CGraTexMgr::release();
  CGraMgr::release();
  CGraOnceHeap::release();
  CGraVertexFormatMgr::release();
  CGraShaderMgr::release();
  CGraMemMgr::release();
  CGraDelayFreeMgr::release();
  CGraEffectShaderMgr::release();
  releaseSharedIndexBuffer();  // already empty
  return 0;
}

}  // namespace Dovk::Gra
