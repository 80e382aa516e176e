// The sample stage played headless as the game plays it (the hooks the main function installs,
// with the gimmick factory and the script host), for 600 frames (STAGE_FRAMES to change): the
// average processor time of the main thread per frame for the update, the recording of the draw
// passes and the flush of the recording to the device, counted only for frames in which the stage
// plays (its task runs and the loading overlay's opening has ended).
//
// The argument is the number of rows of the stage's three plain animated boxes the sample writer
// puts in: 1 (the sample as it is), 10, 100 and 1000, so 3 to 3,000 animated gimmicks. Each run
// after the first also prints "frame_x_previous", its frame time over the run with ten times fewer
// rows in the same program: 10 where the cost grows as the number of gimmicks does.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "game/framework/GameMain.h"
#include "game/framework/GameState.h"
#include "game/framework/LoadManager.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Task.h"
#include "game/stage/GameHooks.h"
#include "game/stage/StageHooks.h"
#include "game/world/AnimeHooks.h"
#include "platform/SanitizerDefaults.h"
#include "source/Core/system/WinTargetSystem.h"
#include "tools/lib/SampleData.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using namespace Tavrin;

int framesPerRun() {
  const char* text = std::getenv("STAGE_FRAMES");
  const int frames = text != nullptr ? std::atoi(text) : 0;
  return frames > 0 ? frames : 600;
}

double threadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

bool stageRunning() {
  return g_currentTask != nullptr && g_currentTask->getKind() == kTaskKindMainGame &&
         g_taskSwitchState == kTaskSwitchRunning;
}

// Frame times of the runs so far, by rows of boxes.
std::map<int, double> g_frameSeconds;

void BM_SampleStageFrame(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dovk-stage-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::string error;
  if (!tools::writeSampleDataTree(folder.string(), error, rows)) {
    state.SkipWithError(error.c_str());
    return;
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  const int frames = framesPerRun();
  double update = 0, record = 0, flush = 0, mark = 0;
  int measured = 0;
  bool counting = false;
  for (auto _ : state) {
    // The animation objects' hooks go in before the load manager is first built, so that its
    // overlay plays its opening from the sample bank.
    installAnimeHooks();
    resetGameState();
    installGameHooks();
    g_framePhaseObserver = [&](eFRAME_PHASE phase) {
      const double now = threadSeconds();
      switch (phase) {
        case FRAME_PHASE_BEGIN:
          // From the end of the loading overlay's opening on, the stage runs.
          counting = stageRunning() && getLoadManager().overlay().getMotion() >= 1000;
          break;
        case FRAME_PHASE_UPDATED:
          if (counting) update += now - mark;
          break;
        case FRAME_PHASE_RECORDED:
          if (counting) record += now - mark;
          break;
        case FRAME_PHASE_FLUSHED:
          if (counting) {
            flush += now - mark;
            if (++measured >= frames) getScreenInfo().quit = 1;  // ends after this frame
          }
          break;
      }
      mark = threadSeconds();
    };
    Dovk::Core::System::winMain(gameMain);
    g_framePhaseObserver = nullptr;
    releaseGameHooks();
  }
  resetGameState();
  resetStageState();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  if (measured == 0) {
    state.SkipWithError("the stage never ran");
    return;
  }
  const double frame = (update + record + flush) / measured;
  g_frameSeconds[rows] = frame;
  state.counters["boxes"] = 3 * rows;
  state.counters["frames"] = measured;
  state.counters["frame_us"] = frame * 1e6;
  state.counters["update_us"] = update / measured * 1e6;
  state.counters["record_us"] = record / measured * 1e6;
  state.counters["flush_us"] = flush / measured * 1e6;
  const auto fewer = g_frameSeconds.find(rows / 10);
  if (rows % 10 == 0 && fewer != g_frameSeconds.end()) state.counters["frame_x_previous"] = frame / fewer->second;
}
BENCHMARK(BM_SampleStageFrame)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
