#include "game/framework/GameMain.h"

#include <iterator>
#include <string>
#include <vector>

#include "game/framework/Cursor.h"
#include "game/framework/DrawBuffers.h"
#include "game/framework/FramePacer.h"
#include "game/framework/FrameworkHooks.h"
#include "game/framework/GameOptions.h"
#include "game/framework/GameShaders.h"
#include "game/framework/GameText.h"
#include "game/framework/GameWindowProc.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/MissingHook.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Settings.h"
#include "game/framework/SoundManager.h"
#include "game/framework/SteamAchievement.h"
#include "game/framework/Task.h"
#include "game/framework/TextureManager.h"
#include "platform/image/PngWriter.h"
#include "platform/kernel/Process.h"
#include "platform/kernel/SystemMutex.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Window.h"
#include "source/Core/Core.h"
#include "source/Core/Debug/DebugPrint.h"
#include "source/Core/system/VirtualVBlank.h"
#include "source/Core/system/WinTargetSystem.h"
#include "source/DeveView/DeveView.h"
#include "source/File/FileModule.h"
#include "source/Gra/Gra.h"
#include "source/Gra/Renderer/GraRenderer.h"
#include "source/Gra/win/GraMgrWin.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/GraUtil/GraUtil.h"
#include "source/Input/Input.h"
#include "source/Input/Pad.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "source/Sound/SndMgr.h"

namespace Tavrin {

std::function<void(eFRAME_PHASE phase)> g_framePhaseObserver;

namespace {

void markFramePhase(eFRAME_PHASE phase) {
  if (g_framePhaseObserver) g_framePhaseObserver(phase);
}

using Dovk::Core::System::CWinTargetSystem;
using Dovk::Framework::GraUtil::CGraOrthoCameraMgr;
using Dovk::Gra::CGraMgrWin;
using Dovk::Gra::Renderer::CGraRenderer;

constexpr const char* kInstanceMutexName = "QEV-TavrinSteam-MUTEX";
constexpr const char* kWindowTitle = "Tavrin";
constexpr std::uint32_t kIconResource = 101;
constexpr std::uint32_t kClearColor = 0xff000000;  // opaque black

// The main renderer: every draw of the main screen is recorded into it. Main thread.
CGraRenderer* g_mainRenderer = nullptr;

// The graphics manager's instance and window handles as the Input module reads them.
void* g_inputInstance = nullptr;
platform::WindowHandle g_inputWindow = nullptr;

// Until the start task exists the game starts with this one: it has nothing to update or draw, so
// the frame loop shows the black screen with the fade.
class clsTask_Empty : public clsTask {
 public:
  int getKind() const override { return kTaskKindGameStart; }
  void setup(int) override {
    stcTaskState state;
    state.id = 0;
    registerStates(&state, 1);
    pendingStateId = 0;
  }
  void init() override {}
};

clsTask* createStartTask() {
  // The stage module fills the hook with its start task (game/stage/StageHooks.h).
  if (g_frameworkHooks.createStartTask) return g_frameworkHooks.createStartTask();
  return new clsTask_Empty;
}

void showAlreadyRunning() {
  platform::MessageBoxRequest box;
  box.text = platform::getUserDefaultLocale() == platform::kLocaleJapanese ? "ゲームは既に起動しています。"
                                                                           : "Game is already running.";
  box.caption = "Error";
  box.icon = platform::MessageBoxIcon::Information;
  platform::showMessageBox(box);
}

// The fade keeps ARGB; a vertex colour has red in its lowest byte.
std::uint32_t vertexColourOfArgb(std::uint32_t argb) {
  return (argb & 0xFF00FF00u) | (argb >> 16 & 0xFFu) | (argb & 0xFFu) << 16;
}

// The fixed projection of the 960 x 544 screen pass: x 0..960 to -1..1, y 0..544 to 1..-1, depth
// -100..100 to 1..0. Row vectors, as the renderer keeps its matrices.
Dovk::Core::SMatrix44 screenProjection() {
  Dovk::Core::SMatrix44 matrix;
  Dovk::Core::getIdentityMatrix(matrix);
  matrix.m[0][0] = 2.0f / kLogicalScreenWidth;
  matrix.m[1][1] = -2.0f / kLogicalScreenHeight;
  matrix.m[2][2] = -0.005f;
  matrix.m[3][0] = -1.0f;
  matrix.m[3][1] = 1.0f;
  matrix.m[3][2] = 0.5f;
  return matrix;
}

// Starts the graphics module, which creates the window and the device, and takes the window's
// real sizes into the screen information.
void startGraphics() {
  const stcSettings& settings = g_settings;
  CWinTargetSystem* target = CWinTargetSystem::s_singleton;
  clsScreenInfo& info = getScreenInfo();

  Dovk::Gra::CGraInitParam param;
  param.gpuLocalUnits = 96;
  param.gpuIoMapUnits = 40;
  param.onceHeapIomapMiB = 8;
  param.onceHeapSysMiB = 8;
  param.windowWidth = static_cast<std::uint32_t>(settings.windowWidth);
  param.windowHeight = static_cast<std::uint32_t>(settings.windowHeight);
  param.backBufferWidth = static_cast<std::uint32_t>(settings.windowWidth);
  param.backBufferHeight = static_cast<std::uint32_t>(settings.windowHeight);
  param.fullScreen = settings.windowMode == WINDOW_MODE_FULL_SCREEN;
  param.borderless = settings.windowMode == WINDOW_MODE_BORDERLESS;
  param.windowTitle = kWindowTitle;
  param.iconId = kIconResource;
  param.vsync = settings.vsync;
  if (param.borderless) {
    // The window covers the screen; the back buffer keeps the settings' resolution.
    param.windowWidth = static_cast<std::uint32_t>(platform::getScreenWidth());
    param.windowHeight = static_cast<std::uint32_t>(platform::getScreenHeight());
    g_settings.windowX = 0;
    g_settings.windowY = 0;
  }

  target->m_windowPos[0] = settings.windowX;
  target->m_windowPos[1] = settings.windowY;
  info.fullScreen = param.fullScreen ? 1 : 0;
  info.borderless = param.borderless ? 1 : 0;

  platform::Rect adjusted{0, 0, static_cast<int>(param.windowWidth), static_cast<int>(param.windowHeight)};
  platform::adjustWindowRect(adjusted, param.fullScreen || param.borderless
                                           ? platform::kStylePopup
                                           : platform::kStylePopup | platform::kStyleOverlappedWindow);
  if (adjusted.width() > 0 && adjusted.height() > 0) {
    info.windowAspect = static_cast<float>(adjusted.width()) / static_cast<float>(adjusted.height());
    info.windowAspectInv = static_cast<float>(adjusted.height()) / static_cast<float>(adjusted.width());
  }

  // Before the graphics module creates the window.
  target->m_windowProc = gameWindowProc;
  // The viewport and the settings ask the graphics manager for its screen and vertical sync. The
  // hooks are set before the window exists, so the window thread never sees them change.
  g_frameworkHooks.graphicsScreenSize = [](int& width, int& height) {
    const CGraMgrWin* manager = CGraMgrWin::instance();
    width = manager != nullptr ? manager->screenWidth.load() : platform::getScreenWidth();
    height = manager != nullptr ? manager->screenHeight.load() : platform::getScreenHeight();
  };
  g_frameworkHooks.graphicsVsync = [] {
    const CGraMgrWin* manager = CGraMgrWin::instance();
    return manager != nullptr ? manager->vsync : g_settings.vsync;
  };
  // The menu's display options; the next present follows it.
  g_frameworkHooks.graphicsSetVsync = [](bool on) {
    if (CGraMgrWin* manager = CGraMgrWin::instance()) manager->vsync = on;
  };
  Dovk::Gra::initialize(&param);

  info.bufferWidth = settings.windowWidth;
  info.bufferHeight = settings.windowHeight;
  const platform::WindowHandle window = target->m_window.load();
  platform::Rect client;
  if (platform::getClientRect(window, client) && client.width() > 0 && client.height() > 0) {
    info.clientWidth = client.width();
    info.clientHeight = client.height();
    info.updateViewport();
  }
  if (info.clientWidth > 0 && info.clientHeight > 0) {
    info.clientAspect = static_cast<float>(info.clientWidth) / static_cast<float>(info.clientHeight);
    info.clientAspectInv = static_cast<float>(info.clientHeight) / static_cast<float>(info.clientWidth);
  }
  platform::Rect outer;
  if (platform::getWindowRect(window, outer)) {
    info.frameWidth = outer.width() - info.clientWidth;
    info.frameHeight = outer.height() - info.clientHeight;
  }
  info.savedWidth = settings.windowWidth;
  info.savedHeight = settings.windowHeight;
  info.windowX = settings.windowX;
  info.windowY = settings.windowY;
}

void startInput(bool settingsExisted) {
  // The Input module's hot-plug thread reads the handles through these addresses until Input
  // stops, which is after the graphics manager is gone: it gets copies that outlive both.
  if (const CGraMgrWin* manager = CGraMgrWin::instance()) {
    g_inputInstance = manager->instance_;
    g_inputWindow = manager->window_;
  }
  const Dovk::Input::SInitParam inputParam{&g_inputInstance, &g_inputWindow};
  Dovk::Input::initialize(&inputParam);
  if (!settingsExisted) {
    // A first start plays with the keyboard's icons unless a controller is there.
    const Dovk::Input::CPadMgr* pads = Dovk::Input::CPadMgr::s_singleton;
    g_settings.padType = pads != nullptr && pads->m_acquired ? 0 : 1;
  }
}

void startMainRenderer() {
  g_mainRenderer = new CGraRenderer();
  if (CGraOrthoCameraMgr* cameras = CGraOrthoCameraMgr::s_singleton) {
    cameras->setOrtho(0, 0.0f, kLogicalScreenWidth, 0.0f, kLogicalScreenHeight, -100.0f, 100.0f);
    cameras->selectCamera(0);
  }
}

void stopMainRenderer() {
  // The renderer holds textures of the graphics module: it goes before the module.
  delete g_mainRenderer;
  g_mainRenderer = nullptr;
  Dovk::Framework::GraUtil::g_graUtilRenderer = nullptr;
}

struct stcStartInfo {
  bool settingsExisted = false;  // settings.ini was there to read
};

// One row for each piece of the engine and the game that starts and stops with the game. Start-up
// walks the rows forward, shutdown walks them backward; either member may be empty. Where a piece
// must stop at another point of the shutdown than the mirror of its start, its stop has a row of
// its own at that point (the Input module stops after graphics, whose window its hot-plug thread
// watches; the managers are released in the order their users let go of them).
struct stcGameModule {
  const char* name;
  void (*start)(const stcStartInfo& startInfo);
  void (*stop)();
};

// A call filled in from a layer above; while its hook is empty, the report of the missing hook.
void callHook(const std::function<void()>& hook, const char* piece) {
  if (hook) {
    hook();
  } else {
    reportMissingHook(piece);
  }
}

const stcGameModule kGameModules[] = {
    {"Core", [](const stcStartInfo&) { Dovk::Core::initialize(); }, [] { Dovk::Core::terminate(); }},
    {"File",
     [](const stcStartInfo&) {
       const Dovk::File::SFileParam fileParam{1024, 0, 0};
       Dovk::File::initialize(&fileParam);
     },
     [] { Dovk::File::terminate(); }},
    {"Input (stop)", nullptr, [] { Dovk::Input::terminate(); }},
    {"Graphics", [](const stcStartInfo&) { startGraphics(); }, [] { Dovk::Gra::terminate(); }},
    // The engine's sound player holds file objects: it stops before graphics and File.
    {"Sound", [](const stcStartInfo&) { Dovk::Sound::initialize(nullptr); }, [] { Dovk::Sound::terminate(); }},
    {"2D utilities", [](const stcStartInfo&) { Dovk::Framework::GraUtil::initialize(); },
     [] { Dovk::Framework::GraUtil::terminate(); }},
    {"Animation",
     [](const stcStartInfo&) {
       Dovk::Mirrow::CGraAnmInitParam animationParam;
       animationParam.playerCount = 1024;
       Dovk::Mirrow::initialize(&animationParam);
     },
     [] { Dovk::Mirrow::terminate(); }},
    {"Input", [](const stcStartInfo& startInfo) { startInput(startInfo.settingsExisted); }, nullptr},
    {"Developer view", [](const stcStartInfo&) { Dovk::Framework::DeveView::initialize(); },
     [] { Dovk::Framework::DeveView::terminate(); }},
    // The physics library (Box2D 2.4.1) takes no allocation hooks: its memory comes from the
    // standard allocator.
    {"Vertical blank rate", [](const stcStartInfo&) { g_vblankRate = 60; }, nullptr},
    {"Engine quit flag", nullptr, [] { g_engineQuitFlag = true; }},
    {"Main renderer", [](const stcStartInfo&) { startMainRenderer(); }, stopMainRenderer},
    // The open texture packs and the font files, which the load items and the text read from.
    {"Texture packs and fonts", nullptr,
     [] {
       texturePacksRelease();
       releaseFontFiles();
     }},
    {"Draw buffers", [](const stcStartInfo&) { initDrawBuffers(); }, releaseDrawBuffers},
    {"Sound manager (stop)", nullptr, [] { clsSoundManager::getInstance().term(); }},
    {"Particle manager (stop)", nullptr,
     [] { callHook(g_frameworkHooks.particleManagerStop, "clsParticleManager::clear"); }},
    // Stops after the load manager, whose last queued save is written as it stops: the counts
    // of repeated save and flag reports reach the log.
    {"Save data reports (stop)", nullptr, flushSaveDataReports},
    {"Load manager", [](const stcStartInfo&) { getLoadManager(); }, [] { getLoadManager().clear(); }},
    {"Task switch", [](const stcStartInfo&) { g_taskSwitchState = kTaskSwitchPending; }, nullptr},
    {"Key bindings", [](const stcStartInfo&) { inputSetDefaultBindings(); }, nullptr},
    {"Screen fade", [](const stcStartInfo&) { screenFadeReset(); }, nullptr},
    {"Cursor", [](const stcStartInfo&) { cursorInit(); }, nullptr},
    // Without sound the game runs on: the result only tells the log.
    {"Sound manager", [](const stcStartInfo&) { clsSoundManager::getInstance().init(); }, nullptr},
    {"Load queues", [](const stcStartInfo&) { getLoadManager().init(); }, nullptr},
    // The animation registry and the effect manager (with its placement on) come from the world
    // through the hooks; so does g_particleManager, whose building also hands this loop its calls.
    {"Texture table, animation registry, effect and particle managers",
     [](const stcStartInfo&) {
       getTextureManager();
       if (g_frameworkHooks.startAnimeObjects) g_frameworkHooks.startAnimeObjects();
       callHook(g_frameworkHooks.startParticleManager, "particle manager");
     },
     [] {
       if (g_frameworkHooks.animeRegistryClear) g_frameworkHooks.animeRegistryClear();
     }},
    {"Effect manager (stop)", nullptr,
     [] {
       if (g_frameworkHooks.clearEffects) g_frameworkHooks.clearEffects();
     }},
    // The demo controller lives above the framework: its hooks, when the script module installed
    // them.
    {"Demo controller",
     [](const stcStartInfo&) { callHook(g_frameworkHooks.demoControllerInit, "clsDemoController::init"); },
     [] { callHook(g_frameworkHooks.demoControllerRelease, "demo controller script delete"); }},
    {"Texture manager (stop)", nullptr, [] { getTextureManager().releaseAll(); }},
    // g_slimeManager comes from a layer above through the hooks; building it hands this row its
    // clear.
    {"Slime manager", [](const stcStartInfo&) { callHook(g_frameworkHooks.startSlimeManager, "g_slimeManager"); },
     [] { callHook(g_frameworkHooks.slimeManagerClear, "clsSlimeManager::clear"); }},
    {"Game shaders", [](const stcStartInfo&) { createGameShaders(); }, releaseGameShaders},
    // The characters live in a layer above: their two shared animation objects come through the hooks.
    {"Character animations", nullptr,
     [] { callHook(g_frameworkHooks.releaseCharacterAnimes, "character animation release"); }},
    {"Tasks", [](const stcStartInfo&) { createStartTask()->requestSwitch(); }, shutdownTasks},
    // The animation component's global speed factor.
    {"Animation speed", [](const stcStartInfo&) { Dovk::Mirrow::g_anmTimeScale = 1.0f; }, nullptr},
    // From now on the window procedure suspends and wakes the sound engine.
    {"Sound suspension", [](const stcStartInfo&) { getScreenInfo().soundReady = 1; }, nullptr},
    {"Settings file", nullptr, [] { settingsSave(); }},
};

void startUp(bool settingsExisted) {
  stcStartInfo startInfo;
  startInfo.settingsExisted = settingsExisted;
  for (const stcGameModule& module : kGameModules) {
    if (module.start != nullptr) module.start(startInfo);
  }
}

void stopModules() {
  for (auto row = std::rbegin(kGameModules); row != std::rend(kGameModules); ++row) {
    if (row->stop != nullptr) row->stop();
  }
}

// One step of a frame's update, in the order they run. Steps not marked to run while inactive are
// skipped while the window is inactive.
struct stcFrameStep {
  const char* name;
  void (*update)();
  bool whileInactive;
};

const stcFrameStep kFrameSteps[] = {
    {"Core", [] { Dovk::Core::update(); }, false},
    {"Graphics", [] { Dovk::Gra::update(); }, true},
    {"File", [] { Dovk::File::update(); }, false},
    {"Input", [] { Dovk::Input::update(); }, false},
    {"Key map", inputUpdate, false},
    {"Cursor", cursorUpdate, false},
    {"Sound manager", [] { clsSoundManager::getInstance().update(); }, false},
    {"Developer view", [] { Dovk::Framework::DeveView::update(); }, false},
    {"Load manager", [] { getLoadManager().update(); }, false},
    {"Vertex pools", resetDrawBufferCounts, false},
    {"Screen fade", screenFadeUpdate, false},
    {"Task scheduler", updateTaskScheduler, false},
};

// The update of one frame: everything while the window is active, only the graphics otherwise.
void updateFrame(clsScreenInfo& info) {
  const bool updating = info.active != 0;
  for (const stcFrameStep& step : kFrameSteps) {
    if (updating || step.whileInactive) step.update();
  }
  // Read again: the window thread may have changed it meanwhile.
  if (info.active != 0) {
    if (g_frameworkHooks.animeRegistryAdvance) g_frameworkHooks.animeRegistryAdvance();
  } else {
    if (g_frameworkHooks.animeRegistryFreeze) g_frameworkHooks.animeRegistryFreeze();
  }
  // The animation component steps with the rest of the update, whatever the second read said.
  if (updating) Dovk::Mirrow::update();
}

// The animation pass that ends each of the two draw passes.
void animationPass(bool draw) {
  if (g_frameworkHooks.animeRegistryMarkDrawn) g_frameworkHooks.animeRegistryMarkDrawn();
  Dovk::Mirrow::CGraAnmMgr* animation = Dovk::Mirrow::CGraAnmMgr::s_singleton;
  if (animation == nullptr) return;
  animation->calc();
  animation->calcEnd();
  if (draw) {
    animation->renderer_ = g_mainRenderer;
    animation->draw(-1);
  }
}

// A frame whose drawing is skipped still runs the logic of both draw passes.
void drawPassLogic() {
  const bool taskDraws = loadsLetTaskRun();
  if (taskDraws && g_currentTask != nullptr) g_currentTask->draw3D();
  animationPass(false);
  getLoadManager().drawOverlay();
  if (taskDraws && g_currentTask != nullptr) g_currentTask->draw2D();
  animationPass(false);
}

void drawFrame(const clsScreenInfo& info) {
  CGraRenderer& renderer = *g_mainRenderer;
  CGraMgrWin* manager = CGraMgrWin::instance();
  renderer.reset();
  renderer.setScreenClip(0, 0, manager != nullptr ? manager->screenWidth.load() : 0,
                         manager != nullptr ? manager->screenHeight.load() : 0);
  renderer.setViewport(info.viewX, info.viewY, info.viewWidth, info.viewHeight);
  renderer.sortMode_ = Dovk::Gra::Renderer::SORT_DEC;
  if (manager != nullptr) manager->bindDefaultTargets(&renderer);
  renderer.clearColor_ = kClearColor;
  renderer.clearDepth_ = 1.0f;
  renderer.clearStencil_ = 0;
  renderer.clearScene(true, true);
  renderer.beginScene();
  // Depth test always (function 7), and the second word's three low bits. Nothing of the game
  // tests depth, so it is not written either: the scene then leaves the depth-stencil surface
  // alone (and uncleared) unless an animation's mask uses the stencil.
  renderer.renderState_.a &= ~(1u << 18);
  renderer.renderState_.a |= 7u << 15;
  renderer.renderState_.setDepthWrite(0);
  renderer.renderState_.b = 7;

  const bool taskDraws = loadsLetTaskRun();
  // First pass, with the orthographic camera.
  const CGraOrthoCameraMgr* cameras = CGraOrthoCameraMgr::s_singleton;
  if (cameras != nullptr && cameras->currentCamera() != nullptr) {
    renderer.projection_ = cameras->currentCamera()->projection_;
  } else {
    Dovk::Core::getIdentityMatrix(renderer.projection_);
  }
  Dovk::Core::getIdentityMatrix(renderer.view_);
  renderer.matricesChanged_ = true;
  Dovk::Framework::GraUtil::g_graUtilRenderer = &renderer;
  setTextRenderer(&renderer);
  if (taskDraws && g_currentTask != nullptr) g_currentTask->draw3D();
  animationPass(true);

  // Second pass, on the 960 x 544 screen.
  renderer.projection_ = screenProjection();
  Dovk::Core::getIdentityMatrix(renderer.view_);
  renderer.matricesChanged_ = true;
  getLoadManager().drawOverlay();
  if (taskDraws && g_currentTask != nullptr) g_currentTask->draw2D();
  animationPass(true);
  callHook(g_frameworkHooks.drawParticleEmitters2D, "particle emitters draw");
  if ((g_screenFade.current >> 24) != 0) {
    // On its way, the fade lets the picture show through.
    Dovk::Framework::GraUtil::drawBox(0.0f, 0.0f, g_screenFade.depth, kLogicalScreenWidth, kLogicalScreenHeight,
                                      vertexColourOfArgb(g_screenFade.current), Dovk::Framework::GraUtil::kBlendAlpha);
  }

  renderer.endScene();
  markFramePhase(FRAME_PHASE_RECORDED);
  renderer.flushAndRender();
  markFramePhase(FRAME_PHASE_FLUSHED);
  if (Dovk::Framework::DeveView::CDeveView* view = Dovk::Framework::DeveView::CDeveView::s_singleton) view->draw();
  if (manager != nullptr) manager->flip();
}

// Reads the back buffer, which holds the last frame drawn, into a PNG file. False (with the reason
// in the debug output) when there is no file afterwards.
bool writeScreenshot(const std::string& path) {
  const auto fail = [&path](const std::string& reason) {
    Dovk::Core::debugPrintf("screenshot \"%s\" could not be written: %s\n", path.c_str(), reason.c_str());
    return false;
  };
  CGraMgrWin* manager = CGraMgrWin::instance();
  platform::gfx::Ref<platform::gfx::Texture2D> buffer;
  if (manager == nullptr || !manager->swapChain_ || manager->device() == nullptr ||
      platform::gfx::failed(manager->swapChain_->getBuffer(0, buffer))) {
    return fail("there is no back buffer to read");
  }
  const std::uint32_t width = buffer->desc().width;
  const std::uint32_t height = buffer->desc().height;
  std::vector<std::uint8_t> pixels;
  if (platform::gfx::failed(manager->device()->readPixels(buffer.get(), 0, 0, width, height, pixels))) {
    return fail("the back buffer could not be read");
  }
  std::string error;
  if (!platform::writePngRgba(path, width, height, pixels, error)) return fail(error);
  return true;
}

void runFrameLoop(clsScreenInfo& info) {
  clsFramePacer pacer;
  pacer.reset();
  std::int64_t frames = 0;
  while (info.quit == 0) {
    CGraMgrWin* manager = CGraMgrWin::instance();
    if (manager != nullptr && manager->deviceLost_) {
      // A failed present lost the device: this iteration only tries to get it back.
      const CWinTargetSystem* target = CWinTargetSystem::s_singleton;
      const bool fullScreen = target != nullptr && target->m_fullScreen;
      const auto width = static_cast<std::uint32_t>(info.clientWidth.load());
      const auto height = static_cast<std::uint32_t>(info.clientHeight.load());
      if (manager->recreateDevice(width, height, fullScreen) >= 0)
        manager->changeDisplayMode(width, height, fullScreen);
      continue;
    }
    pacer.beginFrame();
    markFramePhase(FRAME_PHASE_BEGIN);
    updateFrame(info);
    markFramePhase(FRAME_PHASE_UPDATED);
    steamRunCallbacks(getSteamAchievements());
    // A late frame skips drawing, unless it is the run's last and a picture of it is asked for: the
    // picture is read from the back buffer, which would otherwise hold an earlier frame.
    const bool lastFrame = info.quit != 0 || frames + 1 == g_gameOptions.frames;
    const bool pictureOfIt = lastFrame && !g_gameOptions.screenshotPath.empty();
    if (pacer.skipDraw() && !pictureOfIt) {
      drawPassLogic();
    } else {
      drawFrame(info);
    }
    pacer.endFrame();
    if (++frames == g_gameOptions.frames) info.quit = 1;
  }
}

void shutDown(clsScreenInfo& info) {
  stopModules();
  info.freeDisplayModes();
  steamShutdown(getSteamAchievements());
}

}  // namespace

int gameMain() {
  platform::SystemMutexResult mutexResult;
  platform::SystemMutexHandle* instanceMutex = platform::createSystemMutex(kInstanceMutexName, mutexResult);
  if (mutexResult == platform::SystemMutexResult::AlreadyExists) {
    showAlreadyRunning();
    return -1;
  }
  if (mutexResult == platform::SystemMutexResult::Failed) {
    // As with a mutex that cannot be made: the game runs without the single-instance guard.
    Dovk::Core::debugPrintf("%s could not be created; a second instance would not be noticed\n", kInstanceMutexName);
  }

  clsScreenInfo& info = getScreenInfo();
  stcSteamHolder& steam = getSteamAchievements();
  steam.started = 0;
  steam.controllerStarted = 0;
  steam.shutDown = 0;
  steamStartup(steam);
  resetSaveData();
  const bool settingsExisted = settingsLoad();
  // The save image's volume levels are written back to settings.ini at exit. Loading the save
  // takes them from the settings; until that happens (or when the game ends first) they must be
  // the settings' too, not the reset levels, or every run would lose the player's volumes.
  g_saveData.bgmVolume = static_cast<std::int16_t>(g_settings.bgmVolume);
  g_saveData.seVolume = static_cast<std::int16_t>(g_settings.seVolume);

  startUp(settingsExisted);
  runFrameLoop(info);
  // A run asked for a picture fails without it, after the orderly shutdown, so that scripts notice.
  const bool screenshotFailed = !g_gameOptions.screenshotPath.empty() && !writeScreenshot(g_gameOptions.screenshotPath);
  shutDown(info);

  platform::closeSystemMutex(instanceMutex);
  return screenshotFailed ? 1 : 0;
}

}  // namespace Tavrin
