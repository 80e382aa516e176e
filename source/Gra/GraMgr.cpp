#include "source/Gra/GraMgr.h"

#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/Memory/Corvel/cvMemory.h"
#include "source/Core/Singleton.h"
#include "source/Core/system/VirtualVBlank.h"
#include "source/Gra/Renderer/GraRenderTarget.h"
#include "source/Gra/win/GraMgrWin.h"

namespace Dovk::Gra {

CGraMgr* CGraMgr::s_singleton = nullptr;
std::recursive_mutex CGraMgr::s_useMutex;

void CGraMgr::create() {
  CGraMgrWin* made = nullptr;
  if (s_singleton != nullptr) made = static_cast<CGraMgrWin*>(s_singleton);
  Core::createSingleton(made, "CGraMgr", DOVK_HERE);
  std::lock_guard lock(s_useMutex);
  s_singleton = made;
}

void CGraMgr::release() {
  CGraMgrWin* made = static_cast<CGraMgrWin*>(s_singleton);
  {
    // The window thread goes on sending messages while the manager is taken apart (hiding the
    // window sends some): from here on it finds no manager.
    std::lock_guard lock(s_useMutex);
    s_singleton = nullptr;
  }
  Core::releaseSingleton(made, "CGraMgr", DOVK_HERE);
}

CGraMgr::~CGraMgr() {
  delete backBufferTarget_;
  delete depthTarget_;
  backBufferTarget_ = nullptr;
  depthTarget_ = nullptr;
}

namespace {
// A slot whose flip call is not after its frame start has no load to report: its flip has not
// happened yet (the slot the first frame starts in), or a display change reset the write index
// and the two stamps belong to different frames.
float loadOf(std::uint64_t start, std::uint64_t end, std::uint64_t frequency) {
  if (end <= start) return 0.0f;
  const std::uint64_t elapsed = end - start;
  const auto rate = static_cast<std::uint64_t>(g_vblankRate.load() > 0 ? g_vblankRate.load() : 60);
  const std::uint64_t period = frequency / rate;
  if (elapsed == 0 || period == 0) return 0.0f;
  const std::uint64_t hundredths = elapsed * 10000 / period;
  return static_cast<float>(hundredths) / 100.0f;
}
}  // namespace

float CGraMgr::getGpuLoad() { return loadOf(gpuBegin_[oldestSlot_], gpuEnd_[oldestSlot_], gpuFrequency_); }

// A slot whose frame has not started yet (start 0) has no load to report.
float CGraMgr::getCpuLoad() {
  if (frameStart_[oldestSlot_] == 0) return 0.0f;
  return loadOf(frameStart_[oldestSlot_], flipCall_[oldestSlot_], Core::System::g_performanceFrequency);
}

}  // namespace Dovk::Gra
