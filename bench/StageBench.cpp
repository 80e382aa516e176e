// The sample stage played headless as the game plays it (the hooks the main function installs,
// with the gimmick factory and the script host), for 600 frames (STAGE_FRAMES to change): the
// average processor time of the main thread per frame for the update, the recording of the draw
// passes and the flush of the recording to the device, "present_us", its processor time from the
// flush to the next frame (the copy to the window, the present, the wait for the next frame), and
// "process_us", the processor time of all the process's threads per frame (the driver's and the
// software rasterizer's threads, which run and draw what the flush submits, included), counted
// only for frames in which the stage plays (its task runs and the loading overlay's opening has
// ended).
//
// BM_SampleStageFrame's argument is the number of rows of the stage's three plain animated boxes
// the sample writer puts in: 1 (the sample as it is), 10, 100 and 1000, so 3 to 3,000 animated
// gimmicks. Each run after the first also prints "frame_x_previous", its frame time over the run
// with ten times fewer rows in the same program: 10 where the cost grows as the number of gimmicks
// does; "update_x_previous" and "record_x_previous" give the same for the update and the recording
// alone. The boss stage of the sample tree is measured the same way beside it, with the sample
// stage as its reference: its update, record and flush times over the sample stage's as ratios
// (nobody moves: the boss walks, attacks and lends out thorns, the stage restarts on a miss).
//
// BM_StageDrawShare plays the sample stage (argument: rows of boxes as above) on an OpenGL device
// wrapped to time its clears and its draw submission (TimedDevice.h), and prints the share of the
// main thread's processor time per frame (update, record and flush) spent in each, with the
// clears, depth-stencil clears and draw calls per frame, the frame's first draw (the first after
// the present, which the rasterizer makes begin its scene) apart from the later ones, and beside
// them the floor of the renderer: a minimal SDL2 + OpenGL loop (MinimalDrawLoop.h) on the same
// renderer and target size, its clear and draws per call and the share they would take of our
// frame ("minimal_clear_share", "minimal_submit_share"). "program_changes" counts the draws per
// frame whose shaders differ from the draw before; the minimal loop run again switching programs
// as often ("minimal_switching_*") shows what each switch costs the renderer. The floor runs its
// frames back to back, so its caches stay warm: the game's update and recording between two of
// its frames leave the renderer's first calls colder. The window system has Mesa run the OpenGL
// calls on a driver thread of its own, for the floor too; mesa_glthread=false in the environment
// gives the shares with the driver's work on the main thread, and "present_us" shows that the
// work queued did not come back in the present. The other benchmarks run unwrapped.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "bench/MinimalDrawLoop.h"
#include "bench/TimedDevice.h"
#include "game/framework/GameMain.h"
#include "game/framework/GameState.h"
#include "game/framework/LoadManager.h"
#include "game/framework/SaveData.h"
#include "game/framework/ScreenInfo.h"
#include "game/framework/Task.h"
#include "game/stage/GameHooks.h"
#include "game/stage/StageHooks.h"
#include "game/world/AnimeHooks.h"
#include "platform/SanitizerDefaults.h"
#include "source/Core/system/WinTargetSystem.h"
#include "tools/lib/SampleBlan.h"
#include "tools/lib/SampleData.h"
#include "tools/lib/SaveDataWriter.h"

DOVK_DEFINE_LEAK_SUPPRESSIONS()

namespace {

using namespace Tavrin;

int framesPerRun() {
  const char* text = std::getenv("STAGE_FRAMES");
  const int frames = text != nullptr ? std::atoi(text) : 0;
  return frames > 0 ? frames : 600;
}

double clockSeconds(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}
double threadSeconds() { return clockSeconds(CLOCK_THREAD_CPUTIME_ID); }

bool stageRunning() {
  return g_currentTask != nullptr && g_currentTask->getKind() == kTaskKindMainGame &&
         g_taskSwitchState == kTaskSwitchRunning;
}

struct stcStageTimes {
  int frames = 0;
  double update = 0, record = 0, flush = 0;  // seconds per frame
  // The main thread's processor time per frame from the flush to the next frame's start: the copy
  // to the window, the present and the wait for the next frame.
  double present = 0;
  // Processor time of every thread of the process per frame (the rasterizer's threads included),
  // from the first measured frame's start to the last one's flush.
  double process = 0;
  // With a timed device, per frame: the main thread's processor time in the device's clears and
  // draw submission, and their counts.
  double clear = 0, submit = 0;  // seconds
  double clears = 0, depthClears = 0, draws = 0, programChanges = 0;
  double firstDraw = 0;                        // seconds per frame in the frame's first draw
  double vertices = 0, firstDrawVertices = 0;  // per frame, in all draws and in the first
  std::uint32_t width = 0, height = 0;         // of the swap chain
};

// Plays the sample tree (with `rows` rows of boxes) headless, a new game, or with bossStage a
// continue save at the boss stage (switching allowed); the averages. Empty (frames 0) with the
// reason in error when the tree could not be written or the stage never ran. With deviceTimes the
// device is made through the timed backend, which counts into it.
stcStageTimes playStage(bool bossStage, int rows, std::string& error,
                        bench::stcDeviceCallTimes* deviceTimes = nullptr) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "dovk-stage-bench";
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  if (!tools::writeSampleDataTree(folder.string(), error, rows)) return {};
  if (bossStage) {
    stcSaveData image = tools::freshSaveImage();
    image.flags[1003] = 1;
    image.flags[1000] = 1;
    image.continueStage = tools::kSampleBossStage;
    std::filesystem::create_directories(folder / kSaveDataFolder);
    if (!tools::writeSaveImageFile((folder / kSaveDataPath).string(), image)) {
      error = "the save of the boss stage was not written";
      return {};
    }
  }
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);

  const int frames = framesPerRun();
  double update = 0, record = 0, flush = 0, mark = 0, processStart = 0, processEnd = 0;
  double present = 0;
  int measured = 0, presented = 0;
  bool presenting = false;  // a measured frame was flushed and the next has not begun
  bool counting = false;
  bench::stcDeviceCallTimes callsAtStart, calls;
  std::optional<bench::clsTimedBackend> timedBackend;
  if (deviceTimes != nullptr) {
    *deviceTimes = {};
    timedBackend.emplace(*deviceTimes);
    platform::gfx::setBackend(&*timedBackend);
  }
  // The animation objects' hooks go in before the load manager is first built, so that its
  // overlay plays its opening from the sample bank.
  installAnimeHooks();
  resetGameState();
  installGameHooks();
  g_framePhaseObserver = [&](eFRAME_PHASE phase) {
    const double now = threadSeconds();
    switch (phase) {
      case FRAME_PHASE_BEGIN:
        if (presenting) {
          present += now - mark;
          ++presented;
          presenting = false;
        }
        // From the end of the loading overlay's opening on, the stage runs.
        counting = stageRunning() && getLoadManager().overlay().getMotion() >= 1000;
        if (counting && measured == 0) processStart = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
        if (counting && deviceTimes != nullptr) {
          deviceTimes->newFrame = true;
          callsAtStart = *deviceTimes;
        }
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
          presenting = true;
          processEnd = clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
          if (deviceTimes != nullptr) {
            calls.clears += deviceTimes->clears - callsAtStart.clears;
            calls.depthClears += deviceTimes->depthClears - callsAtStart.depthClears;
            calls.draws += deviceTimes->draws - callsAtStart.draws;
            calls.programChanges += deviceTimes->programChanges - callsAtStart.programChanges;
            calls.clearSeconds += deviceTimes->clearSeconds - callsAtStart.clearSeconds;
            calls.submitSeconds += deviceTimes->submitSeconds - callsAtStart.submitSeconds;
            calls.firstDrawSeconds += deviceTimes->firstDrawSeconds - callsAtStart.firstDrawSeconds;
            calls.vertices += deviceTimes->vertices - callsAtStart.vertices;
            calls.firstDrawVertices += deviceTimes->firstDrawVertices - callsAtStart.firstDrawVertices;
          }
          if (++measured >= frames) getScreenInfo().quit = 1;  // ends after this frame
        }
        break;
    }
    mark = threadSeconds();
  };
  Dovk::Core::System::winMain(gameMain);
  g_framePhaseObserver = nullptr;
  if (deviceTimes != nullptr) platform::gfx::setBackend(nullptr);
  releaseGameHooks();
  resetGameState();
  resetStageState();
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(folder);
  if (measured == 0) {
    error = "the stage never ran";
    return {};
  }
  stcStageTimes times{measured,
                      update / measured,
                      record / measured,
                      flush / measured,
                      presented > 0 ? present / presented : 0.0,
                      (processEnd - processStart) / measured};
  times.clear = calls.clearSeconds / measured;
  times.submit = calls.submitSeconds / measured;
  times.clears = static_cast<double>(calls.clears) / measured;
  times.depthClears = static_cast<double>(calls.depthClears) / measured;
  times.draws = static_cast<double>(calls.draws) / measured;
  times.programChanges = static_cast<double>(calls.programChanges) / measured;
  times.firstDraw = calls.firstDrawSeconds / measured;
  times.vertices = static_cast<double>(calls.vertices) / measured;
  times.firstDrawVertices = static_cast<double>(calls.firstDrawVertices) / measured;
  if (deviceTimes != nullptr) {
    times.width = deviceTimes->width;
    times.height = deviceTimes->height;
  }
  return times;
}

void reportTimes(benchmark::State& state, const stcStageTimes& times) {
  state.counters["frames"] = times.frames;
  state.counters["update_us"] = times.update * 1e6;
  state.counters["record_us"] = times.record * 1e6;
  state.counters["flush_us"] = times.flush * 1e6;
  state.counters["present_us"] = times.present * 1e6;
  state.counters["process_us"] = times.process * 1e6;
}

// Times of the runs so far, by rows of boxes.
std::map<int, stcStageTimes> g_runTimes;

void BM_SampleStageFrame(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  stcStageTimes times;
  std::string error;
  for (auto _ : state) times = playStage(false, rows, error);
  if (times.frames == 0) {
    state.SkipWithError(error.c_str());
    return;
  }
  reportTimes(state, times);
  const auto frameOf = [](const stcStageTimes& t) { return t.update + t.record + t.flush; };
  g_runTimes[rows] = times;
  state.counters["boxes"] = 3 * rows;
  state.counters["frame_us"] = frameOf(times) * 1e6;
  const auto fewer = g_runTimes.find(rows / 10);
  if (rows % 10 == 0 && fewer != g_runTimes.end()) {
    state.counters["frame_x_previous"] = frameOf(times) / frameOf(fewer->second);
    state.counters["update_x_previous"] = times.update / fewer->second.update;
    state.counters["record_x_previous"] = times.record / fewer->second.record;
  }
}
BENCHMARK(BM_SampleStageFrame)->Arg(1)->Arg(10)->Arg(100)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The boss stage, with the sample stage played in the same run as its reference.
void BM_BossStageFrame(benchmark::State& state) {
  stcStageTimes boss;
  stcStageTimes sample;
  std::string error;
  for (auto _ : state) {
    boss = playStage(true, 1, error);
    state.PauseTiming();
    if (boss.frames > 0) sample = playStage(false, 1, error);
    state.ResumeTiming();
  }
  if (boss.frames == 0 || sample.frames == 0) {
    state.SkipWithError(error.c_str());
    return;
  }
  reportTimes(state, boss);
  const auto ratio = [](double a, double b) { return b > 0.0 ? a / b : 0.0; };
  state.counters["update_ratio"] = ratio(boss.update, sample.update);
  state.counters["record_ratio"] = ratio(boss.record, sample.record);
  state.counters["flush_ratio"] = ratio(boss.flush, sample.flush);
}
BENCHMARK(BM_BossStageFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

// The share of the main thread's frame in the device's clears and draw submission.
void BM_StageDrawShare(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  stcStageTimes times;
  bench::stcDeviceCallTimes deviceTimes;
  std::string error;
  for (auto _ : state) times = playStage(false, rows, error, &deviceTimes);
  const double frame = times.update + times.record + times.flush;
  if (times.frames == 0 || frame <= 0.0) {
    state.SkipWithError(error.empty() ? "no frame was measured" : error.c_str());
    return;
  }
  reportTimes(state, times);
  state.counters["frame_us"] = frame * 1e6;
  state.counters["clear_us"] = times.clear * 1e6;
  state.counters["submit_us"] = times.submit * 1e6;
  state.counters["clear_share"] = times.clear / frame;
  state.counters["submit_share"] = times.submit / frame;
  state.counters["clears"] = times.clears;
  state.counters["depth_clears"] = times.depthClears;
  state.counters["draws"] = times.draws;
  state.counters["program_changes"] = times.programChanges;
  // Per call: the first draw of a frame apart from the others.
  state.counters["first_draw_us"] = times.firstDraw * 1e6;
  state.counters["vertices"] = times.vertices;
  state.counters["first_draw_vertices"] = times.firstDrawVertices;
  state.counters["later_draw_us"] =
      times.draws > 1.0 ? (times.submit - times.firstDraw) / (times.draws - 1.0) * 1e6 : 0.0;
  // The renderer's floor beside ours: a minimal program's clear and draws (the same count of
  // draws, bar the first, costed at its later draws) on the same renderer and target size, and
  // the share they would take of our frame.
  const bench::stcMinimalDrawTimes floor =
      bench::runMinimalDrawLoop(times.frames, static_cast<int>(times.width), static_cast<int>(times.height));
  if (floor.frames == 0) return;
  const double floorLater = floor.laterDraws / 2.0;
  const double floorSubmit = times.draws >= 1.0 ? floor.firstDraw + floorLater * (times.draws - 1.0) : 0.0;
  const double floorClear = floor.clear * times.clears;
  state.counters["minimal_clear_us"] = floor.clear * 1e6;
  state.counters["minimal_first_draw_us"] = floor.firstDraw * 1e6;
  state.counters["minimal_later_draw_us"] = floorLater * 1e6;
  state.counters["minimal_clear_share"] = floorClear / frame;
  state.counters["minimal_submit_share"] = floorSubmit / frame;
  state.counters["minimal_present_us"] = floor.present * 1e6;
  // The same loop switching programs as the stage does (its last draw untextured): what the
  // switches add to the floor's draws.
  const bench::stcMinimalDrawTimes switching =
      bench::runMinimalDrawLoop(times.frames, static_cast<int>(times.width), static_cast<int>(times.height), true);
  if (switching.frames == 0) return;
  state.counters["minimal_switching_first_draw_us"] = switching.firstDraw * 1e6;
  state.counters["minimal_switching_later_draw_us"] = switching.laterDraws / 2.0 * 1e6;
}
BENCHMARK(BM_StageDrawShare)->Arg(1)->Arg(10)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
