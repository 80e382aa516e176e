// The game's main function run whole: start-up order, the frame loop with its first task, the quit
// box through the window procedure, and the shutdown order.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <png.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/framework/Cursor.h"
#include "game/framework/DrawBuffers.h"
#include "game/framework/FramePacer.h"
#include "game/framework/GameOptions.h"
#include "game/framework/GameShaders.h"
#include "game/framework/GameWindowProc.h"
#include "game/framework/KeyBindings.h"
#include "game/framework/LoadManager.h"
#include "game/framework/ScreenFade.h"
#include "game/framework/SteamAchievement.h"
#include "game/framework/TextureManager.h"
#include "platform/gfx/GfxFault.h"
#include "platform/image/PngWriter.h"
#include "platform/input/FakeInput.h"
#include "platform/kernel/SystemMutex.h"
#include "source/Core/Core.h"
#include "source/Core/system/VirtualVBlank.h"
#include "source/GraUtil/GraOrthoCameraMgr.h"
#include "source/Mirrow/GraAnmMgr.h"
#include "tests/game/framework/GameRunSupport.h"

using namespace Tavrin;

namespace {

using Dovk::Framework::GraUtil::CGraOrthoCameraMgr;
using gameruntest::GameRun;

// A load item that never completes; its deletion is marked in the debug output.
class clsLoadQueue_Endless : public clsLoadQueue {
 public:
  explicit clsLoadQueue_Endless(int kind = kLoadKindNone) : kind_(kind) {}
  ~clsLoadQueue_Endless() override {
    Dovk::Core::debugPrintf("test: load item deleted %s, quit flag %s\n", step == 0 ? "unstarted" : "unfinished",
                            g_engineQuitFlag ? "set" : "clear");
  }
  bool isComplete() override { return false; }
  int getKind() const override { return kind_; }

 private:
  int kind_;
};

TEST(GameMain, StartsInOrderRunsTheFirstTaskAndAsksBeforeQuittingThenShutsDownInOrder) {
  GameRun game;
  game.boxes.queueAnswer(platform::kAnswerNo);
  game.boxes.queueAnswer(platform::kAnswerYes);
  int updatesBeforeClose = 0;
  game.frames(5);
  game.check([&] {
    EXPECT_EQ(game.target().m_windowProc, gameWindowProc);
    EXPECT_EQ(getScreenInfo().soundReady, 1);
    EXPECT_EQ(g_vblankRate, 60);
    // The game's shaders in all their slots, and the draw buffers at their size.
    for (const auto& shader : g_gameShaders) EXPECT_TRUE(shader);
    EXPECT_EQ(g_drawBuffers.positions.size(), static_cast<std::size_t>(kDrawBufferEntries));
    EXPECT_TRUE(g_cursorEnabled);
    EXPECT_GT(game.task.updates, 0);
    updatesBeforeClose = game.task.updates;
  });
  // "No": the game runs on and input comes back.
  game.post(platform::kMsgClose);
  game.frames(3);
  game.check([&] {
    ASSERT_EQ(game.boxes.shown().size(), 1u);
    const platform::MessageBoxRequest box = game.boxes.shown()[0];
    EXPECT_EQ(box.text, "Do you want to exit the game?");
    EXPECT_EQ(box.caption, "Quit");
    EXPECT_EQ(box.buttons, platform::MessageBoxButtons::YesNo);
    EXPECT_EQ(box.icon, platform::MessageBoxIcon::Information);
    EXPECT_TRUE(box.topmost);
    EXPECT_EQ(box.owner, game.target().m_window.load());
    EXPECT_EQ(getScreenInfo().quit, 0);
    EXPECT_EQ(g_inputEnabled, 1);
    EXPECT_GT(game.task.updates, updatesBeforeClose);
    // Queued work that shutdown has to throw away.
    getLoadManager().enqueue(2, std::make_unique<clsLoadQueue_Endless>());
  });
  // "Yes": the loop ends after this frame.
  game.step([] {
    platform::postMessage(GameRun::target().m_window.load(), platform::kMsgClose, 0, 0);
    return true;
  });
  game.step([] { return false; });  // runs until the quit flag ends the loop

  game.frameLimit = 600;
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.stepsLeft(), 1u);  // the loop ended by the answer, not by the script
  EXPECT_EQ(game.boxes.shown().size(), 2u);

  const std::vector<std::string> startUp = {
      "* Module     : Core",     "* Module     : File",     "* Module     : Gra",
      "* Module     : Sound",    "* Module     : GraUtil",  "* Module     : Mirrow",
      "* Module     : Input",    "* Module     : DeveView", "clsSoundManager::init: \"Init.bnk\" not loaded",
      "hook: startAnimeObjects", "hook: particle manager",  "hook: clsDemoController::init",
      "hook: g_slimeManager",
  };
  // The start-up writes the engine modules' banners and the reports of what is missing, and no line
  // for each step of the game's own (nor does the shutdown below).
  std::vector<std::string> seen;
  for (std::string line : game.lines({"* Module     : ", "hook: ", "clsSoundManager::init", "start: "})) {
    if (line.rfind("* Module", 0) == 0) line = line.substr(0, line.find_last_not_of(" *") + 1);
    seen.push_back(line);
    if (line == "hook: g_slimeManager") break;
  }
  EXPECT_EQ(seen, startUp);

  const std::vector<std::string> shutdownPrefixes = {"test: ",
                                                     "stop: ",
                                                     "hook: character",
                                                     "hook: release",
                                                     "hook: cls",
                                                     "hook: clearEffects",
                                                     "hook: texture manager",
                                                     "hook: demo controller",
                                                     "hook: anime",
                                                     "hook: created",
                                                     "hook: Dovk::",
                                                     "Release Singleton [CDeveView]",
                                                     "Release Singleton [CGraAnmMgr]",
                                                     "Release Singleton [CGraOrthoCameraMgr]",
                                                     "Release Singleton [CSndMgr]",
                                                     "Release Singleton [CGraMgr]",
                                                     "Release Singleton [CPadMgr]",
                                                     "Release Singleton [CFileMgr]",
                                                     "Release Singleton [CTaskMgr]"};
  std::vector<std::string> shutdown = game.lines(shutdownPrefixes);
  const auto first = std::find(shutdown.begin(), shutdown.end(), "test: task exit, settings.ini written");
  ASSERT_NE(first, shutdown.end());
  shutdown.erase(shutdown.begin(), first);
  const std::vector<std::string> expected = {
      "test: task exit, settings.ini written",
      "hook: character animation release",
      "hook: clsSlimeManager::clear",
      "hook: demo controller script delete",
      "hook: clearEffects",
      "hook: animeRegistryClear",
      "test: load item deleted unfinished, quit flag clear",
      "hook: clsParticleManager::clear",
      "Release Singleton [CDeveView] ",
      "Release Singleton [CGraAnmMgr] ",
      "Release Singleton [CGraOrthoCameraMgr] ",
      "Release Singleton [CSndMgr] ",
      "Release Singleton [CGraMgr] ",
      "Release Singleton [CPadMgr] ",
      "Release Singleton [CFileMgr] ",
      "Release Singleton [CTaskMgr] ",
  };
  EXPECT_EQ(shutdown, expected);
  EXPECT_EQ(game.task.exits, 1);
  for (const auto& shader : g_gameShaders) EXPECT_FALSE(shader) << "released before the graphics module stops";
  EXPECT_TRUE(g_drawBuffers.positions.empty());
  EXPECT_EQ(texturePackCount(), 0);
  EXPECT_TRUE(g_engineQuitFlag);
  EXPECT_EQ(getScreenInfo().modeCount, 0);
  EXPECT_EQ(getSteamAchievements().shutDown, 1);
  EXPECT_EQ(getSteamAchievements().achievements, nullptr);
  // The single-instance mutex is free again.
  platform::SystemMutexResult mutex;
  platform::closeSystemMutex(platform::createSystemMutex("QEV-TavrinSteam-MUTEX", mutex));
  EXPECT_EQ(mutex, platform::SystemMutexResult::Created);
  // A first start without a controller plays with the keyboard, and says so in the settings.
  const std::string settings = frameworktest::readText("settings.ini");
  EXPECT_NE(settings.find("PadType=1"), std::string::npos) << settings;
}

TEST(GameMain, LateFramesSkipDrawingButKeepTheirUpdateAndDrawLogic) {
  // Every frame takes 40 ms on the replaced clock: no frame is early, so the loop never waits.
  testsupport::FakeCounter clock(1'000'000'000);
  GameRun game;
  std::vector<int> presentsAtFrame;  // drawn frames before each frame's update
  std::vector<int> draws2DAtFrame;
  game.everyFrame = [&] {
    presentsAtFrame.push_back(game.task.scenes2D);
    draws2DAtFrame.push_back(game.task.draws2D);
    clock.advance(40 * 10000);
  };
  game.step([&] { return game.task.updates > 0; });  // the first task runs
  game.frames(16);
  EXPECT_EQ(game.run(), 0);

  // Which frames presented, from the first one the task ran in.
  std::string drawn;
  const std::size_t first = presentsAtFrame.size() - 17;
  for (std::size_t i = first; i + 1 < presentsAtFrame.size(); ++i) {
    drawn += presentsAtFrame[i + 1] > presentsAtFrame[i] ? 'D' : '-';
    // Skipped or not, the task's 2D pass ran.
    EXPECT_EQ(draws2DAtFrame[i + 1], draws2DAtFrame[i] + 1) << "frame " << i + 1;
  }
  // Once late, four frames skip drawing; the fifth late frame forgets the lateness and the next
  // one draws.
  const std::size_t start = drawn.find('D');
  ASSERT_NE(start, std::string::npos) << drawn;
  EXPECT_EQ(drawn.substr(start, 11), "D----D----D") << drawn;
}

TEST(GameMain, ARunAskedForAPictureDrawsItsLastFrameEvenWhenLate) {
  // Every frame takes 40 ms on the replaced clock, so frames skip drawing; each frame's update
  // covers the screen with a fade of its own red.
  testsupport::FakeCounter clock(1'000'000'000);
  GameRun game;
  game.writeSettings("ResolutionWidth=640\nResolutionHeight=360\nWindowMode=0\n");
  const std::string picture = game.folder() + "/lastFrame.png";
  g_gameOptions.screenshotPath = picture;
  std::vector<int> presentsAtFrame;  // drawn frames before each frame's update
  int red = 0;
  game.everyFrame = [&] {
    presentsAtFrame.push_back(game.task.scenes2D);
    red = (red + 0x10) & 0xff;
    screenFadeStart(0xff000000u | static_cast<std::uint32_t>(red) << 16 | 0x40u, 0, 0.0f, 1);
    clock.advance(40 * 10000);
  };
  game.step([&] { return game.task.updates > 0; });
  // The first frame of the task draws; the next four are late and skip. The run ends in the third.
  game.frames(3);
  EXPECT_EQ(game.run(), 0);
  ASSERT_GE(presentsAtFrame.size(), 2u);
  const std::size_t last = presentsAtFrame.size() - 1;
  EXPECT_EQ(presentsAtFrame[last], presentsAtFrame[last - 1]) << "the frame before the last skipped drawing";
  EXPECT_EQ(game.task.scenes2D, presentsAtFrame[last] + 1) << "the last frame was drawn";

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, picture.c_str()), 0) << picture;
  image.format = PNG_FORMAT_RGBA;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr), 0);
  const std::uint32_t width = image.width;
  const std::uint32_t height = image.height;
  ASSERT_EQ(width, 640u);
  ASSERT_EQ(height, 360u);
  const std::uint8_t* centre = &pixels[(static_cast<std::size_t>(height / 2) * width + width / 2) * 4];
  EXPECT_EQ(centre[0], red) << "the picture has the last frame's fade";
  EXPECT_EQ(centre[2], 0x40);
}

TEST(GameMain, TheFrameIsTheClearedScreenWithTheFadeOverTheLetterboxedViewport) {
  const std::string picture = (std::filesystem::current_path() / "gameFrameWithFade.png").string();
  GameRun game;
  // 16:10: the 640 x 360 viewport has bars of 20 rows above and below.
  game.writeSettings("ResolutionWidth=640\nResolutionHeight=400\nWindowMode=0\n");
  auto drawn = std::make_shared<int>(0);
  game.frames(2);
  game.check([&game, drawn] {
    screenFadeStart(0xff2080c0, 0, 0.0f, 1);  // opaque ARGB colour at once: red 0x20, blue 0xc0
    *drawn = game.task.scenes2D;
  });
  game.step([&game, drawn] { return game.task.scenes2D > *drawn; });  // a frame with the fade drawn
  std::vector<std::uint8_t> pixels;
  game.check([&pixels] {
    platform::gfx::Ref<platform::gfx::Texture2D> buffer;
    ASSERT_FALSE(platform::gfx::failed(GameRun::graphics().swapChain_->getBuffer(0, buffer)));
    ASSERT_FALSE(platform::gfx::failed(GameRun::graphics().device()->readPixels(buffer.get(), 0, 0, 640, 400, pixels)));
  });
  EXPECT_EQ(game.run(), 0);
  ASSERT_EQ(pixels.size(), 640u * 400u * 4u);
  std::string error;
  EXPECT_TRUE(platform::writePngRgba(picture, 640, 400, pixels, error)) << error;
  struct Case {
    int x, y;
    bool faded;  // false: the black bar
  };
  const Case cases[] = {{320, 0, false},  {320, 19, false}, {320, 20, true},   {0, 200, true},
                        {639, 200, true}, {320, 379, true}, {320, 380, false}, {320, 399, false}};
  const int fadeRgb[3] = {0x20, 0x80, 0xc0};
  for (const Case& c : cases) {
    const std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(c.y) * 640 + c.x) * 4];
    SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
    for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(pixel[channel], c.faded ? fadeRgb[channel] : 0, 2);
    EXPECT_EQ(pixel[3], 255);
  }
}

// A fade on its way lets the picture under it show through: half way from clear to white, the
// black screen under it is drawn half white.
TEST(GameMain, AFadeHalfWayShowsThePictureUnderItHalfCovered) {
  GameRun game;
  game.writeSettings("ResolutionWidth=640\nResolutionHeight=360\nWindowMode=0\n");
  auto drawn = std::make_shared<int>(0);
  game.frames(2);
  game.check([&game, drawn] {
    screenFadeStart(0x80ffffff, 0, 0.0f, 1);
    *drawn = game.task.scenes2D;
  });
  game.step([&game, drawn] { return game.task.scenes2D > *drawn; });
  std::vector<std::uint8_t> pixels;
  game.check([&pixels] {
    platform::gfx::Ref<platform::gfx::Texture2D> buffer;
    ASSERT_FALSE(platform::gfx::failed(GameRun::graphics().swapChain_->getBuffer(0, buffer)));
    ASSERT_FALSE(platform::gfx::failed(GameRun::graphics().device()->readPixels(buffer.get(), 0, 0, 640, 360, pixels)));
  });
  EXPECT_EQ(game.run(), 0);
  ASSERT_EQ(pixels.size(), 640u * 360u * 4u);
  const std::uint8_t* middle = &pixels[(180u * 640u + 320u) * 4u];
  for (int channel = 0; channel < 3; ++channel) EXPECT_NEAR(middle[channel], 0x80, 4) << channel;
}

TEST(GameMain, FilledParticleAndSlimeHooksRunWhereTheirReportsStood) {
  GameRun game;
  auto draws = std::make_shared<int>(0);
  g_frameworkHooks.drawParticleEmitters2D = [draws] { ++*draws; };
  g_frameworkHooks.slimeManagerClear = [] { Dovk::Core::debugPrintf("test: slime manager cleared\n"); };
  g_frameworkHooks.particleManagerStop = [] { Dovk::Core::debugPrintf("test: particle manager stopped\n"); };
  g_frameworkHooks.startParticleManager = [] { Dovk::Core::debugPrintf("test: built the particle manager\n"); };
  g_frameworkHooks.startSlimeManager = [] { Dovk::Core::debugPrintf("test: built the slime manager\n"); };
  game.frames(3);
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.hookCallCount("particle manager"), 0);
  EXPECT_EQ(game.hookCallCount("g_slimeManager"), 0);
  const std::vector<std::string> startUp = {
      "hook: startAnimeObjects",
      "test: built the particle manager",
      "hook: clsDemoController::init",
      "test: built the slime manager",
  };
  EXPECT_EQ(game.lines({"hook: startAnimeObjects", "test: built the particle manager", "hook: clsDemoController::init",
                        "test: built the slime manager"}),
            startUp);
  EXPECT_GE(*draws, 1);
  EXPECT_EQ(*draws, game.task.scenes2D) << "once in every drawn frame's 2D pass";
  EXPECT_EQ(game.hookCallCount("particle emitters draw"), 0);
  EXPECT_EQ(game.hookCallCount("clsSlimeManager::clear"), 0);
  EXPECT_EQ(game.hookCallCount("clsParticleManager::clear"), 0);
  const std::vector<std::string> expected = {
      "hook: character animation release",
      "test: slime manager cleared",
      "hook: demo controller script delete",
      "hook: clearEffects",
      "hook: animeRegistryClear",
      "test: particle manager stopped",
      "Release Singleton [CDeveView] ",
  };
  std::vector<std::string> shutdown =
      game.lines({"hook: character", "test: slime", "hook: demo", "hook: clearEffects", "hook: animeRegistryClear",
                  "test: particle", "Release Singleton [CDeveView]"});
  EXPECT_EQ(shutdown, expected);
}

TEST(GameMain, TheAnimationComponentRunsWithItsPlayersAndSpeedAndDrawsIntoTheMainRenderer) {
  GameRun game;
  game.frames(3);
  game.check([] {
    const Dovk::Mirrow::CGraAnmMgr* animation = Dovk::Mirrow::CGraAnmMgr::s_singleton;
    ASSERT_NE(animation, nullptr);
    EXPECT_EQ(animation->playerCount(), 1024u);
    EXPECT_FLOAT_EQ(Dovk::Mirrow::g_anmTimeScale, 1.0f);
    EXPECT_NE(animation->renderer_, nullptr) << "a drawn frame gave the manager the main renderer";
  });
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.stepsLeft(), 0u);
  EXPECT_EQ(Dovk::Mirrow::CGraAnmMgr::s_singleton, nullptr) << "released at shutdown";
}

TEST(GameMain, EachFrameSetsTheMainRenderersStateClearValuesAndBothPassesProjections) {
  GameRun game;
  game.step([&game] { return game.task.draws3D > 1 && game.task.scenes2D > 1; });
  game.check([&game] {
    const CGraOrthoCameraMgr* cameras = CGraOrthoCameraMgr::s_singleton;
    ASSERT_NE(cameras, nullptr);
    EXPECT_EQ(cameras->currentCamera(), cameras->camera(0));
    for (const auto* seen : {&game.task.renderer3D, &game.task.renderer2D}) {
      SCOPED_TRACE(seen == &game.task.renderer3D ? "3D pass" : "2D pass");
      EXPECT_EQ(seen->stateA & (1u << 18), 0u);
      EXPECT_EQ(seen->stateA & (7u << 15), 7u << 15);
      EXPECT_EQ(seen->stateB, 7u);
      EXPECT_EQ(seen->sortMode, 2);
      EXPECT_EQ(seen->clearColor, 0xff000000u);
      EXPECT_EQ(seen->clearDepth, 1.0f);
      EXPECT_EQ(seen->clearStencil, 0);
    }
    // First pass: camera 0, 0..960 x 0..544 with depth -100..100; second pass: the screen's own.
    EXPECT_EQ(
        std::memcmp(&game.task.renderer3D.projection, &cameras->camera(0)->projection_, sizeof(Dovk::Core::SMatrix44)),
        0);
    for (const auto* seen : {&game.task.renderer3D, &game.task.renderer2D}) {
      EXPECT_FLOAT_EQ(seen->projection.m[0][0], 2.0f / 960.0f);
      EXPECT_FLOAT_EQ(seen->projection.m[1][1], -2.0f / 544.0f);
      EXPECT_FLOAT_EQ(seen->projection.m[3][0], -1.0f);
      EXPECT_FLOAT_EQ(seen->projection.m[3][1], 1.0f);
    }
  });
  EXPECT_EQ(game.run(), 0);
}

TEST(GameMain, TheAnimationStepFollowsTheUpdateBranchEvenWhenActivationChangesDuringTheFrame) {
  GameRun game;
  auto before = std::make_shared<int>(0);
  game.frames(2);
  // The script runs at the animation advance: the update branch of this frame has run. The window
  // thread deactivates now, after the second read of the active byte.
  game.check([before] {
    *before = static_cast<int>(Dovk::Mirrow::updateCount());
    getScreenInfo().active = 0;
  });
  // Next frame, inactive from its start: the step of the frame before has run. Activation comes
  // back now, after this frame's reads.
  game.check([before] {
    EXPECT_EQ(static_cast<int>(Dovk::Mirrow::updateCount()), *before + 1);
    getScreenInfo().active = 1;
  });
  // The inactive frame did not step the animation component.
  game.check([before] { EXPECT_EQ(static_cast<int>(Dovk::Mirrow::updateCount()), *before + 1); });
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.stepsLeft(), 0u);
}

// A callback item that notes that it ran.
std::unique_ptr<clsLoadQueue> noteRun(std::shared_ptr<bool> ran) {
  return std::make_unique<clsLoadQueueCallBack>([ran] { *ran = true; });
}

TEST(GameMain, AnInactiveWindowStopsTasksLoadsAndTheFadeButIsStillDrawn) {
  GameRun game;
  auto seen = std::make_shared<gameruntest::stcTaskRecord>();
  auto fade = std::make_shared<stcScreenFade>();
  auto ran = std::make_shared<bool>(false);
  game.step([&game] { return game.task.updates > 0; });
  // The window thread deactivates; a fade and a load are under way (in background mode, so that
  // the waiting load does not hold the task's draw passes).
  game.check([&game, seen, fade, ran] {
    getScreenInfo().active = 0;
    getLoadManager().setLoadMode(LOAD_MODE_BACKGROUND);
    screenFadeStart(0xff000000u, 30, 0.0f, 0);
    getLoadManager().enqueue(1, noteRun(ran));
    *seen = game.task;
    *fade = g_screenFade;
  });
  // At most four frames in a row skip drawing: six frames draw at least once.
  game.frames(6);
  game.check([&game, seen, fade, ran] {
    EXPECT_EQ(game.task.updates, seen->updates);
    EXPECT_EQ(g_screenFade.step, fade->step);
    EXPECT_EQ(g_screenFade.current, fade->current);
    EXPECT_FALSE(*ran);
    EXPECT_GE(game.task.draws2D, seen->draws2D + 6);
    EXPECT_GE(game.task.draws3D, seen->draws3D + 6);
    EXPECT_GT(game.task.scenes2D, seen->scenes2D);
    *seen = game.task;
    getScreenInfo().active = 1;
  });
  // Active again: all of it moves on.
  game.check([&game, seen, fade, ran] {
    EXPECT_GT(game.task.updates, seen->updates);
    EXPECT_GT(g_screenFade.step, fade->step);
    EXPECT_TRUE(*ran);
    // The load manager outlives the run: later tests in this process start from its first mode.
    getLoadManager().setLoadMode(LOAD_MODE_BLOCK);
  });
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.stepsLeft(), 0u);
}

TEST(GameMain, BlockingLoadsStopTheTasksUpdateAndDrawPassesButNotTheLoadStep) {
  GameRun game;
  auto seen = std::make_shared<gameruntest::stcTaskRecord>();
  auto markFrame = std::make_shared<float>(0.0f);
  game.step([&game] { return game.task.updates > 0; });
  // Queued work in blocking mode, before this frame's draw passes.
  game.check([&game, seen, markFrame] {
    ASSERT_EQ(getLoadManager().mode, LOAD_MODE_BLOCK);
    getLoadManager().enqueue(1, std::make_unique<clsLoadQueue_Endless>(kLoadKindDatabase));
    *seen = game.task;
    *markFrame = getLoadManager().loadingMark().getFrame();
  });
  game.frames(3);
  game.check([&game, seen, markFrame] {
    EXPECT_EQ(game.task.updates, seen->updates);
    EXPECT_EQ(game.task.draws2D, seen->draws2D);
    EXPECT_EQ(game.task.draws3D, seen->draws3D);
    // The load step goes on: the loading mark advances every frame.
    EXPECT_GE(getLoadManager().loadingMark().getFrame(), *markFrame + 3.0f);
  });
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.stepsLeft(), 0u);
}

// A load item that completes at its `polls`-th look.
class clsLoadQueue_Polls : public clsLoadQueue {
 public:
  explicit clsLoadQueue_Polls(int polls) : left_(polls) {}
  bool isComplete() override { return --left_ <= 0; }

 private:
  int left_;
};

// A load that holds the task for many frames (as every load does on a test clock that finds each
// frame late: the loop then never waits for the next frame) leaves the run's frame limit to the
// frames the game runs: the frames that wait for the load are counted apart.
TEST(GameRun, FramesThatWaitForLoadsAreCountedApartAndLeaveTheFrameLimitToTheFramesRun) {
  static constexpr int kPolls = 400;
  constexpr int kLimit = 100;
  GameRun game;
  game.frameLimit = kLimit;
  auto updates = std::make_shared<int>(0);
  auto waitedBefore = std::make_shared<int>(0);
  game.step([&game] { return game.task.updates > 0; });
  // Blocking mode: the task waits from the next frame until the item's last look.
  game.check([&game, updates, waitedBefore] {
    getLoadManager().enqueue(1, std::make_unique<clsLoadQueue_Polls>(kPolls));
    *updates = game.task.updates;
    *waitedBefore = game.loadWaitFrames;
  });
  game.step([&game, updates] { return game.task.updates > *updates; });
  game.frames(10);
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.stepsLeft(), 0u);
  // The frames of the first look to the one before the last.
  EXPECT_EQ(game.loadWaitFrames - *waitedBefore, kPolls - 1);
  EXPECT_LE(game.framesRun(), kLimit);
}

// A wait for loads that never ends fails the run once it has lasted the backstop of real time (the
// hang backstop unless the run sets its own), and the failure tells where the run stood.
TEST(GameRun, AWaitForLoadsBeyondTheBackstopFailsTheRunTellingWhereItStood) {
  GameRun game;
  game.loadWaitBackstop = std::chrono::milliseconds(200);
  game.step([&game] { return game.task.updates > 0; });
  game.check([] { getLoadManager().enqueue(2, std::make_unique<clsLoadQueue_Endless>()); });
  game.step([] { return false; });
  testing::TestPartResultArray failures;
  int result = -1;
  {
    const testing::ScopedFakeTestPartResultReporter reporter(
        testing::ScopedFakeTestPartResultReporter::INTERCEPT_ALL_THREADS, &failures);
    result = game.run();
  }
  EXPECT_EQ(result, 0);
  EXPECT_EQ(game.stepsLeft(), 0u);
  ASSERT_EQ(failures.size(), 1);
  const std::string message = failures.GetTestPartResult(0).message();
  const std::string opening =
      "Failed\na wait for loads lasted more than 200 ms; frames run: " + std::to_string(game.framesRun()) +
      ", frames waited for loads: " + std::to_string(game.loadWaitFrames) + " (this wait ";
  const std::string ending =
      " ms); step 3 of 3 of the script; task kind 1, task switch state 2, load mode 0, load items queued 0 0 1 0 0";
  EXPECT_EQ(message.substr(0, opening.size()), opening) << message;
  ASSERT_GE(message.size(), ending.size());
  EXPECT_EQ(message.substr(message.size() - ending.size()), ending) << message;
}

TEST(GameMain, ALostDeviceIsRecreatedInsteadOfAFrameUntilThatSucceeds) {
  GameRun game;
  // The task's updates as seen at the previous frame and at this one.
  auto updates = std::make_shared<std::pair<int, int>>(0, 0);
  game.everyFrame = [&game, updates] { *updates = {updates->second, game.task.updates}; };
  auto presents = std::make_shared<int>(0);
  game.frames(3);
  game.check([] {
    // The next present loses the device; the first re-creation fails on every driver.
    platform::gfx::injectFault(platform::gfx::FaultPoint::Present, platform::gfx::kErrorDeviceRemoved);
    platform::gfx::injectFault(platform::gfx::FaultPoint::CreateDevice, platform::gfx::kErrorFail, 3);
  });
  game.step([&game, updates, presents] {
    if (game.boxes.shown().size() < 2) return false;
    EXPECT_FALSE(GameRun::graphics().deviceLost_);
    // The two iterations spent on the device updated nothing: one update since the last frame.
    EXPECT_EQ(updates->second, updates->first + 1);
    std::vector<std::string> boxes;
    for (const auto& box : game.boxes.shown()) boxes.push_back(box.text.substr(box.text.find("PROCESS_NUMBER:")));
    EXPECT_EQ(boxes, (std::vector<std::string>{"PROCESS_NUMBER:501\nDevice Lost!!。",
                                               "PROCESS_NUMBER:401\n Failed to create the D3D11_device."}));
    *presents = game.task.scenes2D;
    return true;
  });
  // A frame that comes late may skip its draw, a few in a row at most (a busy machine makes them
  // late); the one after those draws.
  game.frames(clsFramePacer::kMaxSkippedDraws + 1);
  game.check([&game, presents] { EXPECT_GT(game.task.scenes2D, *presents); });
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.stepsLeft(), 0u);
}

TEST(GameMain, AFirstStartWithAControllerPlaysWithTheController) {
  platform::input::FakeInput input;
  input.plugController("Controller (XBOX 360 For Windows)");
  GameRun game;
  game.frames(2);
  game.check([] { EXPECT_EQ(g_lastInputDevice, kInputDeviceController); });
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.stepsLeft(), 0u);
  EXPECT_NE(frameworktest::readText("settings.ini").find("PadType=0"), std::string::npos);
}

TEST(GameMain, TheSettingsPadTypeStandsWhenTheFileExists) {
  GameRun game;
  game.writeSettings("PadType=0\n");
  game.frames(2);
  game.check([] { EXPECT_EQ(g_lastInputDevice, kInputDeviceController); });
  EXPECT_EQ(game.run(), 0);
  EXPECT_EQ(game.stepsLeft(), 0u);
}

TEST(GameMain, TheSettingsVolumesAreWrittenBackAsReadWhenNoSaveIsLoaded) {
  // 3 is the level of a reset save image; the file's levels must not fall back to it.
  struct Case {
    const char* lines;
    const char* bgm;
    const char* se;
  };
  const Case cases[] = {{"BgmVolume=5\nSeVolume=0\n", "BgmVolume=5\r\n", "SeVolume=0\r\n"},
                        {"BgmVolume=1\n", "BgmVolume=1\r\n", "SeVolume=3\r\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lines);
    GameRun game;
    game.writeSettings(c.lines);
    game.frames(2);
    EXPECT_EQ(game.run(), 0);
    const std::string written = frameworktest::readText("settings.ini");
    EXPECT_NE(written.find(c.bgm), std::string::npos) << written;
    EXPECT_NE(written.find(c.se), std::string::npos) << written;
  }
}

}  // namespace
