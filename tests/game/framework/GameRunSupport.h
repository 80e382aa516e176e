#pragma once
// One run of the game's main function inside a test: a scratch working directory and runtime
// folder (so the single-instance lock is the test's own), a few listed display modes, the message
// boxes and debug output captured, a recording first task, and a script of steps run once per frame
// on the main thread. The run ends when the script is done, or as a failure after a frame limit or
// when a wait for loads passes the hang backstop.
//
// The script is driven from the frame loop's animation advance or freeze call site, which every
// frame passes through whether the window is active or not. Messages are posted to the real window
// and handled by the game's window procedure on the window thread; a step waits until they have
// been handled (a marker message seen by the target system's message hook).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/framework/FrameworkHooks.h"
#include "game/framework/GameMain.h"
#include "game/framework/GameState.h"
#include "game/framework/LoadManager.h"
#include "game/framework/MissingHook.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Task.h"
#include "platform/ui/Window.h"
#include "source/Core/Core.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/GraUtil/GraUtil.h"
#include "tests/game/framework/FrameworkTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace Tavrin;

namespace gameruntest {

// The value of a key in the written settings file, or "" without it.
inline std::string writtenSetting(const std::string& key) {
  std::ifstream in("settings.ini", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

// What the first task saw; it lives in the run, the task itself belongs to the scheduler.
struct stcTaskRecord {
  int setups = 0;
  int updates = 0;
  int draws2D = 0;
  int scenes2D = 0;  // 2D passes inside a recorded scene: the frame is drawn and presented
  int draws3D = 0;
  int exits = 0;
  // The main renderer as the last 3D and 2D passes found it.
  struct stcRendererSeen {
    std::uint32_t stateA = 0, stateB = 0;
    std::int32_t sortMode = -1;
    std::uint32_t clearColor = 0;
    float clearDepth = 0.0f;
    std::int32_t clearStencil = -1;
    Dovk::Core::SMatrix44 projection{};
  };
  stcRendererSeen renderer3D, renderer2D;
};

inline void noteRenderer(stcTaskRecord::stcRendererSeen& seen) {
  Dovk::Gra::Renderer::CGraRenderer* renderer = Dovk::Framework::GraUtil::g_graUtilRenderer;
  // A late frame skips drawing but still runs the passes' logic, outside any scene: only a drawn
  // frame's renderer state counts, or a slow start-up would record the renderer's defaults.
  if (renderer == nullptr || renderer->commandList().renderStatus_ != Dovk::Gra::Renderer::RENDER_STATUS_IN_SCENE)
    return;
  seen = {renderer->renderState_.a, renderer->renderState_.b, renderer->sortMode_,  renderer->clearColor_,
          renderer->clearDepth_,    renderer->clearStencil_,  renderer->projection_};
}

// A first task that counts its calls and marks its exit in the debug output.
class clsTask_Recording : public clsTask {
 public:
  explicit clsTask_Recording(stcTaskRecord& record) : record_(record) {}
  int getKind() const override { return kTaskKindGameStart; }
  void setup(int) override {
    ++record_.setups;
    stcTaskState state;
    state.id = 0;
    state.onUpdate = [this] { ++record_.updates; };
    state.onDraw2D = [this] {
      ++record_.draws2D;
      noteRenderer(record_.renderer2D);
      Dovk::Gra::Renderer::CGraRenderer* renderer = Dovk::Framework::GraUtil::g_graUtilRenderer;
      if (renderer != nullptr && renderer->commandList().renderStatus_ == Dovk::Gra::Renderer::RENDER_STATUS_IN_SCENE) {
        ++record_.scenes2D;
      }
    };
    state.onDraw3D = [this] {
      ++record_.draws3D;
      noteRenderer(record_.renderer3D);
    };
    registerStates(&state, 1);
    pendingStateId = 0;
  }
  void init() override {}
  void exit() override {
    ++record_.exits;
    Dovk::Core::debugPrintf("test: task exit, settings.ini %s\n",
                            std::filesystem::exists("settings.ini") ? "written" : "missing");
    clsTask::exit();
  }

 private:
  stcTaskRecord& record_;
};

inline std::atomic<std::uint64_t>& lastMarkerSeen() {
  static std::atomic<std::uint64_t> seen{0};
  return seen;
}

constexpr std::uint32_t kMarkerMessage = platform::kMsgApp + 0x321;

inline int markerHook(platform::MessageRecord* message) {
  if (message->message == kMarkerMessage) lastMarkerSeen() = message->wParam;
  return 0;
}

class GameRun {
 public:
  using Step = std::function<bool()>;

  GameRun() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr) previousRuntime_ = runtime;
    setenv("XDG_RUNTIME_DIR", scratch_.path().c_str(), 1);
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    setenv("LANG", "en_US.UTF-8", 1);
    platform::setDisplayModesForTesting(&modes_);
    platform::setScreenSizeForTesting(1024, 768);
    // A process runs the game once; tests run in one process start each run afresh.
    resetGameState();
    g_engineQuitFlag = false;
    lastMarkerSeen() = 0;
    g_frameworkHooks.createStartTask = [this] { return new clsTask_Recording(task); };
    g_missingHookObserver = [this](const char* call) { onHookCall(call); };
    // The calls of the animation objects' hooks are counted with the reports of missing hooks: the
    // script runs at the registry's advance (or freeze) of each frame.
    const auto watch = [this](const char* call) { return [this, call] { onHookCall(call); }; };
    g_frameworkHooks.startAnimeObjects = watch("startAnimeObjects");
    g_frameworkHooks.animeRegistryAdvance = watch("animeRegistryAdvance");
    g_frameworkHooks.animeRegistryFreeze = watch("animeRegistryFreeze");
    g_frameworkHooks.animeRegistryClear = watch("animeRegistryClear");
    g_frameworkHooks.clearEffects = watch("clearEffects");
  }
  ~GameRun() {
    resetGameState();
    platform::setDisplayModesForTesting(nullptr);
    platform::setScreenSizeForTesting(-1, -1);
    if (previousRuntime_.empty()) {
      unsetenv("XDG_RUNTIME_DIR");
    } else {
      setenv("XDG_RUNTIME_DIR", previousRuntime_.c_str(), 1);
    }
  }

  const std::string& folder() const { return scratch_.path(); }

  void writeSettings(const std::string& lines) {
    std::ofstream out("settings.ini", std::ios::binary);
    out << "[Settings]\n" << lines;
  }

  // A step runs once per frame until it returns true.
  void step(Step function) { steps_.push_back(std::move(function)); }
  void frames(int count) {
    auto left = std::make_shared<int>(count);
    step([left] { return --*left <= 0; });
  }
  void check(std::function<void()> function) {
    step([function] {
      function();
      return true;
    });
  }
  // Posts the messages to the game window, then waits until the window thread has handled them.
  void post(std::vector<platform::MessageRecord> messages) {
    auto marker = std::make_shared<std::uint64_t>(0);
    step([this, messages, marker] {
      const platform::WindowHandle window = window_();
      for (const platform::MessageRecord& message : messages) {
        platform::postMessage(window, message.message, message.wParam, message.lParam);
      }
      *marker = ++markers_;
      platform::postMessage(window, kMarkerMessage, *marker, 0);
      return true;
    });
    step([marker] { return lastMarkerSeen() >= *marker; });
  }
  void post(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) {
    post({{nullptr, message, wParam, lParam}});
  }
  // Lets queued display changes run at the next presents and the size messages they cause be
  // handled.
  void settle() {
    post({});
    frames(2);
    post({});
    frames(2);
  }

  // Runs the game with the target system as the program's entry does; returns gameMain's result.
  int run() { return Dovk::Core::System::winMain(gameMain); }
  // Steps of the script not finished when the run ended.
  std::size_t stepsLeft() const { return steps_.size(); }

  // Lines of the debug output that start with one of the prefixes, in order.
  std::vector<std::string> lines(const std::vector<std::string>& prefixes) const {
    std::vector<std::string> found;
    for (const std::string& line : testsupport::splitLines(capture.text())) {
      for (const std::string& prefix : prefixes) {
        if (line.rfind(prefix, 0) == 0) {
          found.push_back(line);
          break;
        }
      }
    }
    return found;
  }
  // How often the call was made through a watched hook or reported as a missing one.
  int hookCallCount(const std::string& call) const {
    std::lock_guard lock(mutex_);
    int count = 0;
    for (const std::string& seen : calls_) count += seen == call ? 1 : 0;
    return count;
  }

  static Dovk::Gra::CGraMgrWin& graphics() { return *Dovk::Gra::CGraMgrWin::instance(); }
  static Dovk::Core::System::CWinTargetSystem& target() { return *Dovk::Core::System::CWinTargetSystem::s_singleton; }
  // The swap chain's buffer size and whether it is windowed.
  static platform::gfx::SwapChainDesc swapChain() {
    platform::gfx::SwapChainDesc desc;
    graphics().swapChain_->getDesc(desc);
    return desc;
  }

  // Runs first at each frame's script point (the update of the frame).
  std::function<void()> everyFrame;
  int frame = 0;           // frames so far (counted where the script runs)
  int loadWaitFrames = 0;  // of those, the frames in which the loads held the task
  // The frames that did not wait for loads.
  int framesRun() const { return frame - loadWaitFrames; }
  // The run fails once more frames than this have run without the script ending. Frames that wait
  // for loads are not counted: a load lasts as long as its threads take, which the game's clock
  // does not pace (a test clock that finds every frame late turns the loop thousands of times
  // through one load), so each wait is bounded by this much real time instead.
  int frameLimit = 1500;
  std::chrono::milliseconds loadWaitBackstop = testsupport::kHangBackstop;
  stcTaskRecord task;
  testsupport::MessageBoxRecorder boxes;
  testsupport::DebugCapture capture;

 private:
  static platform::WindowHandle window_() { return target().m_window.load(); }

  void onHookCall(const char* call) {
    {
      std::lock_guard lock(mutex_);
      calls_.emplace_back(call);
    }
    Dovk::Core::debugPrintf("hook: %s\n", call);
    const std::string name = call;
    if (name == "animeRegistryAdvance" || name == "animeRegistryFreeze") onFrame();
  }

  // Where the run stands, for a failure to tell.
  std::string whereTheRunStands() const {
    std::ostringstream where;
    where << "frames run: " << framesRun() << ", frames waited for loads: " << loadWaitFrames;
    if (waitingSince_) {
      where << " (this wait "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - *waitingSince_)
                   .count()
            << " ms)";
    }
    where << "; step " << stepsDone_ + 1 << " of " << stepsDone_ + steps_.size() << " of the script; task kind "
          << (g_currentTask != nullptr ? g_currentTask->getKind() : 0) << ", task switch state " << g_taskSwitchState
          << ", load mode " << getLoadManager().mode << ", load items queued";
    for (int queue = 0; queue < clsLoadManager::kQueueCount; ++queue) where << " " << getLoadManager().queueSize(queue);
    return where.str();
  }

  // Main thread, once per frame.
  void onFrame() {
    ++frame;
    if (frame == 1) target().m_messageHook = markerHook;
    clsScreenInfo& info = getScreenInfo();
    const auto now = std::chrono::steady_clock::now();
    if (taskWaitsForLoads()) {
      ++loadWaitFrames;
      if (!waitingSince_) waitingSince_ = now;
    } else {
      waitingSince_.reset();
    }
    const bool overLimit = framesRun() > frameLimit;
    if (overLimit || (waitingSince_ && now - *waitingSince_ > loadWaitBackstop)) {
      if (overLimit) {
        ADD_FAILURE() << "the script did not end within " << frameLimit << " frames; " << whereTheRunStands();
      } else {
        ADD_FAILURE() << "a wait for loads lasted more than " << loadWaitBackstop.count() << " ms; "
                      << whereTheRunStands();
      }
      steps_.clear();
      info.quit = 1;
      return;
    }
    if (everyFrame) everyFrame();
    if (steps_.empty()) {
      Dovk::Core::debugPrintf("script: done at frame %d; the game ends\n", frame);
      info.quit = 1;
      return;
    }
    if (steps_.front()()) {
      steps_.pop_front();
      Dovk::Core::debugPrintf("script: step %d done at frame %d\n", ++stepsDone_, frame);
    }
  }

  frameworktest::ScratchDirectory scratch_;
  std::string previousRuntime_;
  const std::vector<platform::DisplayMode> modes_ = {{640, 360}, {640, 400}, {1024, 768}, {1280, 720}};
  std::deque<Step> steps_;
  std::uint64_t markers_ = 0;
  int stepsDone_ = 0;
  // Since when the loads have held the task, while they do.
  std::optional<std::chrono::steady_clock::time_point> waitingSince_;
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

}  // namespace gameruntest
