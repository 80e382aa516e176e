#pragma once
// The graphics manager on the platform's graphics device. Everything runs on the main thread
// (the thread that called init) except onVBlank, which the vertical-blank thread calls. Display
// changes asked for on another thread (the window procedure's) are queued and carried out on the
// main thread at the next flip.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/gfx/GfxDevice.h"
#include "platform/kernel/ThreadOwner.h"
#include "platform/ui/Window.h"
#include "source/Gra/GraMgr.h"

namespace Dovk::Gra {

// Device states made at start-up, used by the command executors and the parameter buffers.
// Rasterizer index = 3 x winding (0 clockwise, 1 counter-clockwise front faces) + cull (0 none,
// 1 front, 2 back). Sampler index = 3 x filter (0 point, 1 linear) + address (0 clamp, 1 wrap,
// 2 border).
extern platform::gfx::Ref<platform::gfx::RasterizerState> g_rasterizerStates[6];
extern platform::gfx::Ref<platform::gfx::SamplerState> g_samplerStates[6];

class CGraMgrWin : public CGraMgr {
 public:
  static constexpr int kPoolSets = 3;
  static constexpr int kSizeClasses = 20;
  // Scratch buffers are made as frames ask for them, not ahead: a pool set holds what the frames
  // of its round use. A pool set holds at most kMostScratchBytes of buffers, far above what any
  // stage draws in a frame (its vertices come from the per-frame area of the once heap); a frame
  // past it has the draws that find no buffer skipped, told once a frame. What a set has not
  // handed out in the kTrimRounds rounds before is given back, so a stage left behind does not
  // keep the buffers it needed.
  static constexpr std::uint64_t kMostScratchBytes = std::uint64_t{64} << 20;
  static constexpr std::uint32_t kTrimRounds = 600;
  // Added to every device's creation flags: builds with assertions have the device ask the driver
  // whether each creation failed; release builds leave that wait for the driver out of the frames
  // that create buffers.
#ifdef NDEBUG
  static constexpr std::uint32_t kDeviceFlags = 0;
#else
  static constexpr std::uint32_t kDeviceFlags = platform::gfx::kCreateDebug;
#endif

  CGraMgrWin();
  ~CGraMgrWin() override;

  // The manager CGraMgr::create made: the one kind of graphics manager there is. Null before it
  // and after its release.
  static CGraMgrWin* instance() { return static_cast<CGraMgrWin*>(s_singleton); }

  // The manager for code that may run on another thread than the main one (the window
  // procedure's): empty before it is made and once its release has begun, and while another
  // thread holds one the release waits. The main thread, which releases it, holds no lock: a
  // display change it runs may wait for the window thread.
  class Use {
   public:
    Use() : lock_(s_useMutex), manager_(instance()) {
      if (manager_ != nullptr && manager_->onMainThread()) lock_.unlock();
    }
    CGraMgrWin* operator->() const { return manager_; }
    explicit operator bool() const { return manager_ != nullptr; }

   private:
    std::unique_lock<std::recursive_mutex> lock_;
    CGraMgrWin* manager_;
  };

  // mode 0 windowed, 1 full screen, 2 borderless. Failures show an error box and end it early.
  void init(std::uint32_t windowWidth, std::uint32_t windowHeight, std::uint32_t backWidth, std::uint32_t backHeight,
            std::int32_t mode);
  // After a device loss: 0 on success or the failing call's negative code.
  std::int32_t recreateDevice(std::uint32_t width, std::uint32_t height, bool fullScreen);
  void changeDisplayMode(std::uint32_t width, std::uint32_t height, bool fullScreen);
  void resizeTarget(std::uint32_t width, std::uint32_t height);
  void resizeBuffers(std::uint32_t width, std::uint32_t height);
  void teardownWindow();

  void bindDefaultTargets(Renderer::CGraRenderer* renderer) override;
  void flip() override;
  void onVBlank() override;
  void reserved() override {}

  // A retained dynamic vertex buffer of more than size bytes from the current pool set; empty
  // for 4 MiB and more, when one cannot be made, or when the set holds kMostScratchBytes.
  platform::gfx::Ref<platform::gfx::Buffer> getScratchVertexBuffer(std::uint32_t size);
  // Bytes of the buffers a pool set holds.
  std::uint64_t scratchBytes(int set) const { return scratchBytes_[set]; }

  // Display changes queued by other threads, carried out now; flip calls it. Main thread only.
  void runQueuedDisplayChanges();
  bool onMainThread() const { return mainThread_.isCurrent(); }
  // A display change is queued or being carried out. Any thread; the window procedure asks it so
  // that the size messages a change causes do not ask for another change.
  bool displayChangePending();

  // Written on the main thread; the game's window procedure reads them on the window thread.
  std::atomic<std::int32_t> screenWidth{0};
  std::atomic<std::int32_t> screenHeight{0};
  platform::gfx::Ref<platform::gfx::RenderTargetView> backBufferView_;
  platform::gfx::Ref<platform::gfx::SwapChain> swapChain_;
  bool vsync = true;
  std::uint32_t backBufferWidth = 0;
  std::uint32_t backBufferHeight = 0;
  std::atomic<bool> started{false};
  std::int32_t timestampWriteIndex_ = 0;
  bool presenting = false;

  struct SScratchClass {
    std::vector<platform::gfx::Ref<platform::gfx::Buffer>> buffers;
    std::uint32_t handedOut = 0;
    std::uint32_t peak = 0;  // most handed out in one round since the last trim
  };
  SScratchClass scratchPools_[kPoolSets][kSizeClasses];
  std::int32_t poolSet_ = 0;

  bool deviceLost_ = false;
  std::atomic<bool> displayChanging_{false};

  void* instance_ = nullptr;
  platform::WindowHandle window_ = nullptr;
  const char* windowTitle = "DovkWin";
  std::uint32_t iconId = 0;
  bool fullScreen = false;
  bool borderless = false;
  std::uint32_t windowWidth_ = 0;
  std::uint32_t windowHeight_ = 0;

 private:
  struct SRate {
    std::uint32_t numerator = 60;
    std::uint32_t denominator = 1;
  };
  struct SDisplayRequest {
    enum Kind { CHANGE_MODE, RESIZE_TARGET, RESIZE_BUFFERS } kind;
    std::uint32_t width;
    std::uint32_t height;
    bool fullScreen;
  };

  // The refresh rate of the output's modes for width x height (rate rule); the box numbers of the
  // three listing steps are given. False after a box.
  bool chooseRate(platform::gfx::Output* output, std::uint32_t width, std::uint32_t height, const char* countBox,
                  const char* allocBox, const char* fillBox, bool boxes, SRate& rate, bool& exact);
  // The swap-chain mode for width x height at the chosen rate, or at 60/1 without vsync.
  platform::gfx::ModeDesc deviceMode(std::uint32_t width, std::uint32_t height, const SRate& chosen) const;
  // A swap chain of two buffers for the window, tied to it without the platform's own mode keys.
  platform::gfx::Result makeSwapChain(platform::gfx::Factory* factory, const platform::gfx::ModeDesc& mode,
                                      bool windowed);
  // The view of swap-chain buffer 0 into backBufferView_; the box of the failed step (getting the
  // buffer, making the view) is shown when one is given.
  platform::gfx::Result makeBackBufferView(const char* bufferBox, const char* viewBox);
  // The depth target made again at the new size in its own format; depthTarget_ must exist.
  void remakeDepthTarget(std::uint32_t width, std::uint32_t height);
  // After a display change: the screen and the back buffer are width x height.
  void setScreenSize(std::uint32_t width, std::uint32_t height);
  // Steps 5 and 6 of a display change: new buffers and the back-buffer view. False on a failure.
  bool rebuildBackBuffer(std::uint32_t width, std::uint32_t height, bool boxes);
  void makeStateTables();
  bool queueIfOffThread(SDisplayRequest::Kind kind, std::uint32_t width, std::uint32_t height, bool full);

  // Starts the current pool set's next round: its counts of the round before count toward the
  // classes' peaks, and every kTrimRounds rounds each class keeps only its peak of buffers.
  void startScratchRound();

  std::uint64_t scratchBytes_[kPoolSets] = {};
  std::uint32_t scratchRounds_[kPoolSets] = {};
  bool scratchCapTold_ = false;  // this frame
  platform::ThreadOwner mainThread_;
  std::mutex requestMutex_;
  std::vector<SDisplayRequest> requests_;
};

// The box texts of the graphics manager, by box number ("101" ... "501", "201_0").
// The code is printed as "%x"; Japanese texts are used for locale 1041 where a box has one.
void showGraErrorBox(const char* box, std::int32_t code);

}  // namespace Dovk::Gra
